#pragma once
// The study state the main window, the page view, the lesson loader and the voice
// engine share: which lesson is open, which study page and which step of its
// play/record cycle runs, where the current sentence lies in the lesson audio.
// Written on the main thread; the message hub's calls on the audio threads read
// several of these and set LearnerWaveFeed and PlayState, so those are atomic.
//
// Values kept elsewhere under the same names: the user settings record's
// (RecordingCount, SavedLayersByMode, RepeatTimes and the mode options stored
// there) in foundation/AppGlobals.h; the edition and language settings in
// book/ClientSettings.h.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/AppGlobals.h"

namespace vizu {

// Lesson, page and view.
extern int32_t CurLessonIndex;      // open lesson in the lesson directory; 0 or less: none
extern int32_t LessonKind;          // low three bits of the lesson's Mode in the open book list
extern uint8_t PageLayoutMode;      // 1: the lesson is shown as pages
extern int32_t PageZoom;            // quarters: 4 = 100 %
extern int32_t ZoomOffset;          // zoom steps the learner added to the fitted zoom
extern uint8_t StudyMode;           // the study page shown; 0 none
extern int32_t ShownSection;        // the lesson section shown alone; 0 = the whole lesson
extern int32_t ShownHomeworkItem;   // the homework item shown alone; 0 = none
extern int32_t ShownHomeworkHeight; // page height of that item, set by whoever shows it
extern bool DebugMode;
extern int32_t EnteredLesson;     // CurLessonIndex of the lesson whose study page was built last; 0 none
extern int32_t EnteredLessonId;   // its LessonId
extern std::string CurBookFile;   // book file of the open lesson, as handed to the player
extern bool BookHasWords;
extern int32_t TextFontHeight;    // PageZoom * 19 div 4
extern std::array<uint8_t, 4> ShowLayers;    // layer k at [k - 1]: 1 English, 2..4 the Chinese pane
extern bool ListShowEnglish;
extern std::array<int32_t, 4> LayerScrollY;  // per text layer, multiples of 12

// Study mode and its cycle.
extern std::atomic<uint8_t> PlayState;       // step of the mode's cycle; 10 = stopped
extern std::atomic<bool> PlayingFlag;
extern std::atomic<bool> PausedByUser;
extern std::atomic<uint8_t> LearnerWaveFeed; // 0 off, 1 armed, 2 speech has started
extern int16_t HintKind;                     // 12 = the recording file is being compacted

// Positions in the book audio (bytes).
extern std::atomic<int32_t> CurSentencePos;   // -1 between sentences
extern std::atomic<int32_t> NextBoundaryPos;
extern std::atomic<int32_t> PlayRangeStart;
extern std::atomic<int32_t> PlayRangeEnd;
extern std::atomic<int32_t> PlayBasePos;
extern std::atomic<int32_t> CharTimeUnit;     // ms of audio per character; 20 when none
extern std::atomic<int32_t> CurItemIndex;
extern std::atomic<int32_t> RepeatStart;      // 0 = no sentence chosen for repeating
extern std::atomic<int32_t> RepeatEnd;
extern std::atomic<int32_t> RepeatCount;      // in halves

// Sentence and score bookkeeping.
extern int32_t CurStudyEntry;
extern int32_t StudyCursor;
extern int32_t CurRecordSlot;
extern int32_t ScratchSlot;
extern int32_t LastScore;
extern std::array<uint8_t, 3> RecordingUploaded;  // modes 6, 7 and 8

// The sentence being practised one at a time, and its dictation gap or its pieces
// for sentence building: set by the review picker, drawn by the study boxes.
extern std::array<std::string, 2> CurSentenceTexts;  // English, Chinese
extern int16_t GapPos;       // dictation: byte offset of the gap word; building: the piece dragged
extern std::string GapWord;  // at most 100 characters
struct TSentencePiece {
  int16_t Left, Top, Right, Bottom;  // box coordinates, set when the pieces are drawn
  int16_t First;                     // first character in the English text, from 1
  uint8_t Length;
};
constexpr int kMaxSentencePieces = 300;
extern std::array<TSentencePiece, kMaxSentencePieces> SentencePieces;  // piece k in slot k - 1
extern int32_t PieceCount;

// The classroom's shared book.
extern int32_t ClassBookId;
extern std::string ClassBookFile;
extern int32_t ClassWavStart;
extern int32_t ClassListId;
extern int32_t ClassPanelId;

// Mode options not stored in the user settings.
extern uint8_t SongMusic2, AutoSpeed2, RoleMask, SongMusic7;

extern bool ShuttingDown;  // the window closes without the shutdown steps
// The program shows its English interface (the client language is English): set
// once at start with the language file; the study pages hide what has no English.
extern bool EnglishUi;

uint8_t GetPlayState();
void SetPlayState(uint8_t state);

}  // namespace vizu
