/*
 * Checks the state and widgets around an open lesson: points, average score and study time, the
 * languages and buttons of each mode, the ring timer and the score overlay. Tests that need a
 * lesson call Enter() first, then write straight into shared state such as StudyState() or the
 * lesson's study block, call one update method of the form, and read back the state or the
 * widgets. Time moves only through services().Advance, so the intervals are exact. The shared
 * state outlives a single check, which is why loops and later steps set it again before each call.
 */
#include <QLabel>
#include <gtest/gtest.h>

#include "LessonWindow.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/SentenceDrills.h"
#include "mainwindow/WordDrill.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
#include "book/WavChart.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "voice/XaudioPlayerThread.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

class StudyPanelsTest : public LessonWindowTest {
 protected:
  void Enter() {
    // The index has to be stored before EnterMode, and Block() uses the same index later. The
    // helper returns void because ASSERT_TRUE needs a function without a return value.
    StudyState().CurLessonIndex = AddBook(defaultBook);
    form->EnterMode(0);
    ASSERT_TRUE(LessonIsOpen());
  }
  // Gives a reference, so a test can preset Points or MaxPoints in the lesson's own block.
  TStudyBlock& Block() { return LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex); }
  // Qt hands the text over as UTF-8; expected strings pass through rtl::Gbk as well, so both sides
  // compare in one encoding.
  static std::string Text(QLabel* label) { return rtl::Gbk(label->text().toStdString()); }
};

TEST_F(StudyPanelsTest, ProgressAndScoresOfTheLessonShowUnderThePage) {
  Enter();
  ASSERT_EQ(LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount, 12);
  Block().Points = 0;
  Block().MaxPoints = 3000;
  form->Lesson().AddLessonProgress(1);
  EXPECT_EQ(Block().Points, 7);  // 12 sentences: 7 a unit
  EXPECT_EQ(Text(form->OpBar().LblScore_CurBok_), "7/3000");
  // While one section is shown, the whole lesson's count still sets the step.
  StudyState().ShownSection = 1;
  // The second step adds 3, from 7 to 10, and not 7 again: the count of 30 in LessonRecordCopy now
  // sets it.
  LessonState().LessonRecordCopy.SentenceCount = 30;
  form->Lesson().AddLessonProgress(1);
  EXPECT_EQ(Block().Points, 10);
  StudyState().ShownSection = 0;

  auto& entries = StudyRecordState().SentenceEntries;
  // Six scores of 90 and six of 0 give 540 / 12 = 45. Sentences without a score count in the
  // divisor, and the 30 still in LessonRecordCopy does not, as that would give 18.
  for (int k = 0; k < 12; ++k) entries[k].Score = k < 6 ? 90 : 0;
  form->Lesson().UpdateAverageRecordScore();
  EXPECT_EQ(Block().AverageScore, 45);
  EXPECT_EQ(Text(form->OpBar().LblScore_Record_), rtl::Gbk("录音平均得分：") + "45");
}

TEST_F(StudyPanelsTest, StudyTimeGrowsWithTheClockAndCountsAnAbsenceAs40Seconds) {
  Enter();
  // Joins days and milliseconds of the day into one number. The cast comes before the
  // multiplication because 25 days in milliseconds already exceed a 32-bit int.
  auto ms = [](TTimeStamp t) { return static_cast<int64_t>(t.Date) * 86400000 + t.Time; };
  // This call comes before start is read, so time counted up to here stays out of the differences
  // below.
  form->Lesson().AccumulateStudyTime();
  const int64_t start = ms(Block().StudyTime);
  services().Advance(30000);
  form->Lesson().AccumulateStudyTime();
  EXPECT_EQ(ms(Block().StudyTime) - start, 30000);
  // The gap of 120 s adds only 40000 ms, making 30000 + 40000 = 70000; counted in full it would be
  // 150000. The 30 s gap before it counts whole.
  services().Advance(120000);
  form->Lesson().AccumulateStudyTime();
  EXPECT_EQ(ms(Block().StudyTime) - start, 70000);
}

// Entering a mode restores its language choice; mode 3 shows exactly one language.
TEST_F(StudyPanelsTest, EachModeGetsBackItsLanguages) {
  Enter();
  auto& s = StudyState();
  auto& saved = UserSettings().SavedLayersByMode;
  s.StudyMode = 6;
  s.ShowLayers = {1, 1, 1, 1};
  form->Lesson().ResetStudyPanels();
  EXPECT_EQ(saved[SavedEnglishLayerAt(6)], 1);
  EXPECT_EQ(saved[SavedChineseLayerAt(6)], 1);  // the default book's sentences have Chinese texts
  EXPECT_EQ(s.PlayState, 10);
  EXPECT_TRUE(s.PausedByUser);
  EXPECT_FALSE(form->Reading().Timer1.Enabled());
  for (int k = 1; k <= 10; ++k) EXPECT_TRUE(form->StudyPanel(k)->isHidden()) << k;

  struct TCase {
    uint8_t savedEnglish, savedChinese;
    std::array<uint8_t, 2> shown;
  };
  // With both languages saved, Chinese wins: {1, 1} is shown as {0, 1}.
  for (const TCase& c : {TCase{1, 0, {1, 0}}, TCase{0, 1, {0, 1}}, TCase{1, 1, {0, 1}}}) {
    saved[SavedEnglishLayerAt(3)] = c.savedEnglish;
    saved[SavedChineseLayerAt(3)] = c.savedChinese;
    // The mode is set before PrepareModeEntry because the saved choice is kept per mode, here in
    // the slots for mode 3.
    s.StudyMode = 3;
    form->Lesson().PrepareModeEntry();
    EXPECT_EQ(s.ShowLayers[0], c.shown[0]);
    EXPECT_EQ(s.ShowLayers[1], c.shown[1]);
    EXPECT_EQ(s.ShowLayers[2], 0);
    EXPECT_EQ(s.CurSentencePos, -1);
    const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(s.CurLessonIndex);
    // The play range ends where the lesson's audio ends, at its start plus its length, not at the
    // end of a sentence.
    EXPECT_EQ(s.PlayRangeEnd, lesson.AudioStart + lesson.AudioLength);
  }
}

TEST_F(StudyPanelsTest, TheOperationButtonsFollowTheMode) {
  Enter();
  struct TCase {
    int mode;
    bool playing;
    std::vector<TVekImageButton*> shown;
    bool usable;
  };
  TForm1& f = *form;
  // With the loop flag set, mode 1 is expected to show VekImageButton_Circle and not
  // VekImageButton_Circle_No.
  UserSettings().LoopFlag1 = 1;
  StudyState().ShowLayers = {1, 1, 0, 0};
  const TCase cases[] = {
      {1, false, {f.OpBar().VekImageButton_Play, f.OpBar().VekImageButton_English, f.OpBar().VekImageButton_Chinese, f.OpBar().VekImageButton_Circle,
                  f.OpBar().VekImageButton_Leading}, true},
      {2, true, {f.OpBar().VekImageButton_NextSent, f.OpBar().VekImageButton_Chinese, f.OpBar().VekImageButton_Replay,
                 f.OpBar().VekImageButton_Leading}, true},
      {4, false, {f.OpBar().VekImageButton_Play, f.OpBar().VekImageButton_Chinese, f.OpBar().VekImageButton_Replay}, true},
      {6, true, {f.OpBar().VekImageButton_Pause, f.OpBar().VekImageButton_English, f.OpBar().VekImageButton_Chinese, f.OpBar().VekImageButton_Replay,
                 f.OpBar().VekImageButton_Leading}, true},
      {9, false, {f.OpBar().VekImageButton_Play, f.OpBar().VekImageButton_English, f.OpBar().VekImageButton_Handle}, true},
      {11, false, {f.OpBar().VekImageButton_NextWord, f.OpBar().VekImageButton_Chinese, f.OpBar().VekImageButton_Replay}, false},
  };
  // Every button whose visibility is compared. VekImageButton_Stop is left out because only its
  // enabled state is checked.
  const std::vector<TVekImageButton*> all = {
      f.OpBar().VekImageButton_Play,     f.OpBar().VekImageButton_Pause,   f.OpBar().VekImageButton_NextSent, f.OpBar().VekImageButton_NextWord,
      f.OpBar().VekImageButton_English,  f.OpBar().VekImageButton_English_Off, f.OpBar().VekImageButton_Chinese,
      f.OpBar().VekImageButton_Chinese_Off, f.OpBar().VekImageButton_Circle_No, f.OpBar().VekImageButton_Circle, f.OpBar().VekImageButton_Replay,
      f.OpBar().VekImageButton_Handle,   f.OpBar().VekImageButton_Leading};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mode);
    StudyState().StudyMode = c.mode;
    StudyState().PlayingFlag = c.playing;
    // Set again for each case, since an update can change the layers itself, as the mode 6 check
    // after the loop shows.
    StudyState().ShowLayers = {1, 1, 0, 0};
    switch (c.mode) {
      case 1: f.Reading().UpdateOpButtons1(); break;
      case 2: f.Reading().UpdateOpButtons2(); break;
      case 4: f.Drills().UpdateOpButtons4(); break;
      case 6: f.WholeText().UpdateOpButtons6(); break;
      case 9: f.UpdateOpButtons9(); break;
      case 11: f.WordDrill().UpdateOpButtons11(); break;
    }
    // Compares in both directions, so a button shown without being listed fails too. isHidden
    // reads the widget's own flag and does not depend on its parents being on screen.
    for (TVekImageButton* b : all)
      EXPECT_EQ(!b->isHidden(), std::find(c.shown.begin(), c.shown.end(), b) != c.shown.end())
          << b->objectName().toStdString();
    EXPECT_EQ(f.OpBar().VekImageButton_Stop->isEnabled(), c.usable);
  }
  // Role play shows both texts side by side, and never none: without the translation,
  // English comes back.
  StudyState().StudyMode = 6;
  StudyState().ShowLayers = {0, 0, 0, 0};
  f.WholeText().UpdateOpButtons6();
  EXPECT_EQ(StudyState().ShowLayers[0], 1);

  // The current mode's own button is disabled: in mode 3 index 3 is off while index 2 stays
  // usable.
  StudyState().StudyMode = 3;
  f.Lesson().UpdateModeTabs();
  EXPECT_FALSE(f.Lesson().VekImageButton_T[3]->isEnabled());
  EXPECT_TRUE(f.Lesson().VekImageButton_T[2]->isEnabled());
  EXPECT_FALSE(f.Lesson().VekImageButton_T_2->isEnabled());
  EXPECT_TRUE(f.Lesson().VekImageButton_T_1->isEnabled());
}

// Timer8 is one shot of 50 ms: it rings when its Tag asks for it and updates the
// zoom buttons of the charts that hold a wave.
TEST_F(StudyPanelsTest, TheRingTimerFiresOnceAndRingsOnlyWhenAsked) {
  TXaudioPlayerThread conversion;
  int rings = 0;
  // The comparison adds 1 for the playing state and 0 for other states, so rings counts starts
  // only.
  conversion.XaudioPlayer1->OnState = [&rings](int state) { rings += state == TXaudioPlayer::kStatePlaying; };
  rtl::WriteFileBytes(ProgramState().AppRootPath + "lib/Ringing.mivo", "not really a sound");
  for (int tag : {0, 1}) {
    SCOPED_TRACE(tag);
    rings = 0;
    // The tag doubles as the expected number of rings. It must be set before the timer starts, and
    // it is back at 0 after the shot, so a request serves once.
    form->Lesson().Timer8.Tag = tag;
    form->Lesson().Timer8.SetEnabled(true);
    services().Advance(49);
    EXPECT_TRUE(form->Lesson().Timer8.Enabled());
    services().Advance(1);
    EXPECT_FALSE(form->Lesson().Timer8.Enabled());
    EXPECT_EQ(form->Lesson().Timer8.Tag, 0);
    EXPECT_EQ(rings, tag);
  }
  // Stopped and drained while rings is still in scope, because OnState holds a reference to it and
  // locals are destroyed in reverse order.
  conversion.XaudioPlayer1->Stop();
  services().Drain();
}

// The score overlay stays while the score has not come, then hands back to the
// model sentence.
TEST_F(StudyPanelsTest, TheScoreOverlayWaitsForTheScoreThenReplaysTheSentence) {
  Enter();
  auto& s = StudyState();
  // Makes sentence 1 the current one, from its start to its start plus length, so that there is a
  // sentence to replay.
  s.CurSentencePos = LessonSentence(1)->Start;
  s.NextBoundaryPos = LessonSentence(1)->Start + LessonSentence(1)->Length;
  // A request time later than the reply time means the score is still awaited; setting both to 1
  // below marks it as arrived.
  form3->ScoreRequestTime = 1;
  form3->ScoreReplyTime = 0;  // the score is under way
  form->ShowScorePanel();
  EXPECT_FALSE(form->Panel_Score->isHidden());
  services().Advance(100 * 40);
  EXPECT_FALSE(form->Panel_Score->isHidden());
  form3->ScoreReplyTime = 1;
  services().Advance(100 * 30);
  EXPECT_TRUE(form->Panel_Score->isHidden());
  EXPECT_FALSE(form->Timer_Show_Score.Enabled());
  EXPECT_EQ(s.PlayState, 3);
  EXPECT_EQ(rtl::Gbk(form->Reading().MemoHint_2->text().toStdString()), rtl::Gbk("正在播放原声"));
  // The panel is already hidden here; the call must still leave the timer's Tag at 60.
  form->HideScorePanel();
  EXPECT_EQ(form->Timer_Show_Score.Tag, 60);
}

}  // namespace
