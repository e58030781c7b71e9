// The pane as a page's host meets it: panehost and the pane's library copied into
// a folder of their own, registered there, with their own configuration and
// temporary folders; a script of page commands on standard input, the events and
// the commands the pane took read from what the host printed.
#include <array>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "BookFixtures.h"
#include "HostilePages.h"
#include "PaneFixtures.h"
#include "PaneUserService.h"
#include "audio/Mp3Decoder.h"
#include "authoring/BookWriter.h"
#include "book/BokInfos.h"
#include "foundation/AppGlobals.h"
#include "book/HomeworkSheet.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/OperationRecord.h"
#include "book/StudyRecord.h"
#include "bookpane/KelMivoBookLib.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "study/StudyState.h"
#include "testing/ManualServices.h"
#include "testing/GateWatch.h"
#include "testing/HangBound.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "testing/BuildPaths.h"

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
    for (const std::string& file : {standin::BuildPath("PANEHOST"), standin::BuildPath("KELMIVOBOOK_LIBRARY")})
      std::filesystem::copy_file(file, Dir() + "/" + std::filesystem::path(file).filename().string());
    std::filesystem::create_directories(Dir() + "/config");
    std::filesystem::create_directories(Dir() + "/tmp");
    ASSERT_EQ(Shell(standin::BuildPath("REGSVR") + " " + Dir() + "/libKelMivoBook.so > /dev/null"), 0);
    // The user service the pane logs in on when the learner asks; it does not know
    // this machine.
    bookpane_test::ServeUserService(server_, bookpane_test::Account(42, "c0de", "tom"), false);
    Endpoints("");
  }
  void TearDown() override { server_.Stop(); }

  const std::string& Dir() const { return dir_.Path(); }

  // The services the host's pane meets: the user service and these lines' others.
  void Endpoints(const std::string& others) {
    std::ofstream(Dir() + "/endpoints") << "UserServiceRootUrl=" << server_.Url("") << "\n" << others;
    endpoints_ = Dir() + "/endpoints";
  }

  std::vector<standin::TRequest> RequestsTo(const std::string& path) {
    std::vector<standin::TRequest> found;
    for (const standin::TRequest& r : server_.Requests())
      if (r.Path == path) found.push_back(r);
    return found;
  }

  int Shell(const std::string& command) {
    const std::string env = "cd " + Dir() + " && XDG_CONFIG_HOME=" + Dir() + "/config XDG_DATA_HOME=" + Dir() + "/data TMPDIR=" + Dir() +
                            "/tmp VIZU_AUDIO=virtual " + (endpoints_.empty() ? "" : "VIZU_ENDPOINTS=" + endpoints_ + " ") +
                            (microphone_.empty() ? "" : "VIZU_AUDIO_INPUT=" + microphone_ + " ") +
                            (audioSpeed_ > 1 ? "VIZU_AUDIO_SPEED=" + std::to_string(audioSpeed_) + " " : "");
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
  standin::TStandInServer server_;
  std::string endpoints_;
  std::string microphone_;  // the virtual card's microphone (VIZU_AUDIO_INPUT)
  int audioSpeed_ = 1;       // how much faster than real time the card runs (VIZU_AUDIO_SPEED)
};

// The lines of the host's output that begin with prefix.
std::vector<std::string> Lines(const TRun& run, const std::string& prefix) {
  std::vector<std::string> lines;
  for (const std::string& l : run.out)
    if (l.rfind(prefix, 0) == 0) lines.push_back(l);
  return lines;
}

// The place and size a "rect name" command printed: x, y, width, height; zeros (and a
// failure) when it printed none or more than one.
std::array<int, 4> RectOf(const TRun& run, const std::string& name) {
  std::array<int, 4> r{};
  const std::vector<std::string> lines = Lines(run, name + "=");
  if (lines.size() != 1) {
    ADD_FAILURE() << name << " was measured " << lines.size() << " times";
    return r;
  }
  std::istringstream(lines[0].substr(name.size() + 1)) >> r[0] >> r[1] >> r[2] >> r[3];
  return r;
}

// The pane in a page that the host's browser shows.
class PaneHostPageTest : public PaneHostTest {};

// The pane's work folder and the learner's files it keeps there.
class PaneHostFolderTest : public PaneHostTest {};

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
  std::filesystem::copy_file(standin::BuildPath("KELMIVOITEM_LIBRARY"), Dir() + "/libKelMivoItem.so");
  ASSERT_EQ(Shell(standin::BuildPath("REGSVR") + " " + Dir() + "/libKelMivoItem.so > /dev/null"), 0);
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
// properties, its command runs on its timer, and its events reach the page. The
// script waits for what only its own command brings about, the dictionary window:
// the page's start command hides Panel1 too, and may be the one taken first.
TEST_F(PaneHostPageTest, APageHoldsThePaneInItsObject) {
  const std::string command = "kmb://page?PanelID=5&url=about:blank";
  const TRun run = Host("--page " + standin::BuildPath("PANE_PAGES") + "/book.html",
                        "js Book1.Version\njs Book1.msg = '" + command + "'; Book1.msg\nuntil Panel_Dict shown\n"
                        "click Book\njs heard.filter(h => h == 'OnClick').join()\njs document.getElementById('version').textContent\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  EXPECT_EQ(Lines(run, "js"),
            (std::vector<std::string>{"js=71005", "js=", "js=OnClick", "js=(71005)"}));
  EXPECT_NE(run.err.find("command " + command + "\n"), std::string::npos) << run.err;
}

// A page's Visible and Enabled act on its pane as the page sets them: hidden, the page
// shows where the pane was (in the window's picture); disabled, the pane takes no click. Numbers read as
// the page's script reads them: any but 0 and NaN is true, an infinity too.
TEST_F(PaneHostPageTest, APagesVisibleAndEnabledActOnItsPane) {
  std::ofstream(Dir() + "/shown.html")
      << "<body style='margin:0;background:rgb(0,160,0)'><object id=P classid='clsid:F3144D1E-EB83-42EC-9165-66027AE622BF'"
         " style='display:block;margin:20px;width:300px;height:200px'></object>"
         "<script>var heard = []; P.addEventListener('OnClick', () => heard.push('click'));</script>";
  const TRun run = Host("--page " + Dir() + "/shown.html",
                        "until Book shown\nrect PaneArea\nrect Book\nshot shown.png\n"
                        "js P.Visible = 1e300; String(P.Visible)\njs P.Visible = Infinity; String(P.Visible)\n"
                        "js P.Visible = -0.5; String(P.Visible)\njs P.Visible = NaN; String(P.Visible)\n"
                        "shot hidden.png\njs P.Visible = -Infinity; String(P.Visible)\n"
                        "js P.Enabled = 0; String(P.Enabled)\n"
                        "click Book\njs heard.join()\njs P.Enabled = 2 ** 64; String(P.Enabled)\n"
                        "click Book\njs heard.join()\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  EXPECT_EQ(Lines(run, "js"), (std::vector<std::string>{"js=true", "js=true", "js=true", "js=false", "js=true",
                                                         "js=false", "js=", "js=true", "js=click"}));
  const auto [ax, ay, aw, ah] = RectOf(run, "PaneArea");
  const auto [bx, by, bw, bh] = RectOf(run, "Book");
  ASSERT_EQ(std::make_tuple(bw, bh), std::make_tuple(300, 200));
  const QImage shown(QString::fromStdString(Dir() + "/shown.png")), hidden(QString::fromStdString(Dir() + "/hidden.png"));
  ASSERT_FALSE(shown.isNull());
  ASSERT_FALSE(hidden.isNull());
  // The pane's middle, and a point of the page beside the pane.
  const QPoint middle(ax + bx + bw / 2, ay + by + bh / 2), beside(ax + bx + bw + 10, ay + by + bh / 2);
  EXPECT_NE(shown.pixel(middle), shown.pixel(beside)) << "the pane was not drawn";
  EXPECT_EQ(hidden.pixel(middle), hidden.pixel(beside)) << "the hidden pane was drawn";
}

// The page the host was given holds the MP3 encoder beside its pane: the encoder
// shows its icon at the top-left of its box, and the page's script encodes a second
// of sound through its members into a file that decodes to that second; a failing
// member is the script's exception, in the encoder's words.
TEST_F(PaneHostPageTest, APageHoldsTheEncoderVisiblyAndEncodesThroughIt) {
  for (const std::string& file : {standin::BuildPath("QORMP3_LIBRARY"), standin::BuildPath("LAME_ENC_LIBRARY")})
    std::filesystem::copy_file(file, Dir() + "/" + std::filesystem::path(file).filename().string());
  ASSERT_EQ(Shell(standin::BuildPath("REGSVR") + " " + Dir() + "/libqormp3.so > /dev/null"), 0);
  std::ofstream(Dir() + "/encoder.html")
      << "<body style='margin:0;background:rgb(0,160,0)'><object id=E classid='clsid:E60F17EE-1FE2-4C07-9307-"
         "7D04EAA68C76' style='display:block;margin:10px;width:90px;height:90px'></object><object id=P "
         "classid='clsid:F3144D1E-EB83-42EC-9165-66027AE622BF' style='display:block;width:600px;height:400px'></object>"
         "<script>var pcm = new Int16Array(16000);"
         "for (let i = 0; i < pcm.length; ++i) pcm[i] = Math.round(8000 * Math.sin(2 * Math.PI * 440 * i / 16000));"
         "</script>";
  const TRun run = Host("--page " + Dir() + "/encoder.html",
                        "until MP3Encoder shown\nrect PaneArea\nrect MP3Encoder\nshot shown.png\n"
                        "js String('msg' in P) + ('Open' in E)\n"
                        "js E.OverwritePrompt = 0; E.Open('" + Dir() + "/take'); E.SetInputFormat(1, 16000, 16); "
                        "E.SetOutputFormatCBR(32000); E.Write(pcm.buffer, pcm.byteLength / 2); "
                        "E.Write(pcm.subarray(pcm.length / 2), pcm.byteLength / 2); E.Close(); E.Filename\n"
                        "js try { E.SetInputFormat(3, 16000, 16); 'taken' } catch (e) { e.message }\n"
                        "js try { E.Write(pcm, pcm.byteLength + 2); 'taken' } catch (e) { 'refused' }\n"
                        "close\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  EXPECT_EQ(Lines(run, "js"), (std::vector<std::string>{"js=truetrue", "js=" + Dir() + "/take.mp3",
                                                         "js=Input must have 1 or 2 channels.", "js=refused"}));
  audio::TWaveFormatEx format;
  std::string decoded;
  ASSERT_TRUE(audio::DecodeMp3File(Dir() + "/take.mp3", format, decoded));
  EXPECT_EQ(format.nSamplesPerSec, 16000u);
  EXPECT_NEAR(static_cast<double>(decoded.size()) / 2, 16000, 1600);
  int peak = 0;
  for (size_t i = 0; i + 1 < decoded.size(); i += 2)
    peak = std::max(peak, std::abs(int{static_cast<int16_t>(static_cast<uint8_t>(decoded[i]) | decoded[i + 1] << 8)}));
  EXPECT_NEAR(peak, 8000, 1500);

  // The icon's tile at the top-left of the box, the box's face beyond it.
  const auto [ax, ay, aw, ah] = RectOf(run, "PaneArea");
  const auto [ex, ey, ew, eh] = RectOf(run, "MP3Encoder");
  EXPECT_EQ(std::make_tuple(ex, ey, ew, eh), std::make_tuple(10, 10, 90, 90));
  const QImage shot(QString::fromStdString(Dir() + "/shown.png"));
  ASSERT_FALSE(shot.isNull());
  const QColor tile = shot.pixelColor(ax + ex + 3, ay + ey + 16), face = shot.pixelColor(ax + ex + 60, ay + ey + 60);
  EXPECT_GT(tile.blue(), tile.red() + 60) << "no icon at the box's corner";
  EXPECT_GT(tile.blue(), tile.green() + 30) << "no icon at the box's corner";
  EXPECT_NE(face.rgb(), tile.rgb());
  EXPECT_NE(face.rgb(), shot.pixelColor(ax + ex + ew + 20, ay + ey + 16).rgb()) << "the box was not drawn";
}

// A hostile page: more panes than a page may hold, a dictionary window as big as the
// numbers go. The host stays up, nothing is
// reported by the sanitizers, and its loop never stands still for long.
TEST_F(PaneHostPageTest, AHostilePageNeitherCrashesNorFreezesTheHost) {
  std::string page = "<body style='margin:0'>";
  for (int n = 1; n <= 20; ++n)
    page += "<object id=P" + std::to_string(n) +
            " classid='clsid:F3144D1E-EB83-42EC-9165-66027AE622BF' style='display:inline-block;width:40px;height:30px'>"
            "</object>";
  page += "<script>P1.msg = 'http://a.example/d.asp?PanelID=5&w=25000&h=2147483647&url=about:blank';</script>";
  std::ofstream(Dir() + "/hostile.html") << page;
  const TRun run = Host("--page " + Dir() + "/hostile.html",
                        "js [...document.querySelectorAll('object')].filter(o => 'msg' in o).length\n"
                        "until Panel_Dict#1 shown\nrect Panel_Dict#1\nrect PaneHost\nstall\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
  EXPECT_EQ(Lines(run, "js"), std::vector<std::string>{"js=16"});
  const std::vector<std::string> dict = Lines(run, "Panel_Dict#1="), host = Lines(run, "PaneHost=");
  ASSERT_EQ(dict.size(), 1u);
  ASSERT_EQ(host.size(), 1u);
  int x = 0, y = 0, w = 0, h = 0, hostW = 0, hostH = 0;
  std::sscanf(dict[0].c_str(), "Panel_Dict#1=%d %d %d %d", &x, &y, &w, &h);
  std::sscanf(host[0].c_str(), "PaneHost=%*d %*d %d %d", &hostW, &hostH);
  EXPECT_LE(w, hostW);
  EXPECT_LE(h, hostH);
  // A frozen loop stands still for as long as it waits; a busy one for moments.
  const std::vector<std::string> stall = Lines(run, "stall=");
  ASSERT_EQ(stall.size(), 1u);
  EXPECT_LT(std::stoll(stall[0].substr(6)), 5000) << "the host's loop stood still";
}

// Every hostile page of its kind, each in a host of its own: the host's loop runs on
// through the page's request and what it brings (measured on the loop itself: the
// longest it stood still, "stall"), nothing crashes and the sanitizers report
// nothing. A loop held by a page's request stands still for as long as the server
// holds it (here for twice the freeze bound); a loop that answers, for moments. Only
// a held request tells the two apart by time: what a page asks the loop to do itself
// (two hundred panes) takes what the machine makes it take, and a loop it froze for
// good never reaches the script's next line. The goal of 100 ms is a bench's
// (PaneHostLatencyBench); the figures are printed.
TEST_F(PaneHostPageTest, TheHostsLoopRunsOnThroughEveryHostilePage) {
  std::filesystem::copy_file(standin::BuildPath("KELMIVOITEM_LIBRARY"), Dir() + "/libKelMivoItem.so");
  ASSERT_EQ(Shell(standin::BuildPath("REGSVR") + " " + Dir() + "/libKelMivoItem.so > /dev/null"), 0);
  standin::TReply huge;
  huge.Body = std::string(80 << 20, '\0');
  server_.On("/items/huge.mp3", huge);
  // The voice item, the file service its answer goes to, and a learner who speaks.
  standin::TReply voice;
  voice.Body = ReadFile((std::filesystem::path(standin::BuildPath("PANEHOST")).parent_path() / "www" / "item2.mivo").string());
  server_.On("/items/voice.mp3", voice);
  Endpoints("FileServiceRootUrl=" + server_.Url("") + "\n");
  bookpane_test::WriteVoiceWav(Dir() + "/voice.wav");
  microphone_ = "loop:" + Dir() + "/voice.wav";

  const std::vector<bookpane_test::THostilePage> cases = bookpane_test::HostilePages(server_.Url(""));
  std::ofstream(Dir() + "/book.html") << bookpane_test::kHostileBookPage;
  for (const bookpane_test::THostilePage& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(Dir() + "/hostile.html") << c.page;
    std::shared_ptr<standin::TGate> gate;
    std::optional<standin::TGateWatch> watch;
    if (c.held || c.heldUpload) {
      gate = server_.NewGate();
      standin::TReply held;
      held.Body = c.held ? "held" : "OK\r\n4711";
      held.HoldHead = gate;
      server_.On(c.held ? "/items/held.mp3" : bookpane_test::kVoiceUploadPath, held);
      watch.emplace(gate);
    }
    const TRun run = Host("--page " + Dir() + "/hostile.html", c.script + "stall\nclose\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime error"), std::string::npos) << run.err;
    if (!c.madeLast.empty()) {
      EXPECT_EQ(Lines(run, "js").back(), c.madeLast);
    }
    const std::vector<std::string> stall = Lines(run, "stall=");
    ASSERT_EQ(stall.size(), 1u);
    const long long ms = std::stoll(stall[0].substr(6));
    std::printf("%s: the loop stood still for at most %lld ms\n", c.what.c_str(), ms);
    if (gate) {
      EXPECT_LT(ms, std::chrono::duration_cast<std::chrono::milliseconds>(standin::kFrozen).count())
          << "the host's loop stood still while the server held the request";
    }
  }
  EXPECT_EQ(RequestsTo("/items/held.mp3").size(), 1u);
  EXPECT_EQ(RequestsTo("/items/huge.mp3").size(), 1u);
  EXPECT_EQ(RequestsTo(bookpane_test::kVoiceUploadPath).size(), 1u);
}

// The item page before its pane is registered: its objects stay plain elements, and
// its submit still reads (empty answers).
TEST_F(PaneHostPageTest, TheItemPageStandsWithoutItsPane) {
  const TRun run = Host("--page " + standin::BuildPath("PANE_PAGES") + "/item.html",
                        "js String('msg' in Item1) + ('msg' in Item2)\n"
                        "js document.getElementById('submit').click(); "
                        "document.getElementById('result').textContent.replace(/\\n/g, '|')\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "js"), (std::vector<std::string>{"js=falsefalse", "js=第1题: |第2题: "}));
}

// The loudest sample of an MP3 file decoded; -1 when it does not decode.
int VoicePeak(const std::string& mp3) {
  audio::TWaveFormatEx format;
  std::string pcm;
  if (!audio::DecodeMp3File(mp3, format, pcm)) return -1;
  int peak = 0;
  for (size_t i = 0; i + 1 < pcm.size(); i += 2)
    peak = std::max(peak, std::abs(int{static_cast<int16_t>(static_cast<uint8_t>(pcm[i]) | pcm[i + 1] << 8)}));
  return peak;
}

// A test page as the learner meets it, served with its items and taking the upload:
// the written item answered with the mouse, the voice item recorded from the
// microphone, and the page's submit reads both answers, the written one's answer
// string and the voice one's upload id; the one upload is an MP3 of the whole take,
// and it holds the voice. The learner speaks after pressing Start, as a learner does:
// the microphone says the answer again after every short pause, and the take runs a
// whole round of it (the pane's own recording file is at 11025 Hz, half the voice's
// rate), so it hears the voice however late the press comes.
TEST_F(PaneHostPageTest, AnItemPageAnsweredByMouseAndVoiceSubmitsBothAnswers) {
  ASSERT_EQ(Shell("espeak-ng -w said.wav 'It is next to the school.' >/dev/null 2>&1 && "
                  "sox said.wav -r 22050 -c 1 -b 16 answer.wav pad 0 0.5 >/dev/null 2>&1"), 0)
      << "espeak-ng and sox make the spoken answer (scripts/install-deps)";
  microphone_ = "loop:" + Dir() + "/answer.wav";
  const std::string aRound = std::to_string(44 + std::filesystem::file_size(Dir() + "/answer.wav") / 2);
  std::filesystem::copy_file(standin::BuildPath("KELMIVOITEM_LIBRARY"), Dir() + "/libKelMivoItem.so");
  ASSERT_EQ(Shell(standin::BuildPath("REGSVR") + " " + Dir() + "/libKelMivoItem.so > /dev/null"), 0);
  const std::filesystem::path items = std::filesystem::path(standin::BuildPath("PANEHOST")).parent_path() / "www";
  standin::TStandInServer server;
  auto reply = [](std::string body) {
    standin::TReply r;
    r.Body = std::move(body);
    return r;
  };
  server.On("/test/item.html", reply(ReadFile(standin::BuildPath("PANE_PAGES") + "/item.html")));
  server.On("/test/item1.mp3", reply(ReadFile((items / "item1.mivo").string())));
  server.On("/test/item2.mp3", reply(ReadFile((items / "item2.mivo").string())));
  server.On("/tool/client/activex/uploadVoice/", reply("OK\r\n4711"));
  Endpoints("FileServiceRootUrl=" + server.Url("") + "\n");

  // The first item's two choice questions: a click on each one's answer box (the
  // sample item's page at 100 %, the boxes at the right of its questions) opens its
  // edit, and the learner types a letter.
  const TRun run = Host("--page " + server.Url("/test/item.html"),
                        "until Panel1#1 hidden\nuntil Panel1#2 hidden\n"
                        "click PaintBox_Main_Op#1 410 10\nkey B\nclick PaintBox_Main_Op#1 410 116\nkey b\n"
                        "click VekButton_Record_Start#2\nuntil Label_Record#2 has 录音已经开始\n"
                        "filesize data/vizu/pane/User/user.mivo " + aRound + "\n"
                        "click VekButton_Record_Stop#2\nuntil Label_Record#2 has 录音已经结束\n"
                        "js document.getElementById('submit').click(); "
                        "document.getElementById('result').textContent.replace(/\\n/g, '|')\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  EXPECT_EQ(Lines(run, "js"), std::vector<std::string>{"js=第1题: B_0;B_1;_0|第2题: 4711"});
  std::vector<standin::TRequest> uploads;
  for (const standin::TRequest& r : server.Requests())
    if (r.Path == "/tool/client/activex/uploadVoice/") uploads.push_back(r);
  ASSERT_EQ(uploads.size(), 1u);
  // The upload's file, as the form sent it.
  const std::string& body = uploads[0].Body;
  const size_t named = body.find("filename=\"temp.mp3\"");
  ASSERT_NE(named, std::string::npos);
  const size_t start = body.find("\r\n\r\n", named) + 4, end = body.rfind("\r\n--");
  ASSERT_LT(start, end);
  std::ofstream(Dir() + "/upload.mp3", std::ios::binary) << body.substr(start, end - start);
  audio::TWaveFormatEx format;
  std::string pcm;
  ASSERT_TRUE(audio::DecodeMp3File(Dir() + "/upload.mp3", format, pcm));
  // The take: the one segment of the recording file's index that holds bytes (a
  // count, then each segment's start and end in the file).
  const std::string recordings = ReadFile(Dir() + "/data/vizu/pane/User/user.mivo");
  const std::string index = ReadFile(Dir() + "/data/vizu/pane/User/user.mivos");
  ASSERT_GT(recordings.size(), 44u);
  uint32_t rate = 0;
  std::memcpy(&rate, recordings.data() + 24, 4);
  std::vector<int32_t> lengths;
  for (size_t at = 4; at + 8 <= index.size(); at += 8) {
    int32_t range[2];
    std::memcpy(range, index.data() + at, 8);
    if (range[1] > range[0]) lengths.push_back(range[1] - range[0]);
  }
  ASSERT_EQ(lengths.size(), 1u);
  const double seconds = double(lengths[0]) / 2 / rate, decoded = double(pcm.size()) / 2 / format.nSamplesPerSec;
  EXPECT_GT(seconds, 0.1);
  EXPECT_GE(decoded, seconds);
  EXPECT_LT(decoded, seconds + 0.2);
  EXPECT_GT(VoicePeak(Dir() + "/upload.mp3"), 1000) << "the take holds no voice";
  server.Stop();
}

// The pane's folders: the host's own when it holds the default title, else one of its
// own in the system's temporary folder; the pane's rules there, the host untouched.
TEST_F(PaneHostFolderTest, APaneWorksInItsOwnFolderAndLeavesTheHostsAlone) {
  const TRun temp = Host("", "close\n");
  EXPECT_EQ(temp.exitCode, 0) << temp.err;
  EXPECT_TRUE(std::filesystem::is_directory(Dir() + "/data/vizu/pane/User"));
  EXPECT_FALSE(std::filesystem::exists(Dir() + "/User")) << "the host's folder became the work folder";

  std::filesystem::create_directories(Dir() + "/lib");
  std::ofstream(Dir() + "/lib/DefaultTitle.mivo") << "t";
  const TRun own = Host("", "close\n");
  EXPECT_EQ(own.exitCode, 0) << own.err;
  EXPECT_TRUE(std::filesystem::exists(Dir() + "/temp/temp.mivo")) << "the host folder was not probed";
  EXPECT_TRUE(std::filesystem::is_directory(Dir() + "/User"));
}

// The item files a host left behind when it ended abruptly (listed in its ledger, its
// lock gone with it) are removed when the item pane next starts with no other host
// alive; a lesson copy of the e-book pane beside them stays. While another host lives
// (its lock held), its files may be in use: they stay until a later start.
TEST_F(PaneHostFolderTest, AnItemPanesStartClearsTheItemFilesOfHostsThatEndedAbruptly) {
  std::filesystem::copy_file(standin::BuildPath("KELMIVOITEM_LIBRARY"), Dir() + "/libKelMivoItem.so");
  ASSERT_EQ(Shell(standin::BuildPath("REGSVR") + " " + Dir() + "/libKelMivoItem.so > /dev/null"), 0);
  const std::string temp = Dir() + "/data/vizu/pane/Temp/";
  auto leave = [&] {
    std::filesystem::create_directories(temp);
    for (const char* name : {"38item1.mivo", "38item1.mivos", "big.mivo", "Word0001.mivo"})
      std::ofstream(temp + name) << std::string(1000, 'x');
    std::ofstream(temp + ".items-4242-7") << "38item1.mivo\nbig.mivo\n../../outside.mivo\n";
    std::ofstream(Dir() + "/data/vizu/outside.mivo") << "kept";
  };
  struct Case {
    const char* what;
    bool otherHostAlive;
    bool cleared;
  } cases[] = {{"another host alive", true, false}, {"no other host", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    leave();
    int other = -1;
    if (c.otherHostAlive) {
      other = ::open((temp + ".items.lock").c_str(), O_RDWR | O_CREAT, 0600);
      ASSERT_EQ(::flock(other, LOCK_SH), 0);
    }
    const TRun run = Host("--item", "close\n");
    if (other >= 0) ::close(other);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    for (const char* name : {"38item1.mivo", "38item1.mivos", "big.mivo"})
      EXPECT_EQ(std::filesystem::exists(temp + name), !c.cleared) << name;
    EXPECT_EQ(std::filesystem::exists(temp + ".items-4242-7"), !c.cleared);
    EXPECT_TRUE(std::filesystem::exists(temp + "Word0001.mivo"));
    EXPECT_TRUE(std::filesystem::exists(Dir() + "/data/vizu/outside.mivo"));
  }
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
  EXPECT_EQ(ReadFile(Dir() + "/data/vizu/pane/Download/EN0001a.mivo"), ReadFile(book));
}

// The road a page takes with the pane against the stand-in services, the host's
// program folder being the pane's work folder: the log-in panel comes up on its
// command, a typed log-in, a list of the services fetched and shown, and the lesson
// the list link asks for downloaded from the list's mirror, converted, registered and
// shown present.
TEST_F(PaneHostFolderTest, APageLogsInFetchesAListAndItsLessonIsDownloadedConvertedAndShownPresent) {
  std::filesystem::create_directories(Dir() + "/lib");
  std::ofstream(Dir() + "/lib/DefaultTitle.mivo") << "title";
  auto reply = [](std::string body) {
    standin::TReply r;
    r.Body = std::move(body);
    return r;
  };
  server_.On("/lists/List57.asp", reply(bookpane_test::ListBytes(57, {{100, "L100.mivo", 20}, {101, "L101.mivo", 30}},
                                                                 "[stand-in]" + server_.Url("/media/"))));
  server_.On("/media/L101.mivo", reply(bookpane_test::PackageOf(101, 102)));

  // The page brings the panel up once the pane shows.
  const TRun run = Host("", "until Panel1 shown\n"
                            "msg http://user.example/login/\nuntil Panel_LogIn shown\n"
                            "text Edit_LogIn_UserName tom\ntext Edit_LogIn_Password a&b\nclick Vek_logIn\n"
                            "until Panel_LogIn hidden\n"
                            "msg " + server_.Url("/lists/List57.asp?CONTENTID=101") + "\n"
                            "until DrawGrid_BookList has Lesson 101\n"
                            "until DrawGrid_BookList has 已下载\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  EXPECT_EQ(Lines(run, "box"), std::vector<std::string>{"box 登录成功。"});
  const std::vector<standin::TRequest> requests = server_.Requests();
  // Nothing before the learner's typed log-in.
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
}


// The host's last pane closing after more than a hundred takes compacts the learner's
// recording file before the engine goes: a take its index no longer lists is dropped.
TEST_F(PaneHostFolderTest, ClosingTheLastPaneAfterManyTakesCompactsTheRecordingFile) {
  std::filesystem::create_directories(Dir() + "/lib");
  std::ofstream(Dir() + "/lib/DefaultTitle.mivo") << "title";
  // A first run makes the learner's files as the pane is activated.
  const std::string activated = "filesize User/user.mivos 4\nclose\n";
  const TRun first = Host("", activated);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const std::string recording = Dir() + "/User/user.mivo";
  ASSERT_EQ(std::filesystem::file_size(recording), 44u);
  // A second of a take the index does not list, and the learner's settings counting
  // more than a hundred takes.
  std::ofstream(recording, std::ios::binary | std::ios::app) << std::string(22050, '\x10');
  vizu::SetDefaultUserSettings();
  vizu::UserSettings().RecordingCount = 101;
  std::ofstream(Dir() + "/User/user.ini", std::ios::binary) << vizu::PackUserSettings();
  const TRun run = Host("", activated);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  EXPECT_EQ(std::filesystem::file_size(recording), 44u);
}

// A learner's lesson through the host as a page drives it: the pane's work folder is
// the host's, the default book lies in its downloads and the shipped list names it;
// each further step of the walk adds its commands and its checks to the same run.
class PaneHostLessonTest : public PaneHostTest {
 protected:
  void SetUp() override {
    PaneHostTest::SetUp();
    const std::filesystem::path bin = std::filesystem::path(standin::BuildPath("PANEHOST")).parent_path();
    std::filesystem::create_directories(Dir() + "/Download");
    std::filesystem::copy(bin / "lib", Dir() + "/lib", std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(bin / "lib/Default.mivo", Dir() + "/Download/Default.mivo");
    std::filesystem::copy(bin / "MyBook", Dir() + "/MyBook", std::filesystem::copy_options::recursive);
    // The learner's recordings are encoded by the MP3 encoder control, made by its
    // class id: registered here as the program's start registers it.
    for (const std::string& file : {standin::BuildPath("QORMP3_LIBRARY"), standin::BuildPath("LAME_ENC_LIBRARY")})
      std::filesystem::copy_file(file, Dir() + "/" + std::filesystem::path(file).filename().string());
    ASSERT_EQ(Shell(standin::BuildPath("REGSVR") + " " + Dir() + "/libqormp3.so > /dev/null"), 0);
  }

  // The stand-in services of a page besides the log-in: the upload and the study log.
  void ServeUploadAndLog() {
    server_.On("/Mivo_Check_Upload.php", standin::TextReply("OK"));
    Endpoints("FileServiceRootUrl=" + server_.Url("") + "\nLogServiceUrl=" + server_.Url("") + "\n");
  }

  // The learner's spoken answer, said over and over into the virtual microphone: the
  // pane listens from its start, so whenever a take starts it hears the answer.
  void SpeakIntoTheMicrophone(const std::string& answer) {
    ASSERT_EQ(Shell("espeak-ng -w said.wav '" + answer + "' && sox said.wav -r 22050 -b 16 -c 1 answer.wav repeat 40"), 0);
    microphone_ = Dir() + "/answer.wav";
  }

  // The learner logs in on the pane's panel, which the page's command brings up.
  static std::string LogInScript() {
    return "until Panel1 shown\nmsg http://user.example/login/\nuntil Panel_LogIn shown\n"
           "text Edit_LogIn_UserName tom\ntext Edit_LogIn_Password a&b\nclick Vek_logIn\nuntil Panel_LogIn hidden\n";
  }

};

// What a learner hands in through the host: answers, takes and a homework set.
class PaneHostHandInTest : public PaneHostLessonTest {
 protected:
  // The one upload of a hand-in: tagged with the learner and ending in tag, its file
  // the take's MP3 under name, holding the voice; the study log's line links it as
  // field's answer, its action right after lesson (the line's lesson part, or "").
  void ExpectTheTakeUploaded(const std::string& tag, const std::string& name, const standin::TRequest& log,
                             const std::string& lesson, int32_t field) {
    const std::vector<standin::TRequest> uploads = RequestsTo("/Mivo_Check_Upload.php");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].Query.rfind("ContentType=tom.42.c0de.", 0), 0u) << uploads[0].Query;
    ASSERT_GE(uploads[0].Query.size(), tag.size());
    EXPECT_EQ(uploads[0].Query.substr(uploads[0].Query.size() - tag.size()), tag);
    EXPECT_NE(uploads[0].Body.find("filename=\"" + name + "\""), std::string::npos);
    const std::string mp3 = ReadFile(rtl::OsPath(Dir() + "/Temp/temp.mp3"));
    ASSERT_FALSE(mp3.empty());
    EXPECT_NE(uploads[0].Body.find(mp3), std::string::npos) << "the upload is not the take's MP3";
    EXPECT_GT(VoicePeak(rtl::OsPath(Dir() + "/Temp/temp.mp3")), 1000) << "the take holds no voice";
    EXPECT_NE(log.Body.find(lesson + "&Action=" + std::to_string(field) + "<0<"), std::string::npos) << log.Body;
    EXPECT_NE(log.Body.find(rtl::PercentEncode("/Web/UserUpload/" + name)), std::string::npos) << log.Body;
  }
};

// The points a learner clicks on the page lesson of the default book, as the pane
// shows it at its first zoom with the page unscrolled: the first answer field, the
// hand-in and record operations; the recording field's number and its record part.
struct TPagePoints {
  int FieldX = 0, FieldY = 0, HandInX = 0, HandInY = 0, RecordX = 0, RecordY = 0;
  int32_t RecordingField = 0;
  int VoiceX = 0, VoiceY = 0;  // the recording field's record part
};

TPagePoints PagePointsOf(const std::string& book, int32_t lessonId) {
  rtl::TManualServices services;
  vizu::fixtures::TFixtureFolder folder;
  TPagePoints p;
  if (!vizu::ReadBookDirectory(folder.AddFile(book))) return p;
  const int32_t index = vizu::LessonState().BokInfos->FindLesson(lessonId);
  vizu::StudyState().CurLessonIndex = index;
  if (index <= 0 || !vizu::LoadLessonData(index)) return p;
  const auto& groups = vizu::LessonState().ExerciseGroups;
  const int32_t fields = vizu::LessonState().ExerciseCounts.GroupCount();
  if (fields < 1 || !groups[0]) return p;
  const vizu::TExerciseGroup& first = *groups[0];
  p.FieldX = first.X() + first.FieldX() + first.FieldWidth() / 2;
  p.FieldY = first.Top() + first.FieldY() + first.FieldHeight() / 2;
  for (int32_t i = 1; i <= fields; ++i)
    if (const auto& g = groups[static_cast<size_t>(i - 1)]; g && g->Kind() == -7) {
      p.RecordingField = i;
      p.VoiceX = g->X() + 2;
      p.VoiceY = g->Top() + 2;
    }
  const int32_t count = vizu::LessonState().BokInfos->GetLesson(index).SentenceCount;
  for (int32_t n = 1; n <= count; ++n) {
    const vizu::TSentenceRecord& s = *vizu::LessonSentence(n);
    const int x = s.PageX + s.EnglishBoxes[0].X + 2, y = s.PageY + s.EnglishBoxes[0].Y + 2;
    const int32_t type = vizu::OperationOf(n).Type();
    if (type == 4) std::tie(p.RecordX, p.RecordY) = std::pair{x, y};
    if (type == 6) std::tie(p.HandInX, p.HandInY) = std::pair{x, y};
  }
  return p;
}

// Opening a lesson by a page's command brings its study sheet in front of the book
// list: panel 1 over the whole width of the sheet, the lesson's text laid out in it,
// the operation page out of sight. Then follow-reading: the first sentence plays, the
// learner (espeak-ng on the virtual card's microphone, saying it again after every
// pause) is recorded, the take is scored on this machine, heard back and its score
// shown; then the whole text is read after the model to its end, and a word of the
// book's word list is answered. Leaving the panel keeps the takes in the learner's
// study record.
TEST_F(PaneHostLessonTest, ALessonOpenedByACommandIsStudiedOnItsSheet) {
  const std::string raw = Dir() + "/said.wav";
  ASSERT_EQ(Shell("espeak-ng -w " + raw + " 'Good morning, Anna. Where are you going?' >/dev/null 2>&1 && sox " + raw +
                  " -r 22050 -c 1 -b 16 voice.wav pad 0.5 4 >/dev/null 2>&1"), 0)
      << "espeak-ng and sox make the learner's voice (scripts/install-deps)";
  microphone_ = "loop:" + Dir() + "/voice.wav";
  // Every sentence of the lesson is heard and said once: the card need not keep the
  // learner's pace.
  audioSpeed_ = 8;
  const TRun run = Host("", "msg mivo://<workdir>/lib/BookList.mivo?CONTENTID=100\n"
                            "until Panel_1 shown\nuntil Panel_Main_Op hidden\n"
                            "rect Panel_Operation\nrect Panel_1\nrect PbEnglish_1\n"
                            "click VekButton_2_T\nuntil Panel_2 shown\nclick Vek_Start_2\n"
                            "until LblScore_2 matches ^本句录音得分：[0-9]+ \ntext MemoHint_2\n"
                            "click Vek_Stop_2\n"
                            // The whole text read after the model, sentence by sentence, to its end.
                            "click VekButton_7_T\nuntil Panel_7 shown\nclick Vek_Start_7\n"
                            "until Vek_Stop_7 enabled\nuntil Vek_Stop_7 disabled\n"
                            // A word of the book's word list, answered wrong.
                            "click VekButton_11_T\nuntil Panel_Word shown\nclick VekButton_WordNext\n"
                            "text Edit_FillWord zzz\nclick Edit_FillWord\nkey Return\n"
                            "text Label_CurWordCount\ntext Label_CurRate\ntext Label_TrueAnswer\n"
                            // Leaving a panel keeps what was studied in the record.
                            "click VekButton_1_T\nuntil Panel_1 shown\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  EXPECT_NE(run.err.find("lesson 100:"), std::string::npos) << run.err;
  const std::array<int, 4> sheet = RectOf(run, "Panel_Operation"), panel = RectOf(run, "Panel_1"),
                           text = RectOf(run, "PbEnglish_1");
  EXPECT_EQ(panel[2], sheet[2] - 20) << "panel 1 does not take the sheet's width";
  // The English column is laid out at the page's width, far wider than a bare box.
  EXPECT_GT(text[2], 250);
  EXPECT_GT(text[3], 200);

  // The score shown as the take ended, the take then heard back.
  const std::vector<std::string> score = Lines(run, "LblScore_2=");
  ASSERT_EQ(score.size(), 1u) << run.err;
  const int shown = std::atoi(score[0].substr(std::string("LblScore_2=本句录音得分：").size()).c_str());
  EXPECT_GE(shown, 45);
  EXPECT_LE(shown, 100);
  EXPECT_EQ(Lines(run, "MemoHint_2="), std::vector<std::string>{"MemoHint_2=正在播用户录音"});
  // The word counted in this round, the right answer shown.
  EXPECT_EQ(Lines(run, "Label_CurWordCount="), std::vector<std::string>{"Label_CurWordCount=1"});
  EXPECT_EQ(Lines(run, "Label_CurRate="), std::vector<std::string>{"Label_CurRate=0%"});
  const std::vector<std::string> answer = Lines(run, "Label_TrueAnswer=");
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_GT(answer[0].size(), std::string("Label_TrueAnswer=").size()) << "no answer shown";

  // The learner's takes, and the lesson's study entries: the only area of a new record,
  // right after its slots. One sentence was read after the model, and keeps its best.
  EXPECT_GT(std::filesystem::file_size(Dir() + "/User/user.mivo"), 44u) << "no take was recorded";
  const std::string record = ReadFile(Dir() + "/User/user.EHR");
  ASSERT_EQ(record.size() % vizu::kSentenceEntrySize, vizu::kStudyRecordNewSize % vizu::kSentenceEntrySize);
  ASSERT_GT(record.size(), static_cast<size_t>(vizu::kStudyRecordNewSize));
  std::vector<vizu::TSentenceEntry> entries((record.size() - vizu::kStudyRecordNewSize) / vizu::kSentenceEntrySize);
  std::memcpy(entries.data(), record.data() + vizu::kStudyRecordNewSize, entries.size() * vizu::kSentenceEntrySize);
  // Counters: 0 every take, 2 follow-reading, 7 whole-text reading (read by value:
  // the entries are packed).
  int followed = 0, wholeText = 0;
  for (const vizu::TSentenceEntry& e : entries) {
    const int32_t takes = e.ModeCounts[0], follow = e.ModeCounts[2], read = e.ModeCounts[7];
    const int best = e.Score;
    wholeText += read;
    EXPECT_LE(read, 1);
    EXPECT_EQ(takes, follow + read);
    if (follow == 0) continue;
    ++followed;
    EXPECT_EQ(follow, 1);
    // Its whole-text take may have scored higher since.
    EXPECT_GE(best, shown) << "the sentence does not keep the score shown";
  }
  EXPECT_EQ(followed, 1);
  // The whole text was read to its end, every sentence with audio once.
  EXPECT_GE(wholeText, static_cast<int>(entries.size()) / 2);
}

// The operation page of a page lesson as a learner works it in a page's pane: the
// lesson opened by the page's command, a choice answered in its field and handed in,
// which the study log receives marked; the record operation takes the learner's
// spoken answer, and its MP3 reaches the upload service under the field's name.
TEST_F(PaneHostHandInTest, APageLessonsChoiceIsHandedInAndItsRecordedAnswerIsUploadedAsAnMp3) {
  ServeUploadAndLog();
  SpeakIntoTheMicrophone("Let us go home now, Tom.");
  if (HasFatalFailure()) return;
  constexpr int32_t kPageLesson = 102;
  const TPagePoints at = PagePointsOf(Dir() + "/Download/Default.mivo", kPageLesson);
  ASSERT_GT(at.RecordingField, 0);
  ASSERT_GT(at.RecordY, at.HandInY);
  auto point = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
  const TRun run = Host("--size 1024x1000",
                        LogInScript() +
                        "msg mivo://<workdir>/lib/BookList.mivo?CONTENTID=" + std::to_string(kPageLesson) + "\n"
                        "until Panel_Main_Op shown\n"
                        "click PaintBox_Main_Op " + point(at.FieldX, at.FieldY) + "\nuntil Edit_Main_Op shown\n"
                        "key A\ntext Edit_Main_Op\nkey Return\n"
                        "click PaintBox_Main_Op " + point(at.HandInX, at.HandInY) + "\n"
                        "click PaintBox_Main_Op " + point(at.RecordX, at.RecordY) + "\nuntil Panel_Record shown\n"
                        "click VekButton_Record_Start\nuntil Label_Record has 录音已经开始\n"
                        "click VekButton_Record_Stop\nclick VekButton_Upload\nuntil Label_Record has 上传完成\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  EXPECT_EQ(Lines(run, "Edit_Main_Op"), std::vector<std::string>{"Edit_Main_Op=A"});
  EXPECT_EQ(Lines(run, "box"), (std::vector<std::string>{"box 登录成功。", "box 上传成功。"}));

  // The hand-in's line in the study log: field 1, its 2 points, the answer A and
  // the model answer A; the fields left empty are reported empty.
  const std::vector<standin::TRequest> logs = RequestsTo("/set/");
  ASSERT_EQ(logs.size(), 2u);
  const std::string lesson = "&LessonID=" + std::to_string(kPageLesson) + "&type=2";
  EXPECT_NE(logs[0].Body.find(lesson + "&Action=1<2<A<A&Action=2<3<<B"), std::string::npos) << logs[0].Body;

  // One upload, tagged with the learner and the field, its file the take's MP3, which
  // the study log's next line links.
  const std::string field = std::to_string(at.RecordingField + 10000);
  ExpectTheTakeUploaded(std::to_string(kPageLesson) + "." + field,
                        "tom." + std::to_string(kPageLesson) + "_" + field + ".mp3", logs[1], lesson,
                        at.RecordingField);
}

// Panel 9's sheet of the test lesson handed in through the host: the spoken answer
// recorded from the voice field's record part goes to the upload service as the
// sheet's one MP3, and the study log links it.
TEST_F(PaneHostHandInTest, ASheetsSpokenAnswerIsHandedInAsOneMp3) {
  ServeUploadAndLog();
  SpeakIntoTheMicrophone("Let us go home now, Tom.");
  if (HasFatalFailure()) return;
  constexpr int32_t kTestLesson = 101;
  const TPagePoints at = PagePointsOf(Dir() + "/Download/Default.mivo", kTestLesson);
  ASSERT_GT(at.RecordingField, 0);
  // A second of the take in the recording file, after its 44-byte header.
  const std::string spoken = std::to_string(44 + 22050 * 2);
  // A window tall enough for the whole sheet: it stays unscrolled.
  const TRun run = Host("--size 1024x1400",
                        LogInScript() +
                        "msg mivo://<workdir>/lib/BookList.mivo?CONTENTID=" + std::to_string(kTestLesson) + "\n"
                        "until Panel_9 shown\nclick Vek_Start_9\n"
                        "click PbDisplay_9 " + std::to_string(at.VoiceX) + " " + std::to_string(at.VoiceY) + "\n"
                        "filesize User/user.mivo " + spoken + "\nclick Vek_Handle_9\n"
                        // The answers' MP3 goes on its own thread; the record label tells its end.
                        "until Label_Record has 上传完成\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  // The score shows at the hand-in; the upload's outcome when it has gone, before or after.
  std::vector<std::string> boxes = Lines(run, "box");
  std::sort(boxes.begin() + std::min<std::ptrdiff_t>(1, std::ssize(boxes)), boxes.end());
  EXPECT_EQ(boxes, (std::vector<std::string>{"box 登录成功。", "box 上传成功。", "box 总分：10   得分：0"}));
  // The sheet's one MP3 of its spoken answer, linked by the study log.
  const std::vector<standin::TRequest> logs = RequestsTo("/set/");
  ASSERT_EQ(logs.size(), 1u);
  ExpectTheTakeUploaded(".101.9", "tom.101_9.mp3", logs[0], "", at.RecordingField);
}

// A homework set the page's link opens in the pane, for the learner to answer, handed
// in through the host: the learner confirms, the answers go to the set's action
// address, and the accepted set closes.
TEST_F(PaneHostHandInTest, AHomeworkSetOpenedByItsLinkIsHandedIn) {
  std::string content;
  {
    rtl::TManualServices services;
    vizu::THomeworkQuestion q;
    q.ListId = 1;
    q.LessonId = 100;
    q.ItemNumber = 1;
    q.Kind = 16;
    q.Points = 100;
    vizu::HomeworkState().HomeworkQuestions = {q};
    vizu::FormatHomeworkQuestions(content);
    vizu::HomeworkState().Reset();
  }
  constexpr int kAnswer = 2;  // the set's action: the learner answers it
  server_.On("/MyHomeWork/open.aspx",
             standin::TextReply("<Homeworkact>" + std::to_string(kAnswer) + "\r\n<Filehost>" + server_.Url("") +
                                "\r\n<Homeworkacturl>" + server_.Url("/homework/act.aspx") + "\r\n<Homeworkcontent>" +
                                content + "\r\n"));
  server_.On("/homework/act.aspx", standin::TextReply("<Homeworkacturl>http://www.mivo.example/done.aspx\r\n"));
  const TRun run = Host("", "msg " + server_.Url("/MyHomeWork/open.aspx?id=1") + "\nuntil Panel_HomeWork shown\n"
                            "until Button_HandUp_Homework shown\nclick Button_HandUp_Homework\n"
                            "until Panel_HomeWork hidden\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  EXPECT_EQ(Lines(run, "box"), std::vector<std::string>{"box 是否确认提交作业？"});
  const std::vector<standin::TRequest> handedIn = RequestsTo("/homework/act.aspx");
  ASSERT_EQ(handedIn.size(), 1u);
  // The set's answers and their score entries, one question.
  EXPECT_EQ(handedIn[0].Body.rfind("Content=", 0), 0u) << handedIn[0].Body;
  EXPECT_NE(handedIn[0].Body.find("&Items="), std::string::npos) << handedIn[0].Body;
  // The accepted set's page goes to the learner's browser; the host has none.
  EXPECT_NE(run.err.find("http://www.mivo.example/done.aspx"), std::string::npos) << run.err;
}

// The upload table in the running pane: a learner logged in, a lesson opened by the
// page's command, the whole text left for the table by the read-along drill's own
// upload button; the table lies over the pane with its four columns and closes again.
// (Role play would ask for the learner's roles first, in a chooser the walk cannot
// answer while its click waits.)
TEST_F(PaneHostLessonTest, TheDrillsUploadButtonBringsTheUploadTableUpOverTheLesson) {
  const TRun run = Host("", LogInScript() +
                                "msg mivo://<workdir>/lib/BookList.mivo?CONTENTID=100\nuntil Panel_1 shown\n"
                                "click VekButton_7_T\nuntil Panel_7 shown\n"
                                "click Vek_Update_7\nuntil Panel_Upload shown\nrect DrawGrid_Upload\n"
                                "click VekButton_Uploadexit\nuntil Panel_Upload hidden\nclose\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
  const std::array<int, 4> r = RectOf(run, "DrawGrid_Upload");
  EXPECT_EQ(r[2], 80 + 102 + 51 + 48 + 1);
  EXPECT_EQ(r[3], 4 * 26 + 1);
}

// Two hosts of one learner in one folder, each with its own program file and so its
// own window: while the first waits in follow-reading for the learner's voice, its take
// holds the recording file, and the second's runs that record get nothing. Each says so
// in words where it speaks (whole-text reading and recitation in a box, the record
// panel on its line, follow-reading on its score line) and stops; once the first has
// stopped, Start records there as ever.
TEST_F(PaneHostLessonTest, ASecondWindowsFollowReadingSaysAnotherWindowIsRecordingAndRecordsOnceItIsFree) {
  std::filesystem::copy_file(Dir() + "/panehost", Dir() + "/panehost2");
  audioSpeed_ = 8;
  const std::string open = "msg mivo://<workdir>/lib/BookList.mivo?CONTENTID=100\nuntil Panel_1 shown\n"
                           "click VekButton_2_T\nuntil Panel_2 shown\n";
  // However the test ends, neither host waits on for a file it would never see.
  struct TLetGo {
    std::string dir;
    ~TLetGo() {
      for (const char* file : {"/go-on", "/free"}) std::ofstream(dir + file) << "1";
    }
  } letGo{Dir()};
  // The first window's microphone hears nothing: its take stays armed, waiting.
  std::ofstream(Dir() + "/first", std::ios::binary)
      << open << "click Vek_Start_2\nuntil MemoHint_2 begins 等待您的录音\n"
      << "filesize go-on 1\nclick Vek_Stop_2\nclose\n";
  ASSERT_EQ(Shell("./panehost2 --script < first > out1 2> err1 &"), 0);
  ASSERT_TRUE(standin::Eventually([&] { return ReadFile(Dir() + "/out1").find("MemoHint_2=") != std::string::npos; }))
      << ReadFile(Dir() + "/out1") << ReadFile(Dir() + "/err1");

  // The second window's other runs that record, each in a host of its own while the
  // first still holds the take.
  const std::string said = "另一个窗口正在录音，本句没有录。请等它录完再点“开始”。";
  const TPagePoints at = PagePointsOf(Dir() + "/Download/Default.mivo", 102);
  ASSERT_GT(at.RecordY, 0);
  const std::string pageLesson = "msg mivo://<workdir>/lib/BookList.mivo?CONTENTID=102\nuntil Panel_Main_Op shown\n";
  const struct {
    const char* run;
    std::string args, script;
    std::string told;  // the line that says it
  } rows[] = {
      {"whole-text reading", "",
       "msg mivo://<workdir>/lib/BookList.mivo?CONTENTID=100\nuntil Panel_1 shown\nclick VekButton_7_T\nuntil Panel_7 shown\n"
       "click Vek_Start_7\nboxed " + said + "\nuntil Vek_Start_7 enabled\n",
       "box " + said},
      {"recitation", "",
       "msg mivo://<workdir>/lib/BookList.mivo?CONTENTID=100\nuntil Panel_1 shown\nclick VekButton_8_T\nuntil Panel_8 shown\n"
       "click Vek_Start_8\nboxed " + said + "\nuntil Vek_Start_8 enabled\n",
       "box " + said},
      {"record panel", "--size 1024x1000",
       pageLesson + "click PaintBox_Main_Op " + std::to_string(at.RecordX) + " " + std::to_string(at.RecordY) +
           "\nuntil Panel_Record shown\nclick VekButton_Record_Start\nuntil Label_Record has " + said +
           "\nuntil VekButton_Record_Start enabled\n",
       "Label_Record=" + said},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.run);
    const TRun run = Host(row.args, row.script + "close\n");
    EXPECT_EQ(Lines(run, "error"), std::vector<std::string>{});
    const std::vector<std::string> told = Lines(run, row.told);
    EXPECT_EQ(told.size(), 1u) << ReadFile(Dir() + "/out");
    EXPECT_NE(run.err.find("is under way elsewhere"), std::string::npos);
  }

  const std::string raw = Dir() + "/said.wav";
  ASSERT_EQ(Shell("espeak-ng -w " + raw + " 'Good morning, Anna. Where are you going?' >/dev/null 2>&1 && sox " + raw +
                  " -r 22050 -c 1 -b 16 voice.wav pad 0.5 4 >/dev/null 2>&1"), 0);
  microphone_ = "loop:" + Dir() + "/voice.wav";
  std::ofstream(Dir() + "/second", std::ios::binary)
      << open << "click Vek_Start_2\nuntil LblScore_2 begins 另一个窗口\ntext MemoHint_2\n"
      << "until Vek_Stop_2 disabled\nfilesize free 1\n"
      << "click Vek_Start_2\nuntil LblScore_2 matches ^本句录音得分：[0-9]+ \nclose\n";
  ASSERT_EQ(Shell("./panehost --script < second > out2 2> err2 &"), 0);
  ASSERT_TRUE(standin::Eventually([&] { return ReadFile(Dir() + "/out2").find("MemoHint_2=") != std::string::npos; }))
      << ReadFile(Dir() + "/out2") << ReadFile(Dir() + "/err2");
  std::ofstream(Dir() + "/go-on") << "1";
  ASSERT_TRUE(standin::Eventually([&] { return ReadFile(Dir() + "/out1").find("event OnDestroy") != std::string::npos; }))
      << ReadFile(Dir() + "/out1");
  std::ofstream(Dir() + "/free") << "1";
  ASSERT_TRUE(standin::Eventually([&] { return ReadFile(Dir() + "/out2").find("event OnDestroy") != std::string::npos; }))
      << ReadFile(Dir() + "/out2") << ReadFile(Dir() + "/err2");

  const std::string first = ReadFile(Dir() + "/out1"), second = ReadFile(Dir() + "/out2");
  EXPECT_EQ(first.find("error"), std::string::npos) << first;
  EXPECT_EQ(second.find("error"), std::string::npos) << second;
  EXPECT_NE(second.find("LblScore_2=另一个窗口正在录音，本句没有录。请等它录完再点“开始”。\n"), std::string::npos) << second;
  // Nothing says it waits for a take that cannot come.
  EXPECT_NE(second.find("MemoHint_2=\n"), std::string::npos) << second;
  EXPECT_NE(ReadFile(Dir() + "/err2").find("is under way elsewhere"), std::string::npos);
}

}  // namespace
