/*
 * Keeps the client's session: it opens and ends the login server connection and the room session,
 * and empties the state that hangs on them. LogIn drops what is open and downloads the server's
 * address; ServerInfoDone connects to it, and LogInAck takes the answer, fills the own record and
 * tables and raises the change events. A closed connection is handled like a requested LogOut, so
 * both clear the session before the user interface hears of it. What the connection's own thread
 * may touch sits in share_ behind a lock, while the session steps belong to the main thread.
 */
#include "classcore/ClientClass.h"

#include <random>

#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"
#include "rtl/ThreadCheck.h"
#include "classlogic/TagReply.h"
#include "classcore/RoomTrsClient.h"

namespace vizu {

TClientEndpoints ProgramClientEndpoints() {
  TClientEndpoints e;
  e.UserServiceUrl = BookListState().UserServiceRootUrl;
  const TProgramState& program = ProgramState();
  e.LoginServerHost = program.LoginServerHost;
  e.ChatServiceUrl = program.ChatServiceUrl;
  e.ChatHostName = program.ChatHostName;
  e.FileServiceUrl = BookListState().FileServiceRootUrl + "/";
  return e;
}

TClientClass::TClientClass(void* AOwner)
    : Owner(AOwner),
      RoomSessionFactory(RoomTrsSessionFactory()),
      RoomUsers(GetUiText(100, rtl::Gbk("当前在线")), GetUiText(104, rtl::Gbk("在线人数：")),
                GetUiText(101, rtl::Gbk("举手")), GetUiText(105, rtl::Gbk("举手人数："))),
      ClassMembers(GetUiText(102, rtl::Gbk("本班成员")), GetUiText(106, rtl::Gbk("班级人数：")), "", "") {
  ONLY_MAIN_THREAD();
  share_->Client = this;
  // The endpoints must be in place before ResetSession, which builds RoomListBase from them.
  // ChatHost starts equal to the configured name, and UserOnLine accepts a log-in confirmation
  // only while the two are equal.
  Endpoints = ProgramClientEndpoints();
  ChatHost = Endpoints.ChatHostName;
  ResetSession();
}

TClientClass::~TClientClass() {
  ONLY_MAIN_THREAD();
  LoginState = 0;
  // No frame reaches the client once its camera is closed.
  Video.CloseVideoCapture();
  VideoChat.Clear();
  // The login server's thread may be inside Log or CanReconnectLoginServer: once the
  // lock is ours it finds no client any more.
  {
    std::lock_guard<std::recursive_mutex> lock(share_->Lock);
    share_->Client = nullptr;
  }
  *self_ = nullptr;
  if (LoginServer) {
    LoginServer->OnLogInAck = nullptr;
    LoginServer->OnNoticeIn = nullptr;
    LoginServer->OnNoticeOut = nullptr;
    LoginServer->OnFriendNotice = nullptr;
    LoginServer->OnPeerMessage = nullptr;
    LoginServer->OnDisconnected = nullptr;
    LoginServer->OnTerminate = nullptr;
    LoginServer->OnError = nullptr;
  }
  // The handlers go before the session is let go, since others may still hold a reference to it
  // and raise events. Here it is detached, whereas CloseRoomSession closes it. SetRoomSession
  // still raises OnRoomSessionEnding.
  if (RoomSession) {
    RoomSession->OnUserLogIn = RoomSession->OnUserLogOut = RoomSession->OnUserUp = RoomSession->OnRoomNotice =
        nullptr;
    RoomSession->OnRoomCommand = nullptr;
    RoomSession->OnChatPacket = nullptr;
    RoomSession->OnQuerySlotValue = nullptr;
    RoomSession->OnClosed = nullptr;
    RoomSession->OnTime = nullptr;
    RoomSession->OnLog = nullptr;
    RoomSession->OnScreenDraw = nullptr;
    RoomSession->OnScreenShareClosed = nullptr;
    RoomSession->Detach();
    SetRoomSession(nullptr);
  }
  StopLoginServer();
  // The base waits for the login server's thread to end.
}

// ---- session state

void TClientClass::ClearTables() {
  // Listed rooms count from 1, as RoomIndex expects, so the table is cut to one entry and not
  // emptied. Entry 0 keeps its content.
  RoomCount = 0;
  RoomTable.resize(1);
  FriendList.clear();
  TeacherList.clear();
  RecentList.clear();
  OtherList.clear();
}

// Both connections end before the tables are cleared, so nothing arriving from them can fill the
// fresh state. The own record is replaced whole, and its local address and port are entered again.
void TClientClass::ResetSession() {
  ONLY_MAIN_THREAD();
  StopLoginServer();
  LessonId = 0;
  CloseRoomSession();
  LoginState = 0;
  RecordRightLevel = 0;
  RecordRequested = 0;
  EveryoneUser = MakeEveryoneUser();
  SystemUser = MakeSystemUser();
  RoomUsers.Clear();
  ClassMembers.Clear();
  // ClearTables alone would keep the old entry 0, so the table is assigned anew first.
  RoomTable.assign(1, TRoomRecord{});
  ClearTables();
  RoomListBase = Endpoints.ChatServiceUrl + "/Mivo_ForIMClient/GetGroupInfo.asp";
  RoomListBusy = 0;
  ProfileTable.assign(1, TUserProfile{});
  OwnUser = TUserRecord{};
  // With -1 the tests for a group above 0 fail, as in LogInRefresh and ProfileRequested.
  OwnUser.GroupId = -1;
  OwnUser.LocalIP = static_cast<int32_t>(GetLocalIP());
  OwnUser.LocalPort = Peers.LocalPort();
}

// The session is held twice: RoomSession for the main thread without a lock, share_->Session for
// other threads under it. OnRoomSessionEnding is raised before the swap, so its handler still
// finds the old session in RoomSession. Setting the same session again raises nothing.
void TClientClass::SetRoomSession(std::shared_ptr<IRoomSession> Session) {
  if (RoomSession && RoomSession != Session && OnRoomSessionEnding) OnRoomSessionEnding(this);
  RoomSession = Session;
  roomHandles_.clear();
  std::lock_guard<std::recursive_mutex> lock(share_->Lock);
  share_->Session = std::move(Session);
}

// The returned copy keeps the session alive for the caller after the lock is released.
std::shared_ptr<IRoomSession> TClientClass::SharedRoomSession() {
  std::lock_guard<std::recursive_mutex> lock(share_->Lock);
  return share_->Session;
}

void TClientClass::CloseRoomSession() {
  ONLY_MAIN_THREAD();
  if (!RoomSession) return;
  // This reference keeps the session alive until Close returns. RoomSession is emptied first, so
  // whatever Close sets off finds no current session.
  std::shared_ptr<IRoomSession> session = RoomSession;
  SetRoomSession(nullptr);
  Log("DisconnectFTRS_Client Disconnect");
  session->Close();
}

std::string TClientClass::GetCustomHost() { return RoomSession ? RoomSession->GetCustomHost() : std::string(); }

void TClientClass::SetCustomHost(const std::string& Host) {
  if (RoomSession) RoomSession->SwitchCustomHost(Host);
}

// Also called from the connection's own thread, so OnStatusText may run there, with the lock held.
// The lock has to be recursive because the OnLog handler of ConnectLoginServer already holds it
// when it calls in.
void TClientClass::Log(const std::string& Text) {
  std::lock_guard<std::recursive_mutex> lock(share_->Lock);
  if (share_->Client && OnStatusText) OnStatusText(this, "socketmsg :" + Text);
}

// False once the client is gone, and while a room session is still connecting; without a room
// session the answer is true.
bool TClientClass::TThreadShare::CanReconnect() {
  std::shared_ptr<IRoomSession> session;
  {
    std::lock_guard<std::recursive_mutex> lock(Lock);
    if (!Client) return false;
    session = Session;
  }
  // Held, the session outlives a main thread that lets go of it meanwhile; and the
  // main thread is not kept waiting while it is asked.
  return !session || !session->IsConnecting();
}

bool TClientClass::CanReconnectLoginServer(int32_t) { return share_->CanReconnect(); }

// ---- log-in

void TClientClass::LogIn() {
  ONLY_MAIN_THREAD();
  StopMediaWith(0);
  // State 0 makes LogInAck treat the next answer as a new log-in and not as a refresh.
  LoginState = 0;
  OwnUser.PublicIP = 0;  // learned again
  if (LoginServer) {
    Log("TClientClass.Login Disconnect");
    StopLoginServer();
  }
  CloseRoomSession();
  RequestServerInfo();
}

void TClientClass::LogOut() {
  ONLY_MAIN_THREAD();
  StopMediaWith(0);
  LoginState = 0;
  StopLoginServer();
  CloseRoomSession();
  // An exception from the reset must not keep OnLoggedOut from being raised.
  try {
    ResetSession();
  } catch (...) {
  }
  RaiseLoggedOut();
}

void TClientClass::RaiseLoggedOut() {
  TLogoutReason reason{4};
  if (OnLoggedOut) OnLoggedOut(this, reason);
}

void TClientClass::RaiseLoginFailed() {
  TLogoutReason reason{5};
  if (OnLoginFailed) OnLoginFailed(this, reason);
}

// Done is a member function that runs when the transfer ends, successful or not, so it has to
// check Status itself.
void TClientClass::Download(const std::string& Url, void (TClientClass::*Done)(THttpThread*)) {
  std::weak_ptr<TClientClass*> self = self_;
  auto* t = new TDownloadHttpThread(
      Url, std::make_unique<rtl::TMemoryStream>(),
      [self, Done](THttpThread* thread) {
        // Two checks are needed: the lock fails when self_ itself is gone, and the pointer inside
        // is null from the moment the destructor cleared it. In both cases the result is dropped.
        auto alive = self.lock();
        if (alive && *alive) ((*alive)->*Done)(thread);
      },
      true, false, "", "", false);
  t->UseLimits(TTransferKind::Reply);
  t->Start();
}

void TClientClass::RequestServerInfo() { Download(Endpoints.UserServiceUrl + "/ls_server_info/", &TClientClass::ServerInfoDone); }

void TClientClass::ServerInfoDone(THttpThread* Thread) {
  ONLY_MAIN_THREAD();
  if (Thread->Status != hsOK) {
    RaiseLoginFailed();
    return;
  }
  // The cast holds because Download creates a TMemoryStream for each transfer.
  auto* stream = static_cast<rtl::TMemoryStream*>(Thread->Stream);
  rtl::TStringList lines;
  lines.SetText(stream->Data());
  const TServerAddress address = ParseServerInfo(lines.Lines(), Endpoints.LoginServerHost);
  ConnectLoginServer(address.Host, address.Port);
}

TIM_Mivo_LS_Client* TClientClass::NewLoginServer(const std::string& Host, int32_t Port) {
  return new TIM_Mivo_LS_Client(this, Host, Port, OwnUser.UserId, UserName, Password, TokenId, TokenStr);
}

void TClientClass::ConnectLoginServer(const std::string& Host, int32_t Port) {
  // With two downloads under way, the first to finish makes the connection and the later address
  // is ignored.
  if (LoginServer) return;
  TIM_Mivo_LS_Client* ls = NewLoginServer(Host, Port);
  LoginServer = ls;
  // The handlers are set before Start, as the thread can raise events as soon as it runs. Those
  // that capture this must be cleared before the client goes, which StopLoginServer does.
  ls->OnLogInAck = [this](const TUserRecord& r, const TUserProfile& p, const std::string& t, const std::string& f,
                          const std::string& m, const std::string& y) { LogInAck(r, p, t, f, m, y); };
  ls->OnNoticeIn = [this](const TUserRecord& r) { UserNoticeIn(r); };
  ls->OnNoticeOut = [this](const TUserRecord& r) { UserNoticeOut(r); };
  ls->OnFriendNotice = [this](const TUserRecord& r) { FriendNotice(r); };
  ls->OnPeerMessage = [this](int32_t, IM_Mivo_Message_Class& m) { PeerMessage(m); };
  // The two events of the connection's own thread reach the client only through the
  // shared part, which tells them when the client is gone.
  std::shared_ptr<TThreadShare> share = share_;
  ls->OnCheckReconnect = [share](int32_t) { return share->CanReconnect(); };
  ls->OnLog = [share](const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(share->Lock);
    if (share->Client) share->Client->Log(text);
  };
  ls->OnDisconnected = [this](TIM_Mivo_Base_TCP_Client* sender) { LoginServerClosed(sender); };
  ls->OnTerminate = [this](rtl::TThread* sender) { LoginServerClosed(dynamic_cast<TIM_Mivo_Base_TCP_Client*>(sender)); };
  ls->OnError = [this](TIM_Mivo_Base_TCP_Client*) { LoginServerError(); };
  ls->Start();
}

// LoginServer is emptied first, so a nested call returns at once and LoginServerClosed no longer
// recognises the old connection. OnLog and OnCheckReconnect may stay set because they hold only
// the shared part.
void TClientClass::StopLoginServer() {
  TIM_Mivo_LS_Client* ls = LoginServer;
  if (!ls) return;
  LoginServer = nullptr;
  // It ends and frees itself later; nothing of it reaches this client any more.
  ls->OnLogInAck = nullptr;
  ls->OnNoticeIn = ls->OnNoticeOut = ls->OnFriendNotice = nullptr;
  ls->OnPeerMessage = nullptr;
  ls->OnDisconnected = nullptr;
  ls->OnTerminate = nullptr;
  ls->OnError = nullptr;
  ls->Stop();
}

void TClientClass::LoginServerClosed(TIM_Mivo_Base_TCP_Client* Sender) {
  ONLY_MAIN_THREAD();
  auto* ls = dynamic_cast<TIM_Mivo_LS_Client*>(Sender);
  // A late event from a connection already replaced, or one opened for another user id, must not
  // log out the present session.
  if (!LoginServer || ls != LoginServer || ls->UserId() != OwnUser.UserId) return;
  LogOut();
  CloseRoomSession();
}

void TClientClass::LoginServerError() {
  if (OnConnectionError) OnConnectionError(this);
}

void TClientClass::LogInAck(const TUserRecord& Record, const TUserProfile& Profile, const std::string& Teacher,
                            const std::string& Friend, const std::string& Main, const std::string& My) {
  ONLY_MAIN_THREAD();
  const int32_t own = OwnUser.UserId;
  // With own id 17, a record for 17 or for an id below 1 is taken and one for 18 is ignored. With
  // an own id of 0 or less only records below 1 pass, so a guest can't become a registered user
  // here.
  const bool mine = own >= 1 ? (Record.UserId < 1 || Record.UserId == own) : Record.UserId < 1;
  if (!mine) return;
  if (LoginState != 0) {
    LogInRefresh(Record);
    return;
  }
  LoginState = 2;
  OwnUser = Record;
  RoomUsers.Clear();
  ClassMembers.Clear();
  RoomUsers.OwnUser = Record;
  ClassMembers.OwnUser = Record;
  CurrentRoom().RoomId = 0;
  ClearTables();
  TeacherUrl = Teacher;
  FriendUrl = Friend;
  MainUrl = Main;
  MyUrl = My;
  ProfileTable[0] = Profile;
  // An echo port of 0 leaves the own public address unasked.
  if (Endpoints.UdpEchoPort > 0) Peers.QueryOwnAddress(Endpoints.UdpEchoHost, Endpoints.UdpEchoPort);
  // The events come after the records and tables are set, so a handler reads the new session and
  // not half of the old one.
  for (TNotify* e : {&OnUsersChanged, &OnRoomsChanged, &OnFriendsChanged, &OnTeachersChanged, &OnRecentChanged})
    if (*e) (*e)(this);
  RefreshContacts();
}

void TClientClass::LogInRefresh(const TUserRecord& Record) {
  // The same machine id means the same log-in, and nothing needs to change.
  if (Record.MachineId == OwnUser.MachineId) return;
  OwnUser.MachineId = Record.MachineId;
  OwnUser.SessionId = Record.SessionId;
  // Only someone in a room needs this. With own group 12 and a record that says group 0, the room
  // session gets the new session and machine ids, while the own GroupId stays 12.
  if (OwnUser.GroupId > 0 && Record.GroupId != OwnUser.GroupId && RoomSession) {
    try {
      RoomUsers.Update(OwnUser);
      if (LoginServer) RoomSession->UpdateLogin(OwnUser.SessionId, OwnUser.MachineId);
    } catch (...) {
    }
  }
}

}  // namespace vizu
