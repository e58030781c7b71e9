/*
 * Tests showing one section of a lesson as if it were the whole lesson, and going back.
 * ShowLessonSection rewrites the lesson record, its sentences and the study entries in place,
 * renumbered from 1, and section 0 restores the full lesson with the study done meanwhile merged
 * in. BuildReadAlongList derives the voice form's sentence list from that state, and a page click
 * can lead to the same switch.
 */
#include "book/LessonSections.h"

#include <gtest/gtest.h>

#include "PageTestSupport.h"
#include "book/OperationPanel.h"
#include "book/OperationRecord.h"
#include "foundation/AppGlobals.h"

namespace vizu {
namespace {

using pagetest::TOpenLesson;

std::vector<pagetest::TLine> EightLines() {
  std::vector<pagetest::TLine> lines;
  for (int k = 1; k <= 8; ++k) lines.push_back({0, 0, "Line " + std::to_string(k), "ZH"});
  return lines;
}

// Eight sentences (sentence n's audio at 1000 + 6000 (n - 1), 4000 long; the lesson's
// audio ends at 49000); sentences 5 to 8 lie in section 2, whose top is at page y 300.
class LessonSections : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(open.Opened());
    ProgramState().UserFilePrefix = folder.Path() + "/user";
    CreateStudyRecord(ProgramState().UserFilePrefix + ".EHR");
    LessonState().BokInfos->GetStudyBlock(1).EntryCount = 8;
    // Section records are indexed by the section number itself, while sentence records use n - 1.
    // Offset 2 holds the section's top on the page.
    PokeI16(LessonState().LessonSections.Records[2].Bytes.data(), 2, 300);
    LessonState().LessonSections.Header.Count = LessonState().LessonSectionsAll.Count = 2;
    for (int n = 1; n <= 8; ++n) {
      // Offset 0 of a sentence's extras holds its section number; sentences 1 to 4 get 0 and
      // belong to none.
      PokeI16(LessonState().SentenceExtras.Records[static_cast<size_t>(n - 1)].Bytes.data(), 0, n >= 5 ? 2 : 0);
      LessonState().LessonSentenceCopies[static_cast<size_t>(n - 1)].PageY = static_cast<int16_t>(40 * n);
      *LessonSentence(n) = LessonState().LessonSentenceCopies[static_cast<size_t>(n - 1)];
      auto& entry = StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)];
      // A score equal to the sentence number shows later which entry ended up in which slot.
      entry.Score = static_cast<uint8_t>(n);
      entry.FirstItem1 = 1;
    }
    // The loaded copy has to match the entries just edited, as it stands for the whole lesson's
    // study.
    StudyRecordState().SentenceEntriesLoaded = StudyRecordState().SentenceEntries;
  }
  void TearDown() override {
    // One test turns the read-along filter on in this global state, and the file prefix points
    // into a folder that goes away with the fixture.
    LessonSectionState().Reset();
    ProgramState().UserFilePrefix.clear();
  }
  static TLessonRecord& Lesson() { return LessonState().BokInfos->GetLesson(1); }

  // Members are destroyed in reverse order: the voice form goes before the lesson it works on, and
  // the folder with the study record goes last.
  standin::TTempFolder folder;
  TOpenLesson open{pagetest::FlowingLesson(EightLines())};
  pagetest::TVoiceEngine voice;  // the voice form that takes the read-along list
};

TEST_F(LessonSections, ASectionShowsItsSentencesAloneAndMergesItsStudyBack) {
  ShowLessonSection(2);
  EXPECT_EQ(StudyState().ShownSection, 2);
  EXPECT_EQ(Lesson().SentenceCount, 4);
  EXPECT_EQ(StudyState().StudyCursor, 1);
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(LessonSentence(k)->Start, 1000 + 6000 * (k + 3)) << k;
    // Page positions become relative to the section's top: sentence 5 at 200 moves to -100 and
    // sentence 8 at 320 to 20.
    EXPECT_EQ(LessonSentence(k)->PageY, 40 * (k + 4) - 300) << k;
    EXPECT_EQ(StudyRecordState().SentenceEntries[static_cast<size_t>(k - 1)].Score, k + 4) << k;
  }
  // From sentence 5's start to sentence 8's end and the 300-byte tail.
  EXPECT_EQ(Lesson().AudioStart, 25000);
  // Sentence 8 runs from 43000 to 47000, so with the tail the section is 22300 long.
  EXPECT_EQ(Lesson().AudioLength, 47000 + 300 - 25000);
  EXPECT_EQ(Form3->ChunkSentenceList, "1,2,3,4");

  // Slot 1 is the section's second sentence, 5 + 1 = 6, so the merge must bring this score back to
  // slot 5 and leave slot 0 at its old value.
  StudyRecordState().SentenceEntries[1].Score = 99;  // studied in the section: sentence 6
  LessonState().BokInfos->GetStudyBlock(1).Points = 77;  // and the lesson's points it earned
  ShowLessonSection(0);
  EXPECT_EQ(StudyState().ShownSection, 0);
  EXPECT_EQ(Lesson().SentenceCount, 8);
  EXPECT_EQ(Lesson().AudioStart, 0);
  EXPECT_EQ(Lesson().AudioLength, 49000);
  EXPECT_EQ(LessonSentence(6)->PageY, 240);
  EXPECT_EQ(StudyRecordState().SentenceEntries[5].Score, 99);
  EXPECT_EQ(StudyRecordState().SentenceEntries[0].Score, 1);
  const TStudyBlock block = LessonState().BokInfos->GetStudyBlock(1);  // packed: read by value
  EXPECT_EQ(int{block.Points}, 77);
  EXPECT_EQ(int{block.EntryCount}, 8);
  EXPECT_EQ(OperationOf(5).Section(), 2);
}

TEST_F(LessonSections, TheTailNeverRunsPastTheLessonsAudio) {
  // The section is built from the sentence copies, so the change is made there. The end of 48900
  // plus the tail of 300 would reach 49200, and is cut to 49000.
  LessonState().LessonSentenceCopies[7].Length = 48900 - 43000;  // sentence 8 ends 100 bytes before the lesson
  ShowLessonSection(2);
  EXPECT_EQ(Lesson().AudioStart + Lesson().AudioLength, 49000);
}

TEST_F(LessonSections, ReadAlongListKeepsSentencesWithItemsAudioAndAnOrdinaryKind) {
  StudyRecordState().SentenceEntries[2].FirstItem1 = 0;  // sentence 3: nothing laid out
  LessonSentence(5)->Kind = 16;
  LessonSentence(6)->Length = 0;
  // Turning kind 3 off for 7 and 8 matters only once the filter is set, so they are in the first
  // list and missing from the second.
  for (int n : {7, 8}) LessonState().SentenceExercises.Records[static_cast<size_t>(n - 1)].SetKindOn(3, 0);
  BuildReadAlongList();
  EXPECT_EQ(Form3->ChunkSentenceList, "1,2,4,7,8");
  // The score table is indexed by sentence number, and a sentence left out keeps id 0.
  EXPECT_EQ(Form3->ScoreTable[4].SentenceId, 4);
  EXPECT_EQ(Form3->ScoreTable[3].SentenceId, 0);
  LessonSectionState().ReadAlongFilter = true;  // only sentences offering read-along
  BuildReadAlongList();
  EXPECT_EQ(Form3->ChunkSentenceList, "1,2,4");
}

TEST_F(LessonSections, AClickOnASectionOperationShowsThatSection) {
  StudyState().ShowLayers = {1, 0, 0, 0};
  // The box lies relative to its sentence, whose PageY is 40, so the click at y 45 falls 5 into
  // its height of 20.
  LessonSentence(1)->EnglishBoxes[0] = TWordBox{1, 4, 0, 0, 100, 20};
  uint8_t* op = LessonState().SentenceExtras.Records[0].Bytes.data();
  PokeI32(op, 4, 5);
  // Sentence 1 is in no section itself; the click opens the section its operation names.
  PokeI16(op, 2, 2);
  EXPECT_EQ(HandlePageClick(10, 45), kPageClickSectionShown);
  EXPECT_EQ(Lesson().SentenceCount, 4);
  EXPECT_EQ(StudyState().ShownSection, 2);
}

}  // namespace
}  // namespace vizu
