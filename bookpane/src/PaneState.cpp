#include "PaneState.h"

#include "book/BookStartup.h"
#include "foundation/AppGlobals.h"
#include "study/ServiceEndpoints.h"

namespace bookpane {

TPaneState::TPaneState(const std::string& hostFolder, const std::string& libraryFolder, TPaneKind kind)
    : HostFolder(hostFolder), LibraryFolder(libraryFolder) {
  Program.Rules = vizu::TContentRules::BookPane;
  ItemContent.ItemPane = kind == TPaneKind::Item;
  // An item drills its words in memory from the start: the learner's word records are
  // neither read into it nor written by it.
  Word.InMemory = ItemContent.ItemPane;
  TPaneScope scope(*this);
  vizu::InitPaneState(hostFolder, libraryFolder);
  vizu::InitBookContent();
  // The deployment's addresses, as the program on this machine has them.
  vizu::ReadServiceEndpoints();
  // The content code finds the pane's files where it finds the program's.
  WorkFolder = Program.AppRootPath;
  DataFolder = Program.DataRoot();
  UserBase = Program.UserFilePrefix;
}

TPaneScope::TPaneScope(TPaneState& s)
    : scopes_(s.Program, s.UserSettings, s.ClientSettings, s.Study, s.Lesson, s.StudyRecord, s.Word, s.BookList,
              s.Homework, s.PageView, s.OperationPanel, s.Section, s.BookAudio, s.ItemContent) {}

}  // namespace bookpane
