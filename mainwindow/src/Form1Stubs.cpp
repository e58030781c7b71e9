// Calls into parts of the program that come later. Each logs "<name> skipped" the
// first time it is made, so a learner's log shows what the program left out without
// filling up. Kept sorted by name.
#include "mainwindow/Classroom.h"
#include "mainwindow/Form1.h"

namespace vizu {

namespace {

// Some of these are called from a device's thread (the classroom's audio mix).
void Skipped(const std::string& name) { LogSkipped(name); }

}  // namespace

bool TForm1::ClassroomConnected() { return false; }
void TForm1::DestroyClient() { Skipped("DestroyClient"); }
void TForm1::InitClient() { Skipped("InitClient"); }
void TForm1::ShowClassBookPanel() { Skipped("ShowClassBookPanel"); }
void TForm1::ShowClassLessonSection(int32_t) { Skipped("ShowClassLessonSection"); }
void TForm1::ShowRecentChats() { Skipped("ShowRecentChats"); }
void TForm1::StartHelperProgram(const std::string& name) { Skipped(name); }
void TForm1::StartLinkLogin() { Skipped("StartLinkLogin"); }
void TForm1::SyncClassroomBook() { Skipped("SyncClassroomBook"); }

}  // namespace vizu
