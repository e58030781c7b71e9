#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "foundation/AppGlobals.h"
#include "media/FLVStreamClient.h"
#include "rtl/Installed.h"
#include "rtl/Services.h"
#include "testing/ManualServices.h"
#include "testing/TcpStandIn.h"
#include "testing/TempFolder.h"
#include "transporttesting/ManualWaits.h"

using namespace vizu;
using namespace std::string_literals;

namespace {

std::string BigEndian(uint64_t v, int bytes) {
  std::string s(static_cast<size_t>(bytes), '\0');
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) s[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
  return s;
}

std::string Tag(uint8_t type, const std::string& data, uint32_t time = 0) {
  return std::string(1, static_cast<char>(type)) + BigEndian(data.size(), 3) + BigEndian(time & 0xFFFFFF, 3) +
         std::string(1, static_cast<char>(time >> 24)) + BigEndian(0, 3) + data + BigEndian(data.size() + 11, 4);
}

std::string AmfString(const std::string& s) { return BigEndian(s.size(), 2) + s; }
std::string AmfNumber(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return std::string(1, '\0') + BigEndian(bits, 8);
}
std::string Prop(const std::string& name, const std::string& value) { return AmfString(name) + value; }

std::string MetaData(const std::string& props) {
  return "\x02" + AmfString("onMetaData") + "\x08" + BigEndian(7, 4) + props + AmfString("") + "\x09";
}

// Every event as one line, so whole runs compare at once.
struct TEvents {
  TFLVTagReader reader{10};
  std::vector<std::string> seen;
  std::vector<std::string> logs;
  TEvents() {
    reader.OnAudioTag = [this](int32_t slot, const char* d, uint8_t lead, int32_t n) {
      seen.push_back("audio " + std::to_string(slot) + " " + std::to_string(lead) + " " + std::string(d, n));
    };
    reader.OnVideoTag = [this](int32_t slot, const char* d, uint8_t lead, int32_t n) {
      seen.push_back("video " + std::to_string(slot) + " " + std::to_string(lead) + " " + std::string(d, n));
    };
    reader.OnRawVideo = [this](int32_t slot, const char* d, uint8_t, int32_t n) {
      seen.push_back("raw " + std::to_string(slot) + " " + std::string(d, n));
    };
    reader.OnRoomMessage = [this](int32_t slot, IM_Mivo_Message_Class&, int32_t type) {
      seen.push_back("message " + std::to_string(slot) + " " + std::to_string(type));
    };
    reader.OnLog = [this](const std::string& t) { logs.push_back(t); };
  }
};

std::string SampleStream() {
  std::string message(40, '\0');
  message[3] = 36;
  return Tag(18, MetaData(Prop("width", AmfNumber(640)) + Prop("videocodecid", AmfNumber(7)) +
                          Prop("audiocodecid", AmfNumber(10)) + Prop("stereo", "\x01\x01"s))) +
         Tag(9, "\x27\x01\0\0\0p"s) + Tag(9, "\x17\x00\0\0\0seq"s) + Tag(9, "\x17\x01\0\0\0key"s) +
         Tag(8, "\xaf\x00" "cfg"s) + Tag(5, "\xaf\x01" "aac"s) + Tag(4, "raw") + Tag(3, message) + Tag(3, "ab") +
         Tag(11, "\x27\x01\0\0\0p2"s, 0x01000000) + Tag(6, "\x17\x01\0\0\0k1"s) + Tag(9, "\x27\x01\0\0\0p3"s);
}

const std::vector<std::string> kSampleEvents = {"video 10 23 key", "audio 11 175 aac", "raw 10 raw",
                                                "message 10 3",    "video 11 23 k1",   "video 10 39 p3"};

}  // namespace

// The metadata set the codecs; sequence headers and video before a slot's first key
// frame stay back, and a room message shorter than its length field is dropped.
TEST(FLVTagReader, TagsAreDealtByTypeAndSlot) {
  TEvents e;
  const std::string s = SampleStream();
  e.reader.Append(s.data(), s.size());
  EXPECT_EQ(e.reader.Width, 640);
  EXPECT_EQ(e.reader.Height, 240);
  EXPECT_EQ(e.reader.AudioCodecId, 10);
  EXPECT_EQ(e.reader.Stereo, 1);
  EXPECT_EQ(e.reader.Buffered(), 0u);
  EXPECT_EQ(e.reader.VideoTags, 4);
  EXPECT_EQ(e.seen, kSampleEvents);
  EXPECT_EQ(e.reader.Last.Type, 9);
  e.reader.WaitForKeyFrames();
  const std::string p = Tag(9, "\x27\x01\0\0\0p4"s);
  e.reader.Append(p.data(), p.size());
  EXPECT_EQ(e.seen.size(), kSampleEvents.size());
}

// Whatever the pieces the stream arrives in, the same tags come out; a cut stream
// deals a prefix of them and keeps the rest waiting.
TEST(FLVTagReader, PiecesAndCutsDealTheSameTags) {
  const std::string s = SampleStream();
  for (size_t piece : {1u, 2u, 5u, 14u, 15u, 64u}) {
    TEvents e;
    for (size_t at = 0; at < s.size(); at += piece) e.reader.Append(s.data() + at, std::min(piece, s.size() - at));
    EXPECT_EQ(e.seen, kSampleEvents) << piece;
  }
  for (size_t n = 0; n <= s.size(); ++n) {
    TEvents e;
    e.reader.Append(s.data(), n);
    ASSERT_LE(e.seen.size(), kSampleEvents.size());
    EXPECT_TRUE(std::equal(e.seen.begin(), e.seen.end(), kSampleEvents.begin())) << n;
  }
}

// A tag announcing 20,000 bytes: with 16,000 in hand it may still arrive; with 17,000
// the stream is taken as broken and the reader moves to the next whole tag.
TEST(FLVTagReader, ALongMissingTagIsWaitedForUpToALimitThenSkipped) {
  const std::string inner = Tag(4, "next");
  struct Case {
    size_t buffered;
    size_t left;
    size_t logs;
  } cases[] = {{16000, 16000, 0}, {17000, 17000 - 1000, 1}};
  for (const Case& k : cases) {
    std::string s = Tag(9, std::string(20000, 'v')).substr(0, 1000);
    s += inner;
    s.resize(k.buffered, 'v');
    TEvents e;
    e.reader.Append(s.data(), s.size());
    EXPECT_EQ(e.reader.Buffered(), k.left) << k.buffered;
    ASSERT_EQ(e.logs.size(), k.logs);
    if (k.logs) {
      EXPECT_EQ(e.logs[0], "10, Last.DataType=0, Last.DataSize=0, cur.DataType=4, cur.DataSize=4");
    }
  }
}

// A live stream with no whole tag in it: the search for one looks at each place once,
// and keeps only what may still begin a tag, however long the stream goes on. A tag
// that comes after is still found.
TEST(FLVTagReader, AStreamWithoutTagsIsSearchedOnceAndNotKept) {
  const size_t total = 2 << 20, piece = 8192;
  // The stream repeats a period: the first bytes of a tag, then filling.
  auto period = [](const std::string& head, char fill) { return head + std::string(1000 - head.size(), fill); };
  std::string noZero;
  for (int i = 0; i < 251; ++i) noZero.push_back(static_cast<char>(i + 1));
  const struct {
    const char* name;
    std::string period;
    size_t mostKept;
  } cases[] = {
      {"no head a tag could have", noZero, 2 * piece},
      {"heads whose sizes at the end are wrong", period(Tag(9, std::string(500, 'v')).substr(0, 11), '\0'), 2 * piece},
      {"heads of the largest tags, never whole",
       period("\x09" + BigEndian(TFLVTagReader::kMaxTagSize, 3) + BigEndian(0, 4) + BigEndian(0, 3), 'v'), TFLVTagReader::kMaxTagSize + 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string s;
    while (s.size() < total) s += c.period;
    s.resize(total);
    TEvents e;
    size_t mostKept = 0;
    for (size_t at = 0; at < total; at += piece) {
      e.reader.Append(s.data() + at, piece);
      mostKept = std::max(mostKept, e.reader.Buffered());
    }
    EXPECT_LE(mostKept, c.mostKept);
    EXPECT_LE(e.reader.Searched(), total);
    EXPECT_TRUE(e.seen.empty());
    const std::string after = Tag(4, "found") + Tag(4, std::string(100, 'x')) + Tag(4, "end");
    e.reader.Append(after.data(), after.size());
    e.reader.Append(after.data(), after.size());
    ASSERT_FALSE(e.seen.empty());
    EXPECT_EQ(e.seen[0], "raw 10 found");
  }
}

// Nesting and counts come from the stream: neither may cost more than the tag's own
// bytes, and what was read before the excess stays.
TEST(FLVTagReader, HostileMetadataEndsItsOwnReading) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "\x0a" + BigEndian(1, 4);
  const std::string cases[] = {
      Prop("width", AmfNumber(800)) + Prop("keyframes", deep),
      Prop("width", AmfNumber(800)) + Prop("times", "\x0a" + BigEndian(0xFFFFFFFF, 4) + AmfNumber(1)),
      Prop("width", AmfNumber(800)) + Prop("height", AmfNumber(1e300)),
  };
  for (const std::string& props : cases) {
    TEvents e;
    const std::string s = Tag(18, MetaData(props)) + Tag(4, "after");
    e.reader.Append(s.data(), s.size());
    EXPECT_EQ(e.reader.Width, 800);
    EXPECT_EQ(e.seen, std::vector<std::string>{"raw 10 after"});
  }
}

// The metadata's picture size is what the stream's pictures are taken to be: one that
// no coder makes (more pixels than 1920x1080) is not taken, and the last size taken
// stays.
TEST(FLVTagReader, MetadataSizesBeyondWhatTheCodersMakeAreRefused) {
  const struct {
    double width, height;
    int32_t taken[2];
  } cases[] = {
      {1920, 1080, {1920, 1080}}, {2560, 156, {2560, 156}}, {12000, 12000, {320, 240}},
      {1921, 1080, {320, 240}},   {0, -240, {320, 240}},    {640, 12000, {640, 240}},
  };
  for (const auto& c : cases) {
    TEvents e;
    const std::string s =
        Tag(18, MetaData(Prop("width", AmfNumber(c.width)) + Prop("height", AmfNumber(c.height))));
    e.reader.Append(s.data(), s.size());
    EXPECT_EQ(e.reader.Width, c.taken[0]) << c.width;
    EXPECT_EQ(e.reader.Height, c.taken[1]) << c.height;
  }
}

TEST(FLVStreamClient, ScrollPositionsAreClampedPerMille) {
  struct Case {
    std::string text;
    int32_t request;
  } cases[] = {{"1500", 1000}, {"250", 250}, {"-5", 0}, {"x", 0}, {"", 0}};
  TIM_FLV_HTTP_Client c(nullptr, "http://127.0.0.1:1/room.flv", 0, true);
  EXPECT_EQ(c.SeekRequest(), -1);
  for (const Case& k : cases) {
    c.SetScrollPos(k.text);
    EXPECT_EQ(c.SeekRequest(), k.request) << k.text;
  }
}

// A tag more than 3 s early or late re-anchors the clock and plays now; within that
// it waits until due.
TEST(FLVStreamClient, RecordedTagsArePacedByTheirTimeStamps) {
  struct Case {
    int64_t time, elapsed, offset;
    bool due;
    int64_t offsetAfter;
  } cases[] = {
      {15000, 10000, 0, true, -4000}, {12000, 10000, 0, false, 0}, {10000, 10000, 0, true, 0},
      {2000, 10000, 0, true, 7000},   {12000, 10000, -2000, true, -2000},
  };
  for (const Case& k : cases) {
    int64_t offset = k.offset;
    EXPECT_EQ(FLVTagDue(k.time, k.elapsed, offset), k.due) << k.time;
    EXPECT_EQ(offset, k.offsetAfter) << k.time;
  }
}

// Items of other slot kinds and marks with a negative field are dropped; numbers that
// do not convert read -1.
TEST(FLVRecordInfo, SpeakersAndMarksApplyFromTheirRecordTime) {
  TFLVRecordInfo info;
  info.Load("7,100,0,1700000000000,0;12,30000,5000,1700000005000,1;9,1,1,1,3;x,5,6000,1,1", "0,0;4000,-1;9000,3000",
            "500,2000");
  ASSERT_EQ(info.Slots[1].size(), 2u);
  EXPECT_TRUE(info.Slots[2].empty());
  struct Case {
    int slot;
    int64_t time;
    int64_t user;  // 0: none in force
  } cases[] = {{2, 4999, 0}, {2, 5000, 12}, {2, 5999, 12}, {2, 6000, -1}, {1, 0, 7}, {3, 9000, 0}, {4, 0, 0}};
  for (const Case& k : cases) {
    const TFLVSpeakerItem* s = info.SpeakerAt(k.slot, k.time);
    EXPECT_EQ(s ? s->UserId : 0, k.user) << k.slot << " " << k.time;
  }
  EXPECT_EQ(info.SpeakerAt(2, 5000)->FilePos, 30000);
  ASSERT_EQ(info.Keys.size(), 2u);
  EXPECT_EQ(TFLVRecordInfo::MarkAt(info.Keys, 2999)->FilePos, 0);
  EXPECT_EQ(TFLVRecordInfo::MarkAt(info.Keys, 3000)->FilePos, 9000);
  EXPECT_EQ(TFLVRecordInfo::MarkAt(info.Boards, 1999), nullptr);
}

// A stream written by another muxer: H.264 and AAC with their sequence headers.
TEST(FLVTagReader, ReadsAnFfmpegMadeStream) {
  standin::TTempFolder folder;
  const std::string out = folder.Path() + "/made.flv";
  const std::string cmd =
      "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i "
      "sine=frequency=440:sample_rate=22050 -t 1 -c:v libx264 -g 5 -c:a aac -f flv '" + out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(out, std::ios::binary);
  const std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GT(s.size(), 13u);
  ASSERT_EQ(s.substr(0, 3), "FLV");
  TEvents e;
  int keys = 0, audio = 0, video = 0;
  e.reader.OnVideoTag = [&](int32_t, const char*, uint8_t lead, int32_t) { ++video, keys += (lead & 0x10) != 0; };
  e.reader.OnAudioTag = [&](int32_t slot, const char*, uint8_t lead, int32_t) {
    ++audio;
    EXPECT_EQ(slot, 10);
    EXPECT_EQ(lead >> 4, 10);
  };
  e.reader.Append(s.data() + 13, s.size() - 13);
  EXPECT_EQ(e.reader.Buffered(), 0u);
  EXPECT_EQ(e.reader.Width, 160);
  EXPECT_EQ(e.reader.Height, 120);
  EXPECT_EQ(e.reader.VideoCodecId, 7);
  EXPECT_EQ(e.reader.AudioCodecId, 10);
  // Ten frames and the closing end-of-sequence tag (marked key); the sequence header
  // stays back.
  EXPECT_EQ(video, 11);
  EXPECT_EQ(keys, 3);
  EXPECT_GT(audio, 15);  // a second of 1024-sample frames at 22050 Hz, less the set-up
  EXPECT_TRUE(e.logs.empty());
}

namespace {

std::string Chunk(const std::string& bytes) {
  char line[16];
  std::snprintf(line, sizeof line, "%zX\r\n", bytes.size());
  return line + bytes + "\r\n";
}

}  // namespace

// Live: a header split across pieces is still 13 bytes, room messages reach the main
// thread, and after a broken link the new connection starts again with a header.
TEST(FLVStreamClient, LiveTagsFollowTheHeaderOnEveryConnection) {
  rtl::TManualServices services;
  standin::TManualWaits waits;
  rtl::TInstallScope<ITcpClientWaits> waitsScope{waits};
  standin::TTempFolder folder;
  rtl::TInstalledCopy<TProgramState> program;
  program.AppRootPath = folder.Path() + "/";
  standin::TTcpStandIn server;
  auto* c = new TIM_FLV_HTTP_Client(nullptr, "http://127.0.0.1:" + std::to_string(server.Port()) + "/room.flv", 20,
                                    false);
  std::mutex m;
  std::vector<std::string> raw;
  int messagesOnMain = 0;
  c->Reader().OnRawVideo = [&](int32_t slot, const char* d, uint8_t, int32_t n) {
    std::lock_guard<std::mutex> lock(m);
    raw.push_back(std::to_string(slot) + " " + std::string(d, n));
  };
  const auto main = std::this_thread::get_id();
  c->OnRoomMessage = [&](int32_t, IM_Mivo_Message_Class&, int32_t) {
    messagesOnMain += std::this_thread::get_id() == main;
  };
  auto Raw = [&] {
    std::lock_guard<std::mutex> lock(m);
    return raw;
  };
  c->Start();
  const std::string header = "FLV\x01\x05"s + BigEndian(9, 4) + BigEndian(0, 4);
  std::string message(8, '\0');
  message[3] = 4;
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  ASSERT_TRUE(services.RunUntil([&] { return server.Received(0).find("\r\n\r\n") != std::string::npos; }));
  server.Send(0, head + Chunk(header.substr(0, 5)) + Chunk(header.substr(5) + Tag(4, "one") + Tag(3, message)));
  ASSERT_TRUE(services.RunUntil([&] { return Raw().size() == 1 && messagesOnMain == 1; }));
  EXPECT_GE(c->ConnectLatency(), 0);
  server.Send(0, Chunk(Tag(4, "cut").substr(0, 9)));
  server.Reset(0);
  ASSERT_TRUE(services.RunUntil([&] { return server.Received(1).find("\r\n\r\n") != std::string::npos; }));
  server.Send(1, head + Chunk(header + Tag(4, "two")));
  ASSERT_TRUE(services.RunUntil([&] { return Raw().size() == 2; }));
  EXPECT_EQ(Raw(), (std::vector<std::string>{"20 one", "20 two"}));
  StopAllTCPClients();
  EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
}
