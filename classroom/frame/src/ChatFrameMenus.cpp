// The frame's menus: the menu of another user (collected here, drawn by the host),
// the frame's own menu with the parental lock, and the user-info menu.
#include <QTreeWidget>

#include "classframe/ChatFrame.h"
#include "classlogic/ParentalLock.h"
#include "classui/ChatContent.h"
#include "classui/ChatHistoryView.h"
#include "classui/ChatUsers.h"
#include "foundation/MachineIdentity.h"
#include "foundation/SiteCookies.h"
#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "rtl/Services.h"

namespace vizu {

// True while the own user sits alone in a room that replays its own recording: with room 5, the
// replayed record, the requested record and the own GroupId must all be 5 and UserCount must be 1.
// The RoomId > 0 test keeps a set of zeros from counting as a match. PopupMenu_OtherUsersPopup
// uses it to withhold the invitation at level 8.
bool TFrame_Chat_Client::OwnRoomReplaysRecord() {
  if (!Client) return false;
  const TRoomRecord& r = Client->CurrentRoom();
  return r.RoomId > 0 && r.ReplayRecordId == r.RoomId && r.RequestedRecordId == r.RoomId &&
         r.RoomId == Client->OwnUser.GroupId && r.UserCount == 1;
}

// Answers whether the user menu may open at this point, and prepares OtherUsersMenuTag for
// PopupMenu_OtherUsersPopup, so it has to run first. The tag is cleared before any return; a mark
// left from an earlier off-line user would hide the add-friend item for the next one.
bool TFrame_Chat_Client::ListView_UsersContextPopup(QTreeWidget* List, const QPoint& MousePos) {
  OtherUsersMenuTag = 0;
  if (!Client || !List) return false;
  const QTreeWidgetItem* item = List->currentItem();
  // The click must land on the current row, because the row's data is read from there; empty space
  // gives no menu.
  if (!item || List->itemAt(MousePos) != item) return false;
  const int32_t id = item->data(0, Qt::UserRole + 1).toInt();
  // In the room's own list the menu is refused for id 0 and for the own user. The other lists skip
  // this test, so the popup checks ids item by item.
  if (List == ListView_Users) return id != 0 && id != Client->OwnUser.UserId;
  // An off-line user of the other lists has no image.
  if (item->data(0, Qt::UserRole + 2).toInt() == -1) OtherUsersMenuTag = 1;
  return true;
}

// Appends one item and keeps the widest caption up to date. Length is counted in bytes, so a
// Chinese character in GBK counts two: four of them give 8. The first item is taken whatever its
// length, and on a tie the earlier caption stays.
void TFrame_Chat_Client::CollectOtherUsersItem(TOtherUsersItem Item, const std::string& Caption) {
  if (OtherUsersItems.empty() || Caption.size() > static_cast<size_t>(OtherUsersWidestLength)) {
    OtherUsersWidestLength = static_cast<int32_t>(Caption.size());
    OtherUsersWidestCaption = Caption;
  }
  OtherUsersItems.push_back({Item, Caption});
}

// At most one separator per popup: whichever of the podium and kick-out items comes first brings
// it, and the second finds the flag set. It takes an index like a real item, so the positions the
// host clicks by include it.
void TFrame_Chat_Client::CollectSeparator() {
  if (OtherUsersSeparatorAdded) return;
  OtherUsersSeparatorAdded = true;
  CollectOtherUsersItem(TOtherUsersItem::Separator, "-");
}

// Rebuilds the list from nothing for the selected user, then raises event 11 so that the host can
// read the count and captions. Only the target's id is kept; each click looks the user up again.
void TFrame_Chat_Client::PopupMenu_OtherUsersPopup(const QPoint& ScreenPoint) {
  const TUserRecord target = GetSelectedUser();
  OtherUsersTargetId = target.UserId;
  OtherUsersItems.clear();
  OtherUsersWidestLength = 0;
  OtherUsersWidestCaption.clear();
  OtherUsersPopupPoint = ScreenPoint;
  OtherUsersSeparatorAdded = false;
  // The event carries the point and the user: 120, 45 and user 1001 give "120,45,1001".
  const std::string text =
      std::to_string(ScreenPoint.x()) + "," + std::to_string(ScreenPoint.y()) + "," + std::to_string(target.UserId);
  // Returning only after the reset leaves an empty list, not the last popup's items, when there is
  // no client.
  if (!Client) return;
  TClientClass& c = *Client;
  const int32_t own = c.OwnUser.UserId, ownLevel = OwnLevel(), ownRoom = c.OwnUser.GroupId;
  const int32_t id = target.UserId;

  CollectOtherUsersItem(TOtherUsersItem::StartChat, GetUiText(73, rtl::Gbk("开始聊天")));
  if (ListView_Friend->hasFocus())
    CollectOtherUsersItem(TOtherUsersItem::DeleteFriend, GetUiText(75, rtl::Gbk("删除好友")));
  if (id > 0 && c.Settings.SchoolID == 0)
    CollectOtherUsersItem(TOtherUsersItem::ShowUserDetal,
                          c.GetUserDisplayName(id) + GetUiText(74, rtl::Gbk("的空间")));
  if (id > 0 && own > 0) CollectOtherUsersItem(TOtherUsersItem::ShowChatHistory, GetUiText(76, rtl::Gbk("查看历史消息")));
  bool isFriend = false;
  for (const TUserRecord& f : c.FriendList) isFriend = isFriend || f.UserId == id;
  if (!isFriend && id > 0 && OtherUsersMenuTag == 0 && own > 0)
    CollectOtherUsersItem(TOtherUsersItem::AddtoFriend, GetUiText(77, rtl::Gbk("添加好友")));
  const uint8_t mode = c.CurrentRoom().Kind;
  // Bit 0 of the room's Kind must be set. The item is for users in the own room who are on neither
  // podium 1 nor podium 2, and needs level 4 or higher.
  if (ownLevel > 3 && (mode & 1) && c.Video.GetSpeakerId(1) != id && c.Video.GetSpeakerId(2) != id &&
      target.GroupId == ownRoom && ownRoom > 0) {
    CollectSeparator();
    CollectOtherUsersItem(TOtherUsersItem::PleaseUp, GetUiText(78, rtl::Gbk("请他上台")));
  }
  // Equal levels pass: level 8 may remove another level 8, but not a level 9.
  if (id != own && ownLevel > 7 && target.GroupId == ownRoom && ownLevel >= target.Level) {
    CollectSeparator();
    CollectOtherUsersItem(TOtherUsersItem::KickOut, GetUiText(79, rtl::Gbk("踢出教室")));
  }
  if (ownRoom > 0 && ownRoom == c.CurrentRoom().RoomId && target.GroupId != ownRoom && own > 0 &&
      target.MachineId != 0) {
    CollectOtherUsersItem(TOtherUsersItem::PleaseCome, GetUiText(80, rtl::Gbk("邀至教室")));
    if (OwnRoomReplaysRecord() && ownLevel == 8) OtherUsersItems.pop_back();
  }
  // Raised last, once the list is complete, since the host may read it during the call.
  if (OnFrameEvent) OnFrameEvent(11, text);
}

int32_t TFrame_Chat_Client::GetOtherUsersItemCount() const { return static_cast<int32_t>(OtherUsersItems.size()); }

std::string TFrame_Chat_Client::GetOtherUsersItemCaption(int32_t Index) const {
  if (Index < 0 || Index >= GetOtherUsersItemCount()) return {};
  return OtherUsersItems[static_cast<size_t>(Index)].Caption;
}

// Index is a position in the list of the latest popup. One out of range is ignored, and a click on
// the separator does nothing.
void TFrame_Chat_Client::ClickOtherUsersItem(int32_t Index) {
  if (Index < 0 || Index >= GetOtherUsersItemCount()) return;
  switch (OtherUsersItems[static_cast<size_t>(Index)].Item) {
    case TOtherUsersItem::StartChat: PM_StartChatClick(); break;
    case TOtherUsersItem::DeleteFriend: PM_DeleteFriendClick(); break;
    case TOtherUsersItem::ShowUserDetal: PM_ShowUserDetalClick(); break;
    case TOtherUsersItem::ShowChatHistory: PM_ShowChatHistoryClick(); break;
    case TOtherUsersItem::AddtoFriend: PM_AddtoFriendClick(); break;
    case TOtherUsersItem::PleaseUp: PM_PleaseUpClick(); break;
    case TOtherUsersItem::KickOut: PM_KickOutClick(); break;
    case TOtherUsersItem::PleaseCome: PM_PleaseComeClick(); break;
    case TOtherUsersItem::Separator: break;
  }
}

// Looks the target up afresh, since the user may have gone since the popup. A non-null result also
// proves that Client is set, which is why the click handlers use Client without testing it again.
const TUserRecord* TFrame_Chat_Client::OtherUsersTarget() {
  return Client ? Client->FindUser(OtherUsersTargetId) : nullptr;
}

void TFrame_Chat_Client::PM_StartChatClick() {
  const TUserRecord* u = OtherUsersTarget();
  if (!u || !ChatUsers) return;
  Client->RequestProfile(u->UserId);
  ChatUsers->OpenUserChat(*u);
}

void TFrame_Chat_Client::PM_ShowUserDetalClick() {
  const TUserRecord* u = OtherUsersTarget();
  if (!u || u->UserId <= 0 || !OnFrameEvent) return;
  // Names go into the query escaped: a name may hold "&" or "=".
  OnFrameEvent(1, ProductSiteUrl + "MyAccount/UserInfo.asp?membername=" + UrlEscape(u->UserName) +
                      "&Selfmembername=" + UrlEscape(Client->OwnUser.UserName));
}

void TFrame_Chat_Client::PM_AddtoFriendClick() {
  const TUserRecord* u = OtherUsersTarget();
  if (u && u->UserId != 0) Client->AddFriend(u->UserId);
}

void TFrame_Chat_Client::PM_DeleteFriendClick() {
  if (OtherUsersTarget() && OtherUsersTargetId != 0) Client->DeleteFriend(OtherUsersTargetId);
}

// The viewer lives on the stack, so it is gone as soon as ShowChatHistory returns.
void TFrame_Chat_Client::PM_ShowChatHistoryClick() {
  const TUserRecord* u = OtherUsersTarget();
  if (!u || u->UserId <= 0 || !ChatHistory) return;
  TForm_User_Chat_History viewer(this);
  ShowChatHistory(viewer, *ChatHistory, Client->OwnUser.UserId, Client->OwnUser.UserName, u->UserId, u->UserName);
}

void TFrame_Chat_Client::PM_KickOutClick() {
  const TUserRecord* u = OtherUsersTarget();
  if (!u || u->UserId == 0 || u->UserId == Client->OwnUser.UserId) return;
  Client->SendRoomCommand("Admin_UserLeave", u->UserId, 1);
}

// The podium bit is tested again because the room may have changed while the menu was open. The
// hand is lowered first, if there is a room session; the room command goes out either way.
void TFrame_Chat_Client::PM_PleaseUpClick() {
  const TUserRecord* u = OtherUsersTarget();
  if (!u || !(Client->CurrentRoom().Kind & 1)) return;
  const int32_t id = u->UserId;
  if (Client->RoomSession) Client->RoomSession->SendValue("HandDown", "UID", std::to_string(id));
  Client->SendRoomCommand("Admin_UserUp", id, 2);
}

void TFrame_Chat_Client::PM_PleaseComeClick() {
  const TUserRecord* u = OtherUsersTarget();
  if (!u || !ChatUsers) return;
  const TRoomRecord& room = Client->CurrentRoom();
  // The invitation names the current room, so it is sent only while the own user is still in it.
  if (room.RoomId <= 0 || room.RoomId != Client->OwnUser.GroupId) return;
  // The room's name is cut on a whole character.
  const std::string text = rtl::Gbk("邀请你到 ") + rtl::CutGbk(room.Name, 69) + rtl::Gbk(" 教室，请点击这里 ") +
                           ClassroomHostUrl + "invite/?id=" + std::to_string(room.RoomId);
  ChatUsers->GetUserChatPane(*u)->SendText(text);
}

// ---- the frame's own menu

void TFrame_Chat_Client::PopM_Lock_UserClick() {
  // One menu item both locks and unlocks, by ChatLocked. Cancelling, a wrong code or a failed
  // registry write returns early with the state unchanged; a completed change in either direction
  // ends by logging out.
  const std::string stored = ReadRegSetting("CodeKey");
  std::string code;
  if (ChatLocked) {
    if (!rtl::Services().InputBox(rtl::Gbk("解锁    "), rtl::Gbk("请输入解锁密码：      "), code)) return;
    if (!LockCodeMatches(stored, code)) {
      rtl::Services().MessageBox(rtl::Gbk("加锁密码不正确。  "), "", rtl::mbOK);
      return;
    }
    // The stored code is cleared before the flag changes, so a failed write leaves the frame
    // locked with its code still in place.
    if (!WriteRegSetting("CodeKey", "")) return;
    ChatLocked = false;
  } else {
    if (!rtl::Services().InputBox(rtl::Gbk("加锁    "), rtl::Gbk("请输入加锁密码：      "), code)) return;
    if (!WriteRegSetting("CodeKey", SealLockCode(code))) return;
    ChatLocked = true;
  }
  ShowConnectingState();
  AskedLogOut();
}

void TFrame_Chat_Client::PopM_LoginClick() {
  if (OnFrameEvent) OnFrameEvent(2, "");
}

void TFrame_Chat_Client::Edit_Personal_InfoClick() {
  if (OnFrameEvent) OnFrameEvent(5, "");
}

void TFrame_Chat_Client::Popmenu_OffLineClick() {
  Hint = rtl::Gbk("正在注销");
  ShowConnectingState();
  if (!Client) return;
  // The host hears event 8 only when the user is in a room, and before the log-out starts.
  if (Client->OwnUser.GroupId > 0 && OnFrameEvent) OnFrameEvent(8, "");
  AskedLogOut();
}

void TFrame_Chat_Client::Enter_My_SpaceClick() {
  if (!Client || Client->OwnUser.UserId <= 0 || !OnFrameEvent) return;
  OnFrameEvent(1, Endpoints.UserServiceUrl + "/Mivo_ForProduct/Myspace.asp?membername=" +
                      UrlEscape(Client->OwnUser.UserName));
}

// Empties the room list and its count, then logs in again as SavedUserId. Without a saved id it
// only shows the connecting state.
void TFrame_Chat_Client::Button_ReconnectClick() {
  Hint = rtl::Gbk("正在连接服务器");
  ShowConnectingState();
  if (!Client) return;
  Client->RoomUsers.Clear();
  Client->RoomCount = 0;
  // A negative id is dropped to 0, so it does not remain when there is no saved id to replace it.
  if (Client->OwnUser.UserId < 0) Client->OwnUser.UserId = 0;
  if (SavedUserId > 0) {
    Client->OwnUser.UserId = SavedUserId;
    Client->LogIn();
  }
}

}  // namespace vizu
