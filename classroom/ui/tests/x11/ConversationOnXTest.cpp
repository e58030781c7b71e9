// Two users, each with a client core on the stand-in servers, a conversation window
// and a history, wired as the classroom wires them: typed lines go out as RTF, come
// in as RTF, and are kept on both sides; a friend request is answered in the
// transcript. The windows are real ones, on an X server of the test's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QtTest/QTest>
#include <fstream>
#include <memory>
#include <sstream>

#include "classcore/ClientClass.h"
#include "StandInLogIn.h"
#include "classlogic/ChatHistory.h"
#include "classui/ChatUsers.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "testing/XServer.h"
#include "transporttesting/LoginStandIn.h"
#include "transporttesting/ManualWaits.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

using namespace vizu;
using rtl::Gbk;

namespace {

[[maybe_unused]] ::testing::Environment* const kServer =
    standin::UseXServer([] { vcl::Application().Initialize(); }, [] { vcl::Application().Finalize(); });

// The callbacks set in Make capture a reference to this struct, so it has to stay at one address
// while its client and window live.
struct TPerson {
  int32_t Id = 0;
  std::string Name;
  std::unique_ptr<TClientClass> Client;
  std::unique_ptr<TFormChatUsers> Window;
  std::unique_ptr<TChatHistory> History;
  std::vector<std::string> Events;

  // Gives the other end of a message, whichever way it went. For ann (21) writing to bob (22), her
  // own client sees From 21 and picks To, bob; his sees a From that is not 22 and picks ann.
  TUserRecord Peer(const TUserRecord& To, const TUserRecord& From) const { return From.UserId == Id ? To : From; }
};

// A file that can't be opened yields an empty string, so the searches on it fail as ordinary
// expectations. Binary mode keeps the bytes as stored.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class Conversation : public ::testing::Test {
 protected:
  Conversation() {
    // Without an X server Make is skipped and both Client pointers stay null; the first assertion
    // in LogInBoth stops the test before they are used.
    if (!standin::XServer::Failure.empty()) return;
    web.On("/ls_server_info/", standin::TextReply("<LSserverIP>127.0.0.1\r\n<LSserverPort>" +
                                                  std::to_string(servers.Login.Port()) + "\r\n"));
    web.On("/teachers", standin::TextReply("<TeacherCount>0\r\n"));
    web.On("/friends", standin::TextReply("<FriendCount>0\r\n"));
    servers.Login.SetDefaultUrls(web.Url("/teachers"), web.Url("/friends"), web.Url("/main"), web.Url("/my"));
    Make(ann, 21, "ann");
    Make(bob, 22, "bob");
  }
  ~Conversation() override {
    for (TPerson* p : {&ann, &bob}) {
      // The window's callbacks use Client, so it goes while the client still exists. All three are
      // gone before the services run again below.
      p->Window.reset();
      p->History.reset();
      p->Client.reset();
    }
    // The connections wind down only as the services run, so this waits for the count to reach
    // zero while the servers and services, destroyed after this body, still exist.
    StopAllTCPClients();
    EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }

  void Make(TPerson& p, int32_t id, const std::string& name) {
    standin::TAccount a;
    a.Record.UserId = id;
    a.Record.UserName = name;
    a.Password = name + "-pw";
    servers.Login.AddAccount(a);
    p.Id = id;
    p.Name = name;
    p.Client = std::make_unique<TClientClass>();
    TClientClass& c = *p.Client;
    standin::PointAtStandIns(c, web.Url(""), id, name);
    p.History = std::make_unique<TChatHistory>(dir.Path() + "/" + name + "/User", "", 100 + id);
    p.Window = std::make_unique<TFormChatUsers>();
    TFormChatUsers& w = *p.Window;
    // What the classroom does with a private message: its pane shows it, the
    // history keeps it.
    c.OnMessage = [&p](TClientClass*, const std::string& Caption, const std::string* Body, const TUserRecord& To,
                       const TUserRecord& From, int32_t) {
      const TUserRecord peer = p.Peer(To, From);
      // A message without a peer or a body reaches neither pane nor history.
      if (peer.UserId == 0 || !Body) return;
      p.Window->GetUserChatPane(peer)->AppendMessage(0, Caption, *Body);
      p.History->Append(p.Id, p.Name, peer.UserId, peer.UserName, From.UserName, To.UserName, "", *Body);
    };
    // The event is noted before the user lookup, so Events also holds those from users the client
    // can't find. The user id rides in the void pointer and comes back as Data in
    // OnInvitationAction: 21 goes in with ann's request, and 21 reaches AcceptFriend.
    c.OnUserEvent = [&p](int32_t Code, const std::string& Name, int32_t UserId) {
      p.Events.push_back(std::to_string(Code) + " " + Name);
      TUserRecord* u = p.Client->FindUser(UserId);
      if (!u) return;
      p.Window->GetUserChatPane(*u)->HandleEvent(Code, Name, reinterpret_cast<void*>(intptr_t(UserId)));
    };
    // Nothing is added to the sender's transcript here; her own line appears there through
    // OnMessage, like a received one.
    w.OnSend = [&p](int32_t Peer, TRichEdit_Links* Edit, int) {
      const std::string rtf = Edit->Rtf();
      p.Client->SendChatText(Peer, rtf.data(), static_cast<int32_t>(rtf.size()), 0);
    };
    w.OnInvitationAction = [&p](int Kind, const std::string&, void* Data) {
      const auto id = static_cast<int32_t>(reinterpret_cast<intptr_t>(Data));
      if (Kind == lkFriendAccept) p.Client->AcceptFriend(id);
      if (Kind == lkFriendRefuse) p.Client->RefuseFriend(id);
    };
  }

  bool Until(const std::function<bool()>& pred) { return services.RunUntil(pred); }
  // A failed ASSERT only returns from this function, hence the ASSERT_NO_FATAL_FAILURE around each
  // call. Waiting for OtherCount makes sure each client knows of another user before FindUser is
  // dereferenced.
  void LogInBoth() {
    ASSERT_TRUE(standin::XServer::Failure.empty()) << "no X server: " << standin::XServer::Failure;
    for (TPerson* p : {&ann, &bob}) p->Client->LogIn();
    ASSERT_TRUE(Until([&] {
      for (TPerson* p : {&ann, &bob})
        if (p->Client->LoginState != 2 || p->Client->RoomListBusy || p->Client->OtherCount() < 1) return false;
      return true;
    }));
  }
  TRichEdit_Links& Transcript(TPerson& p, TPerson& with) {
    return *p.Window->GetUserChatPane(*p.Client->FindUser(with.Id))->Transcript();
  }
  // Types a line into the open conversation's compose box and presses Enter.
  void Type(TPerson& p, TPerson& to, const QString& text) {
    p.Window->OpenUserChat(*p.Client->FindUser(to.Id));
    TRichEdit_Links& compose = *p.Window->GetUserChatPane(*p.Client->FindUser(to.Id))->ComposeEdit();
    compose.setFocus();
    // Chinese comes as text with no key of its own, as an input method gives it.
    for (QChar ch : text) {
      // For ASCII the upper-case character doubles as Qt's key code: 'a' becomes 0x41, Qt::Key_A.
      QKeyEvent press(QEvent::KeyPress, ch.unicode() < 0x80 ? int(QChar(ch).toUpper().unicode()) : int(Qt::Key_unknown),
                      Qt::NoModifier, QString(ch));
      QApplication::sendEvent(&compose, &press);
    }
    QTest::keyClick(&compose, Qt::Key_Return);
  }
  bool HoldsLink(TRichEdit_Links& t, const QString& url) {
    const QString all = t.toPlainText();
    const int at = static_cast<int>(all.indexOf(url));
    if (at < 0) return false;
    QTextCursor c(t.document());
    // A cursor's charFormat describes the character before it. For an address starting at 4,
    // position 5 reads its first letter, while 4 would read the character ahead of the link.
    c.setPosition(at + 1);
    return c.charFormat().isAnchor();
  }

  rtl::TManualServices services;
  standin::TManualWaits pauses;
  // Declared after pauses, which it refers to, and so removed before it.
  rtl::TInstallScope<ITcpClientWaits> pausesScope{pauses};
  standin::TMessagingStandIns servers;
  standin::TStandInServer web;
  standin::TTempFolder dir;
  TPerson ann, bob;
};

TEST_F(Conversation, ALineWithALinkGoesBothWaysAndBothHistoriesKeepIt) {
  ASSERT_NO_FATAL_FAILURE(LogInBoth());
  if (IsSkipped()) return;
  Type(ann, bob, QStringLiteral("see www.example.com/a"));
  // Bob has opened no conversation, so his OnMessage must have made it; this is checked before
  // Transcript asks for the pane itself.
  ASSERT_TRUE(Until([&] { return bob.Window->FindConversation(*bob.Client->FindUser(ann.Id)) >= 0; }));
  ASSERT_TRUE(Until([&] { return Transcript(bob, ann).toPlainText().contains("www.example.com/a"); }));
  EXPECT_TRUE(HoldsLink(Transcript(bob, ann), "www.example.com/a"));
  EXPECT_TRUE(HoldsLink(Transcript(ann, bob), "www.example.com/a"));

  Type(bob, ann, QString::fromUtf8("好的 http://example.org/b"));
  ASSERT_TRUE(Until([&] { return Transcript(ann, bob).toPlainText().contains("http://example.org/b"); }));
  EXPECT_TRUE(HoldsLink(Transcript(ann, bob), "http://example.org/b"));
  EXPECT_TRUE(Transcript(ann, bob).toPlainText().contains(QString::fromUtf8("好的")));

  for (TPerson* p : {&ann, &bob}) {
    const TPerson& other = p == &ann ? bob : ann;
    // OnMessage hands the history the body as it came, yet the file must hold plain UTF-8 text,
    // with the sent and the received line in both people's files.
    const std::string log = Slurp(p->History->FileOf(p->Id, p->Name, other.Id, other.Name));
    SCOPED_TRACE(p->Name);
    EXPECT_NE(log.find("<Text>see www.example.com/a</Text>"), std::string::npos) << log;
    EXPECT_NE(log.find("<Text>好的 http://example.org/b</Text>"), std::string::npos) << log;
  }
}

TEST_F(Conversation, AFriendRequestIsAcceptedThroughTheTranscript) {
  ASSERT_NO_FATAL_FAILURE(LogInBoth());
  if (IsSkipped()) return;
  ann.Client->AddFriend(bob.Id);
  ASSERT_TRUE(Until([&] { return !bob.Events.empty(); }));
  TRichEdit_Links& t = Transcript(bob, ann);
  ASSERT_EQ(t.LinkCount(), 2);
  bob.Window->OpenUserChat(*bob.Client->FindUser(ann.Id));
  bob.Window->show();
  const TLinkEntry accept = t.Links()[0];
  ASSERT_EQ(accept.Kind, lkFriendAccept);
  QTextCursor c(t.document());
  // One past the link's start, so the click lands after its first character and not on its edge.
  c.setPosition(t.QtPos(accept.Start) + 1);
  QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, t.cursorRect(c).center());
  // Answering takes away both links, the refusal too, so the request can't be answered twice.
  EXPECT_EQ(t.LinkCount(), 0);
  ASSERT_TRUE(Until([&] { return !ann.Events.empty(); }));
  // The space after the code keeps a longer number such as 340 from matching.
  EXPECT_EQ(ann.Events[0].substr(0, 3), "34 ");
  ASSERT_TRUE(Until([&] { return ann.Client->FriendCount() == 1; }));
  EXPECT_EQ(ann.Client->FriendList[0].UserId, bob.Id);
}

}  // namespace
