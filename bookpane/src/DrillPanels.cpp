/*
 * Builds the controls of panels 1 and 2, ties them to the drill, and sets the buttons and labels
 * of panels 1 to 10 from the drill's state. A click enters the pane through book_.Enter, lets the
 * drill change Running, Switches or Labels, and then a refresh routine copies that state back onto
 * the controls. Controls are found by object name through chrome_, so a button has to be made
 * under its name before a handler can be bound to it. The drill asks for the same refreshes and
 * repaints through callbacks, which are set after building and cleared on destruction.
 */
#include "DrillPanels.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QWidget>
#include <algorithm>

#include "Book.h"
#include "Drill.h"
#include "PaneChrome.h"
#include "book/BokInfos.h"
#include "book/DictationText.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/StudySteps.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Gbk.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace bookpane {

using vizu::StudyState;
using vizu::TVekButton;
using vizu::TVekGeneration;

namespace {

// The object name set here is what chrome_.Find later looks for, so it must match the name used in
// the wiring and refresh code letter for letter. No pointer is kept by the callers; the button
// belongs to the parent it is given.
TVekButton* MakeButton(QWidget* parent, const char* name, const char* faces, int left, int top, int width,
                       int height) {
  auto* b = new TVekButton(parent, TVekGeneration::Pane);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(left, top, width, height);
  vizu::LoadVekButtonFaces(*b, faces);
  return b;
}

// The height is fixed at 28 and the faces are drawn from the shared "button_white" picture with
// the caption on them, so a new button needs only a place and a width.
TVekButton* MakeCaptionButton(QWidget* parent, const char* name, const char* caption, int left, int top, int width) {
  auto* b = new TVekButton(parent, TVekGeneration::Pane);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(left, top, width, 28);
  vizu::GiveCaptionFaces(*b, "button_white", rtl::Gbk(caption));
  return b;
}

QLabel* MakeLabel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

}  // namespace

// w_ is allocated in the initialiser list because Build writes the found controls into it. The
// drill's callbacks are set only after Build, so the drill cannot ask for a refresh or a repaint
// while the controls are half made.
TDrillPanels::TDrillPanels(TBook& book, TPaneChrome& chrome, TDrill& drill)
    : book_(book), chrome_(chrome), drill_(drill), w_(std::make_unique<TWidgets>()) {
  book_.Enter([&] { Build(); });
  drill_.OnRefreshPanel = [this](int panel) { RefreshPanel(panel); };
  drill_.OnRepaintPanel = [this](int panel) { RepaintPanel(panel); };
  drill_.OnTimer1 = [this] { Timer1Timer(); };
  drill_.OnTimer2 = [this] { Timer2Timer(); };
  drill_.OnLabels = [this] { ShowPanel2Labels(); };
  // Leaving puts the pane back to no open drill: the ten panels are hidden and the mode buttons
  // are lit and enabled again. The name is put together from the number, so 3 gives "Panel_3", and
  // a panel that is not found is passed over.
  drill_.OnLeavePanel = [this] {
    for (int n = 1; n <= 10; ++n)
      if (auto* p = chrome_.Find<QWidget>(QStringLiteral("Panel_%1").arg(n).toLatin1().constData())) p->hide();
    for (const char* name : kModeButtonNames)
      if (auto* b = chrome_.Find<TVekButton>(name)) {
        b->SetActiveLight(true);
        b->setEnabled(true);
      }
    // These boxes are hidden by name, since the loop above hides only the widgets called Panel_1
    // to Panel_10.
    for (const char* name : {"PaintBox_Right_3", "PaintBox_Right_4", "PaintBox_Right_5"}) SetShown(name, false);
    chrome_.ReleasePanelBackgrounds();
  };
}

// The callbacks hold this object's address, so they are emptied before anything else; a later
// timer tick or refresh from the drill would otherwise run on a destroyed object.
TDrillPanels::~TDrillPanels() {
  drill_.OnRefreshPanel = nullptr;
  drill_.OnRepaintPanel = nullptr;
  drill_.OnTimer1 = drill_.OnTimer2 = drill_.OnLeavePanel = drill_.OnLabels = nullptr;
  drill_.MoveFollowSlider = nullptr;
  // The page view must not keep pointers to the panes going with this.
  book_.Enter([&] {
    auto& panes = vizu::PageViewState().TextPanes;
    // The page view is cleared only when its first pane is still this object's, so panes put there
    // by someone else are left alone. english_ is still alive here, because members are destroyed
    // after the destructor's body.
    if (panes[0] == english_.get()) {
      panes = {};
      vizu::PageViewState().TextScrollBar = nullptr;
    }
  });
}

// ---- the controls ----

void TDrillPanels::SetLight(const char* name, bool on) {
  // A name that is not found, or that is not a TVekButton, is skipped silently. That lets the
  // refresh routines name controls without checking for them first, but it also means a misspelt
  // name shows no error.
  if (auto* b = chrome_.Find<TVekButton>(name)) b->SetActiveLight(on);
}

// The lookup is by QWidget and not by TVekButton, so labels can be switched too, as RefreshPanel6
// does with LblAct_6.
void TDrillPanels::SetEnabled(const char* name, bool on) {
  if (auto* w = chrome_.Find<QWidget>(name)) w->setEnabled(on);
}

void TDrillPanels::SetShown(const char* name, bool on) {
  if (auto* w = chrome_.Find<QWidget>(name)) w->setVisible(on);
}

// Runs the button's own handler directly, with the button as sender. Neither its enabled state nor
// its visibility is looked at, so a caller that cares must check first.
void TDrillPanels::ClickButton(const char* name) {
  if (auto* b = chrome_.Find<TVekButton>(name); b && b->OnClick) b->OnClick(b);
}

// The text boxes and the scroll bar must already stand in the form: they are dereferenced at once
// to make the panes. PbSentenDisp_2 and LblScore_2 are only stored, and their later users test
// them for null.
void TDrillPanels::Build() {
  w_->PbEnglish_1 = chrome_.Find<vcl::TPaintBox>("PbEnglish_1");
  w_->PbChinese_1 = chrome_.Find<vcl::TPaintBox>("PbChinese_1");
  w_->PbSentenDisp_2 = chrome_.Find<vcl::TPaintBox>("PbSentenDisp_2");
  w_->LblScore_2 = chrome_.Find<QLabel>("LblScore_2");
  // These wrappers hold on to panel 1's two boxes for the page view; the destructor takes them out
  // of PageViewState again.
  english_ = std::make_unique<vizu::TPaintBoxPane>(*w_->PbEnglish_1);
  chinese_ = std::make_unique<vizu::TPaintBoxPane>(*w_->PbChinese_1);
  bar_ = std::make_unique<vizu::TVekPageScrollbar>(*chrome_.Find<vizu::TVekScrollbar>("VekScrollbar_1"));
  BuildPanel1();
  BuildPanel2();
  BuildStudyViewFrame();
  BuildFollowSlider();
  BuildScoreLabels();

  // The mode buttons of panels 1 and 2 open them, unless their owner binds them.
  for (const char* name : {"VekButton_1_T", "VekButton_1A_T"})
    if (auto* b = chrome_.Find<TVekButton>(name); b && !b->OnClick)
      b->OnClick = [this](QObject*) { book_.Enter([&] { Image_1HClick(); }); };
  for (const char* name : {"VekButton_2_T", "VekButton_2A_T"})
    if (auto* b = chrome_.Find<TVekButton>(name); b && !b->OnClick)
      b->OnClick = [this](QObject*) { book_.Enter([&] { Image_2HClick(); }); };

  // The lesson text's menu.
  if (QMenu* menu = chrome_.PopupMenu_Right()) {
    // Passing this as the context object makes Qt drop the connection when the panels are
    // destroyed, even if the menu lives on.
    if (auto* play = menu->findChild<QAction*>(QStringLiteral("Pop_Play")))
      QObject::connect(play, &QAction::triggered, this, [this] { book_.Enter([&] { Pop_PlayClick(); }); });
    if (auto* follow = menu->findChild<QAction*>(QStringLiteral("Pop_Follow")))
      QObject::connect(follow, &QAction::triggered, this, [this] { book_.Enter([&] { Pop_FollowClick(); }); });
  }

  // The application's minimising reaches the pane as its window's.
  qApp->installEventFilter(this);

  // The marks beside the drill texts of panels 3 to 5.
  for (const char* name : {"PaintBox_Right_3", "PaintBox_Right_4", "PaintBox_Right_5"})
    if (auto* box = chrome_.Find<vcl::TPaintBox>(name)) {
      box->hide();
      // One paint routine serves the three boxes, so each handler carries its own box along.
      box->OnPaint = [this, box](QObject*) { book_.Enter([&] { PaintBox_Right_3Paint(*box); }); };
    }
}

// Makes the two 10-pixel boxes along the top of a bar and records them as a pair in bottomBoxes_.
void TDrillPanels::BuildBottomBar(QWidget* bar, const char* barName, const char* leftName, const char* rightName) {
  Q_UNUSED(barName);
  // The reference holds only until the vector grows again, so the paint handlers below capture the
  // box itself and not the pair.
  auto& boxes = bottomBoxes_.emplace_back();
  for (const char* name : {leftName, rightName}) {
    auto* box = new vcl::TPaintBox(bar);
    box->setObjectName(QString::fromLatin1(name));
    box->Color = vcl::clWhite;
    // The comparison is of pointers, which works because name is a copy of one of the two
    // arguments. For a bar 700 wide the left box covers 0 to 350 and the right one 350 to 700.
    box->setGeometry(name == leftName ? 0 : bar->width() / 2, 0, bar->width() / 2, 10);
    box->OnPaint = [this, box](QObject*) { book_.Enter([&] { PaintBox_Bottom_1_LeftPaint(*box); }); };
    // Puts the box behind its siblings, so the buttons standing on the bar are not covered by it.
    box->lower();
    (name == leftName ? boxes.first : boxes.second) = box;
  }
}

void TDrillPanels::BuildPanel1() {
  QWidget* bar = chrome_.Find<QWidget>("Panel_Operation_Bottom_1");
  // The strip of buttons, standing in the middle of the bar.
  auto* strip = new vcl::TImage(bar);
  strip->setObjectName(QStringLiteral("Image_Operation_Bottom_1"));
  // The last caption button ends at 412 + 52 = 464, inside the strip's 470. The rows are centred
  // on y 22: 6 + 16 for the round buttons, 8 + 14 for the captions, 15 + 7 for the count. Keep to
  // that when adding one.
  strip->setGeometry(0, 10, 470, 44);
  MakeButton(strip, "Vek_Play_1", "play", 10, 6, 32, 32);
  MakeButton(strip, "Vek_Stop_1", "stop", 46, 6, 32, 32);
  MakeButton(strip, "Vek_Circle_1", "replay", 82, 6, 32, 32);
  MakeButton(strip, "Vek_Reading_Mode_1", "next", 130, 6, 32, 32);
  MakeButton(strip, "Vek_Reading_Ring_1", "bell", 166, 6, 32, 32);
  auto* count = new vcl::TPaintBox(strip);
  count->setObjectName(QStringLiteral("PaintBox_Reading_Count_1"));
  count->setGeometry(202, 15, 24, 14);
  MakeCaptionButton(strip, "VekCCC1_1", "第三列", 236, 8, 56);
  MakeCaptionButton(strip, "VekCCC2_1", "第四列", 296, 8, 56);
  MakeCaptionButton(strip, "Vek_English_1", "英文", 356, 8, 52);
  MakeCaptionButton(strip, "Vek_Chinese_1", "中文", 412, 8, 52);
  BuildBottomBar(bar, "Panel_Operation_Bottom_1", "PaintBox_Bottom_1_Left", "PaintBox_Bottom_1_Right");

  // The zoom group of the drill panels; the bar's rule keeps it out of sight.
  auto* full = new QWidget(chrome_.Find<QWidget>("Panel_Operation"));
  full->setObjectName(QStringLiteral("Panel_Full"));
  full->setGeometry(38, 0, 110, 32);
  full->hide();
  MakeButton(full, "VekButton_Scale_In_1", "zoomin", 0, 0, 32, 32);
  MakeButton(full, "VekButton_Scale_Out_1", "zoomout", 36, 0, 32, 32);
  MakeButton(full, "VekButton_Scale_Reset_1", "zoomreset", 72, 0, 32, 32);

  // Binds a member function to a button by name, wrapped in an entry into the pane. It has to come
  // after the buttons are made, since a name not found is left unbound.
  auto on = [this](const char* name, void (TDrillPanels::*handler)()) {
    if (auto* b = chrome_.Find<TVekButton>(name))
      b->OnClick = [this, handler](QObject*) { book_.Enter([&] { (this->*handler)(); }); };
  };
  if (auto* b = chrome_.Find<TVekButton>("Vek_Play_1"))
    b->OnClick = [this](QObject*) {
      book_.Enter([&] {
        // The drill's click comes first because it settles Running; the timer is then set from the
        // result, so it ticks only when the click left the drill running.
        drill_.ImgPlay_1Click();
        drill_.SetTimer1(drill_.Running != 0);
        RefreshPanel1();
        RepaintPanel(1);
      });
    };
  if (auto* b = chrome_.Find<TVekButton>("Vek_Stop_1"))
    b->OnClick = [this](QObject*) {
      book_.Enter([&] {
        // The timer goes off before the drill is stopped, and the refresh comes last so that the
        // buttons show the stopped state.
        drill_.SetTimer1(false);
        drill_.ImgStop_1Click();
        StudyState().LayerScrollY[0] = 1;
        RefreshPanel1();
        RepaintPanel(1);
      });
    };
  on("Vek_English_1", &TDrillPanels::ImgEnglish_1Click);
  on("Vek_Chinese_1", &TDrillPanels::ImgChinese_1Click);
  on("VekCCC1_1", &TDrillPanels::VekCCC1_1Click);
  on("VekCCC2_1", &TDrillPanels::VekCCC2_1Click);
  on("Vek_Circle_1", &TDrillPanels::ImgCircle_1Click);

  // Both columns share these handlers and are told apart by the layer number, 1 for English and 2
  // for Chinese. The number is copied into each lambda, so it stays right after the loop ends.
  for (auto [box, layer] : {std::pair{w_->PbEnglish_1, 1}, std::pair{w_->PbChinese_1, 2}}) {
    box->OnPaint = [this, layer](QObject*) {
      book_.Enter([&] {
        if (layer == 1)
          PbEnglish_1Paint();
        else
          PbChinese_1Paint();
      });
    };
    box->OnMouseDown = [this, layer](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
      book_.Enter([&] { PbEnglish_1MouseDown(layer, button, shift, x, y); });
    };
  }
  // The two columns share one scroll bar, so a change repaints both.
  if (auto* v = chrome_.Find<vizu::TVekScrollbar>("VekScrollbar_1"))
    v->OnChange = [this](QObject*) { book_.Enter([&] { RepaintPanel(1); }); };
}

void TDrillPanels::BuildPanel2() {
  QWidget* panel = chrome_.Find<QWidget>("Panel_2");
  QWidget* inner = chrome_.Find<QWidget>("Panel_2__");
  w_->MemoHint_2 = MakeLabel(inner, "MemoHint_2");
  w_->MemoHint_2->setGeometry(10, 0, 400, 20);
  auto* bar = new QWidget(panel);
  bar->setObjectName(QStringLiteral("Panel_Operation_Bottom_2"));
  // A panel 500 high puts the bar at y 440. One lower than 60 would give a negative place, which
  // the max turns into 0.
  bar->setGeometry(0, std::max(panel->height() - 60, 0), panel->width(), 60);
  MakeCaptionButton(bar, "Vek_Start_2", "开始", 10, 18, 52);
  MakeCaptionButton(bar, "Vek_Next_2", "下一句", 66, 18, 60);
  MakeCaptionButton(bar, "Vek_Stop_2", "停止", 130, 18, 52);
  MakeCaptionButton(bar, "Vek_Compare_2", "对比", 186, 18, 52);
  MakeCaptionButton(bar, "Vek_RecLead_2", "伴读", 242, 18, 52);
  // Vek_SongLead_2 stands on the same spot as Vek_RecLead_2, and Vek_SongMusic_2 on that of
  // Vek_AutoFollow_2. They start hidden; whoever shows one of a pair should hide the other, or
  // they overlap.
  MakeCaptionButton(bar, "Vek_SongLead_2", "伴唱", 242, 18, 52)->hide();
  MakeCaptionButton(bar, "Vek_SongMusic_2", "伴奏", 298, 18, 52)->hide();
  MakeCaptionButton(bar, "Vek_AutoFollow_2", "自动", 298, 18, 52);
  MakeCaptionButton(bar, "VekAutoSpeed_2", "渐快", 354, 18, 52);
  MakeButton(bar, "Vek_Reading_Mode_2", "next", 414, 16, 32, 32);
  MakeButton(bar, "Vek_Reading_Ring_2", "bell", 450, 16, 32, 32);
  MakeCaptionButton(bar, "Vek_English_2", "英文", 490, 18, 52);
  MakeCaptionButton(bar, "Vek_Chinese_2", "中文", 546, 18, 52);
  BuildBottomBar(bar, "Panel_Operation_Bottom_2", "PaintBox1", "PaintBox2");
  // The bar keeps to the bottom of its panel, as panel 1's does.
  panel2_ = panel;
  panel->installEventFilter(this);

  // Wraps each handler so that RefreshPanel2 follows it within the same entry. A handler therefore
  // only changes the drill's state and need not set any button itself.
  auto click = [this](const char* name, std::function<void()> handler) {
    if (auto* b = chrome_.Find<TVekButton>(name))
      b->OnClick = [this, handler = std::move(handler)](QObject*) {
        book_.Enter([&] {
          handler();
          RefreshPanel2();
        });
      };
  };
  // Start and Next differ only in the flag handed to the drill. The lambda is copied into both
  // handlers below, because this local one is gone when BuildPanel2 returns.
  auto start = [this](bool next) {
    drill_.ImgStart_2Click(next);
    if (w_->PbSentenDisp_2) w_->PbSentenDisp_2->show();
    RepaintPanel(2);
  };
  click("Vek_Start_2", [start] { start(false); });
  click("Vek_Next_2", [start] { start(true); });
  click("Vek_Stop_2", [this] { drill_.ImgStop_2Click(); });
  click("Vek_Compare_2", [this] {
    drill_.ImgCompare_2Click();
    RepaintPanel(2);
  });
  click("Vek_AutoFollow_2", [this] { drill_.ImgAutoFollow_2Click(); });
  click("VekAutoSpeed_2", [this] { drill_.VekAutoSpeed_2Click(); });
  // Vek_RecLead_2 and Vek_SongLead_2 both pass false and so work the same switch; only
  // Vek_SongMusic_2 passes true.
  click("Vek_RecLead_2", [this] { drill_.ImgRecordLead_2Click(false); });
  click("Vek_SongLead_2", [this] { drill_.ImgRecordLead_2Click(false); });
  click("Vek_SongMusic_2", [this] { drill_.ImgRecordLead_2Click(true); });
  click("Vek_English_2", [this] { ImgEnglish_2Click(); });
  click("Vek_Chinese_2", [this] { ImgChinese_2Click(); });

  if (w_->PbSentenDisp_2) {
    w_->PbSentenDisp_2->Color = vcl::clWhite;
    w_->PbSentenDisp_2->OnPaint = [this](QObject*) { book_.Enter([&] { PbSentenDisp_2Paint(); }); };
  }
}

// ---- refresh ----

void TDrillPanels::RefreshPanel(int panel) {
  switch (panel) {
    case 1: RefreshPanel1(); break;
    case 2: RefreshPanel2(); break;
    case 3: RefreshPanel3(); break;
    case 4: RefreshPanel4(); break;
    case 5: RefreshPanel5(); break;
    case 6: RefreshPanel6(); break;
    case 7: RefreshPanel7(); break;
    case 8: RefreshPanel8(); break;
    case 9: RefreshPanel9(); break;
    case 10: RefreshPanel10(); break;
    default: break;
  }
}

void TDrillPanels::RefreshPanel1() {
  const TDrillSwitches& s = drill_.Switches;
  const bool chinese = LessonHasChinese();
  // Light and enabling are set apart: in a lesson without Chinese the button is disabled, yet its
  // light still shows the switch, which is left as it was.
  SetLight("Vek_Chinese_1", s.ShowChinese);
  SetEnabled("Vek_Chinese_1", chinese);
  SetLight("Vek_English_1", s.ShowEnglish);
  SetLight("Vek_Circle_1", s.LoopPlay);
  SetLight("Vek_Play_1", !drill_.Running);
  SetEnabled("Vek_Stop_1", drill_.Labels.Vek_Stop_1);
  // The separator needs text on both sides of it. English with ShowText4 shows it even when
  // Chinese is off; English alone, or the other columns without English, hides it.
  SetShown("ImgScbSep_1", s.ShowEnglish && (s.ShowChinese || s.ShowText3 || s.ShowText4));
  SetLight("VekCCC1_1", s.ShowText3);
  SetLight("VekCCC2_1", s.ShowText4);
  // With a lesson open the two extra column buttons are hidden whatever their lights say, and the
  // bell and the count appear only in reading mode.
  if (vizu::LessonIsOpen()) {
    SetShown("VekCCC1_1", false);
    SetShown("VekCCC2_1", false);
    SetLight("Vek_Reading_Mode_1", s.ReadingMode1);
    SetShown("Vek_Reading_Ring_1", s.ReadingMode1);
    SetShown("PaintBox_Reading_Count_1", s.ReadingMode1);
    SetLight("Vek_Reading_Ring_1", s.ReadingRing1);
  }
}

void TDrillPanels::RefreshPanel2() {
  // The reference is not const because this refresh also writes: it clears SongMusic when LeadIn
  // is on.
  TDrillSwitches& s = drill_.Switches;
  const bool idle = !drill_.Running;
  SetLight("Vek_English_2", s.ShowEnglish);
  SetLight("Vek_Chinese_2", s.ShowChinese);
  SetEnabled("Vek_Chinese_2", LessonHasChinese());
  for (const char* name : {"Vek_RecLead_2", "Vek_SongLead_2"}) {
    SetLight(name, s.LeadIn);
    SetEnabled(name, idle);
  }
  // Lead-in and music exclude each other, and lead-in wins. This must come before the light below
  // is set, or the music button would show a switch that has just been cleared.
  if (s.LeadIn) s.SongMusic = 0;
  SetLight("Vek_SongMusic_2", s.SongMusic);
  SetEnabled("Vek_SongMusic_2", idle);
  SetLight("VekAutoSpeed_2", s.AutoSpeed);
  SetLight("Vek_AutoFollow_2", s.AutoFollow);
  SetLight("Vek_Start_2", idle);
  SetShown("Vek_Next_2", !idle);
  SetEnabled("Vek_Stop_2", !idle);
  // Comparing needs the learner's take of this sentence (and the model's curve, which
  // the drill's state tells).
  const bool take = drill_.Voice.RecordingExists && drill_.CurrentSegment > 0 &&
                    drill_.Voice.RecordingExists(drill_.CurrentSegment);
  // All three must hold: the drill is running, its own label state allows comparing, and the take
  // exists. Stopping the drill is enough to disable the button.
  SetEnabled("Vek_Compare_2", !idle && drill_.Labels.Vek_Compare_2 && take);
  SetLight("Vek_Reading_Mode_2", s.ReadingMode2);
  SetShown("Vek_Reading_Ring_2", s.ReadingMode2);
  SetLight("Vek_Reading_Ring_2", s.ReadingRing2);
  ShowPanel2Labels();
}

// Also called alone through OnLabels, so the texts can change without the buttons being set again.
void TDrillPanels::ShowPanel2Labels() {
  if (w_->MemoHint_2) w_->MemoHint_2->setText(vcl::ToQString(drill_.Labels.MemoHint_2));
  if (w_->LblScore_2) {
    w_->LblScore_2->setText(vcl::ToQString(drill_.Labels.LblScore_2));
    // The score label is fitted to each new text; the hint keeps the 400 by 20 it was given when
    // built.
    w_->LblScore_2->adjustSize();
  }
  ShowScoreLabels();
}

// Panels 3 to 5 replay the model's voice or the learner's own; their Stop and Replay
// work while the drill runs, and only the learner's take can be deleted.
void TDrillPanels::RefreshVoiceButtons(int panel, const char* userVoice) {
  const bool idle = !drill_.Running;
  const bool own = vizu::UserSettings().UserVoice345 != 0;
  // With panel 3 the stem "Vek_Stop_" becomes "Vek_Stop_3". The string is a temporary that lives
  // to the end of the call using it, so its c_str() must not be stored.
  auto name = [panel](const char* stem) { return std::string(stem) + std::to_string(panel); };
  // Exactly one of the two voice buttons is lit, and both can be changed only while the drill is
  // idle.
  SetLight(name("Vek_VizuVoice_").c_str(), !own);
  SetLight(userVoice, own);
  SetEnabled(name("Vek_VizuVoice_").c_str(), idle);
  SetEnabled(userVoice, idle);
  SetEnabled(name("Vek_Stop_").c_str(), !idle);
  SetEnabled(name("Vek_Replay_").c_str(), !idle);
  SetEnabled(name("Vek_Delete_").c_str(), !idle && own);
}

void TDrillPanels::RefreshPanel3() {
  const TDrillSwitches& s = drill_.Switches;
  const bool chinese = LessonHasChinese();
  // Unlike in panels 1 and 2, the English button also depends on Chinese: in a lesson without it
  // neither text can be switched here.
  SetEnabled("Vek_English_3", chinese);
  SetEnabled("Vek_Chinese_3", chinese);
  SetLight("Vek_English_3", s.ShowEnglish);
  SetLight("Vek_Chinese_3", s.ShowChinese);
  SetLight("Vek_Start_3", !drill_.Running);
  RefreshVoiceButtons(3, "Vek_UserVoice_3");
}

void TDrillPanels::RefreshPanel4() {
  SetEnabled("Vek_English_4", false);
  SetEnabled("Vek_Chinese_4", LessonHasChinese());
  SetLight("Vek_Chinese_4", drill_.Switches.ShowChinese);
  SetLight("Vek_Start_4", drill_.Running);
  RefreshVoiceButtons(4, "Vek_UserVoice_4");
  // The answer box and the text box are there only while the drill runs, so stopping it takes them
  // off the panel.
  SetShown("EditFill_4", drill_.Running);
  SetShown("PbDisplay_4", drill_.Running);
}

void TDrillPanels::RefreshPanel5() {
  SetEnabled("Vek_English_5", false);
  SetEnabled("Vek_Chinese_5", LessonHasChinese());
  SetLight("Vek_Chinese_5", drill_.Switches.ShowChinese);
  SetLight("Vek_Start_5", drill_.Running);
  RefreshVoiceButtons(5, "Vek_Uservoice_5");
  SetShown("PbDisplay_5", drill_.Running);
}

void TDrillPanels::RefreshPanel6() {
  const TDrillSwitches& s = drill_.Switches;
  // Two sources meet here: the text switches come from the drill and are shared with other panels,
  // while lead-in and reading mode are panel 6's own user settings.
  const auto& u = vizu::UserSettings();
  const bool idle = !drill_.Running;
  SetLight("Vek_English_6", s.ShowEnglish);
  SetLight("Vek_Chinese_6", s.ShowChinese);
  SetEnabled("Vek_Chinese_6", LessonHasChinese());
  SetLight("Vek_Reclead_6", u.RecLead6);
  for (const char* name : {"Vek_Reclead_6", "Vek_Play_6", "Vek_Start_6", "LblAct_6", "Vek_Delete_6"})
    SetEnabled(name, idle);
  SetEnabled("Vek_Stop_6", !idle);
  SetShown("ImgScbSep_6", s.ShowEnglish && s.ShowChinese);
  SetLight("Vek_Reading_Mode_6", u.ReadingMode6);
  SetShown("Vek_Reading_Ring_6", u.ReadingMode6);
  SetLight("Vek_Reading_Ring_6", u.ReadingRing6);
}

void TDrillPanels::RefreshPanel7() {
  const TDrillSwitches& s = drill_.Switches;
  const auto& u = vizu::UserSettings();
  // A reference into the study state, so clearing it below changes the state itself. The rule is
  // panel 2's, lead-in over music, but with RecLead7 and SongMusic7 in place of the drill's
  // switches.
  uint8_t& music = StudyState().SongMusic7;
  const bool idle = !drill_.Running;
  SetLight("Vek_English_7", s.ShowEnglish);
  SetLight("Vek_Chinese_7", s.ShowChinese);
  SetEnabled("Vek_Chinese_7", LessonHasChinese());
  for (const char* name : {"Vek_RecLead_7", "Vek_SongLead_7"}) {
    SetLight(name, u.RecLead7);
    SetEnabled(name, idle);
  }
  if (u.RecLead7) music = 0;
  SetLight("Vek_SongMusic_7", music);
  SetEnabled("Vek_SongMusic_7", idle);
  for (const char* name : {"Vek_Play_7", "Vek_Start_7", "Vek_Compare_7"}) SetEnabled(name, idle);
  SetEnabled("Vek_Stop_7", !idle);
  SetLight("Vek_Reading_Mode_7", u.ReadingMode7);
  SetShown("Vek_Reading_Ring_7", u.ReadingMode7);
  SetLight("Vek_Reading_Ring_7", u.ReadingRing7);
}

void TDrillPanels::RefreshPanel8() {
  const TDrillSwitches& s = drill_.Switches;
  const bool idle = !drill_.Running;
  SetLight("Vek_English_8", s.ShowEnglish);
  SetLight("Vek_Chinese_8", s.ShowChinese);
  SetEnabled("Vek_Chinese_8", LessonHasChinese());
  for (const char* name : {"Vek_Play_8", "Vek_Start_8", "Vek_Compare_8"}) SetEnabled(name, idle);
  SetEnabled("Vek_Stop_8", !idle);
  SetLight("Vek_Reading_Mode_8", vizu::UserSettings().ReadingMode8);
  // The bell stays hidden in panel 8 even when reading mode is on, unlike in panels 6 and 7.
  SetShown("Vek_Reading_Ring_8", false);
}

void TDrillPanels::RefreshPanel9() {
  const bool idle = !drill_.Running;
  SetEnabled("Vek_Start_9", idle);
  SetEnabled("Vek_Stop_9", !idle);
  SetEnabled("Vek_Handle_9", !idle);
  SetLight("Vek_Ans_9", StudyState().PlayState == 3);
}

void TDrillPanels::RefreshPanel10() {
  const bool idle = !drill_.Running;
  // Below answer mode 2 the panel is driven as panel 9 is; above it the sheet is.
  const bool driven = drill_.AnswerMode < 2;
  // Answer modes 0 and 1 show Start and Stop; from 2 on both are hidden. Their enabling is still
  // set below, so it is right if they are shown again.
  SetShown("Vek_Start_10", driven);
  SetShown("Vek_Stop_10", driven);
  SetEnabled("Vek_Start_10", idle);
  SetEnabled("Vek_Stop_10", !idle);
  SetEnabled("Vek_Handle_10", !idle);
  SetLight("Vek_Ans_10", StudyState().PlayState == 3);
}

// update() only queues a paint; the OnPaint handlers run later, from the event loop, as entries of
// their own. Panel 2 has its buttons refreshed as well, which cannot loop because RefreshPanel2
// never asks for a repaint. Other panel numbers do nothing.
void TDrillPanels::RepaintPanel(int panel) {
  if (panel == 1) {
    for (vcl::TPaintBox* box : {w_->PbEnglish_1, w_->PbChinese_1})
      if (box) box->update();
  } else if (panel == 2 && w_->PbSentenDisp_2) {
    w_->PbSentenDisp_2->update();
    RefreshPanel2();
  }
}

}  // namespace bookpane
