// The users panel's display items while 1,000 users join a room one after another:
// after each join the panel rebuilds its items (BuildItems keeps the previous items
// and places each user by binary insertion), beside the same items made afresh and
// put in order by std::sort with the same comparison. Both sides measure and cut
// every caption. CPU milliseconds for the whole join of 1,000; the ratio reads
// "BuildItems / std::sort, lower is better".
// Run: UserItemsBench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "BenchClocks.h"
#include "BenchMain.h"
#include "classlogic/UserInfoList.h"
#include "rtl/Gbk.h"

using namespace vizu;

namespace {

constexpr int kUsers = 1000;
constexpr int kWidth = 120;

int ByteWidth(std::string_view text) { return static_cast<int>(text.size()) * 6; }

// A room's worth of users, joining in a shuffled order: Chinese and Latin names,
// levels of students, teachers and administrators; the own user joins first.
std::vector<TUserRecord> Joiners() {
  std::mt19937 random(31);
  const std::vector<std::string> parts = {rtl::Gbk("张"), rtl::Gbk("王"), rtl::Gbk("李"), rtl::Gbk("小明"),
                                          rtl::Gbk("老师"), "Anna", "Bo", "Chen", "Dee", "Ed"};
  std::vector<TUserRecord> users;
  for (int i = 0; i < kUsers; ++i) {
    TUserRecord u;
    u.UserId = 1000 + i;
    u.Level = static_cast<int32_t>(random() % 10);
    for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n) u.UserName += parts[random() % parts.size()];
    u.MachineId = static_cast<int32_t>(random() % 2);
    users.push_back(u);
  }
  std::shuffle(users.begin() + 1, users.end(), random);
  return users;
}

double buildMs = 0, sortMs = 0;

// CPU milliseconds of one whole join, each joiner added and then Step run with the
// list and the panel's items.
template <class TStep>
double JoinCpuMs(benchmark::State& state, TStep Step) {
  const std::vector<TUserRecord> users = Joiners();
  double cpu = 0;
  for (auto _ : state) {
    TUserInfoList list;
    list.OwnUser = users[0];
    std::vector<TUserInfoItem> items;
    const double c0 = bench::ProcessCpuSeconds();
    for (const TUserRecord& u : users) {
      list.AddOrUpdate(u);
      Step(list, items);
    }
    cpu += bench::ProcessCpuSeconds() - c0;
    benchmark::DoNotOptimize(items.data());
  }
  const double ms = cpu / static_cast<double>(state.iterations()) * 1000;
  state.counters["cpu_ms"] = ms;
  return ms;
}

void BM_BuildItemsWhileJoining(benchmark::State& state) {
  buildMs = JoinCpuMs(state, [](const TUserInfoList& list, std::vector<TUserInfoItem>& items) {
    list.BuildItems(ByteWidth, kWidth, items);
  });
}
BENCHMARK(BM_BuildItemsWhileJoining)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_StdSortWhileJoining(benchmark::State& state) {
  sortMs = JoinCpuMs(state, [](const TUserInfoList& list, std::vector<TUserInfoItem>& items) {
    items.clear();
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.MakeItem(list[i], ByteWidth, kWidth));
    std::sort(items.begin(), items.end(),
              [&list](const TUserInfoItem& a, const TUserInfoItem& b) { return list.CompareItems(b, a) < 0; });
  });
}
BENCHMARK(BM_StdSortWhileJoining)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!bench::RunBenchmarks(argc, argv)) return 1;
  std::printf("\n%d users joining one by one, the items rebuilt after each join; CPU ms for all joins\n", kUsers);
  std::printf("%12s %12s %s\n", "BuildItems", "std::sort", "BuildItems / std::sort, lower is better");
  if (buildMs > 0 && sortMs > 0) std::printf("%12.2f %12.2f %8.3f\n", buildMs, sortMs, buildMs / sortMs);
  return 0;
}
