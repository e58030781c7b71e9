#include <gtest/gtest.h>

#include "audio/VirtualAudio.h"
#include "rtl/Installed.h"
#include "rtl/Services.h"
#include "testing/ManualServices.h"
#include "transport/AudioLevel.h"
#include "transport/AudioSettings.h"
#include "transport/WavePlayClass.h"

using namespace vizu;

TEST(SharedVoicePlayer, OpensOnTheChosenDeviceReopensWhenItChangesAndCloses) {
  audio::TVirtualAudio virtualAudio;
  rtl::TInstallScope<audio::TVirtualAudio> useVirtualAudio(virtualAudio);
  audio::VirtualAudio().SetStepped(true);
  audio::VirtualAudio().SetKeepPlayed(true);
  CloseWavePlayer();  // no player yet: nothing
  EXPECT_EQ(SharedWavePlayer, nullptr);

  AudioSettings().WaveOutDeviceID = 0;
  OpenWavePlayer();
  ASSERT_NE(SharedWavePlayer, nullptr);
  EXPECT_TRUE(SharedWavePlayer->IsOpen());
  auto first = audio::VirtualAudio().LastOutput();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->DeviceId(), 0);
  EXPECT_EQ(first->Format(), AudioSettings().VoiceFormat);
  EXPECT_EQ(first->Step(5), 5);  // its two blocks of silence keep going round
  EXPECT_EQ(first->Played(), std::string(5 * 4096, '\0'));

  TWavePlayClass* player = SharedWavePlayer;
  OpenWavePlayer();  // same device, open: nothing changes
  EXPECT_EQ(audio::VirtualAudio().Devices().size(), 1u);
  AudioSettings().WaveOutDeviceID = -1;  // the default device
  OpenWavePlayer();
  EXPECT_EQ(SharedWavePlayer, player);
  EXPECT_TRUE(first->Closed());
  auto second = audio::VirtualAudio().LastOutput();
  EXPECT_EQ(second->DeviceId(), -1);
  EXPECT_EQ(second->Step(3), 3);

  CloseWavePlayer();
  EXPECT_FALSE(SharedWavePlayer->IsOpen());
  EXPECT_TRUE(second->Closed());
  OpenWavePlayer();  // a closed player opens again on the same device
  EXPECT_TRUE(SharedWavePlayer->IsOpen());
  EXPECT_EQ(audio::VirtualAudio().LastOutput()->Step(3), 3);
  CloseWavePlayer();
}

TEST(AudioLevel, InitLeavesAMeterAtRest) {
  rtl::TManualServices services;
  TAudioLevelInfo info;
  info.Peak = 900;
  info.LevelSum = 1;
  InitAudioLevel(info);
  const rtl::TDateTime now = rtl::Now();
  EXPECT_EQ(info.Peak, 0);
  EXPECT_EQ(info.NextPeak, 0);
  EXPECT_EQ(info.PeakTime, now);
  EXPECT_EQ(info.NextPeakTime, now);
  EXPECT_EQ(info.Floor, 65535);
  EXPECT_EQ(info.NextFloor, 65535);
  EXPECT_EQ(info.FloorCounter, 50);
  EXPECT_EQ(info.NextFloorCounter, 50);
  EXPECT_EQ(info.LevelSum, 5000);
  EXPECT_EQ(info.LevelCount, 10);
}
