// Start-up to a settled window, as whole processes: vizu started as ./run starts it,
// with --quit-when-settled (the first activation done, the start's first page loaded or
// ended, the window painted after both), beside BareWebWindow, a bare Qt program that
// shows one QWebEngineView of a local page and quits the same way. Each is measured
// with all the processes it starts (the web engine's helpers too): the CPU time
// (user + sys) of the whole tree and its peak memory (the largest max RSS in it), both
// until it has settled and ended. The two are started in turns; the medians are
// compared. Every ratio reads "project / reference, lower is better".
//   SettledStartBench [runs]
#include <sys/prctl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchProcessTree.h"
#include "testing/BuildPaths.h"

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct TFigures {
  std::vector<double> cpu, peak, wall;
  void Add(const bench::TTreeRun& s) {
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
  const std::filesystem::path program = standin::BuildPath("VIZU_PROGRAM");
  const std::string folder = program.parent_path().string();
  const std::string work = "/tmp/vizu-settled-start-bench";
  std::filesystem::create_directories(work);
  const std::string page = work + "/page.html";
  std::ofstream(page) << "<!doctype html><html><head><meta charset=\"utf-8\"><title>start</title></head>"
                         "<body><h1>Welcome</h1><p>A local page.</p></body></html>\n";

  const std::vector<std::string> settled = {program.string(), "--quit-when-settled"};
  const std::vector<std::string> started = {program.string(), "--quit-after-start"};
  const std::vector<std::string> bare = {standin::BuildPath("BARE_WEB_WINDOW"), page};
  // One start of each first: the learner's files exist and the disk cache holds both.
  for (const auto* args : {&settled, &bare})
    if (!bench::RunTree(*args, folder).ok) {
      std::fprintf(stderr, "%s failed\n", (*args)[0].c_str());
      return 1;
    }
  TFigures project, projectStarted, reference;
  for (int i = 0; i < runs; ++i) {
    for (auto [args, figures] : {std::pair{&settled, &project}, {&bare, &reference}, {&started, &projectStarted}}) {
      const bench::TTreeRun s = bench::RunTree(*args, folder);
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
  std::printf("  CPU until settled, vizu / bare web window:          %.2f  (goal <= 1.15)\n",
              Median(project.cpu) / Median(reference.cpu));
  std::printf("  peak memory until settled, vizu / bare web window:  %.2f  (goal <= 1.15)\n",
              Median(project.peak) / Median(reference.peak));
  return 0;
}
