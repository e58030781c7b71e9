// Opening a 100 MB book and loading one of its ~1 MB lessons, beside the floor of
// that work: reading the lesson's bytes from the same file into a fresh buffer.
// Time is the median of many runs of each, the two taken in alternating blocks;
// peak memory is the process's high-water mark, taken in a forked child per
// measurement and counted from the child's own level before it. Every ratio reads "project / reference, lower is better".
//
//   BookLoadBench [runs]
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchClocks.h"
#include "BookFixtures.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "mainwindow/StudyState.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"

using namespace vizu;

namespace {

constexpr int kLessons = 40;
constexpr int kLessonToLoad = 20;

// A field of /proc/self/status in bytes.
int64_t StatusBytes(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string name;
  int64_t value = 0;
  while (in >> name) {
    if (name == key) {
      in >> value;
      return value * 1024;
    }
    in.ignore(1 << 20, '\n');
  }
  return -1;
}

struct TBigBook {
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  int index = 0;
  int64_t fileSize = 0;
  int64_t lessonBytes = 0;  // the loaded lesson's data, from its sentences to the next lesson
  int64_t lessonStart = 0;

  TBigBook() {
    TBookContent book = fixtures::SampleBook();
    book.Samples = fixtures::MakeTone(22050, 1320 * 1000);  // 22 minutes: 58 MB of audio
    TBookLesson model = book.Lessons[0];
    model.Sentences.resize(200, model.Sentences[0]);
    for (int k = static_cast<int>(model.Strings.Count()); k < 400; ++k) model.Strings.Add("Line " + std::to_string(k));
    // Pictures of about 350 KB each: a small JPEG with filler after its end marker.
    model.Pictures.assign(3, TBookPicture{0, fixtures::MakeSolidJpeg(550, 800, 255) + std::string(350000, '\x11')});
    book.Lessons.clear();
    for (int k = 1; k <= kLessons; ++k) {
      model.Entry.LessonId = 1000 + k;
      book.Lessons.push_back(model);
    }
    index = folder.AddBook("big.mivo", book);
    TBookFileReader reader;
    reader.Open(folder.Path("big.mivo"));
    fileSize = reader.FileSize();
    lessonStart = reader.Entries[kLessonToLoad - 1].SentencesOffset;
    lessonBytes = reader.Entries[kLessonToLoad].SentencesOffset - lessonStart;
  }
};

void OpenAndLoad(TBigBook& b) {
  InitLessonDirectory();
  ReadBookDirectory(b.index);
  StudyState().CurLessonIndex = kLessonToLoad;
  if (!LoadLessonData(kLessonToLoad)) std::abort();
}

void ReadIntoFreshBuffer(TBigBook& b) {
  auto f = rtl::TFileStream::TryOpen(b.folder.Path("big.mivo"), rtl::TFileMode::OpenRead);
  auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(b.lessonBytes));
  f->SetPosition(b.lessonStart);
  if (f->Read(buffer.get(), b.lessonBytes) != b.lessonBytes) std::abort();
  // The bytes must be there, as the loader's tables hold them.
  volatile char sink = buffer[static_cast<size_t>(b.lessonBytes) - 1];
  (void)sink;
}

double Median(std::vector<double> t) {
  std::nth_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(t.size() / 2), t.end());
  return t[t.size() / 2];
}

// The median times of both works over runs each. They run in alternating blocks, so
// that both meet the machine as it is (other load comes and goes during a run);
// within a block each keeps its own caches warm, as a run of its own would.
std::pair<double, double> MedianSeconds(const std::function<void()>& a, const std::function<void()>& b, int runs) {
  constexpr int kBlock = 10;
  std::vector<double> ta, tb;
  auto time = [](const std::function<void()>& work, int n, std::vector<double>& t) {
    for (int i = 0; i < n; ++i) {
      const double start = bench::WallSeconds();
      work();
      t.push_back(bench::WallSeconds() - start);
    }
  };
  for (int done = 0; done < runs; done += kBlock) {
    time(a, std::min(kBlock, runs - done), ta);
    time(b, std::min(kBlock, runs - done), tb);
  }
  return {Median(ta), Median(tb)};
}

// The growth of the high-water mark while work runs once, in a child of its own
// whose peak starts at its level before.
int64_t PeakGrowth(const std::function<void()>& work) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
    const int64_t before = StatusBytes("VmHWM:");
    work();
    const int64_t growth = StatusBytes("VmHWM:") - before;
    if (write(fds[1], &growth, sizeof growth) != sizeof growth) _exit(1);
    _exit(0);
  }
  int64_t growth = -1;
  if (read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(fds[0]);
  close(fds[1]);
  int status = 0;
  waitpid(child, &status, 0);
  return growth;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  TBigBook b;
  const auto project = [&b] { OpenAndLoad(b); };
  const auto floor = [&b] { ReadIntoFreshBuffer(b); };
  project();  // the open lesson's tables exist once the program has loaded a lesson
  floor();
  const auto [projectTime, floorTime] = MedianSeconds(project, floor, runs);
  const int64_t projectPeak = PeakGrowth(project);
  const int64_t floorPeak = PeakGrowth(floor);

  const double lesson = static_cast<double>(b.lessonBytes);
  std::printf("book %.1f MB, lesson %.3f MB, median of %d runs\n", static_cast<double>(b.fileSize) / 1e6, lesson / 1e6,
              runs);
  std::printf("time   open+load %.3f ms, read the lesson's bytes %.3f ms\n", projectTime * 1e3, floorTime * 1e3);
  std::printf("peak   open+load %.3f MB, read the lesson's bytes %.3f MB\n", static_cast<double>(projectPeak) / 1e6,
              static_cast<double>(floorPeak) / 1e6);
  std::printf("ratios (project / reference, lower is better)\n");
  std::printf("  time, open+load / reading the lesson's bytes:  %.2f  (goal <= 2)\n", projectTime / floorTime);
  std::printf("  peak memory, open+load / the lesson's bytes:   %.2f  (goal <= 2)\n",
              static_cast<double>(projectPeak) / lesson);
  std::printf("  peak memory, open+load / reading the bytes:    %.2f\n",
              static_cast<double>(projectPeak) / static_cast<double>(floorPeak));
  return 0;
}
