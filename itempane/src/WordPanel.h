#pragma once
// The item pane's word drill: a word list downloaded in place of an item is drilled
// by spelling (the learner types the heard word and confirms with Enter) or by
// meaning (the learner picks the meaning among four). Each answer moves the word's
// score and the panel's tallies; two seconds later the next word comes by itself.
// The word records are the pane's own, in memory (the learner's file stays as it is).
#include <QObject>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ItemAnswerRules.h"
#include "book/WordRecords.h"
#include "rtl/Timer.h"

class QLabel;
class QLineEdit;
class QWidget;

namespace vcl {
class TPaintBox;
}
namespace vizu {
class TVekButton;
}

namespace itempane {

// Loads a downloaded word list into the pane's word records and selects its words
// by the command's content id: 0 the learner's selected words, 1 all of the list,
// above 1 the words of that word book. The item becomes a word item (type 9) when
// the file is there.
bool ImportItemWordBook(const std::string& fileName, int32_t contentId, int32_t& itemType);

class TItemWordPanel final : public QObject {
 public:
  explicit TItemWordPanel(QWidget* parent);
  ~TItemWordPanel() override;

  uint8_t WordDrillKind = 0;  // 0 spelling, 1 meaning
  bool ShowPhonetic = false, ShowSpell = false, ShowExplain = false;
  int32_t CurWordIndex = -1;
  vizu::TWordQuestion CurWordQuestion{};
  uint8_t AnswerMark = 0;  // 0 not answered, else the option picked
  TWordTally Typed, Choice;  // the spelling and the meaning kinds
  int32_t WordTotal = 0;
  std::array<std::array<int, 4>, 4> ChoiceRects{};  // left, top, right, bottom
  rtl::TTimer Timer6;

  // Runs a handler of the panel's widgets as an entry into the pane (its owners
  // installed); unset, the handler runs as it is.
  std::function<void(const std::function<void()>&)> EnterPane;
  // Each answer for the usage log: 1 right, 0 wrong.
  std::function<void(int32_t score)> OnAnswerLogged;

  // The list has been loaded: the panel comes up with its first word.
  void WordListLoaded();
  void RefreshWordPanel();
  void PaintBox_WordPaint();
  void PaintBox_WordMouseMove(int x, int y);
  void PaintBox_WordMouseDown(int x, int y);
  void VekButton_WordNextClick();
  void Timer6Timer();
  void VekButton_SpellClick();
  void VekButton_ExplainClick();
  void VekButton_ShowPhoneticClick();
  void VekButton_ShowSpellClick();
  void VekButton_ShowExplainClick();
  void VekButton_Play_WordClick();
  // Enter confirms the typed word; other keys are typed as usual.
  void Edit_FillWordKeyPress(char key);

  QWidget* Panel_Word() const;
  vcl::TPaintBox* PaintBox_Word() const;
  QLineEdit* Edit_FillWord() const;
  QLabel* Label(const char* name) const;
  vizu::TVekButton* Button(const char* name) const;

 private:
  struct TWidgets;
  void In(const std::function<void()>& fn) const {
    if (EnterPane) EnterPane(fn);
    else fn();
  }
  void LayOut();
  void ShowQuestion();
  void ShowVerdict(bool right);
  std::unique_ptr<TWidgets> w_;
};

}  // namespace itempane
