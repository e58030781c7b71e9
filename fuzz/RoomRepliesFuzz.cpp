// The classroom's readers of what servers and other users send: the room services'
// tag replies (lines, CR LF or LF apart) and the records inside binary messages. The
// first byte picks the reader, the rest is its input; counts inside the input must
// never reach further than its bytes.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "classlogic/Records.h"
#include "classlogic/TagReply.h"
#include "rtl/ByteRecord.h"

namespace {

std::vector<std::string> Lines(std::string_view in) {
  std::vector<std::string> lines;
  for (size_t at = 0; at <= in.size();) {
    size_t end = in.find('\n', at);
    if (end == std::string_view::npos) end = in.size();
    std::string_view line = in.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    at = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view in = vizu::fuzz::Bytes(data + 1, size - 1);
  switch (data[0] % 7) {
    case 0: {
      const std::vector<std::string> lines = Lines(in);
      const vizu::TTagReply reply = vizu::ParseTagReply(lines);
      // Each entry needs a line of its own: room is reserved for no more than the lines
      // hold, and growing one entry at a time at most doubles that; never past the bound.
      if (reply.Entries.size() > std::min<size_t>(lines.size(), vizu::kMaxReplyEntries) + 1) __builtin_trap();
      if (reply.Entries.capacity() > 2 * (lines.size() + 1)) __builtin_trap();
      vizu::ParseServerInfo(lines, "ls.mivo.example");
      break;
    }
    case 1: vizu::ReadRoomList(in); break;
    case 2: {
      const auto teachers = vizu::ReadTeacherList(in);
      if (teachers && teachers->size() > in.size() / vizu::kUserRecordSize) __builtin_trap();
      break;
    }
    case 3: vizu::ReadSizedProfile(in); break;
    case 4: vizu::ReadProfilePadded(in); break;
    case 5: {
      vizu::TRoomDescription description;
      vizu::UnpackRoomDescription(in, description);
      break;
    }
    default: vizu::ReadChatHost(in); break;
  }
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  vizu::fuzz::WriteSeed(dir, "room",
                        std::string(1, '\0') +
                            "<SelfUserID>5\r\n<CurGroupID>41\r\n<GroupType>7\r\n<GroupName>Class\r\n"
                            "<UsersCount>2\r\n<User_ID>1\r\n<UserID>5\r\n<UserName>me\r\n<User_ID>2\r\n"
                            "<UserID>6\r\n<UserOutIP>16777343\r\n<GroupDescription>about\r\n<EnterGroupErr>no\r\n");
  vizu::fuzz::WriteSeed(dir, "friends", std::string(1, '\0') + "<FriendCount>2000000000\n<User_ID>1\n<UserID>7\n");
  vizu::TRoomRecord room;
  room.RoomId = 41;
  room.Name = "Class";
  vizu::fuzz::WriteSeed(dir, "rooms", std::string(1, '\1') + vizu::PackRoomRecord(room) + vizu::PackRoomRecord(room));
  vizu::TUserRecord teacher;
  teacher.UserId = 9;
  std::string count(4, '\0');
  rtl::PutI32(count.data(), 2);
  vizu::fuzz::WriteSeed(dir, "teachers", std::string(1, '\2') + count + rtl::PackRecord(teacher));
  vizu::TUserProfile profile;
  profile.UserId = 9;
  vizu::fuzz::WriteSeed(dir, "profile", std::string(1, '\3') + rtl::PackRecord(profile));
}
