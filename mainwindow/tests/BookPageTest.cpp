// The book page bridge against a page of ours in the real browser engine: the page
// records every call the program makes into its script.
#include <QMessageBox>
#include <QWidget>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "mainwindow/AccountPanel.h"
#include "BookFixtures.h"
#include "book/BookListFile.h"
#include "com/Com.h"
#include "web/EmbeddedControls.h"
#include "book/ClientSettings.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "foundation/WebBrowserWithUI.h"
#include "study/Account.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/FileSystem.h"
#include "mainwindow/Form1.h"
#include "mainwindow/LinkDispatcher.h"
#include "mainwindow/LinkHandover.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/PageScript.h"
#include "study/StudyState.h"
#include "net/Cookies.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "testing/QtLoop.h"
#include "testing/StandInServer.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"
#include "testing/BuildPaths.h"

using namespace vizu;

namespace {


// The rows of about 200 characters each that the batches are measured by.
std::string LessonName(int k) {
  std::string name = "Lesson " + std::to_string(k) + " ";
  if (k == 2) name += "It's \"quoted\" \\' and\r\nbroken";
  name.resize(90, 'x');
  return name;
}

TEST(BookPageBatches, NeverEmptyAndAbout450Characters) {
  const std::string row200(200, 'r'), row500(500, 'L');
  struct Case {
    std::vector<std::string> rows;
    std::vector<size_t> rowsPerBatch;
  } cases[] = {
      {{row200, row200, row200, row200, row200}, {2, 2, 1}},
      {{row500, row200}, {1, 1}},  // a first row over the limit goes alone
      {{row200, row500, row200}, {1, 1, 1}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<size_t> counts;
    for (const std::string& batch : BookItemBatches(c.rows)) {
      EXPECT_FALSE(batch.empty());
      counts.push_back(static_cast<size_t>(std::count(batch.begin(), batch.end(), ',')) + 1);
    }
    EXPECT_EQ(counts, c.rowsPerBatch) << c.rows.size() << " rows";
  }
}

standin::TReply Page(const std::string& html) {
  standin::TReply r = standin::TextReply(html);
  r.Headers.push_back({"Content-Type", "text/html; charset=utf-8"});
  return r;
}

const char* const kBookPage = R"(<title>mivoBook</title><script>
var calls = [], rows = [], sizes = [];
function rec(s) { calls.push(s); }
function clearbookitem() { rec('clear'); }
function addbookitems(t) { var r = JSON.parse(t); rec('add ' + r.length); sizes.push(t.length - 2); rows = rows.concat(r); }
function update_dowload_state(id, ok) { rec('state ' + id + ' ' + ok); }
function update_dowload_progress(id, t) { rec('progress ' + id + ' ' + t); }
function download_all_book_Info(ids) { rec('all ' + ids); }
function ask(q) { location.href = 'act.htm?' + q; }
</script>)";

struct TEngineStart {
  TEngineStart() {
    web::PrepareEngine();
    vcl::Application().Initialize();
  }
};

class BookPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    net::SetCookieFilePath(folder.Path("cookies.txt"));
    rtl::ForceDirectories(folder.Path("Temp"));
    form = std::make_unique<TForm1>();
    book = form->Web().WebBrowser_Book_UI;
    program.ClientServiceUrl = site.Url("/");
    site.On("/book.htm", Page(kBookPage));
    // Another site that calls itself the product: the same page, the same title.
    foreign.On("/book.htm", Page(kBookPage));
    // Counts the page's requests as the window sees them.
    auto handle = book->OnBeforeNavigate;
    book->OnBeforeNavigate = [this, handle](const std::string& url, bool topLevel, bool& cancel) {
      if (url.find("WorkAction=") != std::string::npos || rtl::StartsText("mivo://", url)) ++asked;
      if (url.find("/login/logout/") != std::string::npos) ++logOuts;
      handle(url, topLevel, cancel);
    };
  }
  void TearDown() override {
    form.reset();
    net::SetCookieFilePath("");
  }

  bool Show(const std::string& path, const std::string& title) { return ShowFrom(site, path, title); }
  bool ShowFrom(standin::TStandInServer& server, const std::string& path, const std::string& title) {
    book->Navigate(server.Url(path));
    return standin::LoopUntil(
        [&] { return book->LocationURL() == server.Url(path) && book->CurTitle == title && !book->Busy(); });
  }
  nlohmann::json PageState() {
    std::string text;
    bool done = false;
    book->RunScript("JSON.stringify({calls: calls, rows: rows, sizes: sizes, cookie: document.cookie})", [&](const std::string& r) {
      text = r;
      done = true;
    });
    standin::LoopUntil([&] { return done; });
    return nlohmann::json::parse(text.empty() ? "{}" : text);
  }
  std::vector<std::string> Calls() { return PageState()["calls"].get<std::vector<std::string>>(); }
  bool CallsReach(size_t n) {
    return standin::LoopUntil([&] { return Calls().size() >= n; });
  }
  // One request of the page, once the window has taken it.
  void Ask(const std::string& query) {
    const int before = asked;
    book->RunScript("ask('" + query + "');");
    ASSERT_TRUE(standin::LoopUntil([&] { return asked > before; })) << query;
  }

  // The list, served as the site serves it: five lessons, none of them here.
  std::string ListBytes(int lessons = 5) {
    TOpenBookList& list = BookListState().OpenBookList;
    list = TOpenBookList{};
    list.Header.FileType = "Mivo_List";
    list.Header.ListId = 7;
    for (int k = 1; k <= lessons; ++k) {
      TBookListRecord r;
      r.BookId = 100 + k;
      r.Name = LessonName(k);
      r.FileName = "Unit.mivo";
      list.Records.push_back(r);
    }
    list.Header.RecordCount = lessons;
    const std::string scratch = folder.Path("scratch.mivo");
    EXPECT_TRUE(WriteBookListFile(scratch));
    std::string bytes;
    rtl::ReadFileBytes(scratch, bytes);
    list = TOpenBookList{};
    return bytes;
  }
  void LoadList() {
    standin::TReply list = standin::TextReply(ListBytes());
    list.Headers.push_back({"Set-Cookie", "ListSeen=1; Path=/; Expires=Tue, 01 Jan 2036 00:00:00 GMT"});
    site.On("/list.asp", list);
    Ask("WorkAction=LoadBookList&id=9&Url=" + site.Url("/list.asp") + "?ListID=7&x=1");
  }

  TEngineStart start;
  rtl::TInstalledCopy<TProgramState> program;
  fixtures::TFixtureFolder folder;
  rtl::TInstalledCopy<TUserSettings> settings;
  rtl::TInstalledCopy<TBookListState> books;
  rtl::TInstalledCopy<TClientSettings> client;
  rtl::TInstalledCopy<TAccountState> account;
  rtl::TInstalledCopy<TStudyState> study;
  TFileSystem downloads;
  rtl::TInstallScope<TFileSystem> downloadsScope{downloads};
  // Whether a page's load has ended. The next page is asked for only then: the engine
  // folds a navigation begun while a page still loads into that load, and its one end
  // then names the first page, never the second.
  std::function<bool(const std::string&)> WatchLoads() {
    auto completed = std::make_shared<std::vector<std::string>>();
    book->OnDocumentComplete = [formsOwn = book->OnDocumentComplete, completed](const std::string& url) {
      formsOwn(url);
      completed->push_back(url);
    };
    return [this, completed](const std::string& url) {
      return std::find(completed->begin(), completed->end(), url) != completed->end() && !book->Busy();
    };
  }

  standin::TStandInServer site, foreign;
  std::unique_ptr<TForm1> form;
  TWebBrowserWithUI* book = nullptr;
  int asked = 0;
  // The log-out links the window has taken, whether it logged out or not.
  int logOuts = 0;
};

// The list comes in batches of whole rows; every name arrives as it was written,
// whatever quotes, backslashes and line breaks it holds.
TEST_F(BookPageTest, ListRowsReachThePageWhole) {
  ASSERT_TRUE(Show("/book.htm", "mivoBook"));
  book->RunScript("document.cookie = 'PageSeen=1; path=/; expires=Tue, 01 Jan 2036 00:00:00 GMT';");
  ASSERT_TRUE(standin::LoopUntil(
      [&] { return net::GetUrlCookies(site.Url("/")).find("PageSeen=1") != std::string::npos; }));
  LoadList();
  ASSERT_TRUE(CallsReach(4));
  const nlohmann::json state = PageState();
  EXPECT_EQ(state["calls"], (nlohmann::json{"clear", "add 2", "add 2", "add 1"})) << state.dump();
  for (const auto& size : state["sizes"]) EXPECT_LE(size.get<int>(), 450);
  ASSERT_EQ(state["rows"].size(), 5u);
  for (int k = 1; k <= 5; ++k) {
    const nlohmann::json& row = state["rows"][k - 1];
    EXPECT_EQ(row["LessonID"], 100 + k);
    EXPECT_EQ(row["LessonName"], LessonName(k));
    EXPECT_EQ(row["Free"], k == 1);
    EXPECT_EQ(row["State"], -1);
  }
  // The list request carried the page's cookie, and the page has the list's.
  const auto requests = site.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(requests.back().Header("Cookie").find("PageSeen=1"), std::string::npos);
  EXPECT_TRUE(standin::LoopUntil(
      [&] { return PageState()["cookie"].get<std::string>().find("ListSeen=1") != std::string::npos; }));
}

// The page asked for a list and then for another: the first, answered last, is not
// shown over the second.
TEST_F(BookPageTest, OnlyTheLatestListLoadFillsThePage) {
  ASSERT_TRUE(Show("/book.htm", "mivoBook"));
  standin::TReply slow = standin::TextReply(ListBytes(3));
  slow.HoldHead = site.NewGate();
  site.On("/slow.asp", slow);
  site.On("/fast.asp", standin::TextReply(ListBytes(5)));
  auto asked = [&](const std::string& path) {
    for (const standin::TRequest& r : site.Requests())
      if (r.Path == path) return true;
    return false;
  };
  Ask("WorkAction=LoadBookList&id=9&Url=" + site.Url("/slow.asp"));
  ASSERT_TRUE(standin::LoopUntil([&] { return asked("/slow.asp"); }));
  Ask("WorkAction=LoadBookList&id=9&Url=" + site.Url("/fast.asp"));
  ASSERT_TRUE(CallsReach(4));
  slow.HoldHead->Open();
  ASSERT_TRUE(standin::LoopUntil([] { return THttpThread::LiveThreads() == 0; }));
  const nlohmann::json state = PageState();
  EXPECT_EQ(state["calls"], (nlohmann::json{"clear", "add 2", "add 2", "add 1"})) << state.dump();
  EXPECT_EQ(state["rows"].size(), 5u);
  EXPECT_FALSE(form->Web().BookPageLoading);
}

// A list link handed over by the classroom, whose address ends in a name with
// backslashes, is kept in Temp under its plain last name: the link cannot have the
// program write elsewhere.
TEST_F(BookPageTest, AListIsKeptInTempUnderItsPlainName) {
  ASSERT_TRUE(Show("/book.htm", "mivoBook"));
  for (const char* sent : {"/lists/..%5C..%5CEvil.asp", "/lists/..\\..\\Evil.asp"})
    site.On(sent, standin::TextReply(ListBytes()));
  form->Classroom().HandleClassroomRequest(7, "http://client/?WorkAction=LoadBookList&id=9&Url=" +
                                      site.Url("/lists/..\\..\\Evil.asp") + "?ListID=7");
  ASSERT_TRUE(CallsReach(4));
  EXPECT_TRUE(rtl::FileExists(folder.Path("Temp/Evil.asp.mivo")));
  const std::string above = std::filesystem::path(folder.Root()).parent_path().parent_path().string() + "/";
  EXPECT_FALSE(rtl::FileExists(above + "Evil.asp.mivo"));
  rtl::DeleteFile(above + "Evil.asp.mivo");
}

TEST_F(BookPageTest, DownloadRequestsAnswerTheirState) {
  ASSERT_TRUE(Show("/book.htm", "mivoBook"));
  LoadList();
  ASSERT_TRUE(CallsReach(4));
  BookListState().LessonRows[2].State = 1;  // lesson 103 is here
  Ask("WorkAction=DownloadBook&id=101");
  ASSERT_TRUE(CallsReach(5));
  Ask("WorkAction=DownloadBook&id=103");
  ASSERT_TRUE(CallsReach(6));
  Ask("WorkAction=DownloadAllBook");
  ASSERT_TRUE(standin::LoopUntil([&] { return !downloads.PendingIds.empty(); }));
  downloads.Queue.Clear();  // nothing is fetched here
  form->Web().TimerDownloadQueryTimer();
  ASSERT_TRUE(CallsReach(7));
  const std::vector<std::string> calls = Calls();
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 4, calls.end()),
            (std::vector<std::string>{"progress 101 0%", "state 103 true", "all 101,102,104,105"}));
}

// While a list loads, downloads and deletes wait, but pausing a lesson still removes
// it; and a page of another site removes nothing, whatever its title says.
TEST_F(BookPageTest, LoadingRefusesButPauseRemovesAndForeignPagesRemoveNothing) {
  ASSERT_TRUE(Show("/book.htm", "mivoBook"));
  LoadList();
  ASSERT_TRUE(CallsReach(4));
  downloads.Queue.Add("102");
  form->Web().BookPageLoading = true;
  std::string shown;
  vcl::AnswerNextDialog([&](QDialog& d) {
    if (auto* box = dynamic_cast<QMessageBox*>(&d)) shown = vcl::FromQString(box->text());
    d.reject();
  });
  Ask("WorkAction=DeleteBook&id=102");
  ASSERT_TRUE(standin::LoopUntil([&] { return !shown.empty(); }));
  EXPECT_EQ(shown, rtl::Gbk("正在加载，请稍候。"));
  EXPECT_EQ(downloads.Queue.IndexOf("102"), 0);
  Ask("WorkAction=PauseBook&id=102");
  ASSERT_TRUE(CallsReach(5));
  EXPECT_EQ(Calls().back(), "state 102 false");
  EXPECT_EQ(downloads.Queue.IndexOf("102"), -1);

  form->Web().BookPageLoading = false;
  downloads.Queue.Add("104");
  ASSERT_TRUE(ShowFrom(foreign, "/book.htm", "mivoBook"));
  for (const char* q : {"WorkAction=DeleteBook&id=104", "WorkAction=PauseBook&id=104",
                        "WorkAction=DownloadBook&id=105"})
    Ask(q);
  ASSERT_TRUE(CallsReach(1));
  EXPECT_EQ(Calls(), (std::vector<std::string>{"progress 105 0%"}));
  EXPECT_EQ(downloads.Queue.IndexOf("104"), 0);
}

// A frame of another site inside the product's page asks for what only the product
// may ask: to remove a lesson, to load a list, to log the learner out. The window
// judges the frame that asked, not the page around it; the page itself still may.
TEST_F(BookPageTest, AForeignFrameInTheProductPageActsForNobody) {
  const std::string actions[] = {site.Url("/act.htm?WorkAction=DeleteBook&id=104"),
                                 "act.htm?WorkAction=PauseBook&id=104",
                                 "act.htm?WorkAction=LoadBookList&Url=" + site.Url("/list.asp"),
                                 "mivo://client/login/logout/"};
  std::string script;
  for (size_t k = 0; k < std::size(actions); ++k)
    script += "setTimeout(function(){location.href='" + actions[k] + "';}," + std::to_string(k * 50) + ");";
  foreign.On("/frame.htm", Page("<script>" + script + "</script>"));
  site.On("/framed.htm", Page(std::string(kBookPage) + "<iframe src='" + foreign.Url("/frame.htm") + "'></iframe>"));
  site.On("/list.asp", standin::TextReply(ListBytes()));
  ProgramState().LoginAccount.UserName = "ann";
  downloads.Queue.Add("104");

  ASSERT_TRUE(Show("/framed.htm", "mivoBook"));
  ASSERT_TRUE(standin::LoopUntil([&] { return asked >= static_cast<int>(std::size(actions)); }));
  EXPECT_EQ(downloads.Queue.IndexOf("104"), 0);
  EXPECT_EQ(ProgramState().LoginAccount.UserName, "ann");
  EXPECT_TRUE(form->Panel_LogIn->isHidden());
  for (const auto& r : site.Requests()) EXPECT_NE(r.Path, "/list.asp");
  EXPECT_EQ(book->LocationURL(), site.Url("/framed.htm"));

  Ask("WorkAction=PauseBook&id=104");
  ASSERT_TRUE(CallsReach(1));
  EXPECT_EQ(Calls().back(), "state 104 false");
  EXPECT_EQ(downloads.Queue.IndexOf("104"), -1);
  book->RunScript("location.href = 'mivo://client/login/logout/';");
  ASSERT_TRUE(standin::LoopUntil([&] { return ProgramState().LoginAccount.UserName.empty(); }));
}

// Documents whose origin cannot be named (the engine names none for a sandboxed
// frame, a "srcdoc", "data:" or "blob:" document) ask for everything a page may ask of
// the window: to remove a lesson, to log out, to fetch a homework set, to log in as
// the machine, to fill a panel. None of them is the product, however it is framed.
TEST_F(BookPageTest, DocumentsWithoutAnOriginActForNobody) {
  const std::string site0 = site.Url("/").substr(7, site.Url("/").size() - 8);
  const std::vector<std::string> actions = {site.Url("/act.htm?WorkAction=DeleteBook&id=104"),
                                            "mivo://client/login/logout/",
                                            "mivo://" + site0 + "/homework/set.asp?id=1",
                                            "mivo://client/logined/",
                                            "mivo://client/?PanelID=1&url=" + site.Url("/panel.htm")};
  std::string script;
  for (size_t k = 0; k < actions.size(); ++k)
    script += "setTimeout(function(){location.href='" + actions[k] + "';}," + std::to_string(k * 60) + ");";
  const std::string acting = "<script>" + script + "</script>";
  auto attribute = [](std::string html) {
    for (const auto& [from, to] : {std::pair{"&", "&amp;"}, {"\"", "&quot;"}, {"<", "&lt;"}})
      html = rtl::ReplaceAll(html, from, to);
    return html;
  };
  foreign.On("/frame.htm", Page(acting));
  foreign.On("/outer.htm", Page("<iframe sandbox='allow-scripts' src='" + foreign.Url("/frame.htm") + "'></iframe>"));
  standin::TReply away = standin::TextReply("", 302);
  away.Headers.push_back({"Location", foreign.Url("/frame.htm")});
  site.On("/away", away);
  const std::string blob = "<body><script>var f=document.createElement('iframe');f.src=URL.createObjectURL(new Blob([" +
                           rtl::ReplaceAll(nlohmann::json(acting).dump(), "</", "<\\/") +
                           "],{type:'text/html'}));document.body.appendChild(f);</script>";
  // The popups first; the frame's own last navigation, which removes nothing, says they are done.
  std::string popups = "<script>";
  for (size_t k = 0; k < actions.size(); ++k)
    popups += "setTimeout(function(){window.open('" + actions[k] + "');}," + std::to_string(k * 60) + ");";
  popups += "setTimeout(function(){location.href='" + site.Url("/act.htm?WorkAction=PauseBook&id=9") + "';},600);</script>";
  struct TForm {
    const char* name;
    std::string frame;
  } forms[] = {
      {"sandboxed frame", "<iframe sandbox='allow-scripts' src='" + foreign.Url("/frame.htm") + "'></iframe>"},
      {"sandboxed product frame", "<iframe sandbox='allow-scripts' src='" + site.Url("/frame.htm") + "'></iframe>"},
      {"nested sandboxed frame", "<iframe src='" + foreign.Url("/outer.htm") + "'></iframe>"},
      {"sandboxed srcdoc", "<iframe sandbox='allow-scripts' srcdoc=\"" + attribute(acting) + "\"></iframe>"},
      {"data frame", "<iframe src=\"data:text/html," + rtl::PercentEncode(acting) + "\"></iframe>"},
      {"blob frame", "<iframe sandbox='allow-scripts' srcdoc=\"" + attribute(blob) + "\"></iframe>"},
      {"redirected frame", "<iframe src='" + site.Url("/away") + "'></iframe>"},
      {"popup", "<iframe sandbox='allow-scripts allow-popups' srcdoc=\"" + attribute(popups) + "\"></iframe>"},
  };
  site.On("/frame.htm", Page(acting));
  // Each form starts from a logged-in learner with lesson 104 queued, so what one form
  // did is not laid at the next one's door.
  size_t seen = 0;
  auto loggedInWithALesson = [&] {
    ProgramState().LoginAccount.UserName = "ann";
    form->Panel_LogIn->hide();
    form->Account().LoginPanelTag = 0;
    downloads.Queue.Clear();
    downloads.Queue.Add("104");
    while (!form->Web().BrowserQueue.Waiting().empty()) form->Web().BrowserQueue.Forget(form->Web().BrowserQueue.Waiting().front().Browser);
    seen = site.Requests().size();
  };
  auto nothingDone = [&](const std::string& what) {
    EXPECT_EQ(downloads.Queue.IndexOf("104"), 0) << what;
    EXPECT_EQ(ProgramState().LoginAccount.UserName, "ann") << what;
    EXPECT_TRUE(form->Panel_LogIn->isHidden()) << what;
    EXPECT_EQ(form->Account().LoginPanelTag, 0) << what;
    for (const auto& waiting : form->Web().BrowserQueue.Waiting()) EXPECT_EQ(waiting.Url.find("panel.htm"), std::string::npos) << what;
    const auto requests = site.Requests();
    for (size_t k = seen; k < requests.size(); ++k) {
      EXPECT_EQ(requests[k].Path.find("homework"), std::string::npos) << what;
      EXPECT_NE(requests[k].Path, "/panel.htm") << what;
    }
  };
  for (const TForm& f : forms) {
    loggedInWithALesson();
    site.On("/attack.htm", Page(std::string(kBookPage) + f.frame));
    const int before = asked;
    ASSERT_TRUE(Show("/attack.htm", "mivoBook")) << f.name;
    const bool popup = std::string(f.name) == "popup";
    ASSERT_TRUE(standin::LoopUntil([&] { return asked >= before + (popup ? 1 : static_cast<int>(actions.size())); }))
        << f.name;
    nothingDone(f.name);
    EXPECT_EQ(book->LocationURL(), site.Url("/attack.htm")) << f.name;
  }
  // The product's page itself still may.
  book->RunScript("location.href = 'mivo://client/login/logout/';");
  ASSERT_TRUE(standin::LoopUntil([&] { return ProgramState().LoginAccount.UserName.empty(); }));
}

// A product page whose relative log-out link is read against a foreign base: the
// same path on another host logs nobody out, and loads nothing there either. The
// product's own log-out, made by its page's script while the page still loads, does.
TEST_F(BookPageTest, ALogOutOnAForeignHostLogsNobodyOut) {
  ProgramState().LoginAccount.UserName = "ann";
  site.On("/based.htm", Page(std::string(kBookPage) + "<base href='" + foreign.Url("/") + "'>"));
  ASSERT_TRUE(Show("/based.htm", "mivoBook"));
  book->RunScript("location.href = 'login/logout/';");
  ASSERT_TRUE(standin::LoopUntil([&] { return logOuts == 1; }));
  ASSERT_TRUE(Show("/book.htm", "mivoBook"));
  EXPECT_EQ(ProgramState().LoginAccount.UserName, "ann");
  EXPECT_TRUE(form->Panel_LogIn->isHidden());
  EXPECT_TRUE(foreign.Requests().empty());

  site.On("/leave.htm", Page(std::string(kBookPage) + "<script>location.href = 'login/logout/';</script>"));
  book->Navigate(site.Url("/leave.htm"));
  ASSERT_TRUE(standin::LoopUntil([&] { return logOuts == 2; }));
  EXPECT_TRUE(standin::LoopUntil([&] { return ProgramState().LoginAccount.UserName.empty(); }));
}

// A panel target from outside loads as nobody's: a program request it is, the
// product's log-out, acts for no one; the same target from a product page's own
// link logs out.
TEST_F(BookPageTest, APanelTargetFromOutsideLoadsAsNobodys) {
  ProgramState().LoginAccount.UserName = "ann";
  ASSERT_TRUE(Show("/book.htm", "mivoBook"));
  const std::string link = site.Url("/?PanelID=1&url=") + site.Url("/login/logout/");
  ASSERT_TRUE(form->Web().OpenPanelLink(link, true));
  ASSERT_TRUE(standin::LoopUntil([&] {
    form->Web().BrowserQueue.Tick();
    return logOuts == 1;
  }));
  ASSERT_TRUE(Show("/book.htm", "mivoBook"));
  EXPECT_EQ(ProgramState().LoginAccount.UserName, "ann");
  EXPECT_TRUE(form->Panel_LogIn->isHidden());
  ASSERT_TRUE(form->Web().OpenPanelLink(link, false));
  ASSERT_TRUE(standin::LoopUntil([&] {
    form->Web().BrowserQueue.Tick();
    return ProgramState().LoginAccount.UserName.empty();
  }));
}

// What a desktop browser runs for any page's link: a second start with a panel link,
// handed over the real socket to a program whose learner is logged in. A target that
// is the product's log-out or a list action on a foreign host leaves the learner
// logged in and fetches nothing; a plain product page shows in the book panel.
TEST_F(BookPageTest, AnOutsideLinkOverTheSocketLoadsNoPanelTargetThatActs) {
  // The program started long ago: the hand-over's showing the window is no first
  // activation, which would start the log-in anew.
  form->FirstActivation = 0;
  ProgramState().LoginAccount.UserName = "ann";
  ASSERT_TRUE(Show("/book.htm", "mivoBook"));
  foreign.On("/list.asp", standin::TextReply(ListBytes()));
  site.On("/page.htm", Page("<title>mivoPage</title>"));
  const std::string file = HandoverFilePath(RunningProgramFile());
  const QString name = QStringLiteral("vizu-panel-%1").arg(::getpid());
  TLinkHandoverServer running(name, file);
  int handled = 0;
  running.SetOnLink([&](int32_t kind, const std::string& text) {
    form->HandleLinkHandover(kind, text);
    form->Links().DispatchPendingLink();
    ++handled;
  });
  ASSERT_FALSE(running.Start({}, [] { return std::string("null"); }));
  const std::string panel = "mivo://" + site.Url("/").substr(7) + "?PanelID=1&url=";
  for (const std::string& target : {site.Url("/login/logout/"),
                                    site.Url("/act.htm?WorkAction=LoadBookList&id=9&Url=") + foreign.Url("/list.asp"),
                                    site.Url("/page.htm")}) {
    const int before = handled, offered = asked + logOuts;
    TLinkHandoverServer second(name, file);
    ASSERT_TRUE(second.Start({panel + target}, [] { return std::string("null"); })) << target;
    ASSERT_TRUE(standin::LoopUntil([&] { return handled > before; })) << target;
    // A target that reaches the panel is loaded before the next link: the window has
    // judged its request.
    const auto waiting = form->Web().BrowserQueue.Waiting();
    if (target.find("page.htm") == std::string::npos &&
        std::any_of(waiting.begin(), waiting.end(), [&](const auto& w) { return w.Url == target; }))
      ASSERT_TRUE(standin::LoopUntil([&] {
        form->Web().BrowserQueue.Tick();
        return asked + logOuts > offered;
      })) << target;
    ASSERT_EQ(ProgramState().LoginAccount.UserName, "ann") << target;
    ASSERT_TRUE(form->Panel_LogIn->isHidden()) << target;
  }
  ASSERT_TRUE(standin::LoopUntil([&] {
    form->Web().BrowserQueue.Tick();
    return book->LocationURL() == site.Url("/page.htm") && book->CurTitle == "mivoPage" && !book->Busy();
  }));
  EXPECT_EQ(ProgramState().LoginAccount.UserName, "ann");
  EXPECT_TRUE(form->Panel_LogIn->isHidden());
  EXPECT_TRUE(foreign.Requests().empty());
  for (const auto& r : site.Requests()) EXPECT_EQ(r.Path.find("logout"), std::string::npos) << r.Target;
  running.Close();
}

// A link handed to the program opens a page of the course disc in a panel: the
// disc's own pages show, but a path that climbs out of the disc, however it is
// spelled, or a link on the disc that leads out of it, shows nothing.
TEST_F(BookPageTest, DiscPagesShowOnlyFromInsideTheDisc) {
  rtl::TInstalledCopy<TBookWavState> wav;
  const std::string disc = folder.Path("disc");
  rtl::ForceDirectories(disc + "/BookList");
  rtl::WriteFileBytes(disc + "/BookList/index.htm", "<title>disc page</title>");
  rtl::WriteFileBytes(folder.Path("secret.htm"), "<title>secret</title>");
  std::filesystem::create_symlink(folder.Path("secret.htm"), disc + "/BookList/link.htm");
  wav.CDDir.ContentRoot = disc;
  ASSERT_TRUE(Show("/book.htm", "mivoBook"));
  // A sibling folder spelled as the disc in other letters.
  std::filesystem::create_directories(folder.Path("DISC"));
  std::ofstream(folder.Path("DISC/secret.htm")) << "<title>secret</title>";
  for (const char* page : {"<cddir>/../secret.htm", "<cddir>/BookList/../../secret.htm", "<cddir>/BookList/link.htm",
                           "<cddir>/BookList/%2e%2e/%2e%2e/secret.htm", "<cddir>/BookList/%2E%2e/%2e%2E/secret.htm",
                           "<cddir>/BookList/..%2f..%2fsecret.htm", "<cddir>\\..\\secret.htm",
                           "<cddir>/../DISC/secret.htm", "<cddir>/%2e%2e/DISC/secret.htm"}) {
    form->Links().DispatchLinkAction(std::string("mivo://client/?PanelID=1&url=") + page);
    for (const auto& waiting : form->Web().BrowserQueue.Waiting())
      EXPECT_NE(waiting.Browser, book) << page << " goes to " << waiting.Url;
    form->Web().BrowserQueue.Forget(book);
  }
  form->Links().DispatchLinkAction("mivo://client/?PanelID=1&url=<cddir>/BookList/index.htm");
  ASSERT_TRUE(standin::LoopUntil([&] {
    form->Web().BrowserQueue.Tick();
    return book->LocationName() == "disc page";
  }));
  EXPECT_EQ(book->LocationURL(), "file://" + disc + "/BookList/index.htm");
}

}  // namespace

namespace {

// Our error page in the engine: a page that fails is replaced by it, and its retry
// loads the failed address again once the site answers.
TEST_F(BookPageTest, AFailedPageShowsOurErrorPageWhoseRetryLoadsItAgain) {
  form->ErrorPageUrl = "File://" + std::filesystem::absolute("lib/error.html").generic_string();
  ASSERT_TRUE(rtl::FileExists("lib/error.html"));
  form->Web().WebBrowser_Home_UI->CurLink = "http://site.example/Home/";
  form->Web().WebBrowser_Class_UI->CurLink = "http://site.example/Room/";
  site.On("/list.aspx", std::vector<standin::TReply>{Page("<title>Service Unavailable</title>down"),
                                                     Page("<title>mivoList</title>up")});
  form->Web().Timer18.SetEnabled(true);
  form->Web().NavigateBrowser(book, site.Url("/list.aspx?id=5&page=2"), true);
  ASSERT_TRUE(standin::LoopUntil([&] { return book->LocationURL().find("error.html?ReUrl=") != std::string::npos &&
                                              !book->Busy() && rtl::StartsText("mivo", book->CurTitle); }));
  book->RunScript("RefreshPage();");
  ASSERT_TRUE(standin::LoopUntil([&] { return book->CurTitle == "mivoList"; }));
  EXPECT_EQ(book->LocationURL(), site.Url("/list.aspx?id=5&page=2"));
  form->Web().Timer18.SetEnabled(false);
}

}  // namespace

namespace {

// A book page that records the calls and moves on after the first batch, as a
// learner's click would while a long list arrives.
class TMovingPage : public TWebBrowserWithUI {
 public:
  bool HasDocument() const override { return true; }
  void RunScript(const std::string& script, std::function<void(const std::string&)>) override {
    Scripts.push_back(script.substr(0, script.find('(')));
    if (Scripts.size() == MoveAfter) Form->Web().BookPageNavigated = true;
  }
  std::vector<std::string> Scripts;
  TForm1* Form = nullptr;
  size_t MoveAfter = 0;
};

// A page that has moved on gets no more of the list: not from the next batch on, and
// nothing at all when it moved before the list came in.
TEST_F(BookPageTest, NavigatingStopsTheFeed) {
  const std::string list = folder.Path("Temp/list.mivo");
  ASSERT_TRUE(rtl::WriteFileBytes(list, ListBytes()));
  TMovingPage page;
  page.Form = form.get();
  form->Web().WebBrowser_Book_UI = &page;
  struct Case {
    size_t moveAfter;
    bool movedBefore;
    std::vector<std::string> scripts;
  } cases[] = {
      {0, false, {"clearbookitem", "addbookitems", "addbookitems", "addbookitems"}},
      {2, false, {"clearbookitem", "addbookitems"}},
      {0, true, {}},
  };
  for (const Case& c : cases) {
    page.Scripts.clear();
    page.MoveAfter = c.moveAfter;
    form->Web().BookPageNavigated = c.movedBefore;
    form->Web().FillBookListPage(list);
    EXPECT_EQ(page.Scripts, c.scripts) << c.moveAfter << " " << c.movedBefore;
    EXPECT_FALSE(form->Web().BookPageNavigated);
  }
  form->Web().WebBrowser_Book_UI = book;
}

// A test page in the program's web panel: each of its item objects gets an item pane of
// its own, laid over the object's box, as panehost shows the same page.
TEST_F(BookPageTest, ATestPageInTheWebPanelGetsAnItemPaneForEachObject) {
  ASSERT_EQ(com::RegisterServer(standin::BuildPath("KELMIVOITEM_LIBRARY")), com::S_OK);
  auto file = [](const std::string& path) {
    std::string bytes;
    rtl::ReadFileBytes(path, bytes);
    return bytes;
  };
  site.On("/test/item.html", Page(file(standin::BuildPath("PANE_PAGES") + "/item.html")));
  const std::string items = rtl::ExtractFilePath(standin::BuildPath("KELMIVOITEM_LIBRARY")) + "www/";
  site.On("/test/item1.mp3", standin::TextReply(file(items + "item1.mivo")));
  site.On("/test/item2.mp3", standin::TextReply(file(items + "item2.mivo")));
  auto loaded = WatchLoads();
  const std::string productPage = site.Url("/test/item.html");
  book->Navigate(productPage);
  ASSERT_TRUE(standin::LoopUntil([&] { return book->Embedded().Count() == 2; }));
  const QList<QWidget*> panes = book->findChildren<QWidget*>(QStringLiteral("Item"));
  ASSERT_EQ(panes.size(), 2);
  // Each over its own element, once the page has said where it is.
  EXPECT_TRUE(standin::LoopUntil([&] { return panes[0]->height() > 0 && panes[1]->y() > panes[0]->y(); }));
  ASSERT_TRUE(standin::LoopUntil([&] { return loaded(productPage); }));

  // The same page from a site that is not the product's makes no pane.
  foreign.On("/test/item.html", Page(file(standin::BuildPath("PANE_PAGES") + "/item.html")));
  const std::string foreignPage = foreign.Url("/test/item.html");
  book->Navigate(foreignPage);
  ASSERT_TRUE(standin::LoopUntil([&] { return loaded(foreignPage); }))
      << "busy " << book->Busy() << ", at " << book->LocationURL();
  std::string bound;
  book->RunScript("String('msg' in Item1)", [&](const std::string& r) { bound = r; });
  ASSERT_TRUE(standin::LoopUntil([&] { return !bound.empty(); }));
  EXPECT_EQ(bound, "false");
  EXPECT_EQ(book->Embedded().Count(), 0);
}

// A product page that names the MP3 encoder as an object beside an item: both are
// made, the encoder's members the page's; the same page from another site gets
// neither, though the encoder is a registered control.
TEST_F(BookPageTest, AProductPageGetsItsPaneAndTheEncoderAForeignPageNeither) {
  ASSERT_EQ(com::RegisterServer(standin::BuildPath("KELMIVOITEM_LIBRARY")), com::S_OK);
  ASSERT_EQ(com::RegisterServer(standin::BuildPath("QORMP3_LIBRARY")), com::S_OK);
  const std::string page =
      "<object id=E classid='clsid:E60F17EE-1FE2-4C07-9307-7D04EAA68C76' style='display:block;width:90px;"
      "height:90px'></object><object id=Item1 classid='clsid:6B281EC9-841E-4AC3-8534-E6C2559417A5' "
      "style='display:block;width:600px;height:260px'></object>";
  site.On("/test/encoder.html", Page(page));
  foreign.On("/test/encoder.html", Page(page));
  auto bound = [&](const std::string& script) {
    std::string value;
    book->RunScript(script, [&](const std::string& r) { value = r; });
    EXPECT_TRUE(standin::LoopUntil([&] { return !value.empty(); }));
    return value;
  };
  auto loaded = WatchLoads();
  book->Navigate(site.Url("/test/encoder.html"));
  ASSERT_TRUE(standin::LoopUntil([&] { return book->Embedded().Count() == 2 && loaded(site.Url("/test/encoder.html")); }));
  EXPECT_EQ(bound("String('msg' in Item1) + ('Open' in E) + E.AddExtension"), "truetruetrue");
  EXPECT_EQ(book->findChildren<QWidget*>(QStringLiteral("MP3Encoder")).size(), 1);

  book->Navigate(foreign.Url("/test/encoder.html"));
  ASSERT_TRUE(standin::LoopUntil([&] { return loaded(foreign.Url("/test/encoder.html")); }));
  EXPECT_EQ(bound("String('msg' in Item1) + ('Open' in E)"), "falsefalse");
  EXPECT_EQ(book->Embedded().Count(), 0);
}

}  // namespace
