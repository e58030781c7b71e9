// The room's servers as two classroom frames meet them: a learner who comes late
// finds the class as it stands; links that break, or a room server that goes away and
// comes back, leave every frame logged in, in the room or free to enter it again; in
// a streamed class the room's chat goes through the command page and the stream.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <atomic>

#include "FrameClass.h"
#include "classframe/ChatFrame.h"
#include "classui/BlackBoard.h"
#include "classui/FormUserList.h"
#include "foundation/HttpThreads.h"
#include "rtl/Gbk.h"
#include "testing/StandInServer.h"
#include "transporttesting/StreamStandIn.h"

namespace {

using namespace vizu;
using classtest::TFrameUser;

class ChatFrameRoomServer : public classtest::TFrameClass<TFrameUser> {
 protected:
  // A teaching plan of one page on the file host, the page a picture for the board.
  // The plan's address.
  std::string ServeBoardPage() {
    QImage page(800, 600, QImage::Format_RGB32);
    page.fill(QColor(250, 250, 240));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(page.save(&buffer, "JPEG"));
    standin::TStandInServer& web = room.Web.Server();
    web.On("/Board/page1.jpg", standin::TextReply(jpeg.toStdString()));
    web.On("/Board/plan1.txt", standin::TextReply("1\r\n" + web.Url("/Board/page1.jpg") + "\r\n"));
    return web.Url("/Board/plan1.txt");
  }
  // What the frames' timers do (the board draws what is due) while the servers answer.
  bool Until(const std::function<bool()>& Pred) {
    return services.RunUntil([&] {
      services.Advance(20);
      return Pred();
    });
  }
  static bool Holds(TFrameUser& U, const char* Text) { return U.all().toPlainText().contains(Text); }
  bool LoggedInOutsideTheRoom(TFrameUser& U) {
    return U.session() == nullptr && U.client().LoginState == 2 && U.client().OwnUser.GroupId == 0 &&
           !U.client().RoomListBusy;
  }
};

}  // namespace

// The teacher shares a lesson, puts a page on the board and draws on it, and a
// student raises her hand; a learner who enters only then sees the lesson, the page
// with the stroke, the teacher on podium 1, and the users panel with the raised hand.
TEST_F(ChatFrameRoomServer, ALateLearnerFindsTheClassAsItStands) {
  for (TFrameUser* u : {&ann, &bob}) ASSERT_NO_FATAL_FAILURE(LogIn(*u));
  ASSERT_NO_FATAL_FAILURE(Enter(ann));
  ann.frame.VideoToolStep(1);
  ASSERT_TRUE(services.RunUntil([&] { return ann.session()->GetSlotUser(1) == ann.user.Id; }));
  AnnOpensALesson();
  ann.frame.OpenTeachplanItem(ServeBoardPage());
  TBlackBoard_Class& board = *ann.frame.BlackBoard;
  ASSERT_TRUE(Until([&] { return board.HasPage(); }));
  const vcl::TRect page = board.PageRect();
  const int y = (page.Top + page.Bottom) / 2;
  ann.frame.PaintBox_Book_BoardMouseDown(page.Left + 100, y);
  for (int x = page.Left + 110; x <= page.Left + 300; x += 10) ann.frame.PaintBox_Book_BoardMouseMove(x, y);
  ann.frame.PaintBox_Book_BoardMouseUp(page.Left + 300, y);
  classtest::TClassUser& eve = room.Eve;
  eve.Client->LogIn();
  ASSERT_TRUE(services.RunUntil([&] { return eve.Client->LoginState == 2 && !eve.Client->RoomListBusy; }));
  eve.Client->EnterRoomUrl(room.Web.RoomUrl(classtest::TStandInClass::kRoom));
  ASSERT_TRUE(services.RunUntil([&] { return room.Room.Users() == 2; }));
  eve.Client->SendRoomValue("HandUp", "UID", std::to_string(eve.Id));
  // Everything has reached the room before the learner comes.
  ASSERT_TRUE(Until([&] {
    const auto from = room.Room.From(ann.user.Id);
    return ann.session()->CopyHandUpList().size() == 1 && std::count(from.begin(), from.end(), "binary") > 0;
  }));
  const QImage stroke = board.InkLayer();

  ASSERT_NO_FATAL_FAILURE(Enter(bob));
  // The room tells a newcomer how it stands as he logs in, before anything said after:
  // once the teacher's next line has reached him, so has the room's state.
  ASSERT_TRUE(services.RunUntil([&] { return room.Room.Users() == 3; }));
  ann.Say("welcome, bob");
  ASSERT_TRUE(Until([&] { return Holds(bob, "welcome, bob"); }));
  ASSERT_TRUE(!bob.books.empty() && bob.books.back().BookID == 41) << "the room gave the late learner no lesson";
  ASSERT_EQ(bob.frame.WebVisible, 2) << "the late learner was not told the board is shown";
  EXPECT_EQ(bob.session()->GetSlotUser(1), ann.user.Id) << "the late learner was not told who stands on podium 1";
  EXPECT_EQ(bob.session()->CopyHandUpList(), std::vector<int32_t>{eve.Id}) << "the raised hand";
  // The teacher draws a second stroke below the first: the pen's records come in
  // order, so once the second is on the learner's board, all the room held before it
  // is there too, or never will be.
  TBlackBoard_Class& seen = *bob.frame.BlackBoard;
  ASSERT_TRUE(Until([&] { return seen.HasPage(); }));
  ann.frame.PaintBox_Book_BoardMouseDown(page.Left + 100, y + 40);
  for (int x = page.Left + 110; x <= page.Left + 200; x += 10) ann.frame.PaintBox_Book_BoardMouseMove(x, y + 40);
  ann.frame.PaintBox_Book_BoardMouseUp(page.Left + 200, y + 40);
  // The stroke's end where the teacher's board keeps it (in the page's pixels once the
  // page has a place on the board): there her own board has drawn all of it.
  const int scale = board.Page().width(), across = page.Width();
  const QPoint end = across > 0 ? QPoint(200 * scale / across, scale * (y + 40 - page.Top) / across)
                                : QPoint(page.Left + 200, y + 40);
  ASSERT_TRUE(Until([&] { return board.InkLayer().pixel(end) != stroke.pixel(end); }));
  const QImage both = board.InkLayer();
  std::vector<QPoint> second;
  for (int py = 0; py < both.height(); ++py)
    for (int px = 0; px < both.width(); ++px)
      if (both.pixel(px, py) != stroke.pixel(px, py)) second.emplace_back(px, py);
  ASSERT_TRUE(Until([&] {
    if (seen.InkLayer().size() != both.size()) return false;
    for (const QPoint& p : second)
      if (seen.InkLayer().pixel(p) != both.pixel(p)) return false;
    return true;
  }));
  EXPECT_TRUE(seen.InkLayer() == both) << "the late learner's board lacks the strokes drawn before he came";
  EXPECT_FALSE(bob.frame.Panel_Client_Book->isHidden());
  EXPECT_FALSE(bob.frame.Panel_Book_Board->isHidden());

  // The users panel, opened by its count as the learner opens it.
  bob.frame.resize(1000, 700);
  bob.frame.show();
  bob.frame.ImageUsersClick();
  ASSERT_NE(bob.frame.UserListPanel, nullptr);
  TFormUserList& panel = *bob.frame.UserListPanel;
  EXPECT_TRUE(panel.isVisible());
  ASSERT_TRUE(Until([&] { return panel.Entries.size() == 3; }));
  EXPECT_TRUE(panel.TabHandUp->isVisibleTo(panel.TabStrip));
}

// The room server breaks every link: each frame's connection logs in again, the
// sessions stay, and the chat goes on both ways.
TEST_F(ChatFrameRoomServer, ABrokenLinkIsMadeAgainAndTheClassGoesOn) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  IRoomSession *annSession = ann.session(), *bobSession = bob.session();
  const size_t before = room.Room.LogIns();
  room.Room.BreakLinks();
  ASSERT_TRUE(services.RunUntil([&] { return room.Room.LogIns() >= before + 2 && room.Room.Users() == 2; }));
  EXPECT_EQ(ann.session(), annSession);
  EXPECT_EQ(bob.session(), bobSession);
  bob.Say("still here");
  ASSERT_TRUE(services.RunUntil([&] { return Holds(ann, "still here") && Holds(bob, "still here"); }));
}

// The class's service goes in the middle of the class: each user is told once, in
// words, what happened; the users panel, a window of its own, goes with the class
// rather than float over the log-in form. A log-out the user asked for tells nothing.
TEST_F(ChatFrameRoomServer, TheServiceLostIsToldOnceAndTheClassWindowsGoWithTheClass) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  bob.frame.resize(1000, 700);
  bob.frame.show();
  bob.frame.ImageUsersClick();
  ASSERT_NE(bob.frame.UserListPanel, nullptr);
  ASSERT_TRUE(bob.frame.UserListPanel->Wanted);
  const std::string lost = rtl::Gbk("与课堂服务器的连接已断开，请稍后重新登录。");

  room.Servers.Login.GoAway();
  const auto out = [](TFrameUser& u) { return std::count(u.events.begin(), u.events.end(), 9) > 0; };
  ASSERT_TRUE(services.RunUntil([&] { return out(ann) && out(bob) && Shown(lost) >= 2; }));
  for (int i = 0; i < 20; ++i) services.Advance(1000);
  EXPECT_EQ(Shown(lost), 2);
  EXPECT_FALSE(bob.frame.UserListPanel->isVisible());
  EXPECT_FALSE(bob.frame.UserListPanel->Wanted);
  EXPECT_EQ(bob.frame.Hint.rfind(rtl::Gbk("连接已断开"), 0), 0u);

  // Logged in again, then out by the user's own hand: no word of a lost service.
  room.Servers.Login.ComeBack();
  ASSERT_NO_FATAL_FAILURE(LogIn(bob));
  bob.frame.LogOut();
  ASSERT_TRUE(services.RunUntil([&] { return std::count(bob.events.begin(), bob.events.end(), 9) == 2; }));
  services.Drain();
  EXPECT_EQ(Shown(lost), 2);
}

// The room server goes away in the middle of the class: once its connection gives
// up, each frame leaves the room, stays logged in and tells its user once what
// happened; when the server is back, both go back into the room by themselves and chat.
TEST_F(ChatFrameRoomServer, TheRoomServerGoingAwayIsToldAndEveryoneGoesBackInOnceItIsBack) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  const std::string lost = rtl::Gbk("与教室服务器的连接已断开。教室服务器恢复后将自动重新进入教室。");
  room.Room.GoAway();
  ASSERT_TRUE(services.RunUntil([&] { return LoggedInOutsideTheRoom(ann) && LoggedInOutsideTheRoom(bob); }));
  ASSERT_TRUE(services.RunUntil([&] { return Shown(lost) == 2; }));
  // Entries tried while the server is away fail without another word.
  for (int i = 0; i < 3 * ann.frame.ReEnterMs / 1000; ++i) services.Advance(1000);
  room.Room.ComeBack();
  ASSERT_TRUE(Until([&] { return room.Room.Users() == 2 && ann.session() && bob.session(); }));
  EXPECT_EQ(Shown(lost), 2);
  ann.Say("welcome back");
  ASSERT_TRUE(services.RunUntil([&] { return Holds(bob, "welcome back") && Holds(ann, "welcome back"); }));
  // In again: nothing more is tried.
  EXPECT_TRUE(Until([&] { return ann.frame.ReEnterUrl.empty() && bob.frame.ReEnterUrl.empty(); }));
}

// The teacher sends the learner out: the learner is told so, not that a server went,
// and stays out; the teacher's class goes on.
TEST_F(ChatFrameRoomServer, ALearnerSentOutIsToldSoAndStaysOut) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  const std::string sentOut = rtl::Gbk("你已被老师请出教室。");
  ann.client().SendRoomCommand("Admin_UserLeave", bob.user.Id, 1);
  ASSERT_TRUE(services.RunUntil([&] { return LoggedInOutsideTheRoom(bob) && Shown(sentOut) == 1; }));
  for (int i = 0; i < 3 * bob.frame.ReEnterMs / 1000; ++i) services.Advance(1000);
  EXPECT_EQ(bob.session(), nullptr);
  EXPECT_TRUE(bob.frame.ReEnterUrl.empty());
  EXPECT_EQ(Shown(rtl::Gbk("与教室服务器的连接已断开。教室服务器恢复后将自动重新进入教室。")), 0);
  EXPECT_EQ(Shown(sentOut), 1);
  EXPECT_NE(ann.session(), nullptr);
}

namespace {

// The class streamed: slot 1's and slot 2's streams from the streaming server, each
// user's commands to his own command page, whose chat lines the server puts into the
// streams.
class ChatFrameStreamedRoom : public ChatFrameRoomServer {
 protected:
  ChatFrameStreamedRoom() {
    standin::TRoom r;
    r.Id = classtest::TStandInClass::kRoom;
    r.Kind = 1;
    r.Name = "Class 30";
    r.GroupHost = room.Web.Server().Url("/stream/cmd.asp?GID=30&UID={UserID}");
    r.GroupFLV1 = streams.StreamUrl(1);
    r.GroupFLV2 = streams.StreamUrl(2);
    r.Members = {ann.user.Id, bob.user.Id};
    room.Web.AddRoom(r);
    room.Web.Server().Handle("/stream/cmd.asp", [this](const standin::TRequest& q) {
      if (standin::QueryValue(q.Query, "MAC") == "TextMessage" && q.Body.rfind("Text=", 0) == 0) {
        ++lines;
        streams.SendRoomMessage(standin::MakeMessage({{"MAC", "TextMessage"},
                                                      {"UID", standin::QueryValue(q.Query, "UID")},
                                                      {"GID", standin::QueryValue(q.Query, "GID")},
                                                      {"Size", standin::QueryValue(q.Query, "Size")},
                                                      {"Text", q.Body.substr(5)}}));
      }
      return standin::TextReply("OK");
    });
  }
  standin::TStreamStandIn streams;
  // Chat lines the command pages took.
  std::atomic<int> lines{0};
};

}  // namespace

// A learner's line in a streamed class, typed and sent with Enter, reaches the
// teacher under the learner's name and comes back to the learner once.
TEST_F(ChatFrameStreamedRoom, ALearnersLineGoesThroughTheCommandPageToTheRoom) {
  for (TFrameUser* u : {&ann, &bob}) ASSERT_NO_FATAL_FAILURE(LogIn(*u));
  for (TFrameUser* u : {&ann, &bob}) ASSERT_NO_FATAL_FAILURE(Enter(*u));
  ASSERT_TRUE(services.RunUntil([&] { return streams.Viewers("/live1.flv") == 2; }));
  bob.Say("a streamed hello");
  // The line's post ends, taken or not; the server puts a line it took into the streams.
  ASSERT_TRUE(services.RunUntil([&] { return THttpThread::LiveThreads() == 0; }));
  ASSERT_EQ(lines, 1) << "the line never reached the learner's command page";
  ASSERT_TRUE(services.RunUntil([&] { return Holds(ann, "a streamed hello") && Holds(bob, "a streamed hello"); }));
  EXPECT_EQ(bob.all().toPlainText().count("a streamed hello"), 1);
  const TUserRecord& bobAtAnn = *ann.client().FindUser(bob.user.Id);
  EXPECT_TRUE(ann.all().toPlainText().contains(QString::fromStdString(
      rtl::GbkToUtf8(bobAtAnn.NickName + "(" + bobAtAnn.UserName + ")" + rtl::Gbk(" 说：")))));
}

// A room server that stays away: each frame tries its room as often as it may, then
// stops and says so once; nothing more is tried.
TEST_F(ChatFrameRoomServer, ARoomServerThatStaysAwayIsGivenUpAndSaidSoOnce) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  for (TFrameUser* u : {&ann, &bob}) u->frame.ReEnterMostTries = 2;
  const std::string gaveUp = rtl::Gbk("教室服务器一直没有恢复，已停止重新进入教室。请稍后从教室页面再次进入。");
  auto entries = [&] {
    const std::vector<standin::TRequest> all = room.Web.Requests();
    return std::count_if(all.begin(), all.end(), [](const standin::TRequest& r) {
      return r.Path == standin::TRoomWebStandIn::kRoomPath && r.Query.find("GroupID=30") != std::string::npos;
    });
  };
  const auto before = entries();
  room.Room.GoAway();
  ASSERT_TRUE(Until([&] { return Shown(gaveUp) == 2; }));
  for (TFrameUser* u : {&ann, &bob}) {
    EXPECT_TRUE(u->frame.ReEnterUrl.empty());
    EXPECT_TRUE(LoggedInOutsideTheRoom(*u));
  }
  // Each frame's two tries, and no more however long the server stays away.
  EXPECT_EQ(entries(), before + 4);
  for (int i = 0; i < 5 * ann.frame.ReEnterMs / 1000; ++i) services.Advance(1000);
  services.Drain();
  EXPECT_EQ(entries(), before + 4);
  EXPECT_EQ(Shown(gaveUp), 2);
}
