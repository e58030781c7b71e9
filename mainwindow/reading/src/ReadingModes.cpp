// What the two modes share: their making and the operation bar as each shows it.
#include "mainwindow/ReadingModes.h"

#include <QLabel>

#include "book/WavChartBox.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "mainwindow/MakeControl.h"
#include "mainwindow/StudyPage.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace vizu {

// Makes the controls of both modes on their panels, connects timers and play buttons, then runs
// each part's own set-up. Page 0 is continuous play and page 1 follow-reading.
TReadingModes::TReadingModes(IStudyPage& page, IReadingWindow& window, const std::array<TModePage, 2>& pages)
    : page_(page), window_(window), pages_(pages) {
  // Both timers stay off during construction, as their handlers are connected only near the end.
  Timer1.SetEnabled(false);
  Timer2.SetEnabled(false);
  QWidget* panel1 = pages_[0].Panel;
  QWidget* panel2 = pages_[1].Panel;
  // The first panel's size lays out both panels, so it must already have its real size here.
  const int width = panel1->width(), height = panel1->height();
  auto button = [](QWidget* panel, const char* name, const char* faces, int left, int top, int w, int h) {
    auto* made = Make<TVekButton>(panel, name, left, top, w, h);
    LoadVekButtonFaces(*made, faces);
    return made;
  };
  Vek_Play_1 = button(panel1, "Vek_Play_1", "bigplay", 20, height - 76, 56, 56);
  Vek_Stop_1 = button(panel1, "Vek_Stop_1", "bigstop", 90, height - 76, 56, 56);
  // At a height of 600 each pane is 250 high: the first spans 10 to 260, the second 260 to 510,
  // above the buttons at 524. InitReader later moves both into the viewport.
  PbEnglish_1 = Make<vcl::TPaintBox>(panel1, "PbEnglish_1", 10, 10, width - 40, (height - 100) / 2);
  PbChinese_1 = Make<vcl::TPaintBox>(panel1, "PbChinese_1", 10, 10 + (height - 100) / 2, width - 40, (height - 100) / 2);
  PbSentenDisp_2 = Make<vcl::TPaintBox>(panel2, "PbSentenDisp_2", 10, 10, width - 20, 120);
  MemoHint_2 = Make<QLabel>(panel2, "MemoHint_2", 10, 140, width - 20, 20);
  // The score line lies between the hint and the first chart (164 to 184), clear of both.
  constexpr int kChart1Top = 186, kChart2Top = 362;
  // The first chart ends at 186 + 170 = 356, leaving 6 pixels before the second at 362.
  WavChart1_2 = Make<TWavChartBox>(panel2, "WavChart1_2", 10, kChart1Top, width - 60, 170);
  WavChart2_2 = Make<TWavChartBox>(panel2, "WavChart2_2", 10, kChart2Top, width - 60, 170);
  // Each row gives the member to fill, its object name, its picture, the chart it belongs to and
  // its row beside that chart. The D and U pictures of a button share chart and row, so they lie
  // on the same spot.
  const TZoomPicture zooms[] = {
      {&ImgZoomReset1D_2, "ImgZoomReset1D_2", "skin/zoomreset_over.png", 1, 0},
      {&ImgZoomReset1U_2, "ImgZoomReset1U_2", "skin/zoomreset_default.png", 1, 0},
      {&ImgZoomOut1D_2, "ImgZoomOut1D_2", "skin/zoomout_over.png", 1, 1},
      {&ImgZoomOut1U_2, "ImgZoomOut1U_2", "skin/zoomout_default.png", 1, 1},
      {&ImgZoomIn1D_2, "ImgZoomIn1D_2", "skin/zoomin_over.png", 1, 2},
      {&ImgZoomIn1U_2, "ImgZoomIn1U_2", "skin/zoomin_default.png", 1, 2},
      {&ImgZoomReset2D_2, "ImgZoomReset2D_2", "skin/zoomreset_over.png", 2, 0},
      {&ImgZoomReset2U_2, "ImgZoomReset2U_2", "skin/zoomreset_default.png", 2, 0},
      {&ImgZoomOut2D_2, "ImgZoomOut2D_2", "skin/zoomout_over.png", 2, 1},
      {&ImgZoomOut2U_2, "ImgZoomOut2U_2", "skin/zoomout_default.png", 2, 1},
      {&ImgZoomIn2D_2, "ImgZoomIn2D_2", "skin/zoomin_over.png", 2, 2},
      {&ImgZoomIn2U_2, "ImgZoomIn2U_2", "skin/zoomin_default.png", 2, 2},
      {&ImgZoomPlay1D_2, "ImgZoomPlay1D_2", "skin/zoomplay_over.png", 1, 3},
      {&ImgZoomPlay1U_2, "ImgZoomPlay1U_2", "skin/zoomplay_default.png", 1, 3},
      {&ImgZoomPlay2D_2, "ImgZoomPlay2D_2", "skin/zoomplay_over.png", 2, 3},
      {&ImgZoomPlay2U_2, "ImgZoomPlay2U_2", "skin/zoomplay_default.png", 2, 3},
  };
  // Rows are 40 pixels apart: row 3 of chart 2 lies at 362 + 120 = 482. The charts end at width -
  // 50, so the pictures start 6 pixels to their right.
  for (const TZoomPicture& z : zooms)
    *z.image = MakeZoomPicture(panel2, z, width - 44, (z.chart == 1 ? kChart1Top : kChart2Top) + z.row * 40);
  // The four buttons are 100 wide and start 110 apart, which leaves gaps of 10.
  Vek_Compare_2 = button(panel2, "Vek_Compare_2", "button_white", 10, height - 50, 100, 34);
  Vek_RecLead_2 = button(panel2, "Vek_RecLead_2", "button_white", 120, height - 50, 100, 34);
  Vek_SongLead_2 = button(panel2, "Vek_SongLead_2", "button_white", 230, height - 50, 100, 34);
  Vek_SongMusic_2 = button(panel2, "Vek_SongMusic_2", "button_white", 340, height - 50, 100, 34);
  ImgEnglish_1 = MakeLanguageSwitch(panel1, "ImgEnglish_1", true, width - 76, height - 50);
  ImgChinese_1 = MakeLanguageSwitch(panel1, "ImgChinese_1", false, width - 40, height - 50);
  ImgEnglish_2 = MakeLanguageSwitch(panel2, "ImgEnglish_2", true, width - 76, height - 50);
  ImgChinese_2 = MakeLanguageSwitch(panel2, "ImgChinese_2", false, width - 40, height - 50);

  // The handlers capture this, so the object must stay at its address while the timers and buttons
  // can call it.
  Timer1.SetOnTimer([this](rtl::TTimer*) { Timer1Timer(); });
  Timer2.SetOnTimer([this](rtl::TTimer*) { Timer2Timer(); });
  Vek_Play_1->OnClick = [this](QObject*) { ImgPlay_1Click(); };
  Vek_Stop_1->OnClick = [this](QObject*) { ImgStop_1Click(); };
  // The set-up calls come after the controls are made, because InitReader dereferences the paint
  // boxes and gives them a new parent.
  InitMode2();
  InitReader();
  InitMode1();
  InitMenu();
}

TReadingModes::~TReadingModes() = default;

// ---- the operation bar ----

void TReadingModes::UpdateOpButtons1() {
  auto& s = StudyState();
  // In mode 12 the window decides the bar, and nothing below may overwrite it.
  if (s.StudyMode == 12) {
    window_.UpdateOpButtonsList();
    return;
  }
  page_.ShowOpButtons(ContinuousPlay(s.PlayingFlag, s.ShowLayers[0], s.ShowLayers[1]));
}

void TReadingModes::UpdateOpButtons2() {
  auto& s = StudyState();
  // Follow-reading forces the English layer on. This is shared state, so UpdateOpButtons1 sees the
  // layer as shown afterwards too.
  s.ShowLayers[0] = 1;
  TOpButtons b = SentenceSteps(s.PlayingFlag);
  b.Chinese = s.ShowLayers[1];
  // The two flags are opposites, so the bar gets exactly one state of the translation switch.
  b.ChineseOff = !s.ShowLayers[1];
  b.Replay = true;
  // Set only while the ReadingMode2 setting is off.
  b.Leading = !UserSettings().ReadingMode2;
  page_.ShowOpButtons(b);
}

}  // namespace vizu
