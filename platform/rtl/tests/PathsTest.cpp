#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "rtl/Gbk.h"
#include "rtl/LinkPaths.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/TempFolder.h"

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

// A folder listed once answers each name as a lookup of its own would: any letter
// case, the exact spelling first, files and links to files only.
TEST(Paths, FolderIndexAnswersAsFileExists) {
  standin::TTempFolder dir;
  const std::string folder = dir.Path() + "/Download/";
  ASSERT_TRUE(ForceDirectories(folder + "Sub"));
  for (const char* name : {"Book.mivo", "Mixed.mivo", "课本.mivo", "Target.miva"})
    ASSERT_TRUE(WriteFileBytes(folder + name, "x"));
  // A folder whose name differs from a file's only in letter case.
  ASSERT_EQ(::mkdir((folder + "MIXED.mivo").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((folder + "Target.miva").c_str(), (folder + "Link.mivo").c_str()), 0);
  ASSERT_EQ(::symlink((folder + "Sub").c_str(), (folder + "FolderLink.mivo").c_str()), 0);
  ASSERT_EQ(::symlink((folder + "gone").c_str(), (folder + "Dangling.mivo").c_str()), 0);

  // The folder as the program spells it, in another letter case than on disk.
  const std::string spelled = dir.Path() + "/download/";
  const TFolderIndex index(spelled);
  const struct {
    const char* name;
    bool file;
  } cases[] = {
      {"Book.mivo", true},       {"BOOK.MIVO", true},         {"book.mivo", true},     {"课本.MIVO", true},
      {"Mixed.mivo", true},      {"MIXED.mivo", false},       {"link.MIVO", true},     {"FolderLink.mivo", false},
      {"Dangling.mivo", false},  {"sub", false},              {".", false},            {"..", false},
      {"Missing.mivo", false},   {"Book.mivo.bak", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(index.FileExists(c.name), c.file) << c.name;
    EXPECT_EQ(index.FileExists(c.name), FileExists(spelled + c.name)) << c.name;
  }
  // Either spelling of a name the folder holds twice answers as the lookup does.
  EXPECT_EQ(index.FileExists("mixed.MIVO"), FileExists(spelled + "mixed.MIVO"));
  EXPECT_FALSE(TFolderIndex(dir.Path() + "/None/").FileExists("Book.mivo"));

  // A library's worth of names, some held in two spellings, answer as the lookup does,
  // whichever spelling is asked and wherever the index keeps them.
  const std::string many = dir.Path() + "/Many/";
  ASSERT_TRUE(ForceDirectories(many));
  for (int k = 0; k < 300; ++k) {
    ASSERT_TRUE(WriteFileBytes(many + "Book" + std::to_string(k) + ".mivo", "x"));
    if (k % 7 != 0) continue;
    // Made as spelled: the program's own writes would find the first spelling.
    const int fd = ::open((many + "BOOK" + std::to_string(k) + ".MIVO").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  const TFolderIndex large(many);
  for (int k = 0; k < 310; ++k) {
    for (const std::string& name : {"Book" + std::to_string(k) + ".mivo", "BOOK" + std::to_string(k) + ".MIVO",
                                    "book" + std::to_string(k) + ".Mivo", "Book" + std::to_string(k) + ".miv"}) {
      const bool there = FileExists(many + name);
      EXPECT_EQ(large.FileExists(name), there) << name;
      EXPECT_EQ(large.FilePath(name), there ? OsPath(many + name) : "") << name;
    }
  }

  // A few names looked up by one listing find the files a lookup of each would open.
  std::vector<std::string> names = {"mixed.MIVO"}, paths;
  for (const auto& c : cases) names.push_back(c.name);
  TFileStamp stamp, folderStamp;
  ASSERT_TRUE(FindFilesInFolder(spelled, names, paths, &stamp));
  for (size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(paths[i], FileExists(spelled + names[i]) ? OsPath(spelled + names[i]) : "") << names[i];
  ASSERT_TRUE(GetFileStamp(folder, folderStamp));
  EXPECT_EQ(stamp, folderStamp);  // from the look before the listing: the folder's own
  EXPECT_FALSE(FindFilesInFolder(dir.Path() + "/None/", names, paths));
  EXPECT_FALSE(FindFilesInFolder(folder + "Book.mivo", names, paths));
}

// A folder of many books is listed in several reads: a name in the last of them is
// found as one in the first.
TEST(Paths, FindFilesInFolderListsALargeFolderWhole) {
  standin::TTempFolder dir;
  const std::string folder = dir.Path() + "/";
  const std::string stem(120, 'b');
  constexpr int kBooks = 400;  // about 55 kB of entries
  for (int k = 0; k < kBooks; ++k) {
    const int fd = ::open((folder + stem + std::to_string(k) + ".mivo").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  std::vector<std::string> names, paths;
  for (int k = 0; k < kBooks; ++k) names.push_back(stem + std::to_string(k) + (k % 2 ? ".MIVO" : ".mivo"));
  names.push_back(stem + ".mivo");
  ASSERT_TRUE(FindFilesInFolder(folder, names, paths));
  for (int k = 0; k < kBooks; ++k) EXPECT_EQ(paths[k], folder + stem + std::to_string(k) + ".mivo") << k;
  EXPECT_EQ(paths.back(), "");
}

namespace {

// An environment variable set (or, with nullptr, unset) for the test's scope.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* was = std::getenv(name)) was_ = was, had_ = true;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~TScopedEnv() { had_ ? setenv(name_, was_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string was_;
  bool had_ = false;
};

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
}

}  // namespace

// The configuration folder (cookies, settings) is the user's alone, also where an
// older program made it open to all; without XDG_CONFIG_HOME and HOME it is the
// account's own, never one that all users share.
TEST(UserConfigFolder, IsTheUsersAloneAndNeverShared) {
  standin::TTempFolder dir;
  const std::string config = dir.Path() + "/config";
  ASSERT_EQ(::mkdir(config.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((config + "/vizu").c_str(), 0755), 0);
  {
    TScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
    EXPECT_EQ(UserConfigFolder(), config + "/vizu/");
    EXPECT_EQ(ModeOf(config + "/vizu"), 0700u);
  }
  {
    TScopedEnv xdg("XDG_CONFIG_HOME", (dir.Path() + "/fresh").c_str());
    EXPECT_EQ(UserConfigFolder(), dir.Path() + "/fresh/vizu/");
    EXPECT_EQ(ModeOf(dir.Path() + "/fresh/vizu"), 0700u);
  }
  TScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  TScopedEnv home("HOME", nullptr);
  const passwd* account = getpwuid(getuid());
  ASSERT_NE(account, nullptr);
  const std::string folder = UserConfigFolder();
  EXPECT_EQ(folder, std::string(account->pw_dir) + "/.config/vizu/");
  EXPECT_NE(folder.rfind("/tmp/", 0), 0u);
}

// A link's path under a folder is judged as it will be opened: decoded once, letter
// case as the file system has it, dots and links resolved; what comes back is the one
// path to hand on, and its file address names exactly that path again.
TEST(Paths, LinkPathsAreJudgedAsTheyWillBeOpened) {
  standin::TTempFolder temp;
  const std::string root = temp.Path() + "/";
  const std::string disc = root + "disc";
  // Made as spelled: the program's own helpers would find "disc" for "DISC".
  for (const std::string& folder : {disc + "/BookList", root + "DISC", disc + "/%2e%2e"})
    ASSERT_TRUE(std::filesystem::create_directories(folder));
  for (const std::string& file : {disc + "/BookList/a b.htm", disc + "/%2e%2e/x.htm", root + "DISC/secret.htm",
                                  root + "secret.htm"})
    std::ofstream(file) << "x";
  ASSERT_EQ(::symlink((root + "DISC").c_str(), (disc + "/out").c_str()), 0);
  ASSERT_EQ(::symlink("BookList", (disc + "/in").c_str()), 0);
  struct TCase {
    std::string link, path;  // path "" for refused
  } cases[] = {
      {"BookList/a%20b.htm", disc + "/BookList/a b.htm"},
      {"booklist/A B.HTM", disc + "/BookList/a b.htm"},
      {"BookList\\a b.htm", disc + "/BookList/a b.htm"},
      {"in/a%20b.htm", disc + "/BookList/a b.htm"},
      {"BookList/%2e%2e/%2e%2e/secret.htm", ""},
      {"BookList/%2E%2e/%2e%2E/secret.htm", ""},
      {"BookList/..%2f..%2fsecret.htm", ""},
      {"BookList/..%5c..%5csecret.htm", ""},
      {"BookList\\..\\..\\secret.htm", ""},
      {"../DISC/secret.htm", ""},
      {"../disc/../DISC/secret.htm", ""},
      {"out/secret.htm", ""},
      {"%252e%252e/x.htm", disc + "/%2e%2e/x.htm"},
      {"BookList/a%00.htm", ""},
      {"", ""},
      {".", ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(LinkPathInFolder(c.link, disc), c.path) << c.link;
    if (!c.path.empty()) {
      EXPECT_EQ(UrlPathDecode(FileUrlOf(c.path).substr(7)), c.path) << c.link;
    }
  }
  EXPECT_EQ(FileUrlOf("/d/%2e%2e/a b#?.htm"), "file:///d/%252e%252e/a%20b%23%3F.htm");
  // The same rule for a path already spelled out.
  EXPECT_TRUE(IsInsideRealFolder(root + "disc/booklist/a b.htm", disc));
  EXPECT_FALSE(IsInsideRealFolder(root + "Disc/BookList/x.htm", disc));
  EXPECT_FALSE(IsInsideRealFolder(disc + "/OUT/secret.htm", disc));
  EXPECT_FALSE(IsInsideRealFolder(root + "DISC/secret.htm", disc));
  EXPECT_FALSE(IsInsideRealFolder(disc + "/out/secret.htm", disc));
  EXPECT_FALSE(IsInsideRealFolder(disc, disc));
  EXPECT_FALSE(IsInsideRealFolder(root + "discs/x", disc));
  EXPECT_FALSE(IsInsideRealFolder("relative/x", "relative"));
}
