// The users list's caption with the own hand's buttons, and the teacher's hand-up
// popup: the first raised hand blinks in the caption, a click lists the raised hands
// with a row that clears them all.
#include <QPainter>
#include <QToolButton>

#include "classframe/ChatFrame.h"
#include "classlogic/Avatars.h"
#include "classlogic/Records.h"
#include "classui/AvatarImages.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

// Paints the users caption and runs the popup that lists raised hands. BuildHandupPopup creates
// the controls and wires their events. PaintBox_UsersPaint also lays out the controls that sit on
// the caption. A click on the blinking hand goes to PlaceHandupPopup, which sizes the popup and
// returns how many hands fit, and the popup's own paint calls it again. The Tag of
// PaintBoxHandupUserPop is the shared hover state: 0 for no row, 1 for the clearing row, and n + 1
// for hand n.
constexpr int32_t kUsersCaptionHeight = 25;
constexpr int32_t kHandupPopupWidth = 150;
constexpr vcl::TColor kHoverColour = 26367;  // orange
constexpr vcl::TColor kRowTextColour = 10789019;

QColor Colour(vcl::TColor C) { return vcl::ToQColor(C); }

}  // namespace

// Must run before BuildListCaptions, which puts PaintBox_Users into a layout and raises the hand
// controls created here.
void TFrame_Chat_Client::BuildHandupPopup() {
  PaintBox_Users = new vcl::TPaintBox(Panel_Users);
  PaintBox_Users->setObjectName("PaintBox_Users");
  PaintBox_Users->setGeometry(0, 0, Panel_Users->width(), kUsersCaptionHeight);
  PaintBox_Users->OnPaint = [this](QObject*) { PaintBox_UsersPaint(); };
  VekImageButton_HandUp = new TVekImageButton(Panel_Users);
  VekImageButton_HandUp->setObjectName("VekImageButton_HandUp");
  VekImageButton_HandUped = new TVekImageButton(Panel_Users);
  VekImageButton_HandUped->setObjectName("VekImageButton_HandUped");
  // Both buttons share one size, hint and click handler, so the click does the same whichever of
  // them is on show.
  for (TVekImageButton* b : {VekImageButton_HandUp, VekImageButton_HandUped}) {
    b->resize(20, 20);
    b->setToolTip(vcl::ToQString(GetUiText(41, rtl::Gbk("举手"))));
    b->OnClick = [this](QObject*) { VekImageButton_HandUpClick(); };
  }
  VekImageButton_HandUped->hide();
  PaintBox_HandupUsers = new vcl::TPaintBox(Panel_Users);
  PaintBox_HandupUsers->setObjectName("PaintBox_HandupUsers");
  PaintBox_HandupUsers->hide();
  PaintBox_HandupUsers->OnPaint = [this](QObject*) { PaintBox_HandupUsersPaint(); };
  PaintBox_HandupUsers->OnClick = [this](QObject*) { PaintBox_HandupUsersClick(); };

  // The popup is a child of the frame and not of Panel_Users, because Qt clips a child to its
  // parent and the list may be taller than the panel.
  PanelHandupUserPop = new QWidget(this);
  PanelHandupUserPop->setObjectName("PanelHandupUserPop");
  PanelHandupUserPop->hide();
  PaintBoxHandupUserPop = new vcl::TPaintBox(PanelHandupUserPop);
  PaintBoxHandupUserPop->setObjectName("PaintBoxHandupUserPop");
  // Without tracking, Qt reports moves only while a button is held, and the highlighted row would
  // not follow the pointer.
  PaintBoxHandupUserPop->setMouseTracking(true);
  PaintBoxHandupUserPop->OnPaint = [this](QObject*) { PaintBoxHandupUserPopPaint(); };
  PaintBoxHandupUserPop->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int, int Y) {
    PaintBoxHandupUserPopMouseMove(Y);
  };
  PaintBoxHandupUserPop->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int Y) {
    PaintBoxHandupUserPopMouseDown(Y);
  };
  // Leaving the popup, the caption, its hand button or the blinking hand closes the
  // popup unless the pointer went from one to the other.
  for (vcl::TGraphicControl* c : std::initializer_list<vcl::TGraphicControl*>{
           PaintBoxHandupUserPop, PaintBox_Users, VekImageButton_HandUp, PaintBox_HandupUsers})
    c->OnMouseLeave = [this](QObject*) { PaintBoxHandupUserPopMouseLeave(); };
}

// Positions are set during painting, so the controls follow the panel's width at the next repaint
// without a resize handler.
void TFrame_Chat_Client::PaintBox_UsersPaint() {
  const int w = Panel_Users->width(), h = PaintBox_Users->height();
  PaintBox_Users->setGeometry(0, 0, w, kUsersCaptionHeight);
  vcl::TCanvas& c = PaintBox_Users->Canvas();
  c.Brush = vcl::TBrush{vcl::RGB(216, 225, 230), vcl::bsSolid};
  // The rectangle ends at h - 1, which leaves the caption's bottom pixel row out of the fill.
  c.FillRect({0, 0, w, h - 1});
  // The gap above a button also serves as its distance from the right edge. With h 25, a 20 pixel
  // button and a panel 200 wide, top is 2, the first button lands at x 178, the second at 156 and
  // the blinking hand's box at 138.
  const int top = (h - VekImageButton_HandUp->height()) / 2;
  VekImageButton_HandUp->move(w - VekImageButton_HandUp->width() - top, top);
  VekImageButton_HandUped->move(VekImageButton_HandUp->x() - top - VekImageButton_HandUped->width(), top);
  PaintBox_HandupUsers->setGeometry(VekImageButton_HandUp->x() - 40, 0, 32, h);
  // This button is created later, in BuildListCaptions, so a paint before that finds it null.
  if (SpeedButton_GroupInfo) SpeedButton_GroupInfo->move(w - 18, (h - SpeedButton_GroupInfo->height()) / 2);
  // Without a client there is no user count to show, so the caption stays a plain bar with its
  // buttons placed.
  if (!Client) return;
  QPainter& p = c.Painter();
  QFont f(vcl::SubstituteFaceName("SimSun"));
  f.setPixelSize(13);
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(10, 8, w - 10, h - 8, Qt::AlignLeft | Qt::AlignTop,
             vcl::ToQString(GetUiText(44, rtl::Gbk("用户列表")) + "(" + std::to_string(Client->RoomUsers.Count()) + ")"));
  if (PaintBox_Serder) PaintBox_Serder->update();
}

// The first raised hand, in the blink's "on" phase.
void TFrame_Chat_Client::PaintBox_HandupUsersPaint() {
  // Cleared before any of the returns below, so the off phase, an empty hand list or an unknown
  // avatar leaves the box blank.
  vcl::ClearedCanvas(*PaintBox_HandupUsers);
  if (!Client || BlinkPhase != 1) return;
  TUserRecord first;
  if (Client->GetFirstHandUp(first) == 0) return;
  const int32_t index = AvatarIndex(first.IconId);
  if (index < 0 || index >= AvatarImages().Count()) return;
  const QImage& picture = AvatarImages().Picture(index);
  AvatarImages().Draw(PaintBox_HandupUsers->Canvas().Painter(), (PaintBox_HandupUsers->width() - picture.width()) / 2,
                      (PaintBox_HandupUsers->height() - picture.height()) / 2, index);
}

void TFrame_Chat_Client::PaintBox_HandupUsersClick() {
  // Zero means there is nothing to list, or the frame is too low for even one hand's row, so the
  // popup is not opened.
  if (PlaceHandupPopup() <= 0) return;
  // Starts with no highlighted row. It also lifts a negative Tag, under which mouse moves are
  // ignored.
  PaintBoxHandupUserPop->Tag = 0;
  PanelHandupUserPop->show();
  PanelHandupUserPop->raise();
}

// Returns the number of hands that fit, without the clearing row. The popup is hidden instead,
// with 0 returned, when there is no client, no raised hand, a hidden hand box or an own level of 7
// or lower.
int32_t TFrame_Chat_Client::PlaceHandupPopup() {
  const int32_t hands = Client ? Client->GetHandUpCount() : 0;
  if (!Client || PaintBox_HandupUsers->isHidden() || hands <= 0 || OwnLevel() <= 7) {
    PanelHandupUserPop->hide();
    return 0;
  }
  const int32_t r = HandupRowHeight();
  QWidget* parent = PanelHandupUserPop->parentWidget();
  const int32_t half = parent->height() / 2;
  // One row is held back for the clearing row, so the popup stays within half the parent's height.
  // With a parent 600 high and rows of 32, 300 / 32 - 1 gives 8. Twelve hands then show 8 rows in
  // a height of 288, while three hands need only 128.
  const int32_t rows = std::min(half / r - 1, hands);
  const int32_t height = r * (rows + 1);
  // mapTo needs an ancestor as its target. The result is in the popup parent's coordinates, which
  // setGeometry below expects.
  const QPoint topLeft = PaintBox_HandupUsers->mapTo(parent, QPoint(0, 0));
  const int32_t right = topLeft.x() + PaintBox_HandupUsers->width();
  // Above the hand when it lies in the lower half, else below it.
  const int32_t top = topLeft.y() > half ? topLeft.y() - height : topLeft.y() + PaintBox_HandupUsers->height();
  // The popup's right edge lines up with that of the blinking hand, so it grows to the left.
  PanelHandupUserPop->setGeometry(right - kHandupPopupWidth, top, kHandupPopupWidth, height);
  PaintBoxHandupUserPop->setGeometry(0, 0, kHandupPopupWidth, height);
  // A very low frame makes rows negative, for example 20 / 32 - 1 = -1, and callers then get 0.
  return std::max(0, rows);
}

void TFrame_Chat_Client::PaintBoxHandupUserPopPaint() {
  // Placing again on each paint lets the popup grow, shrink or hide as hands go up and down.
  const int32_t rows = PlaceHandupPopup();
  const int32_t r = HandupRowHeight();
  const int32_t hover = static_cast<int32_t>(PaintBoxHandupUserPop->Tag);
  vcl::TCanvas& c = PaintBoxHandupUserPop->Canvas();
  const int w = PaintBoxHandupUserPop->width(), h = PaintBoxHandupUserPop->height();
  c.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  c.FillRect({0, 0, w, h});
  // The highlight is counted from 1. With rows of 32, a hover of 3 fills 64 to 96, the row of the
  // second hand.
  if (hover > 0) {
    c.Brush = vcl::TBrush{kHoverColour, vcl::bsSolid};
    c.FillRect({0, (hover - 1) * r, w, hover * r});
  }
  QPainter& p = c.Painter();
  QFont f = p.font();
  f.setPointSize(10);
  p.setFont(f);
  auto pen = [&](int32_t Row) { p.setPen(Row + 1 == hover ? Qt::white : Colour(kRowTextColour)); };
  pen(0);
  p.drawText(8, 9, w - 8, r, Qt::AlignLeft | Qt::AlignTop, vcl::ToQString(GetUiText(42, rtl::Gbk("清空举手列表"))));
  // Row 0 is the clearing row, so row i shows hand i - 1. A hand that cannot be fetched or has no
  // picture leaves its row empty, and the rows after it keep their places.
  for (int32_t i = 1; i <= rows && Client; ++i) {
    TUserRecord u;
    if (Client->GetHandUpUser(i - 1, u) == 0) continue;
    const int32_t index = AvatarIndex(u.IconId);
    if (index < 0 || index >= AvatarImages().Count()) continue;
    AvatarImages().Draw(p, 4, i * r, index);
    pen(i);
    p.drawText(35, i * r + 9, w - 35, r, Qt::AlignLeft | Qt::AlignTop, vcl::ToQString(DisplayNameOf(u)));
  }
  p.setPen(Colour(kHoverColour));
  p.setBrush(Qt::NoBrush);
  // With a one pixel pen, drawRect covers one pixel more than the given size, so the right and
  // bottom edges need the - 1.
  p.drawRect(0, 0, w - 1, h - 1);
}

void TFrame_Chat_Client::PaintBoxHandupUserPopMouseMove(int32_t Y) {
  // A negative Tag freezes the highlight until a click on the hand or a leave sets it back to 0.
  if (PaintBoxHandupUserPop->Tag < 0) return;
  // With rows of 32, Y 70 gives 70 / 32 + 1 = 3, the second hand's row.
  PaintBoxHandupUserPop->Tag = Y / HandupRowHeight() + 1;
  PaintBoxHandupUserPop->update();
}

void TFrame_Chat_Client::PaintBoxHandupUserPopMouseLeave() {
  if (vcl::CursorInside(*PaintBox_Users) || vcl::CursorInside(*PaintBoxHandupUserPop)) return;
  PaintBoxHandupUserPop->Tag = 0;
  PanelHandupUserPop->hide();
}

}  // namespace vizu
