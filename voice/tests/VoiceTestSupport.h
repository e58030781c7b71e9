#pragma once
// What the voice engine's tests share: a scratch folder, a manual clock for the
// main thread, and the virtual sound card stepped block by block.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio/VirtualAudio.h"
#include "audio/WavFile.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "transport/WaveInClass.h"

namespace vizu::testing {

inline std::vector<int16_t> Sine(double hz, uint32_t rate, double seconds, double amplitude) {
  std::vector<int16_t> s(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

struct Note {
  uint32_t message;
  rtl::WPARAM wParam;
  rtl::LPARAM lParam;
  bool onMainThread;
};

// Keeps every notification an owner receives, with the thread it came on.
class Notes {
 public:
  rtl::TMessageEvent Handler() {
    return [this](rtl::TMsg& m, bool&) {
      std::lock_guard<std::mutex> lock(mutex_);
      list_.push_back({m.message, m.wParam, m.lParam, rtl::IsMainThread()});
    };
  }
  std::vector<Note> All() {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_;
  }
  int Count(uint32_t message) {
    int n = 0;
    for (auto& note : All()) n += note.message == message;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    list_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<Note> list_;
};

class VoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audio::VirtualAudio().SetStepped(true);
    audio::VirtualAudio().SetKeepPlayed(true);
    dir = folder_.Path() + "/";
  }
  rtl::TInstalledCopy<audio::TVirtualAudio> virtualAudio_;

  // A book-audio file: a RIFF WAVE file whose RIFF length covers only the audio,
  // followed by `trailer` (the book's own data).
  std::string WriteBookAudio(const std::string& name, const std::vector<int16_t>& samples, uint32_t rate,
                             const std::string& trailer = "") {
    std::string path = dir + name;
    rtl::WriteFileBytes(path, audio::MakeWavBytes(audio::MakePcmFormat(rate), audio::SamplesToBytes(samples)) + trailer);
    return path;
  }

  static std::vector<int16_t> Samples(const std::string& bytes) { return audio::BytesToSamples(bytes); }

  rtl::TManualServices services;
  std::string dir;

 private:
  standin::TTempFolder folder_;
  // The program's one microphone, new for each test: the echo reference an earlier
  // test's playing left in it would be cancelled out of this test's silence.
  TWaveInClass microphone_{0};
  TWaveInClass* programMicrophone_ = std::exchange(SharedWaveIn, &microphone_);

 public:
  ~VoiceTest() override { SharedWaveIn = programMicrophone_; }
};

}  // namespace vizu::testing
