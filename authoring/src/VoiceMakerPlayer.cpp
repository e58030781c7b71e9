#include "authoring/VoiceMakerPlayer.h"

#include "study/StudyState.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

TAdvancedwavPlayer* BookPlayer() { return Form3 ? Form3->Player.get() : nullptr; }

}  // namespace

// A range starts on the voice form's timer a moment after PlayWavRange, and stays
// running until the device has played its end.
bool TVoiceMakerPlayer::Running() const {
  TAdvancedwavPlayer* p = BookPlayer();
  return p && (p->Playing() || (VoiceState().PlayerActive != 0 && Form3->Timer1.Enabled()));
}

bool TVoiceMakerPlayer::Paused() const { return BookPlayer() && BookPlayer()->Paused(); }

int32_t TVoiceMakerPlayer::Position() {
  GetPlayPosition();
  return VoiceState().PlayPosition;
}

void TVoiceMakerPlayer::Play(const std::string& file, int32_t from, int32_t to) {
  StudyState().StudyMode = 100;  // the maker's playback
  if (VoiceState().CurrentPlayFile != file) SetPlayFile(file);
  PlayWavRange(from, to);
}

void TVoiceMakerPlayer::Pause() {
  if (auto* p = BookPlayer()) p->Pause();
}

void TVoiceMakerPlayer::Resume() {
  if (auto* p = BookPlayer()) p->Resume();
}

void TVoiceMakerPlayer::Stop() {
  StopAllPlayback();
  if (auto* p = BookPlayer()) p->Close();
  VoiceState().CurrentPlayFile.clear();
}

}  // namespace vizu
