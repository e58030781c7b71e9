// The stand-in servers as a program: the endpoints file it writes names servers that
// answer, and it ends when its input does; the class of "./run --classroom" as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "book/BookListFile.h"
#include "classcore/ClientClass.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"
#include "testing/HangBound.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "transport/LoginServerClient.h"
#include "TagReply.h"
#include "transporttesting/ManualWaits.h"
#include "testing/BuildPaths.h"

using namespace vizu;

namespace {

// The class's stand-ins as "./run --classroom" starts them (no screen of their own),
// their terminal's output kept in a file.
struct TStandInsProgram {
  explicit TStandInsProgram(const std::string& options = "")
      : File(folder.Path() + "/endpoints.txt"), Out(folder.Path() + "/terminal.txt") {
    program = ::popen(("QT_QPA_PLATFORM=offscreen " + standin::BuildPath("VIZU_CLASSROOM_STANDINS") + " " + options + File +
                       " > " + Out + " 2>&1").c_str(),
                      "w");
  }
  std::string Written() const {
    std::ifstream in(Out, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  standin::TTempFolder folder;
  const std::string File, Out;
  FILE* program = nullptr;
};

TEST(StandInsProgram, TheEndpointsItWritesNameServersThatLogAUserIn) {
  rtl::TManualServices services;
  standin::TManualWaits waits;
  rtl::TInstallScope<ITcpClientWaits> waitsScope{waits};
  standin::TTempFolder folder;
  const std::string file = folder.Path() + "/endpoints.txt";
  FILE* program = ::popen((standin::BuildPath("VIZU_STANDINS") + " " + file + " > /dev/null").c_str(), "w");
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(standin::Eventually([&] { return rtl::FileExists(file); }));

  std::string userService, line;
  for (std::ifstream in(file); std::getline(in, line);)
    if (line.rfind("UserServiceRootUrl=", 0) == 0) userService = line.substr(line.find('=') + 1);
  // The server info the client asks first names the login server.
  const std::vector<std::string> ports = Values(Get(userService + "/ls_server_info/"), "LSserverPort");
  ASSERT_EQ(ports.size(), 1u);
  const int32_t port = std::stoi(ports[0]);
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

// The whole class as a program, as "./run --classroom" starts it: the teacher's lines
// reach a UTF-8 terminal as UTF-8, though the class keeps its texts in GBK.
TEST(StandInsProgram, TheClassWritesItsChineseForAUtf8Terminal) {
  TStandInsProgram stand;
  FILE* program = stand.program;
  ASSERT_NE(program, nullptr);
  auto written = [&] { return stand.Written(); };
  // The teacher tells of entering the room before it shares its lesson from podium 1.
  EXPECT_TRUE(standin::Eventually([&] { return written().find("sharing lesson") != std::string::npos; }));
  EXPECT_EQ(::pclose(program), 0);
  const std::string text = written();
  EXPECT_NE(text.find("teacher: 正在进入教室"), std::string::npos) << text;
  // Bytes that are not UTF-8 do not come back whole.
  EXPECT_EQ(rtl::GbkToUtf8(rtl::Utf8ToGbk(text)), text);
}

// A learner who joins the class of "./run --classroom" after its teacher shared finds
// the teacher's board as it stands: the page on the board and the stroke drawn on it.
TEST(StandInsProgram, ALearnerComingLateFindsTheTeachersPageAndStrokeOnTheBoard) {
  rtl::TManualServices services;
  standin::TManualWaits waits;
  rtl::TInstallScope<ITcpClientWaits> waitsScope{waits};
  TStandInsProgram stand;
  FILE* program = stand.program;
  ASSERT_NE(program, nullptr);
  auto written = [&] { return stand.Written(); };
  ASSERT_TRUE(standin::Eventually([&] { return written().find("sharing lesson") != std::string::npos; }));
  // "class at URL, room 5 (ROOM_URL); ..."
  const std::string said = written();
  const size_t at = said.find("class at ") + 9, room = said.find(" (", at) + 2;
  const std::string base = said.substr(at, said.find(',', at) - at), roomUrl = said.substr(room, said.find(')', room) - room);

  TClientClass learner;
  learner.Endpoints.UserServiceUrl = base;
  learner.Endpoints.ChatServiceUrl = base;
  learner.ResetSession();
  learner.OwnUser.UserId = 1002;
  learner.UserName = "learner1";
  learner.Password = "1234";
  std::string webVisible, pageUrl;
  int strokes = 0;
  learner.OnConBookMessage = [&](IM_Mivo_Message_Class& m) {
    webVisible = m.GetValue("WebVisible");
    pageUrl = m.GetValue("Page_Url");
  };
  learner.OnRoomData = [&](TClientClass*, TIMPacket& p) { strokes += static_cast<int32_t>(p.Header.Type) % 65536 == 128; };
  learner.LogIn();
  ASSERT_TRUE(services.RunUntil([&] { return learner.LoginState == 2 && !learner.RoomListBusy; }));
  learner.EnterRoomUrl(roomUrl);
  ASSERT_TRUE(services.RunUntil([&] { return !webVisible.empty() && strokes > 0; }));
  EXPECT_EQ(webVisible, "2") << "the board, not the lesson's book view";
  const TReplyText page = Get(pageUrl);
  EXPECT_EQ(page.Status, 200) << pageUrl;
  EXPECT_EQ(page.Lines.empty() ? std::string() : page.Lines[0].substr(0, 2), "\xFF\xD8") << "a JPEG picture";
  // The home page the learner lands on when he leaves the room.
  EXPECT_EQ(Get(base + "/Home/").Status, 200);

  learner.LogOut();
  EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  EXPECT_EQ(::pclose(program), 0);
}

// A teacher's program shares a lesson of the book's own list by the name of the copy
// it holds; the class's file service gives a learner that list with the book's lessons.
TEST(StandInsProgram, TheFileServiceGivesTheBooksOwnListWithItsLessons) {
  TStandInsProgram stand("--no-teacher ");
  FILE* program = stand.program;
  const std::string& file = stand.File;
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(standin::Eventually([&] { return rtl::FileExists(file); }));
  std::string fileService, line;
  for (std::ifstream in(file); std::getline(in, line);)
    if (line.rfind("FileServiceRootUrl=", 0) == 0) fileService = line.substr(line.find('=') + 1);
  std::string body;
  net::THttpRequest request;
  request.Url = fileService + "/Mivo_ForProduct/MivoListFile/DefaultList.mivo";
  net::THttpCallbacks callbacks;
  callbacks.OnData = [&](const char* data, size_t size) {
    body.append(data, size);
    return true;
  };
  EXPECT_EQ(net::HttpPerform(request, callbacks).StatusCode, 200);
  TOpenBookList list;
  bool binary = false;
  ASSERT_TRUE(ParseBookList(body, list, binary));
  EXPECT_GT(list.Records.size(), 0u) << "the lessons of the book";
  EXPECT_EQ(::pclose(program), 0);
}

}  // namespace
