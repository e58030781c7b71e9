// The program started again and again on one program folder, as the learner starts it
// with a book: the learner's files are read as at start, the window opens the book
// given, the learner studies a little and leaves, the window closes and the files are
// saved as at the end. What was studied is there at the next start, and starting again
// adds nothing to the learner's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LessonWindow.h"
#include "mainwindow/LessonPanels.h"
#include "book/BookStartup.h"
#include "book/ClientSettings.h"
#include "book/TextLayout.h"
#include "book/WordRecords.h"
#include "foundation/BookWavList.h"
#include "foundation/SystemMsg.h"
#include "foundation/VekButton.h"
#include "foundation/WebCache.h"
#include "net/Cookies.h"
#include "rtl/ByteRecord.h"
#include "rtl/Paths.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/WindowChrome.h"
#include "study/StudyRules.h"
#include "testing/BuildPaths.h"

using namespace vizu;

namespace {

// The study block's counters that a restart must keep, read out of the packed record.
struct TBlockSeen {
  int32_t points = 0, maxPoints = 0, areaOffset = 0, newFlag = 0;
  TBlockSeen() = default;
  explicit TBlockSeen(const TStudyBlock& b)
      : points(b.Points), maxPoints(b.MaxPoints), areaOffset(b.AreaOffset), newFlag(b.NewFlag) {}
};

// What one start showed: the lesson the window opened with its study block as the
// start found it and as the learner left it, and the learner's files after the end.
struct TStartSeen {
  bool entered = false;
  int32_t lessonId = -1;
  TBlockSeen found;
  TBlockSeen left;
  int books = 0;
  int32_t lessons = 0;
  int64_t studyRecordSize = 0;
  int64_t segmentIndexSize = 0;
};

// The program-wide state of one process: each start has its own, as a new process has.
struct TProcessState {
  rtl::TInstalledCopy<TProgramState> program;
  rtl::TInstalledCopy<TUserSettings> settings;
  rtl::TInstalledCopy<TClientSettings> client;
  rtl::TInstalledCopy<TBookWavState> bookFiles;
  rtl::TInstalledCopy<TBookListState> lists;
  rtl::TInstalledCopy<TLessonState> lesson;
  rtl::TInstalledCopy<TStudyRecordState> studyRecord;
  rtl::TInstalledCopy<TStudyState> study;
  rtl::TInstalledCopy<TWordState> words;
  rtl::TInstalledCopy<TPageViewState> pageView;
  rtl::TInstalledCopy<TOperationPanelState> operationPanel;
  rtl::TInstalledCopy<TBookRequestState> requests;
  rtl::TInstalledCopy<TBookTableState> bookTable;
  rtl::TInstalledCopy<TAccountState> account;
  rtl::TInstalledCopy<TConversionState> conversion;
  rtl::TInstalledCopy<TWebCacheState> webCache;
};

class Restart : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    virtualAudio.SetStepped(true);
    virtualAudio.SetInputSource(audio::MakeSilenceSource());
  }

  // One start of the program with the book as its one parameter: the learner studies
  // a little in the lesson the window opens, leaves it and closes the window.
  TStartSeen StartStudyAndEnd(const std::string& programFolder, const std::string& book,
                              const std::function<void(TForm1&)>& study = Study) {
    TProcessState process;
    vcl::Application().Initialize();
    rtl::TManualServices services;
    InitAppGlobals(programFolder);
    InitBookContent();
    // The services answer from here, with nothing.
    for (std::string* url : {&BookListState().UserServiceRootUrl, &BookListState().FileServiceRootUrl,
                             &BookListState().MediaMirrorRootUrl, &ProgramState().LogServiceUrl,
                             &ProgramState().ClientServiceUrl})
      *url = server.Url("");
    ResetUsageLog();
    UsageLog.SendInterval = 100000;

    TStartSeen seen;
    {
      auto voice = std::make_unique<TForm3>();
      auto form = std::make_unique<TForm1>();
      form->Params = {book};
      form->show();  // as the application shows its main form: the first show activates it
      services.Drain();
      auto& s = StudyState();
      seen.entered = LessonIsOpen();
      if (seen.entered) {
        const int32_t lesson = s.CurLessonIndex;
        seen.lessonId = LessonState().BokInfos->GetLesson(lesson).LessonId;
        seen.found = TBlockSeen(LessonState().BokInfos->GetStudyBlock(lesson));
        study(*form);
        form->Lesson().Vek_List_TClick(nullptr);
        seen.left = TBlockSeen(LessonState().BokInfos->GetStudyBlock(lesson));
      }
      form->Chrome().Vek_Exit_M->SetEnabled(true);
      services.Advance(8000);  // the close is refused in the first seconds
      bool canClose = true;
      form->FormCloseQuery(canClose);
      EXPECT_TRUE(canClose);
      EXPECT_TRUE(services.RunUntil([] { return THttpThread::LiveThreads() == 0; }));
      form.reset();
      voice.reset();
      services.Drain();
    }
    SaveBookContent();
    seen.books = BookWavState().WavFileNames.Count;
    seen.lessons = LessonState().BokInfos->Count;
    seen.studyRecordSize = rtl::FileSize(ProgramState().UserFilePrefix + ".EHR");
    seen.segmentIndexSize = rtl::FileSize(ProgramState().UserFilePrefix + ".mivos");
    vcl::Application().Initialize();  // the close told the application to end
    return seen;
  }

  // A little study where the lesson offers it: the sentence follow-reading page opened
  // (it goes to the first sentence), then a right pick in the listening drill.
  static void Study(TForm1& form) {
    auto& s = StudyState();
    if (form.Lesson().VekButton_2_T->isHidden() || form.Lesson().VekButton_3_T->isHidden()) return;
    form.Lesson().VekButton_2_T->Click();
    form.Lesson().VekButton_3_T->Click();
    form.Drills().ImgStart_3Click();
    if (s.StudyMode != 3 || s.CurStudyEntry <= 0) return;
    const int layer = s.ShowLayers[1] ? 2 : 1;
    const TSentenceEntry& entry = StudyRecordState().SentenceEntries[static_cast<size_t>(s.CurStudyEntry - 1)];
    const TTextItem* item = TextItem(layer, layer == 1 ? entry.FirstItem1 : entry.FirstItem2);
    if (!item) return;
    form.Drills().PbDisplay_3MouseDown(Qt::LeftButton, (item->Left + item->Right) / 2,
                              (item->Top + item->Bottom) / 2 - s.LayerScrollY[static_cast<size_t>(layer - 1)]);
  }

  rtl::TInstalledCopy<audio::TVirtualAudio> virtualAudio;
  standin::TStandInServer server;
};

TEST_F(Restart, ABookGivenAtEveryStartKeepsItsLessonItsStudyAndTheFilesTheirSize) {
  // The default book cut to its first two lessons, the study lesson last, whose id
  // is made 0: the lesson a start opens.
  std::string lessonZero;
  ASSERT_TRUE(rtl::ReadFileBytes(rtl::ExecutableFolder() + "lib/Default.mivo", lessonZero));
  {
    auto value = [&](size_t at) { return static_cast<size_t>(rtl::GetI32(lessonZero.data() + at)); };
    size_t at = value(4) + 8 + 512;  // behind the audio, the 512-byte block
    at += 4 + 4 * value(at) + 20;     // the speed marks, the signature
    ASSERT_GE(value(at), 2u);
    rtl::PutI32(lessonZero.data() + at, 2);
    ASSERT_EQ(value(at + 200 + 324), 101u);
    rtl::PutI32(lessonZero.data() + at + 200 + 324, 0);
  }
  struct TCase {
    const char* what;
    std::string given;  // under the program folder
    bool defaultBook;
  } cases[] = {
      // As the program is started with its own book.
      {"the default book", "lib/Default.mivo", true},
      // Copied under Temp/ to be played.
      {"a book from elsewhere", "Books/zero.mivo", false},
      // Given where its copy would go.
      {"a book under Temp/", "temp/zero.mivo", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    standin::TTempFolder temp;
    const std::string folder = temp.Path() + "/";
    const std::string given = folder + c.given;
    std::filesystem::create_directories(std::filesystem::path(given).parent_path());
    net::SetCookieFilePath(folder + "cookies.txt");
    if (c.defaultBook)
      std::filesystem::copy_file(rtl::ExecutableFolder() + "lib/Default.mivo", given);
    else
      ASSERT_TRUE(rtl::WriteFileBytes(given, lessonZero));

    std::vector<TStartSeen> starts;
    for (int start = 1; start <= 3; ++start) {
      SCOPED_TRACE(start);
      starts.push_back(StartStudyAndEnd(folder, given));
      const TStartSeen& now = starts.back();
      ASSERT_TRUE(now.entered);
      EXPECT_TRUE(rtl::FileExists(given));
      // Left where it opened: at its first sentence, whose number the block keeps.
      if (!c.defaultBook) {
        EXPECT_EQ(now.left.newFlag, 1);
      }
      if (start == 1) {
        EXPECT_NE(now.left.areaOffset, 0);
        continue;
      }
      const TStartSeen& before = starts[starts.size() - 2];
      // The same lesson with the study it was left with.
      EXPECT_EQ(now.lessonId, before.lessonId);
      EXPECT_EQ(now.found.areaOffset, before.left.areaOffset);
      EXPECT_EQ(now.found.points, before.left.points);
      EXPECT_EQ(now.found.maxPoints, before.left.maxPoints);
      EXPECT_EQ(now.found.newFlag, before.left.newFlag);
      // Nothing added by starting again.
      EXPECT_EQ(now.books, before.books);
      EXPECT_EQ(now.lessons, before.lessons);
      EXPECT_EQ(now.studyRecordSize, before.studyRecordSize);
      EXPECT_EQ(now.segmentIndexSize, before.segmentIndexSize);
    }
    // The learner's study counted and kept.
    if (!c.defaultBook) {
      EXPECT_GT(starts.back().left.points, starts.front().found.points);
    }
    net::SetCookieFilePath("");
  }
}

// Learner files that hours of use left in another program folder, moved under this
// one: their book list still names the book of that folder, so the book given at
// start joins again as its copy, lessons whose ids the study record holds already.
// The lesson opened has its id's study: a score recorded in it is there at the next
// start, and no start adds to the record.
TEST_F(Restart, LearnerFilesFromAnotherProgramFolderKeepTheLessonsScoresAndTheRecordItsSize) {
  standin::TTempFolder temp;
  const std::string folder = temp.Path() + "/program/";
  const std::string earlier = temp.Path() + "/earlier/";
  const std::string files = standin::BuildPath("VIZU_TEST_DATA") + "/study-record-grows/";
  for (const std::string& lib : {folder + "lib", earlier + "lib"}) {
    std::filesystem::create_directories(lib);
    std::filesystem::copy_file(rtl::ExecutableFolder() + "lib/Default.mivo", lib + "/Default.mivo");
  }
  std::filesystem::create_directories(folder + "User");
  std::filesystem::copy_file(files + "user.EHR", folder + "User/user.EHR");
  std::string settings;
  ASSERT_TRUE(rtl::ReadFileBytes(files + "user.ini", settings));
  const std::string listed = "/tmp/rel/build/bin/";  // the folder the files were left in
  const size_t at = settings.find(listed);
  ASSERT_NE(at, std::string::npos);
  settings.replace(at, listed.size(), earlier);
  ASSERT_TRUE(rtl::WriteFileBytes(folder + "User/user.ini", settings));
  const int64_t recordSize = rtl::FileSize(folder + "User/user.EHR");
  net::SetCookieFilePath(folder + "cookies.txt");

  int32_t lessonId = -1;
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    int found = -1;
    const int scored = 50 + 10 * start;
    const TStartSeen seen = StartStudyAndEnd(folder, folder + "lib/Default.mivo", [&](TForm1&) {
      TSentenceEntry& first = StudyRecordState().SentenceEntries[0];
      found = first.Score;
      CountSentenceAttempt(first, 1, scored);  // as a scored take counts it
    });
    ASSERT_TRUE(seen.entered);
    if (start > 1) {
      EXPECT_EQ(seen.lessonId, lessonId);
      EXPECT_EQ(found, scored - 10);
    }
    lessonId = seen.lessonId;
    EXPECT_EQ(seen.studyRecordSize, recordSize);
  }
  net::SetCookieFilePath("");
}

}  // namespace
