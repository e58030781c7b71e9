// The pane's ways into its practice settings: the voice settings menu's lines, the
// drill panels' settings buttons and the recording panel's, each stopping what runs
// before its chooser waits over the pane.
#include <QWidget>

#include "Book.h"
#include "Drill.h"
#include "PaneChrome.h"
#include "PaneLogin.h"
#include "PaneUploadPanel.h"
#include "PaneVoiceMenu.h"
#include "PaneWebSheets.h"
#include "PracticeSettings.h"
#include "study/StudyState.h"
#include "voice/VizuVoiceControl.h"

namespace bookpane {

void TBook::HidePopupPanels() {
  if (sheets_->Panel_Dict) sheets_->Panel_Dict->hide();
  // The drills' dictionary pop-up.
  if (auto* dict = chrome_->Find<QWidget>("PanelDict")) dict->hide();
  login_->HidePanel();
  voiceMenu_->Hide();
}

void TBook::StopForSettings() {
  vizu::SetPlayState(10);
  vizu::StopRecordingPlayback();
  vizu::StopAllPlayback();
  vizu::StudyState().PlayingFlag = false;
  drill_->SetTimer2(false);
  drill_->SetTimer4(false);
  drill_->Running = 0;
  drill_->Stopped = 1;
}

void TBook::ChooseNoise(std::string& NoiseFile) { practice_->ShowNoisePanel(NoiseFile); }

int32_t TBook::ChooseRoles() { return practice_->ShowRolePanel(); }

void TBook::Vek_Set_TClick() {
  StopForSettings();
  TDrill& d = *drill_;
  vizu::TStudyState& s = vizu::StudyState();
  const uint8_t panel = s.StudyMode;
  d.SetTimer1(false);
  d.SetTimer3(false);
  // The open panel's run is put back as its stop button puts it back; the panel
  // itself stays, to be worked on once the thresholds are set.
  d.SetTimer7(false);
  d.ItemStart = -1;
  if (chrome_->FullScreenForm()) chrome_->LeaveFullScreenKeepWindow();
  s.PlayState = 9;
  // No panel is open while the thresholds are tried: the test takes go to the panel's chart.
  s.StudyMode = 0;
  d.CaptureMode = 0;
  // The learner chart is the panel's own while the thresholds are tried; the
  // restored panel feeds its chart again after.
  d.VoiceCharts[0] = &practice_->DoorChart();
  practice_->ShowDoorPanel();
  d.VoiceCharts[0] = nullptr;
  if (closed_) return;
  s.StudyMode = panel;
}

void TBook::ShowUploadPanel() {
  login_->AskAccount([this] { uploadPanel_->Show(); });
}

void TBook::ImgBackG_1MouseDown() {
  HidePopupPanels();
  uploadPanel_->VekButton_UploadexitClick();
}

}  // namespace bookpane
