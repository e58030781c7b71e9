/*
 * Runs the blocking HTTP helpers against a scripted local server and checks what is left in the
 * list, file or stream after failed and successful attempts. Server replies are queued per path,
 * and the request log shows how many attempts were made. The last two tests drive a simulated
 * clock through the OnSleep hook and hold replies back with gates, so minutes of waiting pass
 * quickly and in a fixed order.
 */
#include "foundation/BlockingTransfers.h"

#include "TransferTestSupport.h"
#include "rtl/Paths.h"

using namespace vizu;
using vizu_test::Reply;

namespace {

class BlockingTransfers : public vizu_test::TTransferTest {
 protected:
  // Counts from the start of the test, so later expectations include the requests of earlier
  // calls.
  size_t RequestsTo(const std::string& path) {
    size_t n = 0;
    for (auto& r : Server.Requests()) n += r.Path == path;
    return n;
  }
  // Announces more bytes than it sends, so the transfer fails although its status is 200.
  standin::TReply CutShort(std::string body, int64_t announced) {
    standin::TReply r = Reply(200, std::move(body));
    r.ContentLength = announced;
    return r;
  }
};

TEST_F(BlockingTransfers, GetToListKeepsOnlyTheAttemptThatSucceeded) {
  // This is 60 bytes long, exactly what the first reply lacks (160 - 100). A client that appended
  // the retry to the partial body would reach the announced length and take the mixture for a
  // complete reply.
  std::string second = "line one\r\nline two\r\n" + std::string(40, 'z');
  Server.On("/list.txt", {CutShort(std::string(100, 'a'), 160), Reply(200, second)});
  rtl::TStringList list;
  HttpGetToList(Server.Url("/list.txt"), list);
  EXPECT_EQ(list, (rtl::TStringList{"line one", "line two", std::string(40, 'z')}));
  EXPECT_EQ(RequestsTo("/list.txt"), 2u);
}

TEST_F(BlockingTransfers, GetToListTriesThreeTimesOrOnceWithNoRetry) {
  Server.On("/down", Reply(503, "busy"));
  rtl::TStringList list{"stale"};
  HttpGetToList(Server.Url("/down"), list, true);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(RequestsTo("/down"), 1u);
  list.Add("stale");
  HttpGetToList(Server.Url("/down"), list);
  EXPECT_TRUE(list.Empty());
  // One request from the call without retry plus three from this one.
  EXPECT_EQ(RequestsTo("/down"), 4u);
}

TEST_F(BlockingTransfers, GetToFileHoldsTheSuccessfulAttemptOrNothing) {
  std::string file = Dir + "/book.lst";
  ASSERT_TRUE(rtl::WriteFileBytes(file, "an old file"));
  Server.On("/book.lst", {CutShort(std::string(100, 'a'), 160), Reply(200, std::string(60, 'b'))});
  HttpGetToFile(Server.Url("/book.lst"), file);
  std::string got;
  ASSERT_TRUE(rtl::ReadFileBytes(file, got));
  EXPECT_EQ(got, std::string(60, 'b'));

  Server.On("/gone.lst", Reply(404, "no"));
  HttpGetToFile(Server.Url("/gone.lst"), file);
  // Neither the body of the 404 reply nor the content of the earlier download may remain under
  // this name.
  EXPECT_FALSE(rtl::FileExists(file));
  EXPECT_EQ(RequestsTo("/gone.lst"), 3u);
}

TEST_F(BlockingTransfers, PostStopsAtTheFirstSuccessAndUploadGivesTheReplyAsOneLine) {
  Server.On("/post.php", {Reply(500, "down"), Reply(200, "OK\r\nid=4"), Reply(200, "never")});
  rtl::TStringList reply;
  EXPECT_TRUE(HttpPostToList(Server.Url("/post.php"), "a=1", reply));
  EXPECT_EQ(reply, (rtl::TStringList{"OK", "id=4"}));
  EXPECT_EQ(RequestsTo("/post.php"), 2u);

  std::string path = Dir + "/rec.mp3";
  ASSERT_TRUE(rtl::WriteFileBytes(path, "ID3 mp3 bytes"));
  Server.On("/up.php", Reply(200, "done\r\n7"));
  EXPECT_TRUE(HttpUploadFile(Server.Url("/up.php"), path, reply, "audio/mpeg", "rec.mp3"));
  // Unlike the post above, the upload does not split the reply at its line break.
  EXPECT_EQ(reply, (rtl::TStringList{"done\r\n7"}));
  EXPECT_NE(Server.Requests().back().Body.find("ID3 mp3 bytes"), std::string::npos);
  EXPECT_THROW(HttpUploadFile(Server.Url("/up.php"), Dir + "/missing.mp3", reply, "audio/mpeg", "x"),
               rtl::EFileError);
}

TEST_F(BlockingTransfers, ASilentServerIsGivenUpAfterTheInactivityLimitAndAPause) {
  auto gate = Server.NewGate();
  standin::TReply silent = Reply(200, "too late");
  silent.HoldHead = gate;
  Server.On("/silent", silent);
  // The clock races ahead while the server, holding the request, says nothing.
  Services.WaitForReal = false;
  // Holds the clock until the request has reached the server; otherwise the limit could pass
  // before anything was sent, and the request count below would be wrong.
  Services.OnSleep = [&] { Server.WaitForRequests(1); };
  uint64_t start = Services.TickMs();
  rtl::TMemoryStream stream;
  TStreamDownload_Class download;
  EXPECT_FALSE(download.DownloadToStream(Server.Url("/silent"), &stream));
  double elapsed = Services.ElapsedSeconds(start);
  // The limit of 86.4 s is a thousandth of a day; with the 5 s pause the call returns between 91.4
  // and 91.5 s on the simulated clock.
  EXPECT_GE(elapsed, 86.4 + 5);
  EXPECT_LE(elapsed, 86.4 + 5 + 0.1);
  EXPECT_FALSE(download.Busy);
  EXPECT_EQ(RequestsTo("/silent"), 1u);
  gate->Open();
  Services.OnSleep = nullptr;
}

TEST_F(BlockingTransfers, AServerThatKeepsSendingIsNeverGivenUp) {
  // Three pieces a minute apart: three minutes in all, but never 86.4 s without one.
  standin::TReply slow;
  std::vector<std::shared_ptr<standin::TGate>> gates;
  for (const char* piece : {"one ", "two ", "three"}) {
    gates.push_back(Server.NewGate());
    slow.Pieces.push_back({piece, gates.back()});
  }
  Server.On("/slow", slow);
  TStreamDownload_Class download;
  Services.WaitForReal = false;
  uint64_t start = Services.TickMs();
  size_t next = 0;
  Services.OnSleep = [&] {
    // Piece n is released once n minutes have passed: at 60000, 120000 and 180000 ms. Sleeps
    // before that just let the clock run.
    if (next >= gates.size() || Services.TickMs() - start < 60000 * (next + 1)) return;
    // Read before the gate opens: if the piece arrived first, the wait below would look for a
    // change that had already happened.
    rtl::TDateTime seen = download.LastActivity;
    gates[next++]->Open();
    // Let the piece arrive before the clock moves on.
    EXPECT_TRUE(standin::Eventually([&] { return download.LastActivity != seen; }));
    // The end of the reply comes in real time too: from the last piece on, a sleep
    // waits for it rather than racing the clock past the give-up limit.
    if (next == gates.size()) Services.WaitForReal = true;
  };
  rtl::TMemoryStream stream;
  EXPECT_TRUE(download.DownloadToStream(Server.Url("/slow"), &stream));
  EXPECT_EQ(stream.Data(), "one two three");
  EXPECT_GE(Services.ElapsedSeconds(start), 180);
  // The hook refers to locals of this test, so it must be gone before they are.
  Services.OnSleep = nullptr;
}

}  // namespace
