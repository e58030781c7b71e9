#include "classlogic/HoleList.h"

#include <cstddef>

namespace vizu {

THoleEntry* THoleList::Find(int32_t UserId) {
  for (THoleEntry& e : entries_)
    if (e.UserId == UserId) return &e;
  return nullptr;
}

int THoleList::Add(int32_t UserId) {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].UserId == UserId) return static_cast<int>(i);
  entries_.push_back({UserId, 1, 0});
  return static_cast<int>(entries_.size()) - 1;
}

void THoleList::Remove(int32_t UserId) {
  THoleEntry* e = Find(UserId);
  if (!e) return;
  *e = entries_.back();
  entries_.pop_back();
}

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
