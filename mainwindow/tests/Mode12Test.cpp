// The operation page of the default book's page lesson, its whole-lesson overlay and
// its recording panel, with the takes on the stepped virtual sound card and a
// stand-in upload and client-log service.
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "RecordingWindow.h"
#include "mainwindow/LessonPanels.h"
#include "book/LessonData.h"
#include "book/OperationPanel.h"
#include "book/OperationRecord.h"
#include "foundation/HttpThreads.h"
#include "foundation/MachineIdentity.h"
#include "foundation/VekButton.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/ClassroomHost.h"
#include "study/StudyRules.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/DiskContent.h"
#include "mainwindow/UploadPanel.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/StandInServer.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

std::string Utf8(const QLabel* label) { return label->text().toStdString(); }

class Mode12Test : public RecorderWindowTest {
 protected:
  void SetUp() override {
    LessonWindowTest::SetUp();
    SetUpRecorder(77);
    ProgramState().LogServiceUrl = server.Url("/log");
    BookListState().FileServiceRootUrl = "http://files.example";
    server.On("/upload.php", standin::TextReply("OK"));
    server.On("/log/set/", standin::TextReply(""));
    first = AddBook(defaultBook);
    threadsBefore = THttpThread::LiveThreads();
  }
  void TearDown() override {
    EXPECT_TRUE(services().RunUntil([this] { return THttpThread::LiveThreads() <= threadsBefore; }));
    TearDownRecorder();
    LessonWindowTest::TearDown();
  }

  // Enters the lesson of that id; the operation page comes up for a page lesson.
  void Enter(int32_t lessonId) {
    for (int32_t i = first; i <= LessonState().BokInfos->Count; ++i)
      if (LessonState().BokInfos->GetLesson(i).LessonId == lessonId) StudyState().CurLessonIndex = i;
    form->EnterMode(0);
    BookListState().OpenBookList.ServiceUrls = rtl::TStringList{server.Url("/upload.php")};
  }
  // Uploads the take as the answer of item; the requests that came (upload, then result).
  std::vector<standin::TRequest> Upload(int32_t item) {
    form->PageLesson().RecordingSegment = RecordTake();
    form->PageLesson().RecordingItem = item;
    const size_t before = server.Requests().size();
    form->PageLesson().VekButton_Upload->Click();
    EXPECT_TRUE(services().RunUntil([&] { return !form->Uploads().UploadBusy && THttpThread::LiveThreads() <= threadsBefore; }));
    std::vector<standin::TRequest> all = server.Requests();
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }
  // 50 ms of the program: each open device finishes a buffer.
  void Slice() {
    for (audio::TVirtualDevice& d : virtualAudio.Devices())
      if (!d.Closed()) d.Step(1);
    services().Advance(50);
  }
  // Where the page's operation of that type lies on the page box.
  QPoint OperationPoint(int32_t type, int32_t& n) {
    for (int y = 0; y < 4000; y += 4)
      for (int x = 0; x < form->PaintBox_Main_Op->width(); x += 4) {
        n = FindOperationAt(x, y);
        if (n >= 1 && OperationOf(n).Type() == type) return {x, y};
      }
    n = 0;
    return {-1, -1};
  }

  int32_t first = 0;
  int32_t threadsBefore = 0;  // transfers of earlier tests still ending
};

// Play runs the lesson from where it stands with the follower on; Pause keeps the
// place cut to whole frames and Play goes on from it; Stop goes back to the start.
TEST_F(Mode12Test, PlayPauseAndStopOfThePage) {
  Enter(102);
  auto& s = StudyState();
  ASSERT_EQ(s.StudyMode, 12);
  const TAudioSpan audio = LessonAudio(LessonState().BokInfos->GetLesson(s.CurLessonIndex));
  form->OpBar().VekImageButton_PlayClick();
  EXPECT_TRUE(s.PlayingFlag);
  EXPECT_TRUE(form->PageLesson().Timer14.Enabled());
  EXPECT_EQ(Form3->Player->StartPos(), audio.Start);
  EXPECT_TRUE(form->PageLesson().VekButton_stop_12->isEnabled());
  for (int i = 0; i < 24; ++i) Slice();
  form->OpBar().VekImageButton_PlayClick();
  EXPECT_FALSE(s.PlayingFlag);
  EXPECT_FALSE(form->PageLesson().Timer14.Enabled());
  EXPECT_EQ(s.PlayBasePos, PausedPlayBase(audio.Start, VoiceState().PlayPosition));
  EXPECT_EQ((s.PlayBasePos - audio.Start) % 4, 0);
  const int32_t resumeAt = s.PlayBasePos;
  form->OpBar().VekImageButton_PlayClick();
  EXPECT_EQ(Form3->Player->StartPos(), resumeAt);
  form->OpBar().VekImageButton_StopClick();
  EXPECT_EQ(s.PlayBasePos, audio.Start);
  EXPECT_FALSE(s.PlayingFlag);
  EXPECT_FALSE(form->PageLesson().Timer14.Enabled());
  EXPECT_FALSE(form->PageLesson().VekButton_stop_12->isEnabled());
}

// Sentence by sentence, the follower ends the lesson's play at the end of the sentence
// heard and chooses it for the hub's repeats.
TEST_F(Mode12Test, SentenceBySentencePlayStopsAtTheSentenceHeard) {
  Enter(102);
  auto& s = StudyState();
  UserSettings().ReadingMode1 = 1;
  form->OpBar().VekImageButton_PlayClick();
  for (int i = 0; i < 400 && s.CurSentencePos <= 0; ++i) Slice();
  ASSERT_GT(s.CurSentencePos, 0);
  const TSentenceRecord* first = LessonSentence(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(s.CurSentencePos, first->Start);
  EXPECT_EQ(Form3->Player->EndPos(), first->Start + first->Length);
  EXPECT_EQ(s.RepeatStart, first->Start);
  EXPECT_EQ(s.RepeatEnd, first->Start + first->Length);
}

// The leading button switches sentence-by-sentence play: pressed twice, the play ends
// at the range's end again.
TEST_F(Mode12Test, LeadingTwiceRestoresTheRangeEnd) {
  Enter(102);
  auto& s = StudyState();
  ASSERT_EQ(s.StudyMode, 12);
  s.NextBoundaryPos = 12000;
  s.PlayRangeEnd = 50000;
  form->OpBar().VekImageButton_Leading->Click();
  EXPECT_EQ(UserSettings().ReadingMode1, 1);
  EXPECT_EQ(Form3->Player->EndPos(), 12000);
  form->OpBar().VekImageButton_Leading->Click();
  EXPECT_EQ(UserSettings().ReadingMode1, 0);
  EXPECT_EQ(Form3->Player->EndPos(), 50000);
}

// A sentence clicked on the page plays alone with the follower on.
TEST_F(Mode12Test, ClickedSentencePlaysItsRange) {
  Enter(102);
  int32_t n = 0;
  const QPoint at = OperationPoint(0, n);
  ASSERT_GE(n, 1);
  const TSentenceRecord* sentence = LessonSentence(n);
  ASSERT_TRUE(sentence);
  form->PageLesson().PaintBox_Main_OpMouseDown(Qt::LeftButton, at.x(), at.y());
  EXPECT_TRUE(StudyState().PlayingFlag);
  EXPECT_EQ(StudyState().PlayBasePos, sentence->Start);
  EXPECT_EQ(Form3->Player->StartPos(), sentence->Start);
  EXPECT_TRUE(form->PageLesson().Timer14.Enabled());
  EXPECT_TRUE(form->PageLesson().VekButton_stop_12->isEnabled());
  EXPECT_FALSE(form->PageLesson().VekButton_play_12->ActiveLight());
}

// In a class the book pane shows the page lesson: a click on it acts as on the
// operation page, here the page's "Record your answer" opening the panel.
TEST_F(Mode12Test, ThePageOnTheClassBookPaneTakesTheOperationPagesClicks) {
  Enter(102);
  int32_t n = 0;
  const QPoint at = OperationPoint(4, n);
  ASSERT_GE(n, 1) << "no recording operation on the page";
  // The pane as large as the operation page: the page is laid out on it as there.
  form->Classroom().PaintBox_Book->resize(form->PaintBox_Main_Op->size());
  ASSERT_EQ(ClassroomFrame().LanguageId() % 3, 1);
  form->Classroom().PbEnglish_BookMouseDown(Qt::LeftButton, at.x(), at.y());
  EXPECT_TRUE(form->Panel_Record->isVisibleTo(form.get()));
  EXPECT_EQ(form->PageLesson().RecordingItem, 4);
  EXPECT_EQ(form->PageLesson().RecordPanelItem, n);
}

// Enter keeps the answer and moves to the next item, round to the first; a choice
// item's edit keeps only one of its letters.
TEST_F(Mode12Test, AnswerEditKeepsAnswersAndChoiceLetters) {
  Enter(102);
  auto& op = OperationPanelState();
  const int32_t count = LessonState().ExerciseCounts.GroupCount();
  ASSERT_GE(count, 3);
  op.CurAnswerItem = 3;
  form->Edit_Main_Op->setText("ma1");
  emit form->Edit_Main_Op->returnPressed();
  EXPECT_EQ(StudyRecordState().ExerciseResults[2]->AnswerText(), "ma1");
  EXPECT_EQ(op.CurAnswerItem, 4);
  op.CurAnswerItem = count;
  emit form->Edit_Main_Op->returnPressed();
  EXPECT_EQ(op.CurAnswerItem, 1);

  struct TCase {
    int32_t item;
    const char* typed;
    const char* kept;
  };
  for (const TCase& c : {TCase{2, "b", "B"}, {2, "D", "D"}, {2, "x", ""}, {1, "d", ""}, {1, "c", "C"}, {3, "q", "q"}}) {
    op.CurAnswerItem = c.item;
    form->Edit_Main_Op->setText(c.typed);
    emit form->Edit_Main_Op->textEdited(c.typed);
    EXPECT_EQ(form->Edit_Main_Op->text().toStdString(), c.kept) << c.item << " " << c.typed;
  }
}

// The page's "Record your answer" opens the panel for item 4; closing it clears the
// operation's selection mark and the high byte of its state.
TEST_F(Mode12Test, RecordButtonOpensThePanelAndClosingClearsItsMark) {
  Enter(102);
  int32_t n = 0;
  const QPoint at = OperationPoint(4, n);
  ASSERT_GE(n, 1) << "no recording operation on the page";
  form->PageLesson().PaintBox_Main_OpMouseDown(Qt::LeftButton, at.x(), at.y());
  EXPECT_TRUE(form->Panel_Record->isVisibleTo(form.get()));
  EXPECT_EQ(form->PageLesson().RecordingItem, 4);
  EXPECT_EQ(form->PageLesson().RecordPanelItem, n);
  EXPECT_GT(form->PageLesson().RecordingSegment, 0);

  form->PageLesson().Button_Record_StartClick();
  EXPECT_EQ(Utf8(form->PageLesson().Label_Record), "正在等待您的录音");
  EXPECT_FALSE(form->PageLesson().VekButton_Record_Start->isEnabled());
  form->PageLesson().Button_Record_StartClick();  // pressed again: the take ends
  EXPECT_TRUE(form->PageLesson().VekButton_Record_Start->isEnabled());
  EXPECT_EQ(form->PageLesson().RecordingActive, 0);

  uint8_t* bytes = LessonState().SentenceExtras.Records[static_cast<size_t>(n - 1)].Bytes.data();
  PokeI32(bytes, 30, static_cast<int32_t>(0xFF000003u));
  form->PageLesson().PaintBox_Record_CloseClick();
  EXPECT_EQ(PeekI32(bytes, 30), 0x00000002);
  EXPECT_FALSE(form->Panel_Record->isVisibleTo(form.get()));
}

TEST_F(Mode12Test, UploadWithoutATakeSaysSo) {
  Enter(101);
  form->PageLesson().RecordingSegment = AddRecordSegment();
  form->PageLesson().RecordingItem = 4;
  form->PageLesson().VekButton_Upload->Click();
  EXPECT_EQ(Utf8(form->PageLesson().Label_Record), "您尚未录音");
  EXPECT_TRUE(server.Requests().empty());
}

// The item's number plus 10000 names the file; the user name enters the address
// encoded and the part's file name without quotes or line breaks.
TEST_F(Mode12Test, UploadNamesTheFileAfterUserLessonAndItem) {
  struct TCase {
    std::string user, contentType, fileName;
  };
  for (const TCase& c : {TCase{"u1", "u1.77.c9.", "u1.101_10007.mp3"},
                         {"a b&c\"\r\n", "a%20b%26c%22%0d%0a.77.c9.", "a b&c.101_10007.mp3"}}) {
    Enter(101);
    ProgramState().LoginAccount.UserName = c.user;
    const auto requests = Upload(7);
    ASSERT_GE(requests.size(), 1u);
    const standin::TRequest& up = requests[0];
    EXPECT_EQ(up.Path, "/upload.php");
    EXPECT_EQ(up.Query, "ContentType=" + c.contentType + PercentEncode(GetCpuId()) + ".101.10007");
    EXPECT_NE(up.Body.find("filename=\"" + c.fileName + "\""), std::string::npos) << c.user;
    EXPECT_EQ(Utf8(form->PageLesson().Label_Record), "上传完成");
  }
}

// Only an upload the service took ("OK") is linked in the item's result line.
TEST_F(Mode12Test, ResultLineLinksOnlyATakenUpload) {
  struct TCase {
    standin::TReply reply;
    bool linked;
    const char* label;
  };
  for (const TCase& c : {TCase{standin::TextReply("OK"), true, "上传完成"},
                         {standin::TextReply("OK1"), false, "上传失败。请检查您的网络连接。"},
                         {standin::TextReply("OK", 500), false, "上传失败。请检查您的网络连接。"}}) {
    server.On("/upload.php", c.reply);
    Enter(101);
    const auto requests = Upload(4);
    ASSERT_EQ(requests.size(), 2u);
    const standin::TRequest& post = requests[1];
    EXPECT_EQ(post.Path, "/log/set/");
    EXPECT_NE(post.Body.find("&type=2&Action=4<0<"), std::string::npos) << post.Body;
    EXPECT_EQ(post.Body.find("%2fWeb%2fUserUpload%2fu1.101%5f10004.mp3") != std::string::npos, c.linked) << post.Body;
    EXPECT_EQ(Utf8(form->PageLesson().Label_Record), c.label);
  }
}

// The learner leaves the lesson while the take is being sent: the item's line goes
// once the upload has ended, for the lesson it answers.
TEST_F(Mode12Test, TheItemsLineGoesWhenTheLearnerLeavesDuringTheUpload) {
  auto gate = server.NewGate();
  standin::TReply held = standin::TextReply("OK");
  held.HoldHead = gate;
  server.On("/upload.php", held);
  Enter(101);
  form->PageLesson().RecordingSegment = RecordTake();
  form->PageLesson().RecordingItem = 4;
  form->PageLesson().VekButton_Upload->Click();
  ASSERT_TRUE(form->Uploads().UploadBusy);
  form->Lesson().Vek_List_T->Click();
  ASSERT_FALSE(LessonIsOpen());
  gate->Open();
  ASSERT_TRUE(services().RunUntil([&] { return !form->Uploads().UploadBusy && THttpThread::LiveThreads() <= threadsBefore; }));
  std::vector<std::string> posts;
  for (const standin::TRequest& r : server.Requests())
    if (r.Path == "/log/set/") posts.push_back(r.Body);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].rfind("UserID=77&BookID=0&LessonID=101&type=2&Action=4<0<", 0), 0u) << posts[0];
  EXPECT_NE(posts[0].find("%2fWeb%2fUserUpload%2fu1.101%5f10004.mp3"), std::string::npos) << posts[0];
}

// The scoring service's take file stays as it is: the upload writes a file of its own.
TEST_F(Mode12Test, UploadLeavesTheScoringTakeAlone) {
  Enter(101);
  const std::string scoring = ProgramState().AppRootPath + "temp/temp.mp3";
  rtl::ForceDirectories(ProgramState().AppRootPath + "temp/");
  ASSERT_TRUE(rtl::WriteFileBytes(scoring, "the take being scored"));
  const auto requests = Upload(4);
  ASSERT_GE(requests.size(), 1u);
  std::string kept;
  ASSERT_TRUE(rtl::ReadFileBytes(scoring, kept));
  EXPECT_EQ(kept, "the take being scored");
  EXPECT_EQ(requests[0].Body.find("the take being scored"), std::string::npos);
  rtl::DeleteFile(scoring);
}

// The overlay shows the darkened window behind the study area and can fill the window;
// closing it puts the study area back and returns to the page.
TEST_F(Mode12Test, OverlayOpensOverTheDarkenedWindowAndCloses) {
  Enter(102);
  QWidget* home = form->Panel_Operation->parentWidget();
  form->PageLesson().VekButton_Study_AllClick();
  EXPECT_TRUE(form->PageLesson().Panel_OP->isVisibleTo(form.get()));
  EXPECT_EQ(form->Panel_Operation->parentWidget(), form->PageLesson().Panel_OP_);
  EXPECT_EQ(form->PageLesson().Panel_OP->geometry(), QRect(50, 30, form->Work_Panel->width() - 100, form->Work_Panel->height() - 60));
  const QRect framed = form->PageLesson().Panel_OP->geometry();
  form->PageLesson().VekButton_FullClick();
  EXPECT_EQ(form->PageLesson().Panel_OP->geometry(), form->Work_Panel->rect());
  EXPECT_TRUE(form->PageLesson().VekButton_Full->ActiveLight());
  form->PageLesson().VekButton_FullClick();
  EXPECT_EQ(form->PageLesson().Panel_OP->geometry(), framed);
  form->PageLesson().PaintBox_OP_CloseClick();
  EXPECT_FALSE(form->PageLesson().Panel_OP->isVisibleTo(form.get()));
  EXPECT_EQ(form->Panel_Operation->parentWidget(), home);
  EXPECT_EQ(StudyState().StudyMode, 12);

  OperationPanelState().TimedStepCount = 7;
  OperationPanelState().TimedStep = 2;  // the timed script runs: no overlay
  form->PageLesson().VekButton_Study_AllClick();
  EXPECT_FALSE(form->PageLesson().Panel_OP->isVisibleTo(form.get()));
}

}  // namespace
