// One lesson update in a process of its own, for a test to end it at chosen system
// calls: "update FOLDER PACKAGE" converts the package over the book of its name,
// "start FOLDER" does what a start does with packages an update left. Every box the
// learner would see is printed as "box: TEXT"; "done" ends a run that was not cut.
#include <cstdio>
#include <cstring>
#include <string>

#include "book/BokInfos.h"
#include "book/ClientSettings.h"
#include "book/LessonState.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "rtl/Gbk.h"
#include "testing/ManualServices.h"
#include "voice/XaudioPlayerThread.h"

using namespace vizu;

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "update") == 0 && argc < 4)) return 2;
  const std::string mode = argv[1];
  const std::string dir = argv[2];
  rtl::TManualServices services;
  InitProgramFolders(dir);
  BookWavState().Reset();
  BookWavState().WavFileNames.SetRootFolder(dir);
  InitLessonDirectory();
  BookListState().Reset();
  ConversionState().KeepPackages = 0;
  {
    TXaudioPlayerThread conv;
    if (mode == "update")
      conv.ConvertPackage(argv[3], 0, 0);
    else
      FinishInterruptedUpdates();
    if (!services.RunUntil([&] { return conv.ConvertBusy == 0; })) return 3;
  }
  for (const auto& box : services.Boxes) std::printf("box: %s\n", rtl::GbkToUtf8(box.Text).c_str());
  std::printf("done\n");
  return 0;
}
