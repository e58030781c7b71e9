// The maker's document: a new courseware, audio import and deletion, text editing,
// sentence timing against playback, the working file's name and the save.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "MakerSupport.h"
#include "audio/WavFile.h"
#include "authoring/SolidJpeg.h"
#include "authoring/WaveConvert.h"
#include "book/BookFile.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "testing/FileSizeLimit.h"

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
  EXPECT_EQ(maker.WorkFile, folder.Path("temp/maker/Maker_Temp.mivo"));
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

// A WAVE file of 300 ms of a 440 Hz tone at half of full scale in every channel,
// stored as the case says. The data size field holds `dataSize` unless it is kAsIs.
constexpr uint32_t kAsIs = 1;
struct TWaveCase {
  const char* name;
  uint16_t tag;  // 1 PCM, 3 float
  uint16_t bits;
  uint32_t rate;
  uint16_t channels;
  bool extensible;
  uint32_t dataSize;
};

std::string ToneWave(const TWaveCase& c) {
  const size_t frames = c.rate * 3 / 10, bytes = c.bits / 8;
  rtl::TByteWriter data;
  for (size_t f = 0; f < frames; ++f) {
    const double v = 0.5 * std::sin(2 * M_PI * 440.0 * static_cast<double>(f) / c.rate);
    for (uint16_t ch = 0; ch < c.channels; ++ch) {
      if (c.tag == 3 && c.bits == 32) {
        float x = static_cast<float>(v);
        data.Bytes(std::string(reinterpret_cast<const char*>(&x), 4));
      } else if (c.tag == 3) {
        data.Bytes(std::string(reinterpret_cast<const char*>(&v), 8));
      } else if (c.bits == 8) {
        data.U8(static_cast<uint8_t>(std::lrint(128 + v * 127)));
      } else {
        const int64_t n = std::llrint(v * static_cast<double>((int64_t{1} << (c.bits - 1)) - 1));
        for (size_t b = 0; b < bytes; ++b) data.U8(static_cast<uint8_t>(n >> (8 * b)));
      }
    }
  }
  rtl::TByteWriter fmt;
  fmt.U16(c.extensible ? 0xFFFE : c.tag).U16(c.channels).U32(c.rate).U32(c.rate * c.channels * bytes);
  fmt.U16(static_cast<uint16_t>(c.channels * bytes)).U16(c.bits);
  if (c.extensible) {
    fmt.U16(22).U16(c.bits).U32(0).U16(c.tag);
    fmt.Bytes(std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14));
  }
  rtl::TByteWriter file;
  const uint32_t size = c.dataSize == kAsIs ? static_cast<uint32_t>(data.Data().size()) : c.dataSize;
  file.Bytes("RIFF").U32(static_cast<uint32_t>(12 + fmt.Data().size() + 8 + data.Data().size())).Bytes("WAVE");
  file.Bytes("fmt ").U32(static_cast<uint32_t>(fmt.Data().size())).Bytes(fmt.Data());
  file.Bytes("data").U32(size).Bytes(data.Data());
  return file.Data();
}

// Every common way of storing PCM comes in as mono 16-bit at 22050 Hz: as long as the
// source, at its level, at its pitch. A recorder's streamed size runs to the file's end.
TEST_F(MivoMaker, AnyPcmOrFloatWaveComesInAsTheWorkingFormat) {
  const TWaveCase cases[] = {
      {"8-bit mono 8 kHz", 1, 8, 8000, 1, false, kAsIs},
      {"16-bit mono 22.05 kHz", 1, 16, 22050, 1, false, kAsIs},
      {"16-bit stereo 44.1 kHz, extensible", 1, 16, 44100, 2, true, kAsIs},
      {"24-bit stereo 48 kHz", 1, 24, 48000, 2, false, kAsIs},
      {"24-bit mono 96 kHz, extensible", 1, 24, 96000, 1, true, kAsIs},
      {"32-bit PCM mono 16 kHz", 1, 32, 16000, 1, false, kAsIs},
      {"32-bit float mono 44.1 kHz", 3, 32, 44100, 1, false, kAsIs},
      {"32-bit float 6 channels 32 kHz, extensible", 3, 32, 32000, 6, true, kAsIs},
      {"64-bit float stereo 11.025 kHz", 3, 64, 11025, 2, false, kAsIs},
      {"16-bit stereo 44.1 kHz streamed, size 0xFFFFFFFF", 1, 16, 44100, 2, false, 0xFFFFFFFF},
      {"24-bit mono 48 kHz streamed, size 0", 1, 24, 48000, 1, false, 0},
  };
  for (const TWaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(maker.NewCourseware());
    ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("in.wav"), ToneWave(c)));
    ASSERT_TRUE(maker.InsertAudio(folder.Path("in.wav"), 0));
    audio::TWaveFormatEx format{};
    std::string audio;
    ASSERT_TRUE(audio::ReadWavFile(maker.WorkFile, format, audio));
    EXPECT_EQ(format, audio::MakePcmFormat(22050));
    const size_t expected = static_cast<size_t>(uint64_t{c.rate * 3 / 10} * 22050 / c.rate);
    ASSERT_EQ(audio.size(), 2 * expected + 512);
    EXPECT_EQ(maker.AudioSize(), static_cast<int32_t>(audio.size()));
    EXPECT_EQ(maker.PairCount(), static_cast<int32_t>((audio.size() / 2 + 20) / 21));
    // Level and pitch away from the ends: half of full scale is 11585 RMS; 440 Hz
    // rises through zero 110 times in 250 ms.
    const std::vector<int16_t> s = audio::BytesToSamples(audio.substr(0, 2 * expected));
    double power = 0;
    int rises = 0;
    const size_t from = 22050 / 40, to = from + 22050 / 4;
    for (size_t k = from; k < to; ++k) {
      power += static_cast<double>(s[k]) * s[k];
      rises += s[k - 1] < 0 && s[k] >= 0;
    }
    EXPECT_NEAR(std::sqrt(power / static_cast<double>(to - from)), 11585, 350);
    EXPECT_NEAR(rises, 110, 2);
    EXPECT_TRUE(services.Boxes.empty());
  }
}

// What cannot be read is refused with the reason, and the document stays as it was.
TEST_F(MivoMaker, AWaveThatCannotBeReadIsRefusedWithItsReason) {
  ASSERT_TRUE(maker.NewCourseware());
  ASSERT_TRUE(maker.InsertAudio(WriteTone(folder, "tone.wav", 22050, 1, 200), 0));
  std::string before;
  ASSERT_TRUE(rtl::ReadFileBytes(maker.WorkFile, before));
  const auto envelope = maker.Envelope;
  auto put16 = [](std::string& bytes, size_t at, uint16_t v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
  };

  std::string adpcm = ToneWave({"", 1, 16, 8000, 1, false, kAsIs});
  put16(adpcm, 20, 2);  // IMA ADPCM
  std::string otherFamily = ToneWave({"", 1, 16, 8000, 1, true, kAsIs});
  otherFamily[20 + 24 + 4] = 0x7F;   // a sub-format GUID of another family
  std::string wide = ToneWave({"", 1, 16, 8000, 1, false, kAsIs});
  put16(wide, 34, 40);
  std::string silentChannels = ToneWave({"", 1, 16, 8000, 1, false, kAsIs});
  put16(silentChannels, 22, 0);
  std::string noData = ToneWave({"", 1, 16, 8000, 1, false, kAsIs}).substr(0, 36);
  std::string emptyStream = ToneWave({"", 1, 16, 8000, 1, false, 0}).substr(0, 44);
  const struct {
    const char* name;
    std::string bytes;  // none: the file is missing
    const char* reason;
  } cases[] = {
      {"ADPCM", adpcm, "不支持这种声音格式"},
      {"extensible, unknown sub-format", otherFamily, "不支持这种声音格式"},
      {"40-bit samples", wide, "不支持这种声音格式"},
      {"no channels", silentChannels, "不支持这种声音格式"},
      {"no data chunk", noData, "不是可以导入的声音文件"},
      {"not RIFF", std::string(3000, 'x'), "不是可以导入的声音文件"},
      {"streamed, nothing after the header", emptyStream, "声音文件里没有声音"},
      {"missing", std::string(), "无法打开声音文件"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services.Boxes.clear();
    const std::string path = folder.Path(std::string(c.name) + ".wav");
    if (!c.bytes.empty()) {
      ASSERT_TRUE(rtl::WriteFileBytes(path, c.bytes));
    }
    EXPECT_FALSE(maker.InsertAudio(path, 0));
    ASSERT_EQ(services.Boxes.size(), 1u);
    EXPECT_EQ(services.Boxes[0].Text, rtl::Gbk("导入声音失败：") + rtl::Gbk(c.reason));
    std::string after;
    ASSERT_TRUE(rtl::ReadFileBytes(maker.WorkFile, after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(maker.Envelope, envelope);
    EXPECT_FALSE(rtl::FileExists(maker.WorkFile + ".new"));
  }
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
  EXPECT_EQ(maker.WorkFile, folder.Path("temp/maker/Maker_Temp.mivo"));

  std::vector<std::unique_ptr<TWorkFileLock>> held;
  for (int d = 0; d < 10; ++d) {
    held.push_back(std::make_unique<TWorkFileLock>());
    held.back()->TryLock(folder.Path("temp/maker/Maker_Temp" + std::to_string(d) + ".mivo"));
  }
  other.NewCourseware();  // gives its name back for the next one
  vizu::testing::TFakeMakerPlayer thirdPlayer;
  TMivoMaker third(canvas, thirdPlayer);
  EXPECT_FALSE(third.MakeWorkFileName());
  EXPECT_EQ(third.WorkFile, "");
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{rtl::Gbk("无法打开数据文件")});
  // The frame still paints the maker that got no file: its audio view is empty.
  for (const auto& column : third.BuildWaveColumns(100)) EXPECT_EQ(column.First, -1);
}

// The maker's folder keeps only what running makers hold: a working file goes with
// its lock once the maker is done with it (a new courseware, a book opened, the
// maker's end), and what an ended instance left is cleared at the next start; a name
// another instance holds keeps its file and its lock.
TEST_F(MivoMaker, TheMakersFolderKeepsOnlyWhatRunningMakersHold) {
  const std::string dir = folder.Path("temp/maker/");
  const auto files = [&] {
    std::set<std::string> names;
    for (const std::string& name : rtl::ListFolder(dir)) names.insert(name);
    return names;
  };
  ASSERT_TRUE(maker.NewCourseware());
  ASSERT_EQ(maker.WorkFile, dir + "Maker_Temp.mivo");
  // An instance that ended abruptly mid-import, and one that runs on.
  for (const char* left : {"Maker_Temp3.mivo", "Maker_Temp3.mivo.lock", "Maker_Temp3.mivo.new"})
    ASSERT_TRUE(rtl::WriteFileBytes(dir + left, "left"));
  TWorkFileLock running;
  ASSERT_TRUE(running.TryLock(dir + "Maker_Temp5.mivo"));
  ASSERT_TRUE(rtl::WriteFileBytes(dir + "Maker_Temp5.mivo", "held"));
  const std::set<std::string> kept = {"Maker_Temp.mivo", "Maker_Temp.mivo.lock", "Maker_Temp5.mivo",
                                      "Maker_Temp5.mivo.lock"};
  {
    vizu::testing::TFakeMakerPlayer otherPlayer;
    TMivoMaker other(canvas, otherPlayer);
    const auto withOther = [&] {
      const std::string name = rtl::ExtractFileName(other.WorkFile);
      std::set<std::string> names = kept;
      names.insert({name, name + ".lock"});
      return names;
    };
    ASSERT_TRUE(other.NewCourseware());
    EXPECT_EQ(files(), withOther());
    ASSERT_TRUE(other.NewCourseware());  // its first working file is of no more use
    EXPECT_EQ(files(), withOther());
  }
  EXPECT_EQ(files(), kept);

  // A book opened takes a working file of its own; the one before goes.
  ASSERT_TRUE(maker.SaveBookFile(folder.Path("book.mivo")));
  ASSERT_TRUE(maker.OpenBookFile(folder.Path("book.mivo"), false));
  const std::string opened = rtl::ExtractFileName(maker.WorkFile);
  EXPECT_EQ(files(), (std::set<std::string>{opened, opened + ".lock", "Maker_Temp5.mivo", "Maker_Temp5.mivo.lock"}));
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

// A save that cannot be written whole (the disk full) keeps the book saved before,
// byte for byte, and tells the author why; the document saves again once it can.
TEST_F(MivoMaker, ASaveOnAFullDiskKeepsTheBookSavedBefore) {
  ASSERT_TRUE(maker.NewCourseware());
  ASSERT_TRUE(maker.InsertAudio(WriteTone(folder, "tone.wav", 22050, 1, 1000), 0));
  maker.Text() = "<0,0,0,16,0,0,1>First";
  const std::string book = folder.Path("book.mivo");
  ASSERT_TRUE(maker.SaveBookFile(book));
  std::string before;
  ASSERT_TRUE(rtl::ReadFileBytes(book, before));

  maker.Text() = "<0,0,0,16,0,0,1>Second";
  {
    // The working file's audio fits; the book data behind it does not.
    standin::TFileSizeLimit full(kWaveHeaderSize + static_cast<uint64_t>(maker.AudioSize()) + 100);
    EXPECT_FALSE(maker.SaveBookFile(book));
  }
  EXPECT_FALSE(maker.Saved);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0].substr(0, 8), rtl::Gbk("保存失败"));
  EXPECT_NE(BoxTexts()[0].find("File too large"), std::string::npos) << BoxTexts()[0];
  std::string after;
  ASSERT_TRUE(rtl::ReadFileBytes(book, after));
  EXPECT_TRUE(after == before) << "the book saved before changed: " << after.size() << " bytes";
  EXPECT_FALSE(rtl::FileExists(book + ".part"));

  ASSERT_TRUE(maker.SaveBookFile(book));
  vizu::testing::TFakeMakerPlayer otherPlayer;
  TMivoMaker opened(canvas, otherPlayer);
  ASSERT_TRUE(opened.OpenBookFile(book, false));
  EXPECT_EQ(opened.Items[0].Payload, "<0,0,0,16,0,0,1>Second");
  EXPECT_EQ(opened.AudioSize(), maker.AudioSize());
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
