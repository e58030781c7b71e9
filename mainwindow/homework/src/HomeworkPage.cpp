// The homework panel's question page and the bars around it: the strip of the set's
// questions with their marks, the title with the question's instruction, the page
// itself (an exercise page, or a lesson passage to read along, recite or write down)
// with its clicks, the composer's kind and points bar and the marker's score and
// remark. The page is the study modes' own page view bound to the homework's boxes.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "book/BokInfos.h"
#include "book/ExercisePage.h"
#include "book/HomeworkSheet.h"
#include "book/LessonData.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/OperationRecord.h"
#include "book/PageGeometry.h"
#include "book/PagePanes.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "foundation/AppGlobals.h"
#include "foundation/NamedControl.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/HomeworkPanel.h"
#include "HomeworkViews.h"
#include "study/HomeworkForms.h"
#include "foundation/StretchedPicture.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "transport/AudioSettings.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {


namespace {

constexpr int32_t kMark = 3, kView = 4;
constexpr vcl::TColor kAnswerMemoColor = 0xF7EBE3;
constexpr int kStripHeight = 70;     // the strip's ground picture is as high
constexpr int kStripButtons = 250;   // the strip's right end holds the set's buttons
constexpr int kTitleTop = kStripHeight, kTitleHeight = 24;
constexpr int kButtonRowTop = kTitleTop + kTitleHeight + 2;
constexpr int kPageTop = kButtonRowTop + 38;
constexpr int kBarWidth = 12;
constexpr int kBottomBand = 110;     // the kind and points bar, the composer's and marker's tools

bool MarkingOrViewing(int32_t act) { return act == kMark || act == kView; }

void LoadPicture(vcl::TImage* image, const char* name) {
  vcl::TPicture picture;
  if (LoadSkinPicture(picture, name)) image->SetPicture(picture);
}

using vcl::ClearedCanvas;

// A memo that shows as part of the page: no border of its own.
void Flatten(QPlainTextEdit* memo) { memo->setFrameStyle(QFrame::NoFrame); }

}  // namespace

THomeworkPanel::~THomeworkPanel() = default;

THomeworkPanel::THomeworkViews& THomeworkPanel::HomeworkViews() {
  if (!homeworkViews_) homeworkViews_ = std::make_unique<THomeworkViews>(*this);
  return *homeworkViews_;
}

void THomeworkPanel::InitHomeworkPage() {
  const int width = Panel_HomeWork->width();
  PaintBox_Homework_T = MakeNamedControl<vcl::TPaintBox>(Panel_HomeWork, "PaintBox_Homework_T", 0, 0, width, kStripHeight);
  PaintBox_Homework_T->lower();
  struct TPictureSlot {
    vcl::TImage** image;
    const char* name;
    const char* file;
  };
  for (const TPictureSlot& p : {TPictureSlot{&Image_HomeWork_Top, "Image_HomeWork_Top", "homework/top.png"},
                                {&Image_Homework_Select, "Image_Homework_Select", "homework/select.png"},
                                {&Image_Homework_1, "Image_Homework_1", "homework/mark1.png"},
                                {&Image_Homework_1a, "Image_Homework_1a", "homework/mark1a.png"},
                                {&Image_Homework_3, "Image_Homework_3", "homework/mark3.png"},
                                {&Image_Homework_3a, "Image_Homework_3a", "homework/mark3a.png"}}) {
    *p.image = MakeNamedControl<vcl::TImage>(Panel_HomeWork, p.name, 0, 0, 1, 1);
    (*p.image)->hide();
    LoadPicture(*p.image, p.file);
  }

  // The page scrolls sideways inside its viewport: the inner panel keeps to the
  // viewport's right edge and grows by the scroll position.
  Panel_HomeWork_ = MakeNamedControl<QWidget>(Panel_HomeWork, "Panel_HomeWork_", 0, kPageTop, width - kBarWidth, 100);
  Panel_HomeWork__ = MakeNamedControl<QWidget>(Panel_HomeWork_, "Panel_HomeWork__", 0, 0, width - kBarWidth, 100);
  PaintBox_Homework->setParent(Panel_HomeWork__);
  PaintBox_Homework->setGeometry(0, 0, width - kBarWidth, 100);
  Memo_HomeWork->setParent(Panel_HomeWork__);
  Edit_Homework = MakeNamedControl<QLineEdit>(Panel_HomeWork__, "Edit_Homework", 0, 0, 10, 10);
  Edit_Homework->hide();
  VekScrollbar_HomeWork = MakeNamedControl<TVekScrollbar>(Panel_HomeWork, "VekScrollbar_HomeWork", width - kBarWidth, kPageTop,
                                              kBarWidth, 100);
  VekScrollbar_HomeWork->SetKind(sbVertical);
  LoadVekScrollbarParts(*VekScrollbar_HomeWork, "vscroll");
  VekScrollbar_HomeWork->hide();
  VekScrollbar_Homework_ = MakeNamedControl<TVekScrollbar>(Panel_HomeWork, "VekScrollbar_Homework_", 0, kPageTop + 100,
                                               width - kBarWidth, kBarWidth);
  VekScrollbar_Homework_->SetKind(sbHorizontal);
  LoadVekScrollbarParts(*VekScrollbar_Homework_, "hscroll");
  VekScrollbar_Homework_->hide();

  Panel_Homework_Edit = MakeNamedControl<QWidget>(Panel_HomeWork, "Panel_Homework_Edit", 0, 0, 280, 62);
  PaintBox_Homework_Edit = MakeNamedControl<vcl::TPaintBox>(Panel_Homework_Edit, "PaintBox_Homework_Edit", 0, 0, 280, 62);
  Edit_Max_Score->setParent(Panel_Homework_Edit);
  CheckBox_Homework_AutoScore->setParent(Panel_Homework_Edit);
  CheckBox_Homework_AutoScore->resize(130, 22);
  PaintBox_Remark = MakeNamedControl<vcl::TPaintBox>(Panel_Remark, "PaintBox_Remark", 0, 0, Panel_Remark->width(),
                                         Panel_Remark->height());
  PaintBox_Remark->lower();
  // The bars lie on the panel's own white.
  for (vcl::TPaintBox* box : {PaintBox_Homework_Edit, PaintBox_Remark, PaintBox_Homework_Top, PaintBox_Homework})
    box->Color = vcl::clWhite;

  PaintBox_Homework->OnPaint = [this](QObject*) { PaintBox_HomeworkPaint(); };
  PaintBox_Homework->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    PaintBox_HomeworkMouseDown(button, x, y);
  };
  PaintBox_Homework->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    PaintBox_HomeworkMouseMove(x, y);
  };
  PaintBox_Homework_T->OnPaint = [this](QObject*) { PaintBox_Homework_TPaint(); };
  PaintBox_Homework_Edit->OnPaint = [this](QObject*) { PaintBox_Homework_EditPaint(); };
  PaintBox_Remark->OnPaint = [this](QObject*) { PaintBox_RemarkPaint(); };
  VekScrollbar_HomeWork->OnChange = [this](QObject*) { PaintBox_Homework->update(); };
  VekScrollbar_Homework_->OnChange = [this](QObject*) { VekScrollbar_Homework_Change(); };
  LayoutHomeworkPanel();
}

void THomeworkPanel::LayoutHomeworkPanel() {
  // The study area's right column of mode tabs stands over the panel's right end.
  const int column = window_.RightColumnLeft() - Panel_HomeWork->x();
  const int width = column > 0 ? std::min(Panel_HomeWork->width(), column) : Panel_HomeWork->width();
  const int height = Panel_HomeWork->height();
  const int pageHeight = std::max(height - kPageTop - kBarWidth - kBottomBand, 40);
  PaintBox_Homework_T->setGeometry(0, 0, width, kStripHeight);
  PaintBox_Homework_Top->setGeometry(0, kTitleTop, width, kTitleHeight);
  // The set's buttons stand in the strip's right end, two by two.
  const int right = width - kStripButtons + 10;
  Button_Preview_Homework->setGeometry(right, 4, 112, 30);
  Button_Conform_Homework->setGeometry(right + 117, 4, 112, 30);
  Button_HandUp_Homework->setGeometry(right, 37, 112, 30);
  Button_Cancel_Homework->setGeometry(right + 117, 37, 112, 30);
  for (TVekButton* b : {Button_Homework_Start, Button_Homework_Play, Button_Homework_Stop})
    b->move(b->x(), kButtonRowTop + 1);
  for (TVekButton* b : {Button_Homework_Pre, Button_Homework_Next}) b->move(b->x(), kButtonRowTop + 2);
  Panel_Player_Web->move(Panel_Player_Web->x(), kButtonRowTop);
  Panel_HomeWork_->setGeometry(0, kPageTop, width - kBarWidth, pageHeight);
  Panel_HomeWork__->resize(Panel_HomeWork__->width(), pageHeight);
  PaintBox_Homework->resize(PaintBox_Homework->width(), pageHeight);
  // The skinned bars size themselves by their track pictures.
  VekScrollbar_HomeWork->move(width - kBarWidth, kPageTop);
  window_.SetScrollHeight(*VekScrollbar_HomeWork, pageHeight);
  VekScrollbar_Homework_->move(0, kPageTop + pageHeight);
  window_.SetScrollWidth(*VekScrollbar_Homework_, width - kBarWidth);
  const int bottom = kPageTop + pageHeight + kBarWidth + 2;
  Panel_Homework_Edit->move(0, bottom);
  Button_MoveUp->move(10, bottom + 64);
  Button_MoveDown->move(75, bottom + 64);
  Button_Delete->move(140, bottom + 64);
  // The marker's area shares the band with the kind bar, whose points tools are the
  // composer's only.
  Panel_Remark->setGeometry(std::max(width - 415, 200), bottom, 410, height - bottom - 2);
  PaintBox_Remark->setGeometry(Panel_Remark->rect());
  VekScrollbar_Homework_Change();
}

// ---- binding the page ----

void THomeworkPanel::AttachHomeworkPage() {
  THomeworkViews& views = HomeworkViews();
  AttachPageView(&views.Page, &views.Bar, &views.Edit, &views.Memo);
}

void THomeworkPanel::ShowHomeworkPage(const THomeworkQuestion& Question) {
  TStudyState& s = StudyState();
  THomeworkViews& views = HomeworkViews();
  LayoutHomeworkPanel();
  const int viewport = Panel_HomeWork_->width();
  if (Question.Kind == 1 || Question.Kind == 2) {
    // A recording or an exercise: the lesson page cut to the item, as the page lessons show it.
    ShowHomeworkSection(Question.ItemNumber);
    Flatten(Memo_HomeWork);
    SetPageZoom(s.PageZoom);
    PaintBox_Homework->resize(std::max(viewport, ZoomedPageWidth(s.PageZoom)), PaintBox_Homework->height());
    AttachHomeworkPage();
    s.StudyMode = 12;
  } else {
    // A passage: the section its item shows, laid out as the whole-text modes lay it out.
    ShowLessonSection(0);
    ShowLessonSection(OperationOf(Question.ItemNumber).Target());
    PaintBox_Homework->Font.Name = "Times New Roman";
    PaintBox_Homework->Font.Height = s.TextFontHeight;
    SetPageZoom(s.PageZoom);
    window_.ResetStudyPanels();
    const bool wholeText = Question.Kind == 4 || Question.Kind == 8;
    s.StudyMode = static_cast<uint8_t>(Question.Kind == 4 ? 7 : Question.Kind == 8 ? 8 : 13);
    views.Bar.SetPosition(0);
    if (wholeText) {
      window_.PrepareModeEntry();
      Flatten(Memo_HomeWork);
      window_.RefreshModeButtons(s.StudyMode);
      ArrangeTextPanes(views.Page, views.Page, views.Bar);
      UpdateTextScrollbar(s.ShowLayers[1] ? 2 : 1);
    } else {
      // Written answers cover the page with their sheet: it needs no text.
      PaintBox_Homework->setGeometry(0, 0, viewport, PaintBox_Homework->height());
    }
    PaintBox_Homework->show();
  }
  // A page wider than its viewport scrolls sideways; a new width starts from its left.
  const int range = std::max(PaintBox_Homework->width() - viewport, 0);
  if (VekScrollbar_Homework_->Max() != range) {
    VekScrollbar_Homework_->SetMax(range);
    VekScrollbar_Homework_->SetPosition(0);
  }
  VekScrollbar_Homework_->setVisible(range > 0);
  VekScrollbar_Homework_Change();
}

void THomeworkPanel::VekScrollbar_Homework_Change() {
  const int width = Panel_HomeWork_->width() + VekScrollbar_Homework_->Position();
  Panel_HomeWork__->setGeometry(Panel_HomeWork_->width() - width, 0, width, Panel_HomeWork__->height());
}

// ---- the page ----

void THomeworkPanel::PaintBox_HomeworkPaint() {
  const THomeworkQuestion* q = ValidHomeworkQuestion();
  if (!q) return;
  const TStudyState& s = StudyState();
  switch (q->Kind) {
    case 1:
    case 2:
      if (q->Kind == 1) {
        Memo_HomeWork->hide();
        Edit_Homework->hide();
      }
      HomeworkState().HomeworkAnswerMemo = nullptr;
      // The lesson page's own handlers bind the page view to it; the question's page
      // is drawn on the homework box all the same.
      if (PageViewState().PageControls.PageBox != &HomeworkViews().Page) AttachHomeworkPage();
      RefreshExercisePage();
      return;
    case 4:
    case 8: {
      Memo_HomeWork->hide();
      Edit_Homework->hide();
      HomeworkState().HomeworkAnswerMemo = nullptr;
      ClearedCanvas(*PaintBox_Homework);
      const int layer = s.ShowLayers[1] ? 2 : 1;
      if (q->Kind == 4) PaintTextLayer(layer);
      else PaintHomeworkLayer(layer);
      return;
    }
    case 16:
    case 32: {
      // The learner writes on a sheet laid over the page, no wider than the panel leaves.
      Memo_HomeWork->setGeometry(PaintBox_Homework->x(), PaintBox_Homework->y(), 
                                 std::min(PaintBox_Homework->width(), Panel_HomeWork->width() - 50),
                                 PaintBox_Homework->height());
      QPalette palette = Memo_HomeWork->palette();
      palette.setColor(QPalette::Base, vcl::ToQColor(kAnswerMemoColor));
      Memo_HomeWork->setPalette(palette);
      QFont font = Memo_HomeWork->font();
      font.setPointSize(12);
      Memo_HomeWork->setFont(font);
      Memo_HomeWork->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      Memo_HomeWork->show();
      Memo_HomeWork->raise();
      Edit_Homework->hide();
      HomeworkState().HomeworkAnswerMemo = answerMemo_.get();
      VekScrollbar_HomeWork->hide();
      VekScrollbar_Homework_->hide();
      VekScrollbar_Homework_->SetPosition(0);
      return;
    }
    default: return;
  }
}

// The homework page is the page view's while a question shows; closing the recording
// panel binds the lesson page, so the homework page is bound again after it.
void THomeworkPanel::PaintBox_HomeworkMouseDown(Qt::MouseButton Button, int X, int Y) {
  const THomeworkQuestion* q = ValidHomeworkQuestion();
  if (!q) return;
  TStudyState& s = StudyState();
  auto closeRecordPanel = [this] {
    window_.CloseRecordPanel();
    AttachHomeworkPage();
  };
  if (Button == Qt::RightButton) {
    if (CancelPageDrag()) PaintBox_Homework->update();
    return;
  }
  if (q->Kind == 1 || q->Kind == 2) {
    if (Button != Qt::LeftButton) return;
    switch (HandlePageClick(X, Y)) {
      case kPageClickPlayRange:
        closeRecordPanel();
        window_.PlayClickedPageRange(PaintBox_Homework);
        window_.LogPageStep();
        break;
      case kPageClickStopPlaying:
        window_.PlayTimer(14).SetEnabled(false);
        StopAllPlayback();
        PaintBox_Homework->update();
        closeRecordPanel();
        window_.LogPageStep();
        break;
      default: break;
    }
    return;
  }
  if (q->Kind != 4 && q->Kind != 8) return;
  if (s.PlayingFlag || Button != Qt::LeftButton) return;
  const int mode = q->Kind == 4 ? 7 : 8;
  if (!window_.PickWholeTextSentence(X, Y, mode)) return;
  // A marker or a viewer hears the passage but never records over the learner's answer.
  const bool answering = !MarkingOrViewing(window_.HomeworkAct());
  if (!answering) {
    s.PlayingFlag = false;
    SetPlayState(10);
  }
  if (q->Kind == 4) {
    PlayWavRange(s.CurSentencePos, s.NextBoundaryPos);
    ScrollToCurrentSentence();
    window_.PlayTimer(7).SetEnabled(true);
  } else {
    if (answering) window_.RecordWholeTextSentence(mode);
    ScrollToCurrentSentence();
  }
  window_.RefreshModeButtons(mode);
  PaintBox_Homework->update();
  ScrollToCurrentSentence();
}

void THomeworkPanel::PaintBox_HomeworkMouseMove(int X, int Y) {
  if (ValidHomeworkQuestion()) HandlePageMouseMove(X, Y);
}

// ---- the bars ----

void THomeworkPanel::PaintBox_Homework_TopPaint() {
  vcl::TCanvas& canvas = ClearedCanvas(*PaintBox_Homework_Top);
  const THomeworkQuestion* q = ValidHomeworkQuestion();
  if (!q) return;
  // The row stays put while the page scrolls sideways under it.
  Button_Homework_Start->move(10, Button_Homework_Start->y());
  Button_Homework_Play->move(Button_Homework_Start->x() + Button_Homework_Start->width() + 5,
                             Button_Homework_Play->y());
  Button_Homework_Stop->move(Button_Homework_Play->x() + Button_Homework_Play->width() + 5,
                             Button_Homework_Stop->y());
  const int stopRight = Button_Homework_Stop->x() + Button_Homework_Stop->width();
  // The learner's recorded answer plays in the room the row leaves between stop and
  // the question buttons.
  Panel_Player_Web->move(stopRight + 10, Panel_Player_Web->y());
  Button_Homework_Pre->move(stopRight + 200, Button_Homework_Pre->y());
  Button_Homework_Next->move(Button_Homework_Pre->x() + Button_Homework_Pre->width() + 5,
                             Button_Homework_Next->y());
  canvas.Font.Height = -14;
  canvas.TextOut(1, 1, HomeworkInstruction(q->Kind));
  HomeworkPoints = HomeworkPointsTotal();
  canvas.TextOut(300, 1,
                 rtl::Gbk("第") + std::to_string(HomeworkState().CurrentHomeworkQuestion) + rtl::Gbk("题     共") +
                     std::to_string(HomeworkState().HomeworkQuestions.size()) + rtl::Gbk("题"));
}

void THomeworkPanel::PaintBox_Homework_TPaint() {
  vcl::TCanvas& canvas = PaintBox_Homework_T->Canvas();
  PaintStretchedPicture(canvas, *PaintBox_Homework_T, Image_HomeWork_Top->Picture(), 100, 100, false);
  const int32_t count = static_cast<int32_t>(HomeworkState().HomeworkQuestions.size());
  const int cell = Image_Homework_Select->Picture().Width();
  if (window_.HomeworkAct() <= 0 || count == 0 || cell <= 0) return;
  const int32_t cells = (PaintBox_Homework_T->width() - kStripButtons) / cell;
  if (count < cells + HomeworkStripScroll || HomeworkStripScroll < 0) HomeworkStripScroll = 0;
  const int32_t shown = HomeworkState().CurrentHomeworkQuestion;
  if (shown - HomeworkStripScroll >= 1 && shown - HomeworkStripScroll <= cells)
    canvas.Draw(cell * (shown - HomeworkStripScroll), 9, Image_Homework_Select->Picture());
  canvas.Brush.Style = vcl::bsClear;
  canvas.Font.Color = vcl::clBlack;
  canvas.Font.Style = vcl::fsBold;
  canvas.Font.SetSize(12);
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t c = i - HomeworkStripScroll;
    if (c < 1 || c > cells) continue;
    const bool current = i == shown;
    if (MarkingOrViewing(window_.HomeworkAct())) {
      const int32_t state = HomeworkState().HomeworkQuestions[static_cast<size_t>(i - 1)].State;
      const vcl::TImage* mark = state == 1   ? (current ? Image_Homework_1a : Image_Homework_1)
                                : state == 2 ? (current ? Image_Homework_3a : Image_Homework_3)
                                             : nullptr;
      if (mark) canvas.Draw(c * cell + 21, current ? 13 : 12, mark->Picture());
    }
    const std::string number = std::to_string(i);
    canvas.TextOut(cell * c - canvas.TextWidth(number) / 2 + 35, 49 - canvas.TextHeight(number) / 2 + (current ? 1 : 0),
                   number);
  }
}

void THomeworkPanel::ShowComposerTools() {
  const bool composing = window_.HomeworkComposing() && HomeworkState().CurrentHomeworkQuestion > 0 && window_.HomeworkAct() == 1;
  for (QWidget* w : {static_cast<QWidget*>(Button_Delete), static_cast<QWidget*>(Button_MoveDown),
                     static_cast<QWidget*>(Button_MoveUp), static_cast<QWidget*>(Edit_Max_Score),
                     static_cast<QWidget*>(CheckBox_Homework_AutoScore)})
    w->setVisible(composing);
  Edit_Max_Score->setReadOnly(CheckBox_Homework_AutoScore->isChecked());
}

void THomeworkPanel::PaintBox_Homework_EditPaint() {
  vcl::TCanvas& canvas = ClearedCanvas(*PaintBox_Homework_Edit);
  const THomeworkQuestion* q = ValidHomeworkQuestion();
  if (!q) return;
  canvas.Font.Name = "SimSun";
  canvas.Font.SetSize(16);
  canvas.Font.Style = vcl::fsBold;
  canvas.TextOut(5, 10, HomeworkKindName(q->Kind));
  Edit_Max_Score->move(140, 1);
  ShowComposerTools();
  canvas.Font.SetSize(12);
  canvas.Font.Style = 0;
  canvas.TextOut(180, 3, rtl::Gbk("分"));
  CheckBox_Homework_AutoScore->move(140, 33);
}

void THomeworkPanel::PaintBox_RemarkPaint() {
  vcl::TCanvas& canvas = ClearedCanvas(*PaintBox_Remark);
  const THomeworkQuestion* q = ValidHomeworkQuestion();
  if (!q) return;
  canvas.Font.SetSize(12);
  canvas.Font.Style = vcl::fsBold;
  canvas.TextOut(5, 5, rtl::Gbk("得分:"));
  canvas.TextOut(5, 30, rtl::Gbk("评语:"));
  Edit_Remark->move(50, 5);
  Memo_Remark->setGeometry(5, 50, 400, PaintBox_Remark->height() - 60);
  if (window_.HomeworkAct() == kMark)
    canvas.TextOut(150, 5, rtl::Gbk("最高 ") + std::to_string(q->Points) + rtl::Gbk(" 分"));
}

}  // namespace vizu
