/*
 * Checks that values written through one registry store are read back by a second one opened on
 * the same file, with key and value names matched without regard to case.
 */
#include <gtest/gtest.h>

#include "rtl/Paths.h"
#include "rtl/RegistryStore.h"

using namespace rtl;

TEST(RegistryStore, KeepsStringsAndDwordsAcrossInstances) {
  std::string file = ExecutableFolder() + "registry-test";
  DeleteFile(file);
  {
    TRegistryStore r(file);
    EXPECT_FALSE(r.KeyExists("Software\\Mivo\\KQ"));
    // The value holds an equals sign, a backslash and a line break, so it comes back whole only if
    // the file keeps such characters apart from its own layout.
    EXPECT_TRUE(r.WriteString("Software\\Mivo\\KQ", "CodeKey", "a=b\\c\r\nd"));
    EXPECT_TRUE(r.WriteDword("Software\\Mivo\\KQ", "Level", 0xFFFFFFFF));
  }
  TRegistryStore r(file);
  std::string s;
  uint32_t d = 0;
  EXPECT_TRUE(r.ReadString("software\\mivo\\kq", "codekey", s));
  EXPECT_EQ(s, "a=b\\c\r\nd");
  EXPECT_TRUE(r.ReadDword("Software\\Mivo\\KQ", "Level", d));
  EXPECT_EQ(d, 0xFFFFFFFFu);
  EXPECT_FALSE(r.ReadDword("Software\\Mivo\\KQ", "CodeKey", d));  // wrong type
  EXPECT_FALSE(r.ReadString("Software\\Mivo\\KQ", "none", s));
  EXPECT_TRUE(r.KeyExists("SOFTWARE\\MIVO\\KQ"));
}
