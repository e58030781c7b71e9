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
// A start's CPU moves by a few hundred milliseconds from one start to the next, more
// than 10,000 records cost, and this machine has no hardware counters. So with
// valgrind on PATH each case's start is also counted in instructions (callgrind): the
// program's own process alone (--trace-children=no: not the web engine's helpers),
// without an X server (QT_QPA_PLATFORM=offscreen), each case in a home of its own so
// that starts of different cases can be counted side by side. What still moves a
// count is the threads that run on the clock (the virtual sound card, the web
// engine's threads in the process, timers due while the start is slowed down), so the
// main thread's count is given beside the whole process's.
//
// The main thread is counted up to a point of the program's own: the end of the first
// activation (TForm1::FormActivate: the log-in panel shown, the lesson list's table put
// in place), which the message loop's first pass of posted calls runs, right after the
// call that --quit-after-start posts to end the loop. That pass runs before any timer
// of the loop is looked at, so none is ever inside the count. What the same pass does
// after it (timers that fell due while the counter slowed the start down: the splash's
// end, a paint pass) and the program's end are not counted: they put some 6 M
// instructions into one start and not into the next, whatever the list. The whole
// process's count is the whole run of every thread, its end and those timers included.
//
//   LibraryStartBench [rounds] [--counts=N] [--jobs=J]
//       rounds: timed starts of each case (default 10); N: counted starts of each case
//       (default 3, 0: none); J: counted starts run side by side (default 3)
//   LibraryStartBench --path RECORDS FILES    the library path of one case, for a profiler
//   LibraryStartBench --prepare FOLDER        the cases' program folders, kept
#include <fcntl.h>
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
#include "testing/BuildPaths.h"

using namespace vizu;
namespace fs = std::filesystem;

namespace {

constexpr int kRecordCounts[] = {0, 1000, 10000, 50000};
constexpr int kFileCounts[] = {0, 2000};
// The in-process path is repeated until this much time is spent, so that its least
// run is a clean one even for a small list.
constexpr double kPathFillSeconds = 0.3;
// Where a counted start's main thread is counted to (callgrind's --dump-after).
constexpr const char* kCountedStartEnd = "vizu::TForm1::FormActivate()";

struct TCase {
  int records = 0, files = 0;
  std::string folder;  // a program folder of its own, "/"-terminated
  std::vector<double> processCpus;  // each round's start, the whole tree
  double processCpu = 1e30, processWall = 1e30, pathCpu = 1e30;
  double processCpuMedian = 0;  // with processCpu, the spread of a whole start's CPU
  double pathCpuMedian = 0;     // with pathCpu, the spread of the path's
  double peakMib = 0;
  std::vector<double> processMainCpus;  // each round's start, the program's own process
  std::vector<double> mainCounts, allCounts;  // instructions of each counted start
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
  c.processMainCpus.push_back(run.mainCpu);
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

bool HasValgrind() { return std::system("command -v valgrind >/dev/null 2>&1") == 0; }

// A counted start's environment: this process's, with the case's own home, no X
// server, and the stand-in valgrind needs to get through the libraries' loading.
std::vector<std::string> CountedEnvironment(const TCase& c) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    if (!v.starts_with("HOME=") && !v.starts_with("XDG_CONFIG_HOME=") && !v.starts_with("QT_QPA_PLATFORM=") &&
        !v.starts_with("LD_PRELOAD="))
      env.emplace_back(v);
  }
  env.push_back("HOME=" + c.folder + "home");
  env.push_back("XDG_CONFIG_HOME=" + c.folder + "home/.config");
  env.push_back("QT_QPA_PLATFORM=offscreen");
  env.push_back(std::string("LD_PRELOAD=") + standin::BuildPath("LIBRARY_START_PRELOAD"));
  return env;
}

// Starts the program in the case's folder with that environment, its output discarded.
pid_t SpawnIn(const TCase& c, const std::vector<std::string>& args) {
  const std::vector<std::string> env = CountedEnvironment(c);
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  // What this process has printed but not yet written must not be written by the child.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(c.folder.c_str()) != 0) _exit(127);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// The "summary:" of one thread's callgrind file.
double CountedInstructions(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  for (int n = 0; n < 64 && std::getline(in, line); ++n)
    if (line.starts_with("summary: ")) return std::atof(line.c_str() + 9);
  return -1;
}

// Counts each case's start `rounds` times, `jobs` at a time, never two of one case at
// once (the second would hand over to the first). Each case's home gets one start
// first, uncounted, so that every counted start finds the learner's files as they
// stay. A start that fails, or whose main thread's count cannot be read, ends the
// bench.
void CountStarts(std::vector<TCase>& cases, int rounds, int jobs, const std::string& scratch) {
  for (TCase& c : cases) {
    fs::create_directories(c.folder + "home/.config");
    int status = 0;
    const pid_t pid = SpawnIn(c, {c.folder + "vizu", "--quit-after-start"});
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "vizu did not start cleanly in %s with a home of its own\n", c.folder.c_str());
      std::exit(1);
    }
  }
  const std::string outs = scratch + "/counts/";
  fs::create_directories(outs);
  std::vector<size_t> queue;  // round after round, each beginning one case later
  for (int round = 0; round < rounds; ++round)
    for (size_t k = 0; k < cases.size(); ++k) queue.push_back((k + static_cast<size_t>(round)) % cases.size());
  struct TRunning {
    size_t k;
    std::string out;  // what its threads' files are named after
  };
  std::map<pid_t, TRunning> running;
  int started = 0;
  while (!queue.empty() || !running.empty()) {
    for (auto next = queue.begin(); next != queue.end() && static_cast<int>(running.size()) < jobs;) {
      bool busy = false;
      for (const auto& [pid, r] : running) busy = busy || r.k == *next;
      if (busy) {
        ++next;
        continue;
      }
      const TCase& c = cases[*next];
      const std::string out = outs + "start" + std::to_string(started++);
      // Only the main thread is dumped at the first activation's end: its "<out>.1-01".
      const pid_t pid = SpawnIn(c, {"valgrind", "--tool=callgrind", "--separate-threads=yes", "--dump-instr=no",
                                    "--dump-line=no", "--trace-children=no", "--callgrind-out-file=" + out,
                                    "--dump-after=" + std::string(kCountedStartEnd), c.folder + "vizu",
                                    "--quit-after-start"});
      if (pid < 0) {
        std::fprintf(stderr, "valgrind could not be started\n");
        std::exit(1);
      }
      running[pid] = TRunning{*next, out};
      next = queue.erase(next);
    }
    int status = 0;
    const pid_t ended = waitpid(-1, &status, 0);
    if (ended < 0) break;
    const auto it = running.find(ended);
    if (it == running.end()) continue;  // a helper of a start, left to this process
    const TRunning r = it->second;
    running.erase(it);
    TCase& c = cases[r.k];
    // Thread 1 is the main thread; every thread has a file "<out>-NN" for what it did
    // after its last dump.
    const double main = CountedInstructions(r.out + ".1-01");
    double all = 0;
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(outs))
      if (e.path().string().starts_with(r.out + "-") || e.path().string().starts_with(r.out + "."))
        files.push_back(e.path());
    for (const fs::path& file : files) {
      all += std::max(0.0, CountedInstructions(file.string()));
      fs::remove(file);
    }
    fs::remove(r.out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || main <= 0) {
      std::fprintf(stderr, "a counted start did not end cleanly in %s\n", c.folder.c_str());
      std::exit(1);
    }
    c.mainCounts.push_back(main);
    c.allCounts.push_back(all);
  }
}

// Each case's instructions per record: the median of its counted starts less the
// empty list's median, over the records, and how far that can move: from its least
// start less the empty list's most to its most less the empty list's least. The
// largest over the smallest comes with the same bounds: what the figures would give
// were every case at the worse or the better end of its own. Then the same from each
// case's least start alone.
void PrintCounted(const std::vector<TCase>& cases, std::vector<double> TCase::*counts, const char* what) {
  auto baseOf = [&cases](const TCase& c) -> const TCase& {
    for (const TCase& base : cases)
      if (base.files == c.files && base.records == 0) return base;
    return c;
  };
  std::printf("%s, per record (instructions; least .. most):\n", what);
  double least = 1e30, most = -1e30, leastHigh = 1e30, mostLow = -1e30, leastLow = 1e30, mostHigh = -1e30;
  for (const TCase& c : cases) {
    if (c.records == 0) continue;
    const std::vector<double>& own = c.*counts;
    const std::vector<double>& base = baseOf(c).*counts;
    const double n = c.records;
    const double cost = (Median(own) - Median(base)) / n;
    const double low = (*std::min_element(own.begin(), own.end()) - *std::max_element(base.begin(), base.end())) / n;
    const double high = (*std::max_element(own.begin(), own.end()) - *std::min_element(base.begin(), base.end())) / n;
    least = std::min(least, cost);
    most = std::max(most, cost);
    leastLow = std::min(leastLow, low);
    leastHigh = std::min(leastHigh, high);
    mostLow = std::max(mostLow, low);
    mostHigh = std::max(mostHigh, high);
    std::printf("  %6d records, %4d files in Download/: %9.0f  (%.0f .. %.0f)\n", c.records, c.files, cost, low, high);
  }
  auto shown = [](double top, double bottom) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", top / bottom);
    return bottom > 0 ? std::string(text) : std::string("unbounded");
  };
  std::printf("  largest / smallest per-record cost, lists of 1000 records and more: %s  (%s .. %s)  (goal <= 1.5, "
              "lower is better)\n",
              shown(most, least).c_str(), shown(std::max(mostLow, leastHigh), leastHigh).c_str(),
              shown(mostHigh, leastLow).c_str());
  // The whole run's count still takes timers that fall due while the counter slows a
  // start down (some 6 M instructions in one start and not in the next): a case's
  // least start is the one with the fewest of them. For the main thread's count,
  // which ends before them, this agrees with the medians.
  std::printf("  from each case's least start less the empty list's least:");
  double leastOfLeast = 1e30, mostOfLeast = -1e30;
  for (const TCase& c : cases) {
    if (c.records == 0) continue;
    const std::vector<double>& own = c.*counts;
    const std::vector<double>& base = baseOf(c).*counts;
    const double cost =
        (*std::min_element(own.begin(), own.end()) - *std::min_element(base.begin(), base.end())) / c.records;
    leastOfLeast = std::min(leastOfLeast, cost);
    mostOfLeast = std::max(mostOfLeast, cost);
    std::printf("  %d/%d: %.0f", c.records, c.files, cost);
  }
  std::printf("\n    largest / smallest: %s  (goal <= 1.5, lower is better)\n", shown(mostOfLeast, leastOfLeast).c_str());
  // What a list that is not empty costs once, above the empty list, weighs on 1,000
  // records fifty times as much as on 50,000. The growth from one list to the next
  // larger one leaves it out.
  std::printf("  growth per record from one list to the next larger:");
  for (const TCase& c : cases) {
    const TCase* smaller = nullptr;
    for (const TCase& other : cases)
      if (other.files == c.files && other.records > 0 && other.records < c.records &&
          (!smaller || other.records > smaller->records))
        smaller = &other;
    if (!smaller) continue;
    std::printf("  %d..%d/%d: %.0f", smaller->records, c.records, c.files,
                (Median(c.*counts) - Median(smaller->*counts)) / (c.records - smaller->records));
  }
  std::printf("\n");
}

double PathNoisePerRecord(const std::vector<TCase>& cases, const TCase& c) {
  for (const TCase& base : cases)
    if (base.files == c.files && base.records == 0) return (base.pathCpuMedian - base.pathCpu) / c.records;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10, countedRuns = 3, jobs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("--counts=")) countedRuns = std::max(0, std::atoi(arg.c_str() + 9));
    else if (arg.starts_with("--jobs=")) jobs = std::max(1, std::atoi(arg.c_str() + 7));
    else if (i == 1 && !arg.starts_with("--")) runs = std::max(1, std::atoi(arg.c_str()));
  }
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
    PrepareFolder(standin::BuildPath("VIZU_PROGRAM_FOLDER"), c, scratch);
    RunPath(c, 200);
    std::printf("library path, %d records, %d files: %.3f ms\n", c.records, c.files, c.pathCpu * 1e3);
    fs::remove_all(scratch);
    return 0;
  }
  // --prepare FOLDER: the program folders of every case, kept under FOLDER, to run
  // the start under a profiler.
  if (argc > 2 && std::string(argv[1]) == "--prepare") {
    for (int files : kFileCounts)
      for (int records : kRecordCounts) {
        TCase c;
        c.records = records;
        c.files = files;
        fs::create_directories(argv[2]);
        PrepareFolder(standin::BuildPath("VIZU_PROGRAM_FOLDER"), c, argv[2]);
        std::printf("%s\n", c.folder.c_str());
      }
    fs::remove_all(scratch);
    return 0;
  }
  std::vector<TCase> cases;
  for (int files : kFileCounts)
    for (int records : kRecordCounts) {
      cases.emplace_back();
      cases.back().records = records;
      cases.back().files = files;
      PrepareFolder(standin::BuildPath("VIZU_PROGRAM_FOLDER"), cases.back(), scratch);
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
  std::printf("  records  files   start CPU s (least / median)  vizu's own (least / median)  start wall s  peak MiB   "
              "library path CPU ms\n");
  for (const TCase& c : cases)
    std::printf("  %7d  %5d   %11.3f / %6.3f  %15.3f / %6.3f  %16.3f  %8.1f   %19.3f\n", c.records, c.files,
                c.processCpu, c.processCpuMedian,
                *std::min_element(c.processMainCpus.begin(), c.processMainCpus.end()), Median(c.processMainCpus),
                c.processWall, c.peakMib, c.pathCpu * 1e3);
  // Each read of the list stores the recent books again (an fsync and a rename): their
  // cost varies by a few tenths of a millisecond, as much as a thousand records take.
  PrintPerRecord(cases, &TCase::pathCpu,
                 "library path CPU (InitAppGlobals, InitBookContent, BuildLessonList; +- the empty list's median less "
                 "its least, over the records)",
                 10000, PathNoisePerRecord);
  PrintWholeStartPerRecord(cases);

  if (countedRuns == 0) {
    std::printf("no counted starts (--counts=0)\n");
  } else if (!HasValgrind()) {
    std::printf("valgrind is not on PATH: no instruction counts of the whole start\n");
  } else {
    CountStarts(cases, countedRuns, jobs, scratch);
    std::printf("vizu --quit-after-start counted in instructions (valgrind callgrind, its own process, "
                "QT_QPA_PLATFORM=offscreen), %d starts of each case, median (least .. most), millions:\n",
                countedRuns);
    std::printf("  records  files   main thread, to the first activation's end   whole process, whole run\n");
    for (const TCase& c : cases) {
      auto range = [](const std::vector<double>& v) {
        char text[64];
        std::snprintf(text, sizeof text, "%9.3f (%.3f .. %.3f)", Median(v) / 1e6,
                      *std::min_element(v.begin(), v.end()) / 1e6, *std::max_element(v.begin(), v.end()) / 1e6);
        return std::string(text);
      };
      std::printf("  %7d  %5d   %-44s %s\n", c.records, c.files, range(c.mainCounts).c_str(),
                  range(c.allCounts).c_str());
    }
    PrintCounted(cases, &TCase::mainCounts, "start to the first activation's end, main thread, above the empty list's");
    PrintCounted(cases, &TCase::allCounts, "whole run, whole process, above the empty list's");
  }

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
