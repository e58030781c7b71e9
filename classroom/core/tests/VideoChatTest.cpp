#include <gtest/gtest.h>

#include "PartsTestClient.h"
#include "classcore/VideoChat.h"
#include "rtl/Gbk.h"
#include "testing/ManualServices.h"
#include "video/Camera.h"

using namespace vizu;
using vizu::testing::TPartsTestClient;

namespace {

// One user's side of conversations: its client, camera and conversation lists.
struct TSide {
  explicit TSide(int32_t id) : Client(id), Video(Client), Chat(Client, Video) {}
  TPartsTestClient Client;
  TClientVideo Video;
  TVideoChat Chat;
};

// Two users who know each other, each side's messages delivered to the other's.
struct TTwoSides {
  TTwoSides() : a(5), b(6) {
    a.Client.AddUser(6, "Bee");
    b.Client.AddUser(5, "Ace");
    a.Client.Deliver = [this](const TIMPacket& p) { b.Chat.MediaMessage(p); };
    b.Client.Deliver = [this](const TIMPacket& p) { a.Chat.MediaMessage(p); };
  }
  TSide a, b;
};

TIMPacket Control(int32_t from, int32_t to, int32_t code) {
  TUserRecord sender;
  sender.UserId = from;
  sender.ListKind = code;
  TIMPacket p;
  p.Header.Type = TVideoChat::kControl;
  p.Header.Sender = from;
  p.Header.Target = to;
  p.Data = rtl::PackRecord(sender);
  return p;
}

std::vector<int32_t> Codes(const TPartsTestClient& c) {
  std::vector<int32_t> codes;
  for (const auto& s : c.Sent) codes.push_back(s.Code());
  return codes;
}

}  // namespace

// Each user invites the other before either answers: the second invitation finds the
// first one waiting and starts the conversation with code 20.
TEST(VideoChat, CrossingInvitationsStartTheConversationWithCode20) {
  rtl::TManualServices services;
  TTwoSides s;
  s.a.Chat.AnswerVideoChat(6, 17);
  EXPECT_EQ(s.a.Client.UserEvents, (std::vector<TPartsTestClient::TUserEvent>{{18, "Bee", 6}}));
  EXPECT_EQ(s.b.Client.UserEvents, (std::vector<TPartsTestClient::TUserEvent>{{17, "Ace", 5}}));
  EXPECT_TRUE(s.b.Chat.IncomingInvitations.Contains(5));

  s.b.Chat.AnswerVideoChat(5, 17);
  EXPECT_EQ(Codes(s.a.Client), std::vector<int32_t>{17});
  EXPECT_EQ(Codes(s.b.Client), std::vector<int32_t>{20});
  for (TSide* side : {&s.a, &s.b}) {
    const int32_t other = side == &s.a ? 6 : 5;
    EXPECT_TRUE(side->Chat.MediaPeerList.Contains(other));
    EXPECT_FALSE(side->Chat.IncomingInvitations.Contains(other));
    EXPECT_FALSE(side->Chat.OutgoingInvitations.Contains(other));
    EXPECT_EQ(side->Chat.VideoPeer, other);
    // A new conversation row: watching, voice both ways.
    for (int32_t flag : {mfReceiveVideo, mfReceiveAudio, mfSendAudio})
      EXPECT_TRUE(side->Chat.MediaPeerList.GetFlag(other, flag)) << other << " " << flag;
  }
  ASSERT_EQ(s.a.Client.Messages.size(), 1u);
  EXPECT_EQ(s.a.Client.Messages[0].Caption, "Bee" + rtl::Gbk(" 与您的视频对话已经开始。"));
  // The invitations gone: the sent one on A's side, the received one on B's.
  EXPECT_EQ(s.a.Client.UserEvents.back(), (TPartsTestClient::TUserEvent{27, "Bee", 6}));
  EXPECT_EQ(s.b.Client.UserEvents.back(), (TPartsTestClient::TUserEvent{28, "Ace", 5}));

  // Either side ends it: both forget it.
  s.b.Chat.EndVideoChat(5, 18);
  EXPECT_FALSE(s.a.Chat.MediaPeerList.Contains(6));
  EXPECT_FALSE(s.b.Chat.MediaPeerList.Contains(5));
  EXPECT_EQ(s.a.Chat.VideoPeer, 0);
  EXPECT_EQ(s.a.Client.Messages.back().Caption, "Bee" + rtl::Gbk(" 停止了与您的视频对话。"));
}

TEST(VideoChat, TenInvitationsFillTheListsAndTheEleventhIsOnlySent) {
  rtl::TManualServices services;
  TSide a(5);
  for (int32_t id = 10; id <= 20; ++id) a.Client.AddUser(id);
  for (int32_t id = 10; id <= 20; ++id) a.Chat.AnswerVideoChat(id, 17);
  EXPECT_EQ(a.Client.Sent.size(), 11u);
  EXPECT_EQ(a.Client.Sent.back().Header.Target, 20);
  EXPECT_EQ(a.Client.Sent.back().Code(), 17);
  EXPECT_EQ(a.Chat.OutgoingInvitations.Count, 10);
  EXPECT_FALSE(a.Chat.OutgoingInvitations.Contains(20));
  EXPECT_EQ(a.Client.UserEvents.size(), 10u);
}

TEST(VideoChat, StoppingToWatchEveryoneTellsEachPeerAndForgetsTheWatchedOne) {
  rtl::TManualServices services;
  TSide a(5);
  for (int32_t id : {6, 7}) {
    a.Client.AddUser(id);
    a.Chat.AnswerVideoChat(id, 0);
  }
  EXPECT_EQ(a.Chat.VideoPeer, 7);
  a.Client.Sent.clear();
  a.Client.VideoPeerChanges.clear();
  a.Chat.StopVideoReceive(0, 0);
  ASSERT_EQ(a.Client.Sent.size(), 2u);
  for (const auto& sent : a.Client.Sent) EXPECT_EQ(sent.Code(), 4);
  EXPECT_EQ(a.Client.Sent[0].Header.Target, 6);
  EXPECT_EQ(a.Client.Sent[1].Header.Target, 7);
  EXPECT_EQ(a.Chat.VideoPeer, 0);
  EXPECT_EQ(a.Client.VideoPeerChanges, std::vector<int32_t>{1});
  EXPECT_FALSE(a.Chat.MediaPeerList.GetFlag(6, mfReceiveVideo));
}

// What each received code does; a code from a user the client does not know does
// nothing at all.
TEST(VideoChat, ReceivedControlCodes) {
  rtl::TManualServices services;
  video::TVirtualCameras cameras;
  cameras.SetStepped(true);
  rtl::TInstallScope<video::ICameraSystem> useCameras(cameras);
  struct TCase {
    int32_t code;
    const char* notice;  // after the sender's name; nullptr for none
    int32_t flag;        // checked afterwards, 0 for none
    bool flagOn;
    bool inList;
  };
  const TCase cases[] = {
      {1, " 停止了视频发送。", mfReceiveVideo, false, true},
      {3, nullptr, mfPeerWatches, true, true},
      {4, nullptr, mfPeerWatches, false, true},
      {5, " 关闭了音频发送。", mfReceiveAudio, false, true},
      {6, " 拒绝接听您的音频。", mfSendAudio, false, true},
      {9, " 停止了接听您的音频。", mfSendAudio, false, true},
      {11, nullptr, mfCode11, true, true},
      {48, " 取消了查看视频请求。", mfReceiveVideo, false, true},
      {49, " 取消了接听音频请求。", mfReceiveAudio, false, true},
      {50, " 取消了视频对话邀请。", 0, false, false},
      {19, " 拒绝了您的视频对话邀请。", 0, false, false},
      {33, nullptr, mfReceiveVideo, true, true},
  };
  for (const TCase& c : cases) {
    TSide a(5);
    a.Client.AddUser(6, "Bee");
    a.Chat.AnswerVideoChat(6, 0);
    a.Client.Sent.clear();
    a.Chat.MediaMessage(Control(6, 5, c.code));
    if (c.notice) {
      ASSERT_EQ(a.Client.Messages.size(), 1u) << c.code;
      EXPECT_EQ(a.Client.Messages[0].Caption, "Bee" + rtl::Gbk(c.notice));
      EXPECT_EQ(a.Client.Messages[0].From, 6);
      EXPECT_EQ(a.Client.Messages[0].To, 5);
    } else {
      EXPECT_TRUE(a.Client.Messages.empty()) << c.code;
    }
    EXPECT_EQ(a.Chat.MediaPeerList.Contains(6), c.inList) << c.code;
    if (c.flag) {
      EXPECT_EQ(a.Chat.MediaPeerList.GetFlag(6, c.flag), c.flagOn) << c.code;
    }
    // Asked for the own video, the camera opens and the own video goes.
    EXPECT_EQ(a.Video.CameraRunning(), c.code == 3) << c.code;
    EXPECT_EQ(a.Chat.MediaPeerList.GetFlag(6, mfSendVideo), c.code == 3) << c.code;
    EXPECT_TRUE(a.Client.Sent.empty()) << c.code;  // reactions answer nothing
    ASSERT_EQ(a.Client.Cards.size(), 1u);            // the sender's card is kept
  }

  TSide a(5);
  a.Chat.MediaMessage(Control(6, 5, 7));  // 6 unknown
  a.Client.AddUser(6, "Bee");
  EXPECT_TRUE(a.Client.Cards.empty());
  EXPECT_TRUE(a.Client.Messages.empty());
  TIMPacket shortOne = Control(6, 5, 7);
  shortOne.Data.pop_back();
  a.Chat.MediaMessage(shortOne);
  EXPECT_TRUE(a.Client.Cards.empty());
  a.Chat.MediaMessage(Control(6, 5, 7));
  ASSERT_EQ(a.Client.Messages.size(), 1u);
  EXPECT_EQ(a.Client.Messages[0].Caption, "Bee" + rtl::Gbk(" 已同意接收您的音频，您的音频发送已经开始。"));
}

// Only the watched peer's frames, sent to the own user, reach the peer's video.
TEST(VideoChat, OnlyTheWatchedPeersFramesAreDrawn) {
  rtl::TManualServices services;
  TSide a(5);
  a.Client.AddUser(6);
  a.Client.AddUser(7);
  a.Chat.AnswerVideoChat(6, 0);
  TIMPacket frame;
  frame.Header.Type = TVideoChat::kPeerVideoFrame;
  frame.Header.Target = 5;
  frame.Data = "not a picture";
  const auto send = [&](int32_t from, int32_t target, uint32_t number) {
    frame.Header.Sender = from;
    frame.Header.Target = target;
    frame.Header.Number = number;
    a.Chat.MediaMessage(frame);
  };
  send(7, 5, 1);  // not watched
  send(6, 0, 1);  // no target
  EXPECT_EQ(a.Video.RemoteVideo.LastFrameNo, 0);
  send(6, 5, 1);
  EXPECT_EQ(a.Video.RemoteVideo.LastFrameNo, 1);
}
