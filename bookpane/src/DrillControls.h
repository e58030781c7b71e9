#pragma once
// The drill panels' controls on the lesson sheet: the mode buttons that open a panel,
// the buttons, hint lines and text boxes of panels 3 (listen and identify), 4
// (dictation) and 6 (role play), and the controls every panel shares (noise bar,
// mouse wheel, hover lights, closing the pop-ups, site buttons, the user-name box,
// the voice-threshold panel). The drill itself (TDrill) keeps the state; these
// controls show it and hand the learner's clicks to it, each as an entry into the
// pane.
#include <array>
#include <memory>
#include <string>

class QWidget;

namespace vizu {
class TPagePane;
class TVekPageScrollbar;
}  // namespace vizu

namespace bookpane {

class TBook;

class TDrillControls {
 public:
  explicit TDrillControls(TBook& book);
  ~TDrillControls();
  TDrillControls(const TDrillControls&) = delete;
  TDrillControls& operator=(const TDrillControls&) = delete;

  // The mode buttons: a panel opens only when the lesson has something to drill in it.
  void Image_1HClick();
  void Image_2HClick();
  void Image_3HClick();
  void Image_4HClick();
  void Image_6HClick();
  // Panels 7 (whole-text reading) and 8 (recitation): both text columns laid out in
  // the panel's box, its bar fitted to the column shown.
  void Image_7HClick();
  void Image_8HClick();
  // The language buttons of panels 7 and 8: at most one column shows; with none the
  // box goes out of sight.
  void ImgEnglish_7Click(int panel, bool chinese);
  void ImgChinese_7Click(int panel);
  // A text bar of panel 1, 3, 6, 7 or 8 moved: the boxes showing a column repaint.
  void VekScrollbar_1Change(int panel);
  // The reading toggles of panels 1, 2, 6, 7 and 8, and panel 1's repeat count.
  void Vek_Reading_ModeClick(int panel);
  void Vek_Reading_RingClick(int panel);
  void PaintBox_Reading_Count_1Paint();
  void PaintBox_Reading_Count_1MouseDown(int x);
  // The common steps of every mode button: leave the open panel, light the others,
  // show panel in front. False (nothing done) when the lesson has nothing for it.
  bool OpenPanel(int panel);

  // The open panel's controls follow the drill.
  void RefreshPanel3();
  void RefreshPanel4();
  void RefreshPanel6();

  // Panel 3's box paints the shown column of the lesson text; panel 7's box paints by
  // the same rule, each only while the text is laid out in it.
  void PbDisplay_3Paint(int panel = 3);
  void PbDisplay_4Paint();
  void PbEnglish_6Paint(int column);
  // Panel 4's edit: a typed character ("\r" for Enter); true when the edit must not
  // take it.
  bool EditFill_4KeyPress(const std::string& key);
  void ImgChooseAct_6Click();
  // Panel 6's English box: a right click on a word brings its dictionary entry up
  // beside the click; any other click closes the pop-ups.
  void PbEnglish_6MouseDown(bool rightButton, int x, int y);
  // Panel 3 draws a new sentence: it lies a random 1 to 7 lines below the top.
  void ScrollToDrillSentence();

  // Common controls.
  void VekScrollbar_NoiseChange(int position);
  // Any of the speed bars moved: the player's speed, and the other bars with it;
  // locked while the study-all sequence runs.
  void VekScrollbar_SpeedChange(int position);
  // Three steps down (or up) on the open panel's scroll bar.
  void FormMouseWheel(bool down);
  // Every mode button lit except the one under the pointer (none: all lit).
  void ImgToolMouseMove(QWidget* under);
  // The same on the book list's screen, for its own buttons.
  void ImgBackG_MainMouseMove(QWidget* under);
  // The site buttons: the product's site or the partner publisher's pages.
  void ImgNet2_MainClick(const std::string& sender);
  // Configuration: where the partner publisher's site buttons lead (the product's
  // lead to its site root).
  std::string PartnerHomeUrl = "http://partner.mivo.example/";
  std::string PartnerBooksUrl = "http://partner.mivo.example/ebook/";
  // What the last site button opened (the shell's open goes to the desktop).
  std::string OpenedUrl;

 private:
  struct TWidgets;
  void Build();
  void ShowPanel(int panel);
  void ArrangeIdentifyText();
  void ArrangeRoleText();
  void SyncLayers();
  void RefreshQuestionPanel(int panel);
  // DrillPopups.cpp
  void BuildBookListLights();
  // DrillCommonBars.cpp
  void BuildSpeedBars();
  void BuildWheel();
  // The bars being moved to the drill's speed: their changes are not the learner's.
  bool movingSpeedBars_ = false;
  // Panel 6's English box as the page view's pane.
  vizu::TPagePane* RoleEnglishPane() const;
  // DrillWholeTextControls.cpp
  void BuildWholeTextControls();
  void BuildReadingToggles();
  void ArrangeWholeText(int panel);
  vizu::TPagePane* WholeTextPane(int panel) const;
  // The page view shows the drilled item (panels 3 and 6) in the highlight.
  void ShowDrilledItem();

  TBook& book_;
  std::unique_ptr<TWidgets> w_;
  // The text bars of panels 7 and 8 as the page view's bar.
  std::array<std::unique_ptr<vizu::TVekPageScrollbar>, 2> wholeTextBars_;
};

}  // namespace bookpane
