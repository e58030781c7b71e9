// The system-message reply of the client service: tag lines that become the
// messages shown to the learner and the usage log's send interval.
#include "FuzzTarget.h"
#include "foundation/SystemMsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vizu::TCheckSystemMsg_Class messages;
  vizu::TUsageLogState usage;
  messages.ApplyReply(vizu::fuzz::Bytes(data, size), usage);
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  vizu::fuzz::WriteSeed(dir, "two-messages.txt",
                        "<SystemTime>2026/1/5 10:00:00\r\n<UserInfo_Send>600\r\n"
                        "<MsgID>1\r\n<MsgType>1\r\n<MsgTime>2026/1/5 12:00:00\r\n<RoomID>5\r\n"
                        "<MsgString1>Hello/nWorld/_x/]y\r\n<MsgString2>second\r\n<MsgLink>http://l/1\r\n"
                        "<MsgID>2\r\n<MsgType>4\r\n<MsgTime>not a time\r\n<MsgLink>http://l/2\r\n");
  vizu::fuzz::WriteSeed(dir, "empty.txt", "<SystemTime>2026/1/5 10:00:00\r\n<UserInfo_Send>soon\r\n");
}
