// Panels 3 to 5 drill one sentence at a time, and panel 5 (sentence ordering) shows
// the sentence's words as tiles in shuffled order: the learner drags them into the
// sentence's order. The paint that finds them in order books the sentence and
// disables the box, so later paints book nothing until the next sentence.
#include <algorithm>

#include "Drill.h"
#include "book/BokInfos.h"
#include "book/DictationGap.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PageView.h"
#include "book/SentencePieces.h"
#include "book/StudySteps.h"
#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"

namespace bookpane {

using vizu::StudyState;

namespace {

const char* const kOrderingHint = "请按句子的正确顺序排列下面的单词(用鼠标把各单词拖到正确位置)。";

int32_t Tiles() { return std::clamp<int32_t>(StudyState().PieceCount, 0, vizu::kMaxSentencePieces); }
const vizu::TSentencePiece& Tile(int32_t k) { return StudyState().SentencePieces[static_cast<size_t>(k - 1)]; }

int32_t SentenceEntries() {
  if (!vizu::LessonIsOpen()) return 0;
  const auto& lesson = vizu::LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  return std::min<int32_t>(lesson.SentenceCount, vizu::kSentenceEntrySlots);
}

}  // namespace

void TDrill::Image_5HClick() {
  OpenDrillPanel(5);
  ClearOrdering();
}

void TDrill::ClearOrdering() {
  Stopped = 0;
  Ordering = TOrderingPanel{};
  StudyState().PieceCount = 0;
}

void TDrill::ImgStart_5Click() {
  SetTimer4(false);
  Ordering.PaintBox_Right_5 = false;
  Ordering.LblHint_5 = rtl::Gbk(kOrderingHint);
  Running = 1;
  Stopped = 0;
  StartDrillSentence();
  if (!Running) Ordering.LblHint_5.clear();  // the lesson has no sentence to put in order
  Ordering.PbDisplay_5 = Running != 0;
}

void TDrill::ImgStop_5Click() {
  SetTimer4(false);
  Running = !Running;
  Call(Voice.StopAllPlayback);
  Ordering.LblHint_5.clear();
  Ordering.PbDisplay_5 = Running != 0;
}

void TDrill::ImgReplay_5Click() { ReplayDrillSentence(); }

void TDrill::ImgChinese_5Click() { Switches.ShowChinese = !Switches.ShowChinese; }

void TDrill::ImgVizuVoice_5Click() { vizu::UserSettings().UserVoice345 = !vizu::UserSettings().UserVoice345; }

void TDrill::ImgDeletWav_5Click() {
  SetTimer4(false);
  Call(Voice.StopAllPlayback);
  Running = 0;
  Ordering.LblHint_5.clear();
  if (CurrentSentence >= 1 && CurrentSentence <= SentenceEntries()) {
    if (Voice.ClearSegment) Voice.ClearSegment(Entry()->RecordSlot);
  }
  ++vizu::UserSettings().RecordingCount;
}

bool TDrill::TilesInOrder() const {
  // Equal words count by where they stand in the sentence, not by how they read.
  for (int32_t k = 2; k <= Tiles(); ++k)
    if (Tile(k).First < Tile(k - 1).First) return false;
  return true;
}

void TDrill::PbDisplay_5Paint(vizu::TPageCanvas& canvas, const vizu::TPageRect& box, int32_t paneHeight) {
  if (!Running) return;
  const std::string& english = StudyState().CurSentenceTexts[0];
  int32_t x = 10, y = 0;
  // A tall pane lifts a short sentence towards the middle.
  if (paneHeight >= 768) y = std::max<int32_t>(y, y - static_cast<int32_t>(english.size()) / 4 + 30);
  canvas.Font.Height = StudyState().PageZoom * 18 / 4;
  canvas.Font.Color = vizu::kPageBlack;
  vizu::LayoutSentencePieces(canvas, x, y, box);
  y += 50;
  if (Switches.ShowChinese && !StudyState().CurSentenceTexts[1].empty())
    canvas.TextOut(box.Left + 10, box.Top + y, StudyState().CurSentenceTexts[1]);
  if (!TilesInOrder() || !Ordering.PbDisplay_5) return;

  BookRightAnswer(5);
  Ordering.PaintBox_Right_5 = true;
  Ordering.LblHint_5 = rtl::Gbk("正确");
  Ordering.PbDisplay_5 = false;
  Call(Voice.StopAllPlayback);
  StudyState().PlayState = 1;
  ReplayDrillSentence();
}

bool TDrill::PbDisplay_5MouseDown(int32_t x, int32_t y) {
  if (!Running) return false;
  int32_t k = 0;
  if (!vizu::FindSentencePieceAt(k, x, y)) return false;
  const std::string& english = StudyState().CurSentenceTexts[0];
  const vizu::TSentencePiece& t = Tile(k);
  const size_t from = static_cast<size_t>(std::max<int16_t>(t.First, 1) - 1);
  Ordering.LblWord_5 = from < english.size() ? english.substr(from, t.Length) : std::string();
  Ordering.LblWord_5Visible = true;
  Ordering.DraggedTile = static_cast<int16_t>(k);
  StudyState().GapPos = static_cast<int16_t>(k);
  StudyState().PieceDropIndex = static_cast<int16_t>(k);
  return true;
}

bool TDrill::PbDisplay_5MouseMove(int32_t x, int32_t y, TDropMark& mark) {
  if (!Running || Tiles() < 1) return false;
  int32_t k = 0;
  if (!vizu::FindPieceDropIndex(k, x, y)) return false;
  StudyState().PieceDropIndex = static_cast<int16_t>(k);
  // Past the last tile the mark stands right of it, else left of the tile at k.
  const vizu::TSentencePiece& t = Tile(std::min(k, Tiles()));
  mark = TDropMark{k > Tiles() ? t.Right + 1 : t.Left - 1, t.Top, t.Bottom};
  return true;
}

bool TDrill::PbDisplay_5MouseUp(int32_t x, int32_t y) {
  const bool dragging = Ordering.LblWord_5Visible;
  Ordering.LblWord_5Visible = false;
  if (!dragging || !Running) return false;
  int32_t k = 0;
  if (!vizu::FindPieceDropIndex(k, x, y)) return false;
  StudyState().PieceDropIndex = static_cast<int16_t>(k);
  vizu::MoveSentencePiece();
  return true;
}

}  // namespace bookpane
