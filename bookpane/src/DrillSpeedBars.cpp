// The speed bars: the voice menu's, the score bar's two and the homework bar's stand
// for one speed. Moving any of them sets the player's speed and takes the others
// along; the drill's own speed changes (Auto speed, a lesson opening) move them all.
#include "Book.h"
#include "Drill.h"
#include "DrillControls.h"
#include "PaneChrome.h"
#include "book/OperationPanel.h"
#include "foundation/VekScrollbar.h"

namespace bookpane {

namespace {

const char* const kSpeedBars[] = {"VekScrollbar_Speed", "VekScrollbar_Speed_", "VekScrollbar_Speed__",
                                  "VekScrollbar_Speed_Homework"};

}  // namespace

void TDrillControls::BuildSpeedBars() {
  TPaneChrome& chrome = book_.Chrome();
  for (const char* name : kSpeedBars)
    if (auto* bar = chrome.Find<vizu::TVekScrollbar>(name)) {
      // -6 slowest, 0 normal, 6 fastest, as the player's speeds 0..12.
      bar->SetParams(bar->Position(), 6, -6);
      bar->OnChange = [this, bar](QObject*) {
        if (!movingSpeedBars_) book_.Enter([&] { VekScrollbar_SpeedChange(bar->Position()); });
      };
    }
  book_.Drill().OnSpeedBars = [this](int32_t position) {
    // Setting a bar's position calls its OnChange; those are the drill's own moves.
    movingSpeedBars_ = true;
    for (const char* name : kSpeedBars)
      if (auto* bar = book_.Chrome().Find<vizu::TVekScrollbar>(name)) bar->SetPosition(position);
    movingSpeedBars_ = false;
  };
}

void TDrillControls::VekScrollbar_SpeedChange(int position) {
  // The study-all sequence sets its own speeds while it runs.
  const vizu::TOperationPanelState& op = vizu::OperationPanelState();
  if (op.TimedStep >= 1 && op.TimedStep <= op.TimedStepCount) return;
  book_.Drill().SetSpeed(position);
}

}  // namespace bookpane
