#pragma once
// An Xvfb of the test's own on a display number it picks itself (-displayfd), white
// root, as a GoogleTest environment: window tests then run on the xcb platform against
// a plain X server (no window manager, no compositor). The window tests make their
// application once the server is up and free it before the server goes (Up, Down).
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "testing/HangBound.h"

extern char** environ;

namespace standin {

class XServer : public ::testing::Environment {
 public:
  static inline std::string Failure = "not started";

  XServer(std::function<void()> Up, std::function<void()> Down) : up_(std::move(Up)), down_(std::move(Down)) {}

  void SetUp() override {
    int ready[2];
    if (::pipe(ready) != 0) return;
    const std::string fd = std::to_string(ready[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", "-wr", nullptr};
    if (::posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      Failure = "Xvfb cannot be started (is the xvfb package installed?)";
      pid_ = 0;
    }
    ::close(ready[1]);
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    char c;
    while (pid_ && ::poll(&p, 1, kHangBoundMs) == 1 && ::read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(ready[0]);
    if (!pid_) return;
    if (number.empty()) {
      Failure = "Xvfb did not report a display";
      return;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (up_) up_();
    Failure.clear();
  }

  void TearDown() override {
    if (!pid_) return;
    if (down_) down_();
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  std::function<void()> up_;
  std::function<void()> down_;
  pid_t pid_ = 0;
};

// The executable's one X server, registered by the first test file that asks: a second
// server would take DISPLAY over after the Qt application has connected to the first.
// The first caller's Up and Down hold.
inline ::testing::Environment* UseXServer(std::function<void()> Up, std::function<void()> Down) {
  static ::testing::Environment* const server =
      ::testing::AddGlobalTestEnvironment(new XServer(std::move(Up), std::move(Down)));
  return server;
}

}  // namespace standin
