#pragma once
// The main window whose takes go for their score as in the program: the MP3 encoder
// control registered, the scoring service's stand-in answering the upload, learner 77
// logged in, the voice hub bound and the score overlay told of each score; and the
// learner's voice spoken by espeak-ng at the recorder's rate.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "LessonWindow.h"
#include "com/Com.h"
#include "foundation/HttpThreads.h"
#include "mainwindow/ScoreOverlay.h"
#include "testing/StandInServer.h"
#include "voice/AdvancedwavRec.h"
#include "testing/BuildPaths.h"

namespace vizu::lessontest {

class ScoredTakesTest : public LessonWindowTest {
 protected:
  void SetUp() override {
    LessonWindowTest::SetUp();
    com::SetRegistrationFile(folder.Root() + "classes");
    ASSERT_EQ(com::RegisterServer(standin::BuildPath("QORMP3_LIBRARY")), com::S_OK);
    VoiceState().ScoreUploadServiceUrl = server.Url("");
    VoiceState().ScoreApiServiceUrl = server.Url("");
    ProgramState().LoginAccount.UserID = 77;
    server.On("/service/", standin::TextReply("{\"code\":0,\"desc\":\"http://files.example/up/take.mp3\"}"));
  }
  // Last of a suite's set-up, once its lesson is there.
  void BindScoring() {
    BindVoiceHub();
    form3->OnScoreDone = [this](TForm3* sender) { form->Score().VoiceScoreDone(sender); };
  }
  void TearDown() override {
    EXPECT_TRUE(services().RunUntil([] { return THttpThread::LiveThreads() == 0; }));
    server.Stop();
    UnbindVoiceHub();
    form3->OnScoreDone = nullptr;
    com::SetRegistrationFile("");
    ProgramState().LoginAccount.UserID = 0;
    LessonWindowTest::TearDown();
  }

  // The learner saying text, then (when sayings is given) a second of silence, said
  // that many times; the file's path, or "" when espeak-ng or sox failed.
  std::string SpokenWav(const std::string& text, int sayings = 0) {
    const std::string raw = folder.Path("raw.wav"), wav = folder.Path("voice" + std::to_string(sayings) + ".wav");
    std::string cmd = "espeak-ng -w '" + raw + "' '" + text + "' >/dev/null 2>&1 && sox '" + raw + "' -r 22050 -c 1 -b 16 '" +
                      wav + "'";
    if (sayings > 0) cmd += " pad 0 1 repeat " + std::to_string(sayings - 1);
    cmd += " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? wav : "";
  }

  // Another window of the learner (a pane's recorder on the program's recording file)
  // waiting for the voice in a take of its own: while it is armed, nothing the program
  // arms records. Null, with a failure, when it could not be armed.
  std::unique_ptr<TAdvancedwavRec> PaneTakeUnderWay() {
    auto pane = std::make_unique<TAdvancedwavRec>(TRecorderProfile::Pane());
    pane->Filename = form3->Recorder->Filename;
    pane->SegName = form3->Recorder->SegName;
    pane->Open();
    pane->SetCurSegNo(pane->AddSegment());
    if (!pane->IsOpen() || !pane->Arm()) {
      ADD_FAILURE() << "the pane's take could not be armed";
      return nullptr;
    }
    return pane;
  }

  standin::TStandInServer server;  // the scoring service
};

}  // namespace vizu::lessontest
