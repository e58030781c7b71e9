// Panels 1 and 2 as they draw and answer the mouse: the two text columns of continuous
// play with the item being heard in the highlight, the sentence box of follow-reading
// marked as far as the voice has come, clicks that play from a sentence or take it to
// follow-reading, and the lesson text's right-button menu.
#include <QLabel>
#include <QMenu>
#include <algorithm>
#include <optional>

#include "Book.h"
#include "Drill.h"
#include "DrillSteps.h"
#include "DrillPanels.h"
#include "PaneChrome.h"
#include "book/BokInfos.h"
#include "book/DictationText.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/StudySteps.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace bookpane {

using vizu::StudyState;

namespace {

using namespace drillsteps;

constexpr vizu::TPageColor kSentenceColor = 0x3030FF;
constexpr int kSentenceLeft = 10, kSentenceTop = 10;

void ClearBox(vcl::TPaintBox& box) {
  vcl::TCanvas& canvas = box.Canvas();
  canvas.Brush = vcl::TBrush{box.Color, vcl::bsSolid};
  canvas.FillRect(vcl::TRect{0, 0, box.width(), box.height()});
}


// The lesson sentence whose audio starts at start; 0 when none.
int32_t SentenceStartingAt(int32_t start) {
  for (int32_t k = 1; k <= SentenceCount(); ++k)
    if (const vizu::TSentenceRecord* s = vizu::LessonSentence(k); s && s->Start == start) return k;
  return 0;
}

// The second column shows the Chinese text, else the third or the fourth; 0 none.
int SecondColumn(const TDrillSwitches& s) {
  if (s.ShowChinese) return 2;
  if (s.ShowText3) return 3;
  if (s.ShowText4) return 4;
  return 0;
}

void SetSentenceFont(vizu::TPageCanvas& canvas, vizu::TPageColor colour) {
  canvas.Font.Name = "SimSun";
  canvas.Font.Height = StudyState().PageZoom * 18 / 4;
  canvas.Font.Style = 1;
  canvas.Font.Color = colour;
  canvas.BrushClear = true;
}

}  // namespace

// The page view reads the shown columns and the current item from the study state:
// the drill's are put there before it lays out, paints or hits.
void TDrillPanels::ApplyToPage() {
  const TDrillSwitches& s = drill_.Switches;
  auto& study = StudyState();
  study.ShowLayers = {s.ShowEnglish, s.ShowChinese, s.ShowText3, s.ShowText4};
  study.CurSentencePos = drill_.ItemStart;
  study.NextBoundaryPos = drill_.ItemEnd;
}

void TDrillPanels::LayOutPanel1Text() {
  chrome_.SetOperationPosition();
  ApplyToPage();
  vizu::ArrangeTextPanes(*chinese_, *english_, *bar_);
  RefreshPanel1();
}

// ---- painting ----

void TDrillPanels::PbEnglish_1Paint() {
  ClearBox(*w_->PbEnglish_1);
  if (vizu::PageViewState().TextPanes[0] != english_.get()) return;
  ApplyToPage();
  vizu::PaintTextLayer(1);
}

void TDrillPanels::PbChinese_1Paint() {
  ClearBox(*w_->PbChinese_1);
  const int column = SecondColumn(drill_.Switches);
  if (column == 0 || vizu::PageViewState().TextPanes[1] != chinese_.get()) return;
  ApplyToPage();
  vizu::PaintTextLayer(column);
}

void TDrillPanels::FetchSentenceTexts(int32_t n) {
  auto& texts = StudyState().CurSentenceTexts;
  texts = {};
  if (n < 1 || n > SentenceCount()) return;
  const vizu::TSentenceEntry& e = vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)];
  vizu::GetSentenceItemsText(e.FirstItem1, 1, texts[0]);
  vizu::GetSentenceItemsText(e.FirstItem2, 2, texts[1]);
}

void TDrillPanels::PbSentenDisp_2Paint() {
  vcl::TPaintBox& box = *w_->PbSentenDisp_2;
  ClearBox(box);
  // The hint stands on the score's line, after it, wherever the layout put that.
  // In a narrow pane it takes the room left on the line, or moves left for enough.
  if (w_->MemoHint_2 && w_->LblScore_2) {
    constexpr int kWidth = 300, kAfterScore = 300, kLeast = 160;
    const int room = w_->MemoHint_2->parentWidget()->width();
    int left = w_->LblScore_2->x() + kAfterScore;
    int width = std::min(kWidth, room - left);
    if (width < kLeast) {
      width = std::min(kWidth, std::max(room - w_->LblScore_2->x() - 120, 0));
      left = room - width;
    }
    w_->MemoHint_2->setGeometry(left, w_->LblScore_2->y(), width, 20);
  }
  if (!vizu::LessonIsOpen() || drill_.CurrentSentence < 1) return;
  FetchSentenceTexts(drill_.CurrentSentence);
  // The sentence's first item gives the length the voice's progress is measured by.
  ApplyToPage();
  vizu::GetCurrentSentenceCharTime();
  vizu::TQtPageCanvas canvas([&box]() -> vcl::TCanvas& { return box.Canvas(); });
  const vizu::TPageRect area{0, 0, box.width(), box.height()};
  int32_t x = kSentenceLeft, y = kSentenceTop;
  if (drill_.Switches.ShowEnglish) {
    SetSentenceFont(canvas, kSentenceColor);
    vizu::DrawDictationText(canvas, x, y, area, nullptr, -1, 1);
    if (drill_.Timer2Enabled() && spokenPosition_ >= 0) {
      int32_t px = kSentenceLeft, py = kSentenceTop;
      SetSentenceFont(canvas, vizu::kPageBlue);
      vizu::DrawDictationText(canvas, px, py, area, nullptr, spokenPosition_, 1);
    }
  }
  y += 30;
  if (drill_.Switches.ShowChinese) {
    x = kSentenceLeft;
    SetSentenceFont(canvas, kSentenceColor);
    vizu::DrawDictationText(canvas, x, y, area, nullptr, -1, 2);
  }
}

void TDrillPanels::PaintCurrentItem(uint32_t color) {
  ApplyToPage();
  for (int layer : {1, 2}) vizu::HighlightSentenceText(drill_.ItemStart, color, layer);
}

// ---- panel 1's mouse ----

bool TDrillPanels::HitSentence(int x, int y, int layer) {
  ApplyToPage();
  if (!vizu::SelectSentenceAtPoint(x, y, layer)) return false;
  const auto& s = StudyState();
  drill_.RangeStart = s.PlayRangeStart;
  drill_.RangeEnd = s.PlayRangeEnd;
  drill_.ItemStart = s.CurSentencePos;
  drill_.ItemEnd = s.NextBoundaryPos;
  drill_.ReadingRate = s.CharTimeUnit;
  drill_.Running = 1;
  return true;
}

bool TDrillPanels::FollowFromSentence() {
  const int32_t n = SentenceStartingAt(drill_.ItemStart);
  if (n < 1) return false;
  const vizu::TSentenceRecord* s = vizu::LessonSentence(n);
  const bool practised = vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)].FirstItem1 != 0;
  drill_.FollowCursor = n;
  if (!practised || !s || s->Kind >= 16 || s->Length <= 0) return false;
  ClickButton("VekButton_2_T");
  ClickButton("Vek_Start_2");
  return true;
}

void TDrillPanels::PbEnglish_1MouseDown(int layer, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                        int y) {
  if (layer == 2 && !drill_.Switches.ShowChinese) return;
  // As a press on the panel's background: the pop-ups and the upload table close.
  book_.ImgBackG_1MouseDown();
  if (layer == 1 && button == Qt::RightButton) {
    // The menu's items find their sentence at the point of this click.
    chrome_.PopupMenuRightTag = x * 6000 + y;
    if (QMenu* menu = chrome_.PopupMenu_Right()) menu->popup(w_->PbEnglish_1->mapToGlobal(QPoint(x, y)));
    return;
  }
  if (button != Qt::LeftButton) return;
  PaintCurrentItem(0);
  const int32_t top = y + StudyState().LayerScrollY[static_cast<size_t>(layer - 1)];
  if (shift == Qt::ShiftModifier) {
    if (HitSentence(x, top, layer)) FollowFromSentence();
    return;
  }
  if (HitSentence(x, top, layer)) {
    PlayClickedItem();
    return;
  }
  PaintCurrentItem(vizu::kHighlightColor);
}

void TDrillPanels::PlayClickedItem() {
  drill_.SetTimer1(false);
  StudyState().PlayState = kStopped;
  if (drill_.Voice.StopAllPlayback) drill_.Voice.StopAllPlayback();
  StudyState().PlayState = 0;
  drill_.Labels.Vek_Play_1 = false;
  SetLight("Vek_Play_1", false);
  RepaintPanel(1);
  drill_.PlayPos = drill_.RangeStart;
  if (drill_.Voice.PlayBookRange) drill_.Voice.PlayBookRange(drill_.RangeStart, drill_.RangeEnd);
  drill_.Stopped = 0;
  drill_.Labels.Vek_Stop_1 = true;
  SetEnabled("Vek_Stop_1", true);
  drill_.SetTimer1(true);
}

// ---- the progress timers ----

void TDrillPanels::Timer1Timer() {
  if (!vizu::LessonIsOpen()) return;
  const int panel = StudyState().StudyMode;
  const uint8_t state = StudyState().PlayState;
  const TDrillVoice& v = drill_.Voice;
  int32_t played = v.GetPlayPosition ? v.GetPlayPosition() : 0;
  // Recitation plays the song's accompaniment: its bytes stand for the lesson audio's.
  if (panel == 8) {
    const vizu::TLessonRecord& lesson = vizu::LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
    if (const std::optional<vizu::TAudioSpan> music = vizu::SecondTrack(lesson); music && music->Length > 0)
      played = static_cast<int32_t>(static_cast<int64_t>(played) * lesson.AudioLength / music->Length);
  }
  // A song sung whole: the take goes on under the highlight.
  const bool songTake = panel == 8 && state == 7;
  if (songTake && v.RecordedLength) v.RecordedLength();
  const int32_t position = drill_.PlayPos + played;
  if (position >= drill_.ItemEnd) {
    // The next item takes the highlight.
    PaintCurrentItem(0);
    vizu::LocateTextItemAtPosition(position);
    drill_.ItemStart = StudyState().CurSentencePos;
    drill_.ItemEnd = StudyState().NextBoundaryPos;
    if (songTake) {
      // The song's sentences are counted as the music reaches them.
      const vizu::TSentenceRecord* current = vizu::LessonSentence(drill_.CurrentSentence);
      if (drill_.CurrentSentence == 0)
        drill_.CurrentSentence = 1;
      else if (drill_.ItemStart != -1 && (!current || current->Start != drill_.ItemStart) &&
               drill_.CurrentSentence < SentenceCount())
        ++drill_.CurrentSentence;
    }
    // Read item by item: each one ends on its own, and the drill plays it again.
    if (((panel == 1 && drill_.Switches.ReadingMode1) || panel == 13) && drill_.ItemStart > 0 && v.SetPlayEnd)
      v.SetPlayEnd(drill_.ItemEnd);
    if (drill_.ItemStart > 0) drill_.ReadingRate = vizu::GetCurrentSentenceCharTime();
    ApplyToPage();
    vizu::ScrollToCurrentSentence();
    if (panel == 8) {
      if (drill_.RepaintText) drill_.RepaintText();
    } else {
      RepaintPanel(1);
    }
    return;
  }
  if (drill_.ItemStart <= 0) return;
  if (panel == 1 && !w_->PbEnglish_1->isHidden() && vizu::PageViewState().TextPanes[0] == english_.get()) {
    ApplyToPage();
    vizu::GetCurrentSentenceCharTime();
    vizu::PaintReadingProgress(*english_, position);
  } else if (panel == 8 && (state == 7 || state == 8) && drill_.DrawProgress) {
    drill_.DrawProgress(position);
  }
}

void TDrillPanels::Timer2Timer() {
  if (StudyState().StudyMode != 2) return;
  const TDrillVoice& v = drill_.Voice;
  const uint8_t state = StudyState().PlayState;
  const int32_t span = drill_.ItemEnd - drill_.ItemStart;
  const int32_t played = v.GetPlayPosition ? v.GetPlayPosition() : 0;
  const int32_t target = v.RecordTargetLength ? v.RecordTargetLength() : 0;
  int32_t position = played;
  if (state == 1 && !drill_.Switches.ReadingMode2) {
    const int32_t recorded = v.RecordedLength ? v.RecordedLength() : 0;
    if (target < 1) return;
    position = static_cast<int32_t>(static_cast<double>(span) / target * recorded);
    if (recorded > target) drill_.SetTimer2(false);
  } else if (state == 2) {
    if (target < 1) return;
    position = static_cast<int32_t>(static_cast<double>(span) / target * played);
  } else if (state != 0 && state != 3 && state != 1) {
    return;
  }
  spokenPosition_ = position;
  if (drill_.Switches.ShowEnglish && w_->PbSentenDisp_2) w_->PbSentenDisp_2->update();
}

// ---- the switches of panels 1 and 2 ----

void TDrillPanels::ImgEnglish_1Click() {
  TDrillSwitches& s = drill_.Switches;
  const uint8_t old = s.ShowEnglish;
  s.ShowEnglish = !old;
  if (StudyState().PageLayoutMode) s.ShowChinese = old;  // a page shows one language
  if (!LessonHasChinese()) s.ShowChinese = 0;
  LayOutPanel1Text();
  RepaintPanel(1);
}

void TDrillPanels::ImgChinese_1Click() {
  TDrillSwitches& s = drill_.Switches;
  const uint8_t old = s.ShowChinese;
  s.ShowChinese = !old;
  if (StudyState().PageLayoutMode) s.ShowEnglish = old;
  if (s.ShowChinese) s.ShowText3 = s.ShowText4 = 0;
  LayOutPanel1Text();
  RepaintPanel(1);
}

namespace {

// The third or fourth text column, switched on, takes the second column's place.
void ToggleColumn(uint8_t& column, uint8_t& other, uint8_t& chinese) {
  column = !column;
  if (column) other = chinese = 0;
}

}  // namespace

void TDrillPanels::VekCCC1_1Click() {
  TDrillSwitches& s = drill_.Switches;
  ToggleColumn(s.ShowText3, s.ShowText4, s.ShowChinese);
  LayOutPanel1Text();
  RepaintPanel(1);
}

void TDrillPanels::VekCCC2_1Click() {
  TDrillSwitches& s = drill_.Switches;
  ToggleColumn(s.ShowText4, s.ShowText3, s.ShowChinese);
  LayOutPanel1Text();
  RepaintPanel(1);
}

void TDrillPanels::ImgCircle_1Click() {
  drill_.Switches.LoopPlay = !drill_.Switches.LoopPlay;
  vizu::UserSettings().LoopFlag1 = drill_.Switches.LoopPlay;
  RefreshPanel1();
}

void TDrillPanels::ImgEnglish_2Click() {
  drill_.Switches.ShowEnglish = !drill_.Switches.ShowEnglish;
  RepaintPanel(2);
}

void TDrillPanels::ImgChinese_2Click() {
  drill_.Switches.ShowChinese = !drill_.Switches.ShowChinese;
  RepaintPanel(2);
}

// ---- opening panels 1 and 2 ----

namespace {

// The panel's texts as the learner left them; a lesson without Chinese shows English.
void TakeSavedSwitches(TDrill& d, int panel) {
  const auto& saved = vizu::UserSettings().SavedLayersByMode;
  d.Switches.ShowEnglish = saved[vizu::SavedEnglishLayerAt(panel)];
  d.Switches.ShowChinese = saved[vizu::SavedChineseLayerAt(panel)];
  if (!LessonHasChinese()) {
    d.Switches.ShowChinese = 0;
    d.Switches.ShowEnglish = 1;
  }
  d.Switches.ShowText3 = d.Switches.ShowText4 = 0;
  d.Running = 0;
  d.ItemStart = -1;
  StudyState().LayerScrollY = {};
  if (!vizu::LessonIsOpen()) return;
  const auto& lesson = vizu::LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  d.PlayPos = d.RangeStart = lesson.AudioStart;
  d.RangeEnd = lesson.AudioStart + lesson.AudioLength;
}

}  // namespace

void TDrillPanels::Image_1HClick() {
  if (!vizu::LessonIsOpen()) return;
  drill_.LeaveDrillPanel();
  StudyState().StudyMode = 1;
  for (const char* name : {"VekButton_1_T", "VekButton_1A_T"}) {
    SetLight(name, true);
    SetEnabled(name, false);
  }
  TakeSavedSwitches(drill_, 1);
  if (auto* panel = chrome_.Find<QWidget>("Panel_1")) {
    panel->show();
    panel->raise();
  }
  drill_.Labels.Vek_Stop_1 = false;
  LayOutPanel1Text();
  RepaintPanel(1);
}

void TDrillPanels::Image_2HClick() {
  if (!vizu::LessonIsOpen()) return;
  const int32_t count = SentenceCount();
  int32_t c = std::clamp(drill_.FollowCursor, 1, std::max(count, 1));
  // Forward to a sentence that can be read after, wrapping to the first once.
  for (int pass = 0; pass < 2 && !drill_.FollowSentenceValid(c); ++pass) {
    while (c <= count && !drill_.FollowSentenceValid(c)) ++c;
    if (c > count) c = 1;
  }
  if (!drill_.FollowSentenceValid(c)) return;
  drill_.LeaveDrillPanel();
  StudyState().StudyMode = 2;
  if (drill_.MoveFollowSlider) drill_.MoveFollowSlider(count, c);
  for (const char* name : {"VekButton_2_T", "VekButton_2A_T"}) {
    SetLight(name, true);
    SetEnabled(name, false);
  }
  TakeSavedSwitches(drill_, 2);
  if (w_->PbSentenDisp_2) w_->PbSentenDisp_2->hide();
  chrome_.SetOperationPosition();
  chrome_.CopyPanelBackground(2);
  if (auto* panel = chrome_.Find<QWidget>("Panel_2")) {
    panel->show();
    panel->raise();
  }
  drill_.FollowCursor = drill_.CurrentSentence = c;
  FetchSentenceTexts(c);
  drill_.CurrentSegment = vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(c - 1)].RecordSlot;
  drill_.Labels.MemoHint_2 = rtl::Gbk("请点击“开始”按钮。");
  drill_.Labels.LblScore_2.clear();
  RefreshPanel2();
  if (w_->PbSentenDisp_2) w_->PbSentenDisp_2->show();
}

// ---- the lesson text's menu ----

// Where the right click that opened the menu fell, in the English layer.
QPoint TDrillPanels::MenuPoint() const {
  return {chrome_.PopupMenuRightTag / 6000, chrome_.PopupMenuRightTag % 6000 + StudyState().LayerScrollY[0]};
}

void TDrillPanels::Pop_PlayClick() {
  const QPoint p = MenuPoint();
  PaintCurrentItem(0);
  if (HitSentence(p.x(), p.y(), 1)) {
    PlayClickedItem();
    return;
  }
  PaintCurrentItem(vizu::kHighlightColor);
}

void TDrillPanels::Pop_FollowClick() {
  const QPoint p = MenuPoint();
  if (HitSentence(p.x(), p.y(), 1)) FollowFromSentence();
}

}  // namespace bookpane
