#pragma once
// The title bar's title as a plain rule: what it shows for the page in front, the
// edition and the classroom, and the latency text beside it.
#include <cstdint>
#include <string>

namespace vizu {

// Everything the title bar's title depends on. Texts are GBK; the page titles are
// the browsers' titles as they come ("mivo" and the page's own title).
struct TTitleInputs {
  std::string UiTitle;  // UI text 2
  int32_t ClientStyle = 0;
  std::string EditionCode;  // "Tessel", "Tarnel" or empty
  std::string CourseTitle;
  std::string HomePageTitle;
  std::string SchoolTitle;
  int NavigationState = 0;
  std::string BookPageTitle, ClassPageTitle, HelpPageTitle, PartnerPageTitle;
  std::string ListName;        // the current book list's first name
  std::string HomeworkTitle;   // while a homework set is open
  std::string RoomName, RoomId;
  int32_t Latency = 0;
  int32_t ReconnectFrame = 0;
  std::string ReconnectText;  // UI text 68
  bool OfflineMode = false;
  std::string CacheProgressText;
};

struct TTitle {
  std::string Text;
  bool Reconnecting = false;  // the label goes to left 150 and nothing else is laid out
};

// The classroom's latency as the title bar shows it: slow above 500 ms, lost below
// -1000 ms, otherwise eight blanks.
std::string LatencyText(int32_t latencyMs);
TTitle NavigationTitle(const TTitleInputs& in);
// What the title label shows when the title is too wide: the text before the last
// "_"; without "_" the label keeps what it shows (current).
std::string FitTitle(const std::string& title, bool fits, const std::string& current);

}  // namespace vizu
