// Frame bodies of IM messages as a server or peer may send them: the binary part,
// the lines and every value read back; a message read, packed and read again is
// the message read, and a value passed on is the value read.
#include <filesystem>
#include <iterator>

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

  vizu::IM_Mivo_Message_Class read;
  read.LoadFromBody(data, static_cast<int32_t>(size));
  read.PackMessage();
  vizu::fuzz::ExpectSame(read.GetPackedSize() == static_cast<int32_t>(read.Packed().size()), "packed size");
  vizu::IM_Mivo_Message_Class back;
  back.LoadFromBody(read.Packed().data() + 4, static_cast<int32_t>(read.Packed().size() - 4));
  vizu::fuzz::ExpectSame(back.Binary() == read.Binary(), "binary part");
  vizu::fuzz::ExpectSame(back.Lines() == read.Lines(), "lines");

  // A relay passes values on by key: what arrives is what was read, but for the
  // character-reference pairs every read takes out. (A look-up starts where the
  // last one hit, so each value is read once.)
  const char* const keys[] = {"MAC", "UID", "Text", "K=ey"};
  vizu::IM_Mivo_Message_Class relayed;
  std::string values[std::size(keys)];
  for (size_t k = 0; k < std::size(keys); ++k) {
    values[k] = read.GetValue(keys[k]);
    relayed.AddValue(keys[k], values[k]);
  }
  back.LoadFromBody(relayed.Packed().data() + 4, static_cast<int32_t>(relayed.Packed().size() - 4));
  for (size_t k = 0; k < std::size(keys); ++k)
    vizu::fuzz::ExpectSame(back.GetValue(keys[k]) == vizu::RemoveCharRefPairs(values[k]),
                           std::string("value of ") + keys[k]);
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

  // Raw lines as a peer may send them: a lone CR or LF inside a value, a last line
  // without its end, an escape at a value's end, an empty line.
  vizu::fuzz::WriteSeed(dir, "raw-lines.bin",
                        std::string("\0\0\0\0", 4) +
                            "MAC=Text\r\nText=a\rb\nc\\\r\n\r\nUID=7\\=8\r\nK\\=ey=\\n\\\\n\r");
  // A binary length far beyond the body: refused, nothing allocated for it.
  vizu::fuzz::WriteSeed(dir, "binary-claims-gigabytes.bin", std::string("\xff\xff\xff\x7f", 4) + "MAC=LogIn\r\n");
}
