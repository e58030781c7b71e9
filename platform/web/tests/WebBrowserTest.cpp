#include "web/WebBrowser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "net/Cookies.h"
#include "net/Http.h"
#include "rtl/Streams.h"
#include "testing/QtLoop.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWebEnginePage>
#include "vcl/Forms.h"
#include "com/Com.h"
#include "rtl/RegistryStore.h"
#include "web/EmbeddedControls.h"
#include "EmbeddedTestControl.h"
#include "testing/BuildPaths.h"
#include <QApplication>
#include <QMouseEvent>
#include <cstdio>

namespace {


standin::TReply Page(const std::string& html) {
  standin::TReply r = standin::TextReply(html);
  r.Headers.push_back({"Content-Type", "text/html; charset=utf-8"});
  return r;
}

// Before any widget: the engine's set-up, then the application.
struct TEngineStart {
  TEngineStart() {
    web::PrepareEngine();
    vcl::Application().Initialize();
  }
};

class WebBrowserTest : public ::testing::Test {
 protected:
  WebBrowserTest() {
    net::SetCookieFilePath(dir_.Path() + "/cookies.txt");
    browser_.resize(400, 300);
    browser_.AsksTheProgram = [](const std::string& url) { return url.find("WorkAction=") != std::string::npos; };
    browser_.OnBeforeNavigate = [this](const std::string& url, bool, bool&) {
      asked_.push_back(url);
      askers_.push_back(browser_.AskingOrigin());
    };
    browser_.OnDocumentComplete = [this](const std::string& url) { completed_.push_back(url); };
    browser_.OnTitleChange = [this](const std::string& title) { title_ = title; };
  }
  ~WebBrowserTest() override { net::SetCookieFilePath(""); }

  bool Load(const std::string& url) {
    size_t before = completed_.size();
    browser_.Navigate(url);
    return standin::LoopUntil([&] { return completed_.size() > before && !browser_.Busy(); });
  }
  std::string Eval(const std::string& script) {
    std::string result;
    bool done = false;
    browser_.RunScript(script, [&](const std::string& r) {
      result = r;
      done = true;
    });
    standin::LoopUntil([&] { return done; });
    return result;
  }

  TEngineStart start_;
  standin::TTempFolder dir_;
  standin::TStandInServer site_;
  web::TWebBrowser browser_;
  std::vector<std::string> asked_, askers_, completed_;
  std::string title_;
};

// The page's own links reach the owner, the program's links and the action links
// never load; an ordinary link loads, with its title and completion.
TEST_F(WebBrowserTest, OwnerSeesAndCancelsNavigations) {
  site_.On("/a.htm", Page("<title>mivoA</title><a id=l href='mivo://open?x=1'>x</a>"
                          "<a id=w href='b.htm?WorkAction=clearbook'>w</a><a id=b href='b.htm'>b</a>"));
  site_.On("/b.htm", Page("<title>mivoB</title>B"));
  ASSERT_TRUE(Load(site_.Url("/a.htm")));
  EXPECT_EQ(title_, "mivoA");
  EXPECT_EQ(browser_.LocationURL(), site_.Url("/a.htm"));
  Eval("document.getElementById('l').click(); document.getElementById('w').click();");
  ASSERT_TRUE(standin::LoopUntil([&] { return asked_.size() >= 3; }));
  EXPECT_EQ(asked_[1], "mivo://open?x=1");
  EXPECT_NE(asked_[2].find("WorkAction=clearbook"), std::string::npos);
  EXPECT_EQ(title_, "mivoA");
  // The engine may report a refused navigation as started before it reports it stopped.
  EXPECT_TRUE(standin::LoopUntil([&] { return !browser_.Busy(); }));
  EXPECT_EQ(browser_.LocationURL(), site_.Url("/a.htm"));

  size_t before = completed_.size();
  Eval("document.getElementById('b').click();");
  ASSERT_TRUE(standin::LoopUntil([&] { return completed_.size() > before; }));
  EXPECT_EQ(title_, "mivoB");
  EXPECT_TRUE(browser_.CanGoBack());
  for (auto& r : site_.Requests()) EXPECT_EQ(r.Query.find("WorkAction"), std::string::npos) << r.Target;
}

// A failed load is reported and still completes (with the engine's own page), so
// the owner can put its error page in.
TEST_F(WebBrowserTest, FailedLoadIsReported) {
  std::string failed;
  browser_.OnNavigateError = [&](const std::string& url, int) { failed = url; };
  site_.On("/gone.htm", standin::TextReply("", 404));
  standin::TStandInServer closed;
  const std::string url = closed.Url("/x.htm");
  closed.Stop();
  ASSERT_TRUE(Load(url));
  EXPECT_EQ(failed, url);
  EXPECT_FALSE(browser_.Busy());
}

// A page may ask for a window: it is reported, and nothing loads out of sight.
TEST_F(WebBrowserTest, NewWindowIsReportedNotOpened) {
  std::string asked;
  browser_.OnNewWindow = [&](const std::string& url) { asked = url; };
  site_.On("/a.htm", Page("<title>mivoA</title>"));
  site_.On("/pop.htm", Page("<title>pop</title>"));
  ASSERT_TRUE(Load(site_.Url("/a.htm")));
  browser_.View().page()->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  Eval("window.open('pop.htm');");
  ASSERT_TRUE(standin::LoopUntil([&] { return !asked.empty(); }));
  EXPECT_EQ(asked, site_.Url("/pop.htm"));
  for (auto& r : site_.Requests()) EXPECT_NE(r.Path, "/pop.htm");
}

TEST_F(WebBrowserTest, SavesThePageAsMht) {
  site_.On("/a.htm", Page("<title>mivoA</title><p>Saved words</p>"));
  ASSERT_TRUE(Load(site_.Url("/a.htm")));
  const std::string file = dir_.Path() + "/a.mht";
  int saved = -1;
  browser_.SaveMht(file, [&](bool ok) { saved = ok; });
  ASSERT_TRUE(standin::LoopUntil([&] { return saved >= 0; }));
  EXPECT_EQ(saved, 1);
  std::string data;
  ASSERT_TRUE(rtl::ReadFileBytes(file, data));
  EXPECT_NE(data.find("multipart/related"), std::string::npos);
  EXPECT_NE(data.find("Saved words"), std::string::npos);
}

// The cookie file and the pages are one store: what the program or a transfer
// wrote is in the page, and what the page set is in the file.
TEST_F(WebBrowserTest, CookiesCrossBothWays) {
  const std::string host = "http://127.0.0.1:" + std::to_string(site_.Port()) + "/";
  ASSERT_TRUE(net::SetUrlCookie(host, "TokenID", "t1; expires = Tue, 01-Jan-2036 00:00:00 GMT"));
  site_.On("/a.htm", Page("<title>mivoA</title>"));
  ASSERT_TRUE(Load(site_.Url("/a.htm")));
  EXPECT_EQ(Eval("document.cookie"), "TokenID=t1");

  Eval("document.cookie = 'Seen=1; expires=Tue, 01 Jan 2036 00:00:00 GMT; path=/';");
  EXPECT_TRUE(standin::LoopUntil([&] { return net::GetUrlCookies(host).find("Seen=1") != std::string::npos; }));

  standin::TReply setter = standin::TextReply("ok");
  setter.Headers.push_back({"Set-Cookie", "UserName=ann; Path=/; Expires=Tue, 01 Jan 2036 00:00:00 GMT"});
  site_.On("/login", setter);
  net::THttpRequest request;
  request.Url = site_.Url("/login");
  ASSERT_EQ(net::HttpPerform(request, {}).Stage, net::THttpStage::Done);
  EXPECT_TRUE(standin::LoopUntil(
      [&] { return Eval("document.cookie").find("UserName=ann") != std::string::npos; }));
  EXPECT_NE(net::GetUrlCookies(host).find("TokenID=t1"), std::string::npos);
}

// A page's cookie for the session reaches the program's transfers while it runs but
// is never written to the file, which outlives the program.
TEST_F(WebBrowserTest, APagesSessionCookieIsNotKeptInTheFile) {
  const std::string host = "http://127.0.0.1:" + std::to_string(site_.Port()) + "/";
  site_.On("/a.htm", Page("<title>mivoA</title>"));
  ASSERT_TRUE(Load(site_.Url("/a.htm")));
  Eval("document.cookie = 'Visit=v1; path=/'; document.cookie = 'Stays=1; expires=Tue, 01 Jan 2036 00:00:00 GMT; path=/';");
  ASSERT_TRUE(standin::LoopUntil([&] {
    const std::string sent = net::GetUrlCookies(host);
    return sent.find("Visit=v1") != std::string::npos && sent.find("Stays=1") != std::string::npos;
  }));
  std::string data;
  ASSERT_TRUE(rtl::ReadFileBytes(net::CookieFilePath(), data));
  EXPECT_NE(data.find("\tStays\t1"), std::string::npos);
  EXPECT_EQ(data.find("Visit"), std::string::npos);
}

// Another cookie file is another store: its pages begin with its cookies alone, none
// of the old one's (else a page setting one again, as it was, would change nothing to
// write). The other file's own cookie shows when the store has been taken in, the old
// one kept or not.
TEST_F(WebBrowserTest, AnotherCookieFileBeginsItsSessionWithItsOwnCookiesAlone) {
  const std::string host = "http://127.0.0.1:" + std::to_string(site_.Port()) + "/";
  site_.On("/a.htm", Page("<title>mivoA</title>"));
  ASSERT_TRUE(Load(site_.Url("/a.htm")));
  Eval("document.cookie = 'Kept=1; expires=Tue, 01 Jan 2036 00:00:00 GMT; path=/';");
  ASSERT_TRUE(standin::LoopUntil([&] { return net::GetUrlCookies(host).find("Kept=1") != std::string::npos; }));

  ASSERT_TRUE(rtl::WriteFileBytes(dir_.Path() + "/other.txt", "127.0.0.1\tFALSE\t/\tFALSE\t2082758400\tOwn\t1\n"));
  net::SetCookieFilePath(dir_.Path() + "/other.txt");
  std::string seen;
  ASSERT_TRUE(standin::LoopUntil([&] { return (seen = Eval("document.cookie")).find("Own=1") != std::string::npos; }));
  EXPECT_EQ(seen, "Own=1");
}

// Each request names the document that asked for it: a foreign frame inside the
// page is itself, not the page around it; a server's redirect is nobody known; the
// program's own navigation is the program. None of them moves the page.
TEST_F(WebBrowserTest, RequestsNameTheFrameThatAsked) {
  standin::TStandInServer foreign;
  const std::string self = site_.Url("/").substr(0, site_.Url("/").size() - 1);
  const std::string other = foreign.Url("/").substr(0, foreign.Url("/").size() - 1);
  const std::string frameRequest = site_.Url("/b.htm?WorkAction=DeleteBook&id=1");
  // After the frame's load: the engine takes a script's navigation while its document
  // still loads for a redirect, which no document asked for.
  foreign.On("/f.htm", Page("<script>onload=function(){setTimeout(function(){location.href='mivo://x/logout/';},0);"
                            "setTimeout(function(){location.href='" + frameRequest + "';},100);};</script>"));
  standin::TReply jump = standin::TextReply("", 302);
  jump.Headers.push_back({"Location", site_.Url("/c.htm?WorkAction=PauseBook")});
  foreign.On("/jump", jump);
  site_.On("/a.htm", Page("<title>mivoA</title><a id=own href='mivo://own/x'>o</a><iframe src='" + foreign.Url("/f.htm") +
                          "'></iframe>"));
  ASSERT_TRUE(Load(site_.Url("/a.htm")));
  ASSERT_TRUE(standin::LoopUntil([&] { return asked_.size() >= 4; }));
  Eval("document.getElementById('own').click();");
  ASSERT_TRUE(standin::LoopUntil([&] { return asked_.size() >= 5; }));
  browser_.Navigate(site_.Url("/d.htm?WorkAction=StudyBook"));
  ASSERT_TRUE(standin::LoopUntil([&] { return asked_.size() >= 6; }));
  browser_.Navigate(foreign.Url("/jump"));
  ASSERT_TRUE(standin::LoopUntil([&] { return asked_.size() >= 8; }));
  const std::vector<std::string> expected[] = {
      {site_.Url("/a.htm"), web::TWebBrowser::kUnknownAsker},
      {foreign.Url("/f.htm"), web::TWebBrowser::kUnknownAsker},
      {"mivo://x/logout/", other},
      {frameRequest, other},
      {"mivo://own/x", self},
      {site_.Url("/d.htm?WorkAction=StudyBook"), ""},
      {foreign.Url("/jump"), web::TWebBrowser::kUnknownAsker},
      {site_.Url("/c.htm?WorkAction=PauseBook"), web::TWebBrowser::kUnknownAsker},
  };
  for (size_t k = 0; k < std::size(expected); ++k) {
    EXPECT_EQ(asked_[k], expected[k][0]) << k;
    EXPECT_EQ(askers_[k], expected[k][1]) << asked_[k];
  }
  EXPECT_TRUE(standin::LoopUntil([&] { return !browser_.Busy(); }));
  EXPECT_EQ(browser_.LocationURL(), site_.Url("/a.htm"));
  EXPECT_EQ(title_, "mivoA");
  for (auto& r : site_.Requests()) EXPECT_EQ(r.Query.find("WorkAction"), std::string::npos) << r.Target;
}

// The engine names a script's navigation made while its document still loads a
// redirect, as it names a server's redirect: the first names the document that asked,
// the second nobody, also where the request that was redirected came from a page or a
// script's navigation.
TEST_F(WebBrowserTest, AScriptWhileItsPageLoadsAsksAsThatPageAndARedirectAsNobody) {
  standin::TStandInServer foreign;
  const std::string self = site_.Url("/").substr(0, site_.Url("/").size() - 1);
  standin::TReply jump = standin::TextReply("", 302);
  jump.Headers.push_back({"Location", site_.Url("/c.htm?WorkAction=PauseBook")});
  foreign.On("/jump", jump);
  const std::string toJump = "location.href='" + foreign.Url("/jump") + "';";
  struct Case {
    const char* page;
    std::string script;
    std::string request, asker;
  } cases[] = {
      {"/chain.htm", toJump, site_.Url("/c.htm?WorkAction=PauseBook"), web::TWebBrowser::kUnknownAsker},
      {"/early.htm", "location.href='mivo://x/logout/';", "mivo://x/logout/", self},
      {"/act.htm", "location.href='" + site_.Url("/d.htm?WorkAction=DeleteBook") + "';",
       site_.Url("/d.htm?WorkAction=DeleteBook"), self},
      {"/link.htm", "", site_.Url("/c.htm?WorkAction=PauseBook"), web::TWebBrowser::kUnknownAsker},
  };
  for (const Case& c : cases) {
    site_.On(c.page, Page("<a id=l href='" + foreign.Url("/jump") + "'>l</a><script>" + c.script + "</script>"));
    asked_.clear();
    askers_.clear();
    if (c.script.empty()) {
      ASSERT_TRUE(Load(site_.Url(c.page)));
      Eval("document.getElementById('l').click();");
    } else {
      browser_.Navigate(site_.Url(c.page));
    }
    ASSERT_TRUE(standin::LoopUntil([&] {
      return std::find(asked_.begin(), asked_.end(), c.request) != asked_.end() && !browser_.Busy();
    })) << c.page;
    const size_t at = std::find(asked_.begin(), asked_.end(), c.request) - asked_.begin();
    EXPECT_EQ(askers_[at], c.asker) << c.page;
    EXPECT_EQ(browser_.LocationURL(), site_.Url(c.page));
  }
  for (auto& r : site_.Requests()) EXPECT_EQ(r.Query.find("WorkAction"), std::string::npos) << r.Target;
}

// Navigate shows web pages; a script address, a bare path or name and a local file
// are dropped, unless opening local files is the browser's job.
TEST_F(WebBrowserTest, NavigateTakesWebPagesAndLocalFilesOnlyWhereAllowed) {
  const std::string file = dir_.Path() + "/local.htm";
  rtl::WriteFileBytes(file, "<title>local</title>");
  site_.On("/a.htm", Page("<title>mivoA</title>"));
  ASSERT_TRUE(Load(site_.Url("/a.htm")));
  for (const std::string& url : {std::string("javascript:document.title='ran'"), file, "file://" + file,
                                 std::string("a.htm"), std::string("mivo://x/y")}) {
    browser_.Navigate(url);
    Eval("0");
    EXPECT_EQ(browser_.LocationURL(), site_.Url("/a.htm")) << url;
    EXPECT_EQ(Eval("document.title"), "mivoA") << url;
  }
  browser_.AllowLocalFiles = true;
  ASSERT_TRUE(Load(file));
  EXPECT_EQ(title_, "local");
}



// Pages that hold components: the test's own control, registered in the test's own file.
class EmbeddedControlsTest : public WebBrowserTest {
 protected:
  EmbeddedControlsTest() {
    com::SetRegistrationFile(dir_.Path() + "/classes");
    EXPECT_EQ(com::RegisterServer(standin::BuildPath("WEB_TEST_CONTROL")), com::S_OK);
    // The test's control for the test's site.
    browser_.MayEmbed = [this](const std::string& classId, const std::string& origin) {
      return classId == com::GuidToString(webtest::CLSID_EmbeddedTest) && origin + "/" == site_.Url("/");
    };
    browser_.resize(600, 400);
    browser_.show();
  }
  ~EmbeddedControlsTest() override { com::SetRegistrationFile(""); }

  // The controls' views, in the order the page made them.
  std::vector<QWidget*> Views() {
    std::vector<QWidget*> views;
    for (QWidget* w : browser_.findChildren<QWidget*>(QStringLiteral("EmbeddedTestControl"))) views.push_back(w);
    return views;
  }
  // The element's box in the browser, as the page lays it out.
  QRect Box(const std::string& id) {
    const std::string r = Eval("(function(){var b=" + id +
                               ".getBoundingClientRect();return [b.left,b.top,b.width,b.height].join(',');})()");
    int x = 0, y = 0, w = 0, h = 0;
    std::sscanf(r.c_str(), "%d,%d,%d,%d", &x, &y, &w, &h);
    return QRect(x, y, w, h);
  }
  // The view over the element: the one whose msg is text; waited for when asked.
  QWidget* ViewOf(const std::string& text, bool wait = false) {
    QWidget* found = nullptr;
    auto find = [&] {
      for (QWidget* w : Views())
        if (w->accessibleName().toStdString() == text) found = w;
      return found != nullptr;
    };
    if (wait) standin::LoopUntil(find);
    else find();
    return found;
  }
};

const std::string kControl = "clsid:" + com::GuidToString(webtest::CLSID_EmbeddedTest).substr(1, 36);

// Two objects of the control and one of an unknown class: each control sits over its
// element and follows it, the page's reads and writes reach its own control (a read
// waits for a getter that runs the loop), and its events reach the element's
// listeners; the unknown one stays a plain element.
TEST_F(EmbeddedControlsTest, APagesObjectsGetTheirComponentsOverTheirBoxes) {
  site_.On("/p.htm",
           Page("<body style='margin:0'><div style='height:120px'></div>"
                "<object id=A classid='" + kControl + "' style='display:block;width:200px;height:100px'></object>"
                "<script>A.msg = 'first'; var early = A.Version;</script>"
                "<object id=N classid='clsid:0D7F5E10-0000-0000-0000-000000000000' style='display:block;height:30px'></object>"
                "<object id=B classid='" + kControl + "' style='display:block;margin-left:40px;width:150px;height:80px'></object>"
                "<div style='height:2000px'></div>"
                "<script>var heard = []; for (const id of ['A', 'B', 'N'])"
                " window[id].addEventListener('OnClick', e => heard.push(id + ':' + e.detail[0]));</script>"));
  ASSERT_TRUE(Load(site_.Url("/p.htm")));
  EXPECT_EQ(browser_.Embedded().Count(), 2);
  EXPECT_EQ(Eval("String(early)"), "7002");
  EXPECT_EQ(Eval("'msg' in N"), "false");

  Eval("B.msg = 'second'");
  QWidget* a = ViewOf("first");
  QWidget* b = ViewOf("second");
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(standin::LoopUntil([&] { return a->geometry() == Box("A") && b->geometry() == Box("B"); }))
      << a->geometry().y() << " " << Box("A").y();
  EXPECT_EQ(a->geometry(), QRect(0, 120, 200, 100));

  // Scrolled, then resized, the views go with their elements.
  Eval("scrollTo(0, 100)");
  EXPECT_TRUE(standin::LoopUntil([&] { return a->geometry().top() == 20; })) << a->geometry().top();
  EXPECT_EQ(b->geometry(), Box("B"));
  Eval("B.style.width = '300px'");
  EXPECT_TRUE(standin::LoopUntil([&] { return b->geometry().width() == 300; })) << b->geometry().width();
  EXPECT_EQ(b->geometry(), Box("B"));

  EXPECT_EQ(Eval("[A.msg, A.Answer, B.Answer, B.SubText, A.Version].join('|')"),
            "|answer to first|answer to second|text of second|7002");
  Eval("A.ShowAnswer = 2; A.msg = 'third'");
  EXPECT_EQ(Eval("String(A.ShowAnswer) + B.ShowAnswer + A.Answer"), "20answer to third");

  // A click on a view is its element's event.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b, &press);
  EXPECT_TRUE(standin::LoopUntil([&] { return Eval("heard.join()") == "B:second"; })) << Eval("heard.join()");

  // Another page: the components go with the page.
  site_.On("/q.htm", Page("<title>none</title>"));
  ASSERT_TRUE(Load(site_.Url("/q.htm")));
  EXPECT_TRUE(standin::LoopUntil([&] { return browser_.Embedded().Count() == 0 && Views().empty(); }));
}

// Every number a page hands its component is a 32-bit one held to its range, whatever
// the page wrote (huge, negative, fractional, no number at all, a text, a text
// percent-encoded); the boxes a page's script reports itself, past the host's own
// script, are held within a span no window reaches.
TEST_F(EmbeddedControlsTest, APagesNumbersReachItsComponentHeldToTheirRange) {
  site_.On("/n.htm", Page("<body style='margin:0'><object id=A classid='" + kControl +
                          "' style='display:block;width:200px;height:100px'></object><script>A.msg = 'n';</script>"));
  ASSERT_TRUE(Load(site_.Url("/n.htm")));
  ASSERT_EQ(browser_.Embedded().Count(), 1);
  const struct {
    const char* written;
    const char* read;
  } cases[] = {
      {"0", "0"},
      {"-1", "-1"},
      {"2147483647", "2147483647"},
      {"2147483648", "2147483647"},
      {"-2147483649", "-2147483648"},
      {"2 ** 63", "2147483647"},
      {"-(2 ** 63)", "-2147483648"},
      {"1e308", "2147483647"},
      {"NaN", "0"},
      {"Infinity", "2147483647"},
      {"-Infinity", "-2147483648"},
      {"2.75", "2"},
      {"'9223372036854775808'", "2147483647"},
      {"'-9223372036854775809'", "-2147483648"},
      {"'abc'", "0"},
      {"'%32'", "0"},
      {"'12'", "12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(Eval(std::string("A.ShowAnswer = ") + c.written + "; String(A.ShowAnswer)"), c.read);
  }

  // The page's own document, its own component and boxes as far as numbers go.
  const std::string call = "prompt('\\u0001vizu-embedded\\u0001', JSON.stringify(";
  Eval(call + "['mine', 'bind', 0, '" + com::GuidToString(webtest::CLSID_EmbeddedTest) + "']))");
  ASSERT_EQ(browser_.Embedded().Count(), 1);
  Eval(call + "['mine', 'boxes', [[0, 1e300, -1e300, 2 ** 63, 1e308, true, -1e300, -1e300, 1e300, 1e300]]]))");
  Eval(call + "['mine', 'boxes', [[0, 2147483647, 2147483647, 2147483647, 2147483647, true, 0, 0, 2147483647, 2147483647]]]))");
  const std::vector<QWidget*> views = Views();
  ASSERT_EQ(views.size(), 1u);
  const QRect g = views[0]->geometry();
  EXPECT_LE(std::abs(int64_t{g.x()}) + g.width(), int64_t{1} << 21) << g.x() << " " << g.width();
  EXPECT_LE(std::abs(int64_t{g.y()}) + g.height(), int64_t{1} << 21) << g.y() << " " << g.height();
}

// A text the page writes gets a number as the page's script writes it.
TEST_F(EmbeddedControlsTest, APagesNumbersReachATextAsItsScriptWritesThem) {
  site_.On("/n.htm", Page("<body style='margin:0'><object id=A classid='" + kControl +
                          "' style='display:block;width:200px;height:100px'></object>"));
  ASSERT_TRUE(Load(site_.Url("/n.htm")));
  ASSERT_EQ(browser_.Embedded().Count(), 1);
  for (const char* written : {"7", "-0.5", "2.75", "1e+300", "Infinity", "-Infinity", "NaN", "2147483648"}) {
    SCOPED_TRACE(written);
    EXPECT_EQ(Eval(std::string("A.msg = ") + written + "; A.SubText"), std::string("text of ") + written);
  }
}

// Objects in frames of the page's own site get their components, placed through
// their frames (nested too) and clipped by them; a frame of another site, and one of
// the page's site inside it, get none.
TEST_F(EmbeddedControlsTest, ObjectsInFramesOfThePagesSiteGetTheirComponents) {
  standin::TStandInServer other;
  auto object = [](const char* id, const char* style) {
    return "<object id=" + std::string(id) + " classid='" + kControl + "' style='display:block;" + style + "'></object>";
  };
  const std::string tell = "<script>top.postMessage(String('msg' in F), '*');</script>";
  site_.On("/inner.htm", Page("<body style='margin:0'><div style='height:100px'></div>" +
                              object("I", "width:120px;height:100px") +
                              "<div style='height:300px'></div><script>I.msg = 'inner';</script>"));
  site_.On("/middle.htm", Page("<body style='margin:0'><iframe id=N src='" + site_.Url("/nested.htm") +
                               "' style='border:0;width:200px;height:80px;margin-left:10px'></iframe>"));
  site_.On("/nested.htm", Page("<body style='margin:0'>" + object("J", "width:50px;height:40px") +
                               "<script>J.msg = 'nested';</script>"));
  site_.On("/mine.htm", Page("<body style='margin:0'>" + object("F", "width:40px;height:40px") + tell));
  other.On("/foreign.htm", Page("<body style='margin:0'>" + object("F", "width:40px;height:40px") + tell +
                                "<iframe src='" + site_.Url("/mine.htm") + "'></iframe>"));
  site_.On("/p.htm", Page("<body style='margin:0'><script>var heard = [];"
                          "addEventListener('message', e => heard.push(e.data));</script>"
                          "<iframe id=A src='/inner.htm' style='border:5px solid;width:300px;height:150px;display:block'></iframe>"
                          "<iframe id=B src='/middle.htm' style='border:0;width:300px;height:100px;display:block;margin-left:20px'></iframe>"
                          "<iframe src='" + other.Url("/foreign.htm") + "' style='width:100px;height:100px'></iframe>"));
  ASSERT_TRUE(Load(site_.Url("/p.htm")));
  ASSERT_TRUE(standin::LoopUntil([&] { return Eval("String(heard.length)") == "2"; }));
  EXPECT_EQ(Eval("heard.join()"), "false,false");
  // The frames of the page's site in, whatever became of their objects: each object
  // has its component by the time its frame's script wrote to it.
  ASSERT_TRUE(standin::LoopUntil([&] {
    return Eval("(function() { try { return A.contentWindow.document.readyState + "
                "B.contentWindow.N.contentWindow.document.readyState; } catch (e) { return ''; } })()") ==
           "completecomplete";
  }));
  ASSERT_EQ(Eval("String('msg' in A.contentWindow.I) + A.contentWindow.I.Version"), "true7002");
  ASSERT_EQ(Eval("String('msg' in B.contentWindow.N.contentWindow.J)"), "true");
  QWidget* inner = ViewOf("inner", true);
  QWidget* nested = ViewOf("nested", true);
  ASSERT_TRUE(inner && nested);
  EXPECT_EQ(browser_.Embedded().Count(), 2);
  // Inside the frame's border, and cut at the frame's lower edge: the frame shows 150 px,
  // the object begins 100 px down.
  EXPECT_TRUE(standin::LoopUntil([&] { return inner->geometry() == QRect(5, 105, 120, 100); })) << inner->geometry().y();
  EXPECT_EQ(inner->mask().boundingRect(), QRect(0, 0, 120, 50));
  EXPECT_TRUE(standin::LoopUntil([&] { return nested->geometry() == QRect(30, 160, 50, 40); })) << nested->geometry().x();
  // The frame scrolled, the view goes with its element; the frame removed, its component goes.
  Eval("A.contentWindow.scrollTo(0, 60)");
  EXPECT_TRUE(standin::LoopUntil([&] { return inner->geometry().y() == 45; })) << inner->geometry().y();
  Eval("B.remove()");
  EXPECT_TRUE(standin::LoopUntil([&] { return browser_.Embedded().Count() == 1 && !ViewOf("nested"); }));
}

// A view never lies over the page's own scroll bars: a click on them is the page's.
TEST_F(EmbeddedControlsTest, AViewLeavesThePagesScrollBarsUncovered) {
  site_.On("/p.htm", Page("<body style='margin:0'><object id=A classid='" + kControl +
                          "' style='display:block;width:800px;height:600px'></object><script>A.msg = 'a';</script>"));
  ASSERT_TRUE(Load(site_.Url("/p.htm")));
  QWidget* a = ViewOf("a", true);
  ASSERT_TRUE(a);
  const int width = std::stoi(Eval("String(document.scrollingElement.clientWidth)"));
  const int height = std::stoi(Eval("String(document.scrollingElement.clientHeight)"));
  ASSERT_LT(width, 600) << "the page shows no vertical bar";
  ASSERT_LT(height, 400) << "the page shows no horizontal bar";
  // Placed at the element's box either way; what of it shows is set with its place.
  ASSERT_TRUE(standin::LoopUntil([&] { return a->geometry() == QRect(0, 0, 800, 600); })) << a->geometry().width();
  EXPECT_EQ(a->mask().boundingRect(), QRect(0, 0, width, height));
}

// A page that swaps its item element per question: each removed element's component
// goes, so that the next gets one however many came before.
TEST_F(EmbeddedControlsTest, ARemovedObjectsComponentGoesAndNoLongerCounts) {
  site_.On("/p.htm", Page("<body style='margin:0'><div id=S></div><script>var cur = null;"
                          "function swap(k) { if (cur) cur.remove(); cur = document.createElement('object');"
                          "cur.setAttribute('classid', '" + kControl + "'); cur.style = 'display:block;width:50px;height:50px';"
                          "S.appendChild(cur); }</script>"));
  ASSERT_TRUE(Load(site_.Url("/p.htm")));
  for (int k = 1; k <= web::TEmbeddedControls::kMaxPerDocument + 4; ++k) {
    SCOPED_TRACE(k);
    Eval("swap(" + std::to_string(k) + ")");
    ASSERT_EQ(Eval("String('msg' in cur)"), "true");
    Eval("cur.msg = 'q" + std::to_string(k) + "'");
    // The new element's view comes either way; the one before went as it was bound.
    ASSERT_TRUE(ViewOf("q" + std::to_string(k), true));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Views().size(), 1u);
  }
  EXPECT_EQ(browser_.Embedded().Count(), 1);
  EXPECT_TRUE(ViewOf("q" + std::to_string(web::TEmbeddedControls::kMaxPerDocument + 4)));
}

// A registered class that is no control stays a plain element, as an unknown one does.
TEST_F(EmbeddedControlsTest, OnlyControlsAreMadeForAPage) {
  rtl::TRegistryStore(com::RegistrationFile())
      .DeleteKey("HKCR\\CLSID\\" + com::GuidToString(webtest::CLSID_EmbeddedTest) + "\\Control");
  site_.On("/p.htm", Page("<object id=A classid='" + kControl + "' style='display:block;width:90px;height:90px'></object>"));
  ASSERT_TRUE(Load(site_.Url("/p.htm")));
  EXPECT_EQ(Eval("'msg' in A"), "false");
  EXPECT_EQ(browser_.Embedded().Count(), 0);
  EXPECT_TRUE(Views().empty());
}

// A page holds a few components, not as many as it names: each is a whole pane.
TEST_F(EmbeddedControlsTest, APageMakesAtMostAFewComponents) {
  std::string objects;
  for (int n = 0; n < 3 * web::TEmbeddedControls::kMaxPerDocument; ++n)
    objects += "<object classid='" + kControl + "' style='display:block;width:20px;height:5px'></object>";
  site_.On("/p.htm", Page(objects + "<script>var made = [...document.querySelectorAll('object')]"
                                    ".filter(o => 'msg' in o).length;</script>"));
  ASSERT_TRUE(Load(site_.Url("/p.htm")));
  EXPECT_EQ(browser_.Embedded().Count(), web::TEmbeddedControls::kMaxPerDocument);
  EXPECT_EQ(Eval("String(made)"), std::to_string(web::TEmbeddedControls::kMaxPerDocument));
  EXPECT_EQ(Views().size(), static_cast<size_t>(web::TEmbeddedControls::kMaxPerDocument));
}

// What the browser's owner does not name stays a plain element: a page of another
// site, or a control the owner keeps from pages.
TEST_F(EmbeddedControlsTest, OnlyTheClassesAndSitesTheOwnerNamesGetComponents) {
  standin::TStandInServer other;
  const std::string page = "<object id=A classid='" + kControl + "' style='display:block;width:90px;height:90px'></object>";
  other.On("/p.htm", Page(page));
  ASSERT_TRUE(Load(other.Url("/p.htm")));
  EXPECT_EQ(Eval("'msg' in A"), "false");
  EXPECT_EQ(browser_.Embedded().Count(), 0);

  // Frames in a page of the named site that ask for the owner's control themselves: a
  // sandboxed one of that site has no origin of its own, and one of another site nested
  // in a frame of the named one is no page of it. Neither gets a component.
  const std::string framed = "<script>var made = prompt('\\u0001vizu-embedded\\u0001', JSON.stringify(['f', 'bind', 0, '" +
                             com::GuidToString(webtest::CLSID_EmbeddedTest) +
                             "']));top.postMessage(made ? 'made' : 'plain', '*');</script>";
  site_.On("/framed.htm", Page(framed));
  other.On("/framed.htm", Page(framed));
  site_.On("/outer.htm", Page("<iframe src='" + other.Url("/framed.htm") + "'></iframe>"));
  site_.On("/frames.htm", Page("<script>var heard = [];addEventListener('message', e => heard.push(e.data));</script>"
                               "<iframe sandbox='allow-scripts allow-modals' src='" + site_.Url("/framed.htm") +
                               "'></iframe><iframe src='" + site_.Url("/outer.htm") + "'></iframe>"));
  ASSERT_TRUE(Load(site_.Url("/frames.htm")));
  ASSERT_TRUE(standin::LoopUntil([&] { return Eval("String(heard.length)") == "2"; }));
  EXPECT_EQ(Eval("heard.join()"), "plain,plain");
  EXPECT_EQ(browser_.Embedded().Count(), 0);
  EXPECT_TRUE(Views().empty());

  browser_.MayEmbed = [](const std::string&, const std::string&) { return false; };
  site_.On("/p.htm", Page(page));
  ASSERT_TRUE(Load(site_.Url("/p.htm")));
  EXPECT_EQ(Eval("'msg' in A"), "false");
  EXPECT_EQ(browser_.Embedded().Count(), 0);
  EXPECT_TRUE(Views().empty());
}

// A frame of another site in the page cannot speak for the page's components: its
// call as a new document leaves them in place.
TEST_F(EmbeddedControlsTest, AFrameOfAnotherSiteLeavesThePagesComponents) {
  standin::TStandInServer other;
  other.On("/f.htm", Page("<script>prompt('\\u0001vizu-embedded\\u0001', JSON.stringify(['other', 'hello']));"
                          "parent.postMessage('asked', '*');</script>"));
  site_.On("/p.htm", Page("<object id=A classid='" + kControl + "' style='display:block;width:90px;height:90px'></object>"
                          "<script>var asked = false; addEventListener('message', () => asked = true);</script>"
                          "<iframe src='" + other.Url("/f.htm") + "'></iframe>"));
  ASSERT_TRUE(Load(site_.Url("/p.htm")));
  ASSERT_TRUE(standin::LoopUntil([&] { return Eval("String(asked)") == "true"; }));
  EXPECT_EQ(browser_.Embedded().Count(), 1);
  EXPECT_EQ(Eval("String(A.Version)"), "7002");
}

// Every layout change moves the views, though nothing in the document changed: a
// style sheet's new rule, an animation, a box hidden by its style, a box scrolled
// in a scrolling parent, which shows only the part of the view the parent shows.
TEST_F(EmbeddedControlsTest, AViewFollowsItsElementThroughEveryLayoutChangeAndIsClippedByItsScrollingParent) {
  auto object = [](const char* id, const char* style) {
    return "<object id=" + std::string(id) + " classid='" + kControl + "' style='display:block;" + style + "'></object>";
  };
  site_.On("/p.htm", Page("<style>@keyframes slide { to { margin-left: 150px } }</style>"
                          "<body style='margin:0'>" + object("A", "width:100px;height:40px") +
                          object("B", "width:100px;height:40px") + object("C", "width:100px;height:40px") +
                          "<div id=S style='overflow:auto;height:100px;width:300px'><div style='height:60px'></div>" +
                          object("D", "width:100px;height:100px") + "<div style='height:300px'></div></div>"
                          "<script>A.msg = 'a'; B.msg = 'b'; C.msg = 'c'; D.msg = 'd'; var frames = 0;"
                          "(function count() { frames++; requestAnimationFrame(count); })();"
                          "var slid = false; B.addEventListener('animationend', () => slid = true);</script>"));
  ASSERT_TRUE(Load(site_.Url("/p.htm")));
  QWidget* a = ViewOf("a", true);
  QWidget* b = ViewOf("b", true);
  QWidget* c = ViewOf("c", true);
  QWidget* d = ViewOf("d", true);
  ASSERT_TRUE(a && b && c && d);
  // Some frames later: the page has laid itself out and told the host.
  auto settled = [&] {
    const int now = std::stoi(Eval("String(frames)"));
    return standin::LoopUntil([&] { return std::stoi(Eval("String(frames)")) >= now + 3; });
  };
  ASSERT_TRUE(settled());
  EXPECT_EQ(a->geometry(), Box("A"));
  // D shows its top 40 px: the scroller is 100 px high and D begins 60 px down.
  EXPECT_EQ(d->mask().boundingRect(), QRect(0, 0, 100, 40));

  Eval("document.styleSheets[0].insertRule('#A { margin-top: 70px }', 1);"
       "document.styleSheets[0].insertRule('#C { visibility: hidden }', 2);"
       "B.style.animation = 'slide 0.2s forwards'; S.scrollTop = 50");
  ASSERT_TRUE(standin::LoopUntil([&] { return Eval("String(slid)") == "true"; }));
  ASSERT_TRUE(settled());
  EXPECT_EQ(a->geometry(), Box("A"));
  EXPECT_EQ(a->y(), 70);
  EXPECT_EQ(b->geometry(), Box("B"));
  EXPECT_EQ(b->x(), 150);
  EXPECT_TRUE(c->geometry().isEmpty()) << c->geometry().width();
  EXPECT_EQ(d->geometry(), Box("D"));
  EXPECT_EQ(d->mask().boundingRect(), QRect(0, 0, 100, 90));
  Eval("S.scrollTop = 120");
  ASSERT_TRUE(settled());
  // Its top 60 px above the scroller's top edge: the part below shows.
  EXPECT_EQ(d->mask().boundingRect(), QRect(0, 60, 100, 40));
}

// The browser resized, the element's box changes and the view with it.
TEST_F(EmbeddedControlsTest, AViewFollowsItsElementWhenTheBrowserIsResized) {
  site_.On("/p.htm", Page("<body style='margin:0'><object id=A classid='" + kControl +
                          "' style='display:block;width:50%;height:60px'></object>"));
  ASSERT_TRUE(Load(site_.Url("/p.htm")));
  ASSERT_EQ(Views().size(), 1u);
  QWidget* a = Views()[0];
  EXPECT_TRUE(standin::LoopUntil([&] { return a->width() == 300; })) << a->width();
  browser_.resize(800, 400);
  EXPECT_TRUE(standin::LoopUntil([&] { return a->width() == 400; })) << a->width();
  EXPECT_EQ(a->geometry(), Box("A"));
}

}  // namespace
