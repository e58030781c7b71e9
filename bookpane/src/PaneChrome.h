#pragma once
// The pane's lesson sheet and its frame: the study panels (Panel_1 .. Panel_10,
// Panel_Word) inside Panel_Operation with the strip of mode buttons above them and
// the score strip below, the picture strips around them, the wave charts of the
// panels that compare voices, and the layout that follows the page width and zoom
// (SetOperationPosition). The operation and homework sheets are laid out by the same
// routine when the form has them. Every handler runs as an entry into the pane.
#include <QImage>
#include <QObject>
#include <QWidget>
#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>

#include "rtl/Timer.h"
#include "vcl/Graphics.h"

class QLabel;
class QMenu;

namespace vcl {
class TImage;
class TPaintBox;
}  // namespace vcl
namespace vizu {
class TVekButton;
class TVekScrollbar;
class TWavChartBox;
struct TWavChartState;
}  // namespace vizu

namespace bookpane {

class TBook;
struct TPageViewport;

// A frame strip: Picture laid along Control with its first Head and last Tail rows
// (columns for a horizontal strip) at their own size and the rest stretched between.
// A Control thinner than the picture is given the picture's thickness first, and the
// repaint that follows draws.
void DrawSkinStrip(vcl::TCanvas& Canvas, QWidget& Control, const vcl::TPicture& Picture, bool Vertical, int Head,
                   int Tail);

// A button of a bar at the top the bar's layout gives it, raised where a skin's taller
// button would reach past the bar's foot.
int ButtonTopOnBar(const QWidget& bar, const QWidget& button, int top);

// Follow-reading's play picture stands this far from its chart's right edge: left of
// the column of 32-pixel zoom pictures the chart keeps there.
constexpr int kPlayFromRight = 54;

// The mode buttons of the strip, in the order the strip places them.
constexpr int kModeButtonCount = 17;
extern const char* const kModeButtonNames[kModeButtonCount];

class TPaneChrome final : public QObject {
 public:
  // The sheet is built inside panelWork (the pane's work panel).
  TPaneChrome(TBook& book, QWidget* panelWork);
  ~TPaneChrome() override;

  // A control of the pane's form by its name, in full screen too; null when the form
  // has none.
  template <class T = QWidget>
  T* Find(const char* name) const {
    const QString key = QString::fromLatin1(name);
    T* found = Root() ? Root()->findChild<T*>(key) : nullptr;
    if (!found && fullScreenForm_) found = fullScreenForm_->findChild<T*>(key);
    return found;
  }

  // 10 while SetOperationPosition runs: the resizes it makes repaint strips whose
  // handlers call it again, and those calls return at once.
  uint8_t LayoutGuard = 0;
  // Lays out every study panel (and the operation and homework sheets where the form
  // has them) for the open lesson's page width and zoom; nothing when nothing moved.
  void SetOperationPosition();
  // Fit a scroll bar's track picture to a length (arrows included).
  void SetScrollHeight(vizu::TVekScrollbar& bar, int height);
  void SetScrollWidth(vizu::TVekScrollbar& bar, int width);
  // The operation sheet's viewport, its page and bars, found by their names.
  TPageViewport OperationSheet() const;
  // The set's sheet: its page between its left and right strips, under its title line.
  TPageViewport HomeworkSheet() const;

  // The strip handlers.
  void PaintBox_Head_ButtonsPaint();
  void VekButton_LeftScrollClick();
  void VekButton_RightScrollClick();
  void PaintBox_Score_BottomPaint();
  void PaintBox_Operation_LPaint();
  void PaintBox_Operation_RPaint(vcl::TPaintBox& box);
  void PaintBox_Operation_BPaint();
  void PaintBox_BookList_TopPaint();
  void PaintBox_BookList_BottomPaint();
  void PbEnglish_1MouseMove(int layer, int x, int y);

  // The wave chart of panel 3, 4, 5, 7 or 8 and the chart state it is driven by;
  // panel 2's learner chart state (WavChart2_2) and its model chart's (WavChart1_2).
  vizu::TWavChartBox* WavChart(int panel) const;
  vizu::TWavChartState& WavChartState(int panel);
  vizu::TWavChartState& ModelChartState();

  void Edit_SearchEnter();
  void Edit_SearchExit();

  // The frame strips of the book-list sheet (Main) and of the web sheets: Book, Class
  // and Home share the Book pictures. Each box is one of its sheet's edges.
  void PaintBox_Main_LeftPaint(vcl::TPaintBox& box);
  void PaintBox_Main_RightPaint(vcl::TPaintBox& box);
  void PaintBox_Book_LeftPaint(vcl::TPaintBox& box);
  void PaintBox_Book_RightPaint(vcl::TPaintBox& box);
  void PaintBox_Book_TopPaint(vcl::TPaintBox& box);
  void PaintBox_Book_BottomPaint(vcl::TPaintBox& box);

  // The pane as it shows now (the full-screen window while full screen is on), each
  // channel dimmed to 150/255: the backdrop the pane's choosers wait over.
  QImage TakeDimmedSnapshot() const;

  // The right-button menu of panel 1's English text ("播放", "跟读", "练习定制"); its
  // tag holds the last right click there as X x 6000 + Y.
  QMenu* PopupMenu_Right() const;
  int32_t PopupMenuRightTag = 0;
  void Pop_Set_EXClick();

  // Full screen: the work panels in a frameless window over everything.
  QWidget* FullScreenForm() const { return fullScreenForm_; }
  void VekButton_FullScreenClick();
  // The full-screen window's close and its deactivation: the panels go back into the
  // pane, which takes its bounds back and shows; nothing without the window. The close
  // also gives the work panel's window back to the pane's first.
  void LeaveFullScreen();
  void LeaveFullScreenKeepWindow();

  // The study panels' backgrounds (ImgBackG_1 .. ImgBackG_8, the word panel's
  // Image_WordBack): a panel that opens (2 .. 8, 11 for the word panel) takes panel
  // 1's picture; leaving a panel gives the copies of panels 2 .. 8 back.
  void CopyPanelBackground(int panel);
  void ReleasePanelBackgrounds();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TWidgets;
  QWidget* Root() const;
  void Build();
  void AlignSheet();
  // The frame strips, the sheets' full-screen and list buttons (PaneFrames.cpp).
  void BuildFrames();
  void AlignFrame(QWidget& sheet);
  void PaintFrameStrip(vcl::TPaintBox& box, const char* picture, bool vertical, int head, int tail);
  void PlaceSheetButtons();
  // The panels' backgrounds, under everything else on them (PanelBackgrounds.cpp).
  void BuildPanelBackgrounds();
  vizu::TWavChartBox* MakeChart(QWidget* parent, const QString& name, vizu::TWavChartState& state);
  void LayoutOperationSheet(int32_t h);
  TPageViewport SheetViewport(const char* const (&names)[9]) const;
  void LayoutHomeworkSheet(int32_t h);
  bool LayoutUnchanged(int32_t w, int32_t h) const;
  void EndFullScreen(bool reparentWindowFirst);
  void UpdateFullScreenButtons();

  TBook& book_;
  QPointer<QWidget> panelWork_;
  std::unique_ptr<TWidgets> w_;
  // Full screen: the window and what it took.
  QPointer<QWidget> fullScreenForm_;
  QPointer<QMenu> popupMenuRight_;
  QPointer<QWidget> savedWorkParent_;
  QPointer<QWidget> savedAbove_;  // the sibling the work panel lay under
  std::array<int, 4> savedBounds_{};
};

}  // namespace bookpane
