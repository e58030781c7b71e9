#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/Installed.h"
#include "rtl/Services.h"
#include "testing/ManualServices.h"
#include "transport/LoginServerClient.h"
#include "transporttesting/LoginStandIn.h"
#include "transporttesting/ManualWaits.h"

using namespace vizu;

namespace {

using standin::TLoginStandIn;

class TFakeLink : public IPeerLink {
 public:
  // Keeps just the last line, which for a Chat message is its Text line. An empty message is
  // stored as an empty string, because back() needs at least one line.
  void SendMessage(const IM_Mivo_Message_Class& m) override { Sent.push_back(m.GetPackedSize() ? m.Lines().back() : ""); }
  // Counts instead of freeing, so a test can still read a link after the client has ended it.
  void FreeLinks() override { ++Freed; }
  std::vector<std::string> Sent;
  int Freed = 0;
};

// Links made on the main thread when a relay becomes known; the test keeps them.
class TTestLsClient : public TIM_Mivo_LS_Client {
 public:
  using TIM_Mivo_LS_Client::TIM_Mivo_LS_Client;
  // Owns the fakes while the client holds raw pointers. Nothing is removed, so the size counts the
  // links made so far and an index stays valid after its link has ended.
  std::vector<std::unique_ptr<TFakeLink>> Links;

 protected:
  IPeerLink* NewPeerLink(TPeerEntry&) override {
    Links.push_back(std::make_unique<TFakeLink>());
    return Links.back().get();
  }
};

class LoginServerClient : public ::testing::Test {
 protected:
  void TearDown() override {
    StopAllTCPClients();
    EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }
  // The callbacks are set before the client starts, so no early reply is missed. On return the
  // server holds one message, the login, which is why a test finds the first GetRS at index 1. The
  // user id is 7 until a login reply changes it.
  TTestLsClient* Start(const std::string& password) {
    auto* c = new TTestLsClient(nullptr, "127.0.0.1", login.Port(), 7, "learner", password, "t1", "ts");
    c->OnLogInAck = [this](const TUserRecord& r, const TUserProfile& p, const std::string& teacher,
                           const std::string&, const std::string&, const std::string& my) {
      acks.push_back(r);
      profile = p;
      urls = teacher + "|" + my;
    };
    // Three events write to one list, so comparing the list also checks their order across kinds.
    c->OnNoticeIn = [this](const TUserRecord& r) { notices.push_back("in " + std::to_string(r.UserId)); };
    c->OnNoticeOut = [this](const TUserRecord& r) {
      notices.push_back("out " + std::to_string(r.UserId) + " " + std::to_string(r.MachineId) + " " +
                        std::to_string(r.SessionId));
    };
    c->OnFriendNotice = [this](const TUserRecord& r) {
      notices.push_back("friend " + std::to_string(r.UserId) + " " + std::to_string(r.ListKind));
    };
    c->Start();
    EXPECT_TRUE(Until([&] { return login.Messages().size() == 1; }));
    return c;
  }
  bool Until(const std::function<bool()>& pred) { return services.RunUntil(pred); }

  rtl::TManualServices services;
  standin::TManualWaits pauses;
  // Built from pauses, so it must be declared after it; members are destroyed in reverse order,
  // which ends the scope before the object it refers to.
  rtl::TInstallScope<ITcpClientWaits> pausesScope{pauses};
  TLoginStandIn login;
  std::vector<TUserRecord> acks;
  TUserProfile profile;
  std::string urls;
  std::vector<std::string> notices;
};

IM_Mivo_Message_Class Chat(const std::string& text) {
  IM_Mivo_Message_Class m;
  m.AddValue("MAC", "Chat");
  m.AddValue("Text", text);
  return m;
}

}  // namespace

TEST_F(LoginServerClient, TheLoginLinesComeInTheirOrderAndAnEmptyPasswordIsLeftOut) {
  struct Case {
    std::string password;
    std::vector<std::string> lines;
  } cases[] = {
      {"pw", {"MVN=9.00094", "MAC=LogIn", "UID=7", "UName=learner", "UPass=pw", "UTokenId=t1", "UTokenStr=ts"}},
      {"", {"MVN=9.00094", "MAC=LogIn", "UID=7", "UName=learner", "UTokenId=t1", "UTokenStr=ts"}},
  };
  for (const Case& k : cases) {
    // A fresh server for each case makes Messages()[0] that case's login.
    TLoginStandIn server;
    auto* c = new TTestLsClient(nullptr, "127.0.0.1", server.Port(), 7, "learner", k.password, "t1", "ts");
    c->Start();
    ASSERT_TRUE(Until([&] { return server.Messages().size() == 1; }));
    EXPECT_EQ(server.Messages()[0], k.lines);
    // The client must be gone before the next turn, since the server it talks to is destroyed at
    // the end of this one.
    c->Stop();
    ASSERT_TRUE(Until([] { return GetTCPClientCount() == 0; }));
  }
}

TEST_F(LoginServerClient, TheLoginReplyAndTheNoticesReachTheirEvents) {
  auto* c = Start("pw");
  login.Reply({{"MAC", "LogInAck"}, {"UID", "42"}, {"UName", std::string(120, 'n')}, {"UNick", "nick"},
               {"UMH", "3"}, {"USID", "4"}, {"ISVIP", "1"}, {"Star", "5"}, {"UAge", "12"}, {"USex", "1"},
               {"UInfo", "about me"}, {"TeacherUrl", "http://t"}, {"MyUrl", "http://m"}});
  ASSERT_TRUE(Until([&] { return acks.size() == 1; }));
  EXPECT_EQ(acks[0].UserId, 42);
  EXPECT_EQ(acks[0].UserName, std::string(100, 'n'));  // cut to its field
  EXPECT_EQ(acks[0].NickName, "nick");
  EXPECT_EQ(acks[0].MachineId, 3);
  EXPECT_EQ(acks[0].VIP, 1);
  EXPECT_EQ(acks[0].Stars, 5);
  EXPECT_EQ(profile.UserId, 42);
  EXPECT_EQ(profile.Age, 12);
  EXPECT_EQ(profile.UInfo, "about me");
  EXPECT_EQ(urls, "http://t|http://m");
  // The 42 of the reply has replaced the 7 the client was made with, and the own user's NoticeOut
  // below uses that new id.
  EXPECT_EQ(c->UserId(), 42);

  login.Reply({{"MAC", "NoticeIn"}, {"UID", "50"}});
  login.Reply({{"MAC", "NoticeOut"}, {"UID", "42"}, {"UMH", "3"}});  // the own user: nothing
  login.Reply({{"MAC", "NoticeOut"}, {"UID", "50"}, {"UMH", "8"}, {"USID", "9"}});
  login.Reply({{"MAC", "EnterGAck"}, {"SIP", "10.0.0.1"}});
  // The order of these names matters: they come out as list kinds 1 to 4 in the expected notices.
  for (const char* mac : {"AddFriend", "AcceptFriend", "RefuseFriend", "DeleteFriend"})
    login.Reply({{"MAC", mac}, {"UID", "60"}});
  // One NoticeIn, one foreign NoticeOut and four friend messages make six. The own NoticeOut and
  // the EnterGAck must add nothing, or the comparison below fails.
  ASSERT_TRUE(Until([&] { return notices.size() == 6; }));
  EXPECT_EQ(notices, (std::vector<std::string>{"in 50", "out 50 8 9", "friend 60 1", "friend 60 2",
                                                "friend 60 3", "friend 60 4"}));
}

// Messages offered while the relay of a user is asked for all wait, in order and up
// to a bound; one GetRS asks for it.
TEST_F(LoginServerClient, MessagesBeforeTheRelayIsKnownWaitInOrderAndGoOverTheNewLink) {
  auto* c = Start("pw");
  for (int i = 0; i < 3; ++i) c->SendToPeer(50, 9, 8, Chat("m" + std::to_string(i)));
  ASSERT_TRUE(Until([&] { return login.Messages().size() == 2; }));
  // The arguments 50, 9, 8 are user, session and machine and turn up as UIDR, USID and UMH, while
  // UID is the asking user. Three messages have led to one request, so the server holds two
  // messages with the login.
  EXPECT_EQ(login.Messages()[1],
            (std::vector<std::string>{"MAC=GetRS", "USID=9", "UMH=8", "UID=7", "UIDR=50"}));
  // UID, USIDR and UMHR must repeat the user, session and machine asked for, or the reply would
  // not match the entry where the messages wait. UMH is this client's own id at the relay.
  login.Reply({{"MAC", "RSBack"}, {"SIP", "10.0.0.1"}, {"SPT", "7000"}, {"SUPT", "7001"}, {"UMH", "2"},
               {"USIDR", "9"}, {"UMHR", "8"}, {"UID", "50"}});
  ASSERT_TRUE(Until([&] { return c->Links.size() == 1 && c->Links[0]->Sent.size() == 3; }));
  EXPECT_EQ(c->Links[0]->Sent, (std::vector<std::string>{"Text=m0", "Text=m1", "Text=m2"}));
  TPeerEntry* e = c->FindPeer(50, 9, 8);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->RelayHost, "10.0.0.1");
  EXPECT_EQ(e->RelayUdpPort, 7001);
  EXPECT_EQ(e->LocalRelayId, 2);

  // With the link up, messages go straight over it.
  c->SendToPeer(50, 9, 8, Chat("now"));
  // Needs no wait: with a link in place SendToPeer hands the message over before it returns.
  EXPECT_EQ(c->Links[0]->Sent.back(), "Text=now");

  // A new login reply ends every link: the next message asks again.
  login.Reply({{"MAC", "LogInAck"}, {"UID", "7"}});
  ASSERT_TRUE(Until([&] { return acks.size() == 1; }));
  EXPECT_EQ(c->Links[0]->Freed, 1);
  c->SendToPeer(50, 9, 8, Chat("again"));
  // Count covers the whole session, so 2 means the first request and one new one.
  ASSERT_TRUE(Until([&] { return login.Count("MAC=GetRS") == 2; }));
}

TEST_F(LoginServerClient, ThePendingMessagesAreBounded) {
  auto* c = Start("pw");
  // Five more than the bound are offered and no relay reply is sent, so nothing drains the queue.
  // The newest are refused, not the oldest pushed out: the last kept text is kMaxPending - 1,
  // where dropping from the front would leave kMaxPending + 4.
  for (size_t i = 0; i < TIM_Mivo_LS_Client::kMaxPending + 5; ++i) c->SendToPeer(50, 9, 8, Chat(std::to_string(i)));
  EXPECT_EQ(c->FindPeer(50, 9, 8)->Pending.size(), TIM_Mivo_LS_Client::kMaxPending);
  EXPECT_EQ(c->FindPeer(50, 9, 8)->Pending.back().GetValue("Text"), std::to_string(TIM_Mivo_LS_Client::kMaxPending - 1));
  // An RSBack without UMHR files its link under user 0, session 0, machine 0.
  login.Reply({{"MAC", "RSBack"}, {"SIP", "10.0.0.1"}, {"SPT", "7000"}, {"UID", "51"}, {"USIDR", "4"}});
  ASSERT_TRUE(Until([&] { return c->Links.size() == 1; }));
  ASSERT_NE(c->FindPeer(0, 0, 0), nullptr);
  EXPECT_EQ(c->FindPeer(0, 0, 0)->Link, c->Links[0].get());
}

// Each relay link runs two threads. The server opens the far ends of other users'
// requests unasked, but only up to a bound; a relay this client asked for still gets
// its link, and a repeated reply makes no second one.
TEST_F(LoginServerClient, UnaskedRelayLinksAreBoundedAndAskedOnesAlwaysMade) {
  constexpr int32_t kUnasked = static_cast<int32_t>(TIM_Mivo_LS_Client::kMaxUnaskedLinks);
  auto* c = Start("pw");
  const auto reply = [&](int32_t user, int32_t session, int32_t machine) {
    login.Reply({{"MAC", "RSBack"}, {"SIP", "10.0.0.1"}, {"SPT", "7000"}, {"UMH", "2"},
                 {"USIDR", std::to_string(session)}, {"UMHR", std::to_string(machine)}, {"UID", std::to_string(user)}});
  };
  // Each user is a new one, so without the bound this would make three links for each one allowed.
  for (int32_t user = 1000; user < 1000 + 3 * kUnasked; ++user) reply(user, 1, 1);
  login.Reply({{"MAC", "NoticeIn"}, {"UID", "60"}});  // handled after all of them
  ASSERT_TRUE(Until([&] { return notices.size() == 1; }));
  // A link that is not made gives no event to wait for; the NoticeIn sent last marks the point
  // where the replies before it have been handled. The first kUnasked users get links, and a
  // refused one leaves no peer entry behind.
  EXPECT_EQ(c->Links.size(), TIM_Mivo_LS_Client::kMaxUnaskedLinks);
  EXPECT_NE(c->FindPeer(1000 + kUnasked - 1, 1, 1), nullptr);
  EXPECT_EQ(c->FindPeer(1000 + kUnasked, 1, 1), nullptr);

  c->SendToPeer(50, 9, 8, Chat("hello"));
  ASSERT_TRUE(Until([&] { return login.Count("MAC=GetRS") == 1; }));
  for (int i = 0; i < 5; ++i) reply(50, 9, 8);
  login.Reply({{"MAC", "NoticeIn"}, {"UID", "61"}});
  ASSERT_TRUE(Until([&] { return notices.size() == 2; }));
  // The bound was already reached, so the one extra link belongs to user 50, who was asked for.
  // Five equal replies made it once and sent the waiting message once.
  ASSERT_EQ(c->Links.size(), TIM_Mivo_LS_Client::kMaxUnaskedLinks + 1);
  EXPECT_EQ(c->Links.back()->Sent, (std::vector<std::string>{"Text=hello"}));
}
