#pragma once
// The virtual sound card installed for one test: stepped by the test block by block,
// keeping everything its outputs played.
#include "audio/VirtualAudio.h"
#include "rtl/Installed.h"

namespace standin {

struct TVirtualCard {
  audio::TVirtualAudio virtualAudio;
  rtl::TInstallScope<audio::TVirtualAudio> use{virtualAudio};
  TVirtualCard() {
    virtualAudio.SetStepped(true);
    virtualAudio.SetKeepPlayed(true);
  }
};

}  // namespace standin
