// A whole class on the stand-ins with vizu's own window in it: the window logs in
// through its log-in panel and enters by the room's link, as the learner does; the
// other users are classroom frames with their own core, player and board. The
// window is student 1 in one test and the teacher in another.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QKeyEvent>
#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/AccountPanel.h"
#include "LessonWindow.h"
#include "TransferTestSupport.h"
#include "audio/VirtualAudio.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "classcore/ClientClass.h"
#include "classcore/RoomTrsClient.h"
#include "classframe/ChatFrame.h"
#include "classlogic/Avatars.h"
#include "classlogic/BoardRecords.h"
#include "classlogic/ClassRecording.h"
#include "classlogic/FrameRules.h"
#include "classtesting/RoomWebStandIn.h"
#include "classtesting/SiteLogIn.h"
#include "classui/AvatarImages.h"
#include "classui/BlackBoard.h"
#include "classui/ChatContent.h"
#include "classui/ChatUsers.h"
#include "classui/FormUserList.h"
#include "classui/RichEditLinks.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/VekButton.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/LinkDispatcher.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/WindowChrome.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "testing/RealInput.h"
#include "testing/SpokenVoice.h"
#include "transport/TcpClientBase.h"
#include "transport/WaveInClass.h"
#include "transport/WavePlayClass.h"
#include "transporttesting/LoginStandIn.h"
#include "transporttesting/ManualWaits.h"
#include "transporttesting/RoomStandIn.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "video/Camera.h"

using namespace vizu;
namespace spoken = standin::spoken;

namespace {

constexpr int32_t kRoom = 30;
constexpr int kVizuDevice = 1;

// Dark pixels of a picture: text written on a light ground.
int InkPixels(const QImage& Picture) {
  int ink = 0;
  for (int y = 0; y < Picture.height(); ++y)
    for (int x = 0; x < Picture.width(); ++x) ink += qGray(Picture.pixel(x, y)) < 128;
  return ink;
}

// A picture of one colour: a control that shows nothing.
bool Plain(const QImage& Picture) {
  for (int y = 0; y < Picture.height(); ++y)
    for (int x = 0; x < Picture.width(); ++x)
      if (Picture.pixel(x, y) != Picture.pixel(0, 0)) return false;
  return true;
}

// Every log line, to look for what was left out.
class TLogLines : public rtl::ILogSink {
 public:
  void Write(const std::string& line) override {
    std::lock_guard<std::mutex> hold(m_);
    lines_.push_back(line);
  }
  std::vector<std::string> Containing(const std::string& text) {
    std::lock_guard<std::mutex> hold(m_);
    std::vector<std::string> found;
    for (const std::string& l : lines_)
      if (l.find(text) != std::string::npos) found.push_back(l);
    return found;
  }

 private:
  std::mutex m_;
  std::vector<std::string> lines_;
};

// Another user's main window as far as the class goes: its frame with its own core,
// its player on its own virtual output, and the microphone blocks the test hands it.
struct TOtherUser {
  TOtherUser(int32_t Id, std::string Name, int Device, const std::string& BaseUrl)
      : id(Id), name(std::move(Name)), device(Device), voice(Device) {
    voice.Open();
    frame.Endpoints.UserServiceUrl = BaseUrl;
    frame.Endpoints.ChatServiceUrl = BaseUrl;
    frame.VoiceOutput = &voice;
    frame.OnConBook = [this](const TBookState& s) { books.push_back(s); };
    frame.OnOpenChatInput = [](int32_t) { return true; };
    frame.resize(900, 700);
  }
  ~TOtherUser() { frame.DestroyClient(); }
  TClientClass& client() { return *frame.Client; }
  IRoomSession* session() { return frame.Client ? frame.Client->RoomSession.get() : nullptr; }

  int32_t id;
  std::string name;
  int device;
  TWavePlayClass voice;
  TFrame_Chat_Client frame;
  std::vector<TBookState> books;
};

// Types a line into a frame's send box and presses Enter, as a user does.
void Say(TFrame_Chat_Client& frame, const QString& text) {
  TRichEdit_Links& box = *frame.SendBoxEdit();
  box.insertPlainText(text);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QApplication::sendEvent(&box, &enter);
}

bool Holds(TFrame_Chat_Client& frame, const QString& text) {
  return frame.TranscriptAllEdit() && frame.TranscriptAllEdit()->toPlainText().contains(text);
}

// A stroke across a board with the board's own pen.
void DrawStroke(TBlackBoard_Class& board, int dy) {
  const vcl::TRect r = board.PageRect();
  const int y = (r.Top + r.Bottom) / 2 + dy;
  board.AddCommand(r.Left + 100, y, 0, kBoardPenDown);
  for (int x = r.Left + 110; x <= r.Left + 300; x += 10) board.AddCommand(x, y, 0, kBoardLine);
  board.AddCommand(r.Left + 300, y, 0, kBoardPenUp);
}

// How much later the sentence starts in what was heard, in ms of sound.
int LatencyMs(const std::vector<int16_t>& said, const std::vector<int16_t>& heard) {
  const double threshold = spoken::Peak(said) / 10.0;
  const size_t a = spoken::Onset(said.data(), said.size(), threshold);
  const size_t b = spoken::Onset(heard.data(), heard.size(), threshold);
  return static_cast<int>((static_cast<double>(b) - static_cast<double>(a)) * 1000 / spoken::kRate);
}

class ClassroomEndToEnd : public lessontest::LessonWindowTest {
 protected:
  // The recording's page and download are blocking transfers: they wait for the
  // stand-in's reply, not for the manual clock to pass their give-up limit.
  std::unique_ptr<rtl::TManualServices> MakeServices() override { return std::make_unique<vizu_test::TStepServices>(); }
  void SetUp() override {
    LessonWindowTest::SetUp();
    // The window wears the program's own pictures, as the learner sees it.
    WithSkinPictures();
    audio::VirtualAudio().SetDeviceCount(4);
    audio::VirtualAudio().SetKeepPlayed(true);
    cameras.SetStepped(true);
    // The site's services are the stand-ins': log-in, rooms, the messaging servers.
    BookListState().UserServiceRootUrl = web.BaseUrl();
    ProgramState().ClientServiceUrl = web.BaseUrl() + "/";
    ProgramState().ChatServiceUrl = web.BaseUrl();
    ClientSettings().BookPageUrl = web.BaseUrl() + "/Book/";
    // The learner's settings as a first start leaves them: the lesson's text layers shown.
    SetDefaultUserSettings();
    vizuVoice = std::make_unique<TWavePlayClass>(kVizuDevice);
    vizuVoice->Open();
    frame().VoiceOutput = vizuVoice.get();
    OpenDefaultBookList();
  }
  void TearDown() override {
    one.reset();
    two.reset();
    form->Classroom().Frame_Chat_Client1->DestroyClient();
    StopAllTCPClients();
    services().RunUntil([] { return GetTCPClientCount() == 0; });
    vizuVoice.reset();
    LessonWindowTest::TearDown();
  }

  TFrame_Chat_Client& frame() { return *form->Classroom().Frame_Chat_Client1; }
  TClientClass& vizuClient() { return *frame().Client; }

  void AddAccount(int32_t id, const std::string& name, int32_t level, int32_t avatar = 0) {
    accounts_.push_back(standin::NamedAccount(id, name, level, name + "-pw"));
    accounts_.back().Record.IconId = avatar;
    servers.Login.AddAccount(accounts_.back());
    site.AddAccount(accounts_.back());
    roomServer.SetUserName(id, name);
  }
  // The class: tina the teacher, lena and (unless two are enough) sam the students,
  // and their room.
  void MakeClass(bool withSam = true) {
    AddAccount(21, "tina", 8);
    AddAccount(22, "lena", 1);
    if (withSam) AddAccount(23, "sam", 1);
    MakeRoom();
  }
  // Each user's rights in the room are his account's: the teacher's 8, a student's 1.
  void MakeRoom() {
    standin::TRoom r;
    r.Id = kRoom;
    r.Kind = 1;  // live voice on the podiums
    r.Name = "Class 30";
    r.GroupPort = roomServer.Port();
    r.RightLevel = 1;
    for (const standin::TAccount& a : accounts_) r.Rights[a.Record.UserId] = a.Record.Level;
    web.AddRoom(r);
  }

  // The default book is on this machine and its list open, as the book table leaves
  // them; the class shares lessons of that list.
  void OpenDefaultBookList() {
    const int32_t first = AddBook(defaultBook);
    ASSERT_GE(LessonState().BokInfos->Count, first);
    TOpenBookList& list = BookListState().OpenBookList;
    list.Header.FileType = "Mivo_List";
    list.Header.ListId = 12;
    for (int32_t i = first; i <= LessonState().BokInfos->Count; ++i) {
      TBookListRecord record;
      record.BookId = LessonState().BokInfos->GetLesson(i).LessonId;
      record.Name = "Lesson " + std::to_string(i);
      record.Version = 46000;
      record.FileName = "Default.mivo";
      list.Records.push_back(record);
    }
    rtl::ForceDirectories(folder.Path("MyBook"));
    const std::string path = folder.Path("MyBook/List12.mivo");
    ASSERT_TRUE(WriteBookListFile(path));
    BuildLessonList(2, path);
    ASSERT_GE(BookListState().LessonRowCount, 1);
    lessonId = LessonState().BokInfos->GetLesson(first).LessonId;
    lessonIndex = first;
  }

  // A lesson of the default book as a teacher's window reports it open.
  TBookState DefaultLesson() const {
    TBookState lesson;
    lesson.BookID = lessonId;
    lesson.BookFileName = "Default.mivo";
    lesson.ListFileID = BookListState().OpenBookList.Header.ListId;
    lesson.ListFileName = "MyBook/List12.mivo";
    return lesson;
  }

  // The learner logs in through the window's log-in panel.
  void VizuLogsIn(const std::string& name) {
    form->show();
    form->Account().ShowLoginPanel(true);
    form->Account().Edit_LogIn_UserName->setText(vcl::ToQString(name));
    form->Account().Edit_LogIn_UserPass->setText(vcl::ToQString(name + "-pw"));
    // The panel takes a click once it is usable; the log-in's steps run on its timers.
    ASSERT_TRUE(services().RunUntil([&] {
      services().Advance(10);
      return form->Panel_LogIn->isEnabled();
    }));
    form->Account().Vek_logIn->Click();
    ASSERT_TRUE(services().RunUntil([&] {
      services().Advance(10);
      return frame().Client && vizuClient().LoginState == 2 && !vizuClient().RoomListBusy;
    }));
  }
  // The class: vizu and the two others in the room.
  void Class(const std::string& vizuName, int32_t oneId, const std::string& oneName) {
    ASSERT_NO_FATAL_FAILURE(VizuLogsIn(vizuName));
    ASSERT_NO_FATAL_FAILURE(VizuEnters());
    one = Other(oneId, oneName, 2);
    two = Other(23, "sam", 3);
    ASSERT_TRUE(services().RunUntil([&] { return roomServer.Users() == 3; }));
  }
  // The room page's link, through the window's link dispatcher and its entry wait.
  void VizuEnters() {
    const std::string url = web.RoomUrl(kRoom);
    form->Links().DispatchLinkAction("mivo://" + url.substr(url.find("://") + 3));
    ASSERT_TRUE(services().RunUntil([&] {
      services().Advance(10);
      return vizuClient().RoomSession && vizuClient().OwnUser.GroupId == kRoom && !vizuClient().RoomListBusy;
    }));
    EXPECT_EQ(form->Chrome().NavigationState, 4);
  }
  std::unique_ptr<TOtherUser> Other(int32_t id, const std::string& name, int device) {
    auto u = std::make_unique<TOtherUser>(id, name, device, web.BaseUrl());
    u->frame.LogIn(id, name, name + "-pw", "", "");
    EXPECT_TRUE(services().RunUntil([&] { return u->client().LoginState == 2 && !u->client().RoomListBusy; }));
    u->frame.EnterRoom(web.RoomUrl(kRoom));
    EXPECT_TRUE(services().RunUntil([&] { return u->session() != nullptr && !u->client().RoomListBusy; }));
    return u;
  }

  // Podium 1's user as every core in the class sees it.
  bool OnPodiumOne(int32_t id) {
    return services().RunUntil([&] {
      for (IRoomSession* s : {vizuClient().RoomSession.get(), one ? one->session() : nullptr,
                              two ? two->session() : nullptr})
        if (s && s->GetSlotUser(1) != id) return false;
      return true;
    });
  }

  // Every listener heard the speaker's sentence (its envelope, whatever the delay).
  static void ExpectHeard(const char* whose, const std::vector<int16_t>& sentence,
                          const std::map<TClientClass*, std::vector<int16_t>>& heard) {
    ASSERT_FALSE(heard.empty());
    for (const auto& [c, played] : heard) {
      const double r = spoken::EnvelopeCorrelation(sentence, played);
      std::printf("%s sentence at %s: correlation %.3f, latency %d ms\n", whose, c->UserName.c_str(), r,
                  LatencyMs(sentence, played));
      EXPECT_GE(r, 0.8) << c->UserName;
    }
  }

  // The speaker's blocks go to its frame as the hub hands it microphone blocks. A
  // marker follows each block on the same road; once every listener has it, the
  // listeners' outputs play what came. What each listener's output played.
  std::map<TClientClass*, std::vector<int16_t>> Speak(const std::vector<int16_t>& sentence,
                                                     const std::function<void(const int16_t*, int)>& microphone,
                                                     TClientClass& speaker,
                                                     const std::vector<std::pair<TClientClass*, TWavePlayClass*>>& listeners) {
    std::map<TClientClass*, int> markers, steps;
    for (auto& [c, voice] : listeners) {
      IRoomSession& session = *c->RoomSession;
      session.OnRoomCommand = [&markers, c = c, inner = session.OnRoomCommand](IM_Mivo_Message_Class& m) {
        if (m.GetValue("MAC") == "Marker") markers[c] = std::stoi(m.GetValue("N"));
        if (inner) inner(m);
      };
      Output(*voice)->ClearPlayed();
    }
    auto play = [&](TClientClass* c, TWavePlayClass* voice, int32_t least) {
      while (voice->SlotState(1).Queued >= least && Output(*voice)->Step(1) == 1) ++steps[c];
    };
    const size_t block = TWaveInClass::kBlockSamples;
    std::vector<int16_t> padded = sentence;
    padded.resize((sentence.size() / block + 8) * block, 0);
    int marker = 0;
    for (size_t at = 0; at < padded.size(); at += block) {
      microphone(padded.data() + at, static_cast<int>(block));
      speaker.SendRoomValue("Marker", "N", std::to_string(++marker));
      EXPECT_TRUE(services().RunUntil([&] {
        for (auto& [c, voice] : listeners)
          if (markers[c] != marker) return false;
        return true;
      }));
      for (auto& [c, voice] : listeners) play(c, voice, TWavePlayClass::kBlockSamples);
    }
    int most = 0;
    for (auto& [c, voice] : listeners) {
      play(c, voice, 1);
      most = std::max(most, steps[c]);
    }
    std::map<TClientClass*, std::vector<int16_t>> heard;
    for (auto& [c, voice] : listeners) {
      Output(*voice)->Step(most - steps[c] + 2);
      heard[c] = spoken::Samples(Output(*voice)->Played());
    }
    return heard;
  }
  std::shared_ptr<audio::TVirtualDevice> Output(TWavePlayClass& voice) {
    return audio::VirtualAudio().LastOutput(DeviceOf(voice));
  }
  int DeviceOf(TWavePlayClass& voice) {
    for (TOtherUser* u : {one.get(), two.get()})
      if (u && &voice == &u->voice) return u->device;
    return kVizuDevice;
  }

  // A board's strokes go out as the frame's board sends them.
  void SendStrokes(TClientClass& from, TBlackBoard_Class& board, int dy) {
    DrawStroke(board, dy);
    services().Advance(5);
    board.ApplyQueues();
    for (const std::string& p : board.BuildPacket()) from.SendRoomData(128, p.data(), static_cast<int32_t>(p.size()));
  }
  // The boards draw received strokes at the pens' pace, on the board's tick.
  bool InkArrives(std::vector<TBlackBoard_Class*> boards, const QImage& ink) {
    return services().RunUntil([&] {
      services().Advance(5);
      for (TBlackBoard_Class* b : boards) b->ApplyQueues();
      return std::all_of(boards.begin(), boards.end(), [&](TBlackBoard_Class* b) { return b->InkLayer() == ink; });
    });
  }
  void WhitePages(std::vector<TBlackBoard_Class*> boards) {
    QImage page(800, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    for (TBlackBoard_Class* b : boards) {
      b->SetPage(page, "p1.jpg");
      b->Paint();
    }
    services().Advance(600);
  }

  // The room page as the learner sees it: the frame fills the page beside the navigation
  // bar and no lesson or list panel lies over any part of it.
  void ExpectRoomOnTop() {
    EXPECT_EQ(form->Chrome().NavigationState, 4);
    QWidget* room = form->Chrome().PnlTool;
    EXPECT_TRUE(room->isVisible());
    EXPECT_EQ(room->geometry(), form->Web().Panel_Class->geometry());
    EXPECT_EQ(form->Classroom().Frame_Chat_Client1->geometry(), room->rect());
    const QRect r = room->geometry().adjusted(1, 1, -1, -1);
    for (const QPoint p : {r.topLeft(), r.topRight(), r.center(), r.bottomLeft(), r.bottomRight()}) {
      QWidget* top = form->Work_Panel->childAt(p);
      EXPECT_TRUE(top && (top == room || room->isAncestorOf(top)))
          << "at " << p.x() << "," << p.y() << ": " << (top ? top->objectName().toStdString() : "nothing");
    }
    // Nothing of the window lies over the room but the log-in panel.
    bool above = false;
    for (QObject* o : form->Work_Panel->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (w == room) above = true;
      else if (above && w && !w->isHidden() && w != form->Panel_LogIn && w->geometry().intersects(room->geometry()))
        ADD_FAILURE() << w->objectName().toStdString() << " lies over the room";
    }
    // Nor does the list page beneath show through the room's ground, under the tiles.
    const QPoint ground(room->width() - kTileWidth / 2, room->height() / 2);
    const QImage shown = form->Work_Panel->grab(QRect(room->pos() + ground, QSize(1, 1))).toImage();
    const QImage own = room->grab(QRect(ground, QSize(1, 1))).toImage();
    EXPECT_EQ(shown.pixelColor(0, 0).name().toStdString(), own.pixelColor(0, 0).name().toStdString());
  }

  // A teaching plan of one page on the file host, the page a picture for the board.
  // Its address.
  std::string ServeBoardPage() {
    QImage page(800, 600, QImage::Format_RGB32);
    page.fill(QColor(250, 250, 240));
    QPainter paint(&page);
    paint.setPen(QColor(40, 60, 140));
    QFont title = paint.font();
    title.setPixelSize(40);
    paint.setFont(title);
    paint.drawText(QRect(0, 200, 800, 60), Qt::AlignCenter, QStringLiteral("At the Library"));
    paint.setPen(QColor(200, 210, 230));
    for (int y = 300; y < 580; y += 40) paint.drawLine(40, y, 760, y);
    paint.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(page.save(&buffer, "JPEG"));
    web.Server().On("/Board/page1.jpg", standin::TextReply(jpeg.toStdString()));
    web.Server().On("/Board/plan1.txt", standin::TextReply("1\r\n" + web.BaseUrl() + "/Board/page1.jpg\r\n"));
    return web.BaseUrl() + "/Board/plan1.txt";
  }
  // Microphone blocks of Sentence, one a call, from its start again after its end.
  std::function<void()> Blocks(const std::vector<int16_t>& sentence, std::function<void(const int16_t*, int)> microphone) {
    return [&sentence, microphone, at = size_t{0}]() mutable {
      const size_t block = TWaveInClass::kBlockSamples;
      if (at + block > sentence.size()) at = 0;
      microphone(sentence.data() + at, static_cast<int>(block));
      at += block;
    };
  }
  // Every board of the class holds the page the teacher put on it.
  bool BoardPageArrives(std::vector<TBlackBoard_Class*> boards) {
    return services().RunUntil([&] {
      services().Advance(100);
      return std::all_of(boards.begin(), boards.end(),
                         [](TBlackBoard_Class* b) { return b->HasPage() && b->Page().width() == 800; });
    });
  }

  // With VIZU_SHOTS_DIR set (scripts/classroom-shots), the window's picture after a
  // raised hand and a few camera frames, while a sentence still sounds (Sounding gives
  // it block by block until the meter it lights has it), saved there under Name.
  void Shot(const char* name, const std::function<bool()>& sounding) {
    const char* dir = std::getenv("VIZU_SHOTS_DIR");
    if (!dir || !*dir) return;
    two->frame.VekImageButton_HandUpClick();
    ASSERT_TRUE(services().RunUntil([&] { return vizuClient().GetHandUpCount() == 1; }));
    // The users panel, opened by its count as the learner opens it.
    frame().ImageUsersClick();
    for (int k = 0; k < 10; ++k) {
      cameras.Step(1);
      services().Advance(100);
      services().Drain();
      QCoreApplication::processEvents();
    }
    ASSERT_TRUE(services().RunUntil(sounding));
    frame().TimerShowTimer();
    // The users panel is a window of its own over the room: laid over the window's
    // picture where it stands on the screen.
    QPixmap shown = form->grab();
    if (QWidget* users = frame().UserListPanel; users && users->isVisible()) {
      QPainter paint(&shown);
      paint.drawPixmap(form->mapFromGlobal(users->mapToGlobal(QPoint(0, 0))), users->grab());
    }
    shown.save(QString::fromStdString(std::string(dir) + "/" + name));
  }

  TLogLines log;
  rtl::TInstallScope<rtl::ILogSink> logScope{log};
  video::TVirtualCameras cameras;
  rtl::TInstallScope<video::ICameraSystem> camerasScope{cameras};
  standin::TManualWaits pauses;
  rtl::TInstallScope<ITcpClientWaits> pausesScope{pauses};
  standin::TMessagingStandIns servers;
  standin::TRoomWebStandIn web{&servers.Login};
  standin::TSiteLogIn site{web.Server()};
  standin::TRoomStandIn roomServer;
  std::vector<standin::TAccount> accounts_;
  std::unique_ptr<TWavePlayClass> vizuVoice;
  // The other two users of the class.
  std::unique_ptr<TOtherUser> one, two;
  int32_t lessonId = 0, lessonIndex = 0;
};

}  // namespace

// vizu is student 1: it logs in and enters as the learner does, hears the teacher
// with the other student, chats both ways, shows the teacher's lesson on its book
// pane, and the pens of the teacher and of student 1 reach the others.
TEST_F(ClassroomEndToEnd, TheWindowAsStudentOneFollowsTheTeachersClass) {
  const std::vector<int16_t> sentence = spoken::Sentence("Good morning, class. Please open your books.", folder.Root());
  ASSERT_FALSE(sentence.empty()) << "espeak-ng and sox make the test speech (scripts/install-deps)";
  MakeClass();
  ASSERT_NO_FATAL_FAILURE(Class("lena", 21, "tina"));
  TOtherUser *teacher = one.get(), *sam = two.get();
  teacher->frame.VideoToolStep(1);
  ASSERT_TRUE(OnPodiumOne(21));

  // The teacher's sentence, heard by both students.
  const auto heard = Speak(
      sentence, [&](const int16_t* s, int n) { teacher->frame.MixLessonAudio(s, n, 0); }, teacher->client(),
      {{&vizuClient(), vizuVoice.get()}, {&sam->client(), &sam->voice}});
  ExpectHeard("teacher's", sentence, heard);

  // Chat both ways.
  Say(teacher->frame, "Open your books, please.");
  ASSERT_TRUE(services().RunUntil([&] { return Holds(frame(), "Open your books, please."); }));
  Say(frame(), "Yes, teacher.");
  ASSERT_TRUE(services().RunUntil([&] { return Holds(teacher->frame, "Yes, teacher.") && Holds(sam->frame, "Yes, teacher."); }));

  // The teacher opens a lesson of the default book: the window's book pane shows it.
  teacher->frame.SendBookState(DefaultLesson());
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(100);
    return StudyState().CurLessonIndex == lessonIndex && !sam->books.empty() && sam->books.back().BookID == lessonId;
  }));
  EXPECT_EQ(BookRequestState().ClassBook, sam->books.back());
  EXPECT_EQ(StudyState().EnteredLessonId, lessonId);
  form->Classroom().PaintBox_Book->repaint();
  EXPECT_EQ(form->Classroom().PaintBox_Book->Tag, 0);
  EXPECT_GT(InkPixels(form->Classroom().PaintBox_Book->grab().toImage()), 0) << "the lesson's text on the book pane";

  // Pen 1 (the teacher) and pen 2 (student 1) reach the others' boards.
  TBlackBoard_Class &tb = *teacher->frame.BlackBoard, &vb = *frame().BlackBoard, &sb = *sam->frame.BlackBoard;
  tb.SetOwnPen(1);
  vb.SetOwnPen(2);
  WhitePages({&tb, &vb, &sb});
  SendStrokes(teacher->client(), tb, 0);
  ASSERT_TRUE(InkArrives({&vb, &sb}, tb.InkLayer()));
  SendStrokes(vizuClient(), vb, 60);
  ASSERT_TRUE(InkArrives({&tb, &sb}, vb.InkLayer()));
  EXPECT_EQ(vb.InkLayer(), tb.InkLayer());

  EXPECT_EQ(log.Containing("Classroom "), std::vector<std::string>{});
  ExpectRoomOnTop();
  // The teacher's next sentence lights the meter of podium 1 on the window's tile.
  auto teacherSays = Blocks(sentence, [&](const int16_t* s, int n) { teacher->frame.MixLessonAudio(s, n, 0); });
  Shot("classroom-student.png", [&] {
    teacherSays();
    return frame().VoiceMeterWidth(1, frame().Image1->Picture().Width()) >= 8;
  });
}

// vizu comes late: the program's start asks the site who is logged in on this
// machine and the log-in panel waits for the learner without a word of a network
// fault; the learner logs in and enters after the teacher shared a lesson, put a page
// on the board and drew on it, and a student raised his hand. The window opens the
// lesson, its board shows the page with the stroke, the teacher stands on podium 1,
// and the users panel lists the class with the raised hand.
TEST_F(ClassroomEndToEnd, TheWindowComingLateFindsTheClassAsItStands) {
  MakeClass();
  form->show();
  form->Account().StartMachineLogin();
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(10);
    return !AccountState().LoginBusy && THttpThread::LiveThreads() == 0;
  }));
  EXPECT_TRUE(form->Panel_LogIn->isVisible());
  EXPECT_FALSE(form->Account().Label_LogIn_State->isVisible()) << form->Account().Label_LogIn_State->text().toStdString();
  EXPECT_TRUE(services().Boxes.empty());
  ASSERT_NO_FATAL_FAILURE(VizuLogsIn("lena"));

  one = Other(21, "tina", 2);
  TOtherUser* teacher = one.get();
  teacher->frame.VideoToolStep(1);
  ASSERT_TRUE(OnPodiumOne(21));
  teacher->frame.SendBookState(DefaultLesson());
  teacher->frame.OpenTeachplanItem(ServeBoardPage());
  TBlackBoard_Class& tb = *teacher->frame.BlackBoard;
  ASSERT_TRUE(BoardPageArrives({&tb}));
  // A page's first half second takes no strokes.
  services().Advance(600);
  tb.SetOwnPen(1);
  SendStrokes(teacher->client(), tb, 0);
  ASSERT_GT(InkPixels(tb.InkLayer()), 0);
  two = Other(23, "sam", 3);
  two->frame.VekImageButton_HandUpClick();
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(10);
    const auto from = roomServer.From(21);
    return teacher->client().GetHandUpCount() == 1 && std::count(from.begin(), from.end(), "binary") > 0;
  }));

  ASSERT_NO_FATAL_FAILURE(VizuEnters());
  // The room tells a newcomer how it stands as he logs in, before anything said after:
  // once the teacher's next line has reached the window, so has the room's state.
  ASSERT_TRUE(services().RunUntil([&] { return roomServer.Users() == 3; }));
  Say(teacher->frame, "Welcome, lena.");
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(10);
    return Holds(frame(), "Welcome, lena.");
  }));
  ASSERT_EQ(BookRequestState().ClassBook.BookID, lessonId) << "the room gave the late window no lesson";
  EXPECT_EQ(frame().WebVisible, 2) << "the late window was not told the board is shown";
  EXPECT_EQ(vizuClient().RoomSession->GetSlotUser(1), 21) << "the late window was not told who stands on podium 1";
  EXPECT_EQ(vizuClient().GetHandUpCount(), 1) << "the raised hand";
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(100);
    return StudyState().CurLessonIndex == lessonIndex;
  }));
  EXPECT_EQ(StudyState().EnteredLessonId, lessonId);
  TBlackBoard_Class& vb = *frame().BlackBoard;
  ASSERT_TRUE(BoardPageArrives({&vb}));
  ASSERT_TRUE(InkArrives({&vb}, tb.InkLayer()));
  EXPECT_TRUE(frame().Panel_Client_Book->isVisible());
  EXPECT_TRUE(frame().Panel_Book_Board->isVisible());
  // The users panel, opened by its count as the learner opens it.
  frame().ImageUsersClick();
  ASSERT_NE(frame().UserListPanel, nullptr);
  TFormUserList& panel = *frame().UserListPanel;
  EXPECT_TRUE(panel.isVisible());
  ASSERT_TRUE(services().RunUntil([&] { return panel.Entries.size() == 3; }));
  EXPECT_TRUE(panel.TabHandUp->isVisibleTo(panel.TabStrip));

  // The teacher turns to a lesson of a list this window does not hold: while the list
  // is sought the learner stays in the room.
  panel.hide();
  TBookState other = DefaultLesson();
  other.BookID = lessonId + 1000;
  other.ListFileID = 13;
  other.ListFileName = "MyBook/List13.mivo";
  teacher->frame.SendBookState(other);
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(10);
    return BookRequestState().ClassBook.ListFileID == 13;
  }));
  ExpectRoomOnTop();
}

// The program starts in a lesson of the default book, with no list of lessons; the
// learner enters the room and the teacher shares another lesson of the book, from a
// list the file service holds: the window leaves its lesson, fetches the list and
// opens the teacher's lesson, and the learner stays in the room all along.
TEST_F(ClassroomEndToEnd, ALearnerInALessonOfNoListFollowsTheTeachersLessonInTheRoom) {
  MakeClass(false);
  ASSERT_GT(LessonState().BokInfos->Count, lessonIndex);
  std::ifstream held(folder.Path("MyBook/List12.mivo"), std::ios::binary);
  web.Server().On("/Mivo_ForProduct/MivoListFile/List12.mivo",
                  standin::TextReply(std::string(std::istreambuf_iterator<char>(held), {})));
  BookListState().FileServiceRootUrl = web.BaseUrl();
  const TBookState shared = DefaultLesson();
  // No list of lessons was ever opened here, as on a first start.
  BookListState().OpenBookList = TOpenBookList{};
  BookListState().LastOpenedListPath.clear();
  BuildLessonList(0, "");
  ASSERT_EQ(BookListState().LessonRowCount, 0);
  StudyState().CurLessonIndex = lessonIndex + 1;
  form->EnterMode(0);
  ASSERT_TRUE(LessonIsOpen());
  ASSERT_NO_FATAL_FAILURE(VizuLogsIn("lena"));
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(10);
    return !form->Panel_LogIn->isVisible();
  }));
  ASSERT_NO_FATAL_FAILURE(VizuEnters());
  one = Other(21, "tina", 2);
  TOtherUser* teacher = one.get();
  teacher->frame.VideoToolStep(1);
  ASSERT_TRUE(OnPodiumOne(21));

  teacher->frame.SendBookState(shared);
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(100);
    return StudyState().CurLessonIndex == lessonIndex || form->Chrome().NavigationState != 4;
  }));
  EXPECT_EQ(StudyState().CurLessonIndex, lessonIndex);
  ExpectRoomOnTop();
}

// vizu is the teacher: it takes podium 1 with its tile's button, its microphone goes
// through the window's hub into the room and both students hear it, the lesson it
// opens reaches both students' frames, and its pen reaches their boards.
TEST_F(ClassroomEndToEnd, TheWindowAsTeacherLeadsTheClass) {
  const std::vector<int16_t> sentence = spoken::Sentence("Listen to the first sentence, then read it after me.", folder.Root());
  ASSERT_FALSE(sentence.empty()) << "espeak-ng and sox make the test speech (scripts/install-deps)";
  MakeClass();
  audio::VirtualAudio().SetInputSource(audio::MakeSampleSource(sentence, spoken::kRate));
  ASSERT_NO_FATAL_FAILURE(Class("tina", 22, "lena"));
  TOtherUser *lena = one.get(), *sam = two.get();
  frame().VideoToolStep(1);
  ASSERT_TRUE(OnPodiumOne(21));

  // The microphone as the voice engine's recorder captures it, block by block.
  BindVoiceHub();
  const auto heard = Speak(
      sentence, [](const int16_t*, int) { audio::VirtualAudio().LastInput()->Step(1); }, vizuClient(),
      {{&lena->client(), &lena->voice}, {&sam->client(), &sam->voice}});
  UnbindVoiceHub();
  ExpectHeard("vizu's", sentence, heard);

  Say(frame(), "Good morning, class.");
  ASSERT_TRUE(services().RunUntil([&] { return Holds(lena->frame, "Good morning, class.") && Holds(sam->frame, "Good morning, class."); }));
  Say(lena->frame, "Good morning, teacher.");
  ASSERT_TRUE(services().RunUntil([&] { return Holds(frame(), "Good morning, teacher."); }));

  // The learner opens a lesson in the window as anywhere else: the class follows.
  StudyState().CurLessonIndex = lessonIndex;
  form->EnterMode(0);
  ASSERT_TRUE(LessonIsOpen());
  ASSERT_TRUE(services().RunUntil([&] {
    for (TOtherUser* u : {lena, sam})
      if (u->books.empty() || u->books.back().BookID != lessonId) return false;
    return true;
  }));
  EXPECT_EQ(lena->books.back(), sam->books.back());
  EXPECT_EQ(lena->books.back().ListFileID, BookListState().OpenBookList.Header.ListId);

  // The teacher's tools stand on the bar over the lesson, in the program's pictures.
  for (QWidget* tool : {static_cast<QWidget*>(frame().VekImageButton_Plans), static_cast<QWidget*>(frame().VekImageButton_ShareScreen),
                        static_cast<QWidget*>(frame().VekButton_Book_Tool_3)}) {
    ASSERT_TRUE(tool->isVisible()) << tool->objectName().toStdString();
    EXPECT_FALSE(Plain(tool->grab().toImage())) << tool->objectName().toStdString() << " shows nothing";
  }

  // The teacher opens a teaching plan's page on the board: the class's view goes there.
  frame().OpenTeachplanItem(ServeBoardPage());
  TBlackBoard_Class &vb = *frame().BlackBoard, &lb = *lena->frame.BlackBoard, &sb = *sam->frame.BlackBoard;
  ASSERT_TRUE(BoardPageArrives({&vb, &lb, &sb}));
  for (TFrame_Chat_Client* f : {&frame(), &lena->frame, &sam->frame}) EXPECT_EQ(f->WebVisible, 2);
  EXPECT_TRUE(frame().Panel_Book_Board->isVisible());
  vb.SetOwnPen(1);
  lb.SetOwnPen(2);
  SendStrokes(vizuClient(), vb, 120);
  ASSERT_TRUE(InkArrives({&lb, &sb}, vb.InkLayer()));
  SendStrokes(lena->client(), lb, 160);
  ASSERT_TRUE(InkArrives({&vb, &sb}, lb.InkLayer()));

  EXPECT_EQ(log.Containing("Classroom "), std::vector<std::string>{});
  ExpectRoomOnTop();
  // The teacher goes on speaking: the window's own meter lights on its tile.
  auto vizuSays = Blocks(sentence, [&](const int16_t* s, int n) { frame().MixLessonAudio(s, n, 0); });
  Shot("classroom-teacher.png", [&] {
    vizuSays();
    return frame().VoiceMeterWidth(0, frame().Image1->Picture().Width()) >= 8;
  });
}

// The room's recording of the class, saved in the local course folder and opened by
// its "?Record=" link, plays in the window's frame alone: the chat, the teacher's
// page and the strokes come back, and no lesson is handed to the window for it.
TEST_F(ClassroomEndToEnd, TheRecordedClassPlaysBackThroughItsRecordLink) {
  MakeClass();
  standin::TRecordPages pages{web.Server()};
  const std::string course = folder.Path("Course/");
  rtl::ForceDirectories(course);
  const std::string recording = folder.Path("room30.rec");
  ASSERT_TRUE(roomServer.RecordTo(recording));
  ASSERT_NO_FATAL_FAILURE(Class("lena", 21, "tina"));
  TOtherUser* teacher = one.get();
  teacher->frame.VideoToolStep(1);
  ASSERT_TRUE(OnPodiumOne(21));
  TBlackBoard_Class &tb = *teacher->frame.BlackBoard, &vb = *frame().BlackBoard;
  tb.SetOwnPen(1);
  WhitePages({&tb, &vb});

  // The class: the teacher's page, a line, a stroke, a few seconds apart.
  const rtl::TDateTime start = rtl::Now();
  teacher->frame.SentLinkUrl = "http://pages.example/unit1.htm#p2";
  TBookState lesson;
  lesson.BookID = lessonId;
  lesson.BookFileName = "Default.mivo";
  lesson.ListFileID = BookListState().OpenBookList.Header.ListId;
  teacher->frame.SendBookState(lesson);
  Say(teacher->frame, "hello class");
  ASSERT_TRUE(services().RunUntil([&] { return Holds(frame(), "hello class") && frame().LinkUrl == teacher->frame.SentLinkUrl; }));
  services().Advance(2000);
  SendStrokes(teacher->client(), tb, 0);
  ASSERT_TRUE(InkArrives({&vb}, tb.InkLayer()));
  const QImage ink = tb.InkLayer();
  services().Advance(2000);
  const rtl::TDateTime end = rtl::Now();
  services().Advance(1000);
  roomServer.StopRecording();
  pages.Add(77, recording, start, end);

  // Saved for the local course, as the course's record page saves it.
  TRecordCut cut;
  cut.SavePage = [](const std::string&, const std::string& file) {
    std::ofstream(file) << "archive";
    return true;
  };
  std::string link;
  GetRecordLink(course, "mivo://?Play=1&RecordID=77", "mivo://?Play=1&RecordID=77", link, web.BaseUrl() + "/", cut);
  ASSERT_EQ(link.rfind("mivo://?Record=", 0), 0u) << link;
  const std::string name = link.substr(std::string("mivo://?Record=").size());

  // The window forgets the live class's traces, then plays the recording.
  frame().ClearTranscripts();
  frame().LinkUrl.clear();
  WhitePages({&vb});
  ASSERT_NE(vb.InkLayer(), ink);
  int lessonsHanded = 0;
  frame().OnConBook = [&, inner = frame().OnConBook](const TBookState& s) {
    if (s.BookID != 0) ++lessonsHanded;
    inner(s);
  };
  ClassroomFrame().SetLocalCourseFolder(course);
  form->Links().DispatchLinkAction(link);
  ASSERT_TRUE(frame().ReplayingRecord);
  // The replay leaves the room, clearing the transcripts, as soon as its last record
  // has played, while the board may still be drawing the strokes at the pen's pace.
  bool heard = false;
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(100);
    vb.ApplyQueues();
    heard = heard || Holds(frame(), "hello class");
    return heard && vb.InkLayer() == ink;
  }));
  EXPECT_EQ(frame().LinkUrl, WorkDirLink(FlattenUrl("http://pages.example/unit1.htm") + ".mht") + "#p2");
  EXPECT_EQ(lessonsHanded, 0);
  EXPECT_EQ(log.Containing("Classroom "), std::vector<std::string>{});
}

// The title bar's log-in icon is nobody's picture until the learner has logged in,
// then the avatar the classroom knows the learner by.
TEST_F(ClassroomEndToEnd, TheLogInIconShowsTheLearnersClassroomAvatarOnceLoggedIn) {
  AddAccount(22, "lena", 1, AvatarCode("ml03"));
  form->show();
  auto painted = [&] { return form->Account().PaintBoxLogInIcon->grab().toImage().convertToFormat(QImage::Format_RGB32); };
  auto drawn = [&](const std::function<void(QPainter&)>& draw) {
    QImage image(form->Account().PaintBoxLogInIcon->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    draw(p);
    p.end();
    return image;
  };
  auto near = [](const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return false;
    for (int y = 0; y < a.height(); ++y)
      for (int x = 0; x < a.width(); ++x) {
        const QColor u(a.pixel(x, y)), v(b.pixel(x, y));
        if (std::abs(u.red() - v.red()) > 8 || std::abs(u.green() - v.green()) > 8 || std::abs(u.blue() - v.blue()) > 8)
          return false;
      }
    return true;
  };
  // The classroom's avatars.
  TAvatarImages avatars;
  avatars.LoadAvatars(rtl::ExecutableFolder() + "lib/UserIcons/");
  const rtl::TInstallScope<TAvatarImages> avatarScope{avatars};
  ASSERT_FALSE(form->Account().VekButtonLogin->PictureOff().Empty());
  const QImage nobody = drawn([&](QPainter& p) { p.drawImage(0, 0, form->Account().VekButtonLogin->PictureOff().Image()); });
  EXPECT_TRUE(near(painted(), nobody));
  EXPECT_EQ(form->Account().PaintBoxLogInIcon->Tag, 1);

  ASSERT_NO_FATAL_FAILURE(VizuLogsIn("lena"));
  const QImage avatar = drawn([&](QPainter& p) { EXPECT_TRUE(frame().DrawOwnUserIcon(p, 1, -3)); });
  EXPECT_FALSE(near(avatar, nobody));
  EXPECT_TRUE(near(painted(), avatar));
  EXPECT_EQ(form->Account().PaintBoxLogInIcon->Tag, 0);
}

// A private line for the learner blinks the window's log-in icon, its hint naming
// the sender; a click on the blinking icon opens that conversation, and the blink
// stops once it is read.
TEST_F(ClassroomEndToEnd, APrivateLineBlinksTheLogInIconUntilItsConversationIsOpened) {
  MakeClass();
  ASSERT_NO_FATAL_FAILURE(Class("lena", 21, "tina"));
  EXPECT_EQ(form->Classroom().ChatBlinkState(), 0);
  TFrameChatContent& pane = *two->frame.ChatUsers->GetUserChatPane(*two->client().FindUser(22));
  pane.ComposeEdit()->insertPlainText("see you after class");
  pane.VekImageButton_SendClick();
  TFormChatUsers& chats = *frame().ChatUsers;
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(100);
    return chats.FlashChatUser.UserId == 23;
  }));
  // Each tick of the window's timer turns the icon on and off.
  std::vector<int> phases;
  for (int k = 0; k < 3; ++k) {
    services().Advance(500);
    phases.push_back(form->Classroom().ChatBlinkState());
  }
  EXPECT_TRUE(phases == (std::vector<int>{1, -1, 1}) || phases == (std::vector<int>{-1, 1, -1})) << phases[0];
  EXPECT_EQ(form->Account().PaintBoxLogInIcon->toolTip().toStdString(), rtl::GbkToUtf8(chats.FlashChatUserNames));
  EXPECT_FALSE(chats.FlashChatUserNames.empty());
  EXPECT_EQ(form->Classroom().ReconnectFrame, 0) << "a healthy class counted as reconnecting";

  form->Account().PaintBoxLogInIconClick();
  EXPECT_TRUE(chats.isVisible());
  EXPECT_FALSE(form->Account().PanelUserPop->isVisible());
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(500);
    return form->Classroom().ChatBlinkState() == 0;
  }));
  EXPECT_TRUE(form->Account().PaintBoxLogInIcon->toolTip().isEmpty());
}

// A learner who logs out in the room with the title bar's "[退出]" finds the log-in
// panel in front of the room and logs in again by typing.
TEST_F(ClassroomEndToEnd, ALearnerWhoLogsOutInTheRoomLogsInAgainByTyping) {
  // A screen that holds the whole window, its title bar's right end too.
  lessontest::TWideScreen wide;
  rtl::TInstallScope<IScreenInfo> screenScope{wide};
  MakeClass(false);
  ASSERT_NO_FATAL_FAILURE(VizuLogsIn("lena"));
  ASSERT_NO_FATAL_FAILURE(VizuEnters());
  // The log-in panel steps aside a moment after the log-in; the room fills the window.
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(10);
    return !form->Panel_LogIn->isVisible();
  }));
  ASSERT_NO_FATAL_FAILURE(ExpectRoomOnTop());
  ASSERT_TRUE(standin::ClickReaches(form->Account().Label_LogOut));
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(10);
    return form->Panel_LogIn->isVisible() && form->Panel_LogIn->isEnabled();
  }));
  EXPECT_EQ(vizuClient().LoginState, 0);
  // The learner clicks each field, replaces what it holds and clicks the button.
  for (const auto& [field, text] : {std::pair{form->Account().Edit_LogIn_UserName, QStringLiteral("lena")},
                                    std::pair{form->Account().Edit_LogIn_UserPass, QStringLiteral("lena-pw")}}) {
    QWidget* got = standin::ClickShown(field);
    ASSERT_EQ(got, field) << "the click at " << field->objectName().toStdString() << " reached "
                          << (got ? got->objectName().toStdString() : "nothing");
    standin::PressKey(form.get(), Qt::Key_A, Qt::ControlModifier);
    standin::TypeKeys(form.get(), text);
    EXPECT_EQ(field->text(), text);
  }
  ASSERT_TRUE(standin::ClickReaches(form->Account().Vek_logIn));
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(10);
    return frame().Client && vizuClient().LoginState == 2 && !vizuClient().RoomListBusy;
  }));
  EXPECT_EQ(vizuClient().OwnUser.UserId, 22);
}

// The title bar's menu, opened while the room is being entered, stays over the room
// page that comes up: what lies at its middle is the menu, which a click reaches.
TEST_F(ClassroomEndToEnd, TheTitleBarMenuStaysOverTheRoomPageThatComesUp) {
  MakeClass(false);
  ASSERT_NO_FATAL_FAILURE(VizuLogsIn("lena"));
  TAccountPanel& account = form->Account();
  account.PaintBoxLogInIconClick();
  ASSERT_TRUE(account.PanelUserPop->isVisible());
  ASSERT_NO_FATAL_FAILURE(VizuEnters());
  ASSERT_TRUE(form->Chrome().PnlTool->isVisible());
  ASSERT_TRUE(account.PanelUserPop->isVisible());
  QWidget* top = form->Work_Panel->childAt(account.PanelUserPop->geometry().center());
  EXPECT_TRUE(top && (top == account.PanelUserPop || account.PanelUserPop->isAncestorOf(top)))
      << (top ? top->objectName().toStdString() : "nothing");
}

// The room's server goes and comes back: the window leaves its room page with the room,
// and once its frame is back in the room by itself, the window shows the room again.
TEST_F(ClassroomEndToEnd, TheWindowShowsTheRoomAgainOnceItsServerIsBack) {
  MakeClass(false);
  ASSERT_NO_FATAL_FAILURE(VizuLogsIn("lena"));
  ASSERT_NO_FATAL_FAILURE(VizuEnters());
  roomServer.GoAway();
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(100);
    return !vizuClient().RoomSession && !frame().ReEnterUrl.empty();
  }));
  EXPECT_FALSE(form->Classroom().RoomPanelAvailable);
  roomServer.ComeBack();
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(100);
    return vizuClient().RoomSession && frame().ReEnterUrl.empty();
  }));
  EXPECT_EQ(form->Chrome().NavigationState, 4);
  EXPECT_TRUE(form->Classroom().RoomPanelAvailable);
}

// The class's service goes while the learner is in the room: the log-in panel comes up
// in front of the room with the word of what happened, and it is the panel of nobody
// logged in, so that once the service is back one click of its button logs in again
// (with the account still in force, that click would log it out and do no more).
TEST_F(ClassroomEndToEnd, ALearnerWhoseClassServiceWentLogsInAgainWithOneClick) {
  lessontest::TWideScreen wide;
  rtl::TInstallScope<IScreenInfo> screenScope{wide};
  MakeClass(false);
  ASSERT_NO_FATAL_FAILURE(VizuLogsIn("lena"));
  ASSERT_NO_FATAL_FAILURE(VizuEnters());
  const std::string lost = rtl::Gbk("与课堂服务器的连接已断开，请稍后重新登录。");
  const auto told = [&] {
    return std::count_if(services().Boxes.begin(), services().Boxes.end(), [&](const auto& b) { return b.Text == lost; });
  };
  servers.Login.GoAway();
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(100);
    return form->Panel_LogIn->isVisible() && form->Panel_LogIn->isEnabled() && told() == 1;
  }));
  ASSERT_FALSE(form->Account().AccountActive()) << "the log-in panel's button would log the account out";
  servers.Login.ComeBack();
  ASSERT_TRUE(standin::ClickReaches(form->Account().Vek_logIn));
  ASSERT_TRUE(services().RunUntil([&] {
    services().Advance(10);
    return frame().Client && vizuClient().LoginState == 2 && !vizuClient().RoomListBusy;
  }));
  EXPECT_EQ(vizuClient().OwnUser.UserId, 22);
  EXPECT_EQ(told(), 1);
}
