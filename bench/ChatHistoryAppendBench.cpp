// The 10,000th message of a conversation against its 2nd: within a run's session a
// message goes in place of the log's closing line, so a line costs the same however
// long the conversation is (the run's first message, which starts the session, is
// the one that writes the file whole). Both start from a file of this run's session
// and write the same line. Wall milliseconds per message; the ratio reads
// "10,000th / 2nd, 1 is the goal".
// Run: ChatHistoryAppendBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchMain.h"
#include "testing/TempFolder.h"
#include "classlogic/ChatHistory.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"

using namespace vizu;

namespace {

constexpr int kMessages = 10000;
constexpr int32_t kOwnId = 7, kPeerId = 8;
const std::string kOwn = "anna", kPeer = "bo";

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

double lateMs = 0, earlyMs = 0;

// Appends one message to a file of `messages` - 1 of this run's session, as often as asked.
double AppendToAFileOf(benchmark::State& state, int messages) {
  standin::TTempFolder folder;
  TChatHistory history(folder.Path(), folder.Path() + "/MessageLog.xsl", 1);
  const TPrepared p = Prepare(history);
  std::string bytes = p.Bytes;
  if (messages < kMessages) {
    // The head and `messages` - 1 lines.
    const size_t head = p.Bytes.find("<Message");
    bytes = p.Bytes.substr(0, head);
    for (int i = 1; i < messages; ++i) bytes += p.Line;
    bytes += "</Log>\r\n";
  }
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rtl::WriteFileBytes(p.File, bytes);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    if (!history.Append(kOwnId, kOwn, kPeerId, kPeer, kOwn, kPeer, Text())) state.SkipWithError("append failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1024;
  const double ms = seconds / static_cast<double>(state.iterations()) * 1000;
  state.counters["ms"] = ms;
  return ms;
}

void BM_HistoryAppendsThe10000thMessage(benchmark::State& state) { lateMs = AppendToAFileOf(state, kMessages); }
BENCHMARK(BM_HistoryAppendsThe10000thMessage)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistoryAppendsThe2ndMessage(benchmark::State& state) { earlyMs = AppendToAFileOf(state, 2); }
BENCHMARK(BM_HistoryAppendsThe2ndMessage)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  std::printf("\nA message of this run's session in a conversation of n messages; wall ms per message\n");
  std::printf("%12s %12s %s\n", "10,000th", "2nd", "10,000th / 2nd, 1 is the goal");
  if (lateMs > 0 && earlyMs > 0) std::printf("%12.3f %12.3f %8.2f\n", lateMs, earlyMs, lateMs / earlyMs);
  return 0;
}
