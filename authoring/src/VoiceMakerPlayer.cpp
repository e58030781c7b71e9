#include "authoring/VoiceMakerPlayer.h"

#include "mainwindow/StudyState.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

TAdvancedwavPlayer* BookPlayer() { return Form3 ? Form3->Player.get() : nullptr; }

}  // namespace

bool TVoiceMakerPlayer::Running() const { return VoiceState().PlayerActive != 0 && BookPlayer(); }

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
