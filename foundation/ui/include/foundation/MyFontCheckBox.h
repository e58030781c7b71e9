#pragma once
// A check box that paints its own label, LabelText, in SimSun 10 points with the
// GB2312 character set, after the box itself; the inherited caption stays empty.
#include <QCheckBox>
#include <string>

namespace vizu {

class TMyFontCheckBox : public QCheckBox {
 public:
  explicit TMyFontCheckBox(QWidget* parent = nullptr);

  std::string LabelText;  // GBK

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The whole control answers a click, the painted label included.
  bool hitButton(const QPoint& pos) const override;
};

}  // namespace vizu
