#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "audio/Levels.h"
#include "audio/VirtualAudio.h"
#include "rtl/Services.h"
#include "testing/CapturedLog.h"
#include "testing/HangBound.h"
#include "testing/ManualServices.h"
#include "transport/AudioSettings.h"
#include "transport/WaveInClass.h"
#include "transport/WavePlayClass.h"

using namespace vizu;

namespace {

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    audio::VirtualAudio().SetStepped(true);
  }
  rtl::TInstalledCopy<audio::TVirtualAudio> virtualAudio_;
  rtl::TManualServices services;
};

// Every block the capture hands on is added to out.
void CollectBlocks(TWaveInClass& capture, std::vector<int16_t>& out) {
  capture.SetOnBuffer([&out](rtl::TMsg& m, bool&) {
    auto* h = reinterpret_cast<audio::TWaveHdr*>(m.lParam);
    auto* s = reinterpret_cast<int16_t*>(h->lpData);
    out.insert(out.end(), s, s + h->dwBytesRecorded / 2);
  });
}

double Energy(const int16_t* s, size_t n) {
  double e = 0;
  for (size_t i = 0; i < n; ++i) e += static_cast<double>(s[i]) * s[i];
  return e / static_cast<double>(n);
}

}  // namespace

TEST_F(Capture, BlocksOf4096BytesReachTheHandlerOffTheMainThreadAndNoneAfterClose) {
  std::vector<int16_t> ramp(40000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i % 20000);
  audio::VirtualAudio().SetInputSource(audio::MakeSampleSource(ramp, 22050));

  TWaveInClass capture(77);
  capture.Language = 1;  // English: no echo cancellation, the samples pass unchanged
  struct Seen {
    rtl::TMsg msg;
    uint32_t bytes;
    int16_t first;
    std::thread::id thread;
  };
  std::vector<Seen> seen;
  capture.SetOnBuffer([&](rtl::TMsg& m, bool&) {
    auto* h = reinterpret_cast<audio::TWaveHdr*>(m.lParam);
    seen.push_back({m, h->dwBytesRecorded, reinterpret_cast<int16_t*>(h->lpData)[0], std::this_thread::get_id()});
  });
  ASSERT_TRUE(capture.Open());
  EXPECT_TRUE(capture.IsOpen());
  EXPECT_TRUE(capture.Open());  // already open: nothing more is queued
  EXPECT_EQ(capture.QueuedCount(), 4);
  auto mic = audio::VirtualAudio().LastInput();
  ASSERT_TRUE(mic);
  EXPECT_EQ(mic->Format(), AudioSettings().VoiceFormat);

  EXPECT_EQ(mic->Step(6), 6);  // the four buffers circulate
  ASSERT_EQ(seen.size(), 6u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].msg.message, 960u);
    EXPECT_EQ(seen[i].msg.hwnd, 77);
    EXPECT_EQ(seen[i].msg.wParam, reinterpret_cast<rtl::WPARAM>(&capture));
    EXPECT_EQ(seen[i].bytes, 4096u);
    EXPECT_EQ(seen[i].first, static_cast<int16_t>(2048 * i));
    EXPECT_NE(seen[i].thread, std::this_thread::get_id());
  }
  EXPECT_EQ(capture.QueuedCount(), 4);

  capture.Close();
  EXPECT_FALSE(capture.IsOpen());
  EXPECT_EQ(mic->Step(4), 0);
  EXPECT_EQ(seen.size(), 6u);
  capture.Close();  // closing a closed object does nothing

  ASSERT_TRUE(capture.Open());
  EXPECT_EQ(audio::VirtualAudio().LastInput()->Step(1), 1);
  EXPECT_EQ(seen.size(), 7u);
}

TEST_F(Capture, ADelayedCopyOfThePlaybackComesOutWithClearlyLessEnergyAndTheVoiceStays) {
  // Playback: a voice from the other end (harmonics of a gliding pitch in syllables,
  // with a little hiss), in 4096-byte blocks; a noise suppressor alone leaves half of
  // it, so only a canceller that uses the reference passes. Microphone: the same,
  // 2200 samples later, at half the amplitude, as a loudspeaker would bring it back;
  // in the last 40 blocks the learner speaks as well (bursts of a 300 Hz voice).
  const int blocks = 150;
  const size_t window = 40 * 2048;
  const int delay = 2200;
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 300.0);
  std::vector<int16_t> played(static_cast<size_t>(blocks) * 2048);
  double phase = 0.0;
  for (size_t i = 0; i < played.size(); ++i) {
    const double t = static_cast<double>(i) / 22050.0;
    phase += 2 * M_PI * (140.0 + 60.0 * std::sin(2 * M_PI * 0.7 * t)) / 22050.0;
    double v = 0.0;
    for (int h = 1; h <= 6; ++h) v += std::sin(h * phase) / h;
    v *= 4000.0 * (0.2 + 0.8 * std::abs(std::sin(2 * M_PI * 2.3 * t)));
    played[i] = static_cast<int16_t>(std::clamp(v + noise(rng), -32000.0, 32000.0));
  }
  std::vector<int16_t> echo(played.size(), 0), voice(played.size(), 0), mic(played.size());
  for (size_t i = delay; i < echo.size(); ++i) echo[i] = static_cast<int16_t>(played[i - delay] / 2);
  for (size_t i = voice.size() - window; i < voice.size(); ++i)
    if ((i / 4410) % 2) voice[i] = static_cast<int16_t>(3000 * std::sin(2 * M_PI * 300 * i / 22050.0));
  for (size_t i = 0; i < mic.size(); ++i) mic[i] = static_cast<int16_t>(echo[i] + voice[i]);

  auto run = [&](int32_t language) {
    size_t micPos = 0;
    audio::VirtualAudio().SetInputSource(
        audio::MakeFunctionSource([&](int16_t* s, size_t frames, const audio::TWaveFormatEx&) {
          for (size_t i = 0; i < frames; ++i) s[i] = micPos < mic.size() ? mic[micPos++] : 0;
        }));
    TWaveInClass capture(0);
    capture.Language = language;
    SharedWaveIn = &capture;
    std::vector<int16_t> out;
    CollectBlocks(capture, out);
    EXPECT_TRUE(capture.Open());
    auto device = audio::VirtualAudio().LastInput();
    for (int k = 0; k < blocks; ++k) {
      FeedEchoReference(played.data() + static_cast<size_t>(k) * 2048);
      services.Advance(93);  // one block's playing time
      device->Step(1);
    }
    capture.Close();
    SharedWaveIn = nullptr;
    return out;
  };
  const size_t echoOnly = played.size() - 2 * window, withVoice = played.size() - window;
  auto plain = run(1);  // the English interface: no cancellation
  ASSERT_EQ(plain.size(), played.size());
  EXPECT_EQ(plain, mic);
  auto cancelled = run(0);
  ASSERT_EQ(cancelled.size(), played.size());
  double echoLeft = Energy(cancelled.data() + echoOnly, window) / Energy(echo.data() + echoOnly, window);
  double voiceLeft = Energy(cancelled.data() + withVoice, window) / Energy(voice.data() + withVoice, window);
  RecordProperty("echo_energy_left", std::to_string(echoLeft));
  RecordProperty("voice_energy_left", std::to_string(voiceLeft));
  EXPECT_LT(echoLeft, 0.1);
  EXPECT_GT(voiceLeft, 0.5);
  EXPECT_LT(voiceLeft, 1.5);
}

TEST(LoopbackCapture, DesktopSoundAt48000HzIsBroughtTo22050HzBeforeItIsMixed) {
  audio::TVirtualAudio virtualAudio;
  rtl::TInstallScope<audio::TVirtualAudio> useVirtualAudio(virtualAudio);
  audio::VirtualAudio().SetStepped(true);
  audio::VirtualAudio().SetLoopbackSource(audio::MakeToneSource(1000, 8000), 48000, 2);
  auto enumerator = audio::CreateVirtualDeviceEnumerator();
  TPlayBackAudioCaptureThread loop(enumerator.get(), false);
  loop.OpenLoopback();
  EXPECT_EQ(loop.GetState(), 0);  // not wanted yet
  loop.StartCapture();
  loop.OpenLoopback();
  ASSERT_EQ(loop.GetState(), 1);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(loop.CaptureStep());  // 100 ms of desktop sound
  std::vector<int16_t> block(2048);
  loop.ReadBlock(block.data());
  // 1000 Hz over the 1848 samples after the resampler's start: 167.6 crossings;
  // taking every second sample of the 48000 Hz mix as 22050 Hz would give 182.
  int crossings = 0;
  for (size_t i = 201; i < block.size(); ++i) crossings += (block[i - 1] < 0) != (block[i] < 0);
  EXPECT_NEAR(crossings, 168, 2);
  loop.StopCapture();
  loop.CaptureStep();
  EXPECT_EQ(loop.GetState(), 2);
  loop.CloseLoopback();
  EXPECT_EQ(loop.GetState(), 0);
}

namespace {

// A desktop mix that hands over all its sound in one long packet.
class TOnePacketLoopback : public audio::TLoopbackStream {
 public:
  TOnePacketLoopback(uint32_t rate, int frames, int16_t value) : rate_(rate), left_(frames), value_(value) {}
  audio::TWaveFormatEx MixFormat() override { return audio::MakePcmFormat(rate_, 1, 16); }
  int NextPacketFrames() override { return left_; }
  int Read(int16_t* frames, int maxFrames) override {
    int n = std::min(maxFrames, left_);
    std::fill_n(frames, n, value_);
    left_ -= n;
    return n;
  }

 private:
  uint32_t rate_;
  int left_;
  int16_t value_;
};

class TOnePacketEnumerator : public audio::TDeviceEnumerator {
 public:
  TOnePacketEnumerator(uint32_t rate, int frames) : rate_(rate), frames_(frames) {}
  std::vector<std::unique_ptr<audio::TAudioEndpoint>> ActiveEndpoints(audio::TDataFlow) override { return {}; }
  std::unique_ptr<audio::TLoopbackStream> OpenLoopback() override {
    return std::make_unique<TOnePacketLoopback>(rate_, frames_, 1000);
  }
  int MixerCount(audio::TDataFlow) override { return 0; }
  std::unique_ptr<audio::TAudioMixer> OpenMixer(audio::TDataFlow, int) override { return nullptr; }

 private:
  uint32_t rate_;
  int frames_;
};

}  // namespace

// No sound server, no loopback: asked for again every 100 ms, said once; the capture
// goes on with the voice alone.
TEST(LoopbackCapture, WithoutDesktopSoundItSaysSoOnceAndTheVoiceGoesOn) {
  struct TNoLoopback : audio::TDeviceEnumerator {
    std::vector<std::unique_ptr<audio::TAudioEndpoint>> ActiveEndpoints(audio::TDataFlow) override { return {}; }
    std::unique_ptr<audio::TLoopbackStream> OpenLoopback() override { return nullptr; }
    int MixerCount(audio::TDataFlow) override { return 0; }
    std::unique_ptr<audio::TAudioMixer> OpenMixer(audio::TDataFlow, int) override { return nullptr; }
  } enumerator;
  standin::TCapturedLog log;
  TPlayBackAudioCaptureThread loop(&enumerator, false);
  loop.StartCapture();
  for (int k = 0; k < 3; ++k) {
    loop.OpenLoopback();
    EXPECT_EQ(loop.GetState(), 2);
    loop.CloseLoopback();
  }
  int said = 0;
  for (const std::string& line : log.Lines()) said += line.find("Desktop sound is not available") != std::string::npos;
  EXPECT_EQ(said, 1);
  std::vector<int16_t> block(2048, 5);
  loop.ReadBlock(block.data());
  EXPECT_EQ(block, std::vector<int16_t>(2048, 0));  // silence to mix in
}

TEST(LoopbackCapture, APacketLongerThanOneBlockAtTheVoiceRateIsKeptWhole) {
  // Both packets are 3000 samples at the voice rate, resampled or as they came.
  struct TCase {
    uint32_t rate;
    int frames;
  };
  for (TCase c : {TCase{44100, 6000}, TCase{22050, 3000}}) {
    SCOPED_TRACE(c.rate);
    TOnePacketEnumerator enumerator(c.rate, c.frames);
    TPlayBackAudioCaptureThread loop(&enumerator, false);
    loop.StartCapture();
    loop.OpenLoopback();
    ASSERT_EQ(loop.GetState(), 1);
    ASSERT_TRUE(loop.CaptureStep());
    std::vector<int16_t> first(2048), second(2048);
    loop.ReadBlock(first.data());
    loop.ReadBlock(second.data());
    EXPECT_NEAR(first[1024], 1000, 20);
    EXPECT_NEAR(first[2047], 1000, 20);
    // The part beyond the first block comes in the next one, silence after it.
    EXPECT_NEAR(second[0], 1000, 20);
    EXPECT_NEAR(second[800], 1000, 20);
    EXPECT_EQ(second[1000], 0);
    loop.CloseLoopback();
  }
}

TEST_F(Capture, EachCaptureAndPlayerObjectKeepsToItsOwnDevice) {
  audio::VirtualAudio().SetDeviceCount(3);
  audio::VirtualAudio().SetInputSource(1, audio::MakeSampleSource(std::vector<int16_t>(8192, 100), 22050));
  audio::VirtualAudio().SetInputSource(2, audio::MakeSampleSource(std::vector<int16_t>(8192, 200), 22050));
  rtl::TInstalledCopy<TAudioSettings> settings;
  AudioSettings().WaveInDeviceID = 2;

  // Two learners' microphones, and one that follows the chosen device.
  TWaveInClass one(0, 1), two(0, 2), chosen(0);
  std::vector<int16_t> heard[3];
  TWaveInClass* captures[3] = {&one, &two, &chosen};
  for (int i = 0; i < 3; ++i) {
    captures[i]->Language = 1;
    captures[i]->SetOnBuffer([&heard, i](rtl::TMsg& m, bool&) {
      heard[i].push_back(reinterpret_cast<int16_t*>(reinterpret_cast<audio::TWaveHdr*>(m.lParam)->lpData)[0]);
    });
    ASSERT_TRUE(captures[i]->Open());
    ASSERT_TRUE(audio::VirtualAudio().LastInput()->Step(1));
  }
  EXPECT_EQ(heard[0], std::vector<int16_t>{100});
  EXPECT_EQ(heard[1], std::vector<int16_t>{200});
  EXPECT_EQ(heard[2], std::vector<int16_t>{200});
  EXPECT_EQ(audio::VirtualAudio().LastInput()->Number(), 2);

  TWavePlayClass player(1);
  player.Open();
  ASSERT_TRUE(player.IsOpen());
  EXPECT_EQ(audio::VirtualAudio().LastOutput()->Number(), 1);
}

namespace {

// What the computer plays, handed over by the test block by block: each block is in
// the loop's ring before the microphone's block it belongs to is taken.
class THandedLoopback : public audio::TLoopbackStream {
 public:
  audio::TWaveFormatEx MixFormat() override { return audio::MakePcmFormat(22050, 1, 16); }
  int NextPacketFrames() override {
    std::lock_guard<std::mutex> hold(lock_);
    // Asked again: what was read last time is stored.
    if (pending_.empty() && reading_) {
      reading_ = false;
      stored_.notify_all();
    }
    return static_cast<int>(pending_.size());
  }
  int Read(int16_t* frames, int maxFrames) override {
    std::lock_guard<std::mutex> hold(lock_);
    const int n = std::min(maxFrames, static_cast<int>(pending_.size()));
    std::copy_n(pending_.begin(), n, frames);
    pending_.erase(pending_.begin(), pending_.begin() + n);
    return n;
  }
  // Hands a block over and waits until the loop has stored it.
  bool Hand(const int16_t* block, int count) {
    std::unique_lock<std::mutex> hold(lock_);
    pending_.assign(block, block + count);
    reading_ = true;
    return stored_.wait_for(hold, std::chrono::milliseconds(standin::kHangBoundMs), [&] { return !reading_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable stored_;
  std::vector<int16_t> pending_;
  bool reading_ = false;
};

class THandedEnumerator : public audio::TDeviceEnumerator {
 public:
  std::vector<std::unique_ptr<audio::TAudioEndpoint>> ActiveEndpoints(audio::TDataFlow) override { return {}; }
  std::unique_ptr<audio::TLoopbackStream> OpenLoopback() override {
    auto stream = std::make_unique<THandedLoopback>();
    std::lock_guard<std::mutex> hold(lock_);
    stream_ = stream.get();
    opened_.notify_all();
    return stream;
  }
  int MixerCount(audio::TDataFlow) override { return 0; }
  std::unique_ptr<audio::TAudioMixer> OpenMixer(audio::TDataFlow, int) override { return nullptr; }
  THandedLoopback* WaitOpen() {
    std::unique_lock<std::mutex> hold(lock_);
    opened_.wait_for(hold, std::chrono::milliseconds(standin::kHangBoundMs), [&] { return stream_ != nullptr; });
    return stream_;
  }

 private:
  std::mutex lock_;
  std::condition_variable opened_;
  THandedLoopback* stream_ = nullptr;
};

// A voice from the other end: harmonics of a gliding pitch, in syllables of uneven
// length as speech has them.
std::vector<int16_t> Speech(size_t samples, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> length(2205, 6615);
  std::vector<int16_t> s(samples, 0);
  double phase = 0.0;
  bool sounding = true;
  for (size_t i = 0, next = length(rng); i < s.size(); ++i) {
    if (i == next) {
      sounding = !sounding;
      next += length(rng);
    }
    const double t = static_cast<double>(i) / 22050.0;
    phase += 2 * M_PI * (140.0 + 60.0 * std::sin(2 * M_PI * 0.7 * t)) / 22050.0;
    if (!sounding) continue;
    double v = 0.0;
    for (int h = 1; h <= 6; ++h) v += std::sin(h * phase) / h;
    s[i] = static_cast<int16_t>(4000.0 * v);
  }
  return s;
}

// The hz component of samples, fitted over them (a single-bin Fourier sum).
std::vector<double> ToneIn(const int16_t* samples, size_t n, double hz) {
  double re = 0, im = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 2 * M_PI * hz * static_cast<double>(i) / 22050.0;
    re += samples[i] * std::cos(w);
    im += samples[i] * std::sin(w);
  }
  std::vector<double> tone(n);
  for (size_t i = 0; i < n; ++i) {
    const double w = 2 * M_PI * hz * static_cast<double>(i) / 22050.0;
    tone[i] = 2 * (re * std::cos(w) + im * std::sin(w)) / static_cast<double>(n);
  }
  return tone;
}

}  // namespace

// The program's own voices come back in the desktop sound as late as the sound server
// brings them (its output, its monitor, the loop's ring), under music that goes on
// (a held note): the canceller reaches them only once its reference is held back by
// as much, and the cleaner after it must not take the held note for noise.
TEST_F(Capture, TheProgramsOwnVoiceLeavesTheDesktopSoundHoweverLateAndTheMusicStays) {
  const int blocks = 320;
  const size_t window = 40 * 2048;
  const double note = 1000.0;
  const std::vector<int16_t> played = Speech(static_cast<size_t>(blocks) * 2048, 11);
  std::vector<int16_t> music(played.size());
  for (size_t i = 0; i < music.size(); ++i)
    music[i] = static_cast<int16_t>(6000 * std::sin(2 * M_PI * note * static_cast<double>(i) / 22050.0));
  struct TCase {
    int delay;
    bool withMusic;
    bool uneven;  // the desktop sound comes unevenly: its ring runs short and overflows
  };
  for (TCase c : {TCase{4000, false, false}, TCase{12000, false, false}, TCase{20000, false, false},
                  TCase{20000, false, true}, TCase{4000, true, false}, TCase{20000, true, false}}) {
    const int delay = c.delay;
    const std::string name = std::to_string(delay) + (c.withMusic ? "_music" : "") + (c.uneven ? "_uneven" : "");
    SCOPED_TRACE(name);
    std::vector<int16_t> echo(played.size(), 0), desktop(played.size());
    for (size_t i = static_cast<size_t>(delay); i < echo.size(); ++i) echo[i] = played[i - static_cast<size_t>(delay)];
    for (size_t i = 0; i < desktop.size(); ++i) desktop[i] = static_cast<int16_t>(echo[i] + (c.withMusic ? music[i] : 0));
    THandedEnumerator enumerator;
    TWaveInClass capture(0);
    SharedWaveIn = &capture;
    std::vector<int16_t> out;
    CollectBlocks(capture, out);
    ASSERT_TRUE(capture.Open());
    capture.StartPlayBackCapture(&enumerator);
    THandedLoopback* loop = enumerator.WaitOpen();
    ASSERT_TRUE(loop);
    auto device = audio::VirtualAudio().LastInput();
    std::vector<int> hands(blocks, 2048);
    if (c.uneven)
      for (int k : {150, 200, 240}) {
        hands[static_cast<size_t>(k)] -= 700;  // a block short, what is missing comes with the next
        hands[static_cast<size_t>(k) + 1] += 700;
        hands[static_cast<size_t>(k) + 20] += 2400;  // a burst: the ring overflows
        hands[static_cast<size_t>(k) + 21] -= 1200;
        hands[static_cast<size_t>(k) + 22] -= 1200;
      }
    size_t handed = 0;
    for (int k = 0; k < blocks; ++k) {
      const int n = hands[static_cast<size_t>(k)];
      ASSERT_TRUE(loop->Hand(desktop.data() + handed, n));
      handed += static_cast<size_t>(n);
      FeedEchoReference(played.data() + static_cast<size_t>(k) * 2048);
      services.Advance(93);
      device->Step(1);
    }
    const int held = capture.LoopRefDelay();
    capture.Close();
    SharedWaveIn = nullptr;
    ASSERT_EQ(out.size(), played.size());
    // The last 40 blocks, after the lag is found and the canceller has learnt.
    const size_t at = out.size() - window;
    const std::vector<double> noteHeard = ToneIn(out.data() + at, window, note);
    std::vector<int16_t> residue(window);
    for (size_t i = 0; i < window; ++i) residue[i] = static_cast<int16_t>(std::lround(out[at + i] - noteHeard[i]));
    const double left = Energy(residue.data(), window) / Energy(echo.data() + at, window);
    const double kept = std::sqrt(2 * std::inner_product(noteHeard.begin(), noteHeard.end(), noteHeard.begin(), 0.0) /
                                  static_cast<double>(window)) / 6000;
    RecordProperty("echo_energy_left_" + name, std::to_string(left));
    RecordProperty("music_level_kept_" + name, std::to_string(kept));
    RecordProperty("held_back_" + name, held);
    // Alone, 20 dB down: heard no more beside the teacher's voice. Under a note that
    // never rests the canceller learns slower; still a quarter at most is left
    // (6 dB down), where a reference out of reach leaves almost all of it.
    EXPECT_LT(left, c.withMusic ? 0.25 : 0.01);
    if (!c.withMusic) continue;
    // Within 1 dB: the note as it was played.
    EXPECT_GT(kept, 0.89);
    EXPECT_LT(kept, 1.12);
  }
}
