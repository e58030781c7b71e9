// The user lists' video column: a camera beside each user the own client holds a
// video conversation with, drawn into a narrow box at the list's right edge.
#include <QEvent>
#include <QMouseEvent>
#include <QFont>
#include <QPainter>
#include <QScrollBar>
#include <QTreeWidget>
#include <functional>

#include "classframe/ChatFrame.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

// Lays a nine pixel wide paint box over the right edge of four user lists and keeps it in step
// with their rows. BuildVideoIconColumns creates the boxes and hooks each list's viewport; a
// paint, resize or scroll of the list then schedules a repaint of its box. For three lists that
// repaint looks up each row's user id among the client's media peers and draws the camera or a
// white patch, while the Users box is filled grey. Presses on a box are handed on as presses on
// the row beside it.
constexpr int kUserIdRole = Qt::UserRole + 1;
constexpr int kIconWidth = 9, kIconHeight = 14;

// A small camera: the body and its lens to the right.
QImage MakeVideoIcon() {
  QImage icon(kIconWidth, kIconHeight, QImage::Format_RGB32);
  icon.fill(Qt::white);
  QPainter p(&icon);
  const QColor blue(40, 110, 190);
  p.fillRect(0, 4, 6, 6, blue);
  p.setPen(blue);
  p.drawLine(6, 6, 8, 4);
  p.drawLine(6, 7, 8, 9);
  p.drawLine(8, 4, 8, 9);
  return icon;
}

// The column lies over the right edge of the list's rows, as high as they are.
void PlaceColumn(const QTreeWidget& List, vcl::TPaintBox& Box) {
  // The box is a child of the list, not of its viewport, so this rectangle is in the list's
  // coordinates. A viewport at x 1, 198 wide, has right() 198, which puts the box at 190 to 198.
  const QRect v = List.viewport()->geometry();
  const QRect at(v.right() + 1 - kIconWidth, v.top(), kIconWidth, v.height());
  if (Box.geometry() != at) Box.setGeometry(at);
}

// Filters the viewport's events; it is parented to the list, as the box is, so all three go
// together.
class TIconColumnHook : public QObject {
 public:
  TIconColumnHook(QTreeWidget* List, vcl::TPaintBox* Box, std::function<void()> Draw)
      : QObject(List), list_(List), box_(Box), draw_(std::move(Draw)) {}

 protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    // The column follows the list's rows and size.
    if (Event->type() == QEvent::Paint || Event->type() == QEvent::Resize) {
      PlaceColumn(*list_, *box_);
      draw_();
    }
    // False lets the viewport go on to handle the event itself.
    return false;
  }

 private:
  QTreeWidget* list_;
  vcl::TPaintBox* box_;
  std::function<void()> draw_;
};

}  // namespace

void TFrame_Chat_Client::BuildVideoIconColumns() {
  Image_Video_Icon = MakeVideoIcon();
  struct {
    QTreeWidget* list;
    const char* name;
    void (TFrame_Chat_Client::*paint)();
  } columns[] = {
      {ListView_Friend, "PaintBox_Friend_Video_Icon", &TFrame_Chat_Client::PaintBox_Friend_Video_IconPaint},
      {ListView_Users, "PaintBox_Users_Video_Icon", &TFrame_Chat_Client::PaintBox_Users_Video_IconPaint},
      {ListView_Teachers, "PaintBox_Teachers_Video_Icon", &TFrame_Chat_Client::PaintBox_Teachers_Video_IconPaint},
      {ListView_Current, "PaintBox_Current_Video_Icon", &TFrame_Chat_Client::PaintBox_Current_Video_IconPaint},
  };
  for (auto& c : columns) {
    auto* box = new vcl::TPaintBox(c.list);
    box->setObjectName(c.name);
    PlaceColumn(*c.list, *box);
    box->Color = vcl::clWhite;
    // Copied, since the handlers outlive the local table that c refers to.
    auto paint = c.paint;
    box->OnPaint = [this, paint](QObject*) { (this->*paint)(); };
    QTreeWidget* list = c.list;
    box->OnMouseDown = [this, list](QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
      PaintBox_Users_Video_IconMouseDown(list, Button, X, Y);
    };
    std::function<void()> draw = [box] { box->update(); };
    if (c.list == ListView_Friend) draw = [this] { ListView_FriendCustomDraw(); };
    c.list->viewport()->installEventFilter(new TIconColumnHook(c.list, box, draw));
    connect(c.list->verticalScrollBar(), &QScrollBar::valueChanged, box, [box] { box->update(); });
    VideoIconBoxes.push_back(box);
  }
  // The indexes follow the order of the table above and hold only if VideoIconBoxes was empty on
  // entry.
  PaintBox_Friend_Video_Icon = VideoIconBoxes[0];
  PaintBox_Users_Video_Icon = VideoIconBoxes[1];
  PaintBox_Teachers_Video_Icon = VideoIconBoxes[2];
  PaintBox_Current_Video_Icon = VideoIconBoxes[3];
}

void TFrame_Chat_Client::ListView_FriendCustomDrawSubItem(QTreeWidget* List, vcl::TPaintBox* Box,
                                                          QTreeWidgetItem* Item) {
  // Viewport coordinates serve as the box's own, because PlaceColumn gives both the same top. A
  // hidden item has an empty rectangle.
  const QRect row = List->visualItemRect(Item);
  if (row.isEmpty()) return;
  // An item without a stored id yields 0, which counts as no user.
  const int32_t id = Item->data(0, kUserIdRole).toInt();
  QPainter& p = Box->Canvas().Painter();
  if (id != 0 && Client && Client->VideoChat.MediaPeerList.Contains(id))
    p.drawImage(0, row.top(), Image_Video_Icon);
  else
    p.fillRect(0, row.top(), kIconWidth, kIconHeight, Qt::white);
  // The row's second column is drawn in the lists' own face once its icon is.
  static const QFont listFont = [] {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(12);
    return font;
  }();
  // Setting the font makes the list paint again, which leads back here, so it is set only while it
  // differs.
  if (Item->font(1) != listFont) Item->setFont(1, listFont);
}

void TFrame_Chat_Client::PaintVideoIconColumn(QTreeWidget* List, vcl::TPaintBox* Box) {
  PlaceColumn(*List, *Box);
  if (!Client) return;
  for (int i = 0; i < List->topLevelItemCount(); ++i) ListView_FriendCustomDrawSubItem(List, Box, List->topLevelItem(i));
}

void TFrame_Chat_Client::PaintBox_Friend_Video_IconPaint() {
  PaintVideoIconColumn(ListView_Friend, PaintBox_Friend_Video_Icon);
}
void TFrame_Chat_Client::PaintBox_Teachers_Video_IconPaint() {
  PaintVideoIconColumn(ListView_Teachers, PaintBox_Teachers_Video_Icon);
}
void TFrame_Chat_Client::PaintBox_Current_Video_IconPaint() {
  PaintVideoIconColumn(ListView_Current, PaintBox_Current_Video_Icon);
}
// Paints no cameras and needs no Client: the whole column becomes one flat grey.
void TFrame_Chat_Client::PaintBox_Users_Video_IconPaint() {
  vcl::TPaintBox& box = *PaintBox_Users_Video_Icon;
  PlaceColumn(*ListView_Users, box);
  box.Canvas().Painter().fillRect(0, 0, box.width(), box.height(), QColor(242, 242, 242));
}

void TFrame_Chat_Client::ListView_FriendCustomDraw() { PaintBox_Friend_Video_Icon->update(); }

void TFrame_Chat_Client::PaintBox_Users_Video_IconMouseDown(QTreeWidget* List, Qt::MouseButton Button, int X, int Y) {
  // Only the row matters, so x is fixed at 1. Below the last row there is no item and the press is
  // dropped, leaving the selection alone.
  QTreeWidgetItem* item = List->itemAt(QPoint(1, Y));
  if (!item) return;
  List->setCurrentItem(item);
  // Turns the box's x into the viewport's: with a viewport 200 wide, x 3 becomes 194.
  ListView_UsersMouseDown(List, Button, false, QPoint(List->viewport()->width() - kIconWidth + X, Y));
  if (Button != Qt::RightButton || !Client) return;
  // The own user's row gets no such menu.
  if (item->data(0, kUserIdRole).toInt() != Client->OwnUser.UserId) PopupMenu_OtherUsersPopup(QCursor::pos());
}

}  // namespace vizu
