/*
 * Answers the core from public fields that a test sets, and records calls in public lists and
 * counters that the test reads afterwards. Deliver and Received, when set, pass messages on inside
 * the call, which lets a test tie a client to another part or another client. The session pointer
 * is guarded by a mutex and State is atomic, so those two may change while a camera thread runs;
 * the other fields are plain and need one thread, or a join in between.
 */
#pragma once
// A client for the core's parts to talk to in their own tests (users kept in a map,
// messages and events written down), and a virtual camera that counts its starts.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "classcore/ClientParts.h"
#include "rtl/ByteRecord.h"
#include "video/Camera.h"

namespace vizu::testing {

class TPartsTestClient : public IClientCore {
 public:
  explicit TPartsTestClient(int32_t OwnId) {
    Own.UserId = OwnId;
    Own.UserName = "own" + std::to_string(OwnId);
    System.UserName = "system";
  }

  // The reference points into the map and stays valid as more users are added. Adding an id again
  // resets its names and keeps the rest of its record.
  TUserRecord& AddUser(int32_t Id, const std::string& NickName = {}) {
    TUserRecord& u = Users[Id];
    u.UserId = Id;
    u.UserName = "user" + std::to_string(Id);
    u.NickName = NickName;
    return u;
  }

  struct TSent {
    TIMPacketHeader Header;
    std::string Data;
    int32_t Kind;
    // Reads Data as a packed user record, so it has meaning only for messages that carry one.
    int32_t Code() const { return rtl::UnpackRecord<TUserRecord>(Data).ListKind; }
  };
  struct TMessage {
    std::string Caption;
    int32_t To, From, Kind;
  };
  struct TUserEvent {
    int32_t Code;
    std::string Name;
    int32_t UserId;
    bool operator==(const TUserEvent&) const = default;
  };

  // The room session, as the client would set and drop it on the main thread.
  void SetSession(std::shared_ptr<IPodiumSession> Session) {
    // A session whose last reference goes here is destroyed with the lock still held, so its
    // destructor must not ask this client for the session.
    std::lock_guard lock(sessionLock_);
    session_ = std::move(Session);
  }

  TUserRecord Own, System;
  std::map<int32_t, TUserRecord> Users;
  std::atomic<int32_t> State{2};
  int32_t RoomId = 0, RoomKind = 0, RoomUsers = 0;
  int32_t OpenInputAnswer = 1;
  std::vector<TSent> Sent;
  std::vector<TMessage> Messages;
  std::vector<TUserEvent> UserEvents;
  std::vector<int32_t> VideoPeerChanges;
  std::vector<TIMPacket> Dispatched;
  std::vector<TUserRecord> ProbeRecords, Cards;
  std::vector<int32_t> VideoSendStops;
  int UsersChanged = 0, CaptureOpened = 0, OpenInputs = 0;
  // Where sent messages go, when set: the other end's media dispatcher.
  std::function<void(const TIMPacket&)> Deliver;
  // Where datagrams the UDP port joined go: the peer table under test.
  std::function<void(TIMPacket&)> Received;

 private:
  std::mutex sessionLock_;
  std::shared_ptr<IPodiumSession> session_;
 public:

  TUserRecord& OwnRecord() override { return Own; }
  TUserRecord& SystemRecord() override { return System; }
  TUserRecord* FindUser(int32_t UserId) override {
    // The own record wins: an entry in Users under the own id would never be returned.
    if (UserId == Own.UserId) return &Own;
    auto it = Users.find(UserId);
    return it == Users.end() ? nullptr : &it->second;
  }
  std::string GetUserDisplayName(int32_t UserId) override {
    const TUserRecord* u = FindUser(UserId);
    if (!u) return {};
    return u->NickName.empty() ? u->UserName : u->NickName;
  }
  int32_t LoginState() override { return State; }
  std::shared_ptr<IPodiumSession> PodiumSession() override {
    // Hands out a shared copy, so a caller in the middle of a frame keeps the session alive after
    // SetSession has dropped it.
    std::lock_guard lock(sessionLock_);
    return session_;
  }
  int32_t CurrentRoomId() override { return RoomId; }
  int32_t CurrentRoomKind() override { return RoomKind; }
  int32_t RoomUserCount() override { return RoomUsers; }
  void SendMessage(const TIMPacketHeader& Header, std::string_view Data, int32_t Kind) override {
    // Recorded before delivery, so the entry is in Sent when Deliver runs, and answers sent from
    // within it come later in the list.
    Sent.push_back({Header, std::string(Data), Kind});
    if (Deliver) {
      TIMPacket p;
      p.Header = Header;
      p.Data.assign(Data);
      Deliver(p);
    }
  }
  void UpdateUserCard(const TUserRecord& Record) override { Cards.push_back(Record); }
  void MessageReady(TIMPacket& Packet) override {
    if (Received) Received(Packet);
  }
  void DispatchMessage(TIMPacket& Packet) override { Dispatched.push_back(Packet); }
  void TakeProbeRecord(const TUserRecord& Sender) override { ProbeRecords.push_back(Sender); }
  void StopVideoSend(int32_t UserId, int32_t) override { VideoSendStops.push_back(UserId); }
  void RaiseMessage(const std::string& Caption, const TUserRecord& To, const TUserRecord& From,
                    int32_t Kind) override {
    Messages.push_back({Caption, To.UserId, From.UserId, Kind});
  }
  void RaiseUserEvent(int32_t Code, const std::string& Name, int32_t UserId) override {
    UserEvents.push_back({Code, Name, UserId});
  }
  void RaiseVideoPeerChanged(int32_t Value) override { VideoPeerChanges.push_back(Value); }
  void RaiseUsersChanged() override { ++UsersChanged; }
  void RaiseCaptureOpened() override { ++CaptureOpened; }
  int32_t RaiseOpenInput(int32_t) override {
    ++OpenInputs;
    return OpenInputAnswer;
  }
};

// The virtual camera, counting how often it was started.
class TCountingCameras : public video::ICameraSystem {
 public:
  // Stepped from the start, so frames come when a test calls Step and can be counted exactly.
  TCountingCameras() { Virtual.SetStepped(true); }
  std::vector<video::TCameraInfo> Cameras() override { return Virtual.Cameras(); }
  std::unique_ptr<video::ICameraStream> Open(int Index, const video::TMediaType& Type, video::TFrameHandler OnFrame,
                                             video::TLostHandler OnLost) override {
    // Counted before the camera answers, so a failed open counts as well.
    ++Opens;
    return Virtual.Open(Index, Type, std::move(OnFrame), std::move(OnLost));
  }
  video::TVirtualCameras Virtual;
  int Opens = 0;
};

}  // namespace vizu::testing
