// Start-up to a settled window, as whole processes: vizu started as ./run starts it,
// with --quit-when-settled (the first activation done, the start's first page loaded or
// ended, the window painted after both), beside BareWebWindow, a bare Qt program that
// shows one QWebEngineView of a local page and quits the same way. Each is measured
// with all the processes it starts (the web engine's helpers too): the CPU time
// (user + sys) of the whole tree and its peak memory (the largest max RSS in it), both
// until it has settled and ended. The two are started in turns; the medians are
// compared. Every ratio reads "project / reference, lower is better".
//   SettledStartBench [runs]
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchClocks.h"

namespace {

struct TStart {
  bool ok = false;
  double cpu = 0;   // seconds, the whole tree
  double peak = 0;  // MiB, the largest process
  double wall = 0;  // seconds
};

double Seconds(const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; }

// Runs the program in a process group of its own and reaps it and every process it
// left (this process is their subreaper). Only a hang reaches the bound.
// The group a hung start is ended with: the alarm's handler kills it, and the blocked
// wait below wakes for the children it leaves.
volatile sig_atomic_t hungGroup = 0;
volatile sig_atomic_t hung = 0;
void EndHungStart(int) {
  hung = 1;
  if (hungGroup > 0) kill(-hungGroup, SIGKILL);
}

TStart RunTree(const std::vector<std::string>& args, const std::string& folder) {
  constexpr unsigned kBoundSeconds = 120;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  TStart start;
  const double began = bench::WallSeconds();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (chdir(folder.c_str()) != 0) _exit(127);
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return start;
  bool mainOk = false, mainEnded = false;
  hungGroup = pid;
  hung = 0;
  struct sigaction onAlarm {};
  onAlarm.sa_handler = EndHungStart;
  sigaction(SIGALRM, &onAlarm, nullptr);
  alarm(kBoundSeconds);
  for (;;) {
    int status = 0;
    rusage ru{};
    const pid_t ended = wait4(-1, &status, 0, &ru);
    if (ended < 0 && errno == ECHILD) break;
    if (ended > 0) {
      start.cpu += Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
      start.peak = std::max(start.peak, ru.ru_maxrss / 1024.0);
      if (ended == pid) {
        mainEnded = true;
        mainOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        start.wall = bench::WallSeconds() - began;
      }
    }
  }
  alarm(0);
  hungGroup = 0;
  if (hung) std::fprintf(stderr, "%s did not end within %u s\n", args[0].c_str(), kBoundSeconds);
  start.ok = mainEnded && mainOk && !hung;
  return start;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct TFigures {
  std::vector<double> cpu, peak, wall;
  void Add(const TStart& s) {
    cpu.push_back(s.cpu);
    peak.push_back(s.peak);
    wall.push_back(s.wall);
  }
  void Print(const char* name) const {
    std::printf("%-34s CPU %7.1f ms   peak %6.1f MiB   wall %7.1f ms\n", name, Median(cpu) * 1e3, Median(peak),
                Median(wall) * 1e3);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // What the web engine's helpers leave behind comes back to this process to be counted.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const std::filesystem::path program = VIZU_PROGRAM;
  const std::string folder = program.parent_path().string();
  const std::string work = "/tmp/vizu-settled-start-bench";
  std::filesystem::create_directories(work);
  const std::string page = work + "/page.html";
  std::ofstream(page) << "<!doctype html><html><head><meta charset=\"utf-8\"><title>start</title></head>"
                         "<body><h1>Welcome</h1><p>A local page.</p></body></html>\n";

  const std::vector<std::string> settled = {program.string(), "--quit-when-settled"};
  const std::vector<std::string> started = {program.string(), "--quit-after-start"};
  const std::vector<std::string> bare = {BARE_WEB_WINDOW, page};
  // One start of each first: the learner's files exist and the disk cache holds both.
  for (const auto* args : {&settled, &bare})
    if (!RunTree(*args, folder).ok) {
      std::fprintf(stderr, "%s failed\n", (*args)[0].c_str());
      return 1;
    }
  TFigures project, projectStarted, reference;
  for (int i = 0; i < runs; ++i) {
    for (auto [args, figures] : {std::pair{&settled, &project}, {&bare, &reference}, {&started, &projectStarted}}) {
      const TStart s = RunTree(*args, folder);
      if (!s.ok) {
        std::fprintf(stderr, "%s failed\n", (*args)[0].c_str());
        return 1;
      }
      figures->Add(s);
    }
  }
  std::printf("start-up as whole processes, median of %d runs each, platform %s\n", runs,
              std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "(display)");
  project.Print("vizu --quit-when-settled");
  reference.Print("BareWebWindow (one QWebEngineView)");
  projectStarted.Print("vizu --quit-after-start");
  std::printf("ratios (project / reference, lower is better)\n");
  std::printf("  CPU until settled, vizu / bare web window:          %.2f  (goal <= 1.5)\n",
              Median(project.cpu) / Median(reference.cpu));
  std::printf("  peak memory until settled, vizu / bare web window:  %.2f  (goal <= 1.5)\n",
              Median(project.peak) / Median(reference.peak));
  return 0;
}
