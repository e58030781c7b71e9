#pragma once
// A program measured as a whole process tree: itself and every process it starts
// (the web engine's helpers too), reaped by this process as their subreaper, so that
// the CPU time of each comes back here when it ends. The caller makes itself the
// subreaper once (prctl(PR_SET_CHILD_SUBREAPER, 1)) before the first run.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchClocks.h"

namespace bench {

struct TTreeRun {
  bool ok = false;  // the program itself exited with 0 within the bound
  double cpu = 0;   // seconds of user + sys, the whole tree
  double mainCpu = 0;  // of these, the program's own, with the helpers it waited for itself
  double peak = 0;  // MiB, the largest max RSS in the tree
  double wall = 0;  // seconds until the program itself ended
};

// The group a hung start is ended with: the alarm's handler kills it, and the blocked
// wait of RunTree wakes for the children it leaves.
inline volatile sig_atomic_t hungGroup = 0;
inline volatile sig_atomic_t hung = 0;
inline void EndHungTree(int) {
  hung = 1;
  if (hungGroup > 0) kill(-hungGroup, SIGKILL);
}

// Runs the program in `folder`, in a process group of its own, its output discarded,
// and reaps it and every process it left. Only a hang reaches the bound.
inline TTreeRun RunTree(const std::vector<std::string>& args, const std::string& folder) {
  constexpr unsigned kBoundSeconds = 120;
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  TTreeRun run;
  const double began = WallSeconds();
  // The child's freopen would write what this process printed and has not yet written.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(folder.c_str()) != 0) _exit(127);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return run;
  bool mainOk = false, mainEnded = false;
  hungGroup = pid;
  hung = 0;
  struct sigaction onAlarm {};
  onAlarm.sa_handler = EndHungTree;
  sigaction(SIGALRM, &onAlarm, nullptr);
  alarm(kBoundSeconds);
  for (;;) {
    int status = 0;
    rusage ru{};
    const pid_t ended = wait4(-1, &status, 0, &ru);
    if (ended < 0 && errno == ECHILD) break;
    if (ended > 0) {
      run.cpu += seconds(ru.ru_utime) + seconds(ru.ru_stime);
      run.peak = std::max(run.peak, ru.ru_maxrss / 1024.0);
      if (ended == pid) {
        run.mainCpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
        mainEnded = true;
        mainOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        run.wall = WallSeconds() - began;
      }
    }
  }
  alarm(0);
  hungGroup = 0;
  if (hung) std::fprintf(stderr, "%s did not end within %u s\n", args[0].c_str(), kBoundSeconds);
  run.ok = mainEnded && mainOk && !hung;
  return run;
}

}  // namespace bench
