// The drills' upload table of the pane: the open lesson's whole-lesson recordings,
// listened to and sent as one MP3 with the book audio between the takes, once per
// lesson entry unless an upload failed. The pane is made and activated as a host
// makes it, its voice engine on the stepped virtual card and the upload service a
// stand-in on this machine.
#include <gtest/gtest.h>

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QApplication>
#include <string>
#include <vector>

#include "Drill.h"
#include "OperationPanel.h"
#include "PaneLessonFixture.h"
#include "PaneUploadPanel.h"
#include "PaneUploads.h"
#include "PaneVoiceMenu.h"
#include "book/UploadGrid.h"
#include "book/ClientSettings.h"
#include "foundation/UrlOpener.h"
#include "foundation/VekButton.h"
#include "vcl/Controls.h"
#include "voice/XaudioPlayerThread.h"

namespace {

using bookpane_test::kUpload;

constexpr int kRowHeight = 26;
// The columns' left edges: kind 80, state 102, listen 51, upload 48 pixels wide.
constexpr int kListenX = 80 + 102 + 3, kUploadX = 80 + 102 + 51 + 3, kStateX = 80 + 102 - 3;

void PressAt(QWidget& widget, int x, int y) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), widget.mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
}

// Every time a widget comes up or goes, and what was true then.
class TShowSpy : public QObject {
 public:
  TShowSpy(QWidget& watched, std::function<std::string()> note) : note_(std::move(note)) {
    watched.installEventFilter(this);
  }
  std::vector<std::string> Seen;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ShowToParent) Seen.push_back("shown " + note_());
    if (event->type() == QEvent::HideToParent) Seen.push_back("hidden " + note_());
    return false;
  }

 private:
  std::function<std::string()> note_;
};

class TBrowser : public vizu::IUrlOpener {
 public:
  bool OpenUrl(const std::string& url) override {
    Opened.push_back(url);
    return true;
  }
  std::vector<std::string> Opened;
};

class UploadPanel : public bookpane_test::TPaneLessonTest {
 protected:
  bookpane::TPaneUploadPanel& Table() { return book_->UploadPanel(); }
  QWidget& Grid() { return *Table().DrawGrid_Upload(); }
  bool Shown() { return !Table().Panel_Upload()->isHidden(); }
  // A take of a tone, recorded into a new segment of the pane's recording file.
  int32_t RecordTake() {
    audio::VirtualAudio().SetInputSource(audio::MakeToneSource(300, 3000));
    int32_t segment = 0;
    In([&] {
      segment = vizu::AddRecordSegment();
      vizu::VoiceState().ImmediateRecordStart = 1;
      vizu::StartRecordSegment(segment, 4096);
    });
    auto mic = audio::VirtualAudio().LastInput();
    bool recording = true;
    for (int n = 0; n < 200 && recording; ++n) {
      mic->Step(1);
      services_.Advance(10);
      services_.Drain();
      In([&] { recording = vizu::IsRecording(); });
    }
    In([&] { EXPECT_TRUE(vizu::RecordingExists(segment)); });
    return segment;
  }
  // Sentence k's take of the row's kind (1 role play, 2 reading, 3 recitation).
  void Record(int row, std::initializer_list<int32_t> sentences) {
    for (int32_t k : sentences) {
      const int32_t take = RecordTake();
      In([&] {
        vizu::TSentenceEntry& e = vizu::StudyRecordState().SentenceEntries[static_cast<size_t>(k - 1)];
        (row == 1 ? e.RoleSlot : row == 2 ? e.ReadSlot : e.ReciteSlot) = take;
      });
    }
  }
  bool Ready(int row) {
    bool ready = false;
    In([&] { ready = Table().IsRecordingReady(row); });
    return ready;
  }
  int32_t Sentences() {
    int32_t count = 0;
    In([&] { count = vizu::LessonState().BokInfos->GetLesson(vizu::StudyState().CurLessonIndex).SentenceCount; });
    return count;
  }
  // Sentences of the open lesson with audio and (for role play) a role.
  std::vector<int32_t> SentencesWithAudio(bool roleLines) {
    std::vector<int32_t> found;
    In([&] {
      for (int32_t k = 1; k <= Sentences(); ++k) {
        const vizu::TSentenceRecord* s = vizu::LessonSentence(k);
        if (s && s->Length > 0 && (!roleLines || s->Tag > 0)) found.push_back(k);
      }
    });
    return found;
  }
  // The learner opens the table from the drills' upload button.
  void OpenTable() {
    auto* update = book_->Chrome().Find<vizu::TVekButton>("Vek_Update_7");
    ASSERT_TRUE(update);
    update->Click();
    ASSERT_TRUE(Shown());
  }
  // The upload cell of a row pressed, and the upload it starts (on its own thread) ended.
  void Upload(int row) {
    PressAt(Grid(), kUploadX, row * kRowHeight + 5);
    ASSERT_TRUE(services_.RunUntil([&] { return !book_->Uploads().Sending(); }));
  }
  std::string Refused() { return "本声音已经上传过了。\r\n如果您想重新上传，请把本内容再完整录制一遍。"; }
};

// A row is ready by the kind of its takes: one role line for role play; for the whole
// text every sentence with audio, or any of them for editions at 0 and above. A song
// has no role play, and its table names its rows as songs.
TEST_F(UploadPanel, ARowIsReadyByItsTakesAndASongHasNoRolePlay) {
  Open(0, 100);
  const std::vector<int32_t> roles = SentencesWithAudio(true), all = SentencesWithAudio(false);
  ASSERT_GE(roles.size(), 2u);
  ASSERT_GE(all.size(), 3u);
  for (int row : {1, 2, 3}) EXPECT_FALSE(Ready(row)) << row;
  Record(1, {roles[1]});
  EXPECT_TRUE(Ready(1));
  EXPECT_FALSE(Ready(2));

  Record(2, {all[0]});
  struct TCase {
    int32_t ClientStyle;
    bool Ready;
  } const cases[] = {{0, true}, {5, true}, {-1, false}};
  for (const TCase& c : cases) {
    In([&] { vizu::ClientSettings().ClientStyle = c.ClientStyle; });
    EXPECT_EQ(Ready(2), c.Ready) << c.ClientStyle;
  }
  for (size_t i = 1; i < all.size(); ++i) Record(2, {all[i]});
  EXPECT_TRUE(Ready(2));
  EXPECT_FALSE(Ready(3));
  In([&] { vizu::ClientSettings().ClientStyle = 0; });

  // The song: its role line's take does not make role play ready; its rows read as songs.
  In([&] {
    vizu::FreeLessonData(vizu::StudyState().CurLessonIndex);
    vizu::StudyState().CurLessonIndex = 0;
  });
  Open(0, 103);
  Record(1, {1, 2});
  Record(2, {1});
  EXPECT_FALSE(Ready(1));
  EXPECT_TRUE(Ready(2));
  In([&] { book_->ShowUploadPanel(); });
  In([&] { Table().DrawGrid_UploadDrawCell(); });
  const QImage image = static_cast<vcl::TPaintBox&>(Grid()).Image();
  auto dark = [&](int row, int fromX, int toX) {
    int count = 0;
    for (int y = row * kRowHeight + 2; y < (row + 1) * kRowHeight - 2; ++y)
      for (int x = fromX; x < toX; ++x) count += qGray(image.pixel(x, y)) < 100;
    return count;
  };
  // Row 1 is left as the grid is: no kind, no state; row 2 names its kind and state.
  EXPECT_EQ(dark(1, 3, 80 + 102 - 3), 0);
  EXPECT_GT(dark(2, 3, 78), 0);
  EXPECT_GT(dark(2, 83, 80 + 102 - 3), 0);
  std::vector<std::string> kinds;
  for (int row : {1, 2, 3}) kinds.push_back(vizu::UploadKindText(row, true));
  EXPECT_EQ(kinds, (std::vector<std::string>{"", "全曲跟唱", "卡拉OK"}));
}

// The table comes up from the drills' upload buttons and the voice menu's "录音上传"
// once logged in; the log-in panel comes up in its place otherwise. Its buttons and a
// press on a study panel's background close it, and the link opens the learner's
// uploads in the browser.
TEST_F(UploadPanel, TheTableOpensFromTheDrillsAndTheMenuAndClosesByItsButtonsAndThePanels) {
  Open(0, 100);
  In([&] { book_->Login().User = {}; });
  auto* update = book_->Chrome().Find<vizu::TVekButton>("Vek_Update_6");
  ASSERT_TRUE(update);
  update->Click();
  EXPECT_FALSE(Shown());
  EXPECT_TRUE(book_->Login().PanelVisible());
  In([&] {
    book_->Login().HidePanel();
    bookpane::TPaneUser& u = book_->Login().User;
    u.LoginUserName = "tom";
    u.LoginUserId = 42;
    u.LoginUserPass = "c9";
    u.LoginUserCode = vizu::GetCpuId();
  });
  // A drill that runs stops whole: none of its timers runs on behind the table.
  bookpane::TDrill& drill = book_->Drill();
  In([&] {
    vizu::StudyState().PlayState = 1;
    drill.SetTimer1(true);
    drill.SetTimer2(true);
    drill.SetTimer3(true);
    drill.SetTimer4(true);
  });
  update->Click();
  ASSERT_TRUE(Shown());
  EXPECT_EQ(Step(), 10);
  EXPECT_FALSE(drill.Timer1Enabled() || drill.Timer2Enabled() || drill.Timer3Enabled() || drill.Timer4Enabled());
  // Centred over the pane.
  const QRect r = Table().Panel_Upload()->geometry();
  const QSize pane = book_->Window()->size();
  EXPECT_LE(std::abs(r.center().x() - pane.width() / 2), 1);
  EXPECT_LE(std::abs(r.center().y() - pane.height() / 2), 1);

  struct TCase {
    const char* How;
    std::function<void()> Close;
  } const cases[] = {
      {"close", [&] { book_->Window()->findChild<vizu::TVekButton*>("VekButton_Uploadexit")->Click(); }},
      {"cancel", [&] { book_->Window()->findChild<vizu::TVekButton*>("VekButton_UploadCancel")->Click(); }},
      {"panel", [&] { PressAt(*book_->Chrome().Find<QWidget>("Panel_7"), 3, 3); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.How);
    In([&] {
      book_->VoiceMenu().PaintBox_VoiceMouseMove(3 + bookpane::TPaneVoiceMenu::kUpload *
                                                         bookpane::TPaneVoiceMenu::kLineHeight + 5);
      book_->VoiceMenu().PaintBox_VoiceMouseUp();
    });
    ASSERT_TRUE(Shown());
    In([&] { book_->Login().ShowPanel(); });
    c.Close();
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(book_->Login().PanelVisible());
  }

  TBrowser browser;
  rtl::TInstallScope<vizu::IUrlOpener> opener(browser);
  In([&] {
    vizu::BookListState().OpenBookList.ServiceUrls = rtl::TStringList{Server.Url(kUpload), "", "http://up.example/view"};
    vizu::BookListState().LessonRows.resize(1);
    vizu::BookListState().LessonRows[0].ListId = 7;
    book_->Login().DefaultProductId = 3;
  });
  emit book_->Window()->findChild<QLabel*>("Label_ViewUpload")->linkActivated("#");
  EXPECT_EQ(browser.Opened, std::vector<std::string>{"http://up.example/view?MainProductID=7&ProductID=3"});
}

// Listening composes the row's takes with the book audio and plays the file; sending
// posts the same file with the lesson's text as the part's type, tagged with the
// learner, the lesson and the kind; a row goes once per lesson entry unless an upload
// fails, and a new role-play run may be sent again.
TEST_F(UploadPanel, ARowIsListenedToAndSentOnceAsTheLessonsMp3UnlessAnUploadFailed) {
  Server.On(kUpload, {standin::TextReply("OK"), standin::TextReply("FULL"), standin::TextReply("OK"),
                      standin::TextReply("OK")});
  Open(0, 100);
  const std::vector<int32_t> all = SentencesWithAudio(false), roles = SentencesWithAudio(true);
  for (int32_t k : all) Record(2, {k});
  Record(1, {roles[0]});
  Record(3, {all[0]});
  OpenTable();
  const std::string mp3 = Table().Mp3File();

  // The state column chooses nothing; the listen cell plays the composed file.
  ASSERT_TRUE(vizu::XaudioPlayerThread && vizu::XaudioPlayerThread->XaudioPlayer1);
  audio::TMp3Player& player = *vizu::XaudioPlayerThread->XaudioPlayer1;
  const auto keep = player.OnState;
  std::vector<int> played;
  player.OnState = [&](int state) {
    if (state == audio::TMp3Player::kStatePlaying) played.push_back(state);
  };
  PressAt(Grid(), kStateX, 2 * kRowHeight + 5);
  EXPECT_EQ(static_cast<vcl::TPaintBox&>(Grid()).Tag, 2);
  EXPECT_FALSE(rtl::FileExists(mp3));
  PressAt(Grid(), kListenX, 2 * kRowHeight + 5);
  services_.Drain();
  EXPECT_GT(rtl::FileSize(mp3), 1000);
  EXPECT_TRUE(RequestsTo(kUpload).empty());
  EXPECT_TRUE(Table().Label_Upload()->isHidden());
  EXPECT_EQ(played, std::vector<int>{audio::TMp3Player::kStatePlaying});
  player.OnState = keep;

  // While the file is composed the upload label says so; the waiting label shows
  // while it goes, and neither once it has gone.
  TShowSpy waiting(*Table().Label_Uploadleft(), [&] { return Table().Label_Upload()->text().toStdString(); });
  services_.Boxes.clear();
  Upload(2);
  std::vector<standin::TRequest> sent = RequestsTo(kUpload);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Query, "ContentType=tom.42.c9." + rtl::PercentEncode(vizu::GetCpuId()) + ".100.3");
  EXPECT_NE(sent[0].Body.find("filename=\"tom.100_3.mp3\""), std::string::npos);
  std::string text, bytes;
  In([&] { text = vizu::ConversionState().LessonHtmlText; });
  ASSERT_FALSE(text.empty());
  EXPECT_NE(sent[0].Body.find("Content-Type: " + text + "\r\n"), std::string::npos);
  ASSERT_TRUE(rtl::ReadFileBytes(mp3, bytes));
  EXPECT_NE(sent[0].Body.find(bytes), std::string::npos);
  EXPECT_EQ(waiting.Seen, (std::vector<std::string>{"shown 正在上传，请稍候。", "hidden 正在上传，请稍候。"}));
  EXPECT_TRUE(Table().Label_Upload()->isHidden());
  EXPECT_EQ(book_->Operation().Label_Record()->text().toStdString(), "上传完成");

  // Once sent, refused; a failed upload of another row frees every row again.
  struct TStep {
    int Row;
    size_t Uploads;
    std::string Box;
  } const steps[] = {
      {2, 1, Refused()},
      {1, 2, "上传失败。请检查您的网络连接。"},
      {2, 3, "上传成功。"},
  };
  for (const TStep& s : steps) {
    SCOPED_TRACE(s.Row);
    services_.Boxes.clear();
    Upload(s.Row);
    EXPECT_EQ(RequestsTo(kUpload).size(), s.Uploads);
    EXPECT_EQ(Boxes(), std::vector<std::string>{s.Box});
  }
  EXPECT_EQ(RequestsTo(kUpload).back().Query, "ContentType=tom.42.c9." + rtl::PercentEncode(vizu::GetCpuId()) + ".100.3");

  // A channel in use takes nothing.
  book_->Uploads().UploadBusy = true;
  services_.Boxes.clear();
  Upload(3);
  PressAt(Grid(), kListenX, 3 * kRowHeight + 5);
  book_->Uploads().UploadBusy = false;
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"上传通道占用中。", "上传通道占用中。"}));
  EXPECT_EQ(RequestsTo(kUpload).size(), 3u);

  // Role play's failed upload left it free; once it has gone, a new role-play run
  // frees it again.
  Upload(1);
  ASSERT_EQ(RequestsTo(kUpload).size(), 4u);
  EXPECT_EQ(book_->Uploads().UploadedFlags[0], 1);
  auto* start = book_->Chrome().Find<vizu::TVekButton>("Vek_Start_6");
  ASSERT_TRUE(start);
  start->Click();
  EXPECT_EQ(book_->Uploads().UploadedFlags[0], 0);
  start->Click();
}

// An MP3 that cannot be made leaves no file to send: the learner is told to try again,
// and the row may be.
TEST_F(UploadPanel, AnMp3ThatCannotBeMadeIsNotSentAndTheRowMayBeTriedAgain) {
  Open(0, 100);
  for (int32_t k : SentencesWithAudio(false)) Record(2, {k});
  OpenTable();
  // Without the encoder control nothing can be made.
  com::SetRegistrationFile(host_.Path() + "/none");
  services_.Boxes.clear();
  Upload(2);
  EXPECT_TRUE(RequestsTo(kUpload).empty());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"无法打开临时文件，上传失败，请重试。"});
  EXPECT_TRUE(Table().Label_Upload()->isHidden());
  com::SetRegistrationFile(host_.Path() + "/classes");
  services_.Boxes.clear();
  Upload(2);
  EXPECT_EQ(RequestsTo(kUpload).size(), 1u);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"上传成功。"});
}

// Leaving a lesson with many takes since the file was last compacted shows the message
// panel over the book list, which takes no clicks meanwhile and does again after.
TEST_F(UploadPanel, LeavingALessonWithManyTakesShowsTheMessagePanelOverTheBookList) {
  Open(0, 100);
  QWidget* main = book_->Window()->findChild<QWidget*>("Panel_Main");
  ASSERT_TRUE(main);
  TShowSpy spy(*book_->Panel_Msg(), [&] { return main->isEnabled() ? "list on" : "list off"; });
  std::vector<std::string> enabled;
  struct TEnabledSpy : QObject {
    std::vector<std::string>* Seen;
    QWidget* Main;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::EnabledChange) Seen->push_back(Main->isEnabled() ? "list on" : "list off");
      return false;
    }
  } enabledSpy;
  enabledSpy.Seen = &enabled;
  enabledSpy.Main = main;
  main->installEventFilter(&enabledSpy);
  In([&] { vizu::UserSettings().RecordingCount = 100; });
  In([&] { book_->Vek_List_T_2Click(); });
  EXPECT_TRUE(spy.Seen.empty());
  Open(0, 100);
  In([&] { vizu::UserSettings().RecordingCount = 101; });
  In([&] { book_->Vek_List_T_2Click(); });
  EXPECT_EQ(spy.Seen, (std::vector<std::string>{"shown list on", "hidden list on"}));
  EXPECT_EQ(enabled, (std::vector<std::string>{"list off", "list on"}));
  main->removeEventFilter(&enabledSpy);
}

}  // namespace
