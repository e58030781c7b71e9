#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/AppGlobals.h"
#include "media/FFMFeedClient.h"
#include "rtl/Installed.h"
#include "rtl/Services.h"
#include "testing/ManualServices.h"
#include "testing/TcpStandIn.h"
#include "testing/TempFolder.h"
#include "transporttesting/ManualWaits.h"

using namespace vizu;

namespace {

std::string BE(uint64_t v, int bytes) {
  std::string s(static_cast<size_t>(bytes), '\0');
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) s[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
  return s;
}
uint32_t ReadBE(const std::string& s, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  return v;
}

std::string Chunk(const std::string& id, const std::string& body) { return id + BE(body.size(), 4) + body; }
std::string Comm(int32_t codec, uint8_t kind, size_t size = 21) {
  std::string b = BE(static_cast<uint32_t>(codec), 4) + std::string(1, static_cast<char>(kind)) + BE(1, 4) +
                  BE(2, 4) + BE(3, 4) + BE(4, 4);
  b.resize(size, '\0');
  return Chunk("COMM", b);
}
std::string Text(const std::string& id, const std::string& t) { return Chunk(id, t + std::string(1, '\0')); }
std::string Head(const std::string& chunks) { return "FFM2" + BE(4096, 4) + BE(0, 8) + chunks; }
std::string Main(uint32_t count) { return Chunk("MAIN", BE(count, 4) + BE(64000, 4)); }

// A video and an audio stream, then a third COMM the MAIN chunk did not announce.
std::string TwoStreamHeader() {
  return Head(Main(2) + Comm(28, 0) + Text("S2VI", "b=300000,video_size=320x240,time_base=1/15") + Comm(86017, 1) +
              Text("S2AU", "ar=22050,ac=x") + Comm(28, 0) + Text("S2VI", "b=1") + std::string(8, '\0'));
}

struct TSent {
  std::vector<std::string> chunks;
  TFFMPacketWriter writer{[this](const char* d, int32_t n) { chunks.emplace_back(d, static_cast<size_t>(n)); }};
};

// The packet inside a chunk: what follows the chunk line, without the closing CR LF.
std::string Packet(const std::string& chunk) {
  const size_t line = chunk.find("\r\n") + 2;
  return chunk.substr(line, chunk.size() - line - 2);
}

}  // namespace

// A packet goes in the smallest short packet its data fit, or whole when fewer than
// 256 bytes of the 4082 are left unused.
TEST(FFMPacketWriter, AnAudioFrameLeavesAtOnceInTheSmallestPacketItFits) {
  struct Case {
    int32_t dataBytes;
    std::string line;
    std::string id;
    size_t wire;
  } cases[] = {
      {100, "100\r\n", "k1", 256 + 7},
      {243, "200\r\n", "k2", 512 + 7},
      {316, "200\r\n", "k2", 512 + 7},  // a 300-byte frame with its head
      {3826, "F00\r\n", "kF", 3840 + 7},
      {3827, "1000\r\n", "fm", 4104},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dataBytes);
    TSent s;
    s.writer.WriteFrame("a", 1, 1, 0, 0, 0, 1);  // closes the first packet, with its byte of offset
    const std::string frame(static_cast<size_t>(k.dataBytes - 16), 'x');
    s.writer.WriteFrame(frame.data(), static_cast<int32_t>(frame.size()), 1, 0, 7, 1, 0x123456789);
    ASSERT_EQ(s.chunks.size(), 2u);
    const std::string& c = s.chunks[1];
    EXPECT_EQ(c.size(), k.wire);
    EXPECT_EQ(c.substr(0, k.line.size()), k.line);
    EXPECT_EQ(c.substr(c.size() - 2), "\r\n");
    const std::string p = Packet(c);
    EXPECT_EQ(p.substr(0, 2), k.id);
    EXPECT_EQ(ReadBE(p, 2, 2), static_cast<uint32_t>(4082 - k.dataBytes));
    EXPECT_EQ(ReadBE(p, 4, 4), 1u);
    EXPECT_EQ(ReadBE(p, 8, 4), 0x23456789u);
    EXPECT_EQ(ReadBE(p, 12, 2), 14u);  // the frame head starts the data
    // The frame head: stream 1, no flags, size, duration, time stamp.
    EXPECT_EQ(p.substr(14, 16), std::string(1, '\1') + '\0' + BE(frame.size(), 3) + BE(7, 3) + BE(0x123456789, 8));
    EXPECT_EQ(p.substr(30, frame.size()), frame);
  }
}

// Video fills whole packets; the frame bytes run on into the next packet, whose head
// says no frame starts in it, until an audio frame closes it.
TEST(FFMPacketWriter, VideoRunsAcrossPacketsAndTheFirstCarriesTheRestartBit) {
  TSent s;
  std::string frame(5000, '\0');
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7);
  s.writer.WriteFrame(frame.data(), 5000, 0, 1, 66, 0, 10);
  ASSERT_EQ(s.chunks.size(), 1u);
  EXPECT_EQ(s.writer.Pending(), 1 + 16 + 5000 - 4082);
  s.writer.WriteFrame("v", 1, 1, 0, 0, 1, 20);
  ASSERT_EQ(s.chunks.size(), 2u);
  const std::string first = Packet(s.chunks[0]), second = Packet(s.chunks[1]);
  EXPECT_EQ(first.substr(0, 2), "fm");
  EXPECT_EQ(ReadBE(first, 12, 2), 0x8000u | 15u);
  EXPECT_EQ(ReadBE(second, 12, 2), 14u + 935u);  // the audio head after the video's rest
  EXPECT_EQ(ReadBE(second, 8, 4), 20u);
  const std::string stream = first.substr(14) + second.substr(14, 935);
  EXPECT_EQ(stream.substr(17), frame);
}

// After a (re)connection a viewer can decode nothing before a key frame: video that
// is not a key frame is held back, audio and key frames pass.
TEST(FFMPacketWriter, AfterARestartVideoWaitsForAKeyFrame) {
  TSent s;
  s.writer.WriteFrame("a", 1, 1, 0, 0, 0, 1);
  s.writer.Restart();
  struct Step {
    int32_t kind, flags;
    bool written;
  } steps[] = {{0, 0, false}, {1, 0, true}, {121, 0, true}, {0, 1, true}, {0, 0, true}};
  for (const Step& k : steps) {
    SCOPED_TRACE(std::to_string(k.kind) + "/" + std::to_string(k.flags));
    const int32_t before = s.writer.Pending();
    const size_t sent = s.chunks.size();
    s.writer.WriteFrame("abcd", 4, k.kind, k.flags, 0, 0, 2);
    EXPECT_EQ(s.writer.Pending() != before || s.chunks.size() != sent, k.written);
  }
}

TEST(FFMFeedHeader, StreamsAndTheirOptionsAreRead) {
  const std::string h = TwoStreamHeader();
  TFFMFeedHeader f;
  ASSERT_TRUE(ParseFFMFeedHeader(h.data(), h.size(), f));
  EXPECT_EQ(f.Magic, "FFM2");
  EXPECT_EQ(f.PacketSize, 4096);
  ASSERT_EQ(f.Streams.size(), 2u);  // the third COMM ends the walk
  EXPECT_EQ(f.VideoCount, 1);
  EXPECT_EQ(f.AudioCount, 1);
  const TVideoStreamInfo& v = f.Streams[0].Video;
  EXPECT_EQ(v.CodecId, 28);
  EXPECT_EQ(v.BitRate, 300000);
  EXPECT_EQ(v.Width, 320);
  EXPECT_EQ(v.Height, 240);
  EXPECT_EQ(v.FrameRate, 15);
  EXPECT_EQ(v.FrameDuration, 66666);
  const TFFMAudioInfo& a = f.Streams[1].Audio;
  EXPECT_EQ(f.Streams[1].Index, 1);
  EXPECT_EQ(a.CodecId, 86017);
  EXPECT_EQ(a.SampleRate, 22050);
  EXPECT_EQ(a.Channels, 1);  // not a number: the default
  EXPECT_EQ(a.BitRate, 0);   // absent in the first audio stream
}

TEST(FFMFeedHeader, AbsentKeysKeepThePreviousStreamsValuesAndCodecPrivateJoinsTheOptions) {
  const std::string h = Head(Main(2) + Comm(28, 0) + Text("S2VI", "b=9000,g=30,time_base=0") + Comm(28, 0) +
                             Text("S2VI", "g=x") + Text("CPRV", "preset=fast"));
  TFFMFeedHeader f;
  ASSERT_TRUE(ParseFFMFeedHeader(h.data(), h.size(), f));
  ASSERT_EQ(f.Streams.size(), 2u);
  EXPECT_EQ(f.Streams[0].Video.FrameRate, 10);
  EXPECT_EQ(f.Streams[0].Video.FrameDuration, 100000);
  EXPECT_EQ(f.Streams[1].Video.BitRate, 9000);
  EXPECT_EQ(f.Streams[1].Video.Gop, 2048);
  EXPECT_EQ(f.Streams[1].Video.Preset, "fast");
}

// Sizes and counts come from the server: a header that does not hold together is
// refused rather than read past its end.
TEST(FFMFeedHeader, InconsistentHeadersAreRefusedAndEveryCutOneIsSafe) {
  const std::string bad[] = {
      Head(Main(2) + Comm(28, 0, 20)),                      // a COMM too short for its fields
      Head(Main(1) + "COMM" + BE(4000, 4) + std::string(21, '\0')),  // a chunk past the end
      Head(Main(100000) + Comm(28, 0)),                     // more streams than could fit
      Head(Chunk("MAIN", BE(1, 4))),                        // a MAIN without its bit rate
      std::string("FFM2") + BE(4096, 4),                    // cut inside the fixed part
  };
  for (const std::string& h : bad) {
    TFFMFeedHeader f;
    EXPECT_FALSE(ParseFFMFeedHeader(h.data(), h.size(), f));
  }
  const std::string h = TwoStreamHeader();
  for (size_t n = 0; n <= h.size(); ++n) {
    TFFMFeedHeader f;
    const std::string cut = h.substr(0, n);
    ParseFFMFeedHeader(cut.data(), cut.size(), f);
    EXPECT_LE(f.Streams.size(), 2u);
  }
}

// A second MAIN rebuilds the stream list; option text after it has no stream to go to
// until the next COMM (this 85-byte header once wrote into the freed list).
TEST(FFMFeedHeader, ASecondMainStartsTheStreamsAgain) {
  const std::string h = Head(Main(1) + Comm(28, 0) + Main(2) + Chunk("S2VI", ""));
  ASSERT_EQ(h.size(), 85u);
  TFFMFeedHeader f;
  ASSERT_TRUE(ParseFFMFeedHeader(h.data(), h.size(), f));
  EXPECT_TRUE(f.Streams.empty());
  const std::string again =
      Head(Main(1) + Comm(28, 0) + Main(2) + Text("S2VI", "b=1") + Comm(86017, 1) + Text("S2AU", "ar=8000"));
  ASSERT_TRUE(ParseFFMFeedHeader(again.data(), again.size(), f));
  ASSERT_EQ(f.Streams.size(), 1u);
  EXPECT_EQ(f.Streams[0].Kind, 1);
  EXPECT_EQ(f.Streams[0].Options, "ar=8000");
}

namespace {

class FFMFeed : public ::testing::Test {
 protected:
  void SetUp() override { program.AppRootPath = folder.Path() + "/"; }
  void TearDown() override {
    StopAllTCPClients();
    EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }
  rtl::TManualServices services;
  standin::TManualWaits waits;
  rtl::TInstallScope<ITcpClientWaits> waitsScope{waits};
  rtl::TInstalledCopy<TProgramState> program;
  standin::TTempFolder folder;
};

}  // namespace

// The feed's header arrives in a first piece longer than 4096 bytes; the publisher
// reads it, reconnects with a chunked POST and sends a voice frame at once.
TEST_F(FFMFeed, ReadsTheHeaderThenPostsPackets) {
  standin::TTcpStandIn server;
  auto* c = new TIM_FFM_HTTP_Client(nullptr, "http://127.0.0.1:" + std::to_string(server.Port()) + "/feed1.ffm",
                                    "", "cam");
  int headers = 0;
  size_t streams = 0;
  c->OnHeaderRead = [&](TIM_FFM_HTTP_Client* sender) {
    ++headers;
    streams = sender->Header().Streams.size();
  };
  c->Start();
  ASSERT_TRUE(services.RunUntil([&] { return server.Received(0).find("\r\n\r\n") != std::string::npos; }));
  EXPECT_EQ(server.Received(0, 15), "GET /feed1.ffm ");
  std::string body = TwoStreamHeader();
  body.resize(5000, '\0');
  char line[16];
  std::snprintf(line, sizeof line, "%zX\r\n", body.size());
  server.Send(0, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(line) + body + "\r\n");
  ASSERT_TRUE(services.RunUntil([&] { return server.Received(1).find("\r\n\r\n") != std::string::npos; }));
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(streams, 2u);
  EXPECT_EQ(server.Received(1, 16), "POST /feed1.ffm ");
  const std::string audio(300, 'v');
  c->AddFrame(audio.data(), 300, 1, 0, 40, 1);
  const size_t head = server.Received(1).find("\r\n\r\n") + 4;
  ASSERT_TRUE(services.RunUntil([&] { return server.ReceivedSize(1) >= head + 519; }));
  const std::string chunk = server.Received(1).substr(head);
  ASSERT_EQ(chunk.size(), 519u);
  EXPECT_EQ(chunk.substr(0, 7), "200\r\nk2");
  EXPECT_EQ(ReadBE(chunk, 5 + 12, 2), 0x8000u | 15u);
  EXPECT_EQ(chunk.substr(5 + 14 + 1 + 16, 300), audio);
  c->Stop();
  c->AddFrame(audio.data(), 300, 1, 0, 40, 1);
}

namespace {

// The frames a chunked feed body carries, rebuilt from its packets: each chunk's
// packet holds 4082 - fill data bytes after its 14-byte head, and the first packet's
// data begin one byte in.
std::vector<std::string> PostedFrames(const std::string& body) {
  std::string data;
  for (size_t at = 0; at < body.size();) {
    const size_t line = body.find("\r\n", at);
    if (line == std::string::npos) break;
    const size_t size = std::stoul(body.substr(at, line - at), nullptr, 16);
    if (line + 2 + size + 2 > body.size()) break;
    const std::string packet = body.substr(line + 2, size);
    data += packet.substr(14, TFFMPacketWriter::kDataRoom - ReadBE(packet, 2, 2));
    at = line + 2 + size + 2;
  }
  std::vector<std::string> frames;
  for (size_t at = 1; at + 16 <= data.size();) {
    const size_t size = ReadBE(data, at + 2, 3);
    if (at + 16 + size > data.size()) break;
    frames.push_back(data.substr(at + 16, size));
    at += 16 + size;
  }
  return frames;
}

}  // namespace

// Frames offered while the feed header is still awaited wait in a queue bounded in
// frames and in bytes: the oldest go, the newest are posted once the header is in.
TEST_F(FFMFeed, FramesBeyondTheQueuesBoundLoseTheOldest) {
  constexpr size_t kBytes = TIM_FFM_HTTP_Client::kQueueBytes, kCount = TIM_FFM_HTTP_Client::kQueueFrames;
  const size_t sizes[] = {1000, 20000};
  for (const size_t size : sizes) {
    SCOPED_TRACE(size);
    const size_t offered = 3 * std::max(kCount, kBytes / size), kept = std::min(kCount, kBytes / size);
    standin::TTcpStandIn server;
    auto* c = new TIM_FFM_HTTP_Client(nullptr, "http://127.0.0.1:" + std::to_string(server.Port()) + "/feed1.ffm",
                                      "", "cam");
    c->Start();
    ASSERT_TRUE(services.RunUntil([&] { return server.Received(0).find("\r\n\r\n") != std::string::npos; }));
    std::vector<std::string> frames;
    for (size_t i = 0; i < offered; ++i) {
      std::string frame = std::to_string(i);
      frame.resize(size, '.');
      c->AddFrame(frame.data(), static_cast<int32_t>(size), 1, 0, 40, 1);
      frames.push_back(std::move(frame));
    }
    const std::string header = TwoStreamHeader();
    char line[16];
    std::snprintf(line, sizeof line, "%zX\r\n", header.size());
    server.Send(0, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(line) + header + "\r\n");
    // The tail of a frame larger than a packet waits in the writer for the next frame,
    // so the last one offered may not be out yet.
    std::vector<std::string> posted;
    ASSERT_TRUE(services.RunUntil([&] {
      const std::string received = server.Received(1);
      const size_t head = received.find("\r\n\r\n");
      posted = head == std::string::npos ? std::vector<std::string>() : PostedFrames(received.substr(head + 4));
      const size_t n = posted.size();
      return n >= 2 && (posted[n - 1] == frames[offered - 2] || posted[n - 2] == frames[offered - 2]);
    }));
    if (posted.back() == frames.back()) posted.pop_back();
    EXPECT_TRUE(posted == std::vector<std::string>(frames.end() - static_cast<ptrdiff_t>(kept), frames.end() - 1));
    c->Stop();
    ASSERT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }
}

namespace {

class TNoDataWaits : public ITcpClientWaits {
 public:
  void Pause(int ms) override { rtl::Services().Sleep(ms); }
  int DataWait(int) override { return 0; }
};

}  // namespace

// A server that takes the GET and never answers: the publisher gives up once the
// header is overdue by the installed clock, and not before.
TEST_F(FFMFeed, AServerThatNeverAnswersEndsThePublisher) {
  TNoDataWaits noWaits;
  rtl::TInstallScope<ITcpClientWaits> noWaitsScope{noWaits};
  standin::TTcpStandIn server;
  auto* c = new TIM_FFM_HTTP_Client(nullptr, "http://127.0.0.1:" + std::to_string(server.Port()) + "/feed1.ffm",
                                    "", "cam");
  bool ended = false;
  c->OnDisconnected = [&](TIM_Mivo_Base_TCP_Client*) { ended = true; };
  const uint64_t started = services.TickMs();
  c->Start();
  ASSERT_TRUE(services.RunUntil([&] { return ended; }));
  EXPECT_GT(services.TickMs() - started, static_cast<uint64_t>(TIM_FFM_HTTP_Client::kHeaderWaitMs));
  // The publisher may end before the server has read what it sent: its close comes last.
  ASSERT_TRUE(standin::Eventually([&] { return server.Closed(0); }));
  EXPECT_NE(server.Received(0).find("GET /feed1.ffm "), std::string::npos);
  EXPECT_EQ(server.Connections(), 1u);
}
