// A pane's transfers: the same threads and helpers as the program's, run under the
// pane's content rules.
#include <thread>

#include "TransferTestSupport.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"

using namespace vizu;
using vizu_test::Reply;

namespace {

// Fixture that installs a program state of its own with the pane's rules, so the shared transfer
// code runs under them without being told at each call.
class PaneTransfers : public vizu_test::TTransferTest {
 protected:
  PaneTransfers() { Pane.Rules = TContentRules::BookPane; }

  size_t RequestsTo(const std::string& path) {
    size_t n = 0;
    for (auto& r : Server.Requests()) n += r.Path == path;
    return n;
  }

  // Pane is declared before the scope that refers to it, so it is built first and destroyed last.
  TProgramState Pane;
  rtl::TInstallScope<TProgramState> paneScope_{Pane};
};

const std::string kLine = "-----------------------------7d52de522089a\r\n";

TEST_F(PaneTransfers, AGetRunsToItsEndInsideTheCallWithEveryEnding) {
  // Split into 3 and 7 digits, so the second byte has one digit in each piece.
  const std::string hex = "48656C6C6F";  // "Hello", split after an odd digit
  standin::TReply split;
  split.Pieces = {{hex.substr(0, 3), nullptr}, {hex.substr(3), nullptr}};
  standin::TReply unsized = Reply(200, "no length");
  unsized.SendContentLength = false;
  standin::TReply cut = Reply(200, std::string(50, 'a'));
  cut.ContentLength = 80;
  Server.On("/HexDownload.php", split);
  Server.On("/unsized", unsized);
  Server.On("/missing", Reply(404, "gone"));
  Server.On("/cut", cut);
  struct TCase {
    std::string Url;
    bool Hex;
    uint8_t Status;
    std::string Body;
  } cases[] = {
      {Server.Url("/books/b1.mivo"), true, hsOK, "Hello"},
      {Server.Url("/unsized"), false, hsOK, "no length"},
      {Server.Url("/missing"), false, hsNotOK, "gone"},
      {Server.Url("/cut"), false, hsIncomplete, std::string(50, 'a')},
      {"http://127.0.0.1:1/closed", false, hsNoConnection, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Url);
    rtl::TMemoryStream body;
    uint8_t status = 255;
    std::thread::id doneOn;
    auto* t = new TDownloadHttpThread(
        c.Url, &body,
        [&](THttpThread* s) {
          status = s->Status;
          doneOn = std::this_thread::get_id();
        },
        true, false, "", "", false);
    t->HexMode = c.Hex;
    // Run is called directly instead of Start, so the transfer happens on the calling thread.
    // HexMode has to be set before this, and the results are read from what the callback stored,
    // not from the thread object.
    t->Run();
    // Over before Run returned, on this thread, without the message loop.
    EXPECT_EQ(doneOn, std::this_thread::get_id());
    EXPECT_EQ(status, c.Status);
    EXPECT_EQ(body.Data(), c.Body);
  }
  // No transfer may still be counted as live, including those that failed.
  EXPECT_EQ(THttpThread::LiveThreads(), 0);
}

TEST_F(PaneTransfers, TheHelpersMakeOneAttemptUnderThePanesRulesAndThreeUnderTheProgramsElse) {
  Server.On("/down", Reply(503, "busy"));
  Server.On("/post", Reply(500, "down"));
  // The old entry shows that a failed get empties the list and does not leave earlier content to
  // be taken for an answer.
  rtl::TStringList list{"stale"};
  HttpGetToList(Server.Url("/down"), list);
  EXPECT_TRUE(list.Empty());
  std::string file = Dir + "/list.mivo";
  HttpGetToFile(Server.Url("/down"), file);
  EXPECT_FALSE(rtl::FileExists(file));
  EXPECT_FALSE(HttpPostToList(Server.Url("/post"), "a=1", list));
  // Two gets, one to a list and one to a file, make one request each.
  EXPECT_EQ(RequestsTo("/down"), 2u);
  EXPECT_EQ(RequestsTo("/post"), 1u);

  Pane.Rules = TContentRules::Program;
  HttpGetToList(Server.Url("/down"), list);
  // Three more attempts under the program's rules bring the count from 2 to 5. Changing Pane is
  // enough, because the installed state is that same object.
  EXPECT_EQ(RequestsTo("/down"), 5u);
}

TEST_F(PaneTransfers, AnUploadSendsThePanesFormByteForByte) {
  Server.On("/up/Save.ASP", Reply(200, "OK"));
  Server.On("/up/save.php", Reply(200, "OK"));
  const std::string content("ID3\0\x01\xff-mp3", 10);
  struct TCase {
    std::string Url;
    const char* Field;
  } cases[] = {
      {Server.Url("/up/Save.ASP?ContentType=a.1"), "file_Targ"},
      {Server.Url("/up/save.php"), "userfile"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Url);
    size_t before = Server.Requests().size();
    rtl::TStringList reply;
    rtl::TMemoryStream source(content);
    // A quote or a line break in a name would end the field or add a header.
    TStreamDownload_Class upload;
    // The line breaks are removed from both values and the quote from the name. The text after the
    // break stays, but as part of the same header line: audio/mpegX-Evil: 1.
    EXPECT_TRUE(upload.UploadStreamToList(c.Url, &source, reply, "audio/mpeg\r\nX-Evil: 1",
                                          "tom.\"7_1\r\n.mp3"));
    EXPECT_EQ(reply, (rtl::TStringList{"OK"}));
    ASSERT_EQ(Server.Requests().size(), before + 1);
    auto req = Server.Requests().back();
    EXPECT_EQ(req.Header("Content-Type"), "multipart/form-data; boundary=---------------------------7d52de522089a");
    EXPECT_EQ(req.Header("Accept"), "*/*");
    // The pane's form differs from the program's: a max_file_size part comes before the file, and
    // the body ends with the same delimiter line as it began.
    EXPECT_EQ(req.Body, kLine + "Content-Disposition: form-data; name=\"max_file_size\"\r\n\r\n" + "20000000\r\n" +
                            kLine + "Content-Disposition: form-data; name=\"" + c.Field +
                            "\"; filename=\"tom.7_1.mp3\"\r\n" + "Content-State: form-data\r\n" +
                            "Content-Type: audio/mpegX-Evil: 1\r\n\r\n" + content + "\r\n" + kLine);
  }
}

TEST_F(PaneTransfers, APostWhoseServerSaysNothingIsGivenUpAfterTheIdleLimitWithoutAPause) {
  auto gate = Server.NewGate();
  standin::TReply silent = Reply(200, "too late");
  silent.HoldHead = gate;
  Server.On("/login.asp", silent);
  Services.WaitForReal = false;
  // Each sleep first waits until the server has the request, so the idle limit cannot run out on
  // the test's clock before the request has arrived.
  Services.OnSleep = [&] { Server.WaitForRequests(1); };
  uint64_t start = Services.TickMs();
  rtl::TStringList reply;
  EXPECT_FALSE(HttpPostToList(Server.Url("/login.asp"), "MemberName=tom", reply));
  double elapsed = Services.ElapsedSeconds(start);
  EXPECT_GE(elapsed, 86.4);
  // The margin of 0.1 seconds leaves no room for a pause or a second attempt after the limit of
  // 86.4.
  EXPECT_LE(elapsed, 86.4 + 0.1);
  EXPECT_EQ(RequestsTo("/login.asp"), 1u);
  // Releases the reply still held on the server once the client has given up.
  gate->Open();
  Services.OnSleep = nullptr;
}

}  // namespace
