// The pane's local score of a take, from the book audio and the recording file.
#include <gtest/gtest.h>

#include "PcmFixtures.h"
#include "VoiceTestSupport.h"
#include "audio/Resampler.h"
#include "panevoice/PaneVoiceForm.h"
#include "rtl/ByteRecord.h"

namespace panevoice {
namespace {

class PaneVoiceForm : public vizu::testing::VoiceTest {};

TEST_F(PaneVoiceForm, ATakeOfTheModelSentenceScoresAboveAnotherAndShortOrMissingPartsAreNoScores)
{
  ASSERT_TRUE(voice::testing::SpeechToolsPresent()) << "espeak-ng and sox are needed (scripts/install-deps installs them)";
  const auto model = voice::testing::Spoken("Would you like a cup of tea before the meeting starts", 150, 50, dir);
  const auto other = voice::testing::Spoken("The weather was cold and windy all through the night", 150, 50, dir);
  ASSERT_TRUE(model && other);

  // The book plays at 22050; the takes are the recording file's, at 11025.
  const auto modelSamples = audio::BytesToSamples(*model);
  // Doubling the rate doubles the sample count, so the book holds the same sentence as the first
  // take, in twice as many bytes.
  const std::string book =
      WriteBookAudio("book.wav", audio::ResampleMono(modelSamples, 11025, 22050, modelSamples.size() * 2), 22050);
  rtl::WriteFileBytes(book + "s", rtl::TByteWriter().I32(0).Data());
  vizu::TAdvancedwavPlayer player;
  player.Filename = book;
  player.SpeedDataFile = book + "s";
  player.Open();
  ASSERT_TRUE(player.Opened());

  const auto a = static_cast<int32_t>(model->size());
  const auto b = static_cast<int32_t>(other->size());
  rtl::TByteWriter header;
  // The header is 44 bytes long: 20 zeros, 20 bytes of format fields and size, and the four-letter
  // tag. The index offsets below count from there, and both takes follow as 16-bit mono.
  header.Zeros(20).I16(1).I16(1).I32(11025).I32(22050).I16(2).I16(16).I32(a + b).Bytes("DATA");
  rtl::WriteFileBytes(dir + "user.mivo", header.Data() + *model + *other);
  rtl::TByteWriter index;
  // The count of 12 is followed by a start and end offset for each segment. The first ten are
  // empty pairs, so the model take is segment 11 and the other sentence segment 12, counted from
  // one.
  index.I32(12);
  for (int n = 1; n <= 10; ++n)
    index.I32(0).I32(0);
  index.I32(44).I32(44 + a).I32(44 + a).I32(44 + a + b);
  rtl::WriteFileBytes(dir + "user.mivos", index.Data());
  vizu::TAdvancedwavRec recorder(vizu::TRecorderProfile::Pane());
  recorder.Filename = dir + "user.mivo";
  recorder.SegName = dir + "user.mivos";
  recorder.Open();
  ASSERT_TRUE(recorder.IsOpen());

  // The range is in bytes of the book audio: a bytes at 11025 Hz become twice as many at 22050 Hz.
  const int32_t end = a * 2;
  const int32_t itself = ScoreSegmentLocally(player, recorder, 11, 0, end);
  const int32_t another = ScoreSegmentLocally(player, recorder, 12, 0, end);
  RecordProperty("itself", itself);
  RecordProperty("another", another);
  EXPECT_GT(itself, another);
  // 45 is the lowest shown value of a positive raw score, so even the wrong sentence must not fall
  // below it.
  EXPECT_GE(another, 45);
  EXPECT_LE(itself, 100);

  // 10000 bytes is the shortest range accepted; one byte less gives an empty result, which the
  // scoring below reports as NoModel although take 11 exists.
  EXPECT_TRUE(ExtractWavRange(player, 0, 9999).empty());
  EXPECT_EQ(ExtractWavRange(player, 0, 10000).size(), 5000u);  // 5000 samples at 22050 -> 2500 at 11025
  EXPECT_EQ(ScoreSegmentLocally(player, recorder, 11, 0, 9999), NoModel);
  // Segment 5 is one of the empty pairs and 40 lies past the index's 12 entries; both count as a
  // missing take.
  EXPECT_EQ(ScoreSegmentLocally(player, recorder, 5, 0, end), NoTake);
  EXPECT_EQ(ScoreSegmentLocally(player, recorder, 40, 0, end), NoTake);
}

}  // namespace
}  // namespace panevoice
