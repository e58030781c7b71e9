/*
 * Carries whiteboard commands as hex text of fixed length and paces them on arrival. Append queues
 * local commands until TakeOut hands the text over; Receive collects incoming text and applies the
 * commands whose time has come. While received commands are applied or still waiting, Append does
 * nothing, so they are not sent back.
 */
#include "classlogic/WhiteboardCommands.h"

#include <cmath>
#include <cstring>

#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "rtl/Strings.h"

namespace vizu {

// The layout is fixed: the time at 0, then four 4-byte numbers at 8, 12, 16 and 20. FromHex reads
// the same offsets, so both must change together.
std::string TWhiteboardCommand::Hex() const {
  char b[kWhiteboardCommandSize];
  std::memcpy(b, &Time, 8);
  std::memcpy(b + 8, &Tool, 4);
  std::memcpy(b + 12, &Op, 4);
  std::memcpy(b + 16, &A, 4);
  std::memcpy(b + 20, &B, 4);
  return rtl::HexOf(std::string_view(b, sizeof b));
}

// Text behind the first command is ignored, which lets Receive pass the rest of its buffer. Out
// stays untouched when the result is false.
bool TWhiteboardCommand::FromHex(std::string_view Hex, TWhiteboardCommand& Out) {
  if (Hex.size() < kWhiteboardCommandChars) return false;
  char b[kWhiteboardCommandSize];
  if (HexToBytes(std::string(Hex.substr(0, kWhiteboardCommandChars)), b, sizeof b) != int32_t{sizeof b}) return false;
  std::memcpy(&Out.Time, b, 8);
  std::memcpy(&Out.Tool, b + 8, 4);
  std::memcpy(&Out.Op, b + 12, 4);
  std::memcpy(&Out.A, b + 16, 4);
  std::memcpy(&Out.B, b + 20, 4);
  return true;
}

std::vector<int32_t> WhiteboardTextArgs(std::string_view Text) {
  std::vector<int32_t> args;
  size_t at = 0;
  while (at < Text.size()) {
    size_t n = 0;
    // Whole characters only: a double-byte one that would not fit waits for the next piece.
    while (at + n < Text.size()) {
      const size_t width = rtl::GbkCharLength(Text, at + n);
      if (n + width > kWhiteboardTextPiece) break;
      n += width;
    }
    // The low byte holds the length and the bytes above it the text: "AB" becomes 0x00424102.
    uint32_t a = static_cast<uint32_t>(n);
    for (size_t k = 0; k < n; ++k) a |= static_cast<uint32_t>(static_cast<unsigned char>(Text[at + k])) << (8 * (k + 1));
    args.push_back(static_cast<int32_t>(a));
    at += n;
  }
  return args;
}

std::string WhiteboardTextOf(int32_t A) {
  const uint32_t a = static_cast<uint32_t>(A);
  // The length comes from the other side, so it is bounded by what one number can carry.
  const size_t n = std::min<size_t>(a & 0xFF, kWhiteboardTextPiece);
  std::string text;
  for (size_t k = 0; k < n; ++k) text += static_cast<char>((a >> (8 * (k + 1))) & 0xFF);
  return text;
}

void TWhiteboardStream::Append(int32_t Tool, int32_t Op, int32_t A, int32_t B) {
  if (applying_) return;
  out_ += TWhiteboardCommand{rtl::Now(), Tool, Op, A, B}.Hex();
}

std::string TWhiteboardStream::TakeOut() {
  std::string text;
  text.swap(out_);
  return text;
}

bool TWhiteboardStream::Receive(std::string_view Text, const std::function<void(const TWhiteboardCommand&)>& Apply) {
  in_.append(Text);
  const rtl::TDateTime now = rtl::Now();
  const rtl::TDateTime slack = kWhiteboardResyncMs / rtl::kMsPerDay, due = kWhiteboardDueSlackMs / rtl::kMsPerDay;
  bool applied = false;
  size_t at = 0;
  while (at < in_.size()) {
    applying_ = true;
    if (in_.size() - at < kWhiteboardCommandChars) {  // a broken tail
      at = in_.size();
      break;
    }
    TWhiteboardCommand c;
    const bool valid = TWhiteboardCommand::FromHex(std::string_view(in_).substr(at), c);
    if (valid) {
      // The age contains the difference between the two clocks, so it is judged against offset_,
      // the age learned before. One that is off by more than the slack becomes the new offset, and
      // its command is applied at once.
      const rtl::TDateTime age = now - c.Time;
      // A stamp that is no time at all is applied at once and teaches the offset
      // nothing: left to the comparisons it would hold up the queue behind it.
      if (!std::isfinite(age)) {
      } else if (age > offset_ + slack || age < offset_ - slack) {
        offset_ = age;
      } else if (!(age + due >= offset_)) {
        break;  // not due yet
      }
    }
    // An unreadable command is stepped over too, so it does not block those behind it.
    at += kWhiteboardCommandChars;
    if (valid) {
      Apply(c);
      applied = true;
    }
  }
  in_.erase(0, at);
  // With commands still waiting the flag stays set, and Append stays mute until the queue is
  // empty.
  if (in_.empty()) applying_ = false;
  return applied;
}

}  // namespace vizu
