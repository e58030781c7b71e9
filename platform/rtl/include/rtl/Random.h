#pragma once
// The program's pseudo-random numbers. Tests replace the source to make picks
// repeatable.
#include <cstdint>
#include <functional>

namespace rtl {

// 0 <= result < range (0 when range <= 0).
int32_t Random(int32_t range);
// 0 <= result < 1.
double RandomFloat();
void Randomize();
// The source gives 32 random bits per call; nullptr restores the built-in one.
void SetRandomSource(std::function<uint32_t()> source);

}  // namespace rtl
