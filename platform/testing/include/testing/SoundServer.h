#pragma once
// A PulseAudio daemon of the test's own, as a desktop runs one: no sound card, a null
// sink as the default output (its monitor carries what is played into it) and, as
// the default input, the monitor of a second null sink, the "room" a test plays the
// learner's voice into (a sine source would hand its sound over in bursts of two
// seconds, where a card's input comes block by block). It lives in a private
// folder (runtime folder and home) and answers only there: the process points its
// clients at it through PULSE_SERVER while it lives. Started as an ordinary user or
// as root (then PulseAudio warns and goes on).
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/TempFolder.h"

namespace standin {

class TSoundServer {
 public:
  static constexpr const char* kOutput = "vizu_desktop";
  static constexpr const char* kRoom = "vizu_room";
  // A second output a test may make the default.
  static constexpr const char* kOther = "vizu_other";

  TSoundServer() {
    if (folder_.Path().empty()) return;
    const std::string run = folder_.Path() + "/run", home = folder_.Path() + "/home";
    ::mkdir(run.c_str(), 0700);
    ::mkdir(home.c_str(), 0700);
    socket_ = run + "/native";
    std::ofstream script(folder_.Path() + "/server.pa");
    script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket_ << "\n"
           << "load-module module-null-sink sink_name=" << kOutput << " rate=44100\n"
           << "load-module module-null-sink sink_name=" << kRoom << " rate=22050 channels=1\n"
           << "load-module module-null-sink sink_name=" << kOther << " rate=48000\n"
           << "set-default-sink " << kOutput << "\n"
           << "set-default-source " << kRoom << ".monitor\n";
    script.close();
    env_ = "HOME='" + home + "' XDG_RUNTIME_DIR='" + run + "' ";
    // Daemonized, the command returns once the daemon has read its script and listens:
    // the wait is for that, not for a time. A test program cut off before its end
    // cannot stop it: a minute without clients ends it then.
    const std::string cmd = env_ + "pulseaudio -n -F '" + folder_.Path() +
                            "/server.pa' --daemonize=yes --exit-idle-time=60 --use-pid-file=yes "
                            "--log-target=file:'" + folder_.Path() + "/server.log' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return;
    std::ifstream pidFile(run + "/pulse/pid");
    pidFile >> pid_;
    if (pid_ <= 0) return;
    ::setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
  }
  ~TSoundServer() {
    if (pid_ > 0) {
      ::unsetenv("PULSE_SERVER");
      ::kill(pid_, SIGTERM);
    }
  }
  TSoundServer(const TSoundServer&) = delete;
  TSoundServer& operator=(const TSoundServer&) = delete;

  bool Running() const { return pid_ > 0; }
  const std::string& Folder() const { return folder_.Path(); }
  // A command run against this server (paplay, pactl), with its exit code.
  int Run(const std::string& command) const {
    return std::system(("PULSE_SERVER='unix:" + socket_ + "' " + env_ + command).c_str());
  }
  std::string Log() const {
    std::ifstream in(folder_.Path() + "/server.log");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  TTempFolder folder_;
  std::string socket_, env_;
  pid_t pid_ = 0;
};

}  // namespace standin
