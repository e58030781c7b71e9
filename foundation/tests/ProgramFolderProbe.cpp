// Started from a program folder by ProgramFolderTest: prepares the folder as vizu
// does at start and prints the program folder, the root of the learner's files, the
// first book of the list and whether this start made the learner's data folder.
#include <cstdio>
#include <string>

#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"

int main() {
  vizu::InitAppGlobals();
  std::string book;
  vizu::BookWavState().WavFileNames.GetName(0, book);
  const vizu::TProgramState& program = vizu::ProgramState();
  std::printf("%s\n%s\n%s\n%d\n", program.AppRootPath.c_str(), program.DataRoot().c_str(), book.c_str(),
              program.DataFolderMade ? 1 : 0);
  return 0;
}
