#pragma once
// Entering and leaving a lesson, and what every study panel shares: the mode tabs
// beside the study page and the exit back to the lesson's list.
//
// Owns: the mode tabs (the caption tabs of the two columns, the picture tabs and the
// two group tabs with their off faces), the return button, the hidden Button3 whose Tag
// says which tab set is shown.
// Needs: the window's right column and its two pop-ups, on which the tabs lie, and the
// work area and the window for the return button and Button3.
#include <array>
#include <vector>

class QWidget;

namespace vizu {

class TVekButton;
class TVekImageButton;

class TLessonPanels {
 public:
  // Where the tabs are made: the two pop-ups of the right column hold the caption tabs
  // and the picture tabs; the bars are raised over a mode's panel when it is shown.
  struct TPlaces {
    QWidget* Popup1 = nullptr;
    QWidget* Popup2 = nullptr;
    QWidget* WorkArea = nullptr;
    QWidget* Window = nullptr;
    int ReturnLeft = 0, ReturnTop = 0;  // the return button's place in the work area
    std::array<QWidget*, 4> Bars{};  // the right column, the operation bar, the two pop-ups
  };
  explicit TLessonPanels(const TPlaces& places);
  TLessonPanels(const TLessonPanels&) = delete;
  TLessonPanels& operator=(const TLessonPanels&) = delete;

  // ---- mode tabs ----
  TVekButton* VekButton_1_T = nullptr;
  TVekButton* VekButton_2_T = nullptr;
  TVekButton* VekButton_3_T = nullptr;
  TVekButton* VekButton_4_T = nullptr;
  TVekButton* VekButton_5_T = nullptr;
  TVekButton* VekButton_6_T = nullptr;
  TVekButton* VekButton_7_T = nullptr;
  TVekButton* VekButton_8_T = nullptr;
  TVekButton* VekButton_9_T = nullptr;
  TVekButton* VekButton_10_T = nullptr;
  TVekButton* VekButton_11_T = nullptr;
  TVekButton* VekButton_12_T = nullptr;
  TVekButton* VekButton_1A_T = nullptr;
  TVekButton* VekButton_2A_T = nullptr;
  TVekButton* VekButton_7A_T = nullptr;
  TVekButton* VekButton_8A_T = nullptr;
  TVekButton* VekButton_9A_T = nullptr;
  TVekButton* VekButton_10A_T = nullptr;
  // The picture tabs 1..11 and the two group tabs with their off faces.
  std::array<TVekImageButton*, 12> VekImageButton_T{};  // [k] = VekImageButton_<k>_T, k in 1..11
  TVekImageButton* VekImageButton_T_1 = nullptr;
  TVekImageButton* VekImageButton_T_2 = nullptr;
  TVekImageButton* VekImageButton_T_1_ = nullptr;
  TVekImageButton* VekImageButton_T_2_ = nullptr;
  TVekButton* VekButton_Return = nullptr;
  TVekButton* Button3 = nullptr;  // hidden; its Tag says which tab set is shown

  // Every caption tab, mode 1 to 12 and then the second column's.
  std::vector<TVekButton*> CaptionTabs() const;
  // The tabs lit for the mode shown, and the page's bars over its panel.
  void UpdateModeTabs();
  // Word-list tabs: shown when the book has words and the lesson is no test of kind 2 up.
  void ShowWordTabs();
  // Every mode tab lit again, as when no pointer rests on one.
  void LightAllModeTabs();
  // Before a mode is entered: every tab lit and usable, the group tabs in their own faces.
  void ResetModeTabs();

 private:
  std::array<QWidget*, 4> bars_;
};

}  // namespace vizu
