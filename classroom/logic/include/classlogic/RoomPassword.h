#pragma once
// A classroom password never travels: the room record carries a 16-bit code made
// from its first 8 bytes, which the classroom servers compare with their own.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vizu {

using TPasswordBytes = std::array<uint8_t, 8>;

// The password's first 8 bytes laid over Filler, each combined with the key byte at
// its place, summed with the weights 5i + 2 (i = 1 .. 8); at most 49,980.
int32_t RoomPasswordCode(std::string_view Password, const TPasswordBytes& Key, const TPasswordBytes& Filler);
// The same with the deployment's key and filler (the program state's settings); a
// setting that is not 16 hex digits is logged and its built-in default used.
int32_t RoomPasswordCode(std::string_view Password);

// 16 hex digits as 8 bytes.
std::optional<TPasswordBytes> ParsePasswordBytes(std::string_view Hex);

}  // namespace vizu
