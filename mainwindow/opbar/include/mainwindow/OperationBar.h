#pragma once
// The study page's operation bar: one row of buttons under every study mode, each
// forwarding to what the mode shown does with it, so the bar looks and works alike in
// every mode; with it the configuration pop-up, the right column's mode pop-ups, the
// page's scroll bars, the text-size column and the layout of the study panes.
//
// Owns: the bar's buttons and score lines, the page's vertical and sideways scroll bars
// with their panels, the configuration pop-up and its buttons, the text-size buttons,
// what the buttons do in each mode (ModeButtons), the operation page's reading ring,
// the keep-awake timer, and the handlers of all of these.
// Needs: the window's study area (TStudyArea), which it lays out; of the window through
// IOperationBarWindow the modes' own panes, the side panels and the shell's tracks.
#include <Qt>
#include <array>
#include <cstdint>

#include "mainwindow/StudyPage.h"
#include "rtl/Timer.h"

class QLabel;
class QWidget;

namespace vcl {
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

class TVekImageButton;
class TVekScrollbar;

// The two text panes side by side of continuous play (mode 1) or role play (mode 6).
struct TTextPanes {
  QWidget* Outer = nullptr;  // the viewport
  QWidget* Inner = nullptr;  // the panel that holds the panes, centred or scrolled in it
  vcl::TPaintBox* English = nullptr;
  vcl::TPaintBox* Chinese = nullptr;
  vcl::TImage* Separator = nullptr;
};

// What the bar needs of the window beyond the study area.
class IOperationBarWindow {
 public:
  virtual ~IOperationBarWindow() = default;
  // The bar shown as the mode's state asks (each mode's own choice of buttons).
  virtual void RefreshModeButtons(int mode) = 0;
  virtual void HideSidePanels() = 0;
  // The recording settings' dialog.
  virtual void ShowRecordSettings() = 0;
  // The modes' followers and the next-step timer stopped; nothing plays or waits.
  virtual void StopPlayCycle() = 0;
  // The log-in panel, for a machine the account was not logged in on.
  virtual void ShowLoginPanel() = 0;
  virtual void ShowUploadPanel() = 0;
  // Follow-reading's automatic next sentence switched.
  virtual void SwitchAutoFollow() = 0;
  // The page lessons' operation pane pressed.
  virtual void OperationPageMouseDown(Qt::MouseButton button, int X, int Y) = 0;
  virtual void LayoutLessonList() = 0;
  // The modes' own panels and buttons fitted to the study area.
  virtual void LayoutModePanels(int studyWidth, int studyHeight) = 0;
  virtual TTextPanes TextPanes(int mode) = 0;
  // The shell's scroll tracks, cut to a new length.
  virtual void SetScrollHeight(TVekScrollbar& Scrollbar, int Height) = 0;
  virtual void SetScrollWidth(TVekScrollbar& Scrollbar, int Width) = 0;
  virtual bool IsRoomPageShown() const = 0;
  virtual void RaiseRoomPage() = 0;
  virtual void HideScorePanel() = 0;
  // The text panes arranged for a new text size and every study text repainted.
  virtual void TextSizeChanged() = 0;
};

class TOperationBar {
 public:
  // The window's panels the bar lies on and lays out; all made before the bar.
  struct TStudyArea {
    QWidget* Form = nullptr;
    QWidget* Work_Panel = nullptr;
    QWidget* Panel_Main = nullptr;
    QWidget* Panel_Lessons = nullptr;
    QWidget* Panel_Operation = nullptr;
    QWidget* Panel_Operation_Right = nullptr;
    QWidget* Panel_Operation_Right_1 = nullptr;
    QWidget* Panel_Operation_Right_2 = nullptr;
    QWidget* Panel_Operation_Bottom = nullptr;
    QWidget* Panel_Main_Op = nullptr;
    QWidget* Panel_HomeWork = nullptr;
    QWidget* Panel_Right = nullptr;
    vcl::TPaintBox* PaintBox_Right = nullptr;
    vcl::TPaintBox* PaintBox_Operation_R = nullptr;
    std::array<QWidget*, 11> StudyPanels{};  // [k] = Panel_<k>, k in 1..10
    QWidget* Panel_Word = nullptr;
    // The right column's picture tabs 1..11 and the two group tabs with their copies.
    std::array<TVekImageButton*, 12> Tabs{};
    TVekImageButton* Tab_1 = nullptr;
    TVekImageButton* Tab_2 = nullptr;
    TVekImageButton* Tab_1_ = nullptr;
    TVekImageButton* Tab_2_ = nullptr;
    int TitleBarHeight = 0, NavigationBarWidth = 0;
  };
  // Makes the bar's buttons, the page scroll bar and the score lines.
  TOperationBar(IOperationBarWindow& window, const TStudyArea& area);
  ~TOperationBar();
  TOperationBar(const TOperationBar&) = delete;
  TOperationBar& operator=(const TOperationBar&) = delete;

  // ---- the bar's buttons ----
  TVekImageButton* VekImageButton_Play = nullptr;
  TVekImageButton* VekImageButton_Pause = nullptr;
  TVekImageButton* VekImageButton_NextSent = nullptr;
  TVekImageButton* VekImageButton_NextWord = nullptr;
  TVekImageButton* VekImageButton_English = nullptr;
  TVekImageButton* VekImageButton_English_Off = nullptr;
  TVekImageButton* VekImageButton_Chinese = nullptr;
  TVekImageButton* VekImageButton_Chinese_Off = nullptr;
  TVekImageButton* VekImageButton_Circle_No = nullptr;
  TVekImageButton* VekImageButton_Circle = nullptr;
  TVekImageButton* VekImageButton_Replay = nullptr;
  TVekImageButton* VekImageButton_Handle = nullptr;
  TVekImageButton* VekImageButton_Leading = nullptr;
  TVekImageButton* VekImageButton_Config = nullptr;
  TVekImageButton* VekImageButton_Stop = nullptr;
  TVekImageButton* VekImageButton_Auto_Follow = nullptr;
  TVekScrollbar* VekScrollbar_Operation = nullptr;
  QLabel* Label_CurScore_ = nullptr;
  QLabel* LblScore_Record_ = nullptr;
  QLabel* LblScore_CurBok_ = nullptr;

  // What the bar's buttons do in each study mode (index: the mode); a mode's unit
  // fills its entries. An empty entry does nothing.
  std::array<TModeButtons, 15> ModeButtons{};
  // The page scroll layout's targets, as LayoutStudyPanes last handed them.
  QWidget* ScrollBox = nullptr;
  QWidget* ScrollBox2 = nullptr;
  QWidget* ScrollPanel = nullptr;
  QWidget* ScrollInner = nullptr;
  QWidget* Panel_Operation_Config = nullptr;
  vcl::TPaintBox* VekPaintBox_Operation_Config = nullptr;  // the pop-up's background
  QWidget* Panel_Operation_Scroll = nullptr;
  QWidget* Panel_Operation_Scroll_ = nullptr;
  TVekScrollbar* VekScrollbar_Operation_ = nullptr;  // the horizontal one
  TVekImageButton* VekImageButton_RecordConfig = nullptr;
  TVekImageButton* VekImageButton_SelectNoise = nullptr;
  TVekImageButton* VekImageButton_Upload = nullptr;
  // The reading options' ring before a turn: modes 2, 6, 7, 8 and 12.
  uint8_t OperationRing12 = 0;  // the other modes' reading options live in the user settings

  // The configuration pop-up takes the speed and noise sliders; the page lessons'
  // operation pane gets its pointer handlers.
  void InitOpPanel(QWidget& speedBar, QWidget& noiseBar, vcl::TPaintBox& operationPage);
  void VekImageButton_PlayClick();
  void VekImageButton_PauseClick();
  void VekImageButton_StopClick();
  void VekImageButton_EnglishClick();
  void VekImageButton_ChineseClick();
  void VekImageButton_CircleClick();
  void VekImageButton_NextSentClick();
  void VekImageButton_HandleClick();
  void VekImageButton_RecordConfigClick();
  void VekImageButton_SelectNoiseClick();
  void VekImageButton_UploadClick();
  // Places the bar's buttons about its middle.
  void VekPaintBox_Operation_BottomPaint();
  // The buttons a mode shows, in their states.
  void ShowOpButtons(const TOpButtons& b);
  // Where a bar button stands depends on which of its neighbours are shown.
  void RefreshOpButtons();
  void RefreshModeButtons(int mode);
  void SetOperationScroll(int ContentWidth, QWidget* Panel, int Mode, bool NoScroll, QWidget* Box, QWidget* Box2,
                          QWidget* Extra, QWidget* Inner);
  void VekScrollbar_Operation_Change();
  void ShowConfigPopup();
  void VekPaintBox_Operation_ConfigPaint();
  void HideConfigPopupUnlessInside();
  // The right column's mode pop-ups: group 1 holds modes 2, 7 and 8, group 2 modes 5, 4, 3 and 10.
  void ShowModePopup(int group);
  void HideModePopupUnlessInside(int group);
  // The right column's own tabs, top to bottom.
  std::array<TVekImageButton*, 6> ColumnTabs() const;
  void LayoutOperationFrame(int studyWidth);
  // The page lesson's operation pane: the cursor and hint.
  void PaintBox_Main_OpMouseMove(int X, int Y);
  void Vek_Reading_RingClick(int mode);

  // ---- study-pane layout and text size ----
  TVekImageButton* VekButton_Scale_In = nullptr;
  TVekImageButton* VekButton_Scale_Out = nullptr;
  TVekImageButton* VekButton_Scale_Reset = nullptr;
  QWidget* Panel_Scale = nullptr;  // the size buttons' column: hides the start page under it
  uint8_t LayoutBusy = 0;  // above 5 while the layout runs: its own repaints do not re-enter it

  void InitLayout();
  void LayoutStudyPanes();
  void SetTextSize(int Size);
  void VekButton_Scale_InClick();
  void VekButton_Scale_OutClick();
  void VekButton_Scale_ResetClick();

  // ---- the study panes' leading and auto-follow buttons, the keep-awake tick ----
  rtl::TTimer TimerActiveWindow;

  void InitClassroomHandlers();
  void VekImageButton_LeadingClick();
  void VekImageButton_Auto_FollowClick();
  void TimerActiveWindowTimer();

 private:
  void BindModeButtons();
  IOperationBarWindow& window_;
  TStudyArea area_;
  vcl::TPaintBox* PaintBox_Main_Op = nullptr;  // the page lessons' operation pane, the window's
};

}  // namespace vizu
