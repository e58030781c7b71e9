// Frame bodies of IM messages as a server or peer may send them: the binary part,
// the lines and every value read back.
#include <filesystem>

#include "FuzzTarget.h"
#include "rtl/Gbk.h"
#include "transport/ImMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8u * 1024 * 1024) return 0;
  vizu::IM_Mivo_Message_Class m;
  m.LoadFromBody(data, static_cast<int32_t>(size));
  for (const char* key : {"MAC", "UID", "Text", "K=ey"}) {
    m.GetValue(key);
    m.GetIntValue(key, 0);
  }
  char buffer[64];
  m.CopyBinary(buffer, sizeof buffer);
  m.SetValue("MAC", "");
  m.AddValue("UID", "5");
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  vizu::IM_Mivo_Message_Class login;
  login.AddValue("MAC", "LogIn");
  login.AddValue("UID", "5");
  vizu::fuzz::WriteSeed(dir, "login.bin", login.Packed().substr(4));

  vizu::IM_Mivo_Message_Class room;
  room.AddValue("MAC", "ConBook");
  room.AddValue("Name", rtl::Gbk("中文名"));
  room.AddValue("Path", "C:\\new");
  room.AddValue("K=ey", "v\\=x &#200;&#150;\r\nnext");
  room.SetBinary("\x80\x00\x01\x00\x00\x00", 6);
  vizu::fuzz::WriteSeed(dir, "room.bin", room.Packed().substr(4));
}
