/*
 * Takes the MD5 of bytes held whole in memory.
 */
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace rtl {

// Sixteen raw bytes, not hexadecimal text.
std::array<uint8_t, 16> Md5Digest(std::string_view bytes);

}  // namespace rtl
