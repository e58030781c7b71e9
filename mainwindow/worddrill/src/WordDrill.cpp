// The word drill: its page, its answers counted into the learner's word records, and
// its option selectors.
#include "mainwindow/WordDrill.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <functional>

#include "book/BokInfos.h"
#include "book/LessonState.h"
#include "book/PagePanes.h"
#include "book/TextLayout.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/NamedControl.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "mainwindow/StudyPage.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

namespace {

// The row height all three selectors share: row 0 is the title and row n is option n.
// DrillSelectorClick divides the pointer's y by it, so y = 60 gives 60 / 28 = 2, the second
// option.
constexpr int kSelectorRow = 28;
// A TColor holds blue in its high byte and red in its low one, so 0xA4, 0xA0, 0x9B read backwards
// give 155, 160, 164.
constexpr vcl::TColor kChoiceGrey = 0xA4A09B;  // RGB(155, 160, 164)
constexpr vcl::TColor kSelectorOrange = 0x0066FF;  // RGB(255, 102, 0)
// These are the values of WordQuizKind and also the indexes into WordAnswers and WordRightAnswers,
// so they have to stay 0 and 1.
constexpr int kMeaning = 1, kSpelling = 0;

// The word drill's list items: the Chinese face, the text clipped to the item at
// (left + 3, top + 1).
class TComboItems : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem item = option;
    item.text.clear();
    QStyledItemDelegate::paint(painter, item, index);
    // Saved and restored so that this item's clip, font and pen do not carry over to the next item
    // drawn with the same painter.
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(vcl::TFont{"SimSun", -12, vcl::clBlack, vcl::GB2312_CHARSET}.ToQFont());
    painter->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color()
                                                           : option.palette.text().color());
    const QFontMetrics metrics(painter->font());
    // drawText takes the baseline, not the top, so the font's ascent is added to bring the top of
    // the text to top + 1.
    painter->drawText(option.rect.left() + 3, option.rect.top() + 1 + metrics.ascent(),
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
  }
};

// Word records and choices are kept in GBK while Qt wants Unicode, so book text goes through here
// before it reaches a label. ShowCaptions has a local Q of its own that takes UTF-8 literals
// instead.
QString Q(const std::string& gbk) { return QString::fromStdString(rtl::GbkToUtf8(gbk)); }

// The step a counter moves by: smaller the more of the word the learner saw.
int WordStep(bool shownA, bool shownB) { return shownA && shownB ? 5 : shownA || shownB ? 7 : 10; }

// Counts the words at or above a mark as a counter crosses it either way.
void CountCrossing(int before, int after, int mark, int32_t& count) {
  // Going from 28 to 35 passes the mark 30 and adds one to that count, while the count for mark 10
  // stays, since 28 was already above it. An unchanged counter moves neither.
  if (before < mark && after >= mark) ++count;
  if (before >= mark && after < mark) --count;
}

// The enter key of the spelling edit; other keys go on to the edit.
class TEnterFilter : public QObject {
 public:
  // The parent owns the filter, so it is deleted together with the edit it watches.
  TEnterFilter(QObject* parent, std::function<void(int)> onKey) : QObject(parent), onKey_(std::move(onKey)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    // The main Enter key and the keypad's are two different keys in Qt, and both confirm the
    // answer.
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    onKey_(key);
    // True stops the event here, so the edit itself does not see Enter.
    return true;
  }

 private:
  std::function<void(int)> onKey_;
};

}  // namespace

// Builds the controls at provisional places; LayoutWordPanel later sets their x positions and
// widths from the real panel width but keeps each y given here, apart from the hint's. The
// handlers capture this, so the drill must stay at one address and outlive the clicks and timer
// ticks that reach it.
TWordDrill::TWordDrill(IStudyPage& page, QWidget& Panel_Word, TVekButton& VekButton_11_T,
                       TVekImageButton& VekImageButton_11_T)
    : page_(page), Panel_Word_(Panel_Word), VekButton_11_T_(VekButton_11_T) {
  QWidget* const panel = &Panel_Word;
  Label_SelectionHint = MakeNamedControl<QLabel>(panel, "Label_SelectionHint", 20, 20, 400, 20);
  Label_TrueAnswer = MakeNamedControl<QLabel>(panel, "Label_TrueAnswer", 20, 200, 300, 20);
  Edit_FillWord = MakeNamedControl<QLineEdit>(panel, "Edit_FillWord", 20, 160, 300, 26);
  PaintBox_Word = MakeNamedControl<vcl::TPaintBox>(panel, "PaintBox_Word", 20, 60, 400, 240);
  const int wordRight = panel->width() - 220;
  ComboBox_QueeType = MakeNamedControl<QComboBox>(panel, "ComboBox_QueeType", wordRight + 90, 20, 100, 24);
  ComboBox_Range = MakeNamedControl<QComboBox>(panel, "ComboBox_Range", wordRight + 90, 50, 100, 24);
  ComboBox_Timer = MakeNamedControl<QComboBox>(panel, "ComboBox_Timer", wordRight + 90, 80, 100, 24);
  struct TWordLabel {
    QLabel** label;
    const char* name;
    int top;
  };
  for (const TWordLabel& l : {TWordLabel{&Label_QueeTypeHint, "Label_QueeTypeHint", 24},
                              {&Label_RangeHint, "Label_RangeHint", 54},
                              {&Label_TimerHint, "Label_TimerHint", 84},
                              {&Label_WordCountHint, "Label_WordCountHint", 120},
                              {&Label_DoneWordHint, "Label_DoneWordHint", 144},
                              {&Label_CompressWordHint, "Label_CompressWordHint", 168},
                              {&Label_CurWordsHint, "Label_CurWordsHint", 192},
                              {&Label_CurRateHint, "Label_CurRateHint", 216}})
    *l.label = MakeNamedControl<QLabel>(panel, l.name, wordRight, l.top, 90, 16);

  auto label = [panel](const char* name, int left, int top, int w, int h, int pixels) {
    QLabel* l = MakeNamedControl<QLabel>(panel, name, left, top, w, h);
    QFont f = l->font();
    f.setPixelSize(pixels);
    l->setFont(f);
    return l;
  };
  Label_Spell = label("Label_Spell", 20, 50, 300, 34, 26);
  Label_Phonetic = label("Label_Phonetic", 20, 86, 300, 20, 14);
  Label_Explain = label("Label_Explain", 20, 110, 400, 24, 16);
  // The choices and the answer field begin at the same spot because UpdateOpButtons11 shows only
  // one of them, according to the quiz kind.
  PaintBox_Word->setGeometry(20, 140, 400, 220);
  Edit_FillWord->setGeometry(20, 140, 300, 26);
  Label_TrueAnswer->hide();
  Image_Right_Word = MakeNamedControl<vcl::TImage>(panel, "Image_Right_Word", 0, 0, 16, 16);
  Image_Wrong_Word = MakeNamedControl<vcl::TImage>(panel, "Image_Wrong_Word", 0, 0, 16, 16);
  vcl::TPicture picture;
  // One picture object serves both loads; an image whose file fails to load simply gets no
  // picture, and the drill goes on without that mark.
  if (LoadSkinPicture(picture, "skin/check_on.png")) Image_Right_Word->SetPicture(picture);
  if (LoadSkinPicture(picture, "skin/cross_on.png")) Image_Wrong_Word->SetPicture(picture);
  for (vcl::TImage* image : {Image_Right_Word, Image_Wrong_Word}) {
    image->SetStretch(true);
    image->hide();
  }
  LoadSkinPicture(Image_WordTrue, "skin/check_up.png");
  LoadSkinPicture(Image_WordFalse, "skin/check_off.png");

  // Takes the member pointer by reference so it can fill it in, and copies the handler into the
  // click lambda, which runs long after the constructor has returned. A null caption leaves the
  // button with its faces alone, as for play and next.
  auto button = [this, panel](TVekButton*& b, const char* name, const char* faces, int left, int top, int w,
                              const char* caption, void (TWordDrill::*handler)()) {
    b = MakeNamedControl<TVekButton>(panel, name, left, top, w, 28);
    KeepCaptionCentred(b);
    LoadVekButtonFaces(*b, faces);
    if (caption) {
      b->SetCaption(rtl::Gbk(caption));
      b->SetShowCaption(true);
    }
    b->OnClick = [this, handler](QObject*) { (this->*handler)(); };
  };
  button(VekButton_Play_Word, "VekButton_Play_Word", "play", 330, 52, 28, nullptr, &TWordDrill::VekButton_Play_WordClick);
  button(VekButton_WordNext, "VekButton_WordNext", "next", 364, 52, 28, nullptr, &TWordDrill::VekButton_WordNextClick);
  button(VekButton_Explain, "VekButton_Explain", "button_orange", 0, 250, 100, "选择词义",
         &TWordDrill::VekButton_ExplainClick);
  button(VekButton_Spell, "VekButton_Spell", "button_orange", 0, 284, 100, "拼写单词",
         &TWordDrill::VekButton_SpellClick);
  button(VekButton_ShowSpell, "VekButton_ShowSpell", "button_white", 0, 326, 100, "显示单词",
         &TWordDrill::VekImageButton_ShowSpellClick);
  button(VekButton_ShowPhonetic, "VekButton_ShowPhonetic", "button_white", 0, 360, 100, "显示音标",
         &TWordDrill::VekImageButton_ShowPhoneticClick);
  button(VekButton_ShowExplain, "VekButton_ShowExplain", "button_white", 0, 394, 100, "显示词义",
         &TWordDrill::VekImageButton_ShowExplainClick);

  // The painted selectors stand where the design's combo boxes are, which stay hidden.
  Label_RangeHint->setText(QString::fromUtf8("范围"));
  Label_QueeTypeHint->setText(QString::fromUtf8("顺序"));
  Label_TimerHint->setText(QString::fromUtf8("间隔"));
  // The order here fixes what a tag means: 1 range, 2 order, 3 delay. DrillSelectors and the cases
  // of DrillSelectorClick use the same numbering, so a change in one place must be made in all of
  // them.
  QComboBox* const combos[] = {ComboBox_Range, ComboBox_QueeType, ComboBox_Timer};
  for (int tag = 1; tag <= 3; ++tag) {
    QComboBox* combo = combos[tag - 1];
    combo->hide();
    combo->setItemDelegate(new TComboItems(combo));
    // The three panels share one name on purpose: LayoutWordPanel finds them by it, as no member
    // keeps a pointer to them. Each takes the place of its hidden combo box.
    auto* selector = MakeNamedControl<QWidget>(panel, "Panel_Word_Select", combo->x(), combo->y(), 80, kSelectorRow);
    selector->setProperty("Tag", tag);
    auto* box = MakeNamedControl<vcl::TPaintBox>(selector, tag == 1   ? "VekPaintBox_Word_RangeSelect"
                                                           : tag == 2 ? "VekPaintBox_Word_QueeTypeSelect"
                                                                      : "VekPaintBox_Word_TimerSelect",
                                                 0, 0, 80, kSelectorRow);
    VekPaintBox_Word_Select[static_cast<size_t>(tag - 1)] = box;
    box->OnPaint = [this, tag](QObject*) { VekPaintBox_Word_RangeSelectPaint(tag); };
    box->OnMouseEnter = [this, tag](QObject*) { VekPaintBox_Word_RangeSelectMouseEnter(tag); };
    box->OnMouseLeave = [this, tag](QObject*) { VekPaintBox_Word_RangeSelectMouseLeave(tag); };
    box->OnMouseMove = [this, tag](QObject*, Qt::KeyboardModifiers, int, int y) {
      VekPaintBox_Word_RangeSelectMouseMove(tag, y);
    };
    box->OnMouseDown = [this, tag](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int, int y) {
      if (b == Qt::LeftButton) VekPaintBox_Word_RangeSelectMouseDown(tag, y);
    };
  }
  // Selected counts from 1 and must always name an existing option, because painting reads
  // Options[Selected - 1]. The drill thus starts with the current lesson, the first order and 2
  // seconds.
  DrillSelectors[0] = TDrillSelector{{rtl::Gbk("本书"), rtl::Gbk("本课")}, 2, 0};
  DrillSelectors[1] = TDrillSelector{{rtl::Gbk("随机顺序"), rtl::Gbk("拼写顺序"), rtl::Gbk("课程顺序")}, 1, 0};
  DrillSelectors[2] = TDrillSelector{{rtl::Gbk("1秒"), rtl::Gbk("2秒"), rtl::Gbk("4秒"), rtl::Gbk("8秒")}, 2, 0};

  PaintBox_Word->OnPaint = [this](QObject*) { PaintBox_WordPaint(); };
  PaintBox_Word->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int x, int y) { PaintBox_WordMouseMove(x, y); };
  PaintBox_Word->OnMouseDown = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
    if (b == Qt::LeftButton) PaintBox_WordMouseDown(x, y);
  };
  // The edit sees each key only after the filter has let it pass, so Enter reaches
  // Edit_FillWordKeyDown and letters are typed as usual.
  Edit_FillWord->installEventFilter(new TEnterFilter(Edit_FillWord, [this](int key) { Edit_FillWordKeyDown(key); }));

  // The timer stays off until an answer is given; its 2000 ms agree with option 2, which the delay
  // selector shows at the start.
  Timer6.SetEnabled(false);
  Timer6.SetInterval(2000);
  Timer6.SetOnTimer([this](rtl::TTimer*) { Timer6Timer(); });
  VekButton_11_T.OnClick = [this](QObject*) { VekButton_11_TClick(); };
  VekImageButton_11_T.OnClick = [this](QObject*) { VekButton_11_TClick(); };

  // The study page's common operation bar is mapped onto the drill: play and next sentence both
  // ask the next word, English and Chinese toggle the spelling and the meaning, and circle plays
  // the word again.
  TModeButtons& b = page_.ModeButtons(11);
  b.Play = b.NextSent = [this] { VekButton_WordNextClick(); };
  b.English = [this] { VekImageButton_ShowSpellClick(); };
  b.Chinese = [this] { VekImageButton_ShowExplainClick(); };
  b.Circle = [this] { VekButton_Play_WordClick(); };
}

// Gives the hint labels their plain captions and fills the hidden combo boxes. The drill reads its
// options from DrillSelectors, not from these boxes. UpdateOpButtons11Counters later overwrites
// the five counting lines with captions that carry figures.
void TWordDrill::ShowCaptions() {
  auto Q = [](const char* utf8) { return vcl::ToQString(rtl::Gbk(utf8)); };
  struct TItems {
    QComboBox* box;
    std::initializer_list<const char*> items;
  };
  for (const TItems& c : {TItems{ComboBox_QueeType, {"随机序", "拼写序", "课程序"}},
                          {ComboBox_Range, {"本书", "本课"}},
                          {ComboBox_Timer, {"1秒", "2秒", "4秒", "8秒"}}}) {
    c.box->clear();
    for (const char* item : c.items) c.box->addItem(Q(item));
    c.box->setCurrentIndex(0);
  }
  struct TText {
    QLabel* label;
    const char* text;
  };
  for (const TText& t : {TText{Label_CompressWordHint, "已达标的单词"}, {Label_CurRateHint, "本次正确率"},
                         {Label_CurWordsHint, "本次背单词数"}, {Label_DoneWordHint, "已背过的单词"},
                         {Label_QueeTypeHint, "单词顺序"}, {Label_RangeHint, "范围选择"},
                         {Label_SelectionHint, "请选择单词词义"}, {Label_TimerHint, "延时设置"},
                         {Label_WordCountHint, "单词总数"}})
    t.label->setText(Q(t.text));
}

void TWordDrill::LayoutWordPanel(int width, int /*height*/) {
  // With a panel 500 wide the right column starts at 310 and the word area gets min(400, 270) =
  // 270. Space for the word is then 270 - 2 * 28 - 16 = 198, which puts play at 228 and next at
  // 262, ending at 290, the area's right edge.
  const int right = width - 190;
  for (QLabel* hint : {Label_QueeTypeHint, Label_RangeHint, Label_TimerHint, Label_WordCountHint, Label_DoneWordHint,
                       Label_CompressWordHint, Label_CurWordsHint, Label_CurRateHint})
    hint->move(right, hint->y());
  // Only direct children are searched, which is enough since the constructor makes these panels
  // straight on the word panel.
  for (QWidget* selector :
       Panel_Word_.findChildren<QWidget*>(QStringLiteral("Panel_Word_Select"), Qt::FindDirectChildrenOnly))
    selector->move(right + 90, selector->y());
  for (QComboBox* combo : {ComboBox_QueeType, ComboBox_Range, ComboBox_Timer}) combo->move(right + 90, combo->y());
  for (TVekButton* b : {VekButton_Explain, VekButton_Spell, VekButton_ShowSpell, VekButton_ShowPhonetic,
                        VekButton_ShowExplain})
    b->move(right, b->y());
  const int wordWidth = std::min(400, right - 40);
  for (QWidget* w : {static_cast<QWidget*>(Label_SelectionHint), static_cast<QWidget*>(Label_Explain),
                     static_cast<QWidget*>(PaintBox_Word)})
    w->resize(wordWidth, w->height());
  // The word ends where its play and next buttons begin, which keep to the left column
  // on a narrow panel; the answer field leaves room for its mark after it.
  const int spellWidth = std::min(300, wordWidth - 2 * VekButton_Play_Word->width() - 16);
  Label_Spell->resize(spellWidth, Label_Spell->height());
  Label_Phonetic->resize(std::min(300, wordWidth), Label_Phonetic->height());
  // The 24 pixels kept free are the 8 pixel gap and the 16 pixel mark that Edit_FillWordKeyDown
  // puts after the field.
  for (QWidget* w : {static_cast<QWidget*>(Edit_FillWord), static_cast<QWidget*>(Label_TrueAnswer)})
    w->resize(std::min(300, wordWidth - 24), w->height());
  VekButton_Play_Word->move(20 + spellWidth + 10, VekButton_Play_Word->y());
  VekButton_WordNext->move(VekButton_Play_Word->x() + VekButton_Play_Word->width() + 6, VekButton_WordNext->y());
  // Comes last because it works from the hint's width, which was set just above.
  FitSelectionHint();
}

void TWordDrill::FitSelectionHint() {
  // The hint keeps one line where it fits; on a narrow panel it wraps upward, its last
  // line where the one line was.
  QLabel* hint = Label_SelectionHint;
  // Without word wrap a label has no height that depends on its width, and heightForWidth would
  // give nothing useful.
  hint->setWordWrap(true);
  const int lines = std::max(20, hint->heightForWidth(hint->width()));
  // The bottom edge stays at y = 40: a hint 20 high sits at 20, one 34 high moves up to 6, so it
  // does not run into the word below.
  hint->setGeometry(hint->x(), 40 - lines, hint->width(), lines);
}

// Brings the panel and the operation bar into line with the quiz kind and the help switches. It
// changes no question and no count, so it can be called after any change of state, and the other
// methods end their changes with it.
void TWordDrill::UpdateOpButtons11() {
  TOpButtons b;
  b.NextWord = true;
  // Only the side that is not being asked gets a button: the spelling while a meaning is chosen,
  // the meaning while a word is spelt. For the asked side both flags stay false, so the bar offers
  // no switch that would give the answer away.
  b.English = WordQuizKind == 1 && WordShowSpell;
  b.EnglishOff = WordQuizKind == 1 && !WordShowSpell;
  b.Chinese = WordQuizKind == 0 && WordShowExplain;
  b.ChineseOff = WordQuizKind == 0 && !WordShowExplain;
  b.Replay = false;
  b.Usable = false;
  Label_SelectionHint->setText(
      QString::fromUtf8(WordQuizKind == 1 ? "请选择单词词义" : "请填写听到的单词，然后按回车键确认"));
  // The new text may need another number of lines, so the hint is fitted again after each change.
  FitSelectionHint();
  Edit_FillWord->setVisible(WordQuizKind == 0);
  PaintBox_Word->setVisible(WordQuizKind == 1);
  UpdateOpButtons11Counters();
  page_.ShowOpButtons(b);
}

// Option 2 and any number outside 1 to 4 share the default of 2 seconds.
int TWordDrill::DrillDelayInterval(int option) {
  switch (option) {
    case 1: return 1000;
    case 3: return 4000;
    case 4: return 8000;
    default: return 2000;
  }
}

// Applies a selector's choice. A y on the title or below the last option keeps the old choice but
// still runs the case, which VekButton_11_TClick relies on to rebuild the word list without
// changing the range.
void TWordDrill::DrillSelectorClick(int tag, int y) {
  if (tag < 1 || tag > 3) return;
  TDrillSelector& sel = DrillSelectors[static_cast<size_t>(tag - 1)];
  const int row = y / kSelectorRow;
  if (row >= 1 && row <= static_cast<int>(sel.Options.size())) sel.Selected = row;
  sel.Hover = 0;
  switch (tag) {
    case 1:
      // The lesson is looked up only when one is open; without one, the range falls back to 1, the
      // same value as for the whole book.
      WordDrillRange = sel.Selected == 1 || !LessonIsOpen()
                           ? 1
                           : LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).LessonId;
      WordRangeChanged();
      break;
    // The stored order counts from 0 while Selected counts from 1. The question on screen stays as
    // it is.
    case 2: WordState().WordDrillOrder = sel.Selected - 1; break;
    case 3: Timer6.SetInterval(static_cast<uint32_t>(DrillDelayInterval(sel.Selected))); break;
    default: break;
  }
}

// Enters the drill. The panel is shown before the range is applied, because that step asks the
// first question, and VekButton_WordNextClick gives the answer field the focus only if it is
// really visible.
void TWordDrill::VekButton_11_TClick() {
  auto& s = StudyState();
  page_.ResetStudyPanels();
  s.StudyMode = 11;
  VekButton_11_T_.setEnabled(false);
  VekButton_11_T_.SetActiveLight(true);
  page_.PrepareModeEntry();
  UpdateOpButtons11();
  Panel_Word_.show();
  Panel_Word_.raise();
  page_.RaiseRoomPage();
  // Cleared by hand because an empty word list makes VekButton_WordNextClick return before it sets
  // these texts.
  Edit_FillWord->clear();
  Label_Phonetic->clear();
  Label_Explain->clear();
  // y = 0 is the title row, so the choice stays and only the list and question are made anew. The
  // fallback below passes 28, which is row 1, and so also switches the selector itself to the
  // whole book.
  DrillSelectorClick(1, 0);  // the range as it is chosen
  // The drill starts on words: a lesson with none of its own starts on the whole book's.
  if (WordState().WordDrillList.Items.empty() && DrillSelectors[0].Selected != 1) DrillSelectorClick(1, kSelectorRow);
  s.HintKind = 11;
  page_.DisplayHint();
  page_.UpdateModeTabs();
}

// The list comes first: the counters shown by UpdateOpButtons11 and the question picked afterwards
// are both taken from it.
void TWordDrill::WordRangeChanged() {
  BuildWordDrillList(WordDrillRange);
  UpdateOpButtons11();
  VekButton_WordNextClick();
}

// Asks the next word and undoes what the last answer left behind: marks, read-only field, red
// text, disabled choices. It is reached from the next button, the timer, a new range and a change
// of quiz kind.
void TWordDrill::VekButton_WordNextClick() {
  // Stopped first, so that pressing next during the delay does not let the timer skip the new word
  // a moment later.
  Timer6.SetEnabled(false);
  Image_Wrong_Word->hide();
  Image_Right_Word->hide();
  // The counter the drill prefers low ones of is the kind's own.
  WordState().WordDrillCounter = WordQuizKind == kMeaning ? 1 : 0;
  PickNextWordQuestion(WordQuestion);
  WordPickedChoice = 0;
  // A negative RecordIndex means there is no question. Painting, answering and playing test the
  // same field, so nothing acts on an empty question.
  if (WordQuestion.RecordIndex < 0) return;
  // The word books carry no phonetic transcription, so the line stays empty.
  Label_Phonetic->clear();
  const uint8_t right = WordQuestion.RightChoice;
  // RightChoice counts from 1; a value outside 1 to 4 leaves the meaning empty instead of reading
  // past the choices.
  Label_Explain->setText(right >= 1 && right <= 4 ? Q(WordQuestion.Choices[right - 1u]) : QString());
  PaintBox_Word->setEnabled(true);
  Label_TrueAnswer->clear();
  Label_TrueAnswer->hide();
  Label_Spell->setText(Q(WordQuestion.Word));
  Edit_FillWord->clear();
  Edit_FillWord->setReadOnly(false);
  Edit_FillWord->setStyleSheet(QStringLiteral("color: black"));
  PaintBox_Word->update();
  // Played only now that WordQuestion holds the new word, since the play handler takes book and
  // number from it.
  VekButton_Play_Word->Click();
  UpdateOpButtons11();
  // The field is hidden while meanings are chosen, and the focus is then left where it is.
  if (Edit_FillWord->isVisible() && Edit_FillWord->isEnabled()) Edit_FillWord->setFocus();
}

void TWordDrill::Timer6Timer() {
  // Makes the timer fire once per answer; the next answer switches it on again.
  Timer6.SetEnabled(false);
  VekButton_WordNext->Click();
}

void TWordDrill::VekButton_Play_WordClick() {
  if (!XaudioPlayerThread || !XaudioPlayerThread->XaudioPlayer1) return;
  TXaudioPlayer& player = *XaudioPlayerThread->XaudioPlayer1;
  // The old sound is stopped and closed before the checks below, so it ends even when there is no
  // new word to play.
  player.Stop();
  player.OutputClose();
  player.InputClose();
  if (WordQuestion.RecordIndex < 0) return;
  const std::string name = WordBookFileName(WordQuestion.BookId);
  std::string book = ProgramState().DataRoot() + "Temp/" + name;
  // The copy under Temp is preferred and the one under MyBook is the fallback; with neither file
  // the word stays silent and the drill goes on.
  if (!rtl::FileExists(book)) book = ProgramState().DataRoot() + "MyBook/" + name;
  if (!rtl::FileExists(book)) return;
  std::string sound;
  if (const rtl::TReadResult got = ExtractWordSound(book, WordQuestion.WordNumber, sound); !got) {
    rtl::LogError("word " + std::to_string(WordQuestion.WordNumber) + " of " + book + ": " + rtl::Describe(got));
    return;
  }
  // Each step runs only if the one before it succeeded. A failure is logged and nothing more, as
  // the question can be answered without sound.
  if (!player.InputOpen(sound) || !player.OutputOpen("") || !player.Play())
    rtl::Log("word sound " + sound + " cannot be played");
}

// Draws the four choices and, as a side effect, records the rectangles that the mouse handlers
// test and moves the two result images. Clicks are therefore judged by what was last painted.
void TWordDrill::PaintBox_WordPaint() {
  if (WordQuestion.RecordIndex < 0) return;
  TPaintBoxPane pane(*PaintBox_Word);
  TPageCanvas& canvas = pane.Canvas();
  canvas.Font = TPageFont{"SimSun", 16, 0, static_cast<TPageColor>(kChoiceGrey), 134};
  canvas.BrushClear = true;
  vcl::TCanvas& marks = PaintBox_Word->Canvas();
  marks.Font.Name = "SimSun";
  marks.Font.SetSize(12);
  int32_t y = 10;
  // The result images are children of the panel, not of the paint box, so the box's position has
  // to be added to their place.
  const QPoint offset = PaintBox_Word->pos();
  for (int i = 1; i <= 4; ++i) {
    QRect& r = WordChoiceRects[static_cast<size_t>(i - 1)];
    const int top = y;
    marks.StretchDraw(vcl::Rect(0, top + 2, 14, top + 16), i == WordPickedChoice ? Image_WordTrue : Image_WordFalse);
    // Only the positions are set here; PaintBox_WordMouseDown decides which image is visible. When
    // the picked choice is the right one both get the same place, and the cross is hidden.
    if (i == WordPickedChoice) Image_Wrong_Word->move(offset.x() - 20, offset.y() + top);
    if (i == WordQuestion.RightChoice) Image_Right_Word->move(offset.x() - 20, offset.y() + top);
    const std::string& text = WordQuestion.Choices[static_cast<size_t>(i - 1)];
    // A word book of fewer than four words leaves a choice empty: nothing to pick there.
    r = text.empty() ? QRect() : QRect(QPoint(0, top), QPoint(marks.TextWidth(text) + 20, top + 20));
    // The text starts at 20, leaving 6 pixels after the 14 pixel marker.
    int32_t x = 20;
    DrawWrappedText(x, y, canvas, true, 8, text, pane);
    y += 10;
  }
}

void TWordDrill::PaintBox_WordMouseMove(int X, int Y) {
  // An empty choice has a null rectangle, which contains no point, so no hand cursor appears over
  // it.
  const bool over = std::any_of(WordChoiceRects.begin(), WordChoiceRects.end(),
                                [&](const QRect& r) { return r.contains(X, Y); });
  PaintBox_Word->setCursor(over && PaintBox_Word->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TWordDrill::PaintBox_WordMouseDown(int X, int Y) {
  page_.HideSidePanels();
  // The box is disabled after an answer, so each question is counted once at most;
  // VekButton_WordNextClick enables it again.
  if (WordQuestion.RecordIndex < 0 || !PaintBox_Word->isEnabled()) return;
  int chosen = 0;
  for (int i = 1; i <= 4; ++i)
    if (WordChoiceRects[static_cast<size_t>(i - 1)].contains(X, Y)) chosen = i;
  if (chosen == 0) return;
  WordPickedChoice = static_cast<uint8_t>(chosen);
  // If choices 2 and 4 read the same, 2 is right and 4 is picked, RightChoice becomes 4: the
  // answer counts as right and the tick is drawn beside the picked line.
  const uint8_t right = WordQuestion.RightChoice;
  // Two choices of the same text are the same answer.
  if (right >= 1 && right <= 4 &&
      WordQuestion.Choices[static_cast<size_t>(chosen - 1)] == WordQuestion.Choices[right - 1u])
    WordQuestion.RightChoice = static_cast<uint8_t>(chosen);
  const bool isRight = WordQuestion.RightChoice == chosen;
  // The helps that matter here are the phonetic line and the spelling: with both switched on the
  // counter moves by 5, with one by 7, with none by 10.
  CountWordAnswer(true, isRight, WordStep(WordShowPhonetic, WordShowSpell));
  UpdateOpButtons11();
  // The tick always marks the right choice, and the cross joins it only after a wrong pick. The
  // repaint requested below puts both beside their lines.
  Image_Wrong_Word->setVisible(!isRight);
  Image_Right_Word->show();
  PaintBox_Word->setEnabled(false);
  PaintBox_Word->update();
  Timer6.SetEnabled(true);
}

void TWordDrill::Edit_FillWordKeyDown(int Key) {
  // The field turns read-only with the first Enter, so pressing it again during the delay does not
  // count the word twice.
  if ((Key != Qt::Key_Return && Key != Qt::Key_Enter) || Edit_FillWord->isReadOnly()) return;
  if (WordQuestion.RecordIndex < 0) return;
  Edit_FillWord->setReadOnly(true);
  const uint8_t right = WordQuestion.RightChoice;
  // Right until shown otherwise. A wrong spelling replaces it below with the next choice round: 2
  // becomes 3, and 4 becomes 1.
  WordPickedChoice = right;
  // The typed text is turned into GBK, the encoding of the stored word, so that the two can be
  // compared.
  const std::string typed = rtl::Utf8ToGbk(Edit_FillWord->text().toStdString());
  // Case does not matter, so Apple matches apple, but nothing is trimmed and an extra space makes
  // the answer wrong.
  const bool isRight = rtl::UpperCase(WordQuestion.Word) == rtl::UpperCase(typed);
  if (!isRight) {
    // Set before UpdateOpButtons11 runs, which keeps this label visible only while its text equals
    // the current word.
    Label_TrueAnswer->setText(Q(WordQuestion.Word));
    Label_TrueAnswer->move(Edit_FillWord->x(), Edit_FillWord->y() + Edit_FillWord->height() + 10);
    Label_TrueAnswer->show();
    Edit_FillWord->setStyleSheet(QStringLiteral("color: red"));
    // Any other choice than the right one marks the answer wrong; the next one round
    // stays among the four.
    WordPickedChoice = static_cast<uint8_t>(right % 4 + 1);
  }
  CountWordAnswer(false, isRight, WordStep(WordShowPhonetic, WordShowExplain));
  UpdateOpButtons11();
  // When spelling, both marks share the place after the field, and exactly one of them is shown.
  for (vcl::TImage* image : {Image_Wrong_Word, Image_Right_Word})
    image->move(Edit_FillWord->x() + Edit_FillWord->width() + 8, Edit_FillWord->y());
  Image_Wrong_Word->setVisible(!isRight);
  Image_Right_Word->setVisible(isRight);
  Timer6.SetEnabled(true);
}

void TWordDrill::CountWordAnswer(bool meaning, bool right, int step) {
  auto& records = WordState().WordRecords;
  const size_t at = static_cast<size_t>(WordQuestion.RecordIndex);
  // A negative index becomes a huge number in the cast and is caught here too; such an answer is
  // neither counted nor logged.
  if (at >= records.size()) return;
  int8_t& counter = meaning ? records[at].Counter2 : records[at].Counter1;
  // Copied before the update because counter refers to the record itself, and the crossing test
  // needs the old value.
  const int before = counter;
  // The range 0 to 100 always fits the int8_t: 97 + 5 stops at 100, and 3 - 10 stops at 0.
  const int after = std::clamp(before + (right ? step : -step), 0, 100);
  counter = static_cast<int8_t>(after);
  TWordDrillList& list = WordState().WordDrillList;
  // The list's totals are adjusted by the one word that changed instead of being counted again.
  // From 0, a word answered right without helps reaches 10 after one answer and 30 after three;
  // with both helps on it takes two and six.
  CountCrossing(before, after, 10, meaning ? list.Counter2From10 : list.Counter1From10);
  CountCrossing(before, after, 30, meaning ? list.Counter2From30 : list.Counter1From30);
  const size_t kind = meaning ? kMeaning : kSpelling;
  ++WordAnswers[kind];
  if (right) ++WordRightAnswers[kind];
  // Kept at once: a drill cut short by a crash or a power cut loses no answer.
  SaveWordRecords();
  // Wrong answers are logged as well, with 0.
  page_.LogStudyAction(right ? 1 : 0);
}

void TWordDrill::UpdateOpButtons11Counters() {
  // The figures follow the current quiz kind, so switching between spelling and meaning switches
  // to that kind's own counters and score.
  const size_t kind = WordQuizKind == kMeaning ? kMeaning : kSpelling;
  const TWordDrillList& list = WordState().WordDrillList;
  const int32_t from10 = kind == kMeaning ? list.Counter2From10 : list.Counter1From10;
  const int32_t from30 = kind == kMeaning ? list.Counter2From30 : list.Counter1From30;
  const int32_t answers = WordAnswers[kind], right = WordRightAnswers[kind];
  auto line = [](QLabel* l, const char* caption, const std::string& value) {
    l->setText(QString::fromUtf8(caption) + QString::fromStdString(value));
  };
  line(Label_WordCountHint, "单词: ", std::to_string(list.Items.size()));
  line(Label_DoneWordHint, "已练: ", std::to_string(from10));
  line(Label_CompressWordHint, "已掌握: ", std::to_string(from30));
  line(Label_CurWordsHint, "本次: ", std::to_string(answers));
  // Whole percent, rounded down: 2 right of 3 gives 66. Before the first answer it shows 0, which
  // also avoids dividing by zero.
  line(Label_CurRateHint, "正确率: ", std::to_string(answers > 0 ? right * 100 / answers : 0) + "%");
  // What is asked is never shown: the word while it is spelt, the meaning while it is chosen.
  Label_Spell->setVisible(WordQuizKind == kMeaning && WordShowSpell);
  Label_Phonetic->setVisible(WordShowPhonetic);
  Label_Explain->setVisible(WordQuizKind == kSpelling && WordShowExplain);
  // Comparing with the current word keeps the correct spelling on view when a help is toggled
  // after a wrong answer, but does not let an older word's spelling reappear.
  Label_TrueAnswer->setVisible(WordQuizKind == kSpelling && !Label_TrueAnswer->text().isEmpty() &&
                               Label_TrueAnswer->text() == Q(WordQuestion.Word));
  VekButton_ShowSpell->SetActiveLight(WordShowSpell);
  VekButton_ShowPhonetic->SetActiveLight(WordShowPhonetic);
  VekButton_ShowExplain->SetActiveLight(WordShowExplain);
  VekButton_Explain->SetActiveLight(WordQuizKind == kMeaning);
  VekButton_Spell->SetActiveLight(WordQuizKind == kSpelling);
}

void TWordDrill::VekButton_SpellClick() {
  // Set before the next word is asked, because the kind decides which counter the choice of the
  // word looks at.
  WordQuizKind = kSpelling;
  VekButton_WordNextClick();
}

void TWordDrill::VekButton_ExplainClick() {
  WordQuizKind = kMeaning;
  VekButton_WordNextClick();
}

void TWordDrill::VekImageButton_ShowPhoneticClick() {
  // The current question stays. The switch is read when the answer is given, so hiding one of two
  // shown helps raises the step from 5 to 7.
  WordShowPhonetic = !WordShowPhonetic;
  UpdateOpButtons11();
}

void TWordDrill::VekImageButton_ShowExplainClick() {
  // Has a visible effect on the meaning line only while spelling; when the meaning is asked that
  // line stays hidden whatever the switch says.
  WordShowExplain = !WordShowExplain;
  UpdateOpButtons11();
}

void TWordDrill::VekImageButton_ShowSpellClick() {
  // The counterpart for the word line, which appears only while a meaning is chosen.
  WordShowSpell = !WordShowSpell;
  UpdateOpButtons11();
}

// ---- the option selectors ----

void TWordDrill::VekPaintBox_Word_RangeSelectPaint(int tag) {
  vcl::TPaintBox* box = VekPaintBox_Word_Select[static_cast<size_t>(tag - 1)];
  const TDrillSelector& sel = DrillSelectors[static_cast<size_t>(tag - 1)];
  if (sel.Hover > 0) page_.LayoutStudyPanes();
  const int count = static_cast<int>(sel.Options.size());
  const int height = box->height();
  vcl::TCanvas& c = box->Canvas();
  const int w = box->width();
  c.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  c.FillRect(vcl::Rect(0, 0, w, height));
  c.Font.Name = "SimSun";
  c.Font.SetSize(10);
  c.Font.Color = kChoiceGrey;
  c.Brush.Style = vcl::bsClear;
  c.TextOut(8, 7, sel.Options[static_cast<size_t>(sel.Selected - 1)]);
  // Chosen here but drawn last, so the frame lies over the filled rows.
  const vcl::TColor frame = sel.Hover > 0 ? kSelectorOrange : kChoiceGrey;
  c.Pen.Color = kChoiceGrey;
  c.Pen.Width = 2;
  c.MoveTo(w - 16, 12);
  c.LineTo(w - 11, 17);
  c.LineTo(w - 6, 12);
  c.Pen.Width = 1;
  c.MoveTo(0, kSelectorRow);
  c.LineTo(w, kSelectorRow);
  if (sel.Hover > 0) {
    for (int i = 1; i <= count; ++i) {
      const int top = kSelectorRow * i;
      // Hover counts the title as 1, so Hover 3 means option 2.
      const bool hovered = sel.Hover > 1 && sel.Hover - 1 == i;
      if (hovered) {
        c.Brush = vcl::TBrush{kSelectorOrange, vcl::bsSolid};
        c.FillRect(vcl::Rect(0, top, w, top + kSelectorRow));
        // Back to a clear brush, so that the text gets no background and the closing Rectangle
        // draws only its outline instead of covering everything.
        c.Brush.Style = vcl::bsClear;
      }
      c.Font.Color = hovered ? vcl::clWhite : i == sel.Selected ? kSelectorOrange : kChoiceGrey;
      c.TextOut(8, top + 7, sel.Options[static_cast<size_t>(i - 1)]);
    }
  }
  c.Pen.Color = frame;
  c.Rectangle(vcl::Rect(0, 0, w, height));
}

// A selector opens its options below it while the pointer is on it, over what lies
// there; the box is the panel's size, so nothing of it reaches where it does not show.
void TWordDrill::SizeDrillSelector(int tag) {
  vcl::TPaintBox* box = VekPaintBox_Word_Select[static_cast<size_t>(tag - 1)];
  const TDrillSelector& sel = DrillSelectors[static_cast<size_t>(tag - 1)];
  // The range selector has two options, so it opens to 3 rows, 84 pixels, and closes to 28.
  const int rows = sel.Hover > 0 ? static_cast<int>(sel.Options.size()) + 1 : 1;
  QWidget* panel = box->parentWidget();
  panel->resize(panel->width(), rows * kSelectorRow);
  box->resize(panel->width(), rows * kSelectorRow);
  // Raised while open, since the options hang over the controls below it.
  if (sel.Hover > 0) panel->raise();
  box->update();
}

void TWordDrill::VekPaintBox_Word_RangeSelectMouseEnter(int tag) {
  DrillSelectors[static_cast<size_t>(tag - 1)].Hover = 1;
  SizeDrillSelector(tag);
}

void TWordDrill::VekPaintBox_Word_RangeSelectMouseMove(int tag, int Y) {
  TDrillSelector& sel = DrillSelectors[static_cast<size_t>(tag - 1)];
  // A click closes the selector with the pointer still on it; moving on does not open it again
  // until the pointer has left and come back.
  if (sel.Hover == 0) return;
  // One more than the row used for clicks: y = 30 gives 30 / 28 + 1 = 2, the first option.
  const int row = Y / kSelectorRow + 1;
  if (row != sel.Hover) {
    sel.Hover = row;
    VekPaintBox_Word_Select[static_cast<size_t>(tag - 1)]->update();
  }
}

void TWordDrill::VekPaintBox_Word_RangeSelectMouseLeave(int tag) {
  DrillSelectors[static_cast<size_t>(tag - 1)].Hover = 0;
  SizeDrillSelector(tag);
}

void TWordDrill::VekPaintBox_Word_RangeSelectMouseDown(int tag, int Y) {
  // This resets Hover to 0, so the resize that follows closes the list whichever row was clicked.
  DrillSelectorClick(tag, Y);
  SizeDrillSelector(tag);
}

}  // namespace vizu
