#pragma once
// A sentence's operation on the lesson page: the first 36 bytes of its extra record
// (SEEN chunk of the lesson extras), numbered like the sentences. The page view, the
// operation panel and the homework sheet read and write these fields:
//   0 section (int16)   the section the sentence belongs to; 0 none
//   2 target (int16)    the section an operation shows or folds
//   4 type (int32)      0 play the sentence, 1..8 the page's operations
//  16 first (int16), 18 count (int16)   the items or sentences it works on
//  20 hidden (byte)    0 shown
//  21 colour (int32)   the colour of the sentence's text
//  25 picture (int32)  the sentence picture shown instead while the operation is on
//  30 state (int32)    bit 0 "on", bit 1 "show the Chinese text"
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "book/LessonExtras.h"
#include "book/LessonState.h"

namespace vizu {

// A copy of the fields, not a view: callers keep it while they write other operations,
// and a small lesson's table moves to pages of its own when a slot beyond it is written.
struct TOperationRecord {
  static constexpr size_t kBytes = 36;
  explicit TOperationRecord(const uint8_t* bytes) { std::memcpy(Bytes.data(), bytes, kBytes); }
  std::array<uint8_t, kBytes> Bytes;
  int16_t Section() const { return PeekI16(Bytes.data(), 0); }
  int16_t Target() const { return PeekI16(Bytes.data(), 2); }
  int32_t Type() const { return PeekI32(Bytes.data(), 4); }
  int16_t First() const { return PeekI16(Bytes.data(), 16); }
  int16_t Count() const { return PeekI16(Bytes.data(), 18); }
  bool Hidden() const { return Bytes[20] != 0; }
  int32_t Color() const { return PeekI32(Bytes.data(), 21); }
  int32_t AlternatePicture() const { return PeekI32(Bytes.data(), 25); }
  int32_t State() const { return PeekI32(Bytes.data(), 30); }
  bool ShowsChinese() const { return (State() & 2) != 0; }
};

// Operation n from 1; n outside the table reads as the all-zero default. A look stores
// no slot, so one past a small lesson's operations leaves them where they are.
inline TOperationRecord OperationOf(int32_t n) {
  static const TSentenceExtra kNone{};
  if (n < 1 || n > kLessonTableSlots) return TOperationRecord{kNone.Bytes.data()};
  return TOperationRecord{std::as_const(LessonState().SentenceExtras.Records)[static_cast<size_t>(n - 1)].Bytes.data()};
}

}  // namespace vizu
