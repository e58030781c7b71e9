#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/Mp3Decoder.h"
#include "media/AudioComp.h"
#include "testing/CapturedLog.h"
#include "testing/ManualServices.h"

using namespace vizu;

namespace {

std::vector<int16_t> Tone(size_t samples, double hz, int rate = 22050, double amplitude = 12000) {
  std::vector<int16_t> s(samples);
  for (size_t i = 0; i < samples; ++i) s[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * i / rate));
  return s;
}

void Feed(TAudioCompClass& comp, std::vector<int16_t> block) {
  audio::TWaveHdr h;
  h.lpData = reinterpret_cast<char*>(block.data());
  h.dwBufferLength = static_cast<uint32_t>(block.size() * 2);
  comp.AddPCM(h);
}

std::string TakeOutput(TAudioCompClass& comp) {
  std::string out;
  for (int i = 0; i <= comp.OutIndex; ++i)
    out.append(reinterpret_cast<const char*>(comp.Items[i].Data.data()), comp.Items[i].Used);
  comp.ClearOutput();
  return out;
}

int UpwardCrossings(const std::string& pcm, size_t from, size_t to) {
  const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
  int n = 0;
  for (size_t i = from + 1; i < to; ++i) n += s[i - 1] <= 0 && s[i] > 0;
  return n;
}

}  // namespace

TEST(ResamplePCM16, QuarterRatiosHalveCopyOrInterpolate) {
  std::vector<int16_t> src(2048, 100);
  src[0] = -32768;
  struct TCase {
    int32_t ratio4;
    int32_t bytes;
    int16_t first;
  };
  for (const TCase c : {TCase{1, 1024, -32767}, TCase{2, 2048, -32767}, TCase{4, 4096, -32768}, TCase{8, 8192, -16384},
                        TCase{5, 0, 0}}) {
    std::vector<int16_t> dest(8192, 7);
    int16_t last = 0;
    EXPECT_EQ(ResamplePCM16(src.data(), 4096, dest.data(), last, c.ratio4, 0, 16384), c.bytes) << c.ratio4;
    if (c.bytes > 0) {
      EXPECT_EQ(dest[0], c.first) << c.ratio4;
    }
    EXPECT_EQ(dest[c.bytes / 2], 7) << "wrote past its count at " << c.ratio4;
  }
  // Never past DestSize: 8192 bytes would come, 100 fit.
  std::vector<int16_t> dest(8192, 7);
  int16_t last = 0;
  EXPECT_EQ(ResamplePCM16(src.data(), 4096, dest.data(), last, 8, 16284, 16384), 100);
}

TEST(AudioComp, Mp3FramesAreCutFromTheBlocksAndTheOutputArrayFillsUp) {
  standin::TCapturedLog log;
  rtl::TManualServices services;
  TAudioCompClass comp;
  EXPECT_FALSE(comp.OpenStream({1, 22050, 1152, kCodecIdMp3, 32000}));
  EXPECT_TRUE(comp.OpenStream({1, 22050, 1152, kCodecIdMp3, 32000}));
  EXPECT_EQ(comp.Ratio4, 4);
  EXPECT_EQ(comp.FrameDurationUs, 52244);
  Feed(comp, Tone(2048, 440));
  EXPECT_EQ(comp.InputFill, 896 * 2);  // one frame taken, the rest waits
  EXPECT_GT(comp.Level.Peak, 20000);

  TAudioCompClass big;
  big.OpenStream({1, 22050, 2048, kCodecIdMp3, 32000});
  ASSERT_EQ(big.Items.size(), 6u);
  int stored = 0;
  while (big.OutIndex < 5) {
    ASSERT_LT(++stored, 20);
    Feed(big, Tone(2048, 440));
  }
  EXPECT_EQ(std::count(log.Lines().begin(), log.Lines().end(), "CompDataBuffer full Err"), 0);
  Feed(big, Tone(2048, 440));
  EXPECT_EQ(big.OutIndex, 5);
  EXPECT_NE(big.ErrorText.find(",CompDataBuffer full"), std::string::npos);
  big.ClearOutput();
  Feed(big, Tone(2048, 440));
  EXPECT_EQ(big.OutIndex, 0);
}

// The room's voice at 8 kbit/s: the encoder's bit reservoir held each chunk's frames
// back until two more chunks had come, 372 ms of delay on every word.
TEST(AudioComp, EachChunkLeavesWithTheBlockThatCompletesIt) {
  rtl::TManualServices services;
  TAudioCompClass comp;
  comp.OpenStream({1, 11025, 2048, kCodecIdMp3, 8000});
  audio::TMp3Decoder decoder;
  const std::vector<int16_t> voice = Tone(2048 * 44, 300);  // 4 s
  size_t decoded = 0, fed = 0;
  for (size_t at = 0; at < voice.size(); at += 2048) {
    Feed(comp, std::vector<int16_t>(voice.begin() + at, voice.begin() + at + 2048));
    fed += 1024;  // at the stream's 11025 Hz
    const std::string mp3 = TakeOutput(comp);
    decoded += decoder.Feed(mp3.data(), mp3.size()).size() / 2;
    // Only the codec's own look-ahead and the part of a chunk not yet complete wait.
    EXPECT_LT(static_cast<int64_t>(fed) - static_cast<int64_t>(decoded), comp.FrameSamples + 1024) << "after " << fed;
  }
}

// 48000 Hz went through the 44100 Hz path and played too fast; 32000 Hz wrote nothing.
TEST(AudioComp, StreamRatesOutsideTheQuarterRatiosAreResampled) {
  rtl::TManualServices services;
  for (int32_t rate : {48000, 32000, 44100, 11025}) {
    TAudioCompClass comp;
    comp.OpenStream({1, rate, 1152, kCodecIdMp3, 64000});
    std::string mp3;
    const std::vector<int16_t> tone = Tone(22050, 1000);
    for (size_t at = 0; at < tone.size(); at += 2048) {
      Feed(comp, std::vector<int16_t>(tone.begin() + at, tone.begin() + std::min(tone.size(), at + 2048)));
      mp3 += TakeOutput(comp);
    }
    audio::TMp3Decoder decoder;
    std::string pcm = decoder.Feed(mp3.data(), mp3.size());
    pcm += decoder.Finish();
    ASSERT_EQ(decoder.Format().nSamplesPerSec, static_cast<uint32_t>(rate));
    const size_t samples = pcm.size() / 2;
    // One second of voice, less what the encoder still holds and its last frame.
    EXPECT_GT(samples, rate - 5 * 1152) << rate;
    EXPECT_LT(samples, rate * 1.02) << rate;
    // The tone keeps its pitch: 1000 crossings a second, counted over the middle.
    const double hz = UpwardCrossings(pcm, samples / 4, samples * 3 / 4) / (samples / 2.0 / rate);
    EXPECT_NEAR(hz, 1000, 20) << rate;
  }
}

// A second compressor once found the shared encoder open with frame size 0 and looped
// on the capture thread; destroying any compressor closed the encoder of all.
TEST(AudioComp, EveryCompressorHasItsOwnEncoder) {
  rtl::TManualServices services;
  auto first = std::make_unique<TAudioCompClass>();
  TAudioCompClass second;
  EXPECT_FALSE(first->OpenStream({1, 22050, 1024, 0x15002, 32000}));
  EXPECT_FALSE(second.OpenStream({2, 44100, 1024, 0x15002, 64000}));
  EXPECT_EQ(first->FrameSamples, 1024);
  EXPECT_EQ(second.FrameSamples, 1024);
  EXPECT_EQ(second.FrameBytes, 4096);
  EXPECT_EQ(second.Ratio4, 16);
  first.reset();
  for (int k = 0; k < 2; ++k) Feed(second, Tone(2048, 440));
  EXPECT_GE(second.OutIndex, 4);
  for (int i = 0; i <= second.OutIndex; ++i) EXPECT_GT(second.Items[i].Used, 0);
  EXPECT_FALSE(second.CodecConfig().empty());  // the AudioSpecificConfig a listener needs
}

TEST(AudioComp, AnAacConfigurationRefusedAtEveryBitRateGivesUpAt1000) {
  standin::TCapturedLog log;
  rtl::TManualServices services;
  TAudioCompClass comp;
  EXPECT_FALSE(comp.OpenStream({1, 1234, 1024, 0x15002, 64000}));
  EXPECT_EQ(comp.BitRate, 1000);
  EXPECT_EQ(comp.ErrorText, ",faacEncOpen Err");
  EXPECT_FALSE(comp.OpenStream({1, 1234, 1024, 0x15002, 64000}));  // tried again with the next block
  Feed(comp, Tone(2048, 440));
  EXPECT_EQ(comp.OutIndex, -1);
}
