#pragma once
// What a room entry reply gives a user of room 30 on the stand-in room server at Port.
#include "classcore/RoomSession.h"

namespace vizu {

inline TRoomSessionParams RelayRoomParams(int Port, int32_t UserId, int32_t RightLevel) {
  TRoomSessionParams p;
  p.UserId = UserId;
  p.RoomId = 30;
  p.RightLevel = RightLevel;
  p.MessageHandle = UserId * 10;
  p.ServerId = 1;
  p.GroupIP = "127.0.0.1";
  p.GroupPort = Port;
  return p;
}

}  // namespace vizu
