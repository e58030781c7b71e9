// Started from a program folder by ProgramFolderTest: prepares the folder as vizu
// does at start and prints the program folder, the root of the learner's files, the
// first book of the list and whether this start made the learner's data folder.
// With VIZU_PROBE_PANE set it starts as a pane hosted by a program in that folder
// does, and prints the work folder, the root of the learner's files and whether the
// pane counted its work folder read-only.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "rtl/Paths.h"

int main() {
  if (std::getenv("VIZU_PROBE_PANE")) {
    const std::string host = rtl::ExecutableFolder();
    vizu::InitPaneState(host, host);
    const vizu::TProgramState& pane = vizu::ProgramState();
    std::printf("%s\n%s\n%d\n", pane.AppRootPath.c_str(), pane.DataRoot().c_str(), pane.WorkFolderReadOnly ? 1 : 0);
    return 0;
  }
  vizu::InitAppGlobals();
  std::string book;
  vizu::BookWavState().WavFileNames.GetName(0, book);
  const vizu::TProgramState& program = vizu::ProgramState();
  std::printf("%s\n%s\n%s\n%d\n", program.AppRootPath.c_str(), program.DataRoot().c_str(), book.c_str(),
              program.DataFolderMade ? 1 : 0);
  return 0;
}
