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
  // GBK names reach the file system as UTF-8.
  std::string chinese = root + Gbk("课本.mivo");
  ASSERT_TRUE(WriteFileBytes(chinese, "z"));
  EXPECT_TRUE(FileExists(chinese));
  EXPECT_EQ(OsPath(chinese), GbkToUtf8(root) + "课本.mivo");
}

TEST(Paths, PartsOfAPath) {
  EXPECT_EQ(ExtractFileName("C:\\old\\x.mivo"), "x.mivo");
  EXPECT_EQ(ExtractFilePath("a/b/c.txt"), "a/b/");
  EXPECT_EQ(ExtractFileExt("a.b/c"), "");
  EXPECT_EQ(ChangeFileExt("u/user.ini", ".EHR"), "u/user.EHR");
}
