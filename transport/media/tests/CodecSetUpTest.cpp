/*
 * Checks that option text is split into key and value pairs one call at a time, and that codec
 * set-up finds its codecs, resets the voice format and yields usable frame headers.
 */
#include <gtest/gtest.h>

#include "media/CodecSetUp.h"
#include "testing/CapturedLog.h"
#include "transport/AudioSettings.h"

using namespace vizu;

TEST(ParseOption, TakesItemsOffInTurnAndAStrayCommaJoinsTheNextKey) {
  struct TCase {
    std::string text;
    std::vector<std::pair<std::string, std::string>> items;
  };
  const TCase cases[] = {
      {"b=64000, g=30", {{"b", "64000"}, {"g", "30"}}},
      {"a=1,,b=2", {{"a", "1"}, {",b", "2"}}},
      {" k = v ", {{"k", "v"}}},
      {"no options here", {}},
  };
  for (const TCase& c : cases) {
    // The "old" values are markers that show whether a call wrote to its outputs.
    std::string text = c.text, key = "old", value = "old";
    for (const auto& [k, v] : c.items) {
      ASSERT_TRUE(ParseOption(text, key, value)) << c.text;
      EXPECT_EQ(key, k);
      EXPECT_EQ(value, v);
    }
    // Each successful call shortens the text, so this is what remains once no pair is left; a
    // failing call must not consume it.
    const std::string rest = text;
    EXPECT_FALSE(ParseOption(text, key, value)) << c.text;
    EXPECT_EQ(text, rest);
    if (c.items.empty()) {
      EXPECT_EQ(key, "old");
    }
  }
}

TEST(CodecSetUp, FindsTheCodecsItUsesAndBuildsFrameFormats) {
  standin::TCapturedLog log;
  // A rate other than the expected 22050 proves that CodecSetUp itself writes the format.
  AudioSettings().VoiceFormat.nSamplesPerSec = 8000;
  const TMediaCodecs& c = CodecSetUp();
  // The packages the build depends on carry every one of them.
  EXPECT_TRUE(c.Mp3Encoder && c.AacEncoder && c.AacDecoder && c.H264Encoder && c.H264Decoder && c.Wmv3Decoder);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(AudioSettings().VoiceFormat, audio::MakePcmFormat(22050, 1, 16));
  EXPECT_EQ(c.X264.KeyInt, 60);
  EXPECT_EQ(c.X264.Qp, 28);
  EXPECT_EQ(c.X264.Preset, "fast");
  EXPECT_EQ(c.X264.Tune(), "zerolatency,fastdecode");

  // The bytes spell "H264" from the lowest up.
  EXPECT_EQ(H264FourCC, 0x34363248);
  TFrameFormat f;
  TBitmapInfoHeader* h = BuildFrameFormat(0, 320, 240, f);
  EXPECT_EQ(f.size, 40);
  // 320 * 240 pixels * 3 bytes = 230400.
  EXPECT_EQ(h->biSizeImage, 230400u);
  EXPECT_EQ(h->biBitCount, 24);
  EXPECT_EQ(h->biPlanes, 1);
}
