// The window's answer to a hostile page: for each page of the panes' hostile page
// cases (bookpane/tests/HostilePages.h), panehost started on it in a folder of its
// own, as a page's host is, and the longest its message loop stood still from the
// page's request on (the host's "stall"), against the window's goal of answering
// within 100 ms. Each figure is the largest of several runs. The items come from a
// stand-in server on this machine.
//
//   PaneHostLatencyBench [runs]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "HostilePages.h"
#include "testing/GateWatch.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "testing/BuildPaths.h"

namespace {

constexpr long long kGoalMs = 100;

std::string Env(const std::string& dir) {
  // The microphone speaks: a take on a voice item has a voice to record.
  std::string env = "cd " + dir + " && XDG_CONFIG_HOME=" + dir + "/config XDG_DATA_HOME=" + dir + "/data TMPDIR=" + dir +
                    "/tmp VIZU_AUDIO=virtual VIZU_AUDIO_INPUT=loop:" + dir + "/voice.wav VIZU_ENDPOINTS=" + dir +
                    "/endpoints ";
  if (!std::getenv("DISPLAY")) env += "QT_QPA_PLATFORM=offscreen ";
  if (::geteuid() == 0) env += "QTWEBENGINE_DISABLE_SANDBOX=1 ";
  return env;
}

// The host's "stall=" figure of one run; -1 when it printed none.
long long Stall(const std::string& dir, const std::string& script) {
  std::ofstream(dir + "/script", std::ios::binary) << script << "stall\nclose\n";
  if (std::system((Env(dir) + "./panehost --script --page hostile.html < script > out 2> err").c_str()) != 0) return -1;
  std::ifstream out(dir + "/out");
  for (std::string line; std::getline(out, line);)
    if (line.rfind("stall=", 0) == 0) return std::atoll(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  standin::TTempFolder folder;
  const std::string dir = folder.Path();
  // The panes lie in a folder of their own with the program's pictures beside them, as
  // installed; the host's folder is another, so the learner's files go to the temporary
  // work folder, as under a browser.
  std::filesystem::copy_file(standin::BuildPath("PANEHOST"), dir + "/panehost");
  std::filesystem::create_directories(dir + "/panes");
  for (const std::string& file : {standin::BuildPath("KELMIVOBOOK_LIBRARY"), standin::BuildPath("KELMIVOITEM_LIBRARY")})
    std::filesystem::copy_file(file, dir + "/panes/" + std::filesystem::path(file).filename().string());
  std::filesystem::create_directory_symlink(std::filesystem::path(standin::BuildPath("PANEHOST")).parent_path() / "lib", dir + "/panes/lib");
  std::filesystem::create_directories(dir + "/config");
  std::filesystem::create_directories(dir + "/tmp");
  standin::TStandInServer server;
  std::ofstream(dir + "/endpoints") << "UserServiceRootUrl=" << server.Url("") << "\nFileServiceRootUrl=" << server.Url("")
                                    << "\n";
  for (const char* lib : {"libKelMivoBook.so", "libKelMivoItem.so"})
    if (std::system((Env(dir) + standin::BuildPath("REGSVR") + " " + dir + "/panes/" + lib + " > /dev/null").c_str()) != 0)
      return std::fprintf(stderr, "%s was not registered\n", lib), 1;
  standin::TReply huge;
  huge.Body = std::string(80 << 20, '\0');
  server.On("/items/huge.mp3", huge);
  std::ifstream item((std::filesystem::path(standin::BuildPath("PANEHOST")).parent_path() / "www" / "item2.mivo").string(), std::ios::binary);
  standin::TReply voice;
  voice.Body.assign(std::istreambuf_iterator<char>(item), std::istreambuf_iterator<char>());
  server.On("/items/voice.mp3", voice);
  bookpane_test::WriteVoiceWav(dir + "/voice.wav");
  std::ofstream(dir + "/book.html") << bookpane_test::kHostileBookPage;

  std::printf("the longest the host's loop stood still, largest of %d runs (goal %lld ms)\n", runs, kGoalMs);
  bool met = true;
  // What the engine itself costs the loop: a page without a pane going to another, and
  // to the book page, whose pane is made. A hostile case that stalls no longer than
  // these stalls for the engine's navigation, not for the pane's answer.
  std::ofstream(dir + "/plain.html") << "<body style='margin:0'><p id=done>plain</p>";
  const std::vector<bookpane_test::THostilePage> references = {
      {"reference: a page without a pane, then another", "<body style='margin:0'>",
       "js location.href = 'plain.html'; 1\nwait 1500\njs document.getElementById('done') ? 'plain' : 'not yet'\n"},
      {"reference: a page without a pane, then the book page", "<body style='margin:0'>",
       "js location.href = 'book.html'; 1\nuntil Panel1 shown\n"},
  };
  for (const bookpane_test::THostilePage& page : references) {
    std::ofstream(dir + "/hostile.html") << page.page;
    long long worst = 0;
    for (int run = 0; run < runs && worst >= 0; ++run) {
      const long long ms = Stall(dir, page.script);
      worst = ms < 0 ? -1 : std::max(worst, ms);
    }
    std::printf("%-58s %6lld ms\n", page.what.c_str(), worst);
  }
  for (const bookpane_test::THostilePage& page : bookpane_test::HostilePages(server.Url(""))) {
    std::ofstream(dir + "/hostile.html") << page.page;
    long long worst = 0;
    for (int run = 0; run < runs && worst >= 0; ++run) {
      std::optional<standin::TGateWatch> watch;
      if (page.held || page.heldUpload) {
        auto gate = server.NewGate();
        standin::TReply held;
        held.Body = page.held ? "held" : "OK\r\n4711";
        held.HoldHead = gate;
        server.On(page.held ? "/items/held.mp3" : bookpane_test::kVoiceUploadPath, held);
        watch.emplace(gate);
      }
      const long long ms = Stall(dir, page.script);
      worst = ms < 0 ? -1 : std::max(worst, ms);
    }
    met = met && worst >= 0 && worst <= kGoalMs;
    if (worst < 0)
      std::printf("%-58s  the host failed\n", page.what.c_str());
    else
      std::printf("%-58s %6lld ms  %s\n", page.what.c_str(), worst, worst <= kGoalMs ? "met" : "missed");
  }
  std::printf("goal %s\n", met ? "met" : "missed");
  server.Stop();
  return 0;
}
