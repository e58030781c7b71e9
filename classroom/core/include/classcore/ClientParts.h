#pragma once
// What the client core's parts (the peer table, the video conversations, the camera
// and tiles) ask of the client that owns them: its user tables, its send path and its
// events. The client implements it; each part holds a reference to it and lives as the
// client's member, so several clients in one process keep apart.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "classcore/PodiumSession.h"
#include "transport/IMPacket.h"
#include "transport/UserRecords.h"

namespace vizu {

class IClientCore {
 public:
  virtual ~IClientCore() = default;

  // Any thread: the camera's and the sound device's ask them too. The session stays
  // alive while a caller holds it, whoever lets go of it meanwhile.
  virtual int32_t LoginState() = 0;
  virtual std::shared_ptr<IPodiumSession> PodiumSession() = 0;

  // Main thread, all below.
  virtual TUserRecord& OwnRecord() = 0;
  virtual TUserRecord& SystemRecord() = 0;
  // The stored record, which callers change in place; nullptr for a user the client
  // does not know.
  virtual TUserRecord* FindUser(int32_t UserId) = 0;
  virtual std::string GetUserDisplayName(int32_t UserId) = 0;
  // The current room (the room table's element 0) and the users in it.
  virtual int32_t CurrentRoomId() = 0;
  virtual int32_t CurrentRoomKind() = 0;
  virtual int32_t RoomUserCount() = 0;

  // A binary message to a user (the header's target) or the room (target 0).
  virtual void SendMessage(const TIMPacketHeader& Header, std::string_view Data, int32_t Kind) = 0;
  virtual void UpdateUserCard(const TUserRecord& Record) = 0;
  // A packet the UDP port joined: the client's own entry point for datagrams, which
  // hands it back to the peer table.
  virtual void MessageReady(TIMPacket& Packet) = 0;
  // A message that is none of the parts' own goes to the client's dispatcher.
  virtual void DispatchMessage(TIMPacket& Packet) = 0;
  // The sender of a probe announced its own record: its first 52 bytes (addresses,
  // ports, level, handle, server, room, time) go over its entries in the client's
  // lists, or it is kept among the other users met.
  virtual void TakeProbeRecord(const TUserRecord& Sender) = 0;
  // Stops sending own video to a conversation peer (0: to every peer).
  virtual void StopVideoSend(int32_t UserId, int32_t Code) = 0;

  // The client's events.
  virtual void RaiseMessage(const std::string& Caption, const TUserRecord& To, const TUserRecord& From,
                            int32_t Kind) = 0;
  virtual void RaiseUserEvent(int32_t Code, const std::string& Name, int32_t UserId) = 0;
  virtual void RaiseVideoPeerChanged(int32_t Value) = 0;
  virtual void RaiseUsersChanged() = 0;
  virtual void RaiseCaptureOpened() = 0;
  // An audio input is needed (1: the microphone): -1 without a handler, 0 when the
  // handler refused, 1 when it opened the input.
  virtual int32_t RaiseOpenInput(int32_t Kind) = 0;
};

}  // namespace vizu
