#pragma once
// Continuous play (mode 1) and sentence follow-reading (mode 2): the lesson heard
// through in the two reader panes, and one sentence at a time read after the model and
// scored online. The message hub ends each play and take and moves the cycle on;
// these handlers start, stop and steer it, follow the text and paint the sentence.
//
// Owns: both modes' panes, buttons, language switches, reading options, the two wave
// charts of mode 2 with their zoom pictures, the followers Timer1 and Timer2, the
// reader pane's sentence menu and the handlers of all of these.
// Needs: the modes' panels and tabs, which are the window's; the study page through
// IStudyPage; of the window through IReadingWindow the sentence mark, the page
// lesson's list, the score overlay and the classroom's book; the
// lesson, the study state and the player through their owners.
#include <Qt>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "rtl/Timer.h"

class QAction;
class QLabel;
class QMenu;
class QObject;
class QWidget;

namespace vcl {
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

class IStudyPage;
class TForm3;
class TVekButton;
class TVekImageButton;
class TVekScrollbar;
class TWavChartBox;

// What the two modes need of the window beyond the study page.
class IReadingWindow {
 public:
  virtual ~IReadingWindow() = default;
  // The classroom's book follows what the learner reads.
  virtual void SyncClassroomBook() = 0;
  // The page lesson's list, which continuous play shows in place of its panes.
  virtual void ShowListPage() = 0;
  virtual void RepaintListPage() = 0;
  virtual void UpdateOpButtonsList() = 0;
  // The list page's own stop, which ends its sentence-by-sentence reading.
  virtual void StopListPage() = 0;
  // A click on the text closes the side panels, the upload panel and, with
  // recordPanel, the recording panel.
  virtual void CloseSidePanels(bool recordPanel) = 0;
  // The score overlay: hidden, and its pictures for a score.
  virtual void HideScorePanel() = 0;
  virtual void LoadScoreImages(int Score) = 0;
  // A take that got no score shows none.
  virtual void ClearScorePictures() = 0;
  virtual void UpdateAverageRecordScore() = 0;
  // The speed bars to their slowest, where the learner chose the automatic speed.
  virtual void SlowestSpeed() = 0;
};

class TReadingModes {
 public:
  // What the window holds of mode 1 or 2: its panel, its tabs (the second one of a
  // music lesson, and the list page's tab of mode 1) and its picture tab.
  struct TModePage {
    QWidget* Panel = nullptr;
    TVekButton* Tab = nullptr;
    TVekButton* MusicTab = nullptr;
    TVekButton* ListTab = nullptr;
    TVekImageButton* ImageTab = nullptr;
  };
  // pages[0] is mode 1's, [1] mode 2's.
  TReadingModes(IStudyPage& page, IReadingWindow& window, const std::array<TModePage, 2>& pages);
  ~TReadingModes();
  TReadingModes(const TReadingModes&) = delete;
  TReadingModes& operator=(const TReadingModes&) = delete;

  rtl::TTimer Timer1;  // 50 ms: continuous play's follower of the play position
  rtl::TTimer Timer2;  // 50 ms: follow-reading's colouring of the sentence heard

  // ---- continuous play (mode 1) ----
  TVekButton* Vek_Play_1 = nullptr;
  TVekButton* Vek_Stop_1 = nullptr;
  // The panes' viewport (outer) and the panel that holds them (inner), which the
  // layout centres or scrolls sideways; the line between the two panes.
  QWidget* Panel_1_ = nullptr;
  QWidget* Panel_1__ = nullptr;
  vcl::TImage* ImgScbSep_1 = nullptr;
  vcl::TPaintBox* PbEnglish_1 = nullptr;
  vcl::TPaintBox* PbChinese_1 = nullptr;
  TVekButton* ImgEnglish_1 = nullptr;
  TVekButton* ImgChinese_1 = nullptr;
  // The reading options: sentence by sentence with the learner's turns, the ring
  // before a turn, and how many times each sentence is repeated.
  TVekButton* Vek_Reading_Mode_1 = nullptr;
  TVekButton* Vek_Reading_Ring_1 = nullptr;
  vcl::TPaintBox* PaintBox_Reading_Count_1 = nullptr;
  vcl::TImage* Image_Reading_Count_1 = nullptr;  // the count box's picture; never shown itself

  void Image_1HClick();
  void ImgPlay_1Click();
  void ImgStop_1Click();
  void ImgCircle_1Click();
  void ImgChinese_1Click();
  void ImgEnglish_1Click();
  // The third and fourth text columns: one shown hides the other and the Chinese.
  void VekCCC1_1Click();
  void VekCCC2_1Click();
  // Plays the lesson from the resume point to its end, or pauses there keeping the
  // place; true when it now plays. The mode's stop button comes on with a play.
  bool ToggleLessonPlay(TVekButton* stopButton);
  void UpdateOpButtons1();
  void ShowReadingOptions1();
  void Vek_Reading_Mode_1Click();
  // The list's sentence-by-sentence switch; the operation page stops with its own button.
  void ToggleListReading(bool operationPage);
  void Vek_Reading_Ring_1Click();
  void PaintBox_Reading_Count_1MouseDown(int X);
  void PaintBox_Reading_Count_1Paint(vcl::TPaintBox& box);
  void PbEnglish_1Paint();
  void PbChinese_1Paint();
  // The lesson text's sentence menu: play the sentence, follow-read it, choose its drills.
  QMenu* PopupMenu_Study = nullptr;
  QAction* Pop_Set_EX = nullptr;
  QAction* Pop_Play = nullptr;
  QAction* Pop_Follow = nullptr;
  int32_t MenuTag = 0;  // the right click's point: X * 6000 + Y
  void Pop_PlayClick();
  void Pop_FollowClick();
  void Pop_Set_EXClick();
  void PbEnglish_1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void PbChinese_1MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  void PbEnglish_1MouseMove(int layer, int X, int Y);
  // The 50 ms follower of the play position while the lesson plays.
  void Timer1Timer();
  // Plays the play range from its start, the text following.
  void RestartContinuousPlay();
  // Lays the lesson text out in the two panes for the shown layers and the zoom.
  void ArrangeReaderPanes();
  // The sentence picked at (X, Y) of layer 1 or 2 played, or the current one marked red.
  void PlaySentenceAtPoint(int layer, int X, int Y);

  // ---- sentence follow-reading (mode 2) ----
  vcl::TPaintBox* PbSentenDisp_2 = nullptr;
  QLabel* MemoHint_2 = nullptr;
  TWavChartBox* WavChart1_2 = nullptr;  // the model's wave chart
  TWavChartBox* WavChart2_2 = nullptr;  // the learner's wave chart
  // Zoom pictures of the two charts: reset, zoom out, zoom in, each up and down.
  vcl::TImage* ImgZoomReset1D_2 = nullptr;
  vcl::TImage* ImgZoomReset1U_2 = nullptr;
  vcl::TImage* ImgZoomOut1D_2 = nullptr;
  vcl::TImage* ImgZoomOut1U_2 = nullptr;
  vcl::TImage* ImgZoomIn1D_2 = nullptr;
  vcl::TImage* ImgZoomIn1U_2 = nullptr;
  vcl::TImage* ImgZoomReset2D_2 = nullptr;
  vcl::TImage* ImgZoomReset2U_2 = nullptr;
  vcl::TImage* ImgZoomOut2D_2 = nullptr;
  vcl::TImage* ImgZoomOut2U_2 = nullptr;
  vcl::TImage* ImgZoomIn2D_2 = nullptr;
  vcl::TImage* ImgZoomIn2U_2 = nullptr;
  // Play pictures of the two charts: play the chosen part.
  vcl::TImage* ImgZoomPlay1D_2 = nullptr;
  vcl::TImage* ImgZoomPlay1U_2 = nullptr;
  vcl::TImage* ImgZoomPlay2D_2 = nullptr;
  vcl::TImage* ImgZoomPlay2U_2 = nullptr;
  TVekButton* Vek_Compare_2 = nullptr;
  TVekButton* Vek_RecLead_2 = nullptr;
  TVekButton* Vek_SongLead_2 = nullptr;
  TVekButton* Vek_SongMusic_2 = nullptr;
  TVekButton* ImgEnglish_2 = nullptr;
  TVekButton* ImgChinese_2 = nullptr;
  // Pressed by code only: Start (Tag 3) by the practise-this-sentence actions, Next
  // (Tag 0) by the sentence slider while a run plays.
  QWidget* Panel_Operation_Bottom_2 = nullptr;
  TVekButton* Vek_Start_2 = nullptr;
  TVekButton* Vek_Next_2 = nullptr;
  TVekButton* Vek_Stop_2 = nullptr;
  TVekButton* Vek_AutoFollow_2 = nullptr;
  TVekScrollbar* VekScrollbar_CurFollowSent = nullptr;  // Tag 1 while code sets it
  QLabel* LblScore_2 = nullptr;
  vcl::TImage* ImageFollowHint = nullptr;

  void Image_2HClick();
  // Sender: Vek_Start_2, Vek_Next_2, or an operation-panel button (nullptr: Play).
  void ImgStart_2Click(QObject* Sender = nullptr);
  void ImgStop_2Click();
  void ImgCompare_2Click();
  void ImgAutoFollow_2Click();
  // The automatic speed on or off; every chart's buttons show it.
  void VekAutoSpeed_2Click();
  void ImgRecordLead_2Click(QObject* Sender);
  void ImgChinese_2Click();
  void ImgEnglish_2Click();
  void Vek_Reading_Mode_2Click();
  void VekScrollbar_CurFollowSentChange();
  void PbSentenDisp_2Paint();
  void Timer2Timer();
  // The page's next-step timer in mode 2: the next sentence once the learner let it pass.
  void FollowTimer4Timer();
  // The voice form's score of a follow-reading take.
  void VoiceScoreDone2(TForm3* Sender);
  // The part of the model (or of the learner's take) chosen on its chart, played.
  void PlayChosenPart2(bool learner);
  void ImgZoomPlay1U_2MouseDown();
  void ImgZoomPlay1U_2MouseUp();
  void ImgZoomPlay2U_2MouseDown();
  void ImgZoomPlay2U_2MouseUp();
  // Sentence n can be followed in mode 2: text, playable audio, and the follow-reading
  // mark when the lesson marks sentences.
  bool FollowSentenceEligible(int32_t n) const;
  int32_t FollowSentenceCount() const;
  void UpdateOpButtons2();
  // The score line after a take that got no score.
  void ShowUnscoredTakeLabel();
  // Another window of the learner has a take under way: this run stops instead of
  // waiting for a take that cannot come, and the score line says why and what to do.
  void FollowTakeHeldElsewhere();
  void LayoutFollowReadingPanel(int width, int height);

 private:
  void InitReader();
  void InitMenu();
  // The sentence menu at (X, Y) of box; readable offers follow-reading and the drills.
  void PopupSentenceMenu(QWidget& box, int X, int Y, bool readable);
  // The sentence under the menu's point, CurSentencePos and the range set; false: none.
  bool SelectMenuSentence();
  void InitMode1();
  void InitMode2();
  // The switches' common end: buttons, panes or page, and the classroom told.
  void LanguageSwitched();
  void ToggleTranslationLayer(int on, int off);
  // A Shift-click's road from a pane of layer 1 or 2: the sentence under the point to
  // follow-reading; false when there is none that can be read after.
  bool FollowReadSentenceAtPoint(int layer, int X, int Y);
  // The nearest eligible sentence from n on, forwards or backwards, wrapping once;
  // 0 when there is none.
  int32_t NearestFollowSentence(int32_t n, bool forwards) const;
  void ShowBestScoreLabel();
  // How far the sentence has been heard or spoken, as Timer2 last found it; -1 none.
  int32_t spokenPosition2_ = -1;
  struct TReaderViews;
  std::shared_ptr<TReaderViews> readerViews_;  // shared: made where it is known
  TReaderViews& ReaderViews();
  struct TMode2Charts;
  std::shared_ptr<TMode2Charts> mode2Charts_;

  IStudyPage& page_;
  IReadingWindow& window_;
  std::array<TModePage, 2> pages_;
};

}  // namespace vizu
