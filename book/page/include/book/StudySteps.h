#pragma once
// The steps the one-sentence study modes repeat: set up and play the sentence at
// the study cursor, arm the recorder for the learner's turn, play the learner's
// recording back, and pick the next sentence to review. They work on the shared
// study state, the open lesson's study entries and text items, and drive the voice
// engine's player and recorder directly.
#include <cstdint>

namespace vizu {

struct TSentenceEntry;

// Study modes 1 to 8 show the text layers the learner last chose for them.
void TakeSavedModeLayers(int mode);
// A new round of the open lesson in StudyMode: the text layers the mode shows (only
// English when the first sentence has no Chinese text, one language in mode 3), no
// current sentence, the panes at their tops and the whole lesson as the play range.
void ResetStudyState();
void PrepareStudySentence();
// The slots of a sentence entry that takes are recorded into.
enum class TTakeSlot { FollowReading, RolePlay, Reading, Recitation };
// The segment a take into an entry's slot goes to: the slot's own while the recording
// index has it, else one given now and kept in the entry. Segments are given here, where
// a take needs them, never when a lesson is opened: a start that records nothing leaves
// the index as it was. 0 without a recorder.
int32_t TakeSegment(TSentenceEntry& entry, TTakeSlot slot);
// When no study entry starts at the current sentence nothing is armed.
void RecordStudySentence();
void PlayStudySentence();
void PickReviewSentence();
// Which sentences a one-sentence drill may take: the program's only where their
// exercise record enables the mode's kind (none when the lesson offers the kind
// nowhere); the pane's everywhere when no sentence of the lesson carries the kind.
enum class TReviewMarks { Required, WhenLessonHasAny };
// Draws the next sentence of StudyMode's drill into CurStudyEntry with its texts,
// dictation gap and pieces; false, after telling the learner, when none is found.
bool ChooseReviewSentence(TReviewMarks marks);
// A sentence of the open lesson for review in the mode: drawn at random (among the
// sentences with a take when UserVoice345), the most overdue of eleven draws, and
// marked reviewed now; 0 when there is none.
int32_t ReviewPickSentence(int mode);

}  // namespace vizu
