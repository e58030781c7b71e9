// A request of the program after a server has sent 300 cookies a reply for 100
// replies (curl takes 50 of them a reply), against the same request with an empty
// cookie file: the store keeps a host's newest and a bound in all, and a request takes
// in only its host's, so it costs what it costs without cookies. Prints the file's
// lines and the milliseconds per request, wall and CPU (this process's: the program's
// side and the stand-in server's, which a busy machine does not inflate as it does the
// wall time); the ratios read "/ empty, 1 is the goal".
// Run: CookieStoreBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "BenchClocks.h"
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

// Milliseconds a request, wall and CPU.
struct TCost {
  double Wall = 0, Cpu = 0;
};
TCost empty, filled, otherHost;
size_t filledLines = 0;

TCost Cost(double wall0, double cpu0, int64_t requests) {
  const auto n = static_cast<double>(requests);
  return {(bench::WallSeconds() - wall0) * 1000 / n, (bench::ProcessCpuSeconds() - cpu0) * 1000 / n};
}

TCost RequestMs(benchmark::State& state, const std::string& url) {
  const double wall0 = bench::WallSeconds(), cpu0 = bench::ProcessCpuSeconds();
  for (auto _ : state)
    if (!Get(url)) state.SkipWithError("request failed");
  const TCost c = Cost(wall0, cpu0, state.iterations());
  state.counters["cpu_ms"] = c.Cpu;
  return c;
}

void BM_RequestWithAnEmptyCookieFile(benchmark::State& state) {
  standin::TTempFolder folder;
  net::SetCookieFilePath(folder.Path() + "/cookies.txt");
  standin::TStandInServer server;
  server.On("/page", standin::TextReply("ok"));
  empty = RequestMs(state, server.Url("/page"));
  net::SetCookieFilePath("");
}
BENCHMARK(BM_RequestWithAnEmptyCookieFile)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  filled = RequestMs(state, server.Url("/page"));
  state.counters["file_lines"] = static_cast<double>(filledLines);
  // The same server by another name, whose requests carry none of those cookies: what
  // the filled file itself costs a request, apart from the cookies its host sends.
  std::string other = server.Url("/page");
  other.replace(other.find("127.0.0.1"), 9, "localhost");
  constexpr int kOtherRequests = 300;
  const double wall0 = bench::WallSeconds(), cpu0 = bench::ProcessCpuSeconds();
  for (int k = 0; k < kOtherRequests; ++k)
    if (!Get(other)) state.SkipWithError("a request to the other host failed");
  otherHost = Cost(wall0, cpu0, kOtherRequests);
  state.counters["other_host_cpu_ms"] = otherHost.Cpu;
  net::SetCookieFilePath("");
}
BENCHMARK(BM_RequestAfter100RepliesOf300Cookies)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  std::printf("\nA request's ms with an empty cookie file and after %d replies of %d cookies (to their host,\n"
              "which carries the cookies kept for it, and to another host); the file holds %zu lines\n",
              kReplies, kCookiesAReply, filledLines);
  std::printf("%6s %10s %10s %12s %16s %20s\n", "", "empty", "filled", "other host", "filled / empty",
              "other host / empty");
  if (empty.Wall > 0 && empty.Cpu > 0)
    for (const auto& [what, e, f, o] : {std::tuple{"wall", empty.Wall, filled.Wall, otherHost.Wall},
                                        std::tuple{"CPU", empty.Cpu, filled.Cpu, otherHost.Cpu}})
      std::printf("%6s %10.3f %10.3f %12.3f %16.2f %20.2f\n", what, e, f, o, f / e, o / e);
  std::printf("1 is the goal\n");
  return 0;
}
