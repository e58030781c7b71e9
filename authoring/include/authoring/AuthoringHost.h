#pragma once
// What authoring asks of the main window, and only through this: the main window
// installs its implementation at start (rtl::TInstalled); tests install a fake.
// Without one, requests are logged and dropped.
#include <functional>
#include <string>

#include "rtl/Installed.h"

namespace vizu {

class IAuthoringHost {
 public:
  virtual ~IAuthoringHost() = default;
  // The maker's event: kind 1 opens the produced book file `text` as a lesson,
  // kinds 13 to 20 show tutorial hint `kind`.
  virtual void MakerNotify(int kind, const std::string& text);
  // A progress or error line for staff, in the main window's memo.
  virtual void AddMemoLine(const std::string& line);
  // The maker's publish button: the window wraps `publish` (the maker's own
  // publishing) to show the published courseware; without a window it just runs.
  virtual void MakerPublishClick(const std::function<void()>& publish);
  static IAuthoringHost& Default();
};

inline IAuthoringHost& AuthoringHost() { return rtl::TInstalled<IAuthoringHost>::Get(); }

}  // namespace vizu
