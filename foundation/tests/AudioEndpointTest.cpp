/*
 * Checks how a level action (up, down, maximum, minimum, reset) becomes a decibel level on an
 * endpoint or a value on a mixer control. The cases start with the pure arithmetic, then go
 * through a fake endpoint or mixer that keeps what was written, and end at the virtual audio
 * device. The return value is checked beside the stored level, because render and capture
 * endpoints report differently.
 */
#include <gtest/gtest.h>

#include "audio/VirtualAudio.h"
#include "foundation/AudioEndpoint.h"
#include "foundation/MachineIdentity.h"

using namespace vizu;

namespace {

// Starts muted, so a test can see a step unmute it. SetMasterLevel stores what it is given without
// clamping, so a level outside lo..hi would show up in the test.
struct FakeEndpoint : audio::TAudioEndpoint {
  std::string id = "{0.0.1.00000000}.{ABC}";
  float lo = -96, hi = 0, step = 0.5, level = 0;
  bool muted = true;
  std::string Id() override { return id; }
  bool SetMute(bool m) override {
    muted = m;
    return true;
  }
  bool GetVolumeRange(float& a, float& b, float& s) override {
    a = lo;
    b = hi;
    s = step;
    return true;
  }
  bool GetMasterLevel(float& db) override {
    db = level;
    return true;
  }
  bool SetMasterLevel(float db) override {
    level = db;
    return true;
  }
};

// The callbacks hold value by reference: it must outlive the control, and copies of the control
// placed in mixer lines still write to the same variable.
audio::TMixerControl Control(uint32_t& value, uint32_t lo, uint32_t hi) {
  audio::TMixerControl c;
  c.Minimum = lo;
  c.Maximum = hi;
  c.GetValue = [&value](uint32_t& v) {
    v = value;
    return true;
  };
  c.SetValue = [&value](uint32_t v) {
    value = v;
    return true;
  };
  return c;
}

}  // namespace

TEST(AudioEndpoint, LevelStepsAreAboutATwentiethOfTheRangeInWholeHardwareSteps) {
  struct Case {
    int action;
    float lo, hi, step, level, expected;
  } cases[] = {
      {kLevelDown, -96, 0, 0.5f, 0, -5},        // 192 steps: 10 at a time
      {kLevelDown, -24, 0, 1.5f, 0, -1.5f},     // 16 steps: one at a time
      {kLevelUp, -96, 0, 0.5f, -2, 0},          // clamped to the maximum
      {kLevelMaximum, -96, 0, 0.5f, -50, 0},
      {kLevelMinimum, -96, 0, 0.5f, -50, -96},
      {kLevelReset, -96, 0, 0.5f, -50, -50},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(StepLevelDb(c.action, c.lo, c.hi, c.step, c.level), c.expected) << c.action << " " << c.step;

  FakeEndpoint e;
  EXPECT_EQ(ApplyToEndpoint(e, audio::eCapture, kLevelUp), 1);  // up at the maximum: 100 %, taken
  EXPECT_FALSE(e.muted);
  // The level is still 0 here, so one step down gives -5 dB, and (96 - 5) / 96 is 94.8 %, reported
  // as 95. A capture endpoint answers 1 for the same action.
  EXPECT_EQ(ApplyToEndpoint(e, audio::eRender, kLevelDown), 95);
  EXPECT_FLOAT_EQ(e.level, -5);
  EXPECT_EQ(ApplyToEndpoint(e, audio::eCapture, kLevelDown), 1);
}

TEST(AudioEndpoint, MixerControlsStepByAFiftiethAndSwitchesGoOff) {
  uint32_t v = 65535;
  auto c = Control(v, 0, 65535);
  EXPECT_EQ(StepMixerControl(c, kLevelUp), 100);
  EXPECT_EQ(v, 65535u);
  // A fiftieth of 65535 is 1310 in whole numbers, which leaves 64225, or 98 %.
  EXPECT_EQ(StepMixerControl(c, kLevelDown), 98);
  EXPECT_EQ(v, 65535u - 1310u);
  // Less than one step above the minimum: subtracting 1310 from the unsigned 100 would wrap round,
  // so the result has to stop at 0.
  v = 100;
  EXPECT_EQ(StepMixerControl(c, kLevelDown), 0);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(StepMixerControl(c, 5), 0);
  EXPECT_EQ(v, 0u);

  uint32_t mute = 1;
  auto s = Control(mute, 0, 1);
  audio::TMixerLine line;
  line.Controls = {c};
  audio::TMixerLine source;
  source.Controls = {s};
  // The switch sits on a source below the destination line, so the reset must descend to reach it.
  line.Sources = {source};
  audio::TAudioMixer mixer;
  mixer.Destinations = {line};
  EXPECT_EQ(StepMixer(mixer, kLevelReset), 100);
  EXPECT_EQ(v, 65535u);
  EXPECT_EQ(mute, 0u);

  EXPECT_EQ(StepWaveMixerVolume(MIXER_OBJECTF_WAVEIN | MIXER_OBJECTF_WAVEOUT, kLevelUp), 0);
}

TEST(AudioEndpoint, ResetTurnsOffTheEffectsOfEndpointsThatHaveSettings) {
  FakeEndpoint capture;
  capture.level = -30;
  const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture\\{0.0.1.00000000}.{abc}";
  // An unrelated value is enough to make the settings key exist. Its path has {abc} where the
  // endpoint's id has {ABC}, so the match must ignore case.
  RegWriteDword(key + "\\FxProperties", "other", 7, true);
  EXPECT_EQ(ApplyToEndpoint(capture, audio::eCapture, kLevelReset), 0);
  EXPECT_EQ(RegReadDword(key + "\\FxProperties", "{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},5", true), 1);
  EXPECT_FLOAT_EQ(capture.level, 0);  // capture endpoints at full level

  FakeEndpoint render;
  render.id = "{render-without-settings}";
  render.level = -30;
  ApplyToEndpoint(render, audio::eRender, kLevelReset);
  EXPECT_EQ(RegReadDword("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render\\{render-without-settings}\\Properties",
                         "{b3f8fa53-0004-438e-9003-51a46e139bfc},3", true),
            -2);
  EXPECT_FLOAT_EQ(render.level, -30);
}

TEST(AudioEndpoint, AMicrophoneStepMovesTheVirtualCaptureLevel) {
  audio::TVirtualAudio virtualAudio;
  // Declared after the object it installs, so it is undone before that object is destroyed.
  rtl::TInstallScope<audio::TVirtualAudio> useVirtualAudio(virtualAudio);
  EXPECT_EQ(StepMicrophoneLevel(kLevelDown), 1);
  EXPECT_FLOAT_EQ(audio::VirtualAudio().LevelDb(audio::eCapture), -3.0f);
  EXPECT_EQ(StepMicrophoneLevel(kLevelUp), 1);
  EXPECT_FLOAT_EQ(audio::VirtualAudio().LevelDb(audio::eCapture), 0.0f);
}
