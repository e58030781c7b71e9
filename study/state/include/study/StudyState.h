#pragma once
// The study state the main window, the page view, the lesson loader and the voice
// engine share: which lesson is open, which study page and which step of its
// play/record cycle runs, where the current sentence lies in the lesson audio.
// Written on the main thread; the message hub's calls on the audio threads read
// the study mode, the cycle step and the positions and set LearnerWaveFeed and
// PlayState, so those are atomic.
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
#include "rtl/Atomic.h"
#include "rtl/Installed.h"

namespace vizu {

struct TSentencePiece {
  int16_t Left, Top, Right, Bottom;  // box coordinates, set when the pieces are drawn
  int16_t First;                     // first character in the English text, from 1
  uint8_t Length;
};
constexpr int kMaxSentencePieces = 300;

// The program has one study state (StudyState()); a pane that studies on its own
// installs its own through rtl::TInstalled. Reset gives every member the value the
// start routine gives it.
struct TStudyState {
  static TStudyState& Default();
  void Reset() { *this = TStudyState{}; }

  // Lesson, page and view.
  int32_t CurLessonIndex = 0;      // open lesson in the lesson directory; 0 or less: none
  int32_t LessonKind = 0;          // low three bits of the lesson's Mode in the open book list
  uint8_t PageLayoutMode = 0;      // 1: the lesson is shown as pages
  int32_t PageZoom = 4;            // quarters: 4 = 100 %
  int32_t ZoomOffset = 0;          // zoom steps the learner added to the fitted zoom
  rtl::TAtomic<uint8_t> StudyMode{0};         // the study page shown; 0 none
  int32_t ShownSection = 0;        // the lesson section shown alone; 0 = the whole lesson
  int32_t ShownHomeworkItem = 0;   // the homework item shown alone; 0 = none
  int32_t ShownHomeworkHeight = 0; // page height of that item, set by whoever shows it
  bool DebugMode = false;
  int32_t EnteredLesson = 0;     // CurLessonIndex of the lesson whose study page was built last; 0 none
  int32_t EnteredLessonId = 0;   // its LessonId
  std::string CurBookFile;   // book file of the open lesson, as handed to the player
  bool BookHasWords = false;
  int32_t TextFontHeight = 19;    // PageZoom * 19 div 4
  std::array<uint8_t, 4> ShowLayers{};    // layer k at [k - 1]: 1 English, 2..4 the Chinese pane
  bool ListShowEnglish = false;
  std::array<int32_t, 4> LayerScrollY{};  // per text layer, multiples of 12

  // Study mode and its cycle.
  rtl::TAtomic<uint8_t> PlayState{10};       // step of the mode's cycle; 10 = stopped
  rtl::TAtomic<bool> PlayingFlag{false};
  rtl::TAtomic<bool> PausedByUser{true};
  rtl::TAtomic<uint8_t> LearnerWaveFeed{0}; // 0 off, 1 armed, 2 speech has started
  int16_t HintKind = 0;                     // 12 = the recording file is being compacted

  // Positions in the book audio (bytes).
  rtl::TAtomic<int32_t> CurSentencePos{-1};   // -1 between sentences
  rtl::TAtomic<int32_t> NextBoundaryPos{0};
  rtl::TAtomic<int32_t> PlayRangeStart{0};
  rtl::TAtomic<int32_t> PlayRangeEnd{0};
  rtl::TAtomic<int32_t> PlayBasePos{0};
  rtl::TAtomic<int32_t> CharTimeUnit{20};     // ms of audio per character; 20 when none
  rtl::TAtomic<int32_t> CurItemIndex{0};
  rtl::TAtomic<int32_t> RepeatStart{0};      // 0 = no sentence chosen for repeating
  rtl::TAtomic<int32_t> RepeatEnd{0};
  rtl::TAtomic<int32_t> RepeatCount{0};      // in halves

  // Sentence and score bookkeeping.
  int32_t CurStudyEntry = 0;
  int32_t StudyCursor = 0;
  int32_t CurRecordSlot = 0;
  int32_t ScratchSlot = 0;
  int32_t LastScore = 0;
  std::array<uint8_t, 3> RecordingUploaded{};  // modes 6, 7 and 8

  // The sentence being practised one at a time, and its dictation gap or its pieces
  // for sentence building: set by the review picker, drawn by the study boxes.
  std::array<std::string, 2> CurSentenceTexts;  // English, Chinese
  int16_t GapPos = 0;       // dictation: byte offset of the gap word; building: the piece dragged
  std::string GapWord;  // at most 100 characters
  std::array<TSentencePiece, kMaxSentencePieces> SentencePieces{};  // piece k in slot k - 1
  int32_t PieceCount = 0;
  int16_t PieceDropIndex = 0;  // building: where the dragged piece goes

  // Mode options not stored in the user settings.
  uint8_t SongMusic2 = 0, AutoSpeed2 = 0, SongMusic7 = 0;
  int32_t RoleMask = 0;  // role play's chosen roles: bit r - 1 for role r

  bool ShuttingDown = false;  // the window closes without the shutdown steps
  // The program shows its English interface (the client language is English): set
  // once at start with the language file; the study pages hide what has no English.
  bool EnglishUi = false;
};

inline TStudyState& StudyState() { return rtl::TInstalled<TStudyState>::Get(); }

uint8_t GetPlayState();
void SetPlayState(uint8_t state);

}  // namespace vizu
