#pragma once
// The exercise panels of an exercise lesson: panel 9 takes the whole answer sheet
// as a mock test (the lesson's audio plays while the learner answers, then the sheet
// is handed in at once), panel 10 the sheet question by question (each question's
// button plays its audio, hands in its fields or shows its text). Both mark the
// typed and chosen answers against the model answers, send the spoken answers as one
// MP3 to the upload service and report every field to the product's log service.
// Every handler runs as an entry into the pane.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Services.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace vcl {
class TPaintBox;
}
namespace vizu {
class TVekButton;
class TVekScrollbar;
}  // namespace vizu

namespace bookpane {

class TBook;
class TOperationPanel;
class TPaneChrome;
class TPaneUploads;

// The sheet's field kinds.
constexpr int8_t kVoiceFieldKind = -7, kMemoFieldKind = -3;

class TExercisePanels final : public QObject {
 public:
  TExercisePanels(TBook& book, TPaneChrome& chrome, TPaneUploads& uploads, TOperationPanel& operation);
  ~TExercisePanels() override;

  // The pane fields of the sheets (the edited field lives in the page's state as its
  // current answer item, where the sheet's painting looks for it).
  int32_t QuestionCursor = 0;
  int32_t RecordingField = 0;
  uint8_t Synthesising = 0;

  // ---- opening ----
  void VekButton_9_TClick();
  void VekButton_10_TClick();
  // Panel 9 as an exercise lesson opens on it: the sheet laid out from its top.
  void OpenSheet(int panel);
  // Scrolls panel 9's sheet so that field n's box is near its top; a field that is
  // none is ignored.
  void ScrollToField(int32_t n);
  // Where the sheet's first item or field stands, and the scroll position showing it.
  int32_t SheetTop() const;
  int32_t SheetTopPosition() const;

  // ---- the buttons ----
  void Vek_Start_9Click();
  void Vek_Stop_9Click();
  void Vek_Ans_9Click();
  void Vek_Handle_9Click();
  void Vek_Start_10Click();
  void Vek_Stop_10Click();
  void Vek_Ans_10Click();
  void Vek_Handle_10Click();
  // Every 500 ms after panel 9's Start: it stops itself once nothing is left to pace.
  void Timer5Timer();
  bool Timer5Enabled() const { return timer5_ != 0; }

  // ---- the sheets ----
  void PbDisplay_9Paint();
  void PbDisplay_10Paint();
  void PbDisplay_9MouseDown(int x, int y);
  void PbDisplay_10MouseDown(int x, int y);
  void PbDisplay_9MouseMove(int panel, int x, int y);
  void VekScrollbar_9Change();
  // Enter in an answer edit (panel 9 or 10): the answer is kept and the next field
  // edited; and a key let go: a choice field keeps only one of its option letters.
  void EditFill_9KeyDown(int panel, int key);
  void EditFill_9KeyUp(int panel, int key);
  void EditTemp_9Enter(int panel);

  // Where the sheet's widgets are (null before the pane has them).
  QLineEdit* EditFill(int panel) const;
  QPlainTextEdit* MemoFill(int panel) const;
  vcl::TPaintBox* PbDisplay(int panel) const;
  vizu::TVekScrollbar* VekScrollbar(int panel) const;
  vizu::TVekButton* Button(const char* name) const;
  QLabel* Label_Timer5() const;
  // Where panel 10's question buttons and the voice fields' three parts are.
  int QuestionButtonWidth() const;
  int QuestionButtonHeight() const;
  int VoiceFieldWidth() const;
  int VoiceFieldHeight() const;
  // The sheet's scroll offset in pixels.
  int32_t ScrollOffset(int panel) const;
  // Where the spoken answers are made into an MP3 before they are sent.
  std::string AnswersMp3File() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TWidgets;
  void Build();
  void Layout(int panel);
  void Repaint();
  void HandIn(int panel);
  void QuestionClick(int32_t q, int third);
  void SheetClick(int panel, int x, int y);
  void CommitEditor(int panel);
  void ShowFieldAnswer(int panel);
  void CentreEditor(int panel);
  void RefreshButtons(int panel);
  void SetTimer5(bool on);
  void Usage(int32_t score);

  TBook& book_;
  TPaneChrome& chrome_;
  TPaneUploads& uploads_;
  TOperationPanel& operation_;
  std::unique_ptr<TWidgets> w_;
  rtl::TimerId timer5_ = 0;
};

}  // namespace bookpane
