// The one-sentence drills on the default book's study lesson, end to end: the stepped
// virtual sound card plays the sentences, the usage log goes to a stand-in client-log
// service, and the learner answers with the mouse and the keyboard.
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <gtest/gtest.h>

#include <functional>

#include "LessonWindow.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/ScoreOverlay.h"
#include "book/DictationGap.h"
#include "book/LessonExtras.h"
#include "book/SentenceExercise.h"
#include "book/SentencePieces.h"
#include "book/TextLayout.h"
#include "book/PageViewState.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "foundation/HttpThreads.h"
#include "foundation/SystemMsg.h"
#include "foundation/VekButton.h"
#include "study/StudyRules.h"
#include "rtl/Gbk.h"
#include "testing/StandInServer.h"
#include "vcl/QtText.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/StudyCharts.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

constexpr int32_t kStudyLessonId = 101;
constexpr int32_t kPinyinSentence = 8;  // "... mother is mā.": its only dictation word is "mā"
constexpr int kPracticeCount = 0;       // the study entry's counters: practice, then one per mode

// The entry's counters are packed: read by value.
int32_t Counter(const TSentenceEntry& entry, int k) { return entry.ModeCounts[k]; }

std::string Utf8(const QLabel* label) { return label->text().toStdString(); }

class Mode345Test : public LessonWindowTest {
 protected:
  void SetUp() override {
    LessonWindowTest::SetUp();
    ProgramState().LoginAccount.UserID = 1;
    ProgramState().LoginAccount.UserName = "u1";
    ProgramState().LogServiceUrl = server.Url("");
    ResetUsageLog();
    UsageLog.SendInterval = 100000;  // nothing leaves before the test sends it
    SetDefaultUserSettings();
    UserSettings().UserVoice345 = 0;
    virtualAudio.SetInputSource(audio::MakeSilenceSource());
    const int32_t first = AddBook(defaultBook);
    for (int32_t k = first; k <= LessonState().BokInfos->Count; ++k)
      if (LessonState().BokInfos->GetLesson(k).LessonId == kStudyLessonId) lesson = k;
    ASSERT_GT(lesson, 0);
    StudyState().CurLessonIndex = lesson;
    form->EnterMode(0);
    ASSERT_EQ(StudyState().EnteredLesson, lesson);
    BindVoiceHub();
  }
  void TearDown() override {
    EXPECT_TRUE(services().RunUntil([] { return THttpThread::LiveThreads() == 0; }));
    server.Stop();
    UnbindVoiceHub();
    ProgramState().LoginAccount = {};
    ResetUsageLog();
    LessonWindowTest::TearDown();
  }

  // 50 ms of the program: each open device finishes a buffer.
  bool RunUntil(const std::function<bool()>& done, int slices = 3000) {
    for (int i = 0; i < slices && !done(); ++i) Slice();
    return done();
  }

  TSentenceEntry& Entry(int32_t n = 0) {
    return StudyRecordState().SentenceEntries[static_cast<size_t>((n ? n : StudyState().CurStudyEntry) - 1)];
  }
  uint16_t Progress() { return LessonState().BokInfos->GetStudyBlock(lesson).Points; }
  int32_t Steps(int32_t points) {
    return points * LessonProgressStep(LessonState().BokInfos->GetLesson(lesson).SentenceCount);
  }
  bool TickShown(vcl::TPaintBox* tick, QWidget* panel) { return tick->isVisibleTo(panel); }

  // The played sentence's replay has ended and Timer4 waits; the next sentence comes
  // 4 s later, not a moment sooner.
  void NextSentenceAfterFourSeconds(QLabel* hint, const std::string& answered, const std::string& asking) {
    // The clock goes on by the millisecond, so the wait is timed from the replay's end.
    bool armed = false;
    for (int slice = 0; slice < 3000 && !armed; ++slice) {
      for (audio::TVirtualDevice& device : virtualAudio.Devices())
        if (!device.Closed()) device.Step(1);
      services().Drain();
      for (int ms = 0; ms < 50 && !(armed = form->Score().Timer4.Enabled()); ++ms) services().Advance(1);
    }
    ASSERT_TRUE(armed) << "the replay never ended";
    services().Advance(3999);
    services().Drain();
    EXPECT_EQ(Utf8(hint), answered);
    EXPECT_EQ(StudyState().PlayState, 1);
    services().Advance(1);
    services().Drain();
    EXPECT_EQ(Utf8(hint), asking);
    EXPECT_EQ(StudyState().PlayState, 0);
  }

  // Only sentence 8 can be dictated: the others allow a word none of them has.
  void OnlyThePinyinSentenceHasAGap() {
    auto& records = LessonState().SentenceExercises().Records;
    for (int32_t n = 1; n <= LessonState().BokInfos->GetLesson(lesson).SentenceCount; ++n)
      if (n != kPinyinSentence) SetWordMark(40, records[static_cast<size_t>(n - 1)], true);
  }

  void Key(const QString& text, int key = 0) {
    QKeyEvent press(QEvent::KeyPress, key ? key : Qt::Key_A, Qt::NoModifier, text);
    if (!QCoreApplication::sendEvent(form->Drills().EditFill_4, &press)) form->Drills().EditFill_4->insert(text);
    QKeyEvent release(QEvent::KeyRelease, key ? key : Qt::Key_A, Qt::NoModifier, text);
    QCoreApplication::sendEvent(form->Drills().EditFill_4, &release);
  }
  void Type(const std::string& utf8) {
    for (QChar c : QString::fromStdString(utf8)) Key(QString(c));
  }

  standin::TStandInServer server;
  int32_t lesson = 0;
};

// ---- mode 3 ----

TEST_F(Mode345Test, IdentifyingCountsOnlyTheClickOnThePlayedSentenceAndLogsItsResult) {
  form->Lesson().VekButton_3_T->Click();
  auto& s = StudyState();
  ASSERT_EQ(s.StudyMode, 3);
  EXPECT_EQ(Utf8(form->Drills().LblHint_3), "请点击“开始”按钮开始听辨句子。");
  EXPECT_EQ(s.ShowLayers[0] + s.ShowLayers[1], 1);  // one language at a time
  form->Drills().ImgStart_3Click();
  EXPECT_EQ(Utf8(form->Drills().LblHint_3), "请在下面字幕上点选您所听到的句子");
  ASSERT_EQ(s.PlayState, 0);
  const int32_t played = s.CurStudyEntry;
  const int layer = s.ShowLayers[1] ? 2 : 1;
  auto clickOn = [&](int32_t sentence) {
    const TSentenceEntry& e = Entry(sentence);
    const TTextItem* it = TextItem(layer, layer == 1 ? e.FirstItem1 : e.FirstItem2);
    ASSERT_NE(it, nullptr);
    form->Drills().PbDisplay_3MouseDown(Qt::LeftButton, (it->Left + it->Right) / 2,
                               (it->Top + it->Bottom) / 2 - s.LayerScrollY[static_cast<size_t>(layer - 1)]);
  };
  const TSentenceEntry before = Entry(played);
  const uint16_t progress = Progress();

  // A wrong sentence: replayed, still waiting, logged once with 0.
  for (int i = 0; i < 3; ++i) Slice();
  clickOn(played == 1 ? 2 : 1);
  EXPECT_EQ(s.PlayState, 0);
  EXPECT_EQ(Utf8(form->Drills().LblHint_3), "请在下面字幕上点选您所听到的句子");
  EXPECT_FALSE(TickShown(form->PaintBox_Right_3, form->Panel_3));
  EXPECT_EQ(UsageLog.ScoreCount, 1);
  EXPECT_EQ(UsageLog.ScoreSum, 0);
  // The sentence that was played shows in red.
  const QImage shown = form->Drills().PbDisplay_3->Image();
  bool red = false;
  for (int y = 0; y < shown.height() && !red; ++y)
    for (int x = 0; x < shown.width() && !red; ++x) red = shown.pixel(x, y) == qRgb(0xDF, 0x2F, 0x2F);
  EXPECT_TRUE(red);
  services().Advance(200);
  EXPECT_EQ(form3->Player->StartPos(), s.PlayRangeStart);

  // The played one: counted once, logged 1 then 0.
  clickOn(played);
  EXPECT_EQ(Utf8(form->Drills().LblHint_3), "正确");
  EXPECT_TRUE(TickShown(form->PaintBox_Right_3, form->Panel_3));
  EXPECT_EQ(s.PlayState, 1);
  EXPECT_EQ(Counter(Entry(played), kPracticeCount), Counter(before, kPracticeCount) + 1);
  EXPECT_EQ(Counter(Entry(played), 3), Counter(before, 3) + 1);
  EXPECT_EQ(Progress(), progress + Steps(layer == 2 ? 4 : 2));  // picked in the Chinese text: 4
  EXPECT_EQ(UsageLog.ScoreCount, 3);
  EXPECT_EQ(UsageLog.ScoreSum, 1);
  clickOn(played);  // answered: nothing more counts
  EXPECT_EQ(Counter(Entry(played), 3), Counter(before, 3) + 1);

  NextSentenceAfterFourSeconds(form->Drills().LblHint_3, "正确", "请在下面字幕上点选您所听到的句子");
  EXPECT_FALSE(TickShown(form->PaintBox_Right_3, form->Panel_3));

  // The log reaches the client-log service with the drill's three scored clicks.
  SendUsageLog();
  ASSERT_TRUE(services().RunUntil([] { return THttpThread::LiveThreads() == 0; }));
  ASSERT_TRUE(server.WaitForRequests(1));
  const standin::TRequest sent = server.Requests().back();
  EXPECT_EQ(sent.Path, "/set/");
  EXPECT_NE(sent.Query.find("UserID=1&BookID="), std::string::npos);
  EXPECT_NE(sent.Query.find("&LessonID=101&Action=3_"), std::string::npos) << sent.Query;
  EXPECT_NE(sent.Query.find("_3_1"), std::string::npos) << sent.Query;
}

// ---- mode 4 ----

TEST_F(Mode345Test, DictationTakesPinyinWithToneDigitsAndCountsAnAnswerOnce) {
  OnlyThePinyinSentenceHasAGap();
  form->Lesson().VekButton_4_T->Click();
  auto& s = StudyState();
  ASSERT_EQ(s.StudyMode, 4);
  EXPECT_EQ(Utf8(form->Drills().LblHint_4), "请点击“开始”按钮开始听写填空。");
  const struct {
    const char* typed;      // keys; "\r" is Enter
    int caret;              // where the caret stands before the last key; -1 at the end
    bool chineseShown;
    const char* hint;
    int32_t points;         // progress steps a right answer brings
  } cases[] = {
      {"ma1", -1, true, "正确", 2},   {"MA1", -1, false, "正确", 4}, {"ma2", -1, true, "错误", 0},
      {"mā", -1, true, "正确", 2},    // an input method hands the marked word over whole
      {"ma\r", 1, true, "错误", 0},   // Enter checks "m a" at once
      {"ma1\r", -1, true, "正确", 2}, // the third key already checked it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    s.ShowLayers[1] = c.chineseShown;
    form->Drills().ImgStart_4Click();
    ASSERT_EQ(s.CurStudyEntry, kPinyinSentence);  // the other sentences have no word to leave out
    ASSERT_EQ(s.GapWord, rtl::Gbk("mā"));
    form->Drills().PbDisplay_4Paint();
    EXPECT_TRUE(form->Drills().EditFill_4->isVisibleTo(form->Drills().PbDisplay_4));
    EXPECT_EQ(form->Drills().EditFill_4->maxLength(), 3);  // the word's bytes: "ma1" fits
    EXPECT_EQ(Utf8(form->Drills().LblHint_4), "请在空白处填写所缺的单词");
    const TSentenceEntry before = Entry();
    const uint16_t progress = Progress();
    const std::string typed = c.typed;
    if (typed == "mā") {
      form->Drills().EditFill_4->setText(QString::fromUtf8("mā"));
      Key(QString(), Qt::Key_V);
    } else {
      const std::string last = typed.substr(typed.size() - 1);
      Type(typed.substr(0, typed.size() - 1));
      if (c.caret >= 0) form->Drills().EditFill_4->setCursorPosition(c.caret);
      if (last == "\r") Key(QStringLiteral("\r"), Qt::Key_Return);
      else Key(QString::fromStdString(last));
    }
    EXPECT_EQ(Utf8(form->Drills().LblHint_4), c.hint);
    EXPECT_EQ(form->Drills().EditFill_4->text(), QString::fromUtf8("mā"));  // the word is shown either way
    EXPECT_EQ(s.PlayState, 1);
    const int right = c.points > 0 ? 1 : 0;
    EXPECT_EQ(TickShown(form->PaintBox_Right_4, form->Panel_4), right == 1);
    EXPECT_EQ(Counter(Entry(), 4), Counter(before, 4) + right);
    EXPECT_EQ(Counter(Entry(), kPracticeCount), Counter(before, kPracticeCount) + right);
    EXPECT_EQ(Progress(), progress + Steps(c.points));
    // More keys and key-ups after the answer change nothing.
    form->Drills().EditFill_4->clear();
    Type("ma1");
    EXPECT_EQ(Counter(Entry(), 4), Counter(before, 4) + right);
  }

  // After the replay the next sentence comes by itself.
  NextSentenceAfterFourSeconds(form->Drills().LblHint_4, "正确", "请在空白处填写所缺的单词");
  EXPECT_TRUE(form->Drills().EditFill_4->text().isEmpty());
}

// The gap's edit box shows its whole word, the caret after it: what the edit adds
// around its text does not cut the word.
TEST_F(Mode345Test, TheGapEditShowsItsWholeWord) {
  form->show();
  form->Lesson().VekButton_4_T->Click();
  ASSERT_EQ(StudyState().StudyMode, 4);
  for (int sentence = 0; sentence < 3; ++sentence) {
    form->Drills().ImgStart_4Click();
    form->Drills().PbDisplay_4Paint();
    QLineEdit& edit = *form->Drills().EditFill_4;
    const QString word = vcl::ToQString(StudyState().GapWord);
    SCOPED_TRACE(word.toStdString());
    edit.setText(word);
    edit.setCursorPosition(static_cast<int>(word.size()));
    // The ink's breadth: in the edit, and of the word written whole in the edit's font.
    auto inkWidth = [](const QImage& image) {
      int left = image.width(), right = -1;
      for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 0; x < image.width(); ++x)
          if (qGray(image.pixel(x, y)) < 140) {
            left = std::min(left, x);
            right = std::max(right, x);
          }
      return right - left + 1;
    };
    QImage whole(edit.width() * 2, edit.height(), QImage::Format_RGB32);
    whole.fill(Qt::white);
    {
      QPainter p(&whole);
      p.setFont(edit.font());
      p.setPen(edit.palette().color(QPalette::Text));
      p.drawText(whole.rect(), Qt::AlignCenter, word);
    }
    // Smoothed edges may fall a pixel either way; a cut word loses a letter's part.
    EXPECT_GE(inkWidth(edit.grab().toImage()), inkWidth(whole) - 1);
  }
}

TEST_F(Mode345Test, DictationOfAPlainUTakesDoubleV) {
  form->Lesson().VekButton_4_T->Click();
  auto& s = StudyState();
  form->Drills().ImgStart_4Click();
  // The sentence a lesson of Chinese words would give.
  s.CurSentenceTexts[0] = rtl::Gbk("Green is lü.");
  s.GapPos = 10;
  s.GapWord = rtl::Gbk("lü");
  form->Drills().PbDisplay_4Paint();
  Type("lvv");
  EXPECT_EQ(Utf8(form->Drills().LblHint_4), "正确");
}

TEST_F(Mode345Test, DictationSkipsASentenceThatAllowsNoWord) {
  OnlyThePinyinSentenceHasAGap();
  form->Lesson().VekButton_4_T->Click();
  for (int i = 0; i < 12; ++i) {
    form->Drills().ImgStart_4Click();
    ASSERT_EQ(StudyState().CurStudyEntry, kPinyinSentence);
    EXPECT_FALSE(StudyState().GapWord.empty());
  }
}

// ---- mode 5 ----

TEST_F(Mode345Test, OrderingCountsTheDragThatPutsThePiecesInOrderOnce) {
  form->Lesson().VekButton_5_T->Click();
  auto& s = StudyState();
  ASSERT_EQ(s.StudyMode, 5);
  EXPECT_EQ(Utf8(form->Drills().LblHint_5), "请点击“开始”按钮开始拼句练习。");
  form->Drills().ImgStart_5Click();
  EXPECT_EQ(Utf8(form->Drills().LblHint_5), "请按句子的正确顺序排列下面的单词(用鼠标把各单词拖到正确位置)。");
  ASSERT_TRUE(form->Drills().PbDisplay_5->isEnabled());
  // The sentence in pieces, the last word first: "know." "I " "don't ".
  s.CurSentenceTexts[0] = "I don't know.";
  ChooseDictationGap(s.GapPos, s.CurSentenceTexts[0], s.GapWord);
  ASSERT_EQ(s.PieceCount, 3);
  s.SentencePieces[0].First = 9, s.SentencePieces[0].Length = 5;
  s.SentencePieces[1].First = 1, s.SentencePieces[1].Length = 2;
  s.SentencePieces[2].First = 3, s.SentencePieces[2].Length = 6;
  const TSentenceEntry before = Entry();
  const uint16_t progress = Progress();
  s.ShowLayers[1] = 0;  // the Chinese line hidden: 4 steps
  form->Drills().PbDisplay_5Paint();
  EXPECT_EQ(Counter(Entry(), 5), Counter(before, 5));

  // "know." dragged behind the last piece.
  const TSentencePiece know = s.SentencePieces[0], last = s.SentencePieces[2];
  form->Drills().PbDisplay_5MouseDown(Qt::LeftButton, (know.Left + know.Right) / 2, (know.Top + know.Bottom) / 2);
  EXPECT_TRUE(form->Drills().LblWord_5->isVisibleTo(form->Panel_5));
  EXPECT_EQ(form->Drills().LblWord_5->text(), QStringLiteral("know."));
  form->Drills().PbDisplay_5MouseMove(last.Right + 3, (last.Top + last.Bottom) / 2);
  EXPECT_EQ(s.PieceDropIndex, 4);
  form->Drills().PbDisplay_5MouseUp(Qt::LeftButton, last.Right + 3, (last.Top + last.Bottom) / 2);
  EXPECT_FALSE(form->Drills().LblWord_5->isVisibleTo(form->Panel_5));
  form->Drills().PbDisplay_5Paint();
  EXPECT_EQ(Utf8(form->Drills().LblHint_5), "正确");
  EXPECT_TRUE(TickShown(form->PaintBox_Right_5, form->Panel_5));
  EXPECT_FALSE(form->Drills().PbDisplay_5->isEnabled());
  EXPECT_EQ(s.PlayState, 1);
  EXPECT_EQ(Counter(Entry(), 5), Counter(before, 5) + 1);
  EXPECT_EQ(Counter(Entry(), kPracticeCount), Counter(before, kPracticeCount) + 1);
  EXPECT_EQ(Progress(), progress + Steps(4));
  // The ordered sentence painted again counts nothing more.
  form->Drills().PbDisplay_5Paint();
  EXPECT_EQ(Counter(Entry(), 5), Counter(before, 5) + 1);

  NextSentenceAfterFourSeconds(form->Drills().LblHint_5, "正确",
                               "请按句子的正确顺序排列下面的单词(用鼠标把各单词拖到正确位置)。");
  EXPECT_TRUE(form->Drills().PbDisplay_5->isEnabled());
}

// ---- what the three share ----

TEST_F(Mode345Test, AModeNoSentenceOffersIsNotEntered) {
  // The lesson drills identification (its summary, taken as loaded), but none of its
  // sentences does any more.
  ASSERT_TRUE(LessonState().ExerciseSummary()[1]);
  for (TSentenceExercise& record : LessonState().SentenceExercises().Records) record.Bytes[1 + 2] = 0;
  const uint8_t before = StudyState().StudyMode;
  form->Lesson().VekButton_3_T->Click();
  EXPECT_EQ(StudyState().StudyMode, before);
  form->Lesson().VekButton_4_T->Click();
  EXPECT_EQ(StudyState().StudyMode, 4);
}

// The drills' learner charts zoom with their own images, as mode 2's do; a chart
// without its images bound would leave them shown over an empty chart and deaf to clicks.
TEST_F(Mode345Test, TheLearnerChartZoomsWithItsOwnImages) {
  form->Lesson().VekButton_4_T->Click();
  ASSERT_EQ(StudyState().StudyMode, 4);
  enum { kResetUp = 1, kZoomInUp = 5 };
  vcl::TImage* zoomIn = form->Charts().LearnerZoomImage(4, kZoomInUp);
  vcl::TImage* reset = form->Charts().LearnerZoomImage(4, kResetUp);
  EXPECT_EQ(zoomIn->objectName(), "ImgZoomInU_4");
  EXPECT_FALSE(zoomIn->Visible());  // an empty chart offers no zoom

  TWavChartState& learner = PageViewState().WavCharts[1];
  ASSERT_EQ(learner.Chart, &form->Drills().WavChart_4->View);
  *GetWavChartSeries(learner) = {{0, 0}, {2, 0}};  // two seconds of the learner's voice
  UpdateWavChartButtons(learner);
  ASSERT_TRUE(zoomIn->Visible());
  const double span = learner.Chart->BottomMax - learner.Chart->BottomMin;
  auto press = [](vcl::TImage* image) {
    image->OnMouseDown(image, Qt::LeftButton, Qt::NoModifier, 1, 1);
    image->OnMouseUp(image, Qt::LeftButton, Qt::NoModifier, 1, 1);
  };
  press(zoomIn);
  EXPECT_LT(learner.Chart->BottomMax - learner.Chart->BottomMin, span);
  ASSERT_TRUE(reset->Visible());
  press(reset);
  EXPECT_DOUBLE_EQ(learner.Chart->BottomMin, 0);
  EXPECT_DOUBLE_EQ(learner.Chart->BottomMax, 2);

  // Another mode's images leave the chart the learner state is not bound to alone.
  const double min = learner.Chart->BottomMin, max = learner.Chart->BottomMax;
  press(form->Charts().LearnerZoomImage(3, kZoomInUp));
  EXPECT_DOUBLE_EQ(learner.Chart->BottomMin, min);
  EXPECT_DOUBLE_EQ(learner.Chart->BottomMax, max);
}

TEST_F(Mode345Test, MovingOverTheOrderingPaneLightsEveryModeTab) {
  form->Lesson().VekButton_5_T->Click();
  ASSERT_EQ(StudyState().StudyMode, 5);
  form->Lesson().VekButton_2_T->SetActiveLight(false);
  form->Drills().PbDisplay_5->OnMouseMove(form->Drills().PbDisplay_5, Qt::NoModifier, 5, 5);
  EXPECT_TRUE(form->Lesson().VekButton_2_T->ActiveLight());
  EXPECT_TRUE(form->Lesson().VekButton_5_T->ActiveLight());
}

TEST_F(Mode345Test, StopEndsTheRunEvenWhenPressedTwice) {
  const struct {
    TVekButton* tab;
    int mode;
  } cases[] = {{form->Lesson().VekButton_3_T, 3}, {form->Lesson().VekButton_4_T, 4}, {form->Lesson().VekButton_5_T, 5}};
  for (const auto& c : cases) {
    c.tab->Click();
    ASSERT_EQ(StudyState().StudyMode, c.mode);
    form->OpBar().VekImageButton_PlayClick();
    EXPECT_TRUE(StudyState().PlayingFlag) << c.mode;
    form->OpBar().VekImageButton_StopClick();
    EXPECT_FALSE(StudyState().PlayingFlag) << c.mode;
    form->OpBar().VekImageButton_StopClick();
    EXPECT_FALSE(StudyState().PlayingFlag) << c.mode;
  }
}

}  // namespace
