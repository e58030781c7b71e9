/*
 * Keeps one entry per user in a packed array, with a map from user id to array position, and
 * decides how to answer probes. Find, Add and Remove keep the two in step.
 */
#include "classlogic/HoleList.h"

#include <cstddef>

namespace vizu {

THoleEntry* THoleList::Find(int32_t UserId) {
  const auto it = index_.find(UserId);
  return it == index_.end() ? nullptr : &entries_[it->second];
}

int THoleList::Add(int32_t UserId) {
  const auto [it, added] = index_.try_emplace(UserId, entries_.size());
  if (added) entries_.push_back({UserId, 1, 0});
  return static_cast<int>(it->second);
}

void THoleList::Remove(int32_t UserId) {
  const auto it = index_.find(UserId);
  if (it == index_.end()) return;
  const std::size_t at = it->second;
  index_.erase(it);
  // The last entry fills the gap and its map position is rewritten, so positions and pointers
  // obtained earlier may now mean another user.
  if (at + 1 != entries_.size()) {
    entries_[at] = entries_.back();
    index_[entries_[at].UserId] = at;
  }
  entries_.pop_back();
}

// A port learned by ProbeReceived wins over the caller's. Asking also adds an unknown user.
int32_t THoleList::ProbePort(int32_t UserId, int32_t Port) {
  const THoleEntry& e = entries_[Add(UserId)];
  return e.Port > 0 ? e.Port : Port;
}

int32_t THoleList::ProbeReceived(int32_t Type, int32_t UserId, int32_t SourcePort) {
  switch (Type) {
    case kProbeWithRecord:
      return kProbeAnswer;
    case kProbeAnswer:
    case kProbeAck: {
      // At the limit a new user is turned away, while a known one is still updated.
      if (!Find(UserId) && Count() >= kMaxEntries) return 0;
      THoleEntry& e = entries_[Add(UserId)];
      e.State = 0;
      e.Port = SourcePort;
      return Type == kProbeAnswer ? kProbeAck : 0;
    }
    default:
      return 0;
  }
}

}  // namespace vizu
