/*
 * Lets the user switch four exercise kinds on or off for one sentence and mark words in it. The
 * dialog changes Working and copies it to Result only on Button1, so closing it in another way
 * hands back the record it was given. EditSentenceExerciseAt finds the sentence under a point,
 * runs the dialog on that sentence's record in the lesson's table, then saves and summarises the
 * table. Painting and clicks both take their word places from WordPlaces, so a click meets the
 * word that is drawn there.
 */
#include "book/SentExForm.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PageView.h"
#include "book/StudyRecord.h"
#include "book/TextLayout.h"
#include "rtl/Gbk.h"
#include "study/StudyState.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

QString Ui(const char* utf8) { return vcl::ToQString(rtl::Gbk(utf8)); }

// The paint box: its paint and mouse-down events go to the form's handlers.
class TPaintBox : public QWidget {
 public:
  explicit TPaintBox(TForm_Sent_EX* form) : QWidget(form), form_(form) {}

 protected:
  void paintEvent(QPaintEvent*) override { form_->PaintBox1Paint(); }
  void mousePressEvent(QMouseEvent* e) override {
    form_->PaintBox1MouseDown(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()));
  }

 private:
  TForm_Sent_EX* form_;
};

}  // namespace

TForm_Sent_EX::TForm_Sent_EX(QWidget* parent) : QDialog(parent) {
  resize(293, 361);
  auto* layout = new QVBoxLayout(this);
  GroupBox1 = new QGroupBox(Ui("练习选择"), this);
  auto* boxes = new QHBoxLayout(GroupBox1);
  CheckBox1 = new QCheckBox(Ui("句子跟读"), GroupBox1);
  CheckBox2 = new QCheckBox(Ui("听辨句子"), GroupBox1);
  CheckBox3 = new QCheckBox(Ui("听写填空"), GroupBox1);
  CheckBox4 = new QCheckBox(Ui("拼句游戏"), GroupBox1);
  for (int kind = 1; kind <= 4; ++kind) {
    boxes->addWidget(KindBox(kind));
    // clicked comes from the user's action and not from setChecked, so setting the boxes from a
    // record does not call back into CheckBoxClick.
    connect(KindBox(kind), &QCheckBox::clicked, this, [this, kind] { CheckBoxClick(kind); });
  }
  layout->addWidget(GroupBox1);
  Label1 = new QLabel(Ui("请在下面点选听写填空所听写的单词"), this);
  layout->addWidget(Label1);
  PaintBox1 = new TPaintBox(this);
  layout->addWidget(PaintBox1, 1);
  Panel1 = new QWidget(this);
  auto* buttons = new QHBoxLayout(Panel1);
  Button1 = new QPushButton(Ui("确定"), Panel1);
  Button2 = new QPushButton(Ui("取消"), Panel1);
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  layout->addWidget(Panel1);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  if (QScreen* screen = this->screen()) move(screen->geometry().center() - rect().center());
  // The extras' defaults are prepared once, when the book library starts: a dialog
  // opened per edit must not reset the open lesson's section 0 and default exercise.
}

void TForm_Sent_EX::Button1Click() {
  Result = Working;
  close();
}

void TForm_Sent_EX::Button2Click() { close(); }

// kind must be 1 to 4; it is not checked here.
QCheckBox* TForm_Sent_EX::KindBox(int kind) const {
  QCheckBox* const boxes[] = {CheckBox1, CheckBox2, CheckBox3, CheckBox4};
  return boxes[kind - 1];
}

void TForm_Sent_EX::CheckBoxClick(int kind) { Working.SetKindOn(kind, KindBox(kind)->isChecked() ? 1 : 0); }

// Laid out anew at each call for the box's present width and font, so the places follow a resize.
std::vector<TWordPlace> TForm_Sent_EX::WordPlaces() const {
  QFontMetrics fm(PaintBox1->font());
  return LayoutExerciseWords(SentenceText, PaintBox1->width(), [&fm](const std::string& word) {
    QString text = vcl::ToQString(word);
    return TTextSize{fm.horizontalAdvance(text), fm.height()};
  });
}

void TForm_Sent_EX::PaintBox1Paint() {
  for (int kind = 1; kind <= 4; ++kind) KindBox(kind)->setChecked(Working.KindOn(kind) != 0);
  QPainter p(PaintBox1);
  QFontMetrics fm(PaintBox1->font());
  std::vector<TWordPlace> places = WordPlaces();
  for (size_t k = 0; k < places.size(); ++k) {
    // Words are numbered from 1 in the record, while places counts from 0.
    p.setPen(IsWordMarked(static_cast<int>(k) + 1, Working) ? Qt::red : Qt::black);
    p.drawText(places[k].X, places[k].Y + fm.ascent(), vcl::ToQString(places[k].Word));
  }
}

void TForm_Sent_EX::PaintBox1MouseDown(int x, int y) {
  // Only Working changes; the queued repaint then shows the new mark.
  ToggleWordAt(WordPlaces(), x, y, Working);
  PaintBox1->update();
}

void EditSentenceExercise(const std::string& sentenceText, const TSentenceExercise& record,
                          TSentenceExercise& result) {
  TForm_Sent_EX form;
  form.SentenceText = sentenceText;
  form.Working = record;
  // The preset answer, which stays when the dialog is closed without Button1.
  form.Result = record;
  for (int kind = 1; kind <= 4; ++kind) form.KindBox(kind)->setChecked(record.KindOn(kind) != 0);
  form.exec();
  result = form.Result;
}

TExerciseEditResult EditSentenceExerciseAt(int32_t x, int32_t y) {
  if (!LessonIsOpen()) return TExerciseEditResult::NoSentence;
  int32_t key = 0;
  // The right and bottom edges are outside: Left 10 and Right 50 take x from 10 to 49. The loop
  // runs to the end, so of overlapping items the last one counts.
  for (int32_t n = 1; n <= LayerItemCount(1); ++n)
    if (const TTextItem* it = TextItem(1, n);
        it && x >= it->Left && x < it->Right && y >= it->Top && y < it->Bottom && !it->Text.empty())
      key = it->Start;
  if (key <= 0) return TExerciseEditResult::NoSentence;
  // Sentences past the table's fixed number of slots get no exercise record.
  const int32_t count = std::min<int32_t>(
      LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount, kSentenceEntrySlots);
  auto& table = LessonState().SentenceExercises();
  // A table made for another number of sentences is started over: all its records go back to the
  // default and earlier marks are lost. This happens before the dialog opens, so a cancel does not
  // undo it.
  if (table.Header.Count != count) {
    table.Header.Count = count;
    table.Header.Size = count * kSentenceExerciseSize;
    for (auto& r : table.Records) r = LessonState().DefaultSentenceExercise;
  }
  int32_t k = 0;
  // The item's Start is the link to its sentence; the first sentence with the same Start gives the
  // record number, counted from 1.
  for (int32_t n = 1; n <= count && !k; ++n)
    if (const TSentenceRecord* s = LessonSentence(n); s && s->Start == key) k = n;
  if (k < 1) return TExerciseEditResult::NoSentence;
  std::string text;
  GetSentenceItemsText(StudyRecordState().SentenceEntries[static_cast<size_t>(k - 1)].FirstItem1, 1, text);
  const TSentenceExercise copy = table.Records[static_cast<size_t>(k - 1)];
  EditSentenceExercise(text, copy, table.Records[static_cast<size_t>(k - 1)]);
  // Runs after a cancel too, which also stores a table that was just started over. The summary
  // follows even a failed save, since it is the table in memory that changed.
  const bool saved = SaveSentenceExercises();
  SummarizeSentenceExercises();
  return saved ? TExerciseEditResult::Saved : TExerciseEditResult::NotSaved;
}

}  // namespace vizu
