/*
 * Checks the interface texts, the plain message box and the conversion from GBK bytes to Unicode.
 * GetUiText reads a list loaded from a language file and falls back to the caller's default.
 * GbToUnicode looks up two-byte codes in a table that comes from a file or, if that is missing,
 * from the converter. Both the list and the table's file name are global, so the fixture saves and
 * restores them around each test.
 */
#include "foundation/UiText.h"

#include <gtest/gtest.h>

#include "foundation/AppGlobals.h"
#include "foundation/GbCharSet.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"

namespace {

class UiTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedTexts_ = vizu::ProgramState().UiTextList;
    savedTable_ = vizu::GbCharSetFileName;
  }
  void TearDown() override {
    vizu::ProgramState().UiTextList = savedTexts_;
    vizu::GbCharSetFileName = savedTable_;
  }
  rtl::TStringList savedTexts_;
  std::string savedTable_;
};

TEST_F(UiTextTest, LanguageFileLinesReplaceDefaultsOnlyWhereTheyExist) {
  std::string path = ::testing::TempDir() + "Language1.ini";
  // Indexes count from zero, so text 85 needs at least 86 lines: a file of 85 ends with "text 84"
  // and gives the default.
  for (int lines : {0, 50, 85, 86, 137}) {
    SCOPED_TRACE(lines);
    std::string text;
    for (int i = 0; i < lines; ++i) text += "text " + std::to_string(i) + "\r\n";
    ASSERT_TRUE(rtl::WriteFileBytes(path, text));
    vizu::ProgramState().UiTextList.Clear();
    vizu::ProgramState().UiTextList.LoadFromFile(path);
    const std::string def = rtl::Gbk("服务器切换");
    EXPECT_EQ(vizu::GetUiText(85, def), lines > 85 ? "text 85" : def);
    EXPECT_EQ(vizu::GetUiText(0, "x"), lines > 0 ? "text 0" : "x");
  }
}

TEST_F(UiTextTest, ChiShowMessageIsAnOkBoxWithoutCaption) {
  rtl::TManualServices services;
  vizu::ChiShowMessage(rtl::Gbk("登录信息错误，请重新登录。"));
  ASSERT_EQ(services.Boxes.size(), 1u);
  EXPECT_EQ(services.Boxes[0].Text, rtl::Gbk("登录信息错误，请重新登录。"));
  EXPECT_EQ(services.Boxes[0].Caption, "");
  EXPECT_EQ(services.Boxes[0].Buttons, rtl::mbOK);
}

TEST_F(UiTextTest, BuiltTableFileIsTheConverterTable) {
  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(rtl::ExecutableFolder() + "lib/GBCharSet.mivo", bytes));
  ASSERT_EQ(bytes.size(), 65536u);
  // The table covers codes 0x8000 to 0xFFFF, two bytes each, low byte first. Code 0xD6D0 is at
  // byte 2 * 0x56D0 = 0xADA0. The casts keep a signed char from spreading its sign bit over the
  // result.
  auto unit = [&](unsigned code) {
    size_t i = 2 * (code - 0x8000);
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  };
  EXPECT_EQ(unit(0xD6D0), 0x4E2Du);  // 中
  EXPECT_EQ(unit(0xB0A1), 0x554Au);  // 啊, the first GB2312 character
  EXPECT_EQ(unit(0x8140), 0x4E02u);  // a GBK extension
  EXPECT_EQ(unit(0x8000), 0u);       // no lead byte 0x80
  EXPECT_EQ(unit(0x8130), 0u);       // no trail byte 0x30
  std::vector<char16_t> table = vizu::MakeGbCharSetTable();
  EXPECT_EQ(std::u16string(table.begin(), table.end()),
            std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), 32768));
}

TEST_F(UiTextTest, GbToUnicodeWalksTheTextThroughTheTable) {
  struct Case {
    std::string text;
    std::u16string expected;
  };
  // The undefined pair still uses up both its bytes, so the z after it is read as a letter.
  const Case cases[] = {
      {"Hello, 123!", u"Hello, 123!"},
      {rtl::Gbk("米沃英语学习平台"), u"米沃英语学习平台"},
      {"ab" + rtl::Gbk("中"), u"ab中"},
      {"ab\xD6", u"ab"},                           // a lone lead byte at the end is dropped
      {std::string("\x80\x41z", 3), std::u16string(u"\0z", 2)},  // an undefined code gives 0
  };
  auto check = [&](const char* table) {
    SCOPED_TRACE(table);
    for (const Case& c : cases) EXPECT_EQ(vizu::GbToUnicode(c.text), c.expected);
  };
  vizu::GbCharSetFileName = rtl::ExecutableFolder() + "lib/GBCharSet.mivo";
  check("built table file");
  // Without the table file the input box must still work: the converter's table serves.
  vizu::GbCharSetFileName = ::testing::TempDir() + "no-such-dir/GBCharSet.mivo";
  check("table file missing");

  // A short table file leaves the rest of the table zero.
  std::string shortTable = ::testing::TempDir() + "ShortGBCharSet.mivo";
  // Four bytes define only 0x8000 as A and 0x8001 as B. The code of 中 lies past the end and gives
  // 0: a short file is used as it is, without the converter's table. The lengths are explicit
  // because both strings hold zero bytes.
  ASSERT_TRUE(rtl::WriteFileBytes(shortTable, std::string("\x41\x00\x42\x00", 4)));
  vizu::GbCharSetFileName = shortTable;
  EXPECT_EQ(vizu::GbToUnicode(std::string("x\x80\x00\x80\x01", 5) + rtl::Gbk("中")), std::u16string(u"xAB\0", 4));
}

}  // namespace
