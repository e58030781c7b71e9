// The main window: the study page's one operation bar. Each button forwards to the
// handler of the study mode shown, so the bar looks and works alike in every mode;
// the configuration pop-up, the page scroll layout, the word drill's option
// selectors and the page lesson's operation pane are here too.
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
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/Form1.h"
#include "mainwindow/ScoreOverlay.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/StudyCharts.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/UploadPanel.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"
#include "foundation/WidgetWatch.h"

namespace vizu {

namespace {

// A pane's inner panel keeps to its outer panel's right edge: its width alone centres
// the content or scrolls it sideways.
void SetInnerWidth(QWidget* inner, int width) {
  const int outer = inner->parentWidget() ? inner->parentWidget()->width() : width;
  inner->setGeometry(outer - width, 0, width, inner->height());
}

constexpr vcl::TColor kPopupFrame = 0xEEAC00;  // RGB(0, 172, 238)

void Run(const std::function<void()>& handler) {
  if (handler) handler();
}

QPoint CursorIn(QWidget* w) { return w->mapFromGlobal(QCursor::pos()); }
bool CursorInside(QWidget* w) { return w && w->isVisible() && w->rect().contains(CursorIn(w)); }

// Paints a panel's background and the border lines on the given edges, under its children.
class TPanelFace : public QObject {
 public:
  TPanelFace(QWidget* panel, QColor fill, QColor border, Qt::Edges edges)
      : QObject(panel), fill_(fill), border_(border), edges_(edges) {
    panel->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    auto* panel = static_cast<QWidget*>(watched);
    QPainter p(panel);
    const QRect r = panel->rect();
    p.fillRect(r, fill_);
    p.setPen(border_);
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

void TForm1::InitOpPanel() {
  BindModeButtons();
  auto bind = [](TVekImageButton* b, std::function<void()> f) {
    b->OnClick = [f = std::move(f)](QObject*) { f(); };
  };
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

  // The configuration pop-up over the bar's right half: the recording options in a
  // row, the speed and noise sliders under them.
  Panel_Operation_Config = new QWidget(Panel_Operation);
  Panel_Operation_Config->setObjectName(QStringLiteral("Panel_Operation_Config"));
  Panel_Operation_Config->setGeometry(0, 0, 244, 112);
  Panel_Operation_Config->hide();
  VekPaintBox_Operation_Config = new vcl::TPaintBox(Panel_Operation_Config);
  VekPaintBox_Operation_Config->setObjectName(QStringLiteral("VekPaintBox_Operation_Config"));
  VekPaintBox_Operation_Config->setGeometry(Panel_Operation_Config->rect());
  VekPaintBox_Operation_Config->OnPaint = [this](QObject*) { VekPaintBox_Operation_ConfigPaint(); };
  VekPaintBox_Operation_Config->OnMouseLeave = [this](QObject*) { HideConfigPopupUnlessInside(); };
  struct TPopupButton {
    TVekImageButton** button;
    const char* name;
    const char* faces;
    void (TForm1::*handler)();
  };
  int left = 12;
  for (const TPopupButton& p :
       {TPopupButton{&VekImageButton_Upload, "VekImageButton_Upload", "record", &TForm1::VekImageButton_UploadClick},
        {&VekImageButton_Leading, nullptr, nullptr, nullptr},
        {&VekImageButton_Auto_Follow, nullptr, nullptr, nullptr},
        {&VekImageButton_SelectNoise, "VekImageButton_SelectNoise", "dict", &TForm1::VekImageButton_SelectNoiseClick},
        {&VekImageButton_RecordConfig, "VekImageButton_RecordConfig", "settings",
         &TForm1::VekImageButton_RecordConfigClick}}) {
    // The leading voice and auto-follow buttons come from the bar with their handlers.
    TVekImageButton* b = *p.button;
    if (b) {
      b->setParent(Panel_Operation_Config);
    } else {
      b = new TVekImageButton(Panel_Operation_Config);
      b->setObjectName(QString::fromLatin1(p.name));
      LoadVekImageButtonFaces(*b, p.faces);
      b->OnClick = [this, h = p.handler](QObject*) { (this->*h)(); };
      *p.button = b;
    }
    b->setGeometry(left, 14, 32, 32);
    b->OnMouseLeave = [this](QObject*) { HideConfigPopupUnlessInside(); };
    left += 44;
  }
  for (auto [bar, top] : {std::pair{Charts().VekScrollbar_Speed_, 62}, std::pair{Charts().VekScrollbar_Noise_1, 86}}) {
    bar->setParent(Panel_Operation_Config);
    bar->setGeometry(22, top, 200, 12);
    bar->show();
  }
  VekImageButton_Config->OnMouseEnter = [this](QObject*) {
    if (VekImageButton_Config->Enabled()) ShowConfigPopup();
  };
  for (QObject* child : Panel_Operation_Bottom->children())
    if (auto* b = dynamic_cast<TVekImageButton*>(child))
      b->OnMouseLeave = [this](QObject*) { HideConfigPopupUnlessInside(); };

  // The mode pop-ups open beside the right column over the tab that opened them; the
  // tab's disabled copy inside each one lies where the tab is, so the pop-up seems to
  // unfold from it.
  auto moveTo = [](QWidget* w, QWidget* parent) {
    const bool shown = !w->isHidden();
    w->setParent(parent);
    w->setVisible(shown);
  };
  for (QWidget* popup : {Panel_Operation_Right_1, Panel_Operation_Right_2}) moveTo(popup, Panel_Operation);
  for (TVekImageButton* tab : ColumnTabs()) moveTo(tab, Panel_Operation_Right);
  // The captioned tabs keep their states and handlers for the menus, out of sight: the
  // picture tabs are what the page shows, and the pop-ups hold nothing else.
  auto* captionedTabs = new QWidget(Panel_Operation);
  captionedTabs->setObjectName(QStringLiteral("Panel_Operation_CaptionedTabs"));
  captionedTabs->hide();
  for (QObject* child : Panel_Operation_Right_1->children() + Panel_Operation_Right_2->children())
    if (auto* b = dynamic_cast<TVekButton*>(child)) moveTo(b, captionedTabs);
  for (int k = 1; k <= 11; ++k) LoadVekImageButtonFaces(*Lesson().VekImageButton_T[k], "tab_" + std::to_string(k));
  for (auto [tab, faces] : {std::pair{Lesson().VekImageButton_T_1, "tab_read"}, {Lesson().VekImageButton_T_1_, "tab_read"},
                            {Lesson().VekImageButton_T_2, "tab_drill"}, {Lesson().VekImageButton_T_2_, "tab_drill"}})
    LoadVekImageButtonFaces(*tab, faces);
  // Each pop-up lines its tabs up left of the copy of the group tab, one pitch apart.
  constexpr int kPopupPitch = 75, kPopupTop = 8;
  int popupLeft = 20;
  for (TVekImageButton* tab : {Lesson().VekImageButton_T[2], Lesson().VekImageButton_T[7], Lesson().VekImageButton_T[8], Lesson().VekImageButton_T_1_}) {
    moveTo(tab, Panel_Operation_Right_1);
    tab->move(popupLeft, kPopupTop);
    popupLeft += kPopupPitch;
  }
  popupLeft = 20;
  for (TVekImageButton* tab :
       {Lesson().VekImageButton_T[5], Lesson().VekImageButton_T[4], Lesson().VekImageButton_T[3], Lesson().VekImageButton_T[10], Lesson().VekImageButton_T_2_}) {
    tab->move(popupLeft, kPopupTop);
    popupLeft += kPopupPitch;
  }
  for (TVekImageButton* copy : {Lesson().VekImageButton_T_1_, Lesson().VekImageButton_T_2_}) {
    copy->setEnabled(false);
    copy->show();
  }
  // The study panels are the page's content, in the page under its bar, column and pop-ups.
  for (QWidget* panel : {Panel_1, Panel_2, Panel_3, Panel_4, Panel_5, Panel_6, Panel_7, Panel_8, Panel_9, Panel_10,
                         Panel_Word}) {
    moveTo(panel, Panel_Operation);
    panel->move(0, 0);
  }
  // The lesson's score lines stand in the bar's free left end: its progress after its
  // caption, the average recording score under them.
  for (QLabel* score : {Label_CurScore_, LblScore_Record_, LblScore_CurBok_}) moveTo(score, Panel_Operation_Bottom);
  Label_CurScore_->setGeometry(12, 12, 66, 16);
  LblScore_CurBok_->setGeometry(78, 12, 64, 16);
  LblScore_Record_->setGeometry(12, 32, 130, 16);
  // The page is opaque: nothing of the pages below shows through between its panes.
  Panel_Operation->setAutoFillBackground(true);
  const QColor band(247, 248, 250), rule(226, 230, 234);
  new TPanelFace(Panel_Operation_Bottom, band, rule, Qt::TopEdge);
  new TPanelFace(Panel_Operation_Right, band, rule, Qt::LeftEdge);
  for (QWidget* popup : {Panel_Operation_Right_1, Panel_Operation_Right_2})
    new TPanelFace(popup, Qt::white, rule, Qt::TopEdge | Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);

  for (int group : {1, 2}) {
    TVekImageButton* tab = group == 1 ? Lesson().VekImageButton_T_1 : Lesson().VekImageButton_T_2;
    QWidget* popup = group == 1 ? Panel_Operation_Right_1 : Panel_Operation_Right_2;
    tab->OnMouseEnter = [this, group](QObject*) { ShowModePopup(group); };
    tab->OnMouseLeave = [this, group](QObject*) { HideModePopupUnlessInside(group); };
    for (QObject* child : popup->children())
      if (auto* b = dynamic_cast<vcl::TGraphicControl*>(child))
        b->OnMouseLeave = [this, group](QObject*) { HideModePopupUnlessInside(group); };
    new TWidgetWatch(popup, [this, group] { HideModePopupUnlessInside(group); }, {QEvent::Leave});
  }

  // The page's scroll panels: the vertical one holds the page scroll bar.
  const QRect bar = VekScrollbar_Operation->geometry();
  Panel_Operation_Scroll = new QWidget(Panel_Operation);
  Panel_Operation_Scroll->setObjectName(QStringLiteral("Panel_Operation_Scroll"));
  Panel_Operation_Scroll->setGeometry(bar.left(), bar.top(), bar.width(), bar.height());
  VekScrollbar_Operation->setParent(Panel_Operation_Scroll);
  VekScrollbar_Operation->move(0, 0);
  VekScrollbar_Operation->show();
  Panel_Operation_Scroll_ = new QWidget(Panel_Operation);
  Panel_Operation_Scroll_->setObjectName(QStringLiteral("Panel_Operation_Scroll_"));
  Panel_Operation_Scroll_->setGeometry(0, Panel_Operation_Bottom->y() - 12, bar.left(), 12);
  Panel_Operation_Scroll_->hide();
  VekScrollbar_Operation_ = new TVekScrollbar(Panel_Operation_Scroll_);
  VekScrollbar_Operation_->setObjectName(QStringLiteral("VekScrollbar_Operation_"));
  VekScrollbar_Operation_->SetKind(sbHorizontal);
  VekScrollbar_Operation_->setGeometry(0, 0, bar.left(), 12);
  VekScrollbar_Operation_->OnChange = [this](QObject*) {
    if (ScrollInner && ScrollPanel)
      SetInnerWidth(ScrollInner, ScrollPanel->width() + VekScrollbar_Operation_->Position());
  };

  PaintBox_Main_Op->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    PageLesson().PaintBox_Main_OpMouseDown(button, x, y);
  };
  PaintBox_Main_Op->OnPaint = [](QObject*) { RefreshExercisePage(); };
  PaintBox_Main_Op->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    PaintBox_Main_OpMouseMove(x, y);
  };
  VekPaintBox_Operation_BottomPaint();
}

// The modes built so far; a mode whose handlers come later keeps empty entries.
void TForm1::BindModeButtons() {
  auto m = [this](void (TForm1::*f)()) { return std::function<void()>([this, f] { (this->*f)(); }); };
  TReadingModes& reading = Reading();
  ModeButtons[1].Play = ModeButtons[1].Pause = [&reading] { reading.ImgPlay_1Click(); };
  ModeButtons[1].Stop = [&reading] { reading.ImgStop_1Click(); };
  for (int mode = 2; mode <= 8; ++mode) ModeButtons[mode].Pause = m(&TForm1::VekImageButton_StopClick);
  // The drills start from Play and go on from NextSent alike.
  TSentenceDrills& drills = Drills();
  ModeButtons[3].Play = ModeButtons[3].NextSent = [&drills] { drills.ImgStart_3Click(); };
  ModeButtons[4].Play = ModeButtons[4].NextSent = [&drills] { drills.ImgStart_4Click(); };
  ModeButtons[5].Play = ModeButtons[5].NextSent = [&drills] { drills.ImgStart_5Click(); };
  // Follow-reading tells Play (the sentence at the cursor) from NextSent (the one after).
  ModeButtons[2].Play = [&reading] { reading.ImgStart_2Click(nullptr); };
  ModeButtons[2].NextSent = [&reading] { reading.ImgStart_2Click(reading.Vek_Next_2); };
  ModeButtons[2].Stop = [&reading] { reading.ImgStop_2Click(); };
  ModeButtons[2].English = ModeButtons[2].Chinese = [&reading] { reading.ImgChinese_2Click(); };
  ModeButtons[2].Circle = [&reading] { reading.ImgCompare_2Click(); };
  for (int mode = 9; mode <= 11; ++mode) ModeButtons[mode].Pause = m(&TForm1::VekImageButton_StopClick);
  ModeButtons[11].Stop = [] { StopAllPlayback(); };
  ModeButtons[14] = ModeButtons[12];
}

void TForm1::VekImageButton_PlayClick() { Run(ModeButtons[StudyState().StudyMode].Play); }
void TForm1::VekImageButton_PauseClick() { Run(ModeButtons[StudyState().StudyMode].Pause); }
void TForm1::VekImageButton_StopClick() { Run(ModeButtons[StudyState().StudyMode].Stop); }
void TForm1::VekImageButton_EnglishClick() { Run(ModeButtons[StudyState().StudyMode].English); }
void TForm1::VekImageButton_ChineseClick() { Run(ModeButtons[StudyState().StudyMode].Chinese); }
void TForm1::VekImageButton_CircleClick() { Run(ModeButtons[StudyState().StudyMode].Circle); }
void TForm1::VekImageButton_NextSentClick() { Run(ModeButtons[StudyState().StudyMode].NextSent); }
void TForm1::VekImageButton_HandleClick() { Run(ModeButtons[StudyState().StudyMode].Handle); }

void TForm1::RefreshModeButtons(int mode) {
  switch (mode) {
    case 1: Reading().UpdateOpButtons1(); break;
    case 2: Reading().UpdateOpButtons2(); break;
    case 3: Drills().UpdateOpButtons3(); break;
    case 4: Drills().UpdateOpButtons4(); break;
    case 5: Drills().UpdateOpButtons5(); break;
    case 6: WholeText().UpdateOpButtons6(); break;
    case 7: WholeText().UpdateOpButtons7(); break;
    case 8: WholeText().UpdateOpButtons8(); break;
    case 12:
    case 14: UpdateOpButtonsList(); break;
    default: break;
  }
}

void TForm1::VekImageButton_RecordConfigClick() {
  HideSidePanels();
  Score().Vek_Set_TClick();
}

void TForm1::VekImageButton_SelectNoiseClick() {
  HideSidePanels();
  SetPlayState(10);
  StopAllPlayback();
  StopRecordingPlayback();
  StudyState().PlayingFlag = false;
  RefreshModeButtons(StudyState().StudyMode);
  ShowNoiseWindow();
}

void TForm1::VekImageButton_UploadClick() {
  HideSidePanels();
  for (rtl::TTimer* t : {&Reading().Timer1, &Reading().Timer2, &WholeText().Timer3, &Score().Timer4}) t->SetEnabled(false);
  TLessonPanels::StopPlayCycle();
  auto& s = StudyState();
  if (s.StudyMode >= 1 && s.StudyMode <= 8) RefreshModeButtons(s.StudyMode);
  if (ProgramState().LoginAccount.CpuId != GetCpuId()) {
    if (StudyState().DebugMode) rtl::Log("show_19");
    Account().ShowLoginPanel(true);
    return;
  }
  Uploads().ShowUploadPanel();
}

void TForm1::VekPaintBox_Operation_BottomPaint() {
  const int c = Panel_Operation_Bottom->width() / 2;
  auto place = [](std::initializer_list<TVekImageButton*> buttons, int left) {
    for (TVekImageButton* b : buttons) b->move(left, b->y());
  };
  place({VekImageButton_Play, VekImageButton_NextSent, VekImageButton_NextWord, VekImageButton_Pause}, c - 200);
  place({VekImageButton_Stop}, c - 120);
  place({VekImageButton_Chinese, VekImageButton_Chinese_Off, VekImageButton_English, VekImageButton_English_Off},
        c - 40);
  // The language buttons share one place, but the modes that show both columns show both
  // buttons: the English one then stands one place further left.
  if (!VekImageButton_Chinese->isHidden() || !VekImageButton_Chinese_Off->isHidden())
    place({VekImageButton_English, VekImageButton_English_Off}, c - 80);
  place({VekImageButton_Circle, VekImageButton_Circle_No, VekImageButton_Replay, VekImageButton_Handle}, c + 40);
  place({VekImageButton_Config}, c + 120);
}

void TForm1::ShowConfigPopup() {
  const int barTop = Panel_Operation_Bottom->y();
  Panel_Operation_Config->move(Panel_Operation_Bottom->width() / 2, barTop - Panel_Operation_Config->height());
  Panel_Operation_Config->show();
  Panel_Operation_Config->raise();
}

void TForm1::VekPaintBox_Operation_ConfigPaint() {
  vcl::TCanvas& c = VekPaintBox_Operation_Config->Canvas();
  const int w = VekPaintBox_Operation_Config->width(), h = VekPaintBox_Operation_Config->height();
  c.Brush.Style = vcl::bsSolid;
  c.Brush.Color = vcl::clWhite;
  c.FillRect(vcl::Rect(0, 0, w, h));
  c.Pen.Color = kPopupFrame;
  c.Pen.Width = 5;
  c.Brush.Style = vcl::bsClear;
  c.Rectangle(vcl::Rect(0, 0, w, h));
}

void TForm1::ShowModePopup(int group) {
  TVekImageButton* tab = group == 1 ? Lesson().VekImageButton_T_1 : Lesson().VekImageButton_T_2;
  TVekImageButton* copy = group == 1 ? Lesson().VekImageButton_T_1_ : Lesson().VekImageButton_T_2_;
  QWidget* popup = group == 1 ? Panel_Operation_Right_1 : Panel_Operation_Right_2;
  const QPoint at = tab->mapTo(popup->parentWidget(), QPoint(0, 0)) - copy->mapTo(popup, QPoint(0, 0));
  popup->move(at);
  popup->show();
  popup->raise();
}

std::array<TVekImageButton*, 6> TForm1::ColumnTabs() const {
  return {Lesson().VekImageButton_T[1], Lesson().VekImageButton_T_1, Lesson().VekImageButton_T_2, Lesson().VekImageButton_T[6], Lesson().VekImageButton_T[11],
          Lesson().VekImageButton_T[9]};
}

void TForm1::LayoutOperationFrame(int studyWidth) {
  Panel_Operation_Scroll->move(studyWidth, 0);
  Panel_Operation_Bottom->resize(Panel_Operation->width(), Panel_Operation_Bottom->height());
  VekPaintBox_Operation_BottomPaint();
  // The column's tabs close up over the ones a lesson does not offer.
  int top = 8;
  for (TVekImageButton* tab : ColumnTabs()) {
    tab->move((Panel_Operation_Right->width() - tab->width()) / 2, top);
    if (!tab->isHidden()) top += tab->height() + 6;
  }
  for (QWidget* w : {Panel_Operation_Scroll, Panel_Operation_Right, Panel_Operation_Bottom}) w->raise();
}

void TForm1::HideModePopupUnlessInside(int group) {
  QWidget* popup = group == 1 ? Panel_Operation_Right_1 : Panel_Operation_Right_2;
  if (!CursorInside(popup)) popup->hide();
}

void TForm1::HideConfigPopupUnlessInside() {
  if (CursorInside(Panel_Operation_Config) || CursorInside(Panel_Operation_Bottom)) return;
  Panel_Operation_Config->hide();
}

void TForm1::SetOperationScroll(int ContentWidth, QWidget* Panel, int Mode, bool NoScroll, QWidget* Box,
                                QWidget* Box2, QWidget* Extra, QWidget* Inner) {
  if (Mode != StudyState().StudyMode) return;
  const bool vertical = !NoScroll;
  const bool horizontal = !NoScroll && Panel && Panel->width() < ContentWidth;
  Panel_Operation_Scroll->setVisible(vertical);
  Panel_Operation_Scroll_->setVisible(horizontal);
  const int barWidth = VekScrollbar_Operation->width();
  if (vertical) Panel_Operation_Scroll->resize(barWidth, Panel_Operation_Scroll->height());
  const int right = Panel_Operation->width() - Panel_Operation_Right->width();
  Panel_Operation_Right->move(vertical ? right : right - barWidth, Panel_Operation_Right->y());
  ScrollBox = Box;
  ScrollBox2 = Box2;
  ScrollPanel = Panel;
  ScrollInner = Inner;
  if (horizontal) {
    const int range = ContentWidth - Panel->width();
    if (VekScrollbar_Operation_->Max() != range) {
      VekScrollbar_Operation_->SetMax(range);
      VekScrollbar_Operation_->SetPosition(0);
    }
    Panel_Operation_Scroll_->raise();
    VekScrollbar_Operation_->update();
    if (Inner) SetInnerWidth(Inner, VekScrollbar_Operation_->Position() + Panel->width());
  } else if (Inner && Panel) {
    SetInnerWidth(Inner, (ContentWidth + Panel->width()) / 2);
  }
  if (Extra) Extra->resize(ContentWidth + 120, Extra->height());
}

void TForm1::VekScrollbar_Operation_Change() {
  for (QWidget* box : {ScrollBox, ScrollBox2})
    if (box) box->update();
}

void TForm1::ClearItemSelections(int flag) { vizu::ClearItemSelections(flag); }

void TForm1::PaintBox_Main_OpMouseMove(int X, int Y) {
  HandlePageMouseMove(X, Y);
  const auto& op = OperationPanelState();
  PaintBox_Main_Op->setCursor(op.Cursor == TPageCursor::IBeam       ? Qt::IBeamCursor
                              : op.Cursor == TPageCursor::HandPoint ? Qt::PointingHandCursor
                                                                    : Qt::ArrowCursor);
  PaintBox_Main_Op->setToolTip(op.ShowHint ? QString::fromStdString(rtl::GbkToUtf8(op.Hint)) : QString());
}

// ---- reading options ----

namespace {

uint8_t* ReadingRingOf(TForm1& form, int mode) {
  auto& u = UserSettings();
  switch (mode) {
    case 2: return &u.ReadingRing2;
    case 6: return &u.ReadingRing6;
    case 7: return &u.ReadingRing7;
    case 8: return &u.ReadingRing8;
    case 12: return &form.OperationRing12;
    default: return nullptr;
  }
}

}  // namespace

void TForm1::Vek_Reading_RingClick(int mode) {
  uint8_t* flag = ReadingRingOf(*this, mode);
  if (!flag) return;
  *flag = *flag ? 0 : 1;
  RefreshModeButtons(mode);
}

}  // namespace vizu
