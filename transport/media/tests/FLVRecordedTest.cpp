// A recorded class played from the download cache: pacing against the installed
// clock, seeking by per mille, the speaker timeline, progress, looping, and reads
// that never go past what the cache holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "foundation/AppGlobals.h"
#include "foundation/Md5Text.h"
#include "media/FLVStreamClient.h"
#include "rtl/Installed.h"
#include "rtl/Services.h"
#include "testing/CapturedLog.h"
#include "testing/ManualServices.h"
#include "testing/TcpStandIn.h"
#include "testing/TempFolder.h"
#include "transporttesting/ManualWaits.h"

using namespace vizu;

namespace {

constexpr const char* kPath = "/rec/class.flv";

// A reader turned by the test instead of its thread.
class TTurnedReader : public TIM_FLV_HTTP_Client {
 public:
  explicit TTurnedReader(const std::string& Url) : TIM_FLV_HTTP_Client(nullptr, Url, 10, true) {}
  // The request step opens the cache and reads its head.
  void OpenCache() {
    std::string request;
    BuildLogIn(request);
  }
  void Turn() { DoIdle(0); }
};

struct TTagAt {
  int32_t Pos;
  uint8_t Type;
  uint32_t Time;
  bool Key;
};

// Every event as one line with the time stamp of its tag.
class TSeen {
 public:
  void Hook(TFLVTagReader& reader) {
    auto line = [this, &reader](const char* kind) {
      return [this, &reader, kind](int32_t slot, const char*, uint8_t lead, int32_t n) {
        Add(std::string(kind) + " " + std::to_string(slot) + " " + std::to_string(lead) + " " + std::to_string(n) +
            " @" + std::to_string(reader.Last.Time));
      };
    };
    reader.OnVideoTag = line("video");
    reader.OnAudioTag = line("audio");
  }
  void Add(const std::string& s) {
    std::lock_guard<std::mutex> lock(m_);
    lines_.push_back(s);
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(m_);
    return lines_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_);
    lines_.clear();
  }

 private:
  std::mutex m_;
  std::vector<std::string> lines_;
};

class FLVRecorded : public ::testing::Test {
 protected:
  // Three seconds of H.264 (a key frame every second) and AAC, made once.
  static void SetUpTestSuite() {
    standin::TTempFolder made;
    const std::string out = made.Path() + "/class.flv";
    const std::string cmd =
        "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=160x120:rate=10 -f lavfi -i "
        "sine=frequency=440:sample_rate=22050 -t 3 -c:v libx264 -g 10 -bf 0 -c:a aac -f flv '" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream f(out, std::ios::binary);
    flv_ = std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    ASSERT_GT(flv_.size(), 13u);
    tags_ = Walk(flv_);
  }

  static std::vector<TTagAt> Walk(const std::string& Flv) {
    auto be = [&Flv](size_t at, int n) {
      uint32_t v = 0;
      for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(Flv[at + static_cast<size_t>(i)]);
      return v;
    };
    std::vector<TTagAt> tags;
    for (size_t pos = 13; pos + 15 <= Flv.size(); pos += 15 + be(pos + 1, 3)) {
      const auto type = static_cast<uint8_t>(Flv[pos]);
      const uint32_t time = be(pos + 4, 3) | (be(pos + 7, 1) << 24);
      const bool key = type == 9 && (Flv[pos + 11] & 0x10) && Flv[pos + 12] == 1;
      tags.push_back({static_cast<int32_t>(pos), type, time, key});
    }
    return tags;
  }

  void SetUp() override { program.AppRootPath = folder.Path() + "/"; }

  // What live reading deals of the file's bytes from Pos to End, the codecs already
  // known.
  static std::vector<std::string> Expected(int32_t Pos = 13, size_t End = std::string::npos,
                                           const std::string& Flv = flv_) {
    TFLVTagReader reader(10);
    TSeen seen;
    seen.Hook(reader);
    reader.VideoCodecId = 7;
    reader.AudioCodecId = 10;
    const std::string bytes = Flv.substr(static_cast<size_t>(Pos), End - static_cast<size_t>(Pos));
    reader.Append(bytes.data(), bytes.size());
    return seen.Lines();
  }
  static std::string KeyList() {
    std::string keys;
    for (const TTagAt& t : tags_)
      if (t.Key) keys += std::to_string(t.Pos) + "," + std::to_string(t.Time) + ";";
    return keys;
  }
  // The key frame in force at Time; none before the first.
  static const TTagAt* KeyAt(uint32_t Time) {
    const TTagAt* found = nullptr;
    for (const TTagAt& t : tags_)
      if (t.Key && t.Time <= Time) found = &t;
    return found;
  }
  static const TTagAt& FirstTagFrom(uint32_t Time) {
    for (const TTagAt& t : tags_)
      if (t.Time >= Time && (t.Type == 9 || t.Type == 8)) return t;
    return tags_.back();
  }

  void WriteCache(const std::vector<std::pair<int32_t, int32_t>>& Segments, const std::string& Data,
                  size_t Total = flv_.size()) {
    THttpCacheHead head;
    head.ETag = "\"r1\"";
    head.Total = static_cast<int32_t>(Total);
    head.Segments = Segments;
    std::filesystem::create_directories(program.AppRootPath + "temp");
    std::ofstream f(program.AppRootPath + "temp/" + MD5Mid16(kPath) + "1.tmp", std::ios::binary | std::ios::trunc);
    f << head.Pack() << std::string(THttpCacheHead::kDataOffset - THttpCacheHead::kHeadSize, '\0') << Data;
  }
  std::unique_ptr<TTurnedReader> Reader() {
    auto c = std::make_unique<TTurnedReader>("http://127.0.0.1:1" + std::string(kPath));
    seen.Hook(c->Reader());
    c->OnLog = [this](const std::string& t) { logs.push_back(t); };
    c->OnProgress = [this](int32_t p) { progress.push_back(p); };
    c->OpenCache();
    return c;
  }
  // Turns with the clock moving 5 ms a turn until the recording has started again.
  void PlayToTheEnd(TTurnedReader& c) {
    const int32_t loops = c.LoopCount();
    for (int i = 0; i < 5000 && c.LoopCount() == loops; ++i) {
      c.Turn();
      services.Sleep(5);
    }
    EXPECT_EQ(c.LoopCount(), loops + 1);
  }

  static std::string flv_;
  static std::vector<TTagAt> tags_;
  rtl::TManualServices services;
  standin::TManualWaits waits;
  rtl::TInstallScope<ITcpClientWaits> waitsScope{waits};
  rtl::TInstalledCopy<TProgramState> program;
  standin::TTempFolder folder;
  TSeen seen;
  std::vector<std::string> logs;
  std::vector<int32_t> progress;
};

std::string FLVRecorded::flv_;
std::vector<TTagAt> FLVRecorded::tags_;

// Tags play in file order: the lines up to the first one not yet due.
size_t DueBy(const std::vector<std::string>& lines, int64_t now) {
  size_t n = 0;
  while (n < lines.size() && std::stoll(lines[n].substr(lines[n].rfind('@') + 1)) <= now) ++n;
  return n;
}

}  // namespace

// Every tag plays once its time stamp is due on the clock and not before, a pause
// holds everything back, and at the end the recording starts again from its start.
// The recording is shorter than the tag its FLV header would claim to be (66,816
// bytes): that tag can never be whole and must not hold playing back.
TEST_F(FLVRecorded, TagsPlayWhenDueHoldWhilePausedAndLoopAtTheEnd) {
  WriteCache({{0, static_cast<int32_t>(flv_.size())}}, flv_);
  auto c = Reader();
  std::vector<rtl::TDateTime> times;
  c->OnTime = [&](rtl::TDateTime t) { times.push_back(t); };
  std::vector<bool> pauses;
  c->OnPause = [&](bool p) { pauses.push_back(p); };
  c->SetRecordInfo("", "", 3000, static_cast<int64_t>(flv_.size()), "");
  const std::vector<std::string> all = Expected();
  ASSERT_EQ(DueBy(all, 3100), all.size());
  for (int64_t now = 0; now <= 3100; now += 50) {
    if (now == 1000) c->SetScrollPause("1");
    if (now == 1500) c->SetScrollPause("0");
    for (int i = 0; i < 200 && c->LoopCount() == 0; ++i) c->Turn();
    const bool paused = now >= 1000 && now < 1500;
    EXPECT_EQ(seen.Lines().size(), DueBy(all, paused ? 950 : now)) << now;
    services.Sleep(50);
  }
  EXPECT_EQ(seen.Lines(), all);
  EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
  EXPECT_EQ(c->LoopCount(), 1);

  // One time and one progress step per tag played, from its time stamp.
  const TTagAt& last = tags_.back();
  ASSERT_FALSE(times.empty());
  EXPECT_DOUBLE_EQ(times.back(), ServerMSecsToDateTime(last.Time));
  std::vector<int32_t> steps;
  for (const TTagAt& t : tags_) {
    const auto step = static_cast<int32_t>(std::min<uint32_t>(t.Time * 1000 / 3000, 1000));
    if (steps.empty() || steps.back() != step) steps.push_back(step);
  }
  EXPECT_EQ(progress, steps);

  seen.Clear();
  PlayToTheEnd(*c);
  EXPECT_EQ(seen.Lines(), all);
}

// A handler that fails costs its own tag, or its own turn, and says so in the log;
// the recording plays on to its end.
TEST_F(FLVRecorded, AFailingHandlerCostsItsTagOrTurnAndIsLogged) {
  standin::TCapturedLog log;
  WriteCache({{0, static_cast<int32_t>(flv_.size())}}, flv_);
  auto c = Reader();
  std::vector<std::string> all = Expected();
  const auto third = std::find_if(all.begin(), all.end(), [n = 0](const std::string& l) mutable {
    return l.rfind("video", 0) == 0 && ++n == 3;
  });
  ASSERT_NE(third, all.end());
  all.erase(third);
  auto video = c->Reader().OnVideoTag;
  int videos = 0;
  c->Reader().OnVideoTag = [&](int32_t slot, const char* data, uint8_t lead, int32_t n) {
    if (++videos == 3) throw std::runtime_error("frame refused");
    video(slot, data, lead, n);
  };
  c->OnPause = [](bool) { throw std::runtime_error("pause refused"); };
  c->SetRecordInfo("", "", 3000, static_cast<int64_t>(flv_.size()), "");
  c->SetScrollPause("0");
  PlayToTheEnd(*c);
  EXPECT_EQ(seen.Lines(), all);
  int frames = 0, pauses = 0;
  for (const std::string& line : log.Lines()) {
    if (line.size() < 4 || line.compare(line.size() - 4, 4, " Err") != 0) continue;
    frames += line.find("frame refused") != std::string::npos;
    pauses += line.find("pause refused") != std::string::npos;
  }
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(pauses, 1);
}

// The key frame in force at the per mille asked is where playing goes on; before the
// first key frame it is the recording's start. Video waits for a key frame again.
TEST_F(FLVRecorded, ASeekGoesOnFromTheKeyFrameInForce) {
  struct Case {
    const char* text;
    uint32_t at;  // the moment sought, ms
  } cases[] = {{"0", 0}, {"10", 30}, {"500", 1500}, {"700", 2100}, {"1000", 3000}};
  WriteCache({{0, static_cast<int32_t>(flv_.size())}}, flv_);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    auto c = Reader();
    c->SetRecordInfo("", KeyList(), 3000, static_cast<int64_t>(flv_.size()), "");
    for (int i = 0; i < 300; ++i) c->Turn(), services.Sleep(5);
    ASSERT_FALSE(seen.Lines().empty());
    seen.Clear();
    progress.clear();
    c->SetScrollPos(k.text);
    PlayToTheEnd(*c);
    EXPECT_EQ(c->SeekRequest(), -1);
    const TTagAt* key = KeyAt(k.at);
    EXPECT_EQ(seen.Lines(), Expected(key ? key->Pos : 13));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), static_cast<int32_t>((key ? key->Time : 0) * 1000 / 3000));
    c.reset();
    seen.Clear();
  }
}

// While the slot users differ from the timeline's at the moment sought, playing goes
// on from where each speaker began, without progress; once they match, the seek ends
// at the key frame. The recorded moment follows the latest speaker's clock.
TEST_F(FLVRecorded, ASeekReplaysTheSpeakersUntilTheSlotUsersMatch) {
  WriteCache({{0, static_cast<int32_t>(flv_.size())}}, flv_);
  const TTagAt& one = FirstTagFrom(500);
  const TTagAt& two = FirstTagFrom(1500);
  // Slot 1's item is the later one by the server's clock, though earlier in the record.
  const int64_t b = 1700000000000, a = b + 60000;
  const std::string tick = "7," + std::to_string(one.Pos) + ",500," + std::to_string(a) + ",0;12," +
                           std::to_string(two.Pos) + ",1500," + std::to_string(b) + ",1";
  auto c = Reader();
  std::vector<rtl::TDateTime> times;
  c->OnTime = [&](rtl::TDateTime t) { times.push_back(t); };
  c->SetRecordInfo(tick, KeyList(), 3000, static_cast<int64_t>(flv_.size()), "");
  c->OnLog = [this](const std::string& t) {
    if (t.rfind("CheckRecordSpeaker", 0) == 0) logs.push_back(t);
  };
  logs.clear();
  for (int i = 0; i < 5; ++i) c->Turn();  // the metadata
  seen.Clear();
  progress.clear();
  services.Sleep(10000);
  c->SetScrollPos("700");
  for (int i = 0; i < 3; ++i) c->Turn();
  EXPECT_EQ(logs, (std::vector<std::string>{"CheckRecordSpeaker=1; FilePos=" + std::to_string(one.Pos)}));
  ASSERT_FALSE(seen.Lines().empty());
  EXPECT_EQ(seen.Lines()[0], Expected(one.Pos)[0]);
  EXPECT_EQ(c->SeekRequest(), 700);

  c->SetSlotUser(1, 7);
  services.Sleep(5000);
  c->Turn();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[1], "CheckRecordSpeaker=2; FilePos=" + std::to_string(two.Pos));
  // Both slots' items are in force: the later one's clock.
  EXPECT_DOUBLE_EQ(times.back(), ServerMSecsToDateTime(a - 500 + two.Time));
  EXPECT_TRUE(progress.empty());

  seen.Clear();
  c->SetSlotUser(2, 12);
  services.Sleep(5000);
  c->Turn();
  EXPECT_EQ(c->SeekRequest(), -1);
  const TTagAt& key = *KeyAt(2100);
  EXPECT_EQ(seen.Lines(), std::vector<std::string>{Expected(key.Pos)[0]});
  EXPECT_DOUBLE_EQ(times.back(), ServerMSecsToDateTime(a - 500 + key.Time));
  EXPECT_EQ(progress, std::vector<int32_t>{static_cast<int32_t>(key.Time * 1000 / 3000)});
}

// The room messages replayed on the way: the one carrying the recording's lists makes
// their file positions count from itself, and the recording starts again there. A
// seek first shows the board page in force (up to its room message), then goes on
// from the key frame.
TEST_F(FLVRecorded, ASeekShowsTheBoardPageThenTheKeyFrameCountedFromTheRecordStart) {
  auto message = [](const std::string& mac, uint32_t time) {
    IM_Mivo_Message_Class m;
    m.AddValue("MAC", mac);
    const std::string& d = m.Packed();
    auto be = [](uint64_t v, int n) {
      std::string out(static_cast<size_t>(n), '\0');
      for (int i = n - 1; i >= 0; --i, v >>= 8) out[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
      return out;
    };
    return std::string(1, '\x03') + be(d.size(), 3) + be(time, 3) + std::string(1, '\0') + be(0, 3) + d +
           be(d.size() + 11, 4);
  };
  const auto infoAt = static_cast<size_t>(tags_[2].Pos), boardAt = static_cast<size_t>(KeyAt(1046)->Pos);
  const std::string rec = flv_.substr(0, infoAt) + message("Info", 0) + flv_.substr(infoAt, boardAt - infoAt) +
                          message("Board", 1000) + flv_.substr(boardAt);
  const std::vector<TTagAt> tags = Walk(rec);
  const auto start = static_cast<int32_t>(infoAt);
  std::string keys, board;
  const TTagAt* lastKey = nullptr;
  for (const TTagAt& t : tags) {
    if (t.Key) keys += std::to_string(t.Pos - start) + "," + std::to_string(t.Time) + ";", lastKey = &t;
    if (t.Type == 3 && t.Time == 1000) board = std::to_string(t.Pos - start) + ",900";
  }
  WriteCache({{0, static_cast<int32_t>(rec.size())}}, rec, rec.size());
  auto c = Reader();
  std::vector<std::string> messages;
  c->OnRoomMessage = [&](int32_t, IM_Mivo_Message_Class& m, int32_t) {
    messages.push_back(m.GetValue("MAC"));
    if (messages.back() == "Info") c->SetRecordInfo("", keys, 3000, static_cast<int64_t>(rec.size()), board);
  };
  for (int i = 0; i < 10; ++i) c->Turn();
  ASSERT_EQ(messages, std::vector<std::string>{"Info"});
  seen.Clear();
  services.Sleep(10000);
  c->SetScrollPos("700");
  c->Turn();
  EXPECT_EQ(messages, (std::vector<std::string>{"Info", "Board"}));
  EXPECT_EQ(c->SeekRequest(), 700);
  PlayToTheEnd(*c);
  EXPECT_EQ(c->SeekRequest(), -1);
  EXPECT_EQ(seen.Lines(), Expected(lastKey->Pos, std::string::npos, rec));
  c->Turn();
  EXPECT_EQ(messages, (std::vector<std::string>{"Info", "Board", "Info"}));
}

// A cache with a hole, or a file shorter than its head says, plays up to the last
// whole tag before the missing bytes and waits there; once they are in, it goes on
// without losing a tag.
TEST_F(FLVRecorded, PlayingStopsWhereTheCachedBytesEndAndGoesOnWhenTheyArrive) {
  const TTagAt& cutTag = FirstTagFrom(1500);
  const int32_t cut = cutTag.Pos + 20, total = static_cast<int32_t>(flv_.size());
  std::string holed = flv_;
  std::fill(holed.begin() + cut, holed.begin() + cut + 5000, '\0');
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> segments;
    std::string data;
  } cases[] = {{"hole", {{0, cut}, {cut + 5000, total - cut - 5000}}, holed},
               {"short file", {{0, total}}, flv_.substr(0, static_cast<size_t>(cut))}};
  const std::vector<std::string> before = Expected(13, static_cast<size_t>(cutTag.Pos));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WriteCache(k.segments, k.data);
    auto c = Reader();
    for (int i = 0; i < 2000; ++i) c->Turn(), services.Sleep(5);
    EXPECT_EQ(seen.Lines(), before);
    EXPECT_EQ(c->LoopCount(), 0);
    WriteCache({{0, total}}, flv_);
    c->OpenCache();
    PlayToTheEnd(*c);
    EXPECT_EQ(seen.Lines(), Expected());
    c.reset();
    seen.Clear();
  }
}

// Through the stand-in, whose replies stall at the first quarter of the recording
// unless asked for its second half: the reader plays what came, a seek asks the
// server for the rest from the key frame in force, and from there the recording
// plays to its end and starts again.
TEST_F(FLVRecorded, ASeekDuringTheDownloadAsksForTheRangeFromItsKeyFrame) {
  const size_t total = flv_.size(), quarter = total / 4;
  const TTagAt& key = *KeyAt(2100);
  ASSERT_GE(static_cast<size_t>(key.Pos), total / 2);
  standin::TTcpStandIn server;
  std::mutex m;
  std::set<size_t> answered;
  std::vector<std::string> requests;
  server.OnReceive = [&](size_t i, const std::string& request) {
    if (request.find("\r\n\r\n") == std::string::npos) return;
    std::lock_guard<std::mutex> lock(m);
    if (!answered.insert(i).second) return;
    requests.push_back(request);
    const size_t r = request.find("Range: bytes=");
    const std::string range = r == std::string::npos ? "" : request.substr(r + 13, request.find('-', r) - r - 13);
    const size_t from = range.empty() ? 0 : std::stoul(range);
    const size_t until = from >= total / 2 ? total : std::max(from, quarter);
    const std::string body = flv_.substr(from, until - from);
    if (range.empty())
      server.Send(i, "HTTP/1.1 200 OK\r\nETag: \"r1\"\r\nContent-Length: " + std::to_string(total) + "\r\n\r\n" + body);
    else
      server.Send(i, "HTTP/1.1 206 Partial Content\r\nETag: \"r1\"\r\nContent-Range: bytes " + range + "-" +
                         std::to_string(total - 1) + "/" + std::to_string(total) +
                         "\r\nContent-Length: " + std::to_string(total - from) + "\r\n\r\n" + body);
  };
  auto* c = new TIM_FLV_HTTP_Client(nullptr, "http://127.0.0.1:" + std::to_string(server.Port()) + kPath, 10, true);
  seen.Hook(c->Reader());
  c->SetRecordInfo("", KeyList(), 3000, static_cast<int64_t>(total), "");
  c->Start();
  const std::vector<std::string> first = Expected(13, quarter);
  ASSERT_TRUE(services.RunUntil([&] {
    services.Sleep(20);
    return seen.Lines() == first;
  }));
  c->SetScrollPos("700");
  ASSERT_TRUE(services.RunUntil([&] {
    services.Sleep(20);
    return c->LoopCount() >= 1;
  }));
  {
    std::lock_guard<std::mutex> lock(m);
    bool asked = false;
    for (const std::string& r : requests)
      asked |= r.find("Range: bytes=" + std::to_string(key.Pos) + "-" + std::to_string(total - 1) + "\r\n") !=
               std::string::npos;
    EXPECT_TRUE(asked);
  }
  const std::vector<std::string> lines = seen.Lines(), after = Expected(key.Pos);
  ASSERT_GE(lines.size(), first.size() + after.size());
  EXPECT_TRUE(std::equal(after.begin(), after.end(), lines.begin() + static_cast<std::ptrdiff_t>(first.size())));
  StopAllTCPClients();
  EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
}
