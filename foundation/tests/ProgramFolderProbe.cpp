// Started from a program folder by ProgramFolderTest: prepares the folder as vizu
// does at start and prints the program folder and the first book of the list.
#include <cstdio>
#include <string>

#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"

int main() {
  vizu::InitAppGlobals();
  std::string book;
  vizu::BookWavState().WavFileNames.GetName(0, book);
  std::printf("%s\n%s\n", vizu::ProgramState().AppRootPath.c_str(), book.c_str());
  return 0;
}
