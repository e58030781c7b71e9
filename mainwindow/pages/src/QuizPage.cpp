#include "mainwindow/QuizPage.h"

#include <string_view>
#include <vector>

#include "rtl/Log.h"
#include "rtl/Random.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

constexpr std::string_view kBegin = "<!--question block begin-->";
constexpr std::string_view kEnd = "<!--question block end-->";
constexpr std::string_view kNumber = "<!--bianhao-->";

struct TKind {
  uint8_t Kind;
  int Weight;
  int Keep;
  std::string_view Marker;
};

// In the order the markers are tested; single choice is also the kind of a
// numbering line without any of them.
constexpr TKind kKinds[] = {
    {1, 1, 20, "<!--danxuan-->"}, {2, 4, 5, "<!--tiankong-->"}, {3, 20, 1, "<!--wanxing-->"},
    {4, 5, 4, "<!--yuedu-->"},    {5, 20, 1, "<!--xiezuo-->"},
};

const TKind& KindOfNumberLine(const std::string& line) {
  for (const TKind& k : kKinds)
    if (line.find(k.Marker) != std::string::npos) return k;
  return kKinds[0];
}

const TKind& KindInfo(uint8_t kind) {
  for (const TKind& k : kKinds)
    if (k.Kind == kind) return k;
  return kKinds[0];
}

// Every block marker on a line of its own, with the text around it on lines of their own.
std::vector<std::string> SplitMarkers(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (std::string rest : lines) {
    bool split = false;
    for (;;) {
      const size_t b = rest.find(kBegin), e = rest.find(kEnd);
      if (b == std::string::npos && e == std::string::npos) break;
      const size_t at = b < e ? b : e;
      const std::string_view marker = b < e ? kBegin : kEnd;
      split = true;
      if (at > 0) out.push_back(rest.substr(0, at));
      out.emplace_back(marker);
      rest.erase(0, at + marker.size());
    }
    if (!split || !rest.empty()) out.push_back(rest);
  }
  return out;
}

// Blocks open and close in turn, never one inside another, none left open.
bool BlocksWellFormed(const std::vector<std::string>& lines) {
  bool open = false;
  for (const std::string& line : lines) {
    if (line == kBegin) {
      if (open) return false;
      open = true;
    } else if (line == kEnd) {
      if (!open) return false;
      open = false;
    }
  }
  return !open;
}

// Deletes the block whose begin marker is at `at`, up to and including its end marker.
void DeleteBlock(std::vector<std::string>& lines, size_t at) {
  size_t end = at;
  while (end < lines.size() && lines[end] != kEnd) ++end;
  lines.erase(lines.begin() + static_cast<ptrdiff_t>(at),
              lines.begin() + static_cast<ptrdiff_t>(std::min(end + 1, lines.size())));
}

void NumberQuestions(std::vector<std::string>& lines) {
  int n = 0;
  for (std::string& line : lines) {
    if (line.find(kNumber) == std::string::npos) continue;
    line = rtl::ReplaceAll(line, kNumber, std::to_string(++n) + ".");
  }
}

}  // namespace

void SelectQuizQuestions(rtl::TStringList& Lines) {
  std::vector<std::string> lines = SplitMarkers(Lines.Lines());

  // Every block adds its kind as often as the kind weighs.
  std::vector<uint8_t> kinds;
  int blocks = 0;
  const TKind* current = &kKinds[0];
  for (const std::string& line : lines) {
    if (line.find(kNumber) != std::string::npos) current = &KindOfNumberLine(line);
    if (line == kBegin) ++blocks;
    if (line == kEnd) kinds.insert(kinds.end(), static_cast<size_t>(current->Weight), current->Kind);
  }

  if (blocks > 0 && BlocksWellFormed(lines)) {
    rtl::Randomize();
    const uint8_t chosen = kinds[static_cast<size_t>(rtl::Random(static_cast<int32_t>(kinds.size())))];
    size_t p = 0;
    for (size_t i = 0; i < lines.size();) {
      if (lines[i] != kBegin) {
        ++i;
        continue;
      }
      p += static_cast<size_t>(KindInfo(kinds[p]).Weight);
      if (kinds[p - 1] == chosen) {
        ++i;
        continue;
      }
      DeleteBlock(lines, i);
      --blocks;
    }
    const int keep = KindInfo(chosen).Keep;
    for (size_t i = 0; blocks > keep;) {
      if (i >= lines.size()) i = 0;
      if (lines[i] == kBegin && rtl::Random(10) > 2) {
        DeleteBlock(lines, i);
        --blocks;
      } else {
        ++i;
      }
    }
  } else if (blocks > 0) {
    rtl::Log("quiz page with nested or unpaired question blocks: shown whole");
  }

  NumberQuestions(lines);
  Lines.Clear();
  for (std::string& line : lines) Lines.Add(std::move(line));
}

}  // namespace vizu
