// The messaging web services' plain-text replies: the input is a reply, read a line
// at a time as their readers do, CR LF or LF apart.
#include <string>

#include "FuzzTarget.h"
#include "transport/TagLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in = vizu::fuzz::Bytes(data, size);
  std::string value;
  for (size_t at = 0; at <= in.size();) {
    size_t end = in.find('\n', at);
    if (end == std::string_view::npos) end = in.size();
    std::string_view line = in.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    vizu::ParseTagLine(line, value);
    at = end + 1;
  }
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  vizu::fuzz::WriteSeed(dir, "room",
                        "<EnterGroupOK>1\r\n<GroupID>12\r\n<GroupName>英语角\r\n<GroupPort>8000\r\n"
                        "<groupip>127.0.0.1\r\n<GroupFLV1>http://127.0.0.1:8090/a.flv\r\n<ServerTime>46000.5\r\n");
  vizu::fuzz::WriteSeed(dir, "user", "<UserID>7\n<UserName>learner\n<UserStar>3\n<Unknown>x\nno tag\n<>\n<UserID");
}
