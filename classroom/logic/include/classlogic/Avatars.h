#pragma once
// The stock avatars: 160 pictures in two series of 80 ("m" and "w"), each in four
// groups of 20 ("l", "q", "s", "z"), plus the default at index 0. The server names
// a user's choice by a four-character code; its index is that of the picture whose
// file name is the code followed by ".bmp".
#include <cstdint>
#include <string>

namespace vizu {

constexpr int32_t kAvatarCount = 161;

// Code: four ASCII characters, the first in the lowest byte (series, group, two
// digits), either case. Unknown letters count 0, so any code gives an index; one
// past the pictures is left for the drawing code to ignore.
int32_t AvatarIndex(int32_t Code);
// The picture's file name under lib/UserIcons: 0 is "01.bmp", 1 "ml01.bmp", 160 "wz20.bmp";
// empty past the pictures.
std::string AvatarFileName(int32_t Index);
// The four characters as a code, for tests and stand-ins that make user records.
int32_t AvatarCode(const char (&Text)[5]);

}  // namespace vizu
