#pragma once
// The program's pseudo-random numbers. Tests install their own source
// (TInstalled<IRandomSource>) to make picks repeatable.
#include <cstdint>

namespace rtl {

// 0 <= result < range (0 when range <= 0).
int32_t Random(int32_t range);
// 0 <= result < 1.
double RandomFloat();
// Seeds the built-in source.
void Randomize();

// Gives 32 random bits per call.
class IRandomSource {
 public:
  virtual ~IRandomSource() = default;
  virtual uint32_t Next32() = 0;
  static IRandomSource& Default();  // the built-in generator, safe from any thread
};

}  // namespace rtl
