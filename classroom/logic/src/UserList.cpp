/*
 * Keeps user ids and their flags in two parallel fixed arrays, of which the first Count rows are
 * in use. Lookups scan those rows, and a removal fills the gap with the last row, so the order of
 * users is not kept.
 */
#include "classlogic/UserList.h"

namespace vizu {

// Counts positions from 1 so that 0 can mean not found; callers subtract 1 to reach the arrays.
int TUserList::IndexOf(int32_t UserId) const {
  for (int i = 0; i < Count; ++i)
    if (Ids[i] == UserId) return i + 1;
  return 0;
}

bool TUserList::Add(int32_t UserId) {
  if (Count >= kMaxUsers || Contains(UserId)) return false;
  Ids[Count] = UserId;
  Flags[Count] = {true, false, true, true, true, true, false};
  ++Count;
  return true;
}

bool TUserList::Remove(int32_t UserId) {
  const int at = IndexOf(UserId);
  if (at == 0) return false;
  // Flag 7 of the freed row stays: only flags 1 to 6 move with the last user.
  Ids[at - 1] = Ids[Count - 1];
  for (int f = 0; f < kFlags - 1; ++f) Flags[at - 1][f] = Flags[Count - 1][f];
  --Count;
  return true;
}

bool TUserList::GetFlag(int32_t UserId, int Index) const {
  const int at = IndexOf(UserId);
  if (at == 0 || Index < 1 || Index > kFlags) return false;
  return Flags[at - 1][Index - 1];
}

void TUserList::SetFlag(int32_t UserId, int Index, bool Value) {
  const int at = IndexOf(UserId);
  if (at == 0 || Index < 1 || Index > kFlags) return;
  Flags[at - 1][Index - 1] = Value;
}

}  // namespace vizu
