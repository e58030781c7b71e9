#pragma once
// A recorded take's score and what follows it: the overlay over the follow-reading
// page that plays its animation until the score comes and then shows it, the voice
// form's score handed to the mode that asked for it, the next-step timer that goes on
// with the mode's round, and the recording threshold dialog whose trial takes the hub
// reports on.
//
// Owns: the overlay (Panel_Score with its picture of the page and PaintBox_Score), its
// pictures and animation frames, Timer_Show_Score and the wait for the score, Timer4,
// and the threshold dialog while it is open with the tool bar's handlers that open it.
// Needs: the work area it lies on, the follow-reading page it covers and the window
// the dialog belongs to; of the window through IScoreWindow the modes that go on after
// a score or a wait, and the stop before the dialog.
#include <array>
#include <cstdint>
#include <string>

#include "rtl/Timer.h"
#include "vcl/Graphics.h"

class QWidget;

namespace vcl {
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

class TForm3;
class TSetDoorLimitDlg;

// What a take's score asks of the window: the modes that take it.
class IScoreWindow {
 public:
  virtual ~IScoreWindow() = default;
  // The 4 s wait has passed: the drill's or the follow-reading's round goes on.
  virtual void DrillTimer4Timer() = 0;
  virtual void FollowTimer4Timer() = 0;
  // The voice form's score for a take of whole-text follow-reading or of follow-reading.
  virtual void VoiceScoreDone8(TForm3* Sender) = 0;
  virtual void VoiceScoreDone2(TForm3* Sender) = 0;
  // The follow-reading page says the take went unscored, or that the model plays.
  virtual void ShowUnscoredTakeLabel() = 0;
  virtual void ShowModelPlaying() = 0;
  // Before a dialog: the modes' followers and play stopped, the mode's pane at its
  // start, and the window photographed for what is painted dimmed behind it.
  virtual void StopForDialog() = 0;
  // The mode's own learner chart, which the dialog's trial takes drew on instead.
  virtual void BindLearnerChart(int mode) = 0;
};

class TScoreOverlay {
 public:
  // Where the overlay is made: on the work area over the study panels, covering the
  // follow-reading page, in the window's order of its children.
  struct TPlaces {
    QWidget* WorkArea = nullptr;
    QWidget* Window = nullptr;  // the threshold dialog's owner
    QWidget* Page = nullptr;    // the follow-reading page the overlay shows a picture of
    int Left = 0, Top = 0, Width = 0, Height = 0;
  };
  TScoreOverlay(const TPlaces& places, IScoreWindow& window);
  ~TScoreOverlay();
  TScoreOverlay(const TScoreOverlay&) = delete;
  TScoreOverlay& operator=(const TScoreOverlay&) = delete;

  QWidget* Panel_Score = nullptr;
  vcl::TPaintBox* PaintBox_Score = nullptr;
  vcl::TImage* ImageOP2 = nullptr;
  rtl::TTimer Timer4;            // 4000 ms: the automatic next step
  rtl::TTimer Timer_Show_Score;  // 100 ms: the score overlay
  // Overlay ticks since the take went for its score; the wait for it ends at 100.
  int32_t ScoreWaitTicks = 0;
  // The score overlay's pictures: the score big and small, and a hint by its level.
  vcl::TPicture ScoreBigPicture, ScoreSmallPicture, ScoreHintPicture;
  std::array<vcl::TPicture, 5> FlashPictures;  // flash0..4.png; empty when not loaded
  TSetDoorLimitDlg* DoorLimitDlg = nullptr;  // the recording threshold dialog while it is open

  void HideScorePanel();
  void LoadScoreImages(int Score);
  void ClearScorePictures();
  void ShowScorePanel();
  void Timer_Show_ScoreTimer();
  void PaintBox_ScorePaint();
  void Timer4Timer();
  void VoiceScoreDone(TForm3* Sender);
  // The recording threshold dialog, modal; the hub's trial-take messages reach its prompt.
  void ShowRecordThresholdDialog();
  void LabelPrompt(const std::string& text);  // GBK
  // The tool bar's recording settings: the threshold dialog over a stopped lesson.
  void Vek_Set_TClick();
  void Vek_Download_TClick();

 private:
  // The score overlay ends with no score for the take: nothing counted, the model again.
  void EndScoreWithoutResult();
  // The overlay is over: the model of the sentence plays again.
  void PlayModelAgain();
  void StopForDialog();
  IScoreWindow& window_;
  QWidget* page_;
  QWidget* dialogOwner_;
  bool flashPicturesLoaded_ = false;  // at the score's first paint
};

}  // namespace vizu
