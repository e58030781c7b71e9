// continuous play's controls: entering the mode, play and pause
// with resume, stop, loop and the language switches.
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "mainwindow/ReadingModes.h"
#include "mainwindow/StudyPage.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

constexpr int kMaxReadingCount = 9;

// Looked up afresh at each call from the current lesson index, so callers check LessonIsOpen()
// first.
const TLessonRecord& OpenLesson() { return LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex); }

// Binds a shared button to a handler of this mode unless its owner already has.
template <class TButton>
void BindOnce(TButton* button, std::function<void()> handler) {
  if (button && !button->OnClick) button->OnClick = [handler = std::move(handler)](QObject*) { handler(); };
}

}  // namespace

// Builds the reading options beside the play button and wires the mode's buttons. Vek_Play_1 must
// exist already, because the whole row takes its height from it.
void TReadingModes::InitMode1() {
  const int bottom = Vek_Play_1->y() + 12;
  Vek_Reading_Mode_1 = new TVekButton(pages_[0].Panel);
  Vek_Reading_Mode_1->setObjectName(QStringLiteral("Vek_Reading_Mode_1"));
  Vek_Reading_Mode_1->setGeometry(160, bottom, 32, 32);
  LoadVekButtonFaces(*Vek_Reading_Mode_1, "next");
  // The click handler changes the setting but doesn't light the options, so they are refreshed
  // right after it. The ring button does the same.
  Vek_Reading_Mode_1->OnClick = [this](QObject*) {
    Vek_Reading_Mode_1Click();
    ShowReadingOptions1();
  };
  Vek_Reading_Ring_1 = new TVekButton(pages_[0].Panel);
  Vek_Reading_Ring_1->setObjectName(QStringLiteral("Vek_Reading_Ring_1"));
  Vek_Reading_Ring_1->setGeometry(200, bottom, 32, 32);
  LoadVekButtonFaces(*Vek_Reading_Ring_1, "bell");
  Vek_Reading_Ring_1->OnClick = [this](QObject*) {
    Vek_Reading_Ring_1Click();
    ShowReadingOptions1();
  };
  Image_Reading_Count_1 = new vcl::TImage(pages_[0].Panel);
  Image_Reading_Count_1->setObjectName(QStringLiteral("Image_Reading_Count_1"));
  Image_Reading_Count_1->hide();
  vcl::TPicture countPicture;
  // If the picture can't be loaded the image stays empty, and the paint handler then draws the
  // number alone.
  if (LoadSkinPicture(countPicture, "skin/reading_count.png")) Image_Reading_Count_1->SetPicture(countPicture);
  PaintBox_Reading_Count_1 = new vcl::TPaintBox(pages_[0].Panel);
  PaintBox_Reading_Count_1->setObjectName(QStringLiteral("PaintBox_Reading_Count_1"));
  // 9 pixels down centres the 14-pixel box on the 32-pixel buttons: 9 + 14 + 9 = 32.
  PaintBox_Reading_Count_1->setGeometry(240, bottom + 9, 24, 14);
  PaintBox_Reading_Count_1->OnPaint = [this](QObject*) { PaintBox_Reading_Count_1Paint(*PaintBox_Reading_Count_1); };
  PaintBox_Reading_Count_1->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int) {
    PaintBox_Reading_Count_1MouseDown(x);
    PaintBox_Reading_Count_1->update();
  };
  // Shows the stored settings at once. It touches both buttons and the count box, so it must
  // follow the creation of all three.
  ShowReadingOptions1();

  for (TVekButton* tab : {pages_[0].Tab, pages_[0].MusicTab, pages_[0].ListTab})
    BindOnce(tab, [this] { Image_1HClick(); });
  BindOnce(pages_[0].ImageTab, [this] { Image_1HClick(); });
  BindOnce(ImgEnglish_1, [this] { ImgEnglish_1Click(); });
  BindOnce(ImgChinese_1, [this] { ImgChinese_1Click(); });
  // The operation bar's buttons, on the pages of continuous play (the bar's English
  // image switches the Chinese text, as its Chinese image the English).
  auto m = [this](void (TReadingModes::*handler)()) { return std::function<void()>([this, handler] { (this->*handler)(); }); };
  page_.ModeButtons(1).Circle = m(&TReadingModes::ImgCircle_1Click);
  // Mode 12 is the page lesson's list. It shares the language switches with mode 1, and
  // LanguageSwitched tells the two apart by StudyMode.
  for (int mode : {1, 12}) {
    page_.ModeButtons(mode).English = m(&TReadingModes::ImgChinese_1Click);
    page_.ModeButtons(mode).Chinese = m(&TReadingModes::ImgEnglish_1Click);
  }
}

void TReadingModes::Image_1HClick() {
  TStudyState& s = StudyState();
  if (!LessonIsOpen()) return;
  page_.ResetStudyPanels();
  s.StudyMode = 1;
  for (TVekButton* tab : {pages_[0].Tab, pages_[0].MusicTab}) {
    tab->setEnabled(false);
    tab->SetActiveLight(true);
  }
  // A lesson with this page flag opens as the list while no section is chosen (ShownSection 0 or
  // below); otherwise the two panes come up.
  if (IsFlagSet(OpenLesson().PageFlags, 1) && s.ShownSection <= 0) {
    window_.ShowListPage();
  } else {
    pages_[0].Panel->show();
    pages_[0].Panel->raise();
  }
  page_.PrepareModeEntry();
  page_.RaiseRoomPage();
  UpdateOpButtons1();
  page_.UpdateModeTabs();
  Vek_Stop_1->setEnabled(false);
  ArrangeReaderPanes();
  s.HintKind = 1;
  page_.DisplayHint();
}

// Play and pause share this button. The follower timer takes the resulting state, so it runs only
// while the lesson plays.
void TReadingModes::ImgPlay_1Click() {
  if (!LessonIsOpen()) return;
  ToggleLessonPlay(Vek_Stop_1);
  UpdateOpButtons1();
  Timer1.SetEnabled(StudyState().PlayingFlag);
  PbEnglish_1->update();
  PbChinese_1->update();
}

// Flips PlayingFlag first, then acts on the new value. Callers refresh their own buttons and
// timers from the result.
bool TReadingModes::ToggleLessonPlay(TVekButton* stopButton) {
  TStudyState& s = StudyState();
  s.PlayingFlag = !s.PlayingFlag;
  if (s.PlayingFlag) {
    const TAudioSpan audio = LessonAudio(OpenLesson());
    SetPlayState(0);
    s.RepeatCount = 0;
    s.CurSentencePos = -1;
    s.RepeatStart = 0;
    s.NextBoundaryPos = 0;
    s.PlayRangeStart = audio.Start;
    s.PlayRangeEnd = audio.Start + audio.Length;
    // Starts at the resume point, while the play range still covers the whole lesson. With audio
    // from 1000, length 5000 and a resume point of 3000, the range is 1000 to 6000 and 3000 to
    // 6000 is heard.
    PlayWavRange(s.PlayBasePos, s.PlayRangeEnd);
    stopButton->setEnabled(true);
    s.PausedByUser = false;
  } else {
    // The position is fetched while the sound still runs; it gives the resume point, so this must
    // stay ahead of StopAllPlayback.
    GetPlayPosition();
    s.PlayBasePos = PausedPlayBase(s.PlayBasePos, VoiceState().PlayPosition);
    s.PausedByUser = true;
    StopAllPlayback();
  }
  return s.PlayingFlag;
}

void TReadingModes::ImgStop_1Click() {
  TStudyState& s = StudyState();
  if (!LessonIsOpen()) return;
  // Unlike a pause, a stop puts the resume point back to the lesson's start, so the next play
  // begins there.
  s.PlayBasePos = LessonAudio(OpenLesson()).Start;
  Timer1.SetEnabled(false);
  s.CurItemIndex = 1;
  s.PlayingFlag = false;
  UpdateOpButtons1();
  PbEnglish_1->update();
  PbChinese_1->update();
  Vek_Stop_1->setEnabled(false);
  s.PausedByUser = true;
  StopAllPlayback();
}

void TReadingModes::ImgCircle_1Click() {
  UserSettings().LoopFlag1 = UserSettings().LoopFlag1 ? 0 : 1;
  UpdateOpButtons1();
}

// Toggles layer 1. In page layout layer 0 takes the old value: with Chinese shown (1) and English
// hidden (0), a click leaves Chinese 0 and English 1. Turning Chinese on also clears layers 2 and
// 3, the other text columns.
void TReadingModes::ImgChinese_1Click() {
  TStudyState& s = StudyState();
  const uint8_t old = s.ShowLayers[1];
  s.ShowLayers[1] = old ? 0 : 1;
  s.ListShowEnglish = !s.ListShowEnglish;
  if (s.PageLayoutMode) s.ShowLayers[0] = old;  // a page shows one language: they swap
  if (s.ShowLayers[1]) s.ShowLayers[2] = s.ShowLayers[3] = 0;
  LanguageSwitched();
}

void TReadingModes::ImgEnglish_1Click() {
  TStudyState& s = StudyState();
  const uint8_t old = s.ShowLayers[0];
  s.ShowLayers[0] = old ? 0 : 1;
  s.ListShowEnglish = !s.ListShowEnglish;
  if (s.PageLayoutMode) s.ShowLayers[1] = old;
  // Must come after the swap above, which may just have turned this layer on.
  if (!ImgChinese_1->isEnabled()) s.ShowLayers[1] = 0;  // the lesson has no Chinese
  LanguageSwitched();
}

// Turning a column on clears the other one and the Chinese; turning it off brings neither back.
void TReadingModes::ToggleTranslationLayer(int on, int off) {
  auto& layers = StudyState().ShowLayers;
  layers[on] = layers[on] ? 0 : 1;
  if (layers[on]) {
    layers[off] = 0;
    layers[1] = 0;
  }
  UpdateOpButtons1();
  page_.LayoutStudyPanes();
}

void TReadingModes::VekCCC1_1Click() { ToggleTranslationLayer(2, 3); }
void TReadingModes::VekCCC2_1Click() { ToggleTranslationLayer(3, 2); }

void TReadingModes::LanguageSwitched() {
  // The page lesson's list and the panes each show their own buttons.
  UpdateOpButtons1();
  if (StudyState().StudyMode == 12) {
    window_.RepaintListPage();
  } else {
    ArrangeReaderPanes();
    PbEnglish_1->update();
    PbChinese_1->update();
  }
  window_.SyncClassroomBook();
}

// ---- reading options ----

void TReadingModes::ShowReadingOptions1() {
  const auto& u = UserSettings();
  Vek_Reading_Mode_1->SetActiveLight(u.ReadingMode1 != 0);
  Vek_Reading_Ring_1->SetActiveLight(u.ReadingRing1 != 0);
  PaintBox_Reading_Count_1->update();
}

void TReadingModes::Vek_Reading_Mode_1Click() { ToggleListReading(false); }

// Playback is stopped before the flag flips, so a running play doesn't change its kind halfway.
void TReadingModes::ToggleListReading(bool operationPage) {
  auto& s = StudyState();
  auto& u = UserSettings();
  if (operationPage) window_.StopListPage();
  else Vek_Stop_1->Click();
  u.ReadingMode1 = u.ReadingMode1 ? 0 : 1;
  UpdateOpButtons1();
  // Sentence by sentence, the sound ends at the next sentence boundary; otherwise it ends with the
  // play range.
  SetPlayEnd(u.ReadingMode1 ? s.NextBoundaryPos : s.PlayRangeEnd);
  SetPlayMute(false);
  s.RepeatCount = 0;
}

void TReadingModes::Vek_Reading_Ring_1Click() {
  UserSettings().ReadingRing1 = UserSettings().ReadingRing1 ? 0 : 1;
  UpdateOpButtons1();
}

// The box is 24 wide: x up to 5 counts down, 18 and over counts up, and 6 to 17, where the digit
// stands, does nothing. At 9 a click on the right gives 10, clamped back to 9; at 1 a click on the
// left stays 1.
void TReadingModes::PaintBox_Reading_Count_1MouseDown(int X) {
  // Clamped here, not only when painted, so the play cycle never reads 0 or 10.
  auto& times = UserSettings().RepeatTimes;
  if (X <= 5) times = static_cast<uint8_t>(std::max(times - 1, 1));
  else if (X > 17) times = static_cast<uint8_t>(std::clamp(times + 1, 1, kMaxReadingCount));
}

void TReadingModes::PaintBox_Reading_Count_1Paint(vcl::TPaintBox& box) {
  auto& times = UserSettings().RepeatTimes;
  // Written back through the reference, so painting also corrects a stored value out of range: 0
  // becomes 1 and 12 becomes 9.
  times = static_cast<uint8_t>(std::clamp<int>(times, 1, kMaxReadingCount));
  vcl::TCanvas& c = box.Canvas();
  // The box keeps what it drew: its soft edges would darken with every paint.
  c.Brush = vcl::TBrush{box.Color, vcl::bsSolid};
  c.FillRect(vcl::Rect(0, 0, box.width(), box.height()));
  if (!Image_Reading_Count_1->Picture().Empty()) c.Draw(0, 0, Image_Reading_Count_1->Picture());
  c.Font.Height = 11;
  c.Font.Color = vcl::clBlack;
  // The fill above needs the solid brush; from here it is clear, so the digit doesn't blot out the
  // picture beneath it.
  c.Brush.Style = vcl::bsClear;
  c.TextOut(10, 0, std::to_string(times));
}

}  // namespace vizu
