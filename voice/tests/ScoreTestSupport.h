#pragma once
// What the scoring and conversion tests share: a program folder of their own with
// its temp/ folder, the MP3 encoder control as it is built registered there, a
// cookie file of their own, the voice form on the virtual sound card, and takes
// recorded from the virtual microphone.
#include <gtest/gtest.h>

#include "VoiceTestSupport.h"
#include "com/Com.h"
#include "foundation/AppGlobals.h"
#include "net/Cookies.h"
#include "voice/VizuVoiceControl.h"
#include "testing/BuildPaths.h"

namespace vizu::testing {

class ScoreTest : public VoiceTest {
 protected:
  void SetUp() override {
    VoiceTest::SetUp();
    savedRoot_ = ProgramState().AppRootPath;
    ProgramState().AppRootPath = dir;
    rtl::ForceDirectories(dir + "temp");
    net::SetCookieFilePath(dir + "cookies.txt");
    com::SetRegistrationFile(dir + "classes");
    ASSERT_EQ(com::RegisterServer(standin::BuildPath("QORMP3_LIBRARY")), com::S_OK);
  }
  void TearDown() override {
    form.reset();
    com::SetRegistrationFile("");
    net::SetCookieFilePath("");
    ProgramState().AppRootPath = savedRoot_;
    VoiceTest::TearDown();
  }

  // The voice form with a book of bookRate Hz and the recorder at 22050 Hz.
  void StartVoiceForm(uint32_t bookRate = 22050) {
    const std::string book = WriteBookAudio("book.wav", Sine(300, bookRate, 3.0, 6000), bookRate);
    form = std::make_unique<TForm3>();
    InitVoiceEngine(dir + "user.rec", book, "");
    ASSERT_TRUE(form->Player->Opened());
    ASSERT_TRUE(form->Recorder->IsOpen());
    audio::VirtualAudio().SetInputSource(audio::MakeToneSource(220, 5000));
  }

  // Starts a take in a new segment and lets `buffers` captured buffers in (the
  // first only sets the level).
  int32_t BeginTake(int buffers) {
    const int32_t segment = AddRecordSegment();
    VoiceState().ImmediateRecordStart = 1;
    StartRecordSegment(segment, 22050 * 60);
    audio::VirtualAudio().LastInput()->Step(buffers);
    return segment;
  }
  int32_t RecordTake(int buffers) {
    const int32_t segment = BeginTake(buffers);
    FinishRecording();
    services.Drain();
    return segment;
  }

  std::unique_ptr<TForm3> form;

 private:
  std::string savedRoot_;
};

}  // namespace vizu::testing
