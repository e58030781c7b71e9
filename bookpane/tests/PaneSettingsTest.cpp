// The ways into the pane's practice settings: the voice settings menu under the mode
// strip and the recording panel's settings button, whose choosers wait over the pane
// until their buttons hide them; and the recording panel's learner wave chart, fed by
// the pane's message hub from the shared recorder on the stepped virtual card.
#include <QWidget>

#include "OperationPanel.h"
#include "PaneFormFixture.h"
#include "PaneLogin.h"
#include "PaneVoiceMenu.h"
#include "PracticeSettings.h"
#include "audio/VirtualAudio.h"
#include "book/BokInfos.h"
#include "book/LessonExtras.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "book/OperationPanel.h"
#include "book/PageView.h"
#include "foundation/VekButton.h"
#include "voice/VizuVoiceControl.h"

namespace {

using bookpane::TPaneVoiceMenu;

class PaneSettings : public bookpane_test::TPaneForm {
 protected:
  void SetUp() override {
    audio::VirtualAudio().SetStepped(true);
    TPaneForm::SetUp();
  }
  void TearDown() override {
    TPaneForm::TearDown();
    audio::VirtualAudio().SetStepped(false);
    audio::VirtualAudio().SetInputSource(nullptr);
  }
  TPaneVoiceMenu& Menu() { return Book->VoiceMenu(); }
  bookpane::TPracticeSettings& Practice() { return Book->Practice(); }
  // What the learner does once a chooser waits.
  void WhileWaiting(std::function<void()> clicks) { rtl::Services().CallAfter(std::move(clicks)); }
  // The pointer on menu line `line`, then released there.
  void Choose(int line) {
    Book->Enter([&] { Menu().PaintBox_VoiceMouseMove(3 + line * TPaneVoiceMenu::kLineHeight + 5); });
    Book->Enter([&] { Menu().PaintBox_VoiceMouseUp(); });
  }
};

TEST_F(PaneSettings, TheVoiceMenuSlidesOutItsBarsAndOpensTheChoosersItsLinesName) {
  auto* button = Book->Window()->findChild<vizu::TVekButton*>("VekButton_VoiceSet");
  ASSERT_TRUE(button);
  button->Click();
  QWidget* menu = Menu().Panel_Voice();
  ASSERT_TRUE(menu->isVisible());
  // Under the button, right edges together.
  const QPoint corner = button->mapTo(Book->Window(), QPoint(button->width(), button->height()));
  EXPECT_EQ(menu->geometry().topRight() + QPoint(1, 0), corner);

  // Hovering the level lines slides their bars out to the left, one at a time.
  Book->Enter([&] { Menu().PaintBox_VoiceMouseMove(3 + TPaneVoiceMenu::kNoiseLevel * TPaneVoiceMenu::kLineHeight); });
  EXPECT_TRUE(Menu().Panel_Noice_Control()->isVisible());
  EXPECT_FALSE(Menu().Panel_Speed_Control()->isVisible());
  EXPECT_EQ(Menu().Panel_Noice_Control()->pos(), menu->pos() + QPoint(-160, 25));
  Book->Enter([&] { Menu().PaintBox_VoiceMouseMove(3); });
  EXPECT_TRUE(Menu().Panel_Speed_Control()->isVisible());
  EXPECT_FALSE(Menu().Panel_Noice_Control()->isVisible());
  Book->Enter([&] { Menu().PaintBox_VoiceMouseMove(3 + TPaneVoiceMenu::kUpload * TPaneVoiceMenu::kLineHeight); });
  EXPECT_FALSE(Menu().Panel_Speed_Control()->isVisible());

  // Each chooser line closes the menu and waits on its chooser.
  struct Case {
    int line;
    const char* panel;
    const char* close;
  } const cases[] = {{TPaneVoiceMenu::kChooseNoise, "FACT_Panel_Noise", "FACT_VekButton_Noise"},
                     {TPaneVoiceMenu::kThresholds, "Panel_Door", "Door_VekCancel"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.panel);
    button->Click();
    bool shown = false;
    WhileWaiting([&] {
      shown = Practice().Panel(c.panel)->isVisible() && !menu->isVisible();
      Practice().Button(c.close)->Click();
    });
    Choose(c.line);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(Practice().Panel(c.panel)->isVisible());
  }

  // Logged out, the upload line brings the log-in panel.
  button->Click();
  Choose(TPaneVoiceMenu::kUpload);
  EXPECT_TRUE(Book->Login().PanelVisible());
  EXPECT_FALSE(menu->isVisible());
}

TEST_F(PaneSettings, TheRecordingPanelShowsTheTakeAsItComesInAndItsSettingsButtonOpensTheThresholds) {
  Book->Enter([&] {
    for (int32_t i = vizu::LessonState().BokInfos->Count; i >= 1; --i)
      if (vizu::IsFlagSet(vizu::LessonState().BokInfos->GetLesson(i).PageFlags, 1)) vizu::StudyState().CurLessonIndex = i;
    ASSERT_GT(vizu::StudyState().CurLessonIndex, 0);
    ASSERT_TRUE(Book->EnterCurBok_LoadFile(0));
    vizu::StudyState().StudyMode = 12;
    vizu::OperationPanelState().RecordSegment = vizu::AddRecordSegment();
  });
  bookpane::TOperationPanel& op = Book->Operation();
  Book->Enter([&] { op.PageAction(vizu::kPageClickStartRecording); });
  ASSERT_TRUE(op.Panel_Record()->isVisible());

  Book->Enter([] { vizu::VoiceState().ImmediateRecordStart = 1; });
  audio::VirtualAudio().SetInputSource(audio::MakeToneSource(220, 8000));
  op.VekButton_Record_Start()->Click();
  ASSERT_TRUE(op.LearnerChart().Chart);
  EXPECT_EQ(op.LearnerChart().Chart->BottomMax, op.Chart_Record()->width() / 80);
  auto mic = audio::VirtualAudio().LastInput();
  ASSERT_TRUE(mic);
  for (int n = 0; n < 6; ++n) {
    mic->Step(1);
    Services.Drain();
  }
  // The captured blocks reached the chart, as a loud envelope.
  Book->Enter([&] {
    std::vector<vizu::TChartPoint>* points = vizu::GetWavChartSeries(const_cast<vizu::TWavChartState&>(op.LearnerChart()));
    ASSERT_TRUE(points);
    EXPECT_GT(points->size(), 10u);
    double peak = 0;
    for (const vizu::TChartPoint& p : *points) peak = std::max(peak, p.Y);
    EXPECT_GT(peak, 10);
  });
  op.VekButton_Record_Stop()->Click();

  bool shown = false;
  WhileWaiting([&] {
    shown = Practice().Panel("Panel_Door")->isVisible();
    Practice().Button("Door_VekCancel")->Click();
  });
  Book->Enter([&] { op.Button_Record_setClick(); });
  EXPECT_TRUE(shown);
}

}  // namespace
