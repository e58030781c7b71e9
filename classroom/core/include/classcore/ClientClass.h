#pragma once
// The messaging client of one classroom frame: it logs in to the login server, keeps
// the user, friend, teacher, recent-contact and room tables, dispatches binary IM
// messages, enters rooms over the room web services and carries chat, friends and
// profiles. Everything one client has is a member of it, so several clients live in
// one process side by side (a test runs three).
//
// Threads: everything runs on the main thread, except CanReconnectLoginServer and
// Log (the login server's thread), CaptureFrame (the camera's) and SendOwnAudio (the
// sound device's). What those reach of the client goes through ThreadShare, whose
// lock also keeps the client from going away under them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "classcore/ClientParts.h"
#include "classcore/ClientVideo.h"
#include "classcore/PeerProbes.h"
#include "classcore/RoomSession.h"
#include "classcore/VideoChat.h"
#include "classlogic/Records.h"
#include "classlogic/TagReply.h"
#include "classlogic/UserInfoList.h"
#include "foundation/HttpThreads.h"
#include "rtl/Random.h"
#include "transport/IMPacket.h"
#include "transport/ImMessage.h"
#include "transport/LoginServerClient.h"
#include "transport/TcpClientBase.h"
#include "transport/UserRecords.h"

namespace vizu {

class TWavePlayClass;

// Where one client's services are; the composition root sets them from the
// endpoints, a test points them at its stand-ins.
struct TClientEndpoints {
  std::string UserServiceUrl;   // serves /ls_server_info/
  std::string LoginServerHost;  // when the server info names none
  std::string ChatServiceUrl;   // room lists and class members
  std::string ChatHostName;     // until the server names its own
  std::string FileServiceUrl;    // uploads and published files, with a trailing "/"
  // The UDP port that echoes the own outside address (0: none is asked).
  std::string UdpEchoHost;
  int32_t UdpEchoPort = 0;
};

// The program's addresses, as the endpoints file left them; a new client starts with
// these.
TClientEndpoints ProgramClientEndpoints();

// The program-wide choices of the main program that the client reads (named apart
// from the book's client settings: one program links both).
struct TClientCoreSettings {
  int32_t ClientLanguage = 0;
  bool EnglishMode = false;
  int32_t ClientType = 0;
  int32_t SchoolID = 0;
  std::string ClientVersion = TIM_Mivo_Base_TCP_Client::kVersion;  // "0.00000"
};

// Why the client went off line: 4 an off-line notice or log-out, 5 no server info.
struct TLogoutReason {
  int32_t Reason = 0;
};

class TClientClass;
// What the client's parts reach of it.
std::unique_ptr<IClientCore> MakeClientLink(TClientClass& Client);
// The host's own IPv4 address (network byte order): the first in 192.x, else the
// last the host name resolves to; 0 when none.
uint32_t GetLocalIP();

class TClientClass : public TSocketComponent {
 public:
  // Owner is the frame (the camera's parent window); may be null.
  explicit TClientClass(void* Owner = nullptr);
  ~TClientClass() override;

  // ---- log-in (main thread)
  void LogIn();
  void LogOut();
  void ResetSession();
  // Any thread: raises OnStatusText with "socketmsg :" and the text.
  void Log(const std::string& Text);
  std::string GetCustomHost();
  void SetCustomHost(const std::string& Host);
  void CloseRoomSession();

  // ---- binary messages
  void SendMessage(const TIMPacket& Packet, int32_t Kind);
  void SendRoomData(int32_t Code, const void* Data, int32_t Length);
  // A joined datagram; the UDP probes are answered before anything is dispatched.
  virtual void MessageReady(TIMPacket& Packet);
  void PeerMessage(IM_Mivo_Message_Class& Message);
  void RoomChatPacket(TIMPacket& Packet);
  void DispatchMessage(TIMPacket& Packet);

  // ---- rooms over HTTP
  void EnterRoomUrl(const std::string& Url);
  void LeaveRoom();
  void RefreshContacts();
  void RefreshTeachers();
  void RefreshClassMembers();
  void PlayRecord(const std::string& Url);
  void CreateRoom(const TRoomRecord& Room);
  int32_t GetRoomState();
  int32_t GetAllowSpeak();
  int32_t GetRoomRecordId();
  bool IsOwnHandUp();
  int32_t GetHandUpCount();
  int32_t GetFirstHandUp(TUserRecord& Record) { return GetHandUpUser(0, Record); }
  // The id copied into Record (0 when none).
  int32_t GetHandUpUser(int32_t Index, TUserRecord& Record);
  bool IsSlotLocked(int32_t Slot);
  void SetReplayPosition(int32_t Position);
  void SetLessonId(int32_t Id);

  // ---- friends, chat text, profiles, room commands
  // The stored record (callers change the client's data through it), or null.
  TUserRecord* FindUser(int32_t Id);
  std::string GetUserDisplayName(int32_t Id);
  void AddFriend(int32_t UserId);
  void AcceptFriend(int32_t UserId);
  void RefuseFriend(int32_t UserId);
  void DeleteFriend(int32_t UserId);
  void SendChatText(int32_t Target, const void* Data, int32_t Length, int32_t Kind);
  void RequestProfile(int32_t UserId);
  TUserProfile GetProfile(int32_t UserId);
  void UpdateUserCard(const TUserRecord& Record);
  void SendRoomCommand(const std::string& Command, int32_t UID, int32_t VID);
  void SendRoomValue(const std::string& Command, const std::string& Key, const std::string& Value);
  void SendRoomCommandEx(const std::string& Command, int32_t UID, const std::string& Key, const std::string& Value);
  // A room command as the room session hands it on; a local replay of a saved
  // recording hands its records here too.
  void RoomCommand(IM_Mivo_Message_Class& Message);

  // ---- state
  void* const Owner;
  TClientEndpoints Endpoints;
  TClientCoreSettings Settings;
  // The own mood text that a profile answer carries; without it the stored one goes.
  std::function<std::string(int32_t UserId, const std::string& UserName)> ReadSelfContent;
  // Makes the room session; a new client makes real ones.
  TRoomSessionFactory RoomSessionFactory;
  // The output the room's speakers are played on: the program's shared voice player
  // unless another is set before a room is entered (a test gives each client its own
  // virtual card).
  TWavePlayClass* VoiceOutput = nullptr;

  int32_t LessonId = 0;
  std::string TeacherUrl, FriendUrl, MainUrl, MyUrl;
  int32_t ReplayPosition = 0;
  TPanelRect PreviewRect1, PreviewRect2;
  void* ScreenPanels[2] = {nullptr, nullptr};
  // Hands a panel to the room session as its screen panel and keeps it as
  // ScreenPanels[Index], in a room or not.
  void SetSharePanel(int32_t Index, void* Panel);
  TIM_Mivo_LS_Client* LoginServer = nullptr;  // frees itself after Stop
  std::shared_ptr<IRoomSession> RoomSession;
  // Element 0 is the current room, 1..RoomCount the listed rooms.
  std::vector<TRoomRecord> RoomTable;
  TUserRecord OwnUser;
  TUserInfoList RoomUsers, ClassMembers;
  // Whole records, as many as are in use (recent contacts newest first).
  std::vector<TUserRecord> FriendList, TeacherList, RecentList, OtherList;
  std::string UserName, Password, TokenId, TokenStr;
  std::atomic<int32_t> LoginState{0};  // 0 logged out, 2 logged in
  int32_t RecordRightLevel = 0;
  uint8_t RecordRequested = 0;
  std::string ChatHost;
  TRoomDescription RoomDescription;
  TUserRecord EveryoneUser, SystemUser;
  int32_t RoomCount = 0;
  // Element 0 is the own profile, then the profiles received.
  std::vector<TUserProfile> ProfileTable;
  uint8_t AcceptChat = 1, AcceptPub = 1;
  uint8_t RoomListBusy = 0;
  std::string RoomListBase;
  int32_t IsRecord = 0;
  int32_t ReplayPaused = 0;
  std::string LastEnterUrl;

  static constexpr size_t kMaxRecent = 50;
  int32_t FriendCount() const { return static_cast<int32_t>(FriendList.size()); }
  int32_t TeacherCount() const { return static_cast<int32_t>(TeacherList.size()); }
  int32_t RecentCount() const { return static_cast<int32_t>(RecentList.size()); }
  int32_t OtherCount() const { return static_cast<int32_t>(OtherList.size()); }
  int32_t ProfileCount() const { return static_cast<int32_t>(ProfileTable.size()) - 1; }
  TRoomRecord& CurrentRoom() { return RoomTable[0]; }

  // ---- events (main thread unless said)
  using TNotify = std::function<void(TClientClass* Sender)>;
  std::function<void(TClientClass* Sender, TLogoutReason& Reason)> OnLoggedOut, OnLoginFailed;
  std::function<void(TClientClass* Sender, TIMPacket& Packet)> OnRoomData;
  TNotify OnUsersChanged, OnRoomsChanged, OnFriendsChanged, OnTeachersChanged, OnRoomEntered, OnRecentChanged,
      OnProfileReceived;
  // Body null without one.
  std::function<void(TClientClass* Sender, const std::string& Caption, const std::string* Body,
                     const TUserRecord& To, const TUserRecord& From, int32_t Kind)>
      OnMessage;
  std::function<bool(int32_t Kind)> OnOpenInput;
  std::function<void(int32_t Value)> OnVideoPeerChanged, OnCaptureOpened;
  std::function<void(int32_t Code, const std::string& Name, int32_t UserId)> OnUserEvent;
  // Also on the login server's thread, for its log lines.
  std::function<void(TClientClass* Sender, const std::string& Text)> OnStatusText, OnEnterRoomError;
  std::function<void(IM_Mivo_Message_Class& Message)> OnConBookMessage;
  std::function<void(int32_t Kind, int64_t Value)> OnRoomTime;
  std::function<void(int32_t Slot, int32_t Code)> OnScreenDraw;
  // The room session is about to go: whatever holds its slot pictures lets go now.
  TNotify OnRoomSessionEnding;
  // The room's session ended by itself (its server gone, its link given up), not by
  // leaving: raised once the client is out of the room.
  TNotify OnRoomLost;
  // The room's teacher sent the own user out: raised once the client is out of the room.
  TNotify OnSentOut;
  // The room's server has spoken to the session made last (a user's log-in or a
  // command): the room let the user in.
  bool RoomHeard = false;
  // The share ended because the teacher closed its capture bar.
  std::function<void()> OnScreenShareClosed;
  TNotify OnConnectionError;

  // The session as another thread may use it: it stays alive while held.
  std::shared_ptr<IRoomSession> SharedRoomSession();

  // Login-server events (public so that a test or the frame can see the road).
  bool CanReconnectLoginServer(int32_t Count);

 protected:
  // The connection to the login server; a subclass may make another.
  virtual TIM_Mivo_LS_Client* NewLoginServer(const std::string& Host, int32_t Port);

 private:
  void RequestServerInfo();
  void ServerInfoDone(THttpThread* Thread);
  void ConnectLoginServer(const std::string& Host, int32_t Port);
  void StopLoginServer();
  void LogInAck(const TUserRecord& Record, const TUserProfile& Profile, const std::string& Teacher,
                const std::string& Friend, const std::string& Main, const std::string& My);
  void LogInRefresh(const TUserRecord& Record);
  void UserNoticeIn(const TUserRecord& Record);
  void UserNoticeOut(const TUserRecord& Record);
  void FriendNotice(const TUserRecord& Record);
  void LoginServerClosed(TIM_Mivo_Base_TCP_Client* Sender);
  void LoginServerError();
  void RaiseLoginFailed();
  void RaiseLoggedOut();
  void SetRoomSession(std::shared_ptr<IRoomSession> Session);
  void ClearTables();

  // Dispatch branches.
  void LoggedInByServer(TIMPacket& Packet);
  void UserOnLine(TIMPacket& Packet, bool OffLine);
  void UserChanged(const TUserRecord& Record);
  // Every stored copy of a user (friends, teachers, recent, others) is changed
  // by Change; the list's own event fires once for each copy changed.
  bool ChangeStoredCopies(int32_t UserId, const std::function<void(TUserRecord&)>& Change);
  void UserLeft(const TUserRecord& Record);
  void RoomListMessage(const std::string& Data);
  void TeacherListMessage(const std::string& Data);
  void RoomAdded(const TRoomRecord& Room);
  void RoomRemoved(const TRoomRecord& Room);
  void RoomChanged(const TRoomRecord& Room);
  void FriendMessage(int32_t Type, const TUserRecord& Record);
  void ChatMessage(TIMPacket& Packet);
  void ProfileRequested(TIMPacket& Packet);
  void ProfileReceived(TIMPacket& Packet);
  void MediaMessage(TIMPacket& Packet);
  void LogInConfirmed(TIMPacket& Packet);
  int32_t RoomIndex(int32_t RoomId) const;
  void SendFriendCommand(const char* Command, int32_t UserId);
  // Every video-conversation direction with the user ends (0: with everyone).
  void StopMediaWith(int32_t UserId);
  void ForgetHole(int32_t UserId);
  void OpenVideoCaptureQuiet();

  // Rooms over HTTP.
  void Download(const std::string& Url, void (TClientClass::*Done)(THttpThread*));
  void TagReplyDone(THttpThread* Thread);
  void PlayRecordDone(THttpThread* Thread);
  void ApplyRoomReply(const TTagReply& Reply);
  void CreateRoomSession(const TTagReply& Reply);
  void UserLeftRoom(const TUserRecord& Record);
  // The room told of a user's log-in: a program of his other than the one the room
  // told of before takes none of its raised hand.
  void UserBackInRoom(const TUserRecord& Record);
  // The record is of a program of the user other than the one the room told of last.
  bool BackOnAnotherProgram(const TUserRecord& Record) const;
  void UserUp(const TUserRecord& Record);
  void RoomNotice(const TUserRecord& Notice);
  void RoomSessionClosed(IRoomSession* Session);

  // What other threads may reach: the session they may use and whether the client
  // is still there to be told anything. The login server's thread holds it as long
  // as it runs, which may be longer than the client lives.
  struct TThreadShare {
    std::recursive_mutex Lock;
    TClientClass* Client = nullptr;
    std::shared_ptr<IRoomSession> Session;
    // True when no room session is connecting; false once the client is gone.
    bool CanReconnect();
  };
  std::shared_ptr<TThreadShare> share_ = std::make_shared<TThreadShare>();
  // The message handle of each user's program in the room, as the room told of its
  // log-in: the other servers' notices change the handle on the lists, not this.
  std::map<int32_t, int32_t> roomHandles_;
  // Completions of transfers that outlive the client find it gone.
  std::shared_ptr<TClientClass*> self_ = std::make_shared<TClientClass*>(this);
  std::unique_ptr<IClientCore> partsLink_ = MakeClientLink(*this);

 public:
  // The camera with the own and the watched peer's video and the podium tiles; the
  // UDP port with its probes and peer table; the video conversations.
  TClientVideo Video{*partsLink_};
  TPeerProbes Peers{*partsLink_, 1024 + rtl::Random(10000)};
  TVideoChat VideoChat{*partsLink_, Video};
};

}  // namespace vizu
