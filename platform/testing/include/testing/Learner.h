#pragma once
// A program started as a learner starts it: as the user "nobody" when the test runs
// as root (to whom every folder is writable), else as the test's own user; with only
// the environment given besides the sanitizers' settings, in a folder of the test's
// choosing. What it prints is the answer.
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace standin {

class TLearner {
 public:
  TLearner() {
    if (Uid != 0) return;
    if (const passwd* nobody = ::getpwnam("nobody")) Uid = nobody->pw_uid, Gid = nobody->pw_gid;
  }

  // The path made the learner's, where the test may give it away.
  bool Own(const std::string& path) const { return ::geteuid() != 0 || ::chown(path.c_str(), Uid, Gid) == 0; }
  // A folder of the learner's own, made where missing.
  bool OwnFolder(const std::string& path) const {
    std::filesystem::create_directories(path);
    return Own(path);
  }
  // A test's folder the learner may look into, with a program installed in it as
  // folder/name (made where missing) that anyone may run; the folder stays the test's.
  static void Install(const std::string& testFolder, const std::string& exe, const std::string& folder,
                      const std::string& name) {
    namespace fs = std::filesystem;
    fs::permissions(testFolder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(folder);
    fs::copy_file(exe, folder + "/" + name);
    fs::permissions(folder + "/" + name, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add);
  }

  struct TRun {
    int Status = -1;  // as waitpid gives it
    std::string Output;
    bool Ok() const { return WIFEXITED(Status) && WEXITSTATUS(Status) == 0; }
  };
  TRun Run(const std::string& exe, const std::vector<std::string>& env, const std::string& cwd) const {
    std::vector<std::string> all = env;
    for (char** e = environ; *e; ++e)
      if (std::strstr(*e, "SAN_OPTIONS=")) all.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : all) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = exe;
    char* argv[] = {path.data(), nullptr};
    TRun run;
    int out[2];
    if (::pipe(out) != 0) return run;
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
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) run.Output.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    if (pid > 0) ::waitpid(pid, &run.Status, 0);
    return run;
  }

  uid_t Uid = ::geteuid();
  gid_t Gid = ::getegid();
};

}  // namespace standin
