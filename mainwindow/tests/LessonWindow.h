#pragma once
// The main window over a throw-away program folder that lists the default book,
// with the real voice engine on the stepped virtual sound card and the manual
// services: a lesson can be entered as the learner enters it, headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "BookFixtures.h"
#include "audio/VirtualAudio.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/OperationPanel.h"
#include "book/PageViewState.h"
#include "book/StudyRecord.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/SkinPictures.h"
#include "study/Account.h"
#include "study/BookRequests.h"
#include "mainwindow/BookTable.h"
#include "mainwindow/Form1.h"
#include "mainwindow/MessageHub.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/Shell.h"
#include "study/StudyState.h"
#include "rtl/Paths.h"
#include "testing/ManualServices.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "voice/VizuVoiceControl.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu::lessontest {

// The state owners a window over a lesson fills, back to their start, so that the
// next test does not see the lesson, its records or pointers into a window now gone.
inline void ResetLessonWindowState() {
  StudyState().Reset();
  LessonState().Reset();
  StudyRecordState().Reset();
  PageViewState().Reset();
  OperationPanelState().Reset();
  BookListState().Reset();
  BookRequestState().Reset();
  BookTableState().Reset();
  AccountState().Reset();
  ConversionState().Reset();
}

// A screen wider than the window's design size, its task bar 30 pixels high at the bottom.
class TWideScreen : public IScreenInfo {
 public:
  QRect Screen() override { return {0, 0, 1920, 1080}; }
  QRect WorkArea() override { return {0, 0, 1920, 1050}; }
};

class LessonWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    servicesScope = MakeServices();
    StudyState().Reset();
    ReadStudyRecord(ProgramState().UserFilePrefix + ".EHR");
    UserSettings().Reset();
    BookListState().Reset();
    virtualAudio.SetStepped(true);
    form3 = std::make_unique<TForm3>();
    InitVoiceEngine(ProgramState().UserFilePrefix + ".mivo", "", "");
    form = std::make_unique<TForm1>();
    defaultBook = rtl::ExecutableFolder() + "lib/Default.mivo";
  }
  void TearDown() override {
    // A transfer the test started (a hand-in, a log-in) ends with the test: a worker
    // still running at the process's end would take its per-thread state with it.
    EXPECT_TRUE(services().RunUntil([] { return THttpThread::LiveThreads() == 0; }));
    form.reset();
    if (LessonIsOpen()) FreeLessonData(StudyState().CurLessonIndex);
    form3.reset();
    services().Drain();
    servicesScope.reset();
    ResetLessonWindowState();
  }

  // The window made again with the program's skin pictures in the test's program folder,
  // as the learner sees it: its buttons take their faces' sizes.
  void WithSkinPictures() {
    const std::filesystem::path skin = folder.Path("lib/Images");
    std::filesystem::remove_all(skin);
    std::filesystem::create_directories(skin.parent_path());
    std::filesystem::create_directory_symlink(rtl::ExecutableFolder() + "lib/Images", skin);
    form.reset();
    form = std::make_unique<TForm1>();
  }

  // The program's own vertical bar pictures on Bar and the window's track template, as
  // the window loads them from the program's folder.
  void GiveProgramBarPictures(TVekScrollbar& Bar) {
    const std::string root = ProgramState().AppRootPath;
    ProgramState().AppRootPath = rtl::ExecutableFolder();
    LoadVekScrollbarParts(Bar, "vscroll");
    vcl::TPicture trackShape;
    EXPECT_TRUE(LoadSkinPicture(trackShape, "frame/scroll_v.png"));
    ProgramState().AppRootPath = root;
    form->Chrome().Image_Scroll459->SetPicture(trackShape);
  }

  // Lists a book and reads its lessons into the directory; the first one's index.
  int32_t AddBook(const std::string& path) {
    const int32_t first = LessonState().BokInfos->Count + 1;
    EXPECT_TRUE(ReadBookDirectory(folder.AddFile(path)));
    return first;
  }
  int32_t AddBook(const std::string& name, const TBookContent& book) {
    const int32_t first = LessonState().BokInfos->Count + 1;
    EXPECT_TRUE(ReadBookDirectory(folder.AddBook(name, book)));
    return first;
  }

  // The default book's word book under MyBook/, imported over the learner's word records.
  void ImportDefaultWordBook() {
    std::filesystem::create_directories(folder.Path("MyBook"));
    const std::string wordBook = folder.Path("MyBook/") + WordBookFileName(1);
    std::filesystem::copy_file(rtl::ExecutableFolder() + "MyBook/" + WordBookFileName(1), wordBook);
    WordState().Reset();
    ASSERT_TRUE(LoadWordRecords());
    ASSERT_TRUE(ImportWordBook(wordBook, 1));
  }

  // The voice engine's notices reach the hub, as the window's activation binds them.
  void BindVoiceHub() {
    auto hub = [this](rtl::TMsg& msg, bool& handled) { form->Hub().AppMessage(msg, handled); };
    form3->Player->SetOnNotify(hub);
    form3->Recorder->SetOnNotify(hub);
  }
  void UnbindVoiceHub() {
    form3->Player->SetOnNotify(nullptr);
    form3->Recorder->SetOnNotify(nullptr);
  }

  // 50 ms of the program: each open device (the book's player, the takes' player, the
  // microphone) finishes a buffer.
  void Slice() {
    for (audio::TVirtualDevice& device : virtualAudio.Devices())
      if (!device.Closed()) device.Step(1);
    services().Drain();
    services().Advance(50);
    services().Drain();
  }

  // The manual clock the window runs on; a test whose window waits in blocking
  // transfers on the stand-ins gives one whose sleeps wait for them.
  virtual std::unique_ptr<rtl::TManualServices> MakeServices() { return std::make_unique<rtl::TManualServices>(); }

  rtl::TInstalledCopy<audio::TVirtualAudio> virtualAudio;
  // Installed after the application, whose own services it replaces for the test.
  std::unique_ptr<rtl::TManualServices> servicesScope;
  rtl::TManualServices& services() { return *servicesScope; }
  fixtures::TFixtureFolder folder;
  std::unique_ptr<TForm3> form3;
  std::unique_ptr<TForm1> form;
  std::string defaultBook;
};

}  // namespace vizu::lessontest
