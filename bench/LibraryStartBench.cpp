// Start-up against the size of the learner's library. The program is started whole
// (vizu --quit-after-start) on a program folder of its own, a copy of the build's,
// whose default list holds 0, 1,000, 10,000 or 50,000 books, with Download/ empty or
// holding 2,000 files that no record names (other lessons' books and sounds). A
// record's cost is a start's CPU above the empty list's, over the records: the same
// for every list size and whatever Download/ holds when the start is linear in the
// library. A start is measured as its whole process tree (user + sys of vizu and of
// every process it starts), and the starts of all cases take turns, round after
// round, so that a busy spell of the machine falls on every case alike; each case's
// figure is the least of its rounds, and the empty list's least, taken in the same
// rounds, is what the others are counted above. The start's library path (the
// learner's files as the composition root reads them, then the first activation's
// lesson list) is also timed inside this process. With strace on PATH, the system
// calls of the 50,000-record starts are counted.
//
//   LibraryStartBench [rounds]   starts of each case (default 10)
//   LibraryStartBench --path RECORDS FILES    the library path of one case, for a profiler
#include <sys/prctl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BenchClocks.h"
#include "BenchProcessTree.h"
#include "book/BookListFile.h"
#include "book/BookStartup.h"
#include "foundation/AppGlobals.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"

using namespace vizu;
namespace fs = std::filesystem;

namespace {

constexpr int kRecordCounts[] = {0, 1000, 10000, 50000};
constexpr int kFileCounts[] = {0, 2000};
// The in-process path is repeated until this much time is spent, so that its least
// run is a clean one even for a small list.
constexpr double kPathFillSeconds = 0.3;

struct TCase {
  int records = 0, files = 0;
  std::string folder;  // a program folder of its own, "/"-terminated
  std::vector<double> processCpus;  // each round's start, the whole tree
  double processCpu = 1e30, processWall = 1e30, pathCpu = 1e30;
  double processCpuMedian = 0;  // with processCpu, the spread of a whole start's CPU
  double pathCpuMedian = 0;     // with pathCpu, the spread of the path's
  double peakMib = 0;
};

// The default list of a learner whose library holds `records` books, none of them
// downloaded yet.
void WriteDefaultList(const std::string& folder, int records) {
  TOpenBookList& list = BookListState().OpenBookList;
  list = TOpenBookList{};
  list.Header.FileType = "Mivo_List";
  list.Header.ListId = 7001;
  list.Header.Title = "Library";
  list.ServiceUrls = DefaultServiceUrls();
  for (int k = 0; k < records; ++k) {
    TBookListRecord r;
    r.BookId = 1000000 + k;
    r.Name = "Lesson " + std::to_string(k);
    r.FileName = "L" + std::to_string(1000000 + k) + ".mivo";
    r.FileSize = 900;
    r.Version = r.Added = 46000;
    list.Records.push_back(r);
  }
  if (!WriteBookListFile(folder + "lib/DefaultList.mivo")) {
    std::fprintf(stderr, "the list could not be written in %s\n", folder.c_str());
    std::exit(1);
  }
}

void PrepareFolder(const std::string& build, TCase& c, const std::string& under) {
  c.folder = under + "/r" + std::to_string(c.records) + "-f" + std::to_string(c.files) + "/";
  fs::copy(build, c.folder, fs::copy_options::recursive);
  // Only the default list is read: no list the build folder's own runs left behind.
  for (const char* stale : {"Download", "lib/CurrentList.mivo", "lib/MyList.mivo"}) fs::remove_all(c.folder + stale);
  fs::create_directories(c.folder + "Download");
  for (int k = 0; k < c.files; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, k % 2 ? "S%05d.miva" : "B%05d.mivo", k);
    std::ofstream(c.folder + "Download/" + name) << "x";
  }
  WriteDefaultList(c.folder, c.records);
}

void RunProcess(TCase& c) {
  const bench::TTreeRun run = bench::RunTree({c.folder + "vizu", "--quit-after-start"}, c.folder);
  if (!run.ok) {
    std::fprintf(stderr, "vizu did not start cleanly in %s\n", c.folder.c_str());
    std::exit(1);
  }
  c.processCpus.push_back(run.cpu);
  c.processCpu = std::min(c.processCpu, run.cpu);
  c.processWall = std::min(c.processWall, run.wall);
  c.peakMib = std::max(c.peakMib, run.peak);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// What the composition root reads before the window, then the lesson list the first
// activation builds.
void RunPath(TCase& c, int runs) {
  double spent = 0;
  std::vector<double> times;
  for (int n = 0; n < runs || spent < kPathFillSeconds; ++n) {
    const double start = bench::ProcessCpuSeconds();
    InitAppGlobals(c.folder);
    InitBookContent();
    BuildLessonList(0, "");
    const double cpu = bench::ProcessCpuSeconds() - start;
    times.push_back(cpu);
    spent += cpu;
  }
  std::sort(times.begin(), times.end());
  c.pathCpu = times.front();
  c.pathCpuMedian = times[times.size() / 2];
}

// The calls of the start's system-call table, by name, with "total" for all.
std::map<std::string, long> CountSystemCalls(const TCase& c, const std::string& table) {
  std::map<std::string, long> calls;
  if (!bench::Spawn({"strace", "-f", "-c", "-o", table, c.folder + "vizu", "--quit-after-start"})) return calls;
  std::ifstream in(table);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    // "% time, seconds, usecs/call, calls, [errors,] syscall", and "total" last.
    if (words.size() < 5 || words[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    calls[words.back()] = std::atol(words[3].c_str());
  }
  return calls;
}

bool HasStrace() { return std::system("command -v strace >/dev/null 2>&1") == 0; }

double PerRecord(const std::vector<TCase>& cases, const TCase& c, double TCase::*figure) {
  for (const TCase& base : cases)
    if (base.files == c.files && base.records == 0) return (c.*figure - base.*figure) / c.records;
  return 0;
}

// Prints each list's cost per record and, over the lists of at least `fromRecords`,
// the largest over the smallest. With `noise`, the spread of the empty list's runs
// shared out over the records: what a record's cost cannot be told from.
void PrintPerRecord(const std::vector<TCase>& cases, double TCase::*figure, const char* what, int fromRecords,
                    double (*noise)(const std::vector<TCase>&, const TCase&) = nullptr) {
  double least = 1e30, most = 0;
  std::printf("%s, per record (us):\n", what);
  for (const TCase& c : cases) {
    if (c.records == 0) continue;
    const double cost = PerRecord(cases, c, figure);
    if (c.records >= fromRecords) {
      least = std::min(least, cost);
      most = std::max(most, cost);
    }
    std::printf("  %6d records, %4d files in Download/: %9.3f", c.records, c.files, cost * 1e6);
    if (noise) std::printf("  (+- %.3f)", noise(cases, c) * 1e6);
    std::printf("\n");
  }
  std::printf("  largest / smallest per-record cost, lists of %d records and more: %.2f (goal <= 1.5, lower is "
              "better)\n",
              fromRecords, most / least);
}

// The whole start's cost per record: each case's least start less the empty list's
// least, over the records. How far the least of so few starts can move is shown by
// drawing the rounds again (with replacement, the empty list's draw shared by the
// cases it is taken from): each figure comes with the 10th and 90th percentile of its
// draws, and so does the largest over the smallest, which is unbounded in a draw where
// the smallest cost is not above 0.
void PrintWholeStartPerRecord(const std::vector<TCase>& cases) {
  constexpr int kDraws = 2000;
  std::mt19937 draw(30);
  auto leastOfDraw = [&draw](const std::vector<double>& v) {
    double least = 1e30;
    for (size_t k = 0; k < v.size(); ++k) least = std::min(least, v[draw() % v.size()]);
    return least;
  };
  auto percentile = [](std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
  };
  std::vector<std::vector<double>> costs(cases.size());
  std::vector<double> ratios;
  for (int d = 0; d < kDraws; ++d) {
    std::map<int, double> bases;  // by files in Download/
    for (const TCase& c : cases)
      if (c.records == 0) bases[c.files] = leastOfDraw(c.processCpus);
    double least = 1e30, most = -1e30;
    for (size_t k = 0; k < cases.size(); ++k) {
      if (cases[k].records == 0) continue;
      const double cost = (leastOfDraw(cases[k].processCpus) - bases[cases[k].files]) / cases[k].records;
      costs[k].push_back(cost);
      least = std::min(least, cost);
      most = std::max(most, cost);
    }
    ratios.push_back(least > 0 ? most / least : 1e30);
  }
  std::printf("whole start CPU (the process tree), least of the rounds less the empty list's least, per record (us; "
              "10th .. 90th percentile of %d draws of the rounds):\n",
              kDraws);
  double least = 1e30, most = -1e30;
  for (size_t k = 0; k < cases.size(); ++k) {
    const TCase& c = cases[k];
    if (c.records == 0) continue;
    const double cost = PerRecord(cases, c, &TCase::processCpu);
    least = std::min(least, cost);
    most = std::max(most, cost);
    std::printf("  %6d records, %4d files in Download/: %9.3f  (%.3f .. %.3f)\n", c.records, c.files, cost * 1e6,
                percentile(costs[k], 0.1) * 1e6, percentile(costs[k], 0.9) * 1e6);
  }
  auto shown = [](double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ratio);
    return ratio >= 1e29 ? std::string("unbounded") : std::string(text);
  };
  std::printf("  largest / smallest per-record cost, lists of 1000 records and more: %s  (%s .. %s)  (goal <= 1.5, "
              "lower is better)\n",
              least > 0 ? shown(most / least).c_str() : "unbounded", shown(percentile(ratios, 0.1)).c_str(),
              shown(percentile(ratios, 0.9)).c_str());
}

double PathNoisePerRecord(const std::vector<TCase>& cases, const TCase& c) {
  for (const TCase& base : cases)
    if (base.files == c.files && base.records == 0) return (base.pathCpuMedian - base.pathCpu) / c.records;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const std::string scratch = (fs::temp_directory_path() / ("LibraryStartBench." + std::to_string(getpid()))).string();
  fs::create_directories(scratch + "/home/.config");
  // The learner's own folders stay apart from the machine's user.
  setenv("HOME", (scratch + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (scratch + "/home/.config").c_str(), 1);
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  // What a start's helpers leave behind comes back to this process to be counted.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  rtl::TManualServices services;

  // --path RECORDS FILES: the library path of one case alone, to profile it.
  if (argc > 3 && std::string(argv[1]) == "--path") {
    TCase c;
    c.records = std::atoi(argv[2]);
    c.files = std::atoi(argv[3]);
    PrepareFolder(VIZU_PROGRAM_FOLDER, c, scratch);
    RunPath(c, 200);
    std::printf("library path, %d records, %d files: %.3f ms\n", c.records, c.files, c.pathCpu * 1e3);
    fs::remove_all(scratch);
    return 0;
  }
  std::vector<TCase> cases;
  for (int files : kFileCounts)
    for (int records : kRecordCounts) {
      cases.emplace_back();
      cases.back().records = records;
      cases.back().files = files;
      PrepareFolder(VIZU_PROGRAM_FOLDER, cases.back(), scratch);
    }
  // One start of each first: the learner's files exist and the disk cache holds the
  // program and the lists.
  for (TCase& c : cases) {
    RunProcess(c);
    TCase fresh;
    fresh.records = c.records;
    fresh.files = c.files;
    fresh.folder = c.folder;
    c = fresh;
  }
  // Rounds over all cases, each round beginning one case later, so that a busy spell
  // of the machine spoils no case alone and no case always follows the same one.
  for (int round = 0; round < runs; ++round)
    for (size_t k = 0; k < cases.size(); ++k) RunProcess(cases[(k + static_cast<size_t>(round)) % cases.size()]);
  for (TCase& c : cases) {
    c.processCpuMedian = Median(c.processCpus);
    RunPath(c, runs);
  }

  std::printf("vizu --quit-after-start as a whole process tree, %d rounds; the library path in this process, least "
              "of >= %d runs\n",
              runs, runs);
  std::printf("  records  files   start CPU s (least / median)  start wall s  peak MiB   library path CPU ms\n");
  for (const TCase& c : cases)
    std::printf("  %7d  %5d   %11.3f / %6.3f  %16.3f  %8.1f   %19.3f\n", c.records, c.files, c.processCpu,
                c.processCpuMedian, c.processWall, c.peakMib, c.pathCpu * 1e3);
  // Each read of the list stores the recent books again (an fsync and a rename): their
  // cost varies by a few tenths of a millisecond, as much as a thousand records take.
  PrintPerRecord(cases, &TCase::pathCpu,
                 "library path CPU (InitAppGlobals, InitBookContent, BuildLessonList; +- the empty list's median less "
                 "its least, over the records)",
                 10000, PathNoisePerRecord);
  PrintWholeStartPerRecord(cases);

  if (HasStrace()) {
    for (const TCase& c : cases) {
      if (c.records != 50000) continue;
      const std::map<std::string, long> calls = CountSystemCalls(c, scratch + "/strace.txt");
      auto count = [&calls](const char* name) {
        auto it = calls.find(name);
        return it == calls.end() ? 0L : it->second;
      };
      std::printf("system calls of a start with 50,000 records and %d files in Download/ (strace -f -c): total %ld, "
                  "newfstatat %ld, statx %ld, openat %ld, getdents64 %ld\n",
                  c.files, count("total"), count("newfstatat"), count("statx"), count("openat"), count("getdents64"));
    }
  } else {
    std::printf("strace is not on PATH: no system-call counts\n");
  }
  fs::remove_all(scratch);
  return 0;
}
