#include "PaneState.h"

#include "foundation/AppGlobals.h"

namespace bookpane {

TPaneState::TPaneState(const std::string& hostFolder)
    : HostFolder(hostFolder), WorkFolder(vizu::PaneWorkFolder(hostFolder)), UserBase(WorkFolder + "User/user") {
  // The content code finds the pane's files where it finds the program's.
  Program.AppRootPath = WorkFolder;
  Program.UserFilePrefix = UserBase;
  // The shared content and page code takes the pane's options where they differ.
  Program.Rules = vizu::TContentRules::BookPane;
}

TPaneScope::TPaneScope(TPaneState& s)
    : scopes_(s.Program, s.UserSettings, s.ClientSettings, s.Study, s.Lesson, s.StudyRecord, s.Word, s.BookList,
              s.Homework, s.PageView, s.OperationPanel, s.Section, s.BookAudio) {}

}  // namespace bookpane
