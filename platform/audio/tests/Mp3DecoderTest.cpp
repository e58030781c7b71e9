/*
 * Tests the MP3 decoder and the player built around it against a tone encoded on the spot with
 * LAME. The fixture buries that MP3 between other bytes in a package file, so the tests also cover
 * finding the stream. The decoder is fed directly, while the player runs through manual services
 * whose RunUntil lets its state, error and acknowledgement callbacks arrive. Output goes to a WAV
 * file or to a virtual device that the test steps itself.
 */
#include "audio/Mp3Decoder.h"

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <cmath>
#include <vector>

#include "audio/VirtualAudio.h"
#include "audio/WavFile.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"

using namespace audio;

namespace {

std::vector<int16_t> Tone(int rate, int samples) {
  std::vector<int16_t> v(samples);
  for (int i = 0; i < samples; ++i) v[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
  return v;
}

// A mono MP3 with its Info frame (the bit rate leaves room for it).
std::string EncodeMp3(const std::vector<int16_t>& pcm, int rate) {
  lame_global_flags* gf = lame_init();
  lame_set_in_samplerate(gf, rate);
  lame_set_out_samplerate(gf, rate);
  lame_set_num_channels(gf, 1);
  lame_set_mode(gf, MONO);
  lame_set_brate(gf, 128);
  lame_set_bWriteVbrTag(gf, 1);
  lame_init_params(gf);
  // LAME's advice for the worst case is 1.25 bytes a sample plus 7200: 22050 samples get 34762
  // bytes.
  std::string out(pcm.size() * 5 / 4 + 7200, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int n = lame_encode_buffer(gf, pcm.data(), pcm.data(), static_cast<int>(pcm.size()), o, static_cast<int>(out.size()));
  n += lame_encode_flush(gf, o + n, static_cast<int>(out.size()) - n);
  out.resize(n);
  unsigned char tag[2880];
  size_t t = lame_get_lametag_frame(gf, tag, sizeof tag);
  // With the tag switched on, LAME reserves the first frame for it. The finished tag is known only
  // after the flush and overwrites that frame in place, so the length stays the same.
  out.replace(0, t, reinterpret_cast<char*>(tag), t);
  lame_close(gf);
  return out;
}

class Mp3Decoding : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stepped playback advances when the test calls Step, not with the clock, and keeping what was
    // played lets Played() be compared afterwards.
    VirtualAudio().SetStepped(true);
    VirtualAudio().SetKeepPlayed(true);
    tone_ = Tone(22050, 22050);
    // A stream inside a container: a header with a marker, the MP3, data behind it.
    package_ = dir_.Path() + "/lesson.mivom";
    std::string head(3000, 'x');
    head.replace(100, 10, "**********");
    rtl::WriteFileBytes(package_, head + EncodeMp3(tone_, 22050) + std::string(5000, '\0'));
  }
  rtl::TInstalledCopy<TVirtualAudio> virtualAudio_;

  rtl::TManualServices services_;
  standin::TTempFolder dir_;
  std::vector<int16_t> tone_;
  std::string package_;
};

TEST_F(Mp3Decoding, AStreamInsideOtherBytesDecodesToItsOwnLengthInAnyPieces) {
  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(package_, bytes));
  // Pieces of 1000 bytes split frames between Feed calls; the second round passes the whole file
  // at once. Both must give the same result.
  for (size_t piece : {size_t{1000}, bytes.size()}) {
    TMp3Decoder d;
    std::string pcm;
    for (size_t at = 0; at < bytes.size(); at += piece) pcm += d.Feed(bytes.data() + at, std::min(piece, bytes.size() - at));
    pcm += d.Finish();
    EXPECT_EQ(d.Format(), MakePcmFormat(22050, 1, 16));
    EXPECT_EQ(d.BitrateKbps(), 128);
    // The exact length, 22050 samples or 44100 bytes, shows that the encoder's delay and padding
    // are not left in the output.
    EXPECT_EQ(pcm.size(), tone_.size() * 2) << "pieces of " << piece;
  }
  TWaveFormatEx f;
  std::string pcm;
  EXPECT_FALSE(DecodeMp3File(dir_.Path() + "/none.mp3", f, pcm));
}

TEST_F(Mp3Decoding, PlayerWritesTheAudioAsAWavFileThenReportsTheEndAndTheClosedOutput) {
  TMp3Player player;
  std::vector<int> states, acks;
  player.OnState = [&](int s) { states.push_back(s); };
  player.OnAck = [&](int a) { acks.push_back(a); };
  const std::string wav = dir_.Path() + "/lesson.mivo";
  ASSERT_TRUE(player.InputOpen(package_));
  ASSERT_TRUE(player.OutputOpen("wav:" + wav));
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(services_.RunUntil([&] { return !states.empty() && states.back() == TMp3Player::kStateEof; }));
  player.InputClose();
  player.OutputClose();
  // The file is read back only after the acknowledgement that the output has closed.
  ASSERT_TRUE(services_.RunUntil([&] { return !acks.empty(); }));
  EXPECT_EQ(acks, std::vector<int>{TMp3Player::kAckOutputClosed});

  TWaveFormatEx f;
  std::string data;
  ASSERT_TRUE(ReadWavFile(wav, f, data));
  EXPECT_EQ(f, MakePcmFormat(22050, 1, 16));
  EXPECT_EQ(data.size(), tone_.size() * 2);
  // A 44-byte header and 44100 bytes of audio make 44144, so the file holds nothing else.
  EXPECT_EQ(rtl::FileSize(wav), static_cast<int64_t>(44 + data.size()));
}

TEST_F(Mp3Decoding, PlayerPlaysOnTheDeviceAndReportsTheEndWhenTheLastBlockIsBack) {
  TMp3Player player;
  std::vector<int> states;
  player.OnState = [&](int s) { states.push_back(s); };
  ASSERT_TRUE(player.InputOpen(package_));
  ASSERT_TRUE(player.OutputOpen("default"));
  ASSERT_TRUE(player.Play());
  bool ended = services_.RunUntil([&] {
    // The device may not exist yet in the first rounds, hence the check. Stepping inside the
    // condition is what makes playback move; without it the end would not be reached.
    if (auto dev = VirtualAudio().LastOutput()) dev->Step(1);
    return !states.empty() && states.back() == TMp3Player::kStateEof;
  });
  ASSERT_TRUE(ended);
  auto dev = VirtualAudio().LastOutput();
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->Format(), MakePcmFormat(22050, 1, 16));
  EXPECT_EQ(dev->Played().size(), tone_.size() * 2);
  player.Stop();
  EXPECT_EQ(states.front(), TMp3Player::kStatePlaying);
}

// Opening a file without MP3 audio succeeds, and the error arrives through OnError after Play. A
// missing file already fails in InputOpen.
TEST_F(Mp3Decoding, PlayerReportsAnInputWithoutMp3Audio) {
  const std::string junk = dir_.Path() + "/junk.mp3";
  rtl::WriteFileBytes(junk, std::string(4000, '\0'));
  TMp3Player player;
  std::string error;
  player.OnError = [&](const std::string& e) { error = e; };
  ASSERT_TRUE(player.InputOpen(junk));
  ASSERT_TRUE(player.OutputOpen("wav:" + dir_.Path() + "/out.wav"));
  ASSERT_TRUE(player.Play());
  ASSERT_TRUE(services_.RunUntil([&] { return !error.empty(); }));
  EXPECT_FALSE(player.InputOpen(dir_.Path() + "/missing.mp3"));
}

}  // namespace
