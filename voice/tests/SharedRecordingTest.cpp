// The program's recorder and a pane's on one recording file, as when the pane runs
// in the program's folder: one take at a time, each take in its own segment, and the
// file compacted only by a recorder that has it alone.
#include <gtest/gtest.h>

#include <algorithm>

#include "VoiceTestSupport.h"
#include "rtl/Paths.h"
#include "voice/AdvancedwavRec.h"

using namespace vizu;
using vizu::testing::Notes;
using vizu::testing::VoiceTest;

namespace {

class SharedRecording : public VoiceTest {
 protected:
  void SetUp() override {
    VoiceTest::SetUp();
    rtl::ForceDirectories(dir + "User");
    file = dir + "User/user.mivo";
  }
  void TearDown() override {
    pane.reset();
    program.reset();
    VoiceTest::TearDown();
  }
  std::unique_ptr<TAdvancedwavRec> Open(const TRecorderProfile& profile, Notes& into) {
    auto r = std::make_unique<TAdvancedwavRec>(profile);
    r->Filename = file;
    r->SegName = file + "s";
    r->Open();
    r->SetOnNotify(into.Handler());
    return r;
  }
  // A take of the recorder with the microphone hearing Source, ended by the silence
  // that follows its target (no voice is needed to start it).
  bool Take(TAdvancedwavRec& r, int32_t segment, std::shared_ptr<audio::TInputSource> source,
            const std::function<std::shared_ptr<audio::TVirtualDevice>()>& mic) {
    audio::VirtualAudio().SetInputSource(std::move(source));
    r.SetCurSegNo(segment);
    r.ImmediateStart = 1;
    r.Reclenth = 3 * 4096;
    r.SetRecLast(200);
    if (!r.Arm()) return false;
    auto device = mic();
    for (int n = 0; n < 40 && r.RecState != 2; ++n) {
      device->Step(1);
      services.Advance(10);
    }
    return r.RecState == 2;
  }
  // The samples segment playback of the recorder sends to its wave-out.
  std::vector<int16_t> PlayBack(TAdvancedwavRec& r, int32_t segment) {
    r.SetCurSegNo(segment);
    r.CloseOutput();  // its own device, opened anew: the newest
    r.PlaySegment();
    auto out = audio::VirtualAudio().LastOutput();
    out->ClearPlayed();
    while (r.Playing() && out->Step(1) > 0) services.Drain();
    return audio::BytesToSamples(out->Played());
  }
  // What the recording file holds of the recorder's segment.
  std::vector<int16_t> Stored(TAdvancedwavRec& r, int32_t segment) {
    r.SetCurSegNo(segment);
    std::vector<int16_t> s(static_cast<size_t>(r.SegEnd() - r.SegStart()) / 2);
    EXPECT_TRUE(r.ReadRecording(r.SegStart(), s.data(), static_cast<int32_t>(s.size() * 2)));
    return s;
  }
  static std::shared_ptr<audio::TInputSource> Level(int16_t level) {
    return audio::MakeFunctionSource([level](int16_t* s, size_t frames, const audio::TWaveFormatEx&) { std::fill(s, s + frames, level); });
  }

  std::string file;
  Notes programNotes, paneNotes;
  std::unique_ptr<TAdvancedwavRec> program, pane;
};

// The take's own level and nothing of the other's (the microphone may hand on a
// buffer of what it heard before the take).
::testing::AssertionResult OwnTake(const std::vector<int16_t>& samples, int sign) {
  size_t own = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] * sign < 0)
      return ::testing::AssertionFailure() << "sample " << i << " of " << samples.size() << " is " << samples[i];
    own += samples[i] * sign > 0;
  }
  if (own * 2 < samples.size()) return ::testing::AssertionFailure() << own << " of " << samples.size() << " samples";
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST_F(SharedRecording, AlternateTakesPlayBackTheirOwnAudioAndATakeOfTheOtherKeepsAnArmedRecorderOut) {
  program = Open({}, programNotes);
  ASSERT_TRUE(program->IsOpen());
  // The program made the file: the pane records at its rate.
  pane = Open(TRecorderProfile::Pane(), paneNotes);
  ASSERT_TRUE(pane->IsOpen());
  auto paneMic = audio::VirtualAudio().LastInput();
  EXPECT_EQ(paneMic->Format().nSamplesPerSec, program->Format().nSamplesPerSec);

  // Segment numbers come from the file's count, whoever asks.
  const int32_t p1 = program->AddSegment();
  const int32_t q1 = pane->AddSegment();
  const int32_t p2 = program->AddSegment();
  EXPECT_EQ(q1, p1 + 1);
  EXPECT_EQ(p2, q1 + 1);

  std::shared_ptr<audio::TVirtualDevice> programMic;
  auto programInput = [&] {
    if (!programMic || programMic->Closed()) programMic = audio::VirtualAudio().LastInput();
    return programMic;
  };
  // While the program's take is under way a pane that arms records nothing, and
  // its microphone's buffers reach nothing of the file.
  audio::VirtualAudio().SetInputSource(audio::MakeSilenceSource());
  program->SetCurSegNo(p1);
  program->ImmediateStart = 1;
  ASSERT_TRUE(program->Arm());
  pane->SetCurSegNo(q1);
  pane->ImmediateStart = 1;
  EXPECT_FALSE(pane->Arm());
  EXPECT_FALSE(pane->Armed());
  const int64_t size = rtl::FileSize(file);
  paneMic->Step(5);
  EXPECT_EQ(rtl::FileSize(file), size);
  EXPECT_EQ(paneNotes.Count(MM_REC_START), 0);
  program->Disarm();

  // The program hears a tone (its microphone filters a steady level away), the pane
  // a steady negative level.
  ASSERT_TRUE(Take(*program, p1, audio::MakeToneSource(300, 6000), programInput));
  const std::vector<int16_t> first = Stored(*program, p1);
  ASSERT_TRUE(std::any_of(first.begin(), first.end(), [](int16_t v) { return v > 1000; }));
  ASSERT_TRUE(Take(*pane, q1, Level(-3000), [&] { return paneMic; }));
  ASSERT_TRUE(Take(*program, p2, audio::MakeToneSource(500, 6000), programInput));
  const std::vector<int16_t> second = Stored(*program, p2);

  // Each take lies past the one before and plays back as it was recorded.
  program->SetCurSegNo(p1);
  const int32_t p1End = program->SegEnd();
  pane->SetCurSegNo(q1);
  EXPECT_GE(pane->SegStart(), p1End);
  const int32_t q1End = pane->SegEnd();
  program->SetCurSegNo(p2);
  EXPECT_GE(program->SegStart(), q1End);
  std::vector<int16_t> played = PlayBack(*program, p1);
  ASSERT_GE(played.size(), first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), played.begin()));
  EXPECT_TRUE(OwnTake(PlayBack(*pane, q1), -1));
  played = PlayBack(*program, p2);
  ASSERT_GE(played.size(), second.size());
  EXPECT_TRUE(std::equal(second.begin(), second.end(), played.begin()));
}

TEST_F(SharedRecording, CompactionWaitsUntilTheOtherRecorderHasClosedTheFile) {
  program = Open({}, programNotes);
  pane = Open(TRecorderProfile::Pane(), paneNotes);
  auto paneMic = audio::VirtualAudio().LastInput();
  const int32_t q1 = pane->AddSegment();
  ASSERT_TRUE(Take(*pane, q1, Level(-3000), [&] { return paneMic; }));
  pane->ClearSegment(q1);  // the take is dropped: a compaction leaves it out
  const int64_t before = rtl::FileSize(file);
  ASSERT_GT(before, 44);

  EXPECT_FALSE(program->Compact());
  EXPECT_FALSE(pane->Compact());
  EXPECT_EQ(rtl::FileSize(file), before);
  pane.reset();
  EXPECT_TRUE(program->Compact());
  EXPECT_EQ(rtl::FileSize(file), 44);
  // The file that took the old one's name is shared again.
  pane = Open(TRecorderProfile::Pane(), paneNotes);
  EXPECT_TRUE(pane->IsOpen());
  EXPECT_FALSE(program->Compact());
}
