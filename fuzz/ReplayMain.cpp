// The replay of a fuzz target in the sanitized test build, with this main in place of
// libFuzzer's: the target's seeds as its own writer makes them, every file of the
// corpus folders named, then a fixed run of mutations of those inputs from a fixed
// random seed. The checks are the fuzzer's: the target's own (round trips), the
// sanitizers, one allocation past the limit, a resident size past its bound, an input
// that hangs. What stops the run is kept as a file and named.
//
//   fuzz_<name> [-runs=N] [-seed=N] [-timeout=S] [-malloc_limit_mb=N] [-rss_limit_mb=N]
//               -work=FOLDER [CORPUS_FOLDER...]
// -runs counts every input, the seeds and corpus files included (as libFuzzer's does).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "FuzzTarget.h"

// The sanitizers' own interface (GCC's run-time has these, not every header of them).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
void __sanitizer_set_death_callback(void (*callback)(void));
void __sanitizer_print_stack_trace();
}

namespace {

namespace fs = std::filesystem;

struct TOptions {
  long Runs = 3000;
  unsigned long Seed = 1;
  unsigned Timeout = 300;
  size_t MallocLimitMb = 64;
  long RssLimitMb = 2048;
  fs::path Work;
  std::vector<fs::path> Corpora;
};

// The input under way, for the handlers that keep it when the run stops. Written
// before each input, read only from a handler of a dying process.
const std::vector<uint8_t>* gCurrent = nullptr;
char gKeepPath[4096];
volatile sig_atomic_t gRunning = 0;
size_t gMallocLimit = 0;

void Say(const char* text) {
  const ssize_t ignored = write(2, text, std::strlen(text));
  (void)ignored;
}

// Async-signal-safe: writes the input under way to the kept file, once.
void KeepCurrent() {
  static volatile sig_atomic_t kept = 0;
  if (kept || !gCurrent) return;
  kept = 1;
  const int fd = ::open(gKeepPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < gCurrent->size()) {
    const ssize_t n = write(fd, gCurrent->data() + done, gCurrent->size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  Say("input kept: ");
  Say(gKeepPath);
  Say("\n");
}

void OnDeath() { KeepCurrent(); }

void OnSignal(int signal) {
  if (signal == SIGALRM) Say("an input ran past the timeout\n");
  KeepCurrent();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void OnMalloc(const volatile void*, size_t size) {
  if (!gRunning || size <= gMallocLimit) return;
  gRunning = 0;
  char line[128];
  std::snprintf(line, sizeof line, "malloc(%zu) exceeds the limit of %zu bytes\n", size, gMallocLimit);
  Say(line);
  __sanitizer_print_stack_trace();
  KeepCurrent();
  _exit(1);
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every regular file under the folder, in name order (the same order each run).
void AddFolder(const fs::path& folder, std::vector<std::vector<uint8_t>>& inputs) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) inputs.push_back(ReadFile(file));
}

// The bytes an input's integers are often set to: the edges of their types.
const uint64_t kInteresting[] = {0, 1, 2, 0x7f, 0x80, 0xff, 0x100, 0x7fff, 0x8000, 0xffff, 0x10000,
                                 0x7fffffff, 0x80000000, 0xffffffff, 0x100000000, ~0ull >> 1, ~0ull};

// One change of the kinds libFuzzer makes, drawn from the generator.
class TMutator {
 public:
  TMutator(unsigned long seed, size_t maxLen) : Random(seed), MaxLen(maxLen) {}

  std::vector<uint8_t> Mutate(const std::vector<std::vector<uint8_t>>& pool) {
    std::vector<uint8_t> data = pool[Below(pool.size())];
    const size_t steps = 1 + Below(5);
    for (size_t i = 0; i < steps; ++i) Step(data, pool);
    if (data.size() > MaxLen) data.resize(MaxLen);
    return data;
  }

 private:
  size_t Below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(Random); }
  uint8_t Byte() { return static_cast<uint8_t>(Below(256)); }

  void Step(std::vector<uint8_t>& data, const std::vector<std::vector<uint8_t>>& pool) {
    switch (Below(10)) {
      case 0:  // erase a run of bytes
        if (!data.empty()) {
          const size_t at = Below(data.size()), n = 1 + Below(std::min<size_t>(data.size() - at, 64));
          data.erase(data.begin() + at, data.begin() + at + n);
        }
        break;
      case 1:  // insert one byte
        data.insert(data.begin() + Below(data.size() + 1), Byte());
        break;
      case 2:  // insert a run of one byte
        data.insert(data.begin() + Below(data.size() + 1), 3 + Below(128), Below(2) ? Byte() : 0);
        break;
      case 3:  // change a byte
        if (!data.empty()) data[Below(data.size())] = Byte();
        break;
      case 4:  // flip a bit
        if (!data.empty()) data[Below(data.size())] ^= static_cast<uint8_t>(1u << Below(8));
        break;
      case 5:  // shuffle a few bytes
        if (data.size() > 1) {
          const size_t at = Below(data.size()), n = std::min<size_t>(data.size() - at, 1 + Below(8));
          std::shuffle(data.begin() + at, data.begin() + at + n, Random);
        }
        break;
      case 6:  // a decimal number in the text made another
        ChangeDecimal(data);
        break;
      case 7:  // an integer of 1, 2, 4 or 8 bytes set to an edge of its type
        if (!data.empty()) {
          const size_t width = size_t{1} << Below(4);
          const size_t at = Below(data.size());
          uint64_t value = kInteresting[Below(std::size(kInteresting))];
          if (Below(2)) value = __builtin_bswap64(value) >> (64 - 8 * width);
          for (size_t i = 0; i < width && at + i < data.size(); ++i) data[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
        break;
      case 8:  // a part of the input copied over or into another place of it
        if (!data.empty()) {
          const size_t from = Below(data.size()), n = 1 + Below(std::min<size_t>(data.size() - from, 128));
          const std::vector<uint8_t> part(data.begin() + from, data.begin() + from + n);
          const size_t to = Below(data.size() + 1);
          if (Below(2)) {
            data.insert(data.begin() + to, part.begin(), part.end());
          } else {
            for (size_t i = 0; i < n && to + i < data.size(); ++i) data[to + i] = part[i];
          }
        }
        break;
      default: {  // crossed with another input: its head, then the rest of this one
        const auto& other = pool[Below(pool.size())];
        const size_t head = Below(other.size() + 1), tail = Below(data.size() + 1);
        std::vector<uint8_t> crossed(other.begin(), other.begin() + head);
        crossed.insert(crossed.end(), data.begin() + tail, data.end());
        data.swap(crossed);
        break;
      }
    }
  }

  void ChangeDecimal(std::vector<uint8_t>& data) {
    std::vector<size_t> digits;
    for (size_t i = 0; i < data.size(); ++i)
      if (data[i] >= '0' && data[i] <= '9') digits.push_back(i);
    if (digits.empty()) return;
    size_t begin = digits[Below(digits.size())], end = begin + 1;
    while (begin > 0 && data[begin - 1] >= '0' && data[begin - 1] <= '9') --begin;
    while (end < data.size() && data[end] >= '0' && data[end] <= '9') ++end;
    uint64_t value = 0;
    for (size_t i = begin; i < end; ++i) value = value * 10 + (data[i] - '0');
    switch (Below(5)) {
      case 0: ++value; break;
      case 1: --value; break;
      case 2: value /= 2; break;
      case 3: value *= 2; break;
      default: value = Random(); break;
    }
    const std::string text = std::to_string(value);
    data.erase(data.begin() + begin, data.begin() + end);
    data.insert(data.begin() + begin, text.begin(), text.end());
  }

  std::mt19937_64 Random;
  size_t MaxLen;
};

bool ParseOption(const std::string& arg, const char* name, std::string& value) {
  const std::string prefix = std::string("-") + name + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

TOptions ParseOptions(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    if (ParseOption(arg, "runs", value)) {
      options.Runs = std::stol(value);
    } else if (ParseOption(arg, "seed", value)) {
      options.Seed = std::stoul(value);
    } else if (ParseOption(arg, "timeout", value)) {
      options.Timeout = static_cast<unsigned>(std::stoul(value));
    } else if (ParseOption(arg, "malloc_limit_mb", value)) {
      options.MallocLimitMb = std::stoul(value);
    } else if (ParseOption(arg, "rss_limit_mb", value)) {
      options.RssLimitMb = std::stol(value);
    } else if (ParseOption(arg, "work", value)) {
      options.Work = value;
    } else if (!arg.empty() && arg[0] == '-') {
      throw std::runtime_error("unknown option " + arg);
    } else {
      options.Corpora.push_back(arg);
    }
  }
  if (options.Work.empty()) throw std::runtime_error("no -work=FOLDER");
  return options;
}

long ResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  std::vector<std::vector<uint8_t>> inputs;
  try {
    options = ParseOptions(argc, argv);
    fs::remove_all(options.Work);
    const fs::path seeds = options.Work / "seeds";
    fs::create_directories(seeds);
    VizuFuzzWriteSeeds(seeds);
    if (fs::is_empty(seeds)) throw std::runtime_error("no seeds written");
    AddFolder(seeds, inputs);
    for (const auto& corpus : options.Corpora)
      if (fs::is_directory(corpus)) AddFolder(corpus, inputs);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 2;
  }

  std::snprintf(gKeepPath, sizeof gKeepPath, "%s/crash-input", options.Work.c_str());
  gMallocLimit = options.MallocLimitMb << 20;
  // (The run-time takes the pair or neither.)
  if (!__sanitizer_install_malloc_and_free_hooks(OnMalloc, [](const volatile void*) {})) {
    std::fprintf(stderr, "%s: the allocation limit could not be set\n", argv[0]);
    return 2;
  }
  __sanitizer_set_death_callback(OnDeath);
  for (int signal : {SIGABRT, SIGALRM, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::signal(signal, OnSignal);

  // The longest input a mutation makes, as libFuzzer guesses it: the longest given,
  // at least 4 KB and at most 1 MB.
  size_t maxLen = 4096;
  for (const auto& input : inputs) maxLen = std::max(maxLen, input.size());
  maxLen = std::min<size_t>(maxLen, 1 << 20);
  TMutator mutator(options.Seed, maxLen);
  const size_t given = inputs.size();
  long run = 0;
  auto runOne = [&](const std::vector<uint8_t>& input) {
    gCurrent = &input;
    alarm(options.Timeout);
    gRunning = 1;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    gRunning = 0;
    alarm(0);
    if (ResidentMb() > options.RssLimitMb) {
      std::fprintf(stderr, "resident size %ld MB past the limit of %ld MB\n", ResidentMb(), options.RssLimitMb);
      KeepCurrent();
      std::exit(1);
    }
    gCurrent = nullptr;
    ++run;
  };
  for (size_t i = 0; i < given; ++i) runOne(inputs[i]);
  while (run < options.Runs) {
    const std::vector<uint8_t> mutant = mutator.Mutate(inputs);
    runOne(mutant);
  }
  std::fprintf(stderr, "%ld inputs (%zu given, %ld mutations), seed %lu: done\n", run, given,
               run - static_cast<long>(given), options.Seed);
  return 0;
}
