#pragma once
// One section of a lesson page, or the region of one homework item, shown as if it
// were the whole lesson: only its sentences kept, renumbered from 1 with their page
// y moved to the part, and the audio range narrowed to them; the whole lesson comes
// back from the copies the lesson loader keeps. The learner's study entries of the
// shown sentences are merged back into the lesson's on every change, and the list of
// sentences to read along is rebuilt for the voice form.
#include <array>
#include <cstdint>
#include <vector>

#include "book/LessonExtras.h"
#include "rtl/Installed.h"

namespace vizu {

// The audio a shown part keeps after its last sentence, in bytes.
constexpr int32_t kSectionAudioTail = 300;

// A section's frame as the page shows it (bytes of its 27-byte record besides the box).
struct TSectionStyle {
  int32_t FillColor = 0;
  bool PictureFlag = false;  // the part is cut from the page pictures, not framed
  int32_t PenColor = 0;
  int16_t PenWidth = 0;
  int32_t Picture = 0;  // lesson picture drawn at the frame's top-left; 0 none
};
TSectionStyle LessonSectionStyle(int32_t section);

// The program has one (LessonSectionState()); a pane showing parts of its own lesson
// installs its own. Reset gives the values before any part was shown.
struct TLessonSectionState {
  static TLessonSectionState& Default();
  void Reset() { *this = TLessonSectionState{}; }

  // The lesson's operation records while a part is shown.
  std::array<TSentenceExtra, kLessonTableSlots> SentenceExtrasCopy{};
  // Sentence k of the part shown is sentence ViewSentences[k - 1] of the lesson;
  // empty while the whole lesson is shown.
  std::vector<int32_t> ViewSentences{};
  // Only sentences whose exercise record offers read-along go into the list.
  bool ReadAlongFilter = false;
};

inline TLessonSectionState& LessonSectionState() { return rtl::TInstalled<TLessonSectionState>::Get(); }

// Section > 0 shows that section alone; 0 or less the whole lesson.
void ShowLessonSection(int32_t section);
// Item > 0 shows the region of that operation record (a sentence number) alone.
void ShowHomeworkSection(int32_t item);
void MergeSectionStudy();
// Saves the study record (user settings first); while a part is shown alone, its
// entries are written under their own lines of the whole lesson, and the part stays.
void SaveLessonStudy();
void BuildReadAlongList();

}  // namespace vizu
