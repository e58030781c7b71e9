/*
 * Paints LabelText in a fixed font over the standard check box and takes clicks anywhere in the
 * widget.
 */
#include "foundation/MyFontCheckBox.h"

#include <QPainter>

#include "vcl/Graphics.h"

namespace vizu {

TMyFontCheckBox::TMyFontCheckBox(QWidget* parent) : QCheckBox(parent) {}

void TMyFontCheckBox::paintEvent(QPaintEvent* event) {
  QCheckBox::paintEvent(event);
  QPainter painter(this);
  vcl::TCanvas canvas(&painter);
  canvas.Brush.Style = vcl::bsClear;
  canvas.Font.Name = "SimSun";
  canvas.Font.SetSize(10);
  canvas.Font.Color = vcl::clBlack;
  canvas.Font.Charset = vcl::GB2312_CHARSET;
  canvas.TextOut(20, 1, LabelText);
}

// Qt knows nothing of the separately painted label, so the whole rectangle has to count as the
// button.
bool TMyFontCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

}  // namespace vizu
