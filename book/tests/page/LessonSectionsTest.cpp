#include "book/LessonSections.h"

#include <gtest/gtest.h>

#include "PageTestSupport.h"
#include "book/ItemContent.h"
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
    PokeI16(LessonState().LessonSections.Records[2].Bytes.data(), 2, 300);
    LessonState().LessonSections.Header.Count = LessonState().LessonSectionsAll.Count = 2;
    for (int n = 1; n <= 8; ++n) {
      PokeI16(LessonState().SentenceExtras.Records[static_cast<size_t>(n - 1)].Bytes.data(), 0, n >= 5 ? 2 : 0);
      LessonState().LessonSentenceCopies[static_cast<size_t>(n - 1)].PageY = static_cast<int16_t>(40 * n);
      *LessonSentenceToWrite(n) = LessonState().LessonSentenceCopies[static_cast<size_t>(n - 1)];
      auto& entry = StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)];
      entry.Score = static_cast<uint8_t>(n);
      entry.FirstItem1 = 1;
    }
    StudyRecordState().SentenceEntriesLoaded = StudyRecordState().SentenceEntries;
  }
  void TearDown() override {
    LessonSectionState().Reset();
    ProgramState().UserFilePrefix.clear();
  }
  static TLessonRecord& Lesson() { return LessonState().BokInfos->GetLesson(1); }
  // `count` page pictures, each 550 x `height` page units, scaled to the zoom.
  static void UsePagePictures(size_t count, int32_t height, int32_t zoom) {
    LessonState().LessonPictures.assign(count, TJpegPicture{});
    for (auto& p : LessonState().LessonPictures) {
      p.Width = 550 * zoom / 4;
      p.Height = height * zoom / 4;
    }
    StudyState().PageZoom = zoom;
  }
  // ShownPagePictures() as number, top, source top, height.
  static std::vector<std::array<int32_t, 4>> ShownPieces() {
    std::vector<std::array<int32_t, 4>> pieces;
    for (const TPagePicturePiece& p : ShownPagePictures()) pieces.push_back({p.Number, p.Top, p.SourceTop, p.Height});
    return pieces;
  }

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
    EXPECT_EQ(LessonSentence(k)->PageY, 40 * (k + 4) - 300) << k;
    EXPECT_EQ(StudyRecordState().SentenceEntries[static_cast<size_t>(k - 1)].Score, k + 4) << k;
  }
  // From sentence 5's start to sentence 8's end and the 300-byte tail.
  EXPECT_EQ(Lesson().AudioStart, 25000);
  EXPECT_EQ(Lesson().AudioLength, 47000 + 300 - 25000);
  EXPECT_EQ(Form3->ChunkSentenceList, "1,2,3,4");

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

TEST_F(LessonSections, BackFromASectionThePaneClearsTheAnswersBackFromARegionBothKeepThem) {
  auto answered = [] {
    auto& r = StudyRecordState().ExerciseResults[0];
    r = std::make_unique<TExerciseResult>();
    r->SetAnswerText("cat");
    PokeI16(r->Bytes.data(), 0, 1);
  };
  auto answer = [] { return StudyRecordState().ExerciseResults[0]->AnswerText(); };
  for (auto [rules, afterSection] :
       {std::pair{TContentRules::Program, "cat"}, std::pair{TContentRules::BookPane, ""}}) {
    SCOPED_TRACE(pagetest::RulesName(rules));
    pagetest::TRulesScope scope(rules);
    ShowLessonSection(2);
    answered();
    ShowLessonSection(0);
    EXPECT_EQ(answer(), afterSection);
    EXPECT_EQ(PeekI16(StudyRecordState().ExerciseResults[0]->Bytes.data(), 0), *afterSection ? 1 : 0);
    ShowHomeworkSection(3);
    answered();
    ShowHomeworkSection(0);
    EXPECT_EQ(answer(), "cat");
  }
}

TEST_F(LessonSections, TheTailNeverRunsPastTheLessonsAudio) {
  LessonState().LessonSentenceCopies[7].Length = 48900 - 43000;  // sentence 8 ends 100 bytes before the lesson
  ShowLessonSection(2);
  EXPECT_EQ(Lesson().AudioStart + Lesson().AudioLength, 49000);
}

TEST_F(LessonSections, ReadAlongListKeepsSentencesWithItemsAudioAndAnOrdinaryKind) {
  StudyRecordState().SentenceEntries[2].FirstItem1 = 0;  // sentence 3: nothing laid out
  LessonSentenceToWrite(5)->Kind = 16;
  LessonSentenceToWrite(6)->Length = 0;
  for (int n : {7, 8}) LessonState().SentenceExercises().Records[static_cast<size_t>(n - 1)].SetKindOn(3, 0);
  BuildReadAlongList();
  EXPECT_EQ(Form3->ChunkSentenceList, "1,2,4,7,8");
  EXPECT_EQ(Form3->ScoreTable[4].SentenceId, 4);
  EXPECT_EQ(Form3->ScoreTable[3].SentenceId, 0);
  LessonSectionState().ReadAlongFilter = true;  // only sentences offering read-along
  BuildReadAlongList();
  EXPECT_EQ(Form3->ChunkSentenceList, "1,2,4");
}

// A section cut from the page pictures (two of 550 x 250 here) shows their rows
// under it as its one page picture, at the zoom; any other section shows none.
TEST_F(LessonSections, ASectionCutFromThePagePicturesShowsTheirRowsUnderIt) {
  struct Case {
    int16_t Y, Height;
    uint8_t Cut;
    int32_t Zoom;
    std::vector<std::array<int32_t, 4>> Pieces;  // number, top, source top, height
  };
  const Case cases[] = {
      {300, 100, 1, 4, {{2, 0, 50, 100}}},
      {200, 100, 1, 4, {{1, 0, 200, 50}, {2, 50, 0, 50}}},
      {200, 100, 1, 8, {{1, 0, 400, 100}, {2, 100, 0, 100}}},
      {450, 100, 1, 4, {{2, 0, 200, 50}}},  // past the pictures' end: the section keeps its height
      {300, 100, 0, 4, {}},
  };
  for (const Case& c : cases) {
    Lesson().PageFlag = LessonState().LessonRecordCopy.PageFlag = 2;
    UsePagePictures(2, 250, c.Zoom);
    uint8_t* record = LessonState().LessonSections.Records[2].Bytes.data();
    PokeI16(record, 2, c.Y);
    PokeI16(record, 6, c.Height);
    record[14] = c.Cut;
    ShowLessonSection(2);
    EXPECT_EQ(ShownPieces(), c.Pieces) << c.Y << " " << c.Zoom;
    EXPECT_EQ(Lesson().PageFlag, c.Cut);
    ComputePageHeight();
    if (c.Cut) {
      EXPECT_EQ(LessonState().PageHeight, c.Height * c.Zoom / 4 + 20) << c.Y;
    }
    ShowLessonSection(0);
    EXPECT_EQ(Lesson().PageFlag, 2);
    EXPECT_EQ(ShownPagePicturesHeight(), 500 * c.Zoom / 4);
  }
}

// A homework item's region (sentence 5's line, page y 200 to 300) takes its rows of
// the page pictures (two of 550 x 250) as its one page picture, where its sentences
// start from; whichever way the whole lesson comes back, so do all its pictures.
TEST_F(LessonSections, AHomeworkRegionShowsTheRowsOfThePagePicturesUnderIt) {
  struct Case {
    uint8_t Pages;
    int16_t LineHeight;
    int32_t Zoom;
    int Restore;  // 0 the whole lesson by item 0, 1 by section 0, 2 a section not cut from the pictures
    std::vector<std::array<int32_t, 4>> Pieces;  // number, top, source top, height
  };
  const Case cases[] = {
      {2, 100, 4, 2, {{1, 0, 200, 50}, {2, 50, 0, 50}}},
      {2, 100, 8, 1, {{1, 0, 400, 100}, {2, 100, 0, 100}}},
      {0, 100, 4, 0, {}},
      {2, 0, 4, 0, {}},  // a region of no height cuts nothing
  };
  for (const Case& c : cases) {
    Lesson().PageFlag = LessonState().LessonRecordCopy.PageFlag = c.Pages;
    UsePagePictures(2, 250, c.Zoom);
    LessonState().LessonSentenceCopies[4].LineHeight = c.LineHeight;
    ShowHomeworkSection(5);
    EXPECT_EQ(ShownPieces(), c.Pieces) << c.Zoom;
    EXPECT_EQ(Lesson().PageFlag, c.Pieces.empty() ? 0 : 1);
    EXPECT_EQ(LessonSentence(1)->PageY, 0);
    ComputePageHeight();
    if (!c.Pieces.empty()) {
      EXPECT_EQ(LessonState().PageHeight, 100 * c.Zoom / 4 + 20);
    }
    if (c.Restore == 0) ShowHomeworkSection(0);
    if (c.Restore == 1) ShowLessonSection(0);
    if (c.Restore == 2) {
      ShowLessonSection(2);
      EXPECT_TRUE(ShownPagePictures().empty());
      ShowLessonSection(0);
    }
    EXPECT_EQ(Lesson().PageFlag, c.Pages);
    EXPECT_EQ(ShownPagePicturesHeight(), c.Pages ? 500 * c.Zoom / 4 : 0);
  }
}

// Sentence 1 (page y 40) has no word box but a picture inside sentence 5's region
// (page y 200 to 300): only a hidden operation lets the picture place its sentence.
TEST_F(LessonSections, OnlyAHiddenOperationsSentenceIsPlacedInARegionByItsPicture) {
  LessonState().LessonSentenceCopies[4].LineHeight = 100;
  LessonState().LessonSentenceCopies[0].PictureTop = 200;
  LessonState().LessonSentenceCopies[0].PictureHeight = 20;
  for (uint8_t hidden : {0, 1}) {
    LessonState().SentenceExtras.Records[0].Bytes[20] = hidden;
    ShowHomeworkSection(5);
    EXPECT_EQ(LessonSectionState().ViewSentences,
              hidden ? std::vector<int32_t>({1, 5, 6, 7}) : std::vector<int32_t>({5, 6, 7}));
    ShowHomeworkSection(0);
  }
}

// The item pane has no section view: its click says a section was named and leaves
// the page whole.
TEST_F(LessonSections, AClickOnASectionOperationShowsThatSection) {
  StudyState().ShowLayers = {1, 0, 0, 0};
  LessonSentenceToWrite(1)->EnglishBoxes[0] = TWordBox{1, 4, 0, 0, 100, 20};
  uint8_t* op = LessonState().SentenceExtras.Records[0].Bytes.data();
  PokeI32(op, 4, 5);
  PokeI16(op, 2, 2);
  const int32_t whole = Lesson().SentenceCount;
  for (bool item : {true, false}) {
    SCOPED_TRACE(item ? "item" : "book");
    pagetest::TRulesScope rules(TContentRules::BookPane);
    rtl::TInstalledCopy<TItemContentState> content;
    content.ItemPane = item;
    EXPECT_EQ(HandlePageClick(10, 45), kPageClickSectionShown);
    EXPECT_EQ(Lesson().SentenceCount, item ? whole : 4);
    EXPECT_EQ(StudyState().ShownSection, item ? 0 : 2);
  }
}

// A section shown alone counts from its own top, its frame with it: a click on its line
// finds the line, not the frame of the section above it on the page.
TEST_F(LessonSections, AShownSectionsLinesAreFoundWhereTheyAreDrawn) {
  StudyState().ShowLayers = {1, 0, 0, 0};
  for (auto [section, y, height] : {std::array<int16_t, 3>{1, 0, 300}, {2, 300, 200}}) {
    uint8_t* box = LessonState().LessonSections.Records[static_cast<size_t>(section)].Bytes.data();
    PokeI16(box, 2, y);
    PokeI16(box, 4, 550);
    PokeI16(box, 6, height);
    box[25] = 1;
  }
  LessonState().LessonSentenceCopies[7].EnglishBoxes[0] = TWordBox{1, 4, 0, 0, 100, 20};  // sentence 8, page y 320
  ShowLessonSection(2);
  EXPECT_EQ(FindOperationAt(10, 25), 4);
}

// A part shown alone counts from its own top: a section folded above it on the page
// takes nothing out of it, so its line is drawn and found at its offset in the part,
// level with the part's page picture.
TEST_F(LessonSections, ASectionFoldedAboveAShownPartMovesNoneOfItsLines) {
  StudyState().ShowLayers = {1, 0, 0, 0};
  auto setBox = [](int section, int16_t y, int16_t height, int16_t type, uint8_t shown) {
    uint8_t* box = LessonState().LessonSections.Records[static_cast<size_t>(section)].Bytes.data();
    PokeI16(box, 2, y);
    PokeI16(box, 4, 550);
    PokeI16(box, 6, height);
    PokeI16(box, 8, type);
    box[14] = 1;  // cut from the page pictures
    box[25] = shown;
  };
  setBox(1, 0, 300, 2, 0);
  Lesson().PageFlag = LessonState().LessonRecordCopy.PageFlag = 1;
  UsePagePictures(1, 600, 4);
  TSentenceRecord& line = LessonState().LessonSentenceCopies[7];  // sentence 8, page y 320
  line.EnglishBoxes[0] = TWordBox{1, 4, 0, 20, 100, 20};  // page y 340 to 360
  line.LineHeight = 40;
  struct Case {
    int Section, Item;  // the part shown
    int32_t Line;       // sentence 8's number in it
  };
  for (const Case c : {Case{2, 0, 4}, Case{0, 8, 1}}) {
    // A homework region lies outside every section here: sentence 8 in none.
    setBox(2, 300, 200, 0, c.Section ? 1 : 0);
    PokeI16(LessonState().SentenceExtras.Records[7].Bytes.data(), 0, static_cast<int16_t>(c.Section));
    if (c.Section) ShowLessonSection(c.Section);
    if (c.Item) ShowHomeworkSection(c.Item);
    SCOPED_TRACE(c.Section);
    const int32_t offset = c.Section ? 40 : 20;  // of sentence 8's words from the part's top
    const TSentenceRecord& shown = *LessonSentence(c.Line);
    EXPECT_EQ(PageToScreenY(shown.PageY + shown.EnglishBoxes[0].Y, 4),
              PageToScreenY(ShownPagePictures().at(0).Top, 4) + offset);
    EXPECT_EQ(FindOperationAt(10, offset + 5), c.Line);
    EXPECT_EQ(PageYForScreenY(offset), shown.PageY + shown.EnglishBoxes[0].Y);  // where a drag lands
    ShowLessonSection(0);
  }
}

}  // namespace
}  // namespace vizu
