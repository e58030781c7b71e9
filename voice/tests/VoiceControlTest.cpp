/*
 * Drives the voice engine through its free functions, with a virtual sound card stepped block by
 * block and a clock moved by hand. In most tests Start writes a book file, creates the form and
 * initialises the engine; the test then plays or records, and reads the outcome from VoiceState(),
 * the device queue and the collected notes. The dubbing tests put a recording and its index on
 * disk first, because the engine has to find them when it starts. The last tests need no form and
 * check the interpolation formula and the thread checks at the entry points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "VoiceTestSupport.h"
#include "rtl/ByteRecord.h"
#include "voice/VizuVoiceControl.h"

using namespace vizu;
using vizu::testing::Notes;
using vizu::testing::Sine;
using vizu::testing::VoiceTest;

namespace {

class VoiceForm : public VoiceTest {
 protected:
  void Start(uint32_t bookRate = 22050, const TVoiceFormProfile& profile = {}, const std::string& recording = "user.rec") {
    book = WriteBookAudio("book.wav", Sine(300, bookRate, 3.0, 8000), bookRate);
    // InitVoiceEngine is not handed the form, yet the form's Player and Recorder are in use right
    // after it, so the form has to exist before that call.
    form = std::make_unique<TForm3>(profile);
    InitVoiceEngine(dir + recording, book, "");
    ASSERT_TRUE(form->Player->Opened());
    ASSERT_TRUE(form->Recorder->IsOpen());
    form->Player->SetOnNotify(notes.Handler());
    form->Recorder->SetOnNotify(notes.Handler());
  }
  void TearDown() override {
    // The handlers point into notes, which is declared after form and would be destroyed before
    // it. Resetting the form here makes it go while notes is still alive.
    form.reset();
    VoiceTest::TearDown();
  }

  std::string book;
  std::unique_ptr<TForm3> form;
  Notes notes;
};

}  // namespace

TEST_F(VoiceForm, PlayingStarts200msAfterTheCallAndAStopBeforeThenCancelsIt) {
  Start();
  auto dev = audio::VirtualAudio().LastOutput();
  PlayWavRange(0, 40000);
  // 150 ms is inside the 200 ms delay. The long advance after the stop shows that the pending
  // start is gone, not merely late, and that a cancelled start posts no end message.
  services.Advance(150);
  StopAllPlayback();
  services.Advance(1000);
  EXPECT_EQ(dev->Queued(), 0u);
  EXPECT_TRUE(notes.All().empty());

  PlayWavRange(0, 40000);
  services.Advance(199);
  EXPECT_EQ(dev->Queued(), 0u);
  services.Advance(1);
  EXPECT_EQ(dev->Queued(), 6u);
  EXPECT_EQ(VoiceState().PlayerActive, 1);
}

TEST_F(VoiceForm, ThePlayPositionMovesOn1500BytesPerPollBetweenBlocks) {
  Start();
  auto dev = audio::VirtualAudio().LastOutput();
  PlayWavRange(8000, 60000);
  services.Advance(200);
  dev->Step(1);
  GetPlayPosition();
  // The position counts from the start of the range, so one 4096-byte block gives 4096, not 8000 +
  // 4096.
  EXPECT_EQ(VoiceState().PlayPosition, 4096);
  for (int k = 1; k <= 5; ++k) {
    GetPlayPosition();
    EXPECT_EQ(VoiceState().PlayPosition, 4096 + 1500 * k);
  }
  // After five polls the estimate is 4096 + 7500 = 11596, already past the next block. The
  // finished block replaces it with the true 8192, so the reported position can move backwards.
  dev->Step(1);
  GetPlayPosition();
  EXPECT_EQ(VoiceState().PlayPosition, 8192);
}

// A second engine knows no poll of the first: its take's first poll is not a repeat
// of the last one the first engine's take saw.
TEST_F(VoiceForm, TheRecordedLengthMovesOn256PerPollWhileNoBufferComes) {
  for (const char* recording : {"first.rec", "second.rec"}) {
    SCOPED_TRACE(recording);
    form.reset();
    Start(22050, {}, recording);
    audio::VirtualAudio().SetInputSource(audio::MakeToneSource(200, 3000));
    int32_t segment = AddRecordSegment();
    ASSERT_EQ(segment, 11);
    // The flag serves one start only: StartRecordSegment clears it, so it has to be set again
    // before every start.
    VoiceState().ImmediateRecordStart = 1;
    StartRecordSegment(segment, 22050);
    EXPECT_EQ(VoiceState().ImmediateRecordStart, 0);
    // 22050 units of 1/11025 s are two seconds, and each second takes 22050 samples of 2 bytes:
    // 88200 bytes.
    EXPECT_EQ(form->Recorder->Reclenth, 22050 * 2 * 2);
    ASSERT_TRUE(IsRecording());
    auto mic = audio::VirtualAudio().LastInput();
    mic->Step(4);  // the first buffer after the recorder's creation only sets the level
    ASSERT_EQ(VoiceState().PositionScale, 4);
    UpdateRecordPosition();
    // Of the four buffers one sets the level and three are taken, but the poll reports 2 x 4096:
    // it stays one buffer behind the recorder.
    EXPECT_EQ(VoiceState().RecordedLength, 8192);
    UpdateRecordPosition();
    EXPECT_EQ(VoiceState().RecordedLength, 8192 + 256);
    UpdateRecordPosition();
    EXPECT_EQ(VoiceState().RecordedLength, 8192 + 512);
    // The file position is the recorded length plus the 44 header bytes.
    EXPECT_EQ(VoiceState().RecordFilePos, 8192 + 512 + 44);
  }
}

TEST_F(VoiceForm, APanesFormStartsPlayingAfter100msAndCountsTakesInBookBytes) {
  struct Case {
    bool pane;
    int delay;
    int32_t reclenth;  // for a length of 22050
    int32_t recorded;  // after five buffers
    int32_t step;      // added per poll that finds no new buffer
  };
  // The program counts lengths in 1/11025 s and its first buffer only sets the level;
  // a pane counts in book bytes (22050 Hz book, 11025 Hz takes: RateFactor 2) and
  // takes every buffer.
  for (const Case c : {Case{false, 200, 22050 * 2 * 2, 3 * 4096, 256}, Case{true, 100, 22050 / 2, 4 * 4096 * 2, 1520}}) {
    form.reset();
    Start(22050, c.pane ? TVoiceFormProfile::Pane() : TVoiceFormProfile{}, c.pane ? "pane.rec" : "user.rec");
    auto dev = audio::VirtualAudio().LastOutput();
    PlayWavRange(0, 40000);
    services.Advance(c.delay / 2);
    // A second call within the delay replaces the first and starts the delay afresh. With 200 ms,
    // the calls come at 0 and 100 and playing begins at 300, from 8000.
    PlayWavRange(8000, 40000);
    services.Advance(c.delay - 1);
    EXPECT_EQ(dev->Queued(), 0u) << c.pane;
    services.Advance(1);
    EXPECT_EQ(dev->Queued(), 6u) << c.pane;
    EXPECT_EQ(form->Player->StartPos(), 8000) << c.pane;
    StopAllPlayback();

    EXPECT_EQ(VoiceState().RateFactor, c.pane ? 2 : 1) << c.pane;
    SetRecordThreshold(400, 30);
    audio::VirtualAudio().SetInputSource(audio::MakeToneSource(200, 3000));
    const int32_t segment = AddRecordSegment();
    VoiceState().ImmediateRecordStart = 1;
    StartRecordSegment(segment, 22050);
    EXPECT_EQ(form->Recorder->Reclenth, c.reclenth) << c.pane;
    ASSERT_TRUE(IsRecording());
    audio::VirtualAudio().LastInput()->Step(5);
    UpdateRecordPosition();
    // Both cases are one buffer behind. The program has taken four of five and reports three; the
    // pane has taken all five and reports four, doubled by RateFactor: 4 x 4096 x 2 = 32768.
    EXPECT_EQ(VoiceState().RecordedLength, c.recorded) << c.pane;
    UpdateRecordPosition();
    UpdateRecordPosition();
    EXPECT_EQ(VoiceState().RecordedLength, c.recorded + 2 * c.step) << c.pane;
    FinishRecording();
  }
}

TEST_F(VoiceForm, ASecondEngineStartLeavesTheMicrophoneToTheNewRecorder) {
  Start();
  audio::VirtualAudio().SetInputSource(audio::MakeToneSource(200, 3000));
  InitVoiceEngine(dir + "user.rec", book, "");
  ASSERT_TRUE(form->Recorder->IsOpen());
  // The second start gives the form another recorder, so the handler from Start has to be set
  // again.
  form->Recorder->SetOnNotify(notes.Handler());
  int32_t segment = AddRecordSegment();
  VoiceState().ImmediateRecordStart = 1;
  StartRecordSegment(segment, 22050);
  ASSERT_TRUE(IsRecording());
  audio::VirtualAudio().LastInput()->Step(3);
  EXPECT_EQ(notes.Count(MM_REC_START), 1);
  // Three steps less the one that sets the level. Had the earlier recorder kept the microphone,
  // these buffers would not arrive here.
  EXPECT_EQ(form->Recorder->DataLength(), 2 * 4096);
}

TEST_F(VoiceForm, ARecordedTakePlaysBackBlockByBlockAndItsEndIsPosted) {
  Start();
  audio::VirtualAudio().SetInputSource(audio::MakeToneSource(200, 3000));
  int32_t segment = AddRecordSegment();
  VoiceState().ImmediateRecordStart = 1;
  StartRecordSegment(segment, 22050);
  audio::VirtualAudio().LastInput()->Step(5);  // four buffers of take
  FinishRecording();
  services.Drain();
  ASSERT_TRUE(RecordingExists(segment));
  // The take is stored 2048 bytes shorter than its four buffers: 14336 bytes at 44100 per second,
  // about 0.325 s.
  EXPECT_NEAR(VoiceState().ScoreSegmentDuration, (4 * 4096 - 2048) / 44100.0, 1e-9);
  // Drops the notes of the recording so that the counts below belong to playback alone.
  notes.Clear();

  ASSERT_TRUE(PlayRecording(segment));
  auto speaker = audio::VirtualAudio().LastOutput();
  // 14336 bytes fill three blocks and half of a fourth, so only four of the ten steps find
  // something to play.
  EXPECT_EQ(speaker->Step(10), 4);
  services.Drain();
  std::string file;
  ASSERT_TRUE(rtl::ReadFileBytes(dir + "user.rec", file));
  EXPECT_EQ(speaker->Played(), file.substr(44, 4 * 4096 - 2048));
  auto all = notes.All();
  // Each block's end is reported from the device thread, while the end of the take is posted and
  // reaches the main thread through Drain, after the blocks.
  ASSERT_EQ(all.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(all[i].message, MM_WOM_DONE);
    EXPECT_FALSE(all[i].onMainThread);
  }
  EXPECT_EQ(all[4].message, MM_PLAY_DONE);
  EXPECT_TRUE(all[4].onMainThread);
  EXPECT_FALSE(form->Recorder->Playing());
}

TEST_F(VoiceForm, PlayingATakeThatIsNotThereEndsAtOnceAndAPartUsesSegmentEight) {
  Start();
  EXPECT_FALSE(PlayRecording(3));
  // The call returns false and still sends the end message at once, without a Drain, so code that
  // waits for the end is not left waiting.
  ASSERT_EQ(notes.Count(MM_PLAY_DONE), 1);
  EXPECT_TRUE(notes.All()[0].onMainThread);
  EXPECT_FALSE(PlayRecording(99));  // no such segment: not the one selected before
  EXPECT_EQ(notes.Count(MM_PLAY_DONE), 2);
  EXPECT_FALSE(RecordingExists(99));

  form->Recorder->SetSegment(2, 44, 44 + 8820);
  EXPECT_TRUE(PlayRecordingPart(2, 100, 1100));
  int32_t s, e;
  ASSERT_TRUE(form->Recorder->SegFile()->GetSegment(8, s, e));
  // Positions are in units of 1/11025 s, which are 4 bytes at 22050 Hz and 16 bits: 100 becomes
  // 400 and 1100 becomes 4400, both counted from the segment's start at 44.
  EXPECT_EQ(s, 44 + 400);
  EXPECT_EQ(e, 44 + 4400);
}

TEST_F(VoiceForm, DubbingBringsA11025HzBookToTheRecordersRate) {
  // A one-second take of silence in segment 1.
  rtl::TByteWriter take, index;
  // 36 zero bytes, a 4-byte length and the 4-byte tag make up 44 bytes, so the audio begins at 44,
  // where the index says the segment starts.
  take.Zeros(36).I32(44100).Bytes("DATA").Zeros(44100);
  rtl::WriteFileBytes(dir + "user.rec", take.Data());
  index.I32(11).I32(44).I32(44 + 44100);
  rtl::WriteFileBytes(dir + "user.recs", index.Data());
  book = WriteBookAudio("book.wav", Sine(500, 11025, 2.0, 8000), 11025);
  form = std::make_unique<TForm3>();
  InitVoiceEngine(dir + "user.rec", book, "");
  ASSERT_EQ(VoiceState().PositionScale, 2);

  // Entry n holds a take's byte range in the recording, and entry 800 + n the place of its music
  // in the book's audio data.
  VoiceState().DubMixPositions[1] = {44, 44 + 44100};
  VoiceState().DubMixPositions[801] = {0, 0};
  MixRecordingsWithOriginal(1);
  EXPECT_EQ(VoiceState().MixActive, 0);
  std::vector<int16_t> mixed(22050);
  ASSERT_TRUE(form->Recorder->ReadRecording(44, mixed.data(), 44100));
  int crossings = 0, peak = 0;
  for (size_t i = 5001; i < 16026; ++i) {  // half a second in the middle
    crossings += (mixed[i - 1] < 0) != (mixed[i] < 0);
    peak = std::max(peak, std::abs(static_cast<int>(mixed[i])));
  }
  // 500 Hz crosses zero 1000 times a second, so 11025 samples at 22050 Hz hold about 500
  // crossings. Book samples copied without conversion would run twice as fast and give about 1000.
  EXPECT_NEAR(crossings, 500, 3);
  // The book audio goes into the mix at three quarters: 8000 x 3 / 4 = 6000.
  EXPECT_NEAR(peak, 6000, 150);
}

TEST_F(VoiceForm, DubbingMixesEachTakeWithTheBookAudioAtItsDataOffsetAndKeepsTheTable) {
  // Two silent takes of 0.1 s; a book whose every sample tells where it lies.
  constexpr int32_t kTake = 4410;
  rtl::TByteWriter take, index;
  take.Zeros(36).I32(2 * kTake).Bytes("DATA").Zeros(2 * kTake);
  rtl::WriteFileBytes(dir + "user.rec", take.Data());
  index.I32(11).I32(44).I32(44 + kTake).I32(44 + kTake).I32(44 + 2 * kTake);
  rtl::WriteFileBytes(dir + "user.recs", index.Data());
  std::vector<int16_t> ramp(22050);
  // The highest value is 22049, so the ramp never wraps and each sample value names one place in
  // the book.
  for (size_t k = 0; k < ramp.size(); ++k) ramp[k] = static_cast<int16_t>(k);
  book = WriteBookAudio("book.wav", ramp, 22050);
  form = std::make_unique<TForm3>();
  InitVoiceEngine(dir + "user.rec", book, "");

  // The music of the two takes follows on without a gap: the second part starts
  // where the first ended.
  auto& dub = VoiceState().DubMixPositions;
  dub[1] = {44, 44 + kTake};
  dub[2] = {44 + kTake, 44 + 2 * kTake};
  dub[801] = {8000, 8000 + kTake};
  dub[802] = {8000 + kTake, 8000 + 2 * kTake};
  const auto table = dub;
  MixRecordingsWithOriginal(2);
  EXPECT_EQ(dub, table);
  std::vector<int16_t> mixed(kTake);
  ASSERT_TRUE(form->Recorder->ReadRecording(44, mixed.data(), 2 * kTake));
  // 2 x kTake bytes cover both takes, with the second starting at sample 2205. At k = 2231 the
  // book sample is 6231 and the mix 4673; a gap or overlap between the parts would show from there
  // on.
  for (int32_t k = 0; k < kTake; k += 97) {
    SCOPED_TRACE(k);
    // Take sample k is over book sample 4000 + k (data offset 8000 + 2k).
    EXPECT_EQ(mixed[static_cast<size_t>(k)], (4000 + k) * 3 / 4);
  }
}

TEST(VoiceFunctions, HalfSampleInterpolation) {
  int16_t line[14], bend[14];
  for (int j = 0; j < 14; ++j) {
    line[j] = static_cast<int16_t>(100 * j - 700);
    bend[j] = static_cast<int16_t>(10 * j * j);
  }
  // The result lies midway between elements 6 and 7 of the fourteen, here -100 and 0. On a
  // straight line the curvature correction is zero.
  EXPECT_EQ(InterpolateHalfSample(line), (-100 + 0) / 2);
  // The second differences are all 20: X = 12 * 615 * 5 = 36900... scaled by 3: 73800,
  // the correction 73800 / 1845.5 / 16 = 2.4993 truncates to 2.
  EXPECT_EQ(InterpolateHalfSample(bend), (360 + 490) / 2 - 2);
  int16_t loud[14];
  for (auto& v : loud) v = 32767;
  // The two middle samples add up to 65534, so the sum needs more than 16 bits and the result must
  // not wrap.
  EXPECT_EQ(InterpolateHalfSample(loud), 32767);
}

using VoiceThreads = VoiceTest;

TEST_F(VoiceThreads, AnEntryPointCalledOnTheWrongThreadStopsTheProgram) {
  // The threadsafe style runs the test binary again for each death check instead of continuing in
  // a forked copy, which matters in a process that uses threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TAdvancedwavRec rec;
  TAdvancedwavPlayer player;
  const auto onWorker = [](const std::function<void()>& f) { std::thread(f).join(); };
  EXPECT_DEATH(onWorker([&] { rec.Arm(); }), "Arm must run on the main thread");
  EXPECT_DEATH(onWorker([&] { player.Play(); }), "Play must run on the main thread");
  EXPECT_DEATH(onWorker([] { StartRecordSegment(11, 100); }), "StartRecordSegment must run on the main thread");
  audio::TWaveHdr empty{};
  EXPECT_DEATH(rec.ProcessBuffer(&empty), "ProcessBuffer must run on the device thread");
  // A plain worker thread passes the check, which shows that the call above died because of its
  // thread and not because of the empty header.
  onWorker([&] { rec.ProcessBuffer(&empty); });  // where it belongs it runs
}
