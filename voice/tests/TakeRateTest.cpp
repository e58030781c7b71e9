#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "voice/TakeRate.h"

using vizu::TTakeRate;

namespace {

std::string Ramp(size_t samples, int16_t from) {
  std::vector<int16_t> v(samples);
  for (size_t k = 0; k < samples; ++k) v[k] = static_cast<int16_t>(from + static_cast<int16_t>(k % 1000));
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 2);
}
int16_t SampleAt(const std::string& bytes, size_t k) {
  int16_t s;
  std::memcpy(&s, bytes.data() + 2 * k, 2);
  return s;
}

TEST(TakeRate, TwiceTheRateDoublesEachPieceSevenSamplesBehind) {
  TTakeRate rate(22050, 44100);
  const std::string first = Ramp(2048, 100), second = Ramp(2048, 3000);
  const std::string out1 = rate.Piece(first.data(), 4096);
  ASSERT_EQ(out1.size(), 8192u);
  for (size_t k = 0; k < 7; ++k) EXPECT_EQ(SampleAt(out1, 2 * k), 0) << k;
  EXPECT_EQ(SampleAt(out1, 14), SampleAt(first, 0));
  // The next piece goes on from the last seven samples of this one.
  const std::string out2 = rate.Piece(second.data(), 4096);
  ASSERT_EQ(out2.size(), 8192u);
  for (size_t k = 0; k < 7; ++k) EXPECT_EQ(SampleAt(out2, 2 * k), SampleAt(first, 2041 + k)) << k;
  EXPECT_EQ(rate.Finish(), "");
}

// The book's rate over the recorder's, divided to a whole number, is 2 for 44100
// over 16000 too: the take must still come out at the book's speed.
TEST(TakeRate, OtherRatesComeOutAtTheBooksSpeed) {
  struct Case {
    uint32_t from, to;
  } cases[] = {{16000, 44100}, {11025, 44100}, {44100, 22050}, {22050, 22050}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    TTakeRate rate(c.from, c.to);
    const std::string take = Ramp(c.from, 0);  // one second
    std::string out;
    for (size_t at = 0; at < take.size(); at += 4096) {
      const size_t piece = std::min<size_t>(4096, take.size() - at);
      out += rate.Piece(take.data() + at, static_cast<int32_t>(piece));
    }
    out += rate.Finish();
    EXPECT_NEAR(static_cast<double>(out.size() / 2), c.to, 2.0);
    if (c.from == c.to) {
      EXPECT_EQ(out, take);
    }
  }
}

}  // namespace
