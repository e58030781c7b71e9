// The main window: continuous play's controls: entering the mode, play and pause
// with resume, stop, loop and the language switches.
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/Form1.h"
#include "study/StudyRules.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

// Looks the lesson up without a check, so the handlers here test LessonIsOpen before they reach
// it.
const TLessonRecord& OpenLesson() { return LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex); }

// Binds a shared button to a handler of this mode unless its owner already has.
template <class TButton>
void BindOnce(TButton* button, std::function<void()> handler) {
  // An existing OnClick wins, so the order in which the modes are initialised decides who owns a
  // shared button. A null button is passed over.
  if (button && !button->OnClick) button->OnClick = [handler = std::move(handler)](QObject*) { handler(); };
}

}  // namespace

// Builds the reading option controls in a row 12 pixels below the top of the play button, then
// binds the mode's handlers. ShowReadingOptions1 reads the controls made here, so it can run only
// after they exist.
void TForm1::InitMode1() {
  const int bottom = Vek_Play_1->y() + 12;
  Vek_Reading_Mode_1 = new TVekButton(Panel_1);
  Vek_Reading_Mode_1->setObjectName(QStringLiteral("Vek_Reading_Mode_1"));
  Vek_Reading_Mode_1->setGeometry(160, bottom, 32, 32);
  LoadVekButtonFaces(*Vek_Reading_Mode_1, "next");
  Vek_Reading_Mode_1->OnClick = [this](QObject*) {
    Vek_Reading_Mode_1Click();
    ShowReadingOptions1();
  };
  Vek_Reading_Ring_1 = new TVekButton(Panel_1);
  Vek_Reading_Ring_1->setObjectName(QStringLiteral("Vek_Reading_Ring_1"));
  Vek_Reading_Ring_1->setGeometry(200, bottom, 32, 32);
  LoadVekButtonFaces(*Vek_Reading_Ring_1, "bell");
  Vek_Reading_Ring_1->OnClick = [this](QObject*) {
    Vek_Reading_Ring_1Click();
    ShowReadingOptions1();
  };
  Image_Reading_Count_1 = new vcl::TImage(Panel_1);
  Image_Reading_Count_1->setObjectName(QStringLiteral("Image_Reading_Count_1"));
  Image_Reading_Count_1->hide();
  vcl::TPicture countPicture;
  // Without the picture file the image object still exists but stays empty; it is hidden either
  // way.
  if (LoadSkinPicture(countPicture, "skin/reading_count.png")) Image_Reading_Count_1->SetPicture(countPicture);
  PaintBox_Reading_Count_1 = new vcl::TPaintBox(Panel_1);
  PaintBox_Reading_Count_1->setObjectName(QStringLiteral("PaintBox_Reading_Count_1"));
  PaintBox_Reading_Count_1->setGeometry(240, bottom + 9, 24, 14);
  PaintBox_Reading_Count_1->OnPaint = [this](QObject*) { PaintBox_Reading_Count_1Paint(*PaintBox_Reading_Count_1); };
  PaintBox_Reading_Count_1->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int) {
    PaintBox_Reading_Count_1MouseDown(x);
    PaintBox_Reading_Count_1->update();
  };
  ShowReadingOptions1();

  for (TVekButton* tab : {VekButton_1_T, VekButton_1A_T, VekButton_12_T})
    BindOnce(tab, [this] { Image_1HClick(); });
  BindOnce(VekImageButton_T[1], [this] { Image_1HClick(); });
  BindOnce(ImgEnglish_1, [this] { ImgEnglish_1Click(); });
  BindOnce(ImgChinese_1, [this] { ImgChinese_1Click(); });
  // The operation bar's buttons, on the pages of continuous play (the bar's English
  // image switches the Chinese text, as its Chinese image the English).
  auto m = [this](void (TForm1::*handler)()) { return std::function<void()>([this, handler] { (this->*handler)(); }); };
  ModeButtons[1].Circle = m(&TForm1::ImgCircle_1Click);
  // Continuous play and the page mode share these two handlers, so a language click on the bar
  // takes the same path in both and LanguageSwitched sorts out what to repaint.
  for (int mode : {1, 12}) {
    ModeButtons[static_cast<size_t>(mode)].English = m(&TForm1::ImgChinese_1Click);
    ModeButtons[static_cast<size_t>(mode)].Chinese = m(&TForm1::ImgEnglish_1Click);
  }
  BindOnce(VekImageButton_Leading, [this] { VekImageButton_LeadingClick(); });
}

// Enters continuous play in one of two forms. StudyMode is first set to 1 and becomes 12 when the
// lesson carries the page flag and no section is shown; the calls after the choice read the mode,
// so it has to be settled before them.
void TForm1::Image_1HClick() {
  TStudyState& s = StudyState();
  if (!LessonIsOpen()) return;
  ResetStudyPanels();
  s.StudyMode = 1;
  for (TVekButton* tab : {VekButton_1_T, VekButton_1A_T}) {
    tab->setEnabled(false);
    tab->SetActiveLight(true);
  }
  // A section of a page lesson (ShownSection above 0) is read as plain text in mode 1, although
  // the lesson itself has the page flag.
  if (IsFlagSet(OpenLesson().PageFlags, 1) && s.ShownSection <= 0) {
    Panel_Main_Op->show();
    Panel_Main_Op->raise();
    s.StudyMode = 12;
    UpdateOpButtonsList();
  } else {
    Panel_1->show();
    Panel_1->raise();
  }
  PrepareModeEntry();
  RaiseRoomPage();
  UpdateOpButtons1();
  UpdateModeTabs();
  Vek_Stop_1->setEnabled(false);
  ArrangeReaderPanes();
  s.HintKind = 1;
  DisplayHint();
}

void TForm1::ImgPlay_1Click() {
  if (!LessonIsOpen()) return;
  ToggleLessonPlay(Vek_Stop_1);
  UpdateOpButtons1();
  // The timer follows the flag that ToggleLessonPlay has just flipped: it runs during play and
  // rests in a pause.
  Timer1.SetEnabled(StudyState().PlayingFlag);
  PbEnglish_1->update();
  PbChinese_1->update();
}

// Shared by modes 1 and 12, which pass their own stop button and run their own timer. The caller
// must have checked that a lesson is open. Returns the new playing state.
bool TForm1::ToggleLessonPlay(TVekButton* stopButton) {
  TStudyState& s = StudyState();
  s.PlayingFlag = !s.PlayingFlag;
  if (s.PlayingFlag) {
    const TAudioSpan audio = LessonAudio(OpenLesson());
    SetPlayState(0);
    s.RepeatCount = 0;
    // Position -1 and boundary 0 mean that no sentence is current yet, so the first look at the
    // play position finds the boundary already passed and locates the sentence.
    s.CurSentencePos = -1;
    s.RepeatStart = 0;
    s.NextBoundaryPos = 0;
    s.PlayRangeStart = audio.Start;
    s.PlayRangeEnd = audio.Start + audio.Length;
    // Play begins at PlayBasePos, not at the range's start. With audio from 1000 to 9000 and a
    // pause that left the base at 4000, the next click plays 4000 to 9000.
    PlayWavRange(s.PlayBasePos, s.PlayRangeEnd);
    stopButton->setEnabled(true);
    s.PausedByUser = false;
  } else {
    GetPlayPosition();
    // The play position is refreshed just before, because the resume point is worked out from the
    // old base and that position. Both have to be read before playback is stopped.
    s.PlayBasePos = PausedPlayBase(s.PlayBasePos, VoiceState().PlayPosition);
    s.PausedByUser = true;
    StopAllPlayback();
  }
  return s.PlayingFlag;
}

void TForm1::ImgStop_1Click() {
  TStudyState& s = StudyState();
  if (!LessonIsOpen()) return;
  // Going back to the lesson's start is what sets stop apart from pause: the next play begins at
  // the beginning instead of the place reached.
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

void TForm1::ImgCircle_1Click() {
  UserSettings().LoopFlag1 = UserSettings().LoopFlag1 ? 0 : 1;
  UpdateOpButtons1();
}

void TForm1::ImgChinese_1Click() {
  TStudyState& s = StudyState();
  const uint8_t old = s.ShowLayers[1];
  s.ShowLayers[1] = old ? 0 : 1;
  s.ListShowEnglish = !s.ListShowEnglish;
  // The other layer takes this one's old value. From English 1 and Chinese 0, a click gives
  // English 0 and Chinese 1, and the next click turns them back.
  if (s.PageLayoutMode) s.ShowLayers[0] = old;  // a page shows one language: they swap
  // Showing the Chinese layer clears layers 2 and 3; hiding it leaves them as they are.
  if (s.ShowLayers[1]) s.ShowLayers[2] = s.ShowLayers[3] = 0;
  LanguageSwitched();
}

void TForm1::ImgEnglish_1Click() {
  TStudyState& s = StudyState();
  const uint8_t old = s.ShowLayers[0];
  s.ShowLayers[0] = old ? 0 : 1;
  s.ListShowEnglish = !s.ListShowEnglish;
  if (s.PageLayoutMode) s.ShowLayers[1] = old;
  // This comes after the swap, which could otherwise have switched on a Chinese layer that the
  // lesson has no text for.
  if (!ImgChinese_1->isEnabled()) s.ShowLayers[1] = 0;  // the lesson has no Chinese
  LanguageSwitched();
}

// Both language handlers end here after changing the layers. Mode 12 needs just its page redrawn;
// the other case must arrange the panes anew before painting them, since the set of visible layers
// has changed.
void TForm1::LanguageSwitched() {
  // The page lesson's list and the panes each show their own buttons.
  UpdateOpButtons1();
  if (StudyState().StudyMode == 12) {
    PaintBox_Main_Op->update();
  } else {
    ArrangeReaderPanes();
    PbEnglish_1->update();
    PbChinese_1->update();
  }
  Classroom().SyncClassroomBook();
}

// ---- reading options ----

void TForm1::ShowReadingOptions1() {
  const auto& u = UserSettings();
  Vek_Reading_Mode_1->SetActiveLight(u.ReadingMode1 != 0);
  Vek_Reading_Ring_1->SetActiveLight(u.ReadingRing1 != 0);
  PaintBox_Reading_Count_1->update();
}

}  // namespace vizu
