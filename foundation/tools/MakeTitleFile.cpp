// Writes the program's title file (lib/DefaultTitle.mivo): the splash shown on the
// first start. An 888-byte header, then the splash picture, then the title sound.
// The header holds, as little-endian 32-bit values, the picture's offset (byte 72)
// and size (76) and the sound's offset (80) and size (84); its other bytes are zero.
// The file carries no sound: a title sound under 3000 bytes is not played, and the
// splash closes after its one second (or a click).
//
//   MakeTitleFile <splash picture> <title file>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

void PutI32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: MakeTitleFile <splash picture> <title file>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string picture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) picture.clear();
  if (picture.empty()) {
    std::fprintf(stderr, "MakeTitleFile: cannot read %s\n", argv[1]);
    return 1;
  }
  const uint32_t headerSize = 888;
  std::string file(headerSize, '\0');
  const auto pictureSize = static_cast<uint32_t>(picture.size());
  PutI32(file, 72, headerSize);
  PutI32(file, 76, pictureSize);
  PutI32(file, 80, headerSize + pictureSize);
  PutI32(file, 84, 0);
  file += picture;
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(file.data(), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "MakeTitleFile: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
