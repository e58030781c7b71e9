// The book file read back: what the writer put in comes out of the lesson directory,
// the lesson loader and the extras reader, record for record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <latch>
#include <thread>
#include <utility>

#include "BookTestFolder.h"
#include "book/BookFile.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/OperationRecord.h"
#include "book/SentenceExercise.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "authoring/BookWriter.h"
#include "study/StudyState.h"

using namespace vizu;

TEST(BookSignature, FieldBytesAndRefusals) {
  const unsigned char expected[] = {0x0D, 0xB3, 0xCC, 0xD0, 0xF2, 0xD4, 0xB1, 0xA3, 0xBA, 0xC4, 0xAB, 0xD6, 0xDB, 0x33};
  std::string field = BookSignatureField();
  ASSERT_EQ(field.size(), 20u);
  EXPECT_EQ(0, std::memcmp(field.data(), expected, sizeof expected));
  EXPECT_EQ(field.substr(14), std::string(6, '\0'));
  EXPECT_TRUE(IsBookSignatureField(field.data()));

  std::string longer = field;  // length 14 with a trailing blank
  longer[0] = 14;
  longer[14] = ' ';
  std::string shorter = field;
  shorter[0] = 12;
  std::string changed = field;
  changed[5] ^= 1;
  for (const std::string& bad : {longer, shorter, changed}) EXPECT_FALSE(IsBookSignatureField(bad.data()));
}

TEST(LessonFlags, IsFlagSet) {
  struct Case {
    int32_t value, mask;
    bool set;
  } cases[] = {{-3, 1, true}, {-2, 1, false}, {3, 1, false}, {0, 1, false}, {-1, 1, true}, {-6, 4, true},
               {INT32_MIN, 1, false}};
  for (const Case& c : cases) EXPECT_EQ(IsFlagSet(c.value, c.mask), c.set) << c.value << " " << c.mask;
}

TEST(LessonFlags, ScoreIndexFollowsTheExtraRecordOnlyWhenItNamesAnotherSentence) {
  ResetLessonExtras();
  LessonState().SentenceExtras.Records[0].SetSentenceNumber(0);
  LessonState().SentenceExtras.Records[1].SetSentenceNumber(2);
  LessonState().SentenceExtras.Records[2].SetSentenceNumber(7);
  struct Case {
    int32_t entry, index;
  } cases[] = {{1, 1}, {2, 2}, {3, 7}, {0, 0}, {2001, 2001}};
  for (const Case& c : cases) {
    StudyState().CurStudyEntry = c.entry;
    EXPECT_EQ(CurScoreIndex(), c.index) << c.entry;
  }
  StudyState().CurStudyEntry = 0;
  ResetLessonExtras();
}

TEST_F(BookFolderTest, WrittenBookReadsBackWhole) {
  TBookContent book = fixtures::SampleBook();
  int index = folder.AddBook("sample.mivo", book);
  ASSERT_TRUE(ReadBookDirectory(index));
  ASSERT_EQ(LessonState().BokInfos->Count, 3);
  EXPECT_EQ(LessonState().LessonTitles.Lines(), (std::vector<std::string>{"Lesson One", "Lesson Two", "Empty"}));
  EXPECT_EQ(LessonState().LessonTitles2[0], rtl::Gbk("第一课"));
  for (int k = 1; k <= 3; ++k) {
    const TLessonRecord& r = LessonState().BokInfos->GetLesson(k);
    const TBookLesson& l = book.Lessons[static_cast<size_t>(k - 1)];
    EXPECT_EQ(r.LessonId, l.Entry.LessonId);
    EXPECT_EQ(r.SentenceCount, l.Sentences.size());
    EXPECT_EQ(r.PictureCount, l.Pictures.size());
    EXPECT_EQ(r.PageFlag, l.Entry.PageFlag);
    EXPECT_EQ(r.AudioStart, l.Entry.AudioStart);
    EXPECT_EQ(r.AudioLength, l.Entry.AudioLength);
    EXPECT_EQ(r.Flags, l.Entry.Flags);
    EXPECT_EQ(r.BackColor, l.Entry.BackColor);
    EXPECT_EQ(r.BookVersion, 46000.5);
    EXPECT_EQ(r.BookFileIndex, index);
    EXPECT_EQ(int{r.Study.NewFlag}, 1);
  }

  // Lesson 1: sentences, exercise block, lists, extras and pictures.
  StudyState().CurLessonIndex = 1;
  ASSERT_TRUE(LoadLessonData(1));
  const TBookLesson& one = book.Lessons[0];
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(0, std::memcmp(LessonSentence(k), &one.Sentences[static_cast<size_t>(k - 1)], sizeof(TSentenceRecord)));
    EXPECT_EQ(0, std::memcmp(&LessonState().LessonSentenceCopies[static_cast<size_t>(k - 1)], LessonSentence(k),
                             sizeof(TSentenceRecord)));
  }
  EXPECT_EQ(LessonState().RoleCount(), 2);
  EXPECT_EQ(LessonState().ExerciseCounts.ItemCount(), 3);
  EXPECT_EQ(LessonState().ExerciseCounts.GroupCount(), 2);
  EXPECT_EQ(LessonState().ExerciseCounts.MarkCount(), 2);
  EXPECT_EQ(LessonState().ExerciseCounts.FillColor(), 0x00CCFFFF);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(LessonState().ExerciseItems[static_cast<size_t>(k)]->Bytes, one.Items[static_cast<size_t>(k)].Bytes);
  EXPECT_EQ(LessonState().LastExerciseItem.Bytes, one.Items[2].Bytes);
  EXPECT_EQ(LessonState().ExerciseGroups[1]->Bytes, one.Groups[1].Bytes);
  EXPECT_EQ(LessonState().ExerciseMarks[1]->Position(), 5678);
  EXPECT_EQ(
      (std::vector<int>(LessonState().ExerciseItemInGroup.begin(), LessonState().ExerciseItemInGroup.begin() + 4)),
      (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(LessonState().LessonStrings, one.Strings);
  EXPECT_EQ(LessonState().RoleNames, one.Strings2);
  EXPECT_EQ(LessonState().CurrentBookFileName, "sample.mivo");

  EXPECT_EQ(LessonState().SentenceExercises().Header.Count, 5);
  EXPECT_EQ(LessonState().SentenceExercises().Records[0].KindOn(3), 0);
  EXPECT_TRUE(IsWordMarked(2, LessonState().SentenceExercises().Records[1]));
  EXPECT_EQ(LessonState().ExerciseSummary(), (std::array<uint8_t, 4>{1, 1, 0, 1}));
  EXPECT_EQ(LessonState().SentenceExtras.Header.Count, 5);
  for (int k = 1; k <= 5; ++k) {  // renumbered 1..5 whatever the file says
    EXPECT_EQ(LessonState().SentenceExtras.Records[static_cast<size_t>(k - 1)].SentenceNumber(), k);
    EXPECT_EQ(LessonState().SentenceExtras.Records[static_cast<size_t>(k - 1)].Bytes[0], 9 + k);
  }
  EXPECT_EQ(LessonState().LessonSections.Header.Count, 2);
  EXPECT_EQ(LessonState().LessonSectionsAll.Count, 2);
  EXPECT_EQ(LessonState().LessonSections.Records[2].Bytes[0], 9);
  EXPECT_EQ(LessonState().PageWidth.Size, 600);
  ASSERT_EQ(LessonState().TmquTable.Entries.size(), 2u);
  EXPECT_EQ(LessonState().TmquTable.Entries[1].Bytes[16], 2);
  EXPECT_EQ(LessonState().TmquTexts.Lines(), (std::vector<std::string>{"first", "second"}));
  ASSERT_EQ(LessonState().PictureItems.Items.size(), 3u);
  EXPECT_EQ(LessonState().PictureItems.Items[1].Kind(), 1);
  EXPECT_EQ(LessonState().PictureItems.Items[1].Payload, fixtures::MakeSolidJpeg(16, 16, 60));
  EXPECT_EQ(LessonState().PictureItems.Items[2].Payload, "link-payload");  // length from the 16-bit field
  ASSERT_EQ(LessonState().PictureItems.Links.size(), 4u);
  EXPECT_EQ(LessonState().PictureItems.Links[3].Bytes[14], 3);

  ASSERT_EQ(LessonState().PictureTable.size(), 2u);
  EXPECT_EQ(LessonState().PictureTable[0].Value, 7);
  EXPECT_EQ(LessonState().LessonPictures[0].Data(), one.Pictures[0].Jpeg);
  EXPECT_EQ(LessonState().LessonPictureOriginals[1].Data(), one.Pictures[1].Jpeg);
  EXPECT_EQ(LessonState().LessonPictures[1].Width, 120);
  EXPECT_EQ(LessonState().LessonPictures[1].Height, 90);
  EXPECT_EQ(LessonState().CurrentPagePicture.Data(), one.Pictures[0].Jpeg);
  EXPECT_EQ(StudyState().PageLayoutMode, 1);
  EXPECT_EQ(LessonState().AllOnOnePage(), 0);
  EXPECT_EQ(LessonState().PageHeight, 400 + 20);  // one page picture of 400
  FreeLessonData(1);
  EXPECT_EQ(LessonSentence(1), nullptr);
  EXPECT_EQ(LessonState().ExerciseItems[0], nullptr);
  EXPECT_NE(LessonState().ExerciseItemCopies[0], nullptr);

  // Lesson 2: no exercise block, no extras (defaults), no pictures.
  StudyState().CurLessonIndex = 2;
  ASSERT_TRUE(LoadLessonData(2));
  EXPECT_EQ(LessonState().ExerciseCounts.ItemCount(), 0);
  EXPECT_EQ(LessonState().SentenceExercises().Header.Count, 3);
  EXPECT_EQ(LessonState().SentenceExtras.Header.Count, 3);
  EXPECT_EQ(LessonState().PageWidth.Size, 550);
  EXPECT_EQ(LessonState().SentenceExercises().Records[0].KindOn(3), 1);
  EXPECT_EQ(LessonState().RoleNames.Count(), 0);
  EXPECT_EQ(StudyState().PageLayoutMode, 0);
  EXPECT_EQ(LessonState().AllOnOnePage(), 1);
  FreeLessonData(2);

  // Lesson 3: no sentences, still a zero-filled record in slot 1.
  StudyState().CurLessonIndex = 3;
  ASSERT_TRUE(LoadLessonData(3));
  ASSERT_NE(LessonSentence(1), nullptr);
  EXPECT_EQ(int{LessonSentence(1)->Start}, 0);
  EXPECT_EQ(LessonState().BokInfos->GetLesson(3).SentenceCount, 0);
  EXPECT_TRUE(services.Boxes.empty());
}

TEST_F(BookFolderTest, ALessonsPicturesLeaveNoneOfTheLessonBefore) {
  TBookContent book = fixtures::SampleBook();
  book.Lessons[1].Pictures = {TBookPicture{0, fixtures::MakeSolidJpeg(30, 20, 60)}};
  int index = folder.AddBook("sample.mivo", book);
  ASSERT_TRUE(Open(index, 1));  // two pictures
  // Slots past the lesson's own, written as the page's zoom or a pane may write them.
  LessonState().LessonPictures[1999].Width = 5;
  for (TJpegPicture& p : LessonState().LessonPictureOriginals) p.Height = 7;
  ASSERT_TRUE(Open(index, 2));
  for (const auto* list : {&LessonState().LessonPictures, &LessonState().LessonPictureOriginals}) {
    ASSERT_EQ(list->size(), 2000u);
    EXPECT_EQ((*list)[0].Width, 30);
    EXPECT_EQ((*list)[0].Data(), book.Lessons[1].Pictures[0].Jpeg);
    const auto left = std::find_if(list->begin() + 1, list->end(),
                                   [](const TJpegPicture& p) { return !p.Empty() || p.Width != 0 || p.Height != 0; });
    EXPECT_EQ(left, list->end()) << "slot " << left - list->begin();
  }
}

// The page rewrites the open sentences in place (the zoom): a lesson loaded again
// gives each sentence its record as stored, in the object the sentence had, whether
// or not anything looked at the sentences of the loads between.
TEST_F(BookFolderTest, OpenSentencesTakeTheirRecordsAgainInTheObjectsTheyHad) {
  TBookContent book = fixtures::SampleBook();
  int index = folder.AddBook("sample.mivo", book);
  ASSERT_TRUE(Open(index, 1));
  TSentenceRecord* first = LessonSentenceToWrite(1);
  ASSERT_NE(first, nullptr);
  first->PageX = 999;
  for (int k : {1, 2, 1}) ASSERT_TRUE(Open(index, k));
  EXPECT_EQ(LessonSentence(1), first);
  for (int k = 1; k <= 5; ++k)
    EXPECT_EQ(0, std::memcmp(LessonSentence(k), &book.Lessons[0].Sentences[static_cast<size_t>(k - 1)],
                             sizeof(TSentenceRecord)))
        << "sentence " << k;
}

// A shorter lesson read over a longer one leaves the slots behind its sentences as the
// longer one left them, written or only read.
TEST_F(BookFolderTest, SentencesBehindAShorterLessonStayAsTheLongerLeftThem) {
  TBookContent book = fixtures::SampleBook();
  ASSERT_GE(book.Lessons.size(), 2u);
  book.Lessons[1].Sentences.resize(2);
  int index = folder.AddBook("sample.mivo", book);
  ASSERT_TRUE(Open(index, 1));
  std::vector<TSentenceRecord> left = book.Lessons[0].Sentences;
  ASSERT_EQ(left.size(), 5u);
  LessonSentenceToWrite(4)->PageX = 999;
  left[3].PageX = 999;
  ASSERT_TRUE(Open(index, 2));
  for (int k = 3; k <= 5; ++k) {
    ASSERT_NE(LessonSentence(k), nullptr) << "sentence " << k;
    EXPECT_EQ(0, std::memcmp(LessonSentence(k), &left[static_cast<size_t>(k - 1)], sizeof(TSentenceRecord)))
        << "sentence " << k;
  }
}

// A lesson's figures (its roles, whether its sentences share one page, the exercise
// kinds it offers) are those a fresh program's load of it gives, whatever was open
// before and whether or not its figures were asked; a lesson freed keeps them.
TEST_F(BookFolderTest, ALessonsFiguresAreThoseOfAFreshLoadWhateverCameBefore) {
  TBookContent book = fixtures::SampleBook();
  ASSERT_EQ(book.Lessons.size(), 3u);
  TBookLesson& longer = book.Lessons[0];
  longer.Entry.PageFlag = 0;
  longer.Sentences[4].Tag = 5;
  longer.Sentences[4].PageX = 300;
  TBookLesson& shorter = book.Lessons[1];
  shorter.Entry.PageFlag = 0;
  shorter.Sentences.resize(2);
  for (TSentenceRecord& s : shorter.Sentences) {
    s.Tag = 1;
    s.PageX = 20;
  }
  std::vector<TSentenceExercise> seex(2);
  for (TSentenceExercise& e : seex) e.SetKindOn(2, 1);
  shorter.Extras = TExtrasWriter().Seex(seex).Data();
  const int index = folder.AddBook("sample.mivo", book);

  struct TFigures {
    int Roles, OnePage;
    std::array<uint8_t, 4> Kinds;
    bool operator==(const TFigures&) const = default;
  };
  const auto figures = [] {
    const TLessonState& l = LessonState();
    return TFigures{l.RoleCount(), l.AllOnOnePage(), l.ExerciseSummary()};
  };
  TFigures fresh[4];
  for (int k = 1; k <= 3; ++k) {
    LessonState().Reset();
    InitLessonDirectory();
    ASSERT_TRUE(Open(index, k));
    fresh[k] = figures();
  }
  EXPECT_EQ(fresh[1], (TFigures{5, 0, {1, 1, 0, 1}}));
  EXPECT_EQ(fresh[2], (TFigures{1, 1, {0, 1, 0, 0}}));

  constexpr int kFree = 0;  // the lesson open is freed
  struct TCase {
    const char* Name;
    std::vector<int> Before;
  } cases[] = {
      {"over a longer lesson", {1}},
      {"over a shorter lesson", {2}},
      {"over a lesson without sentences", {3}},
      {"over itself", {1, 2, 3}},
      {"after a longer lesson was freed", {1, kFree}},
  };
  for (const TCase& c : cases)
    for (const bool asked : {true, false})
      for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(std::string(c.Name) + (asked ? ", figures asked" : ", figures not asked") + ", lesson " +
                     std::to_string(k));
        LessonState().Reset();
        InitLessonDirectory();
        ASSERT_TRUE(ReadBookDirectory(index));
        for (const int before : c.Before) {
          if (before == kFree) {
            FreeLessonData(StudyState().CurLessonIndex);
            EXPECT_EQ(figures(), fresh[StudyState().CurLessonIndex]);
            continue;
          }
          StudyState().CurLessonIndex = before;
          ASSERT_TRUE(LoadLessonData(before));
          if (asked) figures();
        }
        StudyState().CurLessonIndex = k;
        ASSERT_TRUE(LoadLessonData(k));
        EXPECT_EQ(figures(), fresh[k]);
      }

  // The exercise records set back to the default ones, as the maker does for a new
  // lesson, offer the default's kinds; a record changed by its dialog, its own.
  StudyState().CurLessonIndex = 2;
  ASSERT_TRUE(LoadLessonData(2));
  ASSERT_EQ(figures(), fresh[2]);
  ResetLessonExtras();
  std::array<uint8_t, 4> defaults{};
  for (int kind = 1; kind <= 4; ++kind)
    defaults[static_cast<size_t>(kind - 1)] = LessonState().DefaultSentenceExercise.KindOn(kind) != 0;
  EXPECT_EQ(LessonState().ExerciseSummary(), defaults);
  for (TSentenceExercise& e : LessonState().SentenceExercises().Records) e = TSentenceExercise{};
  LessonState().SentenceExercises().Records[1].SetKindOn(3, 1);
  SummarizeSentenceExercises();
  EXPECT_EQ(LessonState().ExerciseSummary(), (std::array<uint8_t, 4>{0, 0, 1, 0}));
}

// A sentence handed out for writing is the lesson's own record: what is written
// there is the sentence from then on, while the records as read (the copies the
// page rescales from, the other sentences) stay as the book holds them.
TEST_F(BookFolderTest, AWrittenSentenceLeavesTheRecordsAsReadAlone) {
  TBookContent book = fixtures::SampleBook();
  int index = folder.AddBook("sample.mivo", book);
  ASSERT_TRUE(Open(index, 1));
  const std::vector<TSentenceRecord>& stored = book.Lessons[0].Sentences;
  TSentenceRecord* written = LessonSentenceToWrite(2);
  ASSERT_NE(written, nullptr);
  written->PageY = 777;
  written->EnglishBoxes[1].Len = 0;
  EXPECT_EQ(LessonSentence(2), written);
  EXPECT_EQ(LessonSentenceToWrite(2), written);
  EXPECT_EQ(LessonSentence(2)->PageY, 777);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(0, std::memcmp(&std::as_const(LessonState().LessonSentenceCopies)[static_cast<size_t>(k - 1)],
                             &stored[static_cast<size_t>(k - 1)], sizeof(TSentenceRecord)))
        << "copy " << k;
    if (k != 2) {
      EXPECT_EQ(0, std::memcmp(LessonSentence(k), &stored[static_cast<size_t>(k - 1)], sizeof(TSentenceRecord)))
          << "sentence " << k;
    }
  }
  EXPECT_EQ(LessonSentenceToWrite(6), nullptr);  // behind the lesson's sentences
}

// The texts keep the bytes they were read from: texts taken from a lesson (as the
// staff tools and a pane take them) stay whole while other lessons are read, and
// after the lesson state and its reader are gone.
TEST_F(BookFolderTest, TextsTakenFromALessonOutliveTheReaderTheyCameFrom) {
  TBookContent book = fixtures::SampleBook();
  int index = folder.AddBook("sample.mivo", book);
  ASSERT_TRUE(Open(index, 2));
  TLessonTexts second = LessonState().LessonStrings;
  for (int k : {1, 3, 1}) ASSERT_TRUE(Open(index, k));
  EXPECT_EQ(LessonState().LessonStrings, book.Lessons[0].Strings);
  LessonState().Reset();
  EXPECT_EQ(second, book.Lessons[1].Strings);
  // A line added to them comes behind the read ones.
  book.Lessons[1].Strings.Add("one more");
  EXPECT_EQ(second.Add("one more"), book.Lessons[1].Strings.Count() - 1);
  EXPECT_EQ(second, book.Lessons[1].Strings);
}

TEST_F(BookFolderTest, DirectoryEdges) {
  int index = folder.AddBook("sample.mivo", fixtures::SampleBook());
  ASSERT_TRUE(ReadBookDirectory(index));
  ASSERT_TRUE(ReadBookDirectory(index));  // read twice: appended twice
  EXPECT_EQ(LessonState().BokInfos->Count, 6);
  EXPECT_EQ(LessonState().LessonTitles.Count(), 6);
  EXPECT_EQ(&LessonState().BokInfos->GetLesson(7), &LessonState().BokInfos->GetLesson(0));
  EXPECT_EQ(LessonState().BokInfos->GetBookFileIndex(7), 0);
  EXPECT_THROW(LessonState().BokInfos->GetLesson(-1), std::out_of_range);
  EXPECT_EQ(LessonState().BokInfos->FindLesson(-5), 3);
  EXPECT_EQ(ReadBookDirectory(index + 1).What, TBookFileError::Missing);  // no such book file

  TBookContent empty = fixtures::SampleBook();
  empty.Lessons.clear();
  int none = folder.AddBook("empty.mivo", empty);
  const int32_t lessons = LessonState().BokInfos->Count;
  EXPECT_TRUE(ReadBookDirectory(none));  // valid, just without lessons
  EXPECT_EQ(LessonState().BokInfos->Count, lessons);
}

// A directory longer than its first read (many speed marks, many lessons) is read on
// from where that read ended, and its last lesson loads.
TEST_F(BookFolderTest, ADirectoryLongerThanItsFirstReadReadsWhole) {
  TBookContent book = fixtures::SampleBook();
  book.SpeedMarks.assign(3000, 7);
  const TBookLesson model = book.Lessons[0];
  book.Lessons.clear();
  for (int k = 1; k <= 40; ++k) {
    book.Lessons.push_back(model);
    book.Lessons.back().Entry.LessonId = 500 + k;
    book.Lessons.back().Entry.Title1 = "Lesson " + std::to_string(k);
  }
  ASSERT_TRUE(Open(folder.AddBook("long.mivo", book), 40));
  ASSERT_EQ(LessonState().LessonTitles.Count(), 40);
  EXPECT_EQ(LessonState().LessonTitles.Lines().back(), "Lesson 40");
  EXPECT_EQ(LessonState().BokInfos->GetLesson(40).LessonId, 540);
  EXPECT_EQ(LessonString(0), model.Strings.Lines()[0]);
}

TEST_F(BookFolderTest, LessonsOfABookReadAfterASearchAreFound) {
  ASSERT_TRUE(ReadBookDirectory(folder.AddBook("sample.mivo", fixtures::SampleBook())));
  EXPECT_EQ(LessonState().BokInfos->FindLesson(1101), 0);
  // A book downloaded later, its lessons numbered on.
  TBookContent later = fixtures::SampleBook();
  for (auto& lesson : later.Lessons) lesson.Entry.LessonId += 1000;
  ASSERT_TRUE(ReadBookDirectory(folder.AddBook("later.mivo", later)));
  EXPECT_EQ(LessonState().BokInfos->FindLesson(1101), 4);
  EXPECT_EQ(LessonState().BokInfos->FindLesson(101), 1);
}

TEST_F(BookFolderTest, RefreshTakesTheEntryOfTheLessonsOwnId) {
  int index = folder.AddBook("sample.mivo", fixtures::SampleBook());
  ASSERT_TRUE(ReadBookDirectory(index));
  TLessonRecord& first = LessonState().BokInfos->GetLesson(1);
  first.SentenceCount = 0;
  first.AudioLength = 0;
  EXPECT_TRUE(RefreshLessonRecord(index, 1));
  EXPECT_EQ(first.LessonId, 101);
  EXPECT_EQ(first.SentenceCount, 5);  // not the last entry's 0
  EXPECT_EQ(first.AudioLength, 40000);
  EXPECT_EQ(int{first.Study.EntryCount}, 5);
  LessonState().BokInfos->GetLesson(2).LessonId = 999;  // no entry of that id: the record stays
  EXPECT_FALSE(RefreshLessonRecord(index, 2));
}

// A book of one lesson whose range starts at the WAVE header's end holds file offsets
// of its first and past-last bytes (earlier courseware saves): it reads as start and
// length from the first audio byte. Every other range reads as it is stored.
TEST_F(BookFolderTest, AFileOffsetRangeOfAOneLessonBookReadsAsStartAndLength) {
  struct TCase {
    size_t lessons;
    int32_t start, length, readStart, readLength;
  };
  for (const TCase& c : {TCase{1, 44, 44 + 40000, 0, 40000}, {1, 44, 44, 0, 0}, {1, 0, 40000, 0, 40000},
                         {1, 45, 40000, 45, 40000}, {1, 44, 43, 44, 43}, {2, 44, 44 + 40000, 44, 44 + 40000}}) {
    SCOPED_TRACE(std::to_string(c.lessons) + " lessons, " + std::to_string(c.start) + "+" + std::to_string(c.length));
    TBookContent book = fixtures::SampleBook();
    book.Lessons.resize(c.lessons);
    book.Lessons[0].Entry.AudioStart = c.start;
    book.Lessons[0].Entry.AudioLength = c.length;
    const int32_t first = LessonState().BokInfos->Count + 1;
    ASSERT_TRUE(ReadBookDirectory(folder.AddBook("range" + std::to_string(first) + ".mivo", book)));
    const TLessonRecord& r = LessonState().BokInfos->GetLesson(first);
    EXPECT_EQ(r.AudioStart, c.readStart);
    EXPECT_EQ(r.AudioLength, c.readLength);
  }
}

TEST_F(BookFolderTest, ABookRewrittenAfterItsDirectoryWasReadLoadsFromWhatItNowHolds) {
  int index = folder.AddBook("sample.mivo", fixtures::SampleBook());
  ASSERT_TRUE(ReadBookDirectory(index));
  TBookContent rewritten = fixtures::SampleBook();
  rewritten.Lessons[0].Sentences.resize(2);
  rewritten.Lessons[0].Strings.Insert(0, "A new first line.");
  folder.AddBook("sample.mivo", rewritten);
  StudyState().CurLessonIndex = 1;
  ASSERT_TRUE(LoadLessonData(1));
  EXPECT_EQ(LessonState().BokInfos->GetLesson(1).SentenceCount, 2);
  EXPECT_EQ(LessonString(0), "A new first line.");
}

// A book and a folder not written lately are trusted: while the folder stays as it
// was, the book's loads look at the open book alone, or at nothing while a watch on
// the folder hears nothing. Whatever changes the book under its name is still found,
// through a name in its folder or another name of it elsewhere, and the lesson loads
// from what the book now holds.
TEST_F(BookFolderTest, ATrustedBookChangedUnderItsNameLoadsFromWhatItNowHolds) {
  const auto backdate = [](const std::string& path, int seconds) {
    const timespec then[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - seconds, 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), then, 0) == 0;
  };
  TBookContent rewritten = fixtures::SampleBook();
  rewritten.Lessons[0].Sentences.resize(2);
  rewritten.Lessons[0].Strings.Insert(0, "A new first line.");
  std::string newBytes;
  ASSERT_TRUE(WriteBookFile(folder.Path("elsewhere.mivo"), rewritten));
  ASSERT_TRUE(rtl::ReadFileBytes(folder.Path("elsewhere.mivo"), newBytes));
  // The book's bytes written over in place, and its times set back, through name.
  const auto writeInPlace = [&](const std::string& name) {
    return rtl::WriteFileBytes(name, newBytes) && backdate(name, 1800);
  };
  const std::string other = folder.Path("other name.mivo");
  const int between = folder.AddBook("between.mivo", fixtures::SampleBook());
  const struct {
    const char* name;
    // Before the book is written: how it is given a name in its folder.
    std::function<bool(const std::string& book)> give;
    std::function<bool(const std::string& shelf, const std::string& book)> change;
  } cases[] = {
      {"rewritten in place", nullptr, [&](auto&, auto& book) { return writeInPlace(book); }},
      // A folder whose entries change is backdated too, so that it is trusted at once.
      {"renamed over", nullptr,
       [&](auto& shelf, auto& book) {
         return WriteBookFile(book, rewritten) && backdate(book, 1800) && backdate(shelf, 1800);
       }},
      {"its folder replaced", nullptr,
       [&](auto& shelf, auto& book) {
         return ::rename(shelf.c_str(), (shelf + "-old").c_str()) == 0 && ::mkdir(shelf.c_str(), 0755) == 0 &&
                WriteBookFile(book, rewritten) && backdate(book, 1800) && backdate(shelf, 1800);
       }},
      // Written through a name outside its folder, which a watch on the folder does
      // not hear.
      {"rewritten in place through a link in another folder",
       [&](auto& book) { return WriteBookFile(book, fixtures::SampleBook()) && ::link(book.c_str(), other.c_str()) == 0; },
       [&](auto&, auto&) { return writeInPlace(other); }},
      {"a symbolic link to a book elsewhere, rewritten there",
       [&](auto& book) {
         return WriteBookFile(other, fixtures::SampleBook()) && backdate(other, 3600) &&
                ::symlink(other.c_str(), book.c_str()) == 0;
       },
       [&](auto&, auto&) { return writeInPlace(other); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rtl::DeleteFile(other);
    const std::string shelf = folder.Path(std::string("shelf ") + c.name), book = shelf + "/sample.mivo";
    ASSERT_EQ(::mkdir(shelf.c_str(), 0755), 0);
    ASSERT_TRUE(c.give ? c.give(book) : WriteBookFile(book, fixtures::SampleBook()));
    ASSERT_TRUE(backdate(book, 3600));
    InitLessonDirectory();
    const int listed = folder.AddFile(book);
    ASSERT_TRUE(ReadBookDirectory(listed));
    StudyState().CurLessonIndex = 1;
    ASSERT_TRUE(LoadLessonData(1));  // the speed-mark copy is written beside the book
    ASSERT_TRUE(backdate(shelf, 3600));
    // The folder is seen, then the book found after the folder's stamp; then nothing
    // is looked at.
    for (int load = 0; load < 3; ++load) {
      ASSERT_TRUE(LoadLessonData(1));
    }
    ASSERT_EQ(LessonState().BokInfos->GetLesson(1).SentenceCount, 5);
    // Listed again after another book: the reader opens the book anew, while the
    // watch hears, and a load takes it as that opening found it.
    ASSERT_TRUE(ReadBookDirectory(between));
    ASSERT_TRUE(ReadBookDirectory(listed));
    ASSERT_TRUE(LoadLessonData(1));
    ASSERT_EQ(LessonState().BokInfos->GetLesson(1).SentenceCount, 5);

    ASSERT_TRUE(c.change(shelf, book));
    ASSERT_TRUE(LoadLessonData(1));
    EXPECT_EQ(LessonState().BokInfos->GetLesson(1).SentenceCount, 2);
    EXPECT_EQ(LessonString(0), "A new first line.");
  }
}

TEST_F(BookFolderTest, ADirectoryReadAgainComesFromTheBookAsItNowIs) {
  const int index = folder.AddBook("sample.mivo", fixtures::SampleBook());
  // A book not written lately: while it stays unchanged its open reader serves it.
  const timespec anHourAgo[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path("sample.mivo").c_str(), anHourAgo, 0), 0);
  ASSERT_TRUE(ReadBookDirectory(index));
  ASSERT_TRUE(ReadBookDirectory(index));
  TBookContent rewritten = fixtures::SampleBook();
  rewritten.Lessons[1].Entry.Title1 = "Lesson 2";  // the same size
  folder.AddBook("sample.mivo", rewritten);
  ASSERT_TRUE(ReadBookDirectory(index));
  EXPECT_EQ(LessonState().LessonTitles.Lines(),
            (std::vector<std::string>{"Lesson One", "Lesson Two", "Empty", "Lesson One", "Lesson Two", "Empty",
                                      "Lesson One", "Lesson 2", "Empty"}));
}

// A book listed again after another, its audio made longer in place and its times set
// back, so that only its size and change time tell: its book data now begins further
// on, and its directory is read from there.
TEST_F(BookFolderTest, ABookListedAgainAfterItsAudioGrewInPlaceReadsItsNewDirectory) {
  const std::string path = folder.Path("sample.mivo");
  const timespec anHourAgo[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
  const auto backdate = [&] {
    if (::utimensat(AT_FDCWD, path.c_str(), anHourAgo, 0) != 0) return false;
    // The book's change time lies behind the file clock, as a book's not written lately.
    rtl::TFileStamp stamp;
    if (!rtl::GetFileStamp(path, stamp)) return false;
    while (rtl::FileClockNs() <= stamp.ChangedNs) std::this_thread::yield();
    return true;
  };
  const int index = folder.AddBook("sample.mivo", fixtures::SampleBook());
  const int between = folder.AddBook("between.mivo", fixtures::SampleBook());
  ASSERT_TRUE(backdate());
  ASSERT_TRUE(ReadBookDirectory(index));
  ASSERT_TRUE(ReadBookDirectory(between));
  TBookContent longer = fixtures::SampleBook();
  longer.Samples = fixtures::MakeTone(22050, 3000);
  longer.Lessons[1].Entry.Title1 = "Lesson 2";
  std::string bytes;
  ASSERT_TRUE(WriteBookFile(folder.Path("elsewhere.mivo"), longer));
  ASSERT_TRUE(rtl::ReadFileBytes(folder.Path("elsewhere.mivo"), bytes));
  ASSERT_TRUE(rtl::WriteFileBytes(path, bytes));
  ASSERT_TRUE(backdate());
  InitLessonDirectory();
  ASSERT_TRUE(ReadBookDirectory(index));
  EXPECT_EQ(LessonState().LessonTitles.Lines(), (std::vector<std::string>{"Lesson One", "Lesson 2", "Empty"}));
}

TEST_F(BookFolderTest, SpeedMarkFile) {
  TBookContent book = fixtures::SampleBook();
  int with = folder.AddBook("marks.mivo", book);
  book.SpeedMarks.clear();
  int without = folder.AddBook("nomarks.mivo", book);

  ASSERT_TRUE(Open(without, 2));
  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(folder.Path("nomarks.mivos"), bytes));
  EXPECT_EQ(bytes, std::string(4, '\0'));

  ASSERT_TRUE(Open(with, 2));
  ASSERT_TRUE(rtl::ReadFileBytes(folder.Path("marks.mivos"), bytes));
  ASSERT_EQ(bytes.size(), 1204u);
  EXPECT_EQ(PeekI32(reinterpret_cast<const uint8_t*>(bytes.data()), 0), 300);
  EXPECT_EQ(PeekI32(reinterpret_cast<const uint8_t*>(bytes.data()), 4 + 4 * 299), 29900);

  // An existing file stays, even when it belongs to another copy of the book.
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("marks.mivos"), "old"));
  ASSERT_TRUE(Open(with, 1));
  ASSERT_TRUE(rtl::ReadFileBytes(folder.Path("marks.mivos"), bytes));
  EXPECT_EQ(bytes, "old");
}

TEST_F(BookFolderTest, ExerciseOverrideFile) {
  int index = folder.AddBook("sample.mivo", fixtures::SampleBook());
  std::vector<TSentenceExercise> records(2, LessonState().DefaultSentenceExercise);
  records[0].SetKindOn(1, 0);
  // Loads that found no override do not hide one made after them.
  ASSERT_TRUE(Open(index, 2));
  const timespec anHourAgo[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path("").c_str(), anHourAgo, 0), 0);  // a folder not touched lately
  ASSERT_TRUE(Open(index, 2));
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("sample.mivox"), TExtrasWriter().Seex(records).Data()));
  ASSERT_TRUE(Open(index, 2));
  EXPECT_EQ(LessonState().SentenceExercises().Header.Count, 2);
  EXPECT_EQ(LessonState().SentenceExercises().Records[0].KindOn(1), 0);
  EXPECT_EQ(LessonState().ExerciseSummary(), (std::array<uint8_t, 4>{1, 1, 1, 1}));

  // Any other chunk switches the per-sentence exercises off.
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("sample.mivox"), TExtrasWriter().Npwd(550).Data()));
  ASSERT_TRUE(Open(index, 2));
  EXPECT_EQ(LessonState().SentenceExercises().Header.Count, 0);
  EXPECT_EQ(LessonState().SentenceExercises().Header.Tag, MakeFourCC('S', 'E', 'E', 'X'));
  EXPECT_EQ(LessonState().ExerciseSummary(), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

// What a look at a folder found is the book's it was found for: two books of one
// folder, looked at in turn while the folder stays as it was, each keep their own.
TEST_F(BookFolderTest, TwoBooksOfOneFolderKeepTheirOwnOverride) {
  const int withOverride = folder.AddBook("sample.mivo", fixtures::SampleBook());
  const int without = folder.AddBook("other.mivo", fixtures::SampleBook());
  std::vector<TSentenceExercise> records(2, LessonState().DefaultSentenceExercise);
  records[0].SetKindOn(1, 0);
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("sample.mivox"), TExtrasWriter().Seex(records).Data()));
  // Their speed marks are copied beside them: the folder changes.
  ASSERT_TRUE(Open(withOverride, 2));
  ASSERT_TRUE(Open(without, 2));
  const timespec anHourAgo[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path("").c_str(), anHourAgo, 0), 0);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(Open(withOverride, 2));
    EXPECT_EQ(LessonState().SentenceExercises().Header.Count, 2) << round;
    EXPECT_EQ(LessonState().SentenceExercises().Records[0].KindOn(1), 0) << round;
    ASSERT_TRUE(Open(without, 2));
    EXPECT_NE(LessonState().SentenceExercises().Header.Count, 2) << round;
  }
}

// The files beside a book are found in any letter case, on a first look at the
// folder and after the folder changed.
TEST_F(BookFolderTest, FilesBesideABookAreFoundInAnyLetterCase) {
  const int index = folder.AddBook("sample.mivo", fixtures::SampleBook());
  std::vector<TSentenceExercise> records(2, LessonState().DefaultSentenceExercise);
  records[0].SetKindOn(1, 0);
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("SAMPLE.MIVOX"), TExtrasWriter().Seex(records).Data()));
  ASSERT_TRUE(Open(index, 2));
  EXPECT_EQ(LessonState().SentenceExercises().Header.Count, 2);
  EXPECT_EQ(LessonState().SentenceExercises().Records[0].KindOn(1), 0);

  ASSERT_TRUE(rtl::RenameFile(folder.Path("sample.mivos"), folder.Path("Sample.Mivos")));
  ASSERT_TRUE(rtl::RenameFile(folder.Path("SAMPLE.MIVOX"), folder.Path("Sample.MivoX")));
  ASSERT_TRUE(LoadLessonData(StudyState().CurLessonIndex));
  EXPECT_EQ(LessonState().SentenceExercises().Records[0].KindOn(1), 0);
  // The speed marks were found: no second copy was made beside them.
  const std::vector<std::string> names = rtl::ListFolder(folder.Path(""));
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return rtl::SameText(n, "sample.mivos"); }),
            1);
}

// The exercise file beside a book, in any letter case, is the one the folder holds
// at the lesson's load: one made, renamed or removed after a load is found or missed
// by the next load, whether or not the records were asked for in between, and by the
// loads after it while the folder stays as it is.
TEST_F(BookFolderTest, EachLoadFindsTheExerciseFileTheFolderThenHolds) {
  const int index = folder.AddBook("sample.mivo", fixtures::SampleBook());
  std::vector<TSentenceExercise> records(2, LessonState().DefaultSentenceExercise);
  records[0].SetKindOn(1, 0);
  const std::string file = TExtrasWriter().Seex(records).Data();
  struct TSeen {
    int Count, FirstKind;
    std::array<uint8_t, 4> Kinds;
    bool operator==(const TSeen&) const = default;
  };
  const auto seen = [] {
    const TLessonState& l = LessonState();
    return TSeen{l.SentenceExercises().Header.Count, l.SentenceExercises().Records[0].KindOn(1), l.ExerciseSummary()};
  };
  ASSERT_TRUE(Open(index, 2));
  const int lesson = StudyState().CurLessonIndex;
  const TSeen own = seen(), overridden{2, 0, {1, 1, 1, 1}};
  ASSERT_NE(own, overridden);
  const auto removeFiles = [&] {
    for (const std::string& name : rtl::ListFolder(folder.Path("")))
      if (rtl::SameText(name, "sample.mivox")) {
        ASSERT_TRUE(rtl::DeleteFile(folder.Path(name)));
      }
  };
  // The folder not touched lately: what a look at it found is kept over the loads.
  const auto untouchedLately = [&] {
    const timespec anHourAgo[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path("").c_str(), anHourAgo, 0), 0);
  };

  struct TCase {
    const char* Name;
    const char* Before;  // the file's name at the first loads, if any
    const char* After;   // its name after them: made, or renamed; none: removed
  } cases[] = {
      {"made", nullptr, "sample.mivox"},
      {"made in capitals", nullptr, "SAMPLE.MIVOX"},
      {"renamed to another letter case", "sample.mivox", "Sample.MivoX"},
      {"removed", "SAMPLE.MIVOX", nullptr},
  };
  for (const TCase& c : cases)
    for (const bool asked : {false, true})
      for (const bool later : {false, true}) {
        SCOPED_TRACE(std::string(c.Name) + (asked ? ", records asked" : ", records not asked") +
                     (later ? ", loaded later" : ", loaded at once"));
        removeFiles();
        if (c.Before) {
          ASSERT_TRUE(rtl::WriteFileBytes(folder.Path(c.Before), file));
        }
        untouchedLately();
        for (int load = 0; load < 3; ++load) {
          ASSERT_TRUE(LoadLessonData(lesson));
          if (asked) {
            EXPECT_EQ(seen(), c.Before ? overridden : own);
          }
        }
        if (!c.After) {
          ASSERT_TRUE(rtl::DeleteFile(folder.Path(c.Before)));
        } else if (c.Before) {
          ASSERT_EQ(std::rename(folder.Path(c.Before).c_str(), folder.Path(c.After).c_str()), 0);
        } else {
          ASSERT_TRUE(rtl::WriteFileBytes(folder.Path(c.After), file));
        }
        // Loaded at once, or long after, when the folder's new stamp is trusted.
        if (later) untouchedLately();
        for (int load = 0; load < 2; ++load) {
          ASSERT_TRUE(LoadLessonData(lesson));
          EXPECT_EQ(seen(), c.After ? overridden : own) << "load " << load;
        }
      }
  removeFiles();
}

// Records given whole after a load (the defaults, extras read on their own, another
// book's lesson) are not overlaid later by the exercise file that load left to be
// looked for; a lesson freed keeps the file's. Threads asking at once all find it.
TEST_F(BookFolderTest, TheExerciseFileLiesOnlyOverTheRecordsOfItsLoad) {
  const int index = folder.AddBook("sample.mivo", fixtures::SampleBook());
  const int other = folder.AddBook("other.mivo", fixtures::SampleBook());
  std::vector<TSentenceExercise> records(2, LessonState().DefaultSentenceExercise), three(3, records[0]);
  records[0].SetKindOn(1, 0);
  for (TSentenceExercise& e : three) e.SetKindOn(2, 0);
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("Sample.Mivox"), TExtrasWriter().Seex(records).Data()));
  ASSERT_TRUE(Open(other, 2));
  const TSentenceExercise otherFirst = LessonState().SentenceExercises().Records[0];
  const int otherCount = LessonState().SentenceExercises().Header.Count;
  ASSERT_TRUE(Open(index, 2));
  const int lesson = StudyState().CurLessonIndex;
  const int sentences = LessonState().BokInfos->GetLesson(lesson).SentenceCount;
  ASSERT_NE(sentences, 2);

  struct TCase {
    const char* Name;
    std::function<void()> Then;
    int Count;
    TSentenceExercise First;
  } cases[] = {
      {"the defaults given", [] { ResetLessonExtras(); }, sentences, LessonState().DefaultSentenceExercise},
      {"extras read on their own",
       [&] {
         rtl::TMemoryStream stream{TExtrasWriter().Seex(three).Data()};
         ASSERT_TRUE(ReadLessonExtras(stream));
       },
       3, three[0]},
      {"another book's lesson loaded", [&] { ASSERT_TRUE(Open(other, 2)); }, otherCount, otherFirst},
      {"the lesson freed", [&] { FreeLessonData(lesson); }, 2, records[0]},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Open(index, 2));
    c.Then();
    const TSentenceExercisesTable& table = std::as_const(LessonState()).SentenceExercises();
    EXPECT_EQ(table.Header.Count, c.Count);
    EXPECT_EQ(table.Records[0].Bytes, c.First.Bytes);
  }

  for (int round = 0; round < 40; ++round) {
    ASSERT_TRUE(Open(index, 2));
    std::array<std::pair<int, std::array<uint8_t, 4>>, 4> found{};
    std::latch start(found.size());
    {
      std::vector<std::jthread> threads;
      for (auto& f : found)
        threads.emplace_back([&start, &f] {
          start.arrive_and_wait();
          const TLessonState& l = LessonState();
          f = {l.SentenceExercises().Records[0].KindOn(1), l.ExerciseSummary()};
        });
    }
    for (const auto& f : found) EXPECT_EQ(f, (std::pair<int, std::array<uint8_t, 4>>{0, {1, 1, 1, 1}})) << round;
  }
}

// A book whose file is not there, or is no plain file, is missing: the book open
// before stays open, and no pipe is waited on.
TEST_F(BookFolderTest, ABookFileNotThereIsMissingAndTheOpenBookStays) {
  const int kept = folder.AddBook("kept.mivo", fixtures::SampleBook());
  const int gone = folder.AddBook("gone.mivo", fixtures::SampleBook());
  const int pipe = folder.AddBook("pipe.mivo", fixtures::SampleBook());
  ASSERT_TRUE(rtl::DeleteFile(folder.Path("gone.mivo")));
  ASSERT_TRUE(rtl::DeleteFile(folder.Path("pipe.mivo")));
  ASSERT_EQ(::mkfifo(folder.Path("pipe.mivo").c_str(), 0600), 0);
  // A writer holds the pipe open, so a load that wrongly opens it is not left waiting.
  const int writer = ::open(folder.Path("pipe.mivo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  // A book not written lately: while it stays unchanged its open reader serves it.
  const timespec anHourAgo[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path("kept.mivo").c_str(), anHourAgo, 0), 0);
  ASSERT_TRUE(Open(kept, 1));
  const int keptLesson = StudyState().CurLessonIndex;
  for (int index : {gone, pipe}) {
    EXPECT_EQ(ReadBookDirectory(index).What, TBookFileError::Missing) << index;
    EXPECT_EQ(LessonState().OpenBook.Entries.size(), 3u) << index;
  }
  ASSERT_TRUE(LoadLessonData(keptLesson));
  ::close(writer);

  // The open book's own file gone.
  ASSERT_TRUE(rtl::DeleteFile(folder.Path("kept.mivo")));
  EXPECT_EQ(LoadLessonData(keptLesson).What, TBookFileError::Missing);
  EXPECT_EQ(LessonState().OpenBook.Entries.size(), 3u);
}

TEST_F(BookFolderTest, ABookReplacedBetweenLoadsOfALessonIsReadAgain) {
  const int index = folder.AddBook("sample.mivo", fixtures::SampleBook());
  // A book not written lately: while it stays unchanged its open reader serves the loads.
  const timespec anHourAgo[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path("sample.mivo").c_str(), anHourAgo, 0), 0);
  ASSERT_TRUE(Open(index, 1));
  ASSERT_TRUE(LoadLessonData(StudyState().CurLessonIndex));
  TBookContent rewritten = fixtures::SampleBook();
  rewritten.Lessons[0].Strings[0] = "Sentence NUMBER 1.";  // the same size
  folder.AddBook("sample.mivo", rewritten);
  ASSERT_TRUE(LoadLessonData(StudyState().CurLessonIndex));
  EXPECT_EQ(LessonString(0), "Sentence NUMBER 1.");
}

TEST_F(BookFolderTest, ASpeedMarkFileRemovedBetweenLoadsIsMadeAgain) {
  const int index = folder.AddBook("marks.mivo", fixtures::SampleBook());
  ASSERT_TRUE(Open(index, 1));
  const timespec anHourAgo[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path("").c_str(), anHourAgo, 0), 0);  // a folder not touched lately
  ASSERT_TRUE(LoadLessonData(StudyState().CurLessonIndex));
  ASSERT_TRUE(rtl::DeleteFile(folder.Path("marks.mivos")));
  ASSERT_TRUE(LoadLessonData(StudyState().CurLessonIndex));
  EXPECT_TRUE(rtl::FileExists(folder.Path("marks.mivos")));
}

// A second chunk of a kind lies over the first one's leading records and keeps the
// rest, whether the lesson's read holds the records or they are read on their own.
TEST_F(BookFolderTest, AChunkOfAKindAgainLiesOverTheFirst) {
  std::vector<TSentenceExtra> five(5), two(2);
  for (size_t k = 0; k < five.size(); ++k) five[k].Bytes[0] = static_cast<uint8_t>(10 + k);
  for (size_t k = 0; k < two.size(); ++k) two[k].Bytes[0] = static_cast<uint8_t>(20 + k);
  std::vector<TSentenceExercise> exercises(3, LessonState().DefaultSentenceExercise), fewer(1, exercises[0]);
  exercises[2].SetKindOn(2, 0);
  fewer[0].SetKindOn(1, 0);
  TBookContent book = fixtures::SampleBook();
  book.Lessons[1].Extras = TExtrasWriter().Seen(five).Seex(exercises).Seen(two).Seex(fewer).Data();
  const int index = folder.AddBook("sample.mivo", book);
  auto expect = [&](const char* how) {
    EXPECT_EQ(LessonState().SentenceExtras.Header.Count, 2) << how;
    for (int k = 0; k < 5; ++k) {
      const TSentenceExtra& extra = LessonState().SentenceExtras.Records[static_cast<size_t>(k)];
      EXPECT_EQ(extra.Bytes[0], k < 2 ? 20 + k : 10 + k) << how << " " << k;
      EXPECT_EQ(extra.SentenceNumber(), k + 1) << how << " " << k;
    }
    EXPECT_EQ(LessonState().SentenceExercises().Records[0].KindOn(1), 0) << how;
    EXPECT_EQ(LessonState().SentenceExercises().Records[2].KindOn(2), 0) << how;
  };
  ASSERT_TRUE(Open(index, 2));
  expect("loaded");

  ResetLessonExtras();
  rtl::TMemoryStream stream{std::string(book.Lessons[1].Extras)};
  ASSERT_TRUE(ReadLessonExtras(stream));
  expect("read on their own");
}

// A lesson with fewer extras than the one before leaves none of the ones before it in
// the slots behind its own, the first of them included.
TEST_F(BookFolderTest, ALessonWithFewerExtrasLeavesNoneOfTheOnesBefore) {
  std::vector<TSentenceExtra> five(5), two(2);
  for (size_t k = 0; k < five.size(); ++k) five[k].Bytes[0] = static_cast<uint8_t>(10 + k);
  for (size_t k = 0; k < two.size(); ++k) two[k].Bytes[0] = static_cast<uint8_t>(20 + k);
  std::vector<TSentenceExercise> three(3, LessonState().DefaultSentenceExercise), one(1, three[0]);
  for (TSentenceExercise& e : three) e.SetKindOn(3, 0);
  one[0].SetKindOn(1, 0);
  TBookContent book = fixtures::SampleBook();
  ASSERT_GE(book.Lessons.size(), 2u);
  book.Lessons[0].Extras = TExtrasWriter().Seen(five).Seex(three).Data();
  book.Lessons[1].Extras = TExtrasWriter().Seen(two).Seex(one).Data();
  const int index = folder.AddBook("sample.mivo", book);
  ASSERT_TRUE(Open(index, 1));
  ASSERT_EQ(LessonState().SentenceExtras.Records[4].Bytes[0], 14);
  ASSERT_TRUE(Open(index, 2));
  const auto& extras = LessonState().SentenceExtras.Records;
  const auto& exercises = LessonState().SentenceExercises().Records;
  for (size_t k = 0; k < 2; ++k) EXPECT_EQ(extras[k].Bytes[0], two[k].Bytes[0]) << k;
  for (size_t k = 2; k < 5; ++k) EXPECT_EQ(extras[k].Bytes, TSentenceExtra{}.Bytes) << k;
  for (size_t k = 0; k < 3; ++k)
    EXPECT_EQ(exercises[k].Bytes, k < 1 ? one[k].Bytes : LessonState().DefaultSentenceExercise.Bytes) << k;
}

// The extras' records are read where the lesson's read put them until one is written.
// Read before a write, after it, after a lesson with fewer of them (or none) loaded
// over ones never written, and after the lesson is freed and loaded again, they read
// as the records copied in and numbered at the load would.
TEST_F(BookFolderTest, ExtrasReadWhereTheyLieReadAsCopiedInAndNumbered) {
  // Records 4 and 5 are blank as stored: numbered, they are not.
  std::vector<TSentenceExtra> stored(5), shorter(2);
  for (uint8_t k = 0; k < 3; ++k) {
    stored[k].Bytes[0] = static_cast<uint8_t>(10 + k);
    stored[k].SetSentenceNumber(77);
  }
  for (uint8_t k = 0; k < 2; ++k) shorter[k].Bytes[0] = static_cast<uint8_t>(20 + k);
  std::vector<TSentenceExercise> exercises(2, LessonState().DefaultSentenceExercise);
  for (TSentenceExercise& e : exercises) e.SetKindOn(2, 0);
  TBookContent book = fixtures::SampleBook();
  ASSERT_GE(book.Lessons.size(), 2u);
  book.Lessons[0].Extras = TExtrasWriter().Seex(exercises).Seen(stored).Data();
  book.Lessons[1].Extras = TExtrasWriter().Seen(shorter).Data();  // no exercise records
  const int index = folder.AddBook("sample.mivo", book);
  const TLessonState& read = LessonState();
  auto expectLessonOne = [&](const std::string& when, int32_t stateOfTwo) {
    for (size_t k = 0; k < 5; ++k) {
      EXPECT_EQ(read.SentenceExtras.Records[k].Bytes[0], k < 3 ? 10 + k : 0) << when << " " << k;
      EXPECT_EQ(read.SentenceExtras.SentenceNumber(k), static_cast<int16_t>(k + 1)) << when << " " << k;
      EXPECT_EQ(OperationOf(static_cast<int32_t>(k + 1)).State(), k == 1 ? stateOfTwo : 0) << when << " " << k;
      EXPECT_EQ(read.SentenceExercises().Records[k].KindOn(2), k < 2 ? 0 : 1) << when << " " << k;
    }
    StudyState().CurStudyEntry = 3;
    EXPECT_EQ(CurScoreIndex(), 3) << when;
    StudyState().CurStudyEntry = 0;
  };

  ASSERT_TRUE(Open(index, 1));
  expectLessonOne("loaded", 0);
  ASSERT_TRUE(Open(index, 2));
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(read.SentenceExtras.Records[k].Bytes[0], k < 2 ? 20 + k : 0) << k;
    if (k >= 2) {
      EXPECT_EQ(read.SentenceExtras.Records[k].Bytes, TSentenceExtra{}.Bytes) << k;
    } else {
      EXPECT_EQ(read.SentenceExtras.SentenceNumber(k), static_cast<int16_t>(k + 1)) << k;
    }
  }
  for (size_t k = 0; k < 3; ++k)
    EXPECT_EQ(read.SentenceExercises().Records[k].Bytes, read.DefaultSentenceExercise.Bytes) << k;

  ASSERT_TRUE(Open(index, 1));
  // A panel switches operation 2 on, as the page's operations do.
  PokeI32(LessonState().SentenceExtras.Records[1].Bytes.data(), 30, 1);
  expectLessonOne("written", 1);
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(read.SentenceExtras.Records[k].SentenceNumber(), static_cast<int16_t>(k + 1)) << k;
  ASSERT_TRUE(Open(index, 1));
  expectLessonOne("loaded again", 0);
  PokeI32(LessonState().SentenceExtras.Records[1].Bytes.data(), 30, 1);
  FreeLessonData(StudyState().CurLessonIndex);
  ASSERT_TRUE(Open(index, 1));
  expectLessonOne("freed and loaded again", 0);
}

TEST_F(BookFolderTest, ExtrasReaderStopsAtAnUnknownTagAndRefusesOverflow) {
  StudyState().CurLessonIndex = 0;
  std::string npwd = TExtrasWriter().Npwd(700).Data();
  std::string stop = TExtrasWriter().Chunk(MakeFourCC('X', 'Y', 'Z', 'W'), 0, 0, "").Data();
  rtl::TMemoryStream s(stop + npwd);
  EXPECT_TRUE(ReadLessonExtras(s));
  EXPECT_EQ(LessonState().PageWidth.Size, 550);  // the later chunk is not read
  rtl::TMemoryStream s2(npwd + stop + npwd);
  EXPECT_TRUE(ReadLessonExtras(s2));
  EXPECT_EQ(LessonState().PageWidth.Size, 700);

  std::string huge = TExtrasWriter().Chunk(MakeFourCC('S', 'E', 'E', 'N'), 2001, 0, std::string(2001 * 38, '\0')).Data();
  rtl::TMemoryStream s3(npwd + huge);
  const TBookReadResult tooMany = ReadLessonExtras(s3);
  EXPECT_EQ(tooMany.What, TBookFileError::BadCount);
  EXPECT_EQ(tooMany.Structure, "SEEN chunk");
  EXPECT_EQ(tooMany.Offset, static_cast<int64_t>(npwd.size()));  // the chunk's header, behind NPWD
  EXPECT_EQ(LessonState().PageWidth.Size, 550);  // back at the defaults
  std::string cut = TExtrasWriter().Chunk(MakeFourCC('S', 'E', 'E', 'X'), 3, 168, std::string(100, '\0')).Data();
  rtl::TMemoryStream s4(cut);
  const TBookReadResult cutShort = ReadLessonExtras(s4);
  EXPECT_EQ(cutShort.What, TBookFileError::Truncated);
  EXPECT_EQ(cutShort.Where(), "SEEX chunk at byte 0");
}

// The pane's timed-query table holds 5000 rows: a lesson with more is refused whole
// there, while the program reads it.
TEST_F(BookFolderTest, APaneRefusesMoreTimedQueryRowsThanItsTableHolds) {
  for (int rows : {5000, 5001}) {
    TBookContent book = fixtures::SampleBook();
    book.Lessons[1].Extras = TExtrasWriter().Tmqu(std::vector<TTmquEntry>(static_cast<size_t>(rows)), {}).Data();
    const int index = folder.AddBook("tmqu" + std::to_string(rows) + ".mivo", book);
    for (TContentRules rules : {TContentRules::Program, TContentRules::BookPane}) {
      SCOPED_TRACE(testing::Message() << rows << " rows, " << (rules == TContentRules::BookPane ? "pane" : "program"));
      ProgramState().Rules = rules;
      const bool loaded = Open(index, 2);
      ProgramState().Rules = TContentRules::Program;
      EXPECT_EQ(loaded, rows <= kPaneTmquSlots || rules == TContentRules::Program);
      if (loaded) {
        EXPECT_EQ(LessonState().TmquTable.Entries.size(), static_cast<size_t>(rows));
      }
    }
  }
}
