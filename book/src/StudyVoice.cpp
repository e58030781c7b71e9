/*
 * Forwards voice requests from the study code to the callbacks held in StudyVoice. A callback that
 * is not set makes its request do nothing and answer false or 0, so callers need not test for an
 * engine first.
 */
#include "book/StudyVoice.h"

#include <algorithm>

namespace vizu {

TStudyVoice StudyVoice;

void VoicePlayWavRange(int32_t from, int32_t to) {
  if (StudyVoice.PlayWavRange) StudyVoice.PlayWavRange(from, to);
}
void VoiceStartRecordSegment(int32_t segment, int32_t length) {
  if (StudyVoice.StartRecordSegment) StudyVoice.StartRecordSegment(segment, length);
}
void VoiceStopRecordingPlayback() {
  if (StudyVoice.StopRecordingPlayback) StudyVoice.StopRecordingPlayback();
}
void VoiceStopAllPlayback() {
  if (StudyVoice.StopAllPlayback) StudyVoice.StopAllPlayback();
}
bool VoiceRecordingExists(int32_t segment) { return StudyVoice.RecordingExists && StudyVoice.RecordingExists(segment); }
bool VoicePlayRecording(int32_t segment) { return StudyVoice.PlayRecording && StudyVoice.PlayRecording(segment); }
double VoiceScoreSegmentDuration() { return StudyVoice.ScoreSegmentDuration ? StudyVoice.ScoreSegmentDuration() : 0; }
int32_t VoicePlayPosition() { return StudyVoice.PlayPosition ? StudyVoice.PlayPosition() : 0; }
// Unlike the other queries this one never answers less than 1, even when the engine reports 0, so
// a caller can divide by it.
int32_t VoicePlayerRateFactor() {
  return std::max(StudyVoice.PlayerRateFactor ? StudyVoice.PlayerRateFactor() : 1, 1);
}
bool VoiceEncodeRecordingsToMp3(const std::string& fileName, const std::string& segments) {
  return StudyVoice.EncodeRecordingsToMp3 && StudyVoice.EncodeRecordingsToMp3(fileName, segments);
}

}  // namespace vizu
