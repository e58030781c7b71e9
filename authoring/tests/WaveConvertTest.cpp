// The WAVE routines: the MP3 form's header, conversions that keep what follows the
// audio where the RIFF size says, the padding rule, chunk reading, resampling and
// MP3 decoding.
#include <gtest/gtest.h>

#include <cstdlib>

#include "BookFixtures.h"
#include "audio/WavFile.h"
#include "authoring/BookWriter.h"
#include "authoring/WaveConvert.h"
#include "rtl/ByteRecord.h"
#include "rtl/Paths.h"
#include "testing/TempFolder.h"

using namespace vizu;

namespace {

class WaveConvertTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return temp.Path() + "/" + name; }
  std::string Read(const std::string& name) const {
    std::string bytes;
    EXPECT_TRUE(rtl::ReadFileBytes(Path(name), bytes));
    return bytes;
  }
  void Write(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(rtl::WriteFileBytes(Path(name), bytes));
  }
  bool Convert(const std::string& from, const std::string& to, bool toMp3) const {
    TWaveFormatInfo format;
    if (toMp3)
      MakeMp3Format(format);
    else
      MakePcmFormat(2, format);
    return ConvertWavFormat(Path(from), Path(to), format);
  }
  standin::TTempFolder temp;
};

int32_t I32At(const std::string& bytes, size_t at) { return rtl::GetI32(bytes.data() + at); }

// A PCM file whose RIFF size field says riffEnd - 8, whatever the audio's length.
std::string PcmWithRiffEnd(int rate, const std::string& audio, int32_t riffEnd, const std::string& tail) {
  std::string file = PcmWaveHeader(rate, static_cast<uint32_t>(audio.size())) + audio + tail;
  rtl::PutI32(file.data() + 4, riffEnd - 8);
  return file;
}

TEST_F(WaveConvertTest, FormatsOfTheTwoTargets) {
  TWaveFormatInfo mp3, pcm;
  MakeMp3Format(mp3);
  rtl::TByteWriter w;
  w.U16(0x55).U16(1).U32(22050).U32(4000).U16(1).U16(0).U16(12).U16(1).U32(2).U16(104).U16(1).U16(1393);
  EXPECT_EQ(mp3.Format, w.Data());
  EXPECT_EQ(mp3.FormatSize, 30);
  MakePcmFormat(2, pcm);
  EXPECT_EQ(pcm.FormatSize, 16);
  EXPECT_EQ(pcm.SamplesPerSec(), 22050u);
  EXPECT_EQ(pcm.Channels(), 1);
  EXPECT_EQ(pcm.BitsPerSample(), 16);
}

// Ten seconds of silence with one click: the MP3 form is far shorter, keeps the RIFF
// size and has the book bytes right behind its audio; back in PCM the audio ends at
// the old RIFF end and the click is where it was.
TEST_F(WaveConvertTest, TenSecondsThroughMp3AndBackKeepTheBookBytesAndTheClick) {
  constexpr size_t kClick = 100000;
  std::string audio(441000, '\0');
  for (size_t k = 0; k < 8; ++k) {
    int16_t v = static_cast<int16_t>(k % 2 ? -20000 : 20000);
    std::memcpy(audio.data() + 2 * (kClick + k), &v, 2);
  }
  const std::string book = "book data behind the audio";
  Write("work.wav", PcmWaveHeader(22050, 441000) + audio + book);
  ASSERT_EQ(I32At(Read("work.wav"), 4), 441036);

  ASSERT_TRUE(Convert("work.wav", "book.mivo", true));
  std::string mp3 = Read("book.mivo");
  EXPECT_EQ(mp3.substr(0, 4), "RIFF");
  EXPECT_EQ(I32At(mp3, 4), 441036);
  EXPECT_EQ(mp3.substr(12, 4), "fmt ");
  EXPECT_EQ(I32At(mp3, 16), 30);
  EXPECT_EQ(mp3.substr(50, 4), "DATA");  // audio from byte 58
  const int32_t mp3Length = I32At(mp3, 54);
  EXPECT_GT(mp3Length, 35000);
  EXPECT_LT(mp3Length, 45000);
  EXPECT_EQ(mp3.substr(58 + static_cast<size_t>(mp3Length)), book);

  ASSERT_TRUE(Convert("book.mivo", "back.wav", false));
  std::string back = Read("back.wav");
  EXPECT_EQ(I32At(back, 4), 441036);
  EXPECT_EQ(I32At(back, 40), 441000);  // audio ends at 441 044
  EXPECT_EQ(back.substr(441044), book);
  std::vector<int16_t> samples = audio::BytesToSamples(back.substr(44, 441000));
  size_t loudest = 0;
  for (size_t k = 0; k < samples.size(); ++k)
    if (std::abs(samples[k]) > std::abs(samples[loudest])) loudest = k;
  EXPECT_NEAR(static_cast<double>(loudest), kClick + 4.0, 8.0);
}

TEST_F(WaveConvertTest, ConvertedAudioNearTheRiffEndIsPaddedOrCutToIt) {
  struct {
    size_t audio;
    int32_t shortBy;  // source RIFF end minus the converted audio's end
    bool moved;       // the audio ends at the RIFF end
  } cases[] = {
      {1000, 1999, true}, {1000, 2000, false}, {100000, 5000, true}, {100000, 20000, false}, {100000, -1500, true},
  };
  for (const auto& c : cases) {
    const int32_t audioEnd = 44 + static_cast<int32_t>(c.audio);
    const int32_t riffEnd = audioEnd + c.shortBy;
    Write("short.wav", PcmWithRiffEnd(22050, std::string(c.audio, '\x01'), riffEnd, "TAIL"));
    ASSERT_TRUE(Convert("short.wav", "out.wav", false));
    std::string out = Read("out.wav");
    const int32_t end = c.moved ? riffEnd : audioEnd;
    EXPECT_EQ(I32At(out, 4), riffEnd - 8) << c.audio << " " << c.shortBy;
    EXPECT_EQ(I32At(out, 40), end - 44) << c.audio << " " << c.shortBy;
    EXPECT_EQ(out.substr(static_cast<size_t>(end)), "TAIL") << c.audio << " " << c.shortBy;
    if (c.shortBy > 0 && c.moved) {
      EXPECT_EQ(out[static_cast<size_t>(end) - 1], '\0');  // padded with silence
    }
  }
}

// Lower-case names and a chunk of odd size (with its pad byte) before the format.
TEST_F(WaveConvertTest, ChunksAreFoundByNameInAnyCaseAndPastTheirPadByte) {
  const std::string audio = fixtures::MakeTone(22050, 100);
  rtl::TByteWriter w;
  w.Bytes("riff").U32(0).Bytes("WAVE").Bytes("list").U32(3).Bytes(std::string("abc\0", 4));
  TWaveFormatInfo pcm;
  MakePcmFormat(2, pcm);
  w.Bytes("fmt ").U32(16).Bytes(pcm.Format).Bytes("data").U32(static_cast<uint32_t>(audio.size())).Bytes(audio);
  std::string file = w.Data();
  rtl::PutI32(file.data() + 4, static_cast<int32_t>(file.size()) - 8);
  Write("odd.wav", file);
  auto in = rtl::TFileStream::TryOpen(Path("odd.wav"), rtl::TFileMode::OpenRead);
  TWaveFormatInfo info;
  ReadRiffInfo(*in, info);
  EXPECT_EQ(info.FormatSize, 16);
  EXPECT_EQ(info.DataStart, 56);
  ASSERT_TRUE(Convert("odd.wav", "even.wav", false));
  EXPECT_EQ(Read("even.wav").substr(44, audio.size()), audio);
}

TEST_F(WaveConvertTest, OtherRatesAndStereoBecomeMonoAt22050) {
  struct {
    int rate;
    int channels;
  } cases[] = {{11025, 1}, {44100, 2}, {8000, 1}};
  for (const auto& c : cases) {
    std::string tone = fixtures::MakeTone(c.rate, 1000), audio;
    for (size_t k = 0; k + 1 < tone.size(); k += 2)
      for (int ch = 0; ch < c.channels; ++ch) audio.append(tone, k, 2);
    audio::TWaveFormatEx format = audio::MakePcmFormat(static_cast<uint32_t>(c.rate), static_cast<uint16_t>(c.channels));
    Write("in.wav", audio::MakeWavBytes(format, audio));
    ASSERT_TRUE(Convert("in.wav", "out.wav", false)) << c.rate;
    std::string out = Read("out.wav");
    EXPECT_EQ(I32At(out, 40), 44100) << c.rate;  // one second at 22050 Hz, 16 bit
    std::vector<int16_t> s = audio::BytesToSamples(out.substr(44));
    int16_t peak = 0;
    for (int16_t v : s) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(v)));
    EXPECT_GT(peak, 1000) << c.rate;
  }
}

TEST_F(WaveConvertTest, Mp3DecodingEndsAtOnceWithoutAudio) {
  Write("noise.mp3", std::string(5000, '\x11'));
  EXPECT_FALSE(DecodeMp3ToWav(Path("noise.mp3"), Path("noise.wav")));
  EXPECT_FALSE(rtl::FileExists(Path("noise.wav")));
  EXPECT_FALSE(DecodeMp3ToWav(Path("missing.mp3"), Path("missing.wav")));

  // A book's MP3 form and the bare MP3 stream inside it.
  Write("work.wav", PcmWaveHeader(22050, 44100) + fixtures::MakeTone(22050, 1000));
  ASSERT_TRUE(Convert("work.wav", "tone.mivo", true));
  std::string form = Read("tone.mivo");
  Write("bare.mp3", form.substr(58, static_cast<size_t>(I32At(form, 54))));
  for (const char* name : {"tone.mivo", "bare.mp3"}) {
    ASSERT_TRUE(DecodeMp3ToWav(Path(name), Path("tone.wav"))) << name;
    audio::TWaveFormatEx format{};
    std::string pcm;
    ASSERT_TRUE(audio::ReadWavFile(Path("tone.wav"), format, pcm)) << name;
    EXPECT_EQ(format.nSamplesPerSec, 22050u) << name;
    EXPECT_NEAR(static_cast<double>(pcm.size()), 44100.0, 5000.0) << name;
  }
}

}  // namespace

// The item pane's reading of a downloaded item against the maker's: its item kind in
// the RIFF id's place, a file already in the pane's format copied as it is, and lesson
// data that must stay at the RIFF end.
class ItemNormalisationTest : public WaveConvertTest {
 protected:
  static std::string WithKind(std::string file, int32_t kind) {
    rtl::PutI32(file.data(), kind);
    return file;
  }
  TWaveConvertResult Normalise(const std::string& from, const std::string& to, const TWaveConvertOptions& options) {
    TWaveFormatInfo pcm;
    MakePcmFormat(2, pcm);
    return ConvertWavFormat(Path(from), Path(to), pcm, options);
  }
  TWaveFormatInfo Info(const std::string& name, const TWaveConvertOptions& options) {
    auto in = rtl::TFileStream::TryOpen(Path(name), rtl::TFileMode::OpenRead);
    TWaveFormatInfo info;
    ReadRiffInfo(*in, info, options);
    return info;
  }
  const TWaveConvertOptions maker{}, item = TWaveConvertOptions::Item();
};

TEST_F(ItemNormalisationTest, AnItemInThePanesFormatIsCopiedByteForByteAndTheMakerRewritesIt) {
  const std::string file = PcmWaveHeader(22050, 4410) + fixtures::MakeTone(22050, 100) + "LESSON";
  Write("riff.mivo", file);
  EXPECT_EQ(Normalise("riff.mivo", "item.mivos", item), TWaveConvertResult::Copied);
  EXPECT_EQ(Read("item.mivos"), file);
  EXPECT_EQ(Normalise("riff.mivo", "maker.wav", maker), TWaveConvertResult::Converted);
  EXPECT_EQ(Read("maker.wav").substr(36, 4), "DATA");

  // An item's kind where the RIFF id stands: only the item pane reads it.
  Write("kind.mivo", WithKind(file, 3));
  EXPECT_EQ(Normalise("kind.mivo", "kind.mivos", item), TWaveConvertResult::Copied);
  EXPECT_EQ(Read("kind.mivos"), WithKind(file, 3));
  EXPECT_EQ(Normalise("kind.mivo", "kind.wav", maker), TWaveConvertResult::NotConverted);
  EXPECT_FALSE(rtl::FileExists(Path("kind.wav")));
}

TEST_F(ItemNormalisationTest, AShortDataChunkInA560ByteRiffReads516BytesForTheItemOnly) {
  Write("short.mivo", WithKind(PcmWithRiffEnd(22050, std::string(512, '\x02'), 560, ""), 7));
  EXPECT_EQ(Info("short.mivo", item).DataSize, 516);
  Write("short.wav", PcmWithRiffEnd(22050, std::string(512, '\x02'), 560, ""));
  EXPECT_EQ(Info("short.wav", maker).DataSize, 512);
  Write("longer.mivo", WithKind(PcmWithRiffEnd(22050, std::string(512, '\x02'), 564, ""), 7));
  EXPECT_EQ(Info("longer.mivo", item).DataSize, 512);
}

// An item published in the MP3 form comes back as PCM whose lesson data starts at the
// RIFF end again, its kind kept in bytes 0-3.
TEST_F(ItemNormalisationTest, AnMp3ItemBecomesPcmWithItsKindAndItsDataAtTheRiffEnd) {
  const std::string audio = fixtures::MakeTone(22050, 2000);
  const std::string lesson = "the lesson data behind the audio";
  Write("work.wav", PcmWaveHeader(22050, static_cast<uint32_t>(audio.size())) + audio + lesson);
  ASSERT_TRUE(Convert("work.wav", "mp3.mivo", true));
  Write("item.mivo", WithKind(Read("mp3.mivo"), 5));
  ASSERT_EQ(Normalise("item.mivo", "item.mivos", item), TWaveConvertResult::Converted);
  const std::string out = Read("item.mivos");
  const int32_t riffEnd = 44 + static_cast<int32_t>(audio.size());
  EXPECT_EQ(I32At(out, 0), 5);
  EXPECT_EQ(I32At(out, 4), riffEnd - 8);
  EXPECT_EQ(I32At(out, 40), riffEnd - 44);
  EXPECT_EQ(out.substr(static_cast<size_t>(riffEnd)), lesson);
  EXPECT_EQ(Normalise("item.mivo", "maker.wav", maker), TWaveConvertResult::NotConverted);
}

// At 44100 Hz the converted audio is half as long: the lesson data would follow it
// away from the RIFF end, where the pane looks for it. The maker keeps it behind the
// audio; the item pane refuses the item.
TEST_F(ItemNormalisationTest, AudioThatCannotEndAtTheRiffEndRefusesTheItem) {
  const std::string audio = fixtures::MakeTone(44100, 1000);
  const std::string file = PcmWaveHeader(44100, static_cast<uint32_t>(audio.size())) + audio + "LESSON";
  Write("fast.mivo", WithKind(file, 2));
  EXPECT_EQ(Normalise("fast.mivo", "fast.mivos", item), TWaveConvertResult::MissesData);
  EXPECT_FALSE(rtl::FileExists(Path("fast.mivos")));
  Write("fast.wav", file);
  ASSERT_EQ(Normalise("fast.wav", "slow.wav", maker), TWaveConvertResult::Converted);
  const std::string out = Read("slow.wav");
  EXPECT_EQ(out.substr(44 + static_cast<size_t>(I32At(out, 40))), "LESSON");
}

// A chunk size that, read as a signed number, steps back onto the chunk itself, and
// one past the end of the file: the walk stops and nothing is converted.
TEST_F(ItemNormalisationTest, TheChunkWalkStopsAtASizeThatGoesBackOrRunsPastTheEnd) {
  for (uint32_t size : {0xFFFFFFF8u, 1000000u}) {
    TWaveFormatInfo pcm;
    MakePcmFormat(2, pcm);
    rtl::TByteWriter w;
    w.U32(4).U32(0).Bytes("WAVE").Bytes("junk").U32(size).Bytes("fmt ").U32(16).Bytes(pcm.Format);
    w.Bytes("data").U32(4).Bytes("abcd");
    std::string file = w.Data();
    rtl::PutI32(file.data() + 4, static_cast<int32_t>(file.size()) - 8);
    Write("loop.mivo", file);
    EXPECT_EQ(Info("loop.mivo", item).FormatSize, 0) << size;
    EXPECT_EQ(Normalise("loop.mivo", "loop.mivos", item), TWaveConvertResult::NotConverted) << size;
  }
}
