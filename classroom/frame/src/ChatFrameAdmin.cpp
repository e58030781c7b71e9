// The frame's menus for the room and for itself: the teacher's administration of the
// room (entry, chat and recording permissions, hands), the own menu (camera, lesson
// sync, recordings, stops), and the media items of another user's menu.
#include <QActionGroup>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>

#include "classframe/ChatFrame.h"
#include "classlogic/ChatHistory.h"
#include "classlogic/FrameMenus.h"
#include "classui/ClassDialogs.h"
#include "classui/FrameUserList.h"
#include "foundation/AppGlobals.h"
#include "foundation/UiText.h"
#include "rtl/DateTime.h"
#include "rtl/Paths.h"
#include "rtl/Gbk.h"
#include "rtl/Services.h"

namespace vizu {

namespace {

// Builds the frame's popup menus and brings them up to date whenever they are about to open. For
// the room menus and the own menu, the opening handler gathers the live state into an input
// struct, RoomAdminMenu or OwnMenu decides from it, and the handler copies the result onto the
// actions. Clicks go out as room commands, as calls on the client's Video and VideoChat, or as
// links through OnFrameEvent. BuildAdminMenus has to run before PlaceMenuButtons and the popup
// handlers, which use its pointers unchecked. Client may be null, so code that needs it tests it
// first.
QAction* Item(QMenu* Menu, const char* Name, const char* Caption, std::function<void()> Click) {
  QAction* a = Menu->addAction(QString::fromUtf8(Caption));
  a->setObjectName(Name);
  // The menu is the connection's context object, so the handler is dropped together with the menu.
  // The checked flag that triggered carries is ignored; handlers get their value from their own
  // captures.
  QObject::connect(a, &QAction::triggered, Menu, [Click = std::move(Click)] { Click(); });
  return a;
}

QMenu* SubMenu(QMenu* Menu, const char* Name, const char* Caption) {
  QMenu* m = Menu->addMenu(QString::fromUtf8(Caption));
  m->setObjectName(Name);
  return m;
}

// Items of which one value holds at a time (an entry state, a chat permission, the
// recording on or off) are radio items: their check is the radio picture. None may be
// checked while the room's value is none of theirs.
void RadioItems(QObject* Owner, std::initializer_list<QAction*> Items) {
  // With the optional policy a click on the checked item also unchecks it on screen, although its
  // command is still sent. The next opening of the menu sets the checks from the room's state
  // again.
  auto* group = new QActionGroup(Owner);
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  for (QAction* a : Items) {
    a->setCheckable(true);
    group->addAction(a);
  }
}

// Takes GBK bytes, unlike Item and SubMenu, whose captions are UTF-8 literals. Passing a UTF-8
// literal here would garble the text.
void SetCaption(QAction* Action, const std::string& Gbk) {
  Action->setText(QString::fromStdString(rtl::GbkToUtf8(Gbk)));
}

}  // namespace

// Run it once, and only after Frame_UserList_GroupUsers has been created, because the context menu
// is attached to that list below. The menus and buttons are children of the frame, which deletes
// them.
void TFrame_Chat_Client::BuildAdminMenus() {
  PopupMenu_Group = new QMenu(this);
  PopupMenu_Group->setObjectName("PopupMenu_Group");
  QMenu* g = PopupMenu_Group;
  Pop_Clear_ClassUsers = Item(g, "Pop_Clear_ClassUsers", "清理非本班级的学生", [this] { Pop_Clear_ClassUsersClick(); });
  Pop_Set_Room_State = SubMenu(g, "Pop_Set_Room_State", "教室状态");
  Pop_Set_Room_State_Open = Item(Pop_Set_Room_State, "Pop_Set_Room_State_Open", "开放", [this] { SetRoomState(0); });
  Pop_Set_Room_State_Select =
      Item(Pop_Set_Room_State, "Pop_Set_Room_State_Select", "限制", [this] { SetRoomState(1); });
  Pop_Set_Room_State_Close = Item(Pop_Set_Room_State, "Pop_Set_Room_State_Close", "封闭", [this] { SetRoomState(2); });
  Pop_Set_Room_AllowTalk = SubMenu(g, "Pop_Set_Room_AllowTalk", "文字聊天");
  // The index is the value sent to the room: 0 everyone, 1 nobody, 2 members. The loops go through
  // 0, 2, 1 so that the rows read everyone, members, nobody, while each action is still stored
  // under its own value.
  const char* talk[] = {"所有人", "不允许", "成员"};
  for (int32_t tag : {0, 2, 1})
    Pop_Set_Room_AllowTalk_Items[tag] =
        Item(Pop_Set_Room_AllowTalk, "Pop_Set_Room_AllowTalk_Item", talk[tag], [this, tag] { Pop_Set_Room_AllowTalkClick(tag); });
  Pop_Set_Room_AllowRec = SubMenu(g, "Pop_Set_Room_AllowRec", "录像");
  Pop_Set_Room_AllowRec_Open =
      Item(Pop_Set_Room_AllowRec, "Pop_Set_Room_AllowRec_Open", "打开", [this] { Pop_Set_Room_AllowRec_OpenClick(); });
  Pop_Set_Room_AllowRec_Close =
      Item(Pop_Set_Room_AllowRec, "Pop_Set_Room_AllowRec_Close", "关闭", [this] { Pop_Set_Room_AllowRec_CloseClick(); });
  Pop_Set_Room_HandUp = Item(g, "Pop_Set_Room_HandUp", "举手", [this] { Pop_Set_Room_HandUpClick(); });
  Pop_Set_Room_HandDown = Item(g, "Pop_Set_Room_HandDown", "放手", [this] { Pop_Set_Room_HandDownClick(); });
  Pop_Set_Room_HandClear = Item(g, "Pop_Set_Room_HandClear", "清空举手者", [this] { Pop_Set_Room_HandClearClick(); });
  // Only the starting state: PopupMenu_GroupPopup decides on all three hand items before the menu
  // is shown.
  Pop_Set_Room_HandDown->setVisible(false);
  Pop_Set_Room_HandClear->setVisible(false);
  RadioItems(g, {Pop_Set_Room_State_Open, Pop_Set_Room_State_Select, Pop_Set_Room_State_Close});
  RadioItems(g, {Pop_Set_Room_AllowTalk_Items[0], Pop_Set_Room_AllowTalk_Items[1], Pop_Set_Room_AllowTalk_Items[2]});
  RadioItems(g, {Pop_Set_Room_AllowRec_Open, Pop_Set_Room_AllowRec_Close});
  // aboutToShow comes before the menu is laid out, so rows hidden in the handler leave no gap.
  QObject::connect(g, &QMenu::aboutToShow, g, [this] { PopupMenu_GroupPopup(); });

  // A second way to the same commands: the index of an item is the state it sends, as in the
  // submenu above. Both this menu and the chat permission menu use PopupMenu_GroupPopup, which
  // refreshes all the room menus at once, so their checks can't drift apart.
  PopupMenu_Room_State = new QMenu(this);
  PopupMenu_Room_State->setObjectName("PopupMenu_Room_State");
  const char* states[] = {"设置教室为开放状态", "设置教室仅允许成员进入", "设置教室为封闭状态"};
  for (int32_t s = 0; s < 3; ++s)
    Pop_Set_RoomState_Items[s] =
        Item(PopupMenu_Room_State, "Pop_Set_RoomState_Item", states[s], [this, s] { SetRoomState(s); });
  // Left out of the radio group below, so it is a plain command that never carries a check.
  Pop_Set_RoomState_Pass = Item(PopupMenu_Room_State, "Pop_Set_RoomState_Pass", "设置教室为凭密码进入",
                                [this] { Pop_Set_RoomState_PassClick(); });
  RadioItems(PopupMenu_Room_State, {Pop_Set_RoomState_Items[0], Pop_Set_RoomState_Items[1], Pop_Set_RoomState_Items[2]});
  QObject::connect(PopupMenu_Room_State, &QMenu::aboutToShow, PopupMenu_Room_State, [this] { PopupMenu_GroupPopup(); });
  PopupMenu_Msg_Allow = new QMenu(this);
  PopupMenu_Msg_Allow->setObjectName("PopupMenu_Msg_Allow");
  for (int32_t tag : {0, 2, 1})
    Pop_Set_MsgAllow_Items[tag] =
        Item(PopupMenu_Msg_Allow, "Pop_Set_MsgAllow_Item", talk[tag], [this, tag] { Pop_Set_Room_AllowTalkClick(tag); });
  RadioItems(PopupMenu_Msg_Allow, {Pop_Set_MsgAllow_Items[0], Pop_Set_MsgAllow_Items[1], Pop_Set_MsgAllow_Items[2]});
  QObject::connect(PopupMenu_Msg_Allow, &QMenu::aboutToShow, PopupMenu_Msg_Allow, [this] { PopupMenu_GroupPopup(); });

  PopupMenu_ChatInfo = new QMenu(this);
  PopupMenu_ChatInfo->setObjectName("PopupMenu_ChatInfo");
  QMenu* o = PopupMenu_ChatInfo;
  PopM_Login = Item(o, "PopM_Login", "登录", [this] { PopM_LoginClick(); });
  PopM_Lock_User = Item(o, "PopM_Lock_User", "家长加锁", [this] { PopM_Lock_UserClick(); });
  PopM_OpenSysRecord = Item(o, "PopM_OpenSysRecord", "", [] {});
  PopM_CloseSysRecord = Item(o, "PopM_CloseSysRecord", "", [] {});
  PopM_OpenLesson_Sync = Item(o, "PopM_OpenLesson_Sync", "打开教材同步", [this] { PopM_OpenLesson_SyncClick(); });
  PopM_CloseLesson_Sync = Item(o, "PopM_CloseLesson_Sync", "关闭教材同步", [this] { PopM_CloseLesson_SyncClick(); });
  PopM_PlayVideoRecord = Item(o, "PopM_PlayVideoRecord", "播放录像", [this] { PopM_PlayVideoRecordClick(); });
  PopM_OpenVideoCap = Item(o, "PopM_OpenVideoCap", "打开摄像头", [this] { PopM_OpenVideoCapClick(); });
  PopM_CloseVideoCap = Item(o, "PopM_CloseVideoCap", "关闭摄像头", [this] { PopM_CloseVideoCapClick(); });
  PopM_StopVideoSend = Item(o, "PopM_StopVideoSend", "停止发送视频", [this] { PopM_StopVideoSendClick(); });
  PopM_StopVideoRecieve = Item(o, "PopM_StopVideoRecieve", "停止接收视频", [this] { PopM_StopVideoRecieveClick(); });
  PopM_StopAudioSend = Item(o, "PopM_StopAudioSend", "停止发送声音", [this] { PopM_StopAudioSendClick(); });
  PopM_StopAudioRecieve = Item(o, "PopM_StopAudioRecieve", "停止接收声音", [this] { PopM_StopAudioRecieveClick(); });
  PopM_AddF = Item(o, "PopM_AddF", "添加好友", [this] { PopM_AddFriendClick(); });
  QObject::connect(o, &QMenu::aboutToShow, o, [this] { PopupMenu_ChatInfoPopup(); });

  // The refresh asks the member list again. The invitation and the messages to the
  // members are a teacher's places in the menu only and do nothing; they still say
  // what they stand for, so a teacher does not meet blank rows.
  PopupMenu_Group_Admin = new QMenu(this);
  PopupMenu_Group_Admin->setObjectName("PopupMenu_Group_Admin");
  QMenu* m = PopupMenu_Group_Admin;
  Pop_Group_Refresh = Item(m, "Pop_Group_Refresh", "刷新列表", [this] { Pop_Group_RefreshClick(); });
  Pop_Group_Invite = Item(m, "Pop_Group_Invite", "邀请成员", [] {});
  Pop_Group_Msg = SubMenu(m, "Pop_Group_Msg", "群发消息");
  Pop_Group_Msg_Online = Item(Pop_Group_Msg, "Pop_Group_Msg_Online", "在线成员", [] {});
  Pop_Group_Msg_All = Item(Pop_Group_Msg, "Pop_Group_Msg_All", "所有成员", [] {});
  QObject::connect(m, &QMenu::aboutToShow, m, [this] { PopupMenu_Group_AdminPopup(); });
  // Without the custom policy Qt would not emit customContextMenuRequested. The signal gives a
  // position local to the widget, while popup wants screen coordinates.
  Frame_UserList_GroupUsers->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(Frame_UserList_GroupUsers, &QWidget::customContextMenuRequested, m,
                   [this](const QPoint& At) { PopupMenu_Group_Admin->popup(Frame_UserList_GroupUsers->mapToGlobal(At)); });

  // Makes a small flat button whose click calls the given member function on this frame. It sets a
  // size but no position; that is left to PlaceMenuButtons.
  auto button = [this](const char* Name, const char* Text, void (TFrame_Chat_Client::*Click)()) {
    auto* b = new QToolButton(this);
    b->setObjectName(Name);
    b->setText(QString::fromUtf8(Text));
    b->setAutoRaise(true);
    b->resize(18, 18);
    QObject::connect(b, &QToolButton::clicked, this, [this, Click] { (this->*Click)(); });
    return b;
  };
  SpeedButton_ChatInfo = button("SpeedButton_ChatInfo", "\xE2\x96\xBC", &TFrame_Chat_Client::SpeedButton_ChatInfoClick);
  SpeedButton_Group_Admin =
      button("SpeedButton_Group_Admin", "\xE2\x98\xB0", &TFrame_Chat_Client::SpeedButton_Group_AdminClick);
}

// Lines the buttons up from the right edge in steps of 20 pixels, 18 for the button and 2 for the
// gap. At a width of 300 they start at 282, 262 and 242. The positions are computed from the
// current width, so a resize needs another call. Raising keeps them above sibling widgets.
void TFrame_Chat_Client::PlaceMenuButtons() {
  SpeedButton_ChatInfo->move(width() - 18, 2);
  SpeedButton_Group_Admin->move(width() - 38, 2);
  SpeedButton_ChatInfo->raise();
  SpeedButton_Group_Admin->raise();
  // This button is not made by BuildAdminMenus and may be absent, hence the test.
  if (SpeedButton_UserInfo) {
    SpeedButton_UserInfo->move(width() - 58, 2);
    SpeedButton_UserInfo->raise();
  }
}

// Opens below the button, from its lower left corner. popup returns at once, so the choice arrives
// later through the item's own handler.
void TFrame_Chat_Client::SpeedButton_ChatInfoClick() {
  PopupMenu_ChatInfo->popup(SpeedButton_ChatInfo->mapToGlobal(QPoint(0, SpeedButton_ChatInfo->height())));
}

void TFrame_Chat_Client::SpeedButton_Group_AdminClick() {
  PopupMenu_Group->popup(SpeedButton_Group_Admin->mapToGlobal(QPoint(0, 0)));
}

// ---- the room's administration

void TFrame_Chat_Client::PopupMenu_GroupPopup() {
  // Without a client the struct keeps its defaults and still goes through RoomAdminMenu, so the
  // items are set in that case too and don't keep the state of an earlier opening.
  TRoomMenuInput in;
  if (Client) {
    TClientClass& c = *Client;
    const TRoomRecord& room = c.CurrentRoom();
    // A group number alone is not enough: the room session has to exist as well.
    in.InRoom = c.OwnUser.GroupId > 0 && c.RoomSession != nullptr;
    in.OwnLevel = OwnLevel();
    in.RoomKind = room.Kind;
    // Puts four raw bytes together as a 32-bit number, lowest byte first: {2, 1, 0, 0} gives 2 +
    // 256 = 258. Recording below is read in the same way, so the {1, 0, 0, 0} written by the
    // recording handler comes back as 1.
    in.RoomValue12 = static_cast<int32_t>(room.Reserved12[0] | room.Reserved12[1] << 8 | room.Reserved12[2] << 16 |
                                          room.Reserved12[3] << 24);
    in.Recording = static_cast<int32_t>(room.Reserved28[0] | room.Reserved28[1] << 8 | room.Reserved28[2] << 16 |
                                        room.Reserved28[3] << 24);
    in.RoomState = c.GetRoomState();
    in.AllowSpeak = c.GetAllowSpeak();
    in.OwnHandUp = c.IsOwnHandUp();
    in.ReplaysOwnRecord = OwnRoomReplaysRecord();
  }
  const TRoomMenu m = RoomAdminMenu(in);
  // An empty caption from RoomAdminMenu means the standard one. It has to be set again on each
  // opening, since an earlier one may have left a different text.
  SetCaption(Pop_Clear_ClassUsers, m.ClearUsersCaption.empty() ? rtl::Gbk("清理非本班级的学生") : m.ClearUsersCaption);
  Pop_Clear_ClassUsers->setVisible(m.ClearUsers);
  // A submenu's row is hidden through its menuAction; the visibility of the QMenu itself concerns
  // its popup window.
  Pop_Set_Room_State->menuAction()->setVisible(m.RoomState);
  Pop_Set_Room_AllowTalk->menuAction()->setVisible(m.AllowTalk);
  Pop_Set_Room_AllowRec->menuAction()->setVisible(m.AllowRec);
  Pop_Set_Room_State_Select->setVisible(m.RoomStateSelect);
  // Both rows are the members' choice although their indexes differ: members are 2 among the chat
  // permissions and 1 among the room states.
  Pop_Set_MsgAllow_Items[2]->setVisible(m.MemberItems);
  Pop_Set_RoomState_Items[1]->setVisible(m.MemberItems);
  Pop_Set_Room_HandUp->setVisible(m.HandUp);
  Pop_Set_Room_HandDown->setVisible(m.HandDown);
  Pop_Set_Room_HandClear->setVisible(m.HandClear);
  // A checked value outside 0 to 2 matches no row and leaves the whole group unchecked. setChecked
  // emits toggled but not triggered, so refreshing the checks sends no command to the room.
  for (int32_t i = 0; i < 3; ++i) {
    for (QAction* a : {Pop_Set_Room_AllowTalk_Items[i], Pop_Set_MsgAllow_Items[i]}) a->setChecked(m.CheckedTalk == i);
    QAction* state[] = {Pop_Set_Room_State_Open, Pop_Set_Room_State_Select, Pop_Set_Room_State_Close};
    for (QAction* a : {state[i], Pop_Set_RoomState_Items[i]}) a->setChecked(m.CheckedState == i);
  }
  Pop_Set_Room_AllowRec_Open->setChecked(m.RecOpenChecked);
  Pop_Set_Room_AllowRec_Close->setChecked(m.RecCloseChecked);
}

void TFrame_Chat_Client::Pop_Clear_ClassUsersClick() {
  if (Client) Client->SendRoomCommand("ClearUsers", 0, 0);
}

// Used by both room state menus: 0 is open, 1 restricted, 2 closed. Nothing is stored here; the
// check follows GetRoomState at the next opening.
void TFrame_Chat_Client::SetRoomState(int32_t State) {
  if (Client) Client->SendRoomCommand("RoomState", 0, State);
}

void TFrame_Chat_Client::Pop_Set_Room_AllowTalkClick(int32_t Tag) {
  if (Client) Client->SendRoomCommand("AllowSpeak", 0, Tag);
}

void TFrame_Chat_Client::Pop_Set_Room_AllowRec_OpenClick() {
  if (!Client) return;
  Client->SendRoomCommand("Room_Record", 0, 1);
  // Notes the new value in the local room record too, lowest byte first, so the next opening of
  // the menu reads recording as 1.
  Client->CurrentRoom().Reserved28 = {1, 0, 0, 0};
}

// Stops the recording first, then offers the day's file for upload. The command and the cleared
// record don't depend on the later checks: without a session, a file or an event handler only the
// upload link is left out.
void TFrame_Chat_Client::Pop_Set_Room_AllowRec_CloseClick() {
  if (!Client) return;
  Client->SendRoomCommand("Room_Record", 0, 0);
  Client->CurrentRoom().Reserved28 = {};
  if (!Client->RoomSession) return;
  const int32_t room = Client->OwnUser.GroupId;
  // The floor cuts off the time of day, so 45000.75 becomes 45000, and the file is looked up by
  // the current day and the room's number.
  const std::string file = DayRecordingFile(ProgramState().DataRoot(), std::floor(rtl::Now()), room);
  if (!rtl::FileExists(file) || !OnFrameEvent) return;
  // Event 7 hands a link to the frame's owner, as the friend and recordings pages below do. This
  // one also carries the session's start and the present moment as text.
  OnFrameEvent(7, RecordingUploadLink(ProductSiteUrl, VideoServiceUrl, file, room, rtl::DateTimeToStr(RoomSessionStart),
                                      rtl::DateTimeToStr(rtl::Now())));
}

void TFrame_Chat_Client::Pop_Set_Room_HandUpClick() {
  if (Client) Client->SendRoomValue("HandUp", "UID", std::to_string(Client->OwnUser.UserId));
}

void TFrame_Chat_Client::Pop_Set_Room_HandDownClick() {
  if (Client) Client->SendRoomValue("HandDown", "UID", std::to_string(Client->OwnUser.UserId));
}

void TFrame_Chat_Client::Pop_Set_Room_HandClearClick() {
  // Calls the session directly instead of going through the client's SendRoomValue, so the session
  // has to be tested here as well.
  if (Client && Client->RoomSession)
    Client->RoomSession->SendValue("HandClear", "UID", std::to_string(Client->OwnUser.UserId));
}

// One painted strip serves two purposes, told apart by X. With a Width of 200 and a label 40
// pixels wide, clearFrom is 200 - 40 - 10 = 150: from there on a click by a level above 7 in a
// room clears the hands. Any other click opens the list of raised hands.
void TFrame_Chat_Client::PaintBox_HandUpMouseDown(int32_t X, int32_t Width) {
  if (!Client) return;
  // The label is measured in the frame's font. If the strip is painted in another font, or its
  // text changes, the click area no longer matches what is seen.
  const QFontMetrics metrics(font());
  const int32_t clearFrom = Width - metrics.horizontalAdvance(QString::fromUtf8("(清空)")) - 10;
  if (Client->OwnUser.GroupId > 0 && OwnLevel() > 7 && X >= clearFrom) {
    Client->SendRoomValue("HandClear", "UID", std::to_string(Client->OwnUser.UserId));
    return;
  }
  // The list of hands takes the place of the other three lists, so all four are switched before
  // the panels are arranged.
  Frame_UserList_HandUp->show();
  Frame_UserList_GroupUsers->hide();
  ListView_Current->hide();
  ListView_Users->hide();
  ArrangeUserPanels();
  FollowListLines();
}

void TFrame_Chat_Client::PopupMenu_Group_AdminPopup() {
  // Levels from 8 up count as teacher, the same limit as for clearing hands and for lesson sync.
  const bool teacher = OwnLevel() > 7;
  Pop_Group_Invite->setVisible(teacher);
  Pop_Group_Msg->menuAction()->setVisible(teacher);
}

void TFrame_Chat_Client::Pop_Group_RefreshClick() {
  if (Client) Client->RefreshClassMembers();
}

// ---- the frame's own menu

void TFrame_Chat_Client::PopupMenu_ChatInfoPopup() {
  for (QAction* a : {PopM_StopVideoSend, PopM_StopVideoRecieve, PopM_StopAudioSend, PopM_StopAudioRecieve,
                     PopM_OpenSysRecord, PopM_CloseSysRecord})
    a->setVisible(false);
  // The lock state belongs to the frame and is passed on even without a client. The rest then
  // keeps its defaults, and HasClient tells OwnMenu which case it has.
  TOwnMenuInput in;
  in.ChatLocked = ChatLocked;
  if (Client) {
    in.HasClient = true;
    in.CameraOpen = Client->Video.CameraRunning();
    in.OwnId = Client->OwnUser.UserId;
    in.InRoom = Client->OwnUser.GroupId > 0;
    in.OwnLevel = OwnLevel();
    in.LessonSyncOn = LessonSyncOn;
    in.ReplaysOwnRecord = OwnRoomReplaysRecord();
  }
  const TOwnMenu m = OwnMenu(in);
  PopM_OpenVideoCap->setVisible(m.OpenVideoCap);
  PopM_CloseVideoCap->setVisible(m.CloseVideoCap);
  PopM_AddF->setVisible(m.AddFriend);
  PopM_OpenLesson_Sync->setVisible(m.OpenLessonSync);
  PopM_CloseLesson_Sync->setVisible(m.CloseLessonSync);
  PopM_PlayVideoRecord->setVisible(m.PlayVideoRecord);
  SetCaption(PopM_Lock_User, m.LockCaption);
}

void TFrame_Chat_Client::PopM_AddFriendClick() {
  // The address is joined by plain concatenation, so ClientWebRoot has to end with a slash. The
  // same holds for ClassroomHostUrl in the recordings link.
  if (OnFrameEvent) OnFrameEvent(7, ProductSiteUrl + "?PanelID=5&w=400&h=400&url=" + ClientWebRoot + "mybox/addfriend/");
}

void TFrame_Chat_Client::PopM_PlayVideoRecordClick() {
  if (OnFrameEvent) OnFrameEvent(7, ProductSiteUrl + "?PanelID=5&w=450&h=500&url=" + ClassroomHostUrl + "Video/Public/");
}

void TFrame_Chat_Client::PopM_OpenLesson_SyncClick() {
  // Checked again at the click, since the level can have changed while the menu was open.
  if (OwnLevel() <= 7) return;
  LessonSyncOn = true;
  SendBookView();
  UpdateBookPanel();
}

void TFrame_Chat_Client::PopM_CloseLesson_SyncClick() {
  // Cleared before the level check, so the flag goes off for everyone, while the panel update and
  // the sending are left to levels above 7.
  LessonSyncOn = false;
  if (OwnLevel() <= 7) return;
  UpdateBookPanel();
  // Only the one who is speaker 1 sends the closing view to the room; another teacher just updates
  // the own panel. WebVisible is set to 0 before the send.
  if (Client && Client->Video.IsSelfSpeaker(1)) {
    WebVisible = 0;
    SendBookView();
  }
}

void TFrame_Chat_Client::PopM_OpenVideoCapClick() {
  if (!Client) return;
  Client->Video.OpenVideoCapture(true);
  // User 0 stands for no single user here, as in the stops below; the handlers for a selected user
  // pass a real id instead.
  RepaintUserVideoIcons(0);
  Client->CurrentRoom().Flag10 = 1;
}

void TFrame_Chat_Client::PopM_CloseVideoCapClick() {
  if (!Client) return;
  // Sending to everyone ends before the capture is closed, so no send is still running when its
  // source goes away.
  Client->VideoChat.StopVideoSend(0, 0);
  Client->Video.CloseVideoCapture();
}

namespace {

// A stop of the own menu: with every user, then the lists show it.
void StopWithEveryone(TFrame_Chat_Client& Frame, void (TVideoChat::*Stop)(int32_t, int32_t)) {
  if (!Frame.Client) return;
  (Frame.Client->VideoChat.*Stop)(0, 0);
  Frame.RepaintUserVideoIcons(0);
}

}  // namespace

// The four handlers differ only in the TVideoChat method they pass. These methods must keep the
// signature void(int32_t, int32_t), or the member pointer no longer fits.
void TFrame_Chat_Client::PopM_StopVideoSendClick() { StopWithEveryone(*this, &TVideoChat::StopVideoSend); }
void TFrame_Chat_Client::PopM_StopVideoRecieveClick() { StopWithEveryone(*this, &TVideoChat::StopVideoReceive); }
void TFrame_Chat_Client::PopM_StopAudioSendClick() { StopWithEveryone(*this, &TVideoChat::StopAudioSend); }
void TFrame_Chat_Client::PopM_StopAudioRecieveClick() { StopWithEveryone(*this, &TVideoChat::StopAudioReceive); }

void TFrame_Chat_Client::Edit_SelfContent_InfoClick() {
  if (!Client || !ChatHistory) return;
  const int32_t own = Client->OwnUser.UserId;
  const std::string name = Client->OwnUser.UserName;
  // The stored text is what the input box starts with, and the box writes the answer back into the
  // same variable. If the box returns false nothing is saved; a confirmed empty text is saved like
  // any other.
  std::string mood = ChatHistory->LoadSelfContent(own, name);
  if (!rtl::Services().InputBox(rtl::Gbk("设置当前心情状态：   "), rtl::Gbk("请输入一句话：          "), mood)) return;
  ChatHistory->SaveSelfContent(own, name, mood);
}

void TFrame_Chat_Client::CreateNewRoom1Click() {
  if (!Client) return;
  TForm_Create_New_Group dialog(this);
  TRoomRecord room;
  dialog.CreateRoomDialog(rtl::Gbk("新建教室[") + Client->GetUserDisplayName(Client->OwnUser.UserId) + "]",
                          BookListName, BookListId, static_cast<int32_t>(BookListNames.size()), BookListNames, room);
  // The dialog reports through room, and an id still at 0 means there is nothing to create. This
  // test comes before the one for the name, so leaving the dialog that way brings up no message
  // about an empty name.
  if (room.RoomId == 0) return;
  if (room.Name.empty()) {
    rtl::Services().MessageBox(rtl::Gbk("聊天室名称不能为空。"), "", rtl::mbOK);
    return;
  }
  Client->CreateRoom(room);
}

// ---- the other user's media

namespace {

// Gives 0 when no user is selected; callers must stop on it, because the stop calls of the own
// menu use 0 for everyone.
int32_t SelectedId(TFrame_Chat_Client& Frame) { return Frame.GetSelectedUser().UserId; }

}  // namespace

// Generates a click handler for the selected user. The id is read once, before the call, so the
// icons repainted are those of the user acted on even if the selection changes meanwhile.
#define VIZU_MEDIA_ITEM(Handler, Call, Code)         \
  void TFrame_Chat_Client::Handler() {                \
    if (!Client) return;                              \
    const int32_t id = SelectedId(*this);             \
    if (id == 0) return;                              \
    Client->VideoChat.Call(id, Code);                 \
    RepaintUserVideoIcons(id);                        \
  }

// Each row is handler, TVideoChat method and the code passed with it. With user 1234 selected, the
// first row calls StartVideoSend(1234, 33) and then repaints the icons of 1234. Cancelling and
// stopping a video chat share EndVideoChat and differ only in the code, 50 or 18, so the two rows
// can't be merged.
VIZU_MEDIA_ITEM(PM_StartVideoClick, StartVideoSend, 33)
VIZU_MEDIA_ITEM(PM_CloseVideoClick, StopVideoSend, 1)
VIZU_MEDIA_ITEM(PM_StartAudioClick, StartAudioSend, 34)
VIZU_MEDIA_ITEM(PM_CloseAudioClick, StopAudioSend, 5)
VIZU_MEDIA_ITEM(PM_StopVideoClick, StopVideoReceive, 4)
VIZU_MEDIA_ITEM(PM_StopAudioClick, StopAudioReceive, 9)
VIZU_MEDIA_ITEM(PM_StartVideoChatClick, AnswerVideoChat, 17)
VIZU_MEDIA_ITEM(PM_CancelVideoChatClick, EndVideoChat, 50)
VIZU_MEDIA_ITEM(PM_StopVideoChatClick, EndVideoChat, 18)
#undef VIZU_MEDIA_ITEM

void TFrame_Chat_Client::PM_ContinueVideoClick() {
  // Written out by hand because SetVideoPeer takes only the id, while the macro always passes a
  // code as well. The checks and the repaint have to stay in step with the macro's.
  if (!Client) return;
  const int32_t id = SelectedId(*this);
  if (id == 0) return;
  Client->VideoChat.SetVideoPeer(id);
  RepaintUserVideoIcons(id);
}

}  // namespace vizu
