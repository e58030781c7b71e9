// A request of the program after a server has sent 300 cookies a reply for 100
// replies (curl takes 50 of them a reply), against the same request with an empty
// cookie file: the store keeps a host's newest and a bound in all, and a request takes
// in only its host's, so it costs what it costs without cookies. Prints the file's
// lines and wall milliseconds per request; the ratio reads "filled / empty, 1 is the goal".
// Run: CookieStoreBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "testing/TempFolder.h"
#include "net/Cookies.h"
#include "net/Http.h"
#include "rtl/Streams.h"
#include "testing/StandInServer.h"

namespace {

constexpr int kReplies = 100, kCookiesAReply = 300;

bool Get(const std::string& url) {
  net::THttpRequest request;
  request.Url = url;
  return net::HttpPerform(request, {}).Stage == net::THttpStage::Done;
}

double emptyMs = 0, filledMs = 0;
size_t filledLines = 0;

double RequestMs(benchmark::State& state, const std::string& url) {
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!Get(url)) state.SkipWithError("request failed");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  return seconds / static_cast<double>(state.iterations()) * 1000;
}

void BM_RequestWithAnEmptyCookieFile(benchmark::State& state) {
  standin::TTempFolder folder;
  net::SetCookieFilePath(folder.Path() + "/cookies.txt");
  standin::TStandInServer server;
  server.On("/page", standin::TextReply("ok"));
  emptyMs = RequestMs(state, server.Url("/page"));
  state.counters["ms"] = emptyMs;
  net::SetCookieFilePath("");
}
BENCHMARK(BM_RequestWithAnEmptyCookieFile)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RequestAfter100RepliesOf300Cookies(benchmark::State& state) {
  standin::TTempFolder folder;
  net::SetCookieFilePath(folder.Path() + "/cookies.txt");
  standin::TStandInServer server;
  std::vector<standin::TReply> replies;
  for (int r = 0; r < kReplies; ++r) {
    standin::TReply reply = standin::TextReply("ok");
    for (int k = 0; k < kCookiesAReply; ++k)
      reply.Headers.push_back({"Set-Cookie", "r" + std::to_string(r) + "c" + std::to_string(k) +
                                                 "=value; Path=/; Max-Age=1000000"});
    replies.push_back(std::move(reply));
  }
  server.On("/many", replies);
  for (int r = 0; r < kReplies; ++r)
    if (!Get(server.Url("/many"))) state.SkipWithError("a reply failed");
  std::string data;
  rtl::ReadFileBytes(folder.Path() + "/cookies.txt", data);
  filledLines = net::ParseCookieFile(data).size();
  server.On("/page", standin::TextReply("ok"));
  filledMs = RequestMs(state, server.Url("/page"));
  state.counters["ms"] = filledMs;
  state.counters["file_lines"] = static_cast<double>(filledLines);
  net::SetCookieFilePath("");
}
BENCHMARK(BM_RequestAfter100RepliesOf300Cookies)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  std::printf("\nA request's wall ms with an empty cookie file and after %d replies of %d cookies\n", kReplies,
              kCookiesAReply);
  std::printf("%12s %12s %12s %s\n", "empty", "filled", "file lines", "filled / empty, 1 is the goal");
  if (emptyMs > 0 && filledMs > 0)
    std::printf("%12.3f %12.3f %12zu %8.2f\n", emptyMs, filledMs, filledLines, filledMs / emptyMs);
  return 0;
}
