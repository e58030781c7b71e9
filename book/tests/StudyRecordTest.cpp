// The study record: a new file's size, the round trip of a lesson's area, areas of
// lessons opened one after another, damaged files and the dictionary index.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "BookTestFolder.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "foundation/AppGlobals.h"
#include "foundation/UnsavedFiles.h"
#include "rtl/Gbk.h"
#include "rtl/ByteRecord.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Streams.h"
#include "testing/FileSizeLimit.h"

using namespace vizu;

namespace {

class StudyRecordTest : public BookFolderTest {
 protected:
  void SetUp() override {
    BookFolderTest::SetUp();
    UserSettings().UserVoice345 = 0;
    record = ProgramState().UserFilePrefix + ".EHR";
    book = folder.AddBook("sample.mivo", fixtures::SampleBook());
    ASSERT_TRUE(ReadBookDirectory(book));
  }
  void OpenLesson(int k) {
    StudyState().CurLessonIndex = k;
    ASSERT_TRUE(LoadLessonData(k));
    ASSERT_TRUE(LoadLessonStudy());
  }
  // Starts the program again: a fresh directory read from the same files.
  void Restart() {
    InitLessonDirectory();
    ASSERT_TRUE(ReadBookDirectory(book));
    ReadStudyRecord(record);
  }

  std::string record;
  int book = 0;
};

}  // namespace

TEST_F(StudyRecordTest, NewFileAndAreaRoundTrip) {
  ReadStudyRecord(record);  // missing: made new
  EXPECT_EQ(rtl::FileSize(record), 1080288);
  EXPECT_EQ(kStudyRecordNewSize, 1080288);
  EXPECT_EQ(StudyRecordState().StudyRecordHeader.Created().Date, DateTimeToTimeStamp(rtl::Now()).Date);

  OpenLesson(1);
  TStudyBlock s = LessonState().BokInfos->GetStudyBlock(1);
  EXPECT_EQ(int32_t{s.AreaOffset}, 1080288);
  EXPECT_EQ(int32_t{s.EntryCount}, 5);
  EXPECT_EQ(int32_t{s.MaxPoints}, 3000);
  EXPECT_EQ(int32_t{s.LessonId}, 101);
  EXPECT_EQ(int32_t{StudyRecordState().SentenceEntries[0].LastReview.Date}, DateTimeToTimeStamp(rtl::Now()).Date);
  StudyRecordState().SentenceEntries[2].Score = 88;
  StudyRecordState().SentenceEntries[4].ModeCounts[3] = 12;
  StudyRecordState().SentenceEntries[4].RecordSlot = 31;
  StudyRecordState().ExerciseResults[0]->Bytes[10] = 1;   // group 1 answered with option "B": its member 2
  StudyRecordState().ExerciseResults[0]->Bytes[11] = 'B';
  StudyRecordState().ExerciseResults[1]->SetAnswerText("an answer");
  LessonState().BokInfos->GetStudyBlock(1).Points = 120;
  SaveStudyRecord();
  EXPECT_EQ(rtl::FileSize(record), 1080288 + 5 * 65 + 2 * 412);

  Restart();
  EXPECT_EQ(int{LessonState().BokInfos->GetStudyBlock(1).Points}, 120);
  OpenLesson(1);
  EXPECT_EQ(int{StudyRecordState().SentenceEntries[2].Score}, 88);
  EXPECT_EQ(int{StudyRecordState().SentenceEntries[4].ModeCounts[3]}, 12);
  EXPECT_EQ(int{StudyRecordState().SentenceEntries[4].RecordSlot}, 31);
  EXPECT_EQ(0, std::memcmp(&StudyRecordState().SentenceEntriesLoaded[4], &StudyRecordState().SentenceEntries[4],
                           sizeof(TSentenceEntry)));
  EXPECT_EQ(StudyRecordState().ExerciseResults[1]->AnswerText(), "an answer");
  EXPECT_EQ(LessonState().ExerciseItemInGroup[1], 0);  // item 2, the chosen member, is out of the group
  EXPECT_EQ(LessonState().ExerciseItemInGroup[0], 1);
}

// Two programs (a pane and vizu) save the learner's files at the same moment, each
// its own lesson and its own setting: round after round, neither loses the other's.
TEST_F(StudyRecordTest, TwoProcessesSavingAtOnceKeepEachOthersLessonsAndSettings) {
  ASSERT_TRUE(rtl::ForceDirectories(ProgramState().DataRoot() + "User"));
  ReadStudyRecord(record);
  OpenLesson(1);
  OpenLesson(2);
  SaveStudyRecord();
  StudyState().CurLessonIndex = 0;
  Restart();
  ASSERT_EQ(LoadUserSettings().Ok(), true);

  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // The other program: lesson 2 and the end silence, saved each time it is told.
    close(go[1]);
    close(done[0]);
    char round = 0;
    while (read(go[0], &round, 1) == 1) {
      LessonState().BokInfos->GetStudyBlock(2).Points = static_cast<uint16_t>(100 + round);
      UserSettings().RecordEndSilence = 100 + round;
      SaveStudyRecord();
      if (write(done[1], &round, 1) != 1) break;
    }
    _exit(0);
  }
  close(go[0]);
  close(done[1]);
  int lost = 0;
  for (char round = 1; round <= 60; ++round) {
    ASSERT_EQ(write(go[1], &round, 1), 1);
    LessonState().BokInfos->GetStudyBlock(1).Points = static_cast<uint16_t>(100 + round);
    UserSettings().RecordStartLevel = 100 + round;
    SaveStudyRecord();
    char answered = 0;
    ASSERT_EQ(read(done[0], &answered, 1), 1);
    Restart();
    ASSERT_TRUE(LoadUserSettings().Ok());
    const bool whole = LessonState().BokInfos->GetStudyBlock(1).Points == 100 + round &&
                       LessonState().BokInfos->GetStudyBlock(2).Points == 100 + round &&
                       UserSettings().RecordStartLevel == 100 + round && UserSettings().RecordEndSilence == 100 + round;
    if (!whole) ++lost;
  }
  close(go[1]);
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(lost, 0) << "rounds that lost a save of the other program";
}

TEST_F(StudyRecordTest, LessonsOpenedBeforeAWriteGetTheirOwnAreas) {
  ReadStudyRecord(record);
  OpenLesson(1);
  OpenLesson(2);
  int32_t first = LessonState().BokInfos->GetStudyBlock(1).AreaOffset,
          second = LessonState().BokInfos->GetStudyBlock(2).AreaOffset;
  EXPECT_EQ(first, 1080288);
  EXPECT_EQ(second, 1080288 + 5 * 65 + 2 * 412);
  StudyRecordState().SentenceEntries[0].Score = 77;
  SaveStudyRecord();  // lesson 2 is open: its area goes behind lesson 1's
  StudyState().CurLessonIndex = 1;
  ASSERT_TRUE(LoadLessonData(1));
  ASSERT_TRUE(LoadLessonStudy());
  StudyRecordState().SentenceEntries[0].Score = 55;
  SaveStudyRecord();

  Restart();
  OpenLesson(2);
  EXPECT_EQ(int{StudyRecordState().SentenceEntries[0].Score}, 77);
  OpenLesson(1);
  EXPECT_EQ(int{StudyRecordState().SentenceEntries[0].Score}, 55);
}

TEST_F(StudyRecordTest, LessonsLongerThanTheEntryTableAreRefused) {
  ReadStudyRecord(record);
  for (int sentences : {800, 801}) {
    SCOPED_TRACE(sentences);
    TBookContent content = fixtures::SampleBook();
    auto& lesson = content.Lessons[1].Sentences;
    lesson.resize(static_cast<size_t>(sentences), lesson[0]);
    int index = folder.AddBook("long" + std::to_string(sentences) + ".mivo", content);
    int first = LessonState().BokInfos->Count + 1;
    ASSERT_TRUE(ReadBookDirectory(index));
    StudyState().CurLessonIndex = first + 1;
    ASSERT_TRUE(LoadLessonData(StudyState().CurLessonIndex));
    const size_t boxes = services.Boxes.size();
    const bool taken = LoadLessonStudy();
    EXPECT_EQ(taken, sentences <= kSentenceEntrySlots);
    if (!taken) {
      EXPECT_EQ(services.Boxes.size(), boxes + 1);
      EXPECT_EQ(LastBox(), rtl::Gbk("无法初始化用户信息文件"));
      EXPECT_EQ(int32_t{LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex).AreaOffset}, 0);
    }
    FreeLessonData(StudyState().CurLessonIndex);
  }
}

TEST_F(StudyRecordTest, AnAreaOutsideTheFileIsMadeAfresh) {
  ReadStudyRecord(record);
  StudyState().CurLessonIndex = 1;
  ASSERT_TRUE(LoadLessonData(1));
  TStudyBlock& s = LessonState().BokInfos->GetStudyBlock(1);
  s.AreaOffset = static_cast<int32_t>(rtl::FileSize(record) + 1000);  // a damaged or stale block
  s.EntryCount = 5;
  StudyRecordState().SentenceEntries[0].Score = 99;  // left over from another lesson
  ASSERT_TRUE(LoadLessonStudy());
  EXPECT_EQ(int32_t{s.AreaOffset}, 1080288);
  EXPECT_EQ(int{s.MaxPoints}, 3000);
  EXPECT_EQ(int{StudyRecordState().SentenceEntries[0].Score}, 0);
}

// The load reads the area the lesson's block names, or appends a fresh one at the
// file's end, which the next save writes there: an append at every start grows the
// file without end and loses the lesson's entries each time.
TEST_F(StudyRecordTest, BlockStatesThatMakeTheLoadAppendAnArea) {
  ReadStudyRecord(record);
  OpenLesson(1);
  StudyRecordState().SentenceEntries[2].Score = 88;
  SaveStudyRecord();
  const int64_t end = rtl::FileSize(record);
  const int32_t lessons = LessonState().BokInfos->Count;
  auto block = [](int32_t k) -> TStudyBlock& { return LessonState().BokInfos->GetStudyBlock(k); };
  struct TCase {
    const char* what;
    std::function<int32_t()> lesson;  // sets the state up, gives the lesson to open
    bool appends;
  } cases[] = {
      {"the block the start matched", [] { return 1; }, false},
      {"a lesson whose id has no block", [] { return 2; }, true},
      // Its book joined after the start: the directory reader's block.
      {"no area, the id's block in the file",
       [&] {
         block(1) = TStudyBlock{};
         block(1).NewFlag = 1;
         return 1;
       },
       false},
      // The same book listed from two places: the id's second lesson.
      {"a second lesson of the id, its book read after the start",
       [&] {
         EXPECT_TRUE(ReadBookDirectory(book));
         return lessons + 1;
       },
       false},
      {"a second lesson of the id, its book read twice at the start",
       [&] {
         InitLessonDirectory();
         EXPECT_TRUE(ReadBookDirectory(book));
         EXPECT_TRUE(ReadBookDirectory(book));
         ReadStudyRecord(record);
         return lessons + 1;
       },
       false},
      {"an area among the slots",
       [&] {
         block(1).AreaOffset = static_cast<int32_t>(kStudySlotsOffset);
         return 1;
       },
       true},
      {"an area past the file's end",
       [&] {
         block(1).AreaOffset = static_cast<int32_t>(end - 100);
         return 1;
       },
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    StudyState().CurLessonIndex = 0;
    Restart();
    const int32_t k = c.lesson();
    OpenLesson(k);
    EXPECT_EQ(int64_t{block(k).AreaOffset}, c.appends ? end : kStudyRecordNewSize);
    if (!c.appends) {
      EXPECT_EQ(int{StudyRecordState().SentenceEntries[2].Score}, 88);
    }
    FreeLessonData(k);
  }
}

TEST_F(StudyRecordTest, UnreadableRecordIsKeptBesideTheNewOne) {
  ASSERT_TRUE(rtl::WriteFileBytes(record, "not a study record"));
  ReadStudyRecord(record);
  std::string backup;
  ASSERT_TRUE(rtl::ReadFileBytes(record + ".bak", backup));
  EXPECT_EQ(backup, "not a study record");
  EXPECT_EQ(rtl::FileSize(record), 1080288);
}

// A damaged header's stamps at the ends of the day count are read and held, not wrapped.
TEST_F(StudyRecordTest, StampsAtTheEndsOfTheDayCountAreHeld) {
  struct Case {
    int32_t time, date, heldDate;
  };
  for (Case c : {Case{0, INT32_MIN, INT32_MIN}, Case{INT32_MAX, INT32_MAX, INT32_MAX}, Case{-1, INT32_MIN, INT32_MIN},
                 Case{INT32_MIN, 0, -25}}) {
    SCOPED_TRACE(testing::Message() << c.time << " " << c.date);
    ReadStudyRecord(record);
    {
      auto f = rtl::TFileStream::TryOpen(record, rtl::TFileMode::OpenReadWrite);
      std::string stamp(8, '\0');
      rtl::PutI32(stamp.data(), c.time);
      rtl::PutI32(stamp.data() + 4, c.date);
      for (int64_t at : {256, 264, 280}) {
        f->SetPosition(at);
        f->Write(stamp);
      }
    }
    ReadStudyRecord(record);
    EXPECT_EQ(StudyRecordState().StudyRecordHeader.PeriodStart().Date, c.heldDate);
  }
}

TEST_F(StudyRecordTest, WriteWithoutAnOpenLessonTouchesOnlyTheHeader) {
  ReadStudyRecord(record);
  {
    auto f = rtl::TFileStream::TryOpen(record, rtl::TFileMode::OpenReadWrite);
    f->SetPosition(kStudySlotsOffset);
    f->Write(std::string(52, '\x5A'));
  }
  StudyRecordState().StudyRecordHeader.SetPeriodStart(TTimeStamp{1, 700000});
  StudyState().CurLessonIndex = 0;
  WriteStudyRecord(record);
  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(record, bytes));
  EXPECT_EQ(bytes.substr(kStudySlotsOffset, 52), std::string(52, '\x5A'));
  EXPECT_EQ(rtl::GetI32(bytes.data() + 284), 700000);
}

TEST_F(StudyRecordTest, KindRepair) {
  TBookContent second = fixtures::SampleBook();
  second.Lessons[0].Entry.LessonId = 201;
  second.Lessons[1].Entry.LessonId = 202;
  second.Lessons[2].Entry.LessonId = -6;
  int other = folder.AddBook("other.mivo", second);
  ASSERT_TRUE(ReadBookDirectory(other));  // lessons 4..6 in book file 1
  ReadStudyRecord(record);
  LessonState().BokInfos->GetStudyBlock(1).Kind = 16 + 1;  // book file 0: no book file
  LessonState().BokInfos->GetStudyBlock(4).Kind = 24;      // kept for a positive id with a book file
  LessonState().BokInfos->GetStudyBlock(5).Kind = 8 + 2;
  LessonState().BokInfos->GetStudyBlock(6).Kind = 16 + 1;  // negative id
  StudyState().CurLessonIndex = 4;
  ASSERT_TRUE(LoadLessonData(4));
  ASSERT_TRUE(LoadLessonStudy());
  LessonState().BokInfos->GetStudyBlock(4).Kind = 24;
  SaveStudyRecord();
  ReadStudyRecord(record);
  EXPECT_EQ(int{LessonState().BokInfos->GetStudyBlock(4).Kind}, 24);
  EXPECT_EQ(int{LessonState().BokInfos->GetStudyBlock(1).Kind} & ~7, 8);
  EXPECT_EQ(int{LessonState().BokInfos->GetStudyBlock(5).Kind}, 16 + 2);
  EXPECT_EQ(int{LessonState().BokInfos->GetStudyBlock(6).Kind}, 32 + 1);
}

TEST_F(StudyRecordTest, ALessonWithIdZeroKeepsItsBlockBesideLessonsNeverOpened) {
  ReadStudyRecord(record);
  // A book read once the record exists: its lessons' blocks are the directory's own,
  // and the one never opened is written back with id 0.
  TBookContent other = fixtures::SampleBook();
  other.Lessons.resize(2);
  other.Lessons[0].Entry.LessonId = 0;
  other.Lessons[1].Entry.LessonId = 202;
  const int otherBook = folder.AddBook("other.mivo", other);
  ASSERT_TRUE(ReadBookDirectory(otherBook));  // lessons 4 and 5
  OpenLesson(4);
  LessonState().BokInfos->GetStudyBlock(4).Points = 120;
  SaveStudyRecord();

  InitLessonDirectory();
  ASSERT_TRUE(ReadBookDirectory(book));
  ASSERT_TRUE(ReadBookDirectory(otherBook));
  ReadStudyRecord(record);
  EXPECT_EQ(int{LessonState().BokInfos->GetStudyBlock(4).Points}, 120);
  EXPECT_EQ(int32_t{LessonState().BokInfos->GetStudyBlock(4).AreaOffset}, 1080288);
}

// The slots are read many at a time: a lesson's block past the first of those runs is
// still its own, a later copy of its id is not, and a block the file's end cuts short
// is no block; the stream ends at the file's end, as block by block it did.
TEST_F(StudyRecordTest, EverySlotIsReadAndABlockCutShortIsNone) {
  const int32_t ids[] = {LessonState().BokInfos->GetLesson(1).LessonId, LessonState().BokInfos->GetLesson(2).LessonId,
                         LessonState().BokInfos->GetLesson(3).LessonId};
  struct TSlot {
    int slot;
    int32_t id;
    uint16_t points;
  };
  std::string bytes(size_t{1000} * sizeof(TStudyBlock) + 20, '\0');  // 1,000 slots, then 20 bytes of one more
  for (const TSlot& s : {TSlot{0, ids[0], 11}, {700, ids[1], 22}, {999, ids[0], 33}, {1000, ids[2], 44}}) {
    TStudyBlock b{};
    b.LessonId = s.id;
    b.AreaOffset = 1;
    b.Points = s.points;
    std::memcpy(bytes.data() + size_t(s.slot) * sizeof b, &b, std::min(sizeof b, bytes.size() - size_t(s.slot) * sizeof b));
  }
  rtl::TMemoryStream file(bytes);
  LessonState().BokInfos->ReadStudyBlocks(file, kStudySlots);
  EXPECT_EQ(int{LessonState().BokInfos->GetStudyBlock(1).Points}, 11);
  EXPECT_EQ(int{LessonState().BokInfos->GetStudyBlock(2).Points}, 22);
  EXPECT_EQ(int{LessonState().BokInfos->GetStudyBlock(3).Points}, 0);
  EXPECT_EQ(file.Position(), static_cast<int64_t>(bytes.size()));
}

TEST_F(StudyRecordTest, DictionaryLookup) {
  EXPECT_EQ(LookupDictionary("book"), 10);  // no index
  const char* words[] = {"apple", "Book", "cat", "dog", "read", "walk", "zoo"};
  rtl::TByteWriter w;
  w.I32(7).Zeros(37);  // entry n lies at 4 + n x 37
  for (int n = 0; n < 7; ++n) w.ShortString(words[n], 31).I32(1000 * n).I16(static_cast<int16_t>(10 + n));
  ASSERT_TRUE(rtl::WriteFileBytes(ProgramState().AppRootPath + "Dict.idx", w.Data()));

  EXPECT_EQ(LookupDictionary("BOOK"), 0);
  EXPECT_EQ(StudyRecordState().DictCurrentEntry.WordText(), "Book");
  EXPECT_EQ(StudyRecordState().DictHitCount, 0);

  EXPECT_EQ(LookupDictionary("walked"), 1);  // "ed" cut, WALK found, still "not found"
  EXPECT_EQ(StudyRecordState().DictCurrentEntry.WordText(), "walk");
  ASSERT_EQ(StudyRecordState().DictHitCount, 2);  // from one before WALK; the last entry is never listed
  EXPECT_EQ(StudyRecordState().DictHits[0].WordText(), "read");
  EXPECT_EQ(StudyRecordState().DictHits[1].WordText(), "walk");

  EXPECT_EQ(LookupDictionary("ed"), 1);  // no suffix as long as the word
  EXPECT_EQ(LookupDictionary(std::string(100, 'c')), 1);

  ASSERT_TRUE(rtl::WriteFileBytes(ProgramState().AppRootPath + "Dict.idx", w.Data().substr(0, 100)));
  EXPECT_EQ(LookupDictionary("book"), 10);  // the count promises more than the file holds
}

// A data folder with too little room: every save of the study record and the settings
// fails, the learner is told once for each file, in words that name it and say the
// disk is full, and the files on disk stay as they were. A folder where the record
// cannot even be made tells it once, not at every save.
TEST_F(StudyRecordTest, AFullDiskIsToldOnceForEachFileAndTheFilesStayAsTheyWere) {
  const std::string settings = ProgramState().UserFilePrefix + ".ini";
  auto bytes = [](const std::string& path) {
    std::string b;
    rtl::ReadFileBytes(path, b);
    return b;
  };
  ReadStudyRecord(record);
  OpenLesson(1);
  SaveStudyRecord();
  const std::string recordBefore = bytes(record), settingsBefore = bytes(settings);
  ASSERT_FALSE(settingsBefore.empty());
  services.Boxes.clear();
  UnsavedFileNotices().Reset();
  {
    standin::TFileSizeLimit full(settingsBefore.size() / 2);
    for (int k = 0; k < 5; ++k) {
      StudyRecordState().SentenceEntries[0].Score = static_cast<uint8_t>(10 + k);
      UserSettings().RecordingCount = k + 1;
      SaveStudyRecord();
    }
  }
  ASSERT_EQ(services.Boxes.size(), 2u);
  EXPECT_EQ(services.Boxes[0].Text, UnsavedFileText(TUnsavedFile::Settings, settings, EFBIG));
  EXPECT_EQ(services.Boxes[1].Text, UnsavedFileText(TUnsavedFile::StudyRecord, record, EFBIG));
  for (const auto& box : services.Boxes) EXPECT_NE(box.Text.find(rtl::Gbk("磁盘空间已满")), std::string::npos);
  EXPECT_EQ(bytes(record), recordBefore);
  EXPECT_EQ(bytes(settings), settingsBefore);

  // No record could be made at all: one notice for all the saves after it.
  rtl::DeleteFile(record);
  services.Boxes.clear();
  UnsavedFileNotices().Reset();
  {
    standin::TFileSizeLimit full(1024);
    ReadStudyRecord(record);
    for (int k = 0; k < 5; ++k) WriteStudyRecord(record);
  }
  ASSERT_EQ(services.Boxes.size(), 1u);
  EXPECT_EQ(services.Boxes[0].Text, UnsavedFileText(TUnsavedFile::StudyRecord, record, EFBIG));
  EXPECT_FALSE(rtl::FileExists(record));
  UnsavedFileNotices().Reset();
}

