/*
 * Gives the fallback behaviour of an authoring host: notifications and memo lines only reach the
 * log, and a publish click runs its callback at once.
 */
#include "authoring/AuthoringHost.h"

#include "rtl/Log.h"

namespace vizu {

void IAuthoringHost::MakerNotify(int kind, const std::string& text) {
  rtl::Log("Maker notify " + std::to_string(kind) + " " + text + " skipped");
}

void IAuthoringHost::AddMemoLine(const std::string& line) { rtl::Log(line); }

void IAuthoringHost::MakerPublishClick(const std::function<void()>& publish) { publish(); }

IAuthoringHost& IAuthoringHost::Default() {
  static IAuthoringHost host;
  return host;
}

}  // namespace vizu
