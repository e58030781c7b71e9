#pragma once
// The word drill (mode 11): the learner hears a word of the open book's word book and
// picks its meaning out of four or types its spelling; each answer moves the word's
// counter of that kind in the learner's word records, and the next word comes after
// the chosen delay.
//
// Owns: the controls on the word drill's panel, its option selectors (range, order,
// delay), Timer6 and the drill's counts.
// Needs: the panel (Panel_Word) and the mode's two tabs, which are the window's; the
// study page through IStudyPage; the word records and the player through their owners.
#include <QRect>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "book/WordRecords.h"
#include "rtl/Timer.h"
#include "vcl/Graphics.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace vcl {
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

class IStudyPage;
class TVekButton;
class TVekImageButton;

class TWordDrill {
 public:
  // Fills Panel_Word; the tabs enter the mode.
  TWordDrill(IStudyPage& page, QWidget& Panel_Word, TVekButton& VekButton_11_T, TVekImageButton& VekImageButton_11_T);
  TWordDrill(const TWordDrill&) = delete;
  TWordDrill& operator=(const TWordDrill&) = delete;

  QLabel* Label_SelectionHint = nullptr;
  QLabel* Label_TrueAnswer = nullptr;
  QLineEdit* Edit_FillWord = nullptr;
  vcl::TPaintBox* PaintBox_Word = nullptr;
  // The design's option boxes; hidden, the painted selectors stand in their places.
  QComboBox* ComboBox_QueeType = nullptr;
  QComboBox* ComboBox_Range = nullptr;
  QComboBox* ComboBox_Timer = nullptr;
  QLabel* Label_CompressWordHint = nullptr;
  QLabel* Label_CurRateHint = nullptr;
  QLabel* Label_CurWordsHint = nullptr;
  QLabel* Label_DoneWordHint = nullptr;
  QLabel* Label_QueeTypeHint = nullptr;
  QLabel* Label_RangeHint = nullptr;
  QLabel* Label_TimerHint = nullptr;
  QLabel* Label_WordCountHint = nullptr;
  QLabel* Label_Phonetic = nullptr;
  QLabel* Label_Explain = nullptr;
  QLabel* Label_Spell = nullptr;
  vcl::TImage* Image_Wrong_Word = nullptr;
  vcl::TImage* Image_Right_Word = nullptr;
  vcl::TPicture Image_WordTrue, Image_WordFalse;  // the choices' markers: picked, not picked
  TVekButton* VekButton_WordNext = nullptr;
  TVekButton* VekButton_Play_Word = nullptr;
  TVekButton* VekButton_Spell = nullptr;
  TVekButton* VekButton_Explain = nullptr;
  TVekButton* VekButton_ShowPhonetic = nullptr;
  TVekButton* VekButton_ShowExplain = nullptr;
  TVekButton* VekButton_ShowSpell = nullptr;
  // The three option selectors (range, order, delay); each box's Tag is 0 closed, 1
  // open, above 1 the hovered row + 1; its panel's Tag is the selector's number.
  std::array<vcl::TPaintBox*, 3> VekPaintBox_Word_Select{};
  rtl::TTimer Timer6;  // the delay before the next word

  // The quiz: kind 0 type the word, 1 choose the meaning; and the helps shown.
  uint8_t WordQuizKind = 0;
  bool WordShowPhonetic = true, WordShowExplain = true, WordShowSpell = true;
  TWordQuestion WordQuestion{};
  uint8_t WordPickedChoice = 0;  // 1..4; 0 none
  // The choices' rectangles on PaintBox_Word, as last painted.
  std::array<QRect, 4> WordChoiceRects{};
  // Answers and right answers of this drill: [0] spelling, [1] meaning.
  std::array<int32_t, 2> WordAnswers{}, WordRightAnswers{};
  // The selectors' options and choices.
  struct TDrillSelector {
    std::vector<std::string> Options;
    int Selected = 1;  // from 1
    int Hover = 0;     // 0 closed, 1 the title row, 2.. an option's row
  };
  std::array<TDrillSelector, 3> DrillSelectors{};
  int32_t WordDrillRange = 0;

  void VekButton_11_TClick();
  void VekButton_WordNextClick();
  void Timer6Timer();
  void PaintBox_WordPaint();
  void PaintBox_WordMouseMove(int X, int Y);
  void PaintBox_WordMouseDown(int X, int Y);
  // Enter checks the typed spelling; other keys are the edit's own.
  void Edit_FillWordKeyDown(int Key);
  void VekButton_Play_WordClick();
  void VekButton_SpellClick();
  void VekButton_ExplainClick();
  void VekImageButton_ShowPhoneticClick();
  void VekImageButton_ShowExplainClick();
  void VekImageButton_ShowSpellClick();
  // The selectors' shared handlers; tag is the selector's number (1..3).
  void VekPaintBox_Word_RangeSelectPaint(int tag);
  void SizeDrillSelector(int tag);
  void VekPaintBox_Word_RangeSelectMouseEnter(int tag);
  void VekPaintBox_Word_RangeSelectMouseMove(int tag, int Y);
  void VekPaintBox_Word_RangeSelectMouseLeave(int tag);
  void VekPaintBox_Word_RangeSelectMouseDown(int tag, int Y);
  // A click on row Y div 28 of selector `tag` (1 range, 2 order, 3 delay).
  void DrillSelectorClick(int tag, int y);
  // Timer6's interval for the delay option: 1, 2, 4 or 8 s, any other 2 s.
  static int DrillDelayInterval(int option);
  // The range's words listed anew, the pane refreshed and the next word asked.
  void WordRangeChanged();
  // The operation bar, the drill's counts and the word's lines, as the options show them.
  void UpdateOpButtons11();
  void UpdateOpButtons11Counters();
  // The page's texts in the learner's language.
  void ShowCaptions();
  // The settings, counts and buttons make a column at the panel's right; the word and
  // its choices take the room left of it.
  void LayoutWordPanel(int width, int height);
  // The answer's hint at the left column's width, wrapped where one line is too long.
  void FitSelectionHint();

 private:
  // A right or wrong answer moves the word's counter of that drill kind.
  void CountWordAnswer(bool meaning, bool right, int step);

  IStudyPage& page_;
  QWidget& Panel_Word_;
  TVekButton& VekButton_11_T_;
};

}  // namespace vizu
