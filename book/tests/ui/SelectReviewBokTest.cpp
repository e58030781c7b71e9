// The review list takes a book file in only when its lesson table reads whole, and
// an MP3 only when it became a book file.
#include <gtest/gtest.h>

#include "BookFixtures.h"
#include "BookUiApp.h"
#include "PackageFixtures.h"
#include "book/BokInfos.h"
#include "book/LessonState.h"
#include "book/SelectReviewBok.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "voice/XaudioPlayerThread.h"

using namespace vizu;
using vizu::uitest::App;

namespace {

// Stands in for the open dialog: an empty File plays the user who cancels. The filter is noted
// before that check, so it can be inspected even after a cancelled call.
class TChosenFile : public IOpenFileDialog {
 public:
  bool Execute(const std::string& filter, std::string& fileName) override {
    Filter = filter;
    if (File.empty()) return false;
    fileName = File;
    return true;
  }
  std::string File, Filter;
};

class SelectReviewBokTest : public ::testing::Test {
 protected:
  // The application comes first because the form is a widget, and the folders and the lesson
  // directory are set up before the form that works on them. TearDown takes the form and the
  // player down before it resets the shared lesson and wave state.
  void SetUp() override {
    App();
    services = std::make_unique<rtl::TManualServices>();
    dir = temp.Path() + "/";
    InitProgramFolders(dir);
    BookWavState().Reset();
    BookWavState().WavFileNames.SetRootFolder(dir);
    InitLessonDirectory();
    conv = std::make_unique<TXaudioPlayerThread>();
    form = std::make_unique<TSelectReviewBok>();
  }
  void TearDown() override {
    form.reset();
    conv.reset();
    LessonState().Reset();
    BookWavState().Reset();
  }
  // Clicks the button as the main window does; its Tag afterwards.
  intptr_t Add(const std::string& file) {
    chosen.File = file;
    // Starts at 1 so that a 0 afterwards can only have been written by the click.
    form->VekAdd->Tag = 1;
    form->VekAdd->Click();
    return form->VekAdd->Tag;
  }
  int Lessons() { return LessonState().BokInfos->Count; }
  std::string Put(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(rtl::WriteFileBytes(dir + name, bytes));
    return dir + name;
  }

  std::unique_ptr<rtl::TManualServices> services;
  standin::TTempFolder temp;
  std::string dir;
  TChosenFile chosen;
  // Declared after the dialog it refers to, so it is built later and destroyed first; swapping the
  // two would install an object that does not exist yet.
  rtl::TInstallScope<IOpenFileDialog> useChosen{chosen};
  std::unique_ptr<TXaudioPlayerThread> conv;
  std::unique_ptr<TSelectReviewBok> form;
};

TEST_F(SelectReviewBokTest, OnlyAWholeBookFileIsTakenIn) {
  const TBookContent book = fixtures::SampleBook();
  const int lessons = static_cast<int>(book.Lessons.size());
  std::string bytes;
  ASSERT_TRUE(WriteBookFile(dir + "whole.wav", book));
  ASSERT_TRUE(rtl::ReadFileBytes(dir + "whole.wav", bytes));
  uint32_t riff = 0;
  // The RIFF size leaves out its own 8 header bytes, so riff + 8 is where the wave part ends and
  // the book data begins.
  std::memcpy(&riff, bytes.data() + 4, 4);
  // Cut inside the last lesson entry.
  const size_t entriesEnd = riff + 8 + 512 + 4 + 4 * book.SpeedMarks.size() + 20 + 200 + 324 * size_t(lessons);
  // An entry takes 324 bytes, so cutting 100 off the end of the table leaves 224 bytes of the last
  // lesson and every earlier entry whole.
  const std::string cut = Put("cut.wav", bytes.substr(0, entriesEnd - 100));
  const std::string plain = Put("plain.wav", PcmWaveHeader(22050, 2000) + std::string(2000, '\0'));

  struct TCase {
    const char* what;
    std::string file;
    const char* box;  // nullptr: none
  };
  const TCase refused[] = {{"cancelled", "", nullptr},
                           {"not there", dir + "missing.wav", "无法打开目标文件。"},
                           {"a plain recording", plain, "无法识别的文件格式。"},
                           {"a book cut in its lesson table", cut, "无法识别的文件格式。"}};
  for (const TCase& c : refused) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so that the count of one below belongs to this file alone.
    services->Boxes.clear();
    EXPECT_EQ(Add(c.file), 1);
    EXPECT_EQ(Lessons(), 0);
    EXPECT_EQ(BookWavState().WavFileNames.Count, 0);
    if (c.box) {
      ASSERT_EQ(services->Boxes.size(), 1u);
      EXPECT_EQ(services->Boxes[0].Text, rtl::Gbk(c.box));
    } else {
      EXPECT_TRUE(services->Boxes.empty());
    }
  }
  EXPECT_EQ(chosen.Filter, rtl::Gbk("听力录音文件|*.wav|mp3|*.mp3"));

  // Twice: its lessons twice, its path twice.
  for (int k = 1; k <= 2; ++k) {
    EXPECT_EQ(Add(dir + "whole.wav"), 0);
    EXPECT_EQ(Lessons(), k * lessons);
    EXPECT_EQ(BookWavState().WavFileNames.Count, k);
  }
  // GetLesson counts from 1 while book.Lessons counts from 0; both lines speak of the same lesson.
  const TLessonRecord& first = LessonState().BokInfos->GetLesson(1);
  EXPECT_EQ(first.Study.NewFlag, 1);
  EXPECT_EQ(first.SentenceCount, book.Lessons[0].Sentences.size());
}

// The MP3 branch waits for the conversion and reports what it gave, not a fixed time.
TEST_F(SelectReviewBokTest, AnMp3CountsOnlyWhenItBecameABookFile) {
  const fixtures::TPackageParts parts = fixtures::MakeContentPackage(fixtures::SampleBook());
  // The bare sound has no book in it, so the Tag must stay 1 and no lesson may appear. The whole
  // package below carries the same sound and is taken in.
  EXPECT_EQ(Add(Put("bare.mp3", parts.Mp3)), 1);
  EXPECT_EQ(Lessons(), 0);
  EXPECT_EQ(Add(Put("A.MP3", parts.Bytes())), 0);  // the extension in any case
  EXPECT_EQ(Lessons(), static_cast<int>(fixtures::SampleBook().Lessons.size()));
  // The converted book file lies beside the MP3 under the same base name.
  EXPECT_TRUE(rtl::FileExists(dir + "A.mivo"));
}

}  // namespace
