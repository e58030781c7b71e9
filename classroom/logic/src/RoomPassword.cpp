/*
 * Reduces a room password to a number by mixing its bytes with a key and adding them up with
 * weights. The one-argument form takes key and filler from the program settings, falling back to
 * the built-in values.
 */
#include "classlogic/RoomPassword.h"

#include <charconv>
#include <string>

#include "foundation/AppGlobals.h"
#include "rtl/Log.h"

namespace vizu {

namespace {

TPasswordBytes SettingOrDefault(const std::string& value, const std::string& builtIn, const char* name) {
  if (const auto bytes = ParsePasswordBytes(value)) return *bytes;
  rtl::LogError(std::string("RoomPasswordCode: the setting ") + name + " is not 16 hex digits; the built-in one is used");
  // The built-in text is dereferenced unchecked, so it must itself be 16 hex digits.
  return *ParsePasswordBytes(builtIn);
}

}  // namespace

std::optional<TPasswordBytes> ParsePasswordBytes(std::string_view Hex) {
  if (Hex.size() != 16) return std::nullopt;
  TPasswordBytes bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char* pair = Hex.data() + 2 * i;
    const auto [end, error] = std::from_chars(pair, pair + 2, bytes[i], 16);
    // The end check catches a pair such as "1g", where parsing stops after one digit without an
    // error.
    if (error != std::errc() || end != pair + 2) return std::nullopt;
  }
  return bytes;
}

int32_t RoomPasswordCode(std::string_view Password, const TPasswordBytes& Key, const TPasswordBytes& Filler) {
  TPasswordBytes buffer = Filler;
  // Bytes beyond the buffer are ignored, and a shorter password leaves the filler in the remaining
  // places.
  for (size_t i = 0; i < buffer.size() && i < Password.size(); ++i) buffer[i] = static_cast<uint8_t>(Password[i]);
  int32_t code = 0;
  // The weights run 7, 12, 17 and so on, so swapping two characters usually changes the sum. A
  // first byte 0x41 with key byte 0x01 adds 64 * 7 = 448.
  for (size_t i = 0; i < buffer.size(); ++i) code += (buffer[i] ^ Key[i]) * (5 * static_cast<int32_t>(i + 1) + 2);
  return code % 65536;
}

int32_t RoomPasswordCode(std::string_view Password) {
  const TProgramState& settings = ProgramState();
  const TProgramState builtIn;
  return RoomPasswordCode(Password, SettingOrDefault(settings.RoomPasswordKey, builtIn.RoomPasswordKey, "RoomPasswordKey"),
                          SettingOrDefault(settings.RoomPasswordFiller, builtIn.RoomPasswordFiller, "RoomPasswordFiller"));
}

}  // namespace vizu
