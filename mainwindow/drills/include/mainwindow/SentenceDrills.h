#pragma once
// The three one-sentence drills: listen and identify (mode 3), dictation (4) and
// sentence ordering (5). They share one round: the review picker plays a sentence,
// the learner answers on the mode's pane, a right answer is ticked, counted and the
// sentence played once more; the hub arms the page's next-step timer when that replay
// ends, and the next sentence follows.
//
// Owns: the drills' panes, hints, learner charts, voice buttons and their handlers.
// Needs: the modes' panels, tabs and ticks, which are the window's; the study page
// through IStudyPage (its text scroll bar, its next-step timer, the learner charts'
// zoom images); the lesson, the study state and the player through their owners.
#include <Qt>
#include <array>
#include <memory>
#include <string>

#include "vcl/Graphics.h"

class QLabel;
class QLineEdit;
class QWidget;

namespace vcl {
class TPaintBox;
}  // namespace vcl

namespace vizu {

class IStudyPage;
class TVekButton;
class TVekImageButton;
class TVekScrollbar;
class TWavChartBox;

class TSentenceDrills {
 public:
  // What the window holds of mode 3, 4 or 5: its panel, its two tabs and its tick.
  struct TModePage {
    QWidget* Panel = nullptr;
    TVekButton* Tab = nullptr;
    TVekImageButton* ImageTab = nullptr;
    vcl::TPaintBox* Tick = nullptr;
  };
  // pages[0] is mode 3's, [1] mode 4's, [2] mode 5's.
  TSentenceDrills(IStudyPage& page, const std::array<TModePage, 3>& pages);
  ~TSentenceDrills();
  TSentenceDrills(const TSentenceDrills&) = delete;
  TSentenceDrills& operator=(const TSentenceDrills&) = delete;

  vcl::TPaintBox* PbDisplay_3 = nullptr;  // the lesson text in the shown language
  vcl::TPaintBox* PbDisplay_4 = nullptr;  // the sentence with EditFill_4 over its gap
  vcl::TPaintBox* PbDisplay_5 = nullptr;  // the shuffled pieces; disabled once in order
  QLineEdit* EditFill_4 = nullptr;
  QLabel* LblHint_3 = nullptr;
  QLabel* LblHint_4 = nullptr;
  QLabel* LblHint_5 = nullptr;
  QLabel* LblWord_5 = nullptr;  // the piece being dragged, under the pointer
  TWavChartBox* WavChart_3 = nullptr;
  TWavChartBox* WavChart_4 = nullptr;
  TWavChartBox* WavChart_5 = nullptr;
  // Per mode: the learner's recording instead of the book, and deleting it.
  std::array<TVekButton*, 6> Vek_UserVoice{};  // [m], m in 3..5
  std::array<TVekButton*, 6> Vek_DeletWav{};

  void Image_3HClick();
  void Image_4HClick();
  void Image_5HClick();
  void ImgStart_3Click();
  void ImgStart_4Click();
  void ImgStart_5Click();
  void ImgStop_3Click();
  void ImgStop_4Click();
  void ImgStop_5Click();
  void ImgRePlay_3Click();
  void ImgRePlay_4Click();
  void ImgReplay_5Click();
  void ImgChinese_3Click();
  void ImgChinese_4Click();
  void ImgChinese_5Click();
  void ImgVizuVoice_3Click();
  void ImgVizuVoice_4Click();
  void ImgVizuVoice_5Click();
  void ImgDeletWav_3Click();
  void ImgDeletWav_4Click();
  void ImgDeletWav_5Click();
  // The page's next-step timer in modes 3 to 5: the next sentence, as Start brings it.
  void DrillTimer4Timer();
  void PbDisplay_3Paint();
  void PbDisplay_3MouseDown(Qt::MouseButton Button, int X, int Y);
  void PbDisplay_4Paint();
  // A key typed into EditFill_4 (GBK; "\r" for Enter); true when it was taken and
  // must not reach the edit.
  bool EditFill_4KeyPress(const std::string& Key);
  void EditFill_4KeyUp();
  void PbDisplay_5Paint();
  void PbDisplay_5MouseDown(Qt::MouseButton Button, int X, int Y);
  void PbDisplay_5MouseMove(int X, int Y);
  void PbDisplay_5MouseUp(Qt::MouseButton Button, int X, int Y);
  // The operation bar as each drill shows it.
  void UpdateOpButtons3();
  void UpdateOpButtons4();
  void UpdateOpButtons5();
  void LayoutDrillPanels(int width, int height);

 private:
  void EnterDrillMode(int mode);
  void StartDrill(int mode, bool byStart);
  void StopDrill(int mode);
  void ReplayDrillSentence();
  void ToggleDrillLanguage(int mode);
  void ToggleDrillVoice(int mode);
  void DeleteDrillRecording(int mode);
  void UpdateDrillButtons(int mode);
  QWidget* StudyPanel(int mode) const;
  QLabel* DrillHint(int mode) const;
  vcl::TPaintBox* DrillTick(int mode) const;
  // A right answer: counted, progress, the usage log, the tick and "正确".
  void ScoreDrillAnswer(int mode);
  // Mode 4's one check of an answer, whichever key brought it.
  void CheckDictationAnswer(const std::string& candidate);
  // Mode 3's text: both languages laid out on its pane, the shared bar scrolling it.
  void ArrangeIdentifyText();
  void ScrollToPlayedSentence();
  // EditFill_4's keys reach EditFill_4KeyPress and EditFill_4KeyUp.
  void InitDictationKeys();
  void DrawPieceDropMark(vcl::TColor color);
  struct TDrillViews;
  std::unique_ptr<TDrillViews> drillViews_;
  TDrillViews& DrillViews();

  IStudyPage& page_;
  std::array<TModePage, 3> pages_;
  TVekScrollbar* VekScrollbar_Operation = nullptr;  // the page's text bar
};

}  // namespace vizu
