// The main window: leaving the book's lesson list, each mode's pane reset when a lesson
// is left, and the seconds since start.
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
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/BookTable.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/LessonColumn.h"
#include "mainwindow/Form1.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/ScoreOverlay.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/StudyCharts.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/HintPanel.h"
#include "mainwindow/PageNotices.h"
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

int32_t LessonAudioStart() {
  const auto& s = StudyState();
  if (!LessonIsOpen()) return 0;
  return LessonState().BokInfos->GetLesson(s.CurLessonIndex).AudioStart;
}

}  // namespace

void TForm1::InitLeave() { Notices().MakeAdTicker(*Panel_BookList_Bottom); }

void TForm1::Timer11Timer() {
  if (Timer11.Tag < kTimer11MaxCount) Timer11.Tag += 1;
  if (EndRequested && Closing == 0) close();
  Notices().TickAdTicker();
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

}  // namespace vizu
