// The messaging servers of the tests as a program, for pointing the real program at
// them: "vizu_standins FILE" starts the login server (with the accounts below), the
// relays and the room web services on free ports of 127.0.0.1, writes FILE as an
// endpoints file naming them (VIZU_ENDPOINTS=FILE), and serves until its standard
// input ends.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "classtesting/RoomWebStandIn.h"
#include "transporttesting/LoginStandIn.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vizu_standins ENDPOINTS_FILE\n");
    return 2;
  }
  standin::TMessagingStandIns servers;
  standin::TRoomWebStandIn web(&servers.Login);
  servers.Login.AddAccount(standin::NamedAccount(1001, "teacher", 8, "1234"));
  servers.Login.AddAccount(standin::NamedAccount(1002, "learner1", 1, "1234"));
  servers.Login.AddAccount(standin::NamedAccount(1003, "learner2", 1, "1234"));
  standin::TRoom room;
  room.Id = 5;
  room.Kind = 7;
  room.Name = "Room 5";
  room.Members = {1001, 1002, 1003};
  web.AddRoom(room);
  web.SetTeachers({1001});

  // Whole or not at all: a reader that sees the file sees all of it.
  const std::string file = argv[1], part = file + ".part";
  {
    std::ofstream out(part, std::ios::binary);
    out << "# the stand-in servers of vizu_standins\n"
        << "UserServiceRootUrl=" << web.BaseUrl() << "\n"
        << "ChatServiceUrl=" << web.BaseUrl() << "\n"
        << "LoginServerHost=127.0.0.1\n";
    if (!out) return 1;
  }
  if (std::rename(part.c_str(), file.c_str()) != 0) return 1;
  std::printf("login server 127.0.0.1:%d, room web services %s; accounts 1001..1003, password 1234\n",
              servers.Login.Port(), web.BaseUrl().c_str());
  std::fflush(stdout);
  for (std::string line; std::getline(std::cin, line);) {
  }
  return 0;
}
