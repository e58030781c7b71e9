// The recording device chooser on a desktop's sound server (a PulseAudio daemon of
// the test's own, testing/SoundServer.h): what the computer plays is offered as a
// microphone, and chosen, it records.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QRadioButton>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <atomic>
#include <string>
#include <vector>

#include "audio/SoundServer.h"
#include "audio/WavFile.h"
#include "classui/WaveDeviceSelect.h"
#include "foundation/VekButton.h"
#include "testing/HangBound.h"
#include "testing/SoundServer.h"
#include "transport/AudioSettings.h"
#include "transport/WaveInClass.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

// One daemon for the program, started before PortAudio first looks for devices.
standin::TSoundServer server;

TEST(DeviceChooserOnASoundServer, TheDesktopsSoundIsOfferedAsAMicrophoneAndChosenItRecordsWhatPlays) {
  ASSERT_TRUE(server.Running()) << "pulseaudio did not start (scripts/install-deps installs it)\n" << server.Log();
  vcl::Application().Initialize();
  rtl::TInstalledCopy<TAudioSettings> audioSettings;
  const std::string monitor = audio::SoundServerMonitorName();
  ASSERT_FALSE(monitor.empty());

  std::vector<std::string> shown;
  int offered = -1;
  vcl::AnswerNextDialog([&](QDialog& dialog) {
    auto& form = static_cast<TFormWaveDevice&>(dialog);
    for (QRadioButton* r : form.Choices)
      if (r->isVisibleTo(&form)) shown.push_back(r->text().toStdString());
    offered = static_cast<int>(std::find(shown.begin(), shown.end(), monitor) - shown.begin());
    if (offered >= static_cast<int>(shown.size())) return QTest::keyClick(&form, Qt::Key_Escape);
    QTest::mouseClick(form.Choices[static_cast<size_t>(offered)], Qt::LeftButton, {}, QPoint(6, 10));
    QTest::mouseClick(form.OkButton, Qt::LeftButton, {}, QPoint(10, 10));
  });
  EXPECT_EQ(SelectRecordingDevice(), offered);
  ASSERT_EQ(offered, static_cast<int>(shown.size()) - 1) << "the monitor follows the sound card's inputs";
  EXPECT_EQ(AudioSettings().WaveInDeviceID, offered);

  // The microphone on the chosen device hears a tone played on the default output:
  // its loudest sample, block by block.
  TWaveInClass capture(0);
  std::atomic<int> blocks{0}, peak{0};
  capture.SetOnBuffer([&](rtl::TMsg& m, bool&) {
    const auto* h = reinterpret_cast<const audio::TWaveHdr*>(m.lParam);
    const auto* s = reinterpret_cast<const int16_t*>(h->lpData);
    for (size_t i = 0; i < h->dwBytesRecorded / 2; ++i) peak = std::max<int>(peak, std::abs(s[i]));
    ++blocks;
  });
  capture.Language = 1;  // as recorded: no canceller between
  ASSERT_TRUE(capture.Open());
  std::vector<int16_t> tone(44100);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 1000 * i / 44100.0));
  const std::string wav = server.Folder() + "/chosen.wav";
  ASSERT_TRUE(audio::WriteWavFile(wav, audio::MakePcmFormat(44100),
                                  std::string(reinterpret_cast<const char*>(tone.data()), tone.size() * 2)));
  ASSERT_EQ(server.Run("paplay '" + wav + "'"), 0);
  // Once paplay has played its second, the next blocks hold what came.
  const int after = blocks + 6;
  ASSERT_TRUE(standin::Eventually([&] { return blocks >= after; }));
  capture.Close();
  EXPECT_GT(peak, 12000 * 0.7);
}

}  // namespace
