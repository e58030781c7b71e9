// The frame's user lists and where its panels go: the lobby's teachers, friends and
// room pages, the room's panels, the columns by the frame's width.
#include <QHeaderView>
#include <QResizeEvent>
#include <QTreeWidget>

#include "classframe/ChatFrame.h"
#include "classlogic/Avatars.h"
#include "classlogic/FrameRules.h"
#include "classui/ChatUsers.h"
#include "classui/FormUserList.h"
#include "classui/FrameUserList.h"
#include "classui/Teachplan.h"
#include "rtl/Gbk.h"

namespace vizu {

namespace {

// Fills the user lists and decides which panels show. Records become rows through RowOf, are
// ordered by SortUserRows and are written to the tree by FillRows. A header click reads the rows
// back out of the tree items, sorts and writes them again, so the items have to hold all that
// sorting needs. ActiveList and SelectedUserId carry the selection between lists.
// ArrangeUserPanels picks the lobby or room layout, and FrameResize sets the geometry by width.
constexpr int kUserIdRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

QString Qs(const std::string& Gbk) { return QString::fromStdString(rtl::GbkToUtf8(Gbk)); }

// The caption falls back to the account name when there is no nickname. MachineId 0 gives image
// index -1, so the row has no avatar.
TUserListRow RowOf(const TUserRecord& u) {
  TUserListRow r;
  r.UserId = u.UserId;
  r.LoginTime = u.LoginTime;
  r.Caption = u.NickName.empty() ? u.UserName : u.NickName;
  r.SubItems.push_back(u.City.empty() ? rtl::Gbk("未知") : u.City);
  r.ImageIndex = u.MachineId == 0 ? -1 : AvatarIndex(u.IconId);
  return r;
}

// The inverse of FillRows. A field added to one must be added to the other, or it is lost at the
// next header click.
TUserListRow RowOf(const QTreeWidgetItem& Item) {
  TUserListRow r;
  r.UserId = Item.data(0, kUserIdRole).toInt();
  r.ImageIndex = Item.data(0, kImageRole).toInt();
  r.LoginTime = Item.data(1, kUserIdRole).toDouble();
  r.Caption = rtl::Utf8ToGbk(Item.text(0).toStdString());
  r.SubItems.push_back(rtl::Utf8ToGbk(Item.text(1).toStdString()));
  return r;
}

void FillRows(QTreeWidget& List, const std::vector<TUserListRow>& Rows) {
  List.clear();
  for (const TUserListRow& r : Rows) {
    auto* item = new QTreeWidgetItem(&List);
    item->setText(0, Qs(r.Caption));
    item->setText(1, Qs(r.SubItems.empty() ? std::string() : r.SubItems[0]));
    item->setData(0, kUserIdRole, r.UserId);
    item->setData(0, kImageRole, r.ImageIndex);
    // On column 1 this role holds the login time, not an id, so readers must pair role and column
    // as RowOf does.
    item->setData(1, kUserIdRole, r.LoginTime);
  }
}

}  // namespace

// The tag is kept twice: as a property for code that is handed only the list, and in the selection
// handler, which makes the list active before its selected user is read.
QTreeWidget* TFrame_Chat_Client::MakeUserList(QWidget* Parent, const char* Name, int32_t Tag) {
  auto* list = new QTreeWidget(Parent);
  list->setObjectName(Name);
  list->setProperty("Tag", Tag);
  list->setColumnCount(2);
  list->setHeaderLabels({QString::fromUtf8("昵称"), QString::fromUtf8("地区")});
  list->setRootIsDecorated(false);
  // The frame orders the rows itself through SortUserRows. Qt's own sorting would reorder them by
  // item data.
  list->setSortingEnabled(false);
  connect(list->header(), &QHeaderView::sectionClicked, this,
          [this, list](int Column) { ListView_UsersColumnClick(list, Column); });
  connect(list, &QTreeWidget::itemSelectionChanged, this, [this, Tag] {
    SetActiveList(Tag);
    GetSelectedUser();
  });
  return list;
}

// Tags run from 0 to 3 and any other gives null, which GetSelectedUser treats as no selection.
QTreeWidget* TFrame_Chat_Client::ListOfTag(int32_t Tag) const {
  switch (Tag) {
    case 0: return ListView_Users;
    case 1: return ListView_Friend;
    case 2: return ListView_Teachers;
    case 3: return ListView_Current;
    default: return nullptr;
  }
}

static TUserRowList KindOfTag(int32_t Tag) {
  switch (Tag) {
    case 1: return TUserRowList::Friends;
    case 2: return TUserRowList::Teachers;
    case 3: return TUserRowList::Current;
    default: return TUserRowList::Users;
  }
}

void TFrame_Chat_Client::FillUserList(QTreeWidget* List, const std::vector<TUserRecord>& Users) {
  const int32_t tag = List->property("Tag").toInt();
  // Friends and teachers each remember their own sort column. The lists with tags 0 and 3 share
  // UsersSortColumn.
  const int32_t column = tag == 1 ? FriendsSortColumn : tag == 2 ? TeachersSortColumn : UsersSortColumn;
  std::vector<TUserListRow> rows;
  rows.reserve(Users.size());
  for (const TUserRecord& u : Users) rows.push_back(RowOf(u));
  SortUserRows(KindOfTag(tag), column, rows);
  // Read before FillRows, because clearing the tree drops its selection, and the selection handler
  // then resets SelectedUserId to 0.
  const int32_t keep = ActiveList == tag ? SelectedUserId : 0;
  FillRows(*List, rows);
  // Selects the same user again at the new position. If that user has left, no row matches and
  // nothing is selected.
  for (int i = 0; keep != 0 && i < List->topLevelItemCount(); ++i)
    if (List->topLevelItem(i)->data(0, kUserIdRole).toInt() == keep) List->setCurrentItem(List->topLevelItem(i));
}

// Stores the column first, so that the next FillUserList keeps the order the user chose.
void TFrame_Chat_Client::ListView_UsersColumnClick(QTreeWidget* List, int32_t Column) {
  const int32_t tag = List->property("Tag").toInt();
  if (tag == 1)
    FriendsSortColumn = Column;
  else if (tag == 2)
    TeachersSortColumn = Column;
  else
    UsersSortColumn = Column;
  std::vector<TUserListRow> rows;
  // All rows are copied out before FillRows clears the tree they come from.
  for (int i = 0; i < List->topLevelItemCount(); ++i) rows.push_back(RowOf(*List->topLevelItem(i)));
  SortUserRows(KindOfTag(tag), Column, rows);
  FillRows(*List, rows);
}

TUserRecord TFrame_Chat_Client::GetSelectedUser() {
  // Reset first, so each early return leaves 0 along with an empty record. The id is set only once
  // the user is found.
  SelectedUserId = 0;
  if (ClientClosing || !Client) return {};
  QTreeWidget* list = ListOfTag(ActiveList);
  const QTreeWidgetItem* item = list ? list->currentItem() : nullptr;
  if (!item) return {};
  const TUserRecord* u = Client->FindUser(item->data(0, kUserIdRole).toInt());
  if (!u) return {};
  SelectedUserId = u->UserId;
  return *u;
}

void TFrame_Chat_Client::TeachersChanged() {
  if (!Client) return;
  FillUserList(ListView_Teachers, Client->TeacherList);
  // A teacher in the list takes the hint panel away. An empty list leaves the hint as it is.
  if (Client->TeacherCount() > 0) ShowConnectedState();
  ArrangeUserPanels();
}

void TFrame_Chat_Client::FriendsChanged() {
  if (!Client) return;
  FillUserList(ListView_Friend, Client->FriendList);
  if (!ChatUsers) return;
  // The window keeps its friends from index 1.
  std::vector<TUserRecord> friends{TUserRecord{}};
  // Index 0 holds the blank record, so three friends make a vector of four.
  friends.insert(friends.end(), Client->FriendList.begin(), Client->FriendList.end());
  ChatUsers->SetFriendList(friends, Client->FriendCount());
}

void TFrame_Chat_Client::ArrangeUserPanels() {
  if (!Client) return;
  // Users alone are not enough: without a positive group id the layout is chosen as if the room
  // had none. The width has its say as well.
  const bool roomHasUsers = Client->RoomUsers.Count() > 0 && Client->OwnUser.GroupId > 0;
  lobbyLayout_ = IsLobbyLayout(roomHasUsers, width());
  Panel_Webbrowser->show();
  if (lobbyLayout_) {
    Panel_Users_InRoom->hide();
    // Client style 10 is a friends layout: teachers and groups stay hidden, and the friends panel
    // shows even when it is empty.
    Panel_Teachers->setVisible(ClientStyle != 10);
    Panel_OtherUsers->show();
    Panel_CurrentUser->hide();
    Panel_HandUp->hide();
    Panel_GroupList->setVisible(!GroupListCaption.empty() && ClientStyle != 10);
    Panel_Friend->setVisible(Client->FriendCount() > 0 || ClientStyle == 10);
    // Comes last, since it reads which panels were just shown or hidden.
    ArrangeLobbyLists();
  } else {
    for (QWidget* w : {Panel_Users_InRoom, Panel_Teachers, Panel_OtherUsers, Panel_Left}) w->hide();
    // A frame of one column keeps to it.
    if (!IsNarrowFrame(width()))
      for (QWidget* w : {Panel_Right, Panel_Client, Panel_Rec, Panel_Send}) w->show();
    // In a room the users panel lists the users.
    for (QWidget* w : {Panel_Users, Panel_HandUp, Panel_CurrentUser, Panel_Group_Users}) w->hide();
    PaintBox_Users_B->hide();
  }
  // isHidden reports the list's own flag, so the answer holds even while a parent panel is hidden.
  PaintBox_CurrentUsers_B->setVisible(!ListView_Current->isHidden());
}

void TFrame_Chat_Client::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FrameResize();
  PlaceMenuButtons();
  PaintBox_ExitButtomPaint();
}

void TFrame_Chat_Client::FrameResize() {
  const int w = width(), h = height();
  Panel_Hint->setGeometry(0, 0, w, h);
  PaintBox_hint->setGeometry(0, 0, w, h);
  // A narrow frame gives its whole area to Panel_Left and hides the client and tile columns.
  if (IsNarrowFrame(w)) {
    Panel_Client->hide();
    Panel_Right->hide();
    Panel_Left->show();
    Panel_Room_Client->show();
    Panel_Left->setGeometry(0, 0, w, h);
    Panel_Record_Client->hide();
  } else {
    Panel_Left->setGeometry(0, 0, DockWidth, h);
    Panel_Left->hide();
    Panel_Room_Client->show();
    // The tile column keeps its width at the right edge and the client takes the rest. If the
    // tiles were 200 wide, a frame of 1000 would give the client 0 to 800.
    Panel_Right->setGeometry(w - kTileWidth, 0, kTileWidth, h);
    Panel_Right->show();
    Panel_Client->setGeometry(0, 0, w - kTileWidth, h);
    Panel_Client->show();
    Panel_Rec->show();
    Panel_Send->show();
    Panel_Record_Client->setVisible(RecordClientShown);
    if (RecordClientShown) Panel_Record_Client->raise();
    LayoutVideoTiles();
  }
  // Done after the panels have their new sizes, since both side panels live inside
  // Panel_Client_Book.
  if (UserListPanel) UserListPanel->UpdatePosition();
  if (TeachPlanPanel) TeachPlanPanel->UpdatePosition();
}

void TFrame_Chat_Client::BuildSidePanels() {
  // Runs once, and not before there is a client, whose user lists are passed to the panel by
  // address.
  if (UserListPanel || !Client) return;
  UserListPanel = new TFormUserList(Panel_Client_Book, &Client->RoomUsers, &Client->ClassMembers);
  UserListPanel->hide();
  UserListPanel->SetDock(dsRight, 255);
  // The test on the top bar stands for both bars, so the bottom one must exist whenever the top
  // one does.
  if (Panel_Book_Top) UserListPanel->KeepBetweenBars(Panel_Book_Top->height(), Panel_Book_Bottom->height());
  UserListPanel->SetWanted(false);
  UserListPanel->OnAction = [this](QObject*) { DoUserListAction(); };
  UserListPanel->OnListChanged = [this](QObject*) { UpdateHandupCount(); };
  TeachPlanPanel = new TFormTeachplan(Panel_Client_Book);
  TeachPlanPanel->hide();
  TeachPlanPanel->SetDock(dsLeft, 255);
  TeachPlanPanel->SetWanted(false);
  TeachPlanPanel->OnResult = [this](QObject*) {
    // A result without an address opens nothing.
    if (!TeachPlanPanel->ResultUrl.empty()) OpenTeachplanItem(TeachPlanPanel->ResultUrl);
  };
}

}  // namespace vizu
