#pragma once
// What the IM client core asks of the session of the room the user is in, and what
// the session tells it. The core makes its session through a factory it owns, so a
// program and a test each choose theirs. A test that reads what the core asked of
// its session sets the recording one, which keeps what it was made with and
// everything it was asked.
//
// Threads: the core calls from the main thread, except IsConnecting (the login
// server's thread asks it before a reconnection) and AppendVideoFrame/AppendAudio
// (camera and sound device threads). A session is shared: whoever is still using it
// when the core lets go keeps it alive until done.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "classcore/PodiumSession.h"
#include "transport/IMPacket.h"
#include "transport/ImMessage.h"
#include "transport/UserRecords.h"

namespace vizu {

// The values a room-entry reply hands the new session, in the order it takes them.
struct TRoomSessionParams {
  std::string CustomHost;
  std::string GroupHost;
  std::string GroupFLV3, GroupFLV2, GroupFLV1;
  int32_t IsStudent = 0;
  int32_t RightLevel = 0;
  int32_t MessageHandle = 0;  // own UMH
  int32_t ServerId = 0;       // own USID
  int32_t UserId = 0;
  int32_t RoomId = 0;
  std::string Password;
  int32_t GroupPort_A = 0;
  std::string GroupIP_A;
  int32_t GroupPort_V = 0;
  std::string GroupIP_V;
  int32_t GroupPort = 0;
  std::string GroupIP;

  bool operator==(const TRoomSessionParams&) const = default;
};

// A drawing target handed to the session: an opaque panel and a rectangle in it.
struct TPanelRect {
  void* Panel = nullptr;
  int32_t Left = 0, Top = 0, Right = 320, Bottom = 240;
};

class IRoomSession : public IPodiumSession {
 public:

  // Outgoing. Room data goes with its stream kind; binary messages through the relay
  // (media types on the media path); chat text as the room's text message.
  virtual void SendRelayMessage(const IM_Mivo_Message_Class& Message) = 0;
  virtual void SendMediaRelay(const IM_Mivo_Message_Class& Message) = 0;
  virtual void SendMessage(const IM_Mivo_Message_Class& Message, int32_t StreamKind) = 0;
  virtual void SendTextMessage(const TIMPacket& Packet) = 0;
  virtual void SendValue(const std::string& Command, const std::string& Key, const std::string& Value) = 0;
  virtual void SendCommandExHttp(const std::string& Command, int32_t UID, const std::string& Key,
                                 const std::string& Value) = 0;
  // The two halves of the kept book message: the lesson and the pane shown. Only the
  // teacher on podium 1 sends them to the room.
  virtual void SendBookState(int32_t BookID, const std::string& BookFileName, int32_t HomeworkID, int32_t PanelID,
                             const std::string& ListFileName, int32_t ListFileID, int32_t BookWavStart) = 0;
  virtual void SendBookPage(int32_t WebVisible, int32_t LanguageID, const std::string& Link_Url,
                            const std::string& Page_Url) = 0;

  // Lifetime: Close ends the session's connections; Detach lets it end on its own
  // without telling anyone.
  virtual void Close() = 0;
  virtual void Detach() = 0;
  // Any thread.
  virtual bool IsConnecting() = 0;
  virtual void UpdateLogin(int32_t ServerId, int32_t MessageHandle) = 0;
  // How late the room reaches the own user, in ms; negative while its streams are
  // still awaited. Main thread.
  virtual int32_t GetLatency() = 0;

  // Room state.
  virtual int32_t RoomState() = 0;
  virtual int32_t AllowSpeak() = 0;
  virtual int32_t RecordID() = 0;
  virtual std::vector<int32_t> CopyHandUpList() = 0;
  virtual int32_t GetHandUpUser(int32_t Index) = 0;
  virtual void RemoveHandUp(int32_t UserId) = 0;
  virtual bool IsOwnHandUp() = 0;

  // Drawing targets and the stream host.
  virtual void SetSlotPanel(int32_t Slot, const TPanelRect& Target) = 0;
  virtual void SetScreenPanel(void* Panel) = 0;
  virtual std::string GetCustomHost() = 0;
  virtual void SwitchCustomHost(const std::string& Host) = 0;

  // Events, wired by the core right after creation; all on the main thread.
  std::function<void(const TUserRecord&)> OnUserLogIn, OnUserLogOut, OnUserUp, OnRoomNotice;
  std::function<void(IM_Mivo_Message_Class&)> OnRoomCommand;
  std::function<void(TIMPacket&)> OnChatPacket;
  std::function<int32_t(int32_t Slot)> OnQuerySlotValue;
  std::function<void(IRoomSession*)> OnClosed;
  // The room's teacher sent the own user out: the session ended by the room's word,
  // not by a lost link.
  bool SentOut = false;
  std::function<void(int32_t Kind, int64_t Value)> OnTime;
  std::function<void(const std::string&)> OnLog;
  std::function<void(int32_t Slot, int32_t Code)> OnScreenDraw;
  // The teacher closed the capture bar: the share has ended by itself.
  std::function<void()> OnScreenShareClosed;
};

class TClientClass;
using TRoomSessionFactory = std::function<std::shared_ptr<IRoomSession>(TClientClass& Owner,
                                                                        const TRoomSessionParams& Params)>;

// A session that connects nowhere, keeps the values it was
// made with and a line for every request, and answers the room queries from fields
// a test may set. Its lines and fields are guarded: IsConnecting comes from another
// thread.
class TRecordingRoomSession : public IRoomSession {
 public:
  explicit TRecordingRoomSession(const TRoomSessionParams& Params) : Params(Params) {}

  void SendRelayMessage(const IM_Mivo_Message_Class& Message) override;
  void SendMediaRelay(const IM_Mivo_Message_Class& Message) override;
  void SendMessage(const IM_Mivo_Message_Class& Message, int32_t StreamKind) override;
  void SendTextMessage(const TIMPacket& Packet) override;
  void SendCommand(const std::string& Command, int32_t UID, int32_t VID) override;
  void SendValue(const std::string& Command, const std::string& Key, const std::string& Value) override;
  void SendCommandExHttp(const std::string& Command, int32_t UID, const std::string& Key,
                         const std::string& Value) override;
  void SendBookState(int32_t BookID, const std::string& BookFileName, int32_t HomeworkID, int32_t PanelID,
                     const std::string& ListFileName, int32_t ListFileID, int32_t BookWavStart) override;
  void SendBookPage(int32_t WebVisible, int32_t LanguageID, const std::string& Link_Url,
                    const std::string& Page_Url) override;
  void Close() override;
  void Detach() override;
  bool IsConnecting() override;
  void UpdateLogin(int32_t ServerId, int32_t MessageHandle) override;
  int32_t RoomState() override { return Room_State; }
  int32_t AllowSpeak() override { return Allow_Speak; }
  int32_t RecordID() override { return Record_ID; }
  int32_t GetLatency() override { return 0; }
  std::vector<int32_t> CopyHandUpList() override;
  int32_t GetHandUpUser(int32_t Index) override;
  void RemoveHandUp(int32_t UserId) override;
  bool IsOwnHandUp() override { return false; }
  bool IsSlotLocked(int32_t) override { return false; }
  void SetSlotPanel(int32_t Slot, const TPanelRect& Target) override;
  void SetScreenPanel(void* Panel) override;
  std::string GetCustomHost() override { return Params.CustomHost; }
  void SwitchCustomHost(const std::string& Host) override;

  // What it was made with, and what it was asked since, one line a request.
  const TRoomSessionParams Params;
  std::vector<std::string> Requests();
  // The binary parts of the messages it was asked to send, in order.
  std::vector<std::string> SentBinaries();
  bool Closed();

  // Answers, for a test to set before it asks.
  int32_t Room_State = 0, Allow_Speak = 0, Record_ID = 0;
  std::vector<int32_t> HandUps;
  // When set, IsConnecting waits here: a test can hold another thread inside it.
  std::function<void()> WhileConnectingAsked;

 private:
  void Record(std::string Line, const std::string& Binary = {});
  std::mutex lock_;
  std::vector<std::string> requests_;
  std::vector<std::string> binaries_;
  bool closed_ = false;
  bool connecting_ = false;
};

// Makes recording sessions, for a test to set on its core.
TRoomSessionFactory RecordingRoomSessionFactory();

}  // namespace vizu
