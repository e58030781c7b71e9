#pragma once
// The homework panel: the questions of an open set shown one at a time on the lesson
// they belong to, the answers kept on the sheet, and the composed, answered or marked
// set handed to the set's action page, whose reply names the page to open next.
//
// Owns: the panel's controls (the question strip, the title, the question page with
// its scroll bars, the answer sheet, the start, play and stop row, the composer's and
// the marker's tools, the answer player), their handlers and the strip's scroll.
// Needs: the panel it fills (its place among the study panes is the window's); the
// open set as its link gave it, the study modes' whole-text steps, the recording
// panel and the page lesson's clicks, all through IHomeworkWindow; the homework sheet,
// the lesson and the study state through their owners.
#include <Qt>
#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace rtl {
class TTimer;
}  // namespace rtl

namespace vcl {
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

struct THomeworkQuestion;
class TTextControl;
class TVekButton;
class TVekScrollbar;
class TWebBrowserWithUI;

// What the homework panel needs of the window.
class IHomeworkWindow {
 public:
  virtual ~IHomeworkWindow() = default;
  // The open set as its link gave it: its action (1 compose, 2 answer, 3 mark, 4 and 5
  // view; 0 none), whether it is being composed, the page its work goes to and the
  // page that plays a recorded answer. Forgetting it clears them all.
  virtual int32_t HomeworkAct() const = 0;
  virtual bool HomeworkComposing() const = 0;
  virtual const std::string& HomeworkActUrl() const = 0;
  virtual const std::string& HomeworkPlayerUrl() const = 0;
  virtual void ForgetHomeworkSet() = 0;
  virtual void NavigateBrowser(TWebBrowserWithUI* Browser, const std::string& Url, bool Replace) = 0;
  virtual void AddDebugLine(const std::string& line) = 0;
  // The study modes' timers stopped (Timer1 to Timer4), the play cycle ended and the
  // page tests told the play was stopped.
  virtual void StopStudyPlay() = 0;
  virtual void ResetStudyPanels() = 0;
  virtual void PrepareModeEntry() = 0;
  virtual void RefreshModeButtons(int mode) = 0;
  virtual void UpdateOpButtons(int mode) = 0;  // modes 7 and 8
  virtual bool EnterCurBok_LoadFile(int Flag) = 0;
  // The whole-text modes (7 and 8): a sentence picked from sentence From or from a
  // click, its segment, its take, and their stop buttons.
  virtual bool SetUpWholeTextSentence(int32_t From, int mode, bool WithAudio) = 0;
  virtual bool PickWholeTextSentence(int X, int Y, int mode) = 0;
  virtual int32_t WholeTextSegment() const = 0;
  virtual void RecordWholeTextSentence(int mode) = 0;
  virtual void ImgStop_7Click() = 0;
  virtual void ImgStop_8Click() = 0;
  // The play cursors of continuous play (1), of mode 7 (7) and of the page lessons (14).
  virtual rtl::TTimer& PlayTimer(int n) = 0;
  // The recording panel: its take running, its chart's width, closed; a page click's
  // range played and the page step logged.
  virtual uint8_t& RecordingActive() = 0;
  virtual int RecordChartWidth() const = 0;
  virtual void CloseRecordPanel() = 0;
  virtual void PlayClickedPageRange(vcl::TPaintBox* Page) = 0;
  virtual void LogPageStep() = 0;
  // The study area's layout: where its right column of mode tabs begins (in the
  // panel's parent), the skinned bars' lengths, the frame painted again.
  virtual int RightColumnLeft() const = 0;
  virtual void SetScrollHeight(TVekScrollbar& Scrollbar, int Height) = 0;
  virtual void SetScrollWidth(TVekScrollbar& Scrollbar, int Width) = 0;
  virtual void RepaintOperationFrame() = 0;
  // Leaving the set: the book list in front, then the lesson left for the panel the
  // set came from. The book panel shown; the lesson panel not to be returned to.
  virtual void ShowBookListPage() = 0;
  virtual void LeaveHomeworkLesson() = 0;
  virtual void ShowBookPanel() = 0;
  virtual void LessonPanelGone() = 0;
};

class THomeworkPanel {
 public:
  THomeworkPanel(QWidget& Panel_HomeWork, IHomeworkWindow& window);
  ~THomeworkPanel();
  THomeworkPanel(const THomeworkPanel&) = delete;
  THomeworkPanel& operator=(const THomeworkPanel&) = delete;

  TVekButton* Button_Homework_Start = nullptr;
  TVekButton* Button_Homework_Play = nullptr;
  TVekButton* Button_Homework_Stop = nullptr;
  vcl::TPaintBox* PaintBox_Homework = nullptr;
  vcl::TPaintBox* PaintBox_Homework_Top = nullptr;
  TVekButton* Button_Homework_Pre = nullptr;
  TVekButton* Button_Homework_Next = nullptr;
  TVekButton* Button_Conform_Homework = nullptr;
  TVekButton* Button_HandUp_Homework = nullptr;
  TVekButton* Button_Cancel_Homework = nullptr;
  TVekButton* Button_Preview_Homework = nullptr;
  TVekButton* Button_MoreBook_Homework = nullptr;
  TVekButton* Button_MoveUp = nullptr;
  TVekButton* Button_MoveDown = nullptr;
  TVekButton* Button_Delete = nullptr;
  QLineEdit* Edit_Max_Score = nullptr;
  QCheckBox* CheckBox_Homework_AutoScore = nullptr;
  QPlainTextEdit* Memo_HomeWork = nullptr;
  QWidget* Panel_Remark = nullptr;
  QLineEdit* Edit_Remark = nullptr;
  QPlainTextEdit* Memo_Remark = nullptr;
  QWidget* Panel_Player_Web = nullptr;
  TWebBrowserWithUI* WebBrowser_Homework_Mp3 = nullptr;
  // The question strip, the question page's viewport (Panel_HomeWork_) with its inner
  // panel that scrolls sideways, the kind and points bar and the remark area.
  vcl::TPaintBox* PaintBox_Homework_T = nullptr;
  QWidget* Panel_HomeWork_ = nullptr;
  QWidget* Panel_HomeWork__ = nullptr;
  QLineEdit* Edit_Homework = nullptr;
  TVekScrollbar* VekScrollbar_HomeWork = nullptr;
  TVekScrollbar* VekScrollbar_Homework_ = nullptr;
  QWidget* Panel_Homework_Edit = nullptr;
  vcl::TPaintBox* PaintBox_Homework_Edit = nullptr;
  vcl::TPaintBox* PaintBox_Remark = nullptr;
  vcl::TImage* Image_HomeWork_Top = nullptr;
  vcl::TImage* Image_Homework_Select = nullptr;
  vcl::TImage* Image_Homework_1 = nullptr;
  vcl::TImage* Image_Homework_1a = nullptr;
  vcl::TImage* Image_Homework_3 = nullptr;
  vcl::TImage* Image_Homework_3a = nullptr;
  int32_t HomeworkStripScroll = 0;  // questions scrolled out of the strip on the left
  int32_t HomeworkPoints = 0;       // the set's points, as the title bar last added them

  // Question N of the open set (beyond the count: the first one; none: the bare panel).
  void DisplayHomework(int32_t N);
  // Closes the open set for the link dispatcher; true when the learner keeps it open.
  bool CloseHomeworkIfOpen();
  // The strip and the title keep to the top, the tools to the bottom, the page between.
  void LayoutHomeworkPanel();
  void Button_MoreBook_HomeworkClick();
  void PaintBox_Homework_TopPaint();
  void Button_Homework_PreClick();
  void Button_Homework_NextClick();
  void Button_Homework_StartClick();
  void Button_Preview_HomeworkClick();
  void Button_MoveUpClick();
  void Button_MoveDownClick();
  void Button_DeleteClick();
  void Button_Homework_StopClick();
  // A question's run or take is under way on the panel shown.
  bool Running() const;
  void Button_Homework_PlayClick();
  void Button_Conform_HomeworkClick();
  void Button_HandUp_HomeworkClick();
  void Button_Cancel_HomeworkClick();
  void CheckBox_Homework_AutoScoreClick();
  void PaintBox_HomeworkPaint();
  void PaintBox_HomeworkMouseDown(Qt::MouseButton Button, int X, int Y);
  void PaintBox_HomeworkMouseMove(int X, int Y);
  void PaintBox_Homework_TPaint();
  void VekScrollbar_Homework_Change();
  void PaintBox_Homework_EditPaint();
  void PaintBox_RemarkPaint();

 private:
  void InitHomeworkPage();
  // Binds the page view to the homework page for the question's kind: the exercise page
  // for recordings and exercises, the lesson text for the whole-text kinds.
  void ShowHomeworkPage(const THomeworkQuestion& Question);
  void ShowComposerTools();
  void AttachHomeworkPage();
  struct THomeworkViews;
  std::unique_ptr<THomeworkViews> homeworkViews_;
  THomeworkViews& HomeworkViews();
  // The open question when it belongs to the open lesson, else nullptr.
  const THomeworkQuestion* ValidHomeworkQuestion() const;
  void ShowHomeworkPlayer(int32_t N);
  void SetHomeworkRunning(bool running);
  void RunWholeTextQuestion(uint8_t Kind, bool PlayBack);
  void StoreCurrentHomeworkAnswer();
  void CloseHomeworkSet();
  // Stops the set's player and forgets what the set was open for.
  void ResetHomeworkSet();

  QWidget* Panel_HomeWork;  // the window's; the panel this part fills
  IHomeworkWindow& window_;
  std::unique_ptr<TTextControl> answerMemo_, remarkMemo_, scoreEdit_, pointsEdit_;
};

}  // namespace vizu
