// Around the pane's operation page: the record operation of a page lesson of the
// default book opens the recording panel, the learner's take is recorded from the
// virtual microphone and sent as an MP3 to the stand-in upload service; the zoom
// buttons and the answer edit's keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <string>

#include "Book.h"
#include "BookPage.h"
#include "OperationPanel.h"
#include "PanePageFixture.h"
#include "Drill.h"
#include "HomeworkPanel.h"
#include "PaneChrome.h"
#include "PaneCommands.h"
#include "PaneLogin.h"
#include "TimedQueryPanel.h"
#include "PaneUploads.h"
#include "audio/Mp3Decoder.h"
#include "audio/VirtualAudio.h"
#include "book/BokInfos.h"
#include "book/BookFile.h"
#include "book/HomeworkSheet.h"
#include "book/BookListFile.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "testing/HangBound.h"
#include "book/LessonExtras.h"
#include "book/OperationPanel.h"
#include "book/OperationRecord.h"
#include "book/PageGeometry.h"
#include "book/StudyRecord.h"
#include "com/Com.h"
#include "foundation/MachineIdentity.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "study/StudyState.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "voice/VizuVoiceControl.h"
#include "voice/XaudioPlayerThread.h"
#include "testing/BuildPaths.h"

namespace {

using bookpane_test::Press;

std::string Utf8(const QLabel* label) { return label->text().toStdString(); }

// The pane with the voice engine on the virtual sound card and the MP3 encoder
// control registered in its folder.
class OperationPanel : public bookpane_test::PanePage {
 protected:
  void SetUp() override {
    audio::VirtualAudio().SetStepped(true);
    com::SetRegistrationFile(folder() + "classes");
    ASSERT_EQ(com::RegisterServer(standin::BuildPath("QORMP3_LIBRARY")), com::S_OK);
    // The pane's pictures lie beside its library, as the program folder has them.
    ASSERT_TRUE(rtl::ForceDirectories(folder() + "lib"));
    std::filesystem::create_directory_symlink(rtl::ExecutableFolder() + "lib/Images", folder() + "lib/Images");
    PanePage::SetUp();
    if (!vizu::XaudioPlayerThread) new vizu::TXaudioPlayerThread();  // the pane frees it with itself
    // The voice engine is bound to the lesson's book file as the pane's owner binds it.
    book_->OnBindBookAudio = [this](const std::string& path) {
      voiceForm_ = std::make_unique<vizu::TForm3>();
      vizu::InitVoiceEngine(folder() + "User/user.rec", path, "");
    };
  }
  void TearDown() override {
    book_->Enter([] { vizu::CloseVoiceFiles(); });
    voiceForm_.reset();
    PanePage::TearDown();
    Server.Stop();
    com::SetRegistrationFile("");
  }
  template <class Fn>
  void In(Fn&& fn) {
    book_->Enter(std::forward<Fn>(fn));
  }

  // Where on the page box the lesson's record operation is.
  bool RecordOperationPoint(int& x, int& y) {
    int32_t n = 0;
    return OperationPoint(4, x, y, n);
  }
  // Where the lesson's first operation of this type is, and its sentence.
  bool OperationPoint(int32_t type, int& x, int& y, int32_t& found) {
    found = 0;
    In([&] {
      const int32_t zoom = vizu::StudyState().PageZoom;
      const int32_t count = vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex).SentenceCount;
      for (int32_t n = 1; n <= count && !found; ++n) {
        if (vizu::OperationOf(n).Type() != type) continue;
        const vizu::TSentenceRecord& s = *vizu::LessonSentence(n);
        x = (s.PageX + s.EnglishBoxes[0].X) * zoom / 4 + 2;
        y = vizu::PageToScreenY(s.PageY + s.EnglishBoxes[0].Y, zoom) + 2;
        if (vizu::FindOperationAt(x, y) == n) found = n;
      }
    });
    return found != 0;
  }

  // The lesson's page width at the zoom.
  int32_t ZoomedPageWidth() {
    int32_t w = 0;
    In([&] { w = vizu::LessonState().PageWidth.Size * vizu::StudyState().PageZoom / 4; });
    return w;
  }
  // Zoomed out by the group's buttons (ending: "" the page's, "_H" the set's) until it
  // fits, the page box stands in the middle of the viewport without the sideways bar;
  // zoomed in until it is wider, the bar shows for the width the viewport lacks, and
  // its position slides the page's panel left by as many pixels.
  void ExpectCentredOrScrolling(const char* ending, QWidget& view, QWidget& page, QWidget& box,
                                vizu::TVekScrollbar& bar) {
    bookpane::TPaneChrome& chrome = book_->Chrome();
    auto* in = chrome.Find<vizu::TVekButton>((std::string("VekButton_Scale_In") + ending).c_str());
    auto* out = chrome.Find<vizu::TVekButton>((std::string("VekButton_Scale_Out") + ending).c_str());
    ASSERT_TRUE(in && out);
    for (int k = 0; k < 40 && ZoomedPageWidth() >= view.width(); ++k) out->OnClick(out);
    ASSERT_GT(ZoomedPageWidth(), 0);
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(box.width(), ZoomedPageWidth());
    EXPECT_EQ(box.mapTo(&view, QPoint(0, 0)).x(), view.width() - (view.width() + ZoomedPageWidth()) / 2);
    EXPECT_EQ(box.height(), view.height());

    for (int k = 0; k < 40 && ZoomedPageWidth() <= view.width(); ++k) in->OnClick(in);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.Max(), ZoomedPageWidth() - view.width());
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(box.width(), ZoomedPageWidth());
    EXPECT_EQ(page.mapTo(&view, QPoint(0, 0)).x(), 0);
    const int shift = std::min(bar.Max(), 40);
    bar.SetPosition(shift);
    EXPECT_EQ(page.mapTo(&view, QPoint(0, 0)).x(), -shift);
    EXPECT_EQ(box.mapTo(&page, QPoint(0, 0)), QPoint(0, 0));
  }

  rtl::TInstalledCopy<audio::TVirtualAudio> virtualAudio_;
  standin::TStandInServer Server;
  std::unique_ptr<vizu::TForm3> voiceForm_;
};

standin::TReply Reply(std::string body) {
  standin::TReply r;
  r.Status = 200;
  r.Body = std::move(body);
  return r;
}

TEST_F(OperationPanel, ATakeOfTheRecordOperationReachesTheUploadServiceAsTheFieldsMp3) {
  Server.On("/up/Save.asp", {Reply("OK"), Reply("FULL")});
  OpenPageLesson();
  bookpane::TOperationPanel& op = book_->Operation();
  In([&] {
    vizu::BookListState().OpenBookList.ServiceUrls = rtl::TStringList{Server.Url("/up/Save.asp")};
    vizu::ProgramState().LogServiceUrl = Server.Url("");
    bookpane::TPaneUser& u = book_->Login().User;
    u.LoginUserName = "tom";
    u.LoginUserId = 42;
    u.LoginUserPass = "c&de";
    u.LoginUserCode = vizu::GetCpuId();
  });

  int x = 0, y = 0;
  ASSERT_TRUE(RecordOperationPoint(x, y));
  Press(*book_->Page().PaintBox_Main_Op(), x, y);
  ASSERT_FALSE(op.Panel_Record()->isHidden());
  // The card is as high as its picture, the chart leaves the upload column clear
  // (its button and its link read and pressed), and the close box stands in the
  // card's right end.
  QWidget& card = *op.Panel_Record();
  card.grab();
  card.grab();
  auto* cardPicture = book_->Chrome().Find<vcl::TImage>("Image_Record_Back");
  ASSERT_TRUE(cardPicture);
  EXPECT_EQ(card.height(), cardPicture->Picture().Height());
  QWidget& chart = *card.findChild<QWidget*>(QStringLiteral("Chart_Record"));
  for (const char* name : {"VekButton_Upload", "Label_ViewUpload_"}) {
    QWidget& column = *card.findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_FALSE(chart.geometry().intersects(column.geometry())) << name;
    EXPECT_EQ(card.childAt(column.geometry().center()), &column) << name;
  }
  QWidget& back = *card.findChild<QWidget*>(QStringLiteral("PaintBox_Record_Back"));
  EXPECT_EQ(card.findChild<QWidget*>(QStringLiteral("PaintBox_Record_Close"))->x(), back.x() + back.width() - 23);
  int32_t field = 0, segment = 0, lessonId = 0;
  In([&] {
    field = vizu::OperationPanelState().RecordAnswerItem;
    segment = vizu::OperationPanelState().RecordSegment;
    lessonId = vizu::LessonState().LessonRecordCopy.LessonId;
    EXPECT_EQ(vizu::LessonState().ExerciseGroups[static_cast<size_t>(field - 1)]->Kind(), -7);
  });
  ASSERT_GT(segment, 0);

  // Nothing recorded yet: nothing to send.
  op.VekButton_Upload()->Click();
  EXPECT_EQ(Utf8(op.Label_Record()), "您尚未录音");
  EXPECT_TRUE(Server.Requests().empty());

  In([] { vizu::VoiceState().ImmediateRecordStart = 1; });
  audio::VirtualAudio().SetInputSource(audio::MakeToneSource(220, 5000));
  op.VekButton_Record_Start()->Click();
  EXPECT_EQ(Utf8(op.Label_Record()), "正在等待您的录音");
  EXPECT_FALSE(op.VekButton_Record_Start()->isEnabled());
  audio::VirtualAudio().LastInput()->Step(8);
  op.VekButton_Record_Stop()->Click();
  services_.Drain();
  EXPECT_TRUE(op.VekButton_Record_Start()->isEnabled());
  int64_t takeBytes = 0;
  In([&] {
    ASSERT_TRUE(vizu::RecordingExists(segment));
    ASSERT_TRUE(vizu::Form3->Recorder->SetCurSegNo(segment));
    takeBytes = vizu::Form3->Recorder->SegEnd() - vizu::Form3->Recorder->SegStart();
  });

  op.VekButton_Upload()->Click();
  // The take goes on its own thread; the label says when it is in.
  EXPECT_EQ(Utf8(op.Label_Record()), "正在上传您的录音");
  ASSERT_TRUE(services_.RunUntil([&] { return !book_->Uploads().Sending(); }));
  EXPECT_EQ(Utf8(op.Label_Record()), "上传完成");
  auto sent = [&](const std::string& path) {
    std::vector<standin::TRequest> found;
    for (const standin::TRequest& r : Server.Requests())
      if (r.Path == path) found.push_back(r);
    return found;
  };
  ASSERT_EQ(sent("/up/Save.asp").size(), 1u);
  const standin::TRequest req = sent("/up/Save.asp")[0];
  const std::string tag = std::to_string(lessonId) + "." + std::to_string(field + 10000);
  EXPECT_EQ(req.Query, "ContentType=tom.42.c%26de." + rtl::PercentEncode(vizu::GetCpuId()) + "." + tag);
  const std::string name = "tom." + std::to_string(lessonId) + "_" + std::to_string(field + 10000) + ".mp3";
  EXPECT_NE(req.Body.find("filename=\"" + name + "\""), std::string::npos);
  // What was sent is the MP3 made of the field's take.
  audio::TWaveFormatEx format;
  std::string pcm;
  ASSERT_TRUE(audio::DecodeMp3File(op.RecordingMp3File(), format, pcm));
  EXPECT_NEAR(static_cast<double>(pcm.size()), static_cast<double>(takeBytes), 4.0 * 1152);
  std::string mp3;
  ASSERT_TRUE(rtl::ReadFileBytes(op.RecordingMp3File(), mp3));
  EXPECT_NE(req.Body.find(mp3), std::string::npos);
  // The study log's line links the file where the service shows it.
  ASSERT_TRUE(services_.RunUntil([&] { return !sent("/set/").empty(); }));
  const std::string log = sent("/set/")[0].Body;
  const std::string link = "<a href=\"" + Server.Url("") + "/Web/UserUpload/" + name + "\" target=\"_blank\">" +
                           rtl::Gbk("录音") + "</a>";
  EXPECT_EQ(log.rfind("UserID=42&BookID=", 0), 0u) << log;
  EXPECT_NE(log.find("&LessonID=" + std::to_string(lessonId) + "&type=2&Action=" + std::to_string(field) + "<"),
            std::string::npos) << log;
  EXPECT_NE(log.find(rtl::PercentEncode(rtl::XmlEscape(link))), std::string::npos) << log;

  // A reply other than "OK" is a failed upload, told in a box and on the panel.
  op.VekButton_Upload()->Click();
  ASSERT_TRUE(services_.RunUntil([&] { return !book_->Uploads().Sending(); }));
  EXPECT_EQ(Utf8(op.Label_Record()), "上传失败。请检查您的网络连接。");
  ASSERT_FALSE(services_.Boxes.empty());
  EXPECT_EQ(rtl::GbkToUtf8(services_.Boxes.back().Text), "上传失败。请检查您的网络连接。");

  // While another upload is on its way the channel is busy: nothing more is sent.
  const size_t before = sent("/up/Save.asp").size();
  book_->Uploads().UploadBusy = true;
  services_.Boxes.clear();
  op.VekButton_Upload()->Click();
  book_->Uploads().UploadBusy = false;
  EXPECT_FALSE(book_->Uploads().Sending());
  EXPECT_EQ(sent("/up/Save.asp").size(), before);
  ASSERT_FALSE(services_.Boxes.empty());
  EXPECT_EQ(rtl::GbkToUtf8(services_.Boxes.back().Text), "上传通道占用中。");

  // Closing the panel turns the record operation off.
  op.PaintBox_Record_CloseClick();
  EXPECT_TRUE(op.Panel_Record()->isHidden());
}

// A lesson opened again shows its page without the record card left from before.
TEST_F(OperationPanel, ALessonOpenedAgainShowsNoRecordCardOfBefore) {
  OpenPageLesson();
  bookpane::TOperationPanel& op = book_->Operation();
  int x = 0, y = 0;
  ASSERT_TRUE(RecordOperationPoint(x, y));
  Press(*book_->Page().PaintBox_Main_Op(), x, y);
  ASSERT_FALSE(op.Panel_Record()->isHidden());
  OpenPageLesson();
  EXPECT_TRUE(op.Panel_Record()->isHidden());
}

TEST_F(OperationPanel, TheZoomButtonsStepWithinTheirRangeAndTheAnswerKeysTakeOnlyAnOptionsLetter) {
  OpenPageLesson();
  bookpane::TOperationPanel& op = book_->Operation();
  auto zoom = [&] {
    int32_t z = 0;
    In([&] { z = vizu::StudyState().PageZoom; });
    return z;
  };
  struct TStep {
    int32_t from;
    void (bookpane::TOperationPanel::*click)();
    int32_t to;
  } steps[] = {{4, &bookpane::TOperationPanel::VekButton_Scale_InClick, 5},
               {40, &bookpane::TOperationPanel::VekButton_Scale_InClick, 40},
               {3, &bookpane::TOperationPanel::VekButton_Scale_OutClick, 2},
               {2, &bookpane::TOperationPanel::VekButton_Scale_OutClick, 2},
               {7, &bookpane::TOperationPanel::VekButton_Scale_ResetClick, 4}};
  for (const TStep& s : steps) {
    In([&] { vizu::StudyState().PageZoom = s.from; });
    In([&] { (op.*s.click)(); });
    EXPECT_EQ(zoom(), s.to) << s.from;
  }

  // The first answer item is a choice: its options' letters stand, any other key
  // clears the edit; Enter keeps the answer and moves to the next item.
  QLineEdit& edit = *book_->Page().Edit_Main_Op();
  int32_t options = 0;
  In([&] {
    const vizu::TExerciseGroup& g = *vizu::LessonState().ExerciseGroups[0];
    options = g.Kind();
    vizu::OperationPanelState().CurAnswerItem = 1;
  });
  ASSERT_GT(options, 1);
  for (auto [key, text] : std::vector<std::pair<int, std::string>>{{Qt::Key_B, "B"}, {Qt::Key_Z, ""}, {Qt::Key_A, "A"}}) {
    edit.setText(QChar(key).toLower());
    In([&] { op.Edit_Main_OpKeyUp(key); });
    EXPECT_EQ(edit.text().toStdString(), text) << key;
  }
  In([&] { op.Edit_Main_OpKeyDown(Qt::Key_Return); });
  In([] {
    EXPECT_EQ(vizu::StudyRecordState().ExerciseResults[0]->AnswerText(), "A");
    EXPECT_EQ(vizu::OperationPanelState().CurAnswerItem, 2);
  });
}

// The page keeps inside the strips of its frame; the bar below it holds the page's
// zoom group; and each paint of the frame shows the homework buttons that the set's
// mode, its shown question and the teacher's column allow.
TEST_F(OperationPanel, TheFrameHoldsThePageInsideItsStripsAndShowsOnlyTheHomeworkButtonsTheSetAllows) {
  OpenPageLesson();
  bookpane::TPaneChrome& chrome = book_->Chrome();
  QWidget& panel = *book_->Page().Panel_Main_Op();
  auto* top = chrome.Find<vcl::TImage>("Image_Main_Op_Top");
  auto* left = chrome.Find<vcl::TImage>("Image_Operation_L");
  ASSERT_TRUE(top && left);
  ASSERT_GT(top->Picture().Height(), 0);
  panel.grab();
  panel.grab();  // the strips take their pictures' thickness, then draw
  const QRect view = chrome.Find<QWidget>("Panel_Main_Op_")->geometry();
  EXPECT_EQ(view.topLeft(), QPoint(left->Picture().Width(), top->Picture().Height()));
  EXPECT_EQ(view.bottom() + 1 + chrome.Find<QWidget>("VekScrollbar_Main_Op_")->height(),
            chrome.Find<QWidget>("PaintBox_Main_Op_B")->y());
  EXPECT_EQ(view.right() + 1 + book_->Page().VekScrollbar_Main_Op()->width(),
            chrome.Find<QWidget>("PaintBox_Main_Op_R")->x());
  EXPECT_FALSE(chrome.Find<QWidget>("Panel_Full_")->isHidden());
  EXPECT_TRUE(chrome.Find<QWidget>("Panel_Full")->isHidden());

  const std::pair<const char*, char> buttons[] = {
      {"Button_Preview_Homework", 'P'}, {"Button_Conform_Homework", 'C'}, {"Button_MoreBook_Homework", 'M'},
      {"Button_Cancel_Homework", 'X'},  {"Button_HandUp_Homework", 'H'},  {"Button_Delete", 'D'},
      {"VekButton_Study_All", 'S'}};
  struct TCase {
    bool column;
    int32_t question, mode;
    std::string shown;  // one letter per button above
  } cases[] = {
      {true, -1, 1, "P"},        // composing, no question shown: preview
      {true, 0, 1, ".CMX"},      // composing the set's first line
      {true, 2, 1, ".CMX.D"},    // composing a question: its tools too
      {false, 1, 2, "...XH"},    // answering
      {false, 1, 3, "...XH"},    // marking
      {false, 1, 4, "...X"},     // viewing a marked set
      {false, -1, 2, ""},        // no question shown
      {false, -1, 0, "......S"}  // no set: the lesson's study view
  };
  for (const TCase& c : cases) {
    book_->Homework().HomeworkColumnShown = c.column ? 1 : 0;
    book_->Commands().Homework.Kind = c.mode;
    In([&] { vizu::HomeworkState().CurrentHomeworkQuestion = c.question; });
    chrome.Find<QWidget>("PaintBox_Main_Op_B")->grab();
    std::string shown;
    for (const auto& [name, letter] : buttons) shown += chrome.Find<QWidget>(name)->isHidden() ? '.' : letter;
    while (!shown.empty() && shown.back() == '.') shown.pop_back();
    EXPECT_EQ(shown, c.shown) << c.column << " " << c.question << " " << c.mode;
  }
}

// The bar below the page holds the named speed bar after the zoom group, and the
// set's preview and the study view's button counted from its right end, whatever the
// pane's width; the speed bar sets the player's speed and the preview builds the set.
TEST_F(OperationPanel, TheOperationBarHoldsTheSpeedRowAndItsEndButtonsAtAnyWidth) {
  OpenPageLesson();
  // The lesson's points on the bar, as the pane shows them once points are booked.
  In([&] { book_->Drill().AddStudyPoints(0); });
  bookpane::TPaneChrome& chrome = book_->Chrome();
  QWidget& panel = *book_->Page().Panel_Main_Op();
  for (int width : {800, 640}) {
    host_.resize(width, 600);
    book_->SetBounds(0, 0, width, 600);
    auto* bar = chrome.Find<QWidget>("PaintBox_Main_Op_B");
    ASSERT_TRUE(bar);
    panel.grab();
    bar->grab();  // the bar takes its picture's height, then lays its rows out
    const int B = bar->y();
    auto at = [&](const char* name) {
      QWidget* control = chrome.Find<QWidget>(name);
      EXPECT_TRUE(control && bar->isAncestorOf(control)) << name;
      return control ? control->mapTo(&panel, QPoint(0, 0)) : QPoint(-1, -1);
    };
    EXPECT_EQ(at("Label_Speed_"), QPoint(220, B + 10)) << width;
    EXPECT_EQ(at("VekScrollbar_Speed_"), QPoint(290, B + 10)) << width;
    // The zoom group, the timed query and the end buttons lie wholly on the bar; the
    // query stands clear of the zoom group, the speed row, the scores and the study button.
    vizu::TVekButton* query = book_->TimedQuery().VekButton_TimeQuery();
    ASSERT_TRUE(query);
    // A control missing or renamed is a fault of its own, not a pass.
    auto rect = [&](const char* name) {
      QWidget* control = chrome.Find<QWidget>(name);
      EXPECT_TRUE(control) << name;
      return control ? QRect(control->mapTo(&panel, QPoint(0, 0)), control->size()) : QRect(-1000, -1000, 1, 1);
    };
    const QRect barRect(bar->mapTo(&panel, QPoint(0, 0)), bar->size());
    const QRect queryRect(query->mapTo(&panel, QPoint(0, 0)), query->size());
    for (const char* name : {"Panel_Full_", "Button_Preview_Homework", "VekButton_Study_All"})
      EXPECT_TRUE(barRect.contains(rect(name))) << name << width;
    EXPECT_TRUE(barRect.contains(queryRect)) << width;
    EXPECT_EQ(rect("VekButton_Study_All").right(), barRect.right() - 6) << width;
    for (const char* name : {"Panel_Full_", "Label_Speed_", "VekScrollbar_Speed_", "Label_CurScore_", "LblScore_CurBok_",
                             "LblScore_Record_", "VekButton_Study_All"})
      EXPECT_FALSE(queryRect.intersects(rect(name))) << name << width;
    // The speed bar has a length to slide along and ends before the scores.
    EXPECT_GE(rect("VekScrollbar_Speed_").width(), 100) << width;
    for (const char* name : {"Label_CurScore_", "LblScore_CurBok_", "LblScore_Record_"})
      EXPECT_FALSE(rect("VekScrollbar_Speed_").intersects(rect(name))) << name << width;
    EXPECT_EQ(bar->width(), panel.width());
  }
  EXPECT_EQ(chrome.Find<QLabel>("Label_Speed_")->text().toStdString(), "播放速度");
  // The drill sheet's score bar keeps only its own hidden speed row.
  EXPECT_FALSE(chrome.Find<QWidget>("Panel_Score_Bottom")->findChild<QWidget*>("VekScrollbar_Speed_"));

  chrome.Find<vizu::TVekScrollbar>("VekScrollbar_Speed_")->SetPosition(-2);
  EXPECT_EQ(book_->Drill().SpeedBars[0], -2);
  EXPECT_EQ(chrome.Find<vizu::TVekScrollbar>("VekScrollbar_Speed_Homework")->Position(), -2);

  // Composing without a shown question: the preview shows on the bar and makes the
  // set of the chosen items.
  book_->Homework().HomeworkColumnShown = 1;
  book_->Commands().Homework.Kind = 1;
  In([&] {
    vizu::BuildLessonHomeworkItems();
    ASSERT_FALSE(vizu::HomeworkState().HomeworkItems.empty());
    vizu::HomeworkState().HomeworkItems[0].InHomework = 1;
    vizu::HomeworkState().CurrentHomeworkQuestion = -1;
  });
  chrome.Find<QWidget>("PaintBox_Main_Op_B")->grab();
  auto* preview = chrome.Find<vizu::TVekButton>("Button_Preview_Homework");
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->isVisibleTo(&panel));
  EXPECT_TRUE(chrome.Find<QWidget>("VekButton_Study_All")->isHidden());
  preview->Click();
  // The set's panel comes up (its questions are another test's).
  In([&] { EXPECT_GE(vizu::HomeworkState().CurrentHomeworkQuestion, 0); });
  EXPECT_FALSE(book_->Homework().Panel_HomeWork()->isHidden());
}

// The query button's caption reads whole; while the timed query runs its hint reads on
// the strip above the page, clear of the page (its title first), of the sheet's buttons
// and of the bar's query button, and high enough for its text.
TEST_F(OperationPanel, TheTimedQuerysHintReadsAboveThePageClearOfItsTitleAndButtons) {
  OpenPageLesson();
  In([&] {
    vizu::TTmquTable& t = vizu::LessonState().TmquTable;
    vizu::TTmquEntry wait;
    wait.Bytes[2] = 2;
    vizu::PokeI32(wait.Bytes.data(), 3, 4000);
    t.Entries = {wait};
    t.Header.Count = 1;
    vizu::LessonState().TmquTexts = rtl::TStringList{"Look at the title."};
    book_->TimedQuery().LessonEntered();
  });
  QWidget& panel = *book_->Page().Panel_Main_Op();
  host_.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
  vizu::TVekButton& query = *book_->TimedQuery().VekButton_TimeQuery();
  ASSERT_TRUE(QTest::qWaitFor([&] { return query.isVisible(); }, standin::kHangBoundMs));
  const QPoint middle = query.mapTo(&host_, query.rect().center());
  ASSERT_EQ(host_.childAt(middle), &query);
  // The query button's caption reads whole.
  QRect room;
  EXPECT_EQ(query.DrawnText(room).toStdString(), "计时答题");
  EXPECT_TRUE(query.rect().contains(room)) << "the caption needs " << room.width() << "x" << room.height();
  QTest::mouseClick(&query, Qt::LeftButton, Qt::NoModifier, query.rect().center());
  vcl::TPaintBox& hint = *book_->TimedQuery().PaintBox_TimeQuery_Hint();
  ASSERT_TRUE(QTest::qWaitFor([&] { return hint.isVisible(); }, standin::kHangBoundMs));

  auto rect = [&](QWidget* w) { return QRect(w->mapTo(&panel, QPoint(0, 0)), w->size()); };
  const QRect shown = rect(&hint);
  EXPECT_TRUE(panel.rect().contains(shown));
  EXPECT_FALSE(shown.intersects(rect(book_->Chrome().Find<QWidget>("Panel_Main_Op_")))) << "over the page";
  for (const char* name : {"Vek_List_T_2", "VekButton_Full_Main_OP"})
    EXPECT_FALSE(shown.intersects(rect(book_->Chrome().Find<QWidget>(name)))) << name;
  EXPECT_FALSE(shown.intersects(rect(&query)));
  // Its bold text at 16 pixels, one pixel down.
  EXPECT_GE(hint.height(), 18);
  EXPECT_GE(hint.width(), 300);
  EXPECT_EQ(host_.childAt(hint.mapTo(&host_, QPoint(hint.width() / 2, hint.height() / 2))), &hint);
}

// The page is as wide as the lesson's page at the zoom: narrower than its viewport it
// stands in the middle without the sideways bar; wider, the bar shows for the width
// the viewport lacks and its position slides the page left by as many pixels.
TEST_F(OperationPanel, ThePageStandsInTheMiddleOfItsViewportOrScrollsSidewaysWhenTheZoomMakesItWider) {
  OpenPageLesson();
  bookpane::TPaneChrome& chrome = book_->Chrome();
  QWidget& panel = *book_->Page().Panel_Main_Op();
  panel.grab();
  panel.grab();
  auto* view = chrome.Find<QWidget>("Panel_Main_Op_");
  auto* page = chrome.Find<QWidget>("Panel_Main_Op_Paint");
  auto* bar = chrome.Find<vizu::TVekScrollbar>("VekScrollbar_Main_Op_");
  vcl::TPaintBox& box = *book_->Page().PaintBox_Main_Op();
  ASSERT_TRUE(view && page && bar);
  ExpectCentredOrScrolling("", *view, *page, box, *bar);
  // The operation page's bar lies over the viewport's bottom edge.
  EXPECT_EQ(bar->geometry().bottom(), view->geometry().bottom());

  auto* reset = chrome.Find<vizu::TVekButton>("VekButton_Scale_Reset");
  reset->OnClick(reset);
  In([] { EXPECT_EQ(vizu::StudyState().PageZoom, 4); });
  EXPECT_EQ(box.width(), ZoomedPageWidth());
}

// The set's page lies in a viewport between its left and right strips, under its
// title line and over its sideways bar; it is as wide as the lesson's page at the
// zoom, stands in the middle while narrower and slides left with the bar while wider.
TEST_F(OperationPanel, TheSetsPageStandsInTheMiddleOfItsViewportOrScrollsSidewaysWhenTheZoomMakesItWider) {
  OpenPageLesson();
  bookpane::TPaneChrome& chrome = book_->Chrome();
  QWidget& set = *book_->Homework().Panel_HomeWork();
  set.show();
  set.raise();
  auto* right = chrome.Find<vcl::TImage>("Image_Operation_R");
  ASSERT_TRUE(right);
  ASSERT_GT(right->Picture().Width(), 0);
  for (const char* strip : {"PaintBox_Homework_L", "PaintBox_Homework_R", "PaintBox_Homework_B"}) {
    chrome.Find<QWidget>(strip)->grab();
    chrome.Find<QWidget>(strip)->grab();  // the strips take their pictures' thickness, then draw
  }
  auto* view = chrome.Find<QWidget>("Panel_HomeWork_");
  auto* page = chrome.Find<QWidget>("Panel_HomeWork___");
  auto* bar = chrome.Find<vizu::TVekScrollbar>("VekScrollbar_Homework_");
  auto* vbar = chrome.Find<QWidget>("VekScrollbar_HomeWork");
  QWidget& box = *book_->Homework().PaintBox_Homework();
  ASSERT_TRUE(view && page && bar && vbar);
  QWidget* rightStrip = chrome.Find<QWidget>("PaintBox_Homework_R");
  EXPECT_EQ(rightStrip->width(), right->Picture().Width());
  EXPECT_EQ(rightStrip->geometry().right() + 1, set.width());
  EXPECT_EQ(view->x(), chrome.Find<QWidget>("PaintBox_Homework_L")->width());
  EXPECT_EQ(view->y(), chrome.Find<QWidget>("PaintBox_Homework_Top")->geometry().bottom() + 1);
  EXPECT_EQ(view->geometry().right() + 1 + vbar->width(), rightStrip->x());
  EXPECT_EQ(vbar->geometry(), QRect(rightStrip->x() - vbar->width(), view->y(), vbar->width(), view->height()));
  EXPECT_EQ(view->geometry().bottom() + 1, bar->y());
  ExpectCentredOrScrolling("_H", *view, *page, box, *bar);
}

// The set's bar below its page wears the score bar's picture and names its speed
// bar; the zoom group and the speed bar keep to its left and the set's buttons to
// its right end, whatever its width, and they work the page's zoom and the speed.
TEST_F(OperationPanel, TheHomeworkBarHoldsTheZoomGroupAndSpeedBarAtItsLeftAndTheSetsButtonsAtItsEnd) {
  OpenPageLesson();
  bookpane::TPaneChrome& chrome = book_->Chrome();
  QWidget& set = *book_->Homework().Panel_HomeWork();
  auto* score = chrome.Find<vcl::TImage>("Image_Score_Bottom");
  ASSERT_TRUE(score);
  ASSERT_GT(score->Picture().Height(), 0);
  for (int width : {800, 640}) {
    host_.resize(width, 600);
    book_->SetBounds(0, 0, width, 600);
    auto* bar = chrome.Find<QWidget>("PaintBox_Homework_B");
    ASSERT_TRUE(bar);
    chrome.Find<QWidget>("PaintBox_Homework_L")->grab();
    bar->grab();
    const QImage shot = bar->grab().toImage();  // the strip takes its picture's height, then draws
    EXPECT_EQ(bar->height(), score->Picture().Height());
    EXPECT_EQ(bar->geometry().bottom() + 1, set.height());
    EXPECT_EQ(bar->width(), set.width());
    const int H = bar->y();
    EXPECT_EQ(chrome.Find<QWidget>("VekScrollbar_Speed_Homework")->pos(), QPoint(190, H + 15));
    EXPECT_EQ(chrome.Find<QWidget>("Panel_Full_Homework")->pos(), QPoint(20, H + 15));
    // The set's buttons 7 pixels into the bar, a skin's taller button raised to keep
    // its foot on the bar.
    for (const auto& [name, fromRight] : {std::pair{"Button_Cancel_Homework", 90}, {"Button_HandUp_Homework", 168},
                                          {"Button_MoreBook_Homework", 207}, {"Button_Conform_Homework", 285}}) {
      const QWidget& button = *chrome.Find<QWidget>(name);
      EXPECT_EQ(button.pos(), QPoint(bar->width() - fromRight, std::min(H + 7, H + bar->height() - button.height())))
          << name << " " << width;
      EXPECT_TRUE(bar->geometry().contains(button.geometry())) << name << " " << width;
    }
    // The band of the kind, the points and the remark ends above the bar.
    EXPECT_LE(chrome.Find<QWidget>("Panel_Remark")->geometry().bottom(), H);
    EXPECT_LE(chrome.Find<QWidget>("Panel_Homework_Edit")->geometry().bottom(), H);
    // "播放速度" in its blue, left of the speed bar.
    int inked = 0;
    for (int y = 15; y < std::min(shot.height(), 35); ++y)
      for (int x = 120; x < 190; ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (std::abs(c.red() - 15) + std::abs(c.green() - 55) + std::abs(c.blue() - 140) < 60) ++inked;
      }
    EXPECT_GT(inked, 10) << width;
  }

  auto zoom = [&] {
    int32_t z = 0;
    In([&] { z = vizu::StudyState().PageZoom; });
    return z;
  };
  In([] { vizu::StudyState().PageZoom = 4; });
  auto* in = chrome.Find<vizu::TVekButton>("VekButton_Scale_In_H");
  ASSERT_TRUE(in);
  in->OnClick(in);
  EXPECT_EQ(zoom(), 5);
  auto* reset = chrome.Find<vizu::TVekButton>("VekButton_Scale_Reset_H");
  reset->OnClick(reset);
  EXPECT_EQ(zoom(), 4);
  auto* speed = chrome.Find<vizu::TVekScrollbar>("VekScrollbar_Speed_Homework");
  speed->SetPosition(3);
  EXPECT_EQ(book_->Drill().SpeedBars[0], 3);
}

// The study-all button opens the study view over the dimmed pane with the drill
// sheet in its frame on panel 1; its close gives the sheet back to the work panel.
// While a timed query runs the button does nothing.
TEST_F(OperationPanel, TheStudyViewHoldsTheDrillSheetOnPanelOneAndItsCloseGivesTheSheetBack) {
  OpenPageLesson();
  bookpane::TPaneChrome& chrome = book_->Chrome();
  bookpane::TOperationPanel& op = book_->Operation();
  QWidget& sheet = *chrome.Find<QWidget>("Panel_Operation");
  QWidget* work = sheet.parentWidget();
  auto& studyAll = *chrome.Find<vizu::TVekButton>("VekButton_Study_All");

  In([] {
    vizu::OperationPanelState().TimedStepCount = 2;
    vizu::OperationPanelState().TimedStep = 1;
  });
  studyAll.Click();
  EXPECT_TRUE(op.Panel_OP()->isHidden());
  In([] { vizu::OperationPanelState().TimedStep = 0; });

  studyAll.Click();
  ASSERT_FALSE(op.Panel_OP()->isHidden());
  EXPECT_FALSE(op.Panel_OP_Hide()->isHidden());
  QWidget& inner = *chrome.Find<QWidget>("Panel_OP_");
  EXPECT_EQ(sheet.parentWidget(), &inner);
  EXPECT_EQ(sheet.geometry(), inner.rect());
  EXPECT_FALSE(sheet.isHidden());
  EXPECT_FALSE(chrome.Find<QWidget>("Panel_1")->isHidden());
  In([] { EXPECT_EQ(vizu::StudyState().StudyMode, 1); });
  // A resize of the work panel under the study view leaves the sheet in its frame.
  const QSize workSize = work->size();
  work->resize(workSize - QSize(40, 40));
  QResizeEvent resized(work->size(), workSize);  // as a shown pane gets it at once
  QApplication::sendEvent(work, &resized);
  EXPECT_EQ(sheet.geometry(), inner.rect());

  In([&] { op.PaintBox_OP_CloseClick(); });
  EXPECT_TRUE(op.Panel_OP()->isHidden());
  EXPECT_EQ(sheet.parentWidget(), work);
  In([] { EXPECT_EQ(vizu::StudyState().StudyMode, 12); });
}

// Behind the study view lies the picture of what the learner saw, every channel
// dimmed to 150/255: the pane's, or the full-screen window's while full screen is on.
TEST_F(OperationPanel, TheStudyViewLiesOverTheDimmedPictureOfThePaneOrOfTheFullScreenWindow) {
  OpenPageLesson();
  bookpane::TPaneChrome& chrome = book_->Chrome();
  bookpane::TOperationPanel& op = book_->Operation();
  for (bool full : {false, true}) {
    SCOPED_TRACE(full);
    if (full) chrome.VekButton_FullScreenClick();
    QWidget* shown = full ? chrome.FullScreenForm() : book_->Window();
    ASSERT_TRUE(shown);
    const QImage seen = shown->grab().toImage().convertToFormat(QImage::Format_RGB888);
    chrome.Find<vizu::TVekButton>("VekButton_Study_All")->Click();
    ASSERT_FALSE(op.Panel_OP_Hide()->isHidden());
    const QImage& overlay = op.OverlayPicture();
    ASSERT_EQ(overlay.size(), seen.size());
    // The button pressed and what its click changed differ from the picture taken
    // before; the rest is that picture dimmed, and nothing is brighter than 150.
    int same = 0, probes = 0, bright = 0;
    for (int y = 0; y < seen.height(); y += 3)
      for (int x = 0; x < seen.width(); x += 3) {
        const QColor a = seen.pixelColor(x, y), b = overlay.pixelColor(x, y);
        same += b == QColor(a.red() * 150 / 255, a.green() * 150 / 255, a.blue() * 150 / 255);
        bright += std::max({b.red(), b.green(), b.blue()}) > 150;
        ++probes;
      }
    EXPECT_GT(same, probes * 9 / 10);
    EXPECT_EQ(bright, 0);
    // The cover paints it from its top left corner.
    auto* cover = chrome.Find<QWidget>("PaintBox_OP_Hide");
    ASSERT_TRUE(cover);
    const QImage painted = cover->grab().toImage();
    const QPoint probe(std::min(cover->width(), overlay.width()) / 2, std::min(cover->height(), overlay.height()) / 2);
    EXPECT_EQ(painted.pixelColor(probe), overlay.pixelColor(probe));
    In([&] { op.PaintBox_OP_CloseClick(); });
  }
  chrome.LeaveFullScreen();
}

// A play button of the page stays on while its range plays; once the player has
// played the range to its end the button is off again, so that its next click plays
// instead of stopping.
TEST_F(OperationPanel, APlayButtonStandsOffAgainWhenItsRangeHasPlayedToItsEnd) {
  OpenPageLesson();
  // The lesson's first sentence is made a play button over itself, as the SEEN record
  // of a page with one gives it.
  In([] {
    uint8_t* view = vizu::LessonState().SentenceExtras.Records[0].Bytes.data();
    vizu::PokeI32(view, 4, 3);
    vizu::PokeI16(view, 16, 1);
    vizu::PokeI16(view, 18, 1);
  });
  int x = 0, y = 0;
  int32_t play = 0;
  ASSERT_TRUE(OperationPoint(3, x, y, play));
  auto on = [&] {
    bool bit = false;
    In([&] { bit = (vizu::OperationOf(play).State() & 1) != 0; });
    return bit;
  };
  In([] { vizu::StudyState().StudyMode = 12; });
  Press(*book_->Page().PaintBox_Main_Op(), x, y);
  ASSERT_TRUE(on());
  const uintptr_t player = book_->Drill().PlayerWindow;
  ASSERT_NE(player, 0u);
  book_->AppMessage(player, bookpane::kMsgPlayDone, 0, 0);
  EXPECT_FALSE(on());
  EXPECT_TRUE(book_->Operation().VekButton_Record_Start()->isEnabled());
  EXPECT_FALSE(book_->Operation().VekButton_Record_Stop()->isEnabled());
  // Played again, it plays: on, and the end turns it off once more.
  Press(*book_->Page().PaintBox_Main_Op(), x, y);
  EXPECT_TRUE(on());
  book_->AppMessage(player, bookpane::kMsgPlayDone, 0, 0);
  EXPECT_FALSE(on());
}

}  // namespace
