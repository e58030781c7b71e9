// A later start of the program while one runs: it hands its link over and ends, and
// the learner's files stay the running one's alone.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CompositionRoot.h"
#include "mainwindow/LinkHandover.h"
#include "rtl/Paths.h"
#include "testing/QtLoop.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

TEST(SecondStart, HandsItsLinkOverWithoutReadingOrWritingTheLearnersFiles) {
  standin::TTempFolder programFolder;
  ASSERT_FALSE(programFolder.Path().empty());
  static int argc = 1;
  static char name[] = "vizu";
  static char* argv[] = {name, nullptr};
  std::vector<THandoverLink> received;
  {
    TCompositionRoot root(vcl::Application(), argc, argv, programFolder.Path() + "/");
    // The running instance of this program file.
    const std::string program = RunningProgramFile();
    TLinkHandoverServer running(HandoverServerName(program), HandoverFilePath(program));
    running.SetOnLink([&](int32_t kind, const std::string& text) { received.push_back({text, kind}); });
    ASSERT_FALSE(running.Start({}, [] { return std::string("null"); }));

    EXPECT_TRUE(root.HandedToRunningInstance({"mivo://lesson"}));
    EXPECT_TRUE(standin::LoopUntil([&] { return received.size() == 1; }));
    EXPECT_TRUE(standin::LoopUntil([&] { return !rtl::FileExists(HandoverFilePath(program)); }));
  }
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].Text, "http://lesson");
  // Nothing of the learner's was read or saved: the start made not even the user folder.
  EXPECT_TRUE(std::filesystem::is_empty(programFolder.Path()));
  vcl::Application().Initialize();  // the start's end took the application down
}

}  // namespace
