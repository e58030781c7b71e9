#pragma once
// The guide panel that slides up at the bottom right of the window and explains the
// current step (the study state's HintKind), with a pointer at the maker's control a
// maker step is about.
//
// Owns: the panel and the pointer with their controls, the slide, the 20-second
// timer that hides them, and what they paint.
// Needs: the window they lie on (its size, and its picture that shows at the panel's
// corners), the maker whose controls the pointer finds, and whether the maker's page
// is the one in front; the learner's "show hints" setting, which the panel's box
// clears.
#include <functional>
#include <string>

#include "rtl/Timer.h"
#include "vcl/Graphics.h"

class QCheckBox;
class QString;
class QWidget;

namespace vcl {
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

class TFrame_MivoMaker;
class TVekButton;

// The hint panel's text for a step; empty for the steps that have none.
std::string HintText(int step);

class THintPanel {
 public:
  static constexpr int kHintWidth = 257, kHintHeight = 105;

  // Made on the window, in the window's order of its children.
  THintPanel(QWidget& window, std::function<bool()> makerShown);
  THintPanel(const THintPanel&) = delete;
  THintPanel& operator=(const THintPanel&) = delete;

  QWidget* Panel_Hint = nullptr;  // 257 x 105
  vcl::TPaintBox* PaintBox_Hint = nullptr;
  vcl::TPaintBox* PaintBox_Hint_Text = nullptr;
  QCheckBox* CheckBox_Hint = nullptr;
  TVekButton* VekButton_Hint_Cancel = nullptr;
  QWidget* Panel_HintIcon = nullptr;
  vcl::TImage* Image_HintIcon = nullptr;  // holds the pointer's picture; never shown itself
  vcl::TPaintBox* PaintBox_HintIcon = nullptr;
  rtl::TTimer Timer10;         // 20000 ms: hides the hint panel
  rtl::TTimer TimerHintSlide;  // 20 ms: slides the hint panel in, 3 px a tick
  // The maker whose controls the maker's steps point at; none until the window made it.
  const TFrame_MivoMaker* Maker = nullptr;

  // The "do not show again" box's caption in the learner's language.
  void SetBoxCaption(const QString& text);
  void DisplayHint();
  void Timer10Timer();
  void TimerHintSlideTimer();
  void PaintBox_HintPaint();
  void PaintBox_HintIconPaint();
  void PaintBox_Hint_TextPaint();
  void VekButton_Hint_CancelClick();

 private:
  void PlaceHintIcon();
  // The maker control a maker step is about; nullptr for the other steps.
  QWidget* MakerHintTarget(int step) const;
  // Where the hint panel comes to rest: the window's bottom right, above the maker's
  // audio tools while they show.
  int HintRestTop() const;

  QWidget& window_;
  std::function<bool()> makerShown_;
  vcl::TBitmap hintBackground_, hintIconBackground_;
  int hintRestTop_ = 0;  // the rest the hint's background was taken for
};

}  // namespace vizu
