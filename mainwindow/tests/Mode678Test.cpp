// Role play, whole-text reading and recitation on the default book's study lessons,
// end to end: the stepped virtual sound card, a voice spoken by espeak-ng as the
// microphone, and a stand-in scoring service.
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "LessonWindow.h"
#include "ScoredTakes.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/ScoreOverlay.h"
#include "book/FormActor.h"
#include "book/TextLayout.h"
#include "com/Com.h"
#include "foundation/HttpThreads.h"
#include "foundation/VekButton.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/WholeTextModes.h"
#include "study/StudyRules.h"
#include "rtl/Gbk.h"
#include "testing/StandInServer.h"
#include "vcl/Dialogs.h"
#include "voice/VizuVoiceControl.h"
#include "voice/AdvancedwavRec.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/LinkDispatcher.h"
#include "mainwindow/HomeworkPanel.h"
#include "book/HomeworkSheet.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

class Mode678Test : public ScoredTakesTest {
 protected:
  void SetUp() override {
    ScoredTakesTest::SetUp();
    if (HasFatalFailure()) return;
    SetDefaultUserSettings();
    virtualAudio.SetInputSource(audio::MakeSilenceSource());
    first = AddBook(defaultBook);
    BindScoring();
  }

  // Lesson 100 + offset of the default book.
  void Open(int offset) {
    StudyState().CurLessonIndex = first + offset;
    form->EnterMode(0);
    ASSERT_EQ(StudyState().EnteredLesson, first + offset);
  }

  // The learner's voice, each saying followed by a second of silence.
  std::string Voice(int sayings = 1) { return SpokenWav("Good morning, can I help you?", sayings); }

  // 50 ms of the program: each open device finishes a buffer.
  bool RunUntil(const std::function<bool()>& done, int slices = 4000) {
    for (int i = 0; i < slices && !done(); ++i) Slice();
    return done();
  }
  void Speak(const std::string& voice) { virtualAudio.SetInputSource(audio::MakeWavSource(voice)); }
  uint8_t State() { return StudyState().PlayState; }
  int32_t Points() { return LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex).Points; }
  int32_t Step() { return LessonProgressStep(LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount); }
  TSentenceEntry& Entry() { return StudyRecordState().SentenceEntries[static_cast<size_t>(StudyState().CurStudyEntry - 1)]; }

  // The role window comes up: the roles whose lines are listed tick.
  void TickRoles(std::vector<std::string> names) {
    vcl::AnswerNextDialog([names](QDialog& dialog) {
      auto& window = static_cast<TFormActor&>(dialog);
      for (int i = 0; i < window.CheckListBox_Act->count(); ++i) {
        QListWidgetItem* item = window.CheckListBox_Act->item(i);
        for (const std::string& name : names)
          if (item->text().endsWith(QString::fromStdString(name))) item->setCheckState(Qt::Checked);
      }
      window.Vek_Act_OkClick();
    });
  }

  // The learner's click at the middle of a control: it goes to whatever the window has
  // there, so a covered control never gets it.
  void ClickAtMiddleOf(QWidget* control) {
    const QPoint at = control->mapTo(form.get(), control->rect().center());
    QWidget* under = form->childAt(at);
    ASSERT_NE(under, nullptr) << "nothing at the middle of " << control->objectName().toStdString();
    const QPointF local(under->mapFrom(form.get(), at));
    QMouseEvent press(QEvent::MouseButtonPress, local, under->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(under, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, under->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(under, &release);
  }
  // Both texts shown, the English left of its translation and neither over the other.
  ::testing::AssertionResult SideBySide(QWidget* english, QWidget* chinese) {
    if (!english->isVisibleTo(form.get()) || !chinese->isVisibleTo(form.get()))
      return ::testing::AssertionFailure() << "English shown " << english->isVisibleTo(form.get())
                                           << ", translation shown " << chinese->isVisibleTo(form.get());
    const QRect e(english->mapTo(form.get(), QPoint()), english->size());
    const QRect c(chinese->mapTo(form.get(), QPoint()), chinese->size());
    if (e.right() >= c.left()) return ::testing::AssertionFailure() << "English ends at " << e.right()
                                                                    << ", its translation starts at " << c.left();
    return ::testing::AssertionSuccess();
  }

  int32_t first = 0;
};

TEST(RoleLabel, ChosenRolesByLetterOrByNameAndCutWhenLong) {
  const rtl::TStringList names{"Tom", "Clerk", "Mary"};
  struct Row {
    int32_t mask;
    bool byName;
    const char* label;
  } rows[] = {
      {0, false, "未选择角色"},
      {0b101, false, "选择角色: A, C"},
      {0b101, true, "选择角色: Tom, Mary"},
      {0b10, false, "选择角色: B"},
      // Past 32 bytes the list ends with "..."; bit 31 is role 32.
      {static_cast<int32_t>(0xFFFFFFFFu), false, "选择角色: A, B, C, D, E, F, G, H, ..."},
  };
  for (const Row& r : rows) EXPECT_EQ(TWholeTextModes::RoleLabelText(r.mask, names, r.byName), rtl::Gbk(r.label)) << r.mask;
}

TEST_F(Mode678Test, RolePlayStopsTheBookBeforeAChosenLineRecordsItAndReplaysItInTheDialogue) {
  const std::string voice = Voice();
  ASSERT_FALSE(voice.empty()) << "espeak-ng and sox make the learner's voice (scripts/install-deps)";
  Open(1);
  TickRoles({"Tom", "Mary"});
  form->Lesson().VekButton_6_T->Click();
  auto& s = StudyState();
  ASSERT_EQ(s.StudyMode, 6);
  EXPECT_EQ(s.RoleMask, 0b101);
  EXPECT_EQ(form->WholeText().LblAct_6->text().toStdString(), "选择角色: A, C");

  form->OpBar().VekImageButton_Play->Click();  // the bar's Play starts the role play
  EXPECT_TRUE(s.PlayingFlag);
  // The book plays until the first line of Tom or Mary comes within 8000 bytes.
  ASSERT_TRUE(RunUntil([&] { return State() == 1; })) << "no line was taken";
  const int32_t line = s.CurSentencePos;
  int role = 0;
  for (int32_t n = 1; const TTextItem* it = TextItem(1, n); ++n)
    if (it->Start == line && it->Kind != 6) role = it->Tag;
  EXPECT_TRUE(role == 1 || role == 3) << role;
  // Where the book stopped: 8000 bytes before the line, give or take the block
  // the device was playing.
  EXPECT_LE(line - s.PlayBasePos, 8000 + 4096 + 1500);
  EXPECT_GT(line - s.PlayBasePos, 0);
  EXPECT_EQ(form3->Player->Playing(), false);

  const int32_t points = Points();
  const int32_t takes = Entry().ModeCounts[6] + 0;
  Speak(voice);
  ASSERT_TRUE(RunUntil([&] { return State() == 2; })) << "the take never started";
  virtualAudio.SetInputSource(audio::MakeSilenceSource());
  ASSERT_TRUE(RunUntil([&] { return State() != 2; })) << "the take never ended";
  // Two steps, no score; the dialogue goes on after the line.
  EXPECT_EQ(Points() - points, 2 * Step());
  EXPECT_EQ(Entry().ModeCounts[6] + 0, takes + 1);
  EXPECT_EQ(s.LastScore, 0);
  EXPECT_EQ(State(), 0);
  EXPECT_GE(s.PlayBasePos, line);
  const int32_t slot = Entry().RoleSlot + 0;
  EXPECT_TRUE(RecordingExists(slot));
  form->OpBar().VekImageButton_Stop->Click();
  EXPECT_EQ(State(), 10);
  EXPECT_FALSE(s.PlayingFlag);

  // The replay: the learner's take plays in place of the line, then the dialogue goes on.
  form->WholeText().Vek_Play_6->Click();
  EXPECT_EQ(State(), 4);
  ASSERT_TRUE(RunUntil([&] { return State() == 5; })) << "the learner's line never played";
  EXPECT_EQ(s.CurSentencePos, line);
  ASSERT_TRUE(RunUntil([&] { return State() == 4 && s.PlayBasePos >= line; })) << "the dialogue did not go on";
  form->WholeText().ImgStop_6Click();

  // A right click on a word of the dialogue looks it up; a left click puts it away.
  const TTextItem* word = nullptr;
  for (int32_t n = 1; const TTextItem* it = TextItem(1, n); ++n)
    if (!word && it->Kind != 6 && it->Start > 0 && it->Text.size() > 3) word = it;
  ASSERT_NE(word, nullptr);
  const int y = word->Top + 2 - s.LayerScrollY[0];
  form->WholeText().PbEnglish_6MouseDown(Qt::RightButton, word->Left + 2, y);
  EXPECT_TRUE(form->Panel_Dict->isVisibleTo(form.get()));
  form->WholeText().PbEnglish_6MouseDown(Qt::LeftButton, word->Left + 2, y);
  EXPECT_FALSE(form->Panel_Dict->isVisibleTo(form.get()));

  // Deleting the role play's recordings empties the slot.
  form->WholeText().Vek_Delete_6->Click();
  EXPECT_FALSE(RecordingExists(slot));
}

// A dialogue with a translation: both texts side by side, each language switched by its
// own button without taking the other along.
TEST_F(Mode678Test, RolePlayShowsTheDialogueBesideItsTranslationAndEnglishSwitchesItsOwnPane) {
  Open(1);
  TickRoles({"Tom"});
  ClickAtMiddleOf(form->Lesson().VekImageButton_T[6]);
  ASSERT_EQ(StudyState().StudyMode, 6);
  EXPECT_TRUE(SideBySide(form->WholeText().PbEnglish_6, form->WholeText().PbChinese_6));
  ClickAtMiddleOf(form->WholeText().Vek_English_6);
  EXPECT_FALSE(form->WholeText().PbEnglish_6->isVisibleTo(form.get()));
  EXPECT_TRUE(form->WholeText().PbChinese_6->isVisibleTo(form.get()));
  ClickAtMiddleOf(form->WholeText().Vek_English_6);
  EXPECT_TRUE(SideBySide(form->WholeText().PbEnglish_6, form->WholeText().PbChinese_6));
  ClickAtMiddleOf(form->WholeText().Vek_Chinese_6);
  EXPECT_TRUE(form->WholeText().PbEnglish_6->isVisibleTo(form.get()));
  EXPECT_FALSE(form->WholeText().PbChinese_6->isVisibleTo(form.get()));
}

TEST_F(Mode678Test, ALessonWithoutRoleNamesHasNoRolePlay) {
  Open(1);
  LessonState().RoleNames.Clear();
  form->Lesson().VekButton_6_T->Click();  // no role window comes up: it would wait here
  EXPECT_NE(StudyState().StudyMode, 6);
}

TEST_F(Mode678Test, WholeTextReadingCountsDoubleWithoutTextAndLead) {
  const std::string voice = Voice();
  ASSERT_FALSE(voice.empty()) << "espeak-ng and sox make the learner's voice (scripts/install-deps)";
  Open(1);
  form->Lesson().VekButton_7_T->Click();
  auto& s = StudyState();
  ASSERT_EQ(s.StudyMode, 7);
  struct Row {
    bool english;
    uint8_t lead;
    int steps;
  } rows[] = {{false, 0, 4}, {false, 1, 2}, {true, 0, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.english) + " " + std::to_string(r.lead));
    if ((s.ShowLayers[0] != 0) != r.english) form->WholeText().ImgEnglish_7Click();
    if (!r.english && s.ShowLayers[1] == 0) form->WholeText().ImgChinese_7Click();
    ASSERT_EQ(s.ShowLayers[0] != 0, r.english);
    UserSettings().RecLead7 = r.lead;
    form->WholeText().Vek_Start_7->Click();
    EXPECT_EQ(State(), 1);
    const int32_t sentence = s.CurStudyEntry;
    ASSERT_TRUE(RunUntil([&] { return State() == 2; })) << "the model never ended";
    const int32_t points = Points();
    Speak(voice);
    ASSERT_TRUE(RunUntil([&] { return State() == 3; })) << "the take never started";
    virtualAudio.SetInputSource(audio::MakeSilenceSource());
    ASSERT_TRUE(RunUntil([&] { return State() == 1; })) << "the take never ended";
    EXPECT_EQ(Points() - points, r.steps * Step());
    EXPECT_GT(s.CurStudyEntry, sentence);  // the next sentence's model plays
    form->WholeText().Vek_Stop_7->Click();
    EXPECT_EQ(State(), 10);
  }
}

TEST_F(Mode678Test, RecitationIsScoredInChunksAndEndsWhenEverySentenceHasItsScore) {
  const std::string voice = Voice(4);
  ASSERT_FALSE(voice.empty()) << "espeak-ng and sox make the learner's voice (scripts/install-deps)";
  Open(1);
  form->Lesson().VekButton_8_T->Click();
  auto& s = StudyState();
  ASSERT_EQ(s.StudyMode, 8);
  // The read-along list numbers the sentences; the service scores the first half,
  // then the rest.
  std::vector<int> ids;
  for (int k = 1; k <= kScoreTableSize; ++k)
    if (form3->ScoreTable[static_cast<size_t>(k)].SentenceId) ids.push_back(form3->ScoreTable[static_cast<size_t>(k)].SentenceId);
  ASSERT_GE(ids.size(), 2u);
  std::string firstHalf, rest;
  for (size_t i = 0; i < ids.size(); ++i) {
    (i < ids.size() / 2 ? firstHalf : rest) += "sents=" + std::to_string(ids[i]) + "\r\n80,good\r\n";
  }
  server.On("/deal_sentence/", std::vector<standin::TReply>{standin::TextReply(firstHalf), standin::TextReply(rest)});

  form->WholeText().Vek_Start_8->Click();
  EXPECT_EQ(State(), 1);
  EXPECT_EQ(form3->Recorder->CurSegNo(), 4);
  Speak(voice);
  // A chunk goes at a pause once more than 99999 bytes are in; none before.
  ASSERT_TRUE(RunUntil([&] { return !server.Requests().empty(); })) << "no chunk went";
  const auto chunk = server.Requests()[0];
  EXPECT_GT(form3->ChunkStart - form3->Recorder->SegStart(), 99999);
  EXPECT_NE(chunk.Body.find("filename=\"" + std::to_string(BookListState().OpenBookList.Header.ListId) + "_101_"),
            std::string::npos);
  ASSERT_TRUE(services().RunUntil([&] { return form3->ChunkBusy == 0 && THttpThread::LiveThreads() == 0; }));
  EXPECT_TRUE(s.PlayingFlag);  // half the sentences are scored

  // The learner stops: the rest goes as the tail, whose scores end the run.
  ASSERT_TRUE(RunUntil([&] { return form3->Recorder->SegEnd() - form3->ChunkStart > 30000; }));
  form->WholeText().Vek_Stop_8->Click();
  ASSERT_TRUE(services().RunUntil([&] { return server.Requests().size() == 4u && THttpThread::LiveThreads() == 0; }));
  for (int i = 0; i < 20; ++i) Slice();
  EXPECT_EQ(server.Requests().size(), 4u);  // complete scores send nothing more
  EXPECT_FALSE(s.PlayingFlag);
  EXPECT_EQ(State(), 10);
  for (int k = 1; k <= kScoreTableSize; ++k) {
    const TSentenceScore& e = form3->ScoreTable[static_cast<size_t>(k)];
    if (e.SentenceId == 0) continue;
    EXPECT_GT(e.BestSum, 0) << e.SentenceId;
  }
}

// A pane of the same learner, its recorder on the program's recording file, waits for
// the voice in a take of its own: nothing the program arms records then. Every run
// that records stops as its Stop stops it and says that another window is recording,
// on its own line where it has one and in a box where it has none, instead of waiting
// for a take that cannot come; once the pane's take is over, Start records as ever.
TEST_F(Mode678Test, WhileAnotherWindowsTakeHoldsTheRecorderEveryRunThatRecordsStopsAndSaysSo) {
  const std::string said = "另一个窗口正在录音，本句没有录。请等它录完再点“开始”。";
  std::unique_ptr<TAdvancedwavRec> pane = PaneTakeUnderWay();
  ASSERT_TRUE(pane);

  auto boxed = [&] { return services().Boxes.empty() ? std::string() : rtl::GbkToUtf8(services().Boxes.back().Text); };
  auto recordLine = [&] { return form->PageLesson().Label_Record->text().toStdString(); };
  auto runStopped = [&] { return State() == 10 && !StudyState().PlayingFlag; };
  // A study mode's run of lesson 101, started once its tab is in front.
  auto inMode = [&](TVekButton* tab, std::function<void()> start) {
    return [this, tab, start] {
      Open(1);
      if (tab == form->Lesson().VekButton_6_T) TickRoles({"Tom", "Mary"});  // role play asks for the roles
      tab->Click();
      start();
    };
  };
  struct Row {
    const char* run;
    std::function<void()> start;
    std::function<std::string()> line;  // where the run speaks
    std::function<bool()> stopped;
  } rows[] = {
      {"role play", inMode(form->Lesson().VekButton_6_T, [&] { form->OpBar().VekImageButton_Play->Click(); }), boxed, runStopped},
      {"whole-text reading", inMode(form->Lesson().VekButton_7_T, [&] { form->WholeText().Vek_Start_7->Click(); }), boxed,
       runStopped},
      {"recitation", inMode(form->Lesson().VekButton_8_T, [&] { form->WholeText().Vek_Start_8->Click(); }), boxed, runStopped},
      {"record panel",
       [&] {
         Open(2);
         form->PageLesson().RecordingSegment = AddRecordSegment();
         form->PageLesson().OpenRecordPanel();
         form->PageLesson().Button_Record_StartClick();
       },
       recordLine, [&] { return form->PageLesson().RecordingActive == 0 && form->PageLesson().VekButton_Record_Start->isEnabled(); }},
      {"homework",
       [&] {
         Open(1);
         THomeworkQuestion q;
         q.ListId = 1;
         q.LessonId = LessonState().BokInfos->GetLesson(first + 1).LessonId;
         q.ItemNumber = 1;
         q.Kind = 1;
         q.Points = 10;
         HomeworkState().HomeworkQuestions = {q};
         form->Links().HomeworkAct = 2;
         form->Homework().DisplayHomework(1);
         form->Homework().Button_Homework_Start->Click();
       },
       boxed, [&] { return form->Homework().Button_Homework_Start->Enabled() && form->PageLesson().RecordingActive == 0; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.run);
    services().Boxes.clear();
    r.start();
    ASSERT_TRUE(RunUntil([&] { return r.line() == said; }, 2000)) << "nothing said; the line says " << r.line();
    EXPECT_TRUE(r.stopped());
    EXPECT_FALSE(IsRecording());
    // Said once: nothing more comes while the run stands stopped.
    for (int i = 0; i < 20; ++i) Slice();
    EXPECT_LE(services().Boxes.size(), 1u);
    EXPECT_TRUE(r.stopped());
  }
  HomeworkState().Reset();

  // The pane's take over, the program's Start records.
  pane->Disarm();
  pane->Close();
  services().Boxes.clear();
  Open(1);
  form->Lesson().VekButton_8_T->Click();
  form->WholeText().Vek_Start_8->Click();
  for (int i = 0; i < 20; ++i) Slice();
  EXPECT_TRUE(IsRecording());
  EXPECT_TRUE(services().Boxes.empty());
  form->WholeText().Vek_Stop_8->Click();
}

TEST_F(Mode678Test, ALessonRecitedByParagraphsIsRecitedFromItsSections) {
  Open(1);
  // Sentence 2's operation shows section 1 alone for its recitation.
  uint8_t* op = LessonState().SentenceExtras.Records[1].Bytes.data();
  PokeI32(op, 4, 5);
  PokeI16(op, 2, 1);
  form->Lesson().VekButton_8_T->Click();
  EXPECT_NE(StudyState().StudyMode, 8);
  ASSERT_EQ(services().Boxes.size(), 1u);
  EXPECT_EQ(services().Boxes[0].Text, rtl::Gbk("请进入“全面学习”进行段落背诵。"));
  // Within a section it is recited.
  StudyState().ShownSection = 1;
  form->Lesson().VekButton_8_T->Click();
  EXPECT_EQ(StudyState().StudyMode, 8);
}

TEST_F(Mode678Test, RecitationOverTheMusicGivesEverySentenceItsPartOfTheTakeAndOfTheMusic) {
  const std::string voice = Voice(3);
  ASSERT_FALSE(voice.empty()) << "espeak-ng and sox make the learner's voice (scripts/install-deps)";
  Open(3);
  form->Lesson().VekButton_8_T->Click();
  auto& s = StudyState();
  ASSERT_EQ(s.StudyMode, 8);
  const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(s.CurLessonIndex);
  ASSERT_TRUE(SecondTrack(lesson));
  form->WholeText().Vek_Start_8->Click();
  EXPECT_EQ(State(), 7);
  // Some music first, then the learner recites.
  for (int i = 0; i < 20; ++i) Slice();
  Speak(voice);
  ASSERT_TRUE(RunUntil([&] { return State() == 10; }, 8000)) << "the recitation never ended";
  EXPECT_GT(form->WholeText().ReciteMusicAtTake, lesson.Flags);

  int32_t takeStart = 0, takeEnd = 0;
  ASSERT_TRUE(form3->Recorder->SegFile()->GetSegment(3, takeStart, takeEnd));
  const auto& dub = VoiceState().DubMixPositions;
  const auto& entries = StudyRecordState().SentenceEntries;
  const int32_t count = lesson.SentenceCount;
  EXPECT_EQ(dub[1][0], takeStart);
  EXPECT_EQ(dub[801][0], lesson.Flags);
  EXPECT_EQ(dub[800 + count][1], lesson.Flags + lesson.PageFlags);
  for (int32_t i = 1; i <= count; ++i) {
    SCOPED_TRACE(i);
    // The parts follow on: no music and no take is used twice.
    if (i > 1) {
      EXPECT_EQ(dub[i][0], dub[i - 1][1]);
      EXPECT_EQ(dub[800 + i][0], dub[800 + i - 1][1]);
    }
    EXPECT_LE(dub[i][1], takeEnd);
    int32_t a = 0, b = 0;
    ASSERT_TRUE(form3->Recorder->SegFile()->GetSegment(entries[static_cast<size_t>(i - 1)].ReciteSlot, a, b));
    EXPECT_EQ(a, dub[i][0]);
    EXPECT_EQ(b, dub[i][1]);
  }
  // Sentences recited while their music played have a take of their own.
  int withTake = 0;
  for (int32_t i = 1; i <= count; ++i) withTake += dub[i][1] > dub[i][0];
  EXPECT_GE(withTake, 2);

  // The replay plays the learner's recitation from the first part to the last.
  form->WholeText().Vek_Play_8->Click();
  EXPECT_EQ(State(), 8);
  ASSERT_TRUE(RunUntil([&] { return State() == 10; })) << "the replay never ended";
}

}  // namespace
