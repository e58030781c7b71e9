#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>
#include <cstring>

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

TEST(HandoverLink, EachProgramFileHasItsOwnSocketInTheUsersRuntimeFolder) {
  QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  QString installed = HandoverServerName("/home/u/vizu/build/bin/vizu");
  QString tested = HandoverServerName("/home/u/vizu/build-test/bin/vizu");
  EXPECT_NE(installed, tested);
  EXPECT_EQ(installed, HandoverServerName("/home/u/vizu/build/bin/vizu"));
  EXPECT_TRUE(installed.startsWith(runtime + "/")) << installed.toStdString();
}

class LinkHandover : public ::testing::Test {
 protected:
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
  ASSERT_FALSE(first_.Start({"mivo://first"}, [] { return std::string("cookie"); }));
  ASSERT_TRUE(first_.IsListening());

  ASSERT_TRUE(StartAgain({"mivo://abc"}));
  EXPECT_EQ(cookieReads_, 0);
  std::string written;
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
  auto send = [&](int32_t length, int32_t kind, const QByteArray& text, bool split) {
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

}  // namespace
