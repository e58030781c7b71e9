// Sentence follow-reading on the default book, end to end: the stepped virtual sound
// card, a voice spoken by espeak-ng as the microphone, and a stand-in scoring service.
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

#include "LessonWindow.h"
#include "ScoredTakes.h"
#include "mainwindow/LessonPanels.h"
#include "book/SentenceExercise.h"
#include "mainwindow/ScoreOverlay.h"
#include "book/PagePanes.h"
#include "book/TextLayout.h"
#include "com/Com.h"
#include "foundation/HttpThreads.h"
#include "foundation/VekButton.h"
#include "mainwindow/ReadingModes.h"
#include "study/StudyRules.h"
#include "testing/StandInServer.h"
#include "voice/AdvancedwavRec.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

std::string ScoreReply(int score) {
  return "state=0\r\neng=Good morning\r\nscore=" + std::to_string(score) + "\r\nsents=1\r\n" +
         std::to_string(score) + ",good\r\n" + std::to_string(score) + ",morning\r\n";
}

std::string Utf8(const QLabel* label) { return label->text().toStdString(); }

class Mode2Test : public ScoredTakesTest {
 protected:
  void SetUp() override {
    ScoredTakesTest::SetUp();
    if (HasFatalFailure()) return;
    // The program's settings of a new learner: every mode shows both languages but one.
    if (!layOutByHand) SetDefaultUserSettings();
    auto& u = UserSettings();
    u.AutoFollow2 = 0;
    u.RecLead2 = 0;
    u.ReadingMode2 = 0;
    virtualAudio.SetInputSource(audio::MakeSilenceSource());
    first = AddBook(defaultBook);
    StudyState().CurLessonIndex = first;
    form->EnterMode(0);
    ASSERT_EQ(StudyState().EnteredLesson, first);
    if (layOutByHand) {
      // The lesson's text as the reader panes lay it out: it ties the sentences to their items.
      TPaintBoxPane english(*form->Reading().PbEnglish_1), chinese(*form->Reading().PbChinese_1);
      LayoutLessonText(english, 1);
      LayoutLessonText(chinese, 2);
    }
    BindScoring();
  }

  // The learner's voice: a short sentence.
  std::string SpokenVoice() { return SpokenWav("Good morning."); }

  void Slice() {
    LessonWindowTest::Slice();
    hints.insert(Utf8(form->Reading().MemoHint_2));
  }
  bool RunUntil(const std::function<bool()>& done, int slices = 3000) {
    for (int i = 0; i < slices && !done(); ++i) Slice();
    return done();
  }
  uint8_t State() { return StudyState().PlayState; }
  TSentenceEntry Entry() { return StudyRecordState().SentenceEntries[StudyState().CurStudyEntry - 1]; }
  int32_t Attempts() { return Entry().ModeCounts[0]; }
  int32_t FollowCount() { return Entry().ModeCounts[2]; }

  // One round from Start: the model plays, the learner speaks once it has, the take
  // goes for its score and plays back; returns when the score overlay is up.
  void ReadAfterTheModel(const std::string& voice, bool byStartButton = false) {
    hints.clear();
    if (byStartButton) form->Reading().Vek_Start_2->Click();
    else form->Reading().ImgStart_2Click(nullptr);
    EXPECT_EQ(Utf8(form->Reading().MemoHint_2), "正在播放原声");
    EXPECT_EQ(State(), 0);
    ASSERT_TRUE(RunUntil([&] { return State() == 1; })) << "the model never ended";
    EXPECT_GT(GetWavChartSampleCount(PageViewState().WavCharts[0]), 0);
    EXPECT_EQ(Utf8(form->Reading().MemoHint_2), "等待您的录音");
    // Silence first: the take waits for the voice.
    for (int i = 0; i < 5; ++i) Slice();
    EXPECT_EQ(State(), 1);
    EXPECT_EQ(form3->Recorder->RecState, 0);
    virtualAudio.SetInputSource(audio::MakeWavSource(voice));
    ASSERT_TRUE(RunUntil([&] { return State() == 2; })) << "the take never ended";
    virtualAudio.SetInputSource(audio::MakeSilenceSource());
    EXPECT_TRUE(hints.count("录音已开始......"));
    EXPECT_EQ(Utf8(form->Reading().MemoHint_2), "正在播用户录音");
    ASSERT_TRUE(services().RunUntil([&] { return form3->ScoreBusy == 0 && THttpThread::LiveThreads() == 0; }));
    ASSERT_TRUE(RunUntil([&] { return form->Score().Panel_Score->isVisibleTo(form.get()); }))
        << "the take never played back";
  }

  // The overlay's ticks of 100 ms until it goes; the model's replay then runs out.
  int AnimateAndReplay() {
    int ticks = 0;
    while (form->Score().Panel_Score->isVisibleTo(form.get()) && ticks < 200) {
      services().Advance(100);
      services().Drain();
      ++ticks;
    }
    EXPECT_EQ(State(), 3);
    EXPECT_EQ(Utf8(form->Reading().MemoHint_2), "正在播放原声");
    services().Advance(200);  // the player starts
    EXPECT_EQ(form3->Player->StartPos(), StudyState().CurSentencePos);
    EXPECT_EQ(form3->Player->EndPos(), StudyState().NextBoundaryPos);
    EXPECT_TRUE(RunUntil([&] { return Utf8(form->Reading().MemoHint_2).empty(); })) << "the replay never ended";
    return ticks;
  }

  // The current sentence's entry and the lesson's points as the study record file holds them.
  std::pair<TSentenceEntry, uint16_t> OnDisk() {
    const TStudyBlock& block = LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex);
    TSentenceEntry entry{};
    TStudyBlock saved{};
    auto file = rtl::TFileStream::TryOpen(ProgramState().UserFilePrefix + ".EHR", rtl::TFileMode::OpenRead);
    if (!file) return {entry, 0};
    file->SetPosition(block.AreaOffset + int64_t{65} * (StudyState().CurStudyEntry - 1));
    file->Read(&entry, sizeof entry);
    for (int64_t at = 40288; file->SetPosition(at), file->Read(&saved, sizeof saved) == sizeof saved; at += 52)
      if (saved.LessonId == block.LessonId) break;
    return {entry, saved.Points};
  }
  // Where the slot's take lies in the recording file.
  std::pair<int32_t, int32_t> TakeBounds(int32_t slot) {
    if (!form3->Recorder->SetCurSegNo(slot)) return {0, 0};
    return {form3->Recorder->SegStart(), form3->Recorder->SegEnd()};
  }
  // Pixels of image clearly off the background whose neighbourhood in reference is all
  // background (reach: how many pixels around); with reach -1, every inked pixel.
  static int InkOutside(const QImage& image, const QImage& reference, QRgb background, int reach) {
    auto inked = [background](QRgb p) {
      return std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                 std::abs(qBlue(p) - qBlue(background)) > 120;
    };
    auto touched = [&](int x, int y) {
      for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
          const int rx = x + dx, ry = y + dy;
          if (rx >= 0 && ry >= 0 && rx < reference.width() && ry < reference.height() &&
              reference.pixel(rx, ry) != background)
            return true;
        }
      return false;
    };
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (inked(image.pixel(x, y)) && (reach < 0 || !touched(x, y))) ++count;
    return count;
  }
  // Pixels in the colour of the part of the sentence heard so far.
  static int SpokenPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (qBlue(p) > 120 && qRed(p) < 60 && qGreen(p) < 60) ++count;
      }
    return count;
  }

  bool layOutByHand = true;
  int32_t first = 0;
  std::set<std::string> hints;  // every text the hint line showed in a round
};

TEST_F(Mode2Test, ATakeIsScoredAnimatedKeptAtItsBestAndReadBackAfterLeaving) {
  const std::string voice = SpokenVoice();
  ASSERT_FALSE(voice.empty()) << "espeak-ng and sox make the learner's voice (scripts/install-deps)";
  server.On("/deal_sentence/", std::vector<standin::TReply>{standin::TextReply(ScoreReply(85)), standin::TextReply(ScoreReply(80)),
                                                           standin::TextReply(ScoreReply(95))});
  form->Lesson().VekButton_2_T->Click();
  auto& s = StudyState();
  ASSERT_EQ(s.StudyMode, 2);
  EXPECT_EQ(Utf8(form->Reading().MemoHint_2), "请点击“开始”按钮。");
  EXPECT_FALSE(form->Lesson().VekButton_2_T->isEnabled());

  // The sentence has no recording segment until its first take gives it one.
  const int32_t segments = form3->Recorder->SegFile()->Count;
  ReadAfterTheModel(voice, true);
  EXPECT_EQ(Utf8(form->Reading().LblScore_2), "本句录音得分：85  最高得分：85");
  EXPECT_EQ(s.LastScore, 85);
  EXPECT_EQ(form3->Recorder->SegFile()->Count, segments + 1);
  EXPECT_EQ(Entry().RecordSlot + 0, segments + 1);
  EXPECT_GT(TakeBounds(Entry().RecordSlot).second, 0);
  // The scored sentence is in the study record at once: an end without leaving loses
  // neither its score nor the lesson's points.
  services().Drain();
  EXPECT_EQ(OnDisk().first.Score + 0, 85);
  EXPECT_EQ(OnDisk().first.RecordSlot + 0, segments + 1);
  EXPECT_EQ(OnDisk().second, LessonState().BokInfos->GetStudyBlock(first).Points);
  EXPECT_GT(OnDisk().second, 0);
  EXPECT_EQ(AnimateAndReplay(), 30);
  const int32_t sentence = s.StudyCursor;
  EXPECT_EQ(Entry().Score + 0, 85);
  EXPECT_EQ(Attempts(), 1);
  EXPECT_EQ(FollowCount(), 1);

  // A lower score is shown but keeps the best.
  ReadAfterTheModel(voice);
  EXPECT_EQ(s.StudyCursor, sentence);
  EXPECT_EQ(Utf8(form->Reading().LblScore_2), "本句录音得分：80  最高得分：85");
  EXPECT_EQ(AnimateAndReplay(), 30);

  // Read along with the model: counted and shown, never the best.
  UserSettings().RecLead2 = 1;
  ReadAfterTheModel(voice);
  EXPECT_EQ(Utf8(form->Reading().LblScore_2), "本句录音得分：95  最高得分：85");
  AnimateAndReplay();
  UserSettings().RecLead2 = 0;
  EXPECT_EQ(Entry().Score + 0, 85);
  EXPECT_EQ(Attempts(), 3);

  // Leaving saves the record; the lesson opened again reads the best back.
  form->Lesson().ResetStudyPanels();
  FreeLessonData(first);
  StudyRecordState().Reset();
  ReadStudyRecord(ProgramState().UserFilePrefix + ".EHR");
  s.CurLessonIndex = first;
  form->EnterMode(0);
  form->Lesson().VekButton_2_T->Click();
  form->Reading().Vek_Start_2->Click();
  EXPECT_EQ(s.StudyCursor, sentence);
  EXPECT_EQ(Entry().Score + 0, 85);
  EXPECT_EQ(Utf8(form->Reading().LblScore_2), "本句录音得分：-  最高得分：85");
}

// The box shows the sentence being practised and nothing of the one before: after a
// take on each of two sentences, the first one back looks as it did when it was first
// shown. While the model plays, the part heard so far takes its own colour.
TEST_F(Mode2Test, TheSentenceBoxShowsOnlyTheSentencePractised) {
  const std::string voice = SpokenVoice();
  ASSERT_FALSE(voice.empty()) << "espeak-ng and sox make the learner's voice (scripts/install-deps)";
  server.On("/deal_sentence/", standin::TextReply(ScoreReply(85)));
  form->Lesson().VekButton_2_T->Click();
  auto& s = StudyState();
  const int32_t first = s.StudyCursor;
  const QImage clean = form->Reading().PbSentenDisp_2->grab().toImage();
  const QRgb background = clean.pixel(0, 0);
  ASSERT_GT(InkOutside(clean, clean, background, -1), 0) << "the sentence is not shown";

  ReadAfterTheModel(voice, true);
  AnimateAndReplay();
  form->Reading().Vek_Next_2->Click();
  ASSERT_NE(s.StudyCursor, first);
  for (int i = 0; i < 10; ++i) Slice();
  EXPECT_GT(SpokenPixels(form->Reading().PbSentenDisp_2->grab().toImage()), 0) << "the part heard is not coloured";
  ReadAfterTheModel(voice);
  AnimateAndReplay();
  form->Reading().Vek_Start_2->Click();  // while a run plays: back to the first sentence
  ASSERT_EQ(s.StudyCursor, first);
  EXPECT_EQ(InkOutside(form->Reading().PbSentenDisp_2->grab().toImage(), clean, background, 1), 0);
}

// Stop ends the wait for the learner's voice: a sound after it records nothing, and
// the sentence keeps the take the learner made.
TEST_F(Mode2Test, AfterStopASoundDoesNotReplaceTheTake) {
  const std::string voice = SpokenVoice();
  ASSERT_FALSE(voice.empty()) << "espeak-ng and sox make the learner's voice (scripts/install-deps)";
  server.On("/deal_sentence/", standin::TextReply(ScoreReply(85)));
  form->Lesson().VekButton_2_T->Click();
  ReadAfterTheModel(voice, true);
  AnimateAndReplay();
  const int32_t slot = StudyState().CurRecordSlot;
  const auto take = TakeBounds(slot);
  ASSERT_GT(take.second, 0);

  form->Reading().ImgStart_2Click(nullptr);
  ASSERT_TRUE(RunUntil([&] { return State() == 1; })) << "the model never ended";
  ASSERT_TRUE(IsRecording());
  form->Reading().Vek_Stop_2->Click();
  EXPECT_FALSE(IsRecording());
  virtualAudio.SetInputSource(audio::MakeWavSource(voice));
  for (int i = 0; i < 200; ++i) Slice();
  EXPECT_NE(form3->Recorder->RecState, 1);
  EXPECT_EQ(TakeBounds(slot), take);
}

// A pane of the same learner, its recorder on the program's recording file, waits for
// the voice in a take of its own: the program's follow-reading records nothing then.
// Instead of waiting for a take that cannot come, it stops and its score line says
// another window is recording and what to do; once the pane's take is over, Start
// records as ever.
TEST_F(Mode2Test, WhileAnotherWindowsTakeHoldsTheRecorderTheRunStopsAndSaysSo) {
  const std::string voice = SpokenVoice();
  ASSERT_FALSE(voice.empty()) << "espeak-ng and sox make the learner's voice (scripts/install-deps)";
  server.On("/deal_sentence/", standin::TextReply(ScoreReply(85)));
  std::unique_ptr<TAdvancedwavRec> pane = PaneTakeUnderWay();
  ASSERT_TRUE(pane);

  form->Lesson().VekButton_2_T->Click();
  form->Reading().Vek_Start_2->Click();
  ASSERT_TRUE(RunUntil([&] { return State() == 10; })) << "the run never stopped";
  EXPECT_EQ(Utf8(form->Reading().LblScore_2), "另一个窗口正在录音，本句没有录。请等它录完再点“开始”。");
  EXPECT_EQ(Utf8(form->Reading().MemoHint_2), "");
  EXPECT_FALSE(StudyState().PlayingFlag);
  EXPECT_FALSE(IsRecording());
  // The voice heard now is the pane's take, not the program's.
  virtualAudio.SetInputSource(audio::MakeWavSource(voice));
  for (int i = 0; i < 50; ++i) Slice();
  EXPECT_EQ(State(), 10);
  EXPECT_EQ(Attempts(), 0);
  virtualAudio.SetInputSource(audio::MakeSilenceSource());

  pane->Disarm();
  pane->Close();
  ReadAfterTheModel(voice, true);
  EXPECT_EQ(Attempts(), 1);
}

// Auto-follow goes on from a recorder waiting for another try: a sound once the next
// sentence plays is not a take of the sentence left behind.
TEST_F(Mode2Test, AutoFollowLeavesTheTakeOfTheSentenceBehindAsItWas) {
  const std::string voice = SpokenVoice();
  ASSERT_FALSE(voice.empty()) << "espeak-ng and sox make the learner's voice (scripts/install-deps)";
  server.On("/deal_sentence/", standin::TextReply(ScoreReply(85)));
  UserSettings().AutoFollow2 = 1;
  form->Lesson().VekButton_2_T->Click();
  auto& s = StudyState();
  ReadAfterTheModel(voice, true);
  ASSERT_TRUE(RunUntil([&] { return form->Score().Timer4.Enabled(); })) << "no wait for another try";
  ASSERT_TRUE(IsRecording());
  const int32_t sentence = s.StudyCursor, slot = s.CurRecordSlot;
  const auto take = TakeBounds(slot);
  ASSERT_GT(take.second, 0);
  ASSERT_TRUE(RunUntil([&] { return s.StudyCursor != sentence; })) << "auto-follow never went on";
  virtualAudio.SetInputSource(audio::MakeWavSource(voice));
  for (int i = 0; i < 200; ++i) Slice();
  EXPECT_EQ(TakeBounds(slot), take);
}

// The scoring service out of reach: the animation ends at once with no score, counts
// nothing, and the model plays again. Offline the learner is told, beside the score,
// that scores need the network; online the service was only down for a while.
TEST_F(Mode2Test, WithTheServiceDownNoScoreIsShownAndTheModelPlaysAgain) {
  const std::string voice = SpokenVoice();
  ASSERT_FALSE(voice.empty()) << "espeak-ng and sox make the learner's voice (scripts/install-deps)";
  form->Lesson().VekButton_2_T->Click();
  // The last score shown before must not come back.
  form->Score().LoadScoreImages(85);
  VoiceState().ScoreUploadServiceUrl = "http://127.0.0.1:1";
  for (const bool offline : {false, true}) {
    SCOPED_TRACE(offline ? "offline" : "online");
    AccountState().OfflineMode = offline;
    const std::string told = offline ? "本句录音得分：-  最高得分：-  录音评分需要连接网络。" : "本句录音得分：-  最高得分：-";
    ReadAfterTheModel(voice, true);
    EXPECT_EQ(form3->ScoreFailed, 1);
    EXPECT_EQ(Utf8(form->Reading().LblScore_2), told);
    EXPECT_TRUE(form->Reading().LblScore_2->isVisibleTo(form.get()));
    EXPECT_TRUE(form->Score().ScoreBigPicture.Empty());
    EXPECT_LE(AnimateAndReplay(), 1);
    EXPECT_EQ(Utf8(form->Reading().LblScore_2), told);  // said once, and it stays for the take
    EXPECT_EQ(Entry().Score + 0, 0);
    EXPECT_EQ(Attempts(), 0);
    form->Reading().ImgStop_2Click();
  }
}

// A score that never comes ends the animation after 10 s the same way.
TEST_F(Mode2Test, AScoreThatNeverComesEndsTheAnimationAfterTenSeconds) {
  form->Lesson().VekButton_2_T->Click();
  form->Reading().ImgStart_2Click(nullptr);
  auto& s = StudyState();
  s.PlayState = 2;
  form3->ScoreFailed = 0;
  form3->ScoreRequestTime = form3->ScoreReplyTime + 1;  // asked, not answered
  form->Score().ShowScorePanel();
  int ticks = 0;
  while (form->Score().Panel_Score->isVisibleTo(form.get()) && ticks < 1000) {
    services().Advance(100);
    ++ticks;
  }
  EXPECT_EQ(ticks, 100);
  EXPECT_EQ(s.PlayState, 3);
  EXPECT_EQ(Utf8(form->Reading().LblScore_2), "本句录音得分：-  最高得分：-");
  EXPECT_EQ(Utf8(form->Reading().MemoHint_2), "正在播放原声");
}

// Auto-follow goes on once the learner let the 4 s pass, though the recorder stays
// armed for another try; only a take under way or a score awaited holds it back.
TEST_F(Mode2Test, AutoFollowGoesOnWhileTheRecorderWaitsForAnotherTry) {
  form->Lesson().VekButton_2_T->Click();
  form->Reading().ImgStart_2Click(nullptr);
  auto& s = StudyState();
  const int32_t sentence = s.StudyCursor;
  s.PlayState = 1;
  StartRecordSegment(s.CurRecordSlot, 22050);
  ASSERT_TRUE(IsRecording());
  form3->ScoreBusy = 1;
  form->Score().Timer4.SetEnabled(true);
  services().Advance(4000);
  EXPECT_EQ(s.StudyCursor, sentence);
  EXPECT_TRUE(form->Score().Timer4.Enabled());
  form3->ScoreBusy = 0;
  services().Advance(4000);
  EXPECT_NE(s.StudyCursor, sentence);
  EXPECT_TRUE(form->Reading().FollowSentenceEligible(s.StudyCursor));
  EXPECT_EQ(s.PlayState, 0);
  EXPECT_EQ(Utf8(form->Reading().MemoHint_2), "正在播放原声");
  for (int i = 0; i < 3; ++i) Slice();  // the wait for another try of the sentence left behind ends
  EXPECT_FALSE(IsRecording());
}

// Next skips the sentences not marked for follow-reading and wraps; Start while a run
// plays steps back; a chart with nothing on it offers no part to play.
TEST_F(Mode2Test, SentencesAreChosenAmongTheMarkedOnes) {
  form->Lesson().VekButton_2_T->Click();
  auto& s = StudyState();
  const int32_t count = form->Reading().FollowSentenceCount();
  ASSERT_GE(count, 4);
  auto& lesson = LessonState();
  for (int32_t n = 1; n <= count; ++n)
    lesson.SentenceExercises().Records[static_cast<size_t>(n - 1)].SetKindOn(1, n == 2 || n == 4);
  SummarizeSentenceExercises();
  ASSERT_TRUE(lesson.ExerciseSummary()[0]);
  s.StudyCursor = 1;
  form->Reading().Vek_Start_2->Click();  // 1 is not marked: the first marked one
  EXPECT_EQ(s.StudyCursor, 2);
  form->Reading().Vek_Next_2->Click();
  EXPECT_EQ(s.StudyCursor, 4);
  form->Reading().Vek_Next_2->Click();
  EXPECT_EQ(s.StudyCursor, 2);
  form->Reading().Vek_Start_2->Click();  // playing: back, wrapping to the last marked one
  EXPECT_EQ(s.StudyCursor, 4);

  ClearWavChart(PageViewState().WavCharts[0], 0);
  s.PlayState = 1;
  form->Reading().PlayChosenPart2(false);
  EXPECT_EQ(s.PlayState, 1);
}

// The model chart's play picture plays the part chosen on the chart, not the sentence:
// the pressed picture hides, its twin shows through, and the release brings it back.
TEST_F(Mode2Test, TheChartsPlayPicturePlaysTheChosenPart) {
  form->Lesson().VekButton_2_T->Click();
  form->Reading().ImgStart_2Click(nullptr);
  ASSERT_TRUE(RunUntil([&] { return State() == 1; })) << "the model never ended";
  auto& s = StudyState();
  TWavChartState& model = PageViewState().WavCharts[0];
  const int32_t length = GetWavChartSampleCount(model);
  ASSERT_GT(length, 4);
  model.SelStart = length / 4;
  model.SelEnd = length / 2;
  const int32_t span = s.NextBoundaryPos - s.CurSentencePos;

  vcl::TImage* play = form->Reading().ImgZoomPlay1U_2;
  const QPointF at(5, 5);
  QMouseEvent press(QEvent::MouseButtonPress, at, play->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(play, &press);
  EXPECT_FALSE(play->Visible());
  EXPECT_TRUE(form->Reading().ImgZoomPlay1D_2->Visible());
  QMouseEvent release(QEvent::MouseButtonRelease, at, play->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(form->Reading().ImgZoomPlay1D_2, &release);  // the twin under the pointer
  EXPECT_TRUE(play->Visible());
  EXPECT_EQ(State(), 5);
  EXPECT_EQ(Utf8(form->Reading().MemoHint_2), "正在播放原声");
  const int32_t from = s.CurSentencePos + static_cast<int32_t>(static_cast<double>(span) / length * (length / 4));
  const int32_t to = s.CurSentencePos + static_cast<int32_t>(static_cast<double>(span) / length * (length / 2));
  EXPECT_EQ(s.PlayRangeStart, from);
  EXPECT_EQ(s.PlayRangeEnd, to);
  services().Advance(200);  // the player starts, on whole sample frames
  EXPECT_NEAR(form3->Player->StartPos(), from, 2);
  EXPECT_NEAR(form3->Player->EndPos(), to, 2);
}

// The lesson entered and mode 2 chosen as the program does it, nothing laid out by the
// test: Start picks a sentence of the default book and its model plays.
class Mode2ProgramPathTest : public Mode2Test {
 protected:
  Mode2ProgramPathTest() { layOutByHand = false; }
};

TEST_F(Mode2ProgramPathTest, StartPlaysTheModelOfASentenceOfTheDefaultBook) {
  form->Lesson().VekButton_2_T->Click();
  auto& s = StudyState();
  ASSERT_EQ(s.StudyMode, 2);
  ASSERT_GE(form->Reading().FollowSentenceCount(), 1);
  form->Reading().Vek_Start_2->Click();
  EXPECT_EQ(Utf8(form->Reading().MemoHint_2), "正在播放原声");
  EXPECT_TRUE(form->Reading().FollowSentenceEligible(s.StudyCursor));
  EXPECT_LT(s.CurSentencePos, s.NextBoundaryPos);
  services().Advance(200);  // the player starts
  EXPECT_EQ(form3->Player->StartPos(), s.CurSentencePos);
  EXPECT_EQ(form3->Player->EndPos(), s.NextBoundaryPos);
  EXPECT_TRUE(RunUntil([&] { return State() == 1; })) << "the model never ended";
  EXPECT_GT(GetWavChartSampleCount(PageViewState().WavCharts[0]), 0);
}

TEST(ScoreDisplay, PicturesByScore) {
  struct TCase {
    int32_t Score, Picture;
    THintRange Hints;
  } cases[] = {{95, 95, {0, 1}}, {75, 75, {2, 4}}, {40, 40, {5, 7}}, {120, 100, {0, 1}}, {-5, 0, {5, 7}},
               {90, 90, {0, 1}}, {60, 60, {2, 4}}};
  for (const TCase& c : cases) {
    EXPECT_EQ(ScorePictureNumber(c.Score), c.Picture) << c.Score;
    EXPECT_EQ(ScoreHintRange(c.Score), c.Hints) << c.Score;
  }
}

}  // namespace
