#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/AppGlobals.h"
#include "foundation/Md5Text.h"
#include "net/TcpSocket.h"
#include "rtl/Installed.h"
#include "rtl/Services.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"
#include "testing/TcpStandIn.h"
#include "testing/TempFolder.h"
#include "transport/HttpClient.h"
#include "transporttesting/ManualWaits.h"

using namespace vizu;

namespace {

// Makes BuildLogIn callable from a test, so that the request text can be checked without a
// connection.
class TProbeHttpClient : public TIM_Base_HTTP_Client {
 public:
  using TIM_Base_HTTP_Client::BuildLogIn;
  using TIM_Base_HTTP_Client::TIM_Base_HTTP_Client;
};

// The letters repeat every 26 bytes, so data stored at the wrong place shows up: the rest of a
// download cut at 4000 has to begin with 'w', as 4000 % 26 is 22.
std::string Resource() {
  std::string r(10000, '\0');
  for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<char>('a' + i % 26);
  return r;
}

class HttpClient : public ::testing::Test {
 protected:
  void SetUp() override { program.AppRootPath = folder.Path() + "/"; }
  // OnData captures the fixture, so the clients have to be gone before the mutex and the list are
  // destroyed.
  void TearDown() override {
    StopAllTCPClients();
    EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }
  // The handler is set before Start so that no data is missed. The fixture does not delete the
  // client, and the tests leave the pointer alone once they have stopped it.
  TIM_Base_HTTP_Client* Start(const std::string& url, bool buffered) {
    auto* c = new TIM_Base_HTTP_Client(nullptr, url, "GET", buffered);
    c->OnData = [this](const char* data, int32_t count) {
      std::lock_guard<std::mutex> lock(m);
      pieces.emplace_back(data, static_cast<size_t>(count));
    };
    c->Start();
    return c;
  }
  // Returns a copy made under the lock, so a test can look at it while more data comes in.
  std::vector<std::string> Pieces() {
    std::lock_guard<std::mutex> lock(m);
    return pieces;
  }
  // Has to match the name the client forms for itself, or a prepared cache would not be found. The
  // name depends on the path and not on the host or port, so a server on a new port still meets
  // the same file.
  std::string CachePath(const std::string& path) {
    return program.AppRootPath + "temp/" + MD5Mid16(path) + "1.tmp";
  }
  void WriteCache(const std::string& path, const THttpCacheHead& head, const std::string& data) {
    std::filesystem::create_directories(program.AppRootPath + "temp");
    std::ofstream f(CachePath(path), std::ios::binary);
    // The data starts at a fixed offset, and zeros fill the gap behind the head.
    f << head.Pack() << std::string(THttpCacheHead::kDataOffset - THttpCacheHead::kHeadSize, '\0') << data;
  }

  rtl::TManualServices services;
  standin::TManualWaits waits;
  rtl::TInstallScope<ITcpClientWaits> waitsScope{waits};
  rtl::TInstalledCopy<TProgramState> program;
  standin::TTempFolder folder;
  std::mutex m;
  std::vector<std::string> pieces;
};

}  // namespace

TEST(HttpUrl, SplitsHostHeaderPathAndPort) {
  struct Case {
    std::string url, hostHeader, path, host;
    // The scheme is recognised in capitals too and may be absent. Without a usable number the port
    // is 80; the text "x" then still stays in the host header but not in the host.
    int32_t port;
  } cases[] = {
      {"http://media.example:8080/live/a.flv", "media.example:8080", "/live/a.flv", "media.example", 8080},
      {"HTTP://media.example/live/a.flv", "media.example", "/live/a.flv", "media.example", 80},
      {"media.example:x/a", "media.example:x", "/a", "media.example", 80},
  };
  for (const Case& k : cases) {
    std::string hostHeader, path, host;
    int32_t port = 0;
    SplitHttpUrl(k.url, hostHeader, path, port, host);
    EXPECT_EQ(hostHeader + " " + path + " " + host + " " + std::to_string(port),
              k.hostHeader + " " + k.path + " " + k.host + " " + std::to_string(k.port));
  }
}

TEST_F(HttpClient, RequestsCarryTheHostWithItsPortAndPostsAreChunked) {
  const std::string cookie = "Cookie: " + GetHttpSiteCookies() + "\r\n";
  const std::string tail = "Connection: Keep-Alive\r\nAccept: */*\r\n\r\n";
  struct Case {
    // The text is compared byte for byte, including the different endings of the User-Agent. The
    // transfer encoding line belongs to POST alone.
    std::string method, request;
  } cases[] = {
      {"GET", "GET /live/a.flv HTTP/1.1\r\nHost: media.example:8080\r\nUser-Agent: MivoClient/9.00094\r\n" + cookie +
                  tail},
      {"POST", "POST /live/a.flv HTTP/1.1\r\nHost: media.example:8080\r\nUser-Agent: MivoClient/9.000940\r\n" +
                   cookie + "Transfer-Encoding: chunked\r\n" + tail},
  };
  for (const Case& k : cases) {
    // This client is never started, so the made-up host is not contacted.
    TProbeHttpClient c(nullptr, "http://media.example:8080/live/a.flv", k.method, false);
    EXPECT_EQ(c.Host(), "media.example");
    EXPECT_EQ(c.Port(), 8080);
    std::string request;
    c.BuildLogIn(request);
    EXPECT_EQ(request, k.request);
  }
}

TEST_F(HttpClient, ChunksReachTheOwnerWholeAndASevenDigitSizeEndsTheBody) {
  standin::TStandInServer server;
  auto gate = server.NewGate();
  standin::TReply reply;
  reply.Headers = {{"Transfer-Encoding", "chunked"}};
  reply.SendContentLength = false;
  const std::string chunk(4096, 'c');
  // The size "1000" is hexadecimal, 4096 bytes, of which the first piece brings 1000 and the
  // second, held by the gate, the rest. The size line "0001000" has seven digits and ends the
  // body, so "zz" must not reach the owner.
  reply.Pieces = {{"1000\r\n" + chunk.substr(0, 1000), nullptr},
                  {chunk.substr(1000) + "\r\n3\r\nabc\r\n0001000\r\nzz", gate}};
  // This gate is never opened, so the chunks have to be handed over while the reply is still
  // unfinished.
  reply.HoldEnd = server.NewGate();
  server.On("/live/a.flv", reply);
  auto* c = Start(server.Url("/live/a.flv"), false);
  // More than 1000 bytes are in but the chunk is incomplete, so nothing may have been handed over
  // yet.
  ASSERT_TRUE(services.RunUntil([&] { return c->ReceivedBytes() > 1000; }));
  EXPECT_TRUE(Pieces().empty());
  gate->Open();
  ASSERT_TRUE(services.RunUntil([&] { return Pieces().size() == 2; }));
  EXPECT_EQ(Pieces(), (std::vector<std::string>{chunk, "abc"}));
  EXPECT_EQ(c->Status(), 200);
}

// A head that arrives in pieces is read only once its empty line is in.
TEST_F(HttpClient, AHeadInPiecesIsParsedWhole) {
  standin::TTcpStandIn server;
  auto* c = Start("http://127.0.0.1:" + std::to_string(server.Port()) + "/live/a.flv", false);
  ASSERT_TRUE(services.RunUntil([&] { return server.Received(0).find("\r\n\r\n") != std::string::npos; }));
  // The cut falls inside the name of a header. If the client read the head at this point it would
  // miss the chunked encoding and take the size lines for data.
  const std::string first = "HTTP/1.1 200 OK\r\nTransfer-Enc";
  server.Send(0, first);
  // The rest is sent only after the client has taken in the whole first part; otherwise both could
  // arrive together and the case would not be tested.
  ASSERT_TRUE(services.RunUntil([&] { return c->ReceivedBytes() == static_cast<int64_t>(first.size()); }));
  server.Send(0, "oding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
  ASSERT_TRUE(services.RunUntil([&] { return Pieces().size() == 1; }));
  EXPECT_EQ(Pieces()[0], "abc");
}

// A server whose head, or a chunk-size line, never ends loses the connection once the
// line passes 64 KiB: the client asks again on a new one long before it has taken in
// all that was sent.
TEST_F(HttpClient, AHeadOrChunkLineWithoutEndEndsTheConnection) {
  // 8 MiB without a line end. The digit '1' also counts as hexadecimal, so after the second start
  // the filler reads as a chunk size that never ends.
  const std::string filler(8 << 20, '1');
  const std::string starts[] = {"HTTP/1.1 200 OK\r\nX-Filler: ",
                                "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n"};
  for (const std::string& start : starts) {
    SCOPED_TRACE(start);
    standin::TTcpStandIn server;
    auto* c = Start("http://127.0.0.1:" + std::to_string(server.Port()) + "/live/a.flv", false);
    ASSERT_TRUE(services.RunUntil([&] { return server.Received(0).find("\r\n\r\n") != std::string::npos; }));
    // The client may have taken in more than the 64 KiB of the line, by as much as the socket
    // buffers; the sum bounds both.
    const auto bound = static_cast<int64_t>((64 << 10) + net::TTcpSocket::kInputLimit);
    server.Send(0, start + filler);
    // Waiting for the client to pass the bound, not to take in all that was sent: a
    // client without it reads on, and each piece makes it look at the whole head again.
    ASSERT_TRUE(services.RunUntil([&] { return server.Connections() == 2 || c->ReceivedBytes() > bound; }));
    EXPECT_EQ(server.Connections(), 2u);
    EXPECT_LE(c->ReceivedBytes(), bound);
    // The client goes before its server does at the end of the loop body, and the next round
    // starts with none running.
    c->Stop();
    ASSERT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }
}

// A download cut after 4000 bytes asks for the rest; once the cache holds it all the
// next request asks whether it changed, and 304 leaves the client on its cache.
TEST_F(HttpClient, ACutDownloadResumesWithARangeAndAFullCacheAsksIfItChanged) {
  const std::string path = "/rec/a.flv", all = Resource();
  THttpCacheHead cut;
  cut.ETag = "e1";
  cut.Total = 10000;
  cut.Cached = 4000;
  // A segment is a start and a length, so this one covers bytes 0 to 3999 and agrees with Cached.
  cut.Segments = {{0, 4000}};
  WriteCache(path, cut, all.substr(0, 4000));

  standin::TStandInServer server;
  standin::TReply rest;
  rest.Status = 206;
  rest.Headers = {{"ETag", "e1"}, {"Content-Range", "bytes 4000-9999/10000"}};
  rest.Body = all.substr(4000);
  // The replies are given in turn: the first request gets the missing 6000 bytes, the second a
  // 304.
  server.On(path, {rest, standin::TextReply("", 304)});
  auto* c = Start(server.Url(path), true);
  ASSERT_TRUE(services.RunUntil([&] { return server.Requests().size() >= 2; }));
  auto requests = server.Requests();
  // The end of a range is inclusive, so the last byte of 10000 is 9999.
  EXPECT_EQ(requests[0].Header("Range"), "bytes=4000-9999");
  EXPECT_EQ(requests[1].Header("Range"), "");
  EXPECT_EQ(requests[1].Header("If-None-Match"), "e1");
  // The 304 closes the connection: the client waits on its cache for Stop.
  ASSERT_TRUE(services.RunUntil([&] { return c->State() == 12; }));

  std::ifstream f(CachePath(path), std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), THttpCacheHead::kDataOffset + all.size());
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of 10000 bytes.
  EXPECT_TRUE(file.substr(THttpCacheHead::kDataOffset) == all);
  THttpCacheHead head;
  ASSERT_TRUE(head.Unpack(file.substr(0, THttpCacheHead::kHeadSize)));
  // The part fetched, 6000 bytes from 4000, has been joined to the first segment, leaving one that
  // covers the whole resource.
  EXPECT_EQ(head.Segments, (std::vector<std::pair<int32_t, int32_t>>{{0, 10000}}));
}

TEST_F(HttpClient, AnInvalidCacheHeadIsReplacedAndTheWholeResourceAskedFor) {
  const std::string path = "/rec/b.flv";
  THttpCacheHead full;
  full.ETag = "e1";
  full.Total = 10000;
  full.Segments = {{0, 10000}};
  THttpCacheHead tooMany = full;
  tooMany.Segments.clear();
  // These segments lie 10 apart and are 5 long, so they do not overlap and stay below 10000: their
  // number is the one thing wrong.
  for (int32_t i = 0; i < 101; ++i) tooMany.Segments.emplace_back(i * 10, 5);
  THttpCacheHead overlapping = full;
  // The first segment ends at 600 and the second starts at 500, so 100 bytes are claimed twice.
  overlapping.Segments = {{0, 600}, {500, 100}};
  struct Case {
    const char* name;
    THttpCacheHead head;
    std::string ifNoneMatch;
  } cases[] = {{"whole", full, "e1"}, {"101 segments", tooMany, ""}, {"overlapping", overlapping, ""}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::string packed = k.head.Pack();
    if (k.head.Segments.size() > 100) {  // Pack keeps 100: write the count the file claims
      packed[120] = 101;
    }
    std::filesystem::create_directories(program.AppRootPath + "temp");
    {
      std::ofstream f(CachePath(path), std::ios::binary);
      f << packed << std::string(THttpCacheHead::kDataOffset - THttpCacheHead::kHeadSize, '\0')
        << std::string(10000, 'x');
    }
    standin::TStandInServer server;
    // The answer is 304 in each case; what differs is the request, which names the ETag only if
    // the head on disk was accepted.
    server.On(path, standin::TextReply("", 304));
    auto* c = Start(server.Url(path), true);
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_EQ(server.Requests()[0].Header("If-None-Match"), k.ifNoneMatch);
    EXPECT_EQ(server.Requests()[0].Header("Range"), "");
    ASSERT_TRUE(services.RunUntil([&] { return c->State() == 12; }));
    c->Stop();
    // The client has to be gone before its cache file is read below.
    ASSERT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
    if (k.ifNoneMatch.empty()) {
      std::ifstream f(CachePath(path), std::ios::binary);
      std::string head(THttpCacheHead::kHeadSize, '\0');
      f.read(head.data(), static_cast<std::streamsize>(head.size()));
      // A refused head must have been overwritten with that of an empty cache, so none of the old
      // segments remain.
      EXPECT_EQ(head, THttpCacheHead().Pack());
    }
  }
}

TEST(HttpCacheHead, EveryCutHeadIsRefusedAndAWholeOneReadsBack) {
  THttpCacheHead head;
  head.ETag = "e1";
  head.Total = 10000;
  head.Segments = {{0, 4000}, {6000, 100}};
  const std::string bytes = head.Pack();
  THttpCacheHead read;
  // Starts with no bytes at all and goes up to one byte short of the whole head.
  for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(read.Unpack(bytes.substr(0, n))) << n;
  ASSERT_TRUE(read.Unpack(bytes));
  // Cached was not set above: 4100 is the sum of the segment lengths, 4000 + 100.
  EXPECT_EQ(read.Cached, 4100);
  EXPECT_EQ(read.Segments, head.Segments);
}
