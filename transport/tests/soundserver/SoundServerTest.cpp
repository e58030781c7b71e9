// Desktop sound, playback and recording against a real sound server: a PulseAudio
// daemon of the test's own with a null sink as the default output and the monitor of
// another as the microphone (testing/SoundServer.h). The program reaches it as it reaches a
// desktop's: PortAudio through ALSA's pulse plugin for its devices, the output's
// monitor for what the computer plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "DesktopSound.h"
#include "audio/SoundServer.h"
#include "audio/Wave.h"
#include "testing/CapturedLog.h"
#include "testing/HangBound.h"
#include "testing/SoundServer.h"
#include "testing/SpokenVoice.h"
#include "transport/WaveInClass.h"
#include "transport/WavePlayClass.h"

using namespace vizu;
using namespace desktopsound;

namespace {

double Energy(const int16_t* s, size_t n) {
  double e = 0;
  for (size_t i = 0; i < n; ++i) e += static_cast<double>(s[i]) * s[i];
  return e / static_cast<double>(n);
}

// Reads what the loopback gives until it holds samples of it; false only on a hang.
bool ReadLoop(audio::TLoopbackStream& loop, size_t samples, std::vector<int16_t>& heard) {
  return standin::Eventually([&] {
    std::vector<int16_t> packet(static_cast<size_t>(std::max(loop.NextPacketFrames(), 0)));
    packet.resize(static_cast<size_t>(loop.Read(packet.data(), static_cast<int>(packet.size()))));
    heard.insert(heard.end(), packet.begin(), packet.end());
    return heard.size() >= samples;
  });
}

// How many hundredths of a second of heard hold the tone of hz above level.
int ToneWindows(const std::vector<int16_t>& heard, double hz, double level) {
  int windows = 0;
  for (size_t at = 0; at + kRate / 100 <= heard.size(); at += kRate / 100)
    windows += Amplitude(heard.data() + at, kRate / 100, hz) > level;
  return windows;
}

class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Running()) << "pulseaudio did not start (scripts/install-deps installs it)\n" << server.Log();
  }
  std::string WriteTone(const std::string& name, double hz, int amplitude, double seconds, bool syllables = false) {
    return desktopsound::WriteTone(server, name, hz, amplitude, seconds, syllables);
  }
  // One daemon for the whole program: PortAudio finds its devices once.
  static standin::TSoundServer server;
};

standin::TSoundServer SoundServerTest::server;

// What the default output plays comes back from its monitor at the voice's rate,
// mono, as the capture object reads it.
TEST_F(SoundServerTest, AToneOnTheDefaultOutputComesBackThroughTheMonitor) {
  std::unique_ptr<audio::TLoopbackStream> loop = audio::OpenSoundServerLoopback(audio::MakePcmFormat(kRate, 1));
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->MixFormat().nSamplesPerSec, static_cast<uint32_t>(kRate));
  EXPECT_EQ(loop->MixFormat().nChannels, 1);
  TDesktopPlayer player(server, WriteTone("tone.wav", 1000, 12000, 0.5));
  ASSERT_TRUE(player.Started());
  ASSERT_EQ(player.Wait(), 0);
  // The monitor keeps the last second unread: that, and half a second more of what
  // comes after, holds the half second of tone.
  std::vector<int16_t> heard;
  ASSERT_TRUE(ReadLoop(*loop, kRate * 3 / 2, heard));
  const int toneWindows = ToneWindows(heard, 1000, 6000);
  EXPECT_GE(toneWindows, 45);
  EXPECT_LE(toneWindows, 52);
}

// The desktop's default output changes (a headset plugged in, a choice in the
// desktop's settings): what the new default plays comes back through the same
// loopback.
TEST_F(SoundServerTest, TheLoopbackFollowsTheDefaultOutputWhenItChanges) {
  standin::TCapturedLog log;
  std::unique_ptr<audio::TLoopbackStream> loop = audio::OpenSoundServerLoopback(audio::MakePcmFormat(kRate, 1));
  ASSERT_TRUE(loop);
  const std::string other = standin::TSoundServer::kOther;
  ASSERT_EQ(server.Run("pactl set-default-sink " + other), 0);
  struct TRestore {
    ~TRestore() { server.Run(std::string("pactl set-default-sink ") + standin::TSoundServer::kOutput); }
  } restore;
  ASSERT_TRUE(standin::Eventually([&] {
    const std::vector<std::string> lines = log.Lines();
    return std::find(lines.begin(), lines.end(), "Desktop sound follows the default output: " + other) != lines.end();
  }));
  TDesktopPlayer player(server, WriteTone("other.wav", 1000, 12000, 1));
  ASSERT_TRUE(player.Started());
  // Two seconds of what the monitor gives hold the second of tone.
  std::vector<int16_t> heard;
  ASSERT_TRUE(ReadLoop(*loop, kRate * 2, heard));
  const int toneWindows = ToneWindows(heard, 1000, 6000);
  EXPECT_GE(toneWindows, 90);
  EXPECT_LE(toneWindows, 102);
}

// Playback reaches the server's default output through PortAudio (what plays there
// is on its monitor), and the device lists the chooser shows hold the server's
// devices beside the default.
TEST_F(SoundServerTest, PlaybackReachesTheServersDefaultOutputAndTheListsShowItsDevices) {
  ASSERT_EQ(audio::Backend(), audio::TAudioBackend::Hardware);
  for (bool input : {false, true}) {
    std::vector<std::string> names;
    const int count = input ? audio::WaveInDeviceCount() : audio::WaveOutDeviceCount();
    for (int i = 0; i < count; ++i) names.push_back(input ? audio::WaveInDeviceName(i) : audio::WaveOutDeviceName(i));
    EXPECT_NE(std::find(names.begin(), names.end(), "pulse"), names.end()) << input;
    // After the inputs, the monitor of the default output, as the server names it.
    if (input) {
      EXPECT_EQ(names.back(), audio::SoundServerMonitorName());
    }
  }
  EXPECT_EQ(audio::SoundServerMonitorName(), "Monitor of Null Output");

  std::unique_ptr<audio::TLoopbackStream> loop = audio::OpenSoundServerLoopback(audio::MakePcmFormat(kRate, 1));
  ASSERT_TRUE(loop);
  TWavePlayClass voices(-1);
  voices.Open();
  ASSERT_TRUE(voices.IsOpen());
  const std::vector<int16_t> voice = Tone(1500, 8000, 3, kRate);
  for (size_t at = 0; at + TWavePlayClass::kBlockSamples <= voice.size(); at += TWavePlayClass::kBlockSamples)
    voices.AddSlotData(1, 2, TWavePlayClass::kBlockBytes, voice.data() + at);
  // Three seconds of what the output played: the two seconds the player holds, and more.
  std::vector<int16_t> heard;
  ASSERT_TRUE(ReadLoop(*loop, kRate * 3, heard));
  voices.Close();
  const int toneWindows = ToneWindows(heard, 1500, 8000 * 0.7);
  EXPECT_GE(toneWindows, 100);  // a second of it at least, at the level it was played
}

// The class's road: the microphone (the server's default input, a 440 Hz voice in
// syllables played into the room) is captured through PortAudio; the program's own
// classroom voice plays on the default output through PortAudio; a desktop player
// plays 1000 Hz there too. What the class hears is the microphone with the desktop
// sound mixed in, both at the level they were played; the program's own voice, which
// comes back on the monitor far later than the microphone's echo would, is taken out.
TEST_F(SoundServerTest, DesktopSoundIsMixedWithTheVoiceAtTheLevelItWasPlayedWithoutTheProgramsOwn) {
  ASSERT_EQ(audio::Backend(), audio::TAudioBackend::Hardware);
  // Seven seconds of both, then the program's voice alone.
  TDesktopPlayer desktop(server, WriteTone("desktop.wav", 1000, 6000, 7, true));
  TDesktopPlayer learner(server, WriteTone("learner.wav", 440, 6000, 7, true), standin::TSoundServer::kRoom);
  ASSERT_TRUE(desktop.Started());
  ASSERT_TRUE(learner.Started());

  std::unique_ptr<audio::TDeviceEnumerator> enumerator = audio::CreateDeviceEnumerator();
  TWavePlayClass voices(-1);
  voices.Open();
  ASSERT_TRUE(voices.IsOpen());
  TClassHears hears;
  auto& [capture, lock, arrived, heard] = hears;
  ASSERT_TRUE(capture.Open());
  capture.StartPlayBackCapture(enumerator.get());

  // The program's voice (a teacher speaking, as the class hears it), kept half a second
  // ahead of what plays, for 16 s of capture.
  const std::vector<int16_t> voice = standin::spoken::Sentence(
      "Good morning, everyone. Today we read the story of the old fisherman and the sea. Listen to each "
      "sentence first, then say it after me. Take your time, and do not worry about small mistakes. When "
      "you are ready, open your books at page twelve, and we will begin with the first paragraph together. "
      "Read slowly and clearly, so that everyone in the room can follow you.",
      server.Folder());
  ASSERT_GT(voice.size(), static_cast<size_t>(18 * kRate)) << "espeak-ng and sox make the voice";
  // The program's voice after the players (from second 9), two seconds at a time:
  // what is left of it. 20 dB down it is heard no more beside the teacher's voice; out
  // of the canceller's reach more than a tenth stays. A loaded machine may move the
  // echo's course now and then (the output falls silent for a moment) and the
  // canceller learns it anew: the capture goes on, the voice spoken again, until a
  // window is clean, or for a minute of the voice, which only a canceller that never
  // gets there needs.
  const double voiceEnergy = Energy(voice.data(), voice.size());
  std::vector<double> left;
  size_t judged = 9 * kRate, voiceAt = 0;
  const size_t bound = 9 * kRate + 60 * kRate;
  auto clean = [&] {
    for (; judged + 2 * kRate <= heard.size(); judged += 2 * kRate) {
      left.push_back(Energy(heard.data() + judged, 2 * kRate) / voiceEnergy);
      if (left.back() < 0.01) return true;
    }
    return false;
  };
  {
    std::unique_lock<std::mutex> hold(lock);
    while (heard.size() < 7 * kRate || (!clean() && heard.size() < bound)) {
      hold.unlock();
      while (voices.GetQueuedTime(1) < 500) {
        if (voiceAt + TWavePlayClass::kBlockSamples > voice.size()) voiceAt = 0;
        voices.AddSlotData(1, 2, TWavePlayClass::kBlockBytes, voice.data() + voiceAt);
        voiceAt += TWavePlayClass::kBlockSamples;
      }
      hold.lock();
      ASSERT_TRUE(arrived.wait_for(hold, std::chrono::milliseconds(standin::kHangBoundMs), [&] {
        return voices.GetQueuedTime(1) < 500 || judged + 2 * kRate <= heard.size();
      }));
    }
  }
  RecordProperty("loop_ref_delay", capture.LoopRefDelay());
  capture.StopPlayBackCapture();
  capture.Close();
  voices.Close();
  desktop.Stop();
  learner.Stop();

  // Seconds 2 to 5: both players sound.
  ExpectMicrophoneAndDesktopAsPlayed(heard, 6000);
  for (size_t k = 0; k < left.size(); ++k)
    RecordProperty("own_voice_energy_left_" + std::to_string(9 + 2 * k), std::to_string(left[k]));
  ASSERT_FALSE(left.empty());
  EXPECT_LT(left.back(), 0.01) << "after " << left.size() << " windows of two seconds";
}

}  // namespace
