// The controls of the whole-text panels (7 reading along, 8 reciting) that open and
// show them: the mode buttons lay the text out in the panel's box, the language
// buttons choose its one column, the lead-in and music switches of reading along; and
// the reading toggles every reading panel has (a silent turn after each sentence, a
// bell before it, panel 1's repeat count).
#include <QWidget>
#include <algorithm>

#include "Book.h"
#include "Drill.h"
#include "DrillControls.h"
#include "PaneChrome.h"
#include "PaneControls.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/TextLayout.h"
#include "book/WavChart.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace bookpane {

using vizu::StudyState;
using vizu::TVekButton;
using vizu::TVekScrollbar;

namespace {

// The paint and the mouse handler both clamp the repeat count to 1 up to this bound, so it stays a
// single digit.
constexpr int kMaxReadingCount = 9;

// 7 gets the first name and any other number the second, so pass 7 or 8 alone. The two names
// differ in the case of their second letter.
const char* WholeTextBoxName(int panel) { return panel == 7 ? "PBDisplay_7" : "PbDisplay_8"; }

// The settings keep the toggles; the drill reads its own copy of them.
struct TToggle {
  // Null for a panel that has no such toggle; Flip then does nothing.
  uint8_t* Setting;
  // May be null while Setting is not: the setting then changes alone.
  uint8_t* Switch;
};

// The pair points into the live settings and into d, so use it at once and do not keep it beyond
// the drill.
TToggle ReadingModeOf(TDrill& d, int panel) {
  auto& u = vizu::UserSettings();
  switch (panel) {
    case 1: return {&u.ReadingMode1, &d.Switches.ReadingMode1};
    case 2: return {&u.ReadingMode2, &d.Switches.ReadingMode2};
    case 6: return {&u.ReadingMode6, &d.Switches.ReadingMode6};
    case 7: return {&u.ReadingMode7, &d.Switches.ReadingMode7};
    case 8: return {&u.ReadingMode8, &d.Switches.ReadingMode8};
    default: return {nullptr, nullptr};
  }
}

TToggle ReadingRingOf(TDrill& d, int panel) {
  auto& u = vizu::UserSettings();
  switch (panel) {
    case 1: return {&u.ReadingRing1, &d.Switches.ReadingRing1};
    case 2: return {&u.ReadingRing2, &d.Switches.ReadingRing2};
    case 6: return {&u.ReadingRing6, &d.Switches.ReadingRing6};
    case 7: return {&u.ReadingRing7, &d.Switches.ReadingRing7};
    case 8: return {&u.ReadingRing8, nullptr};
    default: return {nullptr, nullptr};
  }
}

// The switch is copied from the setting, not flipped by itself, so one press brings a drifted pair
// back in step: setting 1 and switch 0 both end at 0.
void Flip(const TToggle& t) {
  if (!t.Setting) return;
  *t.Setting = *t.Setting ? 0 : 1;
  if (t.Switch) *t.Switch = *t.Setting;
}

}  // namespace

vizu::TPagePane* TDrillControls::WholeTextPane(int panel) const { return book_.WholeTextPane(panel); }

// Run this before a whole-text panel opens: ArrangeWholeText gives up while wholeTextBars_ has no
// entry for the panel. A widget that is not found is skipped, and the rest are still wired.
void TDrillControls::BuildWholeTextControls() {
  TPaneChrome& chrome = book_.Chrome();
  TDrill& d = book_.Drill();
  // Wraps an action as a click handler that runs through book_.Enter. The action is moved into the
  // handler, which outlives this method; panel is captured by value for the same reason.
  auto on = [this](std::function<void()> fn) {
    return [this, fn = std::move(fn)](QObject*) { book_.Enter(fn); };
  };
  for (int panel : {7, 8}) {
    QWidget* holder = chrome.Find(panel == 7 ? "Panel_7" : "Panel_8");
    if (!holder) continue;
    const std::string n = std::to_string(panel);
    // Below the run's buttons (five, 34 px apart), in the column left of the text.
    auto make = [&](const std::string& name, const char* caption, int row) {
      // Row 0 sits at y = 8 + 5 * 34 = 178 and row 4 at 8 + 9 * 34 = 314.
      return CaptionButton(holder, name.c_str(), "button_white", caption, 10, 8 + (5 + row) * 34, 80);
    };
    make("Vek_English_" + n, "英文", 0)->OnClick = on([this, panel] { ImgEnglish_7Click(panel, false); });
    make("Vek_Chinese_" + n, "中文", 1)->OnClick = on([this, panel] { ImgChinese_7Click(panel); });
    make("Vek_Reading_Ring_" + n, "提示音", 2)->OnClick = on([this, panel] { Vek_Reading_RingClick(panel); });
    if (panel == 7) {
      // d refers to the book's drill, not to a local object, so the captured reference stays good
      // after this method returns, as long as that drill lives.
      auto lead = on([this, &d] {
        d.ImgRecordLeadN_7Click(false);
        d.RefreshPanel(7);
      });
      // This button and the next share row 3, and so the same spot, as well as one handler: a
      // press does the same whichever of them shows.
      make("Vek_RecLead_7", "伴读", 3)->OnClick = lead;
      make("Vek_SongLead_7", "伴唱", 3)->OnClick = lead;
      make("Vek_SongMusic_7", "伴奏", 4)->OnClick = on([this, &d] {
        d.ImgRecordLeadN_7Click(true);
        d.RefreshPanel(7);
      });
    }
    if (auto* bar = chrome.Find<TVekScrollbar>(("VekScrollbar_" + n).c_str())) {
      // The adapter refers to the bar found here. Slot 0 is panel 7's and slot 1 panel 8's.
      wholeTextBars_[static_cast<size_t>(panel - 7)] = std::make_unique<vizu::TVekPageScrollbar>(*bar);
      bar->OnChange = [this, panel](QObject*) { book_.Enter([&] { VekScrollbar_1Change(panel); }); };
    }
  }
  if (auto* box = chrome.Find<vcl::TPaintBox>("PBDisplay_7"))
    box->OnPaint = [this](QObject*) { book_.Enter([&] { PbDisplay_3Paint(7); }); };
  for (const char* name : {"VekButton_7_T", "VekButton_7A_T"})
    if (TVekButton* b = chrome.Find<TVekButton>(name)) b->OnClick = on([this] { Image_7HClick(); });
  for (const char* name : {"VekButton_8_T", "VekButton_8A_T"})
    if (TVekButton* b = chrome.Find<TVekButton>(name)) b->OnClick = on([this] { Image_8HClick(); });
  if (auto* bar = chrome.Find<TVekScrollbar>("VekScrollbar_6"))
    bar->OnChange = [this](QObject*) { book_.Enter([&] { VekScrollbar_1Change(6); }); };
}

// Panel 6's buttons are made first because the loop finds its buttons by name.
void TDrillControls::BuildReadingToggles() {
  TPaneChrome& chrome = book_.Chrome();
  if (QWidget* holder = chrome.Find("Panel_6")) {
    CaptionButton(holder, "Vek_Reading_Mode_6", "button_white", "跟读模式", 620, 0, 80);
    CaptionButton(holder, "Vek_Reading_Ring_6", "button_white", "提示音", 705, 0, 80);
  }
  for (int panel : {1, 2, 6, 7, 8}) {
    const std::string n = std::to_string(panel);
    // Panels 7 and 8 have their reading mode among their run buttons.
    if (panel < 7)
      if (TVekButton* b = chrome.Find<TVekButton>(("Vek_Reading_Mode_" + n).c_str()))
        b->OnClick = [this, panel](QObject*) { book_.Enter([&] { Vek_Reading_ModeClick(panel); }); };
    // For panels 7 and 8 this sets the same action BuildWholeTextControls gives their bell
    // buttons, so for them either build may run first.
    if (TVekButton* b = chrome.Find<TVekButton>(("Vek_Reading_Ring_" + n).c_str()))
      b->OnClick = [this, panel](QObject*) { book_.Enter([&] { Vek_Reading_RingClick(panel); }); };
  }
  if (auto* count = chrome.Find<vcl::TPaintBox>("PaintBox_Reading_Count_1")) {
    count->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Reading_Count_1Paint(); }); };
    count->OnMouseDown = [this, count](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int) {
      book_.Enter([&] { PaintBox_Reading_Count_1MouseDown(x); });
      count->update();
    };
  }
}

// ---- panels 7 and 8 ----

void TDrillControls::ArrangeWholeText(int panel) {
  vizu::TPagePane* pane = WholeTextPane(panel);
  vizu::TVekPageScrollbar* bar = wholeTextBars_[static_cast<size_t>(panel - 7)].get();
  if (!pane || !bar || !vizu::LessonIsOpen()) return;
  if (auto* box = book_.Chrome().Find<vcl::TPaintBox>(WholeTextBoxName(panel))) {
    box->Font.Name = "Times New Roman";
    box->Font.Height = StudyState().TextFontHeight;
  }
  SyncLayers();
  // Both language layers are laid out now, so a later press of a language button needs just a
  // scrollbar update and a repaint.
  vizu::LayoutLessonText(*pane, 1);
  vizu::LayoutLessonText(*pane, 2);
  // All four slots take this one pane. ImgEnglish_7Click compares slot 0 with its own pane to
  // learn whether the shared view state still belongs to its panel.
  vizu::PageViewState().TextPanes = {pane, pane, pane, pane};
  vizu::PageViewState().TextScrollBar = bar;
  vizu::UpdateTextScrollbar(book_.Drill().Switches.ShowChinese ? 2 : 1);
}

// The panel must open before the text is arranged, since arranging takes over the shared page view
// state; a refused opening leaves that state as it was.
void TDrillControls::Image_7HClick() {
  if (!OpenPanel(7)) return;
  ArrangeWholeText(7);
  book_.Drill().RefreshPanel(7);
  if (QWidget* box = book_.Chrome().Find(WholeTextBoxName(7))) box->update();
}

void TDrillControls::Image_8HClick() {
  if (!OpenPanel(8)) return;
  ArrangeWholeText(8);
  book_.Drill().RefreshPanel(8);
  if (QWidget* box = book_.Chrome().Find(WholeTextBoxName(8))) box->update();
}

// At most one language shows. With Chinese on, pressing English gives English 1 and Chinese 0;
// pressing English again leaves both at 0 and hides the box.
void TDrillControls::ImgEnglish_7Click(int panel, bool chinese) {
  TDrillSwitches& s = book_.Drill().Switches;
  // A reference, so the flip changes the switch itself and the later test of shown reads its new
  // value.
  uint8_t& shown = chinese ? s.ShowChinese : s.ShowEnglish;
  shown = shown ? 0 : 1;
  (chinese ? s.ShowEnglish : s.ShowChinese) = 0;
  book_.Drill().RefreshPanel(panel);
  QWidget* box = book_.Chrome().Find(WholeTextBoxName(panel));
  if (!box) return;
  if (!shown) {
    box->hide();
    return;
  }
  SyncLayers();
  // Without this test a press could set the scrollbar of another panel that has since taken over
  // the view state.
  if (vizu::PageViewState().TextPanes[0] == WholeTextPane(panel)) vizu::UpdateTextScrollbar(chinese ? 2 : 1);
  box->show();
  box->update();
}

void TDrillControls::ImgChinese_7Click(int panel) { ImgEnglish_7Click(panel, true); }

void TDrillControls::VekScrollbar_1Change(int panel) {
  // The lesson lookup below needs an open lesson, and a bar may report a change without one.
  if (!vizu::LessonIsOpen()) return;
  const auto& lesson = vizu::LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex);
  TPaneChrome& chrome = book_.Chrome();
  const std::string n = std::to_string(panel);
  std::string first = "PbEnglish_" + n, second = "PbChinese_" + n;
  // These panels draw both languages in one box, so either layer is reason to repaint it. With
  // both present update() is called twice, which Qt merges into one paint.
  if (panel == 3 || panel == 7 || panel == 8) first = second = panel == 3 ? "PbDisplay_3" : WholeTextBoxName(panel);
  if (lesson.LayerExtent[0] > 0)
    if (QWidget* box = chrome.Find(first.c_str())) box->update();
  if (lesson.LayerExtent[1] > 0)
    if (QWidget* box = chrome.Find(second.c_str())) box->update();
}

// ---- the reading toggles ----

void TDrillControls::Vek_Reading_ModeClick(int panel) {
  TDrill& d = book_.Drill();
  TPaneChrome& chrome = book_.Chrome();
  const std::string n = std::to_string(panel);
  if (panel == 2) {
    d.SetTimer4(false);
    d.Running = 0;
    d.SetTimer2(false);
    StudyState().PlayState = 10;
    // The voice hooks are optional, so each is tested before its call.
    if (d.Voice.StopRecordingPlayback) d.Voice.StopRecordingPlayback();
    if (d.Voice.StopAllPlayback) d.Voice.StopAllPlayback();
    if (d.ModelChart) vizu::ClearWavChart(*d.ModelChart, 10);
    if (d.VoiceCharts[2]) vizu::ClearWavChart(*d.VoiceCharts[2], 10);
    d.Labels.MemoHint_2.clear();
    d.Labels.LblScore_2.clear();
  } else if (TVekButton* stop = chrome.Find<TVekButton>(("Vek_Stop_" + n).c_str());
             stop && stop->isEnabled() && stop->OnClick) {
    // A press on a Stop that is out of use does nothing.
    stop->OnClick(stop);
  }
  Flip(ReadingModeOf(d, panel));
  d.RefreshPanel(panel);
  if (panel != 1) return;
  // From now on a play ends with the sentence heard, or runs on to the range's end.
  if (d.Voice.SetPlayEnd) d.Voice.SetPlayEnd(d.Switches.ReadingMode1 ? d.ItemEnd : d.RangeEnd);
  // Clears a mute left from the halted run. The repeat counter is static, shared by all drills,
  // and restarts so that old repeats do not count in the new mode.
  if (d.Voice.SetPlayMute) d.Voice.SetPlayMute(false);
  TDrill::RepeatCounter = 0;
}

// Unlike the mode, the bell flips without halting the run.
void TDrillControls::Vek_Reading_RingClick(int panel) {
  Flip(ReadingRingOf(book_.Drill(), panel));
  book_.Drill().RefreshPanel(panel);
}

void TDrillControls::PaintBox_Reading_Count_1Paint() {
  auto* box = book_.Chrome().Find<vcl::TPaintBox>("PaintBox_Reading_Count_1");
  if (!box) return;
  auto& times = vizu::UserSettings().RepeatTimes;
  // The clamped value is written back to the settings, so a stored 0 becomes 1 and a stored 12
  // becomes 9 at the first paint.
  times = static_cast<uint8_t>(std::clamp<int>(times, 1, kMaxReadingCount));
  book_.Drill().Switches.ReadingCount1 = times;
  vcl::TCanvas& c = vcl::ClearedCanvas(*box);
  vcl::TPicture picture;
  // If the picture fails to load, the digit is still drawn.
  if (vizu::LoadSkinPicture(picture, "skin/reading_count.png")) c.Draw(0, 0, picture);
  c.Font.Height = 11;
  c.Font.Color = vcl::clBlack;
  // Keeps the text from filling its background over the picture.
  c.Brush.Style = vcl::bsClear;
  c.TextOut(10, 0, std::to_string(times));
}

// Left of the digit (x up to 5) lowers the count, right of it (x from 18) raises it, and 6 to 17
// leaves it.
void TDrillControls::PaintBox_Reading_Count_1MouseDown(int x) {
  auto& times = vizu::UserSettings().RepeatTimes;
  // Held within 1..9 here too: the drill reads the count before the box is painted.
  const int step = x <= 5 ? -1 : x > 17 ? 1 : 0;
  // The sum is an int and is clamped before the cast, so 0 - 1 gives 1 instead of wrapping to 255,
  // and 9 + 1 stays 9.
  times = static_cast<uint8_t>(std::clamp(times + step, 1, kMaxReadingCount));
  book_.Drill().Switches.ReadingCount1 = times;
}

}  // namespace bookpane
