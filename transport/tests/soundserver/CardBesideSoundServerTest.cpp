// The voice on the virtual sound card (this program runs with VIZU_AUDIO=virtual, as a
// walk starts it), the computer's sound on the session's sound server: a PulseAudio
// daemon of the test's own (testing/SoundServer.h). As on a desktop whose voice goes
// through a headset the user chose, what the computer plays is read from the server's
// default output, whichever devices carry the voice.
#include <gtest/gtest.h>

#include <mutex>

#include "DesktopSound.h"
#include "audio/Levels.h"
#include "audio/VirtualAudio.h"
#include "audio/Wave.h"
#include "testing/HangBound.h"
#include "testing/SoundServer.h"
#include "transport/WaveInClass.h"

using namespace vizu;
using namespace desktopsound;

namespace {

// The card's microphone says 440 Hz in syllables; a player on the server's default
// output plays 1000 Hz. What the class hears holds both, each at the level it was
// played.
TEST(CardBesideSoundServerTest, DesktopSoundComesFromTheServersDefaultOutput) {
  standin::TSoundServer server;
  ASSERT_TRUE(server.Running()) << "pulseaudio did not start (scripts/install-deps installs it)\n" << server.Log();
  ASSERT_EQ(audio::Backend(), audio::TAudioBackend::Virtual);
  audio::VirtualAudio().SetInputSource(audio::MakeSampleSource(Tone(440, 6000, 10, kRate, true), kRate, true));
  TDesktopPlayer desktop(server, WriteTone(server, "desktop.wav", 1000, 6000, 10, true));
  ASSERT_TRUE(desktop.Started());

  std::unique_ptr<audio::TDeviceEnumerator> enumerator = audio::CreateDeviceEnumerator();
  TClassHears hears;
  auto& [capture, lock, arrived, heard] = hears;
  ASSERT_TRUE(capture.Open());
  capture.StartPlayBackCapture(enumerator.get());
  {
    std::unique_lock<std::mutex> hold(lock);
    ASSERT_TRUE(arrived.wait_for(hold, std::chrono::milliseconds(standin::kHangBoundMs),
                                 [&] { return heard.size() >= static_cast<size_t>(5 * kRate); }));
  }
  capture.StopPlayBackCapture();
  capture.Close();
  desktop.Stop();

  // Seconds 2 to 5: the loopback has long been open.
  std::lock_guard<std::mutex> hold(lock);
  ExpectMicrophoneAndDesktopAsPlayed(heard, 6000);
}

}  // namespace
