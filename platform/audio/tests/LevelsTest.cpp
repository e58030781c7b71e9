/*
 * Checks that the capture endpoint's level and the mixer's controls both act on the virtual
 * microphone, seen in the samples read and in the card's own state, and that the render side keeps
 * its level.
 */
#include <gtest/gtest.h>

#include "audio/Levels.h"
#include "audio/VirtualAudio.h"

using namespace audio;

class VirtualLevels : public ::testing::Test {
 protected:
  rtl::TInstalledCopy<TVirtualAudio> virtualAudio_;
};

TEST_F(VirtualLevels, TheCaptureEndpointAndMixerSteerTheVirtualMicrophone) {
  auto e = CreateDeviceEnumerator();
  auto eps = e->ActiveEndpoints(eCapture);
  ASSERT_EQ(eps.size(), 1u);
  float lo, hi, step, db;
  ASSERT_TRUE(eps[0]->GetVolumeRange(lo, hi, step));
  EXPECT_FLOAT_EQ(lo, -48.0f);
  // -6.0206 dB is a factor of 0.5, so the tone of 10000 below peaks at 5000. The 441 samples last
  // 10 ms, one full period at 100 Hz, and so include the peak.
  EXPECT_TRUE(eps[0]->SetMasterLevel(-6.0206f));
  ASSERT_TRUE(eps[0]->GetMasterLevel(db));
  EXPECT_NEAR(db, -6.02, 0.01);

  VirtualAudio().SetInputSource(MakeToneSource(100, 10000));
  std::vector<int16_t> s(441);
  VirtualAudio().ReadInput(s.data(), s.size(), MakePcmFormat(44100));
  int peak = 0;
  for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_NEAR(peak, 5000, 5);

  auto mixer = e->OpenMixer(eCapture, 0);
  ASSERT_TRUE(mixer);
  auto& controls = mixer->Destinations.at(0).Controls;
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_TRUE(controls[0].SetValue(0));
  EXPECT_FLOAT_EQ(VirtualAudio().LevelDb(eCapture), -48.0f);
  EXPECT_TRUE(controls[1].SetValue(1));
  EXPECT_EQ(VirtualAudio().CaptureGain(), 0.0f);
  EXPECT_FLOAT_EQ(VirtualAudio().LevelDb(eRender), 0.0f);  // the other flow is untouched
}
