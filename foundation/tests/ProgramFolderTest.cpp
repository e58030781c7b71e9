#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "testing/TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::string Output(const std::string& exe) {
  std::string out;
  FILE* p = ::popen(("'" + exe + "'").c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  ::pclose(p);
  return out;
}

}  // namespace

// The program folder is a path of the operating system: a folder named with a
// character GBK lacks (ö), or one whose GBK form has 0x5C as second byte (誠), is
// still the folder vizu prepares and takes its default book from.
TEST(ProgramStart, FoldersNamedInAnyScript) {
  for (const char* name : {"jöran", "誠"}) {
    standin::TTempFolder temp;
    const std::string root = temp.Path() + "/" + name + "/";
    fs::create_directories(root + "lib");
    { std::FILE* f = std::fopen((root + "lib/Default.mivo").c_str(), "wb"); ASSERT_TRUE(f); std::fclose(f); }
    fs::copy_file(VIZU_PROGRAM_FOLDER_PROBE, root + "probe");
    fs::permissions(root + "probe", fs::perms::owner_exec, fs::perm_options::add);

    EXPECT_EQ(Output(root + "probe"), root + "\n" + root + "lib/Default.mivo\n") << name;
    for (const char* sub : {"User", "MyBook", "Download", "temp"}) EXPECT_TRUE(fs::is_directory(root + sub)) << name << " " << sub;
    size_t beside = 0;
    for (const auto& entry : fs::directory_iterator(temp.Path())) beside += entry.path().filename() != name;
    EXPECT_EQ(beside, 0u) << name << ": folders made beside the program folder";
  }
}
