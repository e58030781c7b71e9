#pragma once
// A core that logs in to the stand-ins of the classroom tests.

#include <cstdint>
#include <string>

#include "classcore/ClientClass.h"

namespace standin {

// Both services at BaseUrl; the account is Id with the password the tests' stand-in
// accounts hold, Name + "-pw".
inline void PointAtStandIns(vizu::TClientClass& c, const std::string& BaseUrl, int32_t Id, const std::string& Name) {
  c.Endpoints.UserServiceUrl = BaseUrl;
  c.Endpoints.ChatServiceUrl = BaseUrl;
  c.ResetSession();
  c.OwnUser.UserId = Id;
  c.UserName = Name;
  c.Password = Name + "-pw";
}

}  // namespace standin
