// The homework answer sheet: questions from the web page's descriptors (bounded by
// the tables), 100 points spread over them, exercise answers scored against their
// keys, the hand-in, marking and remark texts, the items of the open lesson that a
// teacher can pick, and a recorded answer uploaded to the stand-in file service.
#include <gtest/gtest.h>

#include <climits>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "PageTestSupport.h"
#include "TransferTestSupport.h"
#include "audio/Mp3Decoder.h"
#include "book/BookListFile.h"
#include "book/HomeworkSheet.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "com/Com.h"
#include "foundation/AppGlobals.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Strings.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "voice/XaudioPlayerThread.h"
#include "testing/BuildPaths.h"

using namespace vizu;
using namespace vizu::pagetest;

namespace {

THomeworkQuestion Question(uint8_t kind, int32_t count = 0, uint8_t points = 0) {
  THomeworkQuestion q;
  q.ListId = 3;
  q.LessonId = 7;
  q.ItemNumber = 1;
  q.Kind = kind;
  q.First = 1;
  q.Count = count;
  q.Points = points;
  return q;
}

std::vector<int> PointsOf(const std::vector<THomeworkQuestion>& questions) {
  std::vector<int> points;
  for (const THomeworkQuestion& q : questions) points.push_back(q.Points);
  return points;
}

class HomeworkSheet : public ::testing::Test {
 protected:
  HomeworkSheet() { CreateHomeworkLists(); }
  ~HomeworkSheet() override {
    HomeworkState().Reset();
    FreeExerciseResults();
  }
};

// A lesson with three answer items: a choice keyed "B", a text keyed "hello world"
// and a drag target 40 x 20 at (110, 55).
TBookLesson ExerciseLesson() {
  TBookLesson lesson = FlowingLesson({{3, 0, "Answer these.", ""}});
  lesson.Entry.Flags = -1;
  const int16_t choiceKey = static_cast<int16_t>(lesson.Strings.Add("B"));
  const int16_t textKey = static_cast<int16_t>(lesson.Strings.Add("hello world"));
  TExerciseGroup choice, text, drag;
  choice.Bytes[4] = 3;
  PokeI16(choice.Bytes.data(), 10, choiceKey);
  PokeI16(text.Bytes.data(), 10, textKey);
  drag.Bytes[4] = static_cast<uint8_t>(-2);
  PokeI16(drag.Bytes.data(), 0, 100);   // x
  PokeI16(drag.Bytes.data(), 2, 50);    // y
  PokeI16(drag.Bytes.data(), 12, 10);   // x offset
  PokeI16(drag.Bytes.data(), 14, 5);    // y offset
  PokeI16(drag.Bytes.data(), 16, 40);   // width
  PokeI16(drag.Bytes.data(), 18, 20);   // height
  lesson.Groups = {choice, text, drag};
  return lesson;
}

void Answer(int item, const std::string& text) {
  auto& r = StudyRecordState().ExerciseResults[static_cast<size_t>(item - 1)];
  if (!r) r = std::make_unique<TExerciseResult>();
  r->SetAnswerText(text);
}

}  // namespace

TEST_F(HomeworkSheet, HundredPointsAreSpreadOverTheQuestionsAndTheirItems) {
  struct TCase {
    std::vector<THomeworkQuestion> Questions;
    std::vector<int> Points;
  };
  const std::vector<TCase> cases = {
      {{Question(1), Question(2, 3), Question(16)}, {20, 60, 20}},
      {std::vector<THomeworkQuestion>(7, Question(1)), {15, 15, 14, 14, 14, 14, 14}},
      {{Question(2, 3), Question(2, 4)}, {44, 56}},
      // Exercise groups without items are no units: nothing to spread, nothing divided.
      {{Question(2, 0, 9)}, {9}},
      {{}, {}},
  };
  for (const TCase& c : cases) {
    HomeworkState().HomeworkQuestions = c.Questions;
    DistributeHomeworkPoints();
    EXPECT_EQ(PointsOf(HomeworkState().HomeworkQuestions), c.Points);
  }
  HomeworkState().HomeworkQuestions = {Question(1), Question(2, 3), Question(16)};
  DistributeHomeworkPoints();
  EXPECT_EQ(int{HomeworkState().HomeworkQuestions[1].SubItems[0].Points}, 20);
  EXPECT_EQ(int{HomeworkState().HomeworkQuestions[1].SubItems[2].Points}, 20);
}

TEST_F(HomeworkSheet, DescriptorsAreReadWithinTheTables) {
  std::string many;
  for (int k = 0; k < 520; ++k) many += std::string(k ? "," : "") + "Q_3_12_" + std::to_string(k + 1) + "_1_5_0_0";
  ParseHomeworkQuestions(many);
  EXPECT_EQ(HomeworkState().HomeworkQuestions.size(), 500u);

  ParseHomeworkQuestions("Lesson one of the book_3_12_5_2_10_1_3_1_0_1,Bad_3_0_5_1_10_0_0,Huge_3_12_6_2_10_1_5000_1,"
                         "None_3_12_7_2_10_1_0");
  ASSERT_EQ(HomeworkState().HomeworkQuestions.size(), 3u);
  const THomeworkQuestion& q = HomeworkState().HomeworkQuestions[0];
  EXPECT_EQ(q.Title, "Lesson one of t");
  EXPECT_EQ(q.LessonId, 12);
  EXPECT_EQ(q.Kind, 2);
  EXPECT_EQ(q.Count, 3);
  EXPECT_EQ((std::vector<int>{q.SubItems[0].Objective, q.SubItems[1].Objective, q.SubItems[2].Objective}),
            (std::vector<int>{1, 0, 1}));
  EXPECT_EQ((std::vector<int>{q.SubItems[0].Points, q.SubItems[1].Points, q.SubItems[2].Points}),
            (std::vector<int>{4, 3, 3}));
  EXPECT_EQ(HomeworkState().HomeworkQuestions[1].Count, kMaxHomeworkSubItems);  // 5000 sub-items do not fit
  EXPECT_EQ(HomeworkState().HomeworkQuestions[2].Count, 0);

  std::string text;
  FormatHomeworkQuestions(text);
  EXPECT_EQ(text.substr(0, text.find(',')), "Lesson one of t_3_12_5_2_10_1_3_1_0_1");
  HomeworkState().HomeworkQuestions = {Question(1, 0, 20), HomeworkState().HomeworkQuestions[0],
                                       HomeworkState().HomeworkQuestions[2]};
  FormatHomeworkPoints(text);
  EXPECT_EQ(text, "20_1,,4_1,3_0,3_1,,");
}

TEST_F(HomeworkSheet, ValuesFromThePagesStayWithinWhatTheyMean) {
  // Points are a share of 100; a kind the sheet does not know is no question.
  ParseHomeworkQuestions("A_3_12_5_1_300_0_0,B_3_12_6_258_10_0_0,C_3_12_7_1_-5_0_0");
  ASSERT_EQ(HomeworkState().HomeworkQuestions.size(), 2u);
  EXPECT_EQ(int{HomeworkState().HomeworkQuestions[0].Points}, 100);
  EXPECT_EQ(int{HomeworkState().HomeworkQuestions[1].Points}, 0);

  // Scores lie between 0 and the question's points, whatever a sheet or remark says.
  HomeworkState().HomeworkQuestions = {Question(1, 0, 10), Question(2, 3, 10)};
  ParseHomeworkAnswers(",-1;300;4;x");
  const THomeworkQuestion& q = HomeworkState().HomeworkQuestions[1];
  EXPECT_EQ((std::vector<int>{q.SubItems[0].Score, q.SubItems[1].Score, q.SubItems[2].Score}),
            (std::vector<int>{0, 10, 4}));
  EXPECT_EQ(int{q.Score}, 10);
  ParseHomeworkRemarks("-1;,1;2;3;");
  EXPECT_EQ(int{HomeworkState().HomeworkQuestions[0].Score}, 0);
  ParseHomeworkRemarks("300;");
  EXPECT_EQ(int{HomeworkState().HomeworkQuestions[0].Score}, 10);

  // Exercise items counted from near the end of the number range: nothing wraps.
  HomeworkState().HomeworkQuestions[1].First = INT32_MAX - 1;
  HomeworkState().CurrentHomeworkQuestion = 2;
  std::string text;
  ScoreHomeworkExercise(INT32_MAX - 1, 3, 10, text);
  EXPECT_EQ(text, "0_0,0_0,0_0");
  StoreHomeworkAnswer();
  EXPECT_EQ(HomeworkState().HomeworkAnswers[1], ";;");
  RestoreHomeworkAnswer();
}

TEST_F(HomeworkSheet, ExerciseAnswersAreScoredAgainstTheirKeys) {
  TOpenLesson open(ExerciseLesson());
  ASSERT_TRUE(open.Opened());
  HomeworkState().HomeworkQuestions = {Question(2, 3, 10)};
  HomeworkState().CurrentHomeworkQuestion = 1;
  Answer(1, "C");
  Answer(2, " hello  world ");
  Answer(3, "120,60");
  std::string text;
  ScoreHomeworkExercise(1, 3, 10, text);
  EXPECT_EQ(text, "0_0,4_1,3_1");  // the remainder goes to the first correct answer
  const THomeworkQuestion& q = HomeworkState().HomeworkQuestions[0];
  EXPECT_EQ((std::vector<int>{q.SubItems[0].Score, q.SubItems[1].Score, q.SubItems[2].Score}),
            (std::vector<int>{0, 4, 3}));
  EXPECT_EQ(q.SubItems[2].Correct, 1);
  Answer(1, "b");
  Answer(3, "150,60");  // outside the target
  ScoreHomeworkExercise(1, 3, 10, text);
  EXPECT_EQ(text, "4_1,3_1,0_0");
  // No items, or a count past the sub-item table: nothing divided by zero, nothing
  // written past the table.
  ScoreHomeworkExercise(1, 0, 10, text);
  EXPECT_EQ(text, "");
  ScoreHomeworkExercise(1, -4, 10, text);
  EXPECT_EQ(text, "");
  ScoreHomeworkExercise(1, 100000, 10, text);
  EXPECT_EQ(std::count(text.begin(), text.end(), ','), kMaxHomeworkSubItems - 1);

  // The answers stored for the hand-in, URL-encoded, come back into the study record.
  StoreHomeworkAnswer();
  EXPECT_EQ(HomeworkState().HomeworkAnswers[0], "b;+hello++world+;150%2C60");
  EXPECT_EQ(HomeworkState().HomeworkScores[0], "4_1,3_1,0_0");
  FreeExerciseResults();
  for (int item = 1; item <= 3; ++item) Answer(item, "");
  RestoreHomeworkAnswer();
  EXPECT_EQ(StudyRecordState().ExerciseResults[1]->AnswerText(), " hello  world ");
  EXPECT_EQ(StudyRecordState().ExerciseResults[2]->AnswerText(), "150,60");
}

TEST_F(HomeworkSheet, HandedInSheetsAndRemarksCarryTheirScores) {
  HomeworkState().HomeworkQuestions = {Question(1, 0, 10), Question(2, 3, 10), Question(16, 0, 20)};
  HomeworkState().HomeworkMode = 3;
  ParseHomeworkAnswers("http%3A%2F%2Fhost%2Fa.mp3,4;3;3;C;+hello");
  EXPECT_EQ(HomeworkState().HomeworkRecordings[0], "http%3A%2F%2Fhost%2Fa.mp3");
  EXPECT_EQ(HomeworkState().HomeworkQuestions[0].State, 2);
  EXPECT_EQ(HomeworkState().HomeworkAnswers[1], "C;+hello");
  EXPECT_EQ(HomeworkState().HomeworkQuestions[1].Score, 10);
  EXPECT_EQ(HomeworkState().HomeworkQuestions[1].State, 0);  // full marks
  EXPECT_EQ(HomeworkState().HomeworkAnswers[2], "");          // no part for it
  ParseHomeworkAnswers(",4;0;3;C;x");
  EXPECT_EQ(HomeworkState().HomeworkQuestions[1].Score, 7);
  EXPECT_EQ(HomeworkState().HomeworkQuestions[1].State, 1);

  TFakeText memo, score;
  HomeworkState().HomeworkRemarkMemo = &memo;
  HomeworkState().HomeworkScoreEdit = &score;
  HomeworkState().CurrentHomeworkQuestion = 1;
  score.SetText("5");
  StoreHomeworkRemark();
  EXPECT_EQ(HomeworkState().HomeworkRemarks[0], "5;");  // no remark: the score still leads
  score.SetText("50");
  memo.lines = {"Well read,", "but slow."};
  StoreHomeworkRemark();
  EXPECT_EQ(HomeworkState().HomeworkRemarks[0], "10;Well+read%2C%0D%0Abut+slow.");  // cut to the question's points
  HomeworkState().CurrentHomeworkQuestion = 2;
  StoreHomeworkRemark();
  EXPECT_EQ(HomeworkState().HomeworkRemarks[1], "4;0;3;Well+read%2C%0D%0Abut+slow.");

  std::string text;
  JoinHomeworkRemarks(text);
  EXPECT_EQ(text, HomeworkState().HomeworkRemarks[0] + "," + HomeworkState().HomeworkRemarks[1] + ",");
  HomeworkState().HomeworkMode = 4;
  ParseHomeworkRemarks(text + "9;");
  EXPECT_EQ(HomeworkState().HomeworkQuestions[0].Score, 10);
  EXPECT_EQ(HomeworkState().HomeworkQuestions[0].State, 2);  // a remark was written
  memo.lines.clear();
  ShowHomeworkRemark();
  EXPECT_EQ(memo.lines, (std::vector<std::string>{"Well read,", "but slow."}));
  EXPECT_EQ(score.Text(), "7");  // the sum of the item scores
  EXPECT_EQ(HomeworkState().HomeworkQuestions[2].Score, 9);
  JoinHomeworkItemScores(text);
  EXPECT_EQ(text, "10,9");  // no item of the exercise is scored automatically
}

// Below full marks the program always waits for the marker; the pane asks the
// question's own items, never the entry after the last of them.
TEST_F(HomeworkSheet, AnExerciseBelowFullMarksWaitsForTheMarkerOnlyWithAnItemScoredByHand) {
  struct TCase {
    TContentRules Rules;
    int Mode;
    std::vector<uint8_t> Flags;  // the question's three items, then the entry after them
    int State;
  };
  const std::vector<TCase> cases = {
      {TContentRules::BookPane, 3, {1, 1, 1, 0}, 2}, {TContentRules::BookPane, 3, {1, 0, 1, 1}, 1},
      {TContentRules::BookPane, 4, {1, 1, 1, 0}, 0}, {TContentRules::BookPane, 4, {0, 1, 1, 1}, 1},
      {TContentRules::Program, 3, {1, 1, 1, 1}, 1},  {TContentRules::Program, 4, {1, 1, 1, 1}, 1},
  };
  const TContentRules saved = ProgramState().Rules;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.Rules)) + " mode " + std::to_string(c.Mode));
    ProgramState().Rules = c.Rules;
    THomeworkQuestion q = Question(2, 3, 9);
    for (size_t k = 0; k < c.Flags.size(); ++k) q.SubItems[k].Objective = c.Flags[k];
    HomeworkState().HomeworkQuestions = {q};
    HomeworkState().HomeworkMode = c.Mode;
    ParseHomeworkAnswers("3;0;3;A;B;C");
    EXPECT_EQ(HomeworkState().HomeworkQuestions[0].Score, 6);
    EXPECT_EQ(HomeworkState().HomeworkQuestions[0].State, c.State);
  }
  ProgramState().Rules = saved;
}

TEST_F(HomeworkSheet, LessonItemsAreLaidOutBesideThePageAndMarkedOnce) {
  TBookLesson lesson = ExerciseLesson();
  lesson.Entry.AudioLength = 19000;
  lesson.Sentences = {MakeSentence(0, 3, 0, 1000, 4000), MakeSentence(0, 3, 0, 7000, 4000),
                      MakeSentence(0, 3, 0, 13000, 4000)};
  for (int k = 0; k < 3; ++k) {
    lesson.Sentences[static_cast<size_t>(k)].PageY = static_cast<int16_t>(100 * (k + 1));
    lesson.Sentences[static_cast<size_t>(k)].LineHeight = 40;
  }
  PokeI16(lesson.Groups[0].Bytes.data(), 2, 110);
  PokeI16(lesson.Groups[0].Bytes.data(), 18, 20);
  PokeI16(lesson.Groups[1].Bytes.data(), 2, 140);
  PokeI16(lesson.Groups[1].Bytes.data(), 18, 20);
  PokeI16(lesson.Groups[2].Bytes.data(), 2, 900);  // far below the sentence that records it
  TOpenLesson open(std::move(lesson));
  ASSERT_TRUE(open.Opened());
  auto operation = [](int sentence, int32_t type, int16_t first, int16_t count) {
    uint8_t* p = LessonState().SentenceExtras.Records[static_cast<size_t>(sentence - 1)].Bytes.data();
    PokeI32(p, 4, type);
    PokeI16(p, 2, 1);  // target section
    PokeI16(p, 16, first);
    PokeI16(p, 18, count);
  };
  operation(1, 6, 1, 2);
  operation(2, 4, 3, 1);
  operation(3, 5, 0, 0);
  LessonState().LessonSections.Header.Count = 1;
  PokeI16(LessonState().LessonSections.Records[1].Bytes.data(), 2, 600);
  HomeworkState().HomeworkQuestions = {Question(8, 0, 30)};
  HomeworkState().HomeworkQuestions[0].ItemNumber = 3;

  BuildLessonHomeworkItems();
  LessonState().LessonSections.Header.Count = 0;
  std::vector<std::vector<int>> items;  // item number, kind, top, row top, offset, in homework, points
  for (const THomeworkItem& i : HomeworkState().HomeworkItems)
    items.push_back({i.ItemNumber, i.Kind, i.Top, i.RowTop, i.RowOffset, i.InHomework, i.Points});
  EXPECT_EQ(items, (std::vector<std::vector<int>>{{1, 2, 100, 100, 4, 0, 0},
                                                  {3, 4, 300, 300, 4, 0, 0},
                                                  {3, 8, 300, 300, 20, 1, 30},
                                                  {3, 16, 300, 300, 36, 0, 0},
                                                  {3, 32, 300, 0, 0, 0, 0}}));
  EXPECT_EQ(HomeworkState().HomeworkItems[1].AreaY, 600);

  // Marked twice, and once already a question: it appears once.
  HomeworkState().HomeworkItems[0].InHomework = 1;
  HomeworkState().HomeworkItems.push_back(HomeworkState().HomeworkItems[0]);
  BookListState().OpenBookList.Header.ListId = 3;
  AddMarkedItemsToHomework();
  ASSERT_EQ(HomeworkState().HomeworkQuestions.size(), 2u);
  EXPECT_EQ(HomeworkState().HomeworkQuestions[1].ItemNumber, 1);
  EXPECT_EQ(HomeworkState().HomeworkQuestions[1].Kind, 2);
  EXPECT_EQ(HomeworkState().HomeworkQuestions[1].Title, "The Title");
  AddMarkedItemsToHomework();
  EXPECT_EQ(HomeworkState().HomeworkQuestions.size(), 2u);

  // A pane names the question after the book file: its first 14 characters.
  HomeworkState().HomeworkQuestions.pop_back();
  LessonState().CurrentBookFileName = "EN0012a-second.mivo";
  ProgramState().Rules = TContentRules::BookPane;
  AddMarkedItemsToHomework();
  ProgramState().Rules = TContentRules::Program;
  ASSERT_EQ(HomeworkState().HomeworkQuestions.size(), 2u);
  EXPECT_EQ(HomeworkState().HomeworkQuestions[1].Title, "EN0012a-second");
  BookListState().OpenBookList.Header.ListId = 0;
}

namespace {

// The blocking upload waits on the manual clock; each wait is for the real
// transfer thread (vizu_test::TStepServices). The takes are encoded by the voice
// engine's conversion form with the MP3 encoder control as it is built.
using vizu_test::TStepServices;

class HomeworkUpload : public HomeworkSheet, public rtl::IRandomSource {
 protected:
  HomeworkUpload() {
    ProgramState().AppRootPath = folder_.Path() + "/";
    rtl::ForceDirectories(ProgramState().AppRootPath + "Temp");
    com::SetRegistrationFile(ProgramState().AppRootPath + "classes");
    EXPECT_EQ(com::RegisterServer(standin::BuildPath("QORMP3_LIBRARY")), com::S_OK);
    ProgramState().LoginAccount.UserName = "li&ming";
    ProgramState().LoginAccount.UserID = 7;
    ProgramState().LoginAccount.Code = "c1";
    ProgramState().LoginAccount.CpuId = "cpu";
    BookListState().OpenBookList.ServiceUrls = {Server.Url("/Mivo_Check_Upload.php")};
  }
  // Every draw of a temporary name gives the same number.
  uint32_t Next32() override {
    ++Draws;
    return 0x12345678u;
  }
  std::string TempName() const {
    const int saved = Draws;
    const std::string name = ProgramState().AppRootPath + "Temp/Temp" + rtl::IntToStr(rtl::Random(9999)) + ".mp3";
    Draws = saved;
    return name;
  }
  ~HomeworkUpload() override {
    Server.Stop();
    com::SetRegistrationFile("");
    BookListState().OpenBookList.ServiceUrls.Clear();
  }

  // A copy of the program state for the test: its folder and account go with it.
  TProgramState program_{ProgramState()};
  rtl::TInstallScope<TProgramState> programScope_{program_};
  mutable int Draws = 0;
  TStepServices services_;
  standin::TTempFolder folder_;
  standin::TStandInServer Server;
  TVoiceEngine Engine;
  TXaudioPlayerThread Conversion;

 private:
  rtl::TInstallScope<rtl::IRandomSource> useDraws_{*this};
};

}  // namespace

TEST_F(HomeworkUpload, RecordedAnswersAreUploadedAndTheSheetHandedIn) {
  standin::TReply reply;
  reply.Status = 200;
  reply.Body = "OK saved http://files.example/hw/a b.mp3\r\n";
  Server.On("/Mivo_Check_Upload.php", reply);
  HomeworkState().HomeworkQuestions = {Question(1), Question(2, 2, 10), Question(16), Question(4)};
  HomeworkState().HomeworkQuestions[1].SubItems[0].Score = 6;
  HomeworkState().HomeworkAnswers = rtl::TStringList{"3", "b;c", "line%0D%0A", ""};
  Engine.RecordTake(3, services_);

  std::string text;
  CollectHomeworkAnswers(text);
  EXPECT_EQ(text, "http%3A%2F%2Ffiles.example%2Fhw%2Fa+b.mp3,6;0;b;c,line%0D%0A,");
  ASSERT_EQ(Server.Requests().size(), 1u);  // an empty read-along is not sent
  const standin::TRequest request = Server.Requests()[0];
  // The account's texts are encoded in the query: none of them adds a parameter.
  EXPECT_EQ(request.Query, "Type=Homework&ContentType=li%26ming.7.c1.cpu.0.1");
  // The file part is the take of segment 3 as MP3 at the book's rate.
  const std::string head = "li&ming.7.c1.cpu.0.1\r\n\r\n";
  const size_t from = request.Body.find(head);
  ASSERT_NE(from, std::string::npos);
  const size_t to = request.Body.find("\r\n--", from);
  audio::TMp3Decoder decoder;
  const std::string mp3 = request.Body.substr(from + head.size(), to - from - head.size());
  const std::string pcm = decoder.Feed(mp3.data(), mp3.size()) + decoder.Finish();
  ASSERT_EQ(decoder.Format().nSamplesPerSec, 11025u);
  ASSERT_TRUE(RecordingExists(3));
  EXPECT_NEAR(pcm.size() / 2 / 11025.0, VoiceState().ScoreSegmentDuration, 0.1);
  EXPECT_NE(request.Body.find("li&ming.0_1.mp3"), std::string::npos);
  EXPECT_FALSE(rtl::FileExists(TempName()));  // the temporary file is gone
}

TEST_F(HomeworkUpload, NoFreeTemporaryNameEndsTheSearch) {
  // Every draw names the same file, which cannot be deleted.
  const std::string stuck = TempName();
  ASSERT_TRUE(rtl::WriteFileBytes(stuck, "in use"));
  const int fd = ::open(stuck.c_str(), O_RDONLY);
  int flags = FS_IMMUTABLE_FL;
  const bool immutable = ::geteuid() == 0 && fd >= 0 && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  if (!immutable) ::chmod((ProgramState().AppRootPath + "Temp").c_str(), 0555);
  if (rtl::DeleteFile(stuck)) GTEST_SKIP() << "no way to keep a file from being deleted here";

  HomeworkState().HomeworkQuestions = {Question(1), Question(16)};
  HomeworkState().HomeworkAnswers = rtl::TStringList{"3", "text"};
  std::string text;
  CollectHomeworkAnswers(text);
  EXPECT_EQ(text, ",text");  // the recording's entry stays empty; the sheet is still made
  EXPECT_EQ(Draws, 100);
  EXPECT_TRUE(Server.Requests().empty());

  flags = 0;
  if (immutable) ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::chmod((ProgramState().AppRootPath + "Temp").c_str(), 0755);
  if (fd >= 0) ::close(fd);
}
