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
#include "BookFixtures.h"
#include "PackageFixtures.h"
#include "authoring/BookWriter.h"
#include "book/BokInfos.h"
#include "book/LessonState.h"
#include "bookpane/KelMivoBookLib.h"
#include "com/Com.h"
#include "com/ControlView.h"
#include "foundation/GbCharSet.h"
#include "foundation/SiteCookies.h"
#include "net/Cookies.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"
#include "voice/XaudioPlayerThread.h"

using namespace com;
using namespace kelmivobook;

namespace {

// A book whose first lesson's id spells its file name, as the product's books do.
vizu::TBookContent NamedBook() {
  vizu::TBookContent book = vizu::fixtures::SampleBook();
  book.Lessons[0].Entry.LessonId = 0x454E0001;
  return book;
}

using bookpane_test::TPane;

void WriteFile(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(rtl::ForceDirectories(rtl::ExtractFilePath(path)));
  ASSERT_TRUE(rtl::WriteFileBytes(path, bytes));
}

// A host folder that is a work folder: it holds the default title.
void MakeWorkFolder(const std::string& folder) { WriteFile(folder + "LIB/DefaultTitle.mivo", "t"); }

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
  void SetUp() override { net::SetCookieFilePath(host_.Path() + "/cookies.txt"); }
  void TearDown() override {
    net::SetCookieFilePath("");
    SetHostParams({});
  }
  standin::TTempFolder host_;
  standin::TTempFolder tmp_;
  standin::TUserFoldersScope tmpDir_{tmp_.Path()};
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

TEST_F(PaneScopeTest, APaneSetsUpItsOwnFolderSettingsAndContentAndLeavesTheProgramsAlone) {
  const std::string folder = host_.Path() + "/";
  const std::string programRoot = vizu::ProgramState().AppRootPath;
  const int32_t programStartLevel = vizu::UserSettings().RecordStartLevel;
  const auto* programLessons = vizu::LessonState().BokInfos.get();

  TPane plain(folder);
  EXPECT_EQ(plain.State().WorkFolder, tmp_.Path() + "/data/vizu/pane/") << "a host folder without the title file is no work folder";
  EXPECT_EQ(plain.State().Program.AppRootPath, plain.State().WorkFolder);
  EXPECT_TRUE(plain.State().Program.TempWorkFolder);
  EXPECT_TRUE(rtl::DirectoryExists(plain.State().WorkFolder + "User"));
  MakeWorkFolder(folder);
  TPane withTitle(folder);
  EXPECT_EQ(withTitle.State().WorkFolder, folder);
  EXPECT_EQ(withTitle.State().UserBase, folder + "User/user");
  EXPECT_FALSE(withTitle.State().Program.TempWorkFolder);
  EXPECT_TRUE(rtl::FileExists(folder + "temp/temp.mivo")) << "the host folder was not probed";
  for (TPane* pane : {&plain, &withTitle}) {
    // The pane's rules and defaults, and its library read.
    EXPECT_EQ(pane->State().Program.Rules, vizu::TContentRules::BookPane);
    EXPECT_EQ(pane->State().Program.OwnerCode, "0000");
    EXPECT_EQ(pane->State().UserSettings.RecordStartLevel, 500);
    EXPECT_EQ(pane->Form().DoorStartLimit, 500);
    EXPECT_EQ(pane->Form().DoorEndLimit, 500);
    EXPECT_NE(pane->State().Lesson.BokInfos, nullptr);
  }
  // The process's own owners are as they were.
  EXPECT_EQ(vizu::ProgramState().Rules, vizu::TContentRules::Program);
  EXPECT_EQ(vizu::ProgramState().AppRootPath, programRoot);
  EXPECT_EQ(vizu::UserSettings().RecordStartLevel, programStartLevel);
  EXPECT_EQ(vizu::LessonState().BokInfos.get(), programLessons);
}

// A host's first parameter in the product's scheme, else the link a page left in the
// cookie, is the link the pane opens first.
TEST_F(PaneScopeTest, TheStartLinkComesFromTheHostsParametersOrTheListLinkCookie) {
  const std::string folder = host_.Path() + "/";
  struct Case {
    std::vector<std::string> params;
    std::string cookie, link;
  } const cases[] = {
      {{}, "null", ""},
      {{}, "Null", "Null"},
      {{}, "http://www.mivo.example/list/7", "http://www.mivo.example/list/7"},
      {{"MIVO://www.mivo.example/b/\xE4\xB8\xAD"}, "http://c.example/", rtl::Gbk("http://www.mivo.example/b/中")},
      {{"mivo://x.example/1", "more"}, "", "http://x.example/1"},
      {{"book.mivo"}, "http://c.example/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cookie + " " + (c.params.empty() ? "" : c.params[0]));
    {
      TPane writer(folder);
      bookpane::TPaneScope scope(writer.State());
      vizu::SetSiteCookie("MivoClient_ListLink", c.cookie, 1);
    }
    SetHostParams(c.params);
    TPane pane(folder);
    EXPECT_EQ(pane.Form().ListLinkCookie, c.cookie);
    EXPECT_EQ(pane.Form().StartLink, c.link);
    EXPECT_EQ(pane.State().HostParams, c.params);
    SetHostParams({});
  }
}

// The program's own files come from the pane's library, the learner's from its work folder.
TEST_F(PaneScopeTest, TheGbTableIsReadFromThePanesLibraryFolder) {
  const std::string folder = host_.Path() + "/";
  const std::string library = folder + "library/";
  MakeWorkFolder(folder);
  auto table = [](char16_t unit) {
    std::string bytes(65536, '\0');
    const size_t at = 2 * (0xB0A1 - 0x8000);
    bytes[at] = static_cast<char>(unit & 0xFF);
    bytes[at + 1] = static_cast<char>(unit >> 8);
    return bytes;
  };
  WriteFile(folder + "lib/GBCharSet.mivo", table(u'W'));
  WriteFile(library + "lib/GBCharSet.mivo", table(u'L'));
  TPane pane(folder, library);
  bookpane::TPaneScope scope(pane.State());
  EXPECT_EQ(vizu::GbToUnicode("\xB0\xA1"), u"L");
}

// The default book's package converts after start-up; its lessons go to the open pane
// activated last, never to one closed meanwhile, nor to the process's own owners.
TEST_F(PaneScopeTest, TheDefaultBooksConversionEndsInTheLastActivatedOpenPane) {
  const std::string folder = host_.Path() + "/";
  MakeWorkFolder(folder);
  WriteFile(folder + "lib/Default.mivom", vizu::fixtures::MakeContentPackage(vizu::fixtures::SampleBook()).Bytes());
  const auto* programLessons = vizu::LessonState().BokInfos.get();
  TPane a(folder);
  ASSERT_NE(vizu::XaudioPlayerThread, nullptr);
  EXPECT_EQ(vizu::XaudioPlayerThread->ConvertBusy, 1) << "the activation did not start the default book";
  TPane b(folder);
  b.Close();
  ASSERT_TRUE(services_.RunUntil([] { return vizu::XaudioPlayerThread->ConvertBusy == 0; }));
  EXPECT_TRUE(services_.Boxes.empty());
  EXPECT_FALSE(rtl::FileExists(folder + "lib/Default.mivom"));
  ASSERT_TRUE(rtl::FileExists(folder + "lib/Default.mivo"));
  ASSERT_NE(a.State().Lesson.BokInfos, nullptr);
  EXPECT_EQ(a.State().Lesson.BokInfos->Count, 3);
  std::string listed;
  ASSERT_TRUE(a.State().BookAudio.WavFileNames.GetName(a.State().BookAudio.WavFileNames.Count - 1, listed));
  EXPECT_TRUE(rtl::SamePath(listed, folder + "lib/Default.mivo")) << listed;
  EXPECT_EQ(b.State().Lesson.BokInfos->Count, 0) << "the closed pane took the book";
  EXPECT_EQ(vizu::LessonState().BokInfos.get(), programLessons);
}

// A later start's local book file reaches the pane as a host's parameter does; the
// other kinds and an over-long text change nothing.
TEST_F(PaneScopeTest, AHandedOverLocalBookFileIsTakenIntoThePanesLibrary) {
  const std::string folder = host_.Path() + "/";
  MakeWorkFolder(folder);
  const std::string book = folder + "Desktop/book.mivo";
  ASSERT_TRUE(rtl::ForceDirectories(folder + "Desktop"));
  ASSERT_TRUE(vizu::WriteBookFile(book, NamedBook()));
  const auto* programLessons = vizu::LessonState().BokInfos.get();
  TPane pane(folder);
  const int32_t lessons = pane.State().Lesson.BokInfos->Count;
  EXPECT_EQ(pane.View().HandOverLink(1, book), S_OK);
  EXPECT_EQ(pane.View().HandOverLink(2, book + std::string(com::kMaxHandOverLinkBytes, 'x')), E_INVALIDARG);
  EXPECT_EQ(pane.State().Lesson.BokInfos->Count, lessons);
  EXPECT_EQ(pane.View().HandOverLink(2, book), S_OK);
  EXPECT_EQ(pane.State().Lesson.BokInfos->Count, lessons + 3);
  EXPECT_EQ(pane.State().BookAudio.WavFileNames.Count, 1);
  EXPECT_EQ(vizu::LessonState().BokInfos.get(), programLessons);

  // With a second pane activated after it, a link handed to the first goes to the
  // second: the message hook is the last activated pane's.
  TPane second(folder);
  const std::string copy = folder + "Desktop/book2.mivo";
  ASSERT_TRUE(rtl::CopyFile(book, copy, false));
  const int32_t secondBooks = second.State().BookAudio.WavFileNames.Count;
  EXPECT_EQ(pane.View().HandOverLink(2, copy), S_OK);
  EXPECT_EQ(second.State().BookAudio.WavFileNames.Count, secondBooks + 1);
  EXPECT_EQ(pane.State().BookAudio.WavFileNames.Count, 1);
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
