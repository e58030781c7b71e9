#include "PaneState.h"

#include <cstdlib>

#include "rtl/Paths.h"

namespace bookpane {

std::string PaneWorkFolder(const std::string& hostFolder) {
  if (rtl::FileExists(hostFolder + "lib/defaulttitle.mivo")) return hostFolder;
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = tmp && *tmp ? tmp : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder + "Temp_Mivo/";
}

TPaneState::TPaneState(const std::string& hostFolder)
    : HostFolder(hostFolder), WorkFolder(PaneWorkFolder(hostFolder)), UserBase(WorkFolder + "User/user") {
  // The content code finds the pane's files where it finds the program's.
  Program.AppRootPath = WorkFolder;
  Program.UserFilePrefix = UserBase;
}

TPaneScope::TPaneScope(TPaneState& s)
    : scopes_(s.Program, s.UserSettings, s.ClientSettings, s.Study, s.Lesson, s.StudyRecord, s.Word, s.BookList,
              s.Homework, s.PageView, s.OperationPanel, s.Section, s.BookAudio) {}

}  // namespace bookpane
