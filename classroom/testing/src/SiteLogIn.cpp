/*
 * Registers three log-in pages on a web server the caller owns: a fixed clock value, an account
 * lookup by user name, and a machine log-in that answers without account data.
 */
#include "classtesting/SiteLogIn.h"

#include <string>

#include "classtesting/RoomWebStandIn.h"

namespace standin {

TSiteLogIn::TSiteLogIn(TStandInServer& Web) {
  Web.On("/check_login/get_time.jsp", TextReply("1767600000\r\n"));
  Web.Handle("/check_login/", [accounts = accounts_](const TRequest& r) {
    const std::string name = QueryValue(r.Query, "MemberName");
    std::lock_guard<std::mutex> lock(accounts->Lock);
    // The first match is used, so a second account added under the same name is not reached.
    for (const TAccount& a : accounts->List)
      if (a.Record.UserName == name)
        return TextReply("OK\r\nID=" + std::to_string(a.Record.UserId) + "\r\nCODE=c0de\r\nNAME=" + name +
                         "\r\nPASS=" + a.Password + "\r\nALLOW_CODE=1\r\n");
    return TextReply("NO\r\n");
  });
  Web.On(kMachineLogInPath, TextReply("OK\r\n"));
}

void TSiteLogIn::AddAccount(const TAccount& Account) {
  std::lock_guard<std::mutex> lock(accounts_->Lock);
  accounts_->List.push_back(Account);
}

}  // namespace standin
