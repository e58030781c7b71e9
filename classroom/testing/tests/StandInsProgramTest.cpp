// The stand-in servers as a program: the endpoints file it writes names servers that
// answer, and it ends when its input does.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "net/Http.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"
#include "testing/HangBound.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "transport/LoginServerClient.h"
#include "transport/TagLines.h"
#include "transporttesting/ManualWaits.h"

using namespace vizu;

namespace {

TEST(StandInsProgram, TheEndpointsItWritesNameServersThatLogAUserIn) {
  rtl::TManualServices services;
  standin::TManualWaits waits;
  rtl::TInstallScope<ITcpClientWaits> waitsScope{waits};
  standin::TTempFolder folder;
  const std::string file = folder.Path() + "/endpoints.txt";
  FILE* program = ::popen((std::string(VIZU_STANDINS) + " " + file + " > /dev/null").c_str(), "w");
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(standin::Eventually([&] { return rtl::FileExists(file); }));

  std::string userService, line;
  for (std::ifstream in(file); std::getline(in, line);)
    if (line.rfind("UserServiceRootUrl=", 0) == 0) userService = line.substr(line.find('=') + 1);
  // The server info the client asks first names the login server.
  std::string body;
  net::THttpRequest request;
  request.Url = userService + "/ls_server_info/";
  net::THttpCallbacks callbacks;
  callbacks.OnData = [&](const char* data, size_t size) {
    body.append(data, size);
    return true;
  };
  ASSERT_EQ(net::HttpPerform(request, callbacks).StatusCode, 200);
  int32_t port = 0;
  for (size_t at = 0; at < body.size();) {
    const size_t end = body.find("\r\n", at);
    std::string value;
    if (body.compare(at, 14, "<LSserverPort>") == 0 && ParseTagLine(body.substr(at, end - at), value)) port = std::stoi(value);
    at = end == std::string::npos ? body.size() : end + 2;
  }
  ASSERT_GT(port, 0);

  std::vector<TUserRecord> acks;
  auto* client = new TIM_Mivo_LS_Client(nullptr, "127.0.0.1", port, 1002, "learner1", "1234", "", "");
  client->OnLogInAck = [&](const TUserRecord& r, const TUserProfile&, const std::string&, const std::string&,
                           const std::string&, const std::string&) { acks.push_back(r); };
  client->Start();
  EXPECT_TRUE(services.RunUntil([&] { return acks.size() == 1; }));
  EXPECT_EQ(acks.at(0).UserName, "learner1");
  client->Stop();
  EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  EXPECT_EQ(::pclose(program), 0);
}

}  // namespace
