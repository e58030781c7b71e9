// The main window's construction: every component at its design place, the timers
// at their intervals, then each unit's own start (Init<Unit>).
#include "mainwindow/BookLists.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/DictionaryPanel.h"
#include "mainwindow/Form1.h"
#include "Form1Parts.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/PageNotices.h"
#include "mainwindow/HintPanel.h"
#include "mainwindow/HomeworkPanel.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/MakerPanel.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/StaffTools.h"
#include "mainwindow/WordDrill.h"
#include "mainwindow/UploadPanel.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/WindowChrome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

#include "book/WavChartBox.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "vcl/Controls.h"
#include "mainwindow/MakeControl.h"

namespace vizu {

// Set by the constructor and cleared by the destructor; null while no main window exists.
TForm1* Form1 = nullptr;

namespace {

QWidget* MakePanel(QWidget* parent, const char* name, int left, int top, int width, int height) {
  return Make<QWidget>(parent, name, left, top, width, height);
}

TVekButton* MakeButton(QWidget* parent, const char* name, const char* faces, int left, int top, int width,
                       int height) {
  // With null faces the button is made but no pictures are loaded for it.
  auto* button = Make<TVekButton>(parent, name, left, top, width, height);
  if (faces) LoadVekButtonFaces(*button, faces);
  return button;
}

TVekImageButton* MakeImageButton(QWidget* parent, const char* name, const char* faces, int left, int top) {
  auto* button = Make<TVekImageButton>(parent, name, left, top, 32, 32);
  if (faces) LoadVekImageButtonFaces(*button, faces);
  return button;
}

}  // namespace

// Builds in three stages: the components, then the timers at rest, then the units' own starts. A
// unit's start takes its panels and controls by reference, so whatever it uses has to be made in
// an earlier stage or by an earlier call.
TForm1::TForm1(QWidget* parent) : vcl::TForm(parent), parts_(std::make_unique<TParts>()) {
  // Set before anything is built, so code that runs during construction can already reach the
  // window through the global.
  Form1 = this;
  setObjectName(QStringLiteral("Form1"));
  setWindowFlag(Qt::FramelessWindowHint);
  SetClientSize(kDesignWidth, kDesignHeight);
  // Has to come before the timer loop, which already reaches into the word drill and the operation
  // bar.
  CreateComponents();

  // Every timer waits for its owner; the intervals are the design's.
  for (rtl::TTimer* timer :
       {&WordDrill().Timer6, &Timer11,
        &Timer12, &Timer17, &TimerResizeWindow, &OpBar().TimerActiveWindow})
    timer->SetEnabled(false);
  // In milliseconds: Timer11 once a second, the resize timer twice. The other timers in the loop
  // get no interval here.
  Timer11.SetInterval(1000);
  TimerResizeWindow.SetInterval(500);

  InitLinks();
  InitLife();
  InitHandover();
  InitStudy();
  InitReading();
  InitDrills();
  InitWholeText();
  Chrome().Init();
  OpBar().InitLayout();
  // Takes both panels by reference, so it can be made only after CreateComponents has filled the
  // two pointers.
  parts_->dictionary_ = std::make_unique<TDictionaryPanel>(*Panel_Dict, *Work_Panel);
  // Stacks account controls under some of the title bar's, so the chrome's controls must exist by
  // now.
  InitLogin();
  InitLeave();
  InitOpPanel();
  PageLesson().InitScript();
  InitCharts();
  InitStaffTools();
  InitLists();
  InitFavourites();
  InitHomework();
  InitUploads();
  InitPageTest();
  InitBookLists();
  PageLesson().InitMode12();
  PageLesson().InitRecordPanel();
  InitHub();
  InitWebPanels();
  InitLessonList();
  InitTitleSearch();
  OpBar().InitClassroomHandlers();
  InitClassroomHost();
  InitMaker();
  HoldTabClicksDuringEntry();
}

// Takes the window down in a fixed order. The alive flag falls first: callbacks that hold it
// weakly, such as the book table's message handler, test it and then leave the half-destroyed
// window alone.
TForm1::~TForm1() {
  *alive_ = false;
  // Released by hand while the other parts and the child widgets still exist; left to the members'
  // own destruction it would go later, together with them.
  parts_->classroom_.reset();
  // The cache works for the window: it does not outlive it.
  if (Form1 == this) Web().StopWebCache();
  // Cleared only if it still points here, so a window that has since taken over the global keeps
  // it.
  if (Form1 == this) Form1 = nullptr;
}

// Maps a panel number from 1 to 10 to its panel. Any other number, 0 included, gives null, so a
// caller with an unchecked number must test the result. Panel_Word is not reachable this way.
QWidget* TForm1::StudyPanel(int k) const {
  switch (k) {
    case 1: return Panel_1;
    case 2: return Panel_2;
    case 3: return Panel_3;
    case 4: return Panel_4;
    case 5: return Panel_5;
    case 6: return Panel_6;
    case 7: return Panel_7;
    case 8: return Panel_8;
    case 9: return Panel_9;
    case 10: return Panel_10;
    default: return nullptr;
  }
}

// Makes the widgets parent first, since each needs its parent's pointer. Among children of one
// parent Qt puts a later one above an earlier one, so the order of the calls is also the stacking
// order: moving a line can change what covers what.
void TForm1::CreateComponents() {
  constexpr int W = kDesignWidth, H = kDesignHeight, top = kTitleBarHeight, nav = kNavigationBarWidth;
  constexpr int pageHeight = H - top;
  // The lesson pages leave the navigation bar's width free on both sides.
  constexpr int mainWidth = W - 2 * nav;
  // The lesson list takes the left of the lesson pages; the study panels the rest.
  constexpr int listWidth = 205, studyLeft = nav + listWidth, studyWidth = W - studyLeft;

  // Fills the whole window from 0, 0, so positions in it equal positions in the window.
  Work_Panel = MakePanel(this, "Work_Panel", 0, 0, W, H);

  // The title and navigation bars are the work area's first children.
  MakeChrome();

  // ---- the page panes ----
  Panel_Main = MakePanel(Work_Panel, "Panel_Main", (W - mainWidth) / 2, top, mainWidth, pageHeight);
  // Runs to the window's right edge, where Panel_Main stops one navigation bar's width short of
  // it.
  Panel_Home = MakePanel(Work_Panel, "Panel_Home", nav, top, W - nav, pageHeight);
  Panel_Lessons = MakePanel(Panel_Main, "Panel_Lessons", 0, 0, mainWidth, pageHeight);
  Panel_Operation = MakePanel(Panel_Lessons, "Panel_Operation", listWidth, 0, mainWidth - listWidth, pageHeight);
  // The right column stacks the mode tabs; the pop-ups of its two group tabs are panels of
  // their own, shown over the page only while the pointer is on them.
  Panel_Operation_Right = MakePanel(Panel_Operation, "Panel_Operation_Right", mainWidth - listWidth - 64, 0, 64,
                                    pageHeight - 60);
  Panel_Operation_Right_1 = MakePanel(Panel_Operation_Right, "Panel_Operation_Right_1", 0, 0, 310, 72);
  Panel_Operation_Right_2 = MakePanel(Panel_Operation_Right, "Panel_Operation_Right_2", 0, 40, 385, 72);
  // Closed until the pointer comes onto their tabs.
  Panel_Operation_Right_1->hide();
  Panel_Operation_Right_2->hide();
  // The bottom 60 pixels are this strip's; the right column, Panel_Main_Op and Panel_HomeWork are
  // all made 60 pixels shorter to end above it.
  Panel_Operation_Bottom = MakePanel(Panel_Operation, "Panel_Operation_Bottom", 0, pageHeight - 60,
                                     mainWidth - listWidth, 60);
  Panel_Main_Op = MakePanel(Panel_Operation, "Panel_Main_Op", 0, 0, mainWidth - listWidth, pageHeight - 60);
  Panel_Main_Op->hide();
  // Sits on its parent's lower edge: it starts at pageHeight - 200 and is 140 high, so it ends at
  // pageHeight - 60, the parent's height.
  Panel_Record = MakePanel(Panel_Main_Op, "Panel_Record", 0, pageHeight - 200, mainWidth - listWidth, 140);
  Panel_Record->hide();
  Panel_HomeWork = MakePanel(Panel_Operation, "Panel_HomeWork", 0, 0, mainWidth - listWidth, pageHeight - 60);
  Panel_HomeWork->hide();
  Panel_Maker = MakePanel(Work_Panel, "Panel_Maker", nav, top, W - nav, pageHeight);
  Panel_Maker->hide();
  // Made after Panel_Lessons, so it lies over the last 10 pixels of that panel's width.
  Panel_Right = MakePanel(Panel_Main, "Panel_Right", mainWidth - 10, 0, 10, pageHeight);
  Chrome().MakeMainFrame(*Panel_Right, *Work_Panel, (W - mainWidth) / 2, top, mainWidth);
  // Addresses of the members, not their values: the loop below fills the members themselves
  // through them.
  QWidget** studyPanels[] = {&Panel_1, &Panel_2, &Panel_3, &Panel_4, &Panel_5,
                             &Panel_6, &Panel_7, &Panel_8, &Panel_9, &Panel_10};
  // Counts from 1 so that the object names match the members and the numbers StudyPanel takes; the
  // slot is therefore k - 1. All ten share one rectangle and start hidden.
  for (int k = 1; k <= 10; ++k) {
    const std::string name = "Panel_" + std::to_string(k);
    *studyPanels[k - 1] = MakePanel(Work_Panel, name.c_str(), studyLeft, top, studyWidth, pageHeight);
    (*studyPanels[k - 1])->hide();
  }
  // Same rectangle as the ten study panels, and above them when shown.
  Panel_Word = MakePanel(Work_Panel, "Panel_Word", studyLeft, top, studyWidth, pageHeight);
  Panel_Word->hide();

  // ---- book list and lesson table ----
  Panel_BookList = MakePanel(Work_Panel, "Panel_BookList", 211, 139, 740, 520);
  Panel_BookList->hide();
  // From 430 with a height of 90 it ends at 520, the book list panel's lower edge.
  Panel_BookList_Bottom = MakePanel(Panel_BookList, "Panel_BookList_Bottom", 0, 430, 740, 90);
  Chrome().MakeBookListFrames(*Panel_BookList, *Panel_BookList_Bottom);
  // The lists are built on both book list panels, so this has to follow them.
  MakeBookLists();
  Chrome().MakeVersionLabel(*Panel_BookList_Bottom);
  Label_ViewUpload = Make<QLabel>(Panel_BookList_Bottom, "Label_ViewUpload", 10, 10, 160, 16);
  // The anchor is needed for linkActivated to fire; its target "#" is not used by the handler.
  Label_ViewUpload->setText(QString::fromUtf8("<a href=\"#\">看看上传的声音</a>"));
  // With the window as context, Qt drops the connection when the window goes, so the lambda cannot
  // run on a dead one.
  QObject::connect(Label_ViewUpload, &QLabel::linkActivated, this, [this] { Lists().Label_ViewUploadClick(); });
  Label_Upload = Make<QLabel>(Panel_BookList_Bottom, "Label_Upload", 180, 10, 160, 16);
  Label_MyBookHint = Make<QLabel>(Panel_BookList, "Label_MyBookHint", 10, 12, 500, 16);
  Edit_Search = Make<QLineEdit>(Panel_Home, "Edit_Search", W - nav - 260, 10, 200, 24);
  parts_->notices_ = std::make_unique<TPageNotices>(*Panel_Home);

  // ---- frames of the page panes ----
  Panel_Dict = MakePanel(Work_Panel, "Panel_Dict", 2000, 2000, 300, 400);
  // All four panels must exist here. The widths passed are those of Panel_Home and
  // Panel_Operation.
  Chrome().MakeFrames({Panel_BookList, Panel_Home, Panel_Operation, Panel_Dict}, W - nav, mainWidth - listWidth,
                      pageHeight);

  // ---- side panels ----
  Panel_LogIn = MakePanel(Work_Panel, "Panel_LogIn", (W - 400) / 2, (H - 420) / 2 - 50, 400, 420);
  Panel_LogIn->hide();
  Panel_Upload = MakePanel(Work_Panel, "Panel_Upload", (W - 360) / 2, (H - 160) / 2, 360, 160);
  Panel_Upload->hide();
  Panel_Noice_Control = MakePanel(Work_Panel, "Panel_Noice_Control", W - 260, top + 40, 240, 120);
  Panel_Noice_Control->hide();
  // A child of the window, not of Work_Panel, and made later, so it covers the whole work area
  // when shown.
  Panel_Msg = MakePanel(this, "Panel_Msg", (W - 320) / 2, (H - 80) / 2, 320, 80);
  Panel_Msg->hide();

  // ---- splash, hint, score overlay, debug memo ----
  Panel1 = Make<vcl::TGraphicControl>(this, "Panel1", 0, 0, W, H);
  Panel1->hide();
  // Lives inside Panel1, so showing or hiding Panel1 does the same to the picture.
  Image_Head = Make<vcl::TImage>(Panel1, "Image_Head", 0, 0, W, H);
  Image_Head->SetStretch(true);
  // The condition is a function, so each call reads the navigation state of that moment, not the
  // one at construction.
  parts_->hint_ = std::make_unique<THintPanel>(*this, [this] { return Chrome().NavigationState == 5; });
  MakeScoreOverlay(QRect(studyLeft, top, studyWidth, pageHeight));
  Memo1 = Make<QPlainTextEdit>(this, "Memo1", 0, 0, kDebugMemoWidth, kDebugMemoHeight);
  // The tool flag turns the memo into a window of its own, while the main window still owns and
  // deletes it.
  Memo1->setWindowFlag(Qt::Tool);
  Memo1->hide();

  // ---- mode tabs ----
  parts_->lessonWindow_ = MakeLessonWindow();
  // Keeps to the order of the two parts: the lesson window is dereferenced here, so it must have
  // been made just before.
  parts_->lesson_ = std::make_unique<TLessonPanels>(
      TLessonPanels::TPlaces{Panel_Operation_Right_1, Panel_Operation_Right_2, Work_Panel, this, nav + 4, top + 4,
                             {Panel_Operation_Right, Panel_Operation_Bottom, Panel_Operation_Right_1, Panel_Operation_Right_2}},
      *parts_->lessonWindow_);

  // ---- the operation tool bar ----
  MakeOperationBar();
  MakeStudyCharts();

  // ---- the mode panels' own controls ----
  PaintBox_Right_3 = Make<vcl::TPaintBox>(Panel_3, "PaintBox_Right_3", studyWidth - 200, 10, 190, pageHeight - 20);
  // Like its two neighbours, it leaves 10 pixels free above, below and at the right: it starts 200
  // from the right edge and is 190 wide.
  PaintBox_Right_4 = Make<vcl::TPaintBox>(Panel_4, "PaintBox_Right_4", studyWidth - 200, 10, 190, pageHeight - 20);
  PaintBox_Right_5 = Make<vcl::TPaintBox>(Panel_5, "PaintBox_Right_5", studyWidth - 200, 10, 190, pageHeight - 20);

  // Page lessons' operation pane and its recording panel.
  const int opWidth = mainWidth - listWidth;
  PaintBox_Main_Op = Make<vcl::TPaintBox>(Panel_Main_Op, "PaintBox_Main_Op", 0, 0, opWidth - 20, pageHeight - 60);
  Edit_Main_Op = Make<QLineEdit>(Panel_Main_Op, "Edit_Main_Op", 0, 0, 10, 10);
  Edit_Main_Op->hide();
  Memo_Main_Op = Make<QPlainTextEdit>(Panel_Main_Op, "Memo_Main_Op", 0, 0, 10, 10);
  Memo_Main_Op->hide();
  // Follows the paint box, the edit and the memo of the operation pane, which are in place from
  // here on.
  MakePageLesson();

  // The word drill's page.
  InitWordDrill();
}

}  // namespace vizu
