// The study page's one operation bar. Each button forwards to the handler of the study
// mode shown, so the bar looks and works alike in every mode; the configuration pop-up,
// the page scroll layout and the page lesson's operation pane are here too.
#include <algorithm>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QToolTip>

#include "book/ExercisePage.h"
#include "book/FormActor.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/PageGeometry.h"
#include "book/PageViewState.h"
#include "foundation/AppGlobals.h"
#include "foundation/MachineIdentity.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiMap.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/MakeControl.h"
#include "mainwindow/OperationBar.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "vcl/QtText.h"
#include "rtl/Log.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"
#include "foundation/WidgetWatch.h"

namespace vizu {

namespace {

// A pane's inner panel keeps to its outer panel's right edge: its width alone centres
// the content or scrolls it sideways.
void SetInnerWidth(QWidget* inner, int width) {
  // With an outer width of 600, a width of 800 puts the inner panel at x = -200 and a width of 500
  // puts it at x = 100. Either way its right edge meets the outer one's. A panel without a parent
  // counts as its own outer and lands at 0.
  const int outer = inner->parentWidget() ? inner->parentWidget()->width() : width;
  inner->setGeometry(outer - width, 0, width, inner->height());
}

// The colour's bytes run blue, green, red from the high end: EE is 238 blue, AC is 172 green, 00
// is red.
constexpr vcl::TColor kPopupFrame = 0xEEAC00;  // RGB(0, 172, 238)

// Calling an empty std::function throws, so a mode that has not filled in an entry gets a button
// that does nothing.
void Run(const std::function<void()>& handler) {
  if (handler) handler();
}

QPoint CursorIn(QWidget* w) { return w->mapFromGlobal(QCursor::pos()); }
// Asks where the pointer is now instead of trusting the event that led here, because a leave event
// also comes when the pointer passes from a panel onto one of its children. A null or invisible
// widget counts as outside.
bool CursorInside(QWidget* w) { return w && w->isVisible() && w->rect().contains(CursorIn(w)); }

// Paints a panel's background and the border lines on the given edges, under its children.
class TPanelFace : public QObject {
 public:
  // The panel is the filter's QObject parent and deletes it with itself, which is why callers
  // create one with a bare new and keep no pointer.
  TPanelFace(QWidget* panel, QColor fill, QColor border, Qt::Edges edges)
      : QObject(panel), fill_(fill), border_(border), edges_(edges) {
    panel->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // False lets the event go on to the panel, so this painting comes first and whatever the panel
    // or its children draw lands over it.
    if (event->type() != QEvent::Paint) return false;
    auto* panel = static_cast<QWidget*>(watched);
    QPainter p(panel);
    const QRect r = panel->rect();
    p.fillRect(r, fill_);
    p.setPen(border_);
    // QRect's right and bottom are the last pixels inside it (x = 99 for a width of 100), so the
    // lines fall within the panel and are not clipped.
    if (edges_ & Qt::TopEdge) p.drawLine(r.topLeft(), r.topRight());
    if (edges_ & Qt::LeftEdge) p.drawLine(r.topLeft(), r.bottomLeft());
    if (edges_ & Qt::RightEdge) p.drawLine(r.topRight(), r.bottomRight());
    if (edges_ & Qt::BottomEdge) p.drawLine(r.bottomLeft(), r.bottomRight());
    return false;
  }

 private:
  QColor fill_, border_;
  Qt::Edges edges_;
};

}  // namespace

// First of two steps: makes the bar's buttons, the page scroll bar and the score labels in the
// panels the window hands over. Click handlers, pop-ups and final parents follow in InitOpPanel,
// which relies on these widgets being there.
TOperationBar::TOperationBar(IOperationBarWindow& window, const TStudyArea& area) : window_(window), area_(area) {
  struct TTool {
    TVekImageButton** button;
    const char* name;
    const char* faces;
  };
  // The x positions 8, 44, 80 and so on are provisional. VekPaintBox_Operation_BottomPaint later
  // sets the x of the buttons that stay in the bar and keeps the y of 14 given here.
  int toolLeft = 8;
  for (const TTool& t : {TTool{&VekImageButton_Play, "VekImageButton_Play", "play"},
                         {&VekImageButton_Pause, "VekImageButton_Pause", "pause"},
                         {&VekImageButton_NextSent, "VekImageButton_NextSent", "next"},
                         {&VekImageButton_NextWord, "VekImageButton_NextWord", "next"},
                         {&VekImageButton_English, "VekImageButton_English", "book"},
                         {&VekImageButton_English_Off, "VekImageButton_English_Off", "book"},
                         {&VekImageButton_Chinese, "VekImageButton_Chinese", "dict"},
                         {&VekImageButton_Chinese_Off, "VekImageButton_Chinese_Off", "dict"},
                         {&VekImageButton_Circle_No, "VekImageButton_Circle_No", "replay"},
                         {&VekImageButton_Circle, "VekImageButton_Circle", "replay"},
                         {&VekImageButton_Replay, "VekImageButton_Replay", "replay"},
                         {&VekImageButton_Handle, "VekImageButton_Handle", "check"},
                         {&VekImageButton_Leading, "VekImageButton_Leading", "record"},
                         {&VekImageButton_Config, "VekImageButton_Config", "settings"},
                         {&VekImageButton_Stop, "VekImageButton_Stop", "stop"},
                         {&VekImageButton_Auto_Follow, "VekImageButton_Auto_Follow", "record"}}) {
    *t.button = Make<TVekImageButton>(area_.Panel_Operation_Bottom, t.name, toolLeft, 14, 32, 32);
    LoadVekImageButtonFaces(**t.button, t.faces);
    toolLeft += 36;
  }
  // The drills' hints name the button that starts them "开始": the play glyph says so
  // when the pointer rests on it.
  VekImageButton_Play->setToolTip(vcl::ToQString(rtl::Gbk("开始")));
  const int pageHeight = area_.Panel_Operation->height();
  VekScrollbar_Operation = Make<TVekScrollbar>(area_.Panel_Operation, "VekScrollbar_Operation",
                                               area_.Panel_Operation->width() - 18, 0, 12, pageHeight - 60);
  VekScrollbar_Operation->SetKind(sbVertical);
  LoadVekScrollbarParts(*VekScrollbar_Operation, "vscroll");
  // The labels' places here are provisional too; InitOpPanel moves them to the left end of the
  // bottom bar.
  Label_CurScore_ = Make<QLabel>(area_.Panel_Operation_Right, "Label_CurScore_", 10, 90, 200, 16);
  LblScore_Record_ = Make<QLabel>(area_.Panel_Operation_Right, "LblScore_Record_", 10, 110, 200, 16);
  LblScore_CurBok_ = Make<QLabel>(area_.Panel_Operation_Right, "LblScore_CurBok_", 10, 130, 200, 16);
}

TOperationBar::~TOperationBar() = default;

// Second step, run once after the constructor. LayoutStudyPanes uses the scroll panels and the
// page pointer set here without testing them, so the first layout must come later. Much of the
// order inside matters as well: widgets change parent before anything measures them or binds a
// panel's children.
void TOperationBar::InitOpPanel(QWidget& speedBar, QWidget& noiseBar, vcl::TPaintBox& operationPage) {
  PaintBox_Main_Op = &operationPage;
  BindModeButtons();
  auto bind = [](TVekImageButton* b, std::function<void()> f) {
    b->OnClick = [f = std::move(f)](QObject*) { f(); };
  };
  // Buttons that are two faces of one action share a handler here, as do the language and repeat
  // pairs below. Which of them is seen is up to ShowOpButtons.
  for (TVekImageButton* b : {VekImageButton_Play, VekImageButton_NextWord})
    bind(b, [this] { VekImageButton_PlayClick(); });
  bind(VekImageButton_Pause, [this] { VekImageButton_PauseClick(); });
  bind(VekImageButton_Stop, [this] { VekImageButton_StopClick(); });
  for (TVekImageButton* b : {VekImageButton_English, VekImageButton_English_Off})
    bind(b, [this] { VekImageButton_EnglishClick(); });
  for (TVekImageButton* b : {VekImageButton_Chinese, VekImageButton_Chinese_Off})
    bind(b, [this] { VekImageButton_ChineseClick(); });
  for (TVekImageButton* b : {VekImageButton_Circle, VekImageButton_Circle_No, VekImageButton_Replay})
    bind(b, [this] { VekImageButton_CircleClick(); });
  bind(VekImageButton_NextSent, [this] { VekImageButton_NextSentClick(); });
  bind(VekImageButton_Handle, [this] { VekImageButton_HandleClick(); });
  bind(VekImageButton_Leading, [this] { VekImageButton_LeadingClick(); });

  // The configuration pop-up over the bar's right half: the recording options in a
  // row, the speed and noise sliders under them.
  Panel_Operation_Config = new QWidget(area_.Panel_Operation);
  Panel_Operation_Config->setObjectName(QStringLiteral("Panel_Operation_Config"));
  Panel_Operation_Config->setGeometry(0, 0, 244, 112);
  Panel_Operation_Config->hide();
  // Opened over the page by the pointer, as a menu is: what it lies over while open is
  // the learner's choice, not a fault of the page.
  Panel_Operation_Config->setProperty(kMapPopupProperty, true);
  VekPaintBox_Operation_Config = new vcl::TPaintBox(Panel_Operation_Config);
  VekPaintBox_Operation_Config->setObjectName(QStringLiteral("VekPaintBox_Operation_Config"));
  VekPaintBox_Operation_Config->setGeometry(Panel_Operation_Config->rect());
  VekPaintBox_Operation_Config->OnPaint = [this](QObject*) { VekPaintBox_Operation_ConfigPaint(); };
  VekPaintBox_Operation_Config->OnMouseLeave = [this](QObject*) { HideConfigPopupUnlessInside(); };
  struct TPopupButton {
    TVekImageButton** button;
    const char* name;
    const char* faces;
    void (TOperationBar::*handler)();
  };
  // Five places 44 apart, at 12, 56, 100, 144 and 188; the last button ends at 220 in a pop-up 244
  // wide.
  int left = 12;
  for (const TPopupButton& p :
       {TPopupButton{&VekImageButton_Upload, "VekImageButton_Upload", "record", &TOperationBar::VekImageButton_UploadClick},
        {&VekImageButton_Leading, nullptr, nullptr, nullptr},
        {&VekImageButton_Auto_Follow, nullptr, nullptr, nullptr},
        {&VekImageButton_SelectNoise, "VekImageButton_SelectNoise", "dict", &TOperationBar::VekImageButton_SelectNoiseClick},
        {&VekImageButton_RecordConfig, "VekImageButton_RecordConfig", "settings",
         &TOperationBar::VekImageButton_RecordConfigClick}}) {
    // The leading voice and auto-follow buttons come from the bar with their handlers.
    TVekImageButton* b = *p.button;
    // A pointer already set means the constructor made the button, and it is merely moved in. The
    // null name, faces and handler in those two rows are therefore never read.
    if (b) {
      b->setParent(Panel_Operation_Config);
    } else {
      b = new TVekImageButton(Panel_Operation_Config);
      b->setObjectName(QString::fromLatin1(p.name));
      LoadVekImageButtonFaces(*b, p.faces);
      // The handler is copied into the closure because p refers to a temporary list that is gone
      // once the loop ends.
      b->OnClick = [this, h = p.handler](QObject*) { (this->*h)(); };
      *p.button = b;
    }
    b->setGeometry(left, 14, 32, 32);
    b->OnMouseLeave = [this](QObject*) { HideConfigPopupUnlessInside(); };
    left += 44;
  }
  // Each slider is 200 wide from x = 22, which leaves 22 on both sides of the 244.
  for (auto [bar, top] : {std::pair{&speedBar, 62}, std::pair{&noiseBar, 86}}) {
    bar->setParent(Panel_Operation_Config);
    bar->setGeometry(22, top, 200, 12);
    // Qt hides a widget when its parent changes, so the sliders need showing again.
    bar->show();
  }
  // The pop-up opens on hover, and not while ShowOpButtons has the button disabled.
  VekImageButton_Config->OnMouseEnter = [this](QObject*) {
    if (VekImageButton_Config->Enabled()) ShowConfigPopup();
  };
  // Leaving any of the bar's image buttons checks whether the pop-up should close. The pop-up's
  // foot touches the bar's top, so a pointer moving straight up from the bar into it is always
  // inside one of the two.
  for (QObject* child : area_.Panel_Operation_Bottom->children())
    if (auto* b = dynamic_cast<TVekImageButton*>(child))
      b->OnMouseLeave = [this](QObject*) { HideConfigPopupUnlessInside(); };

  // The mode pop-ups open beside the right column over the tab that opened them; the
  // tab's disabled copy inside each one lies where the tab is, so the pop-up seems to
  // unfold from it.
  auto moveTo = [](QWidget* w, QWidget* parent) {
    // setParent hides the widget, so its own state is noted first and put back. isHidden reads the
    // widget's own flag, whereas isVisible would be false for a shown tab in a closed pop-up, and
    // that tab would then stay hidden for good.
    const bool shown = !w->isHidden();
    w->setParent(parent);
    w->setVisible(shown);
  };
  for (QWidget* popup : {area_.Panel_Operation_Right_1, area_.Panel_Operation_Right_2}) moveTo(popup, area_.Panel_Operation);
  for (TVekImageButton* tab : ColumnTabs()) moveTo(tab, area_.Panel_Operation_Right);
  // The captioned tabs keep their states and handlers for the menus, out of sight: the
  // picture tabs are what the page shows, and the pop-ups hold nothing else.
  auto* captionedTabs = new QWidget(area_.Panel_Operation);
  captionedTabs->setObjectName(QStringLiteral("Panel_Operation_CaptionedTabs"));
  captionedTabs->hide();
  // Adding the two child lists makes a new list, so moving buttons out of the panels does not
  // disturb the loop. Looping over a panel's own list while its children leave would.
  for (QObject* child : area_.Panel_Operation_Right_1->children() + area_.Panel_Operation_Right_2->children())
    if (auto* b = dynamic_cast<TVekButton*>(child)) moveTo(b, captionedTabs);
  for (int k = 1; k <= 11; ++k) LoadVekImageButtonFaces(*area_.Tabs[k], "tab_" + std::to_string(k));
  for (auto [tab, faces] : {std::pair{area_.Tab_1, "tab_read"}, {area_.Tab_1_, "tab_read"},
                            {area_.Tab_2, "tab_drill"}, {area_.Tab_2_, "tab_drill"}})
    LoadVekImageButtonFaces(*tab, faces);
  // Each pop-up lines its tabs up left of the copy of the group tab, one pitch apart.
  constexpr int kPopupPitch = 75, kPopupTop = 8;
  // The tabs stand at 20, 95 and 170, and the group tab's copy at 245.
  int popupLeft = 20;
  for (TVekImageButton* tab : {area_.Tabs[2], area_.Tabs[7], area_.Tabs[8], area_.Tab_1_}) {
    moveTo(tab, area_.Panel_Operation_Right_1);
    tab->move(popupLeft, kPopupTop);
    popupLeft += kPopupPitch;
  }
  // The second pop-up has one tab more, so its places run 20, 95, 170, 245 and its copy stands at
  // 320.
  popupLeft = 20;
  for (TVekImageButton* tab :
       {area_.Tabs[5], area_.Tabs[4], area_.Tabs[3], area_.Tabs[10], area_.Tab_2_}) {
    tab->move(popupLeft, kPopupTop);
    popupLeft += kPopupPitch;
  }
  // ShowModePopup measures from the place of these copies to position the whole pop-up, so moving
  // a copy moves where its pop-up opens.
  for (TVekImageButton* copy : {area_.Tab_1_, area_.Tab_2_}) {
    copy->setEnabled(false);
    copy->show();
  }
  // The study panels are the page's content, in the page under its bar, column and pop-ups.
  for (QWidget* panel : {area_.StudyPanels[1], area_.StudyPanels[2], area_.StudyPanels[3], area_.StudyPanels[4], area_.StudyPanels[5], area_.StudyPanels[6], area_.StudyPanels[7], area_.StudyPanels[8], area_.StudyPanels[9], area_.StudyPanels[10],
                         area_.Panel_Word}) {
    // A widget given a new parent goes on top of its siblings, so these panels would cover the bar
    // and the column until LayoutOperationFrame raises those again.
    moveTo(panel, area_.Panel_Operation);
    panel->move(0, 0);
  }
  // The lesson's score lines stand in the bar's free left end: its progress after its
  // caption, the average recording score under them.
  for (QLabel* score : {Label_CurScore_, LblScore_Record_, LblScore_CurBok_}) moveTo(score, area_.Panel_Operation_Bottom);
  // The three labels end at x = 142. VekPaintBox_Operation_BottomPaint reads their geometry to
  // find where the buttons may start.
  Label_CurScore_->setGeometry(12, 12, 66, 16);
  LblScore_CurBok_->setGeometry(78, 12, 64, 16);
  LblScore_Record_->setGeometry(12, 32, 130, 16);
  // The page is opaque: nothing of the pages below shows through between its panes.
  area_.Panel_Operation->setAutoFillBackground(true);
  const QColor band(247, 248, 250), rule(226, 230, 234);
  new TPanelFace(area_.Panel_Operation_Bottom, band, rule, Qt::TopEdge);
  new TPanelFace(area_.Panel_Operation_Right, band, rule, Qt::LeftEdge);
  for (QWidget* popup : {area_.Panel_Operation_Right_1, area_.Panel_Operation_Right_2}) {
    new TPanelFace(popup, Qt::white, rule, Qt::TopEdge | Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    popup->setProperty(kMapPopupProperty, true);
  }

  for (int group : {1, 2}) {
    TVekImageButton* tab = group == 1 ? area_.Tab_1 : area_.Tab_2;
    QWidget* popup = group == 1 ? area_.Panel_Operation_Right_1 : area_.Panel_Operation_Right_2;
    // The pop-up opens with its copy over this tab, so the tab can lose the pointer although the
    // mouse has not moved. The leave handler therefore tests the pointer's place before it closes
    // anything.
    tab->OnMouseEnter = [this, group](QObject*) { ShowModePopup(group); };
    tab->OnMouseLeave = [this, group](QObject*) { HideModePopupUnlessInside(group); };
    // Binds the children the pop-up has at this moment, so it must come after the tabs have been
    // gathered into it.
    for (QObject* child : popup->children())
      if (auto* b = dynamic_cast<vcl::TGraphicControl*>(child))
        b->OnMouseLeave = [this, group](QObject*) { HideModePopupUnlessInside(group); };
    // The children's handlers do not cover the pop-up's bare ground; this watch catches the
    // pointer leaving from there.
    new TWidgetWatch(popup, [this, group] { HideModePopupUnlessInside(group); }, {QEvent::Leave});
  }

  // The page's scroll panels: the vertical one holds the page scroll bar.
  const QRect bar = VekScrollbar_Operation->geometry();
  // The new panel takes over the scroll bar's rectangle, read before the bar changes parent; the
  // bar then sits at 0, 0 inside it. From here on the panel is what gets moved, shown and raised.
  Panel_Operation_Scroll = new QWidget(area_.Panel_Operation);
  Panel_Operation_Scroll->setObjectName(QStringLiteral("Panel_Operation_Scroll"));
  Panel_Operation_Scroll->setGeometry(bar.left(), bar.top(), bar.width(), bar.height());
  VekScrollbar_Operation->setParent(Panel_Operation_Scroll);
  VekScrollbar_Operation->move(0, 0);
  VekScrollbar_Operation->show();
  Panel_Operation_Scroll_ = new QWidget(area_.Panel_Operation);
  Panel_Operation_Scroll_->setObjectName(QStringLiteral("Panel_Operation_Scroll_"));
  // A strip 12 high just above the bottom bar, as wide as the page left of the vertical bar.
  // LayoutStudyPanes moves it into a text page's own panel when that mode is shown.
  Panel_Operation_Scroll_->setGeometry(0, area_.Panel_Operation_Bottom->y() - 12, bar.left(), 12);
  Panel_Operation_Scroll_->hide();
  VekScrollbar_Operation_ = new TVekScrollbar(Panel_Operation_Scroll_);
  VekScrollbar_Operation_->setObjectName(QStringLiteral("VekScrollbar_Operation_"));
  VekScrollbar_Operation_->SetKind(sbHorizontal);
  LoadVekScrollbarParts(*VekScrollbar_Operation_, "hscroll");
  VekScrollbar_Operation_->setGeometry(0, 0, bar.left(), 12);
  VekScrollbar_Operation_->OnChange = [this](QObject*) {
    // Both pointers come from SetOperationScroll and may be null, as for the page lesson, which
    // has no inner panel. The inner panel's width is the viewport's plus the position, so at
    // position 50 it lies 50 pixels to the left.
    if (ScrollInner && ScrollPanel)
      SetInnerWidth(ScrollInner, ScrollPanel->width() + VekScrollbar_Operation_->Position());
  };

  PaintBox_Main_Op->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    window_.OperationPageMouseDown(button, x, y);
  };
  PaintBox_Main_Op->OnPaint = [](QObject*) { RefreshExercisePage(); };
  PaintBox_Main_Op->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    PaintBox_Main_OpMouseMove(x, y);
  };
  // Comes last because it measures the bar with the score labels already in it and the pop-up's
  // buttons already gone.
  VekPaintBox_Operation_BottomPaint();
}

// The bar's own entries, once the window has bound the modes built so far; a mode
// whose handlers come later keeps empty entries.
void TOperationBar::BindModeButtons() {
  // Pause acts as stop in these modes, while 1 and 12 keep what the window bound. Going through
  // the click method looks the Stop entry up at the click, so one bound later still counts.
  for (int mode : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) ModeButtons[mode].Pause = [this] { VekImageButton_StopClick(); };
  ModeButtons[11].Stop = [] { StopAllPlayback(); };
  // Mode 14 takes the entries 12 has at this moment, so 12 must be bound before InitOpPanel runs.
  ModeButtons[14] = ModeButtons[12];
}

// The mode is looked up at each click, so the buttons are bound once and follow the mode without
// rebinding.
void TOperationBar::VekImageButton_PlayClick() { Run(ModeButtons[StudyState().StudyMode].Play); }
void TOperationBar::VekImageButton_PauseClick() { Run(ModeButtons[StudyState().StudyMode].Pause); }
void TOperationBar::VekImageButton_StopClick() { Run(ModeButtons[StudyState().StudyMode].Stop); }
void TOperationBar::VekImageButton_EnglishClick() { Run(ModeButtons[StudyState().StudyMode].English); }
void TOperationBar::VekImageButton_ChineseClick() { Run(ModeButtons[StudyState().StudyMode].Chinese); }
void TOperationBar::VekImageButton_CircleClick() { Run(ModeButtons[StudyState().StudyMode].Circle); }
void TOperationBar::VekImageButton_NextSentClick() { Run(ModeButtons[StudyState().StudyMode].NextSent); }
void TOperationBar::VekImageButton_HandleClick() { Run(ModeButtons[StudyState().StudyMode].Handle); }

void TOperationBar::RefreshModeButtons(int mode) { window_.RefreshModeButtons(mode); }

// Sets which buttons show and in what state, but not where they stand. Places depend on what is
// hidden, so VekPaintBox_Operation_BottomPaint has to run after this for the bar to fit the new
// set. Stop and the configuration button are not hidden here, just enabled or disabled.
void TOperationBar::ShowOpButtons(const TOpButtons& b) {
  auto setShown = [](QWidget* w, bool shown) { w->setVisible(shown); };
  setShown(VekImageButton_Play, b.Play);
  setShown(VekImageButton_Pause, b.Pause);
  setShown(VekImageButton_NextSent, b.NextSent);
  setShown(VekImageButton_NextWord, b.NextWord);
  setShown(VekImageButton_English, b.English);
  setShown(VekImageButton_English_Off, b.EnglishOff);
  setShown(VekImageButton_Chinese, b.Chinese);
  setShown(VekImageButton_Chinese_Off, b.ChineseOff);
  setShown(VekImageButton_Circle_No, b.CircleNo);
  setShown(VekImageButton_Circle, b.Circle);
  // Replay and Leading are optional values: an empty one hides the button, and one that holds a
  // value shows it in that state, even when the value is zero.
  setShown(VekImageButton_Replay, b.Replay.has_value());
  if (b.Replay) VekImageButton_Replay->SetState(*b.Replay);
  setShown(VekImageButton_Handle, b.Handle);
  setShown(VekImageButton_Leading, b.Leading.has_value());
  if (b.Leading) VekImageButton_Leading->SetState(*b.Leading);
  VekImageButton_Config->setEnabled(b.Usable);
  VekImageButton_Stop->setEnabled(b.Usable);
}

// Places the buttons first and then has each one look again at whether the pointer is over it,
// since a button can come to lie under a pointer that is not moving.
void TOperationBar::RefreshOpButtons() {
  VekPaintBox_Operation_BottomPaint();
  // The button's state is the reverse of the setting: with AutoFollow2 on, the state is false.
  VekImageButton_Auto_Follow->SetState(!UserSettings().AutoFollow2);
  for (TVekImageButton* b :
       {VekImageButton_Auto_Follow, VekImageButton_Play, VekImageButton_Pause, VekImageButton_NextSent,
        VekImageButton_NextWord, VekImageButton_Circle_No, VekImageButton_Circle, VekImageButton_Replay,
        VekImageButton_English, VekImageButton_English_Off, VekImageButton_Chinese, VekImageButton_Chinese_Off,
        VekImageButton_Stop, VekImageButton_Config, VekImageButton_Handle})
    b->UpdateMouseOver();
}

void TOperationBar::VekImageButton_RecordConfigClick() {
  window_.HideSidePanels();
  window_.ShowRecordSettings();
}

// Everything that plays is stopped and the playing flag cleared before the buttons are refreshed,
// so the refresh sees the stopped state. The noise window opens last, over a quiet page.
void TOperationBar::VekImageButton_SelectNoiseClick() {
  window_.HideSidePanels();
  SetPlayState(10);
  StopAllPlayback();
  StopRecordingPlayback();
  StudyState().PlayingFlag = false;
  RefreshModeButtons(StudyState().StudyMode);
  ShowNoiseWindow();
}

void TOperationBar::VekImageButton_UploadClick() {
  window_.HideSidePanels();
  window_.StopPlayCycle();
  auto& s = StudyState();
  // Modes outside 1 to 8 get no button refresh here, although their play cycle has been stopped
  // too.
  if (s.StudyMode >= 1 && s.StudyMode <= 8) RefreshModeButtons(s.StudyMode);
  // The upload panel opens only when the account's CpuId equals this machine's; otherwise the
  // login panel opens in its place and the upload has to be asked for again.
  if (ProgramState().LoginAccount.CpuId != GetCpuId()) {
    if (StudyState().DebugMode) rtl::Log("show_19");
    window_.ShowLoginPanel();
    return;
  }
  window_.ShowUploadPanel();
}

// Moves the bar's buttons and paints nothing. It finds the free room between low and high, then
// uses fixed places around the middle if they fit and evenly spaced ones if not. Only x changes.
// Buttons of one group share a place, so a mode should show one of them at a time; the language
// buttons are the exception handled below.
void TOperationBar::VekPaintBox_Operation_BottomPaint() {
  QWidget* bar = area_.Panel_Operation_Bottom;
  const std::initializer_list<TVekImageButton*> plays{VekImageButton_Play, VekImageButton_NextSent, VekImageButton_NextWord,
                                                      VekImageButton_Pause},
      languages{VekImageButton_Chinese, VekImageButton_Chinese_Off, VekImageButton_English, VekImageButton_English_Off},
      englishes{VekImageButton_English, VekImageButton_English_Off},
      circles{VekImageButton_Circle, VekImageButton_Circle_No, VekImageButton_Replay, VekImageButton_Handle},
      others{VekImageButton_Stop, VekImageButton_Config, VekImageButton_Leading, VekImageButton_Auto_Follow};
  // The bar's own buttons must not count as obstacles, or the places from the last call would
  // narrow the room for this one.
  auto own = [&](QWidget* w) {
    for (const auto& group : {plays, languages, circles, others})
      if (std::find(group.begin(), group.end(), w) != group.end()) return true;
    return false;
  };
  // The buttons' room: right of the score lines, left of what the window keeps at the
  // bar's right end (the lesson list's button).
  int low = 0, high = bar->width();
  // With the score labels ending at 142, low becomes 150, which leaves a gap of 8. Hidden labels
  // take no room.
  for (QLabel* score : {Label_CurScore_, LblScore_Record_, LblScore_CurBok_})
    if (score && score->parentWidget() == bar && !score->isHidden()) low = std::max(low, score->geometry().right() + 1 + 8);
  // Only visible direct children that start in the bar's right half can limit the room. One at x =
  // 700 sets high to 692.
  for (QWidget* child : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isHidden() && child->x() >= bar->width() / 2 && !qobject_cast<QLabel*>(child) && !own(child))
      high = std::min(high, child->x() - 8);
  auto place = [](std::initializer_list<TVekImageButton*> buttons, int left) {
    for (TVekImageButton* b : buttons) b->move(left, b->y());
  };
  constexpr int kButton = 32;
  // For a bar 800 wide the middle is 400: play goes to 200, stop to 280, languages to 360, circles
  // to 440 and configuration to 520, ending at 552. That needs low at 200 or less and high at 552
  // or more.
  const int c = bar->width() / 2;
  if (c - 200 >= low && c + 120 + kButton <= high) {
    // Centred on the bar, 40 pixels a place.
    place(plays, c - 200);
    place({VekImageButton_Stop}, c - 120);
    place(languages, c - 40);
    // The language buttons share one place, but the modes that show both columns show
    // both buttons: the English one then stands one place further left.
    if (!VekImageButton_Chinese->isHidden() || !VekImageButton_Chinese_Off->isHidden()) place(englishes, c - 80);
    place(circles, c + 40);
    place({VekImageButton_Config}, c + 120);
    return;
  }
  // A bar too narrow for that beside the score lines: the six places close up, evenly,
  // in the room between the lines and the bar's right end.
  const int pitch = std::max(kButton + 2, (high - low - kButton) / 5);
  // Centres what the division leaves over: 350 - 347 = 3 moves the row by 1, to 151. When even the
  // smallest pitch does not fit, the row starts at low and runs on past high.
  const int left = low + std::max(0, (high - low) - (5 * pitch + kButton)) / 2;
  place(plays, left);
  place({VekImageButton_Stop}, left + pitch);
  // Here the two languages have a place each, so both can show without the half step used in the
  // wide layout.
  place(englishes, left + 2 * pitch);
  place({VekImageButton_Chinese, VekImageButton_Chinese_Off}, left + 3 * pitch);
  // Alone, an English button takes the languages' place.
  if (VekImageButton_Chinese->isHidden() && VekImageButton_Chinese_Off->isHidden()) place(englishes, left + 3 * pitch);
  place(circles, left + 4 * pitch);
  place({VekImageButton_Config}, left + 5 * pitch);
}

void TOperationBar::ShowConfigPopup() {
  const int barTop = area_.Panel_Operation_Bottom->y();
  // From the bar's middle, but left of the right column, which lies over the page: on a
  // narrow window the pop-up's last buttons went under it, out of the learner's reach.
  const int columnLeft = std::min(area_.Panel_Operation_Right->x(), area_.Panel_Operation->width());
  // On a page 1000 wide with the column at 900, the pop-up opens at the middle, 500. On one 600
  // wide with the column at 500, it moves left to 500 - 244 = 256. It never starts left of the
  // page.
  const int left = std::max(0, std::min(area_.Panel_Operation_Bottom->width() / 2, columnLeft - Panel_Operation_Config->width()));
  Panel_Operation_Config->move(left, barTop - Panel_Operation_Config->height());
  Panel_Operation_Config->show();
  // LayoutOperationFrame raises the column and the bar, so the pop-up has to be raised each time
  // it opens.
  Panel_Operation_Config->raise();
}

void TOperationBar::VekPaintBox_Operation_ConfigPaint() {
  vcl::TCanvas& c = VekPaintBox_Operation_Config->Canvas();
  const int w = VekPaintBox_Operation_Config->width(), h = VekPaintBox_Operation_Config->height();
  c.Brush.Style = vcl::bsSolid;
  c.Brush.Color = vcl::clWhite;
  c.FillRect(vcl::Rect(0, 0, w, h));
  c.Pen.Color = kPopupFrame;
  c.Pen.Width = 5;
  // With a clear brush the rectangle draws its outline alone; a solid one would fill again over
  // the ground just painted.
  c.Brush.Style = vcl::bsClear;
  c.Rectangle(vcl::Rect(0, 0, w, h));
}

void TOperationBar::ShowModePopup(int group) {
  TVekImageButton* tab = group == 1 ? area_.Tab_1 : area_.Tab_2;
  TVekImageButton* copy = group == 1 ? area_.Tab_1_ : area_.Tab_2_;
  QWidget* popup = group == 1 ? area_.Panel_Operation_Right_1 : area_.Panel_Operation_Right_2;
  // Puts the copy exactly over the tab: with the tab at (510, 100) in the page and the copy at
  // (245, 8) in the pop-up, the pop-up goes to (265, 92). mapTo needs an ancestor as its target,
  // so the tab must lie somewhere inside the pop-up's parent.
  const QPoint at = tab->mapTo(popup->parentWidget(), QPoint(0, 0)) - copy->mapTo(popup, QPoint(0, 0));
  popup->move(at);
  popup->show();
  popup->raise();
}

// The order is the column's order from top to bottom, which LayoutOperationFrame follows when it
// stacks the tabs.
std::array<TVekImageButton*, 6> TOperationBar::ColumnTabs() const {
  return {area_.Tabs[1], area_.Tab_1, area_.Tab_2, area_.Tabs[6], area_.Tabs[11],
          area_.Tabs[9]};
}

// Called by LayoutStudyPanes with the width left for the study panels; the vertical scroll panel
// starts where they end.
void TOperationBar::LayoutOperationFrame(int studyWidth) {
  Panel_Operation_Scroll->move(studyWidth, 0);
  // The bar gets its width before its buttons are placed, since their places are worked out from
  // it.
  area_.Panel_Operation_Bottom->resize(area_.Panel_Operation->width(), area_.Panel_Operation_Bottom->height());
  VekPaintBox_Operation_BottomPaint();
  // The column's tabs close up over the ones a lesson does not offer.
  int top = 8;
  for (TVekImageButton* tab : ColumnTabs()) {
    tab->move((area_.Panel_Operation_Right->width() - tab->width()) / 2, top);
    // A hidden tab is given a place but takes no height, so the next one moves up into it. With
    // tabs 40 high the places are 8, 54 and 100; with the second hidden, the third stands at 54.
    if (!tab->isHidden()) top += tab->height() + 6;
  }
  // The last one raised lies on top, so the bottom bar covers the column's foot where they meet.
  for (QWidget* w : {Panel_Operation_Scroll, area_.Panel_Operation_Right, area_.Panel_Operation_Bottom}) w->raise();
}

void TOperationBar::HideModePopupUnlessInside(int group) {
  QWidget* popup = group == 1 ? area_.Panel_Operation_Right_1 : area_.Panel_Operation_Right_2;
  if (!CursorInside(popup)) popup->hide();
}

void TOperationBar::HideConfigPopupUnlessInside() {
  // The bar counts as inside because the button that opens the pop-up is there, and the pointer
  // has to cross the bar to reach the pop-up.
  if (CursorInside(Panel_Operation_Config) || CursorInside(area_.Panel_Operation_Bottom)) return;
  Panel_Operation_Config->hide();
}

// Fits the scroll bars and one page's inner panel to the content width. LayoutStudyPanes calls it
// for each mode in turn, and the first test lets just the shown mode's call through, so the others
// cannot overwrite the scroll state.
void TOperationBar::SetOperationScroll(int ContentWidth, QWidget* Panel, int Mode, bool NoScroll, QWidget* Box,
                                QWidget* Box2, QWidget* Extra, QWidget* Inner) {
  if (Mode != StudyState().StudyMode) return;
  const bool vertical = !NoScroll;
  // A page without an outer panel, as mode 12 passes, never scrolls sideways.
  const bool horizontal = !NoScroll && Panel && Panel->width() < ContentWidth;
  Panel_Operation_Scroll->setVisible(vertical);
  Panel_Operation_Scroll_->setVisible(horizontal);
  const int barWidth = VekScrollbar_Operation->width();
  if (vertical) Panel_Operation_Scroll->resize(barWidth, Panel_Operation_Scroll->height());
  const int right = area_.Panel_Operation->width() - area_.Panel_Operation_Right->width();
  // Without a vertical bar the column moves left to close the gap. On a page 800 wide with a
  // column of 80 and a bar of 12, it stands at 720 with the bar and at 708 without.
  area_.Panel_Operation_Right->move(vertical ? right : right - barWidth, area_.Panel_Operation_Right->y());
  // Nulls are stored too, so the scroll handlers let go of the last mode's panes. This comes
  // before the bar is set below, because its OnChange handler reads these pointers.
  ScrollBox = Box;
  ScrollBox2 = Box2;
  ScrollPanel = Panel;
  ScrollInner = Inner;
  if (horizontal) {
    // Content 900 wide in a panel of 700 gives a range of 200.
    const int range = ContentWidth - Panel->width();
    // Layout runs often, so the position goes back to 0 only when the range has changed; otherwise
    // the learner's place in the text is kept.
    if (VekScrollbar_Operation_->Max() != range) {
      VekScrollbar_Operation_->SetMax(range);
      VekScrollbar_Operation_->SetPosition(0);
    }
    Panel_Operation_Scroll_->raise();
    VekScrollbar_Operation_->update();
    if (Inner) SetInnerWidth(Inner, VekScrollbar_Operation_->Position() + Panel->width());
  } else if (Inner && Panel) {
    // Centres narrow content: 500 in a panel of 700 gives an inner width of 600 at x = 100, so
    // content drawn from its left edge ends 100 short of the right. A fixed page wider than its
    // panel loses the same amount on both sides: 700 in 600 starts at -50.
    SetInnerWidth(Inner, (ContentWidth + Panel->width()) / 2);
  }
  if (Extra) Extra->resize(ContentWidth + 120, Extra->height());
}

// Only asks the boxes registered by SetOperationScroll to repaint; nothing is moved here. Either
// box may be null.
void TOperationBar::VekScrollbar_Operation_Change() {
  for (QWidget* box : {ScrollBox, ScrollBox2})
    if (box) box->update();
}

void TOperationBar::PaintBox_Main_OpMouseMove(int X, int Y) {
  // Runs before the state is read, so the cursor and the hint are those for the new pointer
  // position.
  HandlePageMouseMove(X, Y);
  const auto& op = OperationPanelState();
  PaintBox_Main_Op->setCursor(op.Cursor == TPageCursor::IBeam       ? Qt::IBeamCursor
                              : op.Cursor == TPageCursor::HandPoint ? Qt::PointingHandCursor
                                                                    : Qt::ArrowCursor);
  // The hint is held in GBK and has to be converted before Qt can show it. An empty string takes
  // the old hint away once there is none to show.
  PaintBox_Main_Op->setToolTip(op.ShowHint ? QString::fromStdString(rtl::GbkToUtf8(op.Hint)) : QString());
}

// ---- reading options ----

namespace {

// Returns the address of the flag itself, so the caller changes the setting in place. Mode 12's
// flag lives in the bar and not in the user settings; a mode without one gives null.
uint8_t* ReadingRingOf(TOperationBar& bar, int mode) {
  auto& u = UserSettings();
  switch (mode) {
    case 2: return &u.ReadingRing2;
    case 6: return &u.ReadingRing6;
    case 7: return &u.ReadingRing7;
    case 8: return &u.ReadingRing8;
    case 12: return &bar.OperationRing12;
    default: return nullptr;
  }
}

}  // namespace

// Switches the mode's flag between 0 and 1, with any other value going to 0. For a mode without a
// flag nothing changes and no button is refreshed.
void TOperationBar::Vek_Reading_RingClick(int mode) {
  uint8_t* flag = ReadingRingOf(*this, mode);
  if (!flag) return;
  *flag = *flag ? 0 : 1;
  // Comes after the flag is written, so that the refresh finds the new value.
  RefreshModeButtons(mode);
}

}  // namespace vizu
