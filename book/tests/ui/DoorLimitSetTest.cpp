// The recording threshold dialog, headless, on the voice engine over the stepped
// virtual sound card: it shows the stored values, offers its defaults while no trial
// runs, stores what OK closes on, and leaves the recorder with the stored values.
#include <gtest/gtest.h>

#include <QLabel>
#include <memory>

#include "BookUiApp.h"
#include "audio/VirtualAudio.h"
#include "book/DoorLimitSet.h"
#include "book/PageViewState.h"
#include "foundation/AppGlobals.h"
#include "rtl/Paths.h"
#include "vcl/Controls.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "study/StudyState.h"
#include "testing/ManualServices.h"
#include "book/WavChartBox.h"
#include "testing/TempFolder.h"
#include "voice/VizuVoiceControl.h"

using namespace vizu;

namespace {

class DoorLimitSet : public ::testing::Test {
 protected:
  void SetUp() override {
    uitest::App();
    services = std::make_unique<rtl::TManualServices>();
    virtualAudio.SetStepped(true);
    form3 = std::make_unique<TForm3>();
    InitVoiceEngine(folder.Path() + "/user.rec", "", "");
    ASSERT_TRUE(form3->Recorder->IsOpen());
    UserSettings().RecordStartLevel = 400;
    UserSettings().RecordEndSilence = 5;
    SetRecordThreshold(400, 5);
    StudyState().StudyMode = 2;
  }
  void TearDown() override {
    form3.reset();
    services.reset();
    StudyState().Reset();
    PageViewState().Reset();
  }
  std::string Shown(QLabel* label) { return label->text().toStdString(); }
  // The recorder holds what SetRecordThreshold(energy, tenths) gives it (it counts
  // silence in whole capture blocks).
  void ExpectRecorderSetTo(int32_t energy, int32_t tenths) {
    const int32_t last = form3->Recorder->RecLast();
    EXPECT_EQ(form3->Recorder->RecEnergy(), energy);
    SetRecordThreshold(energy, tenths);
    EXPECT_EQ(form3->Recorder->RecLast(), last) << tenths;
  }

  rtl::TInstalledCopy<audio::TVirtualAudio> virtualAudio;
  std::unique_ptr<rtl::TManualServices> services;
  standin::TTempFolder folder;
  std::unique_ptr<TForm3> form3;
};

TEST_F(DoorLimitSet, OkStoresTheValuesInTenthsOfASecond) {
  TSetDoorLimitDlg dlg;
  dlg.show();
  EXPECT_EQ(Shown(dlg.LabelStartDoorLimit), "400");
  EXPECT_EQ(Shown(dlg.LabelEndDoorLimit), "500");
  EXPECT_EQ(StudyState().PlayState, 9);
  EXPECT_EQ(StudyState().StudyMode, 0);

  dlg.VekDefault->Click();
  EXPECT_EQ(Shown(dlg.LabelStartDoorLimit), "500");
  EXPECT_EQ(Shown(dlg.LabelEndDoorLimit), "1000");

  dlg.VekScrollbar2->SetPosition(150);
  dlg.VekOk->Click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(UserSettings().RecordStartLevel, 500);
  EXPECT_EQ(UserSettings().RecordEndSilence, 1);
  ExpectRecorderSetTo(500, 1);
  EXPECT_EQ(StudyState().PlayState, 10);
}

// A trial take runs with the values shown; the defaults wait for it to end; Cancel
// gives the recorder the stored values back and stores nothing.
TEST_F(DoorLimitSet, CancelAfterATrialRestoresTheStoredValues) {
  TSetDoorLimitDlg dlg;
  dlg.show();
  dlg.VekScrollbar1->SetPosition(2000);
  dlg.VekScrollbar2->SetPosition(3000);
  dlg.Vek_Test->Click();
  EXPECT_TRUE(dlg.Vek_Test->State());
  EXPECT_EQ(Shown(dlg.LabelPrompt), "等待录音...");
  EXPECT_TRUE(IsRecording());
  ExpectRecorderSetTo(2000, 30);
  EXPECT_EQ(StudyState().LearnerWaveFeed, 1);
  dlg.ButtonDefaultClick();
  EXPECT_EQ(Shown(dlg.LabelStartDoorLimit), "2000");

  dlg.VekCancel->Click();
  EXPECT_FALSE(dlg.Vek_Test->State());
  EXPECT_EQ(UserSettings().RecordStartLevel, 400);
  EXPECT_EQ(UserSettings().RecordEndSilence, 5);
  ExpectRecorderSetTo(400, 5);
  EXPECT_EQ(StudyState().LearnerWaveFeed, 0);
  // The learner chart goes back to the window's.
  EXPECT_NE(PageViewState().WavCharts[1].Chart, &dlg.WavChart1_2->View);
}

// Each control the dialog shows is named and draws its faces: the value bars their
// rails and thumbs, the trial button its picture, the zoom pictures theirs. Without
// them the dialog showed its ground, and a blind click there moved a value.
TEST_F(DoorLimitSet, EveryControlItShowsIsNamedAndDrawsItsFaces) {
  const std::string root = ProgramState().AppRootPath;
  ProgramState().AppRootPath = rtl::ExecutableFolder();
  TSetDoorLimitDlg dlg;
  ProgramState().AppRootPath = root;
  dlg.show();
  int controls = 0;
  for (QWidget* child : dlg.findChildren<QWidget*>()) {
    auto* control = dynamic_cast<vcl::TGraphicControl*>(child);
    if (!control || !control->isVisible() || !control->Clickable()) continue;
    ++controls;
    const std::string name = control->objectName().toStdString();
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(control->Painted()) << name;
    EXPECT_TRUE(dlg.rect().contains(control->geometry())) << name;
  }
  EXPECT_GE(controls, 7);  // two bars, the trial, OK, default, cancel, close (the zooms wait for a take)
  EXPECT_EQ(dlg.VekScrollbar1->width(), 400);
}

}  // namespace
