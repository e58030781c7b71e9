#include <gtest/gtest.h>

#include <QLabel>
#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTableWidget>
#include <memory>
#include <string>
#include <vector>

#include "mainwindow/AccountPanel.h"
#include "BookFixtures.h"
#include "RecordedOpener.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "audio/VirtualAudio.h"
#include "classui/WaveDeviceSelect.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/MachineIdentity.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "study/Account.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Form1.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/WebPanels.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"
#include "transport/AudioSettings.h"
#include "transport/TcpClientBase.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

using namespace vizu;

namespace {

// The program keeps these texts in GBK, so expected texts written here in UTF-8 are converted
// before comparing.
std::string G(const char* utf8) { return rtl::Gbk(utf8); }

// ---- the rules of the requests and replies ----

TEST(LoginRules, PassCodeBindsTheLowerCasedNameAndTheServerTime) {
  // The arguments are the password, the server's time and the name. The same three inputs give the
  // same PassCode in the query of the typed log-in test below, where the name is sent as alice.
  const TPassCode code = MakePassCode("pw", "1767600000", "Alice");
  EXPECT_EQ(code.P1, "51281c094a6578e6");
  EXPECT_EQ(code.PassCode, "73635dd816e280cc");
}

TEST(LoginRules, OnlyTheNinetyOneCharactersMayBeTyped) {
  // Printable ASCII has 95 characters; without the space, the apostrophe, the slash and the
  // backslash 91 are left. The first two texts hold each allowed punctuation mark, and the Chinese
  // text fails because it has bytes outside ASCII.
  for (const auto& [text, ok] : std::vector<std::pair<std::string, bool>>{
           {"alice_1@mail.example", true},
           {"~!#$%^&*()-+=|{}[]:;<>?,.`\"", true},
           {"a b", false},
           {G("李中"), false},
           {"a'b", false},
           {"a/b", false},
           {"a\\b", false}})
    EXPECT_EQ(IsLoginText(text), ok) << text;
}

TEST(LoginRules, RequestsEscapeEveryOutsideValue) {
  TLoginRequestInputs in{"{0000-AB}", "S N&1", 7, 3, "as=1"};
  // The time comes from the server and is escaped like the rest: its & and = turn into %26 and
  // %3d, so x=1 cannot become a parameter of its own. The name goes out in lower case, and the
  // last argument sets SaveIN to 1.
  const std::string url = LoginRequestUrl("http://u", "Alice", "73635dd816e280cc", "1767600000&x=1", in, true);
  EXPECT_EQ(url,
            "http://u/check_login/?MemberName=alice&PassCode=73635dd816e280cc&CodeSign=1767600000%26x%3d1"
            "&CPUID=%7b0000-AB%7d&HardDisk=S%20N%261&CurProductID=7&DefaultProductID=3&VersionID=1"
            "&CurVersion=9.000940&associationID=as%3d1&SaveIN=1");
  EXPECT_EQ(MachineLoginUrl("http://u", in),
            "http://u/mivo_ForProduct/mivo_Check_LogIn.asp?CPUID=%7b0000-AB%7d&HardDisk=S%20N%261&CurProductID=7"
            "&DefaultProductID=3&VersionID=1&CurVersion=9.000940&associationID=as%3d1&HeadSize=30");
}

TEST(LoginRules, ReplyLinesAreSlicedByTheirKeys) {
  // ParseLoginReply puts room servers into the program's shared list, so the test works on an
  // installed copy; the account and the host names come back through the arguments.
  rtl::TInstalledCopy<TProgramState> program;
  TLoginAccountRecord account;
  std::vector<std::string> hostNames;
  ParseLoginReply({"OK", "id=42", "Code=0123456789abcdefXYZ", "NAME=" + std::string(60, 'n'),
                   "pass=" + std::string(50, 'p'), "allow_code=7", "<SERVERHOSTNAME>probe.example",
                   "<SERVERHOST>room.example;Room;Room", "ZZZ=1"},
                  account, hostNames);
  // Keys match in any letter case, as id=, Code= and NAME= show; a line with an unknown key such
  // as ZZZ=1 is passed over.
  EXPECT_EQ(account.UserID, 42);
  EXPECT_EQ(account.Code, "0123456789abcdef");   // characters 6..21
  EXPECT_EQ(account.UserName, std::string(55, 'n'));  // 6..60
  EXPECT_EQ(account.Password, std::string(39, 'p'));  // 6..45, kept to 39
  EXPECT_EQ(account.AllowCode, 7);
  EXPECT_EQ(hostNames, std::vector<std::string>{"probe.example"});
  const std::vector<TRoomServerRecord> rooms = program.RoomServerList.Snapshot();
  ASSERT_EQ(rooms.size(), 1u);  // the host-name line is not a room server
  EXPECT_EQ(rooms[0].Host, "room.example");
}

TEST(LoginRules, NotifyIntervalIsAtLeastTwoSecondsAndOnlyWhenPositive) {
  // Seconds become milliseconds with a floor of 2000: 1 gives 1000 and is raised, 30 gives 30000.
  // Zero, a negative number, a word or nothing keeps the current 60000.
  for (const auto& [interval, ms] : std::vector<std::pair<std::string, int>>{
           {"1", 2000}, {"30", 30000}, {"0", 60000}, {"-5", 60000}, {"soon", 60000}, {"", 60000}})
    EXPECT_EQ(NotifyInterval(60000, interval), ms) << interval;
  const TNotifyReply notify = ParseNotifyReply({"<Interval>5", "<act>DISCONNECT", "<Interval>9", "<Message>a+b%21"});
  EXPECT_EQ(notify.Interval, "9");
  EXPECT_EQ(notify.Act, "DISCONNECT");
  EXPECT_EQ(DecodeNotifyMessage(notify.Message), "a b!");
}

// ---- the window against a stand-in user service ----

class TRecordedProbe : public IServerProbe {
 public:
  void CheckServerHosts(std::vector<std::string> hostNames) override { Calls.push_back(std::move(hostNames)); }
  std::vector<std::vector<std::string>> Calls;
};

// A messaging connection that never ends when told to.
class TStuckClient : public TLiveTcpClient {
 public:
  // Registration is what makes this count as a live connection. Stop does nothing, so it stays
  // registered until the destructor runs, which is how a test makes the log-in panel wait.
  TStuckClient() { RegisterTCPClient(this); }
  ~TStuckClient() override { UnregisterTCPClient(this); }
  void Stop() override {}
};

class Login : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    services = std::make_unique<rtl::TManualServices>();
    books.UserServiceRootUrl = server.Url("");
    program.ClientServiceUrl = server.Url("/");
    client.BookPageUrl = server.Url("/Book/");
    form = std::make_unique<TForm1>();
  }
  void TearDown() override {
    // The window goes first, then the server, so that requests still waiting on it can end. The
    // services go last, because RunUntil on them waits for the request threads. The state copies
    // are destroyed after this method, when no thread may still be using them.
    form.reset();
    server.Stop();
    services->RunUntil([] { return THttpThread::LiveThreads() == 0; });
    services.reset();
  }
  void Type(const std::string& name, const std::string& password) {
    form->Account().Edit_LogIn_UserName->setText(vcl::ToQString(name));
    form->Account().Edit_LogIn_UserPass->setText(vcl::ToQString(password));
  }
  // The path is compared whole and without the query, so /check_login/ does not count requests for
  // /check_login/get_time.jsp.
  std::vector<standin::TRequest> RequestsTo(const std::string& path) {
    std::vector<standin::TRequest> found;
    for (const standin::TRequest& r : server.Requests())
      if (r.Path == path) found.push_back(r);
    return found;
  }
  bool LoginSettled() {
    return services->RunUntil([] { return !AccountState().LoginBusy && THttpThread::LiveThreads() == 0; });
  }
  // isVisibleTo asks whether the panel would show if the form did, so the form itself need not be
  // on screen.
  bool PanelShown() { return form->Panel_LogIn->isVisibleTo(form.get()); }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : services->Boxes) texts.push_back(box.Text);
    return texts;
  }

  // The program state first: the folder sets it up.
  rtl::TInstalledCopy<TProgramState> program;
  fixtures::TFixtureFolder folder;
  rtl::TInstalledCopy<TUserSettings> settings;
  rtl::TInstalledCopy<TBookListState> books;
  rtl::TInstalledCopy<TClientSettings> client;
  rtl::TInstalledCopy<TAccountState> account;
  rtl::TInstalledCopy<TStudyState> study;
  standin::TStandInServer server;
  std::unique_ptr<rtl::TManualServices> services;
  TRecordedProbe probe;
  // The scope refers to the object declared above it, so probe must be constructed first and
  // destroyed last; opener and openerScope follow the same order.
  rtl::TInstallScope<IServerProbe> probeScope{probe};
  TRecordedOpener opener;
  rtl::TInstallScope<IUrlOpener> openerScope{opener};
  std::unique_ptr<TForm1> form;
};

TEST_F(Login, ATypedLogInSignsWithTheServerTimeAndOpensTheAccount) {
  // The line end after the time must not reach the signature: the query below carries
  // CodeSign=1767600000 and nothing more before the next parameter.
  server.On("/check_login/get_time.jsp", standin::TextReply("1767600000\r\n"));
  server.On("/check_login/", standin::TextReply("OK\r\nID=42\r\nCODE=c0de\r\nNAME=alice\r\nPASS=t0ken\r\n"
                                                 "ALLOW_CODE=1\r\n<SERVERHOSTNAME>probe.example\r\n"));
  form->Account().ShowLoginPanel(true);
  Type("Alice", "pw");
  form->Account().Vek_logIn->Click();
  EXPECT_FALSE(form->Panel_LogIn->isEnabled());
  ASSERT_TRUE(LoginSettled());

  const auto logins = RequestsTo("/check_login/");
  ASSERT_EQ(logins.size(), 1u);
  const std::string& query = logins[0].Query;
  EXPECT_EQ(query.rfind("MemberName=alice&PassCode=73635dd816e280cc&CodeSign=1767600000&CPUID=", 0), 0u) << query;
  EXPECT_NE(query.find("&CurVersion=9.000940&associationID=&SaveIN=0"), std::string::npos) << query;
  const TLoginAccountRecord& a = ProgramState().LoginAccount;
  EXPECT_EQ(a.UserID, 42);
  EXPECT_EQ(a.UserName, "alice");
  EXPECT_TRUE(form->Account().AccountActive());
  EXPECT_EQ(UserSettings().SavedAccount.UserID, 42);  // the service allows keeping it
  EXPECT_EQ(probe.Calls, (std::vector<std::vector<std::string>>{{"probe.example"}}));
  EXPECT_TRUE(BoxTexts().empty());

  // A second later the panel goes and the home and book pages load.
  EXPECT_TRUE(PanelShown());
  services->Advance(1000);
  EXPECT_FALSE(PanelShown());
  // The reloads of the log-in found no page to reload.
  EXPECT_EQ(form->Web().BrowserQueue.Waiting(),
            (std::vector<TBrowserQueue::TRequest>{{form->Web().WebBrowser_Home_UI, GetHomePageUrl()},
                                                  {form->Web().WebBrowser_Book_UI, ClientSettings().BookPageUrl}}));

  // Pressed again, the button logs out.
  form->Account().Vek_logIn->Click();
  // The button's click has two meanings, decided by whether an account is open; the test of the
  // queued machine log-in orders its cases by that.
  EXPECT_FALSE(form->Account().AccountActive());
  EXPECT_EQ(ProgramState().LoginAccount.UserID, 0);
}

TEST_F(Login, BadInputIsRefusedBeforeAnythingIsSent) {
  struct TCase {
    std::string name, password, message;
  };
  for (const TCase& c : {TCase{"", "pw", "用户名不能为空。"}, {"a b", "pw", "用户名含有非法字符。"},
                         {G("中"), "pw", "用户名含有非法字符。"}, {"alice", "", "密码不能为空。"},
                         {"alice", "p w", "密码含有非法字符。"}}) {
    services->Boxes.clear();
    Type(c.name, c.password);
    form->Account().Vek_logIn->Click();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{G(c.message.c_str())}) << c.name << "/" << c.password;
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(Login, RepliesThatDoNotOpenAnAccount) {
  struct TCase {
    standin::TReply reply;
    std::vector<std::string> boxes;
  };
  // An OK without CODE= opens nothing and shows nothing; NO is a refusal even with complete
  // fields; a 503 is reported as a network failure rather than as a refused log-in.
  for (const TCase& c : {TCase{standin::TextReply("OK\r\nID=42\r\nNAME=alice\r\n"), {}},  // no CODE=: silent
                         {standin::TextReply("NO\r\nID=42\r\nCODE=c\r\nNAME=alice\r\n"), {G("登录失败。")}},
                         {standin::TextReply("busy", 503), {G("无法连接到网络。")}}}) {
    services->Boxes.clear();
    server.On("/check_login/", c.reply);
    form->Account().ShowLoginPanel(true);
    // Starts the log-in request directly, without the server time and the signing, so the reply
    // alone decides the result.
    form->Account().CreateLogInThread(server.Url("/check_login/?x=1"), false);
    ASSERT_TRUE(LoginSettled());
    // After a good log-in the panel hides one second later; letting that second pass shows that
    // here it stays.
    services->Advance(1000);
    EXPECT_EQ(BoxTexts(), c.boxes) << c.reply.Body;
    EXPECT_EQ(ProgramState().LoginAccount.UserID, 0);
    EXPECT_FALSE(form->Account().AccountActive());
    EXPECT_TRUE(PanelShown());
    EXPECT_TRUE(form->Panel_LogIn->isEnabled());
  }
}

// Without the server time nothing is signed: the panel is handed back, not left disabled.
TEST_F(Login, NoServerTimeHandsThePanelBack) {
  server.On("/check_login/get_time.jsp", standin::TextReply("", 404));
  form->Account().ShowLoginPanel(true);
  Type("alice", "pw");
  form->Account().Vek_logIn->Click();
  ASSERT_TRUE(services->RunUntil([&] { return form->Panel_LogIn->isEnabled(); }));
  // The time is asked for three times before the log-in gives up, yet the learner sees a single
  // box.
  EXPECT_EQ(RequestsTo("/check_login/get_time.jsp").size(), 3u);
  EXPECT_TRUE(RequestsTo("/check_login/").empty());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{G("无法连接到网络。")});
}

// The start's machine log-in is sent once the start has settled, or after five seconds
// when it has not; a log-in the learner begins before either takes its place, so the two
// never meet in the one log-in request allowed (which turned the learner's away).
TEST_F(Login, TheStartsMachineLogInWaitsForTheStartAndGivesWayToTheLearner) {
  const std::string machinePath = "/mivo_ForProduct/mivo_Check_LogIn.asp";
  server.On("/check_login/get_time.jsp", standin::TextReply("1767600000\r\n"));
  server.On("/check_login/", standin::TextReply("OK\r\nID=42\r\nCODE=c0de\r\nNAME=alice\r\nPASS=t0ken\r\n"));
  server.On(machinePath, standin::TextReply("OK\r\nID=7\r\nCODE=b0b\r\nNAME=bob\r\nPASS=t0ken\r\n"));
  struct TCase {
    const char* what;
    bool learnerFirst;
    bool settles;  // else the start is still loading when the wait runs out
    size_t machineLogIns;
    const char* account;
  };
  // The learner's case first: a logged-in account would make the click a log-out.
  for (const TCase c : {TCase{"the learner begins first", true, true, 0, "alice"},
                        TCase{"the start settles", false, true, 1, "bob"},
                        TCase{"the start is slow", false, false, 1, "bob"}}) {
    SCOPED_TRACE(c.what);
    // The server keeps its requests from case to case, so each case compares with the count taken
    // before it.
    const size_t before = RequestsTo(machinePath).size();
    form->Account().ShowLoginPanel(true);
    form->Account().QueueMachineLogin();
    // 4000 of the 5000 milliseconds pass with nothing sent. In the slow case the further 1000
    // below reach the limit; in the other two RunQueuedMachineLogin comes first.
    services->Advance(4000);
    EXPECT_EQ(RequestsTo(machinePath).size(), before);
    if (c.learnerFirst) {
      Type("alice", "pw");
      form->Account().Vek_logIn->Click();
    }
    // The start settles while the learner's log-in waits for the server time.
    if (c.settles)
      form->Account().RunQueuedMachineLogin();
    else
      services->Advance(1000);
    ASSERT_TRUE(LoginSettled());
    // Another five seconds carry the clock past the original limit: a timer left running after the
    // queue was emptied would show here as one machine log-in too many.
    services->Advance(5000);
    ASSERT_TRUE(LoginSettled());
    EXPECT_EQ(RequestsTo(machinePath).size() - before, c.machineLogIns);
    EXPECT_EQ(ProgramState().LoginAccount.UserName, c.account);
    EXPECT_TRUE(BoxTexts().empty());
  }
}

// Offline: the machine log-in finds no service; the panel says so quietly and lets the
// learner go on with the books on this machine.
TEST_F(Login, AnUnreachableServiceLetsTheLearnerGoOnOffline) {
  // A reply with status 500 is treated as an unreachable service, not as a refused log-in.
  server.On("/mivo_ForProduct/mivo_Check_LogIn.asp", standin::TextReply("down", 500));
  form->Account().ShowLoginPanel(false);
  form->Account().StartMachineLogin();
  ASSERT_TRUE(LoginSettled());
  const auto asked = RequestsTo("/mivo_ForProduct/mivo_Check_LogIn.asp");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].Query.find("&CurVersion=9.000940&associationID=&HeadSize=30"), std::string::npos);
  EXPECT_EQ(asked[0].Query.rfind("CPUID=%7b", 0), 0u) << asked[0].Query;
  // A log-in the learner did not ask for opens no box when it fails; the message goes to the
  // panel's label instead.
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_TRUE(form->Panel_LogIn->isEnabled());
  EXPECT_EQ(vcl::FromQString(form->Account().Label_LogIn_State->text()), G("无法连接到网络。"));
  ASSERT_TRUE(form->Account().Vek_Offline->isVisibleTo(form.get()));

  form->Account().Vek_Offline->Click();
  EXPECT_FALSE(PanelShown());
  EXPECT_TRUE(AccountState().OfflineMode);

  // An upload offline brings the panel back saying why.
  form->OpBar().VekImageButton_UploadClick();
  EXPECT_TRUE(PanelShown());
  EXPECT_TRUE(form->Account().Label_LogIn_State->isVisibleTo(form.get()));
  EXPECT_EQ(vcl::FromQString(form->Account().Label_LogIn_State->text()), G("上传需要连接网络并登录。"));
}

// A user service that answers without end, or accepts and never answers (nor ever
// stalls, sending a byte now and then): the log-in gives up at its limits, holds no
// more of the reply than a reply of a few lines may be, and the panel offers the
// learner to go on offline, as for a refused connection.
TEST_F(Login, AnEndlessOrSilentServiceStillLetsTheLearnerGoOnOffline) {
  rtl::TInstalledCopy<TTransferState> transfers;
  TransferState().ReplyLimits = {16 << 10, 5000, 300, 2000};
  // The body is 32 << 20, or 33554432 bytes, against a first limit of 16 << 10, or 16384. Without
  // a content length the client cannot know the size beforehand and has to stop while reading.
  standin::TReply endless = standin::TextReply(std::string(32 << 20, 'x'));
  endless.SendContentLength = false;
  standin::TReply silent = standin::TextReply("OK");
  silent.HoldHead = server.NewGate();
  for (const standin::TReply& reply : {endless, silent}) {
    server.On("/mivo_ForProduct/mivo_Check_LogIn.asp", reply);
    form->Account().ShowLoginPanel(false);
    // Text and button are put back before each pass, or the second would find what the first left
    // and pass without proving anything.
    form->Account().Label_LogIn_State->clear();
    form->Account().Vek_Offline->hide();
    form->Account().StartMachineLogin();
    ASSERT_TRUE(LoginSettled());
    EXPECT_TRUE(form->Panel_LogIn->isEnabled());
    EXPECT_EQ(vcl::FromQString(form->Account().Label_LogIn_State->text()), G("无法连接到网络。"));
    EXPECT_TRUE(form->Account().Vek_Offline->isVisibleTo(form.get()));
  }
}

// The lesson table put in place while the log-in panel covers the window is there when
// the panel goes, whichever way it goes, as it is when no panel covers it: the table
// with its rows, the scroll bar, the buttons the selected row asks for.
TEST_F(Login, TheBookTableShownUnderThePanelIsThereWhenThePanelGoes) {
  for (int32_t id = 1; id <= 12; ++id) {
    TLessonListRow row;
    row.LessonId = id;
    row.State = id == 1 ? 1 : 255;  // the first one on this machine, the others to fetch
    books.LessonRows.push_back(row);
  }
  books.LessonRowCount = 12;
  auto seen = [this] {
    std::vector<bool> shown;
    for (QWidget* w : {form->Panel_BookList, static_cast<QWidget*>(form->Lists().DrawGrid_BookList),
                       static_cast<QWidget*>(form->Lists().VekScrollbar1), static_cast<QWidget*>(form->Lists().VekButton_Start),
                       static_cast<QWidget*>(form->Lists().VekButton_Download)})
      shown.push_back(w->isVisibleTo(form.get()));
    return std::make_pair(shown, form->Lists().DrawGrid_BookList->rowCount());
  };
  form->Lists().ShowBookList();
  const auto uncovered = seen();
  // The selected row has state 1, so the start button shows and the download button does not. 13
  // is one more than the 12 lessons.
  ASSERT_EQ(uncovered, std::make_pair(std::vector<bool>{true, true, true, true, false}, 13));

  struct TWay {
    const char* name;
    // A pointer to the handler lets both ways of closing the panel run through the same steps; the
    // second is called directly instead of logging in and waiting a second.
    void (TAccountPanel::*go)();
  };
  for (const TWay& way :
       {TWay{"offline", &TAccountPanel::Vek_OfflineClick}, TWay{"logged in", &TAccountPanel::TimerLogInPanelTimer}}) {
    SCOPED_TRACE(way.name);
    form.reset();  // one window at a time: the program's globals name it
    form = std::make_unique<TForm1>();
    form->Account().ShowLoginPanel(false);
    // Called while the panel is up, which is the case under test: nothing shows the table again
    // after the panel goes.
    form->Lists().ShowBookList();
    ASSERT_TRUE(PanelShown());
    (form->Account().*way.go)();
    ASSERT_FALSE(PanelShown());
    EXPECT_EQ(seen(), uncovered);
  }
}

TEST_F(Login, TheTarnelPartnerConnectsFirst) {
  client.ClientAgent = "Tarnel";
  struct TCase {
    std::string reply;
    size_t machineLogIns;
    std::vector<std::string> boxes;
  };
  // Of the three replies <ok> alone leads on to the machine log-in; <ERR> stops with its text in a
  // box, and an unknown reply stops without one.
  for (const TCase& c : {TCase{"<ok>\r\n", 1, {}}, {"<ERR>no seat\r\n", 0, {"no seat"}}, {"what\r\n", 0, {}}}) {
    const size_t before = RequestsTo("/mivo_ForProduct/mivo_Check_LogIn.asp").size();
    services->Boxes.clear();
    server.On("/partner", standin::TextReply(c.reply));
    form->Params = {server.Url("/partner?k=1")};
    form->Account().StartMachineLogin();
    ASSERT_TRUE(LoginSettled());
    EXPECT_EQ(RequestsTo("/mivo_ForProduct/mivo_Check_LogIn.asp").size() - before, c.machineLogIns) << c.reply;
    EXPECT_EQ(BoxTexts(), c.boxes) << c.reply;
  }
  // The address brings a query of its own, k=1; the program's values are added behind it.
  EXPECT_EQ(RequestsTo("/partner").back().Query.rfind("k=1&CurProductID=0&", 0), 0u);

  // Only a web address is asked.
  services->Boxes.clear();
  form->Params = {"file:///etc/passwd"};
  form->Account().StartMachineLogin();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{G("无连接参数。")});
  EXPECT_TRUE(StudyState().ShuttingDown);
}

TEST_F(Login, TheNotifyPollCanEndTheSession) {
  struct TCase {
    std::string url;
    std::vector<std::string> opened;
    std::vector<std::string> boxes;
  };
  // The message box is the fallback: with a web address the page opens and no box appears, while
  // an empty address or one with the file scheme opens nothing and shows the decoded message.
  for (const TCase& c : {TCase{"", {}, {"bye now!"}},
                         {"http://news.example/", {"http://news.example/"}, {}},
                         {"file:///etc/passwd", {}, {"bye now!"}}}) {
    services->Boxes.clear();
    opener.Opened.clear();
    // The disconnect in the pass before set UserID to 0, and the reply's interval changed the
    // timer, so both are put back for each pass.
    ProgramState().LoginAccount.UserID = 42;
    ProgramState().LoginAccount.CpuId = GetCpuId();
    form->Account().Timer16.SetInterval(60000);
    server.On("/tool/Notify/",
              standin::TextReply("<Act>disconnect\r\n<Message>bye+now%21\r\n<Interval>1\r\n<Url>" + c.url + "\r\n"));
    services->Advance(60000);
    ASSERT_TRUE(services->RunUntil([] { return ProgramState().LoginAccount.UserID == 0; })) << c.url;
    EXPECT_EQ(form->Account().Timer16.Interval(), 2000);
    EXPECT_EQ(opener.Opened, c.opened) << c.url;
    EXPECT_EQ(BoxTexts(), c.boxes) << c.url;
  }
  EXPECT_EQ(RequestsTo("/tool/Notify/").back().Query, "UserID=42");

  // An interval of 0 leaves the poll as it is; nobody logged in, nothing is asked.
  server.On("/tool/Notify/", standin::TextReply("<Interval>0\r\n"));
  ProgramState().LoginAccount.UserID = 7;
  const size_t before = RequestsTo("/tool/Notify/").size();
  // The timer stands at 2000 after the last disconnect, so this step is one interval long.
  services->Advance(2000);
  ASSERT_TRUE(services->RunUntil([&] { return RequestsTo("/tool/Notify/").size() > before; }));
  // The request's arrival does not mean its reply has been used; the threads must end before the
  // interval is compared.
  ASSERT_TRUE(services->RunUntil([] { return THttpThread::LiveThreads() == 0; }));
  EXPECT_EQ(form->Account().Timer16.Interval(), 2000);
  ProgramState().LoginAccount.UserID = 0;
  services->Advance(2000);
  // The one further request is the poll made as user 7; with UserID 0 the interval passes without
  // one.
  EXPECT_EQ(RequestsTo("/tool/Notify/").size(), before + 1);
}

TEST_F(Login, ThePanelIsUsableAfterAboutTwoSecondsDespiteStuckConnections) {
  form->Account().ShowLoginPanel(true);
  EXPECT_TRUE(form->Panel_LogIn->isEnabled());  // nothing to wait for
  TStuckClient stuck;
  form->Account().ShowLoginPanel(true);
  EXPECT_TRUE(PanelShown());
  services->Advance(2000);
  EXPECT_FALSE(form->Panel_LogIn->isEnabled());
  // Still disabled at 2000 and enabled at 2100, although stuck remains registered: the wait ends
  // by time, not by the connection going.
  services->Advance(100);
  EXPECT_TRUE(form->Panel_LogIn->isEnabled());
}

TEST_F(Login, TheAccountMenuMeasuresDrawsAndActsPerItem) {
  TLoginAccountRecord& a = ProgramState().LoginAccount;
  a.UserID = 42;
  a.CpuId = GetCpuId();
  a.Code = "c0de";
  // The start of the address that both pages share; the table holds their differing ends, and what
  // lies between is not compared.
  const std::string centre = books.UserServiceRootUrl + "/Mivo_ForProduct/Current_UserCenter.asp?Content=42%2c";
  QMenu& menu = *form->Account().PopupMenuLogin;
  struct TItem {
    QAction* action;
    const char* caption;
    int height;
    std::string opens;  // the address's end; empty: nothing opened
  };
  // Listed in the menu's order, with the log-out last: triggering it clears the account that the
  // items before it need.
  const std::vector<TItem> items{{form->Account().MenueItemTop, "  ", 8, ""},
                                 {form->Account().MenueItemMySpace, "个人空间", 25, "&ProductID=0&Action=MySpace"},
                                 {form->Account().N1, "修改个人信息", 25, "&ProductID=0&Action=EditProfile"},
                                 {form->Account().N3, "最近会话", 25, ""},
                                 {menu.actions()[4], "", 15, ""},
                                 {form->Account().MenueItemLogOut, "退出", 25, ""}};
  ASSERT_EQ(menu.actions().size(), static_cast<qsizetype>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    const TItem& item = items[i];
    SCOPED_TRACE(item.caption);
    EXPECT_EQ(menu.actions()[static_cast<qsizetype>(i)], item.action);
    EXPECT_EQ(item.action->text(), QString::fromUtf8(item.caption));
    EXPECT_EQ(item.action->isEnabled(), i != 0);
    EXPECT_EQ(item.action->isSeparator(), i == 4);
    EXPECT_EQ(menu.actionGeometry(item.action).size(), QSize(100, item.height));
    if (i == 0 || i == 4) continue;
    opener.Opened.clear();
    item.action->trigger();
    if (item.opens.empty()) {
      EXPECT_TRUE(opener.Opened.empty());
      continue;
    }
    ASSERT_EQ(opener.Opened.size(), 1u);
    const std::string& url = opener.Opened[0];
    EXPECT_EQ(url.rfind(centre, 0), 0u) << url;
    EXPECT_TRUE(url.ends_with(item.opens)) << url;
  }
  // The last item logged out, as the "[退出]" label does.
  EXPECT_FALSE(form->Account().AccountActive());
  EXPECT_TRUE(PanelShown());

  // White above the pointer row, orange frame and separator, light grey under the hovered item.
  menu.resize(menu.sizeHint());
  // The rows add up to 8 + 100 + 15 = 123, and 6 more each way make 106 by 129.
  EXPECT_EQ(menu.size(), QSize(106, 8 + 4 * 25 + 15 + 6));
  menu.setActiveAction(form->Account().N1);
  const QImage shot = menu.grab().toImage();
  const QRect edit = menu.actionGeometry(form->Account().N1), separator = menu.actionGeometry(menu.actions()[4]);
  const QColor orange(255, 102, 0), white(Qt::white), selected(242, 242, 242);
  const int bottom = menu.height() - 1;
  // Each entry samples a single pixel. With the size above bottom is 128; the item and separator
  // rows are taken from actionGeometry, so those points move with the layout.
  for (const auto& [x, y, colour] : std::vector<std::tuple<int, int, QColor>>{
           {0, 2, white},                        // the top has no frame line
           {0, 20, orange},                      // the sides below the pointer
           {53, 3, orange},                      // the pointer's apex: 7 above its row at 10
           {20, 10, orange},                     // the frame's top joined to the pointer
           {50, bottom, orange},                 // the bottom
           {1, edit.center().y(), selected},     // the hovered item's margin
           {60, edit.center().y(), selected},    // and its ground
           {60, separator.center().y(), orange}, // the separator's line
           {60, separator.top() + 1, white}})
    EXPECT_EQ(shot.pixelColor(x, y), colour) << x << "," << y;
}

TEST_F(Login, MyAccountOpensTheUserCentreOrForStyleSevenTheRegisterPage) {
  ProgramState().LoginAccount.UserID = 42;
  account.DefaultProductId = 3;
  // Style 0 goes to the user centre with the account's number and DefaultProductId, here 3; style
  // 7 goes to the register page of the passport service, with neither.
  for (const auto& [style, address] : std::vector<std::pair<int, std::string>>{
           {0, books.UserServiceRootUrl + "/Mivo_ForProduct/Current_UserCenter.asp?Content=42%2c%2c&ProductID=3"},
           {7, account.PassportServiceUrl + "/register/new/chinese/"}}) {
    client.ClientStyle = style;
    opener.Opened.clear();
    form->Account().Vek_MyAccountClick();
    EXPECT_EQ(opener.Opened, std::vector<std::string>{address}) << style;
  }
}

TEST_F(Login, UserPopUpRowsStartEighteenPixelsDown) {
  // The row is (y + 10) / 28 in whole numbers: 17 gives 27 / 28 = 0, 18 gives 28 / 28 = 1, 46
  // gives 56 / 28 = 2 and 290 gives 300 / 28 = 10.
  for (const auto& [y, row] : std::vector<std::pair<int, int>>{{17, 0}, {18, 1}, {45, 1}, {46, 2}, {290, 10}})
    EXPECT_EQ(TAccountPanel::UserPopRow(y), row) << y;
}

// The classroom client's server switch, as the pop-up reaches it.
class TRecordedHostSwitch : public IRoomHostSwitch {
 public:
  std::string GetCustomHost() override { return Host; }
  // Stores the host and records it in one step, so a later GetCustomHost answers with the last
  // choice.
  void SetCustomHost(const std::string& host) override { Set.push_back(Host = host); }
  std::string Host = "a.example";
  std::vector<std::string> Set;
};

TEST_F(Login, UserPopUpRowsSixToEightChooseTheServerAndTheDevices) {
  rtl::TInstalledCopy<audio::TVirtualAudio> card;
  card.SetStepped(true);
  card.SetDeviceCount(3);
  rtl::TInstalledCopy<TAudioSettings> audioSettings;
  // The reference is for use between LockList and UnlockList; the list must be unlocked again
  // before the first press, which needs it for the choices.
  auto& servers = program.RoomServerList.LockList();
  for (const char* host : {"a.example", "b.example"}) {
    TRoomServerRecord r;
    r.Host = r.Text1 = host;
    servers.push_back(r);
  }
  program.RoomServerList.UnlockList();
  SetCurrentRoomServer("a.example");
  TRecordedHostSwitch client;
  // Points at a local object, while the window lives until TearDown; the pointer is therefore
  // cleared at the end of the test.
  form->Account().ClassroomHost = &client;

  // The row under a press: (Y + 10) div 28.
  const auto pressRow = [&](int row) { form->Account().PaintBoxUserPopMouseDown(row * 28 - 5); };
  // Has to be called before the press, because the answer must already be queued when the dialog
  // opens. The cast relies on rows 6 to 8 opening the same type of dialog.
  const auto choose = [](int index) {
    vcl::AnswerNextDialog([index](QDialog& d) {
      auto& chooser = static_cast<TFormWaveDevice&>(d);
      chooser.Choices[static_cast<size_t>(index)]->click();
      chooser.OkButton->Click();
    });
  };
  std::vector<std::string> captions;
  const auto seeCaption = [&] { captions.push_back(FormWaveDevice().Caption()); };

  choose(1);
  pressRow(6);
  seeCaption();
  EXPECT_EQ(program.CurrentRoomServer.Host, "b.example");
  EXPECT_EQ(client.Set, std::vector<std::string>{"b.example"});

  choose(2);
  pressRow(7);
  seeCaption();
  EXPECT_EQ(AudioSettings().WaveInDeviceID, 2);

  choose(1);
  pressRow(8);
  seeCaption();
  EXPECT_EQ(AudioSettings().WaveOutDeviceID, 1);
  EXPECT_EQ(captions, (std::vector<std::string>{G("服务器切换"), G("录音设备"), G("播放设备")}));
  // Nothing is left over: each of the three queued answers was used up by a dialog.
  EXPECT_EQ(vcl::PendingDialogAnswers(), 0u);
  form->Account().ClassroomHost = nullptr;
}

}  // namespace
