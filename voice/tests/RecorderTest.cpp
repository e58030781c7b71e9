#include <gtest/gtest.h>

#include <algorithm>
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
    Make({}, "rec.wav");
  }
  // A recorder of the profile on the recording file Name in the test's folder.
  void Make(const TRecorderProfile& profile, const std::string& name) {
    rec.reset();
    rec = std::make_unique<TAdvancedwavRec>(profile);
    rec->Filename = dir + name;
    rec->SegName = dir + name + "s";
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
      // A pane's recorder raises a take's end from its 10 ms timer.
      if (rec && rec->Profile().EndOnTimer) services.Advance(10);
      else services.Drain();
      ++n;
    }
    return n;
  }

  // Arms the recorder for a take in silence, the microphone level steps it asks for
  // kept in `steps`; returns the microphone.
  std::shared_ptr<audio::TVirtualDevice> ArmInSilence() {
    audio::VirtualAudio().SetInputSource(audio::MakeSilenceSource());
    rec->MicrophoneLevelStep = [this](int32_t step) {
      steps.push_back(step);
      return 1;
    };
    rec->Reclenth = 0;
    rec->Arm();
    return audio::VirtualAudio().LastInput();
  }

  Speech speech;
  std::vector<int32_t> steps;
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

TEST_F(Recorder, ThePreRollReadOnTheCaptureThreadIsTheBufferTheTakeBeginsWith) {
  rec->AddSegment();
  rec->Reclenth = 0;
  rec->Arm();
  auto zero = rec->CopyPreRoll();
  EXPECT_TRUE(std::all_of(zero.begin(), zero.end(), [](int16_t v) { return v == 0; }));

  // Read from the notify handler, as the main window does: while waiting the pre-roll
  // is the buffer just heard; when the take starts it is the last waiting buffer.
  std::string lastWaiting, atStart;
  int waiting = 0, mismatched = 0;
  bool started = false;
  rec->SetOnNotify([&](rtl::TMsg& m, bool&) {
    auto roll = rec->CopyPreRoll();
    std::string copy(reinterpret_cast<const char*>(roll.data()), sizeof(roll));
    if (m.message == MM_REC_START) {
      started = true;
      atStart = copy;
    } else if (m.message == MM_WIM_DATA && !started) {
      auto* h = reinterpret_cast<audio::TWaveHdr*>(m.lParam);
      lastWaiting.assign(h->lpData, h->dwBytesRecorded);
      ++waiting;
      if (copy != lastWaiting) ++mismatched;
    }
  });
  StepUntil([&] { return started; }, 200);
  ASSERT_TRUE(started);
  EXPECT_GT(waiting, 5);
  EXPECT_EQ(mismatched, 0);
  EXPECT_TRUE(atStart == lastWaiting) << "the take does not begin with the buffer read as pre-roll";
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

TEST_F(Recorder, AVoiceThatGrowsLoudInABuffersLastSamplesStartsTheTakeOnThatBuffer) {
  // Buffers handed straight to the recorder, as the capture thread hands them: quiet
  // ones, then one whose last 60 samples are a loud square wave, then loud ones. The
  // take starts on the buffer with the loud end, the quiet one before as pre-roll.
  rec->AddSegment();
  rec->Reclenth = 0;
  rec->Arm();
  auto buffer = [](size_t loudFrom) {
    std::vector<int16_t> b(kBlockSamples, 0);
    for (size_t i = loudFrom; i < b.size(); ++i) b[i] = static_cast<int16_t>((i / 10) % 2 ? -25600 : 25600);
    return b;
  };
  const std::vector<std::vector<int16_t>> heard = {buffer(kBlockSamples), buffer(kBlockSamples), buffer(kBlockSamples),
                                                   buffer(kBlockSamples - 60), buffer(0)};
  int startedOn = -1;
  std::thread device([&] {
    for (size_t n = 0; n < heard.size() && startedOn < 0; ++n) {
      std::vector<int16_t> copy = heard[n];
      audio::TWaveHdr h{};
      h.lpData = reinterpret_cast<char*>(copy.data());
      h.dwBytesRecorded = h.dwBufferLength = kBlockSamples * 2;
      rec->ProcessBuffer(&h);
      if (rec->RecState != 0) startedOn = static_cast<int>(n);
    }
  });
  device.join();
  services.Drain();
  EXPECT_EQ(startedOn, 3);
  EXPECT_EQ(rec->SegEnd() - rec->SegStart(), 2 * 4096);
}

TEST_F(Recorder, AWaitFinishedBeforeAnyVoiceStartsNoTakeWhenTheVoiceComes) {
  rec->SetSegment(2, 100, 200);  // an earlier take
  ASSERT_TRUE(rec->SetCurSegNo(2));
  rec->Reclenth = 0;
  rec->Arm();
  StepUntil([] { return false; }, 3);  // the second of silence before the sentence
  rec->Reclenth = -99;                  // FinishRecording while still waiting
  rec->StoreSegmentSoFar();
  StepUntil([] { return false; }, 1);
  EXPECT_FALSE(rec->Armed());
  StepUntil([] { return false; }, static_cast<int>(speech.samples.size() / kBlockSamples));
  EXPECT_EQ(notes.Count(MM_REC_START), 0);
  EXPECT_EQ(rec->DataLength(), 0);
  int32_t s = 0, e = 0;
  ASSERT_TRUE(rec->SegFile()->GetSegment(2, s, e));
  EXPECT_EQ(std::make_pair(s, e), std::make_pair(100, 200));
}

// Disarmed halfway through a take, the recorder drops it: nothing more is recorded, no
// end of a take is reported, and the segment keeps its earlier take.
TEST_F(Recorder, ATakeDisarmedHalfwayIsDroppedAndTheEarlierTakeStays) {
  rec->SetSegment(2, 100, 200);  // an earlier take
  ASSERT_TRUE(rec->SetCurSegNo(2));
  rec->Reclenth = 0;
  rec->Arm();
  const int limit = static_cast<int>(speech.samples.size() / kBlockSamples);
  ASSERT_LT(StepUntil([&] { return rec->RecState == 1; }, limit), limit) << "the take never started";
  StepUntil([] { return false; }, 3);
  rec->Disarm();
  const int32_t length = rec->DataLength();
  StepUntil([] { return false; }, limit);
  EXPECT_FALSE(rec->Armed());
  EXPECT_EQ(rec->DataLength(), length);
  EXPECT_EQ(notes.Count(MM_REC_DONE), 0);
  int32_t s = 0, e = 0;
  ASSERT_TRUE(rec->SegFile()->GetSegment(2, s, e));
  EXPECT_EQ(std::make_pair(s, e), std::make_pair(100, 200));
}

TEST_F(Recorder, LongSilenceReportsTheWaitEvery31BuffersAndStepsTheMicrophoneUpAfter201) {
  auto mic = ArmInSilence();
  // The first buffer after creation only sets the level; then the wait count passes
  // its 30 buffers on the 31st.
  mic->Step(31);
  EXPECT_EQ(notes.Count(MM_REC_WAIT), 0);
  mic->Step(1);
  ASSERT_EQ(notes.Count(MM_REC_WAIT), 1);
  for (auto& n : notes.All()) {
    if (n.message == MM_REC_WAIT) {
      EXPECT_FALSE(n.onMainThread);
    }
  }
  mic->Step(31);
  EXPECT_EQ(notes.Count(MM_REC_WAIT), 2);
  EXPECT_TRUE(rec->Armed());

  mic->Step(200 - 63);
  EXPECT_TRUE(steps.empty());
  mic->Step(1);  // the 201st near-silent buffer in a row
  EXPECT_EQ(steps, std::vector<int32_t>{2});
  mic->Step(200);
  EXPECT_EQ(steps, std::vector<int32_t>{2});
  mic->Step(1);
  EXPECT_EQ(steps, (std::vector<int32_t>{2, 2}));
}

TEST_F(Recorder, TheAutomaticGainFollowsTheRunningLevel) {
  // Square waves whose high bytes swing +-h (peak to peak p = 2h); each row gives the
  // gain after the buffer and its first sample (+h * 256) as the file gets it, worked
  // out by hand from the level rules.
  struct Row {
    int h;
    double gain;
    int16_t sample;
  };
  const Row rows[] = {
      {1, 1.07, 273},            // level (10 + 2) / 2 = 6 below 32: target 8, a hundredth of the way up
      {40, 1.1012673, 11276},    // louder: level (300*80 + 100*6) / 400 = 61, target 256/61
      {127, 1.1027424, 32767},   // level (300*254 + 100*61) / 400 = 205, target 1.2488; clipped
      {127, 1.0824916, 32767},   // level 241, target 1.0622 below the gain: half the way down
      {100, 1.0636947, 27230},   // p 200 between half the level and the level: (96700 + 4000) / 410
  };
  TAdvancedwavRec fresh;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.h);
    std::vector<int16_t> buffer(2048);
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<int16_t>((i / 10) % 2 ? -row.h * 256 : row.h * 256);
    fresh.CheckLevel(buffer.data());
    EXPECT_NEAR(fresh.InputGain(), row.gain, 1e-5);
    EXPECT_EQ(buffer[0], row.sample);
  }
}

TEST_F(Recorder, ATakeArmedWhileCompactionLetsMessagesRunNeitherStartsNorReachesTheFile) {
  rec->Close();
  const std::string take(8192, 'b');
  rtl::TByteWriter file, index;
  file.Zeros(36).I32(8192 + 100).Bytes("DATA").Zeros(100).Bytes(take);
  rtl::WriteFileBytes(dir + "rec.wav", file.Data());
  index.I32(3).I32(0).I32(0).I32(144).I32(144 + 8192).I32(0).I32(0);
  rtl::WriteFileBytes(dir + "rec.wavs", index.Data());
  rec->Open();
  ASSERT_TRUE(rec->IsOpen());
  audio::VirtualAudio().SetInputSource(audio::MakeToneSource(1000, 12000));
  rec->ImmediateStart = 1;
  rec->Reclenth = 0;
  ASSERT_TRUE(rec->SetCurSegNo(3));
  // The learner starts a take while the copy lets the message loop run.
  bool ran = false;
  rtl::CallAfter([&] {
    ran = true;
    rec->Arm();
    if (auto mic = audio::VirtualAudio().LastInput()) mic->Step(3);
  });
  ASSERT_TRUE(rec->Compact());
  ASSERT_TRUE(ran);
  EXPECT_EQ(notes.Count(MM_REC_START), 0);
  if (auto mic = audio::VirtualAudio().LastInput()) mic->Step(3);
  EXPECT_EQ(rec->DataLength(), 8192);

  // An armed recorder is not compacted.
  rec->Arm();
  EXPECT_FALSE(rec->Compact());
  rec->Close();
  std::string out;
  ASSERT_TRUE(rtl::ReadFileBytes(dir + "rec.wav", out));
  EXPECT_EQ(out.substr(44), take);
  TSegFile seg(dir + "rec.wavs");
  int32_t s = 0, e = 0;
  ASSERT_TRUE(seg.GetSegment(2, s, e));
  EXPECT_EQ(std::make_pair(s, e), std::make_pair(44, 44 + 8192));
}

TEST(RecorderVoiceEnergy, ThePanesMeasureCarriesTheRiseOrFallAcrossBlocksAndDividesBy20) {
  // High bytes rise 0..99 over one block and fall back over the next: every turn
  // lies just inside a block, after the block's first samples.
  std::vector<int16_t> buffer(2048);
  for (size_t i = 0; i < buffer.size(); ++i) {
    const int k = static_cast<int>(i % 200);
    buffer[i] = static_cast<int16_t>(((i / 200) % 2 == 0 ? k / 2 : (199 - k) / 2) * 256);
  }
  // A window that starts undecided sees no turn; carried over, each block after
  // the first has one, at a mean square of 656700 / 200.
  EXPECT_EQ(TAdvancedwavRec::VoiceEnergy(buffer.data(), 4096), 0);
  EXPECT_EQ(TAdvancedwavRec::VoiceEnergy(buffer.data(), 4096, TRecorderProfile::Pane()), 3283 / 20);
  EXPECT_EQ(TAdvancedwavRec::VoiceEnergy(buffer.data(), 4000, TRecorderProfile::Pane()), 0);
}

TEST_F(Recorder, APanesNewFileIs11025HzItsThresholdsCountItsBuffersAndItNeverStepsTheLevel) {
  Make(TRecorderProfile::Pane(), "pane.wav");
  std::string header;
  ASSERT_TRUE(rtl::ReadFileBytes(dir + "pane.wav", header));
  ASSERT_EQ(header.size(), 44u);
  EXPECT_EQ(header.substr(0, 20), std::string(20, '\0'));
  rtl::TByteWriter format;
  format.I16(1).I16(1).I32(11025).I32(22050).I16(2).I16(16);
  EXPECT_EQ(header.substr(20, 16), format.Data());
  EXPECT_EQ(header.substr(40, 4), "DATA");
  for (const int32_t ms : {3000, 0}) {
    rec->SetRecLast(ms);  // 16 buffers of 4096 bytes at 22050 bytes a second
    EXPECT_EQ(rec->RecLast(), 2972) << ms;
  }

  auto mic = ArmInSilence();
  // Every buffer counts from the first: the wait passes its 30 buffers on the 31st.
  mic->Step(30);
  EXPECT_EQ(notes.Count(MM_REC_WAIT), 0);
  mic->Step(1);
  EXPECT_EQ(notes.Count(MM_REC_WAIT), 1);
  EXPECT_EQ(notes.Count(MM_WIM_DATA), 31);
  mic->Step(31);
  EXPECT_EQ(notes.Count(MM_REC_WAIT), 2);
  mic->Step(250);
  EXPECT_TRUE(steps.empty());
}

TEST_F(Recorder, AContinuedTakeKeepsItsSegmentsStartOnlyWhenAsked) {
  for (const bool continued : {false, true}) {
    Make(TRecorderProfile::Pane(), continued ? "continued.wav" : "fresh.wav");
    audio::VirtualAudio().SetInputSource(audio::MakeSilenceSource());
    rec->SetRecLast(500);  // two buffers at 22050 bytes a second
    const int32_t segment = rec->AddSegment();
    auto take = [&] {
      const int before = notes.Count(MM_REC_DONE);
      rec->SetCurSegNo(segment);
      rec->ImmediateStart = 1;
      rec->ContinueSelected = continued ? 1 : 0;
      rec->Reclenth = 0;
      rec->Arm();
      StepUntil([&] { return notes.Count(MM_REC_DONE) > before; }, 20);
      ASSERT_EQ(notes.Count(MM_REC_DONE), before + 1);
      rec->SetCurSegNo(segment);
    };
    take();
    const int32_t firstStart = rec->SegStart();
    const int32_t firstEnd = rec->SegEnd();
    EXPECT_EQ(firstStart, 44);
    take();
    EXPECT_EQ(rec->SegStart(), continued ? firstStart : firstEnd + 2048) << continued;
    EXPECT_GT(rec->SegEnd(), firstEnd + 2048) << continued;
  }
}

TEST_F(Recorder, APanesRecorderHoldsItsOwnInputFromOpenAndRaisesTheEndFromItsTimerUntilHandled) {
  for (const bool pane : {false, true}) {
    TRecorderProfile profile = pane ? TRecorderProfile::Pane() : TRecorderProfile{};
    Make(profile, pane ? "own.wav" : "shared.wav");
    notes.Clear();
    audio::VirtualAudio().SetInputSource(audio::MakeSilenceSource());
    // The program's recorder opens the shared microphone for a take; a pane's has
    // its own capturing from Open, every buffer reported before any take.
    EXPECT_EQ(rec->IsInputOpen(), pane) << pane;
    std::shared_ptr<audio::TVirtualDevice> mic;
    if (pane) {
      mic = audio::VirtualAudio().LastInput();
      ASSERT_TRUE(mic && !mic->Closed());
      EXPECT_EQ(mic->Queued(), 4u);
      EXPECT_EQ(mic->Format().nSamplesPerSec, 11025u);
      EXPECT_EQ(mic->Step(3), 3);
      EXPECT_EQ(notes.Count(MM_WIM_DATA), 3);
      EXPECT_EQ(mic->Queued(), 4u);
    }
    rec->SetCurSegNo(rec->AddSegment());
    rec->ImmediateStart = 1;
    rec->Reclenth = 0;
    rec->SetRecLast(500);
    ASSERT_TRUE(rec->Arm());
    if (!pane) mic = audio::VirtualAudio().LastInput();
    for (int n = 0; n < 20 && rec->RecState != 2; ++n) {
      mic->Step(1);
      services.Drain();
    }
    ASSERT_EQ(rec->RecState, 2) << pane;
    // Posted by the program's; the pane's waits for its timer's next tick.
    EXPECT_EQ(notes.Count(MM_REC_DONE), pane ? 0 : 1) << pane;
    services.Advance(10);
    EXPECT_EQ(notes.Count(MM_REC_DONE), 1) << pane;
    services.Advance(30);
    EXPECT_EQ(notes.Count(MM_REC_DONE), 1) << pane;
    // A buffer after the end raises it again on the pane's, until the owner has it.
    mic->Step(1);
    services.Advance(10);
    EXPECT_EQ(notes.Count(MM_REC_DONE), pane ? 2 : 1) << pane;
    rec->RecState = 3;
    mic->Step(1);
    services.Advance(10);
    EXPECT_EQ(notes.Count(MM_REC_DONE), pane ? 2 : 1) << pane;
    for (auto& n : notes.All()) {
      if (n.message == MM_REC_DONE) {
        EXPECT_TRUE(n.onMainThread);
      }
    }
    rec->Close();
    EXPECT_EQ(mic->Closed(), true) << pane;
  }
}
