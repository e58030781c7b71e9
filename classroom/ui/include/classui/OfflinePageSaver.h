#pragma once
// The page saver of offline class disks with the program's own parts: the hidden
// browser writes each page's archive and the learner's browser shows a page whose
// audio must be saved by hand.
#include <string>

#include "classlogic/OfflinePages.h"

namespace vizu {

// The product's hosts as the program's services name them.
TOfflineSites ProductOfflineSites();
// Saves Url and what it needs into Folder (ending with "/"); false while a save runs.
bool SavePagesOffline(const std::string& Url, const std::string& Folder);

}  // namespace vizu
