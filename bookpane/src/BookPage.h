#pragma once
// The pane's operation page: the open lesson's exercise page painted on
// PaintBox_Main_Op inside Panel_Main_Op, its scroll bar beside it and the answer edit
// and memo laid over the answer being typed. The page view, its painting and what a
// click on the page means are the shared page code's; this binds them to the pane's
// widgets, and every paint, click and key runs as an entry into the pane.
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace vcl {
class TPaintBox;
}
namespace vizu {
class TTextControl;
class TVekScrollbar;
}

namespace bookpane {

class TBook;

class TBookPage final : public QObject {
 public:
  // The page lies in parent (the pane's work panel) and follows its size.
  TBookPage(TBook& book, QWidget* parent);
  ~TBookPage() override;

  // Binds the page view to this page, from its top, and shows it.
  void ShowOperationPage();
  void HideOperationPage();
  // Binds the page view to this page again as it stands (its scroll, its answer).
  void AttachOperationPage();
  // Room kept around the page box for the frame strips and the bar under it.
  int BottomMargin = 0, TopMargin = 0, LeftMargin = 0;
  // Lays the page box out in the panel again (after a margin changed).
  void Layout();
  // A form that frames the page places the box and its bars itself: the panel still
  // fills the work panel, then this runs in place of the plain layout.
  std::function<void()> OnLayout;

  QWidget* Panel_Main_Op() const;
  vcl::TPaintBox* PaintBox_Main_Op() const;
  vizu::TVekScrollbar* VekScrollbar_Main_Op() const;
  QLineEdit* Edit_Main_Op() const;
  QPlainTextEdit* Memo_Main_Op() const;

  // What a click on the page asks the panel to do next (play a range, record, post a
  // submit): the operation panel's actions come with it; until then they go here.
  std::function<void(int32_t action)> OnPageAction;

  // The keys go to the answer's editor where it shows; false when none shows.
  bool FocusAnswerEditor();
  // The field being answered brought wholly onto the page box, where its editor shows
  // and takes the keys: centred, its top comes to the box's middle, as Enter moves
  // on; else the page moves no further than it must.
  void ScrollToAnswerField(bool centred);

  // The widgets' own handlers, each run as an entry into the pane.
  void PaintBox_Main_OpPaint();
  void PaintBox_Main_OpMouseDown(Qt::MouseButton button, int x, int y);
  void PaintBox_Main_OpMouseMove(int x, int y);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TWidgets;
  vizu::TTextControl* AnswerEditor() const;

  TBook& book_;
  QPointer<QWidget> parent_;
  std::unique_ptr<TWidgets> w_;
};

}  // namespace bookpane
