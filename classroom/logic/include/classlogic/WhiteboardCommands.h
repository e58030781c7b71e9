#pragma once
// The vector whiteboard's command stream, without drawing: the 24-byte command
// written as 48 hexadecimal digits, the outgoing text, and the replay of received
// text with the spacing in time the commands had when they were made.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/DateTime.h"

namespace vizu {

constexpr size_t kWhiteboardCommandSize = 24;
constexpr size_t kWhiteboardCommandChars = 2 * kWhiteboardCommandSize;
// A command whose age strays further than this from the learned offset resynchronises.
constexpr double kWhiteboardResyncMs = 100;
// Stamps this close to the offset count as due: the day count's rounding stays far below.
constexpr double kWhiteboardDueSlackMs = 0.01;
// Typed text travels in pieces of at most this many bytes.
constexpr size_t kWhiteboardTextPiece = 3;

enum TWhiteboardOp : int32_t {
  kWbDown = 1, kWbMove = 2, kWbUp = 3, kWbFinish = 4, kWbFillColor = 5, kWbLineColor = 6,
  kWbText = 8, kWbClear = 9, kWbNewLine = 10, kWbTransparent = 11, kWbFontSize = 12,
  kWbFontStyle = 13, kWbTextColor = 14,
};

struct TWhiteboardCommand {
  rtl::TDateTime Time = 0;  // the sender's clock when it was made
  int32_t Tool = 0;
  int32_t Op = 0;
  int32_t A = 0;
  int32_t B = 0;

  // 48 upper-case hexadecimal digits, the bytes little-endian in memory order.
  std::string Hex() const;
  // False when the 48 characters are not all hexadecimal digits.
  static bool FromHex(std::string_view Hex, TWhiteboardCommand& Out);
  bool operator==(const TWhiteboardCommand&) const = default;
};

// Typed text as op-8 arguments: each piece at most three bytes, never splitting a
// double-byte character, its length in the low byte and its bytes above.
std::vector<int32_t> WhiteboardTextArgs(std::string_view Text);
std::string WhiteboardTextOf(int32_t A);

// The board's two texts: what it made and has yet to hand out, and what it received
// and has yet to apply. While received commands wait, nothing local is written, so
// a board never mixes its own actions into a replay.
class TWhiteboardStream {
 public:
  // Appends the command made now, unless received commands are being applied.
  void Append(int32_t Tool, int32_t Op, int32_t A, int32_t B);
  std::string TakeOut();
  const std::string& OutText() const { return out_; }

  // Appends Text (may be empty) and hands Apply every command due now (the clock is
  // read once). True when any was applied.
  bool Receive(std::string_view Text, const std::function<void(const TWhiteboardCommand&)>& Apply);
  const std::string& InText() const { return in_; }
  bool Applying() const { return applying_; }
  // Days: the receiver's clock less the sender's stamps, as last learned.
  rtl::TDateTime ClockOffset() const { return offset_; }

 private:
  std::string out_, in_;
  bool applying_ = false;
  rtl::TDateTime offset_ = 0;
};

}  // namespace vizu
