/*
 * Checks the exporters that turn a lesson into a wave, a small book or an install disk by running
 * each one and reading back what it made. The wave tests cut from a PCM book whose bytes tell
 * their own position. The package tests fill a TLessonPackageSource by hand and inspect the book
 * built from it. The disk tests share a fixture that points the program's root folder at a
 * temporary one and fills the global open book list; list file, templates and start page are put
 * in place before MakeBookDisk runs.
 */
#include "authoring_tools/OfflineDisk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "TransferTestSupport.h"
#include "authoring_tools/LessonExport.h"
#include "book/BookFile.h"
#include "book/BookListFile.h"
#include "book/OperationRecord.h"
#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/BuildPaths.h"

using namespace vizu;

namespace {

// Copies through memcpy because the offset need not be aligned. The bytes are taken in the
// machine's own order, which matches the file's on a little-endian machine. The caller must see to
// it that at + 4 does not pass the end of b.
uint32_t U32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A PCM book whose audio byte at file offset o is o's low byte, then book data.
std::string PcmBook(uint32_t audioBytes) {
  // With 30000 audio bytes the audio fills file offsets 44 to 30043 and the first 'B' stands at
  // 30044, so a copy that ran on into the book data would not compare equal.
  std::string b = PcmWaveHeader(22050, audioBytes);
  for (uint32_t i = 0; i < audioBytes; ++i) b += static_cast<char>((44 + i) & 0xFF);
  return b + std::string(600, 'B');
}

TEST(LessonWave, ExportsTheLessonOrEachSentenceWithItsPauseAndNeverTheBookData) {
  standin::TTempFolder folder;
  const std::string book = folder.Path() + "/book.mivo", out = folder.Path() + "/out.wav";
  ASSERT_TRUE(rtl::WriteFileBytes(book, PcmBook(30000)));
  struct Case {
    int mode;
    // Starts count from the first audio byte, not from the head of the file: 5000 here is file
    // offset 5044.
    int32_t start, length;
    std::vector<std::pair<int32_t, int32_t>> sentences;
    int64_t written;
    uint32_t headerData;
  };
  // The pauses expected here and in the next test fit one 512-byte block of silence per full 200
  // bytes of speech: 4000 bytes earn 20 blocks and 100 bytes earn none, so the last case comes to
  // 4000 + 10240 + 100 = 14340.
  const std::vector<Case> cases = {
      {0, 0, 2000, {}, 2000, 2000},
      {0, 5000, 3000, {}, 23000, 3000},   // past byte 1000: 20000 more, the header keeps the length
      {0, 20000, 5000, {}, 10000, 5000},  // the copy stops at the end of the audio
      {kLessonWaveBySentence, 44, 0, {{1000, 4000}, {6000, 100}}, 4000 + 20 * 512 + 100, 4000 + 20 * 512 + 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(ExtractLessonWave({book, c.start, c.length, c.sentences}, c.mode, out), c.written);
    std::string wav;
    ASSERT_TRUE(rtl::ReadFileBytes(out, wav));
    // The cases write over the same out file, so the exact size also shows that nothing of a
    // longer earlier wave is left: the third case is shorter than the second.
    ASSERT_EQ(wav.size(), 44u + c.written);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(U32(wav, 40), c.headerData);
    // The RIFF size leaves out its own first 8 bytes, so it is the data size plus 44 - 8 = 36.
    // Like the data size it follows the header's length, even where the copy was longer or
    // shorter.
    EXPECT_EQ(U32(wav, 4), c.headerData + 36);
    const std::string source = PcmBook(30000);
    if (c.sentences.empty()) {
      EXPECT_EQ(wav.substr(44), source.substr(static_cast<size_t>(44 + c.start), static_cast<size_t>(c.written)));
    } else {
      EXPECT_EQ(wav.substr(44, 4000), source.substr(44 + 1000, 4000));
      EXPECT_EQ(wav.substr(44 + 4000, 20 * 512), std::string(20 * 512, '\0'));
      EXPECT_EQ(wav.substr(44 + 4000 + 20 * 512), source.substr(44 + 6000, 100));
    }
  }
  // A book that is not there gives -1, which keeps it apart from 0, the answer when the sentences
  // yield no audio.
  EXPECT_EQ(ExtractLessonWave({folder.Path() + "/none.mivo", 44, 10, {}}, 0, out), -1);
}

// A sentence record may claim any length: its pause follows the speech the book's
// audio holds, so a damaged record cannot ask for megabytes of silence.
TEST(LessonWave, ASentencesPauseIsBoundByTheAudioTheBookHolds) {
  standin::TTempFolder folder;
  const std::string book = folder.Path() + "/book.mivo", out = folder.Path() + "/out.wav";
  ASSERT_TRUE(rtl::WriteFileBytes(book, PcmBook(30000)));
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> sentences;
    int64_t spoken, pauseBlocks;
  };
  // The first case can speak 30000 - 1000 = 29000 bytes, and 29000 / 200 gives its 145 blocks.
  // Counted from the claimed 20000000 bytes the pause would be 100000 blocks, about 51 MB.
  const std::vector<Case> cases = {
      {{{1000, 20000000}}, 29000, 145},      // runs past the audio: 29000 bytes of it are there
      {{{40000, 20000000}}, 0, 0},           // starts past the audio: nothing, no pause
      {{{1000, 2000}, {2000, -5}}, 2000, 10},  // a negative length is nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentences.front().first);
    const int64_t written = c.spoken + c.pauseBlocks * 512;
    EXPECT_EQ(ExtractLessonWave({book, 44, 0, c.sentences}, kLessonWaveBySentence, out), written);
    std::string wav;
    ASSERT_TRUE(rtl::ReadFileBytes(out, wav));
    ASSERT_EQ(wav.size(), static_cast<size_t>(44 + written));
    EXPECT_EQ(U32(wav, 40), written);
    // At most one sentence in each case yields speech, so everything after the spoken bytes must
    // be zeros.
    EXPECT_EQ(wav.substr(static_cast<size_t>(44 + c.spoken)), std::string(static_cast<size_t>(c.pauseBlocks * 512), '\0'));
  }
}

TEST(LessonPackage, KeepsTheShownSentencesAndOneSpeedMarkBeforeTheSignature) {
  TLessonPackageSource s;
  s.Info.SetCount(3);
  s.Entry.PageFlag = 1;
  // Section 0 counts as shown although its flag is 0: the first sentence below belongs to it and
  // is kept.
  s.SectionShown = {0, 1, 0};  // section 1 shown, 2 hidden
  // Sentences and Seen run in parallel, so each call adds one entry to both. In the extra record
  // the section is a 16-bit number at byte 0 and the type a 32-bit number at byte 4.
  auto sentence = [&](int16_t section, int32_t type, int32_t picture) {
    TSentenceRecord r{};
    r.Start = 9999;
    r.Length = 500;
    r.PictureNumber = picture;
    s.Sentences.push_back(r);
    TSentenceExtra e{};
    PokeI16(e.Bytes.data(), 0, section);
    PokeI32(e.Bytes.data(), 4, type);
    s.Seen.push_back(e);
  };
  sentence(0, 0, 2);   // kept, with its picture
  sentence(2, 0, 3);   // hidden section
  sentence(1, 0, 0);   // shown section
  sentence(0, 3, 0);   // a range play
  s.SeenCount = 4;
  // Picture numbers count from 1, so number 2 means "jpeg2", the second entry. An unused picture
  // is swapped for the black one rather than removed, which keeps the other numbers valid; "jpeg3"
  // goes black because its sentence is hidden.
  for (int k = 0; k < 9; ++k) s.Pictures.push_back({k, "jpeg" + std::to_string(k + 1)});
  s.BlackJpeg = "black";
  s.Strings = {"a", "b"};

  TBookContent book = BuildLessonPackage(s);
  ASSERT_EQ(book.Lessons.size(), 1u);
  const TBookLesson& lesson = book.Lessons[0];
  ASSERT_EQ(lesson.Sentences.size(), 2u);
  // The records' Start of 9999 is not carried over. The new starts are four bytes apart and lie
  // inside the package's own 512 bytes of audio, which begin at 44.
  EXPECT_EQ(lesson.Sentences[0].Start, 48);
  EXPECT_EQ(lesson.Sentences[1].Start, 52);
  EXPECT_EQ(lesson.Sentences[1].Length, 0);
  std::vector<std::string> pictures;
  for (const TBookPicture& p : lesson.Pictures) pictures.push_back(p.Jpeg);
  // Page picture 1, sentence picture 2 and the last four stay.
  EXPECT_EQ(pictures, (std::vector<std::string>{"jpeg1", "jpeg2", "black", "black", "black", "jpeg6", "jpeg7",
                                                "jpeg8", "jpeg9"}));

  standin::TTempFolder folder;
  const std::string path = folder.Path() + "/Temp_Mivoa.mivo";
  ASSERT_TRUE(WriteBookFile(path, book));
  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(path, bytes));
  // The audio is 512 bytes, so the RIFF size is 512 + 36 = 548. The book data starts at 44 + 512 =
  // 556 and the count of speed marks is found 512 bytes further on, at 1068, with the mark itself
  // at 1072.
  EXPECT_EQ(U32(bytes, 4), 548u);
  EXPECT_EQ(U32(bytes, 40), 512u);
  EXPECT_EQ(U32(bytes, 44 + 512 + 512), 1u);  // one speed mark ...
  EXPECT_EQ(U32(bytes, 44 + 512 + 516), 0u);  // ... of 0, then the signature
  TBookFileReader reader;
  ASSERT_TRUE(reader.Open(path).Ok());
  ASSERT_EQ(reader.Entries.size(), 1u);
  EXPECT_EQ(reader.Entries[0].SentenceCount, 2);

  // Every sentence in a hidden section: one empty sentence with an empty text.
  for (TSentenceExtra& e : s.Seen) PokeI16(e.Bytes.data(), 0, 2);
  book = BuildLessonPackage(s);
  ASSERT_EQ(book.Lessons[0].Sentences.size(), 1u);
  // The text is reached through the sentence's index, so even an empty lesson must bring a Strings
  // entry for that index to point at.
  EXPECT_EQ(book.Lessons[0].Strings[book.Lessons[0].Sentences[0].EnglishTextIndex], "");
  EXPECT_EQ(book.Lessons[0].Sentences[0].PictureNumber, 0);
}

// Saves the program's root folder and sets it back at the end, because both it and the open book
// list are globals that outlive a test.
class BookDisk : public vizu_test::TTransferTest {
 protected:
  BookDisk() {
    saved_ = ProgramState().AppRootPath;
    ProgramState().AppRootPath = Dir + "/";
    BookListState().Reset();
    BookListState().MediaMirrorRootUrl = Server.Url("");
    for (const char* sub : {"/Download", "/Mybook", "/lib"}) rtl::ForceDirectories(Dir + sub);
    for (const char* name : {"MivoDisk7_V.nsi", "MivoDisk7_X.nsi"})
      EXPECT_TRUE(rtl::CopyFile(standin::BuildPath("VIZU_DISK_TEMPLATES") + "/" + name, Dir + "/Download/" + name, false));
    TOpenBookList& list = BookListState().OpenBookList;
    list.Header.FileType = "Mivo_List";
    list.Header.ListId = 7;
    list.Header.Title = "Readers";
    for (int k = 1; k <= 10; ++k) {
      TBookListRecord r;
      r.BookId = k;
      r.FileName = "Book" + std::to_string(k) + ".mivo";
      list.Records.push_back(r);
    }
    list.Header.RecordCount = 10;
    ListPath = Dir + "/lib/List0007.mivo";
    rtl::ForceDirectories(Dir + "/lib");
    // The file is written from the global open list, so the records and their count have to be
    // filled in first.
    EXPECT_TRUE(WriteBookListFile(ListPath));
    Server.On("/Mivo_ForProduct/MivoWordFile/Word0007.mivo", standin::TextReply("words"));
  }
  ~BookDisk() override {
    ProgramState().AppRootPath = saved_;
    BookListState().Reset();
  }

  // ASSERT_TRUE can only stand in a function that returns void; Page returns a list and so has to
  // use EXPECT_TRUE.
  void UseTemplatePage(const std::string& folderName, bool demo) {
    const std::string page = standin::BuildPath("VIZU_DISK_TEMPLATES") + (demo ? "/Mivo__" : "/Mivo_") + "/BookList/index.htm";
    rtl::ForceDirectories(Dir + "/Download/" + folderName + "/BookList");
    ASSERT_TRUE(rtl::CopyFile(page, Dir + "/Download/" + folderName + "/BookList/index.htm", false));
  }
  rtl::TStringList Page(const std::string& folderName) {
    rtl::TStringList page;
    EXPECT_TRUE(page.LoadFromFile(Dir + "/Download/" + folderName + "/BookList/index.htm"));
    return page;
  }

  std::string ListPath;

 private:
  std::string saved_;
};

// Runs makensis from inside dir, so that relative paths in the script resolve there. -WX turns
// warnings into errors. The answer is also false when makensis is not installed, and its output is
// discarded, so run it by hand to see why a script fails.
bool Compiles(const std::string& dir, const std::string& script) {
  return std::system(("cd '" + dir + "' && makensis -V1 -WX '" + script + "' > /dev/null 2>&1").c_str()) == 0;
}

TEST_F(BookDisk, ARangeOfTheListGoesOnTheDiskAndTheOpenListKeepsItsBooks) {
  UseTemplatePage("Mivo_0007", false);
  ASSERT_TRUE(rtl::WriteFileBytes(Dir + "/Book3.mivo", "book"));
  ASSERT_TRUE(rtl::WriteFileBytes(Dir + "/Book3.mivm", "companion"));
  ASSERT_TRUE(rtl::WriteFileBytes(Dir + "/Book3.mivos", "marks"));
  TBookDiskJob job;
  // The range counts from 1 and includes both ends: 3 to 5 puts books 3, 4 and 5 on the disk.
  job.StartIndex = 3;
  job.EndIndex = 5;
  job.ProductName = "Readers <1> & \"2\"";
  job.ListPath = ListPath;
  job.ListId = 7;
  // One path for each book of the range. Only the first names a file made here; the job must
  // succeed although the second is empty and the third leads to nothing this test created.
  job.BookPaths = {Dir + "/Book3.mivo", "", Dir + "/../escape/Book5.mivo"};
  ASSERT_TRUE(MakeBookDisk(job));
  EXPECT_EQ(job.Folder, Dir + "/Download/Mivo_0007");

  // This check must come before the next line, because ReadBookListFile replaces the open list
  // with the three books of the disk.
  EXPECT_EQ(BookListState().OpenBookList.Records.size(), 10u);
  ASSERT_TRUE(ReadBookListFile(job.Folder + "/lib/List0007.mivo"));
  std::vector<int32_t> ids;
  for (const TBookListRecord& r : BookListState().OpenBookList.Records) ids.push_back(r.BookId);
  EXPECT_EQ(ids, (std::vector<int32_t>{3, 4, 5}));

  std::string got;
  EXPECT_TRUE(rtl::ReadFileBytes(job.Folder + "/lib/Word0007.mivo", got));
  EXPECT_FALSE(rtl::FileExists(job.Folder + "/BookList/Images/IMG0007.jpg"));  // the service has none
  EXPECT_TRUE(rtl::ReadFileBytes(job.Folder + "/data/Book3.mivm", got));
  EXPECT_EQ(got, "companion");
  EXPECT_TRUE(rtl::FileExists(job.Folder + "/data/Book3.mivos"));

  rtl::TStringList info;
  ASSERT_TRUE(info.LoadFromFile(job.Folder + "/info.ini"));
  // The title loses its quotes here, since each field of the line is itself quoted, but keeps <
  // and &. The start page below escapes all of them instead.
  EXPECT_EQ(info[0], rtl::Gbk("\"mivo://<cddir>/BookList/index.htm\" \"米沃 - Readers <1> & 2\" \": [Mivo_0007]\" "
                              "\"米沃网络英语学习平台 7.0\""));
  const rtl::TStringList page = Page("Mivo_0007");
  const int at = page.IndexOf("<body><table id=\"diskBook\"><tr>");
  ASSERT_GE(at, 0);
  EXPECT_EQ(page[at + 2], "<A href=\"mivo://<cddir>/lib/List0007.mivo\">");
  EXPECT_EQ(page[at + 5], "Readers &lt;1&gt; &amp; &quot;2&quot;</a> ");
  for (const char* v : {"V", "X"}) {
    const std::string script = std::string("MivoDisk7_Mivo_0007_") + v + ".nsi";
    EXPECT_TRUE(Compiles(job.Folder, script)) << script;
  }
}

TEST_F(BookDisk, DemoPageBreaksShortTitlesTwiceAndItsScriptsCopyTheDiskIntoItsOwnFolders) {
  for (const auto& [length, extraBreak] : {std::pair{40, true}, std::pair{46, false}}) {
    SCOPED_TRACE(length);
    // MakeBookDisk edits the page in place, so the second title needs a fresh copy of the template
    // and not the page the first one left.
    rtl::DeleteFile(Dir + "/Download/Mivo_0007_demo/BookList/index.htm");
    UseTemplatePage("Mivo_0007_demo", true);
    TBookDiskJob job;
    job.Demo = true;
    job.ProductName = std::string(length, 'T');
    job.ListPath = ListPath;
    job.ListId = 7;
    job.EndIndex = 10;
    ASSERT_TRUE(MakeBookDisk(job));
    const rtl::TStringList page = Page("Mivo_0007_demo");
    const int at = page.IndexOf("<div class=\"disk_body\">");
    ASSERT_GE(at, 0);
    EXPECT_EQ(page[at + 1], job.ProductName + "<br />" + (extraBreak ? "<br>" : ""));
  }
  const std::string folder = Dir + "/Download/Mivo_0007_demo";
  rtl::TStringList script;
  ASSERT_TRUE(script.LoadFromFile(folder + "/MivoDisk7_Mivo_0007_demo_V.nsi"));
  EXPECT_GE(script.IndexOf("!define VEK_CDID \"0007_demo\""), 0);
  // VEK_CDID expands to 0007_demo, so the files go to a Mivo_0007_demo folder, apart from the
  // Mivo_0007 of the full disk.
  EXPECT_GE(script.IndexOf("CopyFiles \"$EXEDIR\\info.ini\" \"$INSTDIR\\K&Q\\Lib\\Mivo_${VEK_CDID}\""), 0);
  EXPECT_TRUE(Compiles(folder, "MivoDisk7_Mivo_0007_demo_V.nsi"));
}

}  // namespace

namespace {

// Starts move back by the lesson's own start of 9000: 10000 becomes 1000 and 15000 becomes 6000.
// The sentence of type 6 is dropped. The last one ends at 6000 + 1000 = 7000, the lesson's length,
// while all 9000 bytes of samples stay in the book.
TEST(CoursewareBook, CarriesTheLessonAudioAndOnlyItsPlainSentencesMovedAlong) {
  TLessonPackageSource s;
  s.Entry.Flags = -1;
  for (auto [start, type, section] : {std::tuple{10000, 0, 2}, {12000, 6, 0}, {15000, 0, 0}}) {
    TSentenceRecord r{};
    r.Kind = 3;
    r.Start = start;
    r.Length = 1000;
    s.Sentences.push_back(r);
    TSentenceExtra e{};
    PokeI32(e.Bytes.data(), 4, type);
    PokeI16(e.Bytes.data(), 0, static_cast<int16_t>(section));
    s.Seen.push_back(e);
  }
  s.SeenCount = 3;
  // The samples run 2000 bytes on past the lesson, as the export's margin does.
  const TBookContent book = BuildCoursewareBook(s, std::string(9000, 'a'), 9000, 7000);
  const TBookLesson& lesson = book.Lessons[0];
  ASSERT_EQ(lesson.Sentences.size(), 2u);
  EXPECT_EQ(lesson.Sentences[0].Start, 1000);
  EXPECT_EQ(lesson.Sentences[1].Start, 6000);
  EXPECT_EQ(lesson.Sentences[0].Kind, 0);
  EXPECT_EQ(lesson.Entry.AudioStart, 0);
  EXPECT_EQ(lesson.Entry.AudioLength, 7000);
  EXPECT_EQ(lesson.Entry.Flags, 0);
  EXPECT_EQ(book.Samples.size(), 9000u);
}

}  // namespace
