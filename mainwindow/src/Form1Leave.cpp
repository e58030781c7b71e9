// The main window: leaving a lesson (the one exit every return, close and mode
// switch goes through), the stop that opens the recording-threshold dialog, and the
// small handlers beside them: translation layers of continuous play, minimise, help,
// automatic speed, the user count and the advertisement ticker.
#include <QApplication>
#include <QLabel>
#include <QTableWidget>

#include <array>

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonData.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/WavChart.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/UrlOpener.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/BookTable.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/LessonColumn.h"
#include "mainwindow/Form1.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/StudyCharts.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/HintPanel.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/WordDrill.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

// Timer11 counts the seconds since start up to this; the close reads it.
constexpr intptr_t kTimer11MaxCount = 200;
constexpr int kTickerStep = 5;
constexpr int kTickerRestartX = 500;
constexpr vcl::TColor kRed = 0x0000FF;

int32_t LessonAudioStart() {
  const auto& s = StudyState();
  if (!LessonIsOpen()) return 0;
  return LessonState().BokInfos->GetLesson(s.CurLessonIndex).AudioStart;
}

}  // namespace

void TForm1::InitLeave() {
  PaintBox_ADMessage = new vcl::TPaintBox(Panel_BookList_Bottom);
  PaintBox_ADMessage->setObjectName(QStringLiteral("PaintBox_ADMessage"));
  PaintBox_ADMessage->setGeometry(10, 2, 500, 16);
  PaintBox_ADMessage->OnPaint = [this](QObject*) { PaintBox_ADMessagePaint(); };
  PaintBox_UserCount->OnPaint = [this](QObject*) { PaintBox_UserCountPaint(); };
}

void TForm1::Timer11Timer() {
  if (Timer11.Tag < kTimer11MaxCount) Timer11.Tag += 1;
  if (EndRequested && Closing == 0) close();
  if (AdTickerText.empty()) return;
  AdTickerX -= kTickerStep;
  PaintBox_ADMessage->update();
}

void TForm1::PaintBox_ADMessagePaint() {
  if (AdTickerText.empty()) return;
  vcl::TCanvas& c = PaintBox_ADMessage->Canvas();
  c.Font.Name = "SimSun";
  c.Font.SetSize(10);
  c.Font.Color = kRed;
  c.Brush.Style = vcl::bsClear;
  c.TextOut(AdTickerX, 0, AdTickerText);
  if (c.TextWidth(AdTickerText) + AdTickerX < -50) AdTickerX = kTickerRestartX;
}

void TForm1::PaintBox_UserCountPaint() {
  if (DailyUserNumber == 0) return;
  vcl::TCanvas& c = PaintBox_UserCount->Canvas();
  c.Font.Name = "SimSun";
  c.Font.SetSize(8);
  c.Font.Color = vcl::clBlack;
  c.Brush.Style = vcl::bsClear;
  c.TextOut(0, 0, DailyUserNumber < 0 ? rtl::Gbk("您未联接网络")
                                      : rtl::Gbk("您是今天米沃的第 ") + std::to_string(DailyUserNumber) + rtl::Gbk(" 位使用者"));
}

void TForm1::ResetModePane(int mode) {
  auto& s = StudyState();
  switch (mode) {
    case 1:
      s.PlayBasePos = LessonAudioStart();
      s.CurItemIndex = 1;
      Reading().UpdateOpButtons1();
      Reading().PbChinese_1->update();
      Reading().PbEnglish_1->update();
      Reading().Vek_Stop_1->setEnabled(false);
      break;
    case 2:
      Reading().UpdateOpButtons2();
      for (auto& chart : PageViewState().WavCharts) ClearWavChart(chart, 10);
      Reading().MemoHint_2->clear();
      break;
    case 3: Drills().UpdateOpButtons3(); break;
    case 4: Drills().UpdateOpButtons4(); break;
    case 5: Drills().UpdateOpButtons5(); break;
    case 6:
      s.CurSentencePos = -1;
      HighlightSentenceText(s.CurSentencePos, kPageBlack, 1);
      HighlightSentenceText(s.CurSentencePos, kPageBlack, 2);
      WholeText().UpdateOpButtons6();
      break;
    case 7:
      WholeText().Timer7.SetEnabled(false);
      s.CurSentencePos = -1;
      WholeText().UpdateOpButtons7();
      WholeText().PBDisplay_7->update();
      break;
    case 8:
      s.CurSentencePos = -1;
      WholeText().UpdateOpButtons8();
      WholeText().PbDisplay_8->update();
      break;
    default: break;
  }
}

void TForm1::StopForDialog() {
  for (rtl::TTimer* t : {&Reading().Timer1, &Reading().Timer2, &Timer4, &WholeText().Timer3}) t->SetEnabled(false);
  TLessonPanels::StopPlayCycle();
  ResetModePane(StudyState().StudyMode);
  WindowSnapshot.Assign(grab().toImage());
}

void TForm1::Vek_Download_TClick() { StopForDialog(); }

void TForm1::Vek_Set_TClick() {
  StopForDialog();
  // The dialog's trial takes run through the hub, which looks at the mode and draws on
  // the learner chart; the mode's own chart gets the learner half back afterwards.
  const uint8_t mode = StudyState().StudyMode;
  ShowRecordThresholdDialog();
  StudyState().StudyMode = mode;
  const std::array<TWavChartBox*, 9> charts{nullptr, nullptr, nullptr, Drills().WavChart_3, Drills().WavChart_4,
                                            Drills().WavChart_5, nullptr, WholeText().WavChart_7, WholeText().WavChart_8};
  if (mode < charts.size() && charts[mode]) Charts().BindLearnerChart(mode, charts[mode]);
}

void TForm1::VekButton_Exit_LessonClick() {
  // A list swapped out under a running conversion would lose its package's row.
  if (PackageConverting()) return;
  LeaveLessonPanel();
}

void TForm1::LeaveLessonPanel() {
  TWindowChrome& chrome = Chrome();
  chrome.LessonPanelAvailable = false;
  // A learner in the room whose lesson the class closes (the teacher turned to another)
  // stays in the room: the page the lesson came from is not brought up over it.
  if (!IsRoomPageShown()) {
    const int tag = Web().ExitLessonTag;
    (tag == 1 ? chrome.VekButton_Home : tag == 3 ? chrome.VekButton_Panel_Book : chrome.VekButton_Panel_Class)->Click();
  }
  BookListState().OpenBookList.Header = TBookListHeader{};
}

void TForm1::ToggleTranslationLayer(int on, int off) {
  auto& layers = StudyState().ShowLayers;
  layers[on] = layers[on] ? 0 : 1;
  if (layers[on]) {
    layers[off] = 0;
    layers[1] = 0;
  }
  Reading().UpdateOpButtons1();
  OpBar().LayoutStudyPanes();
}

void TForm1::VekCCC1_1Click() { ToggleTranslationLayer(2, 3); }
void TForm1::VekCCC2_1Click() { ToggleTranslationLayer(3, 2); }
void TForm1::Vek_Mini_1Click() { showMinimized(); }

void TForm1::VekAutoSpeed_2Click() {
  auto& s = StudyState();
  s.AutoSpeed2 = s.AutoSpeed2 ? 0 : 1;
  Reading().UpdateOpButtons2();
  for (auto& chart : PageViewState().WavCharts) UpdateWavChartButtons(chart);
}

void TForm1::Vek_Help_MClick() {
  DisplayHint();
  OpenWebUrl(BookListState().UserServiceRootUrl + "/ClientQuest/Help.asp?MainProductID=");
}

}  // namespace vizu
