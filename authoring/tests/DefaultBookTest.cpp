// The default book the build makes (lib/Default.mivo beside the executables): it
// reads, its lessons load, and every sentence's audio range holds speech with
// silence between the sentences; the study lesson's data reads back through the
// readers every study mode uses, and its word book through the word drill's.
#include <gtest/gtest.h>

#include <cstdlib>

#include "BookFixtures.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/BookStartup.h"
#include "book/DictationGap.h"
#include "book/HomeworkSheet.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/OperationRecord.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "book/LessonData.h"
#include "study/StudyState.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"

using namespace vizu;

namespace {

const std::string& DefaultBookPath() {
  static const std::string path = rtl::ExecutableFolder() + "lib/Default.mivo";
  return path;
}

// The largest sample magnitude in the book's audio from..to (byte offsets).
int Peak(const std::string& book, int32_t from, int32_t to) {
  int m = 0;
  for (int32_t at = from & ~1; at + 1 < to; at += 2)
    m = std::max(m, std::abs(int{PeekI16(reinterpret_cast<const uint8_t*>(book.data()), 44 + at)}));
  return m;
}

// The default book listed in a fresh folder; the lesson with that id loaded.
int32_t LoadStudyLesson(int32_t lessonId) {
  const int32_t index = LessonState().BokInfos->FindLesson(lessonId);
  EXPECT_GT(index, 0) << lessonId;
  StudyState().CurLessonIndex = index;
  EXPECT_TRUE(LoadLessonData(index)) << lessonId;
  return index;
}

// The default book listed in a fresh folder, and its bytes.
struct TListedBook {
  TListedBook() {
    Ok = ReadBookDirectory(folder.AddFile(DefaultBookPath())) && rtl::ReadFileBytes(DefaultBookPath(), Bytes) &&
         Bytes.size() >= 44;
    if (Ok) DataSize = rtl::GetI32(Bytes.data() + 40);
  }
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  bool Ok = false;
  std::string Bytes;
  int32_t DataSize = 0;
};

}  // namespace

TEST(DefaultBook, OpensAndLoads) {
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  const std::string& path = DefaultBookPath();
  ASSERT_TRUE(rtl::FileExists(path));
  int index = folder.AddFile(path);
  ASSERT_TRUE(ReadBookDirectory(index));
  ASSERT_EQ(LessonState().BokInfos->Count, 4);  // the dialogue, then the study lesson's three entries
  EXPECT_EQ(LessonState().LessonTitles[0], "At the Library");
  EXPECT_EQ(LessonState().LessonTitles2[0], rtl::Gbk("在图书馆"));
  StudyState().CurLessonIndex = 1;
  ASSERT_TRUE(LoadLessonData(1));
  const TLessonRecord& r = LessonState().BokInfos->GetLesson(1);
  ASSERT_EQ(r.SentenceCount, 12);
  EXPECT_EQ(LessonState().RoleNames.Lines(), (std::vector<std::string>{"Li Ming", "Anna"}));
  EXPECT_EQ(LessonState().RoleCount(), 2);
  EXPECT_EQ(StudyState().PageLayoutMode, 0);  // flowing text: the page view lays it out
  EXPECT_EQ(r.PictureCount, 0);

  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(path, bytes));
  const int32_t dataSize = rtl::GetI32(bytes.data() + 40);
  // Its audio runs from the first byte to where the study lesson's begins.
  EXPECT_EQ(r.AudioStart, 0);
  EXPECT_EQ(r.AudioStart + r.AudioLength, LessonState().BokInfos->GetLesson(2).AudioStart);
  EXPECT_EQ(rtl::GetI32(bytes.data() + 24), 22050);
  auto peak = [&](int32_t from, int32_t to) { return Peak(bytes, from, to); };
  int32_t previousEnd = 0;
  for (int k = 1; k <= 12; ++k) {
    const TSentenceRecord* s = LessonSentence(k);
    SCOPED_TRACE("sentence " + std::to_string(k));
    EXPECT_GT(s->Start, previousEnd);
    EXPECT_GT(s->Length, 22050);  // more than half a second of speech
    EXPECT_LE(s->Start + s->Length, dataSize);
    EXPECT_GT(peak(s->Start, s->Start + s->Length), 3000);
    EXPECT_EQ(peak(previousEnd, s->Start), 0);  // the gap before it is silent
    EXPECT_FALSE(LessonState().LessonStrings[s->EnglishTextIndex].empty());
    EXPECT_FALSE(LessonState().LessonStrings[s->ChineseTextIndex].empty());
    EXPECT_EQ(s->Kind, k == 1 ? 2 : 4);  // the title, then dialogue lines
    EXPECT_EQ(int{s->Tag}, k == 1 ? 0 : (k % 2 == 0 ? 1 : 2));  // Li Ming, then Anna, in turn
    previousEnd = s->Start + s->Length;
  }
  StudyState().CurLessonIndex = 0;
}

// Every lesson's audio range, start and length, runs forward inside the audio over
// all of its spoken sentences, and lessons that do not share one range keep apart.
TEST(DefaultBook, EveryLessonsAudioRangeHoldsItsSentencesAndNoOtherLessons) {
  TListedBook listed;
  ASSERT_TRUE(listed.Ok);
  const int64_t dataSize = listed.DataSize;
  TBokInfosClass& infos = *LessonState().BokInfos;
  struct TRange {
    int64_t start, end;
  };
  std::vector<TRange> ranges;
  for (int i = 1; i <= infos.Count; ++i) {
    SCOPED_TRACE("lesson " + std::to_string(i));
    const TLessonRecord& l = infos.GetLesson(i);
    const TRange r{l.AudioStart, int64_t{l.AudioStart} + l.AudioLength};
    EXPECT_GE(r.start, 0);
    EXPECT_GT(r.end, r.start);
    EXPECT_LE(r.end, dataSize);
    StudyState().CurLessonIndex = i;
    ASSERT_TRUE(LoadLessonData(i));
    for (int n = 1; n <= l.SentenceCount; ++n) {
      const TSentenceRecord* s = LessonSentence(n);
      if (s->Length == 0) continue;  // an operation of the page
      EXPECT_GE(s->Start, r.start) << n;
      EXPECT_LE(int64_t{s->Start} + s->Length, r.end) << n;
    }
    for (size_t k = 0; k < ranges.size(); ++k) {
      const bool same = ranges[k].start == r.start && ranges[k].end == r.end;
      EXPECT_TRUE(same || r.start >= ranges[k].end || r.end <= ranges[k].start) << "and lesson " << k + 1;
    }
    ranges.push_back(r);
  }
  StudyState().CurLessonIndex = 0;
}

// What ./run does on a fresh program folder: the default book is in the book list,
// its lesson is in the directory and loads, and leaving stores the list behind the
// user settings.
TEST(DefaultBook, FreshProgramFolderStartsWithIt) {
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  rtl::ForceDirectories(folder.Path("lib"));
  ASSERT_TRUE(rtl::CopyFile(rtl::ExecutableFolder() + "lib/Default.mivo", folder.Path("lib/Default.mivo"), false));
  InitAppGlobals(folder.Root());
  InitBookContent();
  ASSERT_EQ(BookWavState().WavFileNames.Count, 1);
  EXPECT_EQ(BookWavState().WavFileNames.Names()[0], folder.Path("lib/Default.mivo"));
  ASSERT_EQ(LessonState().BokInfos->Count, 4);
  StudyState().CurLessonIndex = 1;
  EXPECT_TRUE(LoadLessonData(1));
  SaveBookContent();
  std::string settings;
  ASSERT_TRUE(rtl::ReadFileBytes(folder.Path("User/user.ini"), settings));
  ASSERT_GT(settings.size(), 2155u);
  EXPECT_EQ(rtl::GetI32(settings.data() + 2151), 1);
  EXPECT_EQ(settings.substr(2155), folder.Path("lib/Default.mivo") + "\r\n");
}

// The book's lists name the book, not one of its lessons: the title bar shows the last
// list read while a lesson is open, and named the first lesson whichever was open.
TEST(DefaultBook, ItsListsNameTheBookAndNoneOfItsLessons) {
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  ASSERT_TRUE(ReadBookDirectory(folder.AddFile(DefaultBookPath())));
  for (const char* list : {"lib/DefaultList.mivo", "lib/BookList.mivo"}) {
    SCOPED_TRACE(list);
    ASSERT_TRUE(ReadBookListFile(rtl::ExecutableFolder() + list));
    const std::string& title = BookListState().OpenBookList.Header.Title;
    EXPECT_EQ(title, "Everyday English");
    EXPECT_EQ(BookListState().LastOpenedBooks.Names[0], title);
    for (int k = 0; k < LessonState().BokInfos->Count; ++k) EXPECT_NE(LessonState().LessonTitles[k], title);
  }
}

// The study lesson under its three entries: a test lesson, an operation page and a
// lesson with an accompaniment, all on the same spoken dialogue of three roles.
TEST(DefaultBook, StudyLessonEntriesShareTheDialogueAndTheMusicLiesBehindIt) {
  TListedBook listed;
  ASSERT_TRUE(listed.Ok);
  const std::string& bytes = listed.Bytes;
  const int32_t dataSize = listed.DataSize;
  TBokInfosClass& infos = *LessonState().BokInfos;
  // Ids apart from each other and from 0, the id of a lesson's study block that was
  // never written: reading the study record back would give that block to lesson 0.
  std::vector<int32_t> ids;
  for (int i = 1; i <= infos.Count; ++i) ids.push_back(infos.GetLesson(i).LessonId);
  EXPECT_EQ(ids, (std::vector<int32_t>{100, 101, 102, 103}));
  const TLessonRecord& test = infos.GetLesson(infos.FindLesson(101));
  const TLessonRecord& page = infos.GetLesson(infos.FindLesson(102));
  const TLessonRecord& music = infos.GetLesson(infos.FindLesson(103));
  EXPECT_TRUE(IsFlagSet(test.Flags, 1));
  EXPECT_FALSE(IsFlagSet(test.PageFlags, 1));
  EXPECT_TRUE(IsFlagSet(page.Flags, 1));
  EXPECT_TRUE(IsFlagSet(page.PageFlags, 1));
  for (const TLessonRecord* l : {&page, &music}) {
    EXPECT_EQ(l->AudioStart, test.AudioStart);
    EXPECT_EQ(l->AudioLength, test.AudioLength);
  }
  EXPECT_EQ(test.SentenceCount, 12);
  EXPECT_EQ(music.SentenceCount, 12);
  EXPECT_EQ(page.SentenceCount, 14);  // and the page's two operations
  // The accompaniment: both flag words positive, as long as the lesson, after it,
  // sounding all through but softer than the speech.
  const int32_t m = music.Flags, k = music.PageFlags;
  ASSERT_GT(m, 0);
  ASSERT_EQ(k, test.AudioLength);
  EXPECT_GE(m, test.AudioStart + test.AudioLength);
  EXPECT_LE(m + k, dataSize);
  const int speech = Peak(bytes, test.AudioStart, test.AudioStart + test.AudioLength);
  for (int32_t at = m; at + 44100 <= m + k; at += 44100 * 5) EXPECT_GT(Peak(bytes, at, at + 44100), 500) << at;
  EXPECT_LT(Peak(bytes, m, m + k), speech);

  LoadStudyLesson(102);
  EXPECT_EQ(LessonState().RoleNames.Lines(), (std::vector<std::string>{"Tom", "Clerk", "Mary"}));
  EXPECT_EQ(LessonState().RoleCount(), 3);
  const int roles[12] = {0, 1, 3, 1, 2, 1, 2, 3, 2, 1, 2, 3};  // Tom, Clerk, Mary
  int32_t previousEnd = test.AudioStart;
  for (int n = 1; n <= 12; ++n) {
    SCOPED_TRACE("sentence " + std::to_string(n));
    const TSentenceRecord* s = LessonSentence(n);
    EXPECT_EQ(s->Tag, roles[n - 1]);
    EXPECT_GT(s->Start, previousEnd);
    EXPECT_GT(Peak(bytes, s->Start, s->Start + s->Length), 3000);
    EXPECT_EQ(Peak(bytes, previousEnd, s->Start), 0);
    previousEnd = s->Start + s->Length;
  }
  EXPECT_LE(previousEnd, test.AudioStart + test.AudioLength);
  for (int n = 13; n <= 14; ++n) EXPECT_EQ(LessonSentence(n)->Length, 0);  // page operations
  StudyState().CurLessonIndex = 0;
}

// What the drills, the page tests, the operation page and the timed script read of
// the study lesson.
TEST(DefaultBook, StudyLessonPageSectionsAndScriptReadBack) {
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  ASSERT_TRUE(ReadBookDirectory(folder.AddFile(DefaultBookPath())));
  LoadStudyLesson(101);
  const TLessonState& L = LessonState();
  auto text = [&](int16_t index) { return L.LessonStrings[index]; };
  auto kindOn = [&](int n, int kind) { return L.SentenceExercises().Records[static_cast<size_t>(n - 1)].KindOn(kind); };

  // Three sections of four sentences.
  EXPECT_EQ(L.LessonSections.Header.Count, 3);
  for (int n = 1; n <= 12; ++n) EXPECT_EQ(OperationOf(n).Section(), (n - 1) / 4 + 1) << n;
  for (int section = 1; section <= 3; ++section) {
    const uint8_t* box = L.LessonSections.Records[static_cast<size_t>(section)].Bytes.data();
    const TSentenceRecord* first = LessonSentence(4 * section - 3);
    const TSentenceRecord* last = LessonSentence(4 * section);
    EXPECT_LE(PeekI16(box, 2), first->PageY) << section;
    EXPECT_GE(PeekI16(box, 2) + PeekI16(box, 6), last->PageY + last->LineHeight) << section;
    EXPECT_EQ(box[25], 1) << section;
  }

  // Every spoken sentence drills in all four ways; dictation of sentence 8 blanks
  // its pinyin word, "mā" (GBK bytes), which "ma1" answers.
  for (int n = 1; n <= 12; ++n)
    for (int kind = 1; kind <= 4; ++kind) EXPECT_EQ(kindOn(n, kind), 1) << n;
  StudyState().CurStudyEntry = 8;
  int16_t position = 0;
  std::string gap;
  ChooseDictationGap(position, text(LessonSentence(8)->EnglishTextIndex), gap);
  EXPECT_EQ(gap, rtl::Gbk("mā"));
  StudyState().CurStudyEntry = 0;

  // The exercise page: two choice items, a pinyin blank and a recording item, with
  // their points and keys; question blocks over the dialogue's parts.
  ASSERT_EQ(L.ExerciseCounts.GroupCount(), 4);
  ASSERT_GT(L.ExerciseCounts.ItemCount(), 4);
  struct TAnswer {
    int Kind, Points;
    std::string Key;
  };
  const TAnswer answers[] = {{3, 2, "A"}, {4, 3, "B"}, {0, 5, "ma1"}, {-7, 0, ""}};
  for (int g = 1; g <= 4; ++g) {
    const TExerciseGroup& group = *L.ExerciseGroups[static_cast<size_t>(g - 1)];
    SCOPED_TRACE("answer item " + std::to_string(g));
    EXPECT_EQ(group.Kind(), answers[g - 1].Kind);
    EXPECT_EQ(group.Bytes[5], answers[g - 1].Points);
    EXPECT_EQ(text(group.KeyIndex()), answers[g - 1].Key);
    for (int c = 1; group.Kind() > 1 && c <= group.Kind(); ++c) {
      EXPECT_EQ(PeekI16(group.Bytes.data(), TExerciseGroup::ChoiceAt(c)), c);  // letters A, B, ...
      EXPECT_GT(group.ChoiceY(c), 0);
    }
  }
  for (int i = 1; i <= L.ExerciseCounts.ItemCount(); ++i)
    EXPECT_FALSE(text(PeekI16(L.ExerciseItems[static_cast<size_t>(i - 1)]->Bytes.data(), 0)).empty()) << i;
  ASSERT_EQ(L.ExerciseCounts.MarkCount(), 3);
  const int blocks[3][4] = {{2, 3, 1, 1}, {5, 4, 2, 2}, {12, 1, 4, 1}};  // sentences and answer items
  for (int b = 0; b < 3; ++b)
    for (int f = 0; f < 4; ++f)
      EXPECT_EQ(PeekI16(L.ExerciseMarks[static_cast<size_t>(b)]->Bytes.data(), 4 + 2 * f), blocks[b][f]) << b;

  // The operation page adds two operations, outside the sections and the drills:
  // record the recording item's answer, hand in the others.
  LoadStudyLesson(102);
  for (int n = 13; n <= 14; ++n) {
    EXPECT_EQ(OperationOf(n).Section(), 0);
    for (int kind = 1; kind <= 4; ++kind) EXPECT_EQ(kindOn(n, kind), 0) << n;
  }
  EXPECT_EQ(OperationOf(13).Type(), 4);
  EXPECT_EQ(OperationOf(13).First(), 4);
  EXPECT_EQ(OperationOf(14).Type(), 6);
  EXPECT_EQ(OperationOf(14).First(), 1);
  EXPECT_EQ(OperationOf(14).Count(), 3);

  // The timed script: play, wait, play, wait, play, record item 4 (through sentence
  // 13's operation), wait; every play lies in the lesson's audio.
  const TLessonRecord& rec = L.BokInfos->GetLesson(StudyState().CurLessonIndex);
  ASSERT_EQ(L.TmquTable.Entries.size(), 7u);
  ASSERT_EQ(L.TmquTexts.Count(), 7);
  const uint8_t kinds[] = {1, 2, 1, 2, 1, 3, 2};
  for (size_t k = 0; k < 7; ++k) {
    const uint8_t* e = L.TmquTable.Entries[k].Bytes.data();
    SCOPED_TRACE("step " + std::to_string(k + 1));
    EXPECT_EQ(e[2], kinds[k]);
    EXPECT_FALSE(L.TmquTexts[static_cast<int>(k)].empty());
    if (kinds[k] == 1) {
      EXPECT_GE(PeekI32(e, 9), rec.AudioStart);
      EXPECT_GT(PeekI32(e, 13), 22050);
      EXPECT_LE(PeekI32(e, 9) + PeekI32(e, 13), rec.AudioStart + rec.AudioLength);
    } else {
      EXPECT_GE(PeekI32(e, 3), 2000);
    }
  }
  EXPECT_EQ(PeekI16(L.TmquTable.Entries[5].Bytes.data(), 7), 13);

  // On the operation page the homework sheet finds the hand-in and the recording,
  // in page order.
  BuildLessonHomeworkItems();
  std::vector<std::pair<int32_t, int>> homework;
  for (const THomeworkItem& item : HomeworkState().HomeworkItems) homework.emplace_back(item.ItemNumber, item.Kind);
  EXPECT_EQ(homework, (std::vector<std::pair<int32_t, int>>{{14, 2}, {13, 1}}));
  StudyState().CurLessonIndex = 0;
}

// The word book made beside the default book: the word drill imports it, drills
// the study lesson's words and plays each word's spoken sound.
TEST(DefaultBook, WordBookDrillsTheStudyLessonsWords) {
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  WordState().Reset();
  ASSERT_TRUE(LoadWordRecords());
  const std::string path = rtl::ExecutableFolder() + "MyBook/" + WordBookFileName(1);
  ASSERT_TRUE(ImportWordBook(path, 1)) << path;
  ASSERT_EQ(WordState().WordBookEntries.size(), 8u);
  ASSERT_EQ(WordState().WordRecords.size(), 8u);
  EXPECT_EQ(WordState().WordBookTexts[WordState().WordBookEntries[0].WordLine], "post office");
  EXPECT_EQ(WordState().WordBookTexts[WordState().WordBookEntries[0].ChoiceLine], rtl::Gbk("邮局"));
  BuildWordDrillList(101);  // the words of the test lesson
  EXPECT_EQ(WordState().WordDrillList.Items.size(), 8u);

  TWordQuestion q;
  PickNextWordQuestion(q);
  ASSERT_GE(q.RecordIndex, 0);
  ASSERT_TRUE(q.RightChoice >= 1 && q.RightChoice <= 4);
  const TWordBookEntry& own = WordState().WordBookEntries[static_cast<size_t>(q.WordNumber - 1)];
  EXPECT_EQ(q.Choices[q.RightChoice - 1u], WordState().WordBookTexts[own.ChoiceLine]);
  for (const std::string& c : q.Choices) EXPECT_FALSE(c.empty());

  for (int n = 1; n <= 8; ++n) {
    std::string temp, sound;
    ASSERT_TRUE(ExtractWordSound(path, n, temp)) << n;
    ASSERT_TRUE(rtl::ReadFileBytes(temp, sound));
    ASSERT_GT(sound.size(), 1000u) << n;
    // An MP3 stream for the player: it starts with a frame's sync bits.
    EXPECT_EQ(static_cast<uint8_t>(sound[0]), 0xFF) << n;
    EXPECT_EQ(static_cast<uint8_t>(sound[1]) & 0xE0, 0xE0) << n;
  }
  WordState().Reset();
}
