#pragma once
// The per-sentence exercise dialog (library vizu_book_ui): four check boxes for the
// exercise kinds and the sentence's words, where a click marks or unmarks a word
// for dictation.
#include <QDialog>
#include <string>
#include <vector>

#include "book/SentenceExercise.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace vizu {

class TForm_Sent_EX : public QDialog {
 public:
  explicit TForm_Sent_EX(QWidget* parent = nullptr);

  QGroupBox* GroupBox1;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QCheckBox* CheckBox4;
  // The check box of exercise kind 1..4.
  QCheckBox* KindBox(int kind) const;
  QLabel* Label1;
  QWidget* PaintBox1;
  QWidget* Panel1;
  QPushButton* Button1;
  QPushButton* Button2;

  std::string SentenceText;    // GBK
  TSentenceExercise Working;   // what the dialog edits
  TSentenceExercise Result;    // what it hands back

  void Button1Click();
  void Button2Click();
  void CheckBoxClick(int kind);
  void PaintBox1Paint();
  void PaintBox1MouseDown(int x, int y);
  // Where each word stands in the paint box, for painting and clicking alike.
  std::vector<TWordPlace> WordPlaces() const;
};

// Shows the dialog modally for one sentence: the edited record after "确定", the
// record as it came after "取消" or closing.
void EditSentenceExercise(const std::string& sentenceText, const TSentenceExercise& record,
                          TSentenceExercise& result);

// "练习定制" on the lesson text: the sentence whose English text holds (x, y) (layer
// coordinates) has its exercise settings edited in the dialog, the lesson's table
// (first made one default record a sentence when its count is not the sentence
// count) is saved beside the book file and the kinds summarised again.
enum class TExerciseEditResult { NoSentence, Saved, NotSaved };
TExerciseEditResult EditSentenceExerciseAt(int32_t x, int32_t y);

}  // namespace vizu
