// The bars every panel shares. The speed bars (the voice menu's, the score bar's two
// and the homework bar's) stand for one speed: moving any of them sets the player's
// speed and takes the others along, and the drill's own speed changes (Auto speed, a
// lesson opening) move them all. The mouse wheel anywhere on the pane scrolls the
// open panel's bar.
#include <QEvent>
#include <QWheelEvent>
#include <QWidget>
#include <functional>
#include <utility>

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

// The wheel turned over the pane, once no control under the pointer took it.
class TPaneWheel : public QObject {
 public:
  TPaneWheel(QWidget* window, std::function<void(bool down)> turned)
      : QObject(window), window_(window), turned_(std::move(turned)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::Wheel) return false;
    const int dy = static_cast<QWheelEvent*>(event)->angleDelta().y();
    if (dy != 0) turned_(dy < 0);
    return dy != 0;
  }

 private:
  QWidget* window_;
  std::function<void(bool down)> turned_;
};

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

void TDrillControls::BuildWheel() {
  QWidget* window = book_.Window();
  if (!window) return;
  window->installEventFilter(
      new TPaneWheel(window, [this](bool down) { book_.Enter([&] { FormMouseWheel(down); }); }));
}

void TDrillControls::VekScrollbar_SpeedChange(int position) {
  // The study-all sequence sets its own speeds while it runs.
  const vizu::TOperationPanelState& op = vizu::OperationPanelState();
  if (op.TimedStep >= 1 && op.TimedStep <= op.TimedStepCount) return;
  book_.Drill().SetSpeed(position);
}

}  // namespace bookpane
