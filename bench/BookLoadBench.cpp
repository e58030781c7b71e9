// Opening a 100 MB book and loading one of its lessons must read that lesson's
// data and the directory only: the bytes read, the time taken and the peak memory
// are compared with the size of the lesson's data.
//
//   BookLoadBench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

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

// A field of /proc/self/status or /proc/self/io, in bytes.
int64_t ProcValue(const char* file, const std::string& key) {
  std::ifstream in(file);
  std::string name;
  int64_t value = 0;
  while (in >> name) {
    if (name == key) {
      in >> value;
      return std::string(file).find("status") != std::string::npos ? value * 1024 : value;
    }
    in.ignore(1 << 20, '\n');
  }
  return -1;
}

void ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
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

TBigBook& Book() {
  static TBigBook book;
  return book;
}

void LoadOneLesson(TBigBook& b) {
  InitLessonDirectory();
  ReadBookDirectory(b.index);
  StudyState().CurLessonIndex = kLessonToLoad;
  if (!LoadLessonData(kLessonToLoad)) std::abort();
  FreeLessonData(kLessonToLoad);
}

// The memory the first load of the lesson takes at its peak, over what the process
// held before.
int64_t FirstLoadPeak(TBigBook& b) {
  static int64_t peak = [&b] {
    malloc_trim(0);
    ResetPeakMemory();
    int64_t before = ProcValue("/proc/self/status", "VmRSS:");
    LoadOneLesson(b);
    return ProcValue("/proc/self/status", "VmHWM:") - before;
  }();
  return peak;
}

void BM_OpenBookAndLoadOneLesson(benchmark::State& state) {
  TBigBook& b = Book();
  int64_t peak = FirstLoadPeak(b);
  int64_t readBefore = ProcValue("/proc/self/io", "rchar:");
  for (auto _ : state) LoadOneLesson(b);
  int64_t readPerLoad = (ProcValue("/proc/self/io", "rchar:") - readBefore) / static_cast<int64_t>(state.iterations());
  state.counters["file_MB"] = static_cast<double>(b.fileSize) / 1e6;
  state.counters["lesson_MB"] = static_cast<double>(b.lessonBytes) / 1e6;
  state.counters["read_per_lesson"] = static_cast<double>(readPerLoad) / static_cast<double>(b.lessonBytes);
  state.counters["peak_per_lesson"] = static_cast<double>(peak) / static_cast<double>(b.lessonBytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * b.lessonBytes);
}
BENCHMARK(BM_OpenBookAndLoadOneLesson)->Unit(benchmark::kMillisecond);

// The floor to compare with: reading the lesson's bytes in one piece.
void BM_ReadLessonBytes(benchmark::State& state) {
  TBigBook& b = Book();
  std::string buffer(static_cast<size_t>(b.lessonBytes), '\0');
  for (auto _ : state) {
    auto f = rtl::TFileStream::TryOpen(b.folder.Path("big.mivo"), rtl::TFileMode::OpenRead);
    f->SetPosition(b.lessonStart);
    benchmark::DoNotOptimize(f->Read(buffer.data(), b.lessonBytes));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * b.lessonBytes);
}
BENCHMARK(BM_ReadLessonBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
