#pragma once
// The item page's frame: the operation page of the form, framed by four strips, with
// a viewport that carries the page at its zoomed width, a picture-skinned bar on
// each side, and the recording panel docked under it. The page is as wide as the
// item's page width at the zoom; a page narrower than the viewport stands in its
// middle, a wider one scrolls with the horizontal bar. The item's strips fold to a
// pixel when they first paint, so the page takes what little room the page's object
// gives the pane. A page taller than the viewport scrolls up and down in it without a
// bar (the item has none), by the wheel and following the answer editor.
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <vector>

#include <QWidget>

#include "foundation/VekScrollbar.h"
#include "vcl/Controls.h"

namespace bookpane {
class TBook;
struct TPageViewport;
}

namespace itempane {

class TItemFrame final : public QObject {
 public:
  explicit TItemFrame(bookpane::TBook& form);
  ~TItemFrame() override;

  // 10 while the layout runs: the resizes it makes repaint strips whose handlers lay
  // out again, and those calls return at once.
  uint8_t LayoutGuard = 0;
  // Places the viewport, the page, the bars and the recording panel's close box in
  // the frame; nothing when nothing moved.
  void SetOperationPosition();
  // The open item's page width at the zoom.
  int32_t PageWidth() const;

  // The strips' paint handlers: each folds its strip and lays out again.
  void PaintBox_Main_Op_TPaint();
  void PaintBox_Main_Op_BPaint();
  void PaintBox_Main_Op_LPaint();
  // The horizontal bar moves the page under the viewport.
  void VekScrollbar_Main_Op_Change();

  // The recording panel under the page: shown at its item height for a voice item,
  // hidden for any other.
  void ShowRecordPanel(bool shown);

  vcl::TPaintBox* PaintBox_Main_Op_T() const { return top_; }
  vcl::TPaintBox* PaintBox_Main_Op_B() const { return bottom_; }
  vcl::TPaintBox* PaintBox_Main_Op_L() const { return left_; }
  vcl::TPaintBox* PaintBox_Main_Op_R() const { return right_; }
  QWidget* Panel_Main_Op_() const { return viewport_; }
  QWidget* Panel_Main_Op__() const { return inner_; }
  QWidget* Panel_Main_Op_Paint() const { return paint_; }
  QLabel* ScoreLabel(const char* name) const;
  vizu::TVekScrollbar* VekScrollbar_Main_Op_() const { return hbar_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The strips and the recording panel docked to the panel's edges, as the form
  // aligns them.
  void AlignFrame();
  bookpane::TPageViewport Viewport() const;
  void PlaceRecordPanel();
  // The horizontal bar moved so that the editor lies within the viewport's width, and
  // the page up or down so that it lies within its height.
  void FollowEditor(QWidget& editor);
  // An item has no vertical bar: a page taller than the viewport is carried whole and
  // scrolls up and down in it by the wheel and with the editor, so every question of
  // the item can be reached whatever height the page's object gives the pane.
  void FitPageHeight();
  void ScrollPageTo(int top);
  // The height the horizontal bar needs below the page at the current zoom (0 when
  // the page fits the viewport's width).
  void Fold(vcl::TPaintBox* strip, bool width);

  bookpane::TBook& form_;
  QPointer<QWidget> panel_;
  QPointer<vcl::TPaintBox> top_, bottom_, left_, right_;
  QPointer<QWidget> viewport_, inner_, paint_;
  QPointer<vizu::TVekScrollbar> hbar_;
  std::vector<QPointer<QWidget>> editors_;  // the page's answer editors, followed into view
  int pageTop_ = 0;                          // how far the page stands above the viewport's top
  // The score labels the form keeps beside the bottom strip; the item shows no score.
  std::vector<QPointer<QLabel>> scoreLabels_;
};

}  // namespace itempane
