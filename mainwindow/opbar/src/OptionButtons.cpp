// What the operation bar does for the study panes' option buttons, and the keep-awake
// tick.
#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "mainwindow/OperationBar.h"
#include "study/StudyState.h"

namespace vizu {

namespace {

constexpr int kKeepAwakeMs = 30000;

}  // namespace

void TOperationBar::InitClassroomHandlers() {
  VekImageButton_Auto_Follow->OnClick = [this](QObject*) { VekImageButton_Auto_FollowClick(); };

  TimerActiveWindow.SetInterval(kKeepAwakeMs);
  TimerActiveWindow.SetOnTimer([this](rtl::TTimer*) { TimerActiveWindowTimer(); });
  TimerActiveWindow.SetEnabled(true);
}

// ---- the study panes' option buttons ----

// Each mode leads in its own way (its Leading entry); the others have no leading.
void TOperationBar::VekImageButton_LeadingClick() {
  const auto& leading = ModeButtons[StudyState().StudyMode].Leading;
  if (leading) leading();
}

void TOperationBar::VekImageButton_Auto_FollowClick() {
  window_.SwitchAutoFollow();
  VekImageButton_Auto_Follow->SetState(!UserSettings().AutoFollow2);
}

// ---- the window ----

void TOperationBar::TimerActiveWindowTimer() { KeepSystemAwake(); }

}  // namespace vizu
