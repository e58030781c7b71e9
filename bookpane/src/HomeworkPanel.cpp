/*
 * Builds and drives the panel on which a homework set is composed, done, marked and sent.
 * DisplayHomework is the centre: it takes a question number, saves the lesson being left, opens
 * the question's lesson, has ShowQuestionPage lay out the page and restores the stored answer. The
 * handlers that move between, reorder or delete questions finish by calling it with the number to
 * show. Questions and answers live in the shared homework state, and the open lesson and playback
 * in the shared study state, so a handler stores the answer with LeaveQuestion before the current
 * number changes. Finished sets go out through PostToSet, and ResetSet returns the pane to the
 * book list.
 */
#include "HomeworkPanel.h"

#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <algorithm>
#include <initializer_list>

#include "Book.h"
#include "BookPage.h"
#include "HomeworkPanelWidgets.h"
#include "PageViewport.h"
#include "PaneChrome.h"
#include "PaneCommands.h"
#include "PaneControls.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ExercisePage.h"
#include "book/HomeworkSheet.h"
#include "book/LessonData.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/OperationRecord.h"
#include "book/PageGeometry.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/StudySteps.h"
#include "book/TextLayout.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiText.h"
#include "foundation/UrlOpener.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Services.h"
#include "rtl/Strings.h"
#include "study/HomeworkForms.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"

namespace bookpane {

namespace {

// The modes this code tests by name. PageMarkingMode can also give 4 and 5, which are compared as
// plain numbers, and 0 when no set is held.
constexpr int32_t kCompose = 1, kAnswer = 2, kMark = 3;

int32_t QuestionCount() { return static_cast<int32_t>(vizu::HomeworkState().HomeworkQuestions.size()); }

// Question numbers count from 1, so number 3 is entry 2, and 0, meaning no question, gives null
// like any number out of range. The pointer leads into the shared list and must not be kept across
// an erase or a rebuild of it.
vizu::THomeworkQuestion* Question(int32_t n) {
  if (n < 1 || n > QuestionCount()) return nullptr;
  return &vizu::HomeworkState().HomeworkQuestions[static_cast<size_t>(n - 1)];
}

// Anything but a plain Yes counts as no, so a box that is merely closed leaves things as they
// were.
bool AskYesNo(const char* utf8) {
  return rtl::Services().MessageBox(rtl::Gbk(utf8), "", rtl::mbYes | rtl::mbNo) == rtl::mrYes;
}

void Say(const char* utf8) { vizu::ChiShowMessage(rtl::Gbk(utf8)); }

// Only the width is fixed here. The buttons start at 0, 0 and get their places from the layout
// code later.
vizu::TVekButton* CaptionButton(QWidget* parent, const char* name, const char* caption, int width) {
  return bookpane::CaptionButton(parent, name, "button_white", caption, 0, 0, width);
}

}  // namespace

THomeworkPanel::THomeworkPanel(TBook& book, QWidget* parent)
    : book_(book), parent_(parent), w_(std::make_unique<TWidgets>()) {
  TWidgets& w = *w_;
  // Without a parent the panel gets a nominal 800 by 600, and Layout then returns at once, so that
  // size stays.
  w.Panel = MakeControl<QWidget>(parent, "Panel_HomeWork", 0, 0, parent ? parent->width() : 800,
                          parent ? parent->height() : 600);
  // A plain child QWidget paints no background of its own. Without the fill the pane's work panel
  // would show through wherever no box covers this one.
  w.Panel->setAutoFillBackground(true);
  QPalette white = w.Panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  w.Panel->setPalette(white);
  w.Panel->hide();
  QWidget* p = w.Panel;

  w.Strip = MakeControl<vcl::TPaintBox>(p, "PaintBox_Homework_T", 0, 0, 800, kStripHeight);
  w.Top = MakeControl<vcl::TPaintBox>(p, "PaintBox_Homework_Top", 0, kStripHeight, 800, kTitleHeight);
  // Naming std::pair in the first element is what lets the loop deduce its type; the bare braces
  // after it are converted to that same type.
  for (auto [picture, file] : {std::pair{&w.TopPicture, "homework/top.png"}, {&w.SelectPicture, "homework/select.png"},
                               {&w.Mark1, "homework/mark1.png"}, {&w.Mark1a, "homework/mark1a.png"},
                               {&w.Mark3, "homework/mark3.png"}, {&w.Mark3a, "homework/mark3a.png"}})
    vizu::LoadSkinPicture(*picture, file);
  // The strip's arrows are the faces of two buttons that are never shown themselves.
  w.LeftScroll = MakeControl<vizu::TVekButton>(p, "VekButton_LeftScroll", 0, 0, 1, 1);
  w.RightScroll = MakeControl<vizu::TVekButton>(p, "VekButton_RightScroll", 0, 0, 1, 1);
  vizu::LoadVekButtonFaces(*w.LeftScroll, "left");
  vizu::LoadVekButtonFaces(*w.RightScroll, "right");
  w.LeftScroll->hide();
  w.RightScroll->hide();

  w.Start = CaptionButton(p, "Button_Homework_Start", "开始", 60);
  w.Play = CaptionButton(p, "Button_Homework_Play", "播放", 60);
  w.Stop = CaptionButton(p, "Button_Homework_Stop", "停止", 60);
  w.Pre = CaptionButton(p, "Button_Homework_Pre", "上一题", 80);
  w.Next = CaptionButton(p, "Button_Homework_Next", "下一题", 80);
  w.Conform = CaptionButton(p, "Button_Conform_Homework", "完成", kSetButtonWidth);
  w.HandUp = CaptionButton(p, "Button_HandUp_Homework", "提交作业", kSetButtonWidth);
  w.Cancel = CaptionButton(p, "Button_Cancel_Homework", "关闭作业", kSetButtonWidth);
  w.MoreBook = CaptionButton(p, "Button_MoreBook_Homework", "更多图书", 112);
  w.Player = MakeControl<QWidget>(p, "Panel_Player_Web", 0, 0, 180, 34);
  w.Player->hide();

  // The page scrolls sideways in a viewport between the strips beside it; the page box
  // and its editors lie on the panel that carries the page at its width.
  w.Viewport = MakeControl<QWidget>(p, "Panel_HomeWork_", 0, kPageTop, 800, 100);
  w.Inner = MakeControl<QWidget>(w.Viewport, "Panel_HomeWork__", 0, 0, 800, 100);
  w.PagePanel = MakeControl<QWidget>(w.Inner, "Panel_HomeWork___", 0, 0, 800, 100);
  w.Page = MakeControl<vcl::TPaintBox>(w.PagePanel, "PaintBox_Homework", 0, 0, 800, 100);
  w.Page->Color = vcl::clWhite;
  w.Edit = MakeControl<QLineEdit>(w.PagePanel, "Edit_Homework", 0, 0, 10, 10);
  w.Edit->hide();
  w.Memo = MakeControl<QPlainTextEdit>(w.PagePanel, "Memo_HomeWork", 0, 0, 10, 10);
  w.Memo->hide();
  w.Bar = MakeControl<vizu::TVekScrollbar>(p, "VekScrollbar_HomeWork", 0, kPageTop, kBarWidth, 100);
  w.Bar->SetKind(vizu::sbVertical);
  vizu::LoadVekScrollbarParts(*w.Bar, "vscroll");
  w.Bar->hide();
  w.HBar = MakeControl<vizu::TVekScrollbar>(p, "VekScrollbar_Homework_", 0, kPageTop + 100, 800, kBarWidth);
  w.HBar->SetKind(vizu::sbHorizontal);
  vizu::LoadVekScrollbarParts(*w.HBar, "hscroll");
  w.HBar->hide();

  w.EditPanel = MakeControl<QWidget>(p, "Panel_Homework_Edit", 0, 0, 280, 62);
  w.EditLine = MakeControl<vcl::TPaintBox>(w.EditPanel, "PaintBox_Homework_Edit", 0, 0, 280, 62);
  w.Points = MakeControl<QLineEdit>(w.EditPanel, "Edit_Max_Score", 140, 1, 36, 22);
  w.AutoScore = MakeControl<QCheckBox>(w.EditPanel, "CheckBox_Homework_AutoScore", 140, 33, 130, 22);
  w.AutoScore->setText(vcl::ToQString(rtl::Gbk("自动分配分数")));
  w.MoveUp = CaptionButton(p, "Button_MoveUp", "上移", 60);
  w.MoveDown = CaptionButton(p, "Button_MoveDown", "下移", 60);
  w.Delete = CaptionButton(p, "Button_Delete", "删除", 60);
  w.RemarkPanel = MakeControl<QWidget>(p, "Panel_Remark", 0, 0, 410, 160);
  w.RemarkLine = MakeControl<vcl::TPaintBox>(w.RemarkPanel, "PaintBox_Remark", 0, 0, 410, 160);
  w.Score = MakeControl<QLineEdit>(w.RemarkPanel, "Edit_Remark", 50, 5, 60, 22);
  w.Remark = MakeControl<QPlainTextEdit>(w.RemarkPanel, "Memo_Remark", 5, 50, 400, 100);
  w.RemarkPanel->hide();
  for (vcl::TPaintBox* box : {w.Strip.data(), w.Top.data(), w.EditLine.data(), w.RemarkLine.data()})
    box->Color = vcl::clWhite;
  // The surfaces are made from the finished page, bar and editors, so this has to follow their
  // creation. The shared page view and homework sheet are later given pointers to them, which the
  // destructor takes back.
  w.Surfaces = std::make_unique<TWidgets::TSurfaces>(*w.Page, *w.Bar, *w.Edit, *w.Memo, *w.Remark, *w.Score, *w.Points);

  // Puts each bound click inside book_.Enter, as the paint and mouse handlers below do. Once
  // inside, handlers call one another directly, the way LeaveQuestion calls the Stop handler.
  auto bind = [this](vizu::TVekButton* b, void (THomeworkPanel::*handler)()) {
    b->OnClick = [this, handler](QObject*) { book_.Enter([&] { (this->*handler)(); }); };
  };
  bind(w.Start, &THomeworkPanel::Button_Homework_StartClick);
  bind(w.Play, &THomeworkPanel::Button_Homework_PlayClick);
  bind(w.Stop, &THomeworkPanel::Button_Homework_StopClick);
  bind(w.Pre, &THomeworkPanel::Button_Homework_PreClick);
  bind(w.Next, &THomeworkPanel::Button_Homework_NextClick);
  bind(w.Conform, &THomeworkPanel::Button_Conform_HomeworkClick);
  bind(w.HandUp, &THomeworkPanel::Button_HandUp_HomeworkClick);
  bind(w.Cancel, &THomeworkPanel::Button_Cancel_HomeworkClick);
  bind(w.MoreBook, &THomeworkPanel::Button_MoreBook_HomeworkClick);
  bind(w.MoveUp, &THomeworkPanel::Button_MoveUpClick);
  bind(w.MoveDown, &THomeworkPanel::Button_MoveDownClick);
  bind(w.Delete, &THomeworkPanel::Button_DeleteClick);
  // Qt emits clicked for the user's own click and not for setChecked, so code that ticks the box
  // does not redistribute the points by doing so.
  QObject::connect(w.AutoScore, &QCheckBox::clicked, this,
                   [this] { book_.Enter([&] { CheckBox_Homework_AutoScoreClick(); }); });

  w.Page->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_HomeworkPaint(); }); };
  w.Page->OnMouseDown = [this](QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    book_.Enter([&] { PaintBox_HomeworkMouseDown(button, x, y); });
  };
  w.Page->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    book_.Enter([&] { PaintBox_HomeworkMouseMove(x, y); });
  };
  w.Strip->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Homework_TPaint(); }); };
  w.Strip->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
    book_.Enter([&] { PaintBox_Homework_TMouseDown(x, y); });
  };
  w.Strip->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    book_.Enter([&] { PaintBox_Homework_TMouseMove(x, y); });
  };
  w.Top->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Homework_TopPaint(); }); };
  w.EditLine->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_Homework_EditPaint(); }); };
  w.RemarkLine->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_RemarkPaint(); }); };
  // A move of the vertical bar needs just a repaint of the page, while the sideways bar goes to
  // the sheet's Scroll, which shifts the page in its viewport.
  w.Bar->OnChange = [this](QObject*) {
    if (w_->Page) w_->Page->update();
  };
  w.HBar->OnChange = [this](QObject*) { VekScrollbar_Homework_Change(); };
  // Layout reads the widths of the side strips and the height of the bottom bar, none of which
  // exist until BuildBar has run, so this order must stay.
  BuildBar();
  if (parent) parent->installEventFilter(this);
  Layout();
}

THomeworkPanel::~THomeworkPanel() {
  // parent_ is a QPointer and reads null once the parent is gone, in which case there is no filter
  // left to remove.
  if (parent_) parent_->removeEventFilter(this);
  // The pane's page view and sheet must not keep the panel's surfaces past it.
  book_.Enter([&] {
    TWidgets::TSurfaces& v = *w_->Surfaces;
    // Cleared only when the page view is still bound to this panel. If another page has been
    // attached since, its controls stay in place.
    if (vizu::PageViewState().PageControls.PageBox == &v.PagePane) vizu::PageViewState().PageControls = {};
    vizu::THomeworkState& sheet = vizu::HomeworkState();
    // Each of the sheet's four pointers is compared with all four surfaces of this panel, and one
    // that leads to some other control is left alone.
    for (vizu::TTextControl** control : {&sheet.HomeworkAnswerMemo, &sheet.HomeworkRemarkMemo, &sheet.HomeworkScoreEdit,
                                         &sheet.HomeworkPointsEdit})
      if (*control == &v.MemoText || *control == &v.RemarkText || *control == &v.ScoreText || *control == &v.PointsText)
        *control = nullptr;
  });
}

QWidget* THomeworkPanel::Panel_HomeWork() const { return w_->Panel; }
vcl::TPaintBox* THomeworkPanel::PaintBox_Homework() const { return w_->Page; }
vcl::TPaintBox* THomeworkPanel::PaintBox_Homework_T() const { return w_->Strip; }
QPlainTextEdit* THomeworkPanel::Memo_HomeWork() const { return w_->Memo; }
QLineEdit* THomeworkPanel::Edit_Max_Score() const { return w_->Points; }
// The search goes by object name through nested children too, so buttons inside sub-panels are
// found. An unknown name gives null.
vizu::TVekButton* THomeworkPanel::Button(const char* name) const {
  return w_->Panel->findChild<vizu::TVekButton*>(QString::fromLatin1(name));
}

// The strips and the bottom bar are watched as well as the parent because Layout works from their
// sizes. Layout's own resizing can bring it back here; the inner pass sets the same sizes again,
// for which Qt sends no resize, so it settles. Returning false lets the event go on to its widget.
bool THomeworkPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && (watched == parent_ || watched == w_->LeftStrip.data() ||
                                          watched == w_->RightStrip.data() || watched == w_->BottomBar.data()))
    Layout();
  return false;
}

// The strip and the title line with the question's buttons keep to the top, the bar
// with the set's buttons to the bottom and the kind, points and remark band above it;
// the page's strips take the height between them, and the sheets' layout puts the
// page's viewport and bars between the strips (TPaneChrome::HomeworkSheet).
void THomeworkPanel::Layout() {
  TWidgets& w = *w_;
  if (!parent_ || !w.Panel) return;
  w.Panel->setGeometry(parent_->rect());
  const int width = w.Panel->width(), height = w.Panel->height();
  const int left = w.LeftStrip->width(), right = w.RightStrip->width();
  const int barTop = std::max(height - w.BottomBar->height(), 0);
  // On a panel too low for every band the page still keeps 40 pixels, and the bands below it then
  // run into the bottom bar instead of the page vanishing.
  const int pageHeight = std::max(barTop - kPageTop - w.HBar->height() - kBottomBand, 40);
  w.Strip->setGeometry(0, 0, width, kStripHeight);
  w.Top->setGeometry(left, kTitleTop, std::max(width - left - right, 0), kPageTop - kTitleTop);
  // Only the vertical place is set here; the places along the row come from PlaceAnswerRow.
  // Raising keeps the buttons in front of the title box that was just resized.
  for (vizu::TVekButton* b : {w.Start.data(), w.Play.data(), w.Stop.data(), w.Pre.data(), w.Next.data()}) {
    b->move(b->x(), kButtonRowTop + 2);
    b->raise();
  }
  w.Player->move(w.Player->x(), kButtonRowTop);
  w.Player->raise();
  // The strips run beside the page and its sideways bar, as the sheets' layout
  // measures them.
  w.LeftStrip->setGeometry(0, kPageTop, left, pageHeight + w.HBar->height());
  w.RightStrip->setGeometry(width - right, kPageTop, right, pageHeight + w.HBar->height());
  const int bottom = kPageTop + pageHeight + w.HBar->height() + 2;
  w.EditPanel->move(left, bottom);
  w.MoveUp->move(left + 10, bottom + 64);
  w.MoveDown->move(left + 75, bottom + 64);
  w.Delete->move(left + 140, bottom + 64);
  // The remark box keeps to the right edge: at a width of 1000 it starts at 585 and ends 5 pixels
  // short of the edge. From 615 downwards it stays at 200, so that it does not slide over the
  // points panel any further.
  w.RemarkPanel->setGeometry(std::max(width - 415, 200), bottom, 410, std::max(barTop - bottom - 2, 60));
  w.RemarkLine->setGeometry(w.RemarkPanel->rect());
  w.BottomBar->setGeometry(0, barTop, width, w.BottomBar->height());
  // A resize event arrives outside any handler, so the pane is entered here. ShowQuestionPage also
  // calls Layout from inside a handler, so the entry may be nested. The chrome is tested for
  // because the constructor lays out too.
  if (book_.HasChrome()) book_.Enter([&] { book_.Chrome().SetOperationPosition(); });
}

// The question counts only while its own lesson is the open one, compared by lesson id and not by
// index. If DisplayHomework could not find the lesson, CurLessonIndex is 0 and this gives null, so
// Start and Play do nothing.
const vizu::THomeworkQuestion* THomeworkPanel::ValidHomeworkQuestion() const {
  const vizu::THomeworkQuestion* q = Question(vizu::HomeworkState().CurrentHomeworkQuestion);
  const auto& s = vizu::StudyState();
  if (!q || !vizu::LessonState().BokInfos || s.CurLessonIndex < 1 ||
      s.CurLessonIndex > vizu::LessonState().BokInfos->Count)
    return nullptr;
  return vizu::LessonState().BokInfos->GetLesson(s.CurLessonIndex).LessonId == q->LessonId ? q : nullptr;
}

// Stop being enabled serves as the sign that a run is under way, which SetRunning keeps true.
// isVisibleTo asks whether the panel is shown within its window, even when the window itself is
// not on screen. The run is stopped before the message goes up.
bool THomeworkPanel::TakeHeldElsewhere(const std::string& text) {
  if (!w_->Panel || !w_->Panel->isVisibleTo(w_->Panel->window()) || !w_->Stop->Enabled()) return false;
  Button_Homework_StopClick();
  vizu::ChiShowMessage(text);
  return true;
}

// Stop is enabled exactly when Start and Play are not. TakeHeldElsewhere reads that state, so code
// that starts a run has to come through here.
void THomeworkPanel::SetRunning(bool running) {
  w_->Start->SetEnabled(!running);
  w_->Play->SetEnabled(!running);
  w_->Stop->SetEnabled(running);
}

void THomeworkPanel::HomeworkButtonsIdle() {
  SetRunning(false);
  if (w_->Page) w_->Page->update();
}

// The flags are set before the playback calls, so whatever reads them while playback is ending
// sees a pause by the user and not a run to carry on.
void THomeworkPanel::EndRunningStudy() {
  vizu::TStudyState& s = vizu::StudyState();
  s.PlayingFlag = false;
  s.PausedByUser = true;
  vizu::SetPlayState(10);
  vizu::StopAllPlayback();
  vizu::StopRecordingPlayback();
}

// This reads the current question number, so DisplayHomework calls it after setting that number.
// The points field is locked while the points are shared out automatically.
void THomeworkPanel::ShowComposerTools() {
  const bool composing =
      HomeworkColumnShown && vizu::HomeworkState().CurrentHomeworkQuestion > 0 && PageMarkingMode() == kCompose;
  for (QWidget* w : std::initializer_list<QWidget*>{w_->Delete, w_->MoveUp, w_->MoveDown, w_->Points, w_->AutoScore})
    w->setVisible(composing);
  w_->Points->setReadOnly(w_->AutoScore->isChecked());
}

void THomeworkPanel::DisplayHomework(int32_t Index) {
  TWidgets& w = *w_;
  EndRunningStudy();
  const int32_t count = QuestionCount();
  // With three questions, 4 and -1 both become 0 and then 1, so the first question is shown. Index
  // stays 0 only for an empty set, which the branch further down handles.
  if (Index > count || Index < 0) Index = 0;
  if (Index == 0 && count > 0) Index = 1;

  vizu::THomeworkState& sheet = vizu::HomeworkState();
  // The remark box is seen both when marking and when reading the marks (mode 4), but it can be
  // edited only when marking.
  w.RemarkPanel->setVisible(Index >= 1 && (PageMarkingMode() == kMark || PageMarkingMode() == 4));
  sheet.HomeworkRemarkMemo = &w.Surfaces->RemarkText;
  w.Remark->setReadOnly(PageMarkingMode() != kMark);
  sheet.HomeworkScoreEdit = &w.Surfaces->ScoreText;
  w.Edit->hide();
  w.Memo->hide();

  // Kept as a local step because both the empty set and an opened question end with it, while a
  // question whose lesson fails to open returns without it.
  auto showPanel = [&] {
    w.Panel->show();
    w.Panel->raise();
    // A link followed from the book list leaves the list's sheet over the pane's work
    // panel: the set stands in front of it, as an opened lesson does.
    if (QWidget* main = book_.Chrome().Find("Panel_Main")) main->lower();
    w.Page->show();
    for (QWidget* box : std::initializer_list<QWidget*>{w.Top, w.Strip, w.EditLine, w.RemarkLine}) box->update();
  };
  if (Index == 0) {
    sheet.CurrentHomeworkQuestion = 0;
    ShowComposerTools();
    showPanel();
    w.Memo->setFrameStyle(QFrame::NoFrame);
    w.Pre->hide();
    w.Next->hide();
    for (vizu::TVekButton* b : {w.Start.data(), w.Play.data(), w.Stop.data()}) b->SetEnabled(false);
    w.Player->hide();
    w.Score->setReadOnly(true);
    return;
  }

  sheet.CurrentHomeworkQuestion = Index;
  ShowComposerTools();
  // Copied, so the steps below do not hang on a pointer into the shared list while lessons are
  // saved, freed and loaded.
  const vizu::THomeworkQuestion question = *Question(Index);
  // The score can be typed only when marking, and even then not for an exercise (kind 2).
  w.Score->setReadOnly(!(PageMarkingMode() == kMark && question.Kind != 2));

  auto& s = vizu::StudyState();
  const int32_t index = vizu::LessonState().BokInfos ? vizu::LessonState().BokInfos->FindLesson(question.LessonId) : 0;
  if (s.CurLessonIndex > 0) {
    // A part shown alone goes back into the whole lesson first: the record is the
    // whole lesson's.
    ShowHomeworkItem(0);
    vizu::SaveStudyRecord();
    // When two questions in a row use the same lesson, its data stays loaded and only the study
    // record is saved. On a change of lesson both saves come before FreeLessonData, because they
    // write out what was gathered for the lesson being freed.
    if (s.CurLessonIndex != index) {
      s.StudyMode = 0;
      vizu::SaveStudyRecord();
      vizu::SaveWordRecords();
      vizu::FreeLessonData(s.CurLessonIndex);
    }
  }
  s.CurLessonIndex = index;
  // An index of 0 means the lesson is not in the book, and the test then fails before any load is
  // tried. The index has already been stored, which is what makes ValidHomeworkQuestion refuse the
  // question afterwards.
  if (index < 1 || !book_.EnterCurBok_LoadFile(2)) {
    rtl::Log("Homework question " + std::to_string(Index) + ": its lesson cannot be opened");
    return;
  }
  // The lesson's own page stays behind the panel.
  book_.Page().HideOperationPage();
  vizu::ShowHomeworkRemark();
  sheet.HomeworkPointsEdit = &w.Surfaces->PointsText;
  w.Points->setText(QString::number(question.Points));
  w.Pre->setVisible(Index > 1);
  w.Next->setVisible(Index < count);
  SetRunning(false);

  const bool written = question.Kind == 16 || question.Kind == 32;
  // Set before RestoreHomeworkAnswer, which works on the sheet. Only the written kinds, 16 and 32,
  // have a text answer; for the others the pointer is null, so no memo of an earlier question
  // stays attached.
  sheet.HomeworkAnswerMemo = written ? &w.Surfaces->MemoText : nullptr;
  vizu::RestoreHomeworkAnswer();
  // An exercise's restored answers go to the study record, and the page is drawn from
  // what the record holds.
  const bool pageSection = vizu::OperationOf(question.ItemNumber).Type() == 6;
  if (pageSection) {
    vizu::SaveStudyRecord();
    vizu::LoadLessonStudy();
  }
  ShowQuestionPage(question);
  if (written) {
    w.Memo->show();
    w.Memo->raise();
    w.Player->hide();
    AnswerPlayerPage = "about:Tabs";
    // A dictation is heard and written; a passage from memory only written.
    w.Play->hide();
    w.Start->setVisible(question.Kind == 16);
    w.Stop->setVisible(question.Kind == 16);
  } else {
    for (vizu::TVekButton* b : {w.Start.data(), w.Play.data(), w.Stop.data()}) b->setVisible(!pageSection);
    // The list of recordings can be shorter than the list of questions and counts from 0, so
    // question 3 looks for entry 2. A missing entry is treated as an empty answer, and the player
    // stays hidden.
    const std::string answer = Index <= sheet.HomeworkRecordings.Count() ? sheet.HomeworkRecordings[Index - 1] : "";
    AnswerPlayerPage = pageSection ? "about:Tabs" : vizu::HomeworkPlayerPage(HomeworkPlayerUrl(), answer);
    w.Player->setVisible(!pageSection && !answer.empty());
  }
  showPanel();
}

int32_t THomeworkPanel::PageMarkingMode() const { return book_.Commands().Homework.Kind; }
const std::string& THomeworkPanel::HomeworkPostUrl() const { return book_.Commands().Homework.ActUrl; }
const std::string& THomeworkPanel::HomeworkPlayerUrl() const { return book_.Commands().Homework.PlayerUrl; }
const std::string& THomeworkPanel::HomeworkTitle() const { return book_.Commands().Homework.Title; }

void THomeworkPanel::OpenSet(int32_t Item) {
  // ShowComposerTools, reached through DisplayHomework, reads this flag, so it has to be set
  // before the first question is shown.
  HomeworkColumnShown = book_.Commands().Homework.Editing;
  HomeworkFirstShown = 0;
  ShowHomeworkItem(0);
  DisplayHomework(Item);
}

void THomeworkPanel::ShowHomeworkItem(int32_t Item) {
  if (Item <= 0) {
    vizu::ShowLessonSection(0);
    HomeworkItemShown = HomeworkQuestionShown = 0;
    return;
  }
  vizu::ShowHomeworkSection(Item);
  // Only the item is noted here. ShowQuestionPage fills in HomeworkQuestionShown after this call,
  // so a new caller that narrows the page for a question has to do the same.
  HomeworkItemShown = Item;
}

// Points the shared page view at this panel's surfaces, replacing whatever it was bound to. The
// destructor undoes this binding if it still holds.
void THomeworkPanel::AttachHomeworkPage() {
  TWidgets::TSurfaces& v = *w_->Surfaces;
  vizu::AttachPageView(&v.PagePane, &v.BarSurface, &v.EditText, &v.MemoText);
}

void THomeworkPanel::ShowQuestionPage(const vizu::THomeworkQuestion& q) {
  TWidgets& w = *w_;
  vizu::TStudyState& s = vizu::StudyState();
  // The sheets' layout gives the page its width at the zoom in the viewport.
  auto layOutPage = [this] {
    if (book_.HasChrome()) book_.Chrome().SetOperationPosition();
  };
  Layout();
  if (q.Kind == 1 || q.Kind == 2) {
    // A recording or an exercise: the lesson page cut to the item.
    ShowHomeworkItem(q.ItemNumber);
    HomeworkQuestionShown = vizu::HomeworkState().CurrentHomeworkQuestion;
    w.Memo->setFrameStyle(QFrame::NoFrame);
    // The zoom is set before layOutPage, since the page's width is worked out from it.
    vizu::SetPageZoom(s.PageZoom);
    layOutPage();
    w.Bar->show();
    AttachHomeworkPage();
    s.StudyMode = 12;
  } else {
    // A passage: the section its item shows, laid out as the whole-text modes lay it out.
    ShowHomeworkItem(0);
    // The call before this one drops any narrowed item and zeroes both shown numbers. The passage
    // is then chosen as a section, so HomeworkItemShown stays 0 while it is on the page.
    vizu::ShowLessonSection(vizu::OperationOf(q.ItemNumber).Target());
    w.Page->Font.Name = "Times New Roman";
    w.Page->Font.Height = s.TextFontHeight;
    vizu::SetPageZoom(s.PageZoom);
    layOutPage();
    // Kind 4 gives mode 7, kind 8 gives mode 8, and the written kinds 16 and 32 share mode 13.
    s.StudyMode = static_cast<uint8_t>(q.Kind == 4 ? 7 : q.Kind == 8 ? 8 : 13);
    // Without this a new passage would open at the scroll position left by the question before it.
    w.Surfaces->BarSurface.SetPosition(0);
    if (q.Kind == 4 || q.Kind == 8) {
      TDrill& d = book_.Drill();
      d.ResetDrillState();
      vizu::ResetStudyState();
      // The question's drill runs on this page: it reads the layers the page shows,
      // whatever its own panel was left with.
      d.Switches.ShowEnglish = s.ShowLayers[0];
      d.Switches.ShowChinese = s.ShowLayers[1];
      d.RefreshPanel(q.Kind == 4 ? 7 : 8);
      w.Bar->show();
      // Both text layers are laid out on the one page pane, which is why it is handed to
      // ArrangeTextPanes twice. The second layer's scroll range is updated only if that layer is
      // shown.
      vizu::LayoutLessonText(w.Surfaces->PagePane, 1);
      vizu::LayoutLessonText(w.Surfaces->PagePane, 2);
      vizu::ArrangeTextPanes(w.Surfaces->PagePane, w.Surfaces->PagePane, w.Surfaces->BarSurface);
      vizu::UpdateTextScrollbar(1);
      if (s.ShowLayers[1]) vizu::UpdateTextScrollbar(2);
    } else {
      // A written answer's sheet covers the page: nothing of it scrolls.
      w.Bar->hide();
    }
  }
  // The row's paint comes later: a click before it must find the buttons in place.
  PlaceAnswerRow();
}

void THomeworkPanel::VekScrollbar_Homework_Change() {
  if (book_.HasChrome()) book_.Chrome().HomeworkSheet().Scroll();
}

// ---- doing a question ----
// A recording question records into a segment of its own; a dictation plays the
// lesson's passage through, its steps run by the dictation timer.

void THomeworkPanel::Button_Homework_StartClick() {
  // ValidHomeworkQuestion hands out a const pointer, but a first recording has to write its
  // segment number into the question. The question itself lies in the shared, modifiable list, so
  // the cast is allowed.
  vizu::THomeworkQuestion* q = const_cast<vizu::THomeworkQuestion*>(ValidHomeworkQuestion());
  if (!q) return;
  vizu::TStudyState& s = vizu::StudyState();
  switch (q->Kind) {
    case 1:
      // A start during a running take ends that take and does not begin another.
      if (vizu::IsRecording()) {
        vizu::FinishRecording();
        return;
      }
      vizu::StopAllPlayback();
      vizu::SetPlayState(0);
      // Stop is enabled before the recorder starts, so that a take refused during the start is
      // already recognised as a run by TakeHeldElsewhere.
      SetRunning(true);
      // The segment is reserved once and stays with the question: a number below 1 means none yet,
      // and a later take goes to the same segment.
      if (q->RecordingNumber < 1) q->RecordingNumber = vizu::AddRecordSegment();
      vizu::StartRecordSegment(q->RecordingNumber, 5000000);
      return;
    case 16: {
      const vizu::TLessonRecord& lesson = vizu::LessonState().BokInfos->GetLesson(s.CurLessonIndex);
      vizu::SetPlayState(0);
      // The position goes back to before the first sentence, and PausedByUser, which Stop leaves
      // set, is cleared. The range covers the lesson's whole passage: a start of 2000 and a length
      // of 500 play from 2000 to 2500.
      s.CurSentencePos = -1;
      s.NextBoundaryPos = 0;
      s.PausedByUser = false;
      s.PlayRangeStart = lesson.AudioStart;
      s.PlayRangeEnd = lesson.AudioStart + lesson.AudioLength;
      SetRunning(true);
      vizu::SetPlayEnd(0);
      vizu::SetPlayMute(false);
      s.RepeatCount = 0;
      s.PlayBasePos = s.PlayRangeStart;
      vizu::PlayWavRange(s.PlayRangeStart, s.PlayRangeEnd);
      return;
    }
    case 4:
    case 8:
      // The whole-text questions run on the pane's drill panels, from the first
      // sentence that can be read.
      if (book_.Drill().ClearUploadedRow) book_.Drill().ClearUploadedRow(q->Kind == 4 ? 2 : 3);
      // Stop is enabled only when the drill really started. If it did not, the buttons stay as
      // they were and Start can be pressed again.
      if (book_.Drill().StartWholeTextAt(q->Kind == 4 ? 7 : 8, 1)) SetRunning(true);
      w_->Page->update();
      vizu::ScrollToCurrentSentence();
      return;
    default:
      return;
  }
}

// Each kind is stopped by the counterpart of what started it; kinds 2 and 32 take the general stop
// at the end. With no valid question only the buttons return to idle, so this may be called at any
// time, as LeaveQuestion and ResetSet do.
void THomeworkPanel::Button_Homework_StopClick() {
  if (const vizu::THomeworkQuestion* q = ValidHomeworkQuestion()) {
    vizu::TStudyState& s = vizu::StudyState();
    if (q->Kind == 1) {
      vizu::FinishRecording();
      vizu::SetPlayState(0);
    } else if (q->Kind == 16) {
      s.PlayingFlag = false;
      s.PausedByUser = true;
      vizu::StopAllPlayback();
    } else if (q->Kind == 4) {
      book_.Drill().ImgStop_7Click();
    } else if (q->Kind == 8) {
      book_.Drill().ImgStop_8Click();
    } else {
      if (vizu::IsRecording()) vizu::FinishRecording();
      EndRunningStudy();
    }
  }
  SetRunning(false);
}

void THomeworkPanel::Button_Homework_PlayClick() {
  const vizu::THomeworkQuestion* q = ValidHomeworkQuestion();
  if (q && (q->Kind == 4 || q->Kind == 8)) {
    TDrill& d = book_.Drill();
    const int32_t n = d.ReadableSentenceFrom(1);
    // The count is checked because the search for a readable sentence can end past the last one.
    // Sentence n has its entry at n - 1.
    if (q->Kind == 4 && DiagnosticFlag &&
        n <= vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex).SentenceCount) {
      const int32_t segment = vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(n - 1)].ReadSlot;
      vizu::ChiShowMessage("RecordID " + std::to_string(segment));
    }
    if (q->Kind == 4)
      d.ImgPlayUserWav_7Click();
    else
      d.PlayFirstRecitationTake();
    // Starting playback may come to nothing, for instance without a take, so the drill's own
    // Running flag decides whether the buttons change.
    if (d.Running) SetRunning(true);
    w_->Page->update();
    return;
  }
  if (!q || q->Kind != 1) return;
  // A take still being recorded is ended first, so that it can be played. A question without a
  // segment number has nothing to play and leaves the buttons idle.
  vizu::FinishRecording();
  vizu::SetPlayState(0);
  if (q->RecordingNumber > 0 && vizu::PlayRecording(q->RecordingNumber)) SetRunning(true);
}

// The order matters: stopping ends a running take, and the commit brings in an edit still open on
// the page, so both are in place when the answer is stored. When marking, the remark is stored and
// not the answer; in mode 0 nothing is stored.
void THomeworkPanel::LeaveQuestion() {
  Button_Homework_StopClick();
  vizu::CommitExerciseEdit();
  if (PageMarkingMode() == kMark)
    vizu::StoreHomeworkRemark();
  else if (const int32_t mode = PageMarkingMode(); mode == kCompose || mode == kAnswer || mode == 4 || mode == 5)
    vizu::StoreHomeworkAnswer();
}

void THomeworkPanel::Button_Homework_PreClick() {
  LeaveQuestion();
  const int32_t n = vizu::HomeworkState().CurrentHomeworkQuestion;
  // On the first question the answer has been stored by now, but the page stays as it is. Next
  // does the same on the last question.
  if (n <= 1) return;
  ShowHomeworkItem(0);
  DisplayHomework(n - 1);
}

void THomeworkPanel::Button_Homework_NextClick() {
  LeaveQuestion();
  const int32_t n = vizu::HomeworkState().CurrentHomeworkQuestion;
  if (n >= QuestionCount()) return;
  ShowHomeworkItem(0);
  DisplayHomework(n + 1);
}

// Rebuilding the set from its text form drops any question that names no lesson.
void THomeworkPanel::Button_Preview_HomeworkClick() {
  vizu::CommitExerciseEdit();
  vizu::AddMarkedItemsToHomework();
  if (QuestionCount() == 0) return;
  ShowHomeworkItem(0);
  std::string text;
  vizu::FormatHomeworkQuestions(text);
  vizu::ParseHomeworkQuestions(text);
  // Shared out after the rebuild, so that a question dropped there takes no part of the points.
  if (w_->AutoScore->isChecked()) vizu::DistributeHomeworkPoints();
  DisplayHomework(1);
}

void THomeworkPanel::Button_MoveUpClick() {
  LeaveQuestion();
  ShowHomeworkItem(0);
  const int32_t n = vizu::HomeworkState().CurrentHomeworkQuestion;
  if (n < 2 || n > QuestionCount()) return;
  auto& questions = vizu::HomeworkState().HomeworkQuestions;
  // With question 3 shown, entries 1 and 2 change places and question 2 is displayed, so the same
  // question stays in view under its new number. The first question has nothing above it and was
  // turned away before this.
  std::swap(questions[static_cast<size_t>(n - 2)], questions[static_cast<size_t>(n - 1)]);
  DisplayHomework(n - 1);
}

void THomeworkPanel::Button_MoveDownClick() {
  LeaveQuestion();
  ShowHomeworkItem(0);
  const int32_t n = vizu::HomeworkState().CurrentHomeworkQuestion;
  if (n < 1 || n >= QuestionCount()) return;
  auto& questions = vizu::HomeworkState().HomeworkQuestions;
  // The mirror of moving up: question 1 swaps entries 0 and 1 and is shown again as number 2. The
  // last question was turned away above, which keeps the index n inside the list.
  std::swap(questions[static_cast<size_t>(n - 1)], questions[static_cast<size_t>(n)]);
  DisplayHomework(n + 1);
}

void THomeworkPanel::Button_DeleteClick() {
  LeaveQuestion();
  ShowHomeworkItem(0);
  const int32_t n = vizu::HomeworkState().CurrentHomeworkQuestion;
  if (n < 1 || n > QuestionCount()) return;
  auto& questions = vizu::HomeworkState().HomeworkQuestions;
  questions.erase(questions.begin() + (n - 1));
  // After the erase the same number names the question that followed. Of three, deleting the
  // second shows the former third, and deleting the third passes 3 with two left, which
  // DisplayHomework turns into the first. An emptied set shows none.
  DisplayHomework(n);
}

void THomeworkPanel::CheckBox_Homework_AutoScoreClick() {
  w_->Points->setReadOnly(w_->AutoScore->isChecked());
  // Unticking keeps the points as they were and only opens the field for typing. Ticking shares
  // them out anew and displays the question again, so that the field shows its new value.
  if (!w_->AutoScore->isChecked()) {
    w_->EditLine->update();
    return;
  }
  vizu::DistributeHomeworkPoints();
  DisplayHomework(vizu::HomeworkState().CurrentHomeworkQuestion);
}

// ---- sending the set ----

// The reply's page is opened only when it is a web page (OpenWebUrl refuses others).
bool THomeworkPanel::PostToSet(const std::string& body, std::string& nextPage, std::string& error) {
  rtl::TStringList reply;
  if (!vizu::HttpPostToList(HomeworkPostUrl(), body, reply)) return false;
  const vizu::THomeworkActReply r = vizu::ReadHomeworkActReply(reply);
  nextPage = r.NextPage;
  error = r.Error;
  return true;
}

void THomeworkPanel::Button_Conform_HomeworkClick() {
  LeaveQuestion();
  if (PageMarkingMode() != kCompose) return;
  HomeworkPointsTotal = vizu::HomeworkPointsTotal();
  // The total must be exactly 100, so 99 and 101 both stop here with nothing sent. It is worked
  // out after LeaveQuestion, so the current question's latest values are stored first.
  if (HomeworkPointsTotal != 100) return Say("题目总分不等于100，不能完成。");
  const std::string body = vizu::HomeworkComposeBody();
  if (DiagnosticFlag) return vizu::ChiShowMessage(body);
  // Hidden while the post runs, so that a second click cannot send the set again.
  w_->Conform->hide();
  std::string page, error;
  // No reply, a reply without a page and an address OpenWebUrl refuses all end in the same
  // message; the tests stop at the first that applies.
  if (!PostToSet(body, page, error) || page.empty() || !vizu::OpenWebUrl(page)) Say("上传失败");
  w_->Conform->show();
}

void THomeworkPanel::Button_HandUp_HomeworkClick() {
  LeaveQuestion();
  w_->HandUp->hide();
  std::string body;
  if (PageMarkingMode() == kAnswer) {
    // No: the button shows again with the panel's next layout.
    if (!AskYesNo("是否确认提交作业？")) return;
    body = vizu::HomeworkAnswerBody();
  } else if (PageMarkingMode() == kMark) {
    body = vizu::HomeworkMarkingBody();
  } else {
    w_->HandUp->show();
    return;
  }
  std::string page, error;
  if (!PostToSet(body, page, error)) {
    Say("上传失败（页面错误）");
  } else if (!page.empty()) {
    // A page in the reply counts as success, so failing to open it is only logged. Without a page,
    // the reply's error text is shown if there is one, and a general message if not.
    if (!vizu::OpenWebUrl(page)) rtl::Log("Homework reply page not opened: " + page);
    // An answered set is done; a marked one stays open.
    if (PageMarkingMode() == kAnswer) ResetSet();
  } else if (!error.empty()) {
    vizu::ChiShowMessage(error);
  } else {
    Say("上传失败");
  }
  // Also reached after ResetSet has hidden the panel, so the button is ready for the next set.
  w_->HandUp->show();
}

void THomeworkPanel::Button_MoreBook_HomeworkClick() {
  LeaveQuestion();
  book_.Commands().ShowBookList();
}

void THomeworkPanel::ResetSet() {
  Button_Homework_StopClick();
  AnswerPlayerPage = "about:Tabs";
  HomeworkColumnShown = 0;
  w_->Panel->hide();
  CloseCurBok();
  vizu::BookListState().OpenBookList.Header = vizu::TBookListHeader{};
  // Emptying this record is what brings PageMarkingMode back to 0, so a caller that still needs
  // the mode has to read it before calling ResetSet.
  book_.Commands().Homework = {};
  book_.Commands().ShowBookList();
}

void THomeworkPanel::Button_Cancel_HomeworkClick() {
  if (PageMarkingMode() != 4 && PageMarkingMode() != 5 && !AskYesNo("是否确认关闭作业？")) return;
  ResetSet();
}

// True means the user chose to keep the set. Modes 0 and 1 return false at once and leave
// everything in place, modes 2 and 3 ask first, and modes 4 and 5 close without a question, as
// they are only for reading.
bool THomeworkPanel::CloseHomework() {
  if (PageMarkingMode() <= kCompose) return false;
  if (PageMarkingMode() <= kMark && !AskYesNo("是否确认关闭作业？")) return true;
  ResetSet();
  return false;
}

void THomeworkPanel::CloseCurBok() {
  if (!vizu::LessonIsOpen()) return;
  EndRunningStudy();
  auto& s = vizu::StudyState();
  s.StudyMode = 0;
  // The study record keeps the whole lesson's entries, not those of a part shown alone.
  ShowHomeworkItem(0);
  vizu::SaveStudyRecord();
  vizu::SaveWordRecords();
  // Freed only after both saves, and the index is zeroed last because this call still needs it.
  vizu::FreeLessonData(s.CurLessonIndex);
  s.CurLessonIndex = 0;
}

}  // namespace bookpane
