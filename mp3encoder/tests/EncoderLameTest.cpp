// The control as built, with its real engine: files that decoders read back.
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "EncoderFixture.h"
#include "audio/Mp3Decoder.h"
#include "audio/WavFile.h"
#include "mp3encoder/QorMP3Encoder.h"

using namespace qormp3;

namespace {

// A voice-like test signal: two tones with a slow swell.
std::string Signal(int rate, int channels, double seconds) {
  const int n = static_cast<int>(rate * seconds);
  std::string pcm;
  pcm.reserve(static_cast<size_t>(n) * channels * 2);
  for (int i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / rate;
    double v = (0.5 + 0.5 * std::sin(2 * M_PI * 1.5 * t)) * (6000 * std::sin(2 * M_PI * 220 * t) + 3000 * std::sin(2 * M_PI * 1250 * t));
    for (int c = 0; c < channels; ++c) {
      int16_t s = static_cast<int16_t>(c ? -v : v);
      pcm.append(reinterpret_cast<const char*>(&s), 2);
    }
  }
  return pcm;
}

struct TDecoded {
  audio::TWaveFormatEx format;
  int bitrate = 0;
  size_t frames = 0;
};

TDecoded Decode(const std::string& bytes) {
  audio::TMp3Decoder d;
  std::string pcm = d.Feed(bytes.data(), bytes.size()) + d.Finish();
  TDecoded r{d.Format(), d.BitrateKbps(), 0};
  if (r.format.nChannels) r.frames = pcm.size() / (2u * r.format.nChannels);
  return r;
}

class EncoderLame : public EncoderFixture {
 protected:
  void SetUp() override { InstallBuilt(); }

  std::string EncodeWithCallersSteps(const std::string& name, int channels, int rate, const std::string& pcm,
                                     const std::function<void(TQorMP3Encoder&)>& mode) {
    TQorMP3Encoder e;
    EXPECT_TRUE(e.Created()) << e.LastError();
    e.SetOverwritePrompt(false);
    e.TagData()->put_Title(u"Lesson 1");
    EXPECT_TRUE(e.Open(Path(name)));
    EXPECT_TRUE(e.SetInputFormat(channels, rate, 16));
    mode(e);
    for (size_t at = 0; at < pcm.size(); at += 4096)
      EXPECT_TRUE(e.Write(pcm.data() + at, static_cast<int32_t>(std::min<size_t>(4096, pcm.size() - at))));
    EXPECT_TRUE(e.Close()) << e.LastError();
    return Bytes(Path(name));
  }

  // The reference decoder of the command line reads the same file.
  void CheckLameDecodes(const std::string& name, size_t frames) {
    ASSERT_EQ(std::system("command -v lame >/dev/null 2>&1"), 0) << "lame is not installed (scripts/install-deps installs it)";
    std::string cmd = "lame --quiet --decode '" + Path(name) + "' '" + Path(name + ".wav") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    audio::TWaveFormatEx f;
    std::string data;
    ASSERT_TRUE(audio::ReadWavFile(Path(name + ".wav"), f, data));
    EXPECT_NEAR(static_cast<double>(data.size() / (2u * f.nChannels)), static_cast<double>(frames), 2 * 1152.0);
  }
};

TEST_F(EncoderLame, TheCallersRecordingDecodesToItsLengthAtItsRateAndBitRate) {
  const std::string pcm = Signal(22050, 1, 3.0);
  const std::string mp3 = EncodeWithCallersSteps("take.mp3", 1, 22050, pcm, [](TQorMP3Encoder& e) {
    e.SetOutputFormatVBR(0.25f);
    e.SetOutputFormatABR(80000);
    e.SetOutputFormatCBR(80000);
  });
  ASSERT_GT(mp3.size(), 1024u + 128u);
  EXPECT_EQ(mp3.substr(0, 3), "ID3");
  EXPECT_EQ(mp3.substr(mp3.size() - 128, 3), "TAG");
  TDecoded d = Decode(mp3);
  EXPECT_EQ(d.format, audio::MakePcmFormat(22050, 1, 16));
  EXPECT_EQ(d.bitrate, 40);  // 80000 asked below 32000 Hz: the record asks half
  // A 40 kbit/s frame has no room for an Info frame: the decoder keeps the
  // encoder's delay and the padding of the last frame.
  const size_t frames = pcm.size() / 2;
  EXPECT_GE(d.frames, frames);
  EXPECT_LE(d.frames, frames + 1105 + 576);
  CheckLameDecodes("take.mp3", frames);
}

TEST_F(EncoderLame, TheVbrHeaderLetsTheDecoderCutDelayAndPadding) {
  const std::string pcm = Signal(44100, 1, 2.0);
  const std::string mp3 =
      EncodeWithCallersSteps("mono.mp3", 1, 44100, pcm, [](TQorMP3Encoder& e) { e.SetOutputFormatCBR(128000); });
  // Written into the first frame of the closed file, which the ID3v2 tag then moved.
  EXPECT_NE(mp3.substr(1024, 64).find("Info"), std::string::npos);
  TDecoded d = Decode(mp3);
  EXPECT_EQ(d.format, audio::MakePcmFormat(44100, 1, 16));
  EXPECT_EQ(d.bitrate, 128);
  EXPECT_EQ(d.frames, pcm.size() / 2);
  CheckLameDecodes("mono.mp3", pcm.size() / 2);
}

TEST_F(EncoderLame, StereoConstantBitRateFile) {
  const std::string pcm = Signal(44100, 2, 2.0);
  const std::string mp3 =
      EncodeWithCallersSteps("stereo.mp3", 2, 44100, pcm, [](TQorMP3Encoder& e) { e.SetOutputFormatCBR(128000); });
  TDecoded d = Decode(mp3);
  EXPECT_EQ(d.format, audio::MakePcmFormat(44100, 2, 16));
  EXPECT_EQ(d.bitrate, 128);
  // No Info frame on this path: the decoder keeps the encoder's delay and padding.
  const size_t frames = pcm.size() / 4;
  EXPECT_GE(d.frames, frames);
  EXPECT_LE(d.frames, frames + 576 + 1152 + 1152);
  // CBR: the size follows the bit rate.
  EXPECT_NEAR(static_cast<double>(mp3.size() - 1024 - 128), 128000 / 8 * 2.0, 128000 / 8 * 0.1);
  CheckLameDecodes("stereo.mp3", frames);
}

}  // namespace
