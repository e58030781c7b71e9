#pragma once
// What the ordering panel and the word panel show, apart
// from their widgets: the drill sets these and the panels' views put them on screen.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "book/WordRecords.h"

namespace bookpane {

// The insertion mark of a dragged tile: a vertical line.
struct TDropMark {
  int32_t X = 0, Top = 0, Bottom = 0;
};

struct TOrderingPanel {
  std::string LblHint_5;
  bool PaintBox_Right_5 = false;  // the tick of a solved sentence
  bool PbDisplay_5 = false;       // enabled from Start until the order is found right
  // The word of the tile being dragged, shown by the pointer.
  std::string LblWord_5;
  bool LblWord_5Visible = false;
  int16_t DraggedTile = 0;
  TDropMark Mark;  // where the dragged tile would go
  bool MarkShown = false;
};

struct TWordCounters {
  int32_t Answers = 0, Right = 0;
};

struct TWordPanel {
  // 0 spelling, 1 meaning.
  uint8_t WordMode = 0;
  uint8_t WordOrder = 0;
  uint8_t ShowPhonetic = 0, ShowSpelling = 0, ShowExplanation = 0;
  int32_t WordSource = 1;
  int32_t Timer6Interval = 2000;
  // The word on show (RecordIndex below 0: none) and the choice the learner took.
  vizu::TWordQuestion Card;
  uint8_t Selected = 0;
  std::array<TWordCounters, 2> Counters{};
  // Click rectangles of the four meanings (left, top, right, bottom).
  std::array<std::array<int32_t, 4>, 4> ChoiceRects{};
  // The labels and switches the refresh sets.
  std::string Label_SelectionHint, Label_DoneWord, Label_CompressWord, Label_CurWordCount, Label_CurRate,
      Label_WordCount, Label_Spell, Label_Phonetic, Label_Explain, Label_TrueAnswer;
  bool Image_Right_Word = false, Image_Wrong_Word = false;
  bool PaintBox_Word = false;      // enabled: a meaning may be picked
  bool Edit_FillWordReadOnly = false, Edit_FillWordRed = false;
  bool Edit_FillWordClear = false;  // the view empties the edit
  int ComboBox_Range = 0;
  // Plays an MP3 file, and stops what plays (the pane's MP3 player).
  std::function<void(const std::string& mp3File)> PlayMp3;
  std::function<void()> StopMp3;
};

}  // namespace bookpane
