#pragma once
// The pane made and activated as a host makes it, in a host folder of its own, the
// default book in its lesson directory and the user, upload and log services as
// stand-ins on this machine, the learner logged in by the activation; a lesson opened
// as the book list opens it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Book.h"
#include "Drill.h"
#include "DrillExercise.h"
#include "PaneChrome.h"
#include "PaneCommands.h"
#include "PaneFixtures.h"
#include "PaneLogin.h"
#include "PanePress.h"
#include "PaneTestSupport.h"
#include "PaneUserService.h"
#include "audio/VirtualAudio.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/StudyRecord.h"
#include "com/Com.h"
#include "foundation/AppGlobals.h"
#include "foundation/MachineIdentity.h"
#include "net/Cookies.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "study/StudyState.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"
#include "voice/VizuVoiceControl.h"
#include "testing/BuildPaths.h"

namespace bookpane_test {

inline const std::string kUpload = "/up/Save.asp";

inline std::string Line(int field, int points, const std::string& answer, const std::string& model) {
  return "&Action=" + std::to_string(field) + "<" + std::to_string(points) + "<" +
         rtl::PercentEncode(rtl::XmlEscape(answer)) + "<" + rtl::PercentEncode(rtl::XmlEscape(model));
}

class TPaneLessonTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vcl::Application().Initialize(); }
  void SetUp() override {
    audio::VirtualAudio().SetStepped(true);
    audio::VirtualAudio().SetInputSource(audio::MakeSilenceSource());
    net::SetCookieFilePath(host_.Path() + "/cookies.txt");
    com::SetRegistrationFile(host_.Path() + "/classes");
    ASSERT_EQ(com::RegisterServer(standin::BuildPath("QORMP3_LIBRARY")), com::S_OK);
    bookpane_test::MakePaneHostFolder(host_.Path() + "/");
    if (HasFatalFailure()) return;
    Server.On(kUpload, standin::TextReply("OK"));
    pane_ = std::make_unique<bookpane_test::TPane>(host_.Path() + "/");
    book_ = &pane_->Form();
    // The learner logged in on this machine before and had it remembered: a click on
    // the name box logs tom in.
    ServeUserService(Server, Account(42, "c9", "tom"), true);
    In([&] { vizu::BookListState().UserServiceRootUrl = Server.Url(""); });
    if (QLabel* box = book_->Window()->findChild<QLabel*>(QStringLiteral("PbUserName"))) Press(*box, 2, 2);
    ASSERT_TRUE(services_.RunUntil([&] { return !book_->Login().Requesting(); }));
    book_->Drill().OnUsage = [this](int32_t panel, int32_t score) { usage_.push_back({panel, score}); };
  }
  void TearDown() override {
    if (pane_) {
      book_->Enter([] {
        vizu::FreeLessonData(vizu::StudyState().CurLessonIndex);
        vizu::StudyState().CurLessonIndex = 0;
      });
      pane_->Close();
      pane_.reset();
    }
    Server.Stop();
    net::SetCookieFilePath("");
    com::SetRegistrationFile("");
  }
  // A lesson of the default book opened as the book list opens it, a field asked for
  // by the command.
  void Open(int32_t requestedItem = 0, int32_t lessonId = 101) {
    In([&] {
      vizu::InitLessonDirectory();
      vizu::CreateStudyRecord(book_->State().UserBase + ".EHR");
      ASSERT_TRUE(vizu::RegisterBookFile(rtl::ExecutableFolder() + "lib/Default.mivo"));
      vizu::BookListState().OpenBookList.ServiceUrls = rtl::TStringList{Server.Url(kUpload)};
      vizu::ProgramState().LogServiceUrl = Server.Url("");
      book_->Commands().RequestedItem = requestedItem;
      if (BeforeOpen) BeforeOpen();
      vizu::StudyState().CurLessonIndex = vizu::LessonState().BokInfos->FindLesson(lessonId);
      ASSERT_GT(vizu::StudyState().CurLessonIndex, 0);
      ASSERT_TRUE(book_->EnterCurBok(0));
    });
  }
  template <class Fn>
  void In(Fn&& fn) {
    book_->Enter(std::forward<Fn>(fn));
  }
  bookpane::TExercisePanels& Sheet() { return book_->Exercise(); }
  // Typed into the answer edit at the field and kept by Enter.
  void Type(int32_t field, const std::string& gbk, int panel = 9) {
    In([&] {
      vizu::OperationPanelState().CurAnswerItem = field;
      Sheet().EditFill(panel)->setText(QString::fromStdString(rtl::GbkToUtf8(gbk)));
      Sheet().EditFill_9KeyDown(panel, Qt::Key_Return);
    });
  }
  uint8_t Step() {
    uint8_t step = 0;
    In([&] { step = vizu::StudyState().PlayState; });
    return step;
  }
  std::string AnswerOf(int32_t field) {
    std::string a;
    In([&] { a = vizu::StudyRecordState().ExerciseResults[static_cast<size_t>(field - 1)]->AnswerText(); });
    return a;
  }
  std::vector<standin::TRequest> RequestsTo(const std::string& path) {
    std::vector<standin::TRequest> found;
    for (const standin::TRequest& r : Server.Requests())
      if (r.Path == path) found.push_back(r);
    return found;
  }
  // The reports the log service got, once n have come.
  std::vector<std::string> Reports(size_t n) {
    EXPECT_TRUE(services_.RunUntil([&] { return RequestsTo("/set/").size() >= n; }));
    std::vector<std::string> bodies;
    for (const standin::TRequest& r : RequestsTo("/set/")) bodies.push_back(r.Body);
    return bodies;
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& b : services_.Boxes) texts.push_back(rtl::GbkToUtf8(b.Text));
    return texts;
  }
  // A take of the learner's voice into the voice field, recorded from its record part
  // until it ends by itself; with blocks > 0, only that many of the microphone's blocks
  // come in and the take is left running.
  void RecordVoiceAnswer(int panel = 9, int blocks = 0) {
    std::vector<int16_t> voice(22050);
    for (size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<int16_t>((i / 5) % 2 ? 20000 : -20000);
    audio::VirtualAudio().SetInputSource(audio::MakeSampleSource(std::move(voice), 22050));
    int x = 0, y = 0;
    In([&] {
      const vizu::TExerciseGroup& g = *vizu::LessonState().ExerciseGroups[3];
      x = g.X() + 2;
      y = g.Top() + 2 - Sheet().ScrollOffset(panel);
    });
    In([&] { panel == 9 ? Sheet().PbDisplay_9MouseDown(x, y) : Sheet().PbDisplay_10MouseDown(x, y); });
    ASSERT_GT(rtl::StrToIntDef(AnswerOf(4), 0), 0);
    if (blocks > 0) {
      for (int n = 0; n < blocks; ++n) {
        services_.Advance(10);
        if (auto mic = audio::VirtualAudio().LastInput(); mic && !mic->Closed()) mic->Step(1);
        services_.Drain();
      }
      return;
    }
    bool ended = false;
    for (int n = 0; n < 5000 && !ended; ++n) {
      services_.Advance(10);
      if (auto mic = audio::VirtualAudio().LastInput(); mic && !mic->Closed()) mic->Step(1);
      if (auto out = audio::VirtualAudio().LastOutput(); out && !out->Closed()) out->Step(1);
      services_.Drain();
      In([&] { ended = vizu::RecordingExists(rtl::StrToIntDef(AnswerOf(4), 0)) && !vizu::IsRecording(); });
    }
    ASSERT_TRUE(ended);
  }

  standin::TTempFolder host_;
  standin::TTempFolder tmp_;
  standin::TUserFoldersScope tmpDir_{tmp_.Path()};
  rtl::TInstalledCopy<audio::TVirtualAudio> virtualAudio_;
  rtl::TManualServices services_;
  standin::TStandInServer Server;
  std::unique_ptr<bookpane_test::TPane> pane_;
  bookpane::TBook* book_ = nullptr;
  std::vector<std::pair<int32_t, int32_t>> usage_;
  // Runs in the pane just before the lesson opens.
  std::function<void()> BeforeOpen;
};

}  // namespace bookpane_test
