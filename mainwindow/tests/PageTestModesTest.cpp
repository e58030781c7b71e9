// The exercise-page tests (modes 9 and 10) on the default book's test lesson: its
// page holds a 3-option choice (2 points, key A), a 4-option choice (3 points, key
// B), a pinyin blank (5 points, "ma1" typed) and a recording item, and three question
// blocks over sentences 2-4, 5-8 (a pause after 7) and 12.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include "RecordingWindow.h"
#include "mainwindow/LessonPanels.h"
#include "book/OperationPanel.h"
#include "book/PageTest.h"
#include "book/StudyRecord.h"
#include "foundation/VekButton.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/PageLesson.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Strings.h"
#include "rtl/Streams.h"
#include "mainwindow/DiskContent.h"
#include "mainwindow/UploadPanel.h"
#include "mainwindow/PageTests.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

class PageTestModes : public RecordingWindowTest {
 protected:
  void Answer(int32_t item, const std::string& text) {
    StudyRecordState().ExerciseResults[static_cast<size_t>(item - 1)]->SetAnswerText(text);
  }
  std::string AnswerOf(int32_t item) {
    return StudyRecordState().ExerciseResults[static_cast<size_t>(item - 1)]->AnswerText();
  }
  void Enter(int mode) {
    if (mode == 9) form->Lesson().VekButton_9_T->Click();
    else form->Lesson().VekButton_10_T->Click();
    ASSERT_EQ(StudyState().StudyMode, mode);
  }
  // A second recording item below the first, as a page with two spoken answers has.
  void AddSecondRecordingItem() {
    auto& lesson = LessonState();
    const int16_t groups = lesson.ExerciseCounts.GroupCount();
    auto copy = std::make_unique<TExerciseGroup>(*lesson.ExerciseGroups[static_cast<size_t>(groups - 1)]);
    PokeI16(copy->Bytes.data(), TExerciseGroup::kY, static_cast<int16_t>(copy->Top() + 40));
    lesson.ExerciseGroups[static_cast<size_t>(groups)] = std::move(copy);
    StudyRecordState().ExerciseResults[static_cast<size_t>(groups)] = std::make_unique<TExerciseResult>();
    lesson.ExerciseCounts.SetCounts(lesson.ExerciseCounts.ItemCount(), static_cast<int16_t>(groups + 1),
                                    lesson.ExerciseCounts.MarkCount());
  }
  static std::string Line(int item, int points, const std::string& answer, const std::string& key) {
    return "&Action=" + std::to_string(item) + "<" + std::to_string(points) + "<" + answer + "<" + key;
  }
  static std::string Linked(const std::string& fileName) {
    return PercentEncode(rtl::XmlEscape("<a href=\"http://file.test/Web/UserUpload/" + fileName + "\" target=\"_blank\">" +
                                   rtl::Gbk("录音") + "</a>"));
  }
  std::string Lead() { return "UserID=7&BookID=0&LessonID=101&type=2"; }
};

// Both modes hand the whole page in the same way: the answers compared with the keys
// ignoring case, the points totalled, the lines escaped and posted, the score shown.
TEST_F(PageTestModes, HandInMarksIgnoringCaseAndPostsTheEscapedLines) {
  for (int mode : {9, 10}) {
    SCOPED_TRACE(mode);
    services().Boxes.clear();
    Enter(mode);
    (mode == 9 ? form->PageTests().Vek_Start_9 : form->PageTests().Vek_Start_10)->Click();
    (mode == 9 ? form->PageTests().EditFill_9 : form->PageTests().EditFill_10)->setText("b");  // item 1, being edited
    Answer(2, "b");
    Answer(3, "a<b c");
    const size_t posted = PostedResults().size();
    (mode == 9 ? form->PageTests().Vek_Handle_9 : form->PageTests().Vek_Handle_10)->Click();
    const std::vector<std::string> results = PostedResults();
    ASSERT_EQ(results.size(), posted + 1);
    EXPECT_EQ(results.back(), Lead() + Line(1, 2, "b", "A") + Line(2, 3, "b", "B") +
                                  Line(3, 5, "a%26lt%3bb%20c", "ma1") + Line(4, 0, "", ""));
    EXPECT_EQ(Boxes(), std::vector<std::string>{G("总分：10   得分：3")});
    EXPECT_EQ(StudyState().PlayState, 2);
    EXPECT_EQ(OperationPanelState().CurAnswerItem, 0);
  }
}

// Enter keeps the edit's text as the current item's answer and moves on, from the
// last item back to the first; a choice item keeps only one of its letters.
TEST_F(PageTestModes, EnterCommitsAndMovesOnAndAChoiceKeepsOnlyItsLetters) {
  Enter(9);
  form->PageTests().Vek_Start_9->Click();
  QLineEdit* edit = form->PageTests().EditFill_9;
  EXPECT_EQ(OperationPanelState().CurAnswerItem, 1);
  struct TKey {
    const char* Typed;
    const char* Kept;
  } const keys[] = {{"a", "A"}, {"d", ""}, {"c", "C"}};  // item 1 offers A, B and C
  for (const TKey& k : keys) {
    edit->setText(QString::fromUtf8(k.Typed));
    form->PageTests().EditFill_9KeyUp(edit, 0);
    EXPECT_EQ(edit->text().toStdString(), k.Kept) << k.Typed;
  }
  form->PageTests().EditFill_9KeyDown(edit, Qt::Key_Return);
  EXPECT_EQ(AnswerOf(1), "C");
  EXPECT_EQ(OperationPanelState().CurAnswerItem, 2);
  Answer(3, "ma1");
  for (int i = 0; i < 2; ++i) form->PageTests().EditFill_9KeyDown(edit, Qt::Key_Return);
  EXPECT_EQ(OperationPanelState().CurAnswerItem, 4);
  form->PageTests().EditFill_9KeyDown(edit, Qt::Key_Return);
  EXPECT_EQ(OperationPanelState().CurAnswerItem, 1);
  EXPECT_EQ(edit->text().toStdString(), "C");
  EXPECT_EQ(AnswerOf(3), "ma1");
}

// A long answer is written in the memo laid over its box: its lines come back with CR LF
// and go in when the learner moves on; Tab out of the edit moves on as Enter does.
TEST_F(PageTestModes, ALongAnswerIsTakenFromTheMemoAndTabMovesOn) {
  LessonState().ExerciseGroups[2]->Bytes[TExerciseGroup::kKind] = static_cast<uint8_t>(-3);
  Enter(10);
  form->PageTests().Vek_Start_10->Click();
  form->PageTests().EditFill_9KeyDown(form->PageTests().EditFill_10, Qt::Key_Return);
  form->PageTests().EditTemp_9Enter(form->PageTests().EditTemp_10);  // Tab from item 2
  ASSERT_EQ(OperationPanelState().CurAnswerItem, 3);
  form->PageTests().MemoFill_10->setPlainText(QString::fromUtf8("two\nlines"));
  form->PageTests().EditFill_10->setText("x");  // the one-line edit is not the long answer's
  form->PageTests().EditFill_9KeyDown(form->PageTests().EditFill_10, Qt::Key_Return);
  EXPECT_EQ(AnswerOf(3), "two\r\nlines\r\n");
  EXPECT_EQ(OperationPanelState().CurAnswerItem, 4);
  form->PageTests().MemoFill_10->clear();
  for (int i = 0; i < 3; ++i) form->PageTests().EditFill_9KeyDown(form->PageTests().EditFill_10, Qt::Key_Return);
  ASSERT_EQ(OperationPanelState().CurAnswerItem, 3);  // back round: the memo shows it again
  EXPECT_EQ(form->PageTests().MemoFill_10->toPlainText().toStdString(), "two\nlines");
}

// Two recorded items: the first is sent once as u1.101_9.mp3 and, once the service has
// it, both lines link to it. A failed upload links nothing: the lines keep the takes.
TEST_F(PageTestModes, TwoRecordedItemsUploadOnceAndLinkOnlyWhenTheServiceTookIt) {
  AddSecondRecordingItem();
  struct TCase {
    const char* Reply;
    bool Linked;
  } const cases[] = {{"OK", true}, {"Err", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Reply);
    server.On(kUploadPath, standin::TextReply(c.Reply));
    services().Boxes.clear();
    Enter(9);
    form->PageTests().Vek_Start_9->Click();
    const int32_t first = RecordTake(), second = RecordTake();
    Answer(4, std::to_string(first));
    Answer(5, std::to_string(second));
    const size_t uploads = RequestsTo(kUploadPath).size(), posted = PostedResults().size();
    form->PageTests().Vek_Handle_9->Click();
    ASSERT_TRUE(UploadEnds());
    const std::vector<standin::TRequest> sent = RequestsTo(kUploadPath);
    ASSERT_EQ(sent.size(), uploads + 1);
    EXPECT_EQ(sent.back().Query, "ContentType=u1.7.c9." + PercentEncode(GetCpuId()) + ".101.9");
    EXPECT_NE(sent.back().Body.find("filename=\"u1.101_9.mp3\""), std::string::npos);
    const std::vector<std::string> results = PostedResults();
    ASSERT_EQ(results.size(), posted + 1);
    const std::string a4 = c.Linked ? Linked("u1.101_9.mp3") : std::to_string(first);
    const std::string a5 = c.Linked ? Linked("u1.101_9.mp3") : std::to_string(second);
    EXPECT_NE(results.back().find(Line(4, 0, a4, "") + Line(5, 0, a5, "")), std::string::npos) << results.back();
    EXPECT_EQ(Boxes().size(), c.Linked ? 1u : 2u);  // the failure's message before the score
  }
}

// Mode 9 hands in only once at a time: a second hand-in while the first one's
// upload runs is refused, and the page is posted once.
TEST_F(PageTestModes, ASecondHandInWhileTheUploadRunsIsRefused) {
  auto gate = HoldUploads();
  Enter(9);
  form->PageTests().Vek_Start_9->Click();
  Answer(4, std::to_string(RecordTake()));
  form->PageTests().Vek_Handle_9->Click();
  ASSERT_TRUE(form->Uploads().UploadBusy);
  form->PageTests().Vek_Handle_9->Click();
  EXPECT_EQ(Boxes(), std::vector<std::string>{G("上传通道占用中。")});
  gate->Open();
  ASSERT_TRUE(UploadEnds());
  EXPECT_EQ(RequestsTo(kUploadPath).size(), 1u);
  EXPECT_EQ(PostedResults().size(), 1u);
}

// The learner leaves the lesson while the hand-in's upload runs: once the upload has
// ended, the page's lines go all the same, for the lesson that was handed in.
TEST_F(PageTestModes, AHandInsLinesGoWhenTheLearnerLeavesDuringItsUpload) {
  auto gate = HoldUploads();
  Enter(10);
  form->PageTests().Vek_Start_10->Click();
  Answer(2, "b");
  Answer(4, std::to_string(RecordTake()));
  form->PageTests().Vek_Handle_10->Click();
  ASSERT_TRUE(form->Uploads().UploadBusy);
  form->Lesson().Vek_List_T->Click();
  ASSERT_FALSE(LessonIsOpen());
  gate->Open();
  ASSERT_TRUE(UploadEnds());
  const std::vector<std::string> results = PostedResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], Lead() + Line(1, 2, "", "A") + Line(2, 3, "b", "B") + Line(3, 5, "", "ma1") +
                            Line(4, 0, Linked("u1.101_8.mp3"), ""));
}

// The scoring of a sentence writes temp/temp.mp3; an upload encodes into a file of
// its own, which goes once the upload has ended.
TEST_F(PageTestModes, AnUploadLeavesTheScoringFileAlone) {
  server.On(kUploadPath, standin::TextReply("OK"));
  const std::string scoring = ProgramState().AppRootPath + "temp/temp.mp3";
  rtl::ForceDirectories(ProgramState().AppRootPath + "temp");
  rtl::WriteFileBytes(scoring, "the take being scored");
  Enter(10);
  form->PageTests().Vek_Start_10->Click();
  Answer(4, std::to_string(RecordTake()));
  form->PageTests().Vek_Handle_10->Click();
  ASSERT_TRUE(UploadEnds());
  services().Drain();
  std::string kept;
  ASSERT_TRUE(rtl::ReadFileBytes(scoring, kept));
  EXPECT_EQ(kept, "the take being scored");
  const std::string body = RequestsTo(kUploadPath).at(0).Body;
  EXPECT_EQ(body.find("the take being scored"), std::string::npos);
  EXPECT_GT(body.size(), 1000u);  // the take's MP3
  EXPECT_FALSE(rtl::FileExists(ProgramState().AppRootPath + "temp/upload1.mp3"));
}

// Mode 10's strip: play gives the block's items and plays its sentences; hand in
// marks and posts that block's lines only; the text button shows the block's text.
TEST_F(PageTestModes, AQuestionStripPlaysAndHandsInItsOwnBlock) {
  Enter(10);
  const uint8_t* block2 = LessonState().ExerciseMarks[1]->Bytes.data();
  const int x = PeekI16(block2, 0), y = PeekI16(block2, 2);
  form->OpBar().VekScrollbar_Operation->SetPosition(0);
  form->PageTests().PbDisplay_10MouseDown(x + 5, y + 5);  // play
  EXPECT_EQ(OperationPanelState().CurAnswerItem, 2);
  EXPECT_EQ(StudyState().PlayRangeStart, LessonSentence(5)->Start);
  EXPECT_EQ(StudyState().PlayRangeEnd, LessonSentence(8)->Start + LessonSentence(8)->Length);
  form->PageTests().EditFill_10->setText("B");
  Answer(3, "MA1");
  form->PageTests().PbDisplay_10MouseDown(x + 45, y + 5);  // hand in
  const std::vector<std::string> results = PostedResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], Lead() + Line(2, 3, "B", "B") + Line(3, 5, "MA1", "ma1"));
  EXPECT_EQ(StudyState().PlayState, 2);
  form->PageTests().PbDisplay_10MouseDown(x + 85, y + 5);  // the block's text: continuous play at its first sentence
  EXPECT_EQ(StudyState().StudyMode, 1);
  EXPECT_EQ(StudyState().CurSentencePos, LessonSentence(5)->Start);
}

// Mode 9 plays block after block: an answer wait after each, the paused block heard
// again from its start 2 s after its pause sentence, and the page handed in at the end.
TEST_F(PageTestModes, ModeNineReplaysAPausedBlockAfterTwoSecondsAndHandsInAtTheEnd) {
  Enter(9);
  form->PageTests().Vek_Start_9->Click();
  const int32_t block2Start = LessonSentence(5)->Start;
  const int32_t pauseEnd = LessonSentence(7)->Start + LessonSentence(7)->Length;
  bool sawWait = false, replayed = false;
  for (int slice = 0; slice < 20000 && form->PageTests().Timer5.Enabled(); ++slice) {
    for (audio::TVirtualDevice& device : virtualAudio.Devices())
      if (!device.Closed()) device.Step(1);
    services().Drain();
    services().Advance(50);
    services().Drain();
    sawWait = sawWait || form->PageTests().Label_Timer5->text().startsWith(QString::fromUtf8("等待答题 "));
    if (form->PageTests().QuizReplayTimer.Enabled() && !replayed) {
      // Stopped at the pause: nothing before 2 s, the block's start after them.
      EXPECT_EQ(form->PageTests().QuizPlayedTo, pauseEnd + 1);
      services().Advance(1950);
      EXPECT_TRUE(form->PageTests().QuizReplayTimer.Enabled());
      services().Advance(50);
      services().Advance(200);  // the player starts
      EXPECT_EQ(form3->Player->StartPos(), block2Start);
      replayed = true;
    }
  }
  EXPECT_TRUE(sawWait);
  EXPECT_TRUE(replayed);
  EXPECT_FALSE(form->PageTests().Timer5.Enabled());
  EXPECT_EQ(StudyState().PlayState, 2);
  EXPECT_EQ(PostedResults().size(), 1u);
  EXPECT_EQ(Boxes(), std::vector<std::string>{G("总分：10   得分：0")});
}

// The timed script's end finishes the page test: the marked page posted and its
// message shown (the form's own encoding and exact comparison).
TEST_F(PageTestModes, TheTimedScriptsEndPostsThePageTestAndShowsItsMessage) {
  Answer(1, "b");
  Answer(2, "B");
  Answer(3, "a<b c");
  OperationPanelState().TimedStepCount = 7;
  OperationPanelState().TimedStep = 8;
  form->PageLesson().Timer15Timer();
  const std::vector<std::string> results = PostedResults();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_NE(results[0].find("&Action=3<5<a%26lt%3Bb+c<"), std::string::npos) << results[0];
  EXPECT_EQ(Boxes(), std::vector<std::string>{G("测试结束\r\n客观题总分: 10\r\n客观题得分: 3\r\n")});
  EXPECT_EQ(OperationPanelState().TimedStep, 0);
}

}  // namespace
