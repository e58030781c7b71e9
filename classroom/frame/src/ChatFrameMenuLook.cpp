// The look every menu of the frame shares, and the headers of the lobby's three
// lists: "SimSun" at 12 pixels, the caption 20 pixels in with a small check or dot
// picture before it and some room after it, and plain header sections with the caption
// 4 pixels in.
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionMenuItem>
#include <QTreeWidget>

#include "classframe/ChatFrame.h"

namespace vizu {

namespace {

constexpr int kMenuTextLeft = 20, kMenuTextRight = 12, kMenuTextTop = 2, kMarkLeft = 5, kMarkTop = 5, kMarkSize = 9;
constexpr int kHeaderTextInset = 4;

QFont FrameFont() {
  QFont f(QStringLiteral("SimSun"));
  f.setPixelSize(12);
  return f;
}

// The check and radio pictures, drawn on white, which is their see-through colour.
QImage MarkPicture(bool Radio) {
  QImage picture(kMarkSize, kMarkSize, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(Qt::black);
  if (Radio) p.drawEllipse(QRect(2, 2, 4, 4));
  else p.drawPolyline(QPolygon({QPoint(1, 4), QPoint(3, 7), QPoint(8, 1)}));
  p.end();
  // White goes see-through.
  QImage shown = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y) == qRgb(255, 255, 255)) shown.setPixel(x, y, qRgba(0, 0, 0, 0));
  return shown;
}

class TFrameMenuLook : public QProxyStyle {
 public:
  TFrameMenuLook() : check_(MarkPicture(false)), radio_(MarkPicture(true)) {}

  QSize sizeFromContents(ContentsType Type, const QStyleOption* Option, const QSize& Size,
                         const QWidget* Widget) const override {
    QSize size = QProxyStyle::sizeFromContents(Type, Option, Size, Widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(Option);
    if (Type == CT_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator)
      // Measured as it is drawn, on the menu itself, with room after the caption.
      size.setWidth(QFontMetrics(FrameFont(), Widget).horizontalAdvance(item->text.section('\t', 0, 0)) +
                    kMenuTextLeft + kMenuTextRight);
    return size;
  }

  void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                   const QWidget* Widget) const override {
    if (Element == CE_MenuItem) {
      const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(Option);
      if (item && item->menuItemType != QStyleOptionMenuItem::Separator) {
        DrawMenuItem(*item, *Painter);
        return;
      }
    }
    if (Element == CE_Header) {
      const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(Option);
      if (header) {
        DrawHeader(*header, *Painter);
        return;
      }
    }
    QProxyStyle::drawControl(Element, Option, Painter, Widget);
  }

 private:
  void DrawMenuItem(const QStyleOptionMenuItem& Item, QPainter& Painter) const {
    const bool selected = Item.state & State_Selected;
    const QRect r = Item.rect;
    Painter.save();
    Painter.fillRect(r, Item.palette.brush(selected ? QPalette::Highlight : QPalette::Window));
    if (Item.checkType != QStyleOptionMenuItem::NotCheckable && Item.checked)
      Painter.drawImage(r.left() + kMarkLeft, r.top() + kMarkTop,
                        Item.checkType == QStyleOptionMenuItem::Exclusive ? radio_ : check_);
    Painter.setFont(FrameFont());
    Painter.setPen(Item.palette.color(!(Item.state & State_Enabled) ? QPalette::Disabled : QPalette::Active,
                                      selected ? QPalette::HighlightedText : QPalette::WindowText));
    const QRect text = r.adjusted(kMenuTextLeft, kMenuTextTop, -kMenuTextRight, 0);
    Painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Item.text.section('\t', 0, 0));
    Painter.restore();
  }

  static void DrawHeader(const QStyleOptionHeader& Header, QPainter& Painter) {
    Painter.save();
    Painter.fillRect(Header.rect, Header.palette.brush(QPalette::Button));
    // The lists show their first two columns' captions only.
    if (Header.section == 0 || Header.section == 1) {
      Painter.setFont(FrameFont());
      Painter.setPen(Header.palette.color(QPalette::ButtonText));
      Painter.drawText(Header.rect.adjusted(kHeaderTextInset, kHeaderTextInset, 0, 0),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Header.text);
    }
    Painter.restore();
  }

  QImage check_, radio_;
};

// One for the program: menus and headers may outlive any one frame's teardown order.
QStyle& FrameMenuLook() {
  static auto* look = new TFrameMenuLook;
  return *look;
}

}  // namespace

void TFrame_Chat_Client::HookListHeader(QTreeWidget* List) { List->header()->setStyle(&FrameMenuLook()); }

void TFrame_Chat_Client::ApplyMenuLook() {
  for (QMenu* menu : findChildren<QMenu*>()) menu->setStyle(&FrameMenuLook());
}

}  // namespace vizu
