/*
 * Checks how a program start turns its parameters or cookie into a link, and how a later start
 * passes that link through a local socket to the instance already running. Start returns true when
 * the link was handed over and false when this instance stays and listens itself. StartAgain plays
 * the later start with the fixture's socket name and hand-over file, in the same thread as the
 * first server. The first server's callback fills received_, so the tests start again first and
 * then turn the event loop.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QtEndian>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>

#include "mainwindow/LinkHandover.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/CapturedLog.h"
#include "testing/QtLoop.h"
#include "testing/TempFolder.h"

using namespace vizu;

namespace {

struct TCase {
  std::vector<std::string> Params;
  std::string Cookie;
  std::string Text;
  int32_t Kind;
};

TEST(HandoverLink, FromTheCommandLineOrTheCookie) {
  standin::TTempFolder tmp;
  std::string book = tmp.Path() + "/book.mivo";
  ASSERT_TRUE(rtl::WriteFileBytes(book, "x"));
  const TCase cases[] = {
      {{"mivo://abc"}, "", "http://abc", kLinkWeb},
      {{"LMIVO://x"}, "", "http://x", kLinkWeb},
      {{"MiVo://host/a?b=1"}, "", "http://host/a?b=1", kLinkWeb},
      {{"a", "b"}, "", "\"a\" \"b\" ", kLinkParams},
      {{book, "b"}, "", "\"" + book + "\" \"b\" ", kLinkParams},
      {{"mivo://abc", "b"}, "", "\"mivo://abc\" \"b\" ", kLinkParams},
      {{book}, "", book, kLinkFile},
      {{"not a link"}, "", "not a link", kLinkWeb},
      {{"课本"}, "", rtl::Gbk("课本"), kLinkWeb},
      {{""}, "", "", kLinkNone},
      {{}, "null", "", kLinkNone},
      {{}, "", "", kLinkNone},
      {{}, "http://site/list", "http://site/list", kLinkCookie},
      {{"x"}, "http://site/list", "x", kLinkWeb},
  };
  for (const auto& c : cases) {
    THandoverLink link = BuildHandoverLink(c.Params, c.Cookie);
    std::string shown = c.Params.empty() ? "cookie " + c.Cookie : c.Params[0];
    EXPECT_EQ(link.Text, c.Text) << shown;
    EXPECT_EQ(link.Kind, c.Kind) << shown;
  }
}

TEST(HandoverLink, FileHoldsExactlyTheTextAndReplacesAnOldOne) {
  standin::TTempFolder tmp;
  std::string file = HandoverFilePath(tmp.Path() + "/vizu");
  EXPECT_EQ(file, tmp.Path() + "/vizumivo");
  // The old content has 24 bytes and the new link 10, so a write that did not cut the file first
  // would leave a tail behind.
  ASSERT_TRUE(rtl::WriteFileBytes(file, "an older and longer link"));
  THandoverLink link = WriteHandoverFile(file, {"http://abc", kLinkWeb});
  EXPECT_EQ(link.Kind, kLinkWeb);
  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(file, bytes));
  EXPECT_EQ(bytes, "http://abc");

  standin::TCapturedLog log;
  link = WriteHandoverFile(tmp.Path() + "/missing/vizumivo", {"http://abc", kLinkWeb});
  EXPECT_EQ(link.Kind, kLinkNone);
  EXPECT_FALSE(rtl::FileExists(tmp.Path() + "/missing/vizumivo"));
}

// Sets an environment variable for one test and puts the old value back.
class TEnvironment {
 public:
  // Keeps the pointer to the name, not a copy, so the name must outlive this object; the tests
  // pass literals.
  TEnvironment(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may change the storage getenv points to.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TEnvironment() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(HandoverLink, EachProgramFileHasItsOwnSocketInTheUsersRuntimeFolder) {
  standin::TTempFolder runtime;
  ASSERT_EQ(::chmod(runtime.Path().c_str(), 0700), 0);
  TEnvironment session("XDG_RUNTIME_DIR", runtime.Path());
  QString installed = HandoverServerName("/home/u/vizu/build/bin/vizu");
  QString tested = HandoverServerName("/home/u/vizu/build-test/bin/vizu");
  EXPECT_NE(installed, tested);
  EXPECT_EQ(installed, HandoverServerName("/home/u/vizu/build/bin/vizu"));
  EXPECT_TRUE(installed.startsWith(QString::fromStdString(runtime.Path()) + "/")) << installed.toStdString();
}

// A runtime folder that is not the user's alone (another user's, open to others, a
// link, a relative name) is never where the socket goes: another user could bind the
// name first. A private folder of the user's own stands in.
TEST(HandoverLink, TheSocketIsNeverInAFolderOthersCanWrite) {
  standin::TTempFolder tmp;
  const std::string config = tmp.Path() + "/config";
  // The fallback folder is made below XDG_CONFIG_HOME, so this keeps the test out of the user's
  // real settings.
  TEnvironment configHome("XDG_CONFIG_HOME", config);
  const std::string open = tmp.Path() + "/open", foreign = tmp.Path() + "/foreign", own = tmp.Path() + "/own";
  for (const std::string& folder : {open, foreign, own}) ASSERT_TRUE(rtl::ForceDirectories(folder));
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(own.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(own.c_str(), (tmp.Path() + "/link").c_str()), 0);
  // "own" by a relative name: the folder it names from here is private, yet a name that
  // depends on the working folder is none of the session's.
  const std::filesystem::path workingFolder = std::filesystem::current_path();
  // The working folder belongs to the whole process. The object back restores it on leaving the
  // test, also when an ASSERT returns early, and does so before tmp, declared earlier, is
  // destroyed.
  std::filesystem::current_path(tmp.Path());
  struct TBack {
    std::filesystem::path to;
    ~TBack() { std::filesystem::current_path(to); }
  } back{workingFolder};
  std::vector<std::string> runtimes = {open, tmp.Path() + "/link", "own", tmp.Path() + "/missing", ""};
  // Giving a folder to another owner takes root, so other users run without this case. Its mode is
  // 0700, which leaves the owner as the one reason to refuse it.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(foreign.c_str(), 0700), 0);
    runtimes.push_back(foreign);
  }
  for (const std::string& runtime : runtimes) {
    TEnvironment session("XDG_RUNTIME_DIR", runtime);
    const std::string name = HandoverServerName("/opt/vizu/vizu").toStdString();
    EXPECT_EQ(rtl::ExtractFilePath(name), config + "/vizu/") << runtime;
    struct stat st {};
    // lstat looks at the entry itself, so a link in its place would not pass with its target's
    // mode and owner. The test has not made this folder: HandoverServerName did.
    ASSERT_EQ(::lstat((config + "/vizu").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
  }
}

class LinkHandover : public ::testing::Test {
 protected:
  // Qt's sockets need an application object and a process may have one at a time, so it is made
  // once, if none exists. The statics keep argc and argv alive as long as the application, which
  // refers to them.
  static void SetUpTestSuite() {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "mainwindow_tests";
      static char* argv[] = {name, nullptr};
      static QCoreApplication app(argc, argv);
    }
  }

  LinkHandover() {
    first_.SetOnLink([this](int32_t kind, const std::string& text) { received_.push_back({text, kind}); });
  }

  static bool LoopUntil(const std::function<bool()>& pred) { return standin::LoopUntil(pred); }

  // A later start of the same program file: true when it handed its link over.
  bool StartAgain(const std::vector<std::string>& params, const std::string& cookie = "null") {
    TLinkHandoverServer second(ServerName, HandoverFile);
    return second.Start(params, [&] {
      ++cookieReads_;
      return cookie;
    });
  }

  standin::TTempFolder tmp_;
  QString ServerName = QString::fromStdString(tmp_.Path() + "/socket");
  std::string HandoverFile = tmp_.Path() + "/vizumivo";
  TLinkHandoverServer first_{ServerName, HandoverFile};
  std::vector<THandoverLink> received_;
  int cookieReads_ = 0;
};

TEST_F(LinkHandover, ASecondStartHandsItsLinkToTheFirstAndEnds) {
  // False means no instance was there to take the link, so first_ stays. Its own link does not
  // reach the callback: the first entry in received_ is the one from the later start.
  ASSERT_FALSE(first_.Start({"mivo://first"}, [] { return std::string("cookie"); }));
  ASSERT_TRUE(first_.IsListening());

  ASSERT_TRUE(StartAgain({"mivo://abc"}));
  EXPECT_EQ(cookieReads_, 0);
  std::string written;
  // Read before the event loop runs, because the receiver deletes the file once it has handled the
  // message.
  ASSERT_TRUE(rtl::ReadFileBytes(HandoverFile, written));
  EXPECT_EQ(written, "http://abc");

  ASSERT_TRUE(LoopUntil([&] { return received_.size() == 1; }));
  EXPECT_EQ(received_[0].Text, "http://abc");
  EXPECT_EQ(received_[0].Kind, kLinkWeb);
  EXPECT_TRUE(LoopUntil([&] { return !rtl::FileExists(HandoverFile); }));

  ASSERT_TRUE(StartAgain({"a", "b"}));
  ASSERT_TRUE(LoopUntil([&] { return received_.size() == 2; }));
  EXPECT_EQ(received_[1].Text, "\"a\" \"b\" ");
  EXPECT_EQ(received_[1].Kind, kLinkParams);
}

TEST_F(LinkHandover, NothingToHandOverStillRaisesAndDeletesTheFile) {
  ASSERT_FALSE(first_.Start({}, [] { return std::string("null"); }));
  // Left behind by a hand-over whose file could not be read.
  ASSERT_TRUE(rtl::WriteFileBytes(HandoverFile, "http://old"));

  ASSERT_TRUE(StartAgain({}, "null"));
  EXPECT_EQ(cookieReads_, 1);
  // The callback runs even for kLinkNone with an empty text, so a plain second start is still
  // noticed by the first.
  ASSERT_TRUE(LoopUntil([&] { return received_.size() == 1; }));
  EXPECT_EQ(received_[0].Kind, kLinkNone);
  EXPECT_EQ(received_[0].Text, "");
  EXPECT_FALSE(rtl::FileExists(HandoverFile));
}

TEST_F(LinkHandover, TheTextComesFromTheMessageNotFromTheSharedFile) {
  ASSERT_FALSE(first_.Start({}, [] { return std::string("null"); }));
  // Two later starts at once: the second overwrites the file before the first
  // link is read, and each link still arrives whole.
  ASSERT_TRUE(StartAgain({"mivo://one"}));
  ASSERT_TRUE(StartAgain({"mivo://second-link"}));
  ASSERT_TRUE(LoopUntil([&] { return received_.size() == 2; }));
  EXPECT_EQ(received_[0].Text, "http://one");
  EXPECT_EQ(received_[1].Text, "http://second-link");
}

TEST_F(LinkHandover, RefusesOverlongLinksAndUnknownKindsAndWaitsForSplitFrames) {
  ASSERT_FALSE(first_.Start({}, [] { return std::string("null"); }));
  standin::TCapturedLog log;
  // Sends one raw frame: a header of two little-endian 32-bit numbers, the text length and then
  // the kind, followed by the text. The ASSERT macros return from the lambda alone, so a failure
  // in here does not end the test.
  auto send = [&](int32_t length, int32_t kind, const QByteArray& text, bool split) {
    // Serves as a marker: the receiver deletes the file for refused frames too, so its
    // disappearance tells that the frame has been dealt with.
    ASSERT_TRUE(rtl::WriteFileBytes(HandoverFile, "x"));
    QLocalSocket socket;
    socket.connectToServer(ServerName);
    ASSERT_TRUE(socket.waitForConnected(standin::kHangBoundMs));
    QByteArray header(8, '\0');
    qToLittleEndian<qint32>(length, header.data());
    qToLittleEndian<qint32>(kind, header.data() + 4);
    socket.write(header);
    socket.waitForBytesWritten(standin::kHangBoundMs);
    if (split) {
      // The receiver has the header alone for a while and must wait for the
      // rest.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      EXPECT_TRUE(received_.empty());
    }
    socket.write(text);
    socket.waitForBytesWritten(standin::kHangBoundMs);
    ASSERT_TRUE(LoopUntil([&] { return !rtl::FileExists(HandoverFile); }));
  };

  // Just 16 bytes follow the announced length, so the refusal must come from the header; a
  // receiver waiting for the rest would keep the file in place.
  send(kMaxHandoverLinkBytes + 1, kLinkWeb, QByteArray(16, 'a'), false);
  send(3, 9, "abc", false);
  send(-1, kLinkWeb, "", false);
  EXPECT_TRUE(received_.empty());
  EXPECT_EQ(log.Lines().size(), 3u);

  send(3, kLinkWeb, "abc", true);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].Text, "abc");
}

TEST_F(LinkHandover, AStartAfterTheFirstInstanceEndedIsAFirstInstance) {
  ASSERT_FALSE(first_.Start({}, [] { return std::string("null"); }));
  first_.Close();
  EXPECT_FALSE(first_.IsListening());

  TLinkHandoverServer next(ServerName, HandoverFile);
  // False again, since Close freed the name: next becomes the instance that listens, and its own
  // link is not written to the file.
  EXPECT_FALSE(next.Start({"mivo://abc"}, [] { return std::string("null"); }));
  EXPECT_TRUE(next.IsListening());
  EXPECT_FALSE(rtl::FileExists(HandoverFile));
}

TEST_F(LinkHandover, ASocketLeftByACrashedInstanceIsTakenOver) {
  // A socket file nobody listens on, as an instance that was killed leaves it.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = ServerName.toStdString();
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  // close does not remove the name that bind made, so the file is still there, with nobody to
  // accept a connection.
  ASSERT_EQ(::access(path.c_str(), F_OK), 0);

  EXPECT_FALSE(first_.Start({"mivo://abc"}, [] { return std::string("null"); }));
  EXPECT_TRUE(first_.IsListening());
}

TEST_F(LinkHandover, AnotherProgramFilesInstanceIsNotHandedTheStart) {
  standin::TTempFolder programs;
  TLinkHandoverServer installed(HandoverServerName(programs.Path() + "/build/bin/vizu"), HandoverFile);
  ASSERT_FALSE(installed.Start({}, [] { return std::string("null"); }));
  bool installedGotLink = false;
  installed.SetOnLink([&](int32_t, const std::string&) { installedGotLink = true; });

  TLinkHandoverServer tested(HandoverServerName(programs.Path() + "/build-test/bin/vizu"), HandoverFile);
  EXPECT_FALSE(tested.Start({"--quit-after-start"}, [] { return std::string("null"); }));
  EXPECT_TRUE(tested.IsListening());
  QCoreApplication::processEvents();
  EXPECT_FALSE(installedGotLink);
}

// A listener of another user on the name (it bound it first, where it could): the
// start hands it nothing, neither the link nor its keys, and runs on its own.
TEST_F(LinkHandover, AnotherUsersListenerIsHandedNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can be another user for a moment";
  // ready tells the parent that the child listens, stop tells the child to finish, and result
  // carries back the byte count.
  int ready[2], stop[2], result[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(stop), 0);
  ASSERT_EQ(::pipe(result), 0);
  const std::string path = ServerName.toStdString();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls here: the listener, as user 65534, counting what it is sent.
    ::close(ready[0]);
    ::close(stop[1]);
    ::close(result[0]);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    // The order matters. bind runs as root, so the socket file belongs to the test's own user and
    // does not give the other one away. The group is dropped before the user, because setgid needs
    // root. listen comes after both, so that the system records user 65534 as the peer a
    // connecting client sees.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::setgid(65534) != 0 ||
        ::setuid(65534) != 0 || ::listen(fd, 8) != 0)
      ::_exit(1);
    (void)!::write(ready[1], "r", 1);
    long received = 0;
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) ::_exit(2);
      // The parent writes nothing to stop, it closes its end, and that hang-up sets revents. The
      // child closed its own copy of the write end above, without which no hang-up would come.
      if (fds[1].revents) break;
      int peer = ::accept(fd, nullptr, nullptr);
      char buf[4096];
      for (ssize_t n; peer >= 0 && (n = ::read(peer, buf, sizeof buf)) > 0;) received += n;
      if (peer >= 0) ::close(peer);
    }
    (void)!::write(result[1], &received, sizeof received);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(stop[0]);
  ::close(result[1]);
  char byte = 0;
  // If the child fails early, its end of the pipe closes and read returns 0, so the test fails
  // instead of waiting.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);

  standin::TCapturedLog log;
  TLinkHandoverServer start(ServerName, HandoverFile);
  // False, as for a first start: a listener on the name is not enough, it must belong to the same
  // user.
  EXPECT_FALSE(start.Start({"mivo://client/book/?key=1&passport=2&nowtime=3"}, [] { return std::string("null"); }));
  EXPECT_FALSE(rtl::FileExists(HandoverFile));
  ::close(stop[1]);
  // Starts at -1 so that a failed read cannot pass for the expected 0.
  long received = -1;
  EXPECT_EQ(::read(result[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
  EXPECT_EQ(received, 0);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ::close(ready[0]);
  ::close(result[0]);
}

}  // namespace
