// The pane's ways into its practice settings: the voice settings menu's lines, the
// drill panels' settings buttons and the recording panel's, each stopping what runs
// before its chooser waits over the pane.
#include <QWidget>

#include "Book.h"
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
  practice_->ShowDoorPanel();
}

void TBook::ShowUploadPanel() {
  if (!login_->User.LoggedIn()) {
    login_->ShowPanel();
    return;
  }
  uploadPanel_->Show();
}

void TBook::ImgBackG_1MouseDown() {
  HidePopupPanels();
  uploadPanel_->VekButton_UploadexitClick();
}

}  // namespace bookpane
