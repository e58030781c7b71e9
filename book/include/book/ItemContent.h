#pragma once
// Where the item pane's content rules differ from the e-book pane's, whose content
// code it runs: an item file carries its kind in bytes 0-3, a picture stored without
// bytes shows blank, and a lesson's study data starts fresh in memory. The program
// and the e-book panes have the default (no item); an item pane owns its own.
#include <cstdint>

#include "rtl/Installed.h"

namespace vizu {

struct TItemContentState {
  static TItemContentState& Default();
  void Reset() { *this = TItemContentState{}; }

  bool ItemPane = false;
  // The int32 in bytes 0-3 of the book file whose lesson was loaded last.
  int32_t ItemType = 0;
};

inline TItemContentState& ItemContentState() { return rtl::TInstalled<TItemContentState>::Get(); }

// The item pane's form of reading a lesson's study data: the open lesson starts
// unstudied, in memory only (no file is read or written): its sentence entries and,
// with an exercise block, its answer results cleared, its study block that of a fresh
// lesson. False without an open lesson or when it has more sentences than the
// entries hold.
bool ResetLessonStudy();

}  // namespace vizu
