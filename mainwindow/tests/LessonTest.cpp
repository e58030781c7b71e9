#include <QLabel>
#include <gtest/gtest.h>

#include <cstring>

#include "LessonWindow.h"
#include "mainwindow/LessonPanels.h"
#include "book/WordRecords.h"
#include "foundation/VekButton.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
#include "study/StudyRules.h"
#include "rtl/Streams.h"
#include "testing/StandInServer.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

using LessonTest = LessonWindowTest;

// The default book's first lesson opens on the continuous-play page: its data and
// study record read, the player switched to the book, the page zoom fitted to the
// operation panel; entering again while the player holds the book reopens it.
TEST_F(LessonTest, EnteringTheDefaultBookLoadsItAndPointsThePlayer) {
  const int32_t first = AddBook(defaultBook);
  ASSERT_GE(LessonState().BokInfos->Count, first);
  auto& s = StudyState();
  const int32_t segments = form3->Recorder->SegFile()->Count;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    s.CurLessonIndex = first;
    form->EnterMode(0);
    ASSERT_EQ(s.CurLessonIndex, first);
    EXPECT_EQ(s.EnteredLesson, first);
    EXPECT_EQ(s.EnteredLessonId, LessonState().BokInfos->GetLesson(first).LessonId);
    EXPECT_EQ(s.CurBookFile, defaultBook);
    EXPECT_EQ(form3->Player->Filename, defaultBook);
    EXPECT_EQ(VoiceState().CurrentPlayFile, defaultBook);
    EXPECT_GT(LessonSentence(1)->Length, 0);
    EXPECT_EQ(s.StudyMode, 1);
    EXPECT_EQ(s.PlayState, 10);  // stopped until the learner starts
    EXPECT_EQ(s.HintKind, 1);
    EXPECT_EQ(s.PageZoom, FitPageZoom(form->Panel_Operation->width(), LessonState().PageWidth.Size));
    EXPECT_GE(s.PageZoom, 4);
    EXPECT_TRUE(form->Panel_1->isVisibleTo(form.get()));
    EXPECT_FALSE(form->Panel_Main_Op->isVisibleTo(form.get()));
    EXPECT_FALSE(form->Lesson().VekButton_1_T->isEnabled());  // the page shown
    EXPECT_TRUE(form->Lesson().VekButton_2_T->isEnabled());
    EXPECT_FALSE(form->Lesson().VekImageButton_T[1]->isEnabled());
    EXPECT_TRUE(form->OpBar().VekImageButton_Play->isVisibleTo(form.get()));
    EXPECT_EQ(s.PlayRangeStart, LessonState().BokInfos->GetLesson(first).AudioStart);
    // Opening gives no recording segment: a take gives its sentence one. The entries
    // are copied for the section view.
    EXPECT_EQ(form3->Recorder->SegFile()->Count, segments);
    const int entries = LessonState().BokInfos->GetStudyBlock(first).EntryCount;
    ASSERT_GT(entries, 0);
    for (int k = 0; k < entries; ++k) {
      const TSentenceEntry entry = StudyRecordState().SentenceEntries[k];
      const TSentenceEntry copy = StudyRecordState().SentenceEntriesLoaded[k];
      EXPECT_EQ(entry.RecordSlot + entry.RoleSlot + entry.ReadSlot + entry.ReciteSlot, 0) << k;
      EXPECT_EQ(std::memcmp(&copy, &entry, sizeof entry), 0) << k;
    }
  }
}

TEST_F(LessonTest, ALessonWhoseBookIsGoneLeavesThePageAsItWas) {
  const std::string gone = folder.Path("gone.mivo");
  rtl::CopyFile(defaultBook, gone, false);
  const int32_t index = AddBook(gone);
  rtl::DeleteFile(gone);
  StudyState().CurLessonIndex = index;
  form->EnterMode(0);
  EXPECT_EQ(StudyState().CurLessonIndex, 0);
  EXPECT_EQ(StudyState().EnteredLesson, 0);
  EXPECT_EQ(StudyState().StudyMode, 0);
  EXPECT_TRUE(form->Panel_1->isHidden());
  EXPECT_FALSE(LessonIsOpen());
}

// A book with a plain, a test, a page and a music lesson.
TBookContent KindsOfLessons() {
  TBookContent book = fixtures::SampleBook();
  TBookLesson test = book.Lessons[0];  // has an exercise block
  test.Entry.LessonId = 201;
  test.Entry.Flags = -1;
  test.Entry.PageFlags = 0;
  TBookLesson page = test;
  page.Entry.LessonId = 202;
  page.Entry.PageFlags = -1;
  TBookLesson music = book.Lessons[1];
  music.Entry.LessonId = 203;
  music.Entry.Flags = 1000;      // the second track's start
  music.Entry.PageFlags = 2000;  // and its length
  TBookLesson plain = book.Lessons[1];
  plain.Entry.LessonId = 204;
  book.Lessons = {plain, test, page, music};
  return book;
}

TEST_F(LessonTest, TheTabsFollowTheKindOfLesson) {
  const int32_t first = AddBook("kinds.mivo", KindsOfLessons());
  enum { kPlain, kTest, kPage, kMusic };
  struct TCase {
    const char* what;
    int lesson;
    int32_t kind;  // LessonKind
    bool modeTabs, musicTabs, test9, test9A, test10, test10A, switches, songs, chart8;
  };
  const TCase cases[] = {
      {"plain", kPlain, 0, true, false, false, false, false, false, true, false, true},
      {"test, kind 1", kTest, 1, true, false, true, false, true, false, true, false, true},
      {"test, kind 3", kTest, 3, false, false, false, false, false, true, true, false, true},
      {"test, kind 4", kTest, 4, false, false, false, true, false, false, true, false, true},
      {"music", kMusic, 0, false, true, false, false, false, false, false, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    StudyState().CurLessonIndex = first + c.lesson;
    StudyState().LessonKind = c.kind;
    form->EnterCurBok_SetVisible();
    auto shown = [](QWidget* w) { return !w->isHidden(); };
    EXPECT_EQ(shown(form->Lesson().VekButton_1_T), c.modeTabs);
    EXPECT_EQ(shown(form->Lesson().VekButton_8_T), c.modeTabs);
    EXPECT_EQ(shown(form->Lesson().VekButton_2A_T), c.musicTabs);
    EXPECT_EQ(shown(form->Lesson().VekButton_9_T), c.test9);
    EXPECT_EQ(shown(form->Lesson().VekButton_9A_T), c.test9A);
    EXPECT_EQ(shown(form->Lesson().VekButton_10_T), c.test10);
    EXPECT_EQ(shown(form->Lesson().VekButton_10A_T), c.test10A);
    EXPECT_EQ(shown(form->WholeText().ImgChinese_7), c.switches);
    EXPECT_EQ(shown(form->Reading().Vek_RecLead_2), c.switches);
    EXPECT_EQ(shown(form->WholeText().Vek_SongMusic_7), c.songs);
    EXPECT_EQ(shown(form->WholeText().PnlWavChart_8), c.chart8);
    EXPECT_EQ(shown(form->WholeText().Vek_Compare_8), c.chart8);
    EXPECT_TRUE(form->Lesson().VekButton_9_T->isEnabled());
  }
  // Page 8's text takes the chart's room in a music lesson and gives it back after.
  StudyState().CurLessonIndex = first + kPlain;
  form->EnterCurBok_SetVisible();
  const int withChart = form->WholeText().PbDisplay_8->height();
  const auto savedLayers = UserSettings().SavedLayersByMode;
  StudyState().CurLessonIndex = first + kMusic;
  form->EnterCurBok_SetVisible();
  EXPECT_EQ(form->WholeText().PbDisplay_8->height(), withChart + form->WholeText().PnlWavChart_8->height());
  // The song's English-only view is its own, taken at each mode's entry: the learner's
  // saved choice of languages is left as it was.
  EXPECT_EQ(UserSettings().SavedLayersByMode, savedLayers);
  StudyState().CurLessonIndex = first + kPlain;
  form->EnterCurBok_SetVisible();
  EXPECT_EQ(form->WholeText().PbDisplay_8->height(), withChart);
}

// The kind of lesson the open book list gives every lesson.
struct TFixedLessonKind : ILessonModes {
  int32_t LessonModeInOpenList(int32_t) override { return kind; }
  int32_t kind = 0;
};

TEST_F(LessonTest, PageAndTestLessonsOpenTheirOwnPages) {
  TFixedLessonKind modes;
  rtl::TInstallScope<ILessonModes> useModes(modes);
  const int32_t first = AddBook("kinds.mivo", KindsOfLessons());
  auto& s = StudyState();
  s.CurLessonIndex = first + 2;
  form->EnterMode(0);
  EXPECT_EQ(s.StudyMode, 12);
  EXPECT_EQ(s.PlayState, 1);
  EXPECT_TRUE(form->Panel_Main_Op->isVisibleTo(form.get()));
  EXPECT_EQ(form->Panel_Operation_Right_2->width(), 310);

  s.CurLessonIndex = first + 1;
  modes.kind = 3;
  form->EnterMode(0);
  EXPECT_EQ(s.StudyMode, 10);
  EXPECT_TRUE(s.PlayingFlag);
  EXPECT_EQ(s.PlayState, 1);
  EXPECT_EQ(s.HintKind, 10);
  EXPECT_TRUE(form->Panel_10->isVisibleTo(form.get()));
  EXPECT_FALSE(form->Panel_Main_Op->isVisibleTo(form.get()));
  // Nothing of continuous play stays under a test page: its bar, switches and text.
  EXPECT_FALSE(form->Panel_1->isVisibleTo(form.get()));
  EXPECT_FALSE(form->Lesson().VekButton_10_T->isEnabled());
  EXPECT_EQ(form->Panel_Operation_Right_2->width(), 385);

  modes.kind = 1;
  form->EnterMode(0);
  EXPECT_EQ(s.StudyMode, 9);
  EXPECT_FALSE(s.PlayingFlag);
  EXPECT_TRUE(form->Panel_9->isVisibleTo(form.get()));
  EXPECT_FALSE(form->Panel_1->isVisibleTo(form.get()));
}

// The word list comes from the file host into "Mybook/Word<id>.mivo$" and takes
// its name only when it came whole.
TEST_F(LessonTest, OnlyAWholeWordListTakesItsName) {
  standin::TStandInServer server;
  BookListState().FileServiceRootUrl = server.Url("");
  const std::string path = "/Mivo_ForProduct/MivoWordFile/Word0007.mivo";
  const std::string words(600, 'w');
  struct TCase {
    const char* what;
    standin::TReply reply;
    int32_t expected;  // the list's word-list size
    bool kept;
  };
  standin::TReply cut;
  cut.Body = words.substr(0, 200);
  cut.ContentLength = 600;
  cut.End = standin::TEnd::Reset;
  standin::TReply shorter;
  shorter.Body = words.substr(0, 400);
  standin::TReply whole;
  whole.Body = words;
  standin::TReply missing;
  missing.Status = 404;
  const TCase cases[] = {{"cut off", cut, 600, false},
                         {"shorter than the list says", shorter, 600, false},
                         {"not there", missing, 0, false},
                         {"whole", whole, 600, true}};
  const int32_t first = AddBook(defaultBook);
  const std::string wordList = ProgramState().AppRootPath + "Mybook/Word0007.mivo";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    server.On(path, c.reply);
    auto& header = BookListState().OpenBookList.Header;
    header.ListId = 7;
    header.HasWordBook = 1;
    header.WordBookSize = c.expected;
    StudyState().CurLessonIndex = first;
    ASSERT_TRUE(form->EnterCurBok_LoadFile(0));
    ASSERT_TRUE(services().RunUntil([&] { return !rtl::FileExists(wordList + "$"); }));
    EXPECT_EQ(rtl::FileExists(wordList), c.kept);
    if (c.kept) {
      EXPECT_EQ(rtl::FileSize(wordList), 600);
    }
    rtl::DeleteFile(wordList);
  }
  // A list of the wrong size is fetched again; one of the right size is kept.
  rtl::WriteFileBytes(wordList, std::string(10, 'x'));
  server.On(path, whole);
  ASSERT_TRUE(form->EnterCurBok_LoadFile(0));
  ASSERT_TRUE(services().RunUntil([&] { return !rtl::FileExists(wordList + "$"); }));
  EXPECT_EQ(rtl::FileSize(wordList), 600);
  const size_t requests = server.Requests().size();
  ASSERT_TRUE(form->EnterCurBok_LoadFile(0));
  EXPECT_EQ(server.Requests().size(), requests);
}

// The learner opens another book while the word list is on its way: the list that
// arrives is still the word list of the book it was fetched for.
TEST_F(LessonTest, AWordListArrivingAfterAnotherBookOpenedJoinsItsOwnBook) {
  standin::TStandInServer server;
  BookListState().FileServiceRootUrl = server.Url("");
  // A word book holding one entry and one line of text, as the file host serves it.
  const std::string words = "apple\r\n";
  std::string wordBook(12 + 28, '\0');
  const int32_t counts[3] = {1, static_cast<int32_t>(wordBook.size()), static_cast<int32_t>(words.size())};
  std::memcpy(wordBook.data(), counts, sizeof counts);
  server.On("/Mivo_ForProduct/MivoWordFile/Word0007.mivo", standin::TextReply(wordBook + words));
  // Two book lists: book 7 has a word list, book 9 none.
  auto listFile = [&](int32_t listId, int32_t hasWords) {
    TOpenBookList& list = BookListState().OpenBookList;
    list = TOpenBookList{};
    list.Header.FileType = "Mivo_List";
    list.Header.ListId = listId;
    list.Header.HasWordBook = hasWords;
    const std::string path = folder.Path("List" + std::to_string(listId) + ".mivo");
    EXPECT_TRUE(WriteBookListFile(path));
    return path;
  };
  const std::string seven = listFile(7, 1), nine = listFile(9, 0);

  BuildLessonList(2, seven);
  ASSERT_EQ(BookListState().OpenBookList.Header.ListId, 7);
  StudyState().CurLessonIndex = AddBook(defaultBook);
  ASSERT_TRUE(form->EnterCurBok_LoadFile(0));  // the word list is asked for
  BuildLessonList(2, nine);
  ASSERT_EQ(BookListState().OpenBookList.Header.ListId, 9);
  const std::string wordList = ProgramState().AppRootPath + "Mybook/Word0007.mivo";
  ASSERT_TRUE(services().RunUntil([&] { return !rtl::FileExists(wordList + "$"); }));
  ASSERT_TRUE(rtl::FileExists(wordList));
  EXPECT_EQ(WordState().WordBookId, 7);
  EXPECT_TRUE(StudyState().BookHasWords);
}

}  // namespace
