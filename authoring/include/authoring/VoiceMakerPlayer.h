#pragma once
// The maker's playback on the voice engine's book player: the working file becomes
// the play file, ranges play as PlayWavRange plays them.
#include "authoring/MivoMaker.h"

namespace vizu {

class TVoiceMakerPlayer : public IMakerPlayer {
 public:
  bool Running() const override;
  bool Paused() const override;
  int32_t Position() override;
  void Play(const std::string& file, int32_t from, int32_t to) override;
  void Pause() override;
  void Resume() override;
  void Stop() override;
};

}  // namespace vizu
