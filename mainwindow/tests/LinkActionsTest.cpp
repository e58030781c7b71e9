// Product links as the main window takes them: the rules read from a link, and the
// window's actions, seen in its browsers' navigation queue and through recording
// stand-ins for the classroom frame and the shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/AccountPanel.h"
#include "BookFixtures.h"
#include "RecordedOpener.h"
#include "TransferTestSupport.h"
#include "book/ClientSettings.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/ClassroomHost.h"
#include "study/Account.h"
#include "study/BookRequests.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/Form1.h"
#include "mainwindow/LinkDispatcher.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/LinkActions.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

// ---- the rules read from a link ----

TEST(LinkRules, EachLinkMeetsItsRule) {
  struct TCase {
    std::string link;
    TLinkRule rule;
  };
  for (const TCase& c : {
           // The first entry spells out TCase so that the braced list has an element type to
           // deduce; the bare braces after it are then converted to that type.
           TCase{"http://s/Login/x.aspx", TLinkRule::LogIn},
           {"http://s/a/logout/", TLinkRule::LogOut},
           {"http://s/logined/?u=1", TLinkRule::LoggedInElsewhere},
           {"http://s/MyHomeWork/open.aspx?id=1", TLinkRule::Homework},
           {"http://s/room/GroupInfo.aspx?id=7", TLinkRule::EnterClass},
           // Only the last segment before "?" names a class.
           {"http://s/room/list.aspx?GroupInfo=7", TLinkRule::Other},
           {"http://s/GroupInfo/list.aspx", TLinkRule::Other},
           {"http://s/RecordVideo.aspx?RecordID=3", TLinkRule::RecordToRoom},
           {"http:///?Record=a.rec", TLinkRule::LocalRecord},
           {"http://?Record=a.Dat", TLinkRule::LocalRecord},
           {"http://s/FireWallCode.aspx?CodeID=1025", TLinkRule::Firewall},
           {"http://s/UserChat.aspx?id=2", TLinkRule::UserChat},
           {"http://<UrlWorkDir>/index.mht", TLinkRule::LocalCoursePage},
           {"http://s/lists/List57.mivo", TLinkRule::Other},
       })
    EXPECT_EQ(ClassifyLink(c.link), c.rule) << c.link;
  // The scheme is matched in any letter case and replaced by http, with the rest of the link,
  // query included, left as it was. An https link comes back unchanged.
  EXPECT_EQ(WebFormOfLink("mivo://x/y?z=1"), "http://x/y?z=1");
  EXPECT_EQ(WebFormOfLink("MIVO://x"), "http://x");
  EXPECT_EQ(WebFormOfLink("https://x"), "https://x");
}

// The helper takes three commands; a page cannot post it any other message.
TEST(LinkRules, FirewallCommandsAreTheHelpersThreeOnly) {
  struct TCase {
    std::string link;
    int32_t code;
  };
  // A missing CodeID or one that is no number falls back to 1024, while a number outside 1024 to
  // 1026 gives 0. So 1023 and 1027, one step beyond each end, give 0 and not the nearest command.
  // The parameter's name is matched in any letter case.
  for (const TCase& c : {TCase{"http://s/FireWallCode.aspx", 1024}, {"http://s/FireWallCode.aspx?CodeID=x", 1024},
                         {"http://s/FireWallCode.aspx?codeid=1025", 1025}, {"http://s/FireWallCode.aspx?CodeID=1026", 1026},
                         {"http://s/FireWallCode.aspx?CodeID=1023", 0}, {"http://s/FireWallCode.aspx?CodeID=1027", 0},
                         {"http://s/FireWallCode.aspx?CodeID=16", 0}, {"http://s/FireWallCode.aspx?CodeID=-1024", 0}})
    EXPECT_EQ(FirewallCommandCode(c.link), c.code) << c.link;
}

TEST(LinkRules, PanelLinksKeepTheirTargetWhole) {
  // The url parameter takes everything up to the end of the link, so the "w=9" after it belongs to
  // the target page and the panel keeps its width of 400. A reader that split the whole link at
  // "&" would get 9 and cut the target short.
  const TPanelLink p = ParsePanelLink("http://c/home/?PanelID=5&w=400&h=300&CONTENTID=12&url=http://d/p.aspx?a=1&w=9");
  EXPECT_EQ(p.PanelId, 5);
  EXPECT_EQ(p.Width, 400);
  EXPECT_EQ(p.Height, 300);
  EXPECT_EQ(p.Target, "http://d/p.aspx?a=1&w=9");
  EXPECT_TRUE(p.HasContentId);
  EXPECT_EQ(p.ContentId, 12);
  // With no PanelID the panel number is -1, which cannot be confused with panel 0, a real panel.
  // The size falls back to 200 by 200, and the target stays empty.
  const TPanelLink none = ParsePanelLink("http://c/homework/?ItemID=4&OpenFullScreen=1&CONTENTID=12");
  EXPECT_EQ(none.PanelId, -1);
  EXPECT_EQ(none.Width, 200);
  EXPECT_EQ(none.Height, 200);
  EXPECT_TRUE(none.Target.empty());
  EXPECT_FALSE(none.HasContentId);  // a homework link's lesson is the homework's
  EXPECT_EQ(none.ItemId, 4);
  EXPECT_TRUE(none.OpenFullScreen);
}

// A link from outside is judged with every address it carries: a panel target or
// any parameter naming a page may only be a product page that asks nothing, however
// it is spelled or encoded.
TEST(LinkRules, ALinkFromOutsideIsJudgedByEveryAddressInIt) {
  rtl::TInstalledCopy<TProgramState> program;
  // The addresses in the cases are judged against this one, so it has to be set before the first
  // question is asked.
  ProgramState().ClientServiceUrl = "http://client.test/";
  const std::string own = "mivo://client.test/";
  const struct {
    std::string link;
    bool allowed;
  } cases[] = {
      {own + "?PanelID=1&url=http://client.test/book/index.aspx", true},
      {own + "?PanelID=1", true},
      {own + "book/List57.mivo?back=http://client.test/home/", true},
      {own + "?PanelID=1&url=http://client.test/login/logout/", false},
      {own + "?PanelID=1&url=http://CLIENT.test/LOGIN/LOGOUT/", false},
      {own + "?PanelID=1&url=http://client.test/?WorkAction=LoadBookList&Url=http://client.test/l.asp", false},
      {own + "?PanelID=1&url=http://client.test/x?workaction=DeleteBook&id=1", false},
      {own + "?PanelID=1&url=http://client.test/x?key=1&passport=2&nowtime=3", false},
      {own + "?PanelID=1&url=http://client.test/homework/set.asp", false},
      {own + "?PanelID=1&url=http://client.test/logined/", false},
      {own + "?PanelID=1&url=http://other.test/fake.htm", false},
      {own + "?PanelID=1&url=https://client.test/", false},  // another origin
      {own + "?PanelID=1&url=http://client.test@other.test/", false},
      {own + "?PanelID=1&url=<cddir>/page.htm", true},  // the disc's page, kept inside the disc
      {own + "?PanelID=1&url=<cddir>/page.htm?WorkAction=DeleteBook&id=1", false},
      {own + "?PanelID=1&url=mivo://<cddir>/logout/", false},
      {own + "?PanelID=1&url=file:///etc/passwd", false},
      {own + "?PanelID=1&url=mivo://client.test/login/logout/", false},
      {own + "?PanelID=1&url=http%3A%2F%2Fclient.test%2Flogin%2Flogout%2F", false},
      {own + "?PanelID=1&url=http%253A%252F%252Fother.test%252F", false},
      {own + "book/List57.mivo?back=http://other.test/login/logout/", false},
      {own + "book/List57.mivo?next=lmivo://client.test/logout/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OutsideLinkMayAsk(c.link, true), c.allowed) << c.link;
    EXPECT_EQ(OutsideLinkMayAsk(WebFormOfLink(c.link), false), c.allowed) << c.link;
  }
}

TEST(LinkRules, NamesFromLinksStayBare) {
  // The name is the run of digits between "List" and ".mivo", in any letter case and with leading
  // zeros kept: "list0009.MIVO" gives "0009", not "9". With no digits there is no name, so
  // "List.mivo" gives an empty string.
  for (const auto& [last, name] : std::vector<std::pair<std::string, std::string>>{
           {"List57.mivo", "57"}, {"list0009.MIVO", "0009"}, {"..", ""}, {"a b", ""}, {"List.mivo", ""}})
    EXPECT_EQ(BookPageName(last), name) << last;
  // A name with a path in it is refused whole and not cut down to its last part: "../secret.rec"
  // gives an empty string, not "secret.rec". Both kinds of slash count.
  for (const auto& [given, bare] : std::vector<std::pair<std::string, std::string>>{
           {"page_task_aspx.htm", "page_task_aspx.htm"}, {"../secret.rec", ""}, {"..\\secret.rec", ""}, {"..", ""},
           {"/etc/passwd", ""}})
    EXPECT_EQ(LocalCourseFileName(given), bare) << given;
}

TEST(LinkRules, AHomeworkReplyOpensWithAnActionAFileHostAndAPage) {
  // Each line of the reply is a tag in angle brackets followed directly by its value. The numbers
  // among them are read as integers, as FatherItemNumber shows below.
  const THomeworkLinkReply ok = ReadHomeworkLinkReply(
      {"<Homeworkact>2", "<Filehost>http://f", "<Homeworkacturl>http://a", "<FatherItemNumber>3", "<HomeworkID>9"});
  EXPECT_TRUE(ok.Opens());
  EXPECT_EQ(ok.FatherItemNumber, 3);
  EXPECT_TRUE(ReadHomeworkLinkReply({"<Homeworkact>4", "<Filehost>http://f"}).Opens());  // a view needs no page
  // Kind 2 needs a page address as well as the file host, unlike the view of kind 4 above.
  EXPECT_FALSE(ReadHomeworkLinkReply({"<Homeworkact>2", "<Filehost>http://f"}).Opens());
  EXPECT_FALSE(ReadHomeworkLinkReply({"<Filehost>http://f", "<Homeworkacturl>http://a"}).Opens());
  // The error text comes percent-coded as GBK bytes, two to a character: %D7%F7 is 作 and %D2%B5 is
  // 业. It is decoded before it is stored, so it can be shown directly.
  const THomeworkLinkReply error = ReadHomeworkLinkReply({"<Homeworkact>2", "<error>%D7%F7%D2%B5", "<Filehost>f"});
  EXPECT_FALSE(error.Opens());
  EXPECT_EQ(error.Error, rtl::Gbk("作业"));
  // A kind that is no number: none for the program, kind 0 for the pane; absent is none for both.
  const rtl::TStringList odd{"<Homeworkact>x", "<Filehost>http://f", "<Homeworkacturl>http://a"};
  EXPECT_EQ(ReadHomeworkLinkReply(odd).Action, -1);
  EXPECT_FALSE(ReadHomeworkLinkReply(odd).Opens());
  // The second argument is used for a kind that is present but cannot be read as a number. With 0
  // this reply opens, since its host and page are both given; without the argument the kind is -1
  // and the same reply stays shut.
  EXPECT_EQ(ReadHomeworkLinkReply(odd, 0).Action, 0);
  EXPECT_TRUE(ReadHomeworkLinkReply(odd, 0).Opens());
  EXPECT_EQ(ReadHomeworkLinkReply({"<Filehost>http://f"}, 0).Action, -1);
}

// ---- the window ----

// What the classroom frame was asked, one line per call.
class TRecordedFrame : public TAbsentClassroomFrame {
 public:
  // Read from a plain field at each call, so a test can log the client in between two links
  // without building a new frame.
  int LoginState() override { return loginState; }
  void EnterRoom(const std::string& link) override { Calls.push_back("EnterRoom " + link); }
  void PlayLocalRecord(const std::string& file) override { Calls.push_back("PlayLocalRecord " + file); }
  // The flag is written as " hide" after the file, so one string comparison checks both arguments.
  void ShowRecordPage(const std::string& file, bool hideGroups) override {
    Calls.push_back("ShowRecordPage " + file + (hideGroups ? " hide" : ""));
  }
  void ExitRoom() override { Calls.push_back("ExitRoom"); }
  std::vector<std::string> OtherUsersItems() override { return items; }
  QPoint OtherUsersPopPoint() override { return popPoint; }
  void ClickOtherUsersItem(int index) override { Calls.push_back("Click " + std::to_string(index)); }

  // With 0 the window waits out its full count of ticks before entering a class; with 1 it enters
  // at the first tick.
  int loginState = 0;
  std::vector<std::string> items;
  QPoint popPoint;
  std::vector<std::string> Calls;
};

// A whole main window built on stepped services, a local server and recorders, so that a test can
// dispatch a link and read what was queued, opened or asked of the frame. Time moves when a test
// advances the services, and no page is really loaded: the tests read the waiting queue and call
// the browser events themselves.
class LinkActions : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    // Put in place before the window is built and dropped after it is gone, because the window's
    // timers and message boxes go through these services.
    services = std::make_unique<vizu_test::TStepServices>();
    program.ClientServiceUrl = "http://client.test/";
    form = std::make_unique<TForm1>();
    // Over the frame the window installs.
    frameScope = std::make_unique<rtl::TInstallScope<IClassroomFrame>>(frame);
  }
  void TearDown() override {
    // Taken down in the reverse of the order in SetUp: the recorder was laid over the frame that
    // the window installed, so it has to come off before the window itself goes.
    frameScope.reset();
    form.reset();
    server.Stop();
    // Request threads may still be running when a test ends. They are waited for while the
    // services exist, since it is the services that do the waiting.
    services->RunUntil([] { return THttpThread::LiveThreads() == 0; });
    services.reset();
  }
  // The pages waiting for the browser; the queue keeps one per browser.
  std::vector<std::string> Asked(TWebBrowserWithUI* browser) {
    // Entries of other browsers are left out, so a test can compare one panel's request without
    // caring what else is waiting.
    std::vector<std::string> urls;
    for (const TBrowserQueue::TRequest& r : form->Web().BrowserQueue.Waiting())
      if (r.Browser == browser) urls.push_back(r.Url);
    return urls;
  }
  // The home panel has shown a product page.
  void LoadProductPage() {
    // The address and title are set by hand before the handler is called, as no page really
    // arrives to fill them in.
    TWebBrowserWithUI& home = *form->Web().WebBrowser_Home_UI;
    home.CurLink = "http://client.test/home/";
    home.CurTitle = "mivo Home";
    form->Web().WebBrowser_BookDocumentComplete(&home, home.CurLink);
  }
  void Put(const std::string& name, const std::string& text = "x") {
    // A name may carry a subfolder, as in "course/lesson.rec", and that folder has to exist before
    // the file can be saved.
    rtl::ForceDirectories(rtl::ExtractFilePath(folder.Path(name)));
    rtl::TStringList{text}.SaveToFile(folder.Path(name));
  }

  // These global states are members, so they are in place before SetUp builds the window and
  // remain until after TearDown has destroyed it. What a test changes in them is changed in its
  // own copies.
  rtl::TInstalledCopy<TProgramState> program;
  fixtures::TFixtureFolder folder;
  rtl::TInstalledCopy<TUserSettings> settings;
  rtl::TInstalledCopy<TBookListState> books;
  rtl::TInstalledCopy<TBookRequestState> requests;
  rtl::TInstalledCopy<TClientSettings> client;
  rtl::TInstalledCopy<TAccountState> account;
  rtl::TInstalledCopy<TStudyState> study;
  standin::TStandInServer server;
  std::unique_ptr<vizu_test::TStepServices> services;
  TRecordedOpener opener;
  // Declared after the opener it refers to, so it is destroyed first and the installed opener
  // never outlives its object.
  rtl::TInstallScope<IUrlOpener> openerScope{opener};
  TRecordedFrame frame;
  std::unique_ptr<rtl::TInstallScope<IClassroomFrame>> frameScope;
  std::unique_ptr<TForm1> form;
};

TEST_F(LinkActions, TheDictionaryPanelTakesThePageSizeAndTheWholeTarget) {
  struct TCase {
    std::string size;
    int width, height;
  };
  // The link gives the size of the page, and the panel adds 8 to the width and 27 to the height
  // for its frame and caption: 400 by 300 becomes 408 by 327, and the default 200 by 200 becomes
  // 208 by 227.
  for (const TCase& c : {TCase{"&w=400&h=300", 408, 327}, {"", 208, 227}}) {
    form->Panel_Dict->move(2000, 2000);
    form->Links().DispatchLinkAction("mivo://client.test/home/?PanelID=5" + c.size + "&url=http://d.test/p.aspx?a=1&b=2");
    EXPECT_EQ(form->Panel_Dict->size(), QSize(c.width, c.height)) << c.size;
    // Parked far off until now, it is brought inside the window.
    EXPECT_EQ(form->Panel_Dict->geometry().right() + 1, form->Work_Panel->width());
    // QRect's right and bottom are the last pixels inside the rectangle, one less than the edge,
    // hence the + 1 in both checks.
    EXPECT_EQ(form->Panel_Dict->geometry().bottom() + 1, form->Work_Panel->height());
    EXPECT_FALSE(form->Panel_Dict->isHidden());
    // The page fills the frame under its caption.
    EXPECT_TRUE(form->Web().WebBrowser_Dict_UI->isVisibleTo(form->Panel_Dict));
    EXPECT_EQ(form->Web().WebBrowser_Dict_UI->geometry(), QRect(4, 26, c.width - 8, c.height - 27));
    // The "&b=2" after the target is part of it. In the second round the same address is asked
    // again, and the list still holds one entry because the queue keeps one request per browser.
    EXPECT_EQ(Asked(form->Web().WebBrowser_Dict_UI), std::vector<std::string>{"http://d.test/p.aspx?a=1&b=2"});
  }
}

TEST_F(LinkActions, PanelLinksNavigateTheirPanelToWebPagesOnly) {
  int bookPresses = 0;
  // The button's own handler is replaced by a counter, so the queue holds just what the link asked
  // for and nothing that the press would load by itself.
  form->Chrome().VekButton_Panel_Book->OnClick = [&](QObject*) { ++bookPresses; };
  form->Web().WebBrowser_Home_UI->CurLink = "http://client.test/home/";  // its button loads nothing more
  form->Links().DispatchLinkAction("http://client.test/b/?PanelID=1&CONTENTID=102&url=https://b.test/x?y=1");
  EXPECT_EQ(bookPresses, 1);
  EXPECT_EQ(form->Web().BrowserQueue.Waiting(),
            (std::vector<TBrowserQueue::TRequest>{{form->Web().WebBrowser_Book_UI, "https://b.test/x?y=1"}}));
  // The CONTENTID of a panel link is kept as the requested lesson, apart from the navigation.
  EXPECT_EQ(BookRequestState().RequestedLessonId, 102);
  for (const char* target : {"file:///etc/passwd", "javascript:alert(1)"})
    form->Links().DispatchLinkAction(std::string("http://client.test/b/?PanelID=0&url=") + target);
  // The one request left is the book page asked for above; neither the file nor the script address
  // was added to it.
  EXPECT_EQ(form->Web().BrowserQueue.Waiting().size(), 1u);
}

// Panel 3 only brings the lessons forward; the link goes on to its own rule.
TEST_F(LinkActions, ListLinksOpenTheBookPageAfterTheLessonsPress) {
  int lessonPresses = 0;
  form->Chrome().VekButton_Panel_Lesson->show();
  form->Chrome().VekButton_Panel_Lesson->OnClick = [&](QObject*) { ++lessonPresses; };
  form->Links().DispatchLinkAction("mivo://client.test/lists/List57.mivo?PanelID=3");
  EXPECT_EQ(lessonPresses, 1);
  // The number in the list's name picks the book page: List57.mivo leads to book/57/index.aspx on
  // the product's site.
  EXPECT_EQ(Asked(form->Web().WebBrowser_Book_UI), std::vector<std::string>{"http://client.test/book/57/index.aspx"});
  // With no PanelID the link reaches the same rule directly. Its request takes the place of the
  // one for book 57, so only book 58 is waiting.
  form->Links().DispatchLinkAction("mivo://client.test/lists/List58.mivo");
  EXPECT_EQ(Asked(form->Web().WebBrowser_Book_UI), std::vector<std::string>{"http://client.test/book/58/index.aspx"});
}

TEST_F(LinkActions, ProgramLinksAndTheLogInPageOpenNothing) {
  // The program is recognised by the extension before "?", in any letter case, so a query after
  // "Setup.EXE" does not hide it. The last link has no page name at all after the host.
  for (const char* link : {"http://files.test/setup.exe", "http://files.test/Setup.EXE?x=1",
                           "http://u.test/x/login_page.jsp", "http://u.test/"})
    form->Links().DispatchLinkAction(link);
  EXPECT_TRUE(form->Web().BrowserQueue.Waiting().empty());
  EXPECT_TRUE(opener.Opened.empty());
}

// The class is entered once the client has logged in, or after 90 ticks of 10 ms anyway.
TEST_F(LinkActions, AClassIsEnteredWhenTheClientIsInOrAfterNinetyTicks) {
  const std::string link = "http://client.test/room/GroupInfo.aspx?id=7";
  form->Links().DispatchLinkAction("mivo://client.test/room/GroupInfo.aspx?id=7");
  // The link is held in its web form, with http in place of mivo, and that is the form the frame
  // receives later.
  EXPECT_EQ(form->Classroom().PendingGroupLink, link);
  EXPECT_TRUE(form->Classroom().TimerEnterGroup.Enabled());
  // 900 ms is 90 ticks of 10 ms, and the class is still not entered; the next tick, at 910 ms,
  // enters it even though the login state is still 0.
  services->Advance(900);
  EXPECT_TRUE(frame.Calls.empty());
  services->Advance(10);
  EXPECT_EQ(frame.Calls, std::vector<std::string>{"EnterRoom " + link});
  // The timer stops itself on entering; left running, it would enter the class again at a later
  // tick.
  EXPECT_FALSE(form->Classroom().TimerEnterGroup.Enabled());
  EXPECT_EQ(form->Chrome().NavigationState, 4);
  EXPECT_TRUE(form->Classroom().RoomPanelAvailable);

  frame.Calls.clear();
  // Now the client counts as logged in, so the first tick is enough and the wait of 90 is skipped.
  frame.loginState = 1;
  form->Links().DispatchLinkAction(link);
  services->Advance(10);
  EXPECT_EQ(frame.Calls, std::vector<std::string>{"EnterRoom " + link});
}

TEST_F(LinkActions, OfflineOrOnlyInTheQueryNoClassIsEntered) {
  form->Links().DispatchLinkAction("http://client.test/room/list.aspx?GroupInfo=7");
  EXPECT_FALSE(form->Classroom().TimerEnterGroup.Enabled());
  // Offline, the link is turned down before anything is stored: no timer starts and no pending
  // link remains that could be entered later.
  AccountState().OfflineMode = true;
  form->Links().DispatchLinkAction("http://client.test/room/GroupInfo.aspx?id=7");
  EXPECT_FALSE(form->Classroom().TimerEnterGroup.Enabled());
  EXPECT_TRUE(form->Classroom().PendingGroupLink.empty());
  // One box in all, so the first link, which has GroupInfo only in its query, passed without a
  // message. The text says that a classroom cannot be entered, nor a recording watched, in offline
  // mode.
  ASSERT_EQ(services->Boxes.size(), 1u);
  EXPECT_EQ(services->Boxes[0].Text, rtl::Gbk("当前为脱机模式，无法进入教室或观看录像。"));
}

// A course's recordings and pages are files of its folder, named bare: a link cannot
// reach a file beside the folder.
TEST_F(LinkActions, CourseLinksOpenOnlyFilesOfTheCourseFolder) {
  Put("course/lesson.rec");
  // This file really exists beside the course folder, so when the links to it play nothing, that
  // is not because the file is missing.
  Put("secret.rec");
  Put("course/page1.htm");
  Put("course/unit_task_aspx.htm");
  Put("course/unit_taskvideo_aspx.htm");
  form->Classroom().SetLocalCourseFolder(folder.Path("course/"));
  // The way out of the folder is tried plain and with its slash coded as %2F. The two lesson.rec
  // links differ in the slash before "?", and both must play.
  for (const char* link : {"mivo:///?Record=../secret.rec", "mivo:///?Record=..%2Fsecret.rec",
                           "mivo://?Record=lesson.rec", "mivo:///?Record=lesson.rec", "mivo://<UrlWorkDir>/..", "mivo://<UrlWorkDir>/page1.htm",
                           "mivo://<UrlWorkDir>/missing.htm", "mivo://<UrlWorkDir>/unit_task_aspx.htm"})
    form->Links().DispatchLinkAction(link);
  const std::string course = folder.Path("course/");
  // The calls are compared in order. The two secret.rec links, the ".." link and the missing page
  // leave no entry. The task page causes the last two: its taskvideo partner is shown in the frame
  // with the groups left visible, and then the room is left.
  EXPECT_EQ(frame.Calls, (std::vector<std::string>{"PlayLocalRecord " + course + "lesson.rec",
                                                   "PlayLocalRecord " + course + "lesson.rec",
                                                   "ShowRecordPage " + course + "page1.htm hide",
                                                   "ShowRecordPage " + course + "unit_taskvideo_aspx.htm", "ExitRoom"}));
  // The task page itself goes to the home browser as a file address, which is accepted here
  // because the program built it from the course folder; a panel link's file target is refused.
  EXPECT_EQ(Asked(form->Web().WebBrowser_Home_UI), std::vector<std::string>{"file://" + course + "unit_task_aspx.htm"});
}

// A quiz page is thinned to one kind before it is shown: of two cloze passages one stays.
TEST_F(LinkActions, AQuizPageIsShownThinned) {
  // Each block carries a number marker and a cloze marker. The page holds two identical blocks, so
  // the count below can tell whether one of them was dropped.
  const std::string block = "<!--question block begin--><!--bianhao--><!--wanxing-->passage<!--question block end-->";
  Put("course/quesquiz_aspx_id3.htm", block + "\r\n" + block);
  form->Classroom().SetLocalCourseFolder(folder.Path("course/"));
  form->Links().DispatchLinkAction("mivo://<UrlWorkDir>/quesquiz_aspx_id3.htm");
  // The thinned page is written to the lib folder under a name without its "_id3" ending, and this
  // copy is what the frame is given.
  const std::string shown = folder.Path("lib/quesquiz_aspx.htm");
  // Using at() makes a missing call fail the test with an exception, where [] on an empty vector
  // would be undefined behaviour.
  EXPECT_EQ(frame.Calls.at(0), "ShowRecordPage " + shown + " hide");
  rtl::TStringList page;
  ASSERT_TRUE(page.LoadFromFile(shown));
  // In the block that stays, the number marker has been replaced by "1.", and the cloze marker is
  // still there. A count of 2 would mean that both passages were kept.
  EXPECT_EQ(std::count(page.Lines().begin(), page.Lines().end(), "1.<!--wanxing-->passage"), 1);
  EXPECT_EQ(page.Count(), 3);
}

// A composing set's BookUrl is followed, and may lead back to a homework link once;
// that one's own BookUrl is not followed again.
TEST_F(LinkActions, AHomeworkBookUrlIsFollowedOnceNotEndlessly) {
  const std::string link = server.Url("/homework/open.aspx?id=1");
  // The reply's BookUrl is the very link that was asked for, so following it without a limit would
  // never end.
  const standin::TReply again = standin::TextReply("<Homeworkact>1\r\n<Filehost>http://f.test\r\n"
                                                   "<Homeworkacturl>http://a.test\r\n<HomeworkTitle>T\r\n<BookUrl>" +
                                                   link + "\r\n");
  // Should it loop, the fifth reply ends the chain so that the test sees it.
  server.On("/homework/open.aspx", {again, again, again, again, standin::TextReply("<Homeworkact>1\r\n")});
  form->Links().DispatchLinkAction(link);
  // One request for the link itself and one for its BookUrl; the second reply names the same
  // address again, and it is not asked for a third time.
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_EQ(form->Links().HomeworkAct, 1);
  EXPECT_EQ(form->Links().HomeworkTitle, "T");
  EXPECT_TRUE(form->Links().HomeworkComposing);
}

TEST_F(LinkActions, AHomeworkErrorIsShownAndOpensNothing) {
  server.On("/homework/open.aspx", standin::TextReply("<Homeworkact>2\r\n<Filehost>f\r\n<error>no%20set\r\n"));
  form->Links().DispatchLinkAction(server.Url("/homework/open.aspx"));
  ASSERT_EQ(services->Boxes.size(), 1u);
  EXPECT_EQ(services->Boxes[0].Text, "no set");
  // The reply named kind 2, but the window's own homework state keeps its starting value, so a
  // failed link leaves nothing behind for later steps to act on.
  EXPECT_EQ(form->Links().HomeworkAct, 0);
}

// A link kept from the start goes at the log-in or at the next product page, whichever
// comes first, and only then.
TEST_F(LinkActions, ThePendingLinkGoesAtTheLogInOrTheNextProductPageOnce) {
  const std::string book = "http://client.test/book/57/index.aspx";
  auto logIn = [&] {
    form->Account().CreateLogInThread(server.Url("/check_login/?x=1"), false);
    // Waits both for the log-in to finish and for its thread to end, so whatever the log-in sets
    // off has happened before the test looks. An ASSERT inside a lambda leaves only the lambda,
    // not the test.
    ASSERT_TRUE(services->RunUntil([] { return !AccountState().LoginBusy && THttpThread::LiveThreads() == 0; }));
  };
  auto bookAsked = [&] {
    // What one event asked is taken as done before the next.
    const bool asked = Asked(form->Web().WebBrowser_Book_UI) == std::vector<std::string>{book};
    // The request is dropped and the browser's address cleared after the comparison. Otherwise the
    // old request would still be waiting and be counted for the next event, or the same address
    // could pass for a page already shown.
    form->Web().BrowserQueue.Forget(form->Web().WebBrowser_Book_UI);
    form->Web().WebBrowser_Book_UI->CurLink.clear();
    return asked;
  };
  server.On("/check_login/", standin::TextReply("OK\r\nID=42\r\nCODE=c0de\r\nNAME=alice\r\n"));

  form->PendingLink = "http://client.test/lists/List57.mivo";
  logIn();
  EXPECT_TRUE(bookAsked());
  // The link is cleared when it is used, which is why the product page loaded next asks for
  // nothing.
  EXPECT_TRUE(form->PendingLink.empty());
  LoadProductPage();
  EXPECT_FALSE(bookAsked());

  // The same two events in the other order: the product page uses up the link and the log-in after
  // it finds none.
  form->PendingLink = "http://client.test/lists/List57.mivo";
  LoadProductPage();
  EXPECT_TRUE(bookAsked());
  logIn();
  EXPECT_FALSE(bookAsked());
}

// ---- the classroom's pop-up and the pages' new windows ----

TEST_F(LinkActions, TheUserPopUpKeepsInsideTheRightEdgeAndClicksItsRow) {
  frame.items = {"Chat", "-", "Invite"};
  const int right = form->Work_Panel->width();
  // The point is 30 pixels from the right edge, too near for a pop-up 120 wide. It is moved left
  // until its right edge is 10 pixels inside the panel, so its left edge lies at right - 130.
  frame.popPoint = form->Work_Panel->mapToGlobal(QPoint(right - 30, 100));
  form->Classroom().ShowOtherUserPop();
  const QRect pop = form->Classroom().Panel_OtherUserPop->geometry();
  // The "-" separator takes a row of full height like the captions: 3 rows of 28 make 84.
  EXPECT_EQ(pop.height(), 3 * 28);
  EXPECT_EQ(pop.width(), 120);  // short captions get the least width
  EXPECT_EQ(pop.right() + 1, right - 10);
  EXPECT_EQ(pop.top(), 100);
  EXPECT_FALSE(form->Classroom().Panel_OtherUserPop->isHidden());

  // Rows are found by dividing the height by 28: 60 / 28 is 2, counted from 0, so the pointer is
  // on "Invite", whose row runs from 56 to 83.
  form->Classroom().VekPaintBox_OtherUserPopMouseMove(60);
  EXPECT_EQ(form->Classroom().VekPaintBox_OtherUserPop->Tag, 4);  // row 2 under the pointer
  // 90 lies beyond the 84 pixels of the three rows, so no row is clicked and the frame is not
  // called.
  form->Classroom().VekPaintBox_OtherUserPopMouseDown(90);        // below the last row
  EXPECT_TRUE(frame.Calls.empty());
  form->Classroom().VekPaintBox_OtherUserPopMouseDown(60);
  EXPECT_EQ(frame.Calls, std::vector<std::string>{"Click 2"});
  EXPECT_TRUE(form->Classroom().Panel_OtherUserPop->isHidden());

  // Near the bottom it opens upwards.
  frame.popPoint = form->Work_Panel->mapToGlobal(QPoint(10, form->Work_Panel->height() - 20));
  form->Classroom().ShowOtherUserPop();
  // The lower edge now sits at the point asked for, so the top is the three rows' 84 pixels above
  // it.
  EXPECT_EQ(form->Classroom().Panel_OtherUserPop->y(), form->Work_Panel->height() - 20 - 3 * 28);
}

// A page's new window, from whichever panel, never loads in the program.
TEST_F(LinkActions, NewWindowsOpenOnlyWebPagesInTheLearnersBrowser) {
  // Two browsers with four addresses each make eight events. Only the http address passes, once
  // per browser, which gives the two openings expected below; a mivo link is refused here as well.
  for (TWebBrowserWithUI* browser : {form->Web().WebBrowser_Home_UI, form->Web().WebBrowser_Dict_UI})
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "mivo://client.test/x", "http://p.test/a?b=1"})
      browser->OnNewWindow(url);
  // An ASSERT, because the next line reads the first entry, which would not exist if nothing had
  // been opened.
  ASSERT_EQ(opener.Opened.size(), 2u);
  // The page's address travels as a parameter of another link. Its "?" is coded as %3F so that its
  // query cannot be mistaken for the outer link's.
  EXPECT_NE(opener.Opened[0].find("&url=http://p.test/a%3Fb=1"), std::string::npos) << opener.Opened[0];
  EXPECT_TRUE(form->Web().BrowserQueue.Waiting().empty());
}

TEST_F(LinkActions, TheHelpPageLoadsOnceAndShowsOnlyInItsState) {
  ClientSettings().HelpPageUrl = "http://client.test/help/";
  form->Chrome().VekButton_Panel_Help->Click();
  EXPECT_EQ(form->Web().BrowserQueue.Waiting(),
            (std::vector<TBrowserQueue::TRequest>{{form->Web().WebBrowser_Help_UI, "http://client.test/help/"}}));
  // Forgetting the request stands for the page having loaded. The second press must then leave the
  // queue empty, as the help page is asked for once.
  form->Web().BrowserQueue.Forget(form->Web().WebBrowser_Help_UI);  // loaded
  form->Chrome().VekButton_Panel_Help->Click();
  EXPECT_EQ(form->Chrome().NavigationState, 6);
  EXPECT_TRUE(form->Web().BrowserQueue.Waiting().empty());
  EXPECT_FALSE(form->Web().Panel_Help->isHidden());
  // The panel shown is the one that holds the help page.
  EXPECT_TRUE(form->Web().Panel_Help->isAncestorOf(form->Web().WebBrowser_Help_UI));
  // Any other page of the left bar puts the help page away.
  form->Chrome().NavigationState = 3;
  // The paint handler is called directly because the test waits for no paint event. It is this
  // handler that hides the help panel once NavigationState is no longer 6.
  form->Chrome().PaintBox_LeftPaint();
  EXPECT_TRUE(form->Web().Panel_Help->isHidden());
}

}  // namespace
