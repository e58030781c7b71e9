// The default book the build makes (lib/Default.mivo beside the executables): it
// reads, its lesson loads, and every sentence's audio range holds speech with
// silence between the sentences.
#include <gtest/gtest.h>

#include <cstdlib>

#include "BookFixtures.h"
#include "book/BokInfos.h"
#include "book/BookStartup.h"
#include "book/LessonState.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "book/LessonData.h"
#include "mainwindow/StudyState.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"

using namespace vizu;

TEST(DefaultBook, OpensAndLoads) {
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  std::string path = rtl::ExecutableFolder() + "lib/Default.mivo";
  ASSERT_TRUE(rtl::FileExists(path));
  int index = folder.AddFile(path);
  ASSERT_TRUE(ReadBookDirectory(index));
  ASSERT_EQ(LessonState().BokInfos->Count, 1);
  EXPECT_EQ(LessonState().LessonTitles[0], "At the Library");
  EXPECT_EQ(LessonState().LessonTitles2[0], rtl::Gbk("在图书馆"));
  StudyState().CurLessonIndex = 1;
  ASSERT_TRUE(LoadLessonData(1));
  const TLessonRecord& r = LessonState().BokInfos->GetLesson(1);
  ASSERT_EQ(r.SentenceCount, 12);
  EXPECT_EQ(LessonState().RoleNames.Lines(), (std::vector<std::string>{"Li Ming", "Anna"}));
  EXPECT_EQ(LessonState().RoleCount, 2);
  EXPECT_EQ(StudyState().PageLayoutMode, 0);  // flowing text: the page view lays it out
  EXPECT_EQ(r.PictureCount, 0);

  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(path, bytes));
  const int32_t dataSize = rtl::GetI32(bytes.data() + 40);
  EXPECT_EQ(r.AudioLength - r.AudioStart, dataSize);
  EXPECT_EQ(rtl::GetI32(bytes.data() + 24), 22050);
  auto peak = [&](int32_t from, int32_t to) {
    int m = 0;
    for (int32_t at = from & ~1; at + 1 < to; at += 2) m = std::max(m, std::abs(int{PeekI16(reinterpret_cast<const uint8_t*>(bytes.data()), 44 + at)}));
    return m;
  };
  int32_t previousEnd = 0;
  for (int k = 1; k <= 12; ++k) {
    const TSentenceRecord* s = LessonSentence(k);
    SCOPED_TRACE("sentence " + std::to_string(k));
    EXPECT_GT(s->Start, previousEnd);
    EXPECT_GT(s->Length, 22050);  // more than half a second of speech
    EXPECT_LE(s->Start + s->Length, dataSize);
    EXPECT_GT(peak(s->Start, s->Start + s->Length), 3000);
    EXPECT_EQ(peak(previousEnd, s->Start), 0);  // the gap before it is silent
    EXPECT_FALSE(LessonState().LessonStrings[s->EnglishTextIndex].empty());
    EXPECT_FALSE(LessonState().LessonStrings[s->ChineseTextIndex].empty());
    EXPECT_EQ(s->Kind, k == 1 ? 2 : 4);  // the title, then dialogue lines
    EXPECT_EQ(int{s->Tag}, k == 1 ? 0 : (k % 2 == 0 ? 1 : 2));  // Li Ming, then Anna, in turn
    previousEnd = s->Start + s->Length;
  }
  StudyState().CurLessonIndex = 0;
}

// What ./run does on a fresh program folder: the default book is in the book list,
// its lesson is in the directory and loads, and leaving stores the list behind the
// user settings.
TEST(DefaultBook, FreshProgramFolderStartsWithIt) {
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  rtl::ForceDirectories(folder.Path("lib"));
  ASSERT_TRUE(rtl::CopyFile(rtl::ExecutableFolder() + "lib/Default.mivo", folder.Path("lib/Default.mivo"), false));
  InitAppGlobals(folder.Root());
  InitBookContent();
  ASSERT_EQ(BookWavState().WavFileNames.Count, 1);
  EXPECT_EQ(BookWavState().WavFileNames.Names()[0], folder.Path("lib/Default.mivo"));
  ASSERT_EQ(LessonState().BokInfos->Count, 1);
  StudyState().CurLessonIndex = 1;
  EXPECT_TRUE(LoadLessonData(1));
  SaveBookContent();
  std::string settings;
  ASSERT_TRUE(rtl::ReadFileBytes(folder.Path("User/user.ini"), settings));
  ASSERT_GT(settings.size(), 2155u);
  EXPECT_EQ(rtl::GetI32(settings.data() + 2151), 1);
  EXPECT_EQ(settings.substr(2155), folder.Path("lib/Default.mivo") + "\r\n");
}
