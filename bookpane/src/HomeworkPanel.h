#pragma once
// The pane's homework panel: a teacher composes a set from items of the pane's lessons,
// a learner does it, a teacher marks it and the learner reads the marks. Each
// question opens its lesson in the pane and shows only its item's part of the page;
// the question strip above it moves between questions, and the set, the answers or
// the marks go to the set's action address through the pane's transfers. The sheet
// itself (questions, answers, scores, remarks) is the pane's homework sheet
// (THomeworkState); the page is the shared page view bound to the panel's boxes.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace vcl {
class TPaintBox;
}
namespace vizu {
class TVekButton;
class TVekScrollbar;
struct THomeworkQuestion;
}  // namespace vizu

namespace bookpane {

class TBook;

class THomeworkPanel final : public QObject {
 public:
  // The panel lies in parent (the pane's work panel) and follows its size.
  THomeworkPanel(TBook& book, QWidget* parent);
  ~THomeworkPanel() override;

  // The set is the one the homework command read (TPaneCommands::Homework); these
  // read it. 0 no set; 1 composing; 2 doing; 3 marking; 4 reading the marks; 5 read only.
  int32_t PageMarkingMode() const;
  const std::string& HomeworkPostUrl() const;    // GBK
  const std::string& HomeworkPlayerUrl() const;  // GBK
  const std::string& HomeworkTitle() const;      // GBK
  uint8_t HomeworkColumnShown = 0;  // a composing teacher's column beside the page
  int32_t HomeworkFirstShown = 0;   // questions scrolled out of the strip on the left
  int32_t HomeworkPointsTotal = 0;
  // The page the answer player shows ("about:Tabs" when none).
  std::string AnswerPlayerPage = "about:Tabs";
  // Shows the composed text instead of sending it.
  bool DiagnosticFlag = false;

  // The set the command channel read from a homework link (its record in the
  // commands, its sheet in the pane's homework state): shown at question Item.
  void OpenSet(int32_t Item);
  // Shows question Index (0: none; out of range: none, or the first when there are any).
  void DisplayHomework(int32_t Index);
  // The open lesson's page narrowed to lesson item Item for a question; 0 or less the
  // whole lesson again, no question shown.
  void ShowHomeworkItem(int32_t Item);
  int32_t HomeworkItemShown = 0;      // the item the page is narrowed to; 0 the whole lesson
  int32_t HomeworkQuestionShown = 0;  // the question shown on a narrowed page; 0 none
  // Asked before another command replaces the set: True when the learner keeps it.
  bool CloseHomework();
  void CloseCurBok();

  void Button_Preview_HomeworkClick();
  void Button_Homework_PreClick();
  void Button_Homework_NextClick();
  void Button_Homework_StartClick();
  void Button_Homework_StopClick();
  // The take a question armed records nothing, another window's take holding the
  // recording file: the run stops and text (GBK) says why. False when no question's
  // run is under way on the panel shown.
  bool TakeHeldElsewhere(const std::string& text);
  void Button_Homework_PlayClick();
  void Button_Conform_HomeworkClick();
  void Button_HandUp_HomeworkClick();
  void Button_MoreBook_HomeworkClick();
  void Button_Cancel_HomeworkClick();
  void Button_MoveUpClick();
  void Button_MoveDownClick();
  void Button_DeleteClick();
  void CheckBox_Homework_AutoScoreClick();

  // Painting and the mouse (HomeworkPanelPaint.cpp).
  void PaintBox_HomeworkPaint();
  void PaintBox_HomeworkMouseDown(Qt::MouseButton Button, int X, int Y);
  void PaintBox_HomeworkMouseMove(int X, int Y);
  void PaintBox_Homework_TopPaint();
  // The question's player and buttons placed in their row; its paint keeps them there.
  void PlaceAnswerRow();
  void PaintBox_Homework_TPaint();
  void PaintBox_Homework_TMouseDown(int X, int Y);
  void PaintBox_Homework_TMouseMove(int X, int Y);
  void PaintBox_Homework_EditPaint();
  void PaintBox_RemarkPaint();
  void VekScrollbar_Homework_Change();

  QWidget* Panel_HomeWork() const;
  vcl::TPaintBox* PaintBox_Homework() const;
  vcl::TPaintBox* PaintBox_Homework_T() const;
  vizu::TVekButton* Button(const char* name) const;
  QPlainTextEdit* Memo_HomeWork() const;
  QLineEdit* Edit_Max_Score() const;

  // A drill the panel started has ended: Start and Play again, Stop not.
  void HomeworkButtonsIdle();

  // The question shown, when its lesson is the open one; else none.
  const vizu::THomeworkQuestion* ValidHomeworkQuestion() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TWidgets;
  // The strip's cells: W wide, N of them in view.
  struct TStrip {
    int W = 0, N = 0;
  };
  TStrip Strip() const;
  void Layout();
  // The bar below the set's page and the strip at its left (HomeworkPanelBar.cpp).
  void BuildBar();
  void LeaveQuestion();
  void ShowQuestionPage(const vizu::THomeworkQuestion& q);
  void AttachHomeworkPage();
  void SetRunning(bool running);
  void ShowComposerTools();
  void EndRunningStudy();
  // Resets the panel to no set; the book panel shows again.
  void ResetSet();
  bool PostToSet(const std::string& body, std::string& nextPage, std::string& error);

  TBook& book_;
  QPointer<QWidget> parent_;
  std::unique_ptr<TWidgets> w_;
};

}  // namespace bookpane
