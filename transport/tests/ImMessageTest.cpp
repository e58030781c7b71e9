/*
 * Checks how a message is packed for the wire and read back. A frame is N, the count of bytes
 * after it, then B, the length of the binary part, then the binary bytes and the text lines. The
 * helpers build bodies by hand or strip N from a packed message, because LoadFromBody takes the
 * frame without it. The later tests feed it damaged and cut bodies, which have to give an empty or
 * partial message and never a crash.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rtl/Gbk.h"
#include "transport/ImMessage.h"

using vizu::IM_Mivo_Message_Class;

namespace {

// Copies the number in the byte order of the machine the test runs on.
std::string I32(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

// The body of a frame: the wire form without its N field.
IM_Mivo_Message_Class FromBody(const std::string& body) {
  IM_Mivo_Message_Class m;
  m.LoadFromBody(body.data(), static_cast<int32_t>(body.size()));
  return m;
}

IM_Mivo_Message_Class RoundTrip(const IM_Mivo_Message_Class& sent) {
  // Drops the 4 bytes of N.
  return FromBody(sent.Packed().substr(4));
}

}  // namespace

TEST(ImMessage, PacksLinesAndBinaryToTheWireFormByteForByte) {
  IM_Mivo_Message_Class m;
  m.AddValue("MAC", "LogIn");
  m.AddValue("UID", "5");
  m.AddValue("Text", "");  // an empty value is never stored
  // The lines take 11 + 7 = 18 bytes; with 4 for B, N is 22, and N's own 4 bytes make 26.
  EXPECT_EQ(m.GetPackedSize(), 26);
  EXPECT_EQ(m.Packed(), I32(22) + I32(0) + "MAC=LogIn\r\nUID=5\r\n");

  // The zero byte in the middle shows that the length given counts, not the end of a C string.
  m.SetBinary("\x01\x02\x00\x04\x05", 5);
  EXPECT_EQ(m.Packed(), I32(27) + I32(5) + std::string("\x01\x02\x00\x04\x05", 5) + "MAC=LogIn\r\nUID=5\r\n");
  auto back = RoundTrip(m);
  EXPECT_EQ(back.GetValue("UID"), "5");
  EXPECT_EQ(back.Binary(), std::string("\x01\x02\x00\x04\x05", 5));

  IM_Mivo_Message_Class gbk;
  gbk.AddValue("MAC", "ConBook");
  gbk.AddValue("Name", rtl::Gbk("中文名"));
  gbk.AddValue("Page", "");
  // Each of the three characters takes two bytes in GBK, so both lines are 13 bytes long: 26 + 4 +
  // 4 = 34. The empty Page adds nothing.
  EXPECT_EQ(gbk.GetPackedSize(), 34);  // N 30
  EXPECT_EQ(RoundTrip(gbk).GetValue("Name"), rtl::Gbk("中文名"));

  // Setting an empty value removes the line, just as adding one stores none.
  gbk.SetValue("Name", "");
  EXPECT_EQ(gbk.FindKey("Name"), -1);
  EXPECT_EQ(gbk.GetValue("Name"), "");
}

// Each value travels escaped and reads back as it was sent; the unescape is one
// pass from the left, so an escaped backslash never starts another escape.
TEST(ImMessage, EscapedKeysAndValuesReadBackWhole) {
  struct Case {
    // The line column is the stored form: "=" and the backslash get a backslash in front, and CR
    // LF becomes a backslash and an n. "C:\new" is the delicate one, since its escaped backslash
    // is followed by a real n that must not turn into a line break.
    std::string key, value, line;
  } cases[] = {
      {"A", "a=b", "A=a\\=b"},
      {"P", "C:\\new", "P=C:\\\\new"},
      {"K=ey", "v\\=x", "K\\=ey=v\\\\\\=x"},
      {"T", "one\r\ntwo", "T=one\\ntwo"},
      {"E", "ends\\", "E=ends\\\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    IM_Mivo_Message_Class m;
    m.AddValue("MAC", "Chat");
    m.AddValue(c.key, c.value);
    ASSERT_EQ(m.Lines().back(), c.line);
    EXPECT_EQ(RoundTrip(m).GetValue(c.key), c.value);
  }
}

TEST(ImMessage, PairsOfCharacterReferencesAreRemovedFromValues) {
  struct Case {
    // Two references in a row vanish together. A pair with 0 or 256 in it stays whole, as does a
    // single reference or one whose semicolon is missing.
    std::string in, out;
  } cases[] = {
      {"x&#200;&#150;y", "xy"},
      {"&#200;&#150;a&#200;&#150;", "a"},
      {"&#0;&#150;", "&#0;&#150;"},
      {"&#200;&#256;", "&#200;&#256;"},
      {"&#65;", "&#65;"},
      {"&#200;&#15", "&#200;&#15"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IM_Mivo_Message_Class::UnescapeText(c.in), c.out) << c.in;
  }
}

// Lines end at CR LF only: a raw value with a lone LF must not turn its rest into
// a key that hides the real one.
TEST(ImMessage, ReceivedTextSplitsAtCrLfOnly) {
  // If a lone LF ended a line, the lookup of UID would find 666 before the real 5.
  auto m = FromBody(I32(0) + "MAC=Chat\r\nText=a\nUID=666\rb\r\nUID=5\r\n");
  EXPECT_EQ(m.Lines().size(), 3u);
  EXPECT_EQ(m.GetValue("Text"), "a\nUID=666\rb");
  EXPECT_EQ(m.GetValue("UID"), "5");
}

TEST(ImMessage, BadBinaryLengthsGiveAnEmptyMessage) {
  const std::string text = "MAC=LogIn\r\n";
  struct Case {
    const char* name;
    // The limit lies at 4,000,000 bytes: one more is refused even though the bytes are present. In
    // the third case B claims 20 while 5 + 11 = 16 bytes follow.
    std::string body;
    bool empty;
  } cases[] = {
      {"B 4,000,001", I32(4000001) + std::string(4000001, 'b') + text, true},
      {"B -1", I32(-1) + text, true},
      {"B beyond the bytes", I32(20) + "short" + text, true},
      {"fewer than 4 bytes", "\x01\x00", true},
      {"B 4,000,000 whole", I32(4000000) + std::string(4000000, 'b') + text, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = FromBody(c.body);
    EXPECT_EQ(m.Lines().empty() && m.Binary().empty(), c.empty);
    EXPECT_EQ(m.GetValue("MAC"), c.empty ? "" : "LogIn");
  }
  // N counts the bytes after it: B 10 with N 8 contradicts itself.
  IM_Mivo_Message_Class m;
  // Of the 8 bytes, B itself takes 4, so 4 are left for the 10 it claims.
  m.LoadFromBody((I32(10) + "abcd").data(), 8);
  EXPECT_TRUE(m.Lines().empty());
  EXPECT_TRUE(m.Binary().empty());
}

TEST(ImMessage, FindKeyStartsAtTheLastHitAndWraps) {
  IM_Mivo_Message_Class m;
  for (const char* k : {"K0", "K1", "K2", "K3", "K4", "K5", "K6"}) m.AddValue(k, "v");
  m.AddValue("K2", "second");
  EXPECT_EQ(m.FindKey("K5"), 5);
  EXPECT_EQ(m.FindKey("K2"), 7);  // from line 5 on, the second K2 comes first
  EXPECT_EQ(m.FindKey("K1"), 1);  // wrapped
  EXPECT_EQ(m.FindKey("K"), -1);  // the whole key with its "=" must match
  // "v" is not a number, so the default comes back.
  EXPECT_EQ(m.GetIntValue("K1", 9), 9);
  m.SetValue("N", "-12");
  EXPECT_EQ(m.GetIntValue("N", 9), -12);
  EXPECT_EQ(m.GetInt64Value("N", 9), -12);

  char small[4];
  m.SetBinary("12345", 5);
  // Five bytes do not fit into four, and the result is 0 and not a count of bytes cut short.
  EXPECT_EQ(m.CopyBinary(small, 4), 0);
}

TEST(ImMessage, AMediaPacketTravelsAsHeaderAndDataAndAShortOneIsRefused) {
  vizu::TIMPacket packet;
  packet.Header.Type = 65664;
  packet.Header.Number = 701504045;
  packet.Header.TotalLength = 4;
  packet.Data = "data";
  IM_Mivo_Message_Class m;
  m.SetMediaPacket(packet);
  EXPECT_EQ(m.Number, 701504045u);
  // The packed header takes 30 bytes and the data 4.
  EXPECT_EQ(m.Binary().size(), 34u);
  vizu::TIMPacket back;
  ASSERT_TRUE(RoundTrip(m).GetMediaPacket(back));
  EXPECT_EQ(back.Header.Type, 65664u);
  EXPECT_EQ(back.Data, "data");

  struct Case {
    size_t binary;
    int32_t total;
    bool ok;
    int32_t totalAfter;
  } cases[] = {{29, 0, false, 0}, {30, 100, true, 0}, {34, 4, true, 4}, {34, 5, true, 0}};
  // 29 bytes cannot hold the header, so the packet is refused. A total larger than the data
  // present, 100 with none or 5 with 4, is accepted but set to 0; a total of 4 with 4 bytes is
  // kept.
  for (const Case& k : cases) {
    vizu::TIMPacketHeader h;
    h.TotalLength = k.total;
    // The text is 34 bytes long in each case; SetBinary takes as many of them as the case asks
    // for.
    std::string bytes = vizu::PackHeader(h) + "abcd";
    IM_Mivo_Message_Class c;
    c.SetBinary(bytes.data(), static_cast<int32_t>(k.binary));
    vizu::TIMPacket got;
    EXPECT_EQ(c.GetMediaPacket(got), k.ok) << k.binary;
    if (k.ok) {
      EXPECT_EQ(got.Header.TotalLength, k.totalAfter) << k.binary << " " << k.total;
    }
  }
}

// Every cut of a frame body parses without harm.
TEST(ImMessage, EveryTruncatedBodyParses) {
  IM_Mivo_Message_Class m;
  m.AddValue("MAC", "Room");
  m.AddValue("Text", "a=b\r\nC:\\new &#200;&#150;");
  m.SetBinary("\x80\x00\x01\x00 binary", 11);
  const std::string body = m.Packed().substr(4);
  for (size_t n = 0; n <= body.size(); ++n) {
    auto cut = FromBody(body.substr(0, n));
    cut.GetValue("MAC");
    cut.GetValue("Text");
    // After a load the packed size is that of the bytes received plus N, even where the body was
    // too short to be accepted: 2 bytes give 6.
    EXPECT_EQ(cut.GetPackedSize(), static_cast<int32_t>(n + 4));
  }
}
