// The main window: listen and identify (mode 3). The lesson text is shown in one
// language; the learner clicks the sentence just heard. Any click shows the played
// sentence in red and plays it again; only a click on it counts.
#include <QLabel>

#include "DrillViews.h"
#include "book/LessonState.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/StudyPage.h"
#include "study/StudyState.h"
#include "rtl/Random.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

constexpr TPageColor kPlayedColor = 0x002F2FDF;

const TSentenceEntry* CurrentEntry() {
  const int32_t n = StudyState().CurStudyEntry;
  const auto& entries = StudyRecordState().SentenceEntries;
  return n >= 1 && n <= static_cast<int32_t>(entries.size()) ? &entries[static_cast<size_t>(n - 1)] : nullptr;
}

int ShownLayer() { return StudyState().ShowLayers[1] ? 2 : 1; }

}  // namespace

void TSentenceDrills::ArrangeIdentifyText() {
  if (!LessonIsOpen()) return;
  TDrillViews& views = DrillViews();
  LayoutLessonText(views.Text, 1);
  LayoutLessonText(views.Text, 2);
  PageViewState().TextPanes = {&views.Text, &views.Text, &views.Text, &views.Text};
  PageViewState().TextScrollBar = &views.Bar;
  UpdateTextScrollbar(ShownLayer());
  PbDisplay_3->show();
}

// The played sentence near the top but not at it, so the learner still has to look.
void TSentenceDrills::ScrollToPlayedSentence() {
  const TSentenceEntry* entry = CurrentEntry();
  if (!VekScrollbar_Operation->Visible() || !entry) return;
  const auto& layers = StudyState().ShowLayers;
  for (int layer : {1, 2}) {
    if (!layers[static_cast<size_t>(layer - 1)]) continue;
    if (const TTextItem* it = TextItem(layer, layer == 1 ? entry->FirstItem1 : entry->FirstItem2))
      VekScrollbar_Operation->SetPosition(it->Top / 12 - rtl::Random(7) - 1);
  }
}

void TSentenceDrills::PbDisplay_3Paint() {
  vcl::TCanvas& canvas = PbDisplay_3->Canvas();
  canvas.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  canvas.FillRect(vcl::TRect{0, 0, PbDisplay_3->width(), PbDisplay_3->height()});
  // Another page may have laid the text out for its own panes since.
  if (PageViewState().TextPanes[0] == &DrillViews().Text) PaintTextLayer(ShownLayer());
  page_.RepaintOperationBoxes();
  page_.LayoutStudyPanes();
}

void TSentenceDrills::PbDisplay_3MouseDown(Qt::MouseButton Button, int X, int Y) {
  auto& s = StudyState();
  if (Button != Qt::LeftButton || s.StudyMode != 3 || !s.PlayingFlag || s.PlayState != 0) return;
  const TSentenceEntry* entry = CurrentEntry();
  if (!entry) return;
  const int layer = ShownLayer();
  const int32_t y = Y + s.LayerScrollY[static_cast<size_t>(layer - 1)];
  // The Chinese text may be timed apart from the English: its own start keys it then.
  int32_t key = s.PlayRangeStart;
  const TTextItem* english = TextItem(1, entry->FirstItem1);
  const TTextItem* chinese = TextItem(2, entry->FirstItem2);
  if (layer == 2 && english && chinese && chinese->Start != english->Start) key = chinese->Start;
  for (int n = layer == 1 ? entry->FirstItem1 : entry->FirstItem2; const TTextItem* it = TextItem(layer, n); ++n) {
    if (it->Start != key) break;
    if (X >= it->Left && X < it->Right && y >= it->Top && y < it->Bottom) {
      s.PlayState = 1;
      ScoreDrillAnswer(3);
      break;
    }
  }
  // Right or wrong, the learner sees and hears which sentence it was; as the current
  // sentence it stays red when the pane is painted again.
  s.CurSentencePos = s.PlayRangeStart;
  HighlightSentenceText(key, kPlayedColor, layer);
  PbDisplay_3->update();
  page_.NextStepTimer().SetEnabled(false);
  StopAllPlayback();
  page_.LogStudyAction(0);
  ReplayDrillSentence();
}

}  // namespace vizu
