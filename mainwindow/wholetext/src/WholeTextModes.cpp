// What the three runs share: their making, the operation bar, the reading variants and
// a pane reset.
#include "mainwindow/WholeTextModes.h"

#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/StudySteps.h"
#include "book/TextLayout.h"
#include "book/WavChart.h"
#include "foundation/AppGlobals.h"
#include "mainwindow/StudyPage.h"
#include "study/StudyState.h"
#include "transport/AudioSettings.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

// The play cycle reads the user settings, so a switch that flipped anything else would change nothing heard.
uint8_t* ReadingVariantOf(int mode) {
  auto& u = UserSettings();
  switch (mode) {
    case 6: return &u.ReadingMode6;
    case 7: return &u.ReadingMode7;
    case 8: return &u.ReadingMode8;
    default: return nullptr;
  }
}

}  // namespace

TWholeTextModes::TWholeTextModes(IStudyPage& page, IWholeTextWindow& window, const std::array<TModePage, 3>& pages)
    : page_(page), window_(window), pages_(pages) {
  Timer3.SetEnabled(false);
  Timer7.SetEnabled(false);
  InitRolePlay();
  InitWholeText();
}

TWholeTextModes::~TWholeTextModes() = default;

// ---- the operation bar ----

void TWholeTextModes::UpdateOpButtons6() {
  auto& s = StudyState();
  // The dialogue stands in two panes, its English beside its translation, each switched
  // on its own: English comes back only where nothing else would be shown.
  if (!s.ShowLayers[1]) s.ShowLayers[0] = 1;
  page_.ShowOpButtons(RunOfSentences(s.PlayingFlag, s.ShowLayers[0], s.ShowLayers[1], UserSettings().ReadingMode6));
}

void TWholeTextModes::UpdateOpButtons7() {
  auto& s = StudyState();
  s.ShowLayers[0] = s.ShowLayers[1] ? 0 : 1;
  page_.ShowOpButtons(RunOfSentences(s.PlayingFlag, s.ShowLayers[0], s.ShowLayers[1], UserSettings().ReadingMode7));
}

void TWholeTextModes::UpdateOpButtons8() {
  auto& s = StudyState();
  s.ShowLayers[0] = s.ShowLayers[1] ? 0 : 1;
  page_.ShowOpButtons(RunOfSentences(s.PlayingFlag, s.ShowLayers[0], s.ShowLayers[1], UserSettings().ReadingMode8));
}

void TWholeTextModes::RefreshModeButtons(int mode) {
  switch (mode) {
    case 6: UpdateOpButtons6(); break;
    case 7: UpdateOpButtons7(); break;
    case 8: UpdateOpButtons8(); break;
    default: break;
  }
}

void TWholeTextModes::ResetPane(int mode) {
  auto& s = StudyState();
  switch (mode) {
    case 6:
      s.CurSentencePos = -1;
      HighlightSentenceText(s.CurSentencePos, kPageBlack, 1);
      HighlightSentenceText(s.CurSentencePos, kPageBlack, 2);
      UpdateOpButtons6();
      break;
    case 7:
      Timer7.SetEnabled(false);
      s.CurSentencePos = -1;
      UpdateOpButtons7();
      PBDisplay_7->update();
      break;
    case 8:
      s.CurSentencePos = -1;
      UpdateOpButtons8();
      PbDisplay_8->update();
      break;
    default: break;
  }
}

void TWholeTextModes::Vek_Reading_ModeClick(int mode) {
  uint8_t* flag = ReadingVariantOf(mode);
  if (!flag) return;
  if (mode == 7) ImgStop_7Click();
  else ResetPane(mode);
  *flag = *flag ? 0 : 1;
  RefreshModeButtons(mode);
}

}  // namespace vizu
