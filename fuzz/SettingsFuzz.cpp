// The user's settings record, the room servers (server.ini), the client style and
// the school file. The first byte picks the reader (and, for the settings, whether
// the program or the e-book pane reads them), the rest is the file. The settings
// and the room servers are written back, read again and written again: the two
// writes are the same bytes.
#include <filesystem>

#include "FuzzTarget.h"
#include "book/ClientSettings.h"
#include "foundation/AppGlobals.h"
#include "rtl/Installed.h"
#include "rtl/Streams.h"

namespace {

enum : uint8_t { kUserSettings, kRoomServers, kClientStyle, kSchool, kReaders };

std::string Seed(uint8_t reader, std::string_view file) { return std::string(1, static_cast<char>(reader)) + std::string(file); }

struct TSettings {
  rtl::TInstalledCopy<vizu::TProgramState> program;
  rtl::TInstalledCopy<vizu::TUserSettings> user;
  rtl::TInstalledCopy<vizu::TClientSettings> client;
};

// The settings record of a reader afresh: as the program or the pane writes it.
std::string UserSettingsRead(std::string_view file, bool pane) {
  TSettings settings;
  if (pane) settings.program.Rules = vizu::TContentRules::BookPane;
  vizu::ParseUserSettings(file);
  return vizu::PackUserSettings();
}

// server.ini as a reader afresh writes it.
std::string RoomServersRead(std::string_view file) {
  TSettings settings;
  settings.program.AppRootPath = vizu::fuzz::ScratchFolder();
  std::filesystem::create_directories(settings.program.AppRootPath + "User");
  const std::string path = settings.program.AppRootPath + "User/server.ini";
  std::filesystem::remove(path);
  vizu::ParseRoomServers(file);
  vizu::SaveRoomServers();
  std::string bytes;
  rtl::ReadFileBytes(path, bytes);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto file = vizu::fuzz::Bytes(data + 1, size - 1);
  TSettings settings;
  switch (data[0] % kReaders) {
    case kUserSettings: {
      vizu::ParseUserSettings(file);
      const bool pane = data[0] / kReaders % 2 == 1;
      const std::string written = UserSettingsRead(file, pane);
      vizu::fuzz::ExpectSame(UserSettingsRead(written, pane) == written, "user settings");
      break;
    }
    case kRoomServers: {
      vizu::ParseRoomServers(file);
      const std::string written = RoomServersRead(file);
      vizu::fuzz::ExpectSame(RoomServersRead(written) == written, "room servers");
      break;
    }
    case kClientStyle:
      vizu::ParseClientStyle(file);
      break;
    case kSchool:
      vizu::ParseSchoolSettings(file);
      break;
  }
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  TSettings settings;
  const std::string root = dir.string() + "/";
  settings.program.AppRootPath = root;
  settings.program.UserFilePrefix = root + "user";
  std::filesystem::create_directories(dir / "User");
  std::string bytes;

  settings.user.LastFile = "/books/A.mivo";
  settings.user.DownloadMirror = "[mirror]http://m.example/";
  settings.user.SavedAccount.UserName = "learner";
  settings.user.SavedAccount.UserID = 42;
  vizu::SaveUserSettings();
  rtl::ReadFileBytes(root + "user.ini", bytes);
  vizu::fuzz::WriteSeed(dir, "user-settings", Seed(kUserSettings, bytes));

  vizu::AddRoomServer("room1.example;First room;first");
  vizu::AddRoomServer("room2.example;Second room;second");
  vizu::SetCurrentRoomServer("room2.example");
  rtl::ReadFileBytes(root + "User/server.ini", bytes);
  vizu::fuzz::WriteSeed(dir, "room-servers", Seed(kRoomServers, bytes));

  // A list that claims a million servers in a few bytes.
  const std::string claim = bytes.substr(0, 200).replace(0, 4, std::string("\x40\x42\x0f\x00", 4));
  vizu::fuzz::WriteSeed(dir, "room-servers-claim-a-million", Seed(kRoomServers, claim));
  vizu::fuzz::WriteSeed(dir, "client-style",
                        Seed(kClientStyle, "[ClientStyle]11\r\n[ClientHexDowload]1\r\n[ClientAgent]agent x\r\n"
                                           "[ClientLanguage]1\r\n"));
  vizu::fuzz::WriteSeed(dir, "school",
                        Seed(kSchool, "[School_Title]A school\r\n[School_ID]77\r\n[School_Home]http://school.example/\r\n"
                                      "[School_HeadImage]head.jpg\r\n[School_LoginImage]login.png\r\n"));
  for (const char* name : {"user.ini", "User"}) std::filesystem::remove_all(dir / name);
}
