#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BookFixtures.h"
#include "audio/VirtualAudio.h"
#include "book/BokInfos.h"
#include "book/BookFile.h"
#include "book/ClientSettings.h"
#include "book/StudyRecord.h"
#include "book/LessonState.h"
#include "book/PageViewState.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "foundation/DataFolder.h"
#include "rtl/Gbk.h"
#include "foundation/SiteCookies.h"
#include "foundation/SkinPictures.h"
#include "foundation/UnsavedFiles.h"
#include "foundation/VekButton.h"
#include "foundation/WebCache.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Form1.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/SoundNotice.h"
#include "study/StudyState.h"
#include "rtl/Paths.h"
#include "testing/CapturedLog.h"
#include "testing/FileSizeLimit.h"
#include "testing/ManualServices.h"
#include "testing/RefusingSoundHardware.h"
#include "vcl/Forms.h"
#include "voice/AdvancedwavPlayer.h"
#include "voice/AdvancedwavRec.h"
#include "voice/VizuVoiceControl.h"

using namespace vizu;

namespace {

class Life : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    services = std::make_unique<rtl::TManualServices>();
    audio::VirtualAudio().SetStepped(true);
  }
  void TearDown() override {
    form.reset();
    voice.reset();
    services->Drain();
    services.reset();
    vcl::Application().Initialize();  // a shutdown told the application to end
  }
  void MakeForm() { form = std::make_unique<TForm1>(); }
  // A machine whose sound hardware refuses every device, with the notice the program
  // gives for it.
  struct TNoSoundHardware {
    standin::TRefusingSoundHardware refusing;
    TNoSoundNotice notice;
    rtl::TInstallScope<audio::INoSoundHardwareListener> useNotice{notice};
  };
  // The program started with a book named on its command line, its voice engine not yet
  // open.
  void StartOnABookWithoutSoundHardware() {
    const std::string book = GetBookWavFileName(folder.AddBook("book.mivo", fixtures::SampleBook()));
    std::string program = "vizu", param = book;
    char* argv[] = {program.data(), param.data(), nullptr};
    int argc = 2;
    vcl::Application().Initialize(argc, argv);
    rtl::TInstalled<rtl::IAppServices>::Install(services.get());
    voice = std::make_unique<TForm3>(TVoiceFormProfile::Program());
    MakeForm();
  }
  // The voice engine on the fixture's book, with the virtual sound card.
  void StartVoice() {
    voice = std::make_unique<TForm3>();
    const int book = folder.AddBook("book.mivo", fixtures::SampleBook());
    InitVoiceEngine(ProgramState().UserFilePrefix + ".mivo", GetBookWavFileName(book), "");
    ASSERT_TRUE(voice->Recorder && voice->Recorder->IsOpen());
  }
  std::vector<std::string> ShutdownSteps() {
    std::vector<std::string> steps;
    for (const std::string& line : log.Lines())
      if (line.rfind("Shutdown: ", 0) == 0) steps.push_back(line.substr(10));
    return steps;
  }

  rtl::TInstalledCopy<audio::TVirtualAudio> virtualAudio;
  rtl::TInstalledCopy<TStudyState> study;
  rtl::TInstalledCopy<TUserSettings> settings;
  rtl::TInstalledCopy<TPageViewState> pageView;
  fixtures::TFixtureFolder folder;
  standin::TCapturedLog log;
  std::unique_ptr<rtl::TManualServices> services;
  std::unique_ptr<TForm3> voice;
  std::unique_ptr<TForm1> form;
};

TEST_F(Life, CloseWaitsEightSecondsTheExitButtonAndTheCompaction) {
  struct TCase {
    int seconds;
    int16_t hintKind;
    bool exitEnabled;
    bool shuttingDown;
    bool closes;
  };
  for (const TCase& c : {TCase{7, 0, true, false, false}, {8, 0, true, false, true}, {200, 12, true, false, false},
                         {8, 0, false, false, false}, {0, 12, false, true, true}}) {
    MakeForm();
    services->Advance(c.seconds * 1000);
    StudyState().HintKind = c.hintKind;
    StudyState().ShuttingDown = c.shuttingDown;
    form->Chrome().Vek_Exit_M->SetEnabled(c.exitEnabled);
    bool canClose = true;
    form->FormCloseQuery(canClose);
    EXPECT_EQ(canClose, c.closes) << c.seconds << " s, HintKind " << c.hintKind;
    // Only a passed close without the start-up's quit flag shuts down.
    EXPECT_EQ(form->Closing, c.closes && !c.shuttingDown) << c.seconds;
    form.reset();
  }
}

// Asked from outside to end (a logout's signal) while closing is still refused, the
// window closes by its own shutdown as soon as it may: the request is not lost.
TEST_F(Life, AnEndAskedForWhileClosingIsRefusedShutsDownOnceItMay) {
  MakeForm();
  form->Chrome().Vek_Exit_M->SetEnabled(true);
  services->Advance(2000);
  form->EndOnRequest();
  EXPECT_EQ(form->Closing, 0);
  EXPECT_TRUE(ShutdownSteps().empty());
  services->Advance(6000);
  EXPECT_EQ(form->Closing, 1);
  ASSERT_FALSE(ShutdownSteps().empty());
  EXPECT_EQ(ShutdownSteps().back(), "end");
  EXPECT_TRUE(vcl::Application().Terminated());
}

TEST_F(Life, LeavingALessonEarlyKeepsTheSecondsCounting) {
  MakeForm();
  form->Chrome().Vek_Exit_M->SetEnabled(true);  // as once the window has been shown
  services->Advance(2000);
  form->StopStudyTimers();
  services->Advance(6000);
  bool canClose = true;
  form->FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
}

TEST_F(Life, TheOfflineCacheRunsFromTheFirstActivationUntilTheClose) {
  MakeForm();
  form->FormActivate();
  ASSERT_NE(WebCacheState().Thread, nullptr);
  EXPECT_TRUE(rtl::DirectoryExists(ProgramState().AppRootPath + "temp/cache"));
  form->Chrome().Vek_Exit_M->SetEnabled(true);
  services->Advance(8000);
  bool canClose = true;
  form->FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(WebCacheState().Thread, nullptr);
}

// Asked to end by a signal on a disk that takes nothing: what cannot be saved goes to
// the log, no box waits for a click that nobody gives, and the shutdown ends.
TEST_F(Life, AnEndAskedForOnAFullDiskEndsWithoutABox) {
  MakeForm();
  form->Chrome().Vek_Exit_M->SetEnabled(true);
  UnsavedFileNotices().Reset();
  services->Advance(8000);
  services->Boxes.clear();
  {
    standin::TFileSizeLimit full(16);
    form->EndOnRequest();
  }
  ASSERT_FALSE(ShutdownSteps().empty());
  EXPECT_EQ(ShutdownSteps().back(), "end");
  EXPECT_TRUE(services->Boxes.empty()) << services->Boxes[0].Text;
  const auto lines = log.Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("not saved: ", 0) == 0; }));
  UnsavedFileNotices().Reset();
}

TEST_F(Life, ShutdownStopsTheDevicesBeforeCompactingThenSavesAndEnds) {
  StartVoice();
  MakeForm();
  UserSettings().RecordingCount = 101;
  form->Lesson().Timer8.SetEnabled(true);
  form->Button_TestClick();
  EXPECT_EQ(ShutdownSteps(), (std::vector<std::string>{"timers", "state 10", "font", "devices", "compaction",
                                                       "records saved", "caption", "classroom", "end"}));
  EXPECT_FALSE(form->Lesson().Timer8.Enabled());
  EXPECT_EQ(GetPlayState(), 10);
  EXPECT_EQ(voice->Player, nullptr);
  EXPECT_EQ(voice->Recorder, nullptr);
  EXPECT_EQ(form->Caption(), "");
  EXPECT_TRUE(vcl::Application().Terminated());
  // Saved: what the next start reads.
  UserSettings().RecordingCount = 55;
  ASSERT_TRUE(LoadUserSettings());
  EXPECT_EQ(UserSettings().RecordingCount, 0);
  // A passed close does not run the shutdown twice.
  bool canClose = true;
  services->Advance(8000);
  StudyState().HintKind = 0;
  form->Chrome().Vek_Exit_M->SetEnabled(true);
  form->FormCloseQuery(canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(ShutdownSteps().size(), 9u);
}

TEST_F(Life, TheRecordingFileIsCompactedAboveOneHundredTakes) {
  for (int32_t takes : {100, 101}) {
    StartVoice();
    MakeForm();
    UserSettings().RecordingCount = takes;
    form->Button_TestClick();
    const bool compacted = takes > 100;
    EXPECT_EQ(StudyState().HintKind == 12, compacted) << takes;
    // The panels stay disabled: the program ends right after.
    EXPECT_EQ(form->Panel_Main->isEnabled(), !compacted) << takes;
    EXPECT_EQ(form->Panel_Word->isEnabled(), !compacted) << takes;
    ASSERT_TRUE(LoadUserSettings());
    EXPECT_EQ(UserSettings().RecordingCount, compacted ? 0 : 100) << takes;
    form.reset();
    voice.reset();
    StudyState().HintKind = 0;
  }
}

TEST_F(Life, TheStartLinkComesFromTheFirstParameterOrTheCookie) {
  struct TCase {
    std::vector<std::string> params;
    std::string cookie;
    std::string link;
  };
  for (const TCase& c : {TCase{{"lmivo://x/y"}, "", "http://x/y"},
                         {{"LMIVO://x"}, "", "http://x"},
                         {{"mivo://abc"}, "", "http://abc"},
                         {{"http://site/a"}, "", "http://site/a"},
                         {{"book.mivo"}, "http://cookie", ""},
                         {{}, "null", ""},
                         {{}, "http://kept", "http://kept"}}) {
    MakeForm();
    form->Params = c.params;
    form->CookieListLink = c.cookie;
    form->PendingLink.clear();
    form->TakeStartLink();
    EXPECT_EQ(form->PendingLink, c.link) << (c.params.empty() ? c.cookie : c.params[0]);
    form.reset();
  }
  // The cookie's link is taken once.
  SetSiteCookie("MivoClient_ListLink", "http://once", 365);
  MakeForm();
  EXPECT_EQ(form->CookieListLink, "http://once");
  form->TakeStartLink();
  EXPECT_NE(GetSiteCookie("MivoClient_ListLink"), "http://once");
}

TEST_F(Life, CreationSetsTheClientCookies) {
  MakeForm();
  EXPECT_EQ(GetSiteCookie("MivoClient"), "9.00094");
  EXPECT_EQ(GetSiteCookie("PID").size(), 16u);
  EXPECT_EQ(form->Timer11.Interval(), 1000);
  EXPECT_TRUE(form->Timer11.Enabled());
}

TEST_F(Life, ABookGivenAtStartOpensItsLastLessonThroughACopyUnderTemp) {
  const std::string source = folder.Path("given.mivo");
  std::filesystem::copy_file(GetBookWavFileName(folder.AddBook("book.mivo", fixtures::SampleBook())), source);
  MakeForm();
  const int before = LessonState().BokInfos->Count;
  ASSERT_TRUE(form->Lists().OpenLocalBook(source));
  EXPECT_TRUE(rtl::FileExists(folder.Path("Temp/given.mivo")));
  EXPECT_EQ(LessonState().BokInfos->Count, before + 3);
  EXPECT_EQ(StudyState().CurLessonIndex, before + 3);
  EXPECT_EQ(form->Chrome().NavigationState, 3);

  // A copy that cannot be replaced gives way to a fresh name.
  std::filesystem::remove(folder.Path("Temp/given.mivo"));
  std::filesystem::create_directories(folder.Path("Temp/given.mivo/held"));
  ASSERT_TRUE(form->Lists().OpenLocalBook(source));
  std::string copy;
  ASSERT_TRUE(BookWavState().WavFileNames.GetName(BookWavState().WavFileNames.LastIndex(), copy));
  EXPECT_EQ(rtl::ExtractFileExt(copy), ".mivoa");

  // Not a book: nothing is added.
  const int books = BookWavState().WavFileNames.Count;
  const std::string junk = folder.Path("junk.mivo");
  std::filesystem::copy_file(folder.Path("Temp/given.mivo/../" + rtl::ExtractFileName(copy)), junk);
  std::filesystem::resize_file(junk, 10);
  EXPECT_FALSE(form->Lists().OpenLocalBook(junk));
  EXPECT_EQ(BookWavState().WavFileNames.Count, books);
}

// A damaged book given as a file (cut short anywhere, or with bytes changed in its
// header, its directory, its lessons' data or its audio) says so in one notice that
// names the file and what is wrong with it: a book whose directory is damaged is not
// added; one whose directory reads joins, and the load of its lesson names the copy
// it reads and the damage. Changed audio bytes are no damage the program can see:
// such a book opens as it is, without a word.
TEST_F(Life, ADamagedBookGivenSaysWhichFileAndWhatIsWrong) {
  const std::string sound = GetBookWavFileName(folder.AddBook("book.mivo", fixtures::SampleBook()));
  std::string good;
  ASSERT_TRUE(rtl::ReadFileBytes(sound, good));
  TBookFileReader reader;
  ASSERT_TRUE(reader.Open(sound));
  const auto cut = [&](int64_t at) { return good.substr(0, static_cast<size_t>(at)); };
  const auto with = [&](int64_t at, char c) {
    std::string bytes = good;
    bytes[static_cast<size_t>(at)] = c;
    return bytes;
  };
  const auto withI32 = [&](int64_t at, int32_t value) {
    std::string bytes = good;
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  const int64_t size = static_cast<int64_t>(good.size());
  const int64_t lastEntry = reader.DirectoryEnd - kLessonEntrySize;  // the lesson a given book opens on
  enum class TOutcome { BookRefused, LessonRefused, Opens };
  const struct {
    const char* Name;
    std::string Bytes;
    TOutcome Outcome;
    TBookFileError Error;  // what the notice says is wrong
  } cases[] = {
      {"empty", cut(0), TOutcome::BookRefused, TBookFileError::NotBookFile},
      {"cut in the wave header", cut(20), TOutcome::BookRefused, TBookFileError::NotBookFile},
      {"cut after the wave header", cut(44), TOutcome::BookRefused, TBookFileError::NotBookFile},
      {"cut in the audio", cut(reader.BookDataOffset / 2), TOutcome::BookRefused, TBookFileError::NotBookFile},
      {"cut before the book data", cut(reader.BookDataOffset - 1), TOutcome::BookRefused, TBookFileError::NotBookFile},
      {"cut in the book data's header", cut(reader.BookDataOffset + 100), TOutcome::BookRefused, TBookFileError::Truncated},
      {"cut in the speed marks", cut(reader.SpeedMarksOffset + 10), TOutcome::BookRefused, TBookFileError::Truncated},
      {"cut in the lesson entries", cut(reader.DirectoryEnd - 10), TOutcome::BookRefused, TBookFileError::Truncated},
      {"cut in the last lesson's data", cut(size - 100), TOutcome::LessonRefused, TBookFileError::Truncated},
      {"cut in the last lesson's last structure", cut(size - 4), TOutcome::LessonRefused, TBookFileError::Truncated},
      // The directory reads without the tag; the copy made of the book does not.
      {"no RIFF tag", with(0, 'X'), TOutcome::BookRefused, TBookFileError::BadOffset},
      {"RIFF length past the end", with(7, '\x7F'), TOutcome::BookRefused, TBookFileError::NotBookFile},
      {"RIFF length negative", withI32(4, -100), TOutcome::BookRefused, TBookFileError::NotBookFile},
      {"speed marks negative", withI32(reader.BookDataOffset + 512, -1), TOutcome::BookRefused, TBookFileError::BadCount},
      {"lesson count huge", withI32(reader.DirectoryEnd - kLessonEntrySize * static_cast<int64_t>(reader.Entries.size()) - 200, 0x7FFFFFFF), TOutcome::BookRefused,
       TBookFileError::Truncated},
      // Offsets past the file's end: the structure there is cut short.
      {"sentences offset huge", withI32(lastEntry + 8, 0x7FFFFFFF), TOutcome::LessonRefused, TBookFileError::Truncated},
      {"strings offset past the end", withI32(lastEntry + 12, static_cast<int32_t>(size + 10)), TOutcome::LessonRefused,
       TBookFileError::Truncated},
      {"role names offset negative", withI32(lastEntry + 16, -1), TOutcome::LessonRefused, TBookFileError::BadOffset},
      {"cut in the first lesson's data", cut(reader.Entries[0].SentencesOffset + 10), TOutcome::LessonRefused,
       TBookFileError::Truncated},
      {"a byte of the audio", with(reader.BookDataOffset / 2, '\x55'), TOutcome::Opens, TBookFileError::None},
      {"bytes of the audio's end", withI32(reader.BookDataOffset - 8, 0x55555555), TOutcome::Opens, TBookFileError::None},
  };
  // The learner's study record, where the study of a lesson that opens is kept.
  ReadStudyRecord(ProgramState().UserFilePrefix + ".EHR");
  MakeForm();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const int books = BookWavState().WavFileNames.Count;
    const std::string path = folder.Path(std::string("damaged ") + c.Name + ".mivo");
    ASSERT_TRUE(rtl::WriteFileBytes(path, c.Bytes));
    services->Boxes.clear();
    EXPECT_EQ(form->Lists().OpenLocalBook(path), c.Outcome != TOutcome::BookRefused);
    switch (c.Outcome) {
      case TOutcome::BookRefused:
        ASSERT_EQ(services->Boxes.size(), 1u);
        EXPECT_EQ(services->Boxes[0].Text, TBookLists::BookNotOpenedText(path, c.Error));
        EXPECT_EQ(BookWavState().WavFileNames.Count, books);
        break;
      case TOutcome::LessonRefused: {
        ASSERT_EQ(services->Boxes.size(), 1u);
        // The copy the program reads the given book from.
        std::string copy;
        ASSERT_TRUE(BookWavState().WavFileNames.GetName(BookWavState().WavFileNames.LastIndex(), copy));
        EXPECT_EQ(rtl::ExtractFileName(copy), rtl::ExtractFileName(path));
        EXPECT_EQ(services->Boxes[0].Text, rtl::Gbk("无法打开数据文件") + "\r\n" + copy + "\r\n" + BookFileErrorText(c.Error));
        break;
      }
      case TOutcome::Opens:
        for (const auto& box : services->Boxes) ADD_FAILURE() << rtl::GbkToUtf8(box.Text);
        EXPECT_TRUE(LessonIsOpen());
        break;
    }
  }
}

// A book named on the command line opens at the first activation whatever the bytes of
// its name: the system's file names need not be UTF-8 (here one in GBK).
TEST_F(Life, ABookNamedOnTheCommandLineOpensWhateverTheBytesOfItsName) {
  const std::string book = GetBookWavFileName(folder.AddBook("book.mivo", fixtures::SampleBook()));
  for (const std::string& name : {std::string("given.mivo"), rtl::Gbk("课本.mivo")}) {
    SCOPED_TRACE(name);
    const std::string path = folder.Path(name);
    std::filesystem::copy_file(book, path);
    std::string program = "vizu", param = path;
    char* argv[] = {program.data(), param.data(), nullptr};
    int argc = 2;
    vcl::Application().Initialize(argc, argv);
    rtl::TInstalled<rtl::IAppServices>::Install(services.get());  // the start put Qt's back
    MakeForm();
    const int before = LessonState().BokInfos->Count;
    form->FormActivate();
    EXPECT_EQ(LessonState().BokInfos->Count, before + 3);
    EXPECT_EQ(StudyState().CurLessonIndex, before + 3);
    form.reset();
  }
}

// The start opens no sound device: the voice engine, the classroom's shared player and
// the levels wait for their first use (a sentence played, a room entered). So a start
// without sound hardware, given a book and having made the learner's data folder, says
// only what the start has to say, one box at a time; the learner hears of the missing
// sound when a sentence first plays (NoSoundTest).
TEST_F(Life, TheStartOpensNoSoundDeviceAndSaysNothingOfSound) {
  TNoSoundHardware hardware;
  StartOnABookWithoutSoundHardware();
  const bool made = std::exchange(ProgramState().DataFolderMade, true);
  int open = 0, mostOpen = 0;
  services->WhileBoxShown = [&] {
    mostOpen = std::max(mostOpen, ++open);
    services->Drain();
    --open;
  };
  form->FormActivate();
  services->Drain();
  ProgramState().DataFolderMade = made;
  EXPECT_EQ(hardware.refusing.Opens, 0);
  const std::vector<std::string> notices{DataFolderNotice(ProgramState().DataRoot()), TNoSoundNotice::Text()};
  std::vector<std::string> shown;
  for (const auto& box : services->Boxes)
    if (std::find(notices.begin(), notices.end(), box.Text) != notices.end()) shown.push_back(box.Text);
  EXPECT_EQ(shown, std::vector<std::string>{DataFolderNotice(ProgramState().DataRoot())});
  EXPECT_EQ(mostOpen, 1);
}

TEST_F(Life, OnlyTheFirstActivationStartsUp) {
  MakeForm();
  form->FormActivate();
  EXPECT_EQ(form->FirstActivation, 0);
  EXPECT_EQ(form->Caption(), "www.mivo.example");
  form->SetCaption("changed");
  form->FormActivate();
  EXPECT_EQ(form->Caption(), "changed");
}

}  // namespace

TEST_F(Life, ACourseDiscStartInstallsItsPageFoldersAndOpensItsCoursePage) {
  MakeForm();
  const std::string content = folder.Path("lib/Course1/");
  ASSERT_TRUE(rtl::ForceDirectories(content + "lib"));
  ASSERT_TRUE(rtl::ForceDirectories(content + "BookList/Files"));
  ASSERT_TRUE(rtl::ForceDirectories(content + "BookList/quesquiz_aspx_courseid9_files"));
  ASSERT_TRUE(rtl::ForceDirectories(content + "course"));
  ASSERT_TRUE(rtl::WriteFileBytes(content + "BookList/Files/a.txt", "a"));
  ASSERT_TRUE(rtl::WriteFileBytes(content + "BookList/quesquiz_aspx_courseid9.htm", "quiz"));
  ASSERT_TRUE(rtl::WriteFileBytes(content + "BookList/quesquiz_aspx_courseid9_files/b.txt", "b"));
  ASSERT_TRUE(rtl::WriteFileBytes(content + "course/index.htm", "page"));
  const std::vector<std::string> params{"<CDDIR>\\course\\index.htm", "Course", ": [Course1]"};

  ASSERT_TRUE(form->StartFromCourseDisc(params, true));
  EXPECT_TRUE(rtl::FileExists(folder.Path("lib/Files/a.txt")));
  EXPECT_TRUE(rtl::FileExists(folder.Path("lib/quesquiz_aspx_courseid9_files/b.txt")));
  // The disc's shortcut, in the menu folder of the tests' own session.
  if (const char* data = std::getenv("XDG_DATA_HOME")) {
    EXPECT_TRUE(rtl::FileExists(std::string(data) + "/applications/米沃/" + rtl::GbkToUtf8(BookWavState().CDDir.Title) +
                                ".desktop"));
  }

  form->PendingLink = "http://waiting";
  form->OpenCourseFolder(params[0]);
  EXPECT_EQ(form->PendingLink, "");  // the course page took the place of the waiting link
  form->PendingLink = "http://waiting";
  form->OpenCourseFolder("<cddir>\\course\\missing.htm");
  EXPECT_EQ(form->PendingLink, "http://waiting");
}

// Started from a disc, the window carries the course's name and takes the disc's copy
// of the site's pages as its stand-in for the site.
TEST_F(Life, ACourseDiscStartNamesTheCourseAndItsLocalSite) {
  MakeForm();
  const std::string content = folder.Path("lib/Course1/");
  ASSERT_TRUE(rtl::ForceDirectories(content + "BookList"));
  ASSERT_TRUE(rtl::ForceDirectories(content + "course"));
  ASSERT_TRUE(rtl::WriteFileBytes(content + "course/index.htm", "page"));
  form->Params = {"<CDDIR>\\course\\index.htm", "Course", ": [Course1]"};
  form->FormActivate();
  EXPECT_EQ(form->Chrome().CourseTitle, "Course");
  EXPECT_EQ(form->Web().LocalSiteFolder, "file://" + content + "BookList/");
}

// The English program shows the home, book, class and room buttons in English from its
// first activation: their faces are their own, not the Chinese ones.
TEST_F(Life, AnEnglishProgramShowsItsNavigationInEnglish) {
  const std::filesystem::path skin = folder.Path("lib/Images");
  std::filesystem::remove_all(skin);
  std::filesystem::create_directories(skin.parent_path());
  std::filesystem::create_directory_symlink(rtl::ExecutableFolder() + "lib/Images", skin);
  const int32_t language = std::exchange(ClientSettings().ClientLanguage, 1);
  MakeForm();
  form->FormActivate();
  services->Drain();
  ClientSettings().ClientLanguage = language;
  TWindowChrome& chrome = form->Chrome();
  for (auto [button, chinese] : {std::pair{chrome.VekButton_Home, "skin/nav_home_up.png"},
                                 {chrome.VekButton_Panel_Book, "skin/nav_book_up.png"},
                                 {chrome.VekButton_Panel_Class, "skin/nav_class_up.png"},
                                 {chrome.VekButton_Panel_Room, "skin/nav_room_up.png"}}) {
    SCOPED_TRACE(chinese);
    vcl::TPicture face;
    ASSERT_TRUE(LoadSkinPicture(face, chinese));
    EXPECT_TRUE(button->Painted());
    EXPECT_FALSE(button->PictureUp().Empty());
    EXPECT_NE(button->PictureUp().Image(), face.Image());
  }
}
