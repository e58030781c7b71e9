// What the drills show and touch outside their state: the charts the blocks feed,
// the whole-text boxes (progress, the recitation text, a click that picks the
// sentence to start at), and the operation and homework panels they hand back to.
#include <QWidget>
#include <array>
#include <memory>

#include "Book.h"
#include "DrillControls.h"
#include "HomeworkPanel.h"
#include "OperationPanel.h"
#include "PaneChrome.h"
#include "PaneControls.h"
#include "PaneUploads.h"
#include "book/BokInfos.h"
#include "book/HomeworkSheet.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/TextLayout.h"
#include "book/WavChart.h"
#include "book/WavChartBox.h"
#include "foundation/SkinPictures.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace bookpane {

struct TBook::TTextViews {
  std::unique_ptr<vizu::TPaintBoxPane> Reading, Reciting;  // PBDisplay_7, PbDisplay_8
};

namespace {

// The layer a whole-text box shows: Chinese when it is on, else English.
int ShownLayer(const TDrill& d) { return d.Switches.ShowChinese ? 2 : 1; }

// The sentence of the text item under (x, y) of the box; 0 when the click is on no item.
int32_t SentenceAtPoint(int layer, int32_t x, int32_t y) {
  const int32_t top = y + vizu::StudyState().LayerScrollY[static_cast<size_t>(layer - 1)];
  const int32_t count = vizu::LayerItemCount(layer);
  for (int32_t n = 1; n <= count; ++n) {
    const vizu::TTextItem* it = vizu::TextItem(layer, n);
    if (!it || x < it->Left || x >= it->Right || top < it->Top || top >= it->Bottom) continue;
    const int32_t sentences = vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex).SentenceCount;
    for (int32_t k = 1; k <= sentences; ++k)
      if (const vizu::TSentenceRecord* s = vizu::LessonSentence(k); s && s->Start == it->Start) return k;
    return 1;
  }
  return 0;
}

}  // namespace

void TBook::BindDrillViews() {
  TDrill& d = *drill_;
  TPaneChrome& chrome = *chrome_;
  d.ModelChart = &chrome.ModelChartState();
  for (int panel : {2, 3, 4, 5, 7, 8}) d.VoiceCharts[static_cast<size_t>(panel)] = &chrome.WavChartState(panel);

  textViews_ = std::make_shared<TTextViews>();
  auto* reading = chrome.Find<vcl::TPaintBox>("PBDisplay_7");
  auto* reciting = chrome.Find<vcl::TPaintBox>("PbDisplay_8");
  if (reading) textViews_->Reading = std::make_unique<vizu::TPaintBoxPane>(*reading);
  if (reciting) textViews_->Reciting = std::make_unique<vizu::TPaintBoxPane>(*reciting);

  d.RepaintText = [reading = QPointer<QWidget>(reading), reciting = QPointer<QWidget>(reciting)] {
    if (reading) reading->update();
    if (reciting) reciting->update();
  };
  // The text is marked in the view it is laid out in: panel 7's box, or role play's
  // English column.
  d.DrawProgress = [views = textViews_](int32_t position) {
    vizu::TPagePane* pane = vizu::PageViewState().TextPanes[0];
    if (vizu::StudyState().StudyMode == 8) pane = views->Reciting.get();
    if (!pane) pane = views->Reading.get();
    if (pane && pane->Visible()) vizu::PaintReadingProgress(*pane, position);
  };
  d.MeasureReadingItem = [](int32_t itemStart) -> int32_t {
    // Without the text laid out no item starts there.
    if (vizu::LayerItemCount(1) == 0) return 20;
    vizu::LocateTextItemAtPosition(itemStart);
    const int32_t rate = vizu::GetCurrentSentenceCharTime();
    return rate > 0 ? rate : 20;
  };
  d.ClearUploadedRow = [this](int row) {
    if (row >= 1 && row <= 3) uploads_->UploadedFlags[static_cast<size_t>(row - 1)] = 0;
  };
  d.HomeworkIdle = [this] { homework_->HomeworkButtonsIdle(); };
  d.HomeworkReadsAloud = [this] {
    const vizu::THomeworkQuestion* q = homework_->ValidHomeworkQuestion();
    return q && q->Kind == 16;
  };
  d.OnRecordPanel = [this](uint32_t message) { operation_->RecordPanelNotice(message); };

  if (reciting) reciting->OnPaint = [this](QObject*) { Enter([&] { PbDisplay_8Paint(); }); };
  auto click = [this](int panel) {
    return [this, panel](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
      if (button == Qt::LeftButton) Enter([&] { PbDisplayMouseDown(panel, x, y); });
    };
  };
  if (reading) reading->OnMouseDown = click(7);
  if (reciting) reciting->OnMouseDown = click(8);

  // The run's buttons over the texts of panels 7 and 8.
  struct TRunButton {
    int panel;
    const char* name;
    const char* caption;
    void (TDrill::*click)();
  };
  const TRunButton runButtons[] = {
      {7, "Vek_Start_7", "开始", &TDrill::ImgStart_7Click},
      {7, "Vek_Compare_7", "对比", &TDrill::ImgCompare_7Click},
      {7, "Vek_Play_7", "回放", &TDrill::ImgPlayUserWav_7Click},
      {7, "Vek_Stop_7", "停止", &TDrill::ImgStop_7Click},
      {7, "Vek_Reading_Mode_7", "跟读模式", &TDrill::Vek_Reading_Mode_7Click},
      {8, "Vek_Start_8", "开始", &TDrill::ImgStart_8Click},
      {8, "Vek_Compare_8", "对比", &TDrill::ImgCompare_8Click},
      {8, "Vek_Play_8", "回放", &TDrill::ImgPlayUserWav_8Click},
      {8, "Vek_Stop_8", "停止", &TDrill::ImgStop_8Click},
      {8, "Vek_Reading_Mode_8", "跟读模式", &TDrill::Vek_Reading_Mode_8Click},
  };
  // Laid out in the panel's bottom row (the drill controls place them).
  int top[9] = {};
  for (const TRunButton& b : runButtons) {
    QWidget* panel = chrome.Find(b.panel == 7 ? "Panel_7" : "Panel_8");
    if (!panel) continue;
    int& y = top[b.panel];
    vizu::TVekButton* button = nullptr;
    // Inside the pane, where the faces are the pane's pictures.
    Enter([&] { button = CaptionButton(panel, b.name, "button_white", b.caption, 10, 8 + y, 80); });
    y += 34;
    button->OnClick = [this, click = b.click, panel = b.panel](QObject*) {
      Enter([&] {
        (drill_.get()->*click)();
        drill_->RefreshPanel(panel);
      });
    };
  }

  // Panel 2's charts: a drag selects, the selection plays from the play pictures.
  for (bool model : {true, false}) {
    auto* chart = chrome.Find<vizu::TWavChartBox>(model ? "WavChart1_2" : "WavChart2_2");
    if (!chart) continue;
    // The play picture in the chart's lower right corner plays its selection, or the
    // whole take. It is the chart's own, left of the zoom pictures' column: laid beside
    // the chart on its holder it lay over the chart's edge.
    {
      auto* play = MakeControl<vcl::TImage>(chart, model ? "ImgZoomPlay1U_2" : "ImgZoomPlay2U_2",
                                            chart->width() - kPlayFromRight, chart->height() - 20, 16, 16);
      // The picture shows its pressed face while the button is down.
      auto faces = std::make_shared<std::array<vcl::TPicture, 2>>();
      vizu::LoadSkinPicture((*faces)[0], "skin/zoomplay_default.png");
      vizu::LoadSkinPicture((*faces)[1], "skin/zoomplay_over.png");
      play->SetPicture((*faces)[0]);
      play->OnMouseDown = [play, faces](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        play->SetPicture((*faces)[1]);
      };
      play->OnMouseUp = [this, model, play, faces](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        Enter([&] { model ? drill_->ImgZoomPlay1U_2MouseUp() : drill_->ImgZoomPlay2U_2MouseUp(); });
        play->SetPicture((*faces)[0]);
      };
    }
    chart->OnMouseDown = [this, model](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
      if (button != Qt::LeftButton) return;
      Enter([&] { drill_->WavChart_2MouseDown(model, x, y, vizu::VoiceState().PlayerActive != 0); });
    };
    chart->OnMouseMove = [this, model](QObject*, Qt::KeyboardModifiers, int x, int y) {
      Enter([&] {
        controls_->ImgToolMouseMove(nullptr);
        drill_->WavChart_2MouseMove(model, x, y);
      });
    };
    chart->OnMouseUp = [this, model](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
      if (button == Qt::LeftButton) Enter([&] { drill_->WavChart_2MouseUp(model, x, y); });
    };
  }
}

vizu::TPagePane* TBook::WholeTextPane(int panel) const {
  if (!textViews_) return nullptr;
  return panel == 7 ? textViews_->Reading.get() : textViews_->Reciting.get();
}

void TBook::PbDisplay_8Paint() {
  if (!textViews_ || !textViews_->Reciting || !vizu::LessonIsOpen()) return;
  // The box keeps its picture between paints: without a clean sheet the whole text
  // of the last paint, and a run's underlines, would stay under the recitation.
  if (auto* box = chrome_->Find<vcl::TPaintBox>("PbDisplay_8")) vcl::ClearedCanvas(*box);
  const int layer = ShownLayer(*drill_);
  // The box paints as the page's pane of that layer while it paints.
  auto& panes = vizu::PageViewState().TextPanes;
  vizu::TPagePane* before = panes[static_cast<size_t>(layer - 1)];
  panes[static_cast<size_t>(layer - 1)] = textViews_->Reciting.get();
  if (drill_->SongLesson())
    vizu::PaintTextLayer(layer);
  else
    vizu::PaintHomeworkLayer(layer);
  panes[static_cast<size_t>(layer - 1)] = before;
}

bool TBook::PbDisplayMouseDown(int panel, int32_t x, int32_t y) {
  TDrill& d = *drill_;
  if (!vizu::LessonIsOpen() || d.Running) return false;
  // A song is sung whole: no sentence to start at.
  if (panel == 8 && d.SongLesson()) return false;
  const int32_t n = SentenceAtPoint(ShownLayer(d), x, y);
  if (n == 0) return false;
  uploads_->UploadedFlags[panel == 7 ? 1 : 2] = 0;
  if (!d.StartWholeTextAt(panel, n)) return false;
  // The sentence picked is brought into view, before the panel repaints and after.
  vizu::StudyState().ShowLayers[0] = d.Switches.ShowEnglish;
  vizu::StudyState().ShowLayers[1] = d.Switches.ShowChinese;
  vizu::ScrollToCurrentSentence();
  d.RefreshPanel(panel);
  if (d.RepaintText) d.RepaintText();
  vizu::ScrollToCurrentSentence();
  return true;
}

}  // namespace bookpane
