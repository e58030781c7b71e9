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

#include "bookpane/KelMivoBookLib.h"
#include "rtl/Gbk.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"

namespace {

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
                            "/tmp VIZU_AUDIO=virtual ";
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

// A page's list of the services reaches the pane's sheet, its log-in command the
// log-in panel: the host's program folder holds the default title, so it is the
// pane's work folder.
TEST_F(PaneHostTest, AListOfTheServicesIsFetchedAndShownAndTheLogInPanelComesUp) {
  std::filesystem::create_directories(Dir() + "/lib");
  std::ofstream(Dir() + "/lib/DefaultTitle.mivo") << "title";
  standin::TStandInServer server;
  standin::TReply list;
  list.Body = "not a binary list";
  server.On("/lists/List57.asp", list);
  const TRun run = Host("", "msg " + server.Url("/lists/List57.asp?PanelID=7") +
                                "\nuntil Panel_BookList shown\nmsg http://user.example/login/\n"
                                "until Panel_LogIn shown\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(ReadFile(Dir() + "/Temp/List57.mivo"), "not a binary list");
  server.Stop();
}

}  // namespace
