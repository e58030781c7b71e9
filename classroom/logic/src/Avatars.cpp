/*
 * Turns four-character avatar codes into picture indexes, and indexes into bitmap file names. A
 * code holds its first character in the low byte, as AvatarCode packs it and CodeChar takes it
 * apart. A series spans 80 pictures in four groups of 20: WQ05 gives 80 + 20 + 5 = 105, and 105
 * names wq05.bmp.
 */
#include "classlogic/Avatars.h"

#include <cstdio>

namespace vizu {

namespace {

char CodeChar(int32_t Code, int Place) { return static_cast<char>((static_cast<uint32_t>(Code) >> (8 * Place)) & 0xFF); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t AvatarIndex(int32_t Code) {
  int32_t index = 0;
  const char series = CodeChar(Code, 0);
  if (series == 'W' || series == 'w') index += 80;
  switch (CodeChar(Code, 1)) {
    case 'Q':
    case 'q':
      index += 20;
      break;
    case 'S':
    case 's':
      index += 40;
      break;
    case 'Z':
    case 'z':
      index += 60;
      break;
    default:
      break;
  }
  const char tens = CodeChar(Code, 2), ones = CodeChar(Code, 3);
  if (IsDigit(tens) && IsDigit(ones)) index += (tens - '0') * 10 + (ones - '0');
  return index;
}

std::string AvatarFileName(int32_t Index) {
  if (Index == 0) return "01.bmp";
  if (Index < 0 || Index >= kAvatarCount) return {};
  // Index 0 has its own name, so groups run from 1: 20 is ml20, 21 is mq01.
  const int32_t n = Index - 1;
  static const char kGroups[] = {'l', 'q', 's', 'z'};
  char name[16];
  std::snprintf(name, sizeof name, "%c%c%02d.bmp", n / 80 == 0 ? 'm' : 'w', kGroups[(n % 80) / 20], n % 20 + 1);
  return name;
}

int32_t AvatarCode(const char (&Text)[5]) {
  uint32_t code = 0;
  for (int i = 3; i >= 0; --i) code = (code << 8) | static_cast<unsigned char>(Text[i]);
  return static_cast<int32_t>(code);
}

}  // namespace vizu
