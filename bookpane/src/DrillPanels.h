#pragma once
// The drill panels as the learner sees them: panel 1's two text columns and panel 2's
// sentence box painted from the drill's state, panel 1's clicks and progress timer,
// panel 2's progress as the voice goes on, the buttons of both panels, the family of
// refresh routines that set every panel's buttons and labels from the drill's switches
// (the other panels' code asks for them through TDrill::RefreshPanel), the lesson
// text's right-button menu, and the skin of the drill panels' bars. Every handler runs
// as an entry into the pane.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vcl/Graphics.h"

class QLabel;
class QWidget;

namespace vcl {
class TPaintBox;
}
namespace vizu {
class TVekButton;
class TPaintBoxPane;
class TVekPageScrollbar;
}  // namespace vizu

namespace bookpane {

class TBook;
class TDrill;
class TPaneChrome;

class TDrillPanels final : public QObject {
 public:
  TDrillPanels(TBook& book, TPaneChrome& chrome, TDrill& drill);
  ~TDrillPanels() override;

  // The panels' buttons and labels from the drill's switches and Running.
  void RefreshPanel(int panel);
  void RefreshPanel1();
  void RefreshPanel2();
  // Panel 2's hint and score lines as the drill left them, and the lesson's points
  // and average score in the score bars.
  void ShowPanel2Labels();
  // The follow-reading slider moved: follow-reading goes on from its sentence.
  void VekScrollbar_CurFollowSentChange();
  void PlaceFollowSlider(QWidget& bar);
  void RefreshPanel3();
  void RefreshPanel4();
  void RefreshPanel5();
  void RefreshPanel6();
  void RefreshPanel7();
  void RefreshPanel8();
  void RefreshPanel9();
  void RefreshPanel10();
  // A panel's text boxes painted again.
  void RepaintPanel(int panel);

  // Opening panels 1 and 2 from their mode buttons, where no other handler has them.
  void Image_1HClick();
  void Image_2HClick();
  // Panel 1's text laid out in its two boxes with its scroll bar, for the switches.
  void LayOutPanel1Text();

  // Painting.
  void PbEnglish_1Paint();
  void PbChinese_1Paint();
  void PbSentenDisp_2Paint();
  // A mouse button down on panel 1's English (layer 1) or Chinese (layer 2) column.
  void PbEnglish_1MouseDown(int layer, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  // Plays the item the last hit found, from its start, following it with Timer1.
  void PlayClickedItem();
  // Timer1 (50 ms): panel 1's current item follows the play position.
  void Timer1Timer();
  // Timer2 (50 ms): panel 2's sentence marked as far as the voice has come.
  void Timer2Timer();
  int32_t SpokenPosition() const { return spokenPosition_; }

  // Panel 1 and 2 switches.
  void ImgEnglish_1Click();
  void ImgChinese_1Click();
  void VekCCC1_1Click();
  void VekCCC2_1Click();
  void ImgCircle_1Click();
  void ImgEnglish_2Click();
  void ImgChinese_2Click();

  // The lesson text's right-button menu: "播放" and "跟读".
  void Pop_PlayClick();
  void Pop_FollowClick();

  // The drill panels' skin: the bottom bars (the strip of buttons stands in their
  // middle), the marks beside panels 3 to 5, the study view's frame and its
  // size switch, the decoration beside the main sheet.
  void PaintBox_Bottom_1_LeftPaint(vcl::TPaintBox& box);
  void PaintBox_Right_3Paint(vcl::TPaintBox& box);
  void PaintBox_OP_Paint(vcl::TPaintBox& box);
  void VekButton_FullClick();
  void FormPaint(vcl::TCanvas& canvas);
  // A drill of panel 6, 7 or 8 left for the upload panel (or the log-in first).
  void Vek_Update_6Click();
  // The application was minimised while active: it is shown and minimised again.
  void ApplicationMinimize(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The controls the panels use most, found once in the form.
  struct TWidgets {
    vcl::TPaintBox *PbEnglish_1 = nullptr, *PbChinese_1 = nullptr, *PbSentenDisp_2 = nullptr;
    QLabel *MemoHint_2 = nullptr, *LblScore_2 = nullptr;
    QPointer<QWidget> Panel_OP;
  };
  void Build();
  void BuildPanel1();
  void BuildPanel2();
  void BuildBottomBar(QWidget* panel, const char* barName, const char* leftName, const char* rightName);
  void BuildStudyViewFrame();
  // The follow-reading slider of panel 2 and the score bars' labels (DrillScores.cpp).
  void BuildFollowSlider();
  void BuildScoreLabels();
  void ShowScoreLabels();
  void RefreshVoiceButtons(int panel, const char* userVoice);
  QPoint MenuPoint() const;
  // The words under a point of a column, made the current item and range.
  bool HitSentence(int x, int y, int layer);
  // The current item in both columns in its own colour (0) or the highlight.
  void PaintCurrentItem(uint32_t color);
  // The drill's switches and item as the page view reads them.
  void ApplyToPage();
  // Sentence n becomes follow-reading's and panel 2 starts on it, when it can be read after.
  bool FollowFromSentence();
  void FetchSentenceTexts(int32_t n);
  void SetLight(const char* name, bool on);
  void SetEnabled(const char* name, bool on);
  void SetShown(const char* name, bool on);
  void ClickButton(const char* name);

  TBook& book_;
  TPaneChrome& chrome_;
  TDrill& drill_;
  std::unique_ptr<TWidgets> w_;
  std::unique_ptr<vizu::TPaintBoxPane> english_, chinese_;
  std::unique_ptr<vizu::TVekPageScrollbar> bar_;
  int32_t spokenPosition_ = -1;
  std::array<int, 4> studyViewBounds_{};
  bool studyViewFull_ = false;
  bool restoring_ = false;
  QPointer<QWidget> panel2_;
  // Each bottom bar's box at its left end and the one at its right end.
  std::vector<std::pair<QPointer<vcl::TPaintBox>, QPointer<vcl::TPaintBox>>> bottomBoxes_;
};

}  // namespace bookpane
