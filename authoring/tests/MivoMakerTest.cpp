// The maker's document: a new courseware, audio import and deletion, text editing,
// sentence timing against playback, the working file's name and the save.
#include <gtest/gtest.h>

#include "MakerSupport.h"
#include "audio/WavFile.h"
#include "authoring/SolidJpeg.h"
#include "authoring/WaveConvert.h"
#include "book/BookFile.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"

using namespace vizu;
using MivoMaker = vizu::testing::TMakerTest;

namespace {

// A tone WAVE file of the given rate and channel count; returns its path.
std::string WriteTone(const fixtures::TFixtureFolder& folder, const std::string& name, int rate, int channels,
                      int milliseconds) {
  std::string tone = fixtures::MakeTone(rate, milliseconds), audio;
  for (size_t k = 0; k + 1 < tone.size(); k += 2)
    for (int c = 0; c < channels; ++c) audio.append(tone, k, 2);
  std::string path = folder.Path(name);
  audio::WriteWavFile(path, audio::MakePcmFormat(static_cast<uint32_t>(rate), static_cast<uint16_t>(channels)), audio);
  return path;
}

std::string WorkAudio(const TMivoMaker& maker) {
  audio::TWaveFormatEx format{};
  std::string audio;
  EXPECT_TRUE(audio::ReadWavFile(maker.WorkFile, format, audio));
  return audio;
}

TEST_F(MivoMaker, NewCoursewareIsOneEmptyTextBoxOverSilenceAndSavesABlankPage) {
  ASSERT_TRUE(maker.NewCourseware());
  EXPECT_EQ(maker.WorkFile, folder.Path("temp/Maker_Temp.mivo"));
  ASSERT_EQ(maker.Items.size(), 1u);
  EXPECT_EQ(maker.Items[0].Payload, "<0,0,0,16,0,0>");
  EXPECT_EQ(maker.Items[0].Left, 5);
  EXPECT_EQ(maker.Items[0].Top, 5);
  EXPECT_EQ(maker.Items[0].Width, 540);
  EXPECT_EQ(maker.Header.BackColor, 0xFFFFFF);
  EXPECT_EQ(maker.AudioSize(), 512);
  EXPECT_EQ(maker.PairCount(), 13);  // 256 samples in groups of 21
  for (auto [hi, lo] : maker.Envelope) EXPECT_EQ(hi | lo, 0);
  std::string file;
  ASSERT_TRUE(rtl::ReadFileBytes(maker.WorkFile, file));
  EXPECT_EQ(rtl::GetI32(file.data() + 4), 548);
  EXPECT_EQ(file.size(), 44u + 1024u);

  ASSERT_TRUE(maker.SaveBookFile(folder.Path("blank.mivo")));
  EXPECT_TRUE(maker.Saved);
  TWaveFormatInfo pcm;
  MakePcmFormat(2, pcm);
  ASSERT_TRUE(ConvertWavFormat(folder.Path("blank.mivo"), folder.Path("blank-pcm.mivo"), pcm));
  TBookFileReader reader;
  ASSERT_TRUE(reader.Open(folder.Path("blank-pcm.mivo")));
  ASSERT_EQ(reader.Entries.size(), 1u);
  EXPECT_EQ(reader.Entries[0].SentenceCount, 0);
  EXPECT_EQ(reader.Entries[0].PictureCount, 1);
  EXPECT_EQ(reader.Entries[0].PageFlag, 1);
}

TEST_F(MivoMaker, ImportedAudioGoesInAtTheOffsetAndDeletingTakesARangeOut) {
  ASSERT_TRUE(maker.NewCourseware());
  // Half a second of 44.1 kHz stereo becomes 11025 mono samples at 22050 Hz.
  ASSERT_TRUE(maker.InsertAudio(WriteTone(folder, "tone.wav", 44100, 2, 500), 0));
  std::string audio = WorkAudio(maker);
  ASSERT_EQ(audio.size(), 22050u + 512u);
  EXPECT_EQ(audio.substr(22050), std::string(512, '\0'));  // the silence stays behind
  EXPECT_NE(audio.substr(0, 22050).find_first_not_of('\0'), std::string::npos);
  EXPECT_EQ(maker.PairCount(), (22562 / 2 + 20) / 21);

  // An MP3 goes in the same way; one that is no MP3 changes nothing.
  TWaveFormatInfo mp3;
  MakeMp3Format(mp3);
  ASSERT_TRUE(ConvertWavFormat(WriteTone(folder, "one.wav", 22050, 1, 1000), folder.Path("one.mp3"), mp3));
  ASSERT_TRUE(maker.InsertAudio(folder.Path("one.mp3"), 22050));
  EXPECT_EQ(WorkAudio(maker).size(), 22050u + 44100u + 512u);
  EXPECT_FALSE(rtl::FileExists(maker.WorkFile + ".wav"));
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("bad.mp3"), std::string(3000, 'x')));
  EXPECT_FALSE(maker.InsertAudio(folder.Path("bad.mp3"), 0));
  EXPECT_EQ(WorkAudio(maker).size(), 22050u + 44100u + 512u);

  maker.DeleteAudioRange(22051, 22050 + 44101);  // both ends down to even bytes
  EXPECT_EQ(WorkAudio(maker), audio);
  maker.DeleteAudioRange(100, 100);
  EXPECT_EQ(WorkAudio(maker), audio);
}

TEST_F(MivoMaker, EditingKeysTakeTagsAndCharactersWhole) {
  ASSERT_TRUE(maker.NewCourseware());
  maker.Caret = maker.Text().size();
  maker.TypeText("a b\n" + rtl::Gbk("中"));
  EXPECT_EQ(maker.Text(), "<0,0,0,16,0,0>a%20b%d6%d0");
  maker.KeyBackspace();
  EXPECT_EQ(maker.Text(), "<0,0,0,16,0,0>a%20b");
  maker.KeyEnter();
  EXPECT_EQ(maker.Text(), "<0,0,0,16,0,0>a%20b%0d");
  // Backspace right after a tag takes the whole tag; so does Delete in front of one.
  maker.Caret = 14;
  maker.KeyBackspace();
  EXPECT_EQ(maker.Text(), "a%20b%0d");
  EXPECT_EQ(maker.Caret, 0u);
  maker.WriteTagAtCaret(DefaultTextStyle(), false);
  EXPECT_EQ(maker.Text(), "<0,0,0,16,0,0,1>a%20b%0d");
  maker.Caret = 0;
  maker.KeyDelete();
  EXPECT_EQ(maker.Text(), "a%20b%0d");
  maker.KeyRight();
  maker.KeyRight();
  EXPECT_EQ(maker.Caret, 4u);
  maker.KeyLeft();
  EXPECT_EQ(maker.Caret, 1u);
}

TEST_F(MivoMaker, APressInSplitModePutsADefaultTagUnderThePointer) {
  ASSERT_TRUE(maker.NewCourseware());
  maker.Text() = "<0,0,0,16,0,0>abcd";
  maker.SplitMode = 2;
  maker.PagePress(4 + 5 + 25, 10);  // over "c": the caret goes after it
  EXPECT_EQ(maker.Text(), "<0,0,0,16,0,0>abc<0,0,0,16,0,0,1>d");
  EXPECT_EQ(maker.LastTagPos, 17u);
}

// Timing clicks: the first plays from the selection, each pause times the tag last
// written, a resume moves on to the next sentence and the next mark is 4 bytes on.
TEST_F(MivoMaker, TimingClicksRetimeTheTagLastWritten) {
  ASSERT_TRUE(maker.NewCourseware());
  ASSERT_TRUE(maker.InsertAudio(WriteTone(folder, "tone.wav", 22050, 1, 2000), 0));
  maker.TutorialStage = 6;
  std::vector<int> kinds;
  maker.OnMakerNotify = [&](int kind, const std::string&) { kinds.push_back(kind); };
  maker.Text() = "<0,0,0,16,0,0>One<0,0,0,16,0,0>Two";

  maker.WavSepClick();
  ASSERT_TRUE(player.IsRunning);
  EXPECT_EQ(player.From, 0);
  EXPECT_EQ(player.To, maker.AudioSize());
  player.At = 1000;
  maker.WavSepClick();
  EXPECT_TRUE(player.IsPaused);
  EXPECT_EQ(maker.Text(), "<0,1000,0,16,0,0,0>One<0,0,0,16,0,0>Two");
  EXPECT_EQ(maker.TimingMark, 1004);
  maker.WavSepClick();
  EXPECT_FALSE(player.IsPaused);
  EXPECT_EQ(maker.Caret, maker.Text().find("Two"));
  EXPECT_EQ(maker.SelStart, 1004 / 42);
  player.At = 3000;
  maker.WavSepClick();
  EXPECT_EQ(maker.Text(), "<1004,3000,0,16,0,0,0>One<0,0,0,16,0,0>Two");
  EXPECT_EQ(maker.TimingMark, 3004);
  EXPECT_EQ(player.Stops, 1);  // the import's stop only
  EXPECT_EQ(kinds, (std::vector<int>{19, 19}));

  // With no sentence after the next one, a timing pause ends playback.
  maker.Text() = "<0,0,0,16,0,0>One";
  maker.LastTagPos = maker.Caret = 0;
  player.IsRunning = false;
  maker.WavSepClick();
  player.At = 500;
  maker.WavSepClick();
  EXPECT_FALSE(player.IsRunning);
  EXPECT_EQ(maker.TutorialStage, 8);
  EXPECT_EQ(kinds.back(), 20);

  // Idle with a selection: the selection becomes the tag's range.
  maker.SelStart = 10;
  maker.SelEnd = 20;
  maker.WavSepClick();
  EXPECT_EQ(maker.Text(), "<420,840,0,16,0,0,0>One");
  // Plain playback is stopped by a timing click.
  maker.PlayClick();
  ASSERT_TRUE(player.IsRunning);
  maker.WavSepClick();
  EXPECT_FALSE(player.IsRunning);
  EXPECT_EQ(maker.SelEnd, maker.SelStart);
}

// Another instance holds its name through a lock (deleting an open file succeeds on
// this system); when every name is held the maker says so instead of trying on.
TEST_F(MivoMaker, WorkingFileNamesAreHeldPerInstanceAndTriedOnceEach) {
  ASSERT_TRUE(maker.NewCourseware());
  vizu::testing::TFakeMakerPlayer otherPlayer;
  TMivoMaker other(canvas, otherPlayer);
  ASSERT_TRUE(other.NewCourseware());
  EXPECT_NE(other.WorkFile, maker.WorkFile);
  EXPECT_TRUE(rtl::FileExists(maker.WorkFile));
  ASSERT_TRUE(maker.MakeWorkFileName());  // its own name is its own to take again
  EXPECT_EQ(maker.WorkFile, folder.Path("temp/Maker_Temp.mivo"));

  std::vector<std::unique_ptr<TWorkFileLock>> held;
  for (int d = 0; d < 10; ++d) {
    held.push_back(std::make_unique<TWorkFileLock>());
    held.back()->TryLock(folder.Path("temp/Maker_Temp" + std::to_string(d) + ".mivo"));
  }
  other.NewCourseware();  // gives its name back for the next one
  vizu::testing::TFakeMakerPlayer thirdPlayer;
  TMivoMaker third(canvas, thirdPlayer);
  EXPECT_FALSE(third.MakeWorkFileName());
  EXPECT_EQ(third.WorkFile, "");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{rtl::Gbk("无法打开数据文件")});
}

// Readers refuse a lesson of more than 2000 sentence records, so the maker does
// not write one.
TEST_F(MivoMaker, ASaveOfMoreSentencesThanReadersTakeIsRefused) {
  ASSERT_TRUE(maker.NewCourseware());
  std::string text;
  for (int k = 0; k < 2001; ++k) text += "<0,0,0,16,0,0,1>a";
  maker.Text() = text;
  EXPECT_FALSE(maker.SaveBookFile(folder.Path("big.mivo")));
  EXPECT_FALSE(maker.Saved);
  EXPECT_FALSE(rtl::FileExists(folder.Path("big.mivo")));
  EXPECT_EQ(BoxTexts().size(), 1u);
  maker.Text() = text.substr(17);  // 2000 records
  EXPECT_TRUE(maker.SaveBookFile(folder.Path("big.mivo")));
}

}  // namespace

namespace {

TEST_F(MivoMaker, ZoomHalvesAndDoublesTheWindowDownToOnePairAPixel) {
  ASSERT_TRUE(maker.NewCourseware());
  std::string path = folder.Path("long.wav");
  audio::WriteWavFile(path, audio::MakePcmFormat(22050), fixtures::MakeTone(22050, 2000));
  ASSERT_TRUE(maker.InsertAudio(path, 0));
  const int32_t n = maker.PairCount();
  maker.ZoomIn(400);
  EXPECT_EQ(maker.ViewFirst, n / 2 / 2);  // halfway to the middle from both ends
  EXPECT_EQ(maker.ViewLast, (n + n / 2) / 2);
  maker.ZoomIn(400);
  maker.ZoomIn(400);
  EXPECT_EQ(maker.ViewLast - maker.ViewFirst, 400);  // widened back to a pair a pixel
  const int32_t first = maker.ViewFirst;
  maker.ZoomIn(400);
  EXPECT_EQ(maker.ViewFirst, first);
  EXPECT_EQ(maker.ViewLast - maker.ViewFirst, 400);
  for (int k = 0; k < 5; ++k) maker.ZoomOut(400);
  EXPECT_EQ(maker.ViewFirst, 0);
  EXPECT_EQ(maker.ViewLast, n);

  auto columns = maker.BuildWaveColumns(1000);
  ASSERT_EQ(columns.size(), 1001u);
  EXPECT_EQ(columns[0].First, 0);
  EXPECT_GT(columns[500].Max, 0);
  EXPECT_LT(columns[500].Min, 0);
  maker.ViewFirst = 0;
  maker.ViewLast = 500;
  columns = maker.BuildWaveColumns(1000);  // more columns than pairs: one pair each
  EXPECT_EQ(columns[10].First, 10);
  EXPECT_EQ(columns[10].Last, 10);
}

}  // namespace

namespace {

TEST_F(MivoMaker, DraggingMovesItemsAndTheRightEdgeWidensThem) {
  ASSERT_TRUE(maker.NewCourseware());
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("p.JPG"), MakeSolidJpeg(80, 60, 128)));
  ASSERT_TRUE(maker.AddPicture(folder.Path("p.JPG"), 200));  // item 2 at (5, 200), 80 x 60
  maker.AddTextBox(400);                                      // item 3 at (5, 400), 540 wide
  struct {
    int item;
    int32_t x, y, dx, dy;
    int32_t left, top, width, height;
  } cases[] = {
      {2, 5 + 78, 230, 40, 9, 5, 200, 120, 60},    // the picture's right strip: only the width
      {2, 5 + 78, 230, -70, 0, 5, 200, 20, 60},    // never below 20
      {2, 10, 210, 10, 20, 15, 220, 80, 60},       // anywhere else on it: moved
      {3, 5 + 541, 450, -530, 0, 5, 400, 30, 500},  // the text box's right border: width, at least 30
      {3, 3, 450, 7, 5, 12, 405, 540, 500},         // its left border: moved
      {1, 3, 10, 50, 50, 5, 5, 540, 500},           // item 1 stays
  };
  for (const auto& c : cases) {
    TPageItem& item = maker.Items[static_cast<size_t>(c.item - 1)];
    const TPageItem before = item;
    maker.PagePress(c.x, c.y);
    ASSERT_EQ(maker.CurItem, c.item);
    maker.PageMove(c.x + c.dx / 2, c.y + c.dy / 2);
    maker.PageMove(c.x + c.dx, c.y + c.dy);
    maker.PageRelease();
    maker.PageMove(c.x + 2 * c.dx, c.y);  // released: nothing more
    EXPECT_EQ(item.Left, c.left) << c.item << " " << c.dx;
    EXPECT_EQ(item.Top, c.top) << c.item << " " << c.dx;
    EXPECT_EQ(item.Width, c.width) << c.item << " " << c.dx;
    EXPECT_EQ(item.Height, c.height) << c.item << " " << c.dx;
    item = before;
  }
}

}  // namespace

namespace {

// The pointer tells beforehand what a press would grab.
TEST_F(MivoMaker, ThePointerShowsWhatAPressWouldGrab) {
  ASSERT_TRUE(maker.NewCourseware());
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("p.JPG"), MakeSolidJpeg(80, 60, 128)));
  ASSERT_TRUE(maker.AddPicture(folder.Path("p.JPG"), 600));  // item 2 at (5, 600), 80 x 60
  maker.AddTextBox(800);                                      // item 3 at (5, 800), 540 wide
  using P = TMivoMaker::TPagePointer;
  struct {
    int32_t x, y;
    P pointer;
  } cases[] = {
      {5 + 78, 630, P::Width}, {10, 610, P::Move},  // the picture's right strip, the rest of it
      {5 + 541, 850, P::Width}, {3, 850, P::Move},  // the text box's right border, its left one
      {100, 850, P::Text},                          // inside it
      {100, 10, P::Text},                           // the main text box cannot be grabbed
      {548, 2, P::Default},                         // beside every box
  };
  for (const auto& c : cases) EXPECT_EQ(maker.PointerAt(c.x, c.y), c.pointer) << c.x << " " << c.y;
}

// The left button starts a selection; the right one moves the nearer end, and a drag
// past the other end carries on from there.
TEST_F(MivoMaker, TheRightButtonMovesTheNearerEndOfTheSelection) {
  struct {
    bool right;
    int32_t press, drag;
    int32_t start, end;
  } cases[] = {
      {false, 50, 70, 50, 70},  // a new selection
      {false, 50, 30, 30, 50},  // dragged to the left of the press
      {true, 35, 35, 35, 60},   // left of the middle: the start
      {true, 45, 45, 20, 45},   // right of it: the end
      {true, 25, 80, 60, 80},   // the start dragged past the end
  };
  for (const auto& c : cases) {
    maker.SelStart = 20;
    maker.SelEnd = 60;
    maker.SelectionPress(c.press, c.right);
    maker.SelectionDrag(c.drag);
    EXPECT_EQ(maker.SelStart, c.start) << c.right << " " << c.press << " " << c.drag;
    EXPECT_EQ(maker.SelEnd, c.end) << c.right << " " << c.press << " " << c.drag;
  }
}

}  // namespace

namespace {

// The author types, deletes and splits Chinese text around the tag last written, then
// times it by a selection: that tag takes the range wherever the text has moved it,
// and every sentence saved is whole text. A script step is ">" or "<" (arrow keys),
// "B" (Backspace), "D" (Delete), "T" (a split press: a tag at the caret), "N" (a new
// text box), "P" (a press on the main box) or text typed.
struct TSentence {
  std::string text;  // UTF-8
  int32_t start, length;
  bool operator==(const TSentence&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const TSentence& s) {
    return out << '"' << s.text << "\" " << s.start << "+" << s.length;
  }
};

TEST_F(MivoMaker, TheTagLastWrittenFollowsTheTextTypedAroundIt) {
  struct {
    const char* name;
    std::vector<std::string> script;
    std::vector<TSentence> sentences;
  } cases[] = {
      {"typed before the tag", {">", "你好", "T", "世界", "<", "<", "<", "中"}, {{"你好中", 0, 0}, {"世界", 420, 420}}},
      {"a letter typed before Chinese",
       {">", "你好", "T", "世界", "<", "<", "<", "<", "<", "a"},
       {{"a你好", 0, 0}, {"世界", 420, 420}}},
      {"typed after the tag", {">", "你好", "T", "世界", "中"}, {{"你好", 0, 0}, {"世界中", 420, 420}}},
      {"typed between two earlier tags",
       {">", "一", "T", "二", "T", "三", "<", "<", "<", "<", "和"},
       {{"一和", 0, 0}, {"二", 0, 0}, {"三", 420, 420}}},
      {"typed between the tag and the one before it",
       {">", "一", "T", "二", "T", "三", "<", "<", "和"},
       {{"一", 0, 0}, {"二和", 0, 0}, {"三", 420, 420}}},
      {"deleted before the tag", {">", "你好", "T", "世界", "<", "<", "<", "B"}, {{"你", 0, 0}, {"世界", 420, 420}}},
      {"the tag itself deleted", {">", "你好", "T", "世界", "<", "<", "<", "D"}, {{"你好", 0, 0}, {"世界", 420, 420}}},
      {"the tag written in another box",
       {">", "你好世界", "N", ">", "abcd", "T", "xyz", "P"},
       {{"你好世界", 420, 420}, {"abcd", 0, 0}, {"xyz", 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(maker.NewCourseware());
    for (const std::string& step : c.script) {
      if (step == ">")
        maker.KeyRight();
      else if (step == "<")
        maker.KeyLeft();
      else if (step == "B")
        maker.KeyBackspace();
      else if (step == "D")
        maker.KeyDelete();
      else if (step == "T")
        maker.WriteTagAtCaret(DefaultTextStyle(), false);
      else if (step == "N")
        maker.AddTextBox(400);
      else if (step == "P")
        maker.PagePress(100, 10);
      else
        maker.TypeText(rtl::Gbk(step));
    }
    maker.SelectionPress(10, false);
    maker.SelectionDrag(20);
    maker.WavSepClick();

    TBookLesson lesson;
    maker.BuildLessonFromItems(lesson);
    std::vector<TSentence> saved;
    for (const TSentenceRecord& r : lesson.Sentences)
      saved.push_back({rtl::GbkToUtf8(lesson.Strings[r.EnglishTextIndex]), r.Start, r.Length});
    EXPECT_EQ(saved, c.sentences);
    for (const TSentence& s : saved) EXPECT_EQ(rtl::GbkToUtf8(rtl::Gbk(s.text)), s.text) << s.text;
  }
}

}  // namespace
