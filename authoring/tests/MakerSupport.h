#pragma once
// What the maker's tests share: a program folder, the manual services (message
// boxes are recorded), a fixed-width canvas and a player whose position the test sets.
#include <string>
#include <vector>

#include "BookFixtures.h"
#include "MakerCanvas.h"
#include "authoring/MivoMaker.h"
#include "testing/ManualServices.h"

namespace vizu::testing {

class TFakeMakerPlayer : public IMakerPlayer {
 public:
  bool IsRunning = false, IsPaused = false;
  int32_t At = 0;  // bytes since the range's start
  std::string File;
  int32_t From = 0, To = 0;
  int Stops = 0;

  bool Running() const override { return IsRunning; }
  bool Paused() const override { return IsPaused; }
  int32_t Position() override { return At; }
  void Play(const std::string& file, int32_t from, int32_t to) override {
    File = file;
    From = from;
    To = to;
    At = 0;
    IsRunning = true;
    IsPaused = false;
  }
  void Pause() override { IsPaused = true; }
  void Resume() override { IsPaused = false; }
  void Stop() override {
    IsRunning = IsPaused = false;
    ++Stops;
  }
};

class TMakerTest : public ::testing::Test {
 protected:
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : services.Boxes) texts.push_back(b.Text);
    return texts;
  }
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  TMakerCanvas canvas;
  TFakeMakerPlayer player;
  TMivoMaker maker{canvas, player};
};

}  // namespace vizu::testing
