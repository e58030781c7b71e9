#include <QEvent>
#include <QObject>

#include "foundation/VekButton.h"

namespace vizu {
namespace {

// Watches one button. The face is painted after every caption or font change, so
// the paint (and the resize) are where the position is brought up to date; a button
// already centred is left alone, so this never paints twice for one change. A button
// whose caption was placed by its own code (beside an icon) keeps that place.
class TCaptionCentrer : public QObject {
 public:
  explicit TCaptionCentrer(TVekButton* button) : QObject(button), button_(button) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == button_ && (event->type() == QEvent::Resize || event->type() == QEvent::Paint ||
                               event->type() == QEvent::Show))
      Centre();
    return false;
  }

  void Centre() {
    if (centring_ || placedElsewhere_ || !button_->ShowCaption()) return;
    if (button_->CaptionPositionx() != x_ || button_->CaptionPositiony() != y_) {
      placedElsewhere_ = true;
      return;
    }
    // Moving the caption repaints the face, which may resize the button (a face
    // stretched to its caption), so the place is worked out again until it holds.
    centring_ = true;
    for (int round = 0; round < 3; ++round) {
      const vcl::TSize s = button_->GetCaptionSize();
      const int x = (button_->width() - s.cx) / 2, y = (button_->height() - s.cy) / 2;
      if (x == x_ && y == y_) break;
      x_ = x;
      y_ = y;
      button_->SetCaptionPositionx(x);
      button_->SetCaptionPositiony(y);
    }
    centring_ = false;
  }

 private:
  TVekButton* button_;
  int x_ = 0, y_ = 0;  // where this last put the caption
  bool placedElsewhere_ = false;
  bool centring_ = false;
};

}  // namespace

void KeepCaptionCentred(TVekButton* button) {
  auto* centrer = new TCaptionCentrer(button);
  centrer->setObjectName(QStringLiteral("CaptionCentrer"));
  button->installEventFilter(centrer);
  // A hidden button is centred when it shows: measuring its caption takes the font's
  // glyphs, and most captioned buttons wait behind panels a learner may never open.
  if (button->isVisible()) centrer->Centre();
}

}  // namespace vizu
