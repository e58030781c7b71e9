// A pane these tests make logs its machine in when the learner asks for the account.
// That log-in reaches a user service on this machine, never the product's host:
// the service names itself in the endpoints file each pane reads as it starts. It
// does not know this machine, so the log-in leaves nobody logged in and says
// nothing; a test that wants a learner logs one in, or plays the service itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "PaneUserService.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"

namespace {

class TUserServiceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<standin::TTempFolder>();
    server_ = std::make_unique<standin::TStandInServer>();
    bookpane_test::ServeUserService(*server_, bookpane_test::Account(42, "c0de", "tom"), false);
    const std::string file = folder_->Path() + "/endpoints";
    std::ofstream(file) << "UserServiceRootUrl=" << server_->Url("") << "\n";
    ::setenv("VIZU_ENDPOINTS", file.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("VIZU_ENDPOINTS");
    server_->Stop();
    server_.reset();
    folder_.reset();
  }

 private:
  std::unique_ptr<standin::TTempFolder> folder_;
  std::unique_ptr<standin::TStandInServer> server_;
};

[[maybe_unused]] ::testing::Environment* const kUserService =
    ::testing::AddGlobalTestEnvironment(new TUserServiceEnvironment);

}  // namespace
