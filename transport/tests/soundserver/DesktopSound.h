#pragma once
// What the sound server tests play and measure: tones (steady, or in syllables as a
// voice comes), their level at one frequency, and a desktop player beside the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "audio/WavFile.h"
#include "testing/SoundServer.h"
#include "transport/WaveInClass.h"

extern char** environ;

namespace desktopsound {

constexpr int kRate = 22050;

// The amplitude of the hz component of samples (a single-bin Fourier sum).
inline double Amplitude(const int16_t* samples, size_t n, double hz) {
  double re = 0, im = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 2 * M_PI * hz * static_cast<double>(i) / kRate;
    re += samples[i] * std::cos(w);
    im += samples[i] * std::sin(w);
  }
  return 2 * std::hypot(re, im) / static_cast<double>(n);
}

// Which samples sound: syllables of 100 to 300 ms with pauses as long between them,
// or all. The speech cleaner after the canceller takes a tone that never stops for
// noise, and a voice that keeps one beat could be placed a beat off.
inline std::vector<bool> Sounding(size_t samples, int rate, bool syllables, unsigned seed) {
  std::vector<bool> on(samples, true);
  if (!syllables) return on;
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> length(rate / 10, rate * 3 / 10);
  bool sounding = true;
  for (size_t i = 0, next = length(rng); i < samples; ++i) {
    if (i == next) {
      sounding = !sounding;
      next += length(rng);
    }
    on[i] = sounding;
  }
  return on;
}

inline std::vector<int16_t> Tone(double hz, int amplitude, double seconds, int rate, bool syllables = false) {
  std::vector<int16_t> s(static_cast<size_t>(seconds * rate));
  const std::vector<bool> on = Sounding(s.size(), rate, syllables, static_cast<unsigned>(hz));
  for (size_t i = 0; i < s.size(); ++i)
    if (on[i]) s[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
  return s;
}

// The level of the hz component while it sounds: its amplitude over 20 ms windows,
// the 90th percentile of them (syllables sound in half of the windows).
inline double SoundingAmplitude(const int16_t* samples, size_t n, double hz) {
  std::vector<double> levels;
  for (size_t at = 0; at + kRate / 50 <= n; at += kRate / 50) levels.push_back(Amplitude(samples + at, kRate / 50, hz));
  if (levels.empty()) return 0;
  std::sort(levels.begin(), levels.end());
  return levels[levels.size() * 9 / 10];
}

// paplay of a WAV file on the server's default output, running beside the test.
class TDesktopPlayer {
 public:
  // On the default output, or on the named sink.
  TDesktopPlayer(const standin::TSoundServer& server, const std::string& wav, const std::string& sink = "") {
    const std::string where = "--server=unix:" + server.Folder() + "/run/native";
    const std::string device = sink.empty() ? where : "--device=" + sink;
    char* argv[] = {const_cast<char*>("paplay"), const_cast<char*>(where.c_str()), const_cast<char*>(device.c_str()),
                    const_cast<char*>(wav.c_str()), nullptr};
    if (posix_spawnp(&pid_, "paplay", nullptr, nullptr, argv, environ) != 0) pid_ = 0;
  }
  ~TDesktopPlayer() { Stop(); }
  bool Started() const { return pid_ > 0; }
  // Waits for paplay to have played its file; its exit code.
  int Wait() {
    int status = -1;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    Wait();
  }

 private:
  pid_t pid_ = 0;
};

// A tone written as a 44.1 kHz WAV file in the server's folder, for a player; its path.
inline std::string WriteTone(const standin::TSoundServer& server, const std::string& name, double hz, int amplitude,
                             double seconds, bool syllables = false) {
  const std::string path = server.Folder() + "/" + name;
  const std::vector<int16_t> s = Tone(hz, amplitude, seconds, 44100, syllables);
  EXPECT_TRUE(audio::WriteWavFile(path, audio::MakePcmFormat(44100),
                                  std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2)));
  return path;
}

// The class's capture on the program's one microphone, desktop sound mixed in while
// its loopback runs: what it hands over, gathered under lock, arrived told each block.
struct TClassHears {
  TClassHears() {
    vizu::SharedWaveIn = &capture;
    capture.SetOnBuffer([this](rtl::TMsg& m, bool&) {
      auto* h = reinterpret_cast<audio::TWaveHdr*>(m.lParam);
      auto* s = reinterpret_cast<int16_t*>(h->lpData);
      std::lock_guard<std::mutex> hold(lock);
      heard.insert(heard.end(), s, s + h->dwBytesRecorded / 2);
      arrived.notify_all();
    });
  }
  ~TClassHears() { vizu::SharedWaveIn = nullptr; }
  vizu::TWaveInClass capture{0, -1};
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<int16_t> heard;
};

// Seconds 2 to 5 of what the class heard hold the microphone's 440 Hz and the
// desktop's 1000 Hz, both played at amplitude: within 3 dB each, as the room would
// hear them.
inline void ExpectMicrophoneAndDesktopAsPlayed(const std::vector<int16_t>& heard, int amplitude) {
  ASSERT_GE(heard.size(), static_cast<size_t>(5 * kRate));
  const int16_t* both = heard.data() + 2 * kRate;
  const double microphone = SoundingAmplitude(both, 3 * kRate, 440), desktop = SoundingAmplitude(both, 3 * kRate, 1000);
  ::testing::Test::RecordProperty("microphone", std::to_string(microphone));
  ::testing::Test::RecordProperty("desktop", std::to_string(desktop));
  EXPECT_GT(microphone, amplitude * 0.7);
  EXPECT_LT(microphone, amplitude * 1.4);
  EXPECT_GT(desktop, amplitude * 0.7);
  EXPECT_LT(desktop, amplitude * 1.4);
}

}  // namespace desktopsound
