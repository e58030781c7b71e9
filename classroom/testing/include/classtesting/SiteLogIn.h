#pragma once
// The product site's log-in on a stand-in web server, as the program's log-in panel
// and its start use it: the user service's clock, the account check of a typed
// log-in, and the machine log-in at start, which knows no machine (its answer opens
// no account, so the learner logs in by name).
#include <memory>
#include <mutex>
#include <vector>

#include "testing/StandInServer.h"
#include "transporttesting/LoginStandIn.h"

namespace standin {

class TSiteLogIn {
 public:
  static constexpr const char* kMachineLogInPath = "/mivo_ForProduct/mivo_Check_LogIn.asp";

  explicit TSiteLogIn(TStandInServer& Web);
  // The account a typed log-in of its user name and password opens.
  void AddAccount(const TAccount& Account);

 private:
  struct TAccounts {
    std::mutex Lock;
    std::vector<TAccount> List;
  };
  // Shared with the server's handlers, which may outlive this object by a request.
  std::shared_ptr<TAccounts> accounts_ = std::make_shared<TAccounts>();
};

}  // namespace standin
