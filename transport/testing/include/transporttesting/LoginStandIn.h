#pragma once
// The login server on 127.0.0.1 at a free port, for tests. It knows accounts and
// answers what a client sends: a log-in with the account's record and profile
// ("LogInAck", then "NoticeIn" of the new user to everyone on line and of everyone
// on line to the new user), a closed connection with "NoticeOut" to the others, the
// friend commands (passed to the other user, acceptances remembered), and "GetRS"
// with "RSBack" to both users, their relay links facing each other on the relay it
// was told of. The chat server's messages (log-in result, server text, forced
// log-out, chat host, room list, teacher list, room description: binary IM messages
// from the server, sender 0) go out from its own UDP port to a client's UDP port.
// Whatever a test wants to answer itself it sends with Reply.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/TcpStandIn.h"
#include "testing/UdpStandIn.h"
#include "transport/ImMessage.h"
#include "transport/UserRecords.h"
#include "transporttesting/Frames.h"
#include "transporttesting/RelayStandIn.h"

namespace standin {

struct TAccount {
  // The user's card: id (above 0), names, level, icon, ...; the message handle and
  // server id are given at each log-in.
  vizu::TUserRecord Record;
  std::string Password;  // a log-in with another password is refused
  vizu::TUserProfile Profile;  // its user id is the record's
  // The four addresses of the log-in reply; empty ones take the stand-in's defaults.
  std::string TeacherUrl, FriendUrl, MainUrl, MyUrl;
};

// An account whose names are both Name.
inline TAccount NamedAccount(int32_t Id, const std::string& Name, int32_t Level, const std::string& Password) {
  TAccount a;
  a.Record.UserId = Id;
  a.Record.UserName = Name;
  a.Record.NickName = Name;
  a.Record.Level = Level;
  a.Password = Password;
  return a;
}

// Where the relay servers that "RSBack" names are.
struct TRelayAddress {
  std::string Host = "127.0.0.1";
  int32_t Port = 0, UdpPort = 0;
  std::string MediaHost = "127.0.0.1";
  int32_t MediaPort = 0;
};

// The user keys of the messaging servers for a record (the reverse of ReadUserRecord).
void AddUserKeys(vizu::IM_Mivo_Message_Class& Message, const vizu::TUserRecord& Record);

class TLoginStandIn {
 public:
  // The server id of every log-in here.
  static constexpr int32_t kServerId = 1;
  // Guests (a log-in with user id 0 or below) are numbered down from here.
  static constexpr int32_t kFirstGuestId = -100;

  TLoginStandIn();
  ~TLoginStandIn();
  TLoginStandIn(const TLoginStandIn&) = delete;
  TLoginStandIn& operator=(const TLoginStandIn&) = delete;

  int Port() const { return tcp_.Port(); }
  void AddAccount(TAccount Account);
  void SetDefaultUrls(std::string TeacherUrl, std::string FriendUrl, std::string MainUrl, std::string MyUrl);
  void UseRelay(TRelayAddress Relay);

  // Every message any connection sent, as its lines, in the order they arrived; or
  // those of connection i (numbered from 0 in the order they connected).
  std::vector<std::vector<std::string>> Messages();
  std::vector<std::vector<std::string>> Messages(size_t Connection);
  // How many messages hold this line (e.g. "MAC=GetRS").
  int Count(const std::string& Line);
  // Sends a message of these lines on a connection, as the server.
  void Reply(std::initializer_list<std::pair<const char*, std::string>> Values, size_t Connection = 0);
  void Send(size_t Connection, const vizu::IM_Mivo_Message_Class& Message);
  // The server breaks a connection.
  void Reset(size_t Connection);
  // The server goes: it takes no connection and breaks those it has.
  void GoAway();
  void ComeBack();

  size_t Connections() { return tcp_.Connections(); }
  // The record of a user on line with the message handle and server id of its
  // latest log-in; nothing when the user is not on line.
  std::optional<vizu::TUserRecord> Online(int32_t UserId);
  int LogIns();                  // log-ins answered
  int Refused();                 // log-ins refused (unknown user id, wrong password)
  std::vector<int32_t> Friends(int32_t UserId);
  void MakeFriends(int32_t A, int32_t B);

  // The chat server's binary message to a client's UDP port on 127.0.0.1, split into
  // datagrams as the wire cuts them.
  void SendServerMessage(int ClientUdpPort, uint32_t Type, int32_t Target, const std::string& Data);
  int ChatUdpPort() const;

 private:
  struct TConn {
    TFrameReader Reader;
    bool LoggedIn = false;
    vizu::TUserRecord Record;
    std::vector<std::vector<std::string>> Messages;
  };
  void Take(size_t i, const std::string& received);
  void Closed(size_t i);
  // Under m_.
  void LogIn(size_t i, vizu::IM_Mivo_Message_Class& m);
  void FriendCommand(size_t i, const std::string& mac, vizu::IM_Mivo_Message_Class& m);
  void GetRS(size_t i, vizu::IM_Mivo_Message_Class& m);
  std::vector<size_t> ConnectionsOf(int32_t UserId, int32_t MachineId);
  void SendRSBack(size_t to, const vizu::TUserRecord& self, const vizu::TUserRecord& other);

  std::mutex m_;
  std::map<int32_t, TAccount> accounts_;
  std::map<size_t, TConn> conns_;
  std::vector<std::vector<std::string>> messages_;
  std::set<std::pair<int32_t, int32_t>> friends_;  // both ways
  std::string urls_[4];
  TRelayAddress relay_;
  int32_t nextHandle_ = 101;
  int32_t nextGuest_ = kFirstGuestId;
  int logIns_ = 0, refused_ = 0;
  int udpFd_ = -1;
  uint32_t nextNumber_ = 1;
  // Last: its reader threads use the members above until it is gone.
  TTcpStandIn tcp_;
};

// A login server with a relay server, a media relay and the relay's UDP port (which
// answers address queries), wired together.
struct TMessagingStandIns {
  TMessagingStandIns();
  TRelayStandIn Relay, MediaRelay;
  TUdpStandIn RelayUdp;
  TLoginStandIn Login;
};

}  // namespace standin
