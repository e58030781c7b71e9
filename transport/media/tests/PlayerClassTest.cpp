// Voices from the codecs to the classroom's mixer, played on the stepped virtual card.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/VirtualAudio.h"
#include "media/AudioComp.h"
#include "media/PlayerClass.h"
#include "rtl/Installed.h"
#include "testing/ManualServices.h"
#include "testing/SpokenVoice.h"
#include "testing/VirtualCard.h"
#include "transport/AudioSettings.h"
#include "transport/WaveInClass.h"
#include "transport/WavePlayClass.h"

using namespace vizu;

namespace {

struct TVirtualCard : standin::TVirtualCard {
  TVirtualCard() { AudioSettings().WaveOutDeviceID = -1; }
  // A client core's own voice player, not the process's shared one.
  TWavePlayClass player;
};

std::vector<int16_t> Speech() {
  return standin::spoken::Sentence("Open your books at page twelve, please.", ::testing::TempDir());
}

std::vector<int16_t> TestTone(size_t samples, double hz) {
  std::vector<int16_t> s(samples);
  for (size_t i = 0; i < samples; ++i) s[i] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * hz * i / 22050));
  return s;
}

// The frames a compressor makes of Voice, one list per capture block.
std::vector<std::string> Compress(const TFFMAudioInfo& info, std::vector<int16_t> voice) {
  TAudioCompClass comp;
  comp.OpenStream(info);
  voice.resize((voice.size() + 2047) / 2048 * 2048 + 4 * 2048, 0);  // and some silence to push the delay out
  std::vector<std::string> frames;
  for (size_t at = 0; at < voice.size(); at += 2048) {
    audio::TWaveHdr h;
    h.lpData = reinterpret_cast<char*>(voice.data() + at);
    h.dwBufferLength = 4096;
    comp.AddPCM(h);
    for (int i = 0; i <= comp.OutIndex; ++i)
      frames.emplace_back(reinterpret_cast<const char*>(comp.Items[i].Data.data()), comp.Items[i].Used);
    comp.ClearOutput();
  }
  return frames;
}

// Plays the frames in the player's slot with the card kept a block ahead of the slot's
// margin against late blocks, so the backlog is never shortened and the slot runs dry
// only before the first frame; the samples mixed in, the first frame's margin among them.
int32_t PlayFrames(TPlayerClass& player, TWavePlayClass& mixer, const std::vector<std::string>& frames,
                   audio::TVirtualDevice& card) {
  int32_t mixed = 0;
  for (const std::string& f : frames) {
    const int32_t before = mixer.SlotState(player.Slot).Queued;
    player.PlayData(f.data(), static_cast<int32_t>(f.size()));
    mixed += mixer.SlotState(player.Slot).Queued - before;
    while (mixer.SlotState(player.Slot).Queued >= TWavePlayClass::kKeepSamples + 2048) card.Step(1);
  }
  return mixed;
}

}  // namespace

TEST(VoicePlayback, SpeechThroughMp3AndAacReachesTheCardAndTheEchoReference) {
  rtl::TManualServices services;
  TVirtualCard card;
  const std::vector<int16_t> speech = Speech();
  ASSERT_FALSE(speech.empty()) << "espeak-ng and sox make the test speech (scripts/install-deps)";
  struct TCase {
    const char* name;
    int32_t codec;
    uint8_t format;  // 22050 Hz, 16-bit mono
    int32_t delay;   // the codec's delay and last frame, in samples
  };
  for (const TCase c : {TCase{"mp3", kCodecIdMp3, 0x2A, 1152 + 1105 + 2048}, TCase{"aac", 0x15002, 0xAA, 2 * 1024 + 2048}}) {
    const std::vector<std::string> frames = Compress({1, 22050, 1152, c.codec, 48000}, speech);
    TWaveInClass capture(0);
    SharedWaveIn = &capture;
    TPlayerClass player(card.player, c.format, 1);
    ASSERT_TRUE(card.player.IsOpen());
    EXPECT_EQ(SharedWavePlayer, nullptr);
    auto device = audio::VirtualAudio().LastOutput();
    device->ClearPlayed();
    std::vector<std::string> logs;
    player.OnLog = [&](const std::string& t) { logs.push_back(t); };
    const int32_t mixed = PlayFrames(player, card.player, frames, *device);
    const int32_t sent = static_cast<int32_t>(speech.size()) + 4 * 2048;
    EXPECT_LE(std::abs(mixed - sent), c.delay) << c.name << ": " << mixed << " of " << sent;
    EXPECT_GT(player.Level.Peak, 5000) << c.name;

    // Every block the card gets was the echo reference first.
    device->Step(2);  // the last mixed block is queued now
    const std::vector<int16_t> reference = capture.LastPlaybackReference();
    device->Step(2);
    const std::string played = device->Played();
    ASSERT_GE(played.size(), 4096u);
    std::vector<int16_t> last(2048);
    std::memcpy(last.data(), played.data() + played.size() - 4096, 4096);
    EXPECT_EQ(reference, last) << c.name;

    // The voice's energy arrives: within a factor of two of what was said.
    double in = 0, out = 0;
    for (int16_t s : speech) in += double(s) * s;
    for (size_t i = 0; i < played.size() / 2; ++i) {
      int16_t s;
      std::memcpy(&s, played.data() + 2 * i, 2);
      out += double(s) * s;
    }
    EXPECT_GT(out, in / 2) << c.name;
    EXPECT_LT(out, in * 2) << c.name;
    SharedWaveIn = nullptr;
  }
}

// A 5512 Hz format byte divided by zero; stereo was taken as mono (twice as long);
// other rates were stepped as the nearest of 11025, 22050 and 44100.
TEST(VoicePlayback, AnyRateAndStereoPlayAtTheirOwnLength) {
  rtl::TManualServices services;
  TVirtualCard card;
  struct TCase {
    uint8_t format;
    TFFMAudioInfo stream;
  };
  const std::vector<int16_t> tone = TestTone(22050, 440);
  for (const TCase c : {TCase{0x22, {1, 8000, 1152, kCodecIdMp3, 32000}},    // says 5512 Hz
                        TCase{0x2F, {2, 44100, 1152, kCodecIdMp3, 96000}},   // 44100 Hz stereo
                        TCase{0x2E, {1, 48000, 1152, kCodecIdMp3, 64000}},   // says 44100, is 48000
                        TCase{0x2A, {1, 11025, 1152, kCodecIdMp3, 32000}}}) {
    TPlayerClass player(card.player, c.format, 1);
    auto device = audio::VirtualAudio().LastOutput();
    const int32_t mixed = PlayFrames(player, card.player, Compress(c.stream, tone), *device);
    const int32_t sent = 22050 + 4 * 2048;
    // Short by at most the encoder's delay and a few frames held in the codecs and
    // resamplers; longer only by the margin the dry slot starts with.
    EXPECT_LE(mixed, sent + TWavePlayClass::kKeepSamples + 64) << int(c.format);
    EXPECT_GE(mixed, sent - (4 * 1152 + 1105) * 22050 / c.stream.SampleRate) << int(c.format);
  }
}

TEST(VoicePlayback, ANewFormatByteReopensTheDecoderAndCloseIsForGood) {
  rtl::TManualServices services;
  TVirtualCard card;
  TPlayerClass player(card.player, 0x2A, 2);
  EXPECT_EQ(player.FormatTag, 85);
  const std::vector<std::string> aac = Compress({1, 22050, 1024, 0x15002, 32000}, TestTone(8192, 300));
  player.SetFormat(0xAA);
  EXPECT_EQ(player.FormatTag, 255);
  EXPECT_EQ(player.PcmFormat.nSamplesPerSec, 22050u);
  const int32_t mixed = PlayFrames(player, card.player, aac, *audio::VirtualAudio().LastOutput());
  EXPECT_GT(mixed, 4096);
  player.Close();
  EXPECT_EQ(player.SoundFormat, 255);
  player.SetFormat(0x2A);
  EXPECT_TRUE(player.Closed);
  EXPECT_EQ(player.SoundFormat, 255);
}
