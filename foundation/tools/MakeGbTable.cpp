// Writes the GB table file (lib/GBCharSet.mivo) from the system's GBK converter:
// 65536 bytes, unit i the little-endian UTF-16 of GB code 0x8000 + i, 0 where GBK
// defines no character.
#include <cstdio>
#include <fstream>
#include <string>

#include "foundation/GbCharSet.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeGbTable <output file>\n");
    return 2;
  }
  std::string bytes;
  for (char16_t unit : vizu::MakeGbCharSetTable()) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "MakeGbTable: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
