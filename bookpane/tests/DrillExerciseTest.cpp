// The exercise sheet of the default book's test lesson (101) in the pane: a
// three-choice field (2 points, model answer A), a four-choice field (3, B), a pinyin
// blank (5, "ma1") and a voice field (0). The pane is made and activated as a host
// makes it; opening the lesson brings the sheet up on panel 9. The upload and log
// services are stand-ins on this machine.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <algorithm>
#include <string>
#include <vector>

#include "PaneLessonFixture.h"
#include "PaneUploads.h"
#include "audio/Mp3Decoder.h"
#include "voice/VizuVoiceControl.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"

namespace {

using bookpane_test::kUpload;
using bookpane_test::Line;

class ExerciseSheet : public bookpane_test::TPaneLessonTest {
 protected:
  // The sheet's spoken answers, sent on their own thread, in.
  void Sent() { ASSERT_TRUE(services_.RunUntil([&] { return !book_->Uploads().Sending(); })); }
};

// Typed and chosen answers are right when they are the model answer in any letter
// case, as typed (a trailing space makes one wrong); every field's points count in
// the total, answered or not, and every field is reported to the log service.
TEST_F(ExerciseSheet, AHandInJudgesByLetterCaseNotSpacesAndReportsEveryField) {
  const std::string ma = "ma1", bigMa = "MA1";
  struct TCase {
    std::string A1, A2, A3;
    int Score;
    std::vector<int32_t> Judged;  // usage scores of the answered fields, in field order
  } cases[] = {
      {"a", "", "", 2, {1}},
      {"A ", "b", "", 3, {0, 1}},
      {"", "", bigMa, 5, {1}},
      {"C", "", ma + " ", 0, {0, 0}},
      {"", "", "", 0, {}},
  };
  Open();
  size_t reports = 0;
  // The report carries the copies handed in, which an unanswered field keeps from before.
  std::string submitted[3];
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.A1 + "|" + c.A2 + "|" + rtl::GbkToUtf8(c.A3));
    In([&] { Sheet().Vek_Start_9Click(); });
    ASSERT_EQ(Step(), 1);
    Type(1, c.A1);
    Type(2, c.A2);
    Type(3, c.A3);
    EXPECT_EQ(AnswerOf(1), c.A1);
    EXPECT_EQ(AnswerOf(3), c.A3);
    usage_.clear();
    services_.Boxes.clear();
    book_->Chrome().Find<vizu::TVekButton>("Vek_Handle_9")->Click();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"总分：10   得分：" + std::to_string(c.Score)});
    std::vector<int32_t> judged;
    for (auto [panel, score] : usage_) {
      EXPECT_EQ(panel, 9);
      judged.push_back(score);
    }
    EXPECT_EQ(judged, c.Judged);
    for (auto [k, a] : {std::pair{0, &c.A1}, std::pair{1, &c.A2}, std::pair{2, &c.A3}})
      if (!a->empty()) submitted[k] = *a;
    const std::string report = Reports(++reports).back();
    EXPECT_EQ(report, "UserID=42&BookID=0&LessonID=101&type=2" + Line(1, 2, submitted[0], "A") +
                          Line(2, 3, submitted[1], "B") + Line(3, 5, submitted[2], ma) + Line(4, 0, "", ""));
    EXPECT_EQ(Step(), 2);
  }
  // Without a spoken answer nothing is sent to the upload service.
  EXPECT_TRUE(RequestsTo(kUpload).empty());
}

// A spoken answer is not compared with a text: it books no points and its line in
// the report links the one MP3 that carried it to the upload service.
TEST_F(ExerciseSheet, ASpokenAnswerIsSentAsTheSheetsMp3AndLinkedUnjudged) {
  Open();
  In([&] { Sheet().Vek_Start_9Click(); });
  RecordVoiceAnswer();
  if (HasFatalFailure()) return;
  Type(1, "a");
  usage_.clear();
  services_.Boxes.clear();
  In([&] { Sheet().Vek_Handle_9Click(); });
  Sent();
  const std::vector<standin::TRequest> sent = RequestsTo(kUpload);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Query, "ContentType=tom.42.c9." + rtl::PercentEncode(vizu::GetCpuId()) + ".101.9");
  EXPECT_NE(sent[0].Body.find("filename=\"tom.101_9.mp3\""), std::string::npos);
  std::string mp3;
  ASSERT_TRUE(rtl::ReadFileBytes(Sheet().AnswersMp3File(), mp3));
  EXPECT_GT(mp3.size(), 1000u);
  EXPECT_NE(sent[0].Body.find(mp3), std::string::npos);
  EXPECT_EQ(usage_, (std::vector<std::pair<int32_t, int32_t>>{{9, 1}, {9, -1}}));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"总分：10   得分：2", "上传成功。"}));
  const std::string link = "<a href=\"" + Server.Url("") + "/Web/UserUpload/tom.101_9.mp3\" target=\"_blank\">" +
                           rtl::Gbk("录音") + "</a>";
  const std::string report = Reports(1).back();
  EXPECT_NE(report.find(Line(4, 0, link, "")), std::string::npos) << report;
}

// A sheet handed in while its spoken answer is still being recorded sends the answer
// as far as it was spoken: the take is ended first, and the MP3 holds it.
TEST_F(ExerciseSheet, AnAnswerStillBeingRecordedIsEndedAndSentWithTheSheet) {
  Open();
  In([&] { Sheet().Vek_Start_9Click(); });
  RecordVoiceAnswer(9, 8);
  if (HasFatalFailure()) return;
  bool recording = false;
  In([&] { recording = vizu::IsRecording(); });
  ASSERT_TRUE(recording) << "the take ended before the hand-in";
  services_.Boxes.clear();
  In([&] { Sheet().Vek_Handle_9Click(); });
  Sent();
  ASSERT_EQ(RequestsTo(kUpload).size(), 1u);
  audio::TWaveFormatEx format;
  std::string pcm;
  ASSERT_TRUE(audio::DecodeMp3File(Sheet().AnswersMp3File(), format, pcm));
  EXPECT_GT(pcm.size(), 4096u) << "the spoken answer is not in the MP3";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"总分：10   得分：0", "上传成功。"}));
}

// While the answers are being made into the MP3 a second hand-in does nothing, and
// while an upload runs it only says the channel is busy: one file, one upload.
TEST_F(ExerciseSheet, ASecondHandInWhileTheFirstOnesAnswersAreMadeOrSentDoesNothing) {
  Open();
  In([&] { Sheet().Vek_Start_9Click(); });
  RecordVoiceAnswer();
  if (HasFatalFailure()) return;
  // The learner's second click arrives while the first hand-in lets messages run.
  bool clicked = false;
  std::function<void()> second = [&] {
    if (!Sheet().Synthesising) return rtl::Services().CallAfter(second);
    clicked = true;
    book_->Chrome().Find<vizu::TVekButton>("Vek_Handle_9")->Click();
  };
  rtl::Services().CallAfter(second);
  services_.Boxes.clear();
  In([&] { Sheet().Vek_Handle_9Click(); });
  Sent();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(RequestsTo(kUpload).size(), 1u);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"总分：10   得分：0", "上传成功。"}));
  EXPECT_EQ(Reports(1).size(), 1u);

  // An upload running: the hand-in says so and leaves the sheet as it is.
  In([&] { Sheet().Vek_Start_9Click(); });
  Type(1, "A");
  services_.Boxes.clear();
  book_->Uploads().UploadBusy = true;
  In([&] { Sheet().Vek_Handle_9Click(); });
  book_->Uploads().UploadBusy = false;
  EXPECT_EQ(Boxes(), std::vector<std::string>{"上传通道占用中。"});
  EXPECT_EQ(Step(), 1);
  EXPECT_TRUE(services_.RunUntil([&] { return true; }));
  EXPECT_EQ(RequestsTo("/set/").size(), 1u);
  EXPECT_EQ(RequestsTo(kUpload).size(), 1u);
}

// A choice field takes only one of its own option letters; Enter on the last field
// goes on at the first.
TEST_F(ExerciseSheet, AChoiceFieldTakesOnlyItsLettersAndEnterWrapsToTheFirstField) {
  Open();
  In([&] { Sheet().Vek_Start_9Click(); });
  struct TCase {
    int32_t Field;
    const char* Typed;
    int Key;
    const char* Kept;
  } cases[] = {
      {1, "D", Qt::Key_D, ""},  // three options: A to C
      {1, "b", Qt::Key_B, "B"},
      {2, "D", Qt::Key_D, "D"},  // four options
      {2, "1", Qt::Key_1, ""},
      {3, "D", Qt::Key_D, "D"},  // a text field is not filtered
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Field) + " " + c.Typed);
    std::string kept;
    In([&] {
      vizu::OperationPanelState().CurAnswerItem = c.Field;
      Sheet().EditFill(9)->setText(QString::fromLatin1(c.Typed));
      Sheet().EditFill_9KeyUp(9, c.Key);
      kept = Sheet().EditFill(9)->text().toStdString();
    });
    EXPECT_EQ(kept, c.Kept);
  }
  int32_t count = 0, next = 0;
  In([&] {
    count = vizu::LessonState().ExerciseCounts.GroupCount();
    vizu::OperationPanelState().CurAnswerItem = count;
    Sheet().EditFill_9KeyDown(9, Qt::Key_Return);
    next = vizu::OperationPanelState().CurAnswerItem;
  });
  EXPECT_EQ(count, 4);
  EXPECT_EQ(next, 1);
}

// An exercise lesson opens on its sheet; a field the command asks for scrolls the
// sheet to it; a request that names no field before the last opens it where its
// first item stands, below the lesson's text on the page, never on an empty top.
TEST_F(ExerciseSheet, AnExerciseLessonOpensOnItsSheetScrolledToTheRequestedField) {
  struct TCase {
    int32_t Requested;
    bool Scrolls;
  } cases[] = {{0, false}, {2, true}, {3, true}, {4, false}, {9, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Requested);
    Open(c.Requested);
    int32_t position = -1, expected = 0;
    In([&] {
      EXPECT_EQ(vizu::StudyState().StudyMode, 9);
      EXPECT_FALSE(book_->Chrome().Find<QWidget>("Panel_9")->isHidden());
      EXPECT_FALSE(book_->Chrome().Find<QWidget>("VekButton_9_T")->isEnabled());
      EXPECT_FALSE(book_->Chrome().Find<QWidget>("VekButton_9_T")->isHidden());
      EXPECT_TRUE(book_->Chrome().Find<QWidget>("VekButton_1A_T")->isHidden());
      EXPECT_EQ(book_->Commands().RequestedItem, 0);
      position = Sheet().VekScrollbar(9)->Position();
      expected = (vizu::LessonState().ExerciseItems[0]->Top() - 12) / 12;
      if (c.Scrolls)
        expected = (vizu::LessonState().ExerciseGroups[static_cast<size_t>(c.Requested - 1)]->Top() - 40) / 12 + 3;
      expected = std::min(expected, Sheet().VekScrollbar(9)->Max());
    });
    EXPECT_EQ(position, expected);
    EXPECT_GT(position, 0);
    In([&] { book_->Vek_List_T_2Click(); });
  }
}

// Panel 10: a question's submit part hands in that question's fields alone, with no
// score shown; the panel's own hand-in sends the spoken answer under its digit 8.
TEST_F(ExerciseSheet, AQuestionHandsInItsOwnFieldsAndPanelTenSendsUnderItsDigit) {
  Open();
  book_->Chrome().Find<vizu::TVekButton>("VekButton_10_T")->Click();
  int32_t q = 0, first = 0, last = 0, x = 0, y = 0;
  In([&] {
    EXPECT_EQ(vizu::StudyState().StudyMode, 10);
    EXPECT_FALSE(book_->Chrome().Find<QWidget>("Panel_10")->isHidden());
    Sheet().Vek_Start_10Click();
    // The question that asks field 2.
    for (int32_t k = 1; k <= vizu::LessonState().ExerciseCounts.MarkCount() && q == 0; ++k) {
      const uint8_t* m = vizu::LessonState().ExerciseMarks[static_cast<size_t>(k - 1)]->Bytes.data();
      first = vizu::PeekI16(m, 8);
      last = first + vizu::PeekI16(m, 10) - 1;
      if (first <= 2 && 2 <= last) {
        q = k;
        x = vizu::PeekI16(m, 0) + Sheet().QuestionButtonWidth() / 2;
        y = vizu::PeekI16(m, 2) + 2;
      }
    }
  });
  ASSERT_GT(q, 0);
  Type(2, "b", 10);
  // Enter scrolled the sheet on to the next field.
  In([&] { y -= Sheet().ScrollOffset(10); });
  usage_.clear();
  services_.Boxes.clear();
  In([&] { Sheet().PbDisplay_10MouseDown(x, y); });
  EXPECT_EQ(Step(), 2);
  EXPECT_EQ(Sheet().QuestionCursor, q);
  EXPECT_TRUE(services_.Boxes.empty());
  EXPECT_EQ(usage_, (std::vector<std::pair<int32_t, int32_t>>{{10, 1}}));
  std::string lines;
  const std::string models[] = {"A", "B", "ma1", ""};
  const int points[] = {2, 3, 5, 0};
  for (int32_t i = first; i <= last; ++i)
    lines += Line(i, points[i - 1], i == 2 ? "b" : "", models[i - 1]);
  EXPECT_EQ(Reports(1).back(), "UserID=42&BookID=0&LessonID=101&type=2" + lines);

  In([&] { Sheet().Vek_Start_10Click(); });
  RecordVoiceAnswer(10);
  if (HasFatalFailure()) return;
  In([&] { Sheet().Vek_Handle_10Click(); });
  Sent();
  const std::vector<standin::TRequest> sent = RequestsTo(kUpload);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Query, "ContentType=tom.42.c9." + rtl::PercentEncode(vizu::GetCpuId()) + ".101.8");
  EXPECT_NE(sent[0].Body.find("filename=\"tom.101_8.mp3\""), std::string::npos);
}

}  // namespace
