// What the main window does for the study panes' option buttons, and the keep-awake
// tick.
#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "mainwindow/Form1.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
#include "study/StudyState.h"

namespace vizu {

namespace {

constexpr int kKeepAwakeMs = 30000;

}  // namespace

void TForm1::InitClassroomHandlers() {
  VekImageButton_Auto_Follow->OnClick = [this](QObject*) { VekImageButton_Auto_FollowClick(); };

  TimerActiveWindow.SetInterval(kKeepAwakeMs);
  TimerActiveWindow.SetOnTimer([this](rtl::TTimer*) { TimerActiveWindowTimer(); });
  TimerActiveWindow.SetEnabled(true);
}

// ---- the study panes' option buttons ----

void TForm1::VekImageButton_LeadingClick() {
  TStudyState& s = StudyState();
  switch (s.StudyMode) {
    case 1:
      Reading().Vek_Reading_Mode_1Click();
      Reading().ShowReadingOptions1();
      break;
    case 2:
      Reading().Vek_Reading_Mode_2Click();
      break;
    case 6:
    case 7:
    case 8:
      WholeText().Vek_Reading_ModeClick(s.StudyMode);
      break;
    case 12:
      // The operation page leads with the list's reading switch, which its play cycle reads.
      Reading().ToggleListReading(true);
      break;
    default:
      break;
  }
}

void TForm1::VekImageButton_Auto_FollowClick() {
  Reading().ImgAutoFollow_2Click();
  VekImageButton_Auto_Follow->SetState(!UserSettings().AutoFollow2);
}

// ---- the window ----

void TForm1::TimerActiveWindowTimer() { KeepSystemAwake(); }

}  // namespace vizu
