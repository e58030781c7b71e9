#pragma once
// The learner hears nothing on a machine without a sound device: the window says so
// once, when the audio layer gives the hardware up for the virtual sound card.
#include <string>

#include "audio/Wave.h"

namespace vizu {

class TNoSoundNotice : public audio::INoSoundHardwareListener {
 public:
  // Any thread: the box is shown on the main thread.
  void SoundHardwareGivenUp() override;
  static std::string Text();
};

}  // namespace vizu
