#pragma once
// The user service's log-in page for panes as the stand-in server plays it. A typed
// log-in (a name and a password) is answered "OK" with the learner's account. The
// machine's own log-in (its identity alone, sent when the learner first asks for
// the account) is answered "OK1": with the account when the service knows the
// machine (its learner logged in on it before and had it remembered), else with no
// account at all. Either way the machine's log-in says nothing to the learner, and
// logs in only a machine the service knows.
#include <string>

#include "testing/StandInServer.h"

namespace bookpane_test {

inline const std::string kLogInPage = "/Mivo_ForProduct/mivo_Check_LogIn_Control.asp";

// The reply's lines after its first: the learner's id, code and name.
inline std::string Account(int id, const std::string& code, const std::string& name) {
  return "ID=" + std::to_string(id) + "\r\nCODE=" + code + "\r\nNAME=" + name;
}

inline void ServeUserService(standin::TStandInServer& server, const std::string& account, bool knowsThisMachine) {
  server.Handle(kLogInPage, [account, knowsThisMachine](const standin::TRequest& request) {
    if (request.Query.find("MemberName=") != std::string::npos) return standin::TextReply("OK\r\n" + account);
    return standin::TextReply(knowsThisMachine ? "OK1\r\n" + account : "OK1");
  });
}

}  // namespace bookpane_test
