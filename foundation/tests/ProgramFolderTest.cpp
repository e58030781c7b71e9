#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

// The probe started as the learner: nobody when the test runs as root (to whom every
// folder is writable), else the test's own user; with exactly the environment given
// besides the sanitizers' settings, in the folder cwd.
struct TLearner {
  uid_t Uid = ::geteuid();
  gid_t Gid = ::getegid();
  TLearner() {
    if (Uid != 0) return;
    if (const passwd* nobody = ::getpwnam("nobody")) Uid = nobody->pw_uid, Gid = nobody->pw_gid;
  }
  void Own(const std::string& path) const {
    if (::geteuid() == 0) {
      EXPECT_EQ(::chown(path.c_str(), Uid, Gid), 0) << path;
    }
  }
  std::string Run(const std::string& exe, const std::vector<std::string>& env, const std::string& cwd) const {
    std::vector<std::string> all = env;
    for (char** e = environ; *e; ++e)
      if (std::strstr(*e, "SAN_OPTIONS=")) all.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : all) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = exe;
    char* argv[] = {path.data(), nullptr};
    int out[2];
    if (::pipe(out) != 0) return "";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(Gid) != 0 || ::setuid(Uid) != 0)) ::_exit(126);
      ::execve(path.c_str(), argv, envp.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << exe << " ended with " << status;
    return text;
  }
};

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
  const TLearner learner;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    standin::TTempFolder temp;
    const std::string t = temp.Path() + "/";
    fs::permissions(t, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
    const std::string program = t + "install/", home = t + "home/", data = t + "data/";
    fs::create_directories(program + "lib");
    { std::FILE* f = std::fopen((program + "lib/Default.mivo").c_str(), "wb"); ASSERT_TRUE(f); std::fclose(f); }
    fs::copy_file(VIZU_PROGRAM_FOLDER_PROBE, program + "probe");
    fs::permissions(program + "probe", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
    for (const std::string& own : {home, data}) fs::create_directories(own), learner.Own(own);
    fs::create_symlink(data, t + "data-link");
    if (c.programThroughLink) fs::create_directory_symlink(program, t + "link");
    if (c.writable)
      learner.Own(program);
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

    EXPECT_EQ(learner.Run(exe, env, home), shown + (own ? "1" : "0") + "\n");
    for (const char* sub : {"User", "MyBook", "Download", "temp", "Noise"})
      EXPECT_TRUE(fs::is_directory(expected + sub)) << sub;
    EXPECT_EQ(fs::exists(program + "User"), !own) << "the learner's files in the program folder";
    EXPECT_FALSE(fs::exists(home + "data")) << "a relative data home taken as a folder";
    if (own) {
      EXPECT_EQ(fs::status(expected).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // The next start finds the folder again and says nothing more of it.
    EXPECT_EQ(learner.Run(exe, env, home), shown + "0\n");
    fs::permissions(program, fs::perms::owner_write, fs::perm_options::add);  // for the clean-up
  }
}
