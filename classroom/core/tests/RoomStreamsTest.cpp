// The session on a streaming server: the readers of the podium slots and their ends,
// a recorded class replayed and sought, and a speaker heard through the feed.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "audio/VirtualAudio.h"
#include "classcore/RoomTrsClient.h"
#include "ShareFrameStandIn.h"
#include "classcore/ScreenShare.h"
#include "classlogic/Records.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "media/FLVStreamClient.h"
#include "rtl/Installed.h"
#include "testing/ManualServices.h"
#include "testing/VirtualCard.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "transport/AudioSettings.h"
#include "transport/TcpClientBase.h"
#include "transport/WavePlayClass.h"
#include "transportui/VideoDraw.h"
#include "transporttesting/Frames.h"
#include "transporttesting/ManualWaits.h"
#include "transporttesting/StreamStandIn.h"

using namespace vizu;

namespace {

// One user's session, with what it tells its core; each plays on a virtual output of
// its own.
struct TStreamUser {
  explicit TStreamUser(const TRoomSessionParams& p) {
    Voice.Open();
    Card = audio::VirtualAudio().LastOutput();
    Session = std::make_shared<TIM_Mivo_Room_TRS_Client>(&Owner, p, &Voice);
    Session->OnRoomCommand = [this](IM_Mivo_Message_Class& m) { Commands.push_back(m.GetValue("MAC")); };
    Session->OnRoomNotice = [this](const TUserRecord& r) { Notices.emplace_back(NoticeCode(r), r.ListKind); };
    Session->OnClosed = [this](IRoomSession*) { ++Closed; };
    Session->OnTime = [this](int32_t, int64_t v) {
      Times.push_back(v);
      timesOffMain += std::this_thread::get_id() != main;
    };
  }
  // Closing tells the session's connections to end; the fixture waits for them.
  ~TStreamUser() { Session->Close(); }
  // Notices of Code in arrival order, with their values.
  std::vector<int32_t> NoticeValues(int32_t Code) {
    std::vector<int32_t> v;
    for (auto [code, value] : Notices)
      if (code == Code) v.push_back(value);
    return v;
  }

  // The energy of what the output plays in its next Blocks blocks.
  double Heard(int Blocks);

  TWavePlayClass Voice;
  std::shared_ptr<audio::TVirtualDevice> Card;
  TSocketComponent Owner;
  std::shared_ptr<TIM_Mivo_Room_TRS_Client> Session;
  std::vector<std::string> Commands;
  std::vector<std::pair<int32_t, int32_t>> Notices;
  std::vector<int64_t> Times;
  int Closed = 0;
  int timesOffMain = 0;
  const std::thread::id main = std::this_thread::get_id();
};

double Energy(const std::string& Pcm) {
  double e = 0;
  for (size_t i = 0; i + 1 < Pcm.size(); i += 2) {
    int16_t s;
    std::memcpy(&s, Pcm.data() + i, 2);
    e += double(s) * s;
  }
  return e;
}

double TStreamUser::Heard(int Blocks) {
  Card->ClearPlayed();
  Card->Step(Blocks);
  return Energy(Card->Played());
}

TRoomSessionParams Params(int32_t Id, std::string Host, std::string Flv1, std::string Flv2 = "",
                          std::string Flv3 = "") {
  TRoomSessionParams p;
  p.UserId = Id;
  p.RoomId = 30;
  p.RightLevel = Id == 7 ? 9 : 1;
  p.GroupHost = std::move(Host);
  p.GroupFLV1 = std::move(Flv1);
  p.GroupFLV2 = std::move(Flv2);
  p.GroupFLV3 = std::move(Flv3);
  return p;
}

class RoomStreams : public ::testing::Test {
 protected:
  RoomStreams() {
    program.AppRootPath = folder.Path() + "/";
    AudioSettings().WaveOutDeviceID = -1;
  }
  ~RoomStreams() override {
    // The relay and stream clients end on their own threads after their session closes;
    // they read the waits and settings installed here until they are gone.
    EXPECT_TRUE(services.RunUntil([] { return THttpThread::LiveThreads() == 0 && GetTCPClientCount() == 0; }));
  }

  rtl::TManualServices services;
  standin::TVirtualCard card;
  standin::TManualWaits pauses;
  rtl::TInstallScope<ITcpClientWaits> pausesScope{pauses};
  standin::TTempFolder folder;
  rtl::TInstalledCopy<TProgramState> program;
  standin::TStandInServer web;
  standin::TStreamStandIn streams;
};

}  // namespace

// Each slot's stream has its reader; the end of reader 2 brings a new one for the same
// stream, the end of reader 1 ends the session and its other readers with it. Room
// commands come from slot 1's stream only.
TEST_F(RoomStreams, ReaderTwoIsRenewedAndReaderOneEndsTheSession) {
  web.On("/cmd.asp", standin::TextReply("OK"));
  auto user = std::make_unique<TStreamUser>(
      Params(12, web.Url("/cmd.asp?GID=30"), streams.StreamUrl(1), streams.StreamUrl(2)));
  TIM_Mivo_Room_TRS_Client& s = *user->Session;
  ASSERT_EQ(s.Mode(), TRoomMode::Stream);
  EXPECT_EQ(s.StreamReader(3), nullptr);
  ASSERT_TRUE(services.RunUntil([&] { return streams.Viewers("/live1.flv") == 1 && streams.Viewers("/live2.flv") == 1; }));

  streams.SendRoomMessage(standin::MakeMessage({{"MAC", "ConBook"}, {"UID", "7"}}));
  streams.SendRoomMessage(standin::MakeMessage({{"MAC", "LessonState"}, {"LessonId", "4"}}));
  ASSERT_TRUE(services.RunUntil([&] { return !user->NoticeValues(rnLesson).empty(); }));
  EXPECT_EQ(user->Commands, (std::vector<std::string>{"ConBook"}));

  // The session hears of the end, and a fresh reader takes the ended one's place at once.
  TIM_FLV_HTTP_Client* const ended = s.StreamReader(2);
  ended->Stop();
  ASSERT_TRUE(services.RunUntil([&] { return s.StreamReader(2) != ended; }));
  ASSERT_NE(s.StreamReader(2), nullptr);
  ASSERT_TRUE(services.RunUntil([&] { return streams.Requests("/live2.flv") == 2 && streams.Viewers("/live2.flv") == 1; }));
  EXPECT_EQ(user->Closed, 0);

  s.StreamReader(1)->Stop();
  ASSERT_TRUE(services.RunUntil([&] {
    return user->Closed == 1 && user->Owner.LiveClients() == 0 && streams.Viewers("/live2.flv") == 0;
  }));
  EXPECT_EQ(streams.Requests("/live2.flv"), 2u);
  EXPECT_EQ(s.StreamReader(1), nullptr);
  EXPECT_EQ(s.StreamReader(2), nullptr);
  EXPECT_FALSE(s.IsConnecting());
}

// A replay reads one buffered stream that carries every slot; a relay none.
TEST_F(RoomStreams, ReplayHasOneReaderAndTheRelayNone) {
  TStreamUser replay(Params(12, "", streams.StreamUrl(1)));
  EXPECT_EQ(replay.Session->Mode(), TRoomMode::Replay);
  EXPECT_NE(replay.Session->StreamReader(1), nullptr);
  EXPECT_EQ(replay.Session->StreamReader(2), nullptr);
  TStreamUser relay(Params(12, web.Url("/cmd.asp"), streams.StreamUrl(1)));
  EXPECT_EQ(relay.Session->Mode(), TRoomMode::Relay);
  EXPECT_EQ(relay.Session->StreamReader(1), nullptr);
}

// A recorded class: its room messages, clock, voice and pictures come from the one
// buffered reader, clock and position on the main thread; pausing and a position past the end
// (1500 per mille is taken as 1000) steer the reader, and nothing goes to a server.
TEST_F(RoomStreams, ARecordedClassPlaysPausesAndSeeks) {
  const std::string media =
      "-f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 20 "
      "-c:v libx264 -g 10 -bf 0 -ac 1 -c:a libmp3lame -b:a 32k";
  std::vector<standin::TTimedMessage> messages = {
      {0, standin::MakeMessage({{"MAC", "RoomState"}, {"VID", "0"}, {"RecordID", "5"}, {"RecordDts", "20000"}})},
      {0, standin::MakeMessage({{"MAC", "UserUp_Notice"}, {"UID", "3"}, {"VID", "1"}})},
  };
  // The key list counts from the record's room message, as the server's does; its
  // numbers have a fixed width, so the list moves every tag after it by the same bytes.
  const std::string plain = standin::MakeTestFlv(media, messages);
  ASSERT_FALSE(plain.empty());
  const std::vector<standin::TFlvTagAt> tags = standin::FlvTags(plain);
  const auto first = std::find_if(tags.begin(), tags.end(), [](const auto& t) { return t.Type == 1; });
  ASSERT_NE(first, tags.end());
  std::vector<std::pair<int32_t, uint32_t>> marks;
  // The key frames: H.264 pictures (not the sequence header) marked key.
  for (const auto& t : tags)
    if (t.Type == 9 && (plain[static_cast<size_t>(t.Pos) + 11] & 0x10) && plain[static_cast<size_t>(t.Pos) + 12] == 1)
      marks.emplace_back(t.Pos - first->Pos, t.TimeMs);
  ASSERT_GE(marks.size(), 10u);
  auto keyList = [&](int32_t shift) {
    std::string text;
    char entry[32];
    for (auto [pos, time] : marks) {
      std::snprintf(entry, sizeof entry, "%08d,%08u;", pos + shift, time);
      text += entry;
    }
    return text;
  };
  const std::string before = standin::FlvMessageTag(messages[0].Message);
  messages[0].Message.AddValue("RecordKey", keyList(0));
  const auto shift = static_cast<int32_t>(standin::FlvMessageTag(messages[0].Message).size() - before.size());
  messages[0].Message.SetValue("RecordKey", keyList(shift));
  const std::string flv = standin::MakeTestFlv(media, messages);
  streams.AddRecording("/rec/class5.flv", flv);

  TStreamUser user(Params(12, "", streams.Url("/rec/class5.flv")));
  TIM_Mivo_Room_TRS_Client& s = *user.Session;
  ASSERT_TRUE(services.RunUntil([&] { return s.RecordID() == 5 && s.GetSlotUser(1) == 3; }));
  // The voice of slot 1 reaches the output, its pictures the slot's tile.
  double heard = 0;
  ASSERT_TRUE(services.RunUntil([&] {
    services.Sleep(20);
    heard += user.Heard(1);
    TVideoDraw* tile = s.FindSlotTile(1);
    return heard > 1e8 && tile && tile->NoPictureTicks == 0;
  }));
  s.SendValue("Scroll_Pause", "Scroll_Step", "1");
  ASSERT_TRUE(services.RunUntil([&] { return user.NoticeValues(rnReplayPause) == std::vector<int32_t>{1}; }));

  services.Drain();
  ASSERT_FALSE(user.NoticeValues(rnReplayPosition).empty());
  EXPECT_LT(user.NoticeValues(rnReplayPosition).back(), 500);
  const size_t seen = user.Notices.size();
  const int64_t pausedAt = user.Times.empty() ? 0 : user.Times.back();
  s.SendValue("Scroll_Pos", "Scroll_Step", "1500");
  s.SendValue("Scroll_Pause", "Scroll_Step", "0");
  ASSERT_TRUE(services.RunUntil([&] {
    const auto p = user.NoticeValues(rnReplayPosition);
    return !p.empty() && p.back() >= 990;
  }));
  // Straight to the end: no position on the way there.
  std::vector<int32_t> after;
  for (size_t i = seen; i < user.Notices.size(); ++i)
    if (user.Notices[i].first == rnReplayPosition) after.push_back(user.Notices[i].second);
  ASSERT_FALSE(after.empty());
  EXPECT_GE(after.front(), 800);
  EXPECT_EQ(user.NoticeValues(rnReplayPause).back(), 0);
  EXPECT_GE(user.Times.back() - pausedAt, 2500);
  EXPECT_EQ(user.timesOffMain, 0);
  EXPECT_TRUE(web.Requests().empty());
}

// A voice the slot's player cannot decode is logged on the main thread, though the
// reader plays it on its own.
TEST_F(RoomStreams, APlayersComplaintFromTheReadersThreadIsLoggedOnTheMainThread) {
  std::string flv = standin::MakeTestFlv(
      "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 3 -ac 1 -c:a libmp3lame -b:a 32k",
      {{0, standin::MakeMessage({{"MAC", "UserUp_Notice"}, {"UID", "3"}, {"VID", "1"}})}});
  ASSERT_FALSE(flv.empty());
  // Each MP3 tag keeps its sound-format byte but loses its frames.
  for (const standin::TFlvTagAt& t : standin::FlvTags(flv)) {
    if (t.Type != 8) continue;
    const auto at = static_cast<size_t>(t.Pos);
    const size_t size = (size_t(uint8_t(flv[at + 1])) << 16) | (size_t(uint8_t(flv[at + 2])) << 8) | uint8_t(flv[at + 3]);
    std::fill(flv.begin() + static_cast<std::ptrdiff_t>(at + 12), flv.begin() + static_cast<std::ptrdiff_t>(at + 11 + size), 0);
  }
  streams.AddRecording("/rec/broken.flv", flv);

  TStreamUser user(Params(12, "", streams.Url("/rec/broken.flv")));
  std::vector<std::string> lines;
  int offMain = 0;
  user.Session->OnLog = [&](const std::string& text) {
    lines.push_back(text);
    offMain += std::this_thread::get_id() != user.main;
  };
  ASSERT_TRUE(services.RunUntil([&] {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.find("cbDstLengthUsed") != std::string::npos; });
  }));
  EXPECT_EQ(offMain, 0);
}

namespace {

// A teacher and a student in a streamed class; the room names the feed for slot 1
// and puts the teacher there.
class RoomFeed : public RoomStreams {
 protected:
  RoomFeed() {
    web.On("/cmd.asp", standin::TextReply("OK"));
    EXPECT_TRUE(services.RunUntil([&] { return streams.Viewers("/live1.flv") == 2; }));
    streams.SendRoomMessage(
        standin::MakeMessage({{"MAC", "Speaker_FFM"}, {"VFFM", streams.FeedUrl()}, {"VFFM2", "t7"}, {"VID", "1"}}));
    streams.SendRoomMessage(standin::MakeMessage({{"MAC", "UserUp_Notice"}, {"UID", "7"}, {"VID", "1"}}));
    EXPECT_TRUE(services.RunUntil(
        [&] { return teacher.Session->StreamsReady() && student.Session->GetSlotUser(1) == 7; }));
  }
  // Blocks of a 440 Hz tone, as the capture mixer hands them over.
  void Speak(int Blocks) {
    std::vector<int16_t> block(2048);
    for (int b = 0; b < Blocks; ++b) {
      for (int16_t& v : block) v = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 440 * static_cast<double>(said_++) / 22050));
      teacher.Session->AppendAudio(reinterpret_cast<const uint8_t*>(block.data()), 4096);
    }
  }
  size_t Commands(const std::string& Mac) {
    size_t n = 0;
    for (const standin::TRequest& r : web.Requests()) n += r.Query.find("&MAC=" + Mac + "&") != std::string::npos;
    return n;
  }

  const std::string host = web.Url("/cmd.asp?GID=30");
  TStreamUser teacher{Params(7, host, streams.StreamUrl(1), streams.StreamUrl(2))};
  TStreamUser student{Params(12, host, streams.StreamUrl(1), streams.StreamUrl(2))};

 private:
  size_t said_ = 0;
};

}  // namespace

// Stream mode: the teacher speaks into the feed the room named for its slot, and the
// student hears it from slot 1's stream; the teacher does not hear itself.
TEST_F(RoomFeed, AStudentHearsTheTeacherThroughTheFeed) {
  EXPECT_EQ(student.Session->Publisher(), nullptr);
  Speak(22);
  double heard = 0;
  int blocks = 0;
  ASSERT_TRUE(services.RunUntil([&] {
    heard += student.Heard(1);
    ++blocks;
    return heard > 1e10;
  }));
  EXPECT_GT(streams.AudioFrames(), 0u);
  EXPECT_EQ(teacher.Heard(blocks), 0.0);
}

// A feed that breaks is reported to the room ("Speaker_Check"); the voice that
// finds no feed then takes it again after more than 20 blocks.
TEST_F(RoomFeed, ABrokenFeedIsReportedAndTakenAgain) {
  Speak(4);
  ASSERT_TRUE(services.RunUntil([&] { return streams.AudioFrames() > 0; }));
  streams.BreakFeeds();
  ASSERT_TRUE(services.RunUntil([&] { return !teacher.Session->StreamsReady() && Commands("Speaker_Check") == 1; }));
  EXPECT_EQ(teacher.Session->Publisher(), nullptr);
  EXPECT_EQ(streams.Requests("/feed1.ffm"), 2u);  // the header's GET, then the POST
  Speak(20);
  services.Drain();
  EXPECT_EQ(teacher.Session->Publisher(), nullptr);
  Speak(1);
  // A new publisher reads the header again and posts.
  ASSERT_TRUE(services.RunUntil(
      [&] { return teacher.Session->StreamsReady() && streams.Requests("/feed1.ffm") == 4; }));
}

// The speaker's room messages go into the feed on the stream of their kind and come
// back to the room in slot 1's stream; none goes over HTTP. (A feed packet leaves with
// the next voice frame.)
TEST_F(RoomFeed, TheTeachersBookGoesThroughTheFeed) {
  teacher.Session->SendBookState(5, "b5.vbk", 0, 2, "l1.lst", 11, 0);
  Speak(4);
  ASSERT_TRUE(services.RunUntil([&] {
    return std::find(student.Commands.begin(), student.Commands.end(), "ConBook") != student.Commands.end();
  }));
  EXPECT_EQ(Commands("ConBook"), 0u);
}

// The own stream's delays as the streaming server sends them back on slot 1: the
// newest five averaged, half the newest one's age added once they stop coming for
// over 20 s; every fifth goes to the room, and ten are cut back to five. (The clock
// moves while the messages come, so the delays are read back from the list.)
TEST_F(RoomFeed, TheLatencyIsTheOwnStreamsDelayAndEveryFifthIsSentToTheRoom) {
  auto comeBack = [&](std::initializer_list<int> Delays) {
    for (int d : Delays) {
      const size_t before = teacher.Session->CopyDelays().size();
      streams.SendRoomMessage(standin::MakeMessage({{"MAC", "Active"}, {"Active", std::to_string(RoomClockMs() - d)}}));
      ASSERT_TRUE(services.RunUntil([&] { return teacher.Session->CopyDelays().size() == before + 1; }));
    }
  };
  // The newest five delays' average and their text, newest first.
  auto newestFive = [&](std::string& Text) {
    const std::vector<TActiveDelay> d = teacher.Session->CopyDelays();
    int64_t sum = 0;
    Text.clear();
    for (size_t i = 0; i < 5; ++i) {
      sum += d[d.size() - 1 - i].DelayMs;
      Text += "," + std::to_string(d[d.size() - 1 - i].DelayMs);
    }
    return static_cast<int32_t>(sum / 5);
  };
  std::string text;
  comeBack({900, 900, 290, 310, 320, 280, 300});
  services.Advance(5000);
  EXPECT_EQ(teacher.Session->GetLatency(), newestFive(text));
  services.Advance(25000);
  const int64_t newest = teacher.Session->CopyDelays().back().ReceiptMs;
  const int64_t ageBefore = RoomClockMs() - newest;
  const int32_t aged = teacher.Session->GetLatency();
  const int64_t ageAfter = RoomClockMs() - newest;
  EXPECT_GE(ageBefore, 30000);
  EXPECT_GE(aged, newestFive(text) + ageBefore / 2);
  EXPECT_LE(aged, newestFive(text) + ageAfter / 2);
  EXPECT_EQ(teacher.Session->CopyDelays().size(), 7u);

  comeBack({100, 100, 100});
  const int32_t average = newestFive(text);
  EXPECT_EQ(teacher.Session->GetLatency(), average);
  EXPECT_EQ(teacher.Session->CopyDelays().size(), 5u);
  Speak(4);
  ASSERT_TRUE(services.RunUntil([&] { return student.Session->GetSlotVideoDelay(1) == text; }));
  // The student holds no slot: its latency is only its readers' wait.
  EXPECT_EQ(student.Session->GetLatency(), 0);
}

// A reader's first data is reported once, however often the latency is asked.
TEST_F(RoomFeed, AReadersFirstDataIsReportedOnce) {
  auto reported = [&] {
    size_t n = 0;
    for (const standin::TRequest& r : web.Requests()) n += r.Query.find("&MAC=ConnectLatency&ConnectLatency=%3A") != std::string::npos;
    return n;
  };
  ASSERT_TRUE(services.RunUntil([&] {
    return student.Session->StreamReader(1)->ConnectLatency() >= 0 && student.Session->StreamReader(2)->ConnectLatency() >= 0;
  }));
  EXPECT_EQ(student.Session->GetLatency(), 0);
  EXPECT_EQ(student.Session->GetLatency(), 0);
  ASSERT_TRUE(services.RunUntil([&] { return reported() == 2; }));
  EXPECT_EQ(student.Session->GetLatency(), 0);
  services.Drain();
  EXPECT_TRUE(services.RunUntil([&] { return THttpThread::LiveThreads() == 0; }));
  EXPECT_EQ(reported(), 2u);
}

// Slot 2: the own user going up there speaks only when the room's last feed named
// slot 2, and another user taking it ends the own speaking.
TEST_F(RoomFeed, SlotTwoIsSpokenFromOnlyWhenTheFeedNamesIt) {
  auto up = [&](const char* Id) {
    streams.SendRoomMessage(standin::MakeMessage({{"MAC", "UserUp_Notice"}, {"UID", Id}, {"VID", "2"}}));
    ASSERT_TRUE(services.RunUntil([&] { return student.Session->GetSlotUser(2) == std::atoi(Id); }));
  };
  up("12");
  EXPECT_EQ(student.Session->Publisher(), nullptr);  // the feed is slot 1's

  streams.SendRoomMessage(
      standin::MakeMessage({{"MAC", "Speaker_FFM"}, {"VFFM", streams.FeedUrl()}, {"VFFM2", "s12"}, {"VID", "2"}}));
  ASSERT_TRUE(services.RunUntil([&] { return student.Session->FeedSlot() == 2; }));
  // Said again while the own user holds slot 2 without a publisher.
  streams.SendRoomMessage(standin::MakeMessage({{"MAC", "UserUp_Notice"}, {"UID", "12"}, {"VID", "2"}}));
  ASSERT_TRUE(services.RunUntil([&] { return student.Session->Publisher() != nullptr; }));

  up("13");
  EXPECT_EQ(student.Session->Publisher(), nullptr);
  EXPECT_EQ(student.Session->FeedSlot(), 0);
  EXPECT_EQ(student.Session->FeedUrl(), "");
}

namespace {

using vizu::classtest::TFakeShareFrame;

class TCountingDesktopSound : public IDesktopSoundCapture {
 public:
  void StartLoopbackCapture() override { ++Started; }
  void StopLoopbackCapture() override { ++Stopped; }
  int Started = 0, Stopped = 0;
};

class RoomScreenShare : public RoomFeed {
 protected:
  // The bar outlives the sessions, as the program's does.
  ~RoomScreenShare() override {
    teacher.Session->Close();
    student.Session->Close();
  }
  TFakeShareFrame frame;
  rtl::TInstallScope<IScreenShareFrame> frameScope{frame};
  TCountingDesktopSound sound;
  rtl::TInstallScope<IDesktopSoundCapture> soundScope{sound};
};

}  // namespace

// The teacher's region, copied by the bar, goes through the feed and is drawn on the
// student's shared-screen tile; the quantizer follows the region's size.
TEST_F(RoomScreenShare, TheTeachersDesktopReachesTheStudentsScreenTile) {
  std::vector<std::string> lines;
  teacher.Session->OnLog = [&](const std::string& text) { lines.push_back(text); };
  int drawn = 0;
  student.Session->OnScreenDraw = [&](int32_t, int32_t) { ++drawn; };
  ASSERT_TRUE(teacher.Session->StartScreenShare());
  EXPECT_TRUE(teacher.Session->IsScreenSharing());
  EXPECT_TRUE(frame.MinimizeAsked);
  EXPECT_EQ(frame.Placed, frame.Chosen);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "320*240,33"), lines.end());
  EXPECT_EQ(sound.Started, 1);
  // Three seconds of sharing while the teacher speaks (a feed packet leaves with the
  // next voice frame).
  for (int i = 0; i < 20; ++i) {
    frame.Capture();
    Speak(1);
  }
  // The feed keeps its frames' order: once the book sent after the pictures is back,
  // the pictures have reached the server.
  teacher.Session->SendBookState(5, "b5.vbk", 0, 2, "l1.lst", 11, 0);
  Speak(1);
  ASSERT_TRUE(services.RunUntil([&] {
    return std::find(student.Commands.begin(), student.Commands.end(), "ConBook") != student.Commands.end();
  }));
  ASSERT_GT(streams.ScreenFrames(), 0u);
  ASSERT_TRUE(services.RunUntil([&] { return drawn > 0; }));
  TVideoDraw* tile = student.Session->GetScreenTile();
  ASSERT_NE(tile->Decoder, nullptr);
  EXPECT_EQ(tile->FormatHeader.biWidth, 320);
  EXPECT_EQ(tile->FormatHeader.biHeight, 240);
}

// What the teacher's region holds is what the student's board shows, and the
// teacher's own board shows it too (not a black pane where the class's picture
// should be): each of the region's four blocks of colour is found where it lies, in
// a board of another size than the region.
TEST_F(RoomScreenShare, TheStudentsBoardShowsWhatTheTeachersRegionHolds) {
  int drawn = 0, ownDrawn = 0;
  student.Session->OnScreenDraw = [&](int32_t, int32_t) { ++drawn; };
  teacher.Session->OnScreenDraw = [&](int32_t, int32_t) { ++ownDrawn; };
  ASSERT_TRUE(teacher.Session->StartScreenShare());
  for (int i = 0; i < 20; ++i) {
    frame.CaptureBlocks();
    Speak(1);
  }
  teacher.Session->SendBookState(5, "b5.vbk", 0, 2, "l1.lst", 11, 0);
  Speak(1);
  ASSERT_TRUE(services.RunUntil([&] { return drawn > 0 && ownDrawn > 0; }));
  for (auto [who, session] : {std::pair{"student", student.Session.get()}, std::pair{"teacher", teacher.Session.get()}}) {
    // The board as a paint box draws it: black where nothing is drawn.
    QImage shown(400, 300, QImage::Format_RGB32);
    shown.fill(Qt::black);
    QPainter painter(&shown);
    session->DrawScreenOn(painter, shown.rect());
    EXPECT_EQ(TFakeShareFrame::BlocksMissing(shown), "") << who;
  }
}

// Sharing ends by the share button again, by the bar's own close, by leaving the
// podium and with the session; each time the bar is unhooked before it is closed and
// the desktop's sound stops being captured. Without a region nothing starts.
TEST_F(RoomScreenShare, TheShareEndsEveryWayAndLetsGoOfTheBar) {
  const std::vector<std::pair<const char*, std::function<void()>>> ends = {
      {"share button", [&] { EXPECT_FALSE(teacher.Session->StartScreenShare()); }},
      {"bar closed",
       [&] {
         // The bar keeps its handler while it runs it.
         const std::function<void()> close = frame.OnClose;
         close();
       }},
      {"off the podium",
       [&] {
         streams.SendRoomMessage(standin::MakeMessage({{"MAC", "UserDown_Notice"}, {"UID", "7"}, {"VID", "1"}}));
         ASSERT_TRUE(services.RunUntil([&] { return teacher.Session->GetSlotUser(1) == 0; }));
       }},
      {"session closed", [&] { teacher.Session->Close(); }},
  };
  for (size_t i = 0; i < ends.size(); ++i) {
    SCOPED_TRACE(ends[i].first);
    ASSERT_TRUE(teacher.Session->StartScreenShare());
    ASSERT_TRUE(frame.OnCaptured && frame.OnClose);
    ends[i].second();
    EXPECT_FALSE(teacher.Session->IsScreenSharing());
    EXPECT_FALSE(frame.OnCaptured || frame.OnClose);
    EXPECT_EQ(frame.Closed, static_cast<int>(i + 1));
    EXPECT_EQ(sound.Stopped, static_cast<int>(i + 1));
  }
  frame.Chosen = QRect();
  EXPECT_FALSE(student.Session->StartScreenShare());
  EXPECT_FALSE(student.Session->IsScreenSharing());
  EXPECT_EQ(sound.Started, 4);
}
