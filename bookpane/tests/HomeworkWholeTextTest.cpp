// Homework questions on a whole passage: reading along (kind 4) and reciting (kind 8).
// The set comes by the page's homework link into a pane made as the host makes it;
// the learner's takes are recorded from the stepped virtual microphone, booked into
// the set and handed in: the takes go to the upload service as one MP3 and the set's
// answer names the uploaded file.
#include <QApplication>
#include <QImage>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "HomeworkPanel.h"
#include "PaneCommands.h"
#include "PaneFormFixture.h"
#include "PaneLessonFixture.h"
#include "TransferTestSupport.h"
#include "book/HomeworkSheet.h"
#include "book/TextLayout.h"
#include "foundation/AppGlobals.h"
#include "foundation/UrlOpener.h"
#include "foundation/VekButton.h"
#include "vcl/Controls.h"

namespace {

constexpr int32_t kLesson = 100;

class HomeworkWholeText : public bookpane_test::TPaneLessonTest {
 protected:
  bookpane::THomeworkPanel& Panel() { return book_->Homework(); }
  // One question on the lesson's passage, opened by the page's homework link for the
  // learner to do.
  void OpenSet(uint8_t kind, int action = 2) {
    std::string content;
    In([&] {
      vizu::THomeworkQuestion q;
      q.ListId = 1;
      q.LessonId = kLesson;
      q.ItemNumber = 1;
      q.Kind = kind;
      q.Points = 100;
      vizu::HomeworkState().HomeworkQuestions = {q};
      vizu::FormatHomeworkQuestions(content);
      vizu::HomeworkState().Reset();
    });
    Server.On("/MyHomeWork/open.aspx",
              standin::TextReply("<Homeworkact>" + std::to_string(action) + "\r\n<Filehost>" + Server.Url("") + "\r\n<Homeworkacturl>" +
                                 Server.Url("/homework/act.aspx") + "\r\n<Homeworkcontent>" + content + "\r\n"));
    Server.On("/homework/act.aspx", standin::TextReply("<Homeworkacturl>http://www.mivo.example/done.aspx\r\n"));
    Server.On(bookpane_test::kUpload, standin::TextReply("OK saved http://files.example/hw/take.mp3\r\n"));
    book_->SetPendingCommand(Server.Url("/MyHomeWork/open.aspx?id=1"));
    services_.Advance(500);
    // The set comes on its own thread.
    ASSERT_TRUE(services_.RunUntil([&] { return !book_->Commands().HomeworkComing(); }));
  }
  // The learner speaks all the time: a loud square wave.
  static void Speak() {
    std::vector<int16_t> voice(22050);
    for (size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<int16_t>((i / 5) % 2 ? 20000 : -20000);
    audio::VirtualAudio().SetInputSource(audio::MakeSampleSource(std::move(voice), 22050, true));
  }
  // Steps the card's devices until done holds (a bound only a hang reaches).
  bool RunUntil(const std::function<bool()>& done) {
    for (int n = 0; n < 20000; ++n) {
      bool now = false;
      In([&] { now = done(); });
      if (now) return true;
      services_.Advance(10);
      for (audio::TVirtualDevice& device : audio::VirtualAudio().Devices())
        if (!device.Closed()) device.Step(1);
      services_.Drain();
    }
    return false;
  }
  vizu::TVekButton& Button(const char* name) {
    vizu::TVekButton* b = Panel().Button(name);
    EXPECT_NE(b, nullptr) << name;
    return *b;
  }
  // Sentence n's items on the question's page, in the layer it shows.
  QRect SentenceRect(int32_t n) {
    QRect r;
    In([&] {
      const int layer = vizu::StudyState().ShowLayers[1] ? 2 : 1;
      const int32_t scroll = vizu::StudyState().LayerScrollY[static_cast<size_t>(layer - 1)];
      const int32_t start = vizu::LessonSentence(n)->Start;
      for (int32_t k = 1; k <= vizu::LayerItemCount(layer); ++k)
        if (const vizu::TTextItem* it = vizu::TextItem(layer, k); it->Start == start && !it->Text.empty())
          r = r.united(QRect(QPoint(it->Left, it->Top - scroll), QPoint(it->Right, it->Bottom - scroll)));
    });
    return r;
  }
  // Pixels of the highlight's red in an area of the question's page as last painted.
  int RedIn(const QRect& area) {
    const QImage& image = Panel().PaintBox_Homework()->Image();
    int n = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
      for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == 0xDF2F2F) ++n;
    return n;
  }
  int32_t TakeOf(int32_t sentence, uint8_t kind) {
    const vizu::TSentenceEntry& e = vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(sentence - 1)];
    return kind == 4 ? e.ReadSlot : e.ReciteSlot;
  }

  bookpane_test::TOpenedPages Browser;
  rtl::TInstallScope<vizu::IUrlOpener> browserScope_{Browser};
};

// Each kind runs its drill on the question's page from its Start: reading along hears
// the model and then the learner, reciting takes the learner at once. The first
// sentence's take is booked as the question's answer and handed in as an MP3.
TEST_F(HomeworkWholeText, ATakeOfThePassageIsBookedAndHandedInAsTheUploadedMp3) {
  Open(0, kLesson);
  if (HasFatalFailure()) return;
  // On screen, where the page paints when it is asked to.
  book_->SetBounds(0, 0, 1000, 640);
  book_->Window()->show();
  for (uint8_t kind : {4, 8}) {
    SCOPED_TRACE(testing::Message() << "kind " << int{kind});
    OpenSet(kind);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(Panel().Panel_HomeWork()->isHidden());
    // The set stands in front of the book list its link was followed from.
    vcl::TPaintBox* page = Panel().PaintBox_Homework();
    EXPECT_EQ(book_->Window()->childAt(page->mapTo(book_->Window(), page->rect().center())), page);
    In([&] { EXPECT_EQ(vizu::StudyState().StudyMode, kind == 4 ? 7 : 8); });
    ASSERT_TRUE(Button("Button_Homework_Start").isEnabled());

    Speak();
    Button("Button_Homework_Start").Click();
    bookpane::TDrill& d = book_->Drill();
    ASSERT_EQ(d.Running, 1);
    EXPECT_FALSE(Button("Button_Homework_Start").isEnabled());
    EXPECT_TRUE(Button("Button_Homework_Stop").isEnabled());
    const int32_t first = d.CurrentSentence;
    ASSERT_GE(first, 1);
    int32_t take = 0;
    In([&] { take = TakeOf(first, kind); });
    ASSERT_GT(take, 0);
    // The take is whole once the drill has gone on to the next sentence.
    ASSERT_TRUE(RunUntil([&] { return vizu::RecordingExists(take) && d.CurrentSentence > first; }));
    // The page follows the drill: the sentence now under way is the one in red.
    QApplication::processEvents();
    EXPECT_GT(RedIn(SentenceRect(d.CurrentSentence)), 0);
    EXPECT_EQ(RedIn(SentenceRect(first)), 0);
    Button("Button_Homework_Stop").Click();
    EXPECT_EQ(d.Running, 0);
    EXPECT_TRUE(Button("Button_Homework_Start").isEnabled());
    // Play hears the takes from the first; with the diagnostic flag a reading's take
    // is named first.
    Panel().DiagnosticFlag = true;
    services_.Boxes.clear();
    Button("Button_Homework_Play").Click();
    EXPECT_EQ(d.Running, 1);
    EXPECT_EQ(d.CurrentSentence, first);
    EXPECT_EQ(Boxes(), kind == 4 ? std::vector<std::string>{"RecordID " + std::to_string(take)}
                                 : std::vector<std::string>{});
    Panel().DiagnosticFlag = false;
    Button("Button_Homework_Stop").Click();

    const size_t uploadsBefore = RequestsTo(bookpane_test::kUpload).size();
    {
      // The hand-in's form post waits for the stand-in's real reply.
      vizu_test::TStepServices waiting;
      waiting.BoxAnswers.push_back(rtl::mrYes);
      Button("Button_HandUp_Homework").Click();
      ASSERT_EQ(waiting.Boxes.size(), 1u);  // the question before, nothing after
    }
    const std::vector<standin::TRequest> uploads = RequestsTo(bookpane_test::kUpload);
    ASSERT_EQ(uploads.size(), uploadsBefore + 1);
    // The take goes up under the learner the pane logged in.
    EXPECT_NE(uploads.back().Query.find("Type=Homework&ContentType=tom.42.c9."), std::string::npos)
        << uploads.back().Query;
    EXPECT_NE(uploads.back().Body.find("\"tom." + std::to_string(kLesson) + "_1.mp3\""), std::string::npos);
    const std::vector<standin::TRequest> handedIn = RequestsTo("/homework/act.aspx");
    ASSERT_FALSE(handedIn.empty());
    const std::string& body = handedIn.back().Body;
    ASSERT_EQ(body.rfind("Content=", 0), 0u) << body;
    // The answer is the uploaded file's address.
    EXPECT_EQ(rtl::HttpDecode(rtl::HttpDecode(body.substr(8, body.find("&Items=") - 8))),
              "http://files.example/hw/take.mp3");
    EXPECT_EQ(Browser.Opened.back(), "http://www.mivo.example/done.aspx");
    EXPECT_EQ(Panel().PageMarkingMode(), 0);  // handed in, the set closes
  }
}

// A click on the passage starts the question's drill at the clicked sentence, in the
// layer the page shows whatever the drill panels were left with; a marking teacher
// hears the model only.
TEST_F(HomeworkWholeText, AClickOnThePassageStartsThereAndAMarkerHearsTheModelOnly) {
  Open(0, kLesson);
  if (HasFatalFailure()) return;
  bookpane::TDrill& d = book_->Drill();
  for (int action : {2, 3}) {
    SCOPED_TRACE(testing::Message() << "action " << action);
    // Reading along in its panel was left showing the Chinese text.
    In([&] {
      d.Switches.ShowEnglish = 0;
      d.Switches.ShowChinese = 1;
      vizu::UserSettings().SavedLayersByMode.fill(0);
      vizu::UserSettings().SavedLayersByMode[vizu::SavedEnglishLayerAt(7)] = 1;
    });
    OpenSet(4, action);
    ASSERT_FALSE(Panel().Panel_HomeWork()->isHidden());
    uint8_t english = 0, chinese = 0;
    In([&] {
      english = vizu::StudyState().ShowLayers[0];
      chinese = vizu::StudyState().ShowLayers[1];
    });
    ASSERT_EQ(english, 1);
    ASSERT_EQ(chinese, 0);
    const QRect third = SentenceRect(3);
    ASSERT_FALSE(third.isNull());
    vcl::TPaintBox* page = Panel().PaintBox_Homework();
    page->OnMouseDown(page, Qt::LeftButton, Qt::NoModifier, third.center().x(), third.center().y());
    EXPECT_EQ(d.CurrentSentence, 3);
    In([&] {
      EXPECT_EQ(vizu::StudyState().ShowLayers[0], 1) << "the page keeps its layer";
      EXPECT_EQ(vizu::StudyState().ShowLayers[1], 0);
      EXPECT_EQ(vizu::StudyState().PlayState, action == 2 ? 1 : 10);
    });
    EXPECT_EQ(d.Running, action == 2 ? 1 : 0);
    EXPECT_EQ(Button("Button_Homework_Stop").isEnabled(), action == 2);
    // The model of the sentence plays through; only the learner doing the set is then
    // recorded.
    int played = 0;
    book_->OnAppMessage = [&](const rtl::TMsg& m) { played += m.message == bookpane::kMsgPlayDone; };
    ASSERT_TRUE(RunUntil([&] { return played > 0; }));
    book_->OnAppMessage = nullptr;
    In([&] { EXPECT_EQ(vizu::IsRecording(), action == 2); });
    Button("Button_Homework_Stop").Click();
    services_.BoxAnswers.push_back(rtl::mrYes);
    Button("Button_Cancel_Homework").Click();
    ASSERT_EQ(Panel().PageMarkingMode(), 0);
  }
}

// On a song lesson the drill's own playback hears the whole song's takes with the
// music; the homework's Play hears the first recited sentence's take alone.
TEST_F(HomeworkWholeText, PlayOfARecitationOnASongLessonHearsTheFirstSentencesTake) {
  Open(0, kLesson);
  if (HasFatalFailure()) return;
  OpenSet(8);
  ASSERT_FALSE(Panel().Panel_HomeWork()->isHidden());
  bookpane::TDrill& d = book_->Drill();
  int32_t first = 0, start = 0;
  vizu::TLessonRecord saved;
  In([&] {
    vizu::TLessonRecord& lesson = vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex);
    saved = lesson;
    // Both flag words positive: the lesson carries a second (music) track.
    lesson.Flags = 1;
    lesson.PageFlags = 1000;
    first = 1;
    while (vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(first - 1)].FirstItem1 == 0) ++first;
    vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(first - 1)].ReciteSlot = 9;
    start = vizu::LessonSentence(first)->Start;
  });
  bool song = false;
  In([&] { song = d.SongLesson(); });
  ASSERT_TRUE(song);
  Button("Button_Homework_Play").Click();
  EXPECT_EQ(d.Running, 1);
  EXPECT_EQ(d.CurrentSentence, first);
  EXPECT_EQ(d.CurrentSegment, 9);
  EXPECT_EQ(d.ItemStart, start);
  EXPECT_FALSE(d.Timer1Enabled());
  In([&] { EXPECT_EQ(vizu::StudyState().PlayState, 4); });
  EXPECT_TRUE(Button("Button_Homework_Stop").isEnabled());
  Button("Button_Homework_Stop").Click();
  In([&] { vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex) = saved; });
}

}  // namespace
