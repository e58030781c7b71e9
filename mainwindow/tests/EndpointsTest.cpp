// The deployment's service addresses: the file VIZU_ENDPOINTS names, read by the
// program's own start, sets those it names and leaves the others built in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "CompositionRoot.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "foundation/AppGlobals.h"
#include "foundation/WebCache.h"
#include "study/Account.h"
#include "rtl/Installed.h"
#include "testing/CapturedLog.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"
#include "voice/VizuVoiceControl.h"

using namespace vizu;

namespace {

// The settings the file reaches, fresh for the test, and its start with the file named.
struct TStart {
  rtl::TInstalledCopy<TProgramState> program;
  rtl::TInstalledCopy<TBookListState> lists;
  rtl::TInstalledCopy<TClientSettings> client;
  rtl::TInstalledCopy<TAccountState> account;
  rtl::TInstalledCopy<TVoiceState> voice;
  rtl::TInstalledCopy<TWebCacheState> cache;
  standin::TTempFolder folder;
  standin::TCapturedLog log;

  void Run(const std::string& fileText) {
    const std::string file = folder.Path() + "/endpoints.txt";
    std::ofstream(file, std::ios::binary) << fileText;
    ::setenv("VIZU_ENDPOINTS", file.c_str(), 1);
    static int argc = 1;
    static char name[] = "vizu";
    static char* argv[] = {name, nullptr};
    {
      TCompositionRoot root(vcl::Application(), argc, argv, folder.Path() + "/program/");
    }
    ::unsetenv("VIZU_ENDPOINTS");
    vcl::Application().Initialize();  // the start's end took the application down
  }
};

TEST(Endpoints, TheFileSetsTheAddressesItNamesAndAbsentKeysKeepTheBuiltInOnes) {
  TStart start;
  start.Run(
      "# the stand-in servers\r\n"
      "UserServiceRootUrl = http://127.0.0.1:4101\r\n"
      "ChatServiceUrl=http://127.0.0.1:4102\n"
      "\n"
      "LoginServerHost=127.0.0.1\n"
      "MediaMirrorHost2=127.0.0.1:4103\n"
      "PassportServiceUrl=http://127.0.0.1:4104\n");
  EXPECT_EQ(BookListState().UserServiceRootUrl, "http://127.0.0.1:4101");
  EXPECT_EQ(ProgramState().ChatServiceUrl, "http://127.0.0.1:4102");
  EXPECT_EQ(ProgramState().LoginServerHost, "127.0.0.1");
  EXPECT_EQ(ProgramState().MediaMirrorHosts[1], "127.0.0.1:4103");
  EXPECT_EQ(AccountState().PassportServiceUrl, "http://127.0.0.1:4104");

  EXPECT_EQ(ProgramState().ChatHostName, "chat.mivo.example");
  EXPECT_EQ(ProgramState().SiteRootUrl, "http://www.mivo.example");
  EXPECT_EQ(ProgramState().MediaMirrorHosts[0], "media1.mivo.example");
  EXPECT_EQ(BookListState().FileServiceRootUrl, "http://file.mivo.example");
  EXPECT_EQ(ClientSettings().TeacherSiteUrl, "http://teacher.mivo.example/");
  EXPECT_EQ(VoiceState().ScoreApiServiceUrl, "http://api.mivo.example");
  EXPECT_EQ(WebCacheState().PictureHost, "pic.mivo.example");
}

// A mistyped key or a line that is no setting: the whole file is refused, so no
// half-pointed program runs, and the log names the line.
TEST(Endpoints, AFileWithALineItDoesNotKnowChangesNothing) {
  struct TCase {
    std::string Text, Logged;
  } cases[] = {
      {"ChatServiceUrl=http://127.0.0.1:4102\nUserServiceRootUr=http://127.0.0.1:4101\n",
       "ReadEndpointsFile endpoints key \"UserServiceRootUr\" at byte 37: value out of range Err"},
      {"ChatServiceUrl=http://127.0.0.1:4102\nhttp://127.0.0.1:4101\n",
       "ReadEndpointsFile endpoints line \"http://127.0.0.1:4101\" at byte 37: value out of range Err"},
  };
  for (const TCase& c : cases) {
    TStart start;
    start.Run(c.Text);
    EXPECT_EQ(ProgramState().ChatServiceUrl, "http://chat.mivo.example");
    EXPECT_EQ(BookListState().UserServiceRootUrl, "http://user.mivo.example");
    const auto lines = start.log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.Logged), lines.end()) << c.Logged;
  }
}

}  // namespace
