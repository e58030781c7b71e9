// The commands a page writes into a pane, taken by the pane's own timer: lists on
// this machine and on the services, panel commands, the firewall helper's command,
// the log-in (typed and automatic) and the book list's downloads, against the
// stand-in services.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <chrono>
#include <cctype>
#include <filesystem>
#include <functional>

#include "Book.h"
#include "BookControl.h"
#include "HomeworkPanel.h"
#include "PaneCommands.h"
#include "PaneLogin.h"
#include "PanePress.h"
#include "PaneFixtures.h"
#include "PaneTestSupport.h"
#include "PaneUploads.h"
#include "PaneUserService.h"
#include "PaneWebSheets.h"
#include "foundation/WebBrowserWithUI.h"
#include "book/HomeworkSheet.h"
#include "book/LessonState.h"
#include "study/StudyState.h"
#include "voice/XaudioPlayerThread.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "bookpane/KelMivoBookLib.h"
#include "com/Com.h"
#include "com/ControlView.h"
#include "foundation/MachineIdentity.h"
#include "foundation/SiteCookies.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "testing/CapturedLog.h"
#include "testing/ManualServices.h"
#include "testing/GateWatch.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

namespace {

using bookpane_test::ListBytes;
using bookpane_test::PackageOf;

class PaneCommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vcl::Application().Initialize(); }

  PaneCommandsTest() {
    // A host folder holding the default title is the pane's work folder.
    // The folders the pane's start-up makes in it.
    for (const char* folder : {"lib", "Download", "Temp", "Mybook", "User"}) rtl::ForceDirectories(Host() + folder);
    rtl::WriteFileBytes(Host() + "lib/defaulttitle.mivo", "title");
    pane_ = std::make_unique<bookpane_test::TPane>(Host());
    In([&] { vizu::BookListState().UserServiceRootUrl = Server.Url(""); });
    // The service does not know this machine.
    bookpane_test::ServeUserService(Server, bookpane_test::Account(42, "c0de", "tom"), false);
  }
  ~PaneCommandsTest() override {
    pane_.reset();
    Server.Stop();
  }

  std::string Host() const { return host_.Path() + "/"; }
  // What the services were asked.
  std::vector<standin::TRequest> Requests() { return Server.Requests(); }
  // The log-in's request answered.
  void Answered() { ASSERT_TRUE(Services.RunUntil([&] { return !Login().Requesting(); })); }
  // The learner's click on the user-name box, and its answer.
  void ClickNameBox() {
    bookpane_test::Press(*Child<QLabel>("PbUserName"), 2, 2);
    Answered();
  }
  bookpane::TBook& Form() { return pane_->Form(); }
  bookpane::TPaneCommands& Commands() { return Form().Commands(); }
  bookpane::TPaneLogin& Login() { return Form().Login(); }
  template <class Fn>
  void In(Fn&& fn) {
    bookpane::TPaneScope scope(Form().State());
    fn();
  }
  // What the page does: write the command, and the pane's timer takes it.
  void Command(const std::string& link) {
    pane_->Put(std::u16string(link.begin(), link.end()));
    Services.Advance(500);
    Fetched();
  }
  // What the pane fetches, in.
  void Fetched() {
    ASSERT_TRUE(Services.RunUntil(
        [&] { return !Commands().ListComing() && !Commands().LessonComing() && !Commands().HomeworkComing() && !Login().Requesting(); }));
  }
  template <class T>
  T* Child(const char* name) {
    return Form().Window()->findChild<T*>(QString::fromLatin1(name));
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (auto& b : Services.Boxes) texts.push_back(rtl::GbkToUtf8(b.Text));
    return texts;
  }
  std::string Status(int32_t row) {
    std::string text;
    In([&] { text = rtl::GbkToUtf8(Commands().RowStatusText(row)); });
    return text;
  }

  standin::TTempFolder host_;
  rtl::TManualServices Services;
  standin::TStandInServer Server;
  std::unique_ptr<bookpane_test::TPane> pane_;
};

standin::TReply Reply(int status, std::string body) {
  standin::TReply r;
  r.Status = status;
  r.Body = std::move(body);
  return r;
}

// A refreshed list comes beside the one here and takes its place only whole: a
// refresh the server fails, or one cut short, leaves the list as it was.
TEST_F(PaneCommandsTest, AListRefreshThatFailsLeavesTheListAsItWas) {
  const std::string first = ListBytes(57, {{100, "L100.mivo", 20}}), second = ListBytes(57, {{101, "L101.mivo", 30}});
  Server.On("/lists/List57.asp", std::vector<standin::TReply>{Reply(200, first), Reply(500, "down"),
                                                              Reply(200, second)});
  const std::string list = Form().State().WorkFolder + "Temp/List57.mivo";
  std::string bytes;
  for (const std::string& expected : {first, first, second}) {
    Command("MIVO://" + Server.Url("/lists/List57.asp?PanelID=7").substr(7));
    ASSERT_TRUE(rtl::ReadFileBytes(list, bytes));
    EXPECT_EQ(bytes, expected);
    for (const std::string& name : rtl::ListFolder(Form().State().WorkFolder + "Temp"))
      EXPECT_FALSE(rtl::EndsText(".part", name)) << name << " left beside the list";
  }
}

TEST_F(PaneCommandsTest, AListOfTheServicesIsFetchedIntoTempUnderItsLastPartAndShown) {
  Server.On("/lists/List57.asp", Reply(200, ListBytes(57, {{100, "L100.mivo", 20}, {101, "L101.mivo", 30}})));
  // Not a panel (7 is none), so the list of its last part.
  Command("MIVO://" + Server.Url("/lists/List57.asp?PanelID=7&CONTENTID=0").substr(7));
  EXPECT_TRUE(rtl::FileExists(Form().State().WorkFolder + "Temp/List57.mivo"));
  auto* grid = Child<QTableWidget>("DrawGrid_BookList");
  ASSERT_TRUE(grid);
  EXPECT_FALSE(grid->isHidden());
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(1, 1)->text().toStdString(), "Lesson 101");
  EXPECT_EQ(grid->item(1, 3)->text().toStdString(), "30KB");
  EXPECT_EQ(Status(1), "未下载");
  EXPECT_EQ(Commands().CurrentSheet, 3);
  EXPECT_FALSE(Commands().ListLoading);
  EXPECT_EQ(Requests().size(), 1u);

  // A list that cannot be had: one request, and the learner is told.
  Server.On("/lists/List58.asp", Reply(404, "none"));
  Command(Server.Url("/lists/List58.asp"));
  EXPECT_EQ(Requests().size(), 2u);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"无法连接到网络。"});

  // While a set is being given, a list of the old format cannot give one.
  In([&] { vizu::HomeworkState().HomeworkMode = 1; });
  Form().Homework().Panel_HomeWork()->show();
  Services.Boxes.clear();
  Command(Server.Url("/lists/List57.asp"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"只有使用新版本的图书才能进行留作业的功能。"});
}

TEST_F(PaneCommandsTest, ATickedLessonIsFetchedFromTheListsMirrorIntoDownloadAndHandedToConversion) {
  standin::TReply unsized = Reply(200, std::string(3000, 'p'));
  unsized.SendContentLength = false;
  Server.On("/media/L101.mivo", unsized);
  Server.On("/lists/List57.asp",
            Reply(200, ListBytes(57, {{100, "L100.mivo", 20}, {101, "L101.mivo", 0}},
                                 "[stand-in]" + Server.Url("/media/"))));
  Command(Server.Url("/lists/List57.asp"));
  auto* grid = Child<QTableWidget>("DrawGrid_BookList");
  ASSERT_EQ(grid->rowCount(), 2);
  In([&] { Commands().DrawGrid_BookListMouseDown(0, 2); });  // the press on the second row's box
  standin::TCapturedLog log;
  Child<vizu::TVekButton>("VekButton_Download")->Click();
  Fetched();

  std::string package;
  ASSERT_TRUE(rtl::ReadFileBytes(Form().State().WorkFolder + "Download/L101.miva", package));
  EXPECT_EQ(package, std::string(3000, 'p'));
  EXPECT_EQ(Requests().back().Path, "/media/L101.mivo");
  EXPECT_EQ(Status(2), "转换格式");
  EXPECT_EQ(Commands().DownloadQueueCount, -1);
  // The stand-in's bytes are no package: the conversion it was handed refuses them.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"课本内容包已损坏，无法转换"});
}

TEST_F(PaneCommandsTest, ADownloadedLessonIsConvertedRegisteredShownPresentAndOpened) {
  Server.On("/media/L101.mivo", Reply(200, PackageOf(101, 102)));
  Server.On("/lists/List57.asp",
            Reply(200, ListBytes(57, {{100, "L100.mivo", 20}, {101, "L101.mivo", 30}},
                                 "[stand-in]" + Server.Url("/media/"))));
  Command(Server.Url("/lists/List57.asp"));
  auto* grid = Child<QTableWidget>("DrawGrid_BookList");
  ASSERT_EQ(grid->rowCount(), 2);
  // Nothing ticked: the focused lesson is the one fetched, and opened when it is here.
  grid->setCurrentCell(1, 1);
  Child<vizu::TVekButton>("VekButton_Download")->Click();
  Fetched();
  EXPECT_EQ(grid->item(1, 2)->text().toStdString(), "转换格式");
  ASSERT_TRUE(Services.RunUntil([] { return vizu::XaudioPlayerThread->ConvertBusy == 0; }));
  Services.Advance(0);

  const std::string work = Form().State().WorkFolder;
  EXPECT_TRUE(rtl::FileExists(work + "Download/L101.mivo"));
  EXPECT_FALSE(rtl::FileExists(work + "Download/L101.miva")) << "the package outlived its book";
  EXPECT_EQ(grid->item(1, 2)->text().toStdString(), "已下载") << "the sheet was not told";
  EXPECT_EQ(grid->item(0, 2)->text().toStdString(), "未下载");
  int32_t dirIndex = 0;
  In([&] { dirIndex = vizu::BookListState().LessonRows[1].DirIndex; });
  ASSERT_GT(dirIndex, 0) << "not registered";
  EXPECT_TRUE(Boxes().empty());

  // The lesson opens with none of the last lesson's uploads counted as done.
  In([&] { Form().Uploads().UploadedFlags = {1, 1, 1}; });
  Services.Advance(500);
  EXPECT_EQ(Form().Uploads().UploadedFlags[0], 0);
  In([&] {
    EXPECT_EQ(vizu::StudyState().CurLessonIndex, dirIndex);
    EXPECT_EQ(vizu::LessonState().LessonRecordCopy.LessonId, 101) << "the lesson was not opened";
  });
}

TEST_F(PaneCommandsTest, Timer12TellsOfTheInternetFirstAndKeepsThePendingLessonForItsNextRun) {
  In([&] {
    Commands().PendingLesson = 7;
    Commands().TellInternetNeeded();
  });
  Services.Advance(500);
  EXPECT_FALSE(Commands().Timer12Enabled());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"\r\n使用该功能需要连接互联网，\r\n\r\n请您检查互联网连接然后重试。\r\n"});
  EXPECT_EQ(Commands().PendingLesson, 7);
  // Next run: the lesson is asked for (the book has none: nothing opens) and forgotten.
  In([&] { Commands().EnableTimer12(); });
  Services.Advance(500);
  EXPECT_EQ(Commands().PendingLesson, 0);
  EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(PaneCommandsTest, ALocalListConvertsThePanesShippedBooksAndBringsTheLessonAskedForFromTheDisc) {
  const std::string work = Form().State().WorkFolder;
  standin::TTempFolder disc;
  Commands().ContentFolder = disc.Path();
  rtl::ForceDirectories(disc.Path() + "/Lib");
  rtl::ForceDirectories(disc.Path() + "/Data");
  rtl::WriteFileBytes(disc.Path() + "/Lib/MyList.mivo", ListBytes(31, {{101, "L101.mivo", 20}, {201, "L201.mivo", 30}}));
  // One book came with the pane, the other lies on the disc.
  rtl::WriteFileBytes(work + "lib/L101.miva", PackageOf(101, 102));
  rtl::WriteFileBytes(disc.Path() + "/Data/L201.mivm", PackageOf(201, 202));

  Command("mivo://<cddir>/Lib/MyList.mivo?CONTENTID=201");
  // The shipped book was converted while the command waited; the disc's converts now.
  auto* grid = Child<QTableWidget>("DrawGrid_BookList");
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(0, 2)->text().toStdString(), "已下载");
  EXPECT_TRUE(rtl::FileExists(work + "temp/L101.mivo"));
  EXPECT_EQ(Commands().LocalListId, 31);
  ASSERT_TRUE(Services.RunUntil([] { return vizu::XaudioPlayerThread->ConvertBusy == 0; }));
  Services.Advance(0);
  EXPECT_TRUE(rtl::FileExists(work + "Download/L201.mivo"));
  EXPECT_EQ(grid->item(1, 2)->text().toStdString(), "已下载");
  Services.Advance(500);
  In([&] { EXPECT_EQ(vizu::LessonState().LessonRecordCopy.LessonId, 201) << "the lesson asked for was not opened"; });
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(Requests().empty());

  // The lesson the pane shipped opens from the list's Start button.
  grid->setCurrentCell(0, 1);
  auto* start = Child<vizu::TVekButton>("VekButton_Start");
  EXPECT_FALSE(start->isHidden());
  start->Click();
  In([&] { EXPECT_EQ(vizu::LessonState().LessonRecordCopy.LessonId, 101); });

  // A lesson the list does not hold lets the next request through; the list comes up
  // in place of the lesson, which is left.
  Command("mivo://<cddir>/Lib/MyList.mivo?CONTENTID=999");
  EXPECT_EQ(vizu::XaudioPlayerThread->ConvertBusy3, 0);
  In([&] { EXPECT_FALSE(vizu::LessonIsOpen()) << "the lesson stayed open under the list"; });
}

TEST_F(PaneCommandsTest, AHomeworkLinkOpensItsHomeworkAndFollowsItsBookLinkOnlyOnce) {
  Server.On("/lists/List57.asp", Reply(200, ListBytes(57, {{100, "L100.mivo", 20}})));
  const std::string head = "<Homeworkact>1\r\n<Homeworkacturl>http://a.example/act\r\n<Filehost>http://f.example\r\n";
  Server.On("/homework/set.asp", Reply(200, head + "<HomeworkTitle>T1\r\n<Homeworkcontent>Q_57_100_1_1_50_1_1\r\n"
                                                   "<PlayerUrl>http://p.example/\r\n<BookUrl>" +
                                                   Server.Url("/lists/List57.asp")));
  Command(Server.Url("/homework/set.asp?id=1"));
  ASSERT_EQ(Requests().size(), 2u);
  EXPECT_EQ(Requests()[1].Path, "/lists/List57.asp");
  EXPECT_EQ(Commands().Homework.Kind, 1);
  EXPECT_TRUE(Commands().Homework.Editing);
  EXPECT_EQ(Commands().Homework.Title, "T1");
  EXPECT_EQ(Commands().Homework.PlayerUrl, "http://p.example/");
  In([&] { EXPECT_EQ(vizu::HomeworkState().HomeworkQuestions.size(), 1u); });
  EXPECT_EQ(Commands().CurrentSheet, 3);
  EXPECT_EQ(Child<QTableWidget>("DrawGrid_BookList")->rowCount(), 1);

  // A reply that leads back to itself is followed once, not for ever.
  Server.On("/homework/loop.asp", Reply(200, head + "<BookUrl>" + Server.Url("/homework/loop.asp")));
  standin::TCapturedLog log;
  Command(Server.Url("/homework/loop.asp"));
  EXPECT_EQ(Requests().size(), 4u);

  // The service's error is shown, decoded, and opens nothing.
  Server.On("/homework/err.asp", Reply(200, "<Homeworkact>2\r\n<error>%D7%F7%D2%B5\r\n<Filehost>f"));
  Command(Server.Url("/homework/err.asp"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"作业"});
  EXPECT_EQ(Commands().Homework.Kind, 1);

  // A kind that is no number is kind 0: the set is taken and no panel shows it.
  Server.On("/homework/odd.asp", Reply(200, "<Homeworkact>x\r\n<Homeworkacturl>http://a.example/act\r\n"
                                            "<Filehost>http://f.example\r\n<HomeworkTitle>T0\r\n"));
  Command(Server.Url("/homework/odd.asp"));
  EXPECT_EQ(Commands().Homework.Kind, 0);
  EXPECT_EQ(Commands().Homework.Title, "T0");
}

TEST_F(PaneCommandsTest, ALocalListLinkOpensOnlyListsInsideThePanesFolders) {
  const std::string work = Form().State().WorkFolder;
  rtl::WriteFileBytes(work + "lib/BookList.mivo", ListBytes(9, {{100, "L100.mivo", 20}}));
  standin::TTempFolder outside;
  rtl::WriteFileBytes(outside.Path() + "/Evil.mivo", ListBytes(66, {{1, "x.mivo", 1}, {2, "y.mivo", 1}}));

  // Upper-case scheme, "<workdir>" and an escaped letter.
  Command("MIVO://<workdir>lib/Book%4Cist.mivo");
  int32_t rows = 0, listId = 0;
  In([&] {
    rows = vizu::BookListState().LessonRowCount;
    listId = vizu::BookListState().OpenBookList.Header.ListId;
  });
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(listId, 9);
  EXPECT_FALSE(Child<QTableWidget>("DrawGrid_BookList")->isHidden());
  // A list of the work folder with the lesson it asks for.
  In([&] { vizu::BookListState().OpenBookList.Header.ListId = 0; });
  Command("mivo://<workdir>lib/BookList.mivo?CONTENTID=100");
  In([&] { listId = vizu::BookListState().OpenBookList.Header.ListId; });
  EXPECT_EQ(listId, 9);
  EXPECT_EQ(Commands().PendingOpenLessonId, 100);

  // A way out of the work folder is declined; as a web address it names no service.
  Command("mivo://<workdir>../" + rtl::ExtractFileName(outside.Path()) + "/Evil.mivo");
  In([&] { listId = vizu::BookListState().OpenBookList.Header.ListId; });
  EXPECT_EQ(listId, 9);
}

TEST_F(PaneCommandsTest, PanelCommandsKeepTheirWholeAddressAndOtherCommandsAreIgnored) {
  std::vector<std::string> sent;
  Form().Sheets().OnNavigate = [&](vizu::TWebBrowserWithUI& b, const std::string& url) {
    sent.push_back(b.objectName().toStdString() + " " + url);
    b.CurLink = url;  // as the browser's own navigation event sets it
  };
  // A local list that does not exist: the link goes on as a web address.
  Command("http://a.example/d.asp?PanelID=5&w=300&url=http://d.example/w?q=a&b");
  const QWidget* dict = Form().Sheets().Panel_Dict;
  EXPECT_EQ(dict->width(), 308);
  EXPECT_EQ(dict->height(), 227);
  EXPECT_FALSE(dict->isHidden());
  EXPECT_LE(dict->x() + dict->width(), Form().Window()->width()) << "the window was not kept inside the pane";
  Command("mivo://nowhere/x.mivo?PanelID=1&CONTENTID=12&url=http://a.example/b.asp?x=1&y=<cddir>2");
  EXPECT_EQ(Commands().PendingOpenLessonId, 12);
  // A homework link takes no lesson id from it.
  Command("http://a.example/HOMEWORK/x.asp?CONTENTID=99&PanelID=0");
  EXPECT_EQ(Commands().PendingOpenLessonId, 12);
  // The same address again is not loaded twice.
  Command("http://a.example/p.asp?PanelID=1&url=http://a.example/b.asp?x=1&y=2");
  EXPECT_EQ(sent, (std::vector<std::string>{"WebBrowser_Dict_UI http://d.example/w?q=a&b",
                                            "WebBrowser_Book_UI http://a.example/b.asp?x=1&y=2"}));

  for (const char* ignored : {"http://a.example/lists/", "http://a.example/GroupInfo.asp", "http://a.example/UserChat"})
    Command(ignored);
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(Services.Boxes.empty());

  Command("http://a.example/login/");
  EXPECT_TRUE(Login().PanelVisible());
}

// A page's numbers are any it likes: the dictionary window asked for stays within the
// pane and the screen, whatever the size (an overflow in the frame's sums included).
TEST_F(PaneCommandsTest, TheDictionaryWindowAPageAsksForStaysWithinThePane) {
  Form().Sheets().OnNavigate = [](vizu::TWebBrowserWithUI&, const std::string&) {};
  const QWidget* pane = Form().Window();
  for (const char* size : {"w=25000&h=25000", "w=32767&h=32767", "w=2147483647&h=2147483647", "w=-2147483648&h=-9"}) {
    SCOPED_TRACE(size);
    Command(std::string("http://a.example/d.asp?PanelID=5&") + size + "&url=about:blank");
    const QWidget* dict = Form().Sheets().Panel_Dict;
    const QWidget* page = Form().Sheets().WebBrowser_Dict_UI;
    EXPECT_TRUE(QRect(QPoint(0, 0), pane->size()).contains(dict->geometry())) << dict->width() << "x" << dict->height();
    EXPECT_GE(page->width(), 0);
    EXPECT_GE(page->height(), 0);
    EXPECT_LE(page->x() + page->width(), dict->width());
    EXPECT_LE(page->y() + page->height(), dict->height());
  }
}

// The numbers of a page's command, whatever the page wrote: a panel is one of the
// sheets only when its number is one, a lesson and a field are asked for only by a
// number from 1 to the largest there is; anything else (negative, past the range,
// no number, a number percent-encoded) asks for nothing.
TEST_F(PaneCommandsTest, ACommandsNumbersAskForSomethingOnlyWhenTheyAreInRange) {
  std::vector<std::string> sent;
  Form().Sheets().OnNavigate = [&](vizu::TWebBrowserWithUI&, const std::string& url) { sent.push_back(url); };
  const struct {
    const char* written;
    int32_t taken;  // as a lesson or a field; 0 none
  } cases[] = {
      {"1", 1},      {"0", 0},  {"-1", 0},  {"-2147483648", 0}, {"2147483647", 2147483647}, {"2147483648", 0},
      {"9223372036854775808", 0}, {"abc", 0}, {"%31", 0}, {"1e3", 0},
  };
  int page = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    sent.clear();
    const std::string url = "http://a.example/page" + std::to_string(++page) + ".htm";
    Command(std::string("http://a.example/p.asp?PanelID=") + c.written + "&CONTENTID=" + c.written +
            "&ItemID=" + c.written + "&url=" + url);
    EXPECT_EQ(sent, c.taken == 1 ? std::vector<std::string>{url} : std::vector<std::string>{});
    EXPECT_EQ(Commands().PendingOpenLessonId, c.taken);
    EXPECT_EQ(Commands().RequestedItem, c.taken);
  }
}

// The sheets show local files only where the pane's own folders hold them, judged
// by the file's real place: its address decoded, ".." and links resolved, letter
// case as it is, no other machine's.
TEST_F(PaneCommandsTest, ASheetShowsLocalFilesOnlyFromThePanesOwnFolders) {
  std::vector<std::string> sent;
  Form().Sheets().OnNavigate = [&](vizu::TWebBrowserWithUI&, const std::string& url) { sent.push_back(url); };
  rtl::WriteFileBytes(Host() + "lib/page.htm", "<title>mivo</title>");
  std::filesystem::create_symlink("/etc/passwd", Host() + "lib/passwd.htm");
  std::string upper = Host();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  const struct {
    std::string url;
    bool shown;
  } cases[] = {
      {"file:///etc/passwd", false},
      {"/etc/passwd", false},
      {"file://" + Host() + "lib/page.htm", true},
      {Host() + "lib/page.htm", true},
      {"file://" + Host() + "lib/pa%67e.htm", true},
      {"file://" + Host() + "lib/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd", false},
      {"file://" + Host() + "lib/../../../../../../../etc/passwd", false},
      {Host() + "lib/../../../../../../../etc/passwd", false},
      {"file://" + Host() + "lib/passwd.htm", false},
      {"file://" + upper + "lib/page.htm", upper == Host()},
      {"file://localhost" + Host() + "lib/page.htm", true},
      {"file://other.example" + Host() + "lib/page.htm", false},
      {"http://a.example/b.htm", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    sent.clear();
    Command("http://a.example/p.asp?PanelID=1&url=" + c.url);
    EXPECT_EQ(sent.size(), c.shown ? 1u : 0u);
    // A page's own navigation to it, in any sheet, is stopped too.
    bool cancel = false;
    In([&] { Form().Sheets().WebBrowser_BookBeforeNavigate2(Form().Sheets().WebBrowser_Home_UI, c.url, true, cancel); });
    EXPECT_EQ(cancel, !c.shown);
  }
}

TEST_F(PaneCommandsTest, TheFirewallCommandTakes1024To1026AndDefaultsTo1024) {
  standin::TCapturedLog log;
  Command("http://a.example/FireWallCode.asp?CodeID=x");
  Command("http://a.example/FireWallCode.asp?CodeID=1026");
  Command("http://a.example/FireWallCode.asp?CodeID=1027");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Firewall helper not available: command 1024 skipped",
                                                   "Firewall helper not available: command 1026 skipped"}));
  EXPECT_TRUE(Requests().empty());
  EXPECT_EQ(vizu::PercentUnescape("%41%00%zz+"), "A+");
}

// A server that takes the request and sends nothing holds none of the pane's fetches
// on the window's thread: the page's command or the learner's click comes back at
// once, the fetch runs on, and what it brings is taken when it comes.
TEST_F(PaneCommandsTest, AHeldServerHoldsNoneOfThePanesFetchesOnTheWindowsThread) {
  struct TCase {
    const char* what;
    std::string path;
    standin::TReply reply;
    std::function<void()> start;
    std::function<bool()> coming, arrived;
  };
  const TCase cases[] = {
      {"a list of the services", "/lists/List57.asp", Reply(200, ListBytes(57, {{100, "L100.mivo", 20}})),
       [&] {
         pane_->Put(rtl::GbkToUtf16(Server.Url("/lists/List57.asp")));
         Services.Advance(500);
       },
       [&] { return Commands().ListComing(); },
       [&] { return Child<QTableWidget>("DrawGrid_BookList")->rowCount() == 1; }},
      {"a lesson's package", "/media/L101.mivo", Reply(200, std::string(3000, 'p')),
       [&] {
         Server.On("/lists/List58.asp", Reply(200, ListBytes(58, {{101, "L101.mivo", 3}}, "[stand-in]" + Server.Url("/media/"))));
         Command(Server.Url("/lists/List58.asp"));
         Child<QTableWidget>("DrawGrid_BookList")->setCurrentCell(0, 1);
         Child<vizu::TVekButton>("VekButton_Download")->Click();
       },
       [&] { return Commands().LessonComing(); },
       [&] { return rtl::FileExists(Form().State().WorkFolder + "Download/L101.miva"); }},
      {"the machine's own log-in", bookpane_test::kLogInPage, Reply(200, "OK1\r\nID=7\r\nCODE=k\r\nNAME=ann"),
       [&] { bookpane_test::Press(*Child<QLabel>("PbUserName"), 2, 2); },
       [&] { return Login().Requesting(); },
       [&] { return Login().User.LoginUserName == "ann"; }},
      {"a homework link's set", "/homework/held.asp",
       Reply(200, "<Homeworkact>2\r\n<Homeworkacturl>http://a.example/act\r\n<Filehost>http://f.example\r\n"
                  "<HomeworkTitle>Held\r\n<Homeworkcontent>Q_57_100_1_1_50_1_1\r\n"),
       [&] {
         pane_->Put(rtl::GbkToUtf16(Server.Url("/homework/held.asp?id=1")));
         Services.Advance(500);
       },
       [&] { return Commands().HomeworkComing(); },
       [&] { return Commands().Homework.Title == "Held"; }},
      {"the learner's take", "/up/Held.asp", Reply(200, "OK"),
       [&] {
         const std::string mp3 = host_.Path() + "/held.mp3";
         rtl::WriteFileBytes(mp3, "ID3 take");
         In([&] {
           vizu::BookListState().OpenBookList.ServiceUrls = rtl::TStringList{Server.Url("/up/Held.asp"), "", "x"};
           if (Form().Uploads().ClaimRow(3)) Form().Uploads().SendRow(3, mp3, "audio/mpeg");
         });
       },
       [&] { return Form().Uploads().Sending(); },
       [&] { return rtl::GbkToUtf8(Form().Uploads().LabelRecord) == "上传完成"; }},
      {"a typed log-in", bookpane_test::kLogInPage, Reply(200, "OK\r\nID=42\r\nCODE=c0de\r\nNAME=tom"),
       [&] {
         Command("http://a.example/login/");
         Child<QLineEdit>("Edit_LogIn_UserName")->setText("tom");
         Child<QLineEdit>("Edit_LogIn_Password")->setText("pw");
         Child<QPushButton>("Vek_logIn")->click();
       },
       [&] { return Login().Requesting(); },
       [&] { return Login().User.LoginUserName == "tom"; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    In([&] { Login().SetUser(bookpane::TPaneUser{}); });
    auto gate = Server.NewGate();
    standin::TReply held = c.reply;
    held.HoldHead = gate;
    Server.On(c.path, held);
    standin::TGateWatch watch(gate);
    const auto start = std::chrono::steady_clock::now();
    c.start();
    EXPECT_LT(std::chrono::steady_clock::now() - start, standin::kFrozen) << "the window waited for the server";
    EXPECT_TRUE(c.coming());
    gate->Open();
    ASSERT_TRUE(Services.RunUntil([&] { return !c.coming(); }));
    EXPECT_TRUE(c.arrived());
  }
}

TEST_F(PaneCommandsTest, ATypedLogInSendsTheAccountWholeAndAnOkReplyLogsIn) {
  Server.On("/Mivo_ForProduct/mivo_Check_LogIn_Control.asp",
            {Reply(200, "OK\r\nID=42\r\nCODE=c0de\r\nNAME=tom\r\nPASS=pw"), Reply(200, "OK1"),
             Reply(200, "OK1\r\nID=42\r\nCODE=c0de\r\nNAME=tom"), Reply(200, "NO")});
  Command("http://a.example/login/");
  Child<QCheckBox>("CheckBox_SavePass")->click();
  Child<QLineEdit>("Edit_LogIn_UserName")->setText("tom");
  Child<QLineEdit>("Edit_LogIn_Password")->setText("a&b=c?");
  Child<QPushButton>("Vek_logIn")->click();
  Answered();
  ASSERT_EQ(Requests().size(), 1u);
  const standin::TRequest req = Requests()[0];
  EXPECT_NE(req.Query.find("MemberName=tom&MemberPass=a%26b%3dc%3f&"), std::string::npos) << req.Query;
  EXPECT_NE(req.Query.find("&CurVersion=7.000290&"), std::string::npos) << req.Query;
  // The learner ticked the remember box.
  EXPECT_NE(req.Query.find("&SaveIN=1"), std::string::npos) << req.Query;
  EXPECT_TRUE(Login().User.LoggedIn());
  EXPECT_EQ(Login().User.LoginUserName, "tom");
  EXPECT_EQ(Login().User.LoginUserPass, "c0de");
  EXPECT_EQ(Login().User.Pass, "pw");
  EXPECT_EQ(Login().User.LoginUserCode, vizu::GetCpuId());
  EXPECT_FALSE(Login().PanelVisible());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"登录成功。"});
  // The log-in in force shows its name; its account is out of reach of the edits and
  // the password no longer stands in the panel.
  EXPECT_EQ(Child<QLabel>("PbUserName")->text(), QStringLiteral("tom"));
  EXPECT_FALSE(Child<QLineEdit>("Edit_LogIn_UserName")->isEnabled());
  EXPECT_FALSE(Child<QLineEdit>("Edit_LogIn_Password")->isEnabled());
  EXPECT_TRUE(Child<QLineEdit>("Edit_LogIn_Password")->text().isEmpty());

  // The same button logs out, without a request.
  Child<QPushButton>("Vek_logIn")->click();
  Answered();
  EXPECT_FALSE(Login().User.LoggedIn());
  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_EQ(Child<QLabel>("PbUserName")->text(), QString::fromUtf8("未登录"));
  EXPECT_TRUE(Child<QLineEdit>("Edit_LogIn_Password")->isEnabled());
  EXPECT_EQ(Child<QLineEdit>("Edit_LogIn_UserName")->text(), QStringLiteral("tom"));
  // A click on the name box tries the machine's own log-in (the service does not
  // know this machine) and brings the panel up for the next log-in.
  ClickNameBox();
  EXPECT_TRUE(Login().PanelVisible());
  ASSERT_EQ(Requests().size(), 2u);
  EXPECT_EQ(Requests()[1].Query.rfind("CPUID=", 0), 0u) << Requests()[1].Query;

  // "OK1" logs in without a word; a refusal says so.
  Child<QLineEdit>("Edit_LogIn_Password")->setText("a&b=c?");
  Child<QPushButton>("Vek_logIn")->click();
  Answered();
  EXPECT_TRUE(Login().User.LoggedIn());
  EXPECT_EQ(Boxes().size(), 1u);
  Child<QPushButton>("Vek_logIn")->click();
  Answered();
  Child<QLineEdit>("Edit_LogIn_Password")->setText("a&b=c?");
  Child<QPushButton>("Vek_logIn")->click();
  Answered();
  EXPECT_FALSE(Login().User.LoggedIn());
  EXPECT_EQ(Boxes().back(), "登录失败。");
}

// Any page may make a pane: neither its making, its activations nor the page's
// commands (the log-in panel's among them) send anything to the user service. The
// learner's own asking does: a click on the name box, or an upload that needs the
// account, tries the machine's own log-in, the identity alone, once per pane. A
// machine the service knows is then logged in without a word and without the panel.
TEST_F(PaneCommandsTest, NothingGoesToTheUserServiceUntilTheLearnerAsks) {
  Server.On(bookpane_test::kLogInPage, Reply(200, "OK1\r\nID=7\r\nCODE=k\r\nNAME=ann"));
  struct TPageAct {
    const char* what;
    std::function<void()> act;
  };
  const TPageAct pageActs[] = {
      {"time passes", [&] { Services.Advance(5000); }},
      {"the page activates the pane again", [&] { pane_->View().Activate(); Services.Advance(5000); }},
      {"the page brings the log-in panel up", [&] { Command("http://a.example/login/"); Services.Advance(5000); }},
      {"the page sends other commands", [&] { Command("http://a.example/lists/"); Command("http://a.example/LOGIN/"); }},
  };
  for (const TPageAct& a : pageActs) {
    SCOPED_TRACE(a.what);
    a.act();
    EXPECT_TRUE(Requests().empty());
    EXPECT_FALSE(Login().User.LoggedIn());
  }
  EXPECT_FALSE(Child<QCheckBox>("CheckBox_SavePass")->isChecked());
  Login().HidePanel();

  struct TLearnerAct {
    const char* what;
    std::function<void()> act;
  };
  const TLearnerAct learnerActs[] = {
      {"a click on the name box", [&] { ClickNameBox(); }},
      {"an upload without a log-in", [&] {
         In([&] { Form().ShowUploadPanel(); });
         Answered();
       }},
  };
  for (const TLearnerAct& a : learnerActs) {
    SCOPED_TRACE(a.what);
    // A new pane, as the page made it, nobody logged in.
    pane_.reset();
    pane_ = std::make_unique<bookpane_test::TPane>(Host());
    In([&] { vizu::BookListState().UserServiceRootUrl = Server.Url(""); });
    const size_t before = Requests().size();
    Services.Advance(5000);
    ASSERT_EQ(Requests().size(), before);
    a.act();
    ASSERT_EQ(Requests().size(), before + 1);
    const standin::TRequest req = Requests().back();
    EXPECT_EQ(req.Path, bookpane_test::kLogInPage);
    EXPECT_EQ(req.Query.rfind("CPUID=" + rtl::PercentEncode(vizu::GetCpuId()) + "&CurProductID=0&", 0), 0u) << req.Query;
    EXPECT_EQ(req.Query.find("MemberName"), std::string::npos);
    EXPECT_TRUE(Login().User.LoggedIn());
    EXPECT_EQ(Login().User.LoginUserName, "ann");
    EXPECT_TRUE(Child<QCheckBox>("CheckBox_SavePass")->isChecked());
    EXPECT_TRUE(Boxes().empty());
    // Once per pane: logged out, the next click brings the panel up instead.
    Child<QPushButton>("Vek_logIn")->click();
    Answered();
    ASSERT_FALSE(Login().User.LoggedIn());
    ClickNameBox();
    EXPECT_TRUE(Login().PanelVisible());
    EXPECT_EQ(Requests().size(), before + 1);
  }
}

}  // namespace

namespace {

TEST_F(PaneCommandsTest, AnUploadGoesOncePerKindTaggedWithTheLearnerAndTheLesson) {
  // The machine's own log-in finds a machine the service does not know; the typed one
  // logs tom in.
  Server.On("/Mivo_ForProduct/mivo_Check_LogIn_Control.asp",
            {Reply(200, "OK1"), Reply(200, "OK1\r\nID=42\r\nCODE=c&de\r\nNAME=tom")});
  Server.On("/up/Save.asp", {Reply(200, "OK"), Reply(200, "FULL"), Reply(200, "OK")});
  const std::string mp3 = host_.Path() + "/temp.mp3";
  rtl::WriteFileBytes(mp3, "ID3 take");
  In([&] {
    vizu::BookListState().OpenBookList.ServiceUrls = rtl::TStringList{Server.Url("/up/Save.asp"), "", "x"};
    vizu::LessonState().LessonRecordCopy.LessonId = 100;
  });
  auto upload = [&](int row) {
    In([&] {
      if (Form().Uploads().ClaimRow(row)) Form().Uploads().SendRow(row, mp3, "audio/mpeg");
    });
    ASSERT_TRUE(Services.RunUntil([&] { return !Form().Uploads().Sending(); }));
  };

  // Nobody logged in: the log-in panel instead of the uploads.
  In([&] { Form().ShowUploadPanel(); });
  Answered();
  EXPECT_TRUE(Login().PanelVisible());
  Child<QLineEdit>("Edit_LogIn_UserName")->setText("tom");
  Child<QLineEdit>("Edit_LogIn_Password")->setText("pw");
  Child<QPushButton>("Vek_logIn")->click();
  Answered();
  ASSERT_TRUE(Login().User.LoggedIn());

  upload(1);
  EXPECT_EQ(rtl::GbkToUtf8(Form().Uploads().LabelRecord), "上传完成");
  const standin::TRequest req = Requests().back();
  EXPECT_EQ(req.Query, "ContentType=tom.42.c%26de." + rtl::PercentEncode(vizu::GetCpuId()) + ".100.2");
  EXPECT_NE(req.Body.find("filename=\"tom.100_2.mp3\""), std::string::npos);
  upload(1);
  EXPECT_EQ(Boxes().back(), "本声音已经上传过了。\r\n如果您想重新上传，请把本内容再完整录制一遍。");
  const size_t sent = Requests().size();

  // A failed upload frees every kind again.
  upload(2);
  EXPECT_EQ(Boxes().back(), "上传失败。请检查您的网络连接。");
  upload(1);
  EXPECT_EQ(Requests().size(), sent + 2);
  EXPECT_EQ(Boxes().back(), "上传成功。");
}

}  // namespace
