#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/Learner.h"
#include "testing/TempFolder.h"
#include "testing/BuildPaths.h"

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
    fs::copy_file(standin::BuildPath("VIZU_PROGRAM_FOLDER_PROBE"), root + "probe");
    fs::permissions(root + "probe", fs::perms::owner_exec, fs::perm_options::add);

    EXPECT_EQ(Output(root + "probe"), root + "\n" + root + "\n" + root + "lib/Default.mivo\n0\n") << name;
    for (const char* sub : {"User", "MyBook", "Download", "temp"}) EXPECT_TRUE(fs::is_directory(root + sub)) << name << " " << sub;
    size_t beside = 0;
    for (const auto& entry : fs::directory_iterator(temp.Path())) beside += entry.path().filename() != name;
    EXPECT_EQ(beside, 0u) << name << ": folders made beside the program folder";
  }
}

// Where a start puts the learner's files: the program folder while the learner may
// write it, else the learner's own data folder, named by the desktop's rules (a
// relative XDG_DATA_HOME counts as none), laid out as the program folder and found
// again at the next start. The program's own files are still read where they are.
TEST(ProgramStart, LearnerFilesGoWhereTheLearnerMayWrite) {
  enum class TDataHome { Unset, Empty, Absolute, Relative, Link };
  struct TCase {
    const char* name;
    bool writable;
    bool programThroughLink;
    TDataHome dataHome;
    const char* expected;  // "program", "home" (~/.local/share/vizu/) or "data home" (XDG_DATA_HOME/vizu/)
  };
  const TCase cases[] = {
      {"writable", true, false, TDataHome::Unset, "program"},
      {"writable, data home set", true, false, TDataHome::Absolute, "program"},
      {"read-only", false, false, TDataHome::Unset, "home"},
      {"read-only, data home set", false, false, TDataHome::Absolute, "data home"},
      {"read-only, data home empty", false, false, TDataHome::Empty, "home"},
      {"read-only, data home relative", false, false, TDataHome::Relative, "home"},
      {"read-only, data home a link", false, false, TDataHome::Link, "data home"},
      {"writable, reached through a link", true, true, TDataHome::Unset, "program"},
      {"read-only, reached through a link", false, true, TDataHome::Absolute, "data home"},
  };
  const standin::TLearner learner;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    standin::TTempFolder temp;
    const std::string t = temp.Path() + "/";
    const std::string program = t + "install/", home = t + "home/", data = t + "data/";
    standin::TLearner::Install(t, standin::BuildPath("VIZU_PROGRAM_FOLDER_PROBE"), program, "probe");
    fs::create_directories(program + "lib");
    { std::FILE* f = std::fopen((program + "lib/Default.mivo").c_str(), "wb"); ASSERT_TRUE(f); std::fclose(f); }
    ASSERT_TRUE(learner.OwnFolder(home) && learner.OwnFolder(data));
    fs::create_symlink(data, t + "data-link");
    if (c.programThroughLink) fs::create_directory_symlink(program, t + "link");
    if (c.writable)
      ASSERT_TRUE(learner.Own(program));
    else if (::geteuid() != 0)
      fs::permissions(program, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);

    std::vector<std::string> env = {"HOME=" + home};
    switch (c.dataHome) {
      case TDataHome::Unset: break;
      case TDataHome::Empty: env.push_back("XDG_DATA_HOME="); break;
      case TDataHome::Absolute: env.push_back("XDG_DATA_HOME=" + data); break;
      case TDataHome::Relative: env.push_back("XDG_DATA_HOME=data"); break;
      case TDataHome::Link: env.push_back("XDG_DATA_HOME=" + t + "data-link"); break;
    }
    const std::string expected = std::string(c.expected) == "program" ? program
                                 : std::string(c.expected) == "home"  ? home + ".local/share/vizu/"
                                 : c.dataHome == TDataHome::Link      ? t + "data-link/vizu/"
                                                                      : data + "vizu/";
    const bool own = expected != program;
    const std::string exe = (c.programThroughLink ? t + "link/" : program) + "probe";
    const std::string shown = program + "\n" + expected + "\n" + program + "lib/Default.mivo\n";

    const standin::TLearner::TRun first = learner.Run(exe, env, home);
    EXPECT_TRUE(first.Ok()) << first.Status;
    EXPECT_EQ(first.Output, shown + (own ? "1" : "0") + "\n");
    for (const char* sub : {"User", "MyBook", "Download", "temp", "Noise"})
      EXPECT_TRUE(fs::is_directory(expected + sub)) << sub;
    EXPECT_EQ(fs::exists(program + "User"), !own) << "the learner's files in the program folder";
    EXPECT_FALSE(fs::exists(home + "data")) << "a relative data home taken as a folder";
    if (own) {
      EXPECT_EQ(fs::status(expected).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // The learner's records and voice are the learner's alone wherever they live.
    EXPECT_EQ(fs::status(expected + "User").permissions() & fs::perms::all, fs::perms::owner_all);
    // The next start finds the folder again and says nothing more of it.
    EXPECT_EQ(learner.Run(exe, env, home).Output, shown + "0\n");
    fs::permissions(program, fs::perms::owner_write, fs::perm_options::add);  // for the clean-up
  }
}

// A pane hosted by a program in an install for every user keeps its learner's files
// (the recording file, the settings, its temporary files) in the learner's data
// folder, as vizu does there, and works as in a folder the learner owns.
TEST(ProgramStart, APaneKeepsTheLearnersFilesWhereTheLearnerMayWrite) {
  const standin::TLearner learner;
  for (const bool writable : {true, false}) {
    SCOPED_TRACE(writable ? "writable" : "read-only");
    standin::TTempFolder temp;
    const std::string t = temp.Path() + "/";
    const std::string program = t + "install/", home = t + "home/";
    standin::TLearner::Install(t, standin::BuildPath("VIZU_PROGRAM_FOLDER_PROBE"), program, "probe");
    fs::create_directories(program + "lib");
    { std::FILE* f = std::fopen((program + "lib/defaulttitle.mivo").c_str(), "wb"); ASSERT_TRUE(f); std::fclose(f); }
    ASSERT_TRUE(learner.OwnFolder(home));
    if (writable)
      ASSERT_TRUE(learner.Own(program));
    else if (::geteuid() != 0)
      fs::permissions(program, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    const std::string expected = writable ? program : home + ".local/share/vizu/";

    const standin::TLearner::TRun run = learner.Run(program + "probe", {"HOME=" + home, "VIZU_PROBE_PANE=1"}, home);
    EXPECT_TRUE(run.Ok()) << run.Status;
    EXPECT_EQ(run.Output, program + "\n" + expected + "\n0\n");
    for (const char* sub : {"User", "MyBook", "Download", "temp", "Noise"})
      EXPECT_TRUE(fs::is_directory(expected + sub)) << sub;
    EXPECT_TRUE(fs::exists(expected + "temp/temp.mivo"));
    EXPECT_EQ(fs::exists(program + "User"), writable) << "the learner's files in the program folder";
    fs::permissions(program, fs::perms::owner_write, fs::perm_options::add);  // for the clean-up
  }
}
