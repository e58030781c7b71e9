// The two forms of the book file: the MP3 form keeps the PCM form's RIFF size and
// book data, and converting it back puts the book data at RIFF size + 8 again; the
// maker's save of one lesson.
#include <gtest/gtest.h>

#include <functional>

#include "BookFixtures.h"
#include "authoring/BookWriter.h"
#include "authoring/WaveConvert.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "study/StudyState.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "testing/FileSizeLimit.h"
#include "testing/ManualServices.h"

using namespace vizu;

namespace {

int32_t RiffSize(const std::string& bytes) { return rtl::GetI32(bytes.data() + 4); }

class BookWriterTest : public ::testing::Test {
 protected:
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
};

}  // namespace

TEST_F(BookWriterTest, Mp3FormKeepsTheBookDataAndConvertsBack) {
  TBookContent book = fixtures::SampleBook();
  std::string pcmPath = folder.Path("book.mivo"), mp3Path = folder.Path("book-mp3.mivo"),
              backPath = folder.Path("book-back.mivo");
  ASSERT_TRUE(WriteBookFile(pcmPath, book));
  std::string pcm;
  ASSERT_TRUE(rtl::ReadFileBytes(pcmPath, pcm));
  const int32_t riff = RiffSize(pcm);
  ASSERT_EQ(riff, 36 + static_cast<int32_t>(book.Samples.size()));
  const std::string bookData = pcm.substr(static_cast<size_t>(riff) + 8);

  TWaveFormatInfo mp3Format, pcmFormat;
  MakeMp3Format(mp3Format);
  MakePcmFormat(2, pcmFormat);
  ASSERT_EQ(mp3Format.Format.size(), 30u);
  ASSERT_TRUE(ConvertWavFormat(pcmPath, mp3Path, mp3Format));
  std::string mp3;
  ASSERT_TRUE(rtl::ReadFileBytes(mp3Path, mp3));
  EXPECT_EQ(RiffSize(mp3), riff);
  EXPECT_EQ(mp3.substr(50, 4), "DATA");
  const int32_t mp3Length = rtl::GetI32(mp3.data() + 54);
  EXPECT_LT(mp3Length, riff / 5);
  EXPECT_EQ(mp3.substr(58 + static_cast<size_t>(mp3Length)), bookData);  // right behind the MP3 audio
  TBookFileReader reader;
  EXPECT_EQ(reader.Open(mp3Path).What, TBookFileError::NotBookFile);

  ASSERT_TRUE(ConvertWavFormat(mp3Path, backPath, pcmFormat));
  std::string back;
  ASSERT_TRUE(rtl::ReadFileBytes(backPath, back));
  EXPECT_EQ(RiffSize(back), riff);
  EXPECT_EQ(rtl::GetI32(back.data() + 40), static_cast<int32_t>(book.Samples.size()));
  EXPECT_EQ(back.substr(static_cast<size_t>(riff) + 8), bookData);
  ASSERT_TRUE(reader.Open(backPath));
  EXPECT_EQ(reader.Entries.size(), 3u);
}

// Very short audio: its MP3 form lies within 2000 bytes of the RIFF end, yet the book
// data must still follow the MP3 audio directly, not sit at RIFF size + 8 where a
// PCM reader would take the MP3 file for a PCM book.
TEST_F(BookWriterTest, VeryShortAudioKeepsTheBookDataBehindTheMp3Audio) {
  TBookContent book = fixtures::SampleBook();
  book.Samples.resize(1000);
  std::string pcmPath = folder.Path("short.mivo"), mp3Path = folder.Path("short-mp3.mivo");
  ASSERT_TRUE(WriteBookFile(pcmPath, book));
  std::string pcm;
  ASSERT_TRUE(rtl::ReadFileBytes(pcmPath, pcm));
  const int32_t riff = RiffSize(pcm);
  const std::string bookData = pcm.substr(static_cast<size_t>(riff) + 8);

  TWaveFormatInfo mp3Format;
  MakeMp3Format(mp3Format);
  ASSERT_TRUE(ConvertWavFormat(pcmPath, mp3Path, mp3Format));
  std::string mp3;
  ASSERT_TRUE(rtl::ReadFileBytes(mp3Path, mp3));
  EXPECT_EQ(RiffSize(mp3), riff);
  const int32_t mp3Length = rtl::GetI32(mp3.data() + 54);
  ASSERT_GT(mp3Length, 0);
  ASSERT_LT(riff + 8 - (58 + mp3Length), 2000);  // close enough that the padding rule would reach
  EXPECT_TRUE(mp3.substr(58 + static_cast<size_t>(mp3Length)) == bookData);
  TBookFileReader reader;
  EXPECT_FALSE(reader.Open(mp3Path));
}

TEST_F(BookWriterTest, MakerSave) {
  std::string working = folder.Path("temp/work.wav");
  std::string tone = fixtures::MakeTone(22050, 1000);
  ASSERT_TRUE(rtl::WriteFileBytes(working, PcmWaveHeader(22050, static_cast<uint32_t>(tone.size())) + tone + "stale"));

  TBookLesson lesson;
  lesson.Entry.PageFlag = 1;
  lesson.Entry.BackColor = 0xFFFFFF;
  lesson.Entry.LessonId = 55;  // the maker always writes 0
  lesson.Entry.Title1 = "kept?";
  TSentenceRecord s{};
  s.Start = 100;
  s.Length = 2000;
  lesson.Sentences = {s, s};
  lesson.Strings = rtl::TStringList{"One.", "Two."};
  lesson.Extras = TExtrasWriter().Seen(std::vector<TSentenceExtra>(2)).Npwd(550).Pnma({}, {}).Data();
  lesson.Pictures.push_back(TBookPicture{0, fixtures::MakeSolidJpeg(550, 300, 255)});
  TBookInfoRecord last;
  last.Bytes[4] = 9;
  last.Bytes[100] = 0x42;

  std::string target = folder.Path("saved.mivo");
  std::string error;
  ASSERT_TRUE(SaveMakerBook(working, target, lesson, last, &error)) << error;
  std::string saved;
  ASSERT_TRUE(rtl::ReadFileBytes(target, saved));
  EXPECT_EQ(rtl::GetI32(saved.data() + 20) & 0xFFFF, 0x55);  // the MP3 form

  TWaveFormatInfo pcmFormat;
  MakePcmFormat(2, pcmFormat);
  std::string opened = folder.Path("opened.mivo");
  ASSERT_TRUE(ConvertWavFormat(target, opened, pcmFormat));
  int index = folder.AddFile(opened);
  ASSERT_TRUE(ReadBookDirectory(index));
  const TLessonRecord& r = LessonState().BokInfos->GetLesson(1);
  EXPECT_EQ(r.LessonId, 0);
  // The whole audio, counted from its first byte as the sentences are.
  EXPECT_EQ(r.AudioStart, 0);
  EXPECT_EQ(r.AudioLength, static_cast<int32_t>(tone.size()));
  EXPECT_EQ(r.Flags, 0);
  EXPECT_EQ(r.PageFlag, 1);
  EXPECT_EQ(LessonState().LessonTitles[0], "");
  EXPECT_NEAR(r.BookVersion, rtl::Now(), 1e-6);
  TBookFileReader reader;
  ASSERT_TRUE(reader.Open(opened));
  EXPECT_EQ(reader.Info.Count(), 1);
  EXPECT_EQ(reader.Info.Bytes[4], 0);
  EXPECT_EQ(reader.Info.Bytes[100], 0x42);
  char range[8];  // as stored, not only as read
  ASSERT_TRUE(reader.ReadAt(reader.DirectoryEnd - kLessonEntrySize + 28, range, 8));
  EXPECT_EQ(rtl::GetI32(range), 0);
  EXPECT_EQ(rtl::GetI32(range + 4), static_cast<int32_t>(tone.size()));
  char block[8];
  ASSERT_TRUE(reader.ReadAt(reader.BookDataOffset + 396, block, 8));
  EXPECT_EQ(rtl::GetI32(block), 100);  // the header block counts 1 to 100
  char counts[14];
  ASSERT_TRUE(reader.ReadAt(r.SentencesOffset + 2 * 148, counts, 14));
  EXPECT_EQ(std::string(counts, 6), std::string(6, '\0'));  // an empty exercise header

  StudyState().CurLessonIndex = 1;
  ASSERT_TRUE(LoadLessonData(1));
  EXPECT_EQ(LessonState().LessonStrings, lesson.Strings);
  EXPECT_EQ(LessonState().LessonPictures[0].Height, 300);
  StudyState().CurLessonIndex = 0;
}

TEST_F(BookWriterTest, MakerSaveRefusedWhenTheTargetStays) {
  std::string working = folder.Path("temp/work.wav");
  std::string wav = PcmWaveHeader(22050, 4) + std::string(4, '\0');
  ASSERT_TRUE(rtl::WriteFileBytes(working, wav));
  std::string target = folder.Path("busy.mivo");
  ASSERT_TRUE(rtl::ForceDirectories(target + "/inside"));  // cannot be deleted as a file
  std::string error;
  EXPECT_FALSE(SaveMakerBook(working, target, TBookLesson{}, TBookInfoRecord{}, &error));
  EXPECT_EQ(error, rtl::Gbk("文件被占用，无法保存"));
  std::string after;
  ASSERT_TRUE(rtl::ReadFileBytes(working, after));
  EXPECT_EQ(after, wav);
}

// A write that fails part way (the disk full) leaves the file that was there whole and
// says why, for the PCM book and both conversions.
TEST_F(BookWriterTest, AFailedWriteKeepsTheFileThatWasThere) {
  const std::string pcm = folder.Path("book.mivo"), mp3 = folder.Path("book-mp3.mivo");
  ASSERT_TRUE(WriteBookFile(pcm, fixtures::SampleBook()));
  TWaveFormatInfo mp3Format, pcmFormat;
  MakeMp3Format(mp3Format);
  MakePcmFormat(2, pcmFormat);
  ASSERT_TRUE(ConvertWavFormat(pcm, mp3, mp3Format));
  const std::string old = "the file that was there";
  struct TCase {
    const char* what;
    std::function<bool(const std::string& target, std::string* error)> write;
  } cases[] = {
      {"PCM book", [&](const std::string& t, std::string* e) { return WriteBookFile(t, fixtures::SampleBook(), e); }},
      {"to MP3", [&](const std::string& t, std::string* e) { return ConvertWavFormat(pcm, t, mp3Format, e); }},
      {"to PCM", [&](const std::string& t, std::string* e) { return ConvertWavFormat(mp3, t, pcmFormat, e); }},
  };
  for (const TCase& c : cases) {
    const std::string target = folder.Path("old.mivo");
    ASSERT_TRUE(rtl::WriteFileBytes(target, old));
    std::string error;
    {
      standin::TFileSizeLimit full(4000);
      EXPECT_FALSE(c.write(target, &error)) << c.what;
    }
    EXPECT_NE(error.find("File too large"), std::string::npos) << c.what << ": " << error;
    std::string now;
    ASSERT_TRUE(rtl::ReadFileBytes(target, now));
    EXPECT_EQ(now, old) << c.what;
    EXPECT_FALSE(rtl::FileExists(target + ".part")) << c.what;
    EXPECT_TRUE(c.write(target, &error)) << c.what << ": " << error;
  }
}
