// Loading a lesson, for each shape a lesson takes (a small one of 40 KB, 1 MB that is
// mostly pictures, 10 MB, a text-heavy one of 1,600 sentences), beside the floor of
// that work: reading the same bytes from the same file into a fresh buffer.
// What a learner waits for when a book's lesson is opened is the book's directory
// read and the lesson loaded ("open + load"); its floor opens the file and reads the
// same bytes: the RIFF header's length word, the directory behind the audio and the
// lesson. A lesson opened from a book whose directory the program holds already
// waits for the load alone ("load").
//   same     the one lesson again and again, the book's reader open (load)
//   in turn  the book's lessons one after another, the reader open (load)
//   reopened  the book opened after another book was, its lessons in turn (open + load)
//   first    the first open + load of a fresh process (the bench runs itself), with
//            the book in the page cache (warm) or dropped from it (cold); beside the
//            warm one's wall time, the CPU time of the child's thread over the same
//            window, which the machine's other work moves less; and the first load
//            alone of a process that has listed the book
// Times are medians, the two works taken in alternating blocks so that both meet the
// machine as it is. Peak memory is the growth of the high-water mark across the work,
// less the program's own code paged in: on a first load it counts every buffer the
// load makes, the read buffer too; with the reader open it is taken in a forked child
// that loads the next lesson. The
// allocation per load counts every byte the loader asks of operator new while the
// lessons are loaded in turn. Every ratio reads "project / reference, lower is better".
//
//   BookLoadBench [runs] [first-load runs] [shape: 1 to 5, all when absent]
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "BenchBooks.h"
#include "BenchClocks.h"
#include "BookFixtures.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "study/StudyState.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"

using namespace vizu;
using namespace bench;

// Every byte asked of operator new, counted.
namespace {
std::atomic<int64_t> gNewBytes{0};
}  // namespace
void* operator new(size_t n) {
  gNewBytes.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

// The high-water mark and the resident file pages, from one read of /proc/self/status
// into memory that is there already: the measure itself makes no page. The mark can
// read below the resident pages (it is kept apart from them and taken up now and
// then, and a forked child starts with its parent's): the peak is never less than
// what is resident.
struct TStatus {
  int64_t Peak = -1, File = -1;
};
TStatus ReadStatus() {
  char text[4096];
  ssize_t n = 0;
  if (const int fd = open("/proc/self/status", O_RDONLY); fd >= 0) {
    n = read(fd, text, sizeof text - 1);
    close(fd);
  }
  text[std::max<ssize_t>(n, 0)] = '\0';
  auto field = [&](const char* key) -> int64_t {
    const char* at = std::strstr(text, key);
    return at ? std::strtoll(at + std::strlen(key), nullptr, 10) * 1024 : -1;
  };
  return {std::max(field("VmHWM:"), field("VmRSS:")), field("RssFile:")};
}

// The peak of the process from a mark on, less the pages of the program's own code
// and read-only data that the work brings in: a fresh process or a forked child
// pages those in as it runs, yet they are shared with every other process. Both
// come from one reading: read apart, the code that reads the second paged in between
// and was taken for the work's (a forked child pages in all code anew).
struct TPeakMark {
  int64_t Peak, File;
  TPeakMark() {
    ReadStatus();  // the reading's own code and stack are in before the mark
    if (const int fd = open("/proc/self/clear_refs", O_WRONLY); fd >= 0) {
      if (write(fd, "5", 1) != 1) std::perror("clear_refs");  // the peak starts at the level now
      close(fd);
    }
    const TStatus now = ReadStatus();
    Peak = now.Peak;
    File = now.File;
  }
  int64_t Growth() const {
    const TStatus now = ReadStatus();
    return std::max<int64_t>(now.Peak - Peak - (now.File - File), 0);
  }
};

// The floor: the same bytes read from the same file into a fresh buffer, which must
// hold them as the loader's tables do: the bytes of one read are kept until the next
// has its own, as a lesson is kept until the next one is read (a read that fails
// leaves the lesson open), so the read too lands beside the bytes it replaces.
// Its pages are made as the loader makes a new window's, before the read (newPages):
// in a fresh process both make their pages so, while a load with the reader open
// reads into a window read into before and the read into heap memory that earlier
// reads left mapped, so neither makes any.
std::unique_ptr<char[]> gLastRead;
bool ReadIntoFreshBuffer(const std::string& path, int64_t from, int64_t to, bool newPages = false) {
  auto f = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead);
  if (!f) return false;
  auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(to - from));
  if (newPages) rtl::MakePagesForWrite(buffer.get(), static_cast<size_t>(to - from));
  f->SetPosition(from);
  if (f->Read(buffer.get(), to - from) != to - from) return false;
  volatile char sink = buffer[static_cast<size_t>(to - from) - 1];
  (void)sink;
  gLastRead = std::move(buffer);
  return true;
}

// The floor of an open + load: the file opened, the RIFF header's length word read,
// then the directory's bytes and the lesson's, each into a fresh buffer.
std::unique_ptr<char[]> gLastDirectory;
bool ReadDirectoryAndLesson(const std::string& path, int64_t directoryFrom, int64_t directoryTo, int64_t from,
                            int64_t to, bool newPages = false) {
  auto f = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead);
  if (!f) return false;
  char header[8];
  if (f->Read(header, 8) != 8) return false;
  auto directory = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(directoryTo - directoryFrom));
  if (f->ReadFrom(directoryFrom, directory.get(), directoryTo - directoryFrom) != directoryTo - directoryFrom)
    return false;
  gLastDirectory = std::move(directory);
  auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(to - from));
  if (newPages) rtl::MakePagesForWrite(buffer.get(), static_cast<size_t>(to - from));
  if (f->ReadFrom(from, buffer.get(), to - from) != to - from) return false;
  volatile char sink = buffer[static_cast<size_t>(to - from) - 1];
  (void)sink;
  gLastRead = std::move(buffer);
  return true;
}

// The growth of the high-water mark while work runs once, in a forked child whose
// peak starts at its level before; -1 when the work fails there.
int64_t PeakGrowth(const std::function<bool()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    malloc_trim(0);
    const TPeakMark mark;
    if (!work()) _exit(1);
    const int64_t growth = mark.Growth();
    if (write(fds[1], &growth, sizeof growth) != sizeof growth) _exit(1);
    _exit(0);
  }
  // Only the child may hold the write end: a child that ends without writing then
  // ends the read instead of leaving it waiting.
  close(fds[1]);
  int64_t growth = -1;
  if (child < 0 || read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(fds[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : -1;
}

// The file's pages dropped from the page cache.
// Returns once the file clock has passed the stamp of the folder that holds path.
void AfterFolderStampTick(const std::string& path) {
  rtl::TFileStamp folder;
  if (!rtl::GetFileStamp(rtl::ExtractFilePath(path), folder)) return;
  while (rtl::FileClockNs() <= folder.ModifiedNs) sched_yield();
}

void DropFromCache(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

// One first load in this process: "seconds peak-growth cpu-seconds" on standard output. The
// work is "load <book> <lesson> [cold]", after the book's listing as at the
// program's start; "open <book> <lesson> [cold]", the listing and the load; "read
// <book> <from> <to>", the file just opened; or "readall <book> <directory from>
// <directory to> <from> <to>", the floor of an open + load.
int FirstLoadChild(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string work = argv[2], path = argv[3];
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  const int index = folder.AddFile(path);
  if (work == "load") {
    if (!ReadLibrary(index)) return 1;
    // The listing's read-ahead brings the lessons behind the directory in.
    if (argc > 5) DropFromCache(path);
  } else if (work == "open" && argc > 5) {
    DropFromCache(path);
  }
  const TPeakMark mark;
  bench::ThreadCpuSeconds();  // the clock's own first call is not the work's
  const double cpuStart = bench::ThreadCpuSeconds();
  const double start = bench::WallSeconds();
  const bool ok = work == "load"                   ? LoadLesson(std::atoi(argv[4]))
                  : work == "open"                 ? OpenAndLoad(index, std::atoi(argv[4]))
                  : work == "readall" && argc > 7 ? ReadDirectoryAndLesson(path, std::atoll(argv[4]),
                                                                            std::atoll(argv[5]), std::atoll(argv[6]),
                                                                            std::atoll(argv[7]), true)
                  : work == "read" && argc > 5
                      ? ReadIntoFreshBuffer(path, std::atoll(argv[4]), std::atoll(argv[5]), true)
                      : false;
  const double seconds = bench::WallSeconds() - start;
  const double cpu = bench::ThreadCpuSeconds() - cpuStart;
  if (!ok) return 1;
  std::printf("%.9f %lld %.9f\n", seconds, static_cast<long long>(mark.Growth()), cpu);
  return 0;
}

struct TChildResult {
  bool Ok = false;
  double Seconds = 0, CpuSeconds = 0;
  int64_t Peak = 0;
};

// This program run as a first-load child, its output read through a pipe whose
// write end only the child holds.
TChildResult RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char piece[256];
  for (ssize_t n; failed == 0 && (n = read(fds[0], piece, sizeof piece)) > 0;) out.append(piece, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (failed != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  TChildResult r;
  long long peak = 0;
  r.Ok = std::sscanf(out.c_str(), "%lf %lld %lf", &r.Seconds, &peak, &r.CpuSeconds) == 3;
  r.Peak = peak;
  return r;
}

struct TFirstLoads {
  bool Ok = true;
  double LoadSeconds = 0, ReadSeconds = 0, LoadCpuSeconds = 0, ReadCpuSeconds = 0;
  int64_t LoadPeak = 0, ReadPeak = 0;
};

// First loads of the book's lessons in turn against first reads of their bytes, each
// in a fresh process, alternating; cold drops the book from the page cache before each
// read, and before each load once the load's process has listed the book. With open,
// the load's process lists the book within the timed work (dropped before it when
// cold), and the read reads the directory's bytes too.
TFirstLoads FirstLoads(const TShapeBook& b, int runs, bool cold, bool open) {
  std::vector<double> load, read, loadCpu, readCpu;
  std::vector<double> loadPeak, readPeak;
  TFirstLoads r;
  for (int i = 0; i < runs && r.Ok; ++i) {
    const int lesson = 1 + i % b.Shape.Lessons;
    const std::string from = std::to_string(b.From[static_cast<size_t>(lesson - 1)]);
    const std::string to = std::to_string(b.To[static_cast<size_t>(lesson - 1)]);
    std::vector<std::string> loadArgs = {"BookLoadBench", "--first", open ? "open" : "load", b.Path,
                                         std::to_string(lesson)};
    if (cold) loadArgs.push_back("cold");
    const TChildResult l = RunChild(loadArgs);
    if (cold) DropFromCache(b.Path);
    const TChildResult f =
        open ? RunChild({"BookLoadBench", "--first", "readall", b.Path, std::to_string(b.DirectoryFrom),
                         std::to_string(b.DirectoryTo), from, to})
             : RunChild({"BookLoadBench", "--first", "read", b.Path, from, to});
    r.Ok = l.Ok && f.Ok;
    load.push_back(l.Seconds);
    read.push_back(f.Seconds);
    loadCpu.push_back(l.CpuSeconds);
    readCpu.push_back(f.CpuSeconds);
    loadPeak.push_back(static_cast<double>(l.Peak));
    readPeak.push_back(static_cast<double>(f.Peak));
  }
  if (!r.Ok) return r;
  r.LoadSeconds = Median(load);
  r.ReadSeconds = Median(read);
  r.LoadCpuSeconds = Median(loadCpu);
  r.ReadCpuSeconds = Median(readCpu);
  r.LoadPeak = static_cast<int64_t>(Median(loadPeak));
  r.ReadPeak = static_cast<int64_t>(Median(readPeak));
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--first") return FirstLoadChild(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  const int firstRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
  const int only = argc > 3 ? std::atoi(argv[3]) : 0;
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  std::vector<std::unique_ptr<TShapeBook>> books;
  for (const TShape& shape : kShapes)
    if (only == 0 || &shape == &kShapes[only - 1])
      books.push_back(std::make_unique<TShapeBook>(shape, folder, "shape" + std::to_string(books.size()) + ".mivo"));

  std::printf("median of %d runs (first loads: %d processes each); ratios read project / reference, lower is better\n",
              runs, firstRuns);
  bool failed = false;
  for (const auto& bp : books) {
    TShapeBook& b = *bp;
    const int lessons = b.Shape.Lessons, mid = (lessons + 1) / 2;
    int64_t bytes = 0;
    for (int k = 1; k <= lessons; ++k) bytes += b.Bytes(k);
    const double lesson = static_cast<double>(bytes) / lessons;

    // The speed-mark file a first load of the book writes exists from here on, as on
    // every load but the book's very first.
    if (!OpenAndLoad(b.Index, mid) || !ReadIntoFreshBuffer(b.Path, b.From[0], b.To[0])) {
      std::printf("%s: the lesson does not load\n", b.Shape.Name);
      failed = true;
      continue;
    }
    // That file makes the folder's stamp one of this clock tick, which no load trusts
    // until the file clock has moved on; a learner's next load comes long after it.
    // Timed within the tick, every load looks at the book's path again, a cost only
    // the moments after a book's very first load pay.
    AfterFolderStampTick(b.Path);
    const auto [sameLoad, sameRead] = MedianSeconds([&] { LoadLesson(mid); },
                                                    [&] { ReadIntoFreshBuffer(b.Path, b.From[mid - 1], b.To[mid - 1]); },
                                                    runs);
    int nextLoad = 0, nextRead = 0;
    const auto [turnLoad, turnRead] = MedianSeconds(
        [&] { LoadLesson(1 + nextLoad++ % lessons); },
        [&] {
          const int k = nextRead++ % lessons;
          ReadIntoFreshBuffer(b.Path, b.From[static_cast<size_t>(k)], b.To[static_cast<size_t>(k)]);
        },
        runs);
    // A book opened after another: the program's one reader has read another book's
    // directory (a copy of this one, listed before the clock starts), so the open
    // reads this book's directory again.
    const std::string otherPath = b.Path + ".other.mivo";
    std::filesystem::copy_file(b.Path, otherPath, std::filesystem::copy_options::overwrite_existing);
    const int otherIndex = folder.AddFile(otherPath);
    int nextOpen = 0, nextOpenRead = 0;
    const auto [reopenLoad, reopenRead] = MedianSeconds(
        [&] { OpenAndLoad(b.Index, 1 + nextOpen++ % lessons); },
        [&] {
          const size_t k = static_cast<size_t>(nextOpenRead++ % lessons);
          ReadDirectoryAndLesson(b.Path, b.DirectoryFrom, b.DirectoryTo, b.From[k], b.To[k]);
        },
        runs, [&] { ReadLibrary(otherIndex); });
    if (!OpenAndLoad(b.Index, mid)) {
      std::printf("%s: the lesson does not load\n", b.Shape.Name);
      failed = true;
      continue;
    }
    AfterFolderStampTick(b.Path);
    const int64_t newBefore = gNewBytes.load();
    for (int k = 1; k <= lessons; ++k) LoadLesson(k);
    const double allocated = static_cast<double>(gNewBytes.load() - newBefore) / lessons;
    const int next = mid % lessons + 1;
    LoadLesson(mid);
    const int64_t turnPeak = PeakGrowth([&] { return LoadLesson(next); });
    const TFirstLoads warm = FirstLoads(b, firstRuns, false, false);
    const TFirstLoads cold = FirstLoads(b, firstRuns, true, false);
    const TFirstLoads openWarm = FirstLoads(b, firstRuns, false, true);
    const TFirstLoads openCold = FirstLoads(b, firstRuns, true, true);
    if (turnPeak < 0 || !warm.Ok || !cold.Ok || !openWarm.Ok || !openCold.Ok) {
      std::printf("%s: a load failed in a child process\n", b.Shape.Name);
      failed = true;
      continue;
    }

    const auto mb = [](double v) { return v / 1e6; };
    std::printf("\n%s: lesson %.3f MB (%d sentences, %d pictures), %d lessons in turn\n", b.Shape.Name, mb(lesson),
                b.Shape.Sentences, b.Shape.Pictures, lessons);
    std::printf("  open + load  reopened     load %8.3f ms, read %8.3f ms   ratio %.2f  (goal <= 1.5)\n",
                reopenLoad * 1e3, reopenRead * 1e3, reopenLoad / reopenRead);
    std::printf("  open + load  first, warm  load %8.3f ms, read %8.3f ms   ratio %.2f  (goal <= 1.5)\n",
                openWarm.LoadSeconds * 1e3, openWarm.ReadSeconds * 1e3, openWarm.LoadSeconds / openWarm.ReadSeconds);
    std::printf("  open + load  first, cpu   load %8.3f ms, read %8.3f ms   ratio %.2f  (the thread's CPU time)\n",
                openWarm.LoadCpuSeconds * 1e3, openWarm.ReadCpuSeconds * 1e3,
                openWarm.LoadCpuSeconds / openWarm.ReadCpuSeconds);
    std::printf("  open + load  first, cold  load %8.3f ms, read %8.3f ms   ratio %.2f  (goal <= 1.5)\n",
                openCold.LoadSeconds * 1e3, openCold.ReadSeconds * 1e3, openCold.LoadSeconds / openCold.ReadSeconds);
    std::printf("  time  same lesson      load %8.3f ms, read %8.3f ms   ratio %.2f  (goal <= 1.5)\n", sameLoad * 1e3,
                sameRead * 1e3, sameLoad / sameRead);
    std::printf("  time  in turn          load %8.3f ms, read %8.3f ms   ratio %.2f  (goal <= 1.5)\n", turnLoad * 1e3,
                turnRead * 1e3, turnLoad / turnRead);
    std::printf("  time  first, warm      load %8.3f ms, read %8.3f ms   ratio %.2f  (goal <= 1.5)\n",
                warm.LoadSeconds * 1e3, warm.ReadSeconds * 1e3, warm.LoadSeconds / warm.ReadSeconds);
    std::printf("  cpu   first, warm      load %8.3f ms, read %8.3f ms   ratio %.2f  (the thread's CPU time)\n",
                warm.LoadCpuSeconds * 1e3, warm.ReadCpuSeconds * 1e3, warm.LoadCpuSeconds / warm.ReadCpuSeconds);
    std::printf("  time  first, cold      load %8.3f ms, read %8.3f ms   ratio %.2f  (goal <= 1.5)\n",
                cold.LoadSeconds * 1e3, cold.ReadSeconds * 1e3, cold.LoadSeconds / cold.ReadSeconds);
    std::printf("  peak  first load       load %8.3f MB, read %8.3f MB   / lesson %.2f  (goal <= 1.5), / read %.2f\n",
                mb(static_cast<double>(warm.LoadPeak)), mb(static_cast<double>(warm.ReadPeak)),
                static_cast<double>(warm.LoadPeak) / lesson,
                static_cast<double>(warm.LoadPeak) / static_cast<double>(warm.ReadPeak));
    std::printf("  fixed cost             first-load peak beyond the lesson's bytes %8.3f MB\n",
                mb(static_cast<double>(warm.LoadPeak) - lesson));
    std::printf("  peak  next lesson      load %8.3f MB                    / lesson %.2f\n",
                mb(static_cast<double>(turnPeak)), static_cast<double>(turnPeak) / lesson);
    std::printf("  allocated per load     %8.3f MB                         / lesson %.2f\n", mb(allocated),
                allocated / lesson);
  }
  return failed ? 1 : 0;
}
