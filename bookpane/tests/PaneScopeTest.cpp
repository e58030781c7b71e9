// Each pane keeps its own state: an entry into one pane, even one made while
// another pane's entry pumps messages, sees only its own lesson and leaves the
// other's as it was; what an entry throws ends in the pane's log memo.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <vector>
#include <string>

#include "Book.h"
#include "PaneTestSupport.h"
#include "BookControl.h"
#include "book/LessonState.h"
#include "bookpane/KelMivoBookLib.h"
#include "com/Com.h"
#include "com/ControlView.h"
#include "rtl/Paths.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"

using namespace com;
using namespace kelmivobook;

namespace {

using bookpane_test::TPane;

// What an entry saw of the open lesson.
struct TSeen {
  int32_t lessonId = -1;
  std::string book;
};
TSeen OpenLesson() { return {vizu::LessonState().LessonRecordCopy.LessonId, vizu::LessonState().CurrentBookFileName}; }
void OpenLesson(int32_t id, const std::string& book) {
  vizu::LessonState().LessonRecordCopy.LessonId = id;
  vizu::LessonState().CurrentBookFileName = book;
}

class PaneScopeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vcl::Application().Initialize(); }
  standin::TTempFolder host_;
  rtl::TManualServices services_;
};

TEST_F(PaneScopeTest, TwoPanesKeepTheirOwnOpenLessonWhenOnesTimerFiresInsideTheOthersPumping) {
  const std::string folder = host_.Path() + "/";
  TPane a(folder);
  services_.Advance(100);  // b's timer ticks 100 ms after a's
  TPane b(folder);

  TSeen aAfterPumping, bAtStart, bLater;
  int bRuns = 0;
  a.Form().OnDispatchLink = [&](const std::string&) {
    OpenLesson(100, "a.mivo");
    // A modal wait of the pane: process messages, sleep 20 ms, while b's tick comes.
    for (int i = 0; i < 10; ++i) {
      rtl::ProcessMessages();
      rtl::Services().Sleep(20);
    }
    aAfterPumping = OpenLesson();
  };
  b.Form().OnDispatchLink = [&](const std::string&) {
    (bRuns == 0 ? bAtStart : bLater) = OpenLesson();
    ++bRuns;
    OpenLesson(101, "b.mivo");
  };
  a.Put(u"kmb://a");
  b.Put(u"kmb://b");
  services_.Advance(400);  // a's tick; b's comes inside a's pumping
  ASSERT_EQ(bRuns, 1) << "b's timer did not fire inside a's pumping";
  EXPECT_EQ(bAtStart.lessonId, 0) << "b saw a's lesson";
  EXPECT_EQ(aAfterPumping.lessonId, 100) << "b's entry left its lesson in a";
  EXPECT_EQ(aAfterPumping.book, "a.mivo");

  b.Put(u"kmb://b2");
  services_.Advance(500);
  ASSERT_EQ(bRuns, 2);
  EXPECT_EQ(bLater.lessonId, 101);
  EXPECT_EQ(bLater.book, "b.mivo");
  // Outside every entry the program's own state is untouched.
  EXPECT_EQ(vizu::LessonState().LessonRecordCopy.LessonId, 0);
}

TEST_F(PaneScopeTest, APanesStateLivesInItsWorkFolderAndKnowsItsHostsParameters) {
  const std::string folder = host_.Path() + "/";
  TPane plain(folder);
  EXPECT_EQ(plain.Form().State().Program.AppRootPath, plain.Form().State().WorkFolder);
  EXPECT_NE(plain.Form().State().WorkFolder, folder) << "a host folder without the title file is no work folder";
  ASSERT_TRUE(rtl::ForceDirectories(folder + "LIB"));
  std::ofstream(folder + "LIB/DefaultTitle.mivo") << "t";
  TPane withTitle(folder);
  EXPECT_EQ(withTitle.Form().State().WorkFolder, folder);
  EXPECT_EQ(withTitle.Form().State().UserBase, folder + "User/user");

  // What the host hands on as its command line, not the process's own.
  EXPECT_NE(plain.Form().State().HostParams, (std::vector<std::string>{"mivo://www.mivo.example/b", "x"}));
  SetHostParams({"mivo://www.mivo.example/b", "x"});
  TPane withParams(folder);
  EXPECT_EQ(withParams.Form().State().HostParams, (std::vector<std::string>{"mivo://www.mivo.example/b", "x"}));
}

TEST_F(PaneScopeTest, WhatAnEntryThrowsIsALineInMemo1AndThePaneGoesOn) {
  TPane pane(host_.Path() + "/");
  std::vector<std::string> ran;
  pane.Form().OnDispatchLink = [&](const std::string& link) {
    ran.push_back(link);
    if (link == "kmb://bad") throw std::runtime_error("no such lesson");
  };
  pane.Put(u"kmb://bad");
  services_.Advance(500);
  pane.Put(u"kmb://good");
  services_.Advance(500);
  EXPECT_EQ(ran, (std::vector<std::string>{"kmb://bad", "kmb://good"}));
  EXPECT_EQ(pane.Form().LogText(), "no such lesson");
}

}  // namespace
