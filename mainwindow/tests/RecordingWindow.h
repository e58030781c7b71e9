#pragma once
// The main window ready to record takes and upload them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LessonWindow.h"
#include "book/BookListFile.h"
#include "com/Com.h"
#include "foundation/HttpThreads.h"
#include "foundation/MachineIdentity.h"
#include "mainwindow/UploadPanel.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "testing/StandInServer.h"
#include "voice/XaudioPlayerThread.h"
#include "testing/BuildPaths.h"

namespace vizu::lessontest {

// The main window with what a take and its upload need: the MP3 encoder control
// registered in the fixture's folder, the conversion form, user u1 logged in under
// userId, a tone on the virtual microphone and a stand-in for the services.
class RecorderWindowTest : public LessonWindowTest {
 protected:
  void SetUpRecorder(int32_t userId) {
    com::SetRegistrationFile(folder.Root() + "classes");
    ASSERT_EQ(com::RegisterServer(standin::BuildPath("QORMP3_LIBRARY")), com::S_OK);
    conversion = std::make_unique<TXaudioPlayerThread>();
    auto& account = ProgramState().LoginAccount;
    account.UserName = "u1";
    account.UserID = userId;
    account.Code = "c9";
    account.CpuId = GetCpuId();
    virtualAudio.SetInputSource(audio::MakeToneSource(220, 5000));
  }
  void TearDownRecorder() {
    server.Stop();
    conversion.reset();
    com::SetRegistrationFile("");
    ProgramState().LoginAccount = {};
  }

  // A second of tone as a new take; its segment number.
  int32_t RecordTake() {
    const int32_t segment = AddRecordSegment();
    VoiceState().ImmediateRecordStart = 1;
    StartRecordSegment(segment, 22050);
    virtualAudio.LastInput()->Step(5);
    FinishRecording();
    services().Drain();
    EXPECT_TRUE(RecordingExists(segment));
    return segment;
  }

  standin::TStandInServer server;
  std::unique_ptr<TXaudioPlayerThread> conversion;
};

// On the default book's test lesson (101), the file service's upload and the usage log
// on the stand-in.
class RecordingWindowTest : public RecorderWindowTest {
 protected:
  static constexpr const char* kUploadPath = "/Mivo_Check_Upload.php";

  void SetUp() override {
    LessonWindowTest::SetUp();
    SetUpRecorder(7);
    ProgramState().LogServiceUrl = server.Url("");
    BookListState().OpenBookList.ServiceUrls = rtl::TStringList{server.Url(kUploadPath)};
    BookListState().FileServiceRootUrl = "http://file.test";
    server.On("/set/", standin::TextReply("OK"));
    AddBook(defaultBook);
    StudyState().CurLessonIndex = LessonState().BokInfos->FindLesson(101);
    form->EnterMode(0);
    ASSERT_EQ(StudyState().EnteredLessonId, 101);
  }
  void TearDown() override {
    EXPECT_TRUE(services().RunUntil([] { return THttpThread::LiveThreads() == 0; }));
    TearDownRecorder();
    LessonWindowTest::TearDown();
  }

  // Uploads are answered "OK" only once the gate returned is opened.
  auto HoldUploads() {
    auto gate = server.NewGate();
    standin::TReply held = standin::TextReply("OK");
    held.HoldHead = gate;
    server.On(kUploadPath, held);
    return gate;
  }
  // Until the upload under way has been answered and handled.
  bool UploadEnds() {
    return services().RunUntil([this] { return !form->Uploads().UploadBusy; });
  }
  std::vector<standin::TRequest> RequestsTo(const std::string& path) {
    std::vector<standin::TRequest> found;
    for (const standin::TRequest& r : server.Requests())
      if (r.Path == path) found.push_back(r);
    return found;
  }
  // The usage log's posts, once the threads that send them have ended.
  std::vector<std::string> PostedResults() {
    EXPECT_TRUE(services().RunUntil([] { return THttpThread::LiveThreads() == 0; }));
    std::vector<std::string> bodies;
    for (const standin::TRequest& r : RequestsTo("/set/")) bodies.push_back(r.Body);
    return bodies;
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : services().Boxes) texts.push_back(box.Text);
    return texts;
  }
  static std::string G(const char* utf8) { return rtl::Gbk(utf8); }
};

}  // namespace vizu::lessontest
