#pragma once
// A baseline JPEG of one grey level, written without an image library: the maker's
// blank page picture (white) and the pictures of test books. Any decoder reads it.
#include <cstdint>
#include <string>

namespace vizu {

std::string MakeSolidJpeg(int width, int height, uint8_t gray);

}  // namespace vizu
