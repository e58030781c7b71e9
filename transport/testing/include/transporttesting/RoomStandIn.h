#pragma once
// A room server on 127.0.0.1 at a free port: users log in to their room, the others
// hear of it and of their leaving; podium and hand requests come back to everyone
// as notices; the time is answered; every other message goes unchanged to the
// other users of the room.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testing/TcpStandIn.h"
#include "transporttesting/Frames.h"

namespace standin {

class TRoomStandIn {
 public:
  TRoomStandIn();
  int Port() const { return tcp_.Port(); }
  // Users logged in now.
  size_t Users();
  // The MAC values (or "binary") the user with this id sent, in order.
  std::vector<std::string> From(int32_t userId);
  // The time text "ReturnTime" answers with.
  std::string TimeText = "2026-03-01 10:00:00";

 private:
  struct TUser {
    TFrameReader Reader;
    bool LoggedIn = false;
    int32_t Id = 0, Room = 0, Handle = 0, Server = 0, Right = 0;
  };
  void Take(size_t i, const std::string& received);
  void Closed(size_t i);
  // Under m_: to every logged-in user of the room, but the one given.
  void ToRoom(int32_t room, const std::string& bytes, size_t except = SIZE_MAX);
  std::string HandNotice(int32_t room);

  std::mutex m_;
  std::map<size_t, TUser> users_;
  std::map<int32_t, std::vector<std::string>> from_;
  std::map<int32_t, std::vector<int32_t>> hands_;
  // Last: its reader threads use the members above until it is gone.
  TTcpStandIn tcp_;
};

}  // namespace standin
