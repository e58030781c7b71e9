/*
 * Defines the study state that the window, the pages and the audio side share, with the value each
 * variable holds while no lesson is open. The plain variables have no guard, so a thread other
 * than the main one must keep to the atomics. Each atomic stands alone: two of them read one after
 * the other need not belong to the same sentence.
 */
#include "mainwindow/StudyState.h"

namespace vizu {

int32_t CurLessonIndex = 0;
int32_t LessonKind = 0;
uint8_t PageLayoutMode = 0;
int32_t PageZoom = 4;
int32_t ZoomOffset = 0;
uint8_t StudyMode = 0;
int32_t ShownSection = 0;
int32_t ShownHomeworkItem = 0;
int32_t ShownHomeworkHeight = 0;
bool DebugMode = false;
int32_t EnteredLesson = 0;
int32_t EnteredLessonId = 0;
std::string CurBookFile;
bool BookHasWords = false;
// The starting PageZoom of 4 gives 4 * 19 div 4 = 19; a different starting zoom needs a different
// value here.
int32_t TextFontHeight = 19;
std::array<uint8_t, 4> ShowLayers{};
bool ListShowEnglish = false;
std::array<int32_t, 4> LayerScrollY{};

std::atomic<uint8_t> PlayState{10};
std::atomic<bool> PlayingFlag{false};
std::atomic<bool> PausedByUser{true};
std::atomic<uint8_t> LearnerWaveFeed{0};
int16_t HintKind = 0;

// Not 0, because 0 is itself a byte position.
std::atomic<int32_t> CurSentencePos{-1};
std::atomic<int32_t> NextBoundaryPos{0};
std::atomic<int32_t> PlayRangeStart{0};
std::atomic<int32_t> PlayRangeEnd{0};
std::atomic<int32_t> PlayBasePos{0};
std::atomic<int32_t> CharTimeUnit{20};
std::atomic<int32_t> CurItemIndex{0};
std::atomic<int32_t> RepeatStart{0};
std::atomic<int32_t> RepeatEnd{0};
std::atomic<int32_t> RepeatCount{0};

int32_t CurStudyEntry = 0;
int32_t StudyCursor = 0;
int32_t CurRecordSlot = 0;
int32_t ScratchSlot = 0;
int32_t LastScore = 0;
std::array<uint8_t, 3> RecordingUploaded{};

std::array<std::string, 2> CurSentenceTexts;
int16_t GapPos = 0;
std::string GapWord;
std::array<TSentencePiece, kMaxSentencePieces> SentencePieces{};
int32_t PieceCount = 0;

int32_t ClassBookId = 0;
std::string ClassBookFile;
int32_t ClassWavStart = 0;
int32_t ClassListId = 0;
int32_t ClassPanelId = 0;

uint8_t SongMusic2 = 0, AutoSpeed2 = 0, RoleMask = 0, SongMusic7 = 0;

bool ShuttingDown = false;
bool EnglishUi = false;

uint8_t GetPlayState() { return PlayState; }
void SetPlayState(uint8_t state) { PlayState = state; }

}  // namespace vizu
