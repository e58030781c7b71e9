#pragma once
// The skinned frame of the pane's floating dictionary window: four strips around its
// page, the dictionary page's title on the top strip with a close button at its
// right end, and the window dragged by its title strip.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <string>

#include "vcl/Graphics.h"

class QWidget;

namespace vcl {
class TPaintBox;
}
namespace vizu {
class TVekButton;
}

namespace bookpane {

class TBook;
class TPaneWebSheets;

// The title as a strip `width` wide shows it: whole characters (a byte of 128 or more
// starts a two-byte one) while the text stays narrower than width - 40; the whole
// title when it all does. textWidth measures GBK text in the strip's font.
std::string ShownDictTitle(const std::string& title, int width, const std::function<int(const std::string&)>& textWidth);

class TPaneDictFrame final : public QObject {
 public:
  TPaneDictFrame(TBook& book, TPaneWebSheets& sheets);

  void PaintBox_Dict_TPaint();
  void PaintBox_Dict_LPaint();
  void PaintBox_Dict_RPaint();
  void PaintBox_Dict_BPaint();
  void Button_Dict_CloseClick();
  void PaintBox_Dict_TMouseDown(int X, int Y);
  void PaintBox_Dict_TMouseMove(int X, int Y);
  void PaintBox_Dict_TMouseUp();

  vizu::TVekButton* Button_Dict_Close() const;
  // The title the top strip showed at its last paint (GBK).
  const std::string& ShownTitle() const { return shownTitle_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Layout();

  TBook& book_;
  TPaneWebSheets& sheets_;
  QPointer<vcl::TPaintBox> left_, right_, bottom_;
  QPointer<vizu::TVekButton> close_;
  vcl::TPicture top_, leftPicture_, rightPicture_, bottomPicture_;
  QPoint DictDragOrigin;
  std::string shownTitle_;
};

}  // namespace bookpane
