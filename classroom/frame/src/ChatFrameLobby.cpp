// The lobby column's list captions: each list panel has a caption bar on top, and a
// press on a caption switches the column to that list.
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "classframe/ChatFrame.h"
#include "classui/FrameUserList.h"
#include "foundation/VekButton.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

// Stacks a caption, a list and sometimes a closing line in each list panel, and switches between
// the lists. BuildListCaptions does the stacking and wires the captions. A press on a caption
// shows one list, hides others and calls ArrangeUserPanels, which in the lobby ends in
// ArrangeLobbyLists. Which list is open is kept nowhere but in the hidden flags of the list
// widgets, and the layout code reads them back. FollowListLines then matches the separator lines
// to their lists.
constexpr int kCaptionHeight = 25;
constexpr int kHandUpHeaderHeight = 30;
constexpr vcl::TColor kCaptionColour = vcl::RGB(216, 225, 230);
constexpr vcl::TColor kSeparatorColour = 15131096;

// Gives back the panel's vertical layout, or makes one without margins on first use. The helpers
// below all go through it, so a panel's caption, list and line share one stack.
QVBoxLayout* StackOf(QWidget* Panel) {
  if (auto* stack = qobject_cast<QVBoxLayout*>(Panel->layout())) return stack;
  auto* stack = new QVBoxLayout(Panel);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  return stack;
}

// Inserted at index 0, so the caption is on top whatever the panel already holds.
vcl::TPaintBox* Caption(QWidget* Panel, const char* Name) {
  auto* box = new vcl::TPaintBox(Panel);
  box->setObjectName(Name);
  box->setFixedHeight(kCaptionHeight);
  StackOf(Panel)->insertWidget(0, box);
  return box;
}

// The stretch of 1 gives the content all the height that the fixed captions and lines leave.
void Stack(QWidget* Panel, QWidget* Content) { StackOf(Panel)->addWidget(Content, 1); }

// A one-pixel line along the bottom of a list's panel.
vcl::TPaintBox* Line(QWidget* Panel, const char* Name) {
  auto* box = new vcl::TPaintBox(Panel);
  box->setObjectName(Name);
  box->setFixedHeight(1);
  // Appended at the end, so the list must be stacked before its line is.
  StackOf(Panel)->addWidget(box);
  return box;
}

void FillCaption(vcl::TPaintBox& Box) {
  vcl::TCanvas& c = Box.Canvas();
  c.Brush = vcl::TBrush{kCaptionColour, vcl::bsSolid};
  c.FillRect({0, 0, Box.width(), Box.height()});
}

// A caption over a list that goes on below it ends in a separator line.
void FillSeparated(vcl::TPaintBox& Box) {
  FillCaption(Box);
  vcl::TCanvas& c = Box.Canvas();
  c.Brush = vcl::TBrush{kSeparatorColour, vcl::bsSolid};
  // Only the last pixel row is filled: for a box 25 high, from 24 to 25.
  c.FillRect({0, Box.height() - 1, Box.width(), Box.height()});
}

}  // namespace

// Needs the panels, the lists and the controls from BuildHandupPopup to exist. The order of the
// calls matters, because each Stack or Line adds below what is there.
void TFrame_Chat_Client::BuildListCaptions() {
  Panel_GroupList_web = new QWidget(Panel_GroupList);
  Panel_GroupList_web->setObjectName("Panel_GroupList_web");
  // The friends come first.
  Panel_GroupList_web->hide();
  PaintBox_Teacher = Caption(Panel_Teachers, "PaintBox_Teacher");
  Stack(Panel_Teachers, ListView_Teachers);
  PaintBox_Friend = Caption(Panel_Friend, "PaintBox_Friend");
  Stack(Panel_Friend, ListView_Friend);
  PaintBox_Groups = Caption(Panel_GroupList, "PaintBox_Groups");
  Stack(Panel_GroupList, Panel_GroupList_web);
  PaintBox_CurrentUsers = Caption(Panel_CurrentUser, "PaintBox_CurrentUsers");
  Stack(Panel_CurrentUser, ListView_Current);
  PaintBox_GroupUsers = Caption(Panel_Group_Users, "PaintBox_GroupUsers");
  Stack(Panel_Group_Users, Frame_UserList_GroupUsers);
  // BuildHandupPopup placed this box by hand. From here on the layout gives it its position and
  // width, and its height is fixed at the same 25.
  StackOf(Panel_Users)->insertWidget(0, PaintBox_Users);
  PaintBox_Users->setFixedHeight(kCaptionHeight);
  Stack(Panel_Users, ListView_Users);
  PaintBox_HandUp = Caption(Panel_HandUp, "PaintBox_HandUp");
  // Replaces the height that Caption has just fixed.
  PaintBox_HandUp->setFixedHeight(kHandUpHeaderHeight);
  Stack(Panel_HandUp, Frame_UserList_HandUp);
  PaintBox_Users_B = Line(Panel_Users, "PaintBox_Users_B");
  PaintBox_CurrentUsers_B = Line(Panel_CurrentUser, "PaintBox_CurrentUsers_B");
  // These controls are in no layout and lie over the caption, so they have to be above their
  // siblings to be seen and clicked.
  for (QWidget* w : {static_cast<QWidget*>(VekImageButton_HandUp), static_cast<QWidget*>(VekImageButton_HandUped),
                     static_cast<QWidget*>(PaintBox_HandupUsers)})
    w->raise();
  SpeedButton_GroupInfo = new QToolButton(Panel_Users);
  SpeedButton_GroupInfo->setObjectName("SpeedButton_GroupInfo");
  SpeedButton_GroupInfo->setAutoRaise(true);
  SpeedButton_GroupInfo->resize(16, 16);
  SpeedButton_GroupInfo->hide();
  connect(SpeedButton_GroupInfo, &QToolButton::clicked, this, [this] { SpeedButton_GroupInfoClick(); });
  SpeedButton_Users = new QToolButton(Panel_Users);
  SpeedButton_Users->setObjectName("SpeedButton_Users");
  SpeedButton_Users->setAutoRaise(true);
  SpeedButton_Users->setGeometry(2, 4, 16, 16);
  connect(SpeedButton_Users, &QToolButton::clicked, this, [this] { SpeedButton_UsersClick(); });
  // The teachers' list sits in the lobby column's own stack, by the rules of the layout.
  QVBoxLayout* column = StackOf(Panel_Left);
  // The order in this list is the order from top to bottom in the column.
  for (QWidget* w : {Panel_Webbrowser, Panel_Users_InRoom, Panel_Teachers, Panel_Friend, Panel_GroupList,
                     Panel_OtherUsers})
    column->addWidget(w);
  Stack(Panel_OtherUsers, Panel_CurrentUser);

  PaintBox_Teacher->OnPaint = [this](QObject*) { FillCaption(*PaintBox_Teacher); };
  PaintBox_Friend->OnPaint = [this](QObject*) { FillCaption(*PaintBox_Friend); };
  PaintBox_CurrentUsers->OnPaint = [this](QObject*) { FillCaption(*PaintBox_CurrentUsers); };
  PaintBox_Groups->OnPaint = [this](QObject*) { FillSeparated(*PaintBox_Groups); };
  PaintBox_GroupUsers->OnPaint = [this](QObject*) { FillSeparated(*PaintBox_GroupUsers); };
  PaintBox_HandUp->OnPaint = [this](QObject*) { PaintBox_HandUpPaint(); };
  for (vcl::TPaintBox* line : {PaintBox_Users_B, PaintBox_CurrentUsers_B})
    line->OnPaint = [this, line](QObject*) { PaintBox_Users_BPaint(*line); };
  // Wraps an action so that only the left button runs it. The returned handler owns its copy of
  // the action, which outlives this method.
  auto left = [](std::function<void()> Then) {
    return [Then = std::move(Then)](QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int, int) {
      if (Button == Qt::LeftButton) Then();
    };
  };
  PaintBox_Friend->OnMouseDown = left([this] { PaintBox_FriendMouseDown(); });
  PaintBox_Groups->OnMouseDown = left([this] { PaintBox_GroupsMouseDown(); });
  PaintBox_CurrentUsers->OnMouseDown = left([this] { PaintBox_CurrentUsersMouseDown(); });
  PaintBox_GroupUsers->OnMouseDown = left([this] { PaintBox_GroupUsersMouseDown(); });
  PaintBox_HandUp->OnMouseDown = [this](QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int) {
    if (Button == Qt::LeftButton) PaintBox_HandUpMouseDown(X, PaintBox_HandUp->width());
  };
  // Passes the button on unfiltered, since the handler makes the left button test together with
  // its own checks on the client and the room.
  PaintBox_Users->OnMouseDown = [this](QObject*, Qt::MouseButton Button, Qt::KeyboardModifiers, int, int) {
    PaintBox_UsersMouseDown(Button);
  };
}

// Only the bottom line is drawn here, and no caption colour is filled in.
void TFrame_Chat_Client::PaintBox_HandUpPaint() {
  vcl::TCanvas& c = PaintBox_HandUp->Canvas();
  c.Brush = vcl::TBrush{kSeparatorColour, vcl::bsSolid};
  c.FillRect({0, PaintBox_HandUp->height() - 1, PaintBox_HandUp->width(), PaintBox_HandUp->height()});
}

void TFrame_Chat_Client::PaintBox_Users_BPaint(vcl::TPaintBox& Box) {
  vcl::TCanvas& c = Box.Canvas();
  c.Brush = vcl::TBrush{kSeparatorColour, vcl::bsSolid};
  c.FillRect({0, 0, Box.width(), Box.height()});
}

// Uses isHidden rather than isVisible, so that a list in a hidden panel still counts as open.
void TFrame_Chat_Client::FollowListLines() {
  PaintBox_Users_B->setVisible(!ListView_Users->isHidden());
  PaintBox_CurrentUsers_B->setVisible(!ListView_Current->isHidden());
}

// With the friends open and the group page closed, ArrangeLobbyLists gives the stretch to the
// friends panel.
void TFrame_Chat_Client::PaintBox_FriendMouseDown() {
  ListView_Friend->show();
  ListView_Current->hide();
  Panel_GroupList_web->hide();
  ArrangeUserPanels();
}

// The mirror of the friends press: the open group page makes Panel_GroupList the stretching panel.
void TFrame_Chat_Client::PaintBox_GroupsMouseDown() {
  Panel_GroupList_web->show();
  ListView_Current->hide();
  ListView_Friend->hide();
  ArrangeUserPanels();
}

void TFrame_Chat_Client::PaintBox_CurrentUsersMouseDown() {
  ListView_Current->show();
  for (QWidget* w : {static_cast<QWidget*>(ListView_Users), static_cast<QWidget*>(ListView_Friend), Panel_GroupList_web,
                     static_cast<QWidget*>(Frame_UserList_GroupUsers)})
    w->hide();
  ArrangeUserPanels();
  // Has to come after ArrangeUserPanels, whose room branch hides PaintBox_Users_B whatever its
  // list is doing.
  FollowListLines();
}

void TFrame_Chat_Client::PaintBox_UsersMouseDown(Qt::MouseButton Button) {
  // Users are listed only during a room session, so without one a press changes nothing.
  if (!Client || !Client->RoomSession || Button != Qt::LeftButton) return;
  ListView_Users->show();
  for (QWidget* w : {static_cast<QWidget*>(Frame_UserList_GroupUsers), static_cast<QWidget*>(ListView_Current),
                     static_cast<QWidget*>(Frame_UserList_HandUp)})
    w->hide();
  ArrangeUserPanels();
  FollowListLines();
}

void TFrame_Chat_Client::PaintBox_GroupUsersMouseDown() {
  Frame_UserList_GroupUsers->show();
  for (QWidget* w : {static_cast<QWidget*>(ListView_Users), static_cast<QWidget*>(ListView_Current),
                     static_cast<QWidget*>(Frame_UserList_HandUp)})
    w->hide();
  ArrangeUserPanels();
  FollowListLines();
}

void TFrame_Chat_Client::SpeedButton_UsersClick() {
  // Folds the list away or opens it again. The panel and its caption stay, and only the line goes
  // with the list.
  ListView_Users->setVisible(ListView_Users->isHidden());
  FollowListLines();
}

// The room menu opens at the button's lower-left corner.
void TFrame_Chat_Client::SpeedButton_GroupInfoClick() {
  PopupMenu_Group->popup(SpeedButton_GroupInfo->mapToGlobal(QPoint(0, SpeedButton_GroupInfo->height())));
}

// The lobby's lists: the friends or the group pages share the column with the
// teachers, who take it whole when neither is there.
void TFrame_Chat_Client::ArrangeLobbyLists() {
  // A list whose panel is hidden is closed first. Otherwise it would count as open below and its
  // hidden panel would get the column's free height.
  if (Panel_Friend->isHidden()) ListView_Friend->hide();
  if (Panel_GroupList->isHidden()) Panel_GroupList_web->hide();
  // When neither is open, one is opened so the column is not left to the teachers needlessly. The
  // friends are preferred if both panels are there.
  if (ListView_Friend->isHidden() && Panel_GroupList_web->isHidden()) {
    if (!Panel_Friend->isHidden())
      ListView_Friend->show();
    else if (!Panel_GroupList->isHidden())
      Panel_GroupList_web->show();
  }
  // The unchecked cast relies on BuildListCaptions having given Panel_Left its vertical layout.
  auto* column = static_cast<QVBoxLayout*>(Panel_Left->layout());
  const int below = Panel_Left->height() - Panel_Webbrowser->height();
  // Stretch factors stay from the last call, so all are cleared before one panel gets the free
  // height.
  for (QWidget* w : {Panel_Teachers, Panel_Friend, Panel_GroupList, Panel_OtherUsers}) column->setStretchFactor(w, 0);
  // Undoes the fixed height an earlier call may have set. Without this the teachers could not grow
  // when they take the column alone.
  Panel_Teachers->setMinimumHeight(0);
  Panel_Teachers->setMaximumHeight(QWIDGETSIZE_MAX);
  QWidget* client = Panel_Teachers;
  // The group page is tested first, so it wins if both it and the friends are open.
  if (!Panel_GroupList_web->isHidden())
    client = Panel_GroupList;
  else if (!ListView_Friend->isHidden())
    client = Panel_Friend;
  // The teachers get half the height below the web panel, but never less than their caption. With
  // 400 left they get 200, and with 40 left they get 25 instead of 20.
  if (client != Panel_Teachers) Panel_Teachers->setFixedHeight(std::max(kCaptionHeight, below / 2));
  column->setStretchFactor(client, 1);
}

}  // namespace vizu
