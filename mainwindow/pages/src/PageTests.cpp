// The exercise-page tests. Mode 9 plays the lesson block by block,
// waits for the answers after each block and hands the page in at the end; mode 10
// lets the learner play, hand in and read each block on its own. Both mark the
// answers against the keys, send one recorded answer to the file service and post
// the result lines to the usage log.
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

#include <algorithm>
#include <array>

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ExercisePage.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/PageGeometry.h"
#include "book/PagePanes.h"
#include "book/PageTest.h"
#include "book/PageViewState.h"
#include "book/SentenceText.h"
#include "book/SheetParts.h"
#include "book/StudyRecord.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/SkinPictures.h"
#include "foundation/SystemMsg.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "foundation/NamedControl.h"
#include "mainwindow/DiskContent.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/UploadPanel.h"
#include "study/StudyState.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Services.h"
#include "rtl/Strings.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

namespace {

// Item kinds as this code reads them: above 1 the item is a choice with that many options, -7
// keeps the number of a recorded segment as its answer, and -3 is written in the memo instead of
// the one-line edit.
constexpr int kRecordingKind = -7, kLongAnswerKind = -3;
constexpr int kAnswerLimit = 200;
// The handed-in copy of an answer: a short string at byte 10 of its entry.
constexpr int kHandedInAt = 10;
// One length byte and up to 200 bytes of text, so an answer cut to kAnswerLimit fits whole. The
// two constants must change together.
constexpr size_t kHandedInField = 201;
// Drawn where the lesson brings no picture of its own: the question strip's three
// buttons and the recording item's three zones.
constexpr int kStripZoneWidth = 40, kStripHeight = 20;
constexpr int kRecordZoneWidth = 36, kRecordHeight = 22;
constexpr int kCircleSide = 16;  // a choice's circle when the lesson has no picture for it

// Looks the lesson up anew by CurLessonIndex and checks nothing, so it needs an open lesson.
// GroupCount and BlockCount ask LessonIsOpen first and give 0 without one, which leaves the loops
// over items and blocks empty.
TLessonRecord& Lesson() { return LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex); }

int32_t GroupCount() {
  // Clamped to the slots of the lesson tables, because Group and Result index those tables with
  // any number up to this count.
  return LessonIsOpen() ? std::clamp<int32_t>(LessonState().ExerciseCounts.GroupCount(), 0, kLessonTableSlots) : 0;
}
int32_t BlockCount() {
  return LessonIsOpen() ? std::clamp<int32_t>(LessonState().ExerciseCounts.MarkCount(), 0, kLessonTableSlots) : 0;
}
const TExerciseGroup* Group(int32_t i) {
  // Items count from 1 and the table from 0. Item 0 means "no current item" throughout, and gives
  // null here just as a number past the end does, so callers test the pointer and not the number.
  return i >= 1 && i <= GroupCount() ? LessonState().ExerciseGroups[static_cast<size_t>(i - 1)].get() : nullptr;
}
TExerciseResult* Result(int32_t i) {
  // The learner's side of the item with the same number: Group holds the lesson's question, Result
  // the answer given to it.
  return i >= 1 && i <= GroupCount() ? StudyRecordState().ExerciseResults[static_cast<size_t>(i - 1)].get() : nullptr;
}

std::string AnswerOf(int32_t i) {
  const TExerciseResult* r = Result(i);
  return r ? r->AnswerText() : std::string();
}
void SetAnswer(int32_t i, const std::string& text) {
  // The limit counts bytes, not characters. An item without a result record drops the text
  // silently, and AnswerOf then reads it as unanswered.
  if (TExerciseResult* r = Result(i)) r->SetAnswerText(text.substr(0, kAnswerLimit));
}
void SetHandedIn(int32_t i, const std::string& text) {
  // Written straight into the bytes of the result record, apart from the working answer.
  // HandInPage reads the text back from this place when it builds the result lines.
  if (TExerciseResult* r = Result(i))
    rtl::PutShortString(reinterpret_cast<char*>(r->Bytes.data()) + kHandedInAt, kHandedInField, text);
}
std::string KeyOf(const TExerciseGroup& g) {
  std::string key;
  // The key is one of the lesson's strings and is normalized before use, so the comparison in
  // MarkItem and the posted line work with the same form of it.
  NormalizeSentenceText(LessonString(g.KeyIndex()), key);
  return key;
}

// A question block: the 16-byte mark record of the page.
struct TQuestionBlock {
  // X and Y are page positions before scrolling; PageToScreenY turns Y into a position on the
  // screen. Sentences and items are given as a first number and a count, and a PauseSentence of 0
  // means the block has no pause.
  int32_t X = 0, Y = 0, FirstSentence = 0, SentenceCount = 0, FirstItem = 0, ItemCount = 0, AnswerSeconds = 0,
          PauseSentence = 0;
};
TQuestionBlock Block(int32_t q) {
  TQuestionBlock b;
  // A number out of range or an empty slot gives a block of zeros. Its counts of 0 make loops over
  // its items or sentences do nothing, and BlockAudio reports no audio for it.
  if (q < 1 || q > BlockCount() || !LessonState().ExerciseMarks[static_cast<size_t>(q - 1)]) return b;
  const uint8_t* m = LessonState().ExerciseMarks[static_cast<size_t>(q - 1)]->Bytes.data();
  b.X = PeekI16(m, 0);
  b.Y = PeekI16(m, 2);
  b.FirstSentence = PeekI16(m, 4);
  b.SentenceCount = PeekI16(m, 6);
  b.FirstItem = PeekI16(m, 8);
  b.ItemCount = PeekI16(m, 10);
  b.AnswerSeconds = PeekI16(m, 12);
  b.PauseSentence = PeekI16(m, 14);
  return b;
}

// The block's audio: from the earliest start to the latest end of its sentences that
// have audio; start above end when none has.
std::pair<int32_t, int32_t> BlockAudio(const TQuestionBlock& b) {
  const TLessonRecord& lesson = Lesson();
  // Seeded the wrong way round, start at the lesson's audio end and end at its beginning, so the
  // first sentence with audio replaces both. Sentences at 1000 for 500 and at 1500 for 700 give
  // 1000 to 2200.
  int32_t start = lesson.AudioStart + lesson.AudioLength, end = lesson.AudioStart;
  for (int32_t k = b.FirstSentence; k < b.FirstSentence + b.SentenceCount; ++k) {
    const TSentenceRecord* s = LessonSentence(k);
    if (!s || s->Start < 0 || s->Length <= 0) continue;
    start = std::min(start, s->Start);
    end = std::max(end, s->Start + s->Length);
  }
  return {start, end};
}

bool Inside(int x, int y, int left, int top, int width, int height) {
  // The left and top edges belong to the box, the right and bottom ones do not. Neighbouring boxes
  // thus never share a pixel, and (x - left) * 3 / width stays within 0 to 2 for a point inside.
  return x >= left && x < left + width && y >= top && y < top + height;
}

// The lesson's page furniture, counted from its last picture: 0 the empty circle, 3
// the question strip, 4 the recording item.
TJpegPicture Furniture(int back) {
  // With 12 pictures, 3 back is picture 9, at index 8 of the vector. A lesson with too few
  // pictures gives an empty picture; callers test its Width and fall back on the sizes defined
  // above.
  const int32_t k = Lesson().PictureCount - back;
  if (k < 1 || k > static_cast<int32_t>(LessonState().LessonPictures.size())) return {};
  return LessonState().LessonPictures[static_cast<size_t>(k - 1)];
}
int StripWidth() {
  // The width decides both where a click counts and how it is split into thirds, so it has to
  // match what is on the page: the lesson's picture, or three drawn zones of 40, 120 in all.
  const TJpegPicture p = Furniture(3);
  return p.Width > 0 ? p.Width : 3 * kStripZoneWidth;
}
int RecordWidth() {
  const TJpegPicture p = Furniture(4);
  return p.Width > 0 ? p.Width : 3 * kRecordZoneWidth;
}
int RecordHeight() {
  const TJpegPicture p = Furniture(4);
  return p.Height > 0 ? p.Height : kRecordHeight;
}

std::string EditText(const QLineEdit* edit) { return edit ? vcl::FromQString(edit->text()) : std::string(); }
// A long answer as it is kept: every line of the memo ends in CR LF.
std::string MemoText(const QPlainTextEdit& memo) {
  std::string text;
  const QString plain = memo.toPlainText();
  // An empty memo must give an empty text and not a lone line end, or MarkItem would take the item
  // as answered. Two lines "a" and "b" become "a", CR LF, "b", CR LF.
  if (!plain.isEmpty())
    for (const QString& line : plain.split(QLatin1Char('\n'))) text += vcl::FromQString(line) + "\r\n";
  return text;
}
void SetEditText(QLineEdit* edit, const std::string& text) {
  if (edit) edit->setText(vcl::ToQString(text));
}

// Answer and key as the result line carries them.
std::string ResultText(const std::string& text) { return PercentEncode(rtl::XmlEscape(text)); }

// The current item is kept in the operation panel's state, not in this class. 0 means none; the
// edit's text belongs to this item, so it has to be committed before the number changes.
int32_t CurItem() { return OperationPanelState().CurAnswerItem; }
void SetCurItem(int32_t i) { OperationPanelState().CurAnswerItem = i; }

void ClearAnswers(int32_t first, int32_t last) {
  // Both ends are clamped, so a block's own item range can be passed as it stands. A last below
  // first clears nothing.
  for (int32_t i = std::max(first, 1); i <= std::min(last, GroupCount()); ++i) SetAnswer(i, "");
}

// Every paint starts from a clean white page: nothing of an earlier size or zoom stays.
void ClearPane(vcl::TPaintBox& box) {
  vcl::TCanvas& canvas = box.Canvas();
  canvas.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  canvas.FillRect(vcl::TRect{0, 0, box.width(), box.height()});
}

TVekButton* MakeButton(QWidget* parent, const char* name, int left, int top) {
  auto* button = MakeNamedControl<TVekButton>(parent, name, left, top, 100, 34);
  KeepCaptionCentred(button);
  LoadVekButtonFaces(*button, "button_white");
  return button;
}

std::string ResultLine(int32_t i, const std::string& answer) {
  const TExerciseGroup* g = Group(i);
  if (!g) return {};
  // Item number, points, answer and key, parted by "<", as in "&Action=3<2<B<C". Answer and key
  // are escaped first, so a "<" typed by the learner cannot be read as a separator.
  return "&Action=" + std::to_string(i) + "<" + std::to_string(g->Points()) + "<" + ResultText(answer) + "<" +
         ResultText(KeyOf(*g));
}


}  // namespace

// The copy handed in, the comparison, the points and the usage log.
bool TPageTests::MarkItem(int32_t i) {
  const TExerciseGroup* g = Group(i);
  const std::string answer = AnswerOf(i);
  // An unanswered item is left out completely: no points, no progress and no entry in the usage
  // log. Callers therefore cannot tell it from a wrong answer by the return value.
  if (!g || answer.empty()) return false;
  SetHandedIn(i, answer);
  // Case does not count: "b" matches the key "B". Apart from that the whole text must agree with
  // the normalized key.
  const bool right = rtl::SameText(rtl::UpperCase(KeyOf(*g)), rtl::UpperCase(answer));
  window_.AddLessonProgress(right ? 4 : 1);
  LogUsageAction(ProgramState().LoginAccount.UserID, BookListState().OpenBookList.Header.ListId, Lesson().LessonId,
                 StudyState().StudyMode, right ? 1 : 0);
  return right;
}

// The page view's handles on the two test pages and their answer edits.
struct TPageTests::TPageTestViews {
  // Wraps the widgets the constructor made, so it must not be built before they exist. The page
  // painter works on these wrappers and not on the widgets themselves.
  explicit TPageTestViews(TPageTests& f)
      : Display9(*f.PbDisplay_9), Display10(*f.PbDisplay_10), Edit9(*f.EditFill_9), Edit10(*f.EditFill_10),
        Memo9(*f.MemoFill_9), Memo10(*f.MemoFill_10), ScrollBar(*f.VekScrollbar_Operation) {}
  TPaintBoxPane Display9, Display10;
  TLineEditText Edit9, Edit10;
  TMemoText Memo9, Memo10;
  TVekPageScrollbar ScrollBar;
};

TPageTests::TPageTestViews& TPageTests::PageTestViews() {
  // Built at the first call and then kept, so each paint and scrollbar update uses the same set of
  // wrappers.
  if (!pageTestViews_) pageTestViews_ = std::make_unique<TPageTestViews>(*this);
  return *pageTestViews_;
}

TPageTests::TPageTests(QWidget& panel9, QWidget& panel10, TVekScrollbar& operationBar, TUploadPanel& uploads,
                       IPageTestWindow& window)
    : Panel_9(&panel9), Panel_10(&panel10), VekScrollbar_Operation(&operationBar), uploads_(uploads), window_(window) {
  // Made in the order the panels have always stacked them: a later one lies above.
  const int pageWidth = Panel_9->width(), pageHeight = Panel_9->height();
  // The sizes given here are only starting values; LayoutPageTestPanels sets pages, buttons and
  // the time label again for the panel's real size.
  Vek_Ans_9 = MakeButton(Panel_9, "Vek_Ans_9", 10, pageHeight - 50);
  PbDisplay_9 = MakeNamedControl<vcl::TPaintBox>(Panel_9, "PbDisplay_9", 10, 10, pageWidth - 40, pageHeight - 100);
  PbDisplay_10 = MakeNamedControl<vcl::TPaintBox>(Panel_10, "PbDisplay_10", 10, 10, pageWidth - 40, pageHeight - 100);
  EditFill_10 = MakeNamedControl<QLineEdit>(Panel_10, "EditFill_10", 10, pageHeight - 84, 300, 26);
  Vek_Ans_10 = MakeButton(Panel_10, "Vek_Ans_10", 10, pageHeight - 50);
  Vek_Handle_10 = MakeButton(Panel_10, "Vek_Handle_10", 120, pageHeight - 50);
  auto button = [](TVekButton*& b, QWidget* parent, const char* name, const char* caption, int left, int top) {
    b = new TVekButton(parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(left, top, 100, 34);
    LoadVekButtonFaces(*b, "button_white");
    b->SetCaption(rtl::Gbk(caption));
    b->SetShowCaption(true);
    KeepCaptionCentred(b);
  };
  // The row of page 9 serves the buttons of page 10 as well, since both panels are laid out from
  // the same height.
  const int row = Vek_Ans_9->y();
  button(Vek_Start_9, Panel_9, "Vek_Start_9", "开始", 120, row);
  button(Vek_Stop_9, Panel_9, "Vek_Stop_9", "停止", 230, row);
  button(Vek_Handle_9, Panel_9, "Vek_Handle_9", "交卷", 340, row);
  button(Vek_Start_10, Panel_10, "Vek_Start_10", "开始", 230, row);
  button(Vek_Stop_10, Panel_10, "Vek_Stop_10", "停止", 340, row);
  for (auto [b, caption] : {std::pair{Vek_Ans_9, "答案"}, std::pair{Vek_Ans_10, "答案"}, std::pair{Vek_Handle_10, "交卷"}}) {
    b->SetCaption(rtl::Gbk(caption));
    b->SetShowCaption(true);
  }
  Label_Timer5 = new QLabel(Panel_9);
  Label_Timer5->setObjectName(QStringLiteral("Label_Timer5"));
  Label_Timer5->setGeometry(460, row + 8, 200, 20);
  // The answer edits lie on their pages, where the page places them over the slot.
  EditFill_9 = new QLineEdit(PbDisplay_9);
  EditFill_9->setObjectName(QStringLiteral("EditFill_9"));
  // Parked to the left of the page: at -400 with a width of 80 it ends at -320, so nothing shows
  // until the page puts it over an answer slot.
  EditFill_9->setGeometry(-400, 0, 80, 20);
  EditFill_10->setParent(PbDisplay_10);
  EditFill_10->setGeometry(-400, 0, 80, 20);
  // A long answer is written in a memo that the page lays over its box; Enter there
  // starts a new line.
  for (auto [memo, box, name] : {std::tuple{&MemoFill_9, PbDisplay_9, "MemoFill_9"},
                                 std::tuple{&MemoFill_10, PbDisplay_10, "MemoFill_10"}}) {
    *memo = new QPlainTextEdit(box);
    (*memo)->setObjectName(QString::fromUtf8(name));
    (*memo)->hide();
  }
  // Tab out of an answer edit lands on a hidden edit that hands the focus back and
  // moves on as Enter does, so Tab walks the items.
  for (auto [trap, edit, name] : {std::tuple{&EditTemp_9, EditFill_9, "EditTemp_9"},
                                  std::tuple{&EditTempa_9, EditFill_9, "EditTempa_9"},
                                  std::tuple{&EditTemp_10, EditFill_10, "EditTemp_10"}}) {
    *trap = new QLineEdit(edit->parentWidget());
    (*trap)->setObjectName(QString::fromUtf8(name));
    (*trap)->setGeometry(0, 0, 0, 0);  // without size: it shows nothing and takes no click
    (*trap)->installEventFilter(new TTabStopTrap(*trap, [this, t = *trap] { EditTemp_9Enter(t); }));
    // Each trap is put directly behind its edit in the tab order. Page 9 has two for one edit: the
    // later one, EditTempa_9, comes in between, so Tab reaches it before EditTemp_9. Either leads
    // to EditTemp_9Enter, which takes both for page 9.
    QWidget::setTabOrder(edit, *trap);
  }

  Vek_Start_9->OnClick = [this](QObject*) { Vek_Start_9Click(); };
  Vek_Stop_9->OnClick = [this](QObject*) { Vek_Stop_9Click(); };
  Vek_Ans_9->OnClick = [this](QObject*) { Vek_Ans_9Click(); };
  Vek_Handle_9->OnClick = [this](QObject*) { Vek_Handle_9Click(); };
  Vek_Start_10->OnClick = [this](QObject*) { Vek_Start_10Click(); };
  Vek_Stop_10->OnClick = [this](QObject*) { Vek_Stop_10Click(); };
  Vek_Ans_10->OnClick = [this](QObject*) { Vek_Ans_10Click(); };
  Vek_Handle_10->OnClick = [this](QObject*) { Vek_Handle_10Click(); };
  PbDisplay_9->OnPaint = [this](QObject*) { PbDisplay_9Paint(); };
  PbDisplay_10->OnPaint = [this](QObject*) { PbDisplay_10Paint(); };
  // Only the left button answers or works a zone; other buttons do nothing on the page.
  PbDisplay_9->OnMouseDown = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    if (b == Qt::LeftButton) PbDisplay_9MouseDown(x, y);
  };
  PbDisplay_10->OnMouseDown = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    if (b == Qt::LeftButton) PbDisplay_10MouseDown(x, y);
  };
  // Both pages share one handler. The box passed along tells it which page the mouse is on, as
  // only page 10 has question strips.
  PbDisplay_9->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    PbDisplay_9MouseMove(PbDisplay_9, x, y);
  };
  PbDisplay_10->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) {
    PbDisplay_9MouseMove(PbDisplay_10, x, y);
  };
  for (QLineEdit* edit : {EditFill_9, EditFill_10}) {
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [this, edit] { EditFill_9KeyDown(edit, Qt::Key_Return); });
    // textEdited comes from the learner's typing and not from setText. EditFill_9KeyUp can
    // therefore correct the text in the edit without being called again by its own change.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [this, edit] { EditFill_9KeyUp(edit, 0); });
  }
  // The two seconds between a block's first and second pass. The timer gets its action each time
  // in Timer5Timer and switches itself off when it fires.
  QuizReplayTimer.SetInterval(2000);
  QuizReplayTimer.SetEnabled(false);
  Timer5.SetEnabled(false);
  // Two ticks a second. AnswerCountdown is counted in these ticks, so a change of the interval
  // also needs a change to the factor 2 in QuizAdvance and in the time shown.
  Timer5.SetInterval(500);
  Timer5.SetOnTimer([this](rtl::TTimer*) { Timer5Timer(); });
}

// Defined here and not in the class, because the views' type is complete only in this file and the
// owning pointer needs the complete type to delete it.
TPageTests::~TPageTests() = default;

// The page fills the panel above its row of buttons, which keeps to the panel's bottom;
// the time left follows the buttons as far as the panel reaches.
void TPageTests::LayoutPageTestPanels(int width, int height) {
  if (!Label_Timer5) return;
  // A button of 34 pixels at this height leaves 10 below it. The page above starts at 10 and ends
  // 10 above the row.
  const int row = height - 44;
  for (QWidget* page : {static_cast<QWidget*>(PbDisplay_9), static_cast<QWidget*>(PbDisplay_10)})
    page->setGeometry(10, 10, width - 20, row - 20);
  // Four buttons 110 pixels a place; a narrower panel gives each its share, their faces
  // fitted to it.
  const int pitch = std::min(110, (width - 10) / 4);
  // The arrays give the order from left to right, which differs between the pages. A width of 500
  // keeps the pitch of 110, with buttons 100 wide at 10, 120, 230 and 340; a width of 370 gives a
  // pitch of 90, with buttons 80 wide at 10, 100, 190 and 280.
  for (const auto& row9 : {std::array{Vek_Ans_9, Vek_Start_9, Vek_Stop_9, Vek_Handle_9},
                           std::array{Vek_Ans_10, Vek_Handle_10, Vek_Start_10, Vek_Stop_10}}) {
    int left = 10;
    for (TVekButton* button : row9) {
      // The faces are fitted again only when the width really changes, so a change of height alone
      // costs no new pictures.
      if (button->width() != pitch - 10) FitCaptionFaces(*button, "button_white", pitch - 10);
      button->setGeometry(left, row, pitch - 10, button->height());
      left += pitch;
    }
  }
  const int timeLeft = 10 + 4 * pitch + 10;
  // In a narrow panel the space right of the buttons can be negative; the label then gets width 0.
  Label_Timer5->setGeometry(timeLeft, row + 8, std::max(0, width - timeLeft - 10), 20);
}

// Any mode but 10 gets the edit of page 9, so callers must pass the test's mode and not some other
// study mode.
QLineEdit* TPageTests::PageTestEdit(int mode) const { return mode == 10 ? EditFill_10 : EditFill_9; }

// The page scrolled so that the current answer's field lies in the middle of the page.
void TPageTests::CentreCurrentAnswer(int mode) {
  const TExerciseGroup* g = Group(CurItem());
  // A visible edit means the field is already on the screen, so the page stays where it is.
  if (!g || PageTestEdit(mode)->isVisible()) return;
  vcl::TPaintBox* box = mode == 10 ? PbDisplay_10 : PbDisplay_9;
  // The field's place on the screen as the page is scrolled now. One scroll position is 12 pixels:
  // a field at 700 in a box 400 high is 500 below the middle, which adds 41 to the present
  // position. A field near the top of the page would give a negative position, hence the 0 as the
  // lower bound.
  const int top = PageToScreenY(g->Top() + g->FieldY(), 4);
  VekScrollbar_Operation->SetPosition(
      std::max(0, (top - box->height() / 2) / 12 + VekScrollbar_Operation->Position()));
}

void TPageTests::RepaintPageTests() {
  // Both pages are asked to repaint whichever test runs; each paint handler returns at once when
  // the study mode is not its own.
  PbDisplay_9->update();
  PbDisplay_10->update();
}

// ---- entering, starting and stopping ----

void TPageTests::VekButton_9_TClick() { EnterPageTest(9); }
void TPageTests::VekButton_10_TClick() { EnterPageTest(10); }

// Prepares a page without starting it: no audio plays, and no item is current until the learner
// clicks one or presses start. The play states as this code uses them: 0 stopped, 1 answering, 2
// handed in, 3 answers shown, and 10 while playback is being stopped.
void TPageTests::EnterPageTest(int mode) {
  auto& s = StudyState();
  window_.ResetStudyPanels();
  // Set before the page is shown and repainted, because the paint handlers draw only for their own
  // mode.
  s.StudyMode = static_cast<uint8_t>(mode);
  window_.DisableModeTabs(mode);
  window_.PrepareModeEntry();
  if (mode == 9) PlayStopped = 0;
  SetPlayState(1);
  SetCurItem(0);
  PractisedBlock = 0;
  TPageTestViews& v = PageTestViews();
  UpdateExerciseScrollbar(mode == 9 ? v.Display9 : v.Display10, v.ScrollBar);
  QWidget* panel = mode == 9 ? Panel_9 : Panel_10;
  panel->show();
  panel->raise();
  if (mode == 9) {
    window_.UpdateOpButtons(9);
    Label_Timer5->clear();
  } else {
    window_.UpdateOpButtons(10);
  }
  window_.UpdateModeTabs();
  s.HintKind = static_cast<int16_t>(mode);
  window_.DisplayHint();
  RepaintPageTests();
}

void TPageTests::Vek_Start_9Click() { StartPageTest(9); }
void TPageTests::Vek_Start_10Click() { StartPageTest(10); }

// Begins afresh: all earlier answers are wiped and item 1 becomes current. Mode 10 then simply
// plays the range, while mode 9 also sets up the pacing that Timer5Timer follows.
void TPageTests::StartPageTest(int mode) {
  auto& s = StudyState();
  StopAllPlayback();
  s.PlayingFlag = true;
  SetPlayState(1);
  // Has to come before CentreCurrentAnswer, which scrolls to whatever item is current.
  SetCurItem(1);
  ClearAnswers(1, GroupCount());
  PageTestEdit(mode)->clear();
  CentreCurrentAnswer(mode);
  RepaintPageTests();
  if (mode == 9) {
    // The pacing state of mode 9: the block being played, how far its first pass has come, whether
    // the play was stopped for an answer wait, and the ticks left of that wait. A value left from
    // an earlier run would make the timer skip or wait.
    QuizQuestionIndex = 1;
    QuizPlayedTo = 0;
    PlayStopped = 0;
    AnswerCountdown = 0;
    Label_Timer5->clear();
    QuizReplayTimer.SetEnabled(false);
    // ResumePos must equal the position the play starts from, because Timer5Timer adds the play
    // position to it to find the place in the lesson.
    ResumePos = s.PlayRangeStart;
    PlayWavRange(s.PlayRangeStart, s.PlayRangeEnd);
    Timer5.SetEnabled(true);
  } else {
    PlayWavRange(s.PlayRangeStart, s.PlayRangeEnd);
  }
  window_.RefreshModeButtons(mode);
}

void TPageTests::Vek_Stop_9Click() { StopPageTest(9); }
void TPageTests::Vek_Stop_10Click() { StopPageTest(10); }

// Stopping gives the test up: the answers are wiped, nothing is marked or posted, and the state
// goes back to 0. To keep the answers, the page has to be handed in.
void TPageTests::StopPageTest(int mode) {
  auto& s = StudyState();
  SetPlayState(10);
  StopAllPlayback();
  if (mode == 9) {
    // Both timers have to go off, or a pending replay or the next tick would start the audio again
    // after the stop.
    Timer5.SetEnabled(false);
    QuizReplayTimer.SetEnabled(false);
  }
  s.PlayingFlag = false;
  SetPlayState(0);
  SetCurItem(0);
  if (mode == 10) PractisedBlock = 0;
  ClearAnswers(1, GroupCount());
  PageTestEdit(mode)->clear();
  RepaintPageTests();
  window_.RefreshModeButtons(mode);
  if (mode == 9) Label_Timer5->clear();
}

void TPageTests::Vek_Ans_9Click() { ShowPageTestAnswers(9); }
void TPageTests::Vek_Ans_10Click() { ShowPageTestAnswers(10); }

// Works as a switch: the first press shows the answers with state 3, the next goes back to 0.
// Unlike stopping, it leaves the stored answers alone. Only mode 9 stops the audio and its timers
// here, as its pacing cannot go on behind the shown answers.
void TPageTests::ShowPageTestAnswers(int mode) {
  auto& s = StudyState();
  if (mode == 9) {
    StopAllPlayback();
    Timer5.SetEnabled(false);
    QuizReplayTimer.SetEnabled(false);
  }
  s.PlayingFlag = false;
  SetPlayState(s.PlayState == 3 ? 0 : 3);
  SetCurItem(0);
  PageTestEdit(mode)->clear();
  RepaintPageTests();
  window_.RefreshModeButtons(mode);
}

// ---- painting ----

namespace {


void DrawRecordingZones(vcl::TPaintBox& box) {
  // A lesson with its own picture of the recording item needs no drawn one.
  if (Furniture(4).Width > 0) return;
  static const char* const captions[3] = {"录音", "停止", "播放"};
  // The stored answer is the segment number, so a number above 0 marks the item as recorded. Empty
  // or unreadable text counts as 0.
  for (int32_t i = 1; i <= GroupCount(); ++i)
    if (const TExerciseGroup* g = Group(i); g && g->Kind() == kRecordingKind)
      DrawThreeParts(box.Canvas(), g->X(), PageToScreenY(g->Top(), 4), kRecordZoneWidth, kRecordHeight, captions,
                rtl::StrToIntDef(AnswerOf(i), 0) > 0);
}

}  // namespace

void TPageTests::PbDisplay_9Paint() {
  if (StudyState().StudyMode != 9) return;
  ClearPane(*PbDisplay_9);
  TPageTestViews& v = PageTestViews();
  // Besides drawing, the painter is handed the edit, the memo and the scrollbar of this page. The
  // zones follow it, so that they lie on top of what it has drawn.
  PaintExercisePage(v.Display9, &v.Edit9, &v.Memo9, 2, &v.ScrollBar);
  DrawRecordingZones(*PbDisplay_9);
}

void TPageTests::PbDisplay_10Paint() {
  if (StudyState().StudyMode != 10) return;
  ClearPane(*PbDisplay_10);
  TPageTestViews& v = PageTestViews();
  PaintExercisePage(v.Display10, &v.Edit10, &v.Memo10, 2, &v.ScrollBar);
  DrawRecordingZones(*PbDisplay_10);
  // The strips are drawn by hand only where the lesson has no picture for them. The block last
  // started or handed in is marked through PractisedBlock.
  if (Furniture(3).Width > 0) return;
  static const char* const captions[3] = {"播放", "提交", "原文"};
  for (int32_t q = 1; q <= BlockCount(); ++q) {
    const TQuestionBlock b = Block(q);
    DrawThreeParts(PbDisplay_10->Canvas(), b.X, PageToScreenY(b.Y, 4), kStripZoneWidth, kStripHeight, captions,
              q == PractisedBlock);
  }
}

// ---- answers ----

void TPageTests::CommitPageTestEdit(int mode) {
  // Stores the typed text under the current item, so it must run before SetCurItem moves on;
  // afterwards the text would land in the next item.
  const int32_t i = CurItem();
  const TExerciseGroup* g = Group(i);
  // A recording item's answer is its segment number, not typed text. Taking the edit's content
  // would overwrite that number and lose the link to the recording.
  if (!g || g->Kind() == kRecordingKind) return;
  if (g->Kind() == kLongAnswerKind)
    SetAnswer(i, MemoText(*(mode == 10 ? MemoFill_10 : MemoFill_9)));
  else
    SetAnswer(i, EditText(PageTestEdit(mode)));
}

// The counterpart of CommitPageTestEdit, to be called after SetCurItem. It fills the edit with the
// new item's answer so that nothing of the previous item stays in it.
void TPageTests::ShowCurrentAnswer(int mode) {
  const int32_t i = CurItem();
  SetEditText(PageTestEdit(mode), AnswerOf(i));
  if (const TExerciseGroup* g = Group(i); g && g->Kind() == kLongAnswerKind) {
    QPlainTextEdit* memo = mode == 10 ? MemoFill_10 : MemoFill_9;
    QString text = vcl::ToQString(AnswerOf(i));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // MemoText ends the last line with a line end too, and this takes that one off again. Without
    // it each visit to the item would add an empty line to the answer.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    memo->setPlainText(text);
  }
}

void TPageTests::EditTemp_9Enter(QLineEdit* Trap) {
  const int mode = Trap == EditTemp_10 ? 10 : 9;
  if (StudyState().StudyMode != mode) return;
  QLineEdit* edit = PageTestEdit(mode);
  // The focus goes back before the move, so that it does not stay in the hidden edit if the next
  // item is of another kind.
  edit->setFocus();
  EditFill_9KeyDown(edit, Qt::Key_Return);
}

// Enter stores the answer and goes to the next item. QuestionStripClick and HandInPage call it as
// well, to store what is still in the edit before they change the current item themselves.
void TPageTests::EditFill_9KeyDown(QLineEdit* Edit, int Key) {
  if (Key != Qt::Key_Return && Key != Qt::Key_Enter) return;
  const int mode = Edit == EditFill_10 ? 10 : 9;
  int32_t i = CurItem();
  // With no current item there is nothing to store or leave, so only the repaint and the focus
  // remain.
  if (Group(i)) {
    CommitPageTestEdit(mode);
    // After the last item it starts over: with 5 items, 5 is followed by 1.
    i = i + 1 > GroupCount() ? 1 : i + 1;
    SetCurItem(i);
    ShowCurrentAnswer(mode);
  }
  RepaintPageTests();
  if (Edit->isVisible()) Edit->setFocus();
}

void TPageTests::EditFill_9KeyUp(QLineEdit* Edit, int) {
  const TExerciseGroup* g = Group(CurItem());
  // Kinds of 1 and below take free text and are not filtered.
  if (!g || g->Kind() <= 1) return;
  // A choice item takes only the letter of one of its options.
  const std::string typed = EditText(Edit);
  std::string kept;
  if (typed.size() >= 1) {
    // The last character counts, so a new letter replaces the old one: with "A" in the edit,
    // typing "c" leaves "C" if that is an option, and otherwise the edit becomes empty.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(typed.back())));
    // Options are stored as numbers from 1 for A: 3 gives 64 + 3, which is "C". The kind is the
    // number of options, held to the slots the record has.
    for (int c = 1; c <= std::min<int>(g->Kind(), TExerciseGroup::kChoiceCount); ++c)
      if (letter == 64 + PeekI16(g->Bytes.data(), TExerciseGroup::ChoiceAt(c))) kept = std::string(1, letter);
  }
  // Written back only when it differs, so that a proper letter is left as typed.
  if (kept != typed) SetEditText(Edit, kept);
}

// ---- clicks on the page ----

void TPageTests::PbDisplay_9MouseDown(int X, int Y) { PageTestClick(9, X, Y); }

void TPageTests::PbDisplay_10MouseDown(int X, int Y) {
  // The strips work while stopped, answering or handed in, so a block can be started again after
  // it was marked. They come before the items; a click beside them goes on to PageTestClick.
  if (StudyState().PlayState == 1 || StudyState().PlayState == 2 || StudyState().PlayState == 0)
    for (int32_t q = 1; q <= BlockCount(); ++q) {
      const TQuestionBlock b = Block(q);
      if (!Inside(X, Y, b.X, PageToScreenY(b.Y, 4), StripWidth(), kStripHeight)) continue;
      StopAllPlayback();
      // Splits the strip into thirds: in a width of 120, a click 85 from the left gives 255 / 120
      // = 2, the third zone.
      QuestionStripClick(q, (X - b.X) * 3 / StripWidth());
      return;
    }
  PageTestClick(10, X, Y);
}

void TPageTests::PageTestClick(int mode, int X, int Y) {
  // Answers can be changed only in the answering state, not once the page is handed in, stopped or
  // showing its answers.
  if (StudyState().PlayState != 1) return;
  window_.HideSidePanels();
  window_.CloseUploadPanel();
  QLineEdit* edit = PageTestEdit(mode);
  const TJpegPicture circle = Furniture(0);
  const int circleWidth = circle.Width > 0 ? circle.Width : kCircleSide;
  const int circleHeight = circle.Height > 0 ? circle.Height : kCircleSide;
  // The order matters: the old item's text is stored while that item is still current, then the
  // item changes, and the chosen letter is set before the edit is filled from it. An empty answer
  // means the field itself was clicked, and the item keeps what it had.
  auto choose = [&](int32_t i, const std::string& answer) {
    CommitPageTestEdit(mode);
    SetCurItem(i);
    if (!answer.empty()) SetAnswer(i, answer);
    ShowCurrentAnswer(mode);
    RepaintPageTests();
    if (edit->isVisible()) edit->setFocus();
  };
  for (int32_t i = 1; i <= GroupCount(); ++i) {
    const TExerciseGroup* g = Group(i);
    if (!g) continue;
    const int kind = g->Kind();
    // A recording item is worked by its three zones and does not become the current item, so the
    // edit stays with the item it belongs to.
    if (kind == kRecordingKind) {
      const int top = PageToScreenY(g->Top(), 4);
      if (!Inside(X, Y, g->X(), top, RecordWidth(), RecordHeight())) continue;
      switch ((X - g->X()) * 3 / RecordWidth()) {
        case 0: {
          // A second recording goes into the item's own segment again; a new segment is added only
          // when the item has none yet. The number is kept as the answer text, which is how
          // playing and handing in find the recording.
          int32_t segment = rtl::StrToIntDef(AnswerOf(i), 0);
          if (segment < 1) segment = AddRecordSegment();
          SetAnswer(i, std::to_string(segment));
          StartRecordSegment(segment, 1000);
          RecordingItemIndex = i;
          break;
        }
        case 1: StopRecordingPlayback(); break;
        default: {
          const int32_t segment = rtl::StrToIntDef(AnswerOf(i), 0);
          if (segment > 0) PlayRecording(segment);
          break;
        }
      }
      continue;
    }
    if (Inside(X, Y, g->X() + g->FieldX(), PageToScreenY(g->Top() + g->FieldY(), 4), g->FieldWidth(),
               g->FieldHeight())) {
      choose(i, "");
      return;
    }
    for (int c = 1; kind > 1 && c <= std::min<int>(kind, TExerciseGroup::kChoiceCount); ++c) {
      // An option is a code followed two bytes later by its x offset from the item. Code 0 is an
      // unused slot, and code 2 chooses "B".
      const int16_t code = PeekI16(g->Bytes.data(), TExerciseGroup::ChoiceAt(c));
      const int16_t x = PeekI16(g->Bytes.data(), TExerciseGroup::ChoiceAt(c) + 2);
      if (code == 0 || !Inside(X, Y, g->X() + x, PageToScreenY(g->Top() + g->ChoiceY(c), 4), circleWidth, circleHeight))
        continue;
      choose(i, std::string(1, static_cast<char>(64 + code)));
      return;
    }
  }
}

void TPageTests::QuestionStripClick(int32_t q, int zone) {
  auto& s = StudyState();
  const TQuestionBlock b = Block(q);
  // The last item of the block, itself included: first 4 and count 3 give 6. A count of 0 gives a
  // last below the first, so the loops do nothing.
  const int32_t last = b.FirstItem + b.ItemCount - 1;
  if (zone == 0) {
    // Stores the text still in the edit under the old item. The step to the next item that comes
    // with it is overridden by SetCurItem below.
    EditFill_9KeyDown(EditFill_10, Qt::Key_Return);
    s.PlayingFlag = true;
    SetPlayState(1);
    SetCurItem(b.FirstItem);
    PractisedBlock = q;
    // Only this block's answers are wiped; those of the other blocks stay as they are.
    ClearAnswers(b.FirstItem, last);
    EditFill_10->clear();
    CentreCurrentAnswer(10);
    RepaintPageTests();
    window_.RefreshModeButtons(10);
    // A block without sentences can still be answered; there is just nothing to play.
    if (b.SentenceCount < 1) return;
    const auto [start, end] = BlockAudio(b);
    s.PlayRangeStart = start;
    s.PlayRangeEnd = end;
    // Start is not below end when none of the sentences has audio, and then nothing is played.
    if (start < end) PlayWavRange(start, end);
  } else if (zone == 1) {
    // The text has to be stored first, because the marking below reads the stored answers and not
    // the edit.
    EditFill_9KeyDown(EditFill_10, Qt::Key_Return);
    s.PlayingFlag = false;
    SetPlayState(2);
    SetCurItem(0);
    PractisedBlock = q;
    EditFill_10->clear();
    std::string result;
    // Marks and posts the items of this block alone. MarkItem runs for its effects, the handed-in
    // copy, the progress and the log; its result is not needed, as no score is shown for a block.
    for (int32_t i = std::max(b.FirstItem, 1); i <= std::min(last, GroupCount()); ++i) {
      MarkItem(i);
      result += ResultLine(i, AnswerOf(i));
    }
    RepaintPageTests();
    window_.RefreshModeButtons(10);
    PostStudyResult(result);
  } else if (b.SentenceCount >= 1 && s.LessonKind <= 1) {
    // The block's lesson text: continuous play at its first sentence.
    window_.EnterContinuousPlay();
    if (const TSentenceRecord* first = LessonSentence(b.FirstSentence)) s.CurSentencePos = first->Start;
    window_.RepaintReaderPanes();
  }
}

// Starts from the plain arrow and no hint, so leaving a field or strip, or any state but
// answering, resets both at the end.
void TPageTests::PbDisplay_9MouseMove(vcl::TPaintBox* Box, int X, int Y) {
  Qt::CursorShape cursor = Qt::ArrowCursor;
  QString hint;
  if (StudyState().PlayState == 1) {
    for (int32_t i = 1; i <= GroupCount(); ++i) {
      const TExerciseGroup* g = Group(i);
      if (!g) continue;
      if (Inside(X, Y, g->X() + g->FieldX(), PageToScreenY(g->Top() + g->FieldY(), 4), g->FieldWidth(),
                 g->FieldHeight()))
        cursor = Qt::IBeamCursor;
      for (int c = 1; g->Kind() > 1 && c <= std::min<int>(g->Kind(), TExerciseGroup::kChoiceCount); ++c)
        if (Inside(X, Y, g->X() + PeekI16(g->Bytes.data(), TExerciseGroup::ChoiceAt(c) + 2),
                   PageToScreenY(g->Top() + g->ChoiceY(c), 4), kCircleSide, kCircleSide))
          cursor = Qt::PointingHandCursor;
    }
    if (Box == PbDisplay_10)
      for (int32_t q = 1; q <= BlockCount(); ++q) {
        const TQuestionBlock b = Block(q);
        if (!Inside(X, Y, b.X, PageToScreenY(b.Y, 4), StripWidth(), kStripHeight)) continue;
        const int zone = (X - b.X) * 3 / StripWidth();
        // The same limit on LessonKind that keeps QuestionStripClick from opening the lesson text.
        const bool teacherBook = StudyState().LessonKind > 1;
        cursor = zone > 0 && teacherBook ? Qt::ArrowCursor : Qt::PointingHandCursor;
        if (zone == 0 || !teacherBook) hint = QString::fromUtf8(zone == 0 ? "播放" : zone == 1 ? "提交" : "原文");
      }
  }
  Box->setCursor(cursor);
  Box->setToolTip(hint);
}

// ---- mode 9's pacing ----

void TPageTests::PlayQuizFrom(int32_t from) {
  // Plays on to the end of the whole range, not of the block. It is Timer5Timer that notices a
  // block's end and stops there.
  PlayWavRange(from, StudyState().PlayRangeEnd);
}

// To "to" at "resumeAt": once the play has passed "to" it stops for the block's answer
// wait and the next block goes on from "resumeAt"; before that a stopped play resumes.
void TPageTests::QuizAdvance(int32_t to, int32_t resumeAt, int32_t cur) {
  if (to < cur) {
    StopAllPlayback();
    PlayStopped = 1;
    ResumePos = resumeAt;
    QuizPlayedTo = resumeAt;
    // Taken from the block just played, so it must come before the index moves on. 15 seconds
    // become 30 ticks of Timer5.
    AnswerCountdown = Block(QuizQuestionIndex).AnswerSeconds * 2;
    QuizQuestionIndex += 1;
  } else if (PlayStopped == 1) {
    // Reached on the first tick after the answer wait: the countdown has held Timer5Timer back
    // until then.
    PlayQuizFrom(ResumePos);
    PlayStopped = 0;
  }
}

// The clock of mode 9. Each tick either counts down an answer wait, hands the page in after the
// last block, or compares the play position with the current block's marks to decide whether to
// stop, replay or go on.
void TPageTests::Timer5Timer() {
  auto& s = StudyState();
  // A page lesson has no timed test of its own.
  if (!LessonIsOpen() || IsFlagSet(Lesson().PageFlags, 1) || s.StudyMode != 9) {
    Timer5.SetEnabled(false);
    Label_Timer5->clear();
    return;
  }
  // While the learner is given time to answer, nothing else happens. The display halves the ticks:
  // of 30 the first leaves 29 and shows 14 seconds.
  if (AnswerCountdown > 0) {
    AnswerCountdown -= 1;
    Label_Timer5->setText(vcl::ToQString(rtl::Gbk("等待答题 ") + std::to_string(AnswerCountdown / 2) + rtl::Gbk(" 秒")));
    return;
  }
  Label_Timer5->clear();
  if (QuizQuestionIndex < 1) QuizQuestionIndex = 1;
  // The wait of the last block has already run out here. The timer goes off before the click, so
  // that the page is handed in once; a lesson without blocks just ends the timer.
  if (QuizQuestionIndex > BlockCount()) {
    Timer5.SetEnabled(false);
    if (BlockCount() > 0) Vek_Handle_9->Click();
    return;
  }
  // A block running from 1000 to 9000 with a pause sentence ending at 6000: the first pass stops
  // once the play is past 6000 and begins again at 1000. The second pass runs to 9000, then come
  // the answer wait and the next block from 9001.
  const TQuestionBlock b = Block(QuizQuestionIndex);
  const auto [start, end] = BlockAudio(b);
  int32_t pause = -1;
  if (const TSentenceRecord* p = b.PauseSentence > 0 ? LessonSentence(b.PauseSentence) : nullptr)
    pause = p->Start + p->Length;
  GetPlayPosition();
  // The play position counts from where the last play began, and ResumePos holds that start: begun
  // at 42000 and played for 3000, the place is 45000. Each new play must therefore go with its own
  // ResumePos.
  const int32_t cur = ResumePos + VoiceState().PlayPosition;
  if (start >= end) {
    // A block without audio of its own is timed by its pause sentence instead.
    QuizAdvance(pause, pause + 1, cur);
  } else if (pause < start || pause < QuizPlayedTo) {
    // No pause in the block, or its second pass: the answer wait after its end, and
    // the next block from there (not from the pause, which would play its end twice).
    QuizAdvance(end, end + 1, cur);
  } else if (pause < cur) {
    // The first pass has reached the pause sentence: the block again from its start,
    // after two seconds, unless something moved meanwhile.
    PlayStopped = 0;
    // With PlayStopped at 0 the ticks during the two seconds find nothing to resume, so the replay
    // is left to QuizReplayTimer alone.
    StopAllPlayback();
    // One past the pause, so that on the second pass the pause counts as done and the branch above
    // waits for the block's end instead of replaying for ever.
    QuizPlayedTo = pause + 1;
    ResumePos = start;
    // Copies of the present values. If a stop, a new start or another block has changed them or
    // switched Timer5 off by the time the delay ends, the replay is dropped.
    const int32_t resume = ResumePos, playedTo = QuizPlayedTo;
    QuizReplayTimer.SetOnTimer([this, resume, playedTo](rtl::TTimer* t) {
      t->SetEnabled(false);
      if (Timer5.Enabled() && ResumePos == resume && QuizPlayedTo == playedTo) PlayQuizFrom(ResumePos);
    });
    QuizReplayTimer.SetEnabled(true);
  } else if (PlayStopped == 1) {
    // The block after an answer wait begins here when it has a pause still ahead; blocks without
    // one are resumed in QuizAdvance.
    PlayQuizFrom(ResumePos);
    PlayStopped = 0;
  }
}

// ---- handing in ----

void TPageTests::Vek_Handle_9Click() { HandInPage(9); }
void TPageTests::Vek_Handle_10Click() { HandInPage(10); }

// Stores the last answer, marks all items, builds the result lines and posts them, after the
// upload if there is a recording to send. The early returns come before any state is changed, so a
// refused hand-in leaves the test running with its answers.
void TPageTests::HandInPage(int mode) {
  auto& s = StudyState();
  QLineEdit* edit = PageTestEdit(mode);
  EditFill_9KeyDown(edit, Qt::Key_Return);
  // One hand-in at a time: its upload must end before another may start.
  if (uploads_.Mp3Converting) return;
  if (uploads_.UploadBusy) {
    ChiShowMessage(rtl::Gbk("上传通道占用中。"));
    return;
  }
  SetPlayState(10);
  StopAllPlayback();
  if (mode == 9) {
    Timer5.SetEnabled(false);
    QuizReplayTimer.SetEnabled(false);
    Label_Timer5->clear();
  }
  s.PlayingFlag = false;
  SetPlayState(2);
  SetCurItem(0);
  edit->clear();

  // The total counts the points of all items, answered or not; the score only those of the right
  // ones. At most one recording is uploaded.
  int32_t total = 0, score = 0, uploadItem = 0, uploadSegment = 0;
  for (int32_t i = 1; i <= GroupCount(); ++i) {
    const TExerciseGroup* g = Group(i);
    if (!g) continue;
    if (g->Kind() == kRecordingKind && !AnswerOf(i).empty()) {
      const int32_t segment = rtl::StrToIntDef(AnswerOf(i), 0);
      // A recording answer without a valid segment is emptied before MarkItem sees it, so it
      // counts as unanswered. The first item whose recording really exists becomes the one to
      // upload.
      if (segment <= 0) SetAnswer(i, "");
      else if (uploadItem == 0 && RecordingExists(segment)) {
        uploadItem = i;
        uploadSegment = segment;
      }
    }
    total += g->Points();
    if (MarkItem(i)) score += g->Points();
  }

  // The ending tells the two tests apart in the file name, as in "name.12_9.mp3" for mode 9 in
  // lesson 12, and also picks the content type of the upload.
  const std::string tail = mode == 9 ? "9" : "8";
  const std::string fileName = ProgramState().LoginAccount.UserName + "." + std::to_string(Lesson().LessonId) + "_" +
                               tail + ".mp3";
  // Copied now, because the closing message may come only after the upload, when another lesson
  // may be open.
  const int32_t bookUseMode = s.LessonKind;
  // The result is made now, with the lesson's ids: the learner may leave the lesson
  // while the upload runs. A recording is linked only when the file service took it.
  const std::string head = StudyResultHead(), link = UploadedAnswerLink(fileName);
  std::string plain, linked;
  for (int32_t i = 1; i <= GroupCount(); ++i) {
    const TExerciseGroup* g = Group(i);
    if (!g) continue;
    std::string handedIn;
    if (const TExerciseResult* r = Result(i))
      handedIn = rtl::GetShortString(reinterpret_cast<const char*>(r->Bytes.data()) + kHandedInAt, kHandedInField);
    // Two versions are made side by side: one with the answers as handed in, one with the link in
    // place of the recording. Which is posted is known only when the upload has ended.
    plain += ResultLine(i, handedIn);
    linked += ResultLine(i, uploadItem > 0 && g->Kind() == kRecordingKind && i >= uploadItem ? link : handedIn);
  }
  // Holds copies of all it needs, since it may run long after this method has returned. It still
  // uses this object, which has to outlive the upload. LessonKind decides the message: below 2 the
  // learner sees the score, and some other kinds get a plain confirmation.
  auto finish = [this, mode, total, score, head, plain, linked, bookUseMode](bool uploaded) {
    PostResultLines(head, uploaded ? linked : plain);
    RepaintPageTests();
    window_.RefreshModeButtons(mode);
    if (bookUseMode < 2)
      ChiShowMessage(rtl::Gbk("总分：") + std::to_string(total) + rtl::Gbk("   得分：") + std::to_string(score));
    else if (mode == 9 && (bookUseMode == 2 || bookUseMode == 4))
      ChiShowMessage(rtl::Gbk("提交成功"));
    else if (mode == 10 && bookUseMode == 3)
      ChiShowMessage(rtl::Gbk("向老师提交作业成功"));
  };
  // With no recording to send, or no audio thread to encode it, the result goes out at once with
  // the plain answers.
  if (uploadItem == 0 || !XaudioPlayerThread) {
    finish(false);
    return;
  }
  if (XaudioPlayerThread->XaudioPlayer1) XaudioPlayerThread->XaudioPlayer1->Stop();
  // Set only around the encoding: a further hand-in coming in meanwhile is turned away at the top
  // of this method.
  uploads_.Mp3Converting = true;
  const std::string file = uploads_.NewUploadFile();
  const bool encoded = XaudioPlayerThread->EncodeRecordingToMp3(file, uploadSegment);
  uploads_.Mp3Converting = false;
  // The upload is not tried if the encoding failed. Once it has started, finish is left to it; if
  // it could not start, the result is posted here without the link, so the answers are not lost
  // with the recording.
  if (!encoded || !uploads_.StartRecordingUpload(file, uploads_.UploadContentType(tail), fileName, false, finish)) {
    rtl::Log("the recorded answer could not be encoded for upload");
    finish(false);
  }
}

// ---- posting the result ----

std::string StudyResultHead() {
  // Empty without an open lesson, and PostResultLines takes an empty head as the sign to send
  // nothing.
  if (!LessonIsOpen()) return {};
  return "UserID=" + std::to_string(ProgramState().LoginAccount.UserID) +
         "&BookID=" + std::to_string(BookListState().OpenBookList.Header.ListId) +
         "&LessonID=" + std::to_string(Lesson().LessonId) + "&type=2";
}

std::string UploadedAnswerLink(const std::string& FileName) {
  // Only puts the address together and does not look whether the file is there, which is why
  // HandInPage can make it before the upload. ResultLine escapes the markup when it goes into the
  // answer's place.
  return "<a href=\"" + BookListState().FileServiceRootUrl + "/Web/UserUpload/" + FileName + "\" target=\"_blank\">" +
         rtl::Gbk("录音") + "</a>";
}

void PostStudyResult(const std::string& Action) { PostResultLines(StudyResultHead(), Action); }

void PostResultLines(const std::string& Head, const std::string& Action) {
  if (Head.empty()) return;
  // The action lines begin with "&", so they follow the head directly, as in
  // "type=2&Action=1<2<B<B". The post runs on its own thread, and the caller does not wait for it
  // or learn how it ended.
  auto* thread = new TPostHttpThread(ProgramState().LogServiceUrl + "/set/", Head + Action,
                                     std::make_unique<rtl::TMemoryStream>(), nullptr, "");
  thread->Start();
}

}  // namespace vizu
