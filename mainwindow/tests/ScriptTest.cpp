// The timed script of the default book's page lesson: play, wait, play, wait, play,
// record the answer to item 4, wait; then the page test is handed in. The steps tick
// on the manual clock, the plays on the stepped virtual sound card.
#include <gtest/gtest.h>

#include <set>

#include "LessonWindow.h"
#include "book/BookFile.h"
#include "book/LessonExtras.h"
#include "book/OperationPanel.h"
#include "book/PageViewState.h"
#include "foundation/VekButton.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/PageTests.h"
#include "rtl/Gbk.h"
#include "rtl/Strings.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

constexpr int32_t kPageLesson = 102;
constexpr int32_t kRecordingItem = 4;

class ScriptTest : public LessonWindowTest {
 protected:
  void SetUp() override {
    LessonWindowTest::SetUp();
    virtualAudio.SetInputSource(audio::MakeSilenceSource());
    const int32_t first = AddBook(defaultBook);
    for (int32_t k = first; k < first + 4; ++k)
      if (LessonState().BokInfos->GetLesson(k).LessonId == kPageLesson) StudyState().CurLessonIndex = k;
    form->EnterMode(0);
    ASSERT_EQ(StudyState().StudyMode, 12);
    ASSERT_EQ(TPageLesson::ScriptStepCount(), 7);
    ASSERT_TRUE(form->PageLesson().VekButton_TimeQuery->isVisibleTo(form.get()));
    BindVoiceHub();
  }
  void TearDown() override {
    UnbindVoiceHub();
    LessonWindowTest::TearDown();
  }

  int32_t Step() { return OperationPanelState().TimedStep; }
  uint8_t* StepBytes(int32_t n) { return LessonState().TmquTable.Entries[static_cast<size_t>(n - 1)].Bytes.data(); }
  int32_t Ticks(int32_t untilStep, int limit = 200) {
    int ticks = 0;
    while (Step() != untilStep && ticks < limit) {
      services().Advance(200);
      ++ticks;
    }
    return ticks;
  }
};

TEST_F(ScriptTest, TheRemainingSecondsCountDownToNothing) {
  struct TCase {
    int32_t duration;
    int64_t elapsed;
    const char* shown;
  };
  for (const TCase& c : {TCase{3000, 0, "2秒"}, TCase{3000, 800, "2秒"}, TCase{3000, 1000, "1秒"},
                         TCase{3000, 2800, "0秒"}, TCase{3000, 3400, "0秒"}, TCase{8000, 0, "7秒"}})
    EXPECT_EQ(TPageLesson::ScriptSecondsLeft(c.duration, c.elapsed), rtl::Gbk(c.shown)) << c.duration << " " << c.elapsed;
}

// A wait of 3000 ms: the elapsed time reaches it after 15 ticks of 200 ms, and the
// 16th tick, which looks before it adds, ends it.
TEST_F(ScriptTest, AThreeSecondWaitEndsOnTheSixteenthTick) {
  auto& op = OperationPanelState();
  op.TimedStepCount = TPageLesson::ScriptStepCount();
  op.TimedStep = 2;
  ASSERT_EQ(StepBytes(2)[2], 2);
  ASSERT_EQ(PeekI32(StepBytes(2), 3), 3000);
  form->PageLesson().Timer15.SetEnabled(true);
  EXPECT_TRUE(TPageLesson::StudyScriptRunning());
  EXPECT_EQ(Ticks(3), 16);
  EXPECT_EQ(form->PageLesson().ScriptElapsed, 0);
}

// A play step of nothing would wait for a play end that never comes: it moves on.
TEST_F(ScriptTest, APlayStepOfNothingMovesOnAtOnce) {
  PokeI32(StepBytes(1), 13, 0);
  form->PageLesson().VekButton_TimeQueryClick();
  EXPECT_EQ(Ticks(2, 5), 1);
}

// A play step brings its sentence into view, however far down the page it is.
TEST_F(ScriptTest, APlayStepScrollsToItsSentence) {
  TPagePane* pane = PageViewState().TextPanes[0];
  ASSERT_NE(pane, nullptr);
  form->PageLesson().VekButton_TimeQueryClick();
  TTextItem it;
  it.Start = PeekI32(StepBytes(1), 9);
  it.Left = 10, it.Right = 200;
  it.Top = pane->Height() + 500, it.Bottom = it.Top + 20;
  it.Text = "far";
  PageViewState().TextItems[0] = {it};
  StudyState().LayerScrollY[0] = 0;
  services().Advance(200);
  const int32_t scroll = StudyState().LayerScrollY[0];
  EXPECT_LE(scroll, it.Top);
  EXPECT_LT(it.Bottom, scroll + pane->Height());
}

// The whole script on the sound card: each play ends by the played audio, each wait
// and the recording by their time, and the finishing tick hands the page in.
TEST_F(ScriptTest, TheScriptRunsToItsEndAndHandsThePageIn) {
  form->PageLesson().VekButton_TimeQueryClick();
  EXPECT_TRUE(form->PageLesson().Timer15.Enabled());
  std::set<int32_t> seen;
  int32_t segment = 0;
  for (int i = 0; i < 4000 && form->PageLesson().Timer15.Enabled(); ++i) {
    if (Step() == 3 && !seen.count(3)) {
      form->PageTests().PlayStopped = 1;
      // The step's first tick starts its play where the play goes on from.
      for (int k = 0; k < 8 && form->PageLesson().ScriptElapsed == 0; ++k) Slice();
      EXPECT_EQ(form->PageTests().ResumePos, PeekI32(StepBytes(3), 9));
      EXPECT_EQ(form->PageTests().PlayStopped, 0);
    }
    seen.insert(Step());
    if (Step() == 6 && segment == 0 && form->PageLesson().RecordingActive) {
      // The recording panel follows the take: its stop is the one button to press.
      segment = OperationPanelState().RecordSegment;
      EXPECT_EQ(form->PageLesson().RecordingSegment, segment);
      EXPECT_EQ(form->PageLesson().RecordingItem, kRecordingItem);
      EXPECT_TRUE(form->PageLesson().VekButton_Record_Stop->isEnabled());
      EXPECT_FALSE(form->PageLesson().VekButton_Record_Start->isEnabled());
    }
    Slice();
  }
  EXPECT_FALSE(form->PageLesson().VekButton_Record_Stop->isEnabled());
  EXPECT_FALSE(form->PageLesson().Timer15.Enabled());
  EXPECT_EQ(seen, (std::set<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(Step(), 0);
  // The recording went into the segment item 4's answer names.
  EXPECT_GT(segment, 0);
  EXPECT_EQ(OperationPanelState().RecordAnswerItem, kRecordingItem);
  EXPECT_EQ(StudyRecordState().ExerciseResults[kRecordingItem - 1]->AnswerText(), std::to_string(segment));
  EXPECT_FALSE(OperationPanelState().TestEndMessage.empty());
  ASSERT_FALSE(services().Boxes.empty());
  EXPECT_EQ(services().Boxes.back().Text, OperationPanelState().TestEndMessage);
}

// Stopped with its button, the script still hands in on its next tick.
TEST_F(ScriptTest, StoppingStillHandsIn) {
  form->PageLesson().VekButton_TimeQueryClick();
  services().Advance(200);
  form->PageLesson().VekButton_TimeQueryClick();
  EXPECT_EQ(Step(), 8);
  services().Advance(200);
  EXPECT_EQ(Step(), 0);
  EXPECT_FALSE(form->PageLesson().Timer15.Enabled());
  EXPECT_FALSE(OperationPanelState().TestEndMessage.empty());
}

}  // namespace
