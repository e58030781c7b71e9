// A voice item's answer: the recording converted and uploaded, its id handed back.
#include "Item.h"
#include "OperationPanel.h"
#include "voice/VizuVoiceControl.h"

namespace itempane {

// The recording panel's stop: a take under way ends before its answer is read.
void TItem::StopRecording() { VekButton_Record_StopClick(); }

std::string TItem::VoiceAnswer() { return voiceAnswer_.GetVoiceAnswer(values_.AnswerSegment); }

// The follow-reading takes are in the sentences' third recording slot.
std::string TItem::FollowReadingAnswer() { return voiceAnswer_.GetFollowReadingAnswer(3); }

}  // namespace itempane
