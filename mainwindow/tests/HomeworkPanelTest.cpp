#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <functional>

#include "BookFixtures.h"
#include "LessonWindow.h"
#include "RecordedOpener.h"
#include "TransferTestSupport.h"
#include "audio/VirtualAudio.h"
#include "authoring/BookWriter.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/HomeworkSheet.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "book/OperationPanel.h"
#include "book/OperationRecord.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/UrlOpener.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/DiskContent.h"
#include "mainwindow/Form1.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/HomeworkPanel.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
#include "study/StudyState.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "testing/ManualServices.h"
#include "testing/QtLoop.h"
#include "testing/StandInServer.h"
#include "transport/AudioSettings.h"
#include "vcl/Forms.h"
#include "voice/AdvancedwavRec.h"
#include "voice/VizuVoiceControl.h"
#include "web/WebBrowser.h"

using namespace vizu;

namespace {

THomeworkQuestion Question(int32_t lessonId, uint8_t kind, uint8_t points) {
  THomeworkQuestion q;
  q.ListId = 1;
  q.LessonId = lessonId;
  q.ItemNumber = 1;
  q.Kind = kind;
  q.Points = points;
  return q;
}

// A passage to read along or recite: line 1 of the page is its item, showing section 1,
// which holds lines 2 to 4; line 2 has no audio of its own. Shown alone, the section's
// lines are numbered 1 to 3.
constexpr int32_t kPassageLesson = 7301;
TBookContent PassageBook() {
  TBookContent book;
  book.Samples = fixtures::MakeTone(book.SampleRate, 2000);
  book.Info.SetVersionTime(46000.5);
  TBookLesson lesson;
  lesson.Entry.LessonId = kPassageLesson;
  lesson.Entry.AudioLength = 60000;
  lesson.Entry.Title1 = "A passage";
  std::vector<TSentenceExtra> seen(4);
  for (int k = 0; k < 4; ++k) {
    TSentenceRecord line{};
    line.Kind = 3;
    line.Start = 15000 * k;
    line.Length = k < 2 ? 0 : 12000;
    line.EnglishTextIndex = static_cast<int16_t>(lesson.Strings.Add("Line number " + std::to_string(k + 1) + "."));
    line.ChineseTextIndex = -1;
    lesson.Sentences.push_back(line);
    if (k > 0) PokeI16(seen[static_cast<size_t>(k)].Bytes.data(), 0, 1);
  }
  PokeI16(seen[0].Bytes.data(), 2, 1);
  PokeI32(seen[0].Bytes.data(), 4, 5);
  std::vector<TLessonSection> sections(1);
  PokeI16(sections[0].Bytes.data(), 4, 500);
  PokeI16(sections[0].Bytes.data(), 6, 200);
  sections[0].Bytes[25] = 1;
  lesson.Extras = TExtrasWriter().Seen(seen).Sepa(sections).Npwd(550).Data();
  book.Lessons.push_back(std::move(lesson));
  return book;
}

class HomeworkPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    web::PrepareEngine();  // the answer player is a browser
    vcl::Application().Initialize();
    services = std::make_unique<vizu_test::TStepServices>();
    StudyState().Reset();
    HomeworkState().Reset();
    ReadStudyRecord(ProgramState().UserFilePrefix + ".EHR");
    virtualAudio.SetStepped(true);
    form3 = std::make_unique<TForm3>();
    InitVoiceEngine(ProgramState().UserFilePrefix + ".mivo", "", "");
    form = std::make_unique<TForm1>();
    first = LessonState().BokInfos->Count + 1;
    ASSERT_TRUE(ReadBookDirectory(folder.AddFile(rtl::ExecutableFolder() + "lib/Default.mivo")));
    ASSERT_GE(LessonState().BokInfos->Count, first + 1);
    lesson1 = LessonState().BokInfos->GetLesson(first).LessonId;
    lesson2 = LessonState().BokInfos->GetLesson(first + 1).LessonId;
  }
  void TearDown() override {
    form.reset();
    if (LessonIsOpen()) FreeLessonData(StudyState().CurLessonIndex);
    form3.reset();
    server.Stop();
    services->RunUntil([] { return THttpThread::LiveThreads() == 0; });
    services->Drain();
    services.reset();
    HomeworkState().Reset();
    lessontest::ResetLessonWindowState();
  }
  void Set(std::vector<THomeworkQuestion> questions, int32_t act) {
    HomeworkState().HomeworkQuestions = std::move(questions);
    form->HomeworkAct = act;
    form->HomeworkActUrl = server.Url("/homework/act.aspx");
  }
  // The passage's question of the kind; its lesson joins the directory on first use.
  THomeworkQuestion Passage(uint8_t kind, uint8_t points) {
    if (passage == 0) {
      EXPECT_TRUE(ReadBookDirectory(folder.AddBook("passage.mivo", PassageBook())));
      passage = LessonState().BokInfos->Count;
    }
    return Question(kPassageLesson, kind, points);
  }
  bool Shown(QWidget* w) { return !w->isHidden(); }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : services->Boxes) texts.push_back(box.Text);
    return texts;
  }
  std::vector<standin::TRequest> Posts() {
    std::vector<standin::TRequest> posts;
    for (const auto& r : server.Requests())
      if (r.Method == "POST") posts.push_back(r);
    return posts;
  }

  rtl::TInstalledCopy<audio::TVirtualAudio> virtualAudio;
  std::unique_ptr<vizu_test::TStepServices> services;  // blocking posts wait for the server
  fixtures::TFixtureFolder folder;
  standin::TStandInServer server;
  TRecordedOpener opener;
  rtl::TInstallScope<IUrlOpener> openerScope{opener};
  std::unique_ptr<TForm3> form3;
  std::unique_ptr<TForm1> form;
  int32_t first = 0, lesson1 = 0, lesson2 = 0;
  int32_t passage = 0;  // the passage lesson's directory index, once added
};

TEST_F(HomeworkPanel, QuestionsShowOnTheirLessonWithTheButtonsOfTheirKind) {
  Set({Question(lesson1, 1, 40), Question(lesson1, 16, 30), Question(lesson2, 32, 30)}, 2);
  HomeworkState().HomeworkRecordings.Add("http://files.example/a b.mp3");
  form->HomeworkPlayerUrl = "http://player.example/play.aspx";
  struct {
    int32_t asked, shown, lessonIndex;
    bool pre, next, start, play, stop;
  } cases[] = {
      // beyond the count: the first question
      {9, 1, first, false, true, true, true, true},
      // a dictation is heard: no playing back of an answer
      {2, 2, first, true, true, true, false, true},
      // writing from memory: neither heard nor played; another lesson is opened
      {3, 3, first + 1, true, false, false, false, false},
      {1, 1, first, false, true, true, true, true},
  };
  for (const auto& c : cases) {
    form->Homework().DisplayHomework(c.asked);
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(HomeworkState().CurrentHomeworkQuestion, c.shown);
    EXPECT_EQ(StudyState().CurLessonIndex, c.lessonIndex);
    EXPECT_TRUE(Shown(form->Panel_HomeWork));
    EXPECT_EQ(Shown(form->Homework().Button_Homework_Pre), c.pre);
    EXPECT_EQ(Shown(form->Homework().Button_Homework_Next), c.next);
    EXPECT_EQ(Shown(form->Homework().Button_Homework_Start), c.start);
    EXPECT_EQ(Shown(form->Homework().Button_Homework_Play), c.play);
    EXPECT_EQ(Shown(form->Homework().Button_Homework_Stop), c.stop);
    EXPECT_EQ(Shown(form->Homework().Memo_HomeWork), c.shown >= 2);
  }
  // The learner's recorded answer plays in the web player, its address encoded.
  EXPECT_TRUE(Shown(form->Homework().Panel_Player_Web));
  EXPECT_EQ(form->Web().BrowserQueue.Waiting().back().Url,
            "http://player.example/play.aspx?Url=" + PercentEncode("http://files.example/a b.mp3"));

  form->Homework().Button_Homework_Next->Click();
  EXPECT_EQ(HomeworkState().CurrentHomeworkQuestion, 2);
  form->Homework().Button_Homework_Pre->Click();
  EXPECT_EQ(HomeworkState().CurrentHomeworkQuestion, 1);

  // No questions: the bare panel, nothing to press.
  HomeworkState().HomeworkQuestions.clear();
  form->Homework().DisplayHomework(1);
  EXPECT_EQ(HomeworkState().CurrentHomeworkQuestion, 0);
  for (TVekButton* b : {form->Homework().Button_Homework_Start, form->Homework().Button_Homework_Play, form->Homework().Button_Homework_Stop})
    EXPECT_FALSE(b->Enabled());
}

void Wipe(vcl::TPaintBox& box) {
  vcl::TCanvas& canvas = box.Canvas();
  canvas.Brush = vcl::TBrush{vcl::clWhite, vcl::bsSolid};
  canvas.FillRect(vcl::TRect{0, 0, box.width(), box.height()});
}

int DarkPixels(const QImage& image) {
  int dark = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128;
  return dark;
}

// Each kind gets its page: the exercise page and the passages are drawn on the homework
// page itself, a written answer gets its sheet over the page and no scroll bars.
TEST_F(HomeworkPanel, EachKindIsShownOnItsOwnPage) {
  THomeworkQuestion exercise = Question(102, 2, 20);
  exercise.ItemNumber = 14;  // the page lesson's exercise group
  Set({exercise, Question(lesson1, 4, 20), Question(lesson1, 8, 20), Question(lesson1, 16, 20),
       Question(lesson1, 32, 20)},
      2);
  struct {
    int32_t question;
    int mode;
    bool drawn, sheet;
  } cases[] = {{1, 12, true, false}, {2, 7, true, false}, {3, 8, true, false}, {4, 13, false, true},
               {5, 13, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    form->Homework().DisplayHomework(c.question);
    // The lesson page taking the page view back (as closing its recording panel does)
    // leaves the question's page where it is.
    form->AttachOperationPage();
    Wipe(*form->Homework().PaintBox_Homework);
    form->Homework().PaintBox_HomeworkPaint();
    EXPECT_EQ(StudyState().StudyMode, c.mode);
    EXPECT_EQ(DarkPixels(form->Homework().PaintBox_Homework->Image()) > 0, c.drawn);
    EXPECT_EQ(Shown(form->Homework().Memo_HomeWork), c.sheet);
    EXPECT_EQ(HomeworkState().HomeworkAnswerMemo != nullptr, c.sheet);
    // The title shows this question's instruction alone, whatever the last one said.
    form->Homework().PaintBox_Homework_TopPaint();
    const QImage title = form->Homework().PaintBox_Homework_Top->Image().copy();
    Wipe(*form->Homework().PaintBox_Homework_Top);
    form->Homework().PaintBox_Homework_TopPaint();
    EXPECT_EQ(form->Homework().PaintBox_Homework_Top->Image(), title);
    if (!c.sheet) continue;
    const QRect box = form->Homework().PaintBox_Homework->geometry();
    EXPECT_EQ(form->Homework().Memo_HomeWork->geometry(),
              QRect(box.x(), box.y(), std::min(box.width(), form->Panel_HomeWork->width() - 50), box.height()));
    EXPECT_EQ(form->Homework().Memo_HomeWork->palette().color(QPalette::Base), QColor(0xE3, 0xEB, 0xF7));
    EXPECT_FALSE(Shown(form->Homework().VekScrollbar_HomeWork));
    EXPECT_FALSE(Shown(form->Homework().VekScrollbar_Homework_));
  }
  // The title adds up the set's points and lines up its buttons.
  form->Homework().PaintBox_Homework_TopPaint();
  EXPECT_EQ(form->Homework().HomeworkPoints, 100);
  EXPECT_EQ(form->Homework().Button_Homework_Pre->x(), form->Homework().Button_Homework_Stop->geometry().right() + 1 + 200);

  // A page wider than the panel scrolls sideways; the written answer takes it back.
  StudyState().PageZoom = 8;
  form->Homework().DisplayHomework(1);
  const int viewport = form->Homework().Panel_HomeWork_->width();
  ASSERT_TRUE(Shown(form->Homework().VekScrollbar_Homework_));
  EXPECT_EQ(form->Homework().VekScrollbar_Homework_->Max(), form->Homework().PaintBox_Homework->width() - viewport);
  form->Homework().VekScrollbar_Homework_->SetPosition(100);
  EXPECT_EQ(form->Homework().Panel_HomeWork__->geometry(), QRect(-100, 0, viewport + 100, form->Homework().Panel_HomeWork_->height()));
  form->Homework().DisplayHomework(4);
  form->Homework().PaintBox_HomeworkPaint();
  EXPECT_EQ(form->Homework().VekScrollbar_Homework_->Position(), 0);
  EXPECT_EQ(form->Homework().Panel_HomeWork__->x(), 0);
}

// A click on a passage starts at that sentence: read along, it plays; recited, the
// recorder takes it. Marking and viewing only put the sentence in place: nothing may
// record over the learner's answer.
TEST_F(HomeworkPanel, AClickOnAPassageWhileMarkingOnlyPreparesTheSentence) {
  struct {
    uint8_t kind;
    int32_t act;
    bool running, recording;
  } cases[] = {{8, 3, false, false}, {8, 4, false, false}, {4, 3, false, false}, {4, 2, true, false},
               {8, 2, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.act));
    Set({Question(lesson1, c.kind, 100)}, c.act);
    form->Homework().DisplayHomework(1);
    ASSERT_GT(LayerItemCount(1), 0);
    const TTextItem& title = *TextItem(1, 1);
    const QPoint at((title.Left + title.Right) / 2, (title.Top + title.Bottom) / 2);
    form->Homework().PaintBox_HomeworkMouseDown(Qt::RightButton, at.x(), at.y());
    EXPECT_EQ(StudyState().CurSentencePos, -1);
    form->Homework().PaintBox_HomeworkMouseDown(Qt::LeftButton, at.x(), at.y());
    EXPECT_GE(form->WholeText().DrillSentenceNo, 1);
    EXPECT_NE(StudyState().CurSentencePos, -1);
    EXPECT_EQ(StudyState().PlayingFlag, c.running);
    EXPECT_EQ(GetPlayState(), c.running ? 1 : 10);
    EXPECT_EQ(IsRecording(), c.recording);
    if (c.kind == 4) {
      EXPECT_TRUE(form->WholeText().Timer7.Enabled());
    }
    form->Homework().Button_Homework_Stop->Click();
  }
}

// The strip shows as many questions as fit from its scroll on, the shown one framed;
// a marker sees each question's mark.
TEST_F(HomeworkPanel, TheStripShowsItsQuestionsFromItsScroll) {
  std::vector<THomeworkQuestion> questions(8, Question(lesson1, 16, 10));
  questions[1].State = 1;
  questions[2].State = 2;
  questions[4].State = 1;
  Set(questions, 3);
  // The test's program folder has no pictures: the program's own are loaded.
  for (auto [image, file] : {std::pair{form->Homework().Image_Homework_Select, "select"}, {form->Homework().Image_Homework_1, "mark1"},
                             {form->Homework().Image_Homework_1a, "mark1a"}, {form->Homework().Image_Homework_3, "mark3"},
                             {form->Homework().Image_Homework_3a, "mark3a"}, {form->Homework().Image_HomeWork_Top, "top"}})
    ASSERT_TRUE(image->LoadPicture(rtl::ExecutableFolder() + "lib/Images/homework/" + file + ".png"));
  form->Homework().DisplayHomework(3);
  const int w = form->Homework().Image_Homework_Select->Picture().Width();
  ASSERT_GT(w, 0);
  const int cells = (form->Homework().PaintBox_Homework_T->width() - 250) / w;
  ASSERT_EQ(cells, 5);
  // What cell c shows: its mark (green scored, orange open, none), its number, its frame.
  auto cell = [&](int c) {
    const QImage strip = form->Homework().PaintBox_Homework_T->Image();
    const QRgb mark = strip.pixel(c * w + 26, 26);
    std::string shown = qGreen(mark) > qRed(mark) + 60 ? "scored" : qRed(mark) > qGreen(mark) + 60 ? "open" : "-";
    shown += DarkPixels(strip.copy(c * w + 25, 42, 20, 16)) > 0 ? " #" : "";
    const QRgb frame = strip.pixel(c * w + 4, 39);
    return shown + (qGreen(frame) > qRed(frame) + 60 ? " framed" : "");
  };
  struct {
    int32_t scroll;
    std::vector<std::string> cells;  // cells 1 .. 6
  } cases[] = {
      {0, {"- #", "scored #", "open # framed", "- #", "scored #", "-"}},
      {2, {"open # framed", "- #", "scored #", "- #", "- #", "-"}},
      // Scrolled past the last question: back to the first.
      {4, {"- #", "scored #", "open # framed", "- #", "scored #", "-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scroll);
    form->Homework().HomeworkStripScroll = c.scroll;
    form->Homework().PaintBox_Homework_TPaint();
    std::vector<std::string> shown;
    for (int k = 1; k <= 6; ++k) shown.push_back(cell(k));
    EXPECT_EQ(shown, c.cells);
  }
  EXPECT_EQ(form->Homework().HomeworkStripScroll, 0);
  // The learner answering sees no marks.
  form->HomeworkAct = 2;
  form->Homework().PaintBox_Homework_TPaint();
  EXPECT_EQ(cell(2), "- #");
}

// Start, play and stop per kind: what runs and which buttons the learner has meanwhile.
TEST_F(HomeworkPanel, StartAndStopRunTheQuestionOfItsKind) {
  Set({Question(lesson1, 1, 40), Question(lesson1, 16, 30), Question(lesson1, 2, 30)}, 2);
  auto buttons = [&] {
    return std::vector<bool>{form->Homework().Button_Homework_Start->Enabled(), form->Homework().Button_Homework_Play->Enabled(),
                             form->Homework().Button_Homework_Stop->Enabled()};
  };
  const std::vector<bool> idle{true, true, false}, running{false, false, true};
  struct {
    int32_t question;
    std::vector<bool> afterStart;
  } cases[] = {{1, running}, {2, running}, {3, idle}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    form->Homework().DisplayHomework(c.question);
    ASSERT_EQ(buttons(), idle);
    form->Homework().Button_Homework_Start->Click();
    EXPECT_EQ(buttons(), c.afterStart);
    if (c.question == 1) {
      // The recording goes into a segment of the question's own, kept on the sheet.
      EXPECT_TRUE(IsRecording());
      EXPECT_EQ(form->PageLesson().RecordingActive, 1);
      EXPECT_GT(HomeworkState().HomeworkQuestions[0].RecordingNumber, 0);
    }
    if (c.question == 2) {
      EXPECT_TRUE(form->Reading().Timer1.Enabled());  // the dictation plays through
    }
    form->Homework().Button_Homework_Stop->Click();
    EXPECT_EQ(buttons(), idle);
    EXPECT_EQ(form->PageLesson().RecordingActive, 0);
    EXPECT_FALSE(form->Reading().Timer1.Enabled());
    EXPECT_FALSE(StudyState().PlayingFlag);
  }
  // A recorded answer keeps its segment: recording again does not take a new one.
  const int32_t segment = HomeworkState().HomeworkQuestions[0].RecordingNumber;
  form->Homework().DisplayHomework(1);
  form->Homework().Button_Homework_Start->Click();
  form->Homework().Button_Homework_Start->Click();  // a second press ends the take
  EXPECT_EQ(form->PageLesson().RecordingActive, 0);
  EXPECT_EQ(HomeworkState().HomeworkQuestions[0].RecordingNumber, segment);
}

// The composer orders and deletes questions; each step shows where the question went.
TEST_F(HomeworkPanel, TheComposerMovesAndDeletesQuestions) {
  Set({Question(lesson1, 1, 10), Question(lesson1, 16, 20), Question(lesson1, 32, 30)}, 1);
  form->HomeworkComposing = true;
  auto points = [] {
    std::vector<int> p;
    for (const auto& q : HomeworkState().HomeworkQuestions) p.push_back(q.Points);
    return p;
  };
  struct {
    int32_t shown;
    TVekButton* THomeworkPanel::*button;
    std::vector<int> after;
    int32_t current;
  } cases[] = {
      {1, &THomeworkPanel::Button_MoveUp, {10, 20, 30}, 1},    // the first goes no higher
      {1, &THomeworkPanel::Button_MoveDown, {20, 10, 30}, 2},
      {3, &THomeworkPanel::Button_MoveDown, {20, 10, 30}, 3},  // the last goes no lower
      {3, &THomeworkPanel::Button_MoveUp, {20, 30, 10}, 2},
      {2, &THomeworkPanel::Button_Delete, {20, 10}, 2},        // the next takes its place
      {2, &THomeworkPanel::Button_Delete, {20}, 1},            // past the end: the first
      {1, &THomeworkPanel::Button_Delete, {}, 0},              // none left: the bare panel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    form->Homework().DisplayHomework(c.shown);
    EXPECT_TRUE(Shown(form->Homework().*c.button));
    (form->Homework().*c.button)->Click();
    EXPECT_EQ(points(), c.after);
    EXPECT_EQ(HomeworkState().CurrentHomeworkQuestion, c.current);
  }
  EXPECT_FALSE(Shown(form->Homework().Button_Delete));

  // Preview rebuilds the set from its text form: a question naming no lesson drops out,
  // and ticked automatic points are spread again.
  Set({Question(lesson1, 1, 10), Question(0, 16, 20), Question(lesson1, 32, 30)}, 1);
  form->Homework().CheckBox_Homework_AutoScore->setChecked(true);
  form->Homework().Button_Preview_Homework->Click();
  EXPECT_EQ(points(), (std::vector<int>{50, 50}));
  EXPECT_EQ(HomeworkState().CurrentHomeworkQuestion, 1);
  form->Homework().CheckBox_Homework_AutoScore->setChecked(false);
  // The learner answering a set gets none of the composer's tools.
  Set({Question(lesson1, 1, 100)}, 2);
  form->Homework().DisplayHomework(1);
  for (QWidget* w : {static_cast<QWidget*>(form->Homework().Button_MoveUp), static_cast<QWidget*>(form->Homework().Button_Delete),
                     static_cast<QWidget*>(form->Homework().CheckBox_Homework_AutoScore)})
    EXPECT_FALSE(Shown(w));
}

// The set's link, as a page hands it over: the first question opens when the one the
// reply names is beyond the set.
TEST_F(HomeworkPanel, AnAnswerLinkOpensItsFirstQuestion) {
  Set({Question(lesson1, 16, 50), Question(lesson2, 32, 50)}, 0);
  std::string content;
  FormatHomeworkQuestions(content);
  HomeworkState().Reset();
  server.On("/MyHomeWork/open.aspx",
            standin::TextReply("<Homeworkact>2\r\n<Filehost>http://f.test\r\n<Homeworkacturl>" +
                               server.Url("/homework/act.aspx") + "\r\n<Homeworkcontent>" + content +
                               "\r\n<FatherItemNumber>7\r\n"));
  form->DispatchLinkAction(server.Url("/MyHomeWork/open.aspx?id=1"));
  EXPECT_EQ(form->HomeworkAct, 2);
  ASSERT_EQ(HomeworkState().HomeworkQuestions.size(), 2u);
  EXPECT_EQ(HomeworkState().CurrentHomeworkQuestion, 1);
  EXPECT_EQ(StudyState().CurLessonIndex, first);
  EXPECT_TRUE(Shown(form->Panel_HomeWork));
  EXPECT_TRUE(Shown(form->Homework().Memo_HomeWork));
}

// The reply names the answer player's address; whatever it names, the player shows
// web pages only: a script address runs nothing, a path or a local file shows nothing.
TEST_F(HomeworkPanel, TheAnswerPlayerShowsWebPagesOnly) {
  Set({Question(lesson1, 1, 50)}, 0);
  std::string content;
  FormatHomeworkQuestions(content);
  HomeworkState().Reset();
  TWebBrowserWithUI* player = form->Homework().WebBrowser_Homework_Mp3;
  std::vector<std::string> offered, completed;
  player->OnBeforeNavigate = [&](const std::string& url, bool, bool&) { offered.push_back(url); };
  player->OnDocumentComplete = [&](const std::string& url) { completed.push_back(url); };
  const std::string secret = folder.Path("secret.htm?Url=a.mp3");
  rtl::WriteFileBytes(secret, "<title>secret</title>");
  auto page = [](const std::string& title) {
    standin::TReply r = standin::TextReply("<title>" + title + "</title>");
    r.Headers.push_back({"Content-Type", "text/html"});
    return r;
  };
  server.On("/player.htm", page("player"));
  server.On("/after.htm", page("after"));
  const std::string players[] = {server.Url("/player.htm"), "javascript:document.cookie='ran=1;path=/';//",
                                 folder.Path("secret.htm"), "file://" + folder.Path("secret.htm"),
                                 server.Url("/after.htm")};
  for (const std::string& url : players) {
    server.On("/MyHomeWork/open.aspx",
              standin::TextReply("<Homeworkact>2\r\n<Filehost>http://f.test\r\n<Homeworkacturl>" +
                                 server.Url("/homework/act.aspx") + "\r\n<Homeworkcontent>" + content +
                                 "\r\n<HomeworkAnswerContent>a.mp3\r\n<PlayerUrl>" + url + "\r\n"));
    form->DispatchLinkAction(server.Url("/MyHomeWork/open.aspx?id=1"));
    ASSERT_EQ(form->HomeworkPlayerUrl, url);
    ASSERT_TRUE(standin::LoopUntil([&] {
      form->Web().BrowserQueue.Tick();
      return form->Web().BrowserQueue.Waiting().empty() && !player->Busy();
    }));
    if (url == players[0]) {
      ASSERT_TRUE(standin::LoopUntil([&] { return !completed.empty(); }));
    }
  }
  ASSERT_TRUE(standin::LoopUntil([&] { return completed.size() >= 2; }));
  EXPECT_EQ(offered, (std::vector<std::string>{server.Url("/player.htm?Url=a.mp3"), server.Url("/after.htm?Url=a.mp3")}));
  EXPECT_EQ(completed, offered);
  EXPECT_EQ(player->LocationName(), "after");
  for (const auto& r : server.Requests()) {
    if (r.Path == "/after.htm") {
      EXPECT_EQ(r.Header("Cookie").find("ran=1"), std::string::npos);
    }
  }
}

TEST_F(HomeworkPanel, AHandedInSetIsPostedEncodedAndClosedAMarkedOneStaysOpen) {
  server.On("/homework/act.aspx",
            standin::TextReply("<HomeworkID>5\r\n<Homeworkacturl>http://www.mivo.example/homework/done.aspx\r\n"));
  Set({Question(lesson1, 16, 50), Question(lesson1, 32, 50)}, 2);
  form->Homework().DisplayHomework(1);
  form->Homework().Memo_HomeWork->setPlainText(QString::fromUtf8("a&b=c d"));
  services->BoxAnswers.push_back(rtl::mrYes);
  form->Homework().Button_HandUp_Homework->Click();

  ASSERT_EQ(Posts().size(), 1u);
  std::string answers, scores;
  CollectHomeworkAnswers(answers);
  JoinHomeworkScores(scores);
  EXPECT_EQ(Posts()[0].Body, "Content=" + PercentEncode(answers) + "&Items=" + scores);
  // What the learner typed starts no form field of its own.
  const std::string body = Posts()[0].Body;
  EXPECT_EQ(std::count(body.begin(), body.end(), '&'), 1);
  EXPECT_EQ(opener.Opened, std::vector<std::string>{"http://www.mivo.example/homework/done.aspx"});
  EXPECT_EQ(form->HomeworkAct, 0);
  EXPECT_TRUE(form->HomeworkActUrl.empty());
  EXPECT_TRUE(form->Panel_HomeWork->isHidden());

  // Marking: the remarks go, the set stays.
  Set({Question(lesson1, 16, 50), Question(lesson1, 32, 50)}, 3);
  form->Homework().DisplayHomework(1);
  form->Homework().Memo_Remark->setPlainText(QString::fromUtf8("good & clear"));
  form->Homework().Button_HandUp_Homework->Click();
  ASSERT_EQ(Posts().size(), 2u);
  std::string remarks, itemScores;
  JoinHomeworkRemarks(remarks);
  JoinHomeworkItemScores(itemScores);
  EXPECT_NE(remarks.find("good"), std::string::npos);
  EXPECT_EQ(Posts()[1].Body, "Content=" + PercentEncode(remarks) + "&Items=" + itemScores);
  EXPECT_EQ(opener.Opened.size(), 2u);
  EXPECT_EQ(form->HomeworkAct, 3);
  EXPECT_TRUE(Shown(form->Homework().Button_HandUp_Homework));
  EXPECT_TRUE(Boxes() == std::vector<std::string>{rtl::Gbk("是否确认提交作业？")});
}

TEST_F(HomeworkPanel, RefusedOrFailedHandInsSayWhyAndKeepTheSet) {
  server.On("/homework/act.aspx", std::vector<standin::TReply>{
                                      standin::TextReply("<error>" + rtl::HttpEncode(rtl::Gbk("已过期")) + "\r\n"),
                                      standin::TextReply("nothing\r\n"), standin::TextReply("", 500)});
  server.On("/homework/other.aspx", standin::TextReply("<Homeworkacturl>file:///etc/passwd\r\n"));
  Set({Question(lesson1, 16, 100)}, 2);
  form->Homework().DisplayHomework(1);
  // Declined: nothing goes.
  services->BoxAnswers.push_back(rtl::mrNo);
  form->Homework().Button_HandUp_Homework->Click();
  EXPECT_TRUE(Posts().empty());
  for (int k = 0; k < 3; ++k) {
    services->BoxAnswers.push_back(rtl::mrYes);
    form->Homework().Button_HandUp_Homework->Click();
  }
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         rtl::Gbk("是否确认提交作业？"), rtl::Gbk("是否确认提交作业？"), rtl::Gbk("已过期"),
                         rtl::Gbk("是否确认提交作业？"), rtl::Gbk("上传失败"), rtl::Gbk("是否确认提交作业？"),
                         rtl::Gbk("上传失败（页面错误）")}));
  EXPECT_TRUE(opener.Opened.empty());
  EXPECT_EQ(form->HomeworkAct, 2);
  EXPECT_TRUE(Shown(form->Homework().Button_HandUp_Homework));

  // Taken, but the page the reply names is no web page: the shell does not open it.
  form->HomeworkActUrl = server.Url("/homework/other.aspx");
  services->BoxAnswers.push_back(rtl::mrYes);
  form->Homework().Button_HandUp_Homework->Click();
  EXPECT_TRUE(opener.Opened.empty());
  EXPECT_EQ(form->HomeworkAct, 0);
}

TEST_F(HomeworkPanel, AComposedSetNeedsOneHundredPointsAndGoesEncoded) {
  server.On("/homework/act.aspx",
            standin::TextReply("<Homeworkacturl>http://www.mivo.example/homework/list.aspx\r\n"));
  Set({Question(lesson1, 1, 10), Question(lesson1, 16, 10), Question(lesson2, 32, 10)}, 1);
  HomeworkState().HomeworkQuestions[0].Title = "A&B";
  form->Homework().DisplayHomework(1);
  form->Homework().Button_Conform_Homework->Click();
  EXPECT_TRUE(Posts().empty());
  EXPECT_EQ(Boxes(), std::vector<std::string>{rtl::Gbk("题目总分不等于100，不能完成。")});

  form->Homework().CheckBox_Homework_AutoScore->click();
  std::vector<int> points;
  for (const auto& q : HomeworkState().HomeworkQuestions) points.push_back(q.Points);
  EXPECT_EQ(points, (std::vector<int>{34, 33, 33}));
  form->Homework().Button_Conform_Homework->Click();
  ASSERT_EQ(Posts().size(), 1u);
  std::string questions, items;
  FormatHomeworkQuestions(questions);
  FormatHomeworkPoints(items);
  EXPECT_EQ(questions.rfind("A&B_", 0), 0u);
  EXPECT_EQ(Posts()[0].Body, "Content=" + PercentEncode(questions) + "&Items=" + PercentEncode(items));
  EXPECT_EQ(opener.Opened, std::vector<std::string>{"http://www.mivo.example/homework/list.aspx"});
  EXPECT_TRUE(Shown(form->Homework().Button_Conform_Homework));
}

// Read-along and recitation start at the passage's first line with text and audio: read
// along plays it and follows it; recitation records the learner for half its length
// (at the recorder's rate), into the line's own recitation segment.
TEST_F(HomeworkPanel, APassageStartsAtItsFirstLineWithTextAndAudio) {
  Set({Passage(4, 50), Passage(8, 50)}, 2);
  auto running = [&] {
    return !form->Homework().Button_Homework_Start->Enabled() && !form->Homework().Button_Homework_Play->Enabled() &&
           form->Homework().Button_Homework_Stop->Enabled();
  };
  for (int32_t n : {1, 2}) {
    SCOPED_TRACE(n);
    form->Homework().DisplayHomework(n);
    form->Homework().Button_Homework_Start->Click();
    EXPECT_EQ(form->WholeText().DrillSentenceNo, 2);
    EXPECT_TRUE(running());
    EXPECT_TRUE(StudyState().PlayingFlag);
    EXPECT_EQ(StudyState().CurSentencePos, 30000);
    const int32_t readSlot = StudyRecordState().SentenceEntries[1].ReadSlot,
                  reciteSlot = StudyRecordState().SentenceEntries[1].ReciteSlot;
    EXPECT_EQ(GetPlayState(), 1);
    if (n == 1) {
      EXPECT_TRUE(form->WholeText().Timer7.Enabled());
      EXPECT_EQ(form->WholeText().WholeTextSegment, readSlot);
    } else {
      EXPECT_FALSE(form->WholeText().Timer7.Enabled());
      EXPECT_EQ(form->WholeText().WholeTextSegment, reciteSlot);
      EXPECT_EQ(Form3->Recorder->CurSegNo(), reciteSlot);
      EXPECT_EQ(VoiceState().RecordTargetLength, 12000 / AudioSettings().RecorderRateFactor / 2);
    }
    form->Homework().Button_Homework_Stop->Click();
    EXPECT_FALSE(running());
    EXPECT_FALSE(form->WholeText().Timer7.Enabled());
    EXPECT_FALSE(StudyState().PlayingFlag);
    EXPECT_EQ(GetPlayState(), 10);
    EXPECT_EQ(StudyState().CurSentencePos, -1);
    // The answer plays back from the same line; a recitation's from line 1, which has text.
    form->Homework().Button_Homework_Play->Click();
    EXPECT_EQ(form->WholeText().DrillSentenceNo, n == 1 ? 2 : 1);
    EXPECT_EQ(GetPlayState(), n == 1 ? 6 : 4);
    EXPECT_TRUE(running());
    form->Homework().Button_Homework_Stop->Click();
  }
}

// More books: the answer typed so far is kept and the book panel comes up, the set open behind it.
TEST_F(HomeworkPanel, MoreBooksKeepsTheAnswerAndShowsTheBookPanel) {
  Set({Question(lesson1, 16, 100)}, 2);
  form->Homework().DisplayHomework(1);
  form->Homework().Memo_HomeWork->setPlainText("the cat sat");
  form->Homework().Button_MoreBook_Homework->Click();
  EXPECT_EQ(form->Chrome().NavigationState, 1);
  EXPECT_EQ(form->HomeworkAct, 2);
  form->Homework().Memo_HomeWork->clear();
  form->Homework().DisplayHomework(1);
  EXPECT_EQ(form->Homework().Memo_HomeWork->toPlainText().trimmed(), "the cat sat");
}

// A lesson opened from the book page closes the one open before it: what was studied
// there is saved under that lesson and comes back with it.
TEST_F(HomeworkPanel, ALessonFromTheBookPageClosesTheOpenOneKeepingItsStudy) {
  auto& lists = BookListState();
  lists.LessonRows.resize(2);
  lists.LessonRows[0].LessonId = lesson1;
  lists.LessonRows[0].DirIndex = first;
  lists.LessonRows[1].LessonId = lesson2;
  lists.LessonRows[1].DirIndex = first + 1;
  lists.LessonRowCount = 2;
  StudyState().CurLessonIndex = first;
  form->EnterMode(0);
  ASSERT_TRUE(LessonIsOpen());
  StudyRecordState().SentenceEntries[1].Score = 77;

  form->Web().StudyPageBook(lesson2);
  EXPECT_EQ(StudyState().CurLessonIndex, first + 1);
  EXPECT_NE(StudyRecordState().SentenceEntries[1].Score, 77);
  form->Web().StudyPageBook(lesson1);
  EXPECT_EQ(StudyState().CurLessonIndex, first);
  EXPECT_EQ(StudyRecordState().SentenceEntries[1].Score, 77);
}

// Leaving a passage question's lesson, for another question's lesson or for a lesson the
// book page opens: the section shown alone goes back into the whole lesson before its
// study is written, so a line's score stays with that line.
TEST_F(HomeworkPanel, LeavingAPassageKeepsEachLinesStudyUnderItsOwnNumber) {
  Set({Passage(4, 50), Question(lesson1, 16, 50)}, 2);
  auto& lists = BookListState();
  lists.LessonRows.resize(2);
  lists.LessonRows[0].LessonId = lesson1;
  lists.LessonRows[0].DirIndex = first;
  lists.LessonRows[1].LessonId = kPassageLesson;
  lists.LessonRows[1].DirIndex = passage;
  lists.LessonRowCount = 2;
  const std::function<void()> leaveAndReturn[] = {
      [&] { form->Homework().DisplayHomework(2), form->Homework().DisplayHomework(1); },
      [&] { form->Web().StudyPageBook(lesson1), form->Web().StudyPageBook(kPassageLesson); },
  };
  uint8_t score = 60;
  for (const auto& leave : leaveAndReturn) {
    form->Homework().DisplayHomework(1);
    StudyRecordState().SentenceEntries[1].Score = ++score;  // shown line 2: the lesson's line 3
    leave();
    ASSERT_EQ(StudyState().CurLessonIndex, passage);
    EXPECT_EQ(StudyRecordState().SentenceEntriesLoaded[2].Score, score);
    EXPECT_NE(StudyRecordState().SentenceEntriesLoaded[1].Score, score);
  }
}

// An exercise question's stored answers are put back on its page and kept at once in
// the study record, whose exercise results follow the lesson's line entries.
TEST_F(HomeworkPanel, AnExercisesRestoredAnswersAreKeptInTheStudyRecord) {
  THomeworkQuestion exercise = Question(102, 2, 100);
  exercise.ItemNumber = 14;  // the page lesson's hand-in operation, over its three answer items
  exercise.First = 1;
  exercise.Count = 3;
  Set({exercise}, 2);
  HomeworkState().HomeworkAnswers.Add("B;A;ma1");
  form->Homework().DisplayHomework(1);
  EXPECT_EQ(StudyRecordState().ExerciseResults[0]->AnswerText(), "B");
  std::string record;
  ASSERT_TRUE(rtl::ReadFileBytes(ProgramState().UserFilePrefix + ".EHR", record));
  const int64_t results = int64_t{LessonState().BokInfos->GetStudyBlock(StudyState().CurLessonIndex).AreaOffset} +
                          int64_t{LessonState().LessonRecordCopy.SentenceCount} * kSentenceEntrySize;
  const auto stored = [&](int group) {
    const size_t at = static_cast<size_t>(results + int64_t{group} * kExerciseResultSize + 211);
    return at < record.size() ? rtl::GetShortString(record.data() + at, 201) : std::string("(beyond the file)");
  };
  EXPECT_EQ(stored(0), "B");
  EXPECT_EQ(stored(2), "ma1");
  for (TVekButton* b : {form->Homework().Button_Homework_Start, form->Homework().Button_Homework_Play, form->Homework().Button_Homework_Stop})
    EXPECT_FALSE(Shown(b));
  EXPECT_FALSE(Shown(form->Homework().Panel_Player_Web));
  EXPECT_EQ(form->Web().BrowserQueue.Waiting().back().Url, "about:Tabs");
}

// An exercise's region is cut from the middle of its page: the page's section frames
// move up with it and so never cover its lines.
TEST_F(HomeworkPanel, AnExercisesRegionShowsEachOfItsLines) {
  THomeworkQuestion exercise = Question(102, 2, 100);
  exercise.ItemNumber = 14;
  Set({exercise}, 2);
  form->Homework().DisplayHomework(1);
  Wipe(*form->Homework().PaintBox_Homework);
  form->Homework().PaintBox_HomeworkPaint();
  const QImage page = form->Homework().PaintBox_Homework->Image();
  int lines = 0;
  for (int32_t k = 1; k <= LessonState().ExerciseCounts.ItemCount(); ++k) {
    const TExerciseItem* item = LessonState().ExerciseItems[static_cast<size_t>(k - 1)].get();
    if (!item || item->Top() < 0 || item->Top() + item->FontHeight() > StudyState().ShownHomeworkHeight) continue;
    SCOPED_TRACE(k);
    ++lines;
    EXPECT_GT(DarkPixels(page.copy(0, item->Top(), page.width(), item->FontHeight())), 0);
  }
  EXPECT_GE(lines, 5);  // the two questions and their options
}

// Leaving a lesson while a part of it shows alone (a passage's section with the set still
// open, an exercise's region when the set is closed, the program's end): the record
// keeps the whole lesson's lines, each under its own number, for the next run to read.
TEST_F(HomeworkPanel, LeavingAPartShownAloneKeepsTheWholeLessonsStudyInTheRecord) {
  THomeworkQuestion exercise = Question(102, 2, 50);
  exercise.ItemNumber = 14;
  Set({Passage(4, 50), exercise}, 2);
  auto& lists = BookListState();
  lists.LessonRows.resize(2);
  lists.LessonRows[0].LessonId = kPassageLesson;
  lists.LessonRows[0].DirIndex = passage;
  lists.LessonRows[1].LessonId = 102;
  lists.LessonRows[1].DirIndex = LessonState().BokInfos->FindLesson(102);
  lists.LessonRowCount = 2;
  struct {
    int32_t question, lessonId;
    std::function<void()> leave;
  } cases[] = {
      {1, kPassageLesson, [&] { form->Lesson().Vek_List_TClick(nullptr); }},
      {2, 102, [&] { form->HomeworkAct = 4, form->Homework().Button_Cancel_HomeworkClick(); }},
      // A mode change saves while the section shows, and the run ends there.
      {1, kPassageLesson, [&] { form->Lesson().ResetStudyPanels(), FreeLessonData(passage), StudyState().CurLessonIndex = 0; }},
      {1, kPassageLesson, [&] { form->Button_TestClick(); }},  // the program is closed
  };
  uint8_t score = 70;
  for (const auto& c : cases) {
    SCOPED_TRACE("case " + std::to_string(score - 69));
    form->Homework().DisplayHomework(c.question);
    const int32_t index = StudyState().CurLessonIndex;
    const int32_t lines = LessonState().LessonRecordCopy.SentenceCount;
    // The lesson's line 3 (the passage's second shown line), as studied.
    if (c.question == 1) StudyRecordState().SentenceEntries[1].Score = ++score;
    else StudyRecordState().SentenceEntriesLoaded[2].Score = ++score;
    c.leave();
    ASSERT_FALSE(LessonIsOpen());
    // A new run: the blocks and the lines come from the record alone.
    ReadStudyRecord(ProgramState().UserFilePrefix + ".EHR");
    StudyRecordState().SentenceEntries.fill(TSentenceEntry{});
    form->Web().StudyPageBook(c.lessonId);
    ASSERT_EQ(StudyState().CurLessonIndex, index);
    const TStudyBlock block = LessonState().BokInfos->GetStudyBlock(index);  // packed: read by value
    EXPECT_EQ(int{block.EntryCount}, lines);
    EXPECT_EQ(StudyRecordState().SentenceEntries[2].Score, score);
    EXPECT_NE(StudyRecordState().SentenceEntries[1].Score, score);
    form->HomeworkAct = 2;
  }
}

}  // namespace
