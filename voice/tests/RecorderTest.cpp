#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "VoiceTestSupport.h"
#include "audio/Levels.h"
#include "rtl/ByteRecord.h"
#include "transport/WaveInClass.h"
#include "voice/AdvancedwavRec.h"

using namespace vizu;
using vizu::testing::Notes;
using vizu::testing::VoiceTest;

namespace {

constexpr int kBlockSamples = 2048;

// A spoken sentence with a second of silence before it and 1.5 s after it, as the
// microphone hears it (22050 Hz, mono, 16 bits).
struct Speech {
  std::vector<int16_t> samples;
  size_t onset = 0, end = 0;  // first and last sample of the speech
};

Speech MakeSpeech(const std::string& dir) {
  Speech s;
  std::string raw = dir + "raw.wav", mic = dir + "mic.wav";
  std::string cmd = "espeak-ng -w '" + raw + "' 'Good morning. How are you today?' && sox '" + raw + "' -r 22050 -c 1 -b 16 '" +
                    mic + "' pad 1 1.5";
  if (std::system(cmd.c_str()) != 0) return s;
  audio::TWaveFormatEx f;
  std::string data;
  if (!audio::ReadWavFile(mic, f, data)) return s;
  s.samples = audio::BytesToSamples(data);
  for (size_t i = 0; i < s.samples.size(); ++i)
    if (std::abs(s.samples[i]) > 1000) {
      if (!s.onset) s.onset = i;
      s.end = i;
    }
  return s;
}

class Recorder : public VoiceTest {
 protected:
  void SetUp() override {
    VoiceTest::SetUp();
    speech = MakeSpeech(dir);
    ASSERT_FALSE(speech.samples.empty()) << "espeak-ng and sox make the test speech";
    audio::VirtualAudio().SetInputSource(audio::MakeSampleSource(speech.samples, 22050));
    rec = std::make_unique<TAdvancedwavRec>();
    rec->Filename = dir + "rec.wav";
    rec->SegName = dir + "rec.wavs";
    rec->Open();
    ASSERT_TRUE(rec->IsOpen());
    rec->SetRecEnergy(400);
    rec->SetRecLast(500);  // five buffers
    rec->SetOnNotify([this](rtl::TMsg& m, bool& handled) {
      notes.Handler()(m, handled);
      if (m.message == MM_WIM_DATA) {
        auto* h = reinterpret_cast<audio::TWaveHdr*>(m.lParam);
        delivered.emplace_back(h->lpData, h->dwBytesRecorded);
      } else if (m.message == MM_REC_START) {
        startBlock = static_cast<int>(delivered.size());
      }
    });
  }
  void TearDown() override {
    rec.reset();
    VoiceTest::TearDown();
  }

  // Steps the microphone one buffer at a time, running what is posted to the main
  // thread after each, until `done` holds or `limit` buffers have passed.
  int StepUntil(const std::function<bool()>& done, int limit) {
    auto mic = audio::VirtualAudio().LastInput();
    int n = 0;
    while (!done() && n < limit) {
      mic->Step(1);
      services.Drain();
      ++n;
    }
    return n;
  }

  Speech speech;
  std::unique_ptr<TAdvancedwavRec> rec;
  Notes notes;
  std::vector<std::string> delivered;  // every buffer handed on with 960, in order
  int startBlock = -1;
};

}  // namespace

TEST_F(Recorder, ASpokenSentenceBecomesOneTakeThatEndsAfterTheConfiguredSilence) {
  int32_t segment = rec->AddSegment();
  ASSERT_EQ(segment, 11);
  rec->Reclenth = 0;
  rec->Arm();
  ASSERT_TRUE(rec->Armed());
  StepUntil([&] { return notes.Count(MM_REC_DONE) > 0; }, 200);

  auto all = notes.All();
  ASSERT_EQ(notes.Count(MM_REC_START), 1);
  ASSERT_EQ(notes.Count(MM_REC_DONE), 1);
  size_t start = 0, done = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].message == MM_REC_START) start = i;
    if (all[i].message == MM_REC_DONE) done = i;
  }
  EXPECT_FALSE(all[start].onMainThread);
  EXPECT_TRUE(all[done].onMainThread);
  int dataDuringTake = 0;
  for (size_t i = start; i < done; ++i) {
    if (all[i].message == MM_WIM_DATA) {
      ++dataDuringTake;
      EXPECT_FALSE(all[i].onMainThread);
    }
  }
  EXPECT_GT(dataDuringTake, 20);
  EXPECT_FALSE(rec->Armed());
  EXPECT_EQ(rec->RecState, 2);

  // The take: the buffer before the first voiced one, up to half a buffer before the
  // end of the buffer that ended it. In the microphone's stream it covers the speech.
  rec->Close();
  TSegFile index(dir + "rec.wavs");
  int32_t s = 0, e = 0;
  ASSERT_TRUE(index.GetSegment(segment, s, e));
  EXPECT_EQ(s, 44);
  // The first buffer after the recorder's creation is not handed on.
  const int64_t streamStart = static_cast<int64_t>(startBlock) * kBlockSamples;
  const int64_t streamEnd = streamStart + (e - s) / 2;
  EXPECT_LE(streamStart, static_cast<int64_t>(speech.onset));
  EXPECT_GE(streamStart, static_cast<int64_t>(speech.onset) - 2 * kBlockSamples);
  // The end waits for the configured silence: five quiet buffers, less the half
  // buffer left outside the segment, after the last loud one.
  EXPECT_GE(streamEnd, static_cast<int64_t>(speech.end) + 3 * kBlockSamples);
  EXPECT_LE(streamEnd, static_cast<int64_t>(speech.end) + 7 * kBlockSamples);

  // The file holds exactly the buffers that were handed on, and reads back as written.
  std::string file;
  ASSERT_TRUE(rtl::ReadFileBytes(dir + "rec.wav", file));
  EXPECT_EQ(rtl::GetI32(file.data() + 36), static_cast<int32_t>(file.size()) - 44);
  std::string handed;
  for (size_t b = static_cast<size_t>(startBlock) - 1; b < delivered.size(); ++b) handed += delivered[b];
  size_t compared = std::min<size_t>(handed.size(), static_cast<size_t>(e - s));
  EXPECT_GT(compared, static_cast<size_t>(e - s) - 4096);
  EXPECT_TRUE(file.compare(44, compared, handed, 0, compared) == 0);

  rec->Open();
  ASSERT_TRUE(rec->SetCurSegNo(segment));
  EXPECT_EQ(rec->SegStart(), s);
  EXPECT_EQ(rec->SegEnd(), e);
  std::string back(static_cast<size_t>(e - s), '\0');
  ASSERT_TRUE(rec->ReadRecording(s, back.data(), e - s));
  EXPECT_EQ(back, file.substr(44, static_cast<size_t>(e - s)));
}

TEST_F(Recorder, ATakeShorterThanItsTargetIsNotEndedBySilenceButCanBeFinished) {
  rec->SetCurSegNo(1);
  rec->Reclenth = 10 * 44100;  // ten seconds expected
  rec->Arm();
  int steps = StepUntil([&] { return false; }, static_cast<int>(speech.samples.size() / kBlockSamples) + 30);
  EXPECT_GT(steps, 50);
  EXPECT_EQ(notes.Count(MM_REC_START), 1);
  EXPECT_EQ(notes.Count(MM_REC_DONE), 0);
  EXPECT_GT(notes.Count(MM_REC_SILENCE), 20);  // posted for every quiet buffer once the count is reached
  for (auto& n : notes.All())
    if (n.message == MM_REC_SILENCE) {
      EXPECT_TRUE(n.onMainThread);
      EXPECT_EQ(n.wParam, 44u);
    }

  rec->Reclenth = -99;
  StepUntil([&] { return notes.Count(MM_REC_DONE) > 0; }, 2);
  EXPECT_EQ(notes.Count(MM_REC_DONE), 1);
}

TEST_F(Recorder, ClippingStepsTheMicrophoneDownOnTheThirdClippingBufferInARow) {
  audio::VirtualAudio().SetInputSource(audio::MakeToneSource(440, 32000));
  ASSERT_TRUE(rec->StartChatInput());
  auto level = [] { return audio::VirtualAudio().LevelDb(audio::eCapture); };
  StepUntil([] { return false; }, 2);
  EXPECT_FLOAT_EQ(level(), 0.0f);
  StepUntil([] { return false; }, 1);
  EXPECT_FLOAT_EQ(level(), -3.0f);
  StepUntil([] { return false; }, 6);  // 3 dB lower the tone no longer clips
  EXPECT_FLOAT_EQ(level(), -3.0f);
  rec->StopChatInput();
  EXPECT_FALSE(rec->IsInputOpen());
}

TEST_F(Recorder, ATakeEndsInItsOwnSegmentWhileTheMainThreadMovesTheIndexWindow) {
  // The capture thread ends a take while the main thread writes segments that lie
  // in other windows of the index, so the window moves under every write.
  audio::VirtualAudio().SetInputSource(audio::MakeToneSource(1000, 12000));
  while (rec->SegFile()->Count < 400) rec->AddSegment();
  ASSERT_TRUE(rec->SetCurSegNo(11));
  rec->ImmediateStart = 1;
  rec->Reclenth = 0;
  rec->SetRecLast(10000);  // not by silence: the take ends once longer than 100000 bytes
  rec->Arm();
  auto mic = audio::VirtualAudio().LastInput();
  std::atomic<bool> captured{false};
  std::thread device([&] {
    mic->Step(40);
    captured = true;
  });
  int32_t rounds = 0;
  do {
    ++rounds;
    rec->SetSegment(5, 1000, 1000 + rounds);
    rec->SetSegment(350, 2000, 2000 + rounds);
  } while (!captured);
  device.join();
  services.Drain();
  ASSERT_EQ(notes.Count(MM_REC_DONE), 1);
  EXPECT_EQ(rec->DataLength(), 25 * 4096);  // the first buffer after creation is not recorded
  rec->Close();

  TSegFile index(dir + "rec.wavs");
  const std::pair<int32_t, std::pair<int32_t, int32_t>> expected[] = {
      {11, {44, 44 + 25 * 4096 - 2048}}, {5, {1000, 1000 + rounds}}, {350, {2000, 2000 + rounds}}, {12, {0, 0}}, {349, {0, 0}}};
  for (const auto& [n, bounds] : expected) {
    int32_t s = -1, e = -1;
    ASSERT_TRUE(index.GetSegment(n, s, e));
    EXPECT_EQ(std::make_pair(s, e), bounds) << "segment " << n;
  }
}

TEST(RecorderVoiceEnergy, FollowsTheDirectionOfEveryRiseAndFall) {
  std::vector<int16_t> buffer(2048, 0);
  EXPECT_EQ(TAdvancedwavRec::VoiceEnergy(buffer.data(), 4096), 0);
  // A square wave of high bytes +-40 with a period of 20 samples: 19 steps, of which
  // all but the first turn the direction; mean square 1600, the first sample counted twice.
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<int16_t>((i / 10) % 2 ? -40 * 256 : 40 * 256);
  EXPECT_EQ(TAdvancedwavRec::VoiceEnergy(buffer.data(), 4096), (201 * 1600 / 200) * 18 / 10);
  EXPECT_EQ(TAdvancedwavRec::VoiceEnergy(buffer.data(), 4000), 0);
}
