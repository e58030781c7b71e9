/*
 * Drives the chart side of the main window: speed and noise bars, pinch and pan gestures, the
 * mouse wheel and drags on a wave chart. Most tests share a fixture that owns the form and a
 * virtual audio card, which moves only when stepped, so playing is repeatable. They set shared
 * state such as StudyState, act through the form's controls or handlers, then read back the
 * player, the bars or that state. Tests of real sound compare the bytes the card received.
 */
#include <gtest/gtest.h>

#include "LessonWindow.h"
#include "book/OperationPanel.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "foundation/Gestures.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/ReadingModes.h"
#include "mainwindow/StudyCharts.h"
#include <cstring>

#include "authoring/BookWriter.h"
#include "rtl/Streams.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

class ChartsTest : public LessonWindowTest {
 protected:
  // Keeping played bytes is switched on before the base set-up runs, so it already holds for
  // whatever that set-up does with audio; PlayRange depends on it.
  void SetUp() override {
    virtualAudio.SetKeepPlayed(true);
    LessonWindowTest::SetUp();
  }
  // A failed ASSERT_TRUE returns only from this helper; the calling test goes on and reports
  // further failures.
  void Enter(int32_t lessonIndex) {
    StudyState().CurLessonIndex = lessonIndex;
    form->EnterMode(0);
    ASSERT_TRUE(LessonIsOpen());
  }
  TAdvancedwavPlayer& Player() { return *Form3->Player; }
  std::vector<int> BarPositions() {
    return {form->Charts().VekScrollbar_Speed_1->Position(), form->Charts().VekScrollbar_Speed_->Position(),
            form->Charts().VekScrollbar_Speed_Homework->Position(), form->Charts().VekImageScrollbarSpeed->Position()};
  }
  // Plays the byte range to its end on the stepped card; what the card received.
  std::string PlayRange(int32_t from, int32_t to) {
    // The output is fetched before Play, so the player must already have one, and earlier bytes
    // are cleared so that the result covers this range alone.
    auto dev = virtualAudio.LastOutput();
    dev->ClearPlayed();
    Player().SetStartPos(from);
    Player().SetEndPos(to);
    Player().Play();
    while (dev->Step(1) == 1) services().Drain();
    // The loop drains after each step that returns 1; this covers work queued by the final step.
    services().Drain();
    return dev->Played();
  }
};

TEST_F(ChartsTest, EverySpeedBarPositionSetsItsSpeedAndAllBarsFollow) {
  Enter(AddBook(defaultBook));
  // Speeds run from 0 to 12, so position -6 is speed 0 and position 0 is speed 6. The remainder
  // picks the bar: -6, -2, 2 and 6 go to the first one, -5, -1 and 3 to the second.
  for (int p = -6; p <= 6; ++p) {
    SCOPED_TRACE(p);
    // Each bar in turn is the one the learner moves.
    switch ((p + 6) % 4) {
      case 0: form->Charts().VekScrollbar_Speed_1->SetPosition(p); break;
      case 1: form->Charts().VekScrollbar_Speed_->SetPosition(p); break;
      case 2: form->Charts().VekScrollbar_Speed_Homework->SetPosition(p); break;
      default: form->Charts().VekImageScrollbarSpeed->SetPosition(p); break;
    }
    EXPECT_EQ(Player().PlaySpeed(), p + 6);
    EXPECT_EQ(BarPositions(), std::vector<int>(4, p));
  }
}

// A player without speed marks stays at the normal speed: the bars must not show
// another one.
TEST_F(ChartsTest, ARefusedSpeedChangePutsTheBarsBackOnTheSpeedPlaying) {
  ASSERT_FALSE(Player().Opened());
  form->Charts().VekScrollbar_Speed_->SetPosition(-6);
  EXPECT_EQ(Player().PlaySpeed(), psNormal);
  EXPECT_EQ(BarPositions(), std::vector<int>(4, 0));
}

TEST_F(ChartsTest, TheStudyScriptKeepsTheSpeed) {
  Enter(AddBook(defaultBook));
  OperationPanelState().TimedStepCount = 5;
  // Step 2 of 5 means the script is still running, so the move to 3 is refused and the bars return
  // to 0.
  OperationPanelState().TimedStep = 2;
  form->Charts().VekScrollbar_Speed_->SetPosition(3);
  EXPECT_EQ(Player().PlaySpeed(), psNormal);
  EXPECT_EQ(BarPositions(), std::vector<int>(4, 0));
  OperationPanelState().TimedStep = 6;  // past its last step: the script has ended
  // The refusal left the bar at 0, so setting 3 is a real change again.
  form->Charts().VekScrollbar_Speed_->SetPosition(3);
  EXPECT_EQ(Player().PlaySpeed(), psFast2);
}

// The default book is made with the pitch periods of its speech as speed marks:
// without them no speed would change the tempo.
TEST_F(ChartsTest, TheDefaultBookPlaysSlowerAndFasterAtTheEndsOfTheSpeedBar) {
  Enter(AddBook(defaultBook));
  const TSentenceRecord& s = LessonState().LessonSentenceCopies[1];
  const int32_t from = s.Start, to = s.Start + s.Length;
  // The byte count stands for playing time: if the sentence gives 100000 bytes at normal speed,
  // the slow end must give more than 160000 and the fast end fewer than 65000.
  const double normal = static_cast<double>(PlayRange(from, to).size());
  form->Charts().VekScrollbar_Speed_->SetPosition(-6);
  const double slow = static_cast<double>(PlayRange(from, to).size());
  form->Charts().VekScrollbar_Speed_->SetPosition(6);
  const double fast = static_cast<double>(PlayRange(from, to).size());
  EXPECT_GT(slow / normal, 1.6);
  EXPECT_LT(fast / normal, 0.65);
}

TEST_F(ChartsTest, NoiseFiveMixesAQuarterOfTheNoiseIntoTheBook) {
  auto wave = [&](const std::string& name, int16_t level) {
    // A constant level makes the mixed result the same at any sample, so checking the first one is
    // enough.
    const std::vector<int16_t> samples(8192, level);
    const std::string path = folder.Path(name);
    rtl::WriteFileBytes(path, PcmWaveHeader(22050, static_cast<uint32_t>(samples.size() * 2)) +
                                  std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2));
    return path;
  };
  Player().Filename = wave("book.wav", 1000);
  Player().NoiseName = wave("noise.wav", 2000);
  Player().Open();
  ASSERT_TRUE(Player().Opened());
  form->Charts().VekScrollbar_Noise->SetPosition(5);
  EXPECT_EQ(Player().NoiseMixVol(), nv5);
  // Positions are in bytes: 8192 of them are 4096 samples, half of the file.
  const std::string played = PlayRange(0, 8192);
  ASSERT_GE(played.size(), 8192u);
  int16_t first = 0;
  std::memcpy(&first, played.data(), 2);
  // Five parts of noise in twenty: (15000 + 10000) / 20 = 1250.
  EXPECT_EQ(first, (15 * 1000 + 5 * 2000) / 20);
}

TEST(PinchZoom, AThirdOfTheGrowthWithinHalfAndTwiceTheStartAnd3To40) {
  struct TCase {
    int32_t start;
    double first, now;
    int32_t zoom;
  };
  // From 8, a doubled distance adds a third of 8, giving 10.67, cut to 10. From 4, a tenfold
  // distance would give 16 but stops at twice the start, 8. From 30 it stops at the upper limit,
  // 40. A first distance of 0 gives no ratio, so the zoom stays.
  const TCase cases[] = {{8, 100, 200, 10},  {8, 100, 100, 8},  {4, 100, 1000, 8}, {4, 100, 10, 3},
                         {4, 100, 250, 6},   {30, 100, 1000, 40}, {40, 100, 300, 40}, {12, 100, 25, 9},
                         {8, 0, 300, 8}};
  for (const TCase& c : cases)
    EXPECT_EQ(TStudyCharts::PinchZoom(c.start, c.first, c.now), c.zoom) << c.start << " " << c.first << " " << c.now;
}

TEST_F(ChartsTest, APinchZoomsThePageAndAPanScrollsTheOperationPane) {
  StudyState().PageZoom = 8;
  form->Charts().GestureBegin(10, 300);
  // The first distance serves as the base: 240 against 120 is a doubling, which takes zoom 8 to
  // 10.
  form->Charts().GestureZoom(120);
  form->Charts().GestureZoom(240);
  EXPECT_EQ(StudyState().PageZoom, 10);
  form->Charts().GestureEnd();

  StudyState().StudyMode = 12;
  form->OpBar().VekScrollbar_Operation->SetParams(20, 100, 0);
  form->OpBar().VekScrollbar_Operation->SetVisible(true);
  form->Charts().GestureBegin(10, 300);
  // Moving 120 up from the starting y of 300 takes the bar from 20 to 30, one position for every
  // 12 units.
  form->Charts().GesturePan(300 - 120);
  EXPECT_EQ(form->OpBar().VekScrollbar_Operation->Position(), 30);
  // Each wheel step is two positions: 30 to 32, then two steps up to 28.
  form->Charts().FormMouseWheelDown();
  EXPECT_EQ(form->OpBar().VekScrollbar_Operation->Position(), 32);
  form->Charts().FormMouseWheelUp();
  form->Charts().FormMouseWheelUp();
  EXPECT_EQ(form->OpBar().VekScrollbar_Operation->Position(), 28);
  StudyState().StudyMode = 2;  // no text to scroll
  form->Charts().FormMouseWheelDown();
  EXPECT_EQ(form->OpBar().VekScrollbar_Operation->Position(), 28);
}

// The gesture message reads each step through the bound gesture functions and
// closes it; with no touch device the functions give nothing and nothing moves.
TEST_F(ChartsTest, GestureStepsReachThePageOnlyThroughBoundGestureFunctions) {
  // For a zoom step the distance between the fingers travels in Arguments; the other steps leave
  // it at 0.
  auto step = [](uint32_t id, int32_t x, int32_t y, uint64_t distance = 0) {
    TGestureInfo info;
    info.ID = id;
    info.X = x;
    info.Y = y;
    info.Arguments = distance;
    return info;
  };
  const TGestureInfo pinch[] = {step(GID_BEGIN, 10, 300), step(GID_ZOOM, 10, 300, 120),
                                step(GID_ZOOM, 10, 300, 240), step(GID_END, 10, 300)};
  for (bool touch : {false, true}) {
    SCOPED_TRACE(touch);
    StudyState().PageZoom = 8;
    BindGestureFunctions(touch);
    std::vector<TGestureInfoHandle> handles;
    for (const TGestureInfo& info : pinch) {
      handles.push_back(KeepGestureInfo(info));
      form->Charts().WMGesture(info.ID, handles.back());
    }
    EXPECT_EQ(StudyState().PageZoom, touch ? 10 : 8);
    TGestureInfo left;
    // In the round with touch, 0 shows that WMGesture closed the handle; without touch the bound
    // functions return 0 anyway.
    for (TGestureInfoHandle h : handles) EXPECT_EQ(CallGetGestureInfo(h, left), 0) << "closed";
  }
  // The binding belongs to neither the form nor the fixture, so it is undone here to keep it from
  // later tests.
  UnbindGestureFunctions();
}

// A drag on a chart starts a selection and pauses the run, except while the model
// plays or auto-follow goes on by itself.
TEST_F(ChartsTest, DraggingOnAChartSelectsOnlyWhenNothingRunsByItself) {
  Enter(AddBook(defaultBook));
  form->Charts().InitStudyCharts();  // as the first activation does
  TWavChartState& model = PageViewState().WavCharts[0];
  // The size is set before the plot's edges are read below, since the press point is computed from
  // them.
  form->Reading().WavChart1_2->resize(400, 170);
  std::vector<int16_t> samples(22050, 500);
  AddWavChartSamples(model, samples.data(), static_cast<int32_t>(samples.size()), 1);
  model.Ready = 1;
  const int x = model.Chart->Plot.Left + 40, y = (model.Chart->Plot.Top + model.Chart->Plot.Bottom) / 2;
  struct TCase {
    const char* what;
    bool autoFollow, playing;
    bool selects;
  };
  const TCase cases[] = {{"auto-follow on", true, false, false},
                         {"the model playing", false, true, false},
                         {"nothing running", false, false, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    UserSettings().AutoFollow2 = c.autoFollow;
    model.Selecting = 0;
    // State 3 and a running Timer4 are restored for each case, so a change to 10 or a stopped
    // timer can come only from this press.
    StudyState().PlayState = 3;
    if (c.playing) {
      // The whole book is set to play, and the card is not stepped before the press, so the model
      // is still playing when it arrives.
      Player().SetStartPos(0);
      Player().SetEndPos(Player().DataSize());
      Player().Play();
    }
    form->Timer4.SetEnabled(true);
    form->Charts().WavChartMouseDownOn(form->Reading().WavChart1_2, Qt::LeftButton, x, y);
    EXPECT_EQ(model.Selecting, c.selects ? 1 : 0);
    EXPECT_EQ(StudyState().PlayState, c.selects ? 10 : 3);
    EXPECT_EQ(form->Timer4.Enabled(), !c.selects);
    // Stopping and draining leaves the player quiet, so that the next case does not inherit a
    // running model.
    Player().Stop();
    services().Drain();
  }
  form->Charts().WavChartMouseDownOn(form->Reading().WavChart1_2, Qt::RightButton, x, y);
  // The last case left auto-follow off; it is switched on again because the settings are reached
  // through a shared accessor.
  UserSettings().AutoFollow2 = 1;
}

}  // namespace
