#include "foundation/HttpThreads.h"

#include <atomic>
#include <optional>
#include <vector>

#include "TransferTestSupport.h"
#include "foundation/AppGlobals.h"

using namespace vizu;
using vizu_test::Reply;

namespace {

// What a completion left behind. Done stays false until the callback has run, and Total stays -1
// for a thread that is not a download.
struct TOutcome {
  bool Done = false;
  uint8_t Status = 255;
  int32_t Total = -1;
};

// A completion that records the outcome.
THttpDoneEvent Into(TOutcome& out) {
  // The outcome is captured by reference, so it must outlive the transfer. The cast gives null for
  // uploads and posts, which have no Total to copy.
  return [&out](THttpThread* s) {
    auto* d = dynamic_cast<TDownloadHttpThread*>(s);
    out = {true, s->Status, d ? d->Total : -1};
  };
}

class HttpThreads : public vizu_test::TTransferTest {
 protected:
  // Runs one download to its completion.
  TOutcome Download(const std::string& url, rtl::TStream* stream, const std::string& proxy = "",
                    const std::function<void(TDownloadHttpThread*)>& setup = nullptr) {
    TOutcome out;
    auto* t = new TDownloadHttpThread(url, stream, Into(out), false, false, "", proxy, true);
    // Fields such as OnProgress and the limits are set before Start, while the transfer is not yet
    // running and cannot be reading them.
    if (setup) setup(t);
    t->Start();
    // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
    // function that returns an outcome.
    EXPECT_TRUE(Services.RunUntil([&] { return out.Done; }));
    return out;
  }

  // Gets a port on which nothing listens by letting a short-lived server take one and then
  // stopping it. The number is read while that server is still up.
  int ClosedPort() {
    standin::TStandInServer gone;
    int port = gone.Port();
    gone.Stop();
    return port;
  }
};

TEST_F(HttpThreads, DownloadSendsTheExactRequestAndReportsEveryPiece) {
  std::string body(20000, 'x');
  Server.On("/data/list.txt", Reply(200, body));
  rtl::TMemoryStream stream;
  std::vector<int32_t> remaining;
  TOutcome out;
  auto* t = new TDownloadHttpThread(Server.Url("/data/list.txt?id=3"), &stream,
                                    Into(out), true, false, "", "", true);
  t->OnProgress = [&remaining](THttpThread*, int32_t zero, int32_t left) {
    EXPECT_EQ(zero, 0);
    remaining.push_back(left);
  };
  t->Start();
  ASSERT_TRUE(Services.RunUntil([&] { return out.Done; }));

  EXPECT_EQ(out.Status, hsOK);
  EXPECT_EQ(stream.Data(), body);
  ASSERT_EQ(Server.Requests().size(), 1u);
  // The whole request is compared, so header order and spelling matter as well as content. The
  // query string is sent on, although the server's route is registered without it.
  EXPECT_EQ(Server.Requests()[0].Raw,
            "GET /data/list.txt?id=3 HTTP/1.1\r\n"
            "Host: 127.0.0.1:" + std::to_string(Server.Port()) + "\r\n"
            "User-Agent: Vantorel\r\n"
            "Accept: */*\r\n"
            "Pragma: no-cache\r\n"
            "Cache-Control: no-cache\r\n"
            "\r\n");
  ASSERT_FALSE(remaining.empty());
  EXPECT_EQ(remaining.back(), 0);
  // Each report must lower the remaining count by 1 to 8196 bytes. From 20000 down to 0 that takes
  // at least three reports, so a single report at the end would fail.
  int32_t before = 20000;
  for (int32_t left : remaining) {
    EXPECT_LE(before - left, 8196);
    EXPECT_GT(before - left, 0);
    before = left;
  }
}

TEST_F(HttpThreads, EveryWayATransferCanEndHasItsStatus) {
  auto endGate = Server.NewGate();
  standin::TReply cutShort = Reply(200, std::string(40, 'a'));
  // Announces 100 bytes and sends 40, so the client can tell from the length alone that the body
  // is short.
  cutShort.ContentLength = 100;
  standin::TReply noLengthDropped = Reply(200, std::string(40, 'b'));
  noLengthDropped.SendContentLength = false;
  noLengthDropped.HoldEnd = endGate;  // dropped only once the client holds the bytes
  noLengthDropped.End = standin::TEnd::Reset;
  standin::TReply noLengthClosed = Reply(200, std::string(40, 'c'));
  // With no length told, the orderly close is itself the end of the body, so these 40 bytes count
  // as whole. The reset reply above carries as many bytes and does not.
  noLengthClosed.SendContentLength = false;
  standin::TReply dropped;
  dropped.DropWithoutReply = true;
  Server.On("/ok", Reply(200, "fine"));
  Server.On("/missing", Reply(404, "<html>not here</html>"));
  Server.On("/cut", cutShort);
  Server.On("/nolength-dropped", noLengthDropped);
  Server.On("/nolength-closed", noLengthClosed);
  Server.On("/dropped", dropped);
  // The same dead address serves as a URL's host in one case and as the named proxy in another.
  // The two failures have different statuses, hsNoConnection and hsNoSession.
  std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());

  struct TCase {
    const char* Name;
    std::string Url, Proxy;
    uint8_t Status;
  } cases[] = {
      {"2xx, whole body", Server.Url("/ok"), "", hsOK},
      {"404 with a whole body", Server.Url("/missing"), "", hsNotOK},
      {"body shorter than its Content-Length", Server.Url("/cut"), "", hsIncomplete},
      {"no Content-Length, connection dropped", Server.Url("/nolength-dropped"), "", hsIncomplete},
      {"no Content-Length, orderly close", Server.Url("/nolength-closed"), "", hsOK},
      {"connection dropped before any reply", Server.Url("/dropped"), "", hsSendFailed},
      {"nothing listens", "http://" + closed + "/x", "", hsNoConnection},
      {"named proxy unreachable", Server.Url("/ok"), closed, hsNoSession},
      {"no host in the URL", "http://:80/x", "", hsNoRequest},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    rtl::TMemoryStream stream;
    TOutcome out = Download(c.Url, &stream, c.Proxy, [&](TDownloadHttpThread* t) {
      // The first progress report shows that the client holds bytes, and only then may the server
      // reset the connection. An earlier reset could discard them and turn the case into another
      // kind of failure. Only the reply for /nolength-dropped waits on this gate.
      t->OnProgress = [&](THttpThread*, int32_t, int32_t) { endGate->Open(); };
    });
    EXPECT_EQ(out.Status, c.Status);
  }
}

TEST_F(HttpThreads, AStoppedDownloadIsIncompleteAndKeepsWhatItGot) {
  // This gate is never opened in the test, so the second piece stays back and the download can end
  // only through Terminate.
  auto second = Server.NewGate();
  standin::TReply slow;
  slow.Pieces = {{"first-", nullptr}, {"second", second}};
  Server.On("/slow", slow);
  rtl::TMemoryStream stream;
  // Atomic because the transfer's thread counts while the test polls the value.
  std::atomic<int> pieces{0};
  TOutcome out;
  auto* t = new TDownloadHttpThread(Server.Url("/slow"), &stream, Into(out),
                                    false, false, "", "", true);
  t->OnProgress = [&](THttpThread*, int32_t, int32_t) { ++pieces; };
  t->Start();
  ASSERT_TRUE(Services.RunUntil([&] { return pieces > 0; }));
  t->Terminate();
  ASSERT_TRUE(Services.RunUntil([&] { return out.Done; }));
  EXPECT_EQ(out.Status, hsIncomplete);
  EXPECT_EQ(stream.Data(), "first-");

  // Told to stop before it began: nothing is asked, and it is no success either.
  out = {};
  auto* early = new TDownloadHttpThread(Server.Url("/slow"), &stream, Into(out),
                                        false, false, "", "", true);
  // The stop request comes before Start, yet the thread must still be started for its completion
  // to arrive. The request count below stays at 1, from the first download.
  early->Terminate();
  early->Start();
  ASSERT_TRUE(Services.RunUntil([&] { return out.Done; }));
  EXPECT_EQ(out.Status, hsIncomplete);
  EXPECT_EQ(Server.Requests().size(), 1u);
}

// Every transfer runs under the one policy: a transfer made without a word about its
// kind has a file's limits, and each kind is cut off past its size, after a silent
// server's stall and at its deadline, whatever the caller forgot to say.
TEST_F(HttpThreads, EveryTransferIsBoundedInSizeAndTime) {
  rtl::TInstalledCopy<TTransferState> transfers;
  // The first number in each set is the size bound, repeated in the table below: 16 << 10 is 16384
  // bytes for a reply, 64 << 10 is 65536 for a file and 256 << 10 is 262144 for a lesson.
  TransferState().ReplyLimits = {16 << 10, 5000, 300, 60000};
  TransferState().FileLimits = {64 << 10, 5000, 300, 60000};
  TransferState().LessonLimits = {256 << 10, 5000, 300, 60000};
  standin::TReply endless = Reply(200, std::string(4 << 20, 'x'));  // far past every bound, no length told
  endless.SendContentLength = false;
  standin::TReply announced = Reply(200, "small");
  // Announces 1 GiB and sends five bytes, so the told length alone is past every bound although
  // the body would fit.
  announced.ContentLength = 1 << 30;
  standin::TReply silent = Reply(200, "never");
  // Nothing in the test opens this gate, so the reply's head never comes. The stalled reply below
  // differs in sending its head and one piece first.
  silent.HoldHead = Server.NewGate();
  standin::TReply stalled;
  stalled.Pieces = {{"begun", nullptr}, {"never", Server.NewGate()}};
  stalled.SendContentLength = false;
  Server.On("/endless", endless);
  Server.On("/announced", announced);
  Server.On("/silent", silent);
  Server.On("/stalled", stalled);
  // An empty kind means UseLimits is not called at all. Its bound equals that of a file, which is
  // the default being checked.
  struct TKind {
    const char* name;
    std::optional<TTransferKind> kind;
    int64_t bound;
  } kinds[] = {{"unnamed", std::nullopt, 64 << 10},
               {"reply", TTransferKind::Reply, 16 << 10},
               {"file", TTransferKind::File, 64 << 10},
               {"lesson", TTransferKind::Lesson, 256 << 10}};
  for (const TKind& k : kinds)
    for (const char* path : {"/endless", "/announced", "/silent", "/stalled"}) {
      SCOPED_TRACE(std::string(k.name) + " " + path);
      rtl::TMemoryStream stream;
      const TOutcome out = Download(Server.Url(path), &stream, "", [&](TDownloadHttpThread* t) {
        if (k.kind) t->UseLimits(*k.kind);
      });
      // The ways of being cut off need not share a status, so the check is only that none passes
      // for success. Four kinds by four paths make sixteen downloads.
      EXPECT_NE(out.Status, hsOK);
      EXPECT_LE(stream.Size(), k.bound);
    }
  // A server that trickles never stalls: the whole exchange still has its deadline.
  TransferState().FileLimits = {64 << 10, 5000, 0, 500};
  rtl::TMemoryStream stream;
  EXPECT_NE(Download(Server.Url("/stalled"), &stream).Status, hsOK);
  // A form's reply is bounded as a download's is.
  TOutcome posted;
  rtl::TMemoryStream reply;
  auto* post = new TPostHttpThread(Server.Url("/endless"), "a=1", &reply, Into(posted), "");
  // A post is given its kind explicitly, as a download is. The endless body of 4 MiB must then
  // stop at 16384 bytes.
  post->UseLimits(TTransferKind::Reply);
  post->Start();
  ASSERT_TRUE(Services.RunUntil([&] { return posted.Done; }));
  EXPECT_EQ(posted.Status, hsIncomplete);
  EXPECT_LE(reply.Size(), 16 << 10);
}

// A folder bounded as a whole (a pane's Temp, where pages name what is fetched): a
// download into a file there fits what the folder holds on the disk already, told or
// not told its length; a file elsewhere, or the folder emptied, is not held to it.
TEST_F(HttpThreads, ADownloadIntoTheBoundedFolderFitsWhatTheFolderHolds) {
  rtl::TInstalledCopy<TTransferState> transfers;
  standin::TTempFolder folder;
  const std::string temp = folder.Path() + "/temp/", other = folder.Path() + "/Download/";
  ASSERT_TRUE(rtl::ForceDirectories(temp) && rtl::ForceDirectories(other));
  TransferState().BoundedFolder = folder.Path() + "/Temp/";  // found in any letter case
  // 1 << 20 is 1024 KB. The 600 KB file already held leaves room for one download of 300 KB, but
  // not for two.
  TransferState().BoundedFolderBytes = 1 << 20;
  const std::string held = temp + "held.mivo";
  ASSERT_TRUE(rtl::WriteFileBytes(held, std::string(600 << 10, 'h')));
  standin::TReply told = Reply(200, std::string(300 << 10, 'x'));
  standin::TReply untold = told;
  untold.SendContentLength = false;
  Server.On("/told", told);
  Server.On("/untold", untold);
  struct TCase {
    const char* file;
    const char* path;
    bool removeHeld;
    bool whole;
  } cases[] = {
      {"a.mivo", "/told", false, true},          // 600 + 300 KB fit
      {"b.mivo", "/told", false, false},         // 900 + 300 KB do not: refused on its length
      {"c.mivo", "/untold", false, false},       // nor cut off while it comes
      {"../Download/d.mivo", "/told", false, true},  // another folder is not bounded
      {"e.mivo", "/untold", true, true},         // the folder emptied makes room
  };
  // The order of the cases matters: a.mivo stays on the disk and brings the folder to 900 KB,
  // which is why b.mivo and c.mivo do not fit.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    // Removing both large files frees 900 KB. Whatever b.mivo and c.mivo left is at most 124 KB
    // each, so another 300 KB fits.
    if (c.removeHeld) {
      rtl::DeleteFile(held);
      rtl::DeleteFile(temp + "a.mivo");
    }
    // For the Download case this path starts with the temp folder and leaves it through "..", so
    // comparing the start of the raw text would wrongly hold the file to the bound.
    auto file = rtl::TFileStream::TryOpen(temp + c.file, rtl::TFileMode::Create);
    ASSERT_TRUE(file);
    const TOutcome out = Download(Server.Url(c.path), file.get());
    EXPECT_EQ(out.Status == hsOK, c.whole);
    // The size is really tested only for downloads that should finish, at 307200 bytes; for the
    // others the check below sets the limit.
    EXPECT_EQ(file->Size(), c.whole ? int64_t{300 << 10} : file->Size());
    if (!c.whole) {
      // The room left beside 900 KB is 1048576 - 921600 = 126976 bytes. A refused or cut download
      // may keep up to that much, but no more.
      EXPECT_LE(file->Size(), int64_t{(1 << 20) - (900 << 10)});
    }
  }
}

TEST(HttpUrlParts, PortsAndPaths) {
  struct TCase {
    const char* Url;
    const char* Host;
    int32_t Port;
    const char* Path;
    bool Https;
  } cases[] = {
      {"http://books.example:8080/a/b.mivo?x=1", "books.example", 8080, "/a/b.mivo?x=1", false},
      {"HTTP://books.example/list.txt", "books.example", 80, "/list.txt", false},
      {"https://books.example/list.txt", "books.example", 443, "/list.txt", true},
      {"https://books.example:8443/", "books.example", 8443, "/", true},
      {"http://books.example:port/x", "books.example", 80, "/x", false},
      {"http://books.example", "books.example", 80, "", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Url);
    std::string host, path;
    int32_t port = 0;
    bool https = false;
    // The scheme is matched in any letter case and decides the default port, 80 or 443. A port
    // that is not a number falls back to the default, a query stays part of the path, and a URL
    // without a path gives an empty one, not "/".
    SplitHttpUrl(c.Url, host, port, path, https);
    EXPECT_EQ(host, c.Host);
    EXPECT_EQ(port, c.Port);
    EXPECT_EQ(path, c.Path);
    EXPECT_EQ(https, c.Https);
  }
}

TEST(HttpUrlParts, HexDownloadPaths) {
  // The leading slash and the query are dropped, and the extension is recognised in capitals while
  // the name keeps its own case. Paths with another extension come back unchanged.
  EXPECT_EQ(HexDownloadPath("/books/Unit1.MIVO?v=3"), "/HexDownload.php?FileName=books/Unit1.MIVO");
  EXPECT_EQ(HexDownloadPath("/a.mivo"), "/HexDownload.php?FileName=a.mivo");
  EXPECT_EQ(HexDownloadPath(".mivo"), ".mivo");  // five characters are not a file name
  EXPECT_EQ(HexDownloadPath("/books/list.txt"), "/books/list.txt");
}

TEST_F(HttpThreads, HexModeAsksTheHexServiceAndCarriesOddDigitsAcrossPieces) {
  // "Hello, vizu" as hex text, cut at odd places.
  std::string hex = "48656c6c6f2c2076697a75";
  // The pieces hold 1, 2, 9, 1 and 9 digits, 22 in all. After the first, second and fourth an odd
  // digit is left over and must wait for the next piece to complete its byte.
  std::vector<std::string> cuts = {hex.substr(0, 1), hex.substr(1, 2), hex.substr(3, 9), hex.substr(12, 1),
                                   hex.substr(13)};
  standin::TReply reply;
  std::vector<std::shared_ptr<standin::TGate>> gates;
  for (auto& cut : cuts) {
    gates.push_back(Server.NewGate());
    reply.Pieces.push_back({cut, gates.back()});
  }
  Server.On("/HexDownload.php", reply);
  rtl::TMemoryStream stream;
  std::atomic<size_t> pieces{0};
  TOutcome out;
  auto* t = new TDownloadHttpThread(Server.Url("/books/Unit1.MIVO?v=3"), &stream,
                                    Into(out),
                                    false, false, "", "", true);
  t->HexMode = true;
  t->OnProgress = [&](THttpThread*, int32_t, int32_t) { ++pieces; };
  t->Start();
  // One piece at a time, so each reaches the thread on its own.
  for (size_t i = 0; i < gates.size(); ++i) {
    gates[i]->Open();
    // Progress must be reported for the first piece too, although its single digit completes no
    // byte; otherwise this wait would not end.
    ASSERT_TRUE(Services.RunUntil([&] { return pieces > i; }));
  }
  ASSERT_TRUE(Services.RunUntil([&] { return out.Done; }));
  EXPECT_EQ(out.Status, hsOK);
  // Total counts the 22 hex digits received, not the 11 bytes decoded from them.
  EXPECT_EQ(out.Total, static_cast<int32_t>(hex.size()));
  EXPECT_EQ(stream.Data(), "Hello, vizu");
  EXPECT_EQ(Server.Requests()[0].Target, "/HexDownload.php?FileName=books/Unit1.MIVO");
}

TEST_F(HttpThreads, ProxiedHostsGoThroughTheRoomServerButNeverTheProductsOwnProxy) {
  Server.On("/list.txt", Reply(200, "via proxy"));
  {
    // The list may be used only between LockList and UnlockList. The inner block ends the
    // reference's life along with the lock.
    auto& list = TransferState().ProxiedHostNames.LockList();
    list = {"a.example", "Books.Example", "c.example"};
    TransferState().ProxiedHostNames.UnlockList();
  }
  SetCurrentRoomServerHost("127.0.0.1:" + std::to_string(Server.Port()));
  rtl::TMemoryStream stream;
  TOutcome out = Download("http://books.example/list.txt", &stream);
  EXPECT_EQ(out.Status, hsOK);
  EXPECT_EQ(stream.Data(), "via proxy");
  ASSERT_EQ(Server.Requests().size(), 1u);
  // A full URL as the target is the form used towards a proxy. The direct request further down
  // carries only the path.
  EXPECT_EQ(Server.Requests()[0].Target, "http://books.example/list.txt");

  // A proxy inside the product's own domain is passed by: the request goes direct.
  ProgramState().ProductDomain = "mivo.example";
  out = Download(Server.Url("/list.txt"), &stream, "proxy.mivo.example:1");
  EXPECT_EQ(out.Status, hsOK);
  EXPECT_EQ(Server.Requests()[1].Target, "/list.txt");
  // Clears the room server and the host list, which are shared state and would otherwise redirect
  // later transfers.
  SetCurrentRoomServerHost("");
  TransferState().ProxiedHostNames.LockList().clear();
  TransferState().ProxiedHostNames.UnlockList();
}

TEST_F(HttpThreads, AHandedOverStreamIsFreedWithTheThreadWithOrWithoutCompletion) {
  // Raises a flag in its destructor, so the test can see the moment the stream is freed. The flag
  // must outlive the stream.
  struct TTrackedStream : rtl::TMemoryStream {
    std::atomic<bool>* Freed;
    explicit TTrackedStream(std::atomic<bool>* f) : Freed(f) {}
    ~TTrackedStream() override { *Freed = true; }
  };
  Server.On("/notify", Reply(200, "ok"));
  for (bool withCompletion : {false, true}) {
    SCOPED_TRACE(withCompletion);
    std::atomic<bool> freed{false};
    bool done = false;
    THttpDoneEvent onDone;
    if (withCompletion) onDone = [&](THttpThread*) { done = true; };
    auto* t = new TDownloadHttpThread(Server.Url("/notify"), std::make_unique<TTrackedStream>(&freed), onDone, true,
                                      false, "", "", true);
    t->Start();
    // Waits for the stream to be freed, since without a completion there is no other signal. As
    // done is read straight afterwards, the completion must have run before the stream goes.
    EXPECT_TRUE(Services.RunUntil([&] { return freed.load(); }));
    EXPECT_EQ(done, withCompletion);
  }
  EXPECT_EQ(Server.Requests().size(), 2u);
}

TEST_F(HttpThreads, UploadSendsTheMultipartBodyByteForByte) {
  Server.On("/up/Save.asp", Reply(200, "saved 9"));
  Server.On("/up/save.php", Reply(500, "broken"));
  // The explicit length of 12 keeps the zero byte after RIFF and all that follows it, so the body
  // check also covers binary content.
  const std::string content("RIFF\0\x01\xff-data", 12);
  struct TCase {
    std::string Url;
    const char* Field;
    uint8_t Status;
    const char* ReplyText;
  } cases[] = {
      {Server.Url("/up/Save.asp?UserID=3"), "file_Targ", hsOK, "saved 9"},
      {Server.Url("/up/save.php"), "userfile", hsNotOK, "broken"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto& c = cases[i];
    SCOPED_TRACE(c.Url);
    rtl::TMemoryStream source(content);
    source.SetPosition(5);  // sent from its start whatever its position
    std::vector<int32_t> progress;
    bool done = false;
    uint8_t status = 255;
    std::string replyText;
    auto* t = new TUpLoadHttpThread(c.Url, &source,
                                    [&](THttpThread* s) {
                                      status = s->Status;
                                      // The reply text is copied inside the callback, while the
                                      // thread object is still there. The second case shows that a
                                      // 500 reply delivers its text as well.
                                      replyText = static_cast<TUpLoadHttpThread*>(s)->ReplyText;
                                      done = true;
                                    },
                                    "audio/x-wav", "rec 1.wav");
    t->OnProgress = [&](THttpThread*, int32_t, int32_t left) { progress.push_back(left); };
    t->Start();
    ASSERT_TRUE(Services.RunUntil([&] { return done; }));
    EXPECT_EQ(status, c.Status);
    EXPECT_EQ(replyText, c.ReplyText);

    // Each delimiter line is two dashes followed by the boundary named in the header, and the last
    // one ends in two more. The field name follows the script's extension: file_Targ for .asp and
    // userfile for .php.
    std::string body = std::string("-------------------------------08546786412799\r\n") +
                       "Content-Disposition: form-data; name=\"" + c.Field + "\"; filename=\"rec 1.wav\"\r\n" +
                       "Content-State: form-data\r\n" + "Content-Type: audio/x-wav\r\n" + "\r\n" + content +
                       "\r\n-------------------------------08546786412799--\r\n";
    auto req = Server.Requests().at(i);
    std::string target = c.Url.substr(c.Url.find('/', 7));
    EXPECT_EQ(req.Raw, "POST " + target + " HTTP/1.1\r\n" +
                           "Host: 127.0.0.1:" + std::to_string(Server.Port()) + "\r\n" +
                           "User-Agent: Vantorel\r\n" +
                           "Accept: */*\r\n" +
                           "Content-Type: multipart/form-data; boundary=-----------------------------08546786412799\r\n" +
                           "Content-Length: " + std::to_string(body.size()) + "\r\n" +
                           "\r\n" + body);
    // Bytes still to send after the content, then the countdown while the reply is read.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress[0], 0);
    // Once the content is sent, progress no longer means bytes left: it restarts at the body size
    // plus 20000 and then falls by 10000.
    int32_t countdown = static_cast<int32_t>(body.size()) + 20000;
    EXPECT_EQ(progress[1], countdown);
    EXPECT_EQ(progress[2], countdown - 10000);
  }
}

TEST_F(HttpThreads, AnUploadWhoseSourceEndsEarlyIsIncomplete) {
  // Claims more than it can give, as a file cut short while being sent would.
  struct TShortStream : rtl::TStream {
    int64_t Pos = 0;
    int64_t Read(void* buf, int64_t count) override {
      // Gives 100 bytes in total and then 0, the sign of the end, while Size goes on claiming
      // 20000.
      int64_t n = std::min<int64_t>(count, 100 - Pos);
      std::fill_n(static_cast<char*>(buf), n, 'r');
      Pos += n;
      return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Size() const override { return 20000; }
    void SetSize(int64_t) override {}
    int64_t Position() const override { return Pos; }
    void SetPosition(int64_t pos) override { Pos = pos; }
  };
  Server.On("/up.php", Reply(200, "saved"));
  TShortStream source;
  TOutcome out;
  auto* t = new TUpLoadHttpThread(Server.Url("/up.php"), &source, Into(out), "audio/mpeg", "a.mp3");
  t->Start();
  ASSERT_TRUE(Services.RunUntil([&] { return out.Done; }));
  // The server would answer 200, but an upload that gave fewer bytes than it claimed must not
  // count as saved.
  EXPECT_EQ(out.Status, hsIncomplete);
}

TEST_F(HttpThreads, FormPostGoesToTheUrlsOwnPort) {
  Server.On("/Login.php", Reply(200, "OK\r\nToken=1"));
  rtl::TMemoryStream reply;
  bool done = false;
  uint8_t status = 255;
  auto* t = new TPostHttpThread(Server.Url("/Login.php"), "UserName=a%20b&Pass=1", &reply,
                                [&](THttpThread* s) {
                                  status = s->Status;
                                  done = true;
                                },
                                "");
  t->Start();
  ASSERT_TRUE(Services.RunUntil([&] { return done; }));
  EXPECT_EQ(status, hsOK);
  EXPECT_EQ(reply.Data(), "OK\r\nToken=1");
  ASSERT_EQ(Server.Requests().size(), 1u);
  // The form text is sent as given, with %20 not encoded again, and its 21 characters are the
  // Content-Length.
  EXPECT_EQ(Server.Requests()[0].Raw,
            "POST /Login.php HTTP/1.1\r\n"
            "Host: 127.0.0.1:" + std::to_string(Server.Port()) + "\r\n"
            "User-Agent: Vantorel\r\n"
            "Accept: */*\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 21\r\n"
            "\r\n"
            "UserName=a%20b&Pass=1");
}

}  // namespace
