// The score overlay, the next step after a take and the recording threshold dialog.
#include "mainwindow/ScoreOverlay.h"

#include <QLabel>
#include <QRect>
#include <algorithm>
#include <utility>

#include "book/DoorLimitSet.h"
#include "foundation/AppGlobals.h"
#include "mainwindow/MakeControl.h"
#include "rtl/Log.h"
#include "rtl/Random.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

constexpr int kScoreShownTicks = 30;   // 3 s of overlay at 100 ms a tick
constexpr int kScoreWaitTicks = 10;    // while no score came, the overlay starts over after this
constexpr int kScoreHiddenTag = 60;    // a Tag past the end: the overlay's animation is over
constexpr int kScoreWaitLimit = 100;   // 10 s: a score not there by then is not coming

}  // namespace

TScoreOverlay::TScoreOverlay(const TPlaces& places, IScoreWindow& window)
    : window_(window), page_(places.Page), dialogOwner_(places.Window) {
  Panel_Score = Make<QWidget>(places.WorkArea, "Panel_Score", places.Left, places.Top, places.Width, places.Height);
  Panel_Score->hide();
  ImageOP2 = Make<vcl::TImage>(Panel_Score, "ImageOP2", 0, 0, places.Width, places.Height);
  PaintBox_Score = Make<vcl::TPaintBox>(Panel_Score, "PaintBox_Score", (places.Width - 300) / 2,
                                        (places.Height - 200) / 2, 300, 200);
  PaintBox_Score->OnPaint = [this](QObject*) { PaintBox_ScorePaint(); };
  // Each waits for its owner; the intervals are the design's.
  Timer4.SetEnabled(false);
  Timer4.SetInterval(4000);
  Timer4.SetOnTimer([this](rtl::TTimer*) { Timer4Timer(); });
  Timer_Show_Score.SetEnabled(false);
  Timer_Show_Score.SetInterval(100);
  Timer_Show_Score.SetOnTimer([this](rtl::TTimer*) { Timer_Show_ScoreTimer(); });
}

TScoreOverlay::~TScoreOverlay() = default;

// Goes on with the mode's round when the learner let the 4 s pass.
void TScoreOverlay::Timer4Timer() {
  Timer4.SetEnabled(false);
  const int mode = StudyState().StudyMode;
  if (mode >= 3 && mode <= 5) window_.DrillTimer4Timer();
  else if (mode == 2) window_.FollowTimer4Timer();
}

void TScoreOverlay::VoiceScoreDone(TForm3* Sender) {
  const int mode = StudyState().StudyMode;
  if (mode == 8) window_.VoiceScoreDone8(Sender);
  else if (mode == 2) window_.VoiceScoreDone2(Sender);
}

// ---- the score overlay ----

void TScoreOverlay::HideScorePanel() {
  Timer_Show_Score.Tag = kScoreHiddenTag;
  Panel_Score->hide();
}

void TScoreOverlay::ClearScorePictures() {
  ScoreBigPicture = vcl::TPicture();
  ScoreSmallPicture = vcl::TPicture();
  ScoreHintPicture = vcl::TPicture();
}

void TScoreOverlay::LoadScoreImages(int Score) {
  Score = ScorePictureNumber(Score);
  const std::string images = ProgramState().AppRootPath + "lib/Images/";
  const THintRange hints = ScoreHintRange(Score);
  const int hint = hints.First + rtl::Random(hints.Last - hints.First + 1);
  ClearScorePictures();
  const std::string score = std::to_string(Score) + ".png";
  for (auto [picture, path] : {std::pair{&ScoreBigPicture, images + "score/big/" + score},
                               std::pair{&ScoreSmallPicture, images + "score/small/" + score},
                               std::pair{&ScoreHintPicture, images + "hint" + std::to_string(hint) + ".png"}})
    if (!picture->LoadFromFile(path)) rtl::Log("score picture " + path + " missing");
}

void TScoreOverlay::ShowScorePanel() {
  vcl::TPicture shot;
  shot.Assign(page_->grab().toImage());
  ImageOP2->SetPicture(shot);
  const QRect page = page_->geometry();
  Panel_Score->move(page.x() + (page.width() - Panel_Score->width()) / 2,
                    page.y() + (page.height() - Panel_Score->height()) / 2);
  Panel_Score->show();
  Panel_Score->raise();
  Timer_Show_Score.Tag = 0;
  ScoreWaitTicks = 0;
  Timer_Show_Score.SetEnabled(true);
}

void TScoreOverlay::Timer_Show_ScoreTimer() {
  ++Timer_Show_Score.Tag;
  ++ScoreWaitTicks;
  PaintBox_Score->update();
  // The animation waits for the score: it starts over until the reply came, but a
  // take refused or unanswered for 10 s ends it with no score.
  const bool pending = Form3 && Form3->ScoreReplyTime != Form3->ScoreRequestTime;
  if ((Form3 && Form3->ScoreFailed) || (pending && ScoreWaitTicks >= kScoreWaitLimit)) {
    EndScoreWithoutResult();
    return;
  }
  if (pending && Timer_Show_Score.Tag > kScoreWaitTicks) Timer_Show_Score.Tag = 0;
  if (Timer_Show_Score.Tag != kScoreShownTicks) return;
  Timer_Show_Score.SetEnabled(false);
  Panel_Score->hide();
  PlayModelAgain();
}

void TScoreOverlay::PaintBox_ScorePaint() {
  vcl::TCanvas& canvas = PaintBox_Score->Canvas();
  const int width = PaintBox_Score->width();
  // The animation's frames are decoded when it first plays, not at every start: the
  // first screens never show it.
  if (!flashPicturesLoaded_) {
    flashPicturesLoaded_ = true;
    for (size_t n = 0; n < FlashPictures.size(); ++n)
      if (!FlashPictures[n].LoadFromFile(ProgramState().AppRootPath + "lib/Images/flash" + std::to_string(n) + ".png"))
        FlashPictures[n] = vcl::TPicture();
  }
  const vcl::TPicture& frame = FlashPictures[static_cast<size_t>(std::max<intptr_t>(Timer_Show_Score.Tag, 0) % 5)];
  if (!frame.Empty()) canvas.Draw((width - frame.Width()) / 2, 30, frame);
  // Until this take's score is there, the animation alone.
  if (!Form3 || Form3->ScoreReplyTime != Form3->ScoreRequestTime || Form3->ScoreFailed) return;
  const int h = frame.Height();
  if (!ScoreHintPicture.Empty()) canvas.Draw((width - ScoreHintPicture.Width()) / 2, h / 2 - 35, ScoreHintPicture);
  if (!ScoreBigPicture.Empty()) canvas.Draw((width - ScoreBigPicture.Width()) / 2, h / 2 + 35, ScoreBigPicture);
}

void TScoreOverlay::EndScoreWithoutResult() {
  Timer_Show_Score.SetEnabled(false);
  HideScorePanel();
  ClearScorePictures();
  window_.ShowUnscoredTakeLabel();
  PlayModelAgain();
}

void TScoreOverlay::PlayModelAgain() {
  window_.ShowModelPlaying();
  auto& s = StudyState();
  s.PlayState = 3;
  PlayWavRange(s.CurSentencePos, s.NextBoundaryPos);
}

// ---- the recording threshold ----

void TScoreOverlay::ShowRecordThresholdDialog() {
  TSetDoorLimitDlg dlg(dialogOwner_);
  DoorLimitDlg = &dlg;
  vcl::ExecModal(dlg);
  DoorLimitDlg = nullptr;
}

void TScoreOverlay::StopForDialog() {
  Timer4.SetEnabled(false);
  window_.StopForDialog();
}

void TScoreOverlay::Vek_Download_TClick() { StopForDialog(); }

void TScoreOverlay::Vek_Set_TClick() {
  StopForDialog();
  // The dialog's trial takes run through the hub, which looks at the mode and draws on
  // the learner chart; the mode's own chart gets the learner half back afterwards.
  const uint8_t mode = StudyState().StudyMode;
  ShowRecordThresholdDialog();
  StudyState().StudyMode = mode;
  window_.BindLearnerChart(mode);
}

void TScoreOverlay::LabelPrompt(const std::string& text) {
  if (DoorLimitDlg) DoorLimitDlg->LabelPrompt->setText(vcl::ToQString(text));
}

}  // namespace vizu
