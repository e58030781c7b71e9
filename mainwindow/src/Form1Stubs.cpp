// Calls into parts of the program that come later. Each logs "<name> skipped" the
// first time it is made, so a learner's log shows what the program left out without
// filling up. Kept sorted by name.
#include "book/OperationPanel.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/Form1.h"

namespace vizu {

namespace {

void Skipped(const std::string& name) { LogSkipped(name); }

}  // namespace

void TForm1::ClearItemSelections(int flag) { vizu::ClearItemSelections(flag); }

void TForm1::StartHelperProgram(const std::string& name) { Skipped(name); }

}  // namespace vizu
