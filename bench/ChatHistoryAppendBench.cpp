// The 10,000th message of a conversation: the history rewrites its whole file (a
// temporary file, flushed to disk, renamed over the old one) so a cut write never
// loses the log; a plain file would only append the message's line. Both sides
// start from a file of 9,999 messages and write the same line, and both flush it to
// disk, so the ratio is the price of the whole rewrite. Wall milliseconds per
// message; the ratio reads "history / plain append, lower is better".
// Run: ChatHistoryAppendBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchMain.h"
#include "classlogic/ChatHistory.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"

using namespace vizu;

namespace {

constexpr int kMessages = 10000;
constexpr int32_t kOwnId = 7, kPeerId = 8;
const std::string kOwn = "anna", kPeer = "bo";

struct TBenchFolder {
  TBenchFolder() {
    char name[] = "/tmp/ChatHistoryAppendBench.XXXXXX";
    Path = mkdtemp(name) ? name : "";
  }
  ~TBenchFolder() {
    std::error_code ignored;
    if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
  }
  std::string Path;
};

const std::string& Text() {
  static const std::string text = rtl::Gbk("明天的课几点开始？") + " see http://www.example.com/a?b=1 & bring the book";
  return text;
}

// The bytes of a history of kMessages - 1 messages, and its last message's line.
struct TPrepared {
  std::string File, Bytes, Line;
};

TPrepared Prepare(TChatHistory& History) {
  TPrepared p;
  p.File = History.FileOf(kOwnId, kOwn, kPeerId, kPeer);
  History.Append(kOwnId, kOwn, kPeerId, kPeer, kOwn, kPeer, Text());
  std::string one;
  rtl::ReadFileBytes(p.File, one);
  // One message: the line before "</Log>".
  const size_t end = one.rfind("</Log>");
  const size_t start = one.rfind("\r\n", end - 3) + 2;
  p.Line = one.substr(start, end - start);
  std::string all = one.substr(0, start);
  for (int i = 1; i < kMessages; ++i) all += p.Line;
  p.Bytes = all + "</Log>\r\n";
  return p;
}

double historyMs = 0, plainMs = 0;

void BM_HistoryAppendsThe10000thMessage(benchmark::State& state) {
  TBenchFolder folder;
  TChatHistory history(folder.Path, folder.Path + "/MessageLog.xsl", 1);
  const TPrepared p = Prepare(history);
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rtl::WriteFileBytes(p.File, p.Bytes);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    if (!history.Append(kOwnId, kOwn, kPeerId, kPeer, kOwn, kPeer, Text())) state.SkipWithError("append failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  historyMs = seconds / static_cast<double>(state.iterations()) * 1000;
  state.counters["ms"] = historyMs;
  state.counters["file_kb"] = static_cast<double>(p.Bytes.size()) / 1024;
}
BENCHMARK(BM_HistoryAppendsThe10000thMessage)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainAppendOfTheSameLine(benchmark::State& state) {
  TBenchFolder folder;
  TChatHistory history(folder.Path, folder.Path + "/MessageLog.xsl", 1);
  const TPrepared p = Prepare(history);
  const std::string plain = folder.Path + "/plain.txt";
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rtl::WriteFileBytes(plain, p.Bytes);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const int fd = ::open(plain.c_str(), O_WRONLY | O_APPEND);
    const bool ok = fd >= 0 && ::write(fd, p.Line.data(), p.Line.size()) == static_cast<ssize_t>(p.Line.size()) &&
                    ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ok) state.SkipWithError("append failed");
  }
  plainMs = seconds / static_cast<double>(state.iterations()) * 1000;
  state.counters["ms"] = plainMs;
}
BENCHMARK(BM_PlainAppendOfTheSameLine)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  std::printf("\nThe %dth message of a conversation, written and flushed to disk; wall ms per message\n", kMessages);
  std::printf("%12s %12s %s\n", "history", "plain", "history / plain append, lower is better");
  if (historyMs > 0 && plainMs > 0) std::printf("%12.3f %12.3f %8.1f\n", historyMs, plainMs, historyMs / plainMs);
  return 0;
}
