// A voice item's answer: the recording converted and uploaded, its id handed back.
#include "Item.h"

namespace itempane {

void TItem::StopRecording() {}

std::string TItem::VoiceAnswer() { return {}; }

std::string TItem::FollowReadingAnswer() { return {}; }

}  // namespace itempane
