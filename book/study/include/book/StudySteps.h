#pragma once
// The steps the one-sentence study modes repeat: set up and play the sentence at
// the study cursor, arm the recorder for the learner's turn, play the learner's
// recording back, and pick the next sentence to review. They work on the shared
// study state, the open lesson's study entries and text items, and drive the voice
// engine through StudyVoice.
#include <cstdint>

namespace vizu {

void PrepareStudySentence();
// When no study entry starts at the current sentence nothing is armed.
void RecordStudySentence();
void PlayStudySentence();
void PickReviewSentence();

}  // namespace vizu
