/*
 * Overrides settings from a text file of key=value lines, whose name comes from an environment
 * variable. All lines are checked before the first setting is written, so a bad line changes
 * nothing.
 */
#include "foundation/Endpoints.h"

#include <cstdlib>
#include <fstream>
#include <map>

#include "rtl/Strings.h"

namespace vizu {

std::string EndpointsFileName() {
  const char* name = std::getenv("VIZU_ENDPOINTS");
  return name ? name : "";
}

rtl::TReadResult ApplyEndpointsFile(const std::string& FileName, const std::vector<TEndpoint>& Endpoints) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in) return rtl::TReadResult::Failed(rtl::TReadFailure::CannotOpen, "endpoints file " + FileName);
  std::map<std::string, std::string*> known;
  for (const TEndpoint& e : Endpoints) known[e.Key] = e.Value;
  // Keyed by the setting's address: a key given twice keeps its last value.
  std::map<std::string*, std::string> values;
  std::string line;
  int64_t offset = 0;
  while (std::getline(in, line)) {
    const int64_t at = offset;
    // getline drops the newline, hence the 1; failures report the offset where their line starts.
    offset += static_cast<int64_t>(line.size()) + 1;
    const std::string text = rtl::Trim(line);
    if (text.empty() || text[0] == '#') continue;
    // The first equals sign divides the line: a=b=c gives key a and value b=c.
    const size_t eq = text.find('=');
    if (eq == std::string::npos)
      return rtl::TReadResult::Failed(rtl::TReadFailure::BadValue, "endpoints line \"" + text + "\"", at);
    const auto it = known.find(rtl::Trim(text.substr(0, eq)));
    if (it == known.end())
      return rtl::TReadResult::Failed(rtl::TReadFailure::BadValue, "endpoints key \"" + rtl::Trim(text.substr(0, eq)) + "\"", at);
    values[it->second] = rtl::Trim(text.substr(eq + 1));
  }
  for (auto& [setting, value] : values) *setting = value;
  return {};
}

}  // namespace vizu
