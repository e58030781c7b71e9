/*
 * Runs the two exercise sheets, panels 9 and 10, where the learner fills fields on a scrolled page
 * and the answers are judged against the lesson's model texts, scored and reported. Build adds an
 * editor and a memo to each panel's paint box and ties buttons, mouse and keys to the handlers.
 * These share PlayState (1 while fields take clicks, 2 once handed in, 3 while the answers button
 * is on) and the answer cursor, the number of the field the editor stands for. CommitEditor has to
 * store the editor's text before the cursor moves; ShowFieldAnswer then loads the next field's.
 * HandIn submits a whole sheet, QuestionClick one question of panel 10.
 */
#include "DrillExercise.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstdint>
#include <array>

#include "Book.h"
#include "OperationPanel.h"
#include "PaneChrome.h"
#include "PaneLogin.h"
#include "PaneUploads.h"
#include "book/BokInfos.h"
#include "book/ExercisePage.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/PageGeometry.h"
#include "book/PagePanes.h"
#include "book/PageViewState.h"
#include "book/SentenceText.h"
#include "book/SheetParts.h"
#include "book/StudyRecord.h"
#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/SystemMsg.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/XaudioPlayerThread.h"

namespace bookpane {

namespace {

using vizu::StudyState;

// Counted in bytes: SetAnswer cuts a longer text here before it reaches the result record.
constexpr size_t kAnswerLimit = 200;
// The submitted copy of an answer: a short string at byte 10 of the field's state.
constexpr int kSubmittedAt = 10;
// One length byte and 200 bytes of text, so an answer cut to kAnswerLimit fits whole.
constexpr size_t kSubmittedField = 201;
constexpr int kEditMaxLength = 199, kMemoMaxLength = 195;
// Pixels of sheet for one step of the scroll bar: at position 5 the sheet is drawn 60 pixels
// higher.
constexpr int kScrollStep = 12;
// Drawn where the lesson has no picture of its own: the question button's and the
// voice field's three parts, and a choice's box.
constexpr int kQuestionPartWidth = 40, kQuestionHeight = 20;
constexpr int kVoicePartWidth = 36, kVoiceHeight = 22;
constexpr int kChoiceSide = 16;

vizu::TLessonRecord& Lesson() { return vizu::LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex); }

// The count comes from lesson data and is used to index the slot tables, so it is held between 0
// and their size. With no lesson open it is 0, which makes the loops over the fields run empty.
int32_t FieldCount() {
  return vizu::LessonIsOpen()
             ? std::clamp<int32_t>(vizu::LessonState().ExerciseCounts.GroupCount(), 0, vizu::kLessonTableSlots)
             : 0;
}
int32_t QuestionCount() {
  return vizu::LessonIsOpen()
             ? std::clamp<int32_t>(vizu::LessonState().ExerciseCounts.MarkCount(), 0, vizu::kLessonTableSlots)
             : 0;
}
// Fields are numbered from 1 and the table from 0, so field 1 is slot 0. Null comes back for a
// number off the sheet, the cursor's 0 included, and for an empty slot; that is why the result is
// tested even inside loops up to FieldCount.
const vizu::TExerciseGroup* Field(int32_t i) {
  return i >= 1 && i <= FieldCount() ? vizu::LessonState().ExerciseGroups[static_cast<size_t>(i - 1)].get() : nullptr;
}
// The learner's record for the field of the same number, under the same range rule as Field.
vizu::TExerciseResult* State(int32_t i) {
  return i >= 1 && i <= FieldCount() ? vizu::StudyRecordState().ExerciseResults[static_cast<size_t>(i - 1)].get()
                                     : nullptr;
}
// Empty both for a field without a record and for one not answered. A voice field keeps the number
// of its recorded segment here, as text.
std::string AnswerOf(int32_t i) {
  const vizu::TExerciseResult* r = State(i);
  return r ? r->AnswerText() : std::string();
}
void SetAnswer(int32_t i, const std::string& text) {
  if (vizu::TExerciseResult* r = State(i)) r->SetAnswerText(text.substr(0, kAnswerLimit));
}
// Written straight into the record's bytes; the field size passed along bounds the copy.
void SetSubmitted(int32_t i, const std::string& text) {
  if (vizu::TExerciseResult* r = State(i))
    rtl::PutShortString(reinterpret_cast<char*>(r->Bytes.data()) + kSubmittedAt, kSubmittedField, text);
}
std::string SubmittedOf(int32_t i) {
  const vizu::TExerciseResult* r = State(i);
  return r ? rtl::GetShortString(reinterpret_cast<const char*>(r->Bytes.data()) + kSubmittedAt, kSubmittedField)
           : std::string();
}
// Both ends are clipped to the sheet: with 10 fields, a range of 8 to 12 clears 8, 9 and 10, and a
// range whose last lies below its first clears nothing. Submitted copies are not written here.
void ClearAnswers(int32_t first, int32_t last) {
  for (int32_t i = std::max(first, 1); i <= std::min(last, FieldCount()); ++i) SetAnswer(i, "");
}
// The field holds just an index into the lesson's strings; the text found there is normalized
// before it is compared or reported.
std::string ModelAnswer(const vizu::TExerciseGroup& g) {
  std::string model;
  vizu::NormalizeSentenceText(vizu::LessonString(g.KeyIndex()), model);
  return model;
}
// Letter case is ignored; the typed answer is taken as typed, spaces and all.
bool AnswerRight(const vizu::TExerciseGroup& g, const std::string& answer) {
  return rtl::UpperCase(ModelAnswer(g)) == rtl::UpperCase(answer);
}
// The report uses '&' and '<' as its own separators, so an answer must not bring them in raw. XML
// escaping goes first; the '&' that starts each entity it makes is then covered by the percent
// encoding.
std::string ReportText(const std::string& text) { return rtl::PercentEncode(rtl::XmlEscape(text)); }

// Number of the field being answered, from 1; 0 means none. It returns a reference, so handlers
// assign through it.
int32_t& AnswerCursor() { return vizu::OperationPanelState().CurAnswerItem; }

// One question of panel 10 in decoded form. X and Y are sheet positions before scrolling, and
// FirstField counts from 1 as Field does.
struct TQuestion {
  int32_t X = 0, Y = 0, FirstSentence = 0, SentenceCount = 0, FirstField = 0, FieldCount = 0, AnswerSeconds = 0,
          PauseSentence = 0;
};
// The mark's record starts with eight 16-bit values, two bytes apart. A number out of range or an
// empty slot gives all zeros, which means no sentences and no fields, so loops over such a
// question do nothing.
TQuestion Question(int32_t q) {
  TQuestion b;
  if (q < 1 || q > QuestionCount() || !vizu::LessonState().ExerciseMarks[static_cast<size_t>(q - 1)]) return b;
  const uint8_t* m = vizu::LessonState().ExerciseMarks[static_cast<size_t>(q - 1)]->Bytes.data();
  b.X = vizu::PeekI16(m, 0);
  b.Y = vizu::PeekI16(m, 2);
  b.FirstSentence = vizu::PeekI16(m, 4);
  b.SentenceCount = vizu::PeekI16(m, 6);
  b.FirstField = vizu::PeekI16(m, 8);
  b.FieldCount = vizu::PeekI16(m, 10);
  b.AnswerSeconds = vizu::PeekI16(m, 12);
  b.PauseSentence = vizu::PeekI16(m, 14);
  return b;
}

// The lesson's sheet furniture, counted back from its last picture: 0 the choice box,
// 3 the question button, 4 the voice field.
vizu::TJpegPicture Furniture(int back) {
  // With 12 pictures, back 3 is picture 9, found at index 8. When the lesson has too few pictures,
  // or fewer are loaded than it counts, an empty one is returned; callers test its width and fall
  // back to the built-in sizes.
  const int32_t k = Lesson().PictureCount - back;
  if (k < 1 || k > static_cast<int32_t>(vizu::LessonState().LessonPictures.size())) return {};
  return vizu::LessonState().LessonPictures[static_cast<size_t>(k - 1)];
}

// The left and top edges belong to the box, the right and bottom ones do not. A hit therefore
// keeps (x - left) * 3 / width between 0 and 2: in a box 120 wide the last pixel, 119, gives 2.
bool Inside(int x, int y, int left, int top, int width, int height) {
  return x >= left && x < left + width && y >= top && y < top + height;
}

// Index into the pairs of TWidgets: 0 for panel 9, 1 for panel 10.
int Slot(int panel) { return panel == 10 ? 1 : 0; }

}  // namespace

// The widgets belong to their Qt parents, so they are held by QPointer, which turns null when a
// widget is deleted. The adapters made from them, which the page painting works with, are owned
// here.
struct TExercisePanels::TWidgets {
  std::array<QPointer<QWidget>, 2> Panels;
  std::array<QPointer<vcl::TPaintBox>, 2> Displays;
  std::array<QPointer<vizu::TVekScrollbar>, 2> Bars;
  std::array<QPointer<QLineEdit>, 2> Edits;
  std::array<QPointer<QPlainTextEdit>, 2> Memos;
  std::array<std::unique_ptr<vizu::TPaintBoxPane>, 2> Panes;
  std::array<std::unique_ptr<vizu::TLineEditText>, 2> EditTexts;
  std::array<std::unique_ptr<vizu::TMemoText>, 2> MemoTexts;
  std::array<std::unique_ptr<vizu::TVekPageScrollbar>, 2> BarSurfaces;
  QPointer<QLineEdit> EditTemp_9, EditTempa_9, EditTemp_10;
  QPointer<QLabel> Label_Timer5;
};

TExercisePanels::TExercisePanels(TBook& book, TPaneChrome& chrome, TPaneUploads& uploads, TOperationPanel& operation)
    : book_(book), chrome_(chrome), uploads_(uploads), operation_(operation), w_(std::make_unique<TWidgets>()) {
  book_.Enter([&] { Build(); });
}

// The timer's callback captures this object, so the timer has to be stopped before the object
// goes.
TExercisePanels::~TExercisePanels() { SetTimer5(false); }

void TExercisePanels::Build() {
  TWidgets& w = *w_;
  w.Label_Timer5 = chrome_.Find<QLabel>("Label_Timer5");
  for (int panel : {9, 10}) {
    const int k = Slot(panel);
    const std::string n = std::to_string(panel);
    QWidget* p = chrome_.Find<QWidget>(("Panel_" + n).c_str());
    vcl::TPaintBox* box = chrome_.Find<vcl::TPaintBox>(("PbDisplay_" + n).c_str());
    auto* bar = chrome_.Find<vizu::TVekScrollbar>(("VekScrollbar_" + n).c_str());
    // Without any one of the three widgets the setup ends here and the slots not yet filled stay
    // null; the methods below test for that.
    if (!p || !box || !bar) return;
    w.Panels[k] = p;
    w.Displays[k] = box;
    w.Bars[k] = bar;
    auto* edit = new QLineEdit(box);
    edit->setObjectName(QString::fromStdString("EditFill_" + n));
    edit->setMaxLength(kEditMaxLength);
    // The editor lies on the field's own box, which the sheet draws: a frame of its
    // own would take the room the answer's line needs.
    edit->setFrame(false);
    // Starts wholly to the left of the box (-400 + 80 is still below 0), so it is out of sight
    // without being hidden. QuestionClick tells such a parked editor by its x.
    edit->setGeometry(-400, 0, 80, 20);
    edit->installEventFilter(this);
    w.Edits[k] = edit;
    auto* memo = new QPlainTextEdit(box);
    memo->setObjectName(QString::fromStdString("MemoFill_" + n));
    memo->hide();
    w.Memos[k] = memo;
    w.Panes[k] = std::make_unique<vizu::TPaintBoxPane>(*box);
    w.EditTexts[k] = std::make_unique<vizu::TLineEditText>(*edit);
    w.MemoTexts[k] = std::make_unique<vizu::TMemoText>(*memo);
    w.BarSurfaces[k] = std::make_unique<vizu::TVekPageScrollbar>(*bar);

    // The panel's buttons stand in its bottom strip.
    const char* captions[] = {"开始", "停止", "答案", "交卷"};
    // Paired by position with the captions above. Layout has its own list of these names in
    // another order, so a new button must be entered there too.
    const char* names[] = {"Vek_Start_", "Vek_Stop_", "Vek_Ans_", "Vek_Handle_"};
    for (int b = 0; b < 4; ++b) {
      auto* button = new vizu::TVekButton(p, vizu::TVekGeneration::Pane);
      button->setObjectName(QString::fromStdString(names[b] + n));
      button->resize(100, 34);
      vizu::GiveCaptionFaces(*button, "button_white", rtl::Gbk(captions[b]));
    }
    box->OnPaint = [this, panel](QObject*) {
      book_.Enter([&] { panel == 9 ? PbDisplay_9Paint() : PbDisplay_10Paint(); });
    };
    box->OnMouseDown = [this, panel](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
      if (b != Qt::LeftButton) return;
      book_.Enter([&] { panel == 9 ? PbDisplay_9MouseDown(x, y) : PbDisplay_10MouseDown(x, y); });
    };
    box->OnMouseMove = [this, panel](QObject*, Qt::KeyboardModifiers, int x, int y) {
      book_.Enter([&] { PbDisplay_9MouseMove(panel, x, y); });
    };
    // One handler serves both bars, as it repaints both boxes and each paint reads its own bar.
    bar->OnChange = [this](QObject*) { book_.Enter([&] { VekScrollbar_9Change(); }); };
    p->installEventFilter(this);
  }
  // Finds a button by name and passes over one that is not there. It comes after the loop above
  // because the Start, Stop, Ans and Handle buttons are made there.
  auto on = [this](const char* name, void (TExercisePanels::*fn)()) {
    if (vizu::TVekButton* b = Button(name)) b->OnClick = [this, fn](QObject*) { book_.Enter([&] { (this->*fn)(); }); };
  };
  on("Vek_Start_9", &TExercisePanels::Vek_Start_9Click);
  on("Vek_Stop_9", &TExercisePanels::Vek_Stop_9Click);
  on("Vek_Ans_9", &TExercisePanels::Vek_Ans_9Click);
  on("Vek_Handle_9", &TExercisePanels::Vek_Handle_9Click);
  on("Vek_Start_10", &TExercisePanels::Vek_Start_10Click);
  on("Vek_Stop_10", &TExercisePanels::Vek_Stop_10Click);
  on("Vek_Ans_10", &TExercisePanels::Vek_Ans_10Click);
  on("Vek_Handle_10", &TExercisePanels::Vek_Handle_10Click);
  on("VekButton_9_T", &TExercisePanels::VekButton_9_TClick);
  on("VekButton_9A_T", &TExercisePanels::VekButton_9_TClick);
  on("VekButton_10_T", &TExercisePanels::VekButton_10_TClick);
  on("VekButton_10A_T", &TExercisePanels::VekButton_10_TClick);

  // Tab out of an answer edit lands on a hidden edit that hands the focus back and
  // moves on as Enter does.
  for (auto [trap, panel, name] : {std::tuple{&w.EditTemp_9, 9, "EditTemp_9"}, std::tuple{&w.EditTempa_9, 9, "EditTempa_9"},
                                   std::tuple{&w.EditTemp_10, 10, "EditTemp_10"}}) {
    // Needs no null test: the loop above returns early unless both panels got their editor.
    QLineEdit* edit = EditFill(panel);
    *trap = new QLineEdit(edit->parentWidget());
    (*trap)->setObjectName(QString::fromLatin1(name));
    (*trap)->setGeometry(0, 0, 0, 0);  // without size: it shows nothing and takes no click
    // Copied into a plain variable, since a lambda could not capture a structured binding before
    // C++20.
    const int p = panel;
    (*trap)->installEventFilter(new vizu::TTabStopTrap(*trap, [this, p] { book_.Enter([&] { EditTemp_9Enter(p); }); }));
    // Panel 9 comes by twice with the same editor. The later call puts its widget directly behind
    // the editor, so Tab reaches EditTempa_9 first and EditTemp_9 after it.
    QWidget::setTabOrder(edit, *trap);
  }
}

// Takes just the Enter press away from the editor. Other presses, releases and resizes return
// false and still reach their widget, so a key's character is already in the editor when
// EditFill_9KeyUp looks at it.
bool TExercisePanels::eventFilter(QObject* watched, QEvent* event) {
  for (int panel : {9, 10}) {
    const int k = Slot(panel);
    if (watched == w_->Panels[k] && event->type() == QEvent::Resize) Layout(panel);
    if (watched == w_->Edits[k]) {
      if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
          // Enter moves on; it never goes into the text.
          book_.Enter([&] { EditFill_9KeyDown(panel, key); });
          return true;
        }
      } else if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        book_.Enter([&] { EditFill_9KeyUp(panel, key); });
      }
    }
  }
  return false;
}

// The buttons keep to the panel's bottom strip, below the sheet.
void TExercisePanels::Layout(int panel) {
  QWidget* p = w_->Panels[Slot(panel)];
  if (!p) return;
  // The buttons are 34 high, so 10 pixels stay free below them: in a panel 500 high they run from
  // 456 to 490.
  const int row = p->height() - 44;
  const std::string n = std::to_string(panel);
  int x = 120;
  for (const char* name : {"Vek_Start_", "Vek_Stop_", "Vek_Handle_", "Vek_Ans_"}) {
    if (vizu::TVekButton* b = Button((name + n).c_str())) b->move(x, row);
    // Moves on even when a button is missing, so the others keep their places at 120, 230, 340 and
    // 450.
    x += 110;
  }
}

// This and the next three return null for a panel that Build did not get to.
QLineEdit* TExercisePanels::EditFill(int panel) const { return w_->Edits[Slot(panel)]; }
QPlainTextEdit* TExercisePanels::MemoFill(int panel) const { return w_->Memos[Slot(panel)]; }
vcl::TPaintBox* TExercisePanels::PbDisplay(int panel) const { return w_->Displays[Slot(panel)]; }
vizu::TVekScrollbar* TExercisePanels::VekScrollbar(int panel) const { return w_->Bars[Slot(panel)]; }
vizu::TVekButton* TExercisePanels::Button(const char* name) const { return chrome_.Find<vizu::TVekButton>(name); }
QLabel* TExercisePanels::Label_Timer5() const { return w_->Label_Timer5; }

// Width of all three parts together: the lesson's own picture if it has one, else 3 * 40 = 120.
// Both the hit test and the choice of part use it, so they agree with what is drawn.
int TExercisePanels::QuestionButtonWidth() const {
  const vizu::TJpegPicture p = Furniture(3);
  return p.Width > 0 ? p.Width : 3 * kQuestionPartWidth;
}
int TExercisePanels::QuestionButtonHeight() const {
  const vizu::TJpegPicture p = Furniture(3);
  return p.Height > 0 ? p.Height : kQuestionHeight;
}
// Fixed at 108 by 22, the size the paint handlers draw, whatever pictures the lesson brings.
int TExercisePanels::VoiceFieldWidth() const { return 3 * kVoicePartWidth; }
int TExercisePanels::VoiceFieldHeight() const { return kVoiceHeight; }

// Subtract this from a sheet y to get the y in the box: position 10 gives 120. A hidden bar counts
// as no scrolling whatever its position; isHidden looks at the bar itself, not at whether its
// panel is shown.
int32_t TExercisePanels::ScrollOffset(int panel) const {
  const vizu::TVekScrollbar* bar = VekScrollbar(panel);
  return bar && !bar->isHidden() ? bar->Position() * kScrollStep : 0;
}

std::string TExercisePanels::AnswersMp3File() const { return book_.State().DataFolder + "temp/temp.mp3"; }

void TExercisePanels::Repaint() {
  for (int panel : {9, 10})
    if (vcl::TPaintBox* box = PbDisplay(panel)) box->update();
}

// Callers pass 1 for a right answer, 0 for a wrong one and -1 for a spoken one. The entry goes
// under the current StudyMode, so call this while the sheet is still the open panel.
void TExercisePanels::Usage(int32_t score) {
  TDrill& d = book_.Drill();
  const uint8_t panel = StudyState().StudyMode;
  if (d.OnUsage) d.OnUsage(panel, score);
  vizu::LogUsageAction(vizu::ProgramState().LoginAccount.UserID, vizu::BookListState().OpenBookList.Header.ListId,
                       vizu::LessonIsOpen() ? Lesson().LessonId : 0, panel, score);
}

// A running timer is stopped first, so two starts in a row leave one timer and not two. An id of 0
// means there is none.
void TExercisePanels::SetTimer5(bool on) {
  if (timer5_) rtl::Services().StopTimer(timer5_);
  timer5_ = 0;
  if (on) timer5_ = rtl::Services().StartTimer(500, [this] { book_.Enter([&] { Timer5Timer(); }); });
}

// The panel's buttons show what can be done next.
void TExercisePanels::RefreshButtons(int panel) {
  // Reads Running and PlayState, so handlers must set both before they call this.
  const std::string n = std::to_string(panel);
  const bool running = book_.Drill().Running != 0;
  if (vizu::TVekButton* b = Button(("Vek_Start_" + n).c_str())) b->SetActiveLight(!running);
  if (vizu::TVekButton* b = Button(("Vek_Stop_" + n).c_str())) b->SetActiveLight(running);
  if (vizu::TVekButton* b = Button(("Vek_Ans_" + n).c_str())) b->SetActiveLight(StudyState().PlayState == 3);
}

// ---- opening ----

void TExercisePanels::OpenSheet(int panel) {
  // LeaveDrillPanel has to come first, while StudyMode still names the panel being left.
  TDrill& d = book_.Drill();
  auto& s = StudyState();
  d.LeaveDrillPanel();
  s.StudyMode = static_cast<uint8_t>(panel);
  const std::string n = std::to_string(panel);
  for (const std::string& name : {"VekButton_" + n + "_T", "VekButton_" + n + "A_T"})
    if (vizu::TVekButton* b = Button(name.c_str())) {
      b->SetActiveLight(true);
      // The open sheet's own buttons take no clicks, so a second click cannot reopen it and reset
      // the cursor.
      b->setEnabled(false);
    }
  // The drill starts afresh over the lesson's audio.
  d.Running = 0;
  d.ItemStart = -1;
  if (vizu::LessonIsOpen()) {
    // The range covers the lesson's whole audio: a start of 1000 and a length of 5000 give 1000 to
    // 6000.
    d.RangeStart = d.PlayPos = Lesson().AudioStart;
    d.RangeEnd = Lesson().AudioStart + Lesson().AudioLength;
  }
  if (panel == 9) d.Stopped = 0;
  s.PlayState = 0;
  AnswerCursor() = 0;
  QuestionCursor = 0;
  const int k = Slot(panel);
  // The bar is fitted to the sheet before a position is set on it. Below, a bar standing at 0 is
  // moved to the first item, while one already scrolled keeps its place.
  if (w_->Panes[k] && w_->BarSurfaces[k]) vizu::UpdateExerciseScrollbar(*w_->Panes[k], *w_->BarSurfaces[k]);
  if (vizu::TVekScrollbar* bar = VekScrollbar(panel); bar && bar->Position() == 0) bar->SetPosition(SheetTopPosition());
  if (QWidget* p = w_->Panels[k]) {
    Layout(panel);
    p->show();
    p->raise();
  }
  RefreshButtons(panel);
  if (panel == 9 && Label_Timer5()) Label_Timer5()->clear();
  Repaint();
}

void TExercisePanels::VekButton_9_TClick() { OpenSheet(9); }
void TExercisePanels::VekButton_10_TClick() { OpenSheet(10); }

void TExercisePanels::ScrollToField(int32_t n) {
  vizu::TVekScrollbar* bar = VekScrollbar(9);
  if (!bar) return;
  // The field count itself is past the fields the request may name.
  if (n > 0 && n < FieldCount()) {
    // Brings the field's top just inside the box: for a top of 400, (400 - 40) / 12 + 3 is
    // position 33, an offset of 396, which leaves the field 4 pixels down. Rounding makes that 4
    // to 15 pixels.
    if (const vizu::TExerciseGroup* g = Field(n)) bar->SetPosition((g->Top() - 40) / kScrollStep + 3);
    return;
  }
  // A sheet laid out below the lesson's text on its page has nothing to show at its
  // top: it opens where its first item or field stands.
  bar->SetPosition(SheetTopPosition());
}

// One step of room is left above the first item: a top of 245 gives 233 / 12 = 19, an offset of
// 228, so the item shows 17 pixels down. A top below 12 gives 0.
int32_t TExercisePanels::SheetTopPosition() const { return std::max(0, SheetTop() - kScrollStep) / kScrollStep; }

// The smallest top among the items and fields. INT32_MAX stands for nothing found yet and is
// turned into 0 at the end, so an empty sheet opens at its top.
int32_t TExercisePanels::SheetTop() const {
  int32_t top = INT32_MAX;
  if (!vizu::LessonIsOpen()) return 0;
  const auto& lesson = vizu::LessonState();
  const int32_t items = std::clamp<int32_t>(lesson.ExerciseCounts.ItemCount(), 0, vizu::kLessonTableSlots);
  for (int32_t i = 0; i < items; ++i)
    if (const auto& it = lesson.ExerciseItems[static_cast<size_t>(i)]) top = std::min<int32_t>(top, it->Top());
  for (int32_t i = 1; i <= FieldCount(); ++i)
    if (const vizu::TExerciseGroup* g = Field(i)) top = std::min<int32_t>(top, g->Top());
  return top == INT32_MAX ? 0 : top;
}

// ---- the buttons ----

void TExercisePanels::CentreEditor(int panel) {
  // Scrolls the current field to about the middle of the box. A field at box y 900 in a box 400
  // high moves the bar (900 - 200) / 12 = 58 steps on; one above the middle moves it back. While
  // the editor is visible nothing moves, so the sheet does not jump under the learner's typing.
  QLineEdit* edit = EditFill(panel);
  vizu::TVekScrollbar* bar = VekScrollbar(panel);
  vcl::TPaintBox* box = PbDisplay(panel);
  const vizu::TExerciseGroup* g = Field(AnswerCursor());
  if (!edit || !bar || !box || !g || edit->isVisible()) return;
  const int top = g->Top() + g->FieldY() - ScrollOffset(panel);
  bar->SetPosition(bar->Position() + (top - box->height() / 2) / kScrollStep);
}

// Starts the sheet over: earlier answers are dropped, field 1 becomes current and the whole range
// plays. PlayState 1 is what makes SheetClick take clicks.
void TExercisePanels::Vek_Start_9Click() {
  TDrill& d = book_.Drill();
  // The Voice members are callbacks that may be unset, so each is tested before its call.
  if (d.Voice.StopAllPlayback) d.Voice.StopAllPlayback();
  d.Running = 1;
  StudyState().PlayState = 1;
  AnswerCursor() = 1;
  d.Stopped = 0;
  ClearAnswers(1, FieldCount());
  if (QLineEdit* e = EditFill(9)) e->clear();
  Repaint();
  CentreEditor(9);
  RefreshButtons(9);
  if (Label_Timer5()) Label_Timer5()->clear();
  d.PlayPos = d.RangeStart;
  if (d.Voice.PlayBookRange) d.Voice.PlayBookRange(d.RangeStart, d.RangeEnd);
  SetTimer5(true);
}

void TExercisePanels::Vek_Stop_9Click() {
  TDrill& d = book_.Drill();
  // A passing value while playback is being stopped. As it is not 1, a sheet click arriving
  // meanwhile changes nothing; the resting 0 follows below.
  StudyState().PlayState = 10;
  if (d.Voice.StopAllPlayback) d.Voice.StopAllPlayback();
  SetTimer5(false);
  d.Running = 0;
  StudyState().PlayState = 0;
  AnswerCursor() = 0;
  ClearAnswers(1, FieldCount());
  if (QLineEdit* e = EditFill(9)) e->clear();
  Repaint();
  RefreshButtons(9);
  if (Label_Timer5()) Label_Timer5()->clear();
}

// A toggle: state 3 goes back to 0, and any other goes to 3. The stored answers stay. With the
// cursor at 0, CommitEditor finds no field, so the emptied editor cannot overwrite one.
void TExercisePanels::Vek_Ans_9Click() {
  TDrill& d = book_.Drill();
  if (d.Voice.StopAllPlayback) d.Voice.StopAllPlayback();
  d.Running = 0;
  SetTimer5(false);
  StudyState().PlayState = StudyState().PlayState == 3 ? 0 : 3;
  AnswerCursor() = 0;
  if (QLineEdit* e = EditFill(9)) e->clear();
  Repaint();
  RefreshButtons(9);
}

// Timer5 has no part in this start, since its tick stops the timer unless panel 9 is the open one.
void TExercisePanels::Vek_Start_10Click() {
  TDrill& d = book_.Drill();
  if (d.Voice.StopAllPlayback) d.Voice.StopAllPlayback();
  d.Running = 1;
  StudyState().PlayState = 1;
  AnswerCursor() = 1;
  if (QLineEdit* e = EditFill(10)) e->clear();
  Repaint();
  RefreshButtons(10);
  CentreEditor(10);
  if (d.Voice.PlayBookRange) d.Voice.PlayBookRange(d.RangeStart, d.RangeEnd);
}

void TExercisePanels::Vek_Stop_10Click() {
  TDrill& d = book_.Drill();
  d.Running = 0;
  StudyState().PlayState = 10;
  if (d.Voice.StopAllPlayback) d.Voice.StopAllPlayback();
  StudyState().PlayState = 0;
  AnswerCursor() = 0;
  // Without a current question none of the question buttons is drawn as the active one.
  QuestionCursor = 0;
  ClearAnswers(1, FieldCount());
  if (QLineEdit* e = EditFill(10)) e->clear();
  Repaint();
  RefreshButtons(10);
}

void TExercisePanels::Vek_Ans_10Click() {
  book_.Drill().Running = 0;
  StudyState().PlayState = StudyState().PlayState == 3 ? 0 : 3;
  AnswerCursor() = 0;
  if (QLineEdit* e = EditFill(10)) e->clear();
  Repaint();
  RefreshButtons(10);
}

void TExercisePanels::Vek_Handle_9Click() { HandIn(9); }
void TExercisePanels::Vek_Handle_10Click() { HandIn(10); }

// Each tick checks that panel 9 is still shown for an open lesson whose flag 1 is not set. If not,
// the timer ends and its label is cleared, so leaving the sheet by a way that does not stop the
// timer is caught within about half a second.
void TExercisePanels::Timer5Timer() {
  const bool shown = w_->Panels[0] && w_->Panels[0]->isVisible() && StudyState().StudyMode == 9;
  if (!vizu::LessonIsOpen() || vizu::IsFlagSet(Lesson().Flags, 1) || !shown) {
    SetTimer5(false);
    if (Label_Timer5()) Label_Timer5()->clear();
  }
}

// The whole sheet is handed in: every field judged and reported, the spoken answers
// sent as one MP3, the score shown.
void TExercisePanels::HandIn(int panel) {
  // Acts as an Enter first, so that text still in the editor is stored before the cursor goes to 0
  // below.
  EditFill_9KeyDown(panel, Qt::Key_Return);
  // One hand-in at a time on both panels: a second one while the answers are made
  // into the MP3 or sent would make the file anew under the upload.
  if (Synthesising) return;
  if (uploads_.UploadBusy) return vizu::ChiShowMessage(rtl::Gbk("上传通道占用中。"));
  TDrill& d = book_.Drill();
  auto& s = StudyState();
  s.PlayState = 10;
  // A spoken answer still being recorded is handed in as far as it goes: left
  // running, its take would have no end yet and the MP3 sent would lack it.
  if (d.Voice.FinishRecording) d.Voice.FinishRecording();
  if (d.Voice.StopAllPlayback) d.Voice.StopAllPlayback();
  if (panel == 9) SetTimer5(false);
  d.Running = 0;
  // Handed in: SheetClick now refuses clicks, so the answers stay as they were judged until a new
  // start.
  s.PlayState = 2;
  AnswerCursor() = 0;
  if (QLineEdit* e = EditFill(panel)) e->clear();
  if (panel == 9 && Label_Timer5()) Label_Timer5()->clear();

  // Panel 10 goes out under the digit 8. The digit is part of the file name, so for lesson 57 on
  // panel 9 the name ends in .57_9.mp3, and UploadAnswers is given the same digit.
  const std::string digit = panel == 9 ? "9" : "8";
  const std::string fileName = book_.Login().User.LoginUserName + "." + std::to_string(Lesson().LessonId) + "_" +
                               digit + ".mp3";
  // The total takes in the points of blank, wrong and spoken fields too; the score takes only
  // right typed answers. Three typed fields of 5 points, one right, one wrong and one blank, give
  // a total of 15 and a score of 5.
  int32_t total = 0, score = 0;
  bool mp3Made = false;
  std::string report;
  for (int32_t i = 1; i <= FieldCount(); ++i) {
    const vizu::TExerciseGroup* g = Field(i);
    if (!g) continue;
    const bool voice = g->Kind() == kVoiceFieldKind;
    if (!AnswerOf(i).empty()) {
      // Anything but a positive segment number means nothing was recorded; it is blanked here so
      // that it does not set off the making of the MP3.
      if (voice && rtl::StrToIntDef(AnswerOf(i), 0) <= 0) SetAnswer(i, "");
      // Done once per hand-in, at the first field with a recording, because one file serves the
      // whole sheet.
      if (voice && !mp3Made && !AnswerOf(i).empty()) {
        mp3Made = true;
        if (vizu::XaudioPlayerThread && vizu::XaudioPlayerThread->XaudioPlayer1)
          vizu::XaudioPlayerThread->XaudioPlayer1->Stop();
        // Raised before ProcessMessages, which can let another click on the hand-in button
        // through; the test at the top then turns that one away.
        Synthesising = 1;
        rtl::ProcessMessages();
        rtl::Services().Sleep(10);
        const std::string mp3 = AnswersMp3File();
        rtl::ForceDirectories(rtl::ExtractFilePath(mp3));
        // When the export fails the file is removed, so a recording left from an earlier hand-in
        // is not taken for this one.
        if (!vizu::XaudioPlayerThread || !vizu::XaudioPlayerThread->ExportRecordingFields(mp3, 0))
          rtl::DeleteFile(mp3);
        Synthesising = 0;
        uploads_.UploadAnswers(digit, mp3);
      }
      // Read anew, because the voice check above may have blanked it.
      const std::string answer = AnswerOf(i);
      SetSubmitted(i, answer);
      if (voice) {
        // A spoken answer is heard by the teacher, not compared with a text.
        Usage(-1);
      } else if (AnswerRight(*g, answer)) {
        d.AddStudyPoints(4);
        Usage(1);
        score += g->Points();
      } else {
        d.AddStudyPoints(1);
        Usage(0);
      }
    }
    total += g->Points();
    // From the first recorded field on, voice fields are reported by the link to the one MP3.
    // Typed fields are reported from the submitted copy, which is written above only for a field
    // with an answer.
    const std::string a = voice && mp3Made ? UploadedRecordingLink(fileName) : SubmittedOf(i);
    // One part for each field: its number, points, answer and model answer, in this order, divided
    // by '<'.
    report += "&Action=" + std::to_string(i) + "<" + std::to_string(g->Points()) + "<" + ReportText(a) + "<" +
              ReportText(ModelAnswer(*g));
  }
  operation_.PostClientLog(report);
  Repaint();
  RefreshButtons(panel);
  vizu::ChiShowMessage(rtl::Gbk("总分：") + std::to_string(total) + rtl::Gbk("   得分：") + std::to_string(score));
}

// ---- the sheets ----

void TExercisePanels::PbDisplay_9Paint() {
  if (StudyState().StudyMode != 9 || !w_->Panes[0]) return;
  vizu::PaintExercisePage(*w_->Panes[0], w_->EditTexts[0].get(), w_->MemoTexts[0].get(), 1, w_->BarSurfaces[0].get());
  static const char* const captions[3] = {"录音", "停止", "播放"};
  const int32_t scroll = ScrollOffset(9);
  // Drawn after the page so that the three parts lie on top of it. The last argument says whether
  // the field has a recording.
  for (int32_t i = 1; i <= FieldCount(); ++i)
    if (const vizu::TExerciseGroup* g = Field(i); g && g->Kind() == kVoiceFieldKind)
      vizu::DrawThreeParts(PbDisplay(9)->Canvas(), g->X(), g->Top() - scroll, kVoicePartWidth, kVoiceHeight, captions,
                rtl::StrToIntDef(AnswerOf(i), 0) > 0);
}

void TExercisePanels::PbDisplay_10Paint() {
  if (StudyState().StudyMode != 10 || !w_->Panes[1]) return;
  vizu::PaintExercisePage(*w_->Panes[1], w_->EditTexts[1].get(), w_->MemoTexts[1].get(), 1, w_->BarSurfaces[1].get());
  static const char* const voice[3] = {"录音", "停止", "播放"};
  static const char* const question[3] = {"播放", "提交", "原文"};
  const int32_t scroll = ScrollOffset(10);
  vcl::TCanvas& canvas = PbDisplay(10)->Canvas();
  for (int32_t i = 1; i <= FieldCount(); ++i)
    if (const vizu::TExerciseGroup* g = Field(i); g && g->Kind() == kVoiceFieldKind)
      vizu::DrawThreeParts(canvas, g->X(), g->Top() - scroll, kVoicePartWidth, kVoiceHeight, voice,
                rtl::StrToIntDef(AnswerOf(i), 0) > 0);
  // With a question button picture in the lesson nothing is drawn here; the click test takes its
  // size from the same picture.
  if (Furniture(3).Width > 0) return;
  for (int32_t q = 1; q <= QuestionCount(); ++q) {
    const TQuestion b = Question(q);
    vizu::DrawThreeParts(canvas, b.X, b.Y - scroll, kQuestionPartWidth, kQuestionHeight, question, q == QuestionCursor);
  }
}

// No position is handed on, as painting and hit tests read it afresh through ScrollOffset.
void TExercisePanels::VekScrollbar_9Change() { Repaint(); }

// Stores the text under the current cursor, so it has to run before the cursor is moved. With the
// cursor at 0 there is no field and nothing is stored.
void TExercisePanels::CommitEditor(int panel) {
  const int32_t i = AnswerCursor();
  const vizu::TExerciseGroup* g = Field(i);
  // A spoken answer is the recorder's segment: no text of the editor replaces it.
  if (!g || g->Kind() == kVoiceFieldKind) return;
  if (g->Kind() == kMemoFieldKind) {
    if (QPlainTextEdit* memo = MemoFill(panel)) {
      std::string text;
      const QString plain = memo->toPlainText();
      // Every line gets a CR LF, the last one too, so lines a and b are stored with two line ends;
      // ShowFieldAnswer takes the final one off again. An empty memo is kept apart, as split would
      // yield one empty line and store a bare line end as an answer.
      if (!plain.isEmpty())
        for (const QString& line : plain.split(QLatin1Char('\n'))) text += vcl::FromQString(line) + "\r\n";
      SetAnswer(i, text);
    }
    return;
  }
  if (QLineEdit* edit = EditFill(panel)) SetAnswer(i, vcl::FromQString(edit->text()));
}

// The reverse of CommitEditor for the field the cursor now names. With the cursor at 0 the edit is
// simply emptied.
void TExercisePanels::ShowFieldAnswer(int panel) {
  const int32_t i = AnswerCursor();
  if (QLineEdit* edit = EditFill(panel)) edit->setText(vcl::ToQString(AnswerOf(i)));
  if (const vizu::TExerciseGroup* g = Field(i); g && g->Kind() == kMemoFieldKind)
    if (QPlainTextEdit* memo = MemoFill(panel)) {
      QString text = vcl::ToQString(AnswerOf(i));
      text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      // Drops the line end CommitEditor put after the last line; otherwise each store and reload
      // would add an empty line to the memo.
      if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
      memo->setPlainText(text);
    }
}

// Stores the current field, then steps to the next and wraps round: with 5 fields, 5 is followed
// by 1. HandIn, QuestionClick and the tab traps call this too, to get the editor's text stored.
void TExercisePanels::EditFill_9KeyDown(int panel, int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  QLineEdit* edit = EditFill(panel);
  if (Field(AnswerCursor())) {
    CommitEditor(panel);
    AnswerCursor() = AnswerCursor() + 1 > FieldCount() ? 1 : AnswerCursor() + 1;
    ShowFieldAnswer(panel);
  }
  if (PbDisplay(9)) PbDisplay(9)->update();
  if (panel == 10 && edit && edit->isVisible() && PbDisplay(10)) PbDisplay(10)->update();
  if (edit && edit->isVisible())
    edit->setFocus();
  else
    CentreEditor(panel);
}

// A kind of 2 or more is taken as the number of choices, and such a field holds a single letter.
// After each key release the edit is rewritten: the letter if it is one of the choices, otherwise
// nothing.
void TExercisePanels::EditFill_9KeyUp(int panel, int key) {
  const vizu::TExerciseGroup* g = Field(AnswerCursor());
  QLineEdit* edit = EditFill(panel);
  if (!g || !edit || g->Kind() < 2) return;
  std::string kept;
  for (int c = 1; c <= std::min<int>(g->Kind(), vizu::TExerciseGroup::kChoiceCount); ++c) {
    // Option 1 is 64 + 1 = 65, the letter A, and Qt's key codes for letters are the same capital
    // letters. The comparison therefore works whether the learner typed a small or a capital one.
    const int letter = 64 + g->Bytes[static_cast<size_t>(vizu::TExerciseGroup::ChoiceAt(c))];
    if (key == letter) kept = std::string(1, static_cast<char>(letter));
  }
  edit->setText(QString::fromLatin1(kept.c_str()));
}

// On panel 9 the focus goes to EditTemp_9 while the editor is hidden and cannot hold it; otherwise
// the editor gets it back. Then the sheet moves on as after Enter.
void TExercisePanels::EditTemp_9Enter(int panel) {
  QLineEdit* edit = EditFill(panel);
  if (!edit) return;
  if (panel == 9 && !edit->isVisible()) {
    if (w_->EditTemp_9) w_->EditTemp_9->setFocus();
  } else {
    edit->setFocus();
  }
  EditFill_9KeyDown(panel, Qt::Key_Return);
}

void TExercisePanels::PbDisplay_9MouseDown(int x, int y) { SheetClick(9, x, y); }

void TExercisePanels::PbDisplay_10MouseDown(int x, int y) {
  const int32_t scroll = ScrollOffset(10);
  const int width = QuestionButtonWidth(), height = QuestionButtonHeight();
  // The question buttons are tried before the fields and in any PlayState, because their first
  // part is what starts a question; SheetClick refuses clicks until one has started.
  for (int32_t q = 1; q <= QuestionCount(); ++q) {
    const TQuestion b = Question(q);
    if (!Inside(x, y, b.X, b.Y - scroll, width, height)) continue;
    // Picks the part by thirds: on a button 120 wide, offsets 0 to 39 give 0, 40 to 79 give 1 and
    // 80 to 119 give 2.
    return QuestionClick(q, (x - b.X) * 3 / width);
  }
  SheetClick(10, x, y);
}

// Part 0 starts the question and plays its sentences, part 1 submits its fields, and part 2 leaves
// the sheet for the question's text in panel 1.
void TExercisePanels::QuestionClick(int32_t q, int third) {
  TDrill& d = book_.Drill();
  auto& s = StudyState();
  const TQuestion b = Question(q);
  // First field 4 with 3 fields ends at 6. With no fields, last falls below the first and the
  // loops over the range do nothing.
  const int32_t last = b.FirstField + b.FieldCount - 1;
  if (third == 0) {
    // Stores the editor's text under its own field before the cursor jumps, so an answer begun in
    // another question is not lost.
    EditFill_9KeyDown(10, Qt::Key_Return);
    d.Running = 1;
    s.PlayState = 1;
    AnswerCursor() = b.FirstField;
    QuestionCursor = q;
    ClearAnswers(b.FirstField, last);
    if (QLineEdit* e = EditFill(10)) e->clear();
    Repaint();
    // A parked editor, left of -199, has no place on the sheet to scroll to.
    if (QLineEdit* e = EditFill(10); e && !e->isVisible() && e->x() >= -199) CentreEditor(10);
    RefreshButtons(10);
    if (b.SentenceCount < 1) return;
    // The bounds start crossed, start at the lesson's end and end at its beginning, so the first
    // usable sentence sets both. Sentences at 200 with length 100 and at 300 with length 150 give
    // 200 to 450. If none is usable, end does not pass start and nothing plays.
    int32_t start = Lesson().AudioStart + Lesson().AudioLength, end = Lesson().AudioStart;
    for (int32_t k = b.FirstSentence; k < b.FirstSentence + b.SentenceCount; ++k) {
      const vizu::TSentenceRecord* sentence = vizu::LessonSentence(k);
      if (!sentence || sentence->Start < 0 || sentence->Length <= 0) continue;
      start = std::min(start, sentence->Start);
      end = std::max(end, sentence->Start + sentence->Length);
    }
    if (end > start && d.Voice.PlayBookRange) d.Voice.PlayBookRange(start, end);
  } else if (third == 1) {
    EditFill_9KeyDown(10, Qt::Key_Return);
    d.Running = 0;
    s.PlayState = 2;
    AnswerCursor() = 0;
    QuestionCursor = q;
    if (QLineEdit* e = EditFill(10)) e->clear();
    Repaint();
    RefreshButtons(10);
    std::string report;
    // Judges as HandIn does, but for this question's fields alone, clipped to the sheet. No score
    // is shown and no MP3 is made, so a spoken answer is reported by its segment number.
    for (int32_t i = std::max(b.FirstField, 1); i <= std::min(last, FieldCount()); ++i) {
      const vizu::TExerciseGroup* g = Field(i);
      if (!g) continue;
      const std::string answer = AnswerOf(i);
      if (!answer.empty()) {
        SetSubmitted(i, answer);
        if (g->Kind() == kVoiceFieldKind) {
          Usage(-1);
        } else if (AnswerRight(*g, answer)) {
          d.AddStudyPoints(4);
          Usage(1);
        } else {
          d.AddStudyPoints(1);
          Usage(0);
        }
      }
      report += "&Action=" + std::to_string(i) + "<" + std::to_string(g->Points()) + "<" + ReportText(answer) + "<" +
                ReportText(ModelAnswer(*g));
    }
    operation_.PostClientLog(report);
  } else if (b.SentenceCount >= 1) {
    // The question's text in continuous play, from its first sentence.
    d.LeaveDrillPanel();
    // Brings panel 1 up in the same order as OpenSheet: the old panel is left first, then the
    // mode, the buttons and the panel follow.
    s.StudyMode = 1;
    for (const char* name : {"VekButton_1_T", "VekButton_1A_T"})
      if (vizu::TVekButton* button = Button(name)) {
        button->setEnabled(false);
        button->SetActiveLight(true);
      }
    if (QWidget* p1 = chrome_.Find<QWidget>("Panel_1")) {
      p1->show();
      p1->raise();
    }
    RefreshButtons(10);
    d.Labels.Vek_Stop_1 = false;
    // Sets the drill's item to the question's first sentence; if that sentence has no record, the
    // item bounds stay as they are.
    if (const vizu::TSentenceRecord* first = vizu::LessonSentence(b.FirstSentence)) {
      d.ItemStart = first->Start;
      d.ItemEnd = first->Start + first->Length;
    }
  }
}

void TExercisePanels::SheetClick(int panel, int x, int y) {
  if (StudyState().PlayState != 1) return;
  TDrill& d = book_.Drill();
  QLineEdit* edit = EditFill(panel);
  const int32_t scroll = ScrollOffset(panel);
  const vizu::TJpegPicture box = Furniture(0);
  // The lesson's own box picture sets the size of the click area; without one it is 16 by 16.
  const int choiceWidth = box.Width > 0 ? box.Width : kChoiceSide;
  const int choiceHeight = box.Height > 0 ? box.Height : kChoiceSide;
  // Common end of a click on a field. The old field is stored before the cursor moves. A letter
  // comes from a choice box and becomes the answer at once; an empty one means the field itself
  // was clicked, and its stored answer is loaded.
  auto edited = [&](int32_t i, const std::string& letter) {
    CommitEditor(panel);
    AnswerCursor() = i;
    if (!letter.empty()) SetAnswer(i, letter);
    if (edit) edit->setText(vcl::ToQString(letter.empty() ? AnswerOf(i) : letter));
    if (letter.empty()) ShowFieldAnswer(panel);
    Repaint();
    if (edit && edit->isVisible()) edit->setFocus();
  };
  for (int32_t i = 1; i <= FieldCount(); ++i) {
    const vizu::TExerciseGroup* g = Field(i);
    if (!g) continue;
    const int kind = g->Kind();
    if (kind == kVoiceFieldKind) {
      if (!Inside(x, y, g->X(), g->Top() - scroll, VoiceFieldWidth(), VoiceFieldHeight())) continue;
      switch ((x - g->X()) * 3 / VoiceFieldWidth()) {
        case 0: {
          // A segment the field already has is used again; a new one is asked for only if there is
          // none, and its number becomes the answer. Should none be available, 0 is stored, which
          // reads as no recording elsewhere.
          int32_t segment = rtl::StrToIntDef(AnswerOf(i), 0);
          if (segment <= 0 && d.Voice.AddRecordSegment) segment = d.Voice.AddRecordSegment();
          SetAnswer(i, std::to_string(segment));
          if (d.Voice.StartRecordSegment) d.Voice.StartRecordSegment(segment, 1000);
          RecordingField = i;
          break;
        }
        case 1:
          if (d.Voice.StopRecordingPlayback) d.Voice.StopRecordingPlayback();
          break;
        default:
          if (const int32_t segment = rtl::StrToIntDef(AnswerOf(i), 0); segment > 0 && d.Voice.PlayRecording)
            d.Voice.PlayRecording(segment);
          break;
      }
      continue;
    }
    if (Inside(x, y, g->X() + g->FieldX(), g->Top() + g->FieldY() - scroll, g->FieldWidth(), g->FieldHeight()))
      return edited(i, "");
    // The kind serves as the number of choices, capped at kChoiceCount so that the record is not
    // read past its table of choices.
    for (int c = 1; kind > 1 && c <= std::min<int>(kind, vizu::TExerciseGroup::kChoiceCount); ++c) {
      const uint8_t option = g->Bytes[static_cast<size_t>(vizu::TExerciseGroup::ChoiceAt(c))];
      // A choice's horizontal offset lies two bytes after its option number and counts from the
      // group's X.
      const int16_t dx = vizu::PeekI16(g->Bytes.data(), vizu::TExerciseGroup::ChoiceAt(c) + 2);
      if (!Inside(x, y, g->X() + dx, g->Top() + g->ChoiceY(c) - scroll, choiceWidth, choiceHeight)) continue;
      return edited(i, std::string(1, static_cast<char>(64 + option)));
    }
  }
}

void TExercisePanels::PbDisplay_9MouseMove(int panel, int x, int y) {
  vcl::TPaintBox* box = PbDisplay(panel);
  if (!box) return;
  // Both start from their defaults on each move, so leaving a field or button takes its cursor and
  // hint away.
  Qt::CursorShape cursor = Qt::ArrowCursor;
  QString hint;
  const int32_t scroll = ScrollOffset(panel);
  // Matches the condition in SheetClick, so the cursor promises a click only while one would be
  // taken. The loop does not stop at a hit: where a choice box overlaps its own field, the hand
  // replaces the beam.
  if (StudyState().PlayState == 1) {
    for (int32_t i = 1; i <= FieldCount(); ++i) {
      const vizu::TExerciseGroup* g = Field(i);
      if (!g) continue;
      if (Inside(x, y, g->X() + g->FieldX(), g->Top() + g->FieldY() - scroll, g->FieldWidth(), g->FieldHeight()))
        cursor = Qt::IBeamCursor;
      for (int c = 1; g->Kind() > 1 && c <= std::min<int>(g->Kind(), vizu::TExerciseGroup::kChoiceCount); ++c)
        if (Inside(x, y, g->X() + vizu::PeekI16(g->Bytes.data(), vizu::TExerciseGroup::ChoiceAt(c) + 2),
                   g->Top() + g->ChoiceY(c) - scroll, kChoiceSide, kChoiceSide))
          cursor = Qt::PointingHandCursor;
    }
  }
  // Not tied to PlayState, as the question buttons react in every state. The thirds are worked out
  // as in PbDisplay_10MouseDown, so the hint names the part a click would trigger.
  if (panel == 10)
    for (int32_t q = 1; q <= QuestionCount(); ++q) {
      const TQuestion b = Question(q);
      if (!Inside(x, y, b.X, b.Y - scroll, QuestionButtonWidth(), QuestionButtonHeight())) continue;
      cursor = Qt::PointingHandCursor;
      const int third = (x - b.X) * 3 / QuestionButtonWidth();
      hint = QString::fromUtf8(third == 0 ? "播放" : third == 1 ? "提交" : "原文");
    }
  box->setCursor(cursor);
  box->setToolTip(hint);
}

}  // namespace bookpane
