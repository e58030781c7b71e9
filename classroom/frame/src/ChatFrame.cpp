/*
 * Runs a classroom window around one client object. InitClient builds that client on first use and
 * wires its callbacks; LogIn and EnterRoom send requests through it, and user, lesson and
 * connection events come back to redraw the panels. Three shared fields steer the lesson area:
 * WebVisible picks the pane, SyncedTeacherId names the teacher being followed and LessonSyncOn
 * marks the user's own sharing, and UpdateBookPanel turns them into visibility. A room that is
 * lost goes through RoomLost to TimerReEnter, which calls EnterRoom again until the room answers
 * or the tries run out. Work that may finish late checks alive_ first, because the frame can be
 * gone by then.
 */
#include "classframe/ChatFrame.h"

#include <QGridLayout>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QPalette>

#include "book/ClientSettings.h"
#include "classcore/ScreenShare.h"
#include "classlogic/FrameRules.h"
#include "classui/BlackBoard.h"
#include "classui/ChatUsers.h"
#include "classui/FormUserList.h"
#include "classui/FrameUserList.h"
#include "classui/Teachplan.h"
#include "classui/FrameVideoTool.h"
#include "classui/RecordPane.h"
#include "classui/RichEditLinks.h"
#include "foundation/DialogBox.h"
#include "foundation/HttpThreads.h"
#include "foundation/MachineIdentity.h"
#include "foundation/UiText.h"
#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "transport/WavePlayClass.h"
#include "rtl/DateTime.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

// Gives the bracketed text that ConnectionLost appends to its hint. A code outside 1 to 5 gives an
// empty string, so the hint then says just that the connection is gone.
std::string ReasonText(int32_t Code) {
  switch (Code) {
    case 1: return rtl::Gbk("(UDP连接长时间没有回应)");
    case 2: return rtl::Gbk("(TCP连接失败)");
    case 3: return rtl::Gbk("(TCP传输数据失败)");
    case 4: return rtl::Gbk("(收到离线通知)");
    case 5: return rtl::Gbk("(登陆连接失败)");
    default: return {};
  }
}

// Panels start hidden, so each one needs an explicit show or setVisible before it can appear. The
// Qt parent owns the panel and deletes it.
QWidget* MakePanel(QWidget* Parent, const char* Name) {
  auto* p = new QWidget(Parent);
  p->setObjectName(Name);
  p->hide();
  return p;
}

}  // namespace

// C++ initialises members in the order the class declares them, not in the order of this list.
// Many panels take another panel as their parent, so a parent must be declared before its
// children; otherwise MakePanel would receive a pointer that is not set yet.
TFrame_Chat_Client::TFrame_Chat_Client(QWidget* Parent)
    : QWidget(Parent),
      Panel_Left(MakePanel(this, "Panel_Left")),
      Panel_Room_Client(MakePanel(this, "Panel_Room_Client")),
      Panel_Right(MakePanel(this, "Panel_Right")),
      Panel_Client(MakePanel(this, "Panel_Client")),
      Panel_Record_Client(MakePanel(this, "Panel_Record_Client")),
      Panel_Users_InRoom(MakePanel(Panel_Left, "Panel_Users_InRoom")),
      Panel_Webbrowser(MakePanel(Panel_Left, "Panel_Webbrowser")),
      Panel_Teachers(MakePanel(Panel_Left, "Panel_Teachers")),
      Panel_Friend(MakePanel(Panel_Left, "Panel_Friend")),
      Panel_GroupList(MakePanel(Panel_Left, "Panel_GroupList")),
      Panel_OtherUsers(MakePanel(Panel_Left, "Panel_OtherUsers")),
      Panel_CurrentUser(MakePanel(Panel_OtherUsers, "Panel_CurrentUser")),
      Panel_Users(MakePanel(Panel_Users_InRoom, "Panel_Users")),
      Panel_HandUp(MakePanel(Panel_Users_InRoom, "Panel_HandUp")),
      Panel_Group_Users(MakePanel(Panel_Users_InRoom, "Panel_Group_Users")),
      ListView_Users(MakeUserList(Panel_Users, "ListView_Users", 0)),
      ListView_Friend(MakeUserList(Panel_Friend, "ListView_Friend", 1)),
      ListView_Teachers(MakeUserList(Panel_Teachers, "ListView_Teachers", 2)),
      ListView_Current(MakeUserList(Panel_CurrentUser, "ListView_Current", 3)),
      Frame_UserList_GroupUsers(new TFrame_UserList(Panel_Group_Users)),
      Frame_UserList_HandUp(new TFrame_UserList(Panel_HandUp)),
      Panel_Hint(MakePanel(this, "Panel_Hint")),
      Panel_Rec(MakePanel(Panel_Client, "Panel_Rec")),
      Panel_Send(MakePanel(Panel_Client, "Panel_Send")),
      Panel_Client_Book(MakePanel(Panel_Client, "Panel_Client_Book")),
      Panel_Book_Client(MakePanel(Panel_Client_Book, "Panel_Book_Client")),
      Panel_Book_Web(MakePanel(Panel_Client_Book, "Panel_Book_Web")),
      Panel_Book_Board(MakePanel(Panel_Client_Book, "Panel_Book_Board")),
      Panel_Book_ShareScreen(MakePanel(Panel_Client_Book, "Panel_Book_ShareScreen")),
      Panel_Video_Big(MakePanel(this, "Panel_Video_Big")),
      PaintBox_Book_Board(new vcl::TPaintBox(Panel_Book_Board)) {
  setObjectName("Frame_Chat_Client1");
  BookID = -3;
  const char* tiles[] = {"FrameVideoTool1", "FrameVideoTool2", "FrameVideoTool3"};
  for (size_t i = 0; i < VideoTiles.size(); ++i) {
    VideoTiles[i] = new TFrameVideoTool(Panel_Right);
    VideoTiles[i]->setObjectName(tiles[i]);
    // Slots count from 1 while the array counts from 0: index 0 becomes slot 1 with the teacher's
    // title, and indexes 1 and 2 become slots 2 and 3 with the student's title. LayoutVideoTiles
    // undoes this with slot - 1.
    const int32_t slot = static_cast<int32_t>(i) + 1;
    BindVideoTool(*VideoTiles[i], slot,
                  slot == 1 ? GetUiText(35, rtl::Gbk("教师讲台")) : GetUiText(36, rtl::Gbk("学生发言台")));
  }
  Frame_UserList_GroupUsers->setObjectName("Frame_UserList_GroupUsers");
  Frame_UserList_HandUp->setObjectName("Frame_UserList_HandUp");
  Frame_UserList_GroupUsers->setProperty("Tag", 4);
  Frame_UserList_HandUp->setProperty("Tag", 5);
  PaintBox_Book_Board->setObjectName("PaintBox_Book_Board");
  // The same size as the white page that BoardPageLoaded puts up when a page cannot be had, so
  // that page fills the paint box exactly.
  PaintBox_Book_Board->resize(kWhitePageWidth, kWhitePageHeight);
  Edit_Board = new QLineEdit(Panel_Book_Board);
  Edit_Board->setObjectName("Edit_Board");
  BuildBoardScroll();
  BuildShareScreenPane();
  // The board is handed the paint box and Edit_Board as pointers, so both must exist before this
  // step.
  BlackBoard = std::make_unique<TBlackBoard_Class>(PaintBox_Book_Board, ProgramState().DataRoot() + "temp/Board_Temp.mivo",
                                                   Edit_Board, VekScrollbar_BlackBoard);
  PaintBox_Book_Board->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    PaintBox_Book_BoardMouseDown(x, y);
  };
  PaintBox_Book_Board->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    PaintBox_Book_BoardMouseMove(x, y);
  };
  PaintBox_Book_Board->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    PaintBox_Book_BoardMouseUp(x, y);
  };
  BuildAdminMenus();
  BuildRoomStrip();
  BuildExitBar();
  BuildVoiceMeters();
  BuildHintPanel();

  // A starting value for the room list's address. EnterRoom replaces it with the address of the
  // room being entered, and VekButton_ExitClick uses whatever is current to leave.
  RoomListBase = Endpoints.ChatServiceUrl + "/Mivo_ForIMClient/GetGroupInfo.asp";
  // A stored lock code keeps the lock on over a restart.
  ChatLocked = !ReadRegSetting("CodeKey").empty();
  GroupListCaption = rtl::Gbk("群列表");
  BuildBookArea();
  BuildBoardInput();
  BuildHandupPopup();
  BuildListCaptions();
  BuildSidePanes();
  // No client exists yet, so this call sets BookID from the default state and returns before
  // anything is sent.
  SendBookState(TBookState{});

  for (QTreeWidget* list : {ListView_Teachers, ListView_Friend, ListView_Current}) HookListHeader(list);
  BuildVideoIconColumns();
  SetToolHints();
  ApplyMenuLook();

  TimerShow.SetInterval(500);
  TimerShow.SetOnTimer([this](rtl::TTimer*) { TimerShowTimer(); });
  // Timer6 and TimerReEnter run on demand and are switched off here: ScheduleBoardPage starts the
  // first and RoomLost the second. The tick handlers shown below also test Client, because a tick
  // can come before the first log-in.
  Timer6.SetEnabled(false);
  Timer6.SetInterval(100);
  Timer6.SetOnTimer([this](rtl::TTimer*) { LoadBoardPage(); });
  Timer_Icmp.SetInterval(500);
  Timer_Icmp.SetOnTimer([this](rtl::TTimer*) { Timer_IcmpTimer(); });
  TimerReEnter.SetEnabled(false);
  TimerReEnter.SetOnTimer([this](rtl::TTimer*) { TimerReEnterTimer(); });
  Timer_BlackBorad.SetInterval(300);
  Timer_BlackBorad.SetOnTimer([this](rtl::TTimer*) { Timer_BlackBoradTimer(); });
  Timer_BlackBoardDrawer.SetInterval(5);
  Timer_BlackBoardDrawer.SetOnTimer([this](rtl::TTimer*) { Timer_BlackBoardDrawerTimer(); });
  TimerChatShort.SetInterval(100);
  TimerChatShort.SetOnTimer([this](rtl::TTimer*) { TimerChatShortTimer(); });
}

// Clearing the pointer inside alive_ comes first: a queued call that can still lock the shared
// value then reads null and leaves the frame alone. The body runs before QWidget's destructor
// deletes the child widgets, so DestroyClient can still use them.
TFrame_Chat_Client::~TFrame_Chat_Client() {
  *alive_ = nullptr;
  // The book area's panels go with the frame: none is laid out again.
  delete bookAreaWatcher_;
  bookAreaWatcher_ = nullptr;
  WebBrowser_Book_Client_UI = nullptr;
  DestroyClient();
}

// Without a client the level is 0, which is treated like a student's. The tests for <= 7, < 8 and
// > 7 in this code all draw the same line: level 8 and up gets the teacher's behaviour.
int32_t TFrame_Chat_Client::OwnLevel() const { return Client ? Client->OwnUser.Level : 0; }

bool TFrame_Chat_Client::InitClient() {
  // An existing client is kept and the call succeeds without wiring it again. Once ClientClosing
  // is set no new client is made, so the only way to get false is a closing frame whose client is
  // gone or never existed.
  if (ClientClosing || Client) return static_cast<bool>(Client);
  Hint = rtl::Gbk("正在连接服务器");
  ShowConnectingState();
  BuildChatPanels();
  Client = std::make_unique<TClientClass>(this);
  TClientClass& c = *Client;
  c.Endpoints = Endpoints;
  c.VoiceOutput = VoiceOutput;
  // Without an output of its own the room plays through the program's shared voice
  // player, whose device opens with the first room rather than at the program's start.
  if (!VoiceOutput) c.OnRoomEntered = [](TClientClass*) { OpenWavePlayer(); };
  c.ResetSession();
  // These handlers capture the frame without a liveness check because the frame owns the client
  // and destroys it in DestroyClient. Work that is queued for later needs the alive_ check
  // instead.
  c.OnLoggedOut = [this](TClientClass*, TLogoutReason& r) { ConnectionLost(r); };
  c.OnLoginFailed = [this](TClientClass*, TLogoutReason& r) { ConnectionLost(r); };
  c.OnUsersChanged = [this](TClientClass*) { UsersChanged(); };
  c.OnRoomsChanged = [this](TClientClass*) { RoomListChanged(); };
  c.OnRoomData = [this](TClientClass*, TIMPacket& p) { RoomDataReceived(p); };
  c.OnOpenInput = [this](int32_t Kind) { return OnOpenChatInput ? OnOpenChatInput(Kind) : false; };
  c.OnStatusText = [this](TClientClass* Sender, const std::string& Text) {
    // The login server's thread logs too: its lines reach the host on the main thread.
    rtl::CallAfter([this, alive = std::weak_ptr<TFrame_Chat_Client*>(alive_), Sender, Text] {
      // The queued call may run after the frame is destroyed, so the weak pointer is locked and
      // its content tested before OnLog, a member of the frame, is touched.
      if (auto a = alive.lock(); a && *a && OnLog) OnLog(Sender, Text);
    });
  };
  c.OnEnterRoomError = [this](TClientClass*, const std::string& Reason) { ShowJoinRefusal(Reason); };
  c.OnConBookMessage = [this](IM_Mivo_Message_Class& m) { ApplyBookState(m); };
  c.OnUserEvent = [this](int32_t Type, const std::string& Text, int32_t UserId) { RouteUserNotice(Type, Text, UserId); };
  c.OnScreenShareClosed = [this] { ScreenShareStopped(); };
  c.OnRoomLost = [this](TClientClass*) { RoomLost(); };
  c.OnSentOut = [this](TClientClass*) { SentOutOfRoom(); };
  c.OnRoomSessionEnding = [this](TClientClass*) {
    for (TFrameVideoTool* t : VideoTiles) t->SetVideoDraw(nullptr);
    // No room, no voices: the meters go until the next room lays them out.
    for (vcl::TPaintBox* meter : {PaintBox_Voice_1, PaintBox_Voice_Local, PaintBox_Voice_2}) meter->hide();
  };
  c.OnMessage = [this](TClientClass*, const std::string& Text, const std::string* Body, const TUserRecord& To,
                       const TUserRecord& From, int32_t Kind) { ShowMessageText(Text, Body, To, From, Kind); };
  // The two accept choices are kept in the frame, so a new client starts with what the user had
  // chosen before it existed.
  c.AcceptChat = AcceptChatChecked ? 1 : 0;
  c.AcceptPub = AcceptPubChecked ? 1 : 0;
  c.SetSharePanel(1, Panel_Book_ShareScreen);
  c.OnScreenDraw = [this](int32_t, int32_t) { PaintBox_Book_ShareScreen1->update(); };
  c.OnTeachersChanged = [this](TClientClass*) { TeachersChanged(); };
  c.OnFriendsChanged = [this](TClientClass*) { FriendsChanged(); };
  BuildSidePanels();
  BuildSendButton();
  HookInputEvents();
  MakeRecordPane();
  {
    // Published last, when the client is fully wired, and under the lock because device threads
    // use this pointer. DestroyClient takes the same lock to clear it.
    std::lock_guard<std::mutex> hold(voiceLock_);
    voiceClient_ = Client.get();
  }
  // A user id kept from before logs in again at once. LogIn stores SavedUserId after its call to
  // InitClient, so with no id saved yet the first log-in is sent from LogIn alone, once its name,
  // password and tokens are in place.
  if (SavedUserId > 0) {
    c.OwnUser.UserId = SavedUserId;
    c.LogIn();
  }
  if (ClientSettings().EnglishInterface) {
    Image_Reconnect->setToolTip(QStringLiteral("Reconnect"));
    VekButton_Book_Tool_1->SetCaption("Record");
  }
  return true;
}

void TFrame_Chat_Client::BuildChatPanels() {
  // TranscriptAll doubles as the mark that the chat widgets are built. They belong to the frame's
  // panels and outlive a client, so a second InitClient must not create them again.
  if (TranscriptAll) return;
  const QColor back(242, 242, 242);
  auto look = [&back](TEditPanel* p) {
    QPalette pal = p->LinksEdit->palette();
    pal.setColor(QPalette::Base, back);
    p->LinksEdit->setPalette(pal);
    p->LinksEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    p->LinksEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  };
  TranscriptAll = new TEditPanel(Panel_Rec);
  TranscriptAll->setObjectName("TranscriptAll");
  TranscriptTeacher = new TEditPanel(Panel_Rec);
  TranscriptTeacher->setObjectName("TranscriptTeacher");
  for (TEditPanel* t : {TranscriptAll, TranscriptTeacher}) {
    look(t);
    t->LinksEdit->setReadOnly(true);
    t->LinksEdit->MaxLength = kTranscriptMaxLength;
  }
  TranscriptTeacher->hide();
  auto* rec = new QGridLayout(Panel_Rec);
  rec->setContentsMargins(0, 0, 0, 0);
  rec->setSpacing(0);
  // Both transcripts share one grid cell and the teacher's starts hidden. Switching which one is
  // visible therefore swaps them in place without moving anything else.
  rec->addWidget(TranscriptAll, 1, 0);
  rec->addWidget(TranscriptTeacher, 1, 0);
  SendBox = new TEditPanel(Panel_Send);
  SendBox->setObjectName("SendBox");
  look(SendBox);
  SendBox->LinksEdit->WantReturns = false;
  SendBox->LinksEdit->MaxLength = 512;
  SendBox->LinksEdit->OnKeyPress = [this](char16_t& Key) { SendBoxKeyPress(Key); };
  auto* send = new QGridLayout(Panel_Send);
  send->setContentsMargins(0, 0, 0, 0);
  send->addWidget(SendBox, 0, 0);
  ChatUsers = std::make_unique<TFormChatUsers>();
  ChatUsers->OnSend = [this](int32_t Peer, TRichEdit_Links* Edit, int Flag) { SendChatRich(Peer, Edit, Flag); };
  ChatUsers->OnLinkClick = [this](const std::string& Url) { OpenChatLink(Url); };
  // The user id travels inside the void pointer as a plain number: id 1234 arrives as the pointer
  // value 1234 and is cast back. It must never be dereferenced.
  auto notice = [this](int Type, const std::string& Text, void* UserId) {
    RouteUserNotice(Type, Text, static_cast<int32_t>(reinterpret_cast<intptr_t>(UserId)));
  };
  ChatUsers->OnInvitationAction = notice;
  ChatUsers->OnEvent = [this](QObject* Sender, int Code) { HandleInvitationAction(Sender, Code); };
  ChatUsers->OnGetUser = [this](int32_t UserId, TUserProfile& Profile) { return GetUserProfile(UserId, Profile); };
  for (TEditPanel* t : {TranscriptAll, TranscriptTeacher}) {
    t->LinksEdit->OnUrlClick = [this](const std::string& Url) { OpenChatLink(Url); };
    t->LinksEdit->OnLinkAction = notice;
  }
  BuildChatToolBar();
  BuildStatusStrip();
  // The constructor has already called this, but the chat tool bar and status strip are built only
  // now and need the look as well.
  ApplyMenuLook();
}

void TFrame_Chat_Client::DestroyClient() {
  // Set before anything is taken down, so that a LogIn or LogOut arriving meanwhile cannot make
  // InitClient build a new client.
  ClientClosing = true;
  // The timers stop ahead of the test for a client, so they are switched off even when nobody ever
  // logged in. Their handlers would otherwise go on ticking during the teardown.
  TimerShow.SetEnabled(false);
  Timer6.SetEnabled(false);
  Timer_Icmp.SetEnabled(false);
  StopReEntering();
  for (rtl::TTimer* t : {&Timer_BlackBorad, &Timer_BlackBoardDrawer, &TimerChatShort}) t->SetEnabled(false);
  if (!Client) return;
  ReplayingRecord = false;
  ClearTranscripts();
  if (TRichEdit_Links* e = SendBoxEdit()) e->clear();
  // The side panels read the client's lists: they go first.
  delete UserListPanel;
  UserListPanel = nullptr;
  delete TeachPlanPanel;
  TeachPlanPanel = nullptr;
  if (OnLog) OnLog(this, "Client1.Destroy;");
  {
    // A block on a device's thread finishes with the client before it goes.
    std::lock_guard<std::mutex> hold(voiceLock_);
    voiceClient_ = nullptr;
  }
  WebBrowser_Record = nullptr;
  RecordPane.reset();
  // The client goes last. The side panels that read its lists, the device threads' pointer and the
  // record pane have all been released by now.
  Client.reset();
}

void TFrame_Chat_Client::LogIn(int32_t UserId, const std::string& UserName, const std::string& Password,
                               const std::string& TokenId, const std::string& TokenStr) {
  if (!InitClient()) return;
  Hint = rtl::Gbk("正在登录");
  ShowConnectingState();
  TClientClass& c = *Client;
  // An id below 1 cannot log in and is taken as a log-out. SavedUserId is left as it was, so an
  // earlier id survives such a call.
  if (UserId < 1) {
    AskedLogOut();
    return;
  }
  SavedUserId = UserId;
  c.OwnUser.UserId = UserId;
  // The names of the previous user are emptied before OwnUserRecord is taken, so the new id is not
  // paired with old names while the log-in is under way.
  c.OwnUser.UserName.clear();
  c.OwnUser.NickName.clear();
  c.OwnUser.TrueName.clear();
  c.UserName = UserName;
  c.Password = Password;
  c.TokenId = TokenId;
  c.TokenStr = TokenStr;
  OwnUserRecord = c.OwnUser;
  c.LogIn();
}

void TFrame_Chat_Client::LogOut() {
  // InitClient builds a client if there is none. It fails only for a frame that is closing and has
  // no client, and then there is nothing to log out.
  if (!InitClient()) return;
  Hint = rtl::Gbk("正在注销");
  ShowConnectingState();
  AskedLogOut();
}

void TFrame_Chat_Client::EnterRoom(const std::string& Url) {
  // Another room, or this one by the user's hand: the room lost is no longer waited for.
  StopReEntering();
  // From here to the request, everything tied to the previous room is reset: replay, local
  // recording, the followed lesson, the transcripts and the short chat. Sending the request first
  // could let news of the new room meet old state.
  ReplayingRecord = false;
  if (RecordPane) RecordPane->StopLocalRecord();
  // The room list's page is the address before its query. An address without one
  // names no list: leaving goes back through the client's own, never by asking the
  // room's whole address for "?GroupID=0".
  const size_t q = Url.find('?');
  // For "Room.asp?GroupID=12" the query starts at index 8, so the base becomes "Room.asp" and
  // leaving later asks for "Room.asp?GroupID=0". With no query and no client the base is empty,
  // and the exit button then sends no request.
  if (q != std::string::npos) RoomListBase = Url.substr(0, q);
  else RoomListBase = Client ? Client->RoomListBase : std::string();
  // Both must be cleared before UpdateBookPanel. It then finds no lesson followed and none shared,
  // and hides the book panel whoever podium 1 still names.
  LessonSyncOn = false;
  SyncedTeacherId = 0;
  RaiseConBook(TBookState{});
  ClearTranscripts();
  ResetShortChat();
  UpdateBookPanel();
  // Kept beyond this call: RoomLost returns to this address, and ShowJoinRefusal adds the typed
  // password to it. It is stored even without a client, when no request can be sent.
  RoomEntryUrl = Url;
  RoomSessionStart = rtl::Now();
  if (!Client) return;
  Client->RoomListBase = RoomListBase;
  Client->EnterRoomUrl(Url);
}

// Stops re-entry first, so the timer cannot bring the user back into a room just left by hand.
// Group 0 stands for being in no room. Event 8 goes to the host even when no request could be
// sent.
void TFrame_Chat_Client::VekButton_ExitClick() {
  StopReEntering();
  StopLocalRecord(true);
  if (RecordPane) RecordPane->RecordClientTag = 0;
  ReplayingRecord = false;
  ClearTranscripts();
  Panel_Client_Book->hide();
  if (Client && Client->Video.IsScreenSharing()) ScreenShareStopped();
  LayoutVideoTiles();
  if (Client && !RoomListBase.empty()) Client->EnterRoomUrl(RoomListBase + "?GroupID=0");
  if (OnFrameEvent) OnFrameEvent(8, "");
}

// ---- the lesson the teacher shows

void TFrame_Chat_Client::SendBookState(const TBookState& State) {
  // Stored before the test for a session, so the frame knows its book even when there is nobody to
  // tell. In a room the book goes out first and the page view follows it.
  BookID = State.BookID;
  if (!Client || !Client->RoomSession) return;
  Client->RoomSession->SendBookState(State.BookID, State.BookFileName, State.HomeworkID, State.PanelID,
                                     State.ListFileName, State.ListFileID, State.BookWavStart);
  SendBookView();
  UpdateBookPanel();
}

void TFrame_Chat_Client::SendBookView() {
  if (!Client || !Client->RoomSession) return;
  // The addresses sent are separate fields from the LinkUrl and PageUrl that ApplyBookState fills,
  // so following another teacher does not overwrite them. WebVisible and LanguageID are shared by
  // both directions.
  Client->RoomSession->SendBookPage(WebVisible, SentLanguageId(LanguageID), SentLinkUrl, SentPageUrl);
}

// Handles another member's lesson message. It gathers the facts about the sender, lets
// JudgeBookState decide and then acts: Drop changes nothing, Replay updates the page and pane
// only, and the remaining case also updates the followed teacher and the host.
void TFrame_Chat_Client::ApplyBookState(IM_Mivo_Message_Class& Message) {
  if (!Client) return;
  TBookSender s;
  s.Uid = Message.GetIntValue("UID", 0);
  if (s.Uid == 0) return;
  const TUserRecord* sender = Client->FindUser(s.Uid);
  // A sender missing from the user list is passed on as unknown with level 0; the verdict decides
  // what that means. A message without a UID never gets this far.
  s.Known = sender != nullptr;
  s.Level = sender ? sender->Level : 0;
  s.PodiumOneId = Client->Video.GetSpeakerId(1);
  s.OwnId = Client->OwnUser.UserId;
  s.ReplayingLocally = ReplayingRecord;
  s.RoomRecordPlaying = Client->RecordRequested != 0;
  s.RoomPlayback = Client->CurrentRoom().ReplayRecordId;
  const TBookVerdict verdict = JudgeBookState(s);
  if (verdict == TBookVerdict::Drop) return;

  const TBookView v = ReadBookView(Message);
  LanguageID = v.Book.LanguageID;
  WebVisible = v.WebVisible;
  LinkUrl = v.LinkUrl;
  PageUrl = v.PageUrl;
  UpdateBookWeb();
  // The page is fetched from Timer6 about 100 ms later, not from inside this handler.
  ScheduleBoardPage();
  ShowBookPane();
  // A replayed lesson moves the page but must not mark a live teacher as followed or change the
  // host's book.
  if (verdict == TBookVerdict::Replay) return;
  if (IsUsableBookView(v, ClassHomePage())) {
    // Must be set before ShowBookPanel. With user 501 on podium 1, UpdateBookPanel compares 501
    // with this field: equal means a student sees the lesson, while a leftover 0 would hide the
    // panel again and send the host an empty book.
    SyncedTeacherId = s.PodiumOneId;
    ShowBookPanel();
    RaiseConBook(v.Book);
  } else {
    SyncedTeacherId = 0;
    Panel_Client_Book->hide();
    RaiseConBook(TBookState{});
  }
  LayoutVideoTiles();
}

void TFrame_Chat_Client::RaiseConBook(const TBookState& State) {
  if (OnConBook) OnConBook(State);
}

void TFrame_Chat_Client::ShowBookPane() {
  // Exactly the pane the view names.
  Panel_Book_Web->setVisible(WebVisible == 1);
  Panel_Book_Board->setVisible(WebVisible == 2);
  Panel_Book_ShareScreen->setVisible(WebVisible == 3);
  Panel_Book_Client->setVisible(WebVisible == 0);
  // The order matches the values of WebVisible: 0 book, 1 web, 2 board, 3 shared screen. Any other
  // value hides all four panes, and the range test keeps it from indexing outside the array.
  QWidget* const panes[] = {Panel_Book_Client, Panel_Book_Web, Panel_Book_Board, Panel_Book_ShareScreen};
  if (WebVisible >= 0 && WebVisible <= 3) panes[WebVisible]->raise();
  UpdateBookBars();
  // Comes after raise(), which would otherwise leave the pane lying over the user tabs.
  KeepUserTabsInFront();
}

// Decides whether the lesson area shows, from who holds podium 1, whom the user follows and
// whether the user shares. Call it after changing SyncedTeacherId, LessonSyncOn or WebVisible,
// since it also refreshes the pane.
void TFrame_Chat_Client::UpdateBookPanel() {
  if (!Client) return;
  const int32_t teacher = Client->Video.GetSpeakerId(1);
  const bool ownPodium = teacher != 0 && teacher == Client->OwnUser.UserId;
  // When podium 1 changes hands or empties, the old teacher's lesson is dropped and the host gets
  // an empty book. A user on that podium is exempt, because nobody follows himself.
  if (teacher != SyncedTeacherId && !ownPodium) {
    SyncedTeacherId = 0;
    RaiseConBook(TBookState{});
  }
  const bool following = SyncedTeacherId > 0 && teacher == SyncedTeacherId;
  bool visible;
  // A level 5 user sees the area only while following the teacher. A level 8 user on podium 1 sees
  // it only while sharing, and a level 8 user elsewhere sees it in either case.
  if (OwnLevel() <= 7)
    visible = following;
  else if (ownPodium)
    visible = LessonSyncOn;
  else
    visible = following || LessonSyncOn;
  Panel_Client_Book->setVisible(visible);
  LayoutVideoTiles();
  ShowBookPane();
}

void TFrame_Chat_Client::ShowBookPanel() {
  Panel_Client_Book->show();
  Panel_Client_Book->raise();
  LayoutVideoTiles();
  if (OwnLevel() > 7) {
    if (WebVisible == 0) LanguageID = 1;
  } else {
    // A student's own sharing flag must not hold the panel open, so it is cleared and
    // UpdateBookPanel decides again from the followed teacher alone. For level 8 and up the panel
    // simply stays shown.
    LessonSyncOn = false;
    UpdateBookPanel();
  }
}

void TFrame_Chat_Client::BindVideoTool(TFrameVideoTool& Tile, int32_t Slot, const std::string& Title) {
  Tile.SetSlot(Slot);
  // The slot is read from the tile when the button is pressed, so the handler follows the tile's
  // current slot.
  Tile.OnStep = [this](TFrameVideoTool& t) { VideoToolStep(t.Slot()); };
  Tile.OnLock = [this](TFrameVideoTool& t) { VideoToolLock(t.Slot()); };
  Tile.OnAudio = [this](TFrameVideoTool& t) { VideoToolAudio(t.Slot()); };
  Tile.OnVideo = [this](TFrameVideoTool& t) { VideoToolVideo(t.Slot()); };
  Tile.OnFull = [this](TFrameVideoTool& t) { VideoToolFull(t); };
  Tile.SetTitle(Title);
  Tile.BigPanel = Panel_Video_Big;
  Tile.SetFull(false);
}

// Runs twice a second from TimerShowTimer as well as after many events, so it must give the same
// result when repeated and stay cheap.
void TFrame_Chat_Client::LayoutVideoTiles() {
  if (!Client) return;
  // A seated user's tile keeps its picture area with or without a picture: there it
  // tells why none shows (no camera, switched off) and lights its voice meter.
  std::array<bool, 3> seated{};
  bool big = false;
  const QPoint mouse = QCursor::pos();
  for (int32_t slot = 1; slot <= 3; ++slot) {
    TFrameVideoTool& tile = *VideoTiles[slot - 1];
    // The call stands on the left of || on purpose. With the operands swapped, a big picture in
    // slot 1 would short-circuit the test and slots 2 and 3 would not be updated.
    big = Client->Video.ShowVideoTool(tile, Panel_Video_Big, mouse) || big;
    seated[slot - 1] = Client->Video.GetSpeakerId(slot) != 0;
  }
  const auto rects = LayoutTiles(seated);
  for (size_t i = 0; i < rects.size(); ++i) {
    // The frame's three menu buttons keep their row above the tiles: over a tile they
    // would hide its bar's buttons or its voice meter.
    VideoTiles[i]->setGeometry(rects[i].Left, rects[i].Top + kMenuButtonsRow, rects[i].Width, rects[i].Height);
    VideoTiles[i]->SetTileSize(rects[i].Width, rects[i].Height);
  }
  // The meters are placed once the tiles have their new geometry.
  PlaceVoiceMeters();
  Panel_Video_Big->setVisible(big);
  if (big) Panel_Video_Big->raise();
  UpdateRecordControls();
  Client->SetSharePanel(1, Panel_Book_ShareScreen);
}

void TFrame_Chat_Client::TimerShowTimer() {
  if (!Client) return;
  Client->Video.VideoTick();
  LayoutVideoTiles();
  if (!Panel_Hint->isHidden()) return;
  // The phase flips between 1 and 2 at each 500 ms tick, so a full blink takes one second. While
  // the hint panel is showing, the return above skips the blinking and its repaints.
  BlinkPhase = BlinkPhase == 1 ? 2 : 1;
  if (!PaintBox_HandupUsers->isHidden()) PaintBox_HandupUsers->update();
  for (vcl::TPaintBox* meter : {PaintBox_Voice_1, PaintBox_Voice_Local, PaintBox_Voice_2}) meter->update();
}

void TFrame_Chat_Client::ScheduleBoardPage() { Timer6.SetEnabled(true); }

// Timer6 calls this until a load starts; only then is the timer switched off. Until that moment
// each tick asks NeedsBoardPageLoad again with the current address.
void TFrame_Chat_Client::LoadBoardPage() {
  if (!Client) return;
  Panel_Book_ShareScreen->setVisible(WebVisible == 3);
  if (!NeedsBoardPageLoad(PageUrl, LoadedPageUrl)) return;
  // Recorded when the download starts, not when it arrives, so a further call for the same page
  // does not start a second download.
  LoadedPageUrl = PageUrl;
  Timer6.SetEnabled(false);
  // The download may end after the frame is gone, so its callback holds a weak pointer instead of
  // the frame itself.
  std::weak_ptr<TFrame_Chat_Client*> alive = alive_;
  auto* t = new TDownloadHttpThread(
      PageUrl, std::make_unique<rtl::TMemoryStream>(),
      [alive](THttpThread* thread) {
        if (auto a = alive.lock(); a && *a) (*a)->BoardPageLoaded(thread);
      },
      true, false, "", "", false);
  t->Start();
}

void TFrame_Chat_Client::BoardPageLoaded(THttpThread* Thread) {
  // Stays 0 both for a failed request and for data that does not decode as JPEG, so the retry rule
  // sees the two as the same failure.
  int64_t bytes = 0;
  QImage page;
  if (Thread->Status == hsOK) {
    const std::string& data = static_cast<rtl::TMemoryStream*>(Thread->Stream)->Data();
    if (page.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()), "JPEG"))
      bytes = static_cast<int64_t>(data.size());
  }
  if (bytes > 0) BlackBoard->SetPage(page, Thread->Url);
  // The vizu:: prefix is needed: the member function of the same name hides the free one, which
  // decides on a retry and a white page from the byte count and the tries so far.
  const TBoardPageOutcome o = vizu::BoardPageLoaded(bytes, PageRetryCount);
  PageRetryCount = o.RetryCount;
  if (o.WhitePage) {
    QImage white(kWhitePageWidth, kWhitePageHeight, QImage::Format_RGB32);
    white.fill(Qt::white);
    BlackBoard->SetPage(white, Thread->Url);
  }
  if (o.Retry) {
    // Forgetting the address makes NeedsBoardPageLoad see the page as not loaded; otherwise the
    // scheduled retry would find PageUrl equal to LoadedPageUrl.
    LoadedPageUrl.clear();
    ScheduleBoardPage();
  }
  PaintBox_Book_Board->update();
}

// ---- events of the client core

void TFrame_Chat_Client::UsersChanged() {
  if (!Client) return;
  TClientClass& c = *Client;
  // Remembers that the user was really logged in. ConnectionLost reads it to tell a lost service
  // from a log-in that never succeeded.
  if (c.LoginState == 2) InService = true;
  // The host repaints its log-in icon.
  if (OnFrameEvent) OnFrameEvent(10, "");
  LayoutVideoTiles();
  UpdatePodiumButtons();
  UpdateBoardPen();
  PaintBox_ExitButtomPaint();
  UpdateHandupCount();
  const int32_t room = c.OwnUser.GroupId;
  const bool roomHasUsers = c.RoomUsers.Count() > 0 && room > 0;
  Panel_Users->setVisible(roomHasUsers);
  std::vector<TUserRecord> users;
  for (int i = 0; i < c.RoomUsers.Count(); ++i) users.push_back(c.RoomUsers[i]);
  FillUserList(ListView_Users, users);
  if (c.TeacherCount() > 0 || room > 0) ShowConnectedState();
  ArrangeUserPanels();
  if (roomHasUsers) {
    UpdateBookPanel();
    // A user who came onto a podium has no hand up any more.
    if ((c.Video.IsSelfSpeaker(1) || c.Video.IsSelfSpeaker(2)) && c.IsOwnHandUp())
      c.SendRoomValue("HandDown", "UID", std::to_string(c.OwnUser.UserId));
    const int32_t teacher = c.Video.GetSpeakerId(1);
    // The teacher who just took podium 1 shares its lesson at once.
    if (OwnLevel() > 7 && teacher != SyncedTeacherId && teacher == c.OwnUser.UserId) {
      // Set before the second UpdateBookPanel, because on the user's own podium this flag alone
      // decides visibility. The call made earlier in this method still used the old value.
      LessonSyncOn = true;
      SendBookView();
      UpdateBookPanel();
    }
  }
  if (TRichEdit_Links* box = SendBoxEdit()) {
    QTextCharFormat ink;
    ink.setForeground(OwnLevel() < 8 ? QColor(Qt::black) : QColor(0, 0, 128));
    box->mergeCurrentCharFormat(ink);
  }
  // Catches a change of room that did not come through EnterRoom too. Room 0 leaves RoomShown
  // alone, so going from room 12 to 0 and back to 12 does not count as a new room here.
  if (room != RoomShown && room > 0) {
    ClearTranscripts();
    ResetShortChat();
    if (UserListPanel) UserListPanel->SetWanted(false);
    if (TeachPlanPanel) TeachPlanPanel->SetWanted(false);
    RoomShown = room;
  }
}

void TFrame_Chat_Client::RoomListChanged() {
  if (Client && Client->OwnUser.GroupId == 0 && OnFrameEvent) OnFrameEvent(8, "");
}

void TFrame_Chat_Client::RoomDataReceived(TIMPacket& Packet) {
  if (!Client) return;
  // The low 16 bits as a signed type: a negative type counts from -65535.
  if (static_cast<int32_t>(Packet.Header.Type) % 65536 != 128) return;
  // Packets carrying the user's own id are not fed to the board again.
  if (static_cast<int32_t>(Packet.Header.Sender) == Client->OwnUser.UserId) return;
  BlackBoard->ReadPacket(Packet.Data);
}

void TFrame_Chat_Client::RoomLost() {
  if (!Client || RoomEntryUrl.empty()) return;
  // The session of a room being entered again ended too: the next turn tries again.
  if (!ReEnterUrl.empty()) return;
  if (UserListPanel) UserListPanel->SetWanted(false);
  if (TeachPlanPanel) TeachPlanPanel->SetWanted(false);
  if (Client->Video.IsScreenSharing()) ScreenShareStopped();
  // A filled ReEnterUrl is the sign that re-entry is running. It makes later calls of this method
  // return early, so the tries are not reset and the notice appears once per loss.
  ReEnterUrl = RoomEntryUrl;
  ReEnterTries = 0;
  TimerReEnter.SetInterval(ReEnterMs);
  TimerReEnter.SetEnabled(true);
  // Said in words, once, after the handler that brought the news has returned: the
  // box runs the message loop, and the room is entered again meanwhile.
  rtl::CallAfter([alive = std::weak_ptr<TFrame_Chat_Client*>(alive_)] {
    if (auto a = alive.lock(); a && *a)
      ChiShowNotice(rtl::Gbk("与教室服务器的连接已断开。教室服务器恢复后将自动重新进入教室。"));
  });
}

// The teacher's word, not a lost server: the room is not entered again by itself, and
// the user is told who closed it.
void TFrame_Chat_Client::SentOutOfRoom() {
  if (!Client) return;
  // Clears any waiting re-entry, so the timer cannot return the user to the room the teacher
  // closed to him.
  StopReEntering();
  if (UserListPanel) UserListPanel->SetWanted(false);
  if (TeachPlanPanel) TeachPlanPanel->SetWanted(false);
  if (Client->Video.IsScreenSharing()) ScreenShareStopped();
  rtl::CallAfter([alive = std::weak_ptr<TFrame_Chat_Client*>(alive_)] {
    if (auto a = alive.lock(); a && *a) ChiShowNotice(rtl::Gbk("你已被老师请出教室。"));
  });
}

// Clears timer, address and count together, since an empty ReEnterUrl means no re-entry is
// running. EnterRoom calls this too, so a caller that wants to go on must keep its own copies.
void TFrame_Chat_Client::StopReEntering() {
  TimerReEnter.SetEnabled(false);
  ReEnterUrl.clear();
  ReEnterTries = 0;
}

void TFrame_Chat_Client::TimerReEnterTimer() {
  // Re-entry makes sense only with a logged-in client. If the service itself is gone, the attempt
  // is given up without a notice from here.
  if (!Client || Client->LoginState != 2 || ReEnterUrl.empty()) {
    StopReEntering();
    return;
  }
  TClientClass& c = *Client;
  // In again once the room's server has spoken to the session.
  if (c.RoomSession && c.RoomHeard) {
    StopReEntering();
    // The host left its room page when the room went: it lays it out again.
    if (OnFrameEvent) OnFrameEvent(12, "");
    return;
  }
  // An entry under way (the room's reply, or a session still trying its link) is
  // waited for.
  if (c.RoomListBusy || c.RoomSession) return;
  // The count is tested before it is raised: with a limit of 3, the ticks that find 0, 1 and 2
  // each try to enter, and the one that finds 3 gives up and tells the user.
  if (ReEnterTries >= ReEnterMostTries) {
    StopReEntering();
    rtl::CallAfter([alive = std::weak_ptr<TFrame_Chat_Client*>(alive_)] {
      if (auto a = alive.lock(); a && *a)
        ChiShowNotice(rtl::Gbk("教室服务器一直没有恢复，已停止重新进入教室。请稍后从教室页面再次进入。"));
    });
    return;
  }
  ++ReEnterTries;
  // Copies are needed because EnterRoom calls StopReEntering, which empties ReEnterUrl and the
  // count. Passing ReEnterUrl itself would empty the very string EnterRoom is reading, and without
  // restoring the count the limit would never be reached.
  const std::string url = ReEnterUrl;
  const int tries = ReEnterTries;
  EnterRoom(url);
  ReEnterUrl = url;
  ReEnterTries = tries;
  TimerReEnter.SetEnabled(true);
}

void TFrame_Chat_Client::AskedLogOut() {
  // Set before the client is asked, so that ConnectionLost finds it even if the answer comes from
  // within LogOut.
  LogOutAsked = true;
  if (Client) Client->LogOut();
}

void TFrame_Chat_Client::ConnectionLost(const TLogoutReason& Reason) {
  if (!Client) return;
  // Told only when the service went while the user was in it: a log-out the user
  // asked for, or a log-in that never got through, has its own answer.
  const bool told = !std::exchange(LogOutAsked, false) && Reason.Reason == 4 && InService;
  InService = false;
  StopReEntering();
  // The class's own windows go with the class: the side panels are windows of their
  // own, which the log-in form would otherwise leave floating over the desktop.
  if (UserListPanel) UserListPanel->SetWanted(false);
  if (TeachPlanPanel) TeachPlanPanel->SetWanted(false);
  if (Client->Video.IsScreenSharing()) ScreenShareStopped();
  Panel_Client_Book->hide();
  Hint = rtl::Gbk("连接已断开") + ReasonText(Reason.Reason);
  ShowConnectingState();
  // The host hears of each loss through event 9, but gets the service-lost text only when the user
  // is to be told.
  if (OnFrameEvent) OnFrameEvent(9, told ? kServiceLost : "");
  if (!told) return;
  // After the handler that brought the news has returned: the box runs the message loop.
  rtl::CallAfter([alive = std::weak_ptr<TFrame_Chat_Client*>(alive_)] {
    if (auto a = alive.lock(); a && *a)
      ChiShowNotice(rtl::Gbk("与课堂服务器的连接已断开，请稍后重新登录。"));
  });
}

void TFrame_Chat_Client::ShowJoinRefusal(const std::string& Reason) {
  const TJoinRefusal r = JoinRefusal(Reason);
  if (r.Message) {
    rtl::Services().MessageBox(*r.Message, "", rtl::mbOK);
    return;
  }
  if (!r.AskPassword) return;
  std::string password;
  // Cancelling the box ends quietly, while confirming an empty password is answered as a wrong
  // one.
  if (!rtl::Services().InputBox(rtl::Gbk("需要密码"), rtl::Gbk("请输入密码: "), password)) return;
  if (password.empty()) {
    rtl::Services().MessageBox(rtl::Gbk("密码错误。"), "", rtl::mbOK);
    return;
  }
  // The retry goes out through the host with event 7 instead of calling EnterRoom here.
  // RoomEntryUrl is the address last asked for, since EnterRoom stores it before sending the
  // request.
  if (!RoomEntryUrl.empty() && OnFrameEvent) OnFrameEvent(7, PasswordEntryLink(RoomEntryUrl, password));
}

// ---- tools

bool TFrame_Chat_Client::IsPodiumTeacher() {
  return Client && Client->OwnUser.GroupId > 0 && OwnLevel() > 7 && Client->Video.IsSelfSpeaker(1);
}

void TFrame_Chat_Client::Timer_IcmpTimer() {
  // 0 also stands for having no room session, so it does not prove a fast link.
  RoomLatency = Client && Client->RoomSession ? Client->RoomSession->GetLatency() : 0;
}

void TFrame_Chat_Client::VekImageButton_ShareScreenClick() {
  if (!Client) return;
  // A student cannot share a screen; the click just drops the sharing flag and lets
  // UpdateBookPanel decide again.
  if (OwnLevel() <= 7) {
    LessonSyncOn = false;
    UpdateBookPanel();
    return;
  }
  LessonSyncOn = true;
  if (Client->Video.IsScreenSharing()) {
    ScreenShareStopped();
    return;
  }
  // The bar's stop text ends the share as this button does; the bar outlives a frame.
  if (auto* bar = rtl::TInstalled<IScreenShareFrame>::Current())
    bar->SetStopHook([this, alive = std::weak_ptr<TFrame_Chat_Client*>(alive_)] {
      if (auto a = alive.lock(); a && *a) ScreenShareStopped();
    });
  // The program's own box: its text's ";" is a line break, its buttons say what they do.
  const int answer = ShowDialogBox(
      GetUiText(108, rtl::Gbk("桌面分享")),
      GetUiText(109, rtl::Gbk("将要把您的电脑桌面分享给教室内的人;通过这个功能，您可以分享视频、网页等内容")),
      {MakeDialogButton(GetUiText(110, rtl::Gbk("取消")), 15921906, 0, 3),
       MakeDialogButton(GetUiText(111, rtl::Gbk("开始分享")), 8628745, 16777215, 2)});
  if (answer <= 0) return;
  if (Client->Video.StartScreenShare()) {
    // Set before the two calls below: UpdateBookPanel picks the pane from it and SendBookView
    // sends it to the room.
    WebVisible = 3;
    UpdateBookPanel();
    SendBookView();
    Panel_Book_ShareScreen->show();
    Panel_Book_ShareScreen->raise();
    KeepUserTabsInFront();
    Client->SetSharePanel(1, Panel_Book_ShareScreen);
    ShareButtonDown = true;
  } else {
    // Only a view still on the shared screen falls back to the book pane; a web page or board
    // stays where it was.
    if (WebVisible == 3) WebVisible = 0;
    UpdateBookPanel();
    SendBookView();
    ShareButtonDown = false;
  }
}

void TFrame_Chat_Client::ScreenShareStopped() {
  if (!Client) return;
  // The test lets this method serve both a stop by the user and the client's notice that the share
  // has closed, when there may be nothing left to stop. In either case the pane returns to 0 and
  // the room is told.
  if (Client->Video.IsScreenSharing()) Client->Video.StopScreenShare();
  WebVisible = 0;
  UpdateBookPanel();
  SendBookView();
  Panel_Book_ShareScreen->hide();
  ShareButtonDown = false;
}

// Only a room of podiums (its kind's first bit) takes the tiles' orders; elsewhere the
// buttons stay quiet rather than send what the room would refuse.
bool TFrame_Chat_Client::PodiumRoom() { return Client && Client->CurrentRoom().HasLiveVoice(); }

void TFrame_Chat_Client::VideoToolStep(int32_t Slot) {
  if (!PodiumRoom()) return;
  int32_t own = 0;
  for (int32_t s = 1; s <= 3; ++s)
    if (Client->Video.IsSelfSpeaker(s)) own = s;
  // The own seat is passed on only when it is the clicked tile. For a user in slot 2, a click on
  // tile 2 gives OwnTileStep(2, 2), while a click on tile 3 gives OwnTileStep(0, 3), as for
  // someone without a seat.
  const TRoomOrder o = OwnTileStep(own == Slot ? own : 0, Slot);
  Client->SendRoomCommand(o.Mac, o.Uid, o.Vid);
}

void TFrame_Chat_Client::VideoToolLock(int32_t Slot) {
  // Locking is for level 8 and up. The command is chosen from the slot's present state, so the
  // same button locks and unlocks.
  if (!PodiumRoom() || OwnLevel() < 8) return;
  Client->SendRoomCommand(Client->IsSlotLocked(Slot) ? "Speaker_UnLock" : "Speaker_Lock", 0, Slot);
}

void TFrame_Chat_Client::VideoToolAudio(int32_t Slot) {
  if (!PodiumRoom()) return;
  Client->Video.ToggleSlotAudio(Slot);
  // Refreshes the tiles and buttons at once instead of leaving them to the next tick of TimerShow.
  UsersChanged();
}

void TFrame_Chat_Client::VideoToolVideo(int32_t Slot) {
  if (!PodiumRoom()) return;
  // The own tile's button is the camera's: the room learns that the own picture changed.
  if (Client->Video.IsSelfSpeaker(Slot)) Client->CurrentRoom().Flag10 = 1;
  Client->Video.ToggleSlotVideo(Slot);
  UsersChanged();
}

void TFrame_Chat_Client::VideoToolFull(TFrameVideoTool& Tile) {
  Tile.SetFull(!Tile.IsFull());
  // Switching the other tiles off keeps at most one tile full, as they all share Panel_Video_Big.
  for (TFrameVideoTool* t : VideoTiles)
    if (t != &Tile) t->SetFull(false);
  LayoutVideoTiles();
}

}  // namespace vizu
