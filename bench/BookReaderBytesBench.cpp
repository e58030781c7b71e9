// The book reader driven the way a fuzz harness drives it, one input after another,
// both ways: over the input's bytes with a lesson and a study state of its own per
// input, and through a temporary file that the program's book file list names and
// that is opened by its path, as harnesses had to before the reader took bytes.
// The inputs are the book fuzz target's seeds, written by the book writer: the
// fixture book and a small three-line lesson. Each way reads the directory and up
// to four lessons of every input. Inputs per second are the median of rounds that
// alternate between the two ways.
//
//   BookReaderBytesBench [rounds]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "BenchClocks.h"
#include "BookFixtures.h"
#include "PageTestSupport.h"
#include "book/BokInfos.h"
#include "book/BookFile.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/SentenceExercise.h"
#include "study/StudyState.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"

using namespace vizu;

namespace {

// The fuzz target reads this many lessons of an input at most.
constexpr size_t kLessonsPerInput = 4;
constexpr int kPassesPerRound = 50;  // every input this many times per round and way

// A lesson and a study state of the input's own, installed while it is read.
struct TFreshState {
  std::unique_ptr<rtl::TInstalledCopy<TLessonState>> Lesson = std::make_unique<rtl::TInstalledCopy<TLessonState>>();
  std::unique_ptr<rtl::TInstalledCopy<TStudyState>> Study = std::make_unique<rtl::TInstalledCopy<TStudyState>>();
};

// Over bytes, as the fuzz target reads an input.
int ReadOverBytes(std::span<const char> bytes) {
  TFreshState state;
  TBookFileReader book;
  if (!book.OpenBytes(bytes)) return 0;
  LessonState().BokInfos = std::make_unique<TBokInfosClass>();
  PrepareExtrasDefaults();
  const size_t lessons = std::min(book.Entries.size(), kLessonsPerInput);
  for (size_t j = 0; j < lessons; ++j)
    LessonState().BokInfos->GetLesson(LessonState().BokInfos->AddLesson(0)).AssignEntry(book.Entries[j],
                                                                                       book.Info.VersionTime());
  int read = 0;
  for (int32_t k = 1; k <= static_cast<int32_t>(lessons); ++k) {
    StudyState().CurLessonIndex = k;
    read += ReadLessonData(book, LessonState().BokInfos->GetLesson(k), LessonState()) ? 1 : 0;
  }
  return read;
}

// Through a file: the input written where the book file list points, its directory
// read and its lessons loaded by path; the speed-mark file a load makes beside it is
// removed, so that the next input starts as this one did.
int ReadThroughFile(const std::string& bytes, const std::string& path, int bookIndex) {
  TFreshState state;
  if (!rtl::WriteFileBytes(path, bytes)) std::abort();
  InitLessonDirectory();
  int read = 0;
  if (ReadBookDirectory(bookIndex)) {
    const int32_t lessons = std::min<int32_t>(LessonState().BokInfos->Count, kLessonsPerInput);
    for (int32_t k = 1; k <= lessons; ++k) {
      StudyState().CurLessonIndex = k;
      read += LoadLessonData(k) ? 1 : 0;
    }
  }
  rtl::DeleteFile(path + "s");
  return read;
}

double Median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;

  // The seeds, as the fuzz target writes them.
  TBookContent flowing;
  flowing.Lessons.push_back(pagetest::FlowingLesson({{3, 1, "Good morning.", "Zao shang hao."},
                                                     {3, 2, "How are you today?", "Ni hao ma?"},
                                                     {1, 0, "A line of its own.", ""}}));
  flowing.Samples = std::string(static_cast<size_t>(flowing.Lessons[0].Entry.AudioLength), '\0');
  std::vector<std::string> inputs;
  for (const auto& [name, book] : {std::pair{"sample.mivo", fixtures::SampleBook()}, {"flowing.mivo", flowing}}) {
    folder.AddBook(name, book);
    std::string bytes;
    if (!rtl::ReadFileBytes(folder.Path(name), bytes)) std::abort();
    inputs.push_back(std::move(bytes));
  }
  const std::string path = folder.Path("input.mivo");
  const int bookIndex = folder.AddFile(path);

  // Both ways must read the same: every lesson of every input.
  int lessonsOverBytes = 0, lessonsThroughFile = 0;
  for (const std::string& input : inputs) {
    lessonsOverBytes += ReadOverBytes(input);
    lessonsThroughFile += ReadThroughFile(input, path, bookIndex);
  }
  if (lessonsOverBytes != lessonsThroughFile || lessonsOverBytes == 0) {
    std::fprintf(stderr, "the two ways read %d and %d lessons\n", lessonsOverBytes, lessonsThroughFile);
    return 1;
  }

  auto rate = [&](const std::function<void(const std::string&)>& read) {
    const double start = bench::WallSeconds();
    for (int pass = 0; pass < kPassesPerRound; ++pass)
      for (const std::string& input : inputs) read(input);
    return kPassesPerRound * static_cast<double>(inputs.size()) / (bench::WallSeconds() - start);
  };
  std::vector<double> overBytes, throughFile;
  for (int r = 0; r < rounds; ++r) {
    overBytes.push_back(rate([](const std::string& input) { ReadOverBytes(input); }));
    throughFile.push_back(rate([&](const std::string& input) { ReadThroughFile(input, path, bookIndex); }));
  }
  const double bytesRate = Median(overBytes), fileRate = Median(throughFile);

  std::printf("inputs: %zu seeds (%zu and %zu bytes), %d lessons read per pass each way, median of %d rounds\n",
              inputs.size(), inputs[0].size(), inputs[1].size(), lessonsOverBytes, rounds);
  std::printf("inputs per second   over bytes %.0f, through a temporary file %.0f\n", bytesRate, fileRate);
  std::printf("ratio (inputs per second over bytes / through a temporary file, higher is better)\n");
  std::printf("  over bytes / through a temporary file:  %.1f  (goal >= 10)\n", bytesRate / fileRate);
  return 0;
}
