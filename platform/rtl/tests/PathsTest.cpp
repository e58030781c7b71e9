#include <gtest/gtest.h>

#include <cstdlib>

#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"

using namespace rtl;

TEST(Paths, LookupIgnoresLetterCaseAndBackslashes) {
  std::string root = ExecutableFolder() + "paths-test/";
  ForceDirectories(root + "Lib/Images");
  ASSERT_TRUE(WriteFileBytes(root + "Lib/Images/Score.png", "x"));
  EXPECT_TRUE(FileExists(root + "lib\\images\\score.PNG"));
  EXPECT_TRUE(DirectoryExists(root + "LIB"));
  EXPECT_FALSE(FileExists(root + "lib\\images\\none.png"));
  // A new file in an existing folder of another spelling lands in that folder.
  ASSERT_TRUE(WriteFileBytes(root + "LIB/new.txt", "y"));
  EXPECT_TRUE(FileExists(root + "Lib/new.txt"));
  // Paths stay in the system's bytes: no "?" for a character GBK lacks, no separator
  // out of a GBK second byte 0x5C (誠 is D5 5C).
  for (const char* name : {"誠", "jöran"}) {
    ASSERT_TRUE(ForceDirectories(root + name + "/Lib"));
    ASSERT_TRUE(WriteFileBytes(root + name + "/Lib/课本.mivo", "z"));
    EXPECT_TRUE(FileExists(root + name + "\\lib\\课本.mivo")) << name;
    EXPECT_EQ(OsPath(root + name + "/lib/课本.mivo"), root + name + "/Lib/课本.mivo") << name;
    EXPECT_EQ(ListFolder(root + name + "/Lib"), std::vector<std::string>{"课本.mivo"}) << name;
  }
}

TEST(Paths, PartsOfAPath) {
  EXPECT_EQ(ExtractFileName("C:\\old\\x.mivo"), "x.mivo");
  EXPECT_EQ(ExtractFilePath("a/b/c.txt"), "a/b/");
  EXPECT_EQ(ExtractFileExt("a.b/c"), "");
  EXPECT_EQ(ChangeFileExt("u/user.ini", ".EHR"), "u/user.EHR");
}
