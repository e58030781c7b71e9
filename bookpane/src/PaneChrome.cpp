/*
 * Builds the controls of the lesson sheet on the work panel, lays them out, paints their skin and
 * moves them to a full-screen window and back. Build creates the controls and hooks their
 * handlers; AlignSheet fits the sheet to the work panel when that is resized. The finer layout is
 * driven by painting: the right, bottom and score strips call SetOperationPosition, which returns
 * early while nothing has changed. Panel 1 is measured first there and the other study panels copy
 * its bounds. Controls and chart states sit in one TWidgets; controls built elsewhere are looked
 * up by object name.
 */
#include "PaneChrome.h"
#include "PageViewport.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QWidget>
#include <algorithm>
#include <array>
#include <string>

#include "Book.h"
#include "BookPage.h"
#include "PaneControls.h"
#include "PaneUploads.h"
#include "book/LessonState.h"
#include "book/SentExForm.h"
#include "book/HomeworkSheet.h"
#include "book/WavChart.h"
#include "book/TextLayout.h"
#include "book/WavChartBox.h"
#include "book/WavChartZoom.h"
#include "foundation/SkinPictures.h"
#include "foundation/StretchedPicture.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Gbk.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace bookpane {

using vizu::TVekButton;
using vizu::TVekGeneration;
using vizu::TVekScrollbar;

// Lifts a button that would reach below the bar: on a bar at 500, 40 high, a button 34 high asked
// for at 507 goes to 506, while one asked for at 500 stays there.
int ButtonTopOnBar(const QWidget& bar, const QWidget& button, int top) {
  return std::min(top, bar.y() + bar.height() - button.height());
}

void DrawSkinStrip(vcl::TCanvas& Canvas, QWidget& Control, const vcl::TPicture& Picture, bool Vertical, int Head,
                   int Tail) {
  vizu::DrawThreeSlice(Canvas, Control, Picture, Vertical, Head, Tail);
}

// The order counts: the strip shows the buttons in this order, and Build hides the variants by
// their index here. A name has to start with "VekButton_" and end in "_T", because Build cuts both
// off to find the button's faces.
const char* const kModeButtonNames[kModeButtonCount] = {
    "VekButton_1_T", "VekButton_1A_T", "VekButton_2_T", "VekButton_2A_T", "VekButton_3_T",  "VekButton_4_T",
    "VekButton_5_T", "VekButton_6_T",  "VekButton_7_T", "VekButton_7A_T", "VekButton_8_T",  "VekButton_8A_T",
    "VekButton_9_T", "VekButton_9A_T", "VekButton_10_T", "VekButton_10A_T", "VekButton_11_T"};

namespace {

// The panels that draw a wave chart, in the order their charts are kept.
constexpr int kChartPanels[] = {3, 4, 5, 7, 8};

// Turns a panel number into its place in ChartStates: 3 gives 0 and 7 gives 3. Other numbers give
// -1, which has to be dealt with before indexing. Panel 2 is among those, since its two charts are
// kept apart in Charts2.
int ChartSlot(int panel) {
  for (int k = 0; k < 5; ++k)
    if (kChartPanels[k] == panel) return k;
  return -1;
}

// The parent owns the new widget, so this class can keep plain pointers to it. The object name is
// more than a label: Find and the event filter pick controls by it.
QWidget* Panel(QWidget* parent, const QString& name) {
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  return w;
}

vcl::TPaintBox* PaintBox(QWidget* parent, const QString& name, vcl::TColor color = vcl::clWhite) {
  auto* b = new vcl::TPaintBox(parent);
  b->setObjectName(name);
  b->Color = color;
  return b;
}

TVekScrollbar* Bar(QWidget* parent, const QString& name, bool vertical) {
  auto* b = new TVekScrollbar(parent, TVekGeneration::Pane);
  b->setObjectName(name);
  b->SetKind(vertical ? vizu::sbVertical : vizu::sbHorizontal);
  vizu::LoadVekScrollbarParts(*b, vertical ? "vscroll" : "hscroll");
  return b;
}

TVekButton* Button(QWidget* parent, const QString& name) {
  auto* b = new TVekButton(parent, TVekGeneration::Pane);
  b->setObjectName(name);
  return b;
}

QLabel* Label(QWidget* parent, const QString& name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  return l;
}

QString N(const char* pattern, int n) { return QString::fromLatin1(pattern).arg(n); }

void SetLeft(QWidget* w, int left) { w->move(left, w->y()); }
void SetTop(QWidget* w, int top) { w->move(w->x(), top); }
// On a very small pane the layout can work out a negative size; here and in SetHeight it becomes
// 0.
void SetWidth(QWidget* w, int width) { w->resize(std::max(width, 0), w->height()); }
void SetHeight(QWidget* w, int height) { w->resize(w->width(), std::max(height, 0)); }
// Asks for the widget's own hidden flag, so a control still counts as shown while a parent of it
// is off the screen. The layout can therefore be worked out before the pane appears.
bool Shown(const QWidget* w) { return w && !w->isHidden(); }


void SameBounds(QWidget* w, const QWidget* like) { w->setGeometry(like->geometry()); }

}  // namespace

// The sheet's controls, all children of the work panel (Qt frees them with it).
struct TPaneChrome::TWidgets {
  QWidget* Panel_Operation = nullptr;
  QWidget* Panel_Operation_Top = nullptr;
  QWidget* Panel_Score_Bottom = nullptr;
  QWidget* Panel_OP_Hide = nullptr;
  vcl::TPaintBox* PaintBox_Operation_L = nullptr;
  vcl::TPaintBox* PaintBox_Operation_R = nullptr;
  vcl::TPaintBox* PaintBox_Operation_B = nullptr;
  vcl::TPaintBox* PaintBox_Head_Buttons = nullptr;
  vcl::TPaintBox* PaintBox_Score_Bottom = nullptr;
  TVekButton* VekButton_LeftScroll = nullptr;
  TVekButton* VekButton_RightScroll = nullptr;
  TVekButton* VekButton_VoiceSet = nullptr;
  std::array<TVekButton*, kModeButtonCount> ModeButtons{};
  TVekButton* VekButton_FullScreen = nullptr;
  TVekButton* VekButton_FullScreen_1 = nullptr;
  QLabel* Label_Speed__ = nullptr;
  TVekScrollbar* VekScrollbar_Speed__ = nullptr;
  vcl::TImage *Image_Operation_L = nullptr, *Image_Operation_R = nullptr, *Image_Operation_B = nullptr,
              *Image_Operation_Top = nullptr, *Image_Score_Bottom = nullptr, *Image_Scroll459 = nullptr,
              *Image_Scroll440 = nullptr, *Image_BookList_Bottom = nullptr, *Image_BookList_Top = nullptr;

  // Panels 1 to 10 (index 0 unused) and the word panel; each with its viewport
  // (Panel_N_) and inner panel (Panel_N__).
  std::array<QWidget*, 11> Panels{}, Viewports{}, Inners{};
  // Entries 2, 4 and 5 stay null, because those panels are built without bars. Layout code that
  // loops over the panels has to leave them out.
  std::array<TVekScrollbar*, 11> VBars{}, HBars{};
  std::array<vcl::TPaintBox*, 11> Displays{};  // PbDisplay_N
  std::array<QWidget*, 11> ChartPanels{};     // PnlWavChart_N
  std::array<vizu::TWavChartBox*, 11> Charts{};
  std::array<vcl::TPaintBox*, 6> RightBoxes{};  // PaintBox_Right_3 .. _5
  QWidget* Panel_Operation_Bottom_1 = nullptr;
  vcl::TPaintBox *PbEnglish_1 = nullptr, *PbChinese_1 = nullptr, *PbEnglish_6 = nullptr, *PbChinese_6 = nullptr;
  QWidget *ImgScbSep_1 = nullptr, *ImgScbSep_6 = nullptr;
  vcl::TPaintBox* PbSentenDisp_2 = nullptr;
  QLabel *LblScore_2 = nullptr, *LblAct_6 = nullptr, *LblScore_6 = nullptr, *Label_Timer5 = nullptr;
  QWidget *Panel_Word = nullptr, *Panel_11_ = nullptr, *Panel_11__ = nullptr;
  vcl::TPaintBox* PaintBox_Word = nullptr;
  std::array<QLabel*, 6> WordLabels{};  // Label_Spell first

  // Indexed by ChartSlot, not by panel number. The handlers set in MakeChart hold references to
  // these entries, so the states must not be moved or copied elsewhere while the charts are in
  // use.
  std::array<vizu::TWavChartState, 5> ChartStates{};
  std::array<vizu::TWavChartBox*, 2> Charts2{};  // WavChart1_2 (the model), WavChart2_2
  // In the order of Charts2: entry 0 belongs to the model, entry 1 to the learner's take.
  std::array<vizu::TWavChartState, 2> Chart2States{};
};

TPaneChrome::TPaneChrome(TBook& book, QWidget* panelWork)
    : book_(book), panelWork_(panelWork), w_(std::make_unique<TWidgets>()) {
  book_.Enter([&] { Build(); });
  // Installed after Build, which aligns the sheet itself as its last step; from here on a resize
  // of the work panel brings AlignSheet back through eventFilter.
  if (panelWork_) panelWork_->installEventFilter(this);
}

TPaneChrome::~TPaneChrome() {
  if (panelWork_) panelWork_->removeEventFilter(this);
  // The full-screen form is made without a parent, so Qt would not free it with the pane. With no
  // form open this deletes null, which does nothing.
  delete fullScreenForm_.data();
}

QWidget* TPaneChrome::Root() const { return book_.Window(); }

// The held pictures are made first and AlignSheet runs last, since it takes the strips' thickness
// from those pictures and places controls made in between. The book list's strips and the search
// box are hooked only if they are found, so they have to exist before this runs.
void TPaneChrome::Build() {
  TWidgets& w = *w_;
  QWidget* work = panelWork_;
  w.Image_Operation_L = HeldPicture(work, "Image_Operation_L", "frame/operation_r.png");
  w.Image_Operation_R = HeldPicture(work, "Image_Operation_R", "frame/operation_r.png");
  w.Image_Operation_B = HeldPicture(work, "Image_Operation_B", "frame/pane_bottom.png");
  w.Image_Operation_Top = HeldPicture(work, "Image_Operation_Top", "frame/pane_top.png");
  w.Image_Score_Bottom = HeldPicture(work, "Image_Score_Bottom", "frame/pane_score.png");
  w.Image_Scroll459 = HeldPicture(work, "Image_Scroll459", "frame/scroll_v.png");
  w.Image_Scroll440 = HeldPicture(work, "Image_Scroll440", "frame/scroll_h.png");
  w.Image_BookList_Bottom = HeldPicture(work, "Image_BookList_Bottom", "list/bottom.png");
  w.Image_BookList_Top = HeldPicture(work, "Image_BookList_Top", "list/top.png");

  w.PaintBox_Operation_L = PaintBox(work, "PaintBox_Operation_L");
  w.PaintBox_Operation_R = PaintBox(work, "PaintBox_Operation_R");
  w.PaintBox_Operation_B = PaintBox(work, "PaintBox_Operation_B");
  w.Panel_Operation = Panel(work, "Panel_Operation");
  w.Panel_Operation->setAutoFillBackground(true);
  // The cover lies beside the work panel, not on it, when the work panel has a parent. It does not
  // travel with the work panel, which is why full screen names it as a panel of its own to move.
  w.Panel_OP_Hide = Panel(work->parentWidget() ? work->parentWidget() : work, "Panel_OP_Hide");
  w.Panel_OP_Hide->hide();

  QWidget* op = w.Panel_Operation;
  w.Panel_Operation_Top = Panel(op, "Panel_Operation_Top");
  // The height of 40 is the part that lasts: AlignSheet stretches the strip to the sheet's width
  // but keeps the height it finds. The score strip below is treated the same way.
  w.Panel_Operation_Top->resize(600, 40);
  w.PaintBox_Head_Buttons = PaintBox(w.Panel_Operation_Top, "PaintBox_Head_Buttons");
  w.VekButton_LeftScroll = Button(w.Panel_Operation_Top, "VekButton_LeftScroll");
  vizu::LoadVekButtonFaces(*w.VekButton_LeftScroll, "left");
  w.VekButton_RightScroll = Button(w.Panel_Operation_Top, "VekButton_RightScroll");
  vizu::LoadVekButtonFaces(*w.VekButton_RightScroll, "right");
  w.VekButton_VoiceSet = Button(w.Panel_Operation_Top, "VekButton_VoiceSet");
  vizu::LoadVekButtonFaces(*w.VekButton_VoiceSet, "settings");
  for (int k = 0; k < kModeButtonCount; ++k) {
    TVekButton* b = Button(w.Panel_Operation_Top, QString::fromLatin1(kModeButtonNames[k]));
    // "VekButton_2A_T" wears the faces "mode_2A": each carries its mode's name.
    const std::string id = std::string(kModeButtonNames[k]).substr(10);
    // The ten characters of "VekButton_" and the two of "_T" are dropped: "VekButton_10A_T"
    // becomes "10A_T", then "10A", and so loads "mode_10A".
    vizu::LoadVekButtonFaces(*b, "mode_" + id.substr(0, id.size() - 2));
    w.ModeButtons[static_cast<size_t>(k)] = b;
  }
  // The song and exercise variants show only for lessons of their kind.
  for (int k : {1, 3, 9, 11, 12, 13, 14, 15, 16}) w.ModeButtons[static_cast<size_t>(k)]->hide();

  w.Panel_Score_Bottom = Panel(op, "Panel_Score_Bottom");
  w.Panel_Score_Bottom->resize(600, 40);
  w.PaintBox_Score_Bottom = PaintBox(w.Panel_Score_Bottom, "PaintBox_Score_Bottom");
  // The speed bar with its name, the study view's and the set's preview buttons and
  // the timed query's stand on the operation page's bar (TOperationPanel).
  w.Label_Speed__ = Label(w.Panel_Score_Bottom, "Label_Speed__");
  w.Label_Speed__->hide();
  // Made by hand instead of through Bar, which would load a page scrollbar's parts and set its
  // kind.
  w.VekScrollbar_Speed__ = new TVekScrollbar(w.Panel_Score_Bottom, TVekGeneration::Pane);
  w.VekScrollbar_Speed__->setObjectName(QStringLiteral("VekScrollbar_Speed__"));
  vizu::LoadVekScrollbarParts(*w.VekScrollbar_Speed__, "slider");
  w.VekScrollbar_Speed__->hide();
  w.VekButton_FullScreen = Button(w.Panel_Score_Bottom, "VekButton_FullScreen");
  vizu::LoadVekButtonFaces(*w.VekButton_FullScreen, "max");

  // The study panels.
  for (int n = 1; n <= 10; ++n) {
    QWidget* p = Panel(op, N("Panel_%1", n));
    p->setAutoFillBackground(true);
    p->hide();
    w.Panels[static_cast<size_t>(n)] = p;
    QWidget* v = Panel(p, N("Panel_%1_", n));
    w.Viewports[static_cast<size_t>(n)] = v;
    w.Inners[static_cast<size_t>(n)] = Panel(v, N("Panel_%1__", n));
    // Panels 2, 4 and 5 show a sentence fitted to the room there is, so they get no bars and no
    // scrolling handler.
    if (n != 2 && n != 4 && n != 5) {
      w.VBars[static_cast<size_t>(n)] = Bar(p, N("VekScrollbar_%1", n), true);
      w.HBars[static_cast<size_t>(n)] = Bar(p, N("VekScrollbar_%1_", n), false);
      QWidget* inner = w.Inners[static_cast<size_t>(n)];
      // A scrolled page: the inner panel grows by the position and so slides left.
      w.HBars[static_cast<size_t>(n)]->OnChange = [v, inner, bar = w.HBars[static_cast<size_t>(n)]](QObject*) {
        // A hidden bar means the page fits and the inner panel has its centring width; following
        // the position then would push the page to the viewport's left edge. The handler captures
        // the widgets themselves and needs nothing from this object.
        if (!bar->isHidden()) SetInnerWidth(inner, v->width() + bar->Position());
      };
    }
    if (n == 3 || n == 4 || n == 5 || n >= 7)
      w.Displays[static_cast<size_t>(n)] =
          PaintBox(w.Inners[static_cast<size_t>(n)], n == 7 ? QStringLiteral("PBDisplay_7") : N("PbDisplay_%1", n));
    if (ChartSlot(n) >= 0) {
      // In panels 4 and 5 the chart lies inside the viewport, under the sentence. In 3, 7 and 8 it
      // is a child of the panel itself and stands below a shortened viewport, so that sideways
      // scrolling does not carry it along.
      QWidget* chartPanel = Panel(n == 4 || n == 5 ? v : p, N("PnlWavChart_%1", n));
      chartPanel->resize(560, 120);
      w.ChartPanels[static_cast<size_t>(n)] = chartPanel;
      w.Charts[static_cast<size_t>(n)] =
          MakeChart(chartPanel, N("WavChart_%1", n), w.ChartStates[static_cast<size_t>(ChartSlot(n))]);
    }
    if (n >= 3 && n <= 5) w.RightBoxes[static_cast<size_t>(n)] = PaintBox(w.Inners[static_cast<size_t>(n)], N("PaintBox_Right_%1", n));
  }
  QWidget* p1 = w.Panels[1];
  w.Panel_Operation_Bottom_1 = Panel(p1, "Panel_Operation_Bottom_1");
  w.Panel_Operation_Bottom_1->resize(600, 60);
  w.VekButton_FullScreen_1 = Button(w.Panel_Operation_Bottom_1, "VekButton_FullScreen_1");
  vizu::LoadVekButtonFaces(*w.VekButton_FullScreen_1, "max");
  w.PbEnglish_1 = PaintBox(w.Inners[1], "PbEnglish_1");
  w.ImgScbSep_1 = Panel(w.Inners[1], "ImgScbSep_1");
  w.PbChinese_1 = PaintBox(w.Inners[1], "PbChinese_1");
  w.PbSentenDisp_2 = PaintBox(w.Inners[2], "PbSentenDisp_2");
  // The top of 10 set here is kept: SetOperationPosition changes the width and height of this box
  // and reads its top to work out the height.
  w.PbSentenDisp_2->move(5, 10);
  w.LblScore_2 = Label(w.Inners[2], "LblScore_2");
  // Follow-reading compares the model (chart 1) with the learner's take (chart 2).
  for (int k = 0; k < 2; ++k) {
    QWidget* chartPanel = Panel(w.Inners[2], N("PnlWavChart%1_2", k + 1));
    // Starting places: the charts stand at 60 and 185, 120 high with 5 between them.
    // SetOperationPosition later shares out the real height but keeps the top of 60 and the gap of
    // 5.
    chartPanel->setGeometry(5, 60 + k * 125, 560, 120);
    w.Charts2[static_cast<size_t>(k)] =
        MakeChart(chartPanel, N("WavChart%1_2", k + 1), w.Chart2States[static_cast<size_t>(k)]);
  }
  w.PbEnglish_6 = PaintBox(w.Inners[6], "PbEnglish_6");
  w.ImgScbSep_6 = Panel(w.Inners[6], "ImgScbSep_6");
  w.PbChinese_6 = PaintBox(w.Inners[6], "PbChinese_6");
  w.LblAct_6 = Label(w.Panels[6], "LblAct_6");
  w.LblScore_6 = Label(w.Panels[6], "LblScore_6");
  w.Label_Timer5 = Label(w.Panels[9], "Label_Timer5");
  for (vcl::TPaintBox* box : {w.PbEnglish_1, w.PbChinese_1}) {
    // Layers count from 1, the English column first. The number is captured by value because the
    // loop variable is gone by the time the mouse moves.
    const int layer = box == w.PbEnglish_1 ? 1 : 2;
    box->OnMouseMove = [this, layer](QObject*, Qt::KeyboardModifiers, int x, int y) {
      book_.Enter([&] { PbEnglish_1MouseMove(layer, x, y); });
    };
  }

  w.Panel_Word = Panel(op, "Panel_Word");
  w.Panel_Word->setAutoFillBackground(true);
  w.Panel_Word->hide();
  w.Panel_11_ = Panel(w.Panel_Word, "Panel_11_");
  w.Panel_11__ = Panel(w.Panel_11_, "Panel_11__");
  w.PaintBox_Word = PaintBox(w.Panel_11__, "PaintBox_Word");
  // SetOperationPosition reads this top of 10 back when it gives the box its height.
  w.PaintBox_Word->move(0, 10);
  const char* wordLabels[] = {"Label_Spell",   "Label_SpellHint", "Label_Phonetic",
                              "Label_PhoneHint", "Label_Explain", "Label_ExplainHint"};
  for (size_t k = 0; k < 6; ++k) w.WordLabels[k] = Label(w.Panel_11__, wordLabels[k]);

  // The handlers.
  w.PaintBox_Head_Buttons->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Head_ButtonsPaint(); }); };
  // The handlers go through book_.Enter, so that work started by a paint or a click runs as an
  // entry into this pane, just as the constructor's call of Build does.
  w.PaintBox_Score_Bottom->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Score_BottomPaint(); }); };
  w.PaintBox_Operation_L->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Operation_LPaint(); }); };
  w.PaintBox_Operation_R->OnPaint = [this](QObject*) {
    book_.Enter([&] { PaintBox_Operation_RPaint(*w_->PaintBox_Operation_R); });
  };
  w.PaintBox_Operation_B->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Operation_BPaint(); }); };
  w.VekButton_LeftScroll->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_LeftScrollClick(); }); };
  w.VekButton_RightScroll->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_RightScrollClick(); }); };
  for (TVekButton* b : {w.VekButton_FullScreen, w.VekButton_FullScreen_1})
    b->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_FullScreenClick(); }); };
  UpdateFullScreenButtons();

  // The text box owns the menu and its actions. The entries read "play", "follow reading" and "set
  // up exercise"; the last one is connected here, and the first two carry object names by which
  // they can be reached.
  popupMenuRight_ = new QMenu(w.PbEnglish_1);
  popupMenuRight_->setObjectName(QStringLiteral("PopupMenu_Right"));
  popupMenuRight_->addAction(QString::fromUtf8("播放"))->setObjectName(QStringLiteral("Pop_Play"));
  popupMenuRight_->addAction(QString::fromUtf8("跟读"))->setObjectName(QStringLiteral("Pop_Follow"));
  QAction* setEx = popupMenuRight_->addAction(QString::fromUtf8("练习定制"));
  setEx->setObjectName(QStringLiteral("Pop_Set_EX"));
  QObject::connect(setEx, &QAction::triggered, this, [this] { book_.Enter([&] { Pop_Set_EXClick(); }); });

  // The book list's strips, when the pane has its list.
  if (auto* box = Find<vcl::TPaintBox>("PaintBox_BookList_Bottom"))
    box->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_BookList_BottomPaint(); }); };
  if (auto* strip = Find<vcl::TPaintBox>("PaintBox_BookList_Top"))
    strip->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_BookList_TopPaint(); }); };
  // The filter recognises this box by its object name, so the name here and the one tested in
  // eventFilter have to stay the same.
  if (auto* search = Find<QLineEdit>("Edit_Search")) search->installEventFilter(this);
  BuildFrames();
  BuildPanelBackgrounds();
  AlignSheet();
}

// The tests are independent of one another, since one widget may be the work panel and carry a
// sheet property as well. They watch without consuming: false lets the widget handle its event as
// usual. Closing the full-screen form is the exception.
bool TPaneChrome::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panelWork_ && event->type() == QEvent::Resize) book_.Enter([&] { AlignSheet(); });
  if (event->type() == QEvent::Resize && watched->property("framedSheet").toBool())
    book_.Enter([&] { AlignFrame(*static_cast<QWidget*>(watched)); });
  if (event->type() == QEvent::Resize && watched->property("sheetButtons").toBool())
    book_.Enter([&] { PlaceSheetButtons(); });
  if (watched->objectName() == QLatin1String("Edit_Search")) {
    if (event->type() == QEvent::FocusIn) book_.Enter([&] { Edit_SearchEnter(); });
    if (event->type() == QEvent::FocusOut) book_.Enter([&] { Edit_SearchExit(); });
  }
  if (watched == fullScreenForm_ && fullScreenForm_) {
    switch (event->type()) {
      case QEvent::Resize:
        // Only the form's direct children are stretched. What lies on them follows by their own
        // resize events, as the work panel's does through AlignSheet.
        for (QWidget* panel : fullScreenForm_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
          panel->setGeometry(fullScreenForm_->rect());
        break;
      // The form stays on top of other windows, so when the learner turns to another window full
      // screen has to end, or it would go on covering that window.
      case QEvent::WindowDeactivate: book_.Enter([&] { LeaveFullScreenKeepWindow(); }); break;
      // True stops Qt's own closing of the form, because EndFullScreen has already brought the
      // panels home, hidden the form and arranged for its deletion.
      case QEvent::Close: book_.Enter([&] { LeaveFullScreen(); }); return true;
      default: break;
    }
  }
  return false;
}

// The sheet fills the work panel inside its frame strips: left and right borders,
// the bottom strip; the mode strip at the top of Panel_Operation, the score strip
// at its bottom.
void TPaneChrome::AlignSheet() {
  TWidgets& w = *w_;
  if (!panelWork_) return;
  const int width = panelWork_->width(), height = panelWork_->height();
  // The lower limits matter when a picture is empty. Qt sends no paint event to a widget without
  // area, and the painting of the right and bottom strips is what runs SetOperationPosition, so a
  // strip of no thickness would leave the panels without their layout.
  const int left = std::max(w.Image_Operation_L->Picture().Width(), 1);
  const int right = std::max(w.Image_Operation_R->Picture().Width(), 1);
  const int bottom = std::max(w.Image_Operation_B->Picture().Height(), 4);
  w.PaintBox_Operation_L->setGeometry(0, 0, left, height - bottom);
  w.PaintBox_Operation_R->setGeometry(width - right, 0, right, height - bottom);
  w.PaintBox_Operation_B->setGeometry(0, height - bottom, width, bottom);
  // While the study view holds the sheet, its frame places it.
  if (w.Panel_Operation->parentWidget() == panelWork_)
    w.Panel_Operation->setGeometry(left, 0, std::max(width - left - right, 0), std::max(height - bottom, 0));
  // Read back from the panel instead of reusing the sizes above, because the study view may have
  // given it others. The strips on it have to fit whichever size it has now.
  const int opWidth = w.Panel_Operation->width(), opHeight = w.Panel_Operation->height();
  w.Panel_Operation_Top->setGeometry(0, 0, opWidth, w.Panel_Operation_Top->height());
  w.PaintBox_Head_Buttons->setGeometry(w.Panel_Operation_Top->rect());
  w.Panel_Score_Bottom->setGeometry(0, opHeight - w.Panel_Score_Bottom->height(), opWidth,
                                    w.Panel_Score_Bottom->height());
  w.PaintBox_Score_Bottom->setGeometry(w.Panel_Score_Bottom->rect());
  w.VekButton_FullScreen->move(opWidth - w.VekButton_FullScreen->width() - 10, 3);
  PlaceSheetButtons();
}

// The vertical track picture is shared by the page bars, here and in TPageViewport::LayOut, so
// they have the same look at any length. SetScrollWidth does the same with the horizontal picture.
void TPaneChrome::SetScrollHeight(TVekScrollbar& bar, int height) {
  vizu::SetScrollTrackLength(bar, *w_->Image_Scroll459, height, true);
}

void TPaneChrome::SetScrollWidth(TVekScrollbar& bar, int width) {
  vizu::SetScrollTrackLength(bar, *w_->Image_Scroll440, width, false);
}

// A cheap test that lets SetOperationPosition be called from paint handlers. It samples a few
// results in place of comparing them all: panel 1 reaching the score strip and being 20 narrower
// than the sheet, panel 3's page having the zoomed width w, and the word labels, which are placed
// last, standing 25 above their panel's bottom. The two sheets are compared for their own width h.
// A new layout rule that can change on its own needs a sample here too.
bool TPaneChrome::LayoutUnchanged(int32_t w, int32_t h) const {
  const TWidgets& x = *w_;
  QWidget* p1 = x.Panels[1];
  bool same = x.Panel_Score_Bottom->y() - p1->y() == p1->height() &&
              p1->width() == x.Panel_Operation->width() - 20 && x.Displays[3]->width() == w &&
              x.WordLabels[0]->y() == x.Panel_11__->height() - 25;
  return same && OperationSheet().Unchanged(h) && HomeworkSheet().Unchanged(h);
}

void TPaneChrome::SetOperationPosition() {
  // Moving controls can set off handlers that lead back here. The guard stands at 10 while a
  // layout runs, so such a nested call returns at once; it goes back to 0 on the last line.
  if (LayoutGuard > 5) return;
  TWidgets& x = *w_;
  const int32_t zoom = vizu::StudyState().PageZoom;
  const int32_t pageWidth = vizu::LessonState().PageWidth.Size;
  // The zoom counts in quarters, so 4 is the natural size. A page 600 wide at zoom 5 becomes 750;
  // fractions are dropped, so 602 becomes 752. The product is formed in 64 bits to keep it from
  // overflowing.
  const int32_t W = static_cast<int32_t>(int64_t{pageWidth} * zoom / 4);
  auto* homework = Find<QWidget>("Panel_HomeWork");
  const vizu::THomeworkState& hw = vizu::HomeworkState();
  // The two sheets take a page 200 wider while the homework panel is shown in mode 1 with no
  // question chosen, which a negative question number means. With W at 750 they get 950, and the
  // study panels keep 750.
  const int32_t H = Shown(homework) && hw.HomeworkMode == 1 && hw.CurrentHomeworkQuestion < 0 ? W + 200 : W;
  if (LayoutUnchanged(W, H)) return;
  LayoutGuard = 10;

  LayoutHomeworkSheet(H);
  LayoutOperationSheet(H);

  // Panel 1, the measure of every study panel.
  QWidget* p1 = x.Panels[1];
  QWidget* v1 = x.Viewports[1];
  TVekScrollbar* bar1 = x.VBars[1];
  TVekScrollbar* hbar1 = x.HBars[1];
  // Leaves 15 on the left and, with the width 20 less than the sheet's, 5 on the right.
  // LayoutUnchanged tests for the same 20, so the two have to be changed together.
  SetLeft(p1, 15);
  SetWidth(p1, x.Panel_Operation->width() - 20);
  SetLeft(bar1, p1->width() - bar1->width());
  SetWidth(v1, bar1->x());
  SetTop(p1, Shown(x.Panel_Operation_Top) ? x.Panel_Operation_Top->height() : 0);
  SetHeight(p1, Shown(x.Panel_Score_Bottom) ? x.Panel_Score_Bottom->y() - p1->y() : x.Panel_Operation->height());
  x.Panel_Operation_Bottom_1->setGeometry(0, p1->height() - x.Panel_Operation_Bottom_1->height(), p1->width(),
                                          x.Panel_Operation_Bottom_1->height());
  // Stacked from the bottom up. On a sheet 600 high with both strips 40 high, panel 1 is 520 high;
  // its bottom strip of 60 starts at 460, a bar 20 high stands at 440, and the viewport gets the
  // 440 above it.
  SetTop(hbar1, p1->height() - hbar1->height() - x.Panel_Operation_Bottom_1->height());
  SetHeight(v1, hbar1->y());
  for (QWidget* c : {static_cast<QWidget*>(x.PbEnglish_1), static_cast<QWidget*>(x.PbChinese_1), x.ImgScbSep_1})
    SetHeight(c, v1->height());
  // The line between the columns scales with the page: 315 at zoom 4, 393 at zoom 5.
  SetLeft(x.ImgScbSep_1, zoom * 315 / 4);
  SetScrollHeight(*bar1, v1->height());
  SetScrollWidth(*hbar1, v1->width());
  CentreViewport(v1, x.Inners[1], hbar1, W);

  // Panel 2: the sentence display over panel 1's whole page area.
  QWidget* p2 = x.Panels[2];
  SameBounds(p2, p1);
  QWidget* v2 = x.Viewports[2];
  // Panel 2 has no bars, so its viewport also takes the room that panel 1 gives to its two bars.
  v2->resize(v1->width() + bar1->width(), v1->height() + hbar1->height());
  const int bottom1 = x.Panel_Operation_Bottom_1->y();
  // The box ends 20 above the level of panel 1's bottom strip, where the score line begins. With
  // that strip at 460 and the box's top at 10, the height is 430 and the score line stands at 440.
  SetHeight(x.PbSentenDisp_2, bottom1 - x.PbSentenDisp_2->y() - 20);
  SetTop(x.LblScore_2, bottom1 - 20);
  // The model's chart and the take's share the room between the sentence and the
  // score line, whatever the page gives the pane.
  {
    constexpr int kTop = 60, kGap = 5;
    // With the score line at 440, the room is 440 - 60 - 5 = 375; half of it, 187, less the gap
    // gives 182. The charts then stand at 60 and 247, and the second ends at 429, clear of the
    // score line. On a low pane a chart keeps at least 30, even if the two then run past the line.
    const int height = std::max(30, (x.LblScore_2->y() - kTop - kGap) / 2 - kGap);
    for (size_t k = 0; k < x.Charts2.size(); ++k)
      if (vizu::TWavChartBox* chart = x.Charts2[k]) {
        chart->parentWidget()->setGeometry(5, kTop + static_cast<int>(k) * (height + kGap), chart->width(), height);
        chart->resize(chart->width(), height);
        // Its play picture stays in its lower corner, left of the zoom pictures.
        if (auto* play = chart->findChild<QWidget*>(QStringLiteral("ImgZoomPlay%1U_2").arg(k + 1)))
          play->move(chart->width() - kPlayFromRight, std::max(height - play->height() - 4, 0));
      }
  }
  // Panel 1's bar tells whether the page fits. If it does not, the sentence is narrowed to the
  // viewport, as panel 2 cannot scroll. Otherwise it gets the full page width and the centring of
  // CentreViewport: with a viewport of 780 and a page of 600, the inner panel is 690 wide and
  // starts at 90.
  if (!hbar1->isHidden()) {
    SetInnerWidth(x.Inners[2], v2->width());
    SetWidth(x.PbSentenDisp_2, x.Inners[2]->width() - 10);
  } else {
    SetInnerWidth(x.Inners[2], (v2->width() + W) / 2);
    SetWidth(x.PbSentenDisp_2, W);
  }

  // Panels 3, 7 and 8: a page with a wave chart below.
  for (int n : {3, 7, 8}) {
    QWidget* p = x.Panels[static_cast<size_t>(n)];
    QWidget* v = x.Viewports[static_cast<size_t>(n)];
    QWidget* inner = x.Inners[static_cast<size_t>(n)];
    QWidget* chart = x.ChartPanels[static_cast<size_t>(n)];
    vcl::TPaintBox* display = x.Displays[static_cast<size_t>(n)];
    TVekScrollbar* bar = x.VBars[static_cast<size_t>(n)];
    TVekScrollbar* hbar = x.HBars[static_cast<size_t>(n)];
    SameBounds(p, p1);
    // The chart's height comes off the viewport, and the bar and then the chart go below it. With
    // 440 for panel 1's viewport and a chart of 120, the viewport ends at 320, a bar 20 high ends
    // at 340 and the chart at 460, level with the top of panel 1's bottom strip.
    v->resize(v1->width(), v1->height() - chart->height());
    SetInnerWidth(inner, v->width());
    SetHeight(display, v->height() - display->y());
    SetTop(hbar, v->height());
    chart->move((p->width() - chart->width()) / 2, v->height() + hbar->height());
    SetScrollHeight(*bar, display->height());
    SetLeft(bar, bar1->x());
    SetScrollWidth(*hbar, v->width());
    SetWidth(display, W);
    if (n == 3) {
      // The text stands below listening's hint; its bar stands beside it.
      SetTop(bar, display->y());
      SetLeft(x.RightBoxes[3], inner->width() - 100);
    }
    // Comes last because it decides by W whether the bar shows, returns it to 0 and replaces the
    // inner width set above with the centring one.
    CentreViewport(v, inner, hbar, W);
  }

  // Panels 4 and 5: the sentence display with a wave chart.
  for (int n : {4, 5}) {
    QWidget* p = x.Panels[static_cast<size_t>(n)];
    QWidget* v = x.Viewports[static_cast<size_t>(n)];
    QWidget* chart = x.ChartPanels[static_cast<size_t>(n)];
    vcl::TPaintBox* display = x.Displays[static_cast<size_t>(n)];
    SameBounds(p, p1);
    v->resize(v2->size());
    SetHeight(display, v->height() - display->y() - chart->height());
    // Panels 4 and 5 repeat the widths just worked out for panel 2, so panel 2 has to be laid out
    // before them.
    SetInnerWidth(x.Inners[static_cast<size_t>(n)], x.Inners[2]->width());
    SetWidth(display, x.PbSentenDisp_2->width());
    SetLeft(x.RightBoxes[static_cast<size_t>(n)], x.Inners[static_cast<size_t>(n)]->width() - 100);
    // The chart stands under the sentence's box, centred on it wherever the box stands.
    const int boxLeft = display->mapTo(p, QPoint(0, 0)).x();
    // The box's left edge is taken across the inner panel, so the inner width must be set before
    // this. The chart's parent is the viewport, which stands at the panel's corner, so panel
    // coordinates serve for it. A chart wider than the room starts at 0 and not off the left edge.
    chart->move(std::max(0, boxLeft + (display->width() - chart->width()) / 2), display->y() + display->height());
  }

  // Panel 6, role play: two text columns.
  {
    QWidget* p6 = x.Panels[6];
    QWidget* v6 = x.Viewports[6];
    SameBounds(p6, p1);
    SetLeft(x.VBars[6], bar1->x());
    SetWidth(v6, v1->width());
    SetTop(x.HBars[6], v6->height());
    SetHeight(v6, v1->height() - 25);
    // The role's line below takes the 25 pixels the columns give up.
    for (QWidget* c : {static_cast<QWidget*>(x.PbEnglish_6), static_cast<QWidget*>(x.PbChinese_6), x.ImgScbSep_6})
      SetHeight(c, v6->height());
    SetLeft(x.ImgScbSep_6, zoom * 315 / 4);
    SetScrollHeight(*x.VBars[6], v6->height());
    SetScrollWidth(*x.HBars[6], v6->width());
    CentreViewport(v6, x.Inners[6], x.HBars[6], W);
    // The role and the score share one line, 5 below the horizontal bar.
    SetTop(x.LblAct_6, v6->height() + x.HBars[6]->height() + 5);
    SetTop(x.LblScore_6, x.LblAct_6->y());
  }

  // Panels 9 and 10, the exercise pages.
  for (int n : {9, 10}) {
    QWidget* p = x.Panels[static_cast<size_t>(n)];
    QWidget* v = x.Viewports[static_cast<size_t>(n)];
    vcl::TPaintBox* display = x.Displays[static_cast<size_t>(n)];
    TVekScrollbar* hbar = x.HBars[static_cast<size_t>(n)];
    SameBounds(p, p1);
    SetWidth(v, v1->width());
    // Panel 9 gives up 30 for the timer's line; panel 10 has no timer and keeps the whole height.
    SetHeight(v, n == 9 ? v1->height() - 30 : v1->height());
    SetInnerWidth(x.Inners[static_cast<size_t>(n)], v->width());
    SetHeight(display, v->height() - display->y());
    SetTop(hbar, v->height());
    SetScrollHeight(*x.VBars[static_cast<size_t>(n)], display->height());
    SetScrollWidth(*hbar, v->width());
    SetLeft(x.VBars[static_cast<size_t>(n)], bar1->x());
    SetWidth(display, W);
    CentreViewport(v, x.Inners[static_cast<size_t>(n)], hbar, W);
  }
  // The timer stands 10 below the bar. With 440 for panel 1's viewport, panel 9's page ends at
  // 410, a bar 20 high ends at 430 and the timer stands at 440.
  SetTop(x.Label_Timer5, x.Displays[9]->height() + x.Displays[9]->y() + x.HBars[9]->height() + 10);

  // The word panel is not zoomed.
  SameBounds(x.Panel_Word, p1);
  x.Panel_11_->resize(v1->size());
  // The sum centres the page as CentreViewport does, but with the plain page width and without a
  // bar: a viewport of 760 and a page of 600 give an inner panel 680 wide, starting at 80.
  SetInnerWidth(x.Panel_11__, (x.Panel_11_->width() + pageWidth) / 2);
  // Keeps 30 free below the word's picture for the row of labels, which stands 25 above the
  // panel's bottom.
  SetHeight(x.PaintBox_Word, x.Panel_11__->height() - x.PaintBox_Word->y() - 30);
  for (QLabel* label : x.WordLabels) SetTop(label, x.Panel_11__->height() - 25);

  // The mode strip places its buttons while it paints, so a repaint is what brings them to the new
  // width.
  x.PaintBox_Head_Buttons->update();
  // A Tag of 1 means this call came from the score strip's own painting. Asking for another
  // repaint then would make the strip paint itself twice for one layout.
  if (x.PaintBox_Score_Bottom->Tag == 0) x.PaintBox_Score_Bottom->update();
  LayoutGuard = 0;
}

// A sheet's viewport by its controls' names: the left, top and right strips, the
// viewport, its inner panel, the page's panel, the page box (null: none), the
// vertical and the horizontal bar.
TPageViewport TPaneChrome::SheetViewport(const char* const (&names)[9]) const {
  // The names are taken by position, so the order given above must be kept. A control that is not
  // found leaves its pointer null, and Complete then keeps TPageViewport from laying out a
  // half-built sheet; the page's panel and box may be null without that effect.
  TPageViewport v;
  v.Left = Find<QWidget>(names[0]);
  v.Top = Find<QWidget>(names[1]);
  v.Right = Find<QWidget>(names[2]);
  v.Viewport = Find<QWidget>(names[3]);
  v.Inner = Find<QWidget>(names[4]);
  v.Paint = Find<QWidget>(names[5]);
  v.Box = names[6] ? Find<QWidget>(names[6]) : nullptr;
  v.VBar = Find<TVekScrollbar>(names[7]);
  v.HBar = Find<TVekScrollbar>(names[8]);
  return v;
}

TPageViewport TPaneChrome::HomeworkSheet() const {
  // The set's page lies under its title line (THomeworkPanel::Layout), not right under
  // its question strip.
  return SheetViewport({"PaintBox_Homework_L", "PaintBox_Homework_Top", "PaintBox_Homework_R", "Panel_HomeWork_",
                        "Panel_HomeWork__", "Panel_HomeWork___", "PaintBox_Homework", "VekScrollbar_HomeWork",
                        "VekScrollbar_Homework_"});
}

void TPaneChrome::LayoutHomeworkSheet(int32_t h) {
  HomeworkSheet().LayOut(*this, h);
  // The strip beside the bar may have taken its picture's width since the sheet last
  // placed its buttons.
  PlaceSheetButtons();
}

TPageViewport TPaneChrome::OperationSheet() const {
  TPageViewport v =
      SheetViewport({"PaintBox_Main_Op_L", "PaintBox_Main_Op_T", "PaintBox_Main_Op_R", "Panel_Main_Op_",
                     "Panel_Main_Op__", "Panel_Main_Op_Paint", "PaintBox_Main_Op", "VekScrollbar_Main_Op",
                     "VekScrollbar_Main_Op_"});
  v.BarOverViewportEdge = true;
  return v;
}

void TPaneChrome::LayoutOperationSheet(int32_t h) {
  // A form that frames its page itself lays its sheet out on its own.
  if (book_.Page().OnLayout) return;
  const TPageViewport v = OperationSheet();
  // Leaves before anything is moved, so a pane without its operation sheet stays untouched.
  if (!v.Complete()) return;
  if (auto* close = Find<QWidget>("PaintBox_Record_Close"))
    if (auto* back = Find<QWidget>("PaintBox_Record_Back")) close->move(back->width() + v.Left->width() - 23, 6);
  v.LayOut(*this, h);
  PlaceSheetButtons();
  // The set's panel is a sheet of its own with its own frame and bar: it fills the
  // work panel (THomeworkPanel::Layout), not the page box's place.
}

// ---- the frame strips ----

void TPaneChrome::PaintBox_Operation_LPaint() {
  DrawSkinStrip(w_->PaintBox_Operation_L->Canvas(), *w_->PaintBox_Operation_L, w_->Image_Operation_L->Picture(),
                true, 250, 0);
}

void TPaneChrome::PaintBox_Operation_RPaint(vcl::TPaintBox& box) {
  DrawSkinStrip(box.Canvas(), box, w_->Image_Operation_R->Picture(), true, 250, 0);
  // The paint handler is also the layout's trigger: a change of zoom or page width is picked up at
  // the next paint. LayoutUnchanged keeps the ordinary repaint cheap and stops layout and painting
  // from setting each other off without end.
  SetOperationPosition();
}

void TPaneChrome::PaintBox_Operation_BPaint() {
  DrawSkinStrip(w_->PaintBox_Operation_B->Canvas(), *w_->PaintBox_Operation_B, w_->Image_Operation_B->Picture(),
                false, 100, 100);
  SetOperationPosition();
  // The full-screen buttons that stand on other sheets may be made after Build has run; renewing
  // them here gives them their state and hint as well.
  UpdateFullScreenButtons();
}

void TPaneChrome::PaintBox_Score_BottomPaint() {
  TWidgets& w = *w_;
  DrawSkinStrip(w.PaintBox_Score_Bottom->Canvas(), *w.Panel_Score_Bottom, w.Image_Score_Bottom->Picture(), false,
                100, 100);
  // Marks the strip as being painted, so that SetOperationPosition does not ask for a repaint of
  // it. The mark has to be taken off right after the call, or later layouts would leave the strip
  // unpainted.
  w.PaintBox_Score_Bottom->Tag = 1;
  SetOperationPosition();
  w.PaintBox_Score_Bottom->Tag = 0;
  w.VekScrollbar_Speed__->move(260, 10);
  w.Label_Speed__->move(190, 10);
  // The homework sheet's bottom row follows this paint too. Its speed bar stands 15 below the
  // strip's top, and the buttons are aimed 8 above the bar: for a strip at 500 that is 515 and
  // 507, and ButtonTopOnBar lifts a button too tall for 507. Without the strip, the speed bar
  // stays where it is and the buttons go by it.
  if (auto* homeworkBar = Find<QWidget>("VekScrollbar_Speed_Homework")) {
    auto* homeworkBottom = Find<QWidget>("PaintBox_Homework_B");
    if (homeworkBottom) homeworkBar->move(190, homeworkBottom->y() + 15);
    for (const char* name :
         {"Button_Conform_Homework", "Button_MoreBook_Homework", "Button_Cancel_Homework", "Button_HandUp_Homework"})
      if (auto* b = Find<QWidget>(name))
        SetTop(b, homeworkBottom ? ButtonTopOnBar(*homeworkBottom, *b, homeworkBar->y() - 8) : homeworkBar->y() - 8);
  }
}

void TPaneChrome::PaintBox_BookList_TopPaint() {
  auto* box = Find<vcl::TPaintBox>("PaintBox_BookList_Top");
  auto* top = Find<QWidget>("Panel_BookList_Top");
  if (box && top) DrawSkinStrip(box->Canvas(), *top, w_->Image_BookList_Top->Picture(), false, 0, 0);
}

void TPaneChrome::PaintBox_BookList_BottomPaint() {
  auto* box = Find<vcl::TPaintBox>("PaintBox_BookList_Bottom");
  auto* bottom = Find<QWidget>("Panel_BookList_Bottom");
  auto* grid = Find<QTableWidget>("DrawGrid_BookList");
  if (!box || !bottom || !grid) return;
  DrawSkinStrip(box->Canvas(), *bottom, w_->Image_BookList_Bottom->Picture(), false, 0, 0);
  // Keeps 18 at the right for the list's bar, which is then put directly at the grid's right edge
  // with its track fitted to the grid's height.
  SetWidth(grid, box->width() - 18);
  if (auto* bar = Find<TVekScrollbar>("VekScrollbar1")) {
    bar->move(grid->width(), grid->y());
    SetScrollHeight(*bar, grid->height());
  }
  // Column 1 takes the spare width only while it has its design width.
  if (grid->columnWidth(1) == 304) {
    int sum = 0;
    for (int c = 0; c < grid->columnCount(); ++c) sum += grid->columnWidth(c);
    // With columns adding up to 450 in a grid 500 wide, column 1 grows from 304 to 354. From then
    // on its width is no longer 304, so later paints leave it alone, as they do a width set by the
    // learner. Columns already wider than the grid are not squeezed.
    if (grid->width() - sum >= 0) grid->setColumnWidth(1, 304 + grid->width() - sum);
  }
}

// ---- the mode-button strip ----

void TPaneChrome::PaintBox_Head_ButtonsPaint() {
  // Lays out the mode buttons on each paint, from left to right between the arrows. Hidden buttons
  // take no place and are not counted. Buttons that do not fit are moved out of the strip and not
  // hidden, because the hidden flag already says which modes the lesson offers.
  TWidgets& w = *w_;
  QWidget* strip = w.Panel_Operation_Top;
  TVekButton* leftArrow = w.VekButton_LeftScroll;
  TVekButton* rightArrow = w.VekButton_RightScroll;
  TVekButton* voiceSet = w.VekButton_VoiceSet;
  const int stripWidth = w.PaintBox_Head_Buttons->width(), stripHeight = w.PaintBox_Head_Buttons->height();
  leftArrow->move(20, (stripHeight - leftArrow->height()) / 2);
  rightArrow->move(stripWidth - rightArrow->width() - voiceSet->width() - 15, (stripHeight - rightArrow->height()) / 2);
  SetLeft(voiceSet, stripWidth - voiceSet->width() - 5);
  int x = leftArrow->x() + leftArrow->width() + 2;
  int n = 0;
  // The strip's Tag holds how many of the shown buttons have been scrolled off at the left; the
  // arrow clicks change it and ask for a repaint.
  const intptr_t skip = w.PaintBox_Head_Buttons->Tag;
  bool hiddenLeft = false, hiddenRight = false;
  for (TVekButton* b : w.ModeButtons) {
    if (b->isHidden()) continue;
    ++n;
    if (n <= skip) {
      SetLeft(b, -500);
      hiddenLeft = true;
    } else if (x + b->width() + rightArrow->width() + 4 > rightArrow->x()) {
      // Sends x past the end, so that later buttons fail the test too and a narrow one cannot slip
      // into the gap out of turn. For example, with the right arrow 20 wide at 535, a button 60
      // wide still fits at 451, while at 452 it needs 536 and goes out.
      x = stripWidth;
      // Any place beyond the strip would hide the button, but VekButton_RightScrollClick also
      // relies on it: a left edge at or past the strip's width tells it that more buttons follow.
      SetLeft(b, stripWidth + 500);
      hiddenRight = true;
    } else {
      SetLeft(b, x);
      x += b->width() + 2;
    }
  }
  // An arrow shows just while there is something to bring back from its side.
  rightArrow->setVisible(hiddenRight);
  leftArrow->setVisible(hiddenLeft);
  DrawSkinStrip(w.PaintBox_Head_Buttons->Canvas(), *strip, w.Image_Operation_Top->Picture(), false, 100, 100);
}

void TPaneChrome::VekButton_LeftScrollClick() {
  vcl::TPaintBox* strip = w_->PaintBox_Head_Buttons;
  // Stops at 0, the place where the first shown button stands beside the left arrow.
  strip->Tag = std::max<intptr_t>(strip->Tag - 1, 0);
  strip->update();
}

void TPaneChrome::VekButton_RightScrollClick() {
  vcl::TPaintBox* strip = w_->PaintBox_Head_Buttons;
  int lastLeft = 0;
  for (TVekButton* b : w_->ModeButtons)
    if (!b->isHidden()) lastLeft = b->x();
  // Reads where the last paint left the last shown button. Once that one stands inside the strip
  // the Tag stops growing, so the row cannot be scrolled away altogether. With no button shown,
  // the left edge stays 0 and nothing moves.
  if (lastLeft >= strip->width()) {
    ++strip->Tag;
    strip->update();
  }
}

void TPaneChrome::PbEnglish_1MouseMove(int layer, int x, int y) {
  for (TVekButton* b : w_->ModeButtons) b->SetActiveLight(true);
  const vizu::TStudyState& s = vizu::StudyState();
  // The mouse position is relative to the box, while the text items keep their place in the whole
  // layer, so the scrolled distance is added first. Layers count from 1 and the scroll array from
  // 0.
  const int32_t top = y + s.LayerScrollY[static_cast<size_t>(layer - 1)];
  bool over = false;
  // Items count from 1 as well. The right and bottom edges are outside an item, so two that touch
  // do not both claim the point, and the search ends at the first hit.
  for (int32_t n = 1; n <= vizu::LayerItemCount(layer) && !over; ++n)
    if (const vizu::TTextItem* it = vizu::TextItem(layer, n))
      over = x >= it->Left && x < it->Right && top >= it->Top && top < it->Bottom;
  QWidget* box = layer == 1 ? static_cast<QWidget*>(w_->PbEnglish_1) : w_->PbChinese_1;
  if (over)
    box->setCursor(Qt::PointingHandCursor);
  else
    box->unsetCursor();
}

// ---- the lesson text's menu ----

QMenu* TPaneChrome::PopupMenu_Right() const { return popupMenuRight_; }

void TPaneChrome::Pop_Set_EXClick() {
  // The tag packs the place of the click as x * 6000 + y: 1200345 gives x 200 and y 345. This
  // holds as long as y is below 6000. The scroll of the English layer is added after unpacking, so
  // it cannot spill into x.
  const int32_t x = PopupMenuRightTag / 6000;
  const int32_t y = PopupMenuRightTag % 6000 + vizu::StudyState().LayerScrollY[0];
  // A file that cannot be written is left as it was, without a word to the learner.
  vizu::EditSentenceExerciseAt(x, y);
}

// ---- wave charts ----

vizu::TWavChartBox* TPaneChrome::WavChart(int panel) const {
  // Gives null for panel 2, whose pair of charts is kept in Charts2, and for panels without a
  // chart.
  return ChartSlot(panel) >= 0 ? w_->Charts[static_cast<size_t>(panel)] : nullptr;
}

vizu::TWavChartState& TPaneChrome::WavChartState(int panel) {
  // Panel 2 has two states; the one meant by its number is the learner's take, and the model's is
  // reached through ModelChartState.
  if (panel == 2) return w_->Chart2States[1];
  // A reference has to refer to something, so a panel without a chart gets the first slot, that of
  // panel 3. Callers should ask for chart panels only.
  return w_->ChartStates[static_cast<size_t>(std::max(ChartSlot(panel), 0))];
}

vizu::TWavChartState& TPaneChrome::ModelChartState() { return w_->Chart2States[0]; }

// The handlers keep a reference to the state, so it has to outlive the chart's use; the entries of
// TWidgets passed by Build are meant for this. The chart belongs to its parent panel.
vizu::TWavChartBox* TPaneChrome::MakeChart(QWidget* parent, const QString& name, vizu::TWavChartState& state) {
  auto* chart = new vizu::TWavChartBox(parent);
  chart->setObjectName(name);
  chart->setGeometry(0, 0, 560, 120);
  // Panel 2's two charts number their images (1 the model, 2 the learner's); the
  // other panels' charts have one set each.
  QString chartNo, panelNo = name.section(QLatin1Char('_'), -1);
  // Position 8 is the character after "WavChart": in "WavChart1_2" it is the chart number 1, in
  // "WavChart_7" the underscore, which leaves the number empty.
  if (name.startsWith(QLatin1String("WavChart")) && name.at(8) != QLatin1Char('_')) chartNo = name.mid(8, 1);
  std::array<QString, 6> names;
  const char* kinds[] = {"Reset", "Out", "In"};
  // Pairs run Reset, Out, In, with D before U in each. "WavChart1_2" gives "ImgZoomReset1D_2",
  // "ImgZoomReset1U_2" and so on, and "WavChart_7" starts with "ImgZoomResetD_7".
  for (size_t k = 0; k < names.size(); ++k)
    names[k] = QStringLiteral("ImgZoom%1%2%3_%4")
                   .arg(QLatin1String(kinds[k / 2]), chartNo, QLatin1String(k % 2 ? "U" : "D"), panelNo);
  auto* zoom = new vizu::TWavChartZoomImages(*chart, names);
  zoom->Bind(state, vizu::kPageBlue);
  zoom->OnZoom = [this, &state](vizu::TChartImage* released) {
    book_.Enter([&] { vizu::ZoomWavChart(state, released); });
  };
  // The selection lies under the wave, the markers over it.
  chart->OnBeforeDrawSeries = [this, &state](vizu::TChartPainter& painter) {
    book_.Enter([&] { vizu::DrawWavChartSelection(state, painter); });
  };
  chart->OnAfterDrawSeries = [this, &state](vizu::TChartPainter& painter) {
    book_.Enter([&] { vizu::DrawWavChartMarkers(state, painter); });
  };
  return chart;
}

// ---- the search box ----

void TPaneChrome::Edit_SearchEnter() {
  auto* edit = Find<QLineEdit>("Edit_Search");
  // The prompt, "please enter a keyword", is real text in the box, not a Qt placeholder, so it has
  // to be taken out before the learner types. A search term already there is kept. The wording
  // must match Edit_SearchExit exactly, or the prompt would stay as if typed.
  if (edit && edit->text() == QString::fromUtf8("请输入关键词")) edit->clear();
}

void TPaneChrome::Edit_SearchExit() {
  auto* edit = Find<QLineEdit>("Edit_Search");
  // Puts the prompt back only into an empty box, so leaving it does not lose a search term.
  if (edit && edit->text().isEmpty()) edit->setText(QString::fromUtf8("请输入关键词"));
}

}  // namespace bookpane

// ---- full screen ----

namespace bookpane {

namespace {

// The first two buttons are built by this class; the others are looked up by name and passed over
// while they do not exist.
constexpr const char* kFullScreenButtons[] = {"VekButton_FullScreen", "VekButton_FullScreen_1",
                                              "VekButton_FullScreen_Homework", "VekButton_Full_Main_OP"};

}  // namespace

void TPaneChrome::VekButton_FullScreenClick() {
  // The form's pointer is the full-screen state itself: set means on, so one handler serves to
  // enter and to leave.
  if (fullScreenForm_) {
    EndFullScreen(true);
  } else if (panelWork_ && book_.Window()) {
    auto* form = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    form->setObjectName(QStringLiteral("FullScreenForm"));
    form->setAutoFillBackground(true);
    QPalette black = form->palette();
    black.setColor(QPalette::Window, Qt::black);
    form->setPalette(black);
    fullScreenForm_ = form;
    savedWorkParent_ = panelWork_->parentWidget();
    savedAbove_ = nullptr;
    if (savedWorkParent_) {
      // Qt keeps a parent's children in stacking order, so the first widget after the work panel
      // is the one lying directly above it. EndFullScreen needs it, because a panel given back to
      // its parent would otherwise come out on top of the sheets that covered it.
      const QObjectList& siblings = savedWorkParent_->children();
      for (qsizetype k = siblings.indexOf(panelWork_.data()) + 1; k < siblings.size() && !savedAbove_; ++k)
        if (siblings[k]->isWidgetType()) savedAbove_ = static_cast<QWidget*>(siblings[k]);
    }
    // Shown before the panels come over, so they can be fitted to the form at once. Should the
    // form change its size afterwards, the resize branch of eventFilter fits them again.
    form->showMaximized();
    form->activateWindow();
    for (const char* name : {"Panel_Work", "Panel1", "Panel_OP_Hide"}) {
      // The work panel is taken from its own pointer. The name is compared as a std::string
      // because two char pointers would be compared by address, not by text.
      QWidget* panel = name == std::string("Panel_Work") ? panelWork_.data() : Find<QWidget>(name);
      if (!panel) continue;
      // In Qt a change of parent hides the widget. The state is therefore read before the move and
      // restored after it, so that a cover that was hidden does not appear in full screen.
      const bool hidden = panel->isHidden();
      panel->setParent(form);
      panel->setGeometry(form->rect());
      panel->setVisible(!hidden);
    }
    form->setWindowTitle(QString::fromUtf8("米沃网络英语学习平台 7.0  "));
    QWidget* pane = book_.Window();
    // Position and size in the order in which EndFullScreen hands them to setGeometry.
    savedBounds_ = {pane->x(), pane->y(), pane->width(), pane->height()};
    form->raise();
    pane->hide();
    // The filter goes on last, so events sent while the form is shown, activated and filled do not
    // reach eventFilter and end full screen halfway through.
    form->installEventFilter(this);
  }
  UpdateFullScreenButtons();
}

void TPaneChrome::LeaveFullScreen() { EndFullScreen(true); }
void TPaneChrome::LeaveFullScreenKeepWindow() { EndFullScreen(false); }

// Both ways of leaving take this one path, and the argument makes no difference. A second call
// finds no form and returns, which matters because a deactivation and a close can follow each
// other.
void TPaneChrome::EndFullScreen(bool /*reparentWindowFirst*/) {
  QWidget* form = fullScreenForm_;
  if (!form) return;
  // Cleared before anything is moved or hidden: events set off by the steps below then find full
  // screen already over, and UpdateFullScreenButtons at the end shows the buttons as off.
  fullScreenForm_ = nullptr;
  form->removeEventFilter(this);
  // The pane takes its bounds back first: the panels fill it as it is then.
  if (QWidget* pane = book_.Window())
    pane->setGeometry(savedBounds_[0], savedBounds_[1], savedBounds_[2], savedBounds_[3]);
  // The panels go home under their own parent: a window and a control are one here,
  // so the window's own re-parenting is this same step.
  QWidget* home = savedWorkParent_ ? savedWorkParent_.data() : book_.Window();
  // The list is a copy made up front, so taking children away from the form inside the loop does
  // not disturb it.
  for (QWidget* panel : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (!home) break;
    // Read before the change of parent for the same reason as on the way in.
    const bool hidden = panel->isHidden();
    panel->setParent(home);
    panel->setGeometry(home->rect());
    panel->setVisible(!hidden);
  }
  // The work panel goes back under the sheets it lay under; the cover stays on top.
  if (panelWork_ && savedAbove_ && savedAbove_->parentWidget() == panelWork_->parentWidget())
    panelWork_->stackUnder(savedAbove_);
  // Follows the restacking of the work panel, so that the cover ends above it and its neighbours.
  if (auto* cover = Find<QWidget>("Panel1")) cover->raise();
  // The form may be ending inside one of its own events.
  form->hide();
  form->deleteLater();
  if (QWidget* pane = book_.Window()) pane->show();
  UpdateFullScreenButtons();
}

// Brings the buttons in line with the form's pointer, so it has to be called after that pointer
// changes. The hint names what a click would do: "back" in full screen, "full screen" otherwise.
void TPaneChrome::UpdateFullScreenButtons() {
  const bool on = fullScreenForm_ != nullptr;
  for (const char* name : kFullScreenButtons)
    if (auto* b = Find<TVekButton>(name)) {
      b->SetActiveLight(on);
      b->setToolTip(QString::fromUtf8(on ? "返回" : "全屏"));
    }
}

}  // namespace bookpane
