// The pane as a page's host meets it: panehost and the pane's library copied into
// a folder of their own, registered there, with their own configuration and
// temporary folders; a script of page commands on standard input, the events and
// the commands the pane took read from what the host printed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BookFixtures.h"
#include "PaneFixtures.h"
#include "authoring/BookWriter.h"
#include "bookpane/KelMivoBookLib.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "testing/HangBound.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"

namespace {

// A book whose first lesson's id spells its file name, as the product's books do.
vizu::TBookContent NamedBook() {
  vizu::TBookContent book = vizu::fixtures::SampleBook();
  book.Lessons[0].Entry.LessonId = 0x454E0001;
  return book;
}

struct TRun {
  int exitCode = -1;
  std::vector<std::string> out;  // standard output, line by line
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PaneHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {PANEHOST, KELMIVOBOOK_LIBRARY})
      std::filesystem::copy_file(file, Dir() + "/" + std::filesystem::path(file).filename().string());
    std::filesystem::create_directories(Dir() + "/config");
    std::filesystem::create_directories(Dir() + "/tmp");
    ASSERT_EQ(Shell(std::string(REGSVR) + " " + Dir() + "/libKelMivoBook.so > /dev/null"), 0);
  }

  const std::string& Dir() const { return dir_.Path(); }

  int Shell(const std::string& command) {
    const std::string env = "cd " + Dir() + " && XDG_CONFIG_HOME=" + Dir() + "/config TMPDIR=" + Dir() +
                            "/tmp VIZU_AUDIO=virtual " + (endpoints_.empty() ? "" : "VIZU_ENDPOINTS=" + endpoints_ + " ");
    return std::system((env + command).c_str());
  }

  // panehost with args, the script on its standard input.
  TRun Host(const std::string& args, const std::string& script) {
    std::ofstream(Dir() + "/script", std::ios::binary) << script;
    TRun run;
    const int status = Shell("./panehost --script " + args + " < script > out 2> err");
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream out(ReadFile(Dir() + "/out"));
    for (std::string line; std::getline(out, line);) run.out.push_back(line);
    run.err = ReadFile(Dir() + "/err");
    return run;
  }

  standin::TTempFolder dir_;
  std::string endpoints_;
};

// The lines of the host's output that begin with prefix.
std::vector<std::string> Lines(const TRun& run, const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& l : run.out)
    if (l.rfind(prefix, 0) == 0) lines.push_back(l);
  return lines;
}

TEST_F(PaneHostTest, APageMakesThePaneByProgIdOrClassIdAndItsCommandsRunOnItsTimer) {
  struct Case {
    std::string args, commands, ran, notRan;
  };
  const Case cases[] = {
      // Only the last command written before a tick runs.
      {"", "msg kmb://one\nmsg kmb://two\n", "command kmb://two\n", "kmb://one"},
      // The page's text reaches the pane in the code page, a character it lacks as "?".
      {"--class '" + com::GuidToString(kelmivobook::CLSID_Book) + "'", "msg kmb://\xE4\xB8\xAD\xE6\x96\x87\xF0\x9F\x98\x80x\n",
       rtl::Gbk("command kmb://中文?x\n"), "\xF0\x9F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "by ProgID" : "by class id");
    const TRun run = Host(c.args, "get Version\nput Version 1\nget Version\n" + c.commands +
                                      "get msg\nuntil Panel1 hidden\nclick Book\nclose\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
    EXPECT_EQ(Lines(run, "event"),
              (std::vector<std::string>{"event OnCreate", "event OnActivate", "event OnClick", "event OnDestroy"}));
    EXPECT_EQ(Lines(run, "Version"), (std::vector<std::string>{"Version=71005", "Version=71005"}));
    EXPECT_EQ(Lines(run, "msg"), std::vector<std::string>{"msg="});
    EXPECT_NE(run.err.find(c.ran), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(c.notRan), std::string::npos) << run.err;
  }
}


// The item pane, by its ProgID: the e-book pane's surface and events, the item's
// own members by name, what the page writes kept for its pump.
TEST_F(PaneHostTest, TheItemPaneIsMadeByItsProgIdWithItsOwnMembers) {
  std::filesystem::copy_file(KELMIVOITEM_LIBRARY, Dir() + "/libKelMivoItem.so");
  ASSERT_EQ(Shell(std::string(REGSVR) + " " + Dir() + "/libKelMivoItem.so > /dev/null"), 0);
  const TRun run = Host("--item", "get Version\nmsg http://items.example/a.mp3\nget msg\nput ShowAnswer 2\n"
                                  "get ShowAnswer\nput Answer B_1\nget SubText\nclick Item\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  EXPECT_EQ(Lines(run, "event"),
            (std::vector<std::string>{"event OnCreate", "event OnActivate", "event OnClick", "event OnDestroy"}));
  EXPECT_EQ(Lines(run, "Version"), std::vector<std::string>{"Version=71005"});
  EXPECT_EQ(Lines(run, "msg"), std::vector<std::string>{"msg="});
  EXPECT_EQ(Lines(run, "ShowAnswer"), std::vector<std::string>{"ShowAnswer=0"});
  EXPECT_EQ(Lines(run, "SubText"), std::vector<std::string>{"SubText="});
}

// The pane in a page: the page's script reads and writes it as the element's
// properties, its command runs on its timer, and its events reach the page.
TEST_F(PaneHostTest, APageHoldsThePaneInItsObject) {
  const TRun run = Host("--page " PANE_PAGES "/book.html",
                        "js Book1.Version\njs Book1.msg = 'kmb://page'; Book1.msg\nuntil Panel1 hidden\n"
                        "click Book\njs heard.filter(h => h == 'OnClick').join()\njs document.getElementById('version').textContent\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  EXPECT_EQ(Lines(run, "js"),
            (std::vector<std::string>{"js=71005", "js=", "js=OnClick", "js=(71005)"}));
  EXPECT_NE(run.err.find("command kmb://page\n"), std::string::npos) << run.err;
}

// The item page before its pane is registered: its objects stay plain elements, and
// its submit still reads (empty answers).
TEST_F(PaneHostTest, TheItemPageStandsWithoutItsPane) {
  const TRun run = Host("--page " PANE_PAGES "/item.html",
                        "js String('msg' in Item1) + ('msg' in Item2)\n"
                        "js document.getElementById('submit').click(); "
                        "document.getElementById('result').textContent.replace(/\\n/g, '|')\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "js"), (std::vector<std::string>{"js=falsefalse", "js=第1题: |第2题: "}));
}

// The pane's folders: the host's own when it holds the default title, else one of its
// own in the system's temporary folder; the pane's rules there, the host untouched.
TEST_F(PaneHostTest, APaneWorksInItsOwnFolderAndLeavesTheHostsAlone) {
  const TRun temp = Host("", "close\n");
  EXPECT_EQ(temp.exitCode, 0) << temp.err;
  EXPECT_TRUE(std::filesystem::is_directory(Dir() + "/tmp/Temp_Mivo/User"));
  EXPECT_FALSE(std::filesystem::exists(Dir() + "/User")) << "the host's folder became the work folder";

  std::filesystem::create_directories(Dir() + "/lib");
  std::ofstream(Dir() + "/lib/DefaultTitle.mivo") << "t";
  const TRun own = Host("", "close\n");
  EXPECT_EQ(own.exitCode, 0) << own.err;
  EXPECT_TRUE(std::filesystem::exists(Dir() + "/temp/temp.mivo")) << "the host folder was not probed";
  EXPECT_TRUE(std::filesystem::is_directory(Dir() + "/User"));
}

// A later start of the host hands its parameter to the running host's pane and ends;
// the pane takes the book file in.
TEST_F(PaneHostTest, ALaterStartHandsItsBookFileToTheRunningHostsPane) {
  const std::string book = Dir() + "/book.mivo";
  ASSERT_TRUE(vizu::WriteBookFile(book, NamedBook()));
  std::ofstream(Dir() + "/script") << "handover\nclose\n";
  ASSERT_EQ(Shell("./panehost --script < script > out 2> err &"), 0);
  ASSERT_TRUE(standin::Eventually([&] { return ReadFile(Dir() + "/out").find("listening") != std::string::npos; }))
      << ReadFile(Dir() + "/err");
  EXPECT_EQ(Shell("./panehost -- " + book + " > out2 2> err2"), 0) << ReadFile(Dir() + "/err2");
  EXPECT_EQ(ReadFile(Dir() + "/out2"), "") << "the later start opened a window of its own";
  ASSERT_TRUE(standin::Eventually([&] { return ReadFile(Dir() + "/out").find("event OnDestroy") != std::string::npos; }))
      << ReadFile(Dir() + "/out");
  const std::string out = ReadFile(Dir() + "/out");
  EXPECT_NE(out.find("handover 2 " + book + "\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  // In the pane's library now: copied into its download folder under its id's name.
  EXPECT_EQ(ReadFile(Dir() + "/tmp/Temp_Mivo/Download/EN0001a.mivo"), ReadFile(book));
}

// The road a page takes with the pane against the stand-in services, the host's
// program folder being the pane's work folder: the log-in panel comes up on its
// command, a typed log-in, a list of the services fetched and shown, and the lesson
// the list link asks for downloaded from the list's mirror, converted, registered and
// shown present.
TEST_F(PaneHostTest, APageLogsInFetchesAListAndItsLessonIsDownloadedConvertedAndShownPresent) {
  std::filesystem::create_directories(Dir() + "/lib");
  std::ofstream(Dir() + "/lib/DefaultTitle.mivo") << "title";
  standin::TStandInServer server;
  auto reply = [](std::string body) {
    standin::TReply r;
    r.Body = std::move(body);
    return r;
  };
  server.On("/Mivo_ForProduct/mivo_Check_LogIn_Control.asp", reply("OK\r\nID=42\r\nCODE=c0de\r\nNAME=tom"));
  server.On("/lists/List57.asp", reply(bookpane_test::ListBytes(57, {{100, "L100.mivo", 20}, {101, "L101.mivo", 30}},
                                                                "[stand-in]" + server.Url("/media/"))));
  server.On("/media/L101.mivo", reply(bookpane_test::PackageOf(101, 102)));
  std::ofstream(Dir() + "/endpoints") << "UserServiceRootUrl=" << server.Url("") << "\n";
  endpoints_ = Dir() + "/endpoints";

  const TRun run = Host("", "msg http://user.example/login/\nuntil Panel_LogIn shown\n"
                            "text Edit_LogIn_UserName tom\ntext Edit_LogIn_Password a&b\nclick Vek_logIn\n"
                            "until Panel_LogIn hidden\n"
                            "msg " + server.Url("/lists/List57.asp?CONTENTID=101") + "\n"
                            "until DrawGrid_BookList has Lesson 101\n"
                            "until DrawGrid_BookList has 已下载\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  EXPECT_EQ(Lines(run, "box"), std::vector<std::string>{"box 登录成功。"});
  const std::vector<standin::TRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_NE(requests[0].Query.find("MemberName=tom&MemberPass=a%26b&"), std::string::npos) << requests[0].Query;
  EXPECT_EQ(requests[1].Path, "/lists/List57.asp");
  EXPECT_EQ(requests[2].Path, "/media/L101.mivo");
  EXPECT_TRUE(std::filesystem::exists(rtl::OsPath(Dir() + "/Download/L101.mivo")));
  // The activation opened the voice engine on the virtual card: a new recording file
  // in the work folder, header only, and its index of a count alone; closing left
  // them so.
  EXPECT_EQ(std::filesystem::file_size(Dir() + "/User/user.mivo"), 44u);
  EXPECT_EQ(std::filesystem::file_size(Dir() + "/User/user.mivos"), 4u);
  server.Stop();
}


// A learner's lesson through the host as a page drives it: the pane's work folder is
// the host's, the default book lies in its downloads and the shipped list names it;
// each further step of the walk adds its commands and its checks to the same run.
class PaneHostLessonTest : public PaneHostTest {
 protected:
  void SetUp() override {
    PaneHostTest::SetUp();
    const std::filesystem::path bin = std::filesystem::path(PANEHOST).parent_path();
    std::filesystem::create_directories(Dir() + "/Download");
    std::filesystem::copy(bin / "lib", Dir() + "/lib", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(bin / "lib/Default.mivo", Dir() + "/Download/Default.mivo");
  }
};

// Opening a lesson by a page's command brings its study sheet in front of the book
// list: panel 1 over the whole width of the sheet, the lesson's text laid out in it,
// the operation page out of sight.
TEST_F(PaneHostLessonTest, ALessonOpenedByACommandIsStudiedOnItsSheet) {
  const TRun run = Host("", "msg mivo://<workdir>/lib/BookList.mivo?CONTENTID=100\n"
                            "until Panel_1 shown\nuntil Panel_Main_Op hidden\n"
                            "rect Panel_Operation\nrect Panel_1\nrect PbEnglish_1\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  EXPECT_NE(run.err.find("lesson 100:"), std::string::npos) << run.err;
  auto rect = [&](const std::string& name) {
    std::vector<int> r(4, 0);
    const std::vector<std::string> lines = Lines(run, name + "=");
    if (lines.size() == 1) std::istringstream(lines[0].substr(name.size() + 1)) >> r[0] >> r[1] >> r[2] >> r[3];
    return r;
  };
  const std::vector<int> sheet = rect("Panel_Operation"), panel = rect("Panel_1"), text = rect("PbEnglish_1");
  EXPECT_EQ(panel[2], sheet[2] - 20) << "panel 1 does not take the sheet's width";
  // The English column is laid out at the page's width, far wider than a bare box.
  EXPECT_GT(text[2], 250);
  EXPECT_GT(text[3], 200);
}

}  // namespace

namespace {

// The upload table in the running pane: a learner logged in, a lesson opened by the
// page's command, its role play left for the table by the drill's own
// upload button; the table lies over the pane with its four columns and closes again.
TEST_F(PaneHostLessonTest, DISABLED_TheDrillsUploadButtonBringsTheUploadTableUpOverTheLesson) {
  standin::TStandInServer server;
  standin::TReply login;
  login.Body = "OK\r\nID=42\r\nCODE=c0de\r\nNAME=tom";
  server.On("/Mivo_ForProduct/mivo_Check_LogIn_Control.asp", login);
  std::ofstream(Dir() + "/endpoints") << "UserServiceRootUrl=" << server.Url("") << "\n";
  endpoints_ = Dir() + "/endpoints";
  const TRun run = Host("", "msg http://user.example/login/\nuntil Panel_LogIn shown\n"
                            "text Edit_LogIn_UserName tom\ntext Edit_LogIn_Password pw\nclick Vek_logIn\n"
                            "until Panel_LogIn hidden\n"
                            "msg mivo://<workdir>/lib/BookList.mivo?CONTENTID=100\nuntil Panel_1 shown\n"
                            "click VekButton_6_T\nuntil Panel_6 shown\n"
                            "click Vek_Update_6\nuntil Panel_Upload shown\nrect DrawGrid_Upload\n"
                            "click VekButton_Uploadexit\nuntil Panel_Upload hidden\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  const std::vector<std::string> grid = Lines(run, "DrawGrid_Upload=");
  ASSERT_EQ(grid.size(), 1u);
  int r[4] = {};
  std::istringstream(grid[0].substr(std::string("DrawGrid_Upload=").size())) >> r[0] >> r[1] >> r[2] >> r[3];
  EXPECT_EQ(r[2], 80 + 102 + 51 + 48 + 1);
  EXPECT_EQ(r[3], 4 * 26 + 1);
  server.Stop();
}

}  // namespace
