// Every test program's main: GoogleTest's, with one rule more. A case that skips
// fails the program unless the repository's list of allowed skips names it with its
// reason: a skip for a missing tool or a helper that failed would otherwise pass
// as green as a case that ran.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "testing/BuildPaths.h"

namespace {

// "Suite.Case reason" a line; "#" begins a comment line. A name without its reason
// is a fault of the list.
bool ReadAllowedSkips(const std::string& path, std::map<std::string, std::string>& allowed) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "The list of allowed skips %s cannot be read\n", path.c_str());
    return false;
  }
  bool whole = true;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    const size_t end = line.find_first_of(" \t", start);
    const size_t reason = end == std::string::npos ? end : line.find_first_not_of(" \t", end);
    if (reason == std::string::npos) {
      std::fprintf(stderr, "%s:%d: %s has no reason\n", path.c_str(), number, line.c_str() + start);
      whole = false;
      continue;
    }
    allowed[line.substr(start, end - start)] = line.substr(reason);
  }
  return whole;
}

class TSkipWatch final : public ::testing::EmptyTestEventListener {
 public:
  explicit TSkipWatch(std::map<std::string, std::string> allowed) : allowed_(std::move(allowed)) {}

  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (!info.result()->Skipped()) return;
    const std::string name = std::string(info.test_suite_name()) + "." + info.name();
    if (allowed_.count(name)) return;
    std::string why;
    for (int k = 0; k < info.result()->total_part_count(); ++k)
      if (info.result()->GetTestPartResult(k).skipped()) why = info.result()->GetTestPartResult(k).message();
    unlisted_.push_back(name + (why.empty() ? "" : ": " + why));
  }

  const std::vector<std::string>& Unlisted() const { return unlisted_; }

 private:
  std::map<std::string, std::string> allowed_;
  std::vector<std::string> unlisted_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  std::map<std::string, std::string> allowed;
  if (!ReadAllowedSkips(standin::BuildPath("VIZU_ALLOWED_SKIPS"), allowed)) return 1;
  auto* watch = new TSkipWatch(std::move(allowed));
  ::testing::UnitTest::GetInstance()->listeners().Append(watch);  // the listeners own it
  const int result = RUN_ALL_TESTS();
  for (const std::string& skipped : watch->Unlisted())
    std::fprintf(stderr, "[ UNLISTED SKIP ] %s\n", skipped.c_str());
  if (!watch->Unlisted().empty()) {
    std::fprintf(stderr, "A case skipped that %s does not allow to: it is a failure\n",
                 standin::BuildPath("VIZU_ALLOWED_SKIPS").c_str());
    return 1;
  }
  return result;
}
