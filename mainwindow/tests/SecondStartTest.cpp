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
#include "testing/Learner.h"
#include "testing/QtLoop.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"
#include "testing/BuildPaths.h"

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

// A learner who cannot write the program folder (installed by root) starts it again:
// the link still reaches the running instance, its hand-over file written with the
// learner's files.
TEST(SecondStart, HandsItsLinkOverFromAProgramFolderTheLearnerCannotWrite) {
  namespace fs = std::filesystem;
  const standin::TLearner learner;
  standin::TTempFolder temp;
  const std::string t = temp.Path() + "/", program = t + "install/", home = t + "home/", runtime = t + "run/";
  standin::TLearner::Install(t, standin::BuildPath("VIZU_HANDOVER_PROBE"), program, "vizu");
  ASSERT_TRUE(learner.OwnFolder(home) && learner.OwnFolder(runtime));
  fs::permissions(runtime, fs::perms::owner_all);
  if (::geteuid() != 0) fs::permissions(program, fs::perms::owner_write, fs::perm_options::remove);

  const standin::TLearner::TRun run =
      learner.Run(program + "vizu", {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime, "QT_QPA_PLATFORM=offscreen"}, home);
  EXPECT_TRUE(run.Ok()) << run.Status;
  EXPECT_EQ(run.Output, "http://lesson\n");
  fs::permissions(program, fs::perms::owner_write, fs::perm_options::add);  // for the clean-up
}

}  // namespace
