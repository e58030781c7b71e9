/*
 * Tests how the mixer joins lesson audio to the microphone. Blocks of played and book audio are
 * only stored, each kind in its own buffer; a microphone block triggers sending, taking up to 2048
 * samples from both buffers and adding them to its own. With both buffers empty the microphone
 * block is passed on itself. The fixture's callback records what is sent, so the order of Mix
 * calls decides what each test sees.
 */
#include "classlogic/LessonAudioMixer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vizu;
using audio::TWaveHdr;
using audio::WHDR_DONE;

namespace {

// A block as the device hands it: the header over its own samples.
struct TBlock {
  std::vector<int16_t> Samples;
  TWaveHdr Header;

  // The header points into Samples, so the vector must not be resized afterwards. A nonzero byte
  // count overrides the real size, which lets a test state an odd length.
  explicit TBlock(std::vector<int16_t> s, uint32_t bytes = 0) : Samples(std::move(s)) {
    Header.lpData = reinterpret_cast<char*>(Samples.data());
    Header.dwBufferLength = bytes != 0 ? bytes : static_cast<uint32_t>(Samples.size() * 2);
    Header.dwUser = 77;
    Header.dwFlags = WHDR_DONE;
  }
  TBlock(size_t count, int16_t value, uint32_t bytes = 0) : TBlock(std::vector<int16_t>(count, value), bytes) {}
};

// What the room receives.
struct TSent {
  // Kept only to compare addresses, which tells a forwarded block from a mixed one; the contents
  // are read from the copies.
  const TWaveHdr* Header = nullptr;
  TWaveHdr Copy;
  std::vector<int16_t> Samples;
};

class LessonAudioMixer : public ::testing::Test {
 protected:
  std::vector<TSent> sent_;
  TLessonAudioMixer mixer_{[this](TWaveHdr& h) {
    TSent s{&h, h, {}};
    const auto* p = reinterpret_cast<const int16_t*>(h.lpData);
    // Samples are copied during the call, so later checks do not depend on how long the sender
    // keeps its buffer. Bytes are halved to count 16-bit samples.
    s.Samples.assign(p, p + h.dwBufferLength / 2);
    sent_.push_back(std::move(s));
  }};
};

TEST_F(LessonAudioMixer, WithNoLessonAudioTheMicrophoneBlockGoesUnchanged) {
  TBlock mic(3000, 123);
  mixer_.Mix(mic.Header, TLessonAudioMixer::kMicrophone);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].Header, &mic.Header);
  EXPECT_EQ(sent_[0].Copy.dwBufferLength, 6000u);
  // TBlock never sets dwBytesRecorded, so the 6000 must have been filled in by Mix.
  EXPECT_EQ(sent_[0].Copy.dwBytesRecorded, 6000u);
  EXPECT_EQ(sent_[0].Samples, std::vector<int16_t>(3000, 123));
}

TEST_F(LessonAudioMixer, WithLessonAudioAnOversizedMicrophoneBlockIsDropped) {
  TBlock played(2048, 5);
  mixer_.Mix(played.Header, TLessonAudioMixer::kRecorderPlayback);
  // One byte over the 4096 that a mixed block holds. Without lesson audio, the test above sends
  // 6000 bytes whole.
  TBlock mic(2049, 1, 4097);
  mixer_.Mix(mic.Header, TLessonAudioMixer::kMicrophone);
  EXPECT_TRUE(sent_.empty());
  TBlock fits(2048, 1);
  mixer_.Mix(fits.Header, TLessonAudioMixer::kMicrophone);
  ASSERT_EQ(sent_.size(), 1u);
  // Every sample is 5 + 1, so the dropped block used up none of the played audio.
  EXPECT_EQ(sent_[0].Samples, std::vector<int16_t>(2048, 6));
}

TEST_F(LessonAudioMixer, TheMixedBlockIsFourKilobytesClippedAndSilentPastTheMicrophone) {
  TBlock played({10000, -10000, 300, 7});
  mixer_.Mix(played.Header, TLessonAudioMixer::kRecorderPlayback);
  TBlock book({2000, -2000, 0, 0});
  mixer_.Mix(book.Header, 4);  // same rate: copied
  std::vector<int16_t> micSamples(500, 1000);
  // The sums leave the 16-bit range on both sides: 30000 + 10000 + 2000 = 42000 is held at 32767,
  // and its negative at -32768.
  micSamples[0] = 30000;
  micSamples[1] = -30000;
  TBlock mic(micSamples);
  mixer_.Mix(mic.Header, TLessonAudioMixer::kMicrophone);

  ASSERT_EQ(sent_.size(), 1u);
  const TSent& s = sent_[0];
  EXPECT_NE(s.Header, &mic.Header);
  EXPECT_EQ(s.Copy.dwBufferLength, 4096u);
  // The buffer length grows to the full 4096, but the recorded bytes still give the microphone's
  // own 500 samples.
  EXPECT_EQ(s.Copy.dwBytesRecorded, 1000u);
  EXPECT_EQ(s.Copy.dwUser, 77u);
  EXPECT_EQ(s.Copy.dwFlags, WHDR_DONE);
  ASSERT_EQ(s.Samples.size(), 2048u);
  EXPECT_EQ(s.Samples[0], 32767);
  EXPECT_EQ(s.Samples[1], -32768);
  EXPECT_EQ(s.Samples[2], 1300);
  EXPECT_EQ(s.Samples[3], 1007);
  EXPECT_EQ(s.Samples[4], 1000);
  EXPECT_EQ(s.Samples[499], 1000);
  for (size_t i = 500; i < s.Samples.size(); ++i) ASSERT_EQ(s.Samples[i], 0) << "sample " << i;
  // The captured block itself is left as it was.
  EXPECT_EQ(mic.Samples[0], 30000);
  EXPECT_EQ(mic.Samples[2], 1000);
}

TEST_F(LessonAudioMixer, ABookBlockOfKindEightKeepsEverySecondSample) {
  std::vector<int16_t> ramp(2048);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i);
  TBlock book(ramp);
  mixer_.Mix(book.Header, 8);
  EXPECT_EQ(mixer_.BookPlayCount(), 1024);
  TBlock mic(2048, 0);
  mixer_.Mix(mic.Header, TLessonAudioMixer::kMicrophone);
  ASSERT_EQ(sent_.size(), 1u);
  // The microphone is silent, so the output is the book audio alone: sample i comes from ramp[2 *
  // i].
  for (int32_t i = 0; i < 1024; ++i) ASSERT_EQ(sent_[0].Samples[static_cast<size_t>(i)], 2 * i) << "sample " << i;
  EXPECT_EQ(sent_[0].Samples[1024], 0);
}

TEST_F(LessonAudioMixer, EachMicrophoneBlockTakes2048SamplesFromBothBuffers) {
  TBlock played(3000, 1);
  mixer_.Mix(played.Header, TLessonAudioMixer::kRecorderPlayback);
  TBlock book(1000, 2);
  mixer_.Mix(book.Header, 4);
  TBlock mic(2048, 0);
  mixer_.Mix(mic.Header, TLessonAudioMixer::kMicrophone);
  // 3000 - 2048 leaves 952. The book buffer had only 1000, so it empties, and from sample 1000 on
  // only the played audio is heard.
  EXPECT_EQ(mixer_.RecorderPlayCount(), 952);
  EXPECT_EQ(mixer_.BookPlayCount(), 0);
  mixer_.Mix(mic.Header, TLessonAudioMixer::kMicrophone);
  EXPECT_EQ(mixer_.RecorderPlayCount(), 0);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].Samples[999], 3);
  EXPECT_EQ(sent_[0].Samples[1000], 1);
  // What was left of the played block, moved to the front.
  EXPECT_EQ(sent_[1].Samples[951], 1);
  EXPECT_EQ(sent_[1].Samples[952], 0);
  // Both empty again: the next block goes as it is.
  mixer_.Mix(mic.Header, TLessonAudioMixer::kMicrophone);
  EXPECT_EQ(sent_[2].Header, &mic.Header);
}

TEST_F(LessonAudioMixer, PlayedAudioOutrunningTheMicrophoneKeepsTheNewestAndNeverOverflows) {
  // Blocks of 2048 samples pile up to 4096 + one block, then lose 4096 at a time.
  for (int16_t n = 1; n <= 5; ++n) {
    TBlock played(2048, n);
    mixer_.Mix(played.Header, TLessonAudioMixer::kRecorderPlayback);
  }
  // The third block brings 6144 samples. The fourth first drops 4096, leaving block 3, and the
  // fifth makes it blocks 3, 4 and 5 with 6144 again.
  EXPECT_EQ(mixer_.RecorderPlayCount(), 6144);
  // A block past the buffer's end is cut at it.
  TBlock huge(20000, 9);
  mixer_.Mix(huge.Header, TLessonAudioMixer::kRecorderPlayback);
  // Dropping 4096 leaves block 5 with 2048 samples, so only 6144 of the 20000 fit below 8192. The
  // next microphone block therefore hears 5, not 9.
  EXPECT_EQ(mixer_.RecorderPlayCount(), 8192);
  EXPECT_EQ(mixer_.BookPlayCount(), 0);
  TBlock mic(2048, 0);
  mixer_.Mix(mic.Header, TLessonAudioMixer::kMicrophone);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].Samples[0], 5);
  EXPECT_EQ(sent_[0].Samples[2047], 5);
  EXPECT_EQ(mixer_.RecorderPlayCount(), 6144);
}

}  // namespace
