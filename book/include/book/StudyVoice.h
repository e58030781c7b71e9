#pragma once
// The voice engine's functions that the study helpers and the homework sheet call.
// The voice engine sits above the book content, so the program binds these at
// start-up to the voice form's functions; unbound, playing and recording do
// nothing and nothing has a recording.
#include <cstdint>
#include <functional>
#include <string>

namespace vizu {

struct TStudyVoice {
  std::function<void(int32_t from, int32_t to)> PlayWavRange;
  std::function<void(int32_t segment, int32_t length)> StartRecordSegment;  // length in 1/11025 s
  std::function<void()> StopRecordingPlayback;
  std::function<void()> StopAllPlayback;
  std::function<bool(int32_t segment)> RecordingExists;
  std::function<bool(int32_t segment)> PlayRecording;
  std::function<double()> ScoreSegmentDuration;  // seconds of the segment RecordingExists looked at
  std::function<int32_t()> PlayPosition;         // bytes since the start of the played range
  std::function<int32_t()> PlayerRateFactor;     // book-audio rate div 11025, at least 1
  // The takes of the ";"-separated segments into one MP3 file; false when none has one.
  std::function<bool(const std::string& fileName, const std::string& segments)> EncodeRecordingsToMp3;
};
extern TStudyVoice StudyVoice;

// The bound functions, or their do-nothing defaults.
void VoicePlayWavRange(int32_t from, int32_t to);
void VoiceStartRecordSegment(int32_t segment, int32_t length);
void VoiceStopRecordingPlayback();
void VoiceStopAllPlayback();
bool VoiceRecordingExists(int32_t segment);
bool VoicePlayRecording(int32_t segment);
double VoiceScoreSegmentDuration();
int32_t VoicePlayPosition();
int32_t VoicePlayerRateFactor();
bool VoiceEncodeRecordingsToMp3(const std::string& fileName, const std::string& segments);

}  // namespace vizu
