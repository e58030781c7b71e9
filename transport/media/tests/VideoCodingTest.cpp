/*
 * Sends painted pictures through the compressor and the decompressor, on a clock the tests move by
 * hand. A compressed block starts with six bytes, holding the codec byte, the key flag, then width
 * and height with the low byte first; the decoder gets the LastSize bytes behind them. Other tests
 * cover pacing, refusals and scaling.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "media/VideoCompress.h"
#include "media/VideoDecompress.h"
#include "testing/CapturedLog.h"
#include "testing/ManualServices.h"

using namespace vizu;

namespace {

// A bar that moves with the frame number over a smooth background.
void Paint(TFrameBuffer& f, int w, int h, int n) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows follow each other without padding, three bytes to a pixel.
      uint8_t* p = f.Data + (static_cast<size_t>(y) * w + x) * 3;
      // The bar is 40 pixels wide, moves 4 to the left per frame and wraps: at width 320, frame 1
      // has it at 0 to 35 and 316 to 319.
      const bool bar = ((x + 4 * n) % w) < 40;
      p[0] = bar ? 230 : static_cast<uint8_t>(x * 255 / w);
      p[1] = bar ? 40 : static_cast<uint8_t>(y * 255 / h);
      p[2] = bar ? 40 : 128;
    }
}

TFrameFormat Rgb(int w, int h) {
  TFrameFormat f;
  BuildFrameFormat(0, w, h, f);
  return f;
}

// Looks for the start code 00 00 01 and compares the low five bits of the next byte. Four-byte
// start codes are found too, as they end in the same three bytes.
bool HasNal(const uint8_t* data, int size, int type) {
  // Keeps the type byte inside the data; fewer than four bytes give false.
  for (int i = 0; i + 3 < size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0x1F) == type) return true;
  return false;
}

}  // namespace

TEST(VideoCoding, CameraPicturesThroughH264AndBack) {
  rtl::TManualServices services;
  TVideoCompress comp;
  const TFrameFormat format = Rgb(320, 240);
  TVideoCompressInfo info;
  info.OutWidth = 320;
  info.OutHeight = 240;
  info.KeyInterval = 60;
  info.Fps = 15;
  ASSERT_EQ(comp.Open(format, info, false), 0);
  ASSERT_EQ(comp.Status, 0);
  EXPECT_EQ(comp.Open(format, info, false), 1);
  EXPECT_TRUE(comp.SameSize);
  // 1000 / 15 in whole milliseconds.
  EXPECT_EQ(comp.FrameInterval, 66);

  TFLVVideoDeCompress dec;
  EXPECT_TRUE(dec.Open(0, 320, 240));
  EXPECT_FALSE(dec.Open(0, 320, 240));
  dec.BeginDecompress();

  TFrameBuffer frame;
  frame.Own(320 * 240 * 3);
  std::vector<int> keys;
  for (int n = 0; n <= 125; ++n) {
    Paint(frame, 320, 240, n);
    comp.CompressFrame(&frame, false);
    // One millisecond more than the interval, so no frame is skipped as too early.
    services.Advance(67);
    ASSERT_GT(comp.LastSize, 0) << n;
    const uint8_t* block = comp.OutBlock();
    ASSERT_EQ(block[0], 0x1C);
    ASSERT_EQ(block[2] | block[3] << 8, 320);
    ASSERT_EQ(block[4] | block[5] << 8, 240);
    ASSERT_EQ(block[1], comp.LastKey);
    if (comp.LastKey) {
      keys.push_back(n);
      // Annex B, parameter sets in front of every key frame.
      EXPECT_TRUE(HasNal(block + 6, comp.LastSize, 7) && HasNal(block + 6, comp.LastSize, 8)) << n;
    }
    ASSERT_EQ(dec.Decode(block + 6, comp.LastSize), 0) << n;
    ASSERT_EQ(dec.Picture.Length, 320 * 240 * 3);
    long diff = 0;
    // Coding loses detail, so the mean difference per byte is held under 6 instead of asking for
    // equality.
    for (int i = 0; i < 320 * 240 * 3; ++i) diff += std::abs(dec.Picture.Data[i] - frame.Data[i]);
    EXPECT_LT(diff / (320 * 240 * 3), 6) << n;
  }
  // With a key interval of 60, the 126 frames reach the third key frame.
  EXPECT_EQ(keys, (std::vector<int>{0, 60, 120}));

  // A forced key frame between the scheduled ones.
  comp.CompressFrame(&frame, true);
  EXPECT_EQ(comp.LastKey, 1);
}

TEST(VideoCoding, FramesArePacedToTheFrameRate) {
  rtl::TManualServices services;
  const TFrameFormat format = Rgb(64, 48);
  TFrameBuffer frame;
  frame.Own(64 * 48 * 3);
  struct TCase {
    int fps, interval;
  };
  // No rate falls back to 100 ms, and 150 a second is held at 10 ms where plain division would
  // give 6.
  for (const TCase c : {TCase{0, 100}, TCase{150, 10}, TCase{25, 40}}) {
    TVideoCompress comp;
    TVideoCompressInfo info{kVideoCodecH264, 64, 48, 0, 0, c.fps, 0, 0, ""};
    comp.Open(format, info, false);
    EXPECT_EQ(comp.FrameInterval, c.interval);
    comp.CompressFrame(&frame, false);
    EXPECT_GT(comp.LastSize, 0);
    EXPECT_EQ(comp.LastKey, 1);  // the first frame; no interval: no other key frames
    services.Advance(c.interval - 1);
    comp.CompressFrame(&frame, false);
    EXPECT_EQ(comp.LastSize, 0) << c.fps;  // too early: skipped
    services.Advance(1);
    comp.CompressFrame(&frame, false);
    EXPECT_GT(comp.LastSize, 0) << c.fps;
    EXPECT_EQ(comp.LastKey, 0);
    // Far behind: the schedule starts again from now.
    services.Advance(9 * c.interval);
    comp.CompressFrame(&frame, false);
    // One 40 ms step after a 360 ms gap would leave the schedule 320 ms behind.
    EXPECT_EQ(comp.LastTime, rtl::Now());
  }
}

TEST(VideoCoding, OtherCodecsAndFormatsAreRefused) {
  standin::TCapturedLog log;
  TVideoCompress comp;
  TVideoCompressInfo info{3, 320, 240, 60, 28, 15, 0, 0, ""};
  // Open returns 0 even for a refused codec; Status and IsOpen tell the refusal.
  EXPECT_EQ(comp.Open(Rgb(320, 240), info, false), 0);
  EXPECT_EQ(comp.Status, 2);
  EXPECT_FALSE(comp.IsOpen());
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_TRUE(log.Lines().back().ends_with(" Err"));

  TFLVVideoDeCompress dec;
  EXPECT_TRUE(dec.Open(kVideoKindRelayed, 320, 240));
  EXPECT_FALSE(dec.Open(kVideoKindRelayed, 320, 240));
  dec.BeginDecompress();
  std::vector<uint8_t> big(static_cast<size_t>(dec.InCapacity) + 1, 0);
  // An arbitrary mark, to show that an oversized input leaves Status alone and comes back as its
  // full length.
  dec.Status = 7;
  EXPECT_EQ(dec.Decode(big.data(), dec.InCapacity + 1), dec.InCapacity + 1);
  EXPECT_EQ(dec.Status, 7);
}

TEST(VideoCoding, LargerPicturesAreAveragedDownBeforeCoding) {
  rtl::TManualServices services;
  TVideoCompress comp;
  TVideoCompressInfo info{kVideoCodecH264, 160, 120, 60, 20, 15, 0, 0, ""};
  comp.Open(Rgb(320, 240), info, false);
  EXPECT_FALSE(comp.SameSize);
  TFrameBuffer frame;
  frame.Own(320 * 240 * 3);
  Paint(frame, 320, 240, 0);
  comp.CompressFrame(&frame, false);
  TFLVVideoDeCompress dec;
  dec.Open(0, 160, 120);
  dec.BeginDecompress();
  ASSERT_EQ(dec.Decode(comp.OutBlock() + 6, comp.LastSize), 0);
  long diff = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x)
      for (int c = 0; c < 3; ++c) {
        // The top left of a 2 x 2 window: 3 bytes on is the next pixel, 960 the next row. Output
        // pixel (1, 1) averages columns and rows 2 and 3.
        const uint8_t* s = frame.Data + (static_cast<size_t>(2 * y) * 320 + 2 * x) * 3 + c;
        const int avg = (s[0] + s[3] + s[960] + s[963]) / 4;
        diff += std::abs(dec.Picture.Data[(y * 160 + x) * 3 + c] - avg);
      }
  EXPECT_LT(diff / (160 * 120 * 3), 6);
}
