/*
 * Drills the words of a downloaded list in a panel laid over the pane. ImportItemWordBook prepares
 * the shared WordState; WordListLoaded then takes the totals from its drill list, shows the panel
 * and puts the first question. From there it is a loop: ShowQuestion sets up the widgets, a click
 * on a meaning or Enter in the spelling box marks and counts the answer, and Timer6 presses the
 * Next button, which picks another question. Clicks, keys, painting and the timer enter through
 * In, so that EnterPane can wrap them. A negative CurWordIndex means there is no question to paint
 * or answer.
 */
#include "WordPanel.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "PaneControls.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace itempane {

using namespace vizu;

// itemType becomes 9 as soon as the file exists, before the import is tried, so it stays 9 when
// the import fails. A false return also leaves the word records and the book table already
// emptied, with the drill order, mode and list as they were.
bool ImportItemWordBook(const std::string& fileName, int32_t contentId, int32_t& itemType) {
  if (rtl::FileExists(fileName)) itemType = 9;
  // Every word the list brings starts afresh: the item drills in memory only. What
  // the pane took in of the program's own word book as it started is no part of the
  // item: those records share the item's groups and would be counted as its words.
  WordState().InMemory = true;
  WordState().WordRecords.clear();
  WordState().WordBookTable.clear();
  if (!ImportWordBook(fileName, contentId)) return false;
  WordState().WordDrillOrder = 0;
  WordState().WordDrillMode = contentId;
  // The list is built after the import and the mode are in place; WordListLoaded reads its totals
  // from WordState().WordDrillList, so it belongs after a successful return from here.
  BuildWordDrillList(contentId);
  return true;
}

namespace {

// Word texts are held in GBK and go through Q to reach a Qt widget; literals in this source are
// UTF-8 and go through U. Mixing the two garbles the Chinese text.
QString Q(const std::string& gbk) { return QString::fromStdString(rtl::GbkToUtf8(gbk)); }
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The counts stand in a column at the panel's right, each after its name.
constexpr std::pair<const char*, const char*> kCounts[] = {{"Label_WordCountHint", "Label_WordCount"},
                                                           {"Label_CompressWordHint", "Label_CompressWord"},
                                                           {"Label_CurWordsHint", "Label_CurWordCount"},
                                                           {"Label_CurRateHint", "Label_CurRate"}};
// A word's spelling, meaning and sounds stand in lines under the answer, each after its name.
constexpr std::pair<const char*, const char*> kWordLines[] = {
    {"Label_SpellHint", "Label_Spell"}, {"Label_ExplainHint", "Label_Explain"}, {"Label_PhoneHint", "Label_Phonetic"}};
// These names are the keys of the Labels map as well as the widgets' names, so a label used
// anywhere in the panel has to stand in one of the three tables. The two verdict marks are text
// labels too, showing × and √.
constexpr const char* kLabels[] = {"Label_SelectionHint", "Label_TrueAnswer", "Image_Wrong_Word", "Image_Right_Word"};
struct TButtonFace {
  const char* Name;
  const char* Caption;
};
// Under the counts, two a row; showing the spelling and showing the meaning take
// turns at one place.
constexpr TButtonFace kButtons[] = {{"VekButton_WordNext", "下一个"},     {"VekButton_Spell", "拼写单词"},
                                    {"VekButton_Explain", "选择词义"},   {"VekButton_ShowSpell", "显示单词"},
                                    {"VekButton_ShowPhonetic", "显示音标"}, {"VekButton_Play_Word", "播放"},
                                    {"VekButton_ShowExplain", "显示词义"}};
// The right column is 190 wide: two buttons of 88 with a gap of 4 make 180, and the margin of 10
// is left at the edge. Rows are 24 apart for labels 22 high.
constexpr int kMargin = 10, kLine = 24, kRight = 190, kHintWidth = 96, kButtonWidth = 88, kButtonHeight = 30;

// The spelling box hands Enter to the panel before the edit sees it.
class TEnterFilter final : public QObject {
 public:
  explicit TEnterFilter(std::function<void(char)> onKey) : onKey_(std::move(onKey)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Return is the main key and Enter the one on the number pad; both confirm the word.
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        onKey_('\r');
        // True ends the event here, so the line edit never handles the key itself.
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void(char)> onKey_;
};

// The panel takes the whole of the pane, whatever size its page gives the pane.
class TResizeFilter final : public QObject {
 public:
  explicit TResizeFilter(std::function<void()> onResize) : onResize_(std::move(onResize)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The resize is only noticed, not consumed: the parent still handles it. The handler resizes
    // the panel, not the watched parent, so it does not set itself off again.
    if (event->type() == QEvent::Resize) onResize_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onResize_;
};

}  // namespace

// The widgets are made under a Qt parent that may destroy them before this object goes; a QPointer
// turns null then instead of dangling. The event filters have no Qt parent and are owned here.
struct TItemWordPanel::TWidgets {
  QPointer<QWidget> Parent;
  QPointer<QWidget> Panel;
  std::map<std::string, QPointer<QLabel>> Labels;
  std::map<std::string, QPointer<TVekButton>> Buttons;
  QPointer<vcl::TPaintBox> PaintBox;
  QPointer<QLineEdit> Edit;
  std::unique_ptr<TEnterFilter> Enter;
  std::unique_ptr<TResizeFilter> Resize;
  // The marks before the meanings: not picked, the right one, a wrong pick.
  vcl::TPicture WordFalse, WordTrue, WordSelect;
};

// The parent is not handed on to QObject, so whoever made this object must delete it. The labels
// have to exist before their texts are set, and each widget before LayOut places it.
TItemWordPanel::TItemWordPanel(QWidget* parent) : w_(std::make_unique<TWidgets>()) {
  w_->Parent = parent;
  // Opaque over the pane's page and drill controls, which a word item does not use.
  w_->Panel = bookpane::MakeControl<QWidget>(parent, "Panel_Word", 0, 0, parent ? parent->width() : 600,
                                             parent ? parent->height() : 260);
  // A child widget paints no background of its own unless this is on; the white palette alone
  // would let the pane show through.
  w_->Panel->setAutoFillBackground(true);
  QPalette white = w_->Panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  w_->Panel->setPalette(white);
  // Hidden until WordListLoaded brings it up, so a pane without a word item does not show it.
  w_->Panel->hide();
  QWidget* p = w_->Panel;
  auto label = [&](const char* name) { return w_->Labels[name] = bookpane::MakeControl<QLabel>(p, name, 0, 0, 10, 22); };
  for (const char* name : kLabels) label(name);
  for (const auto& pair : kCounts) label(pair.first), label(pair.second);
  for (const auto& pair : kWordLines) label(pair.first), label(pair.second);
  Label("Label_CompressWordHint")->setText(U("已达标的单词"));
  Label("Label_CurRateHint")->setText(U("本次正确率"));
  Label("Label_CurWordsHint")->setText(U("本次背单词数"));
  Label("Label_ExplainHint")->setText(U("单词词义"));
  Label("Label_PhoneHint")->setText(U("单词音标"));
  Label("Label_SelectionHint")->setText(U("请选择单词词义"));
  Label("Label_SpellHint")->setText(U("单词拼写"));
  Label("Label_WordCountHint")->setText(U("单词总数"));
  Label("Label_TrueAnswer")->setStyleSheet(QStringLiteral("color: #df2f2f"));
  Label("Image_Wrong_Word")->setText(U("×"));
  Label("Image_Wrong_Word")->setStyleSheet(QStringLiteral("color: #df2f2f; font-size: 22px; font-weight: bold"));
  Label("Image_Right_Word")->setText(U("√"));
  Label("Image_Right_Word")->setStyleSheet(QStringLiteral("color: #1f9f3f; font-size: 22px; font-weight: bold"));
  for (const TButtonFace& b : kButtons)
    w_->Buttons[b.Name] = bookpane::CaptionButton(p, b.Name, "button_white", b.Caption, 0, 0, kButtonWidth);
  // The item pane keeps no word sounds: its play button has nothing to play.
  Button("VekButton_Play_Word")->hide();
  auto on = [this](const char* name, void (TItemWordPanel::*handler)()) {
    // The function given to In refers to this handler's locals by reference, so EnterPane has to
    // run it before returning and must not keep it for later. In looks at EnterPane at every
    // event, so it may be set after construction.
    Button(name)->OnClick = [this, handler](QObject*) { In([&] { (this->*handler)(); }); };
  };
  on("VekButton_WordNext", &TItemWordPanel::VekButton_WordNextClick);
  on("VekButton_ShowSpell", &TItemWordPanel::VekButton_ShowSpellClick);
  on("VekButton_ShowExplain", &TItemWordPanel::VekButton_ShowExplainClick);
  on("VekButton_ShowPhonetic", &TItemWordPanel::VekButton_ShowPhoneticClick);
  on("VekButton_Explain", &TItemWordPanel::VekButton_ExplainClick);
  on("VekButton_Spell", &TItemWordPanel::VekButton_SpellClick);
  on("VekButton_Play_Word", &TItemWordPanel::VekButton_Play_WordClick);

  vizu::LoadSkinPicture(w_->WordFalse, "skin/check_off.png");
  vizu::LoadSkinPicture(w_->WordTrue, "skin/check_on.png");
  vizu::LoadSkinPicture(w_->WordSelect, "skin/cross_on.png");
  w_->PaintBox = bookpane::MakeControl<vcl::TPaintBox>(p, "PaintBox_Word", 0, 0, 10, 10);
  w_->PaintBox->Color = vcl::clWhite;
  w_->PaintBox->OnPaint = [this](QObject*) { In([&] { PaintBox_WordPaint(); }); };
  w_->PaintBox->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int px, int py) {
    In([&] { PaintBox_WordMouseDown(px, py); });
  };
  w_->PaintBox->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int px, int py) {
    In([&] { PaintBox_WordMouseMove(px, py); });
  };
  w_->Edit = bookpane::MakeControl<QLineEdit>(p, "Edit_FillWord", 0, 0, 10, 28);
  w_->Enter = std::make_unique<TEnterFilter>([this](char key) { In([&] { Edit_FillWordKeyPress(key); }); });
  w_->Edit->installEventFilter(w_->Enter.get());
  LayOut();
  if (parent) {
    // Layout runs directly, not through In: it only moves widgets and touches no drill state.
    w_->Resize = std::make_unique<TResizeFilter>([this] { LayOut(); });
    parent->installEventFilter(w_->Resize.get());
  }

  Timer6.SetEnabled(false);
  // The two seconds the learner has to see the verdict. The timer is started by an answer and
  // stopped again when it fires or when the next word is asked for.
  Timer6.SetInterval(2000);
  Timer6.SetOnTimer([this](rtl::TTimer*) { In([&] { Timer6Timer(); }); });
}

// Places everything from the panel's current size. At a width of 600 the right column starts at
// 410, the answer area is 390 wide, the spelling box 260 and the meanings 350. On a narrow pane
// the lower limits keep the widths positive, and the columns may then overlap.
void TItemWordPanel::LayOut() {
  QWidget* p = w_->Panel;
  if (w_->Parent) p->setGeometry(0, 0, w_->Parent->width(), w_->Parent->height());
  const int width = p->width(), right = std::max(width - kRight, kMargin);
  const int answerWidth = std::max(right - 2 * kMargin, 60);
  Label("Label_SelectionHint")->setGeometry(kMargin, 8, answerWidth, 22);
  // The answer: the spelling box or the four meanings at one place, the verdict beside it.
  const int answerTop = 8 + kLine + 4;
  w_->Edit->setGeometry(kMargin, answerTop, std::min(answerWidth - 40, 260), 28);
  // Room for four rows of 24 and a little over; the lines under the answer start from the same
  // four rows, at 36 + 96 + 10 = 142.
  w_->PaintBox->setGeometry(kMargin, answerTop, answerWidth - 40, 4 * kLine + 4);
  for (const char* verdict : {"Image_Wrong_Word", "Image_Right_Word"})
    Label(verdict)->setGeometry(kMargin + answerWidth - 32, answerTop, 28, 28);
  // Under the spelling box and over the meanings' place: it is shown in the spelling drill only,
  // when the meanings are hidden.
  Label("Label_TrueAnswer")->setGeometry(kMargin, answerTop + 32, answerWidth - 40, 22);
  int top = answerTop + 4 * kLine + 10;
  for (const auto& [hint, value] : kWordLines) {
    Label(hint)->setGeometry(kMargin, top, 64, 22);
    Label(value)->setGeometry(kMargin + 68, top, std::max(answerWidth - 68, 40), 22);
    // Spelling and meaning never show together: they share a line.
    if (std::string_view(hint) != "Label_SpellHint") top += kLine;
  }
  top = 8;
  for (const auto& [hint, value] : kCounts) {
    Label(hint)->setGeometry(right, top, kHintWidth, 22);
    Label(value)->setGeometry(right + kHintWidth + 4, top, kRight - kHintWidth - 4 - kMargin, 22);
    top += kLine;
  }
  top += 6;
  int column = 0;
  for (const TButtonFace& b : kButtons) {
    // Takes the position the spelling button was just given, so it must come after that button in
    // kButtons. It uses up no cell of the grid.
    if (std::string_view(b.Name) == "VekButton_ShowExplain") {
      Button(b.Name)->move(Button("VekButton_ShowSpell")->pos());
      continue;
    }
    Button(b.Name)->move(right + column * (kButtonWidth + 4), top);
    if (++column == 2) column = 0, top += kButtonHeight + 4;
  }
}

TItemWordPanel::~TItemWordPanel() {
  // Either widget may already be gone with the pane. Without a parent no resize filter was made,
  // and the check on Parent covers that too.
  if (w_->Edit) w_->Edit->removeEventFilter(w_->Enter.get());
  if (w_->Parent) w_->Parent->removeEventFilter(w_->Resize.get());
}

QWidget* TItemWordPanel::Panel_Word() const { return w_->Panel; }
vcl::TPaintBox* TItemWordPanel::PaintBox_Word() const { return w_->PaintBox; }
QLineEdit* TItemWordPanel::Edit_FillWord() const { return w_->Edit; }
// Throws std::out_of_range for a name that is not in the tables; the same holds for Button.
QLabel* TItemWordPanel::Label(const char* name) const { return w_->Labels.at(name); }
TVekButton* TItemWordPanel::Button(const char* name) const { return w_->Buttons.at(name); }

void TItemWordPanel::WordListLoaded() {
  const TWordDrillList& list = WordState().WordDrillList;
  WordTotal = static_cast<int32_t>(list.Items.size());
  Typed.Passed10 = list.Counter1From10;
  Typed.Passed30 = list.Counter1From30;
  Choice.Passed10 = list.Counter2From10;
  Choice.Passed30 = list.Counter2From30;
  // Shown before the first question is put: the spelling box counts as visible only when its panel
  // is, and ShowQuestion gives it the focus on that condition.
  w_->Panel->show();
  w_->Panel->raise();
  Timer6.SetEnabled(false);
  Label("Image_Wrong_Word")->hide();
  Label("Image_Right_Word")->hide();
  PickNextWordQuestion(CurWordQuestion);
  CurWordIndex = CurWordQuestion.RecordIndex;
  if (CurWordIndex < 0) return;
  ShowQuestion();
}

// Resets all that the last answer changed and fills in the texts for both drills, hidden ones
// included. RefreshWordPanel alone decides what is seen, so the show buttons need only flip a flag
// and refresh.
void TItemWordPanel::ShowQuestion() {
  AnswerMark = 0;
  // The word lists carry no phonetic transcription.
  Label("Label_Phonetic")->setText(QString());
  // RightChoice counts from 1 and the array from 0. The clamp keeps the index in range: 3 gives 2,
  // while 0 would give 0 and 5 would give 3.
  const size_t right = std::clamp<size_t>(CurWordQuestion.RightChoice, 1, 4) - 1;
  Label("Label_Explain")->setText(Q(CurWordQuestion.Choices[right]));
  // Picking a meaning disabled the box; this lets the new question be answered.
  w_->PaintBox->setEnabled(true);
  Label("Label_TrueAnswer")->setText(QString());
  Label("Label_Spell")->setText(Q(CurWordQuestion.Word));
  w_->Edit->clear();
  w_->Edit->setReadOnly(false);
  w_->Edit->setStyleSheet(QStringLiteral("color: black"));
  w_->PaintBox->update();
  VekButton_Play_WordClick();
  RefreshWordPanel();
  // Comes after the refresh, which has just shown or hidden the box for the current drill.
  if (w_->Edit->isVisible() && w_->Edit->isEnabled()) w_->Edit->setFocus();
}

// Sets every visibility, light and count from the drill kind and the flags. It changes no drill
// state, so it may be called at any time after the widgets are made.
void TItemWordPanel::RefreshWordPanel() {
  const bool meaning = WordDrillKind == 1;
  const TWordTally& t = meaning ? Choice : Typed;
  Label("Label_SelectionHint")->setText(meaning ? U("请选择单词词义") : U("请填写听到的单词，然后按回车键确认"));
  Label("Label_CompressWord")->setText(QString::number(t.Passed30));
  Label("Label_CurWordCount")->setText(QString::number(t.Count));
  // Whole percents, rounded down: 2 right of 3 shows 66%. Before the first answer it shows 0%
  // instead of dividing by zero.
  Label("Label_CurRate")->setText(QString::number(t.Count > 0 ? t.RightCount * 100 / t.Count : 0) + "%");
  Button("VekButton_ShowSpell")->setVisible(meaning);
  Button("VekButton_ShowExplain")->setVisible(!meaning);
  Button("VekButton_ShowSpell")->SetActiveLight(ShowSpell);
  Button("VekButton_ShowExplain")->SetActiveLight(ShowExplain);
  Button("VekButton_ShowPhonetic")->SetActiveLight(ShowPhonetic);
  Label("Label_WordCount")->setText(QString::number(WordTotal));
  w_->Edit->setVisible(!meaning);
  w_->PaintBox->setVisible(meaning);
  // The text is empty from ShowQuestion until a wrong spelling fills it in, so the solution does
  // not show before the learner has answered.
  Label("Label_TrueAnswer")->setVisible(!meaning && Label("Label_TrueAnswer")->text() == Q(CurWordQuestion.Word));
  Label("Label_ExplainHint")->setVisible(!meaning && ShowExplain);
  Label("Label_Explain")->setVisible(!meaning && ShowExplain);
  Label("Label_SpellHint")->setVisible(meaning && ShowSpell);
  Label("Label_Spell")->setVisible(meaning && ShowSpell);
  Label("Label_PhoneHint")->setVisible(ShowPhonetic);
  Label("Label_Phonetic")->setVisible(ShowPhonetic);
  // The button of the drill now running is disabled; only the other one can be chosen.
  Button("VekButton_Explain")->SetEnabled(!meaning);
  Button("VekButton_Spell")->SetEnabled(WordDrillKind != 0);
}

void TItemWordPanel::PaintBox_WordPaint() {
  vcl::TCanvas& canvas = w_->PaintBox->Canvas();
  canvas.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  canvas.FillRect(vcl::TRect{0, 0, w_->PaintBox->width(), w_->PaintBox->height()});
  if (CurWordIndex < 0) return;
  canvas.Font.Name = "SimSun";
  // Whole-number scaling: a PageZoom of 4 gives a height of 18, 5 gives 22.
  canvas.Font.Height = StudyState().PageZoom * 18 / 4;
  canvas.Font.Color = vcl::clBlack;
  canvas.Brush.Style = vcl::bsClear;
  int y = 0;
  for (size_t i = 0; i < 4; ++i) {
    // The marks: the right option once answered, the learner's wrong pick, the rest.
    const uint8_t option = static_cast<uint8_t>(i + 1);
    // With option 2 right and 3 picked, 2 gets the right mark, 3 the wrong one, and 1 and 4 stay
    // unmarked. When 2 itself is picked, only 2 changes.
    const vcl::TPicture& mark = AnswerMark == 0                         ? w_->WordFalse
                                : option == CurWordQuestion.RightChoice ? w_->WordTrue
                                : option == AnswerMark                  ? w_->WordSelect
                                                                        : w_->WordFalse;
    // Rows are at least 20 high. With text 18 high a row is 22: the 14-pixel mark starts 4 below
    // the row's top and the text 2 below.
    const int height = std::max(20, canvas.TextHeight("W") + 4);
    canvas.StretchDraw(vcl::Rect(2, y + (height - 14) / 2, 16, y + (height - 14) / 2 + 14), mark);
    const std::string& text = CurWordQuestion.Choices[i];
    canvas.TextOut(20, y + (height - canvas.TextHeight("W")) / 2, text);
    // The mouse handlers test against what was last painted, so a change to the drawing carries
    // over to the clicks. The area ends with the text: a click in the blank to its right picks
    // nothing. Before the first paint the rectangles are empty and match nothing.
    ChoiceRects[i] = {0, y, 20 + canvas.TextWidth(text), y + height};
    y += height;
  }
}

void TItemWordPanel::PaintBox_WordMouseMove(int x, int y) {
  const bool over = std::any_of(ChoiceRects.begin(), ChoiceRects.end(), [&](const std::array<int, 4>& r) {
    return x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
  });
  w_->PaintBox->setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TItemWordPanel::PaintBox_WordMouseDown(int x, int y) {
  int picked = 0;
  for (int i = 4; i >= 1 && picked == 0; --i) {
    const auto& r = ChoiceRects[static_cast<size_t>(i - 1)];
    // Right and bottom edges are outside: with rows of 20, y = 19 is the first option and y = 20
    // the second.
    if (x >= r[0] && x < r[2] && y >= r[1] && y < r[3]) picked = i;
  }
  if (picked == 0 || CurWordIndex < 0) return;
  AnswerMark = static_cast<uint8_t>(picked);
  const size_t right = std::clamp<size_t>(CurWordQuestion.RightChoice, 1, 4) - 1;
  // Compares the texts, not the option numbers. If 1 and 3 read the same and 3 is the right one,
  // picking 1 is right too, and RightChoice moves to 1 so that the paint marks the option the
  // learner clicked.
  const bool isRight = CurWordQuestion.Choices[static_cast<size_t>(picked - 1)] == CurWordQuestion.Choices[right];
  // Two options of the same text are both right: the one picked shows as the right one.
  if (isRight) CurWordQuestion.RightChoice = static_cast<uint8_t>(picked);
  auto& records = WordState().WordRecords;
  // Without a matching record the answer is not counted, but it is still logged and shown. The
  // count comes before the refresh, which puts the new tallies on screen.
  if (static_cast<size_t>(CurWordIndex) < records.size())
    CountWordAnswer(records[static_cast<size_t>(CurWordIndex)], true, isRight, WordAnswerStep(ShowPhonetic, ShowSpell),
                    Choice);
  if (OnAnswerLogged) OnAnswerLogged(isRight ? 1 : 0);
  RefreshWordPanel();
  ShowVerdict(isRight);
  // One answer for each question: further clicks are ignored until ShowQuestion enables the box
  // again.
  w_->PaintBox->setEnabled(false);
  w_->PaintBox->update();
  Timer6.SetEnabled(true);
}

void TItemWordPanel::ShowVerdict(bool right) {
  Label("Image_Wrong_Word")->setVisible(!right);
  Label("Image_Right_Word")->setVisible(right);
}

void TItemWordPanel::Timer6Timer() {
  // Stopped first, so one answer moves on by one word only.
  Timer6.SetEnabled(false);
  // Goes through the button, taking the same path as the learner's own click.
  Button("VekButton_WordNext")->Click();
}

void TItemWordPanel::VekButton_WordNextClick() {
  // The learner may press Next within the two seconds after an answer; a timer left running would
  // then skip the word just shown.
  Timer6.SetEnabled(false);
  Label("Image_Wrong_Word")->hide();
  Label("Image_Right_Word")->hide();
  PickNextWordQuestion(CurWordQuestion);
  CurWordIndex = CurWordQuestion.RecordIndex;
  if (CurWordIndex < 0) {
    CurWordQuestion.WordNumber = 0;
    return;
  }
  ShowQuestion();
}

void TItemWordPanel::VekButton_SpellClick() {
  // Set before the click, because the refresh for the next question reads it. The word on screen
  // is left behind, and if it was not answered it is not counted.
  WordDrillKind = 0;
  Button("VekButton_WordNext")->Click();
}

void TItemWordPanel::VekButton_ExplainClick() {
  WordDrillKind = 1;
  Button("VekButton_WordNext")->Click();
}

void TItemWordPanel::VekButton_ShowPhoneticClick() {
  // The phonetic line itself is empty, yet the flag matters: it goes into WordAnswerStep for both
  // drills. The show flags last from word to word, and an answer uses them as they stand at that
  // moment.
  ShowPhonetic = !ShowPhonetic;
  RefreshWordPanel();
}

void TItemWordPanel::VekButton_ShowSpellClick() {
  ShowSpell = !ShowSpell;
  RefreshWordPanel();
}

void TItemWordPanel::VekButton_ShowExplainClick() {
  ShowExplain = !ShowExplain;
  RefreshWordPanel();
}

// The item pane has no word sounds to play.
void TItemWordPanel::VekButton_Play_WordClick() {}

void TItemWordPanel::Edit_FillWordKeyPress(char key) {
  if (key != '\r' || CurWordIndex < 0) return;
  w_->Edit->setReadOnly(true);
  // In this drill AnswerMark tells only right from wrong, not an option picked: it equals
  // RightChoice when right and is one more when wrong, so 4 becomes 5, which is no option at all.
  AnswerMark = CurWordQuestion.RightChoice;
  const std::string typed = rtl::Utf8ToGbk(w_->Edit->text().toStdString());
  // Upper and lower case count as the same, so "Apple" matches "apple". The typed text is brought
  // to GBK first, as the stored word is.
  const bool right = rtl::UpperCase(CurWordQuestion.Word) == rtl::UpperCase(typed);
  if (!right) {
    // Filled in before the refresh below, which shows this label only when it holds the current
    // word.
    Label("Label_TrueAnswer")->setText(Q(CurWordQuestion.Word));
    w_->Edit->setStyleSheet(QStringLiteral("color: red"));
    AnswerMark = static_cast<uint8_t>(CurWordQuestion.RightChoice + 1);
  }
  auto& records = WordState().WordRecords;
  // Here the hint that matters to the step is the meaning, where the meaning drill passes the
  // spelling; the answer goes to the Typed tally.
  if (static_cast<size_t>(CurWordIndex) < records.size())
    CountWordAnswer(records[static_cast<size_t>(CurWordIndex)], false, right,
                    WordAnswerStep(ShowPhonetic, ShowExplain), Typed);
  if (OnAnswerLogged) OnAnswerLogged(right ? 1 : 0);
  RefreshWordPanel();
  ShowVerdict(right);
  Timer6.SetEnabled(true);
}

}  // namespace itempane
