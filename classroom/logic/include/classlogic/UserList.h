#pragma once
// Up to ten users, each with seven flags: one direction of video conversations.
#include <array>
#include <cstdint>

namespace vizu {

class TUserList {
 public:
  static constexpr int kMaxUsers = 10;
  static constexpr int kFlags = 7;

  // False when full or already there; a new row's flags read 1,0,1,1,1,1,0.
  bool Add(int32_t UserId);
  // The last user's id and flags 1 to 6 take the removed place.
  bool Remove(int32_t UserId);
  bool Contains(int32_t UserId) const { return IndexOf(UserId) > 0; }
  // 1..Count, or 0 when absent.
  int IndexOf(int32_t UserId) const;
  // Flags are numbered 1 to 7; false for a user not here.
  bool GetFlag(int32_t UserId, int Index) const;
  void SetFlag(int32_t UserId, int Index, bool Value);
  // The id at position 1..Count.
  int32_t IdAt(int Position) const { return Ids[Position - 1]; }

  int32_t Count = 0;
  std::array<int32_t, kMaxUsers> Ids{};
  std::array<std::array<bool, kFlags>, kMaxUsers> Flags{};
};

}  // namespace vizu
