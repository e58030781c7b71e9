// The speed and noise controls that every study mode shares: four speed bars that
// always show one speed, and the noise bar that sets the player's mix level.
#include <algorithm>

#include "foundation/VekScrollbar.h"
#include "mainwindow/Form1.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

TAdvancedwavPlayer* BookPlayer() { return Form3 ? Form3->Player.get() : nullptr; }

}  // namespace

void TForm1::InitCharts() {
  VekImageScrollbarSpeed = new TVekImageScrollbar(Panel_Noice_Control);
  VekImageScrollbarSpeed->setObjectName(QStringLiteral("VekImageScrollbarSpeed"));
  VekImageScrollbarSpeed->hide();
  VekImageScrollbarSpeed->SetParams(0, 6, -6);
  VekImageScrollbarSpeed->LargeChange = 1;
  VekImageScrollbarSpeed->OnChange = [this](QObject*) { VekScrollbar_SpeedChange(VekImageScrollbarSpeed->Position()); };
  struct TSpeedBar {
    TVekScrollbar* bar;
    int largeChange;
  };
  for (const TSpeedBar& s : {TSpeedBar{VekScrollbar_Speed_1, 2}, {VekScrollbar_Speed_, 1}, {VekScrollbar_Speed_Homework, 1}}) {
    TVekScrollbar* bar = s.bar;
    bar->SetParams(0, 6, -6);
    bar->SetLargeChange(s.largeChange);
    bar->OnChange = [this, bar](QObject*) { VekScrollbar_SpeedChange(bar->Position()); };
  }
  VekScrollbar_Speed_1->hide();
  VekScrollbar_Noise->SetParams(0, 9, 0);
  VekScrollbar_Noise->SetLargeChange(1);
  VekScrollbar_Noise->OnChange = [this](QObject*) { VekScrollbar_NoiseChange(); };
}

void TForm1::VekScrollbar_SpeedChange(int p) {
  // Moving the other bars raises their own changes: the first one decides.
  if (speedBarsMoving_) return;
  TAdvancedwavPlayer* player = BookPlayer();
  if (player && p >= -6 && p <= 6 && !StudyScriptRunning()) player->SetPlaySpeed(static_cast<TAWPlaySpeedType>(p + 6));
  // The player keeps its normal speed without speed marks, and the study script its
  // own: the bars show what plays, not what was asked for.
  ShowSpeedOnBars(player ? player->PlaySpeed() - 6 : 0);
}

void TForm1::ShowSpeedOnBars(int p) {
  speedBarsMoving_ = true;
  for (TVekScrollbar* bar : {VekScrollbar_Speed_1, VekScrollbar_Speed_, VekScrollbar_Speed_Homework})
    bar->SetPosition(p);
  VekImageScrollbarSpeed->SetPosition(p);
  speedBarsMoving_ = false;
}

void TForm1::VekScrollbar_NoiseChange() {
  const int v = VekScrollbar_Noise->Position();
  if (TAdvancedwavPlayer* player = BookPlayer(); player && v >= nv0 && v <= nv9)
    player->SetNoiseMixVol(static_cast<TAWNoiseVolType>(v));
}

}  // namespace vizu
