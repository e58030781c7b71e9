#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "VoiceTestSupport.h"
#include "rtl/ByteRecord.h"
#include "voice/AdvancedwavPlayer.h"

using namespace vizu;
using vizu::testing::Notes;
using vizu::testing::VoiceTest;

namespace {

constexpr int kPeriodSamples = 100;  // a 220.5 Hz voice at 22050 Hz
constexpr int kPeriods = 240;
constexpr int kRangeBytes = kPeriods * kPeriodSamples * 2;

class Player : public VoiceTest {
 protected:
  // A synthetic voice of equal pitch periods (no sample is zero), with a speed mark
  // at every period boundary, and audio to spare after the range.
  void OpenVoice(std::vector<int32_t> marks = {}) {
    std::vector<int16_t> voice;
    for (int k = 0; k < kPeriods + 40; ++k)
      for (int j = 0; j < kPeriodSamples; ++j) voice.push_back(static_cast<int16_t>(1000 + 80 * j));
    if (marks.empty())
      for (int k = 1; k <= kPeriods + 40; ++k) marks.push_back(k * kPeriodSamples * 2);
    OpenBook(voice, marks);
  }

  // The voice as a book (the book's data behind it) with the marks beside it, open, its notes kept.
  void OpenBook(const std::vector<int16_t>& voice, const std::vector<int32_t>& marks, const std::string& trailer = "") {
    std::string book = WriteBookAudio("book.wav", voice, 22050, trailer);
    rtl::TByteWriter m;
    m.I32(static_cast<int32_t>(marks.size()));
    for (int32_t mark : marks) m.I32(mark);
    rtl::WriteFileBytes(book + "s", m.Data());
    player.Filename = book;
    player.SpeedDataFile = book + "s";
    player.Open();
    ASSERT_TRUE(player.Opened());
    player.SetOnNotify(notes.Handler());
  }

  // Plays the range to its end; the samples heard that are not silence.
  int PlayRange(int32_t from, int32_t to) {
    auto dev = audio::VirtualAudio().LastOutput();
    dev->ClearPlayed();
    player.SetStartPos(from);
    player.SetEndPos(to);
    player.Play();
    while (dev->Step(1) == 1) services.Drain();
    services.Drain();
    int heard = 0;
    for (int16_t s : Samples(dev->Played())) heard += s != 0;
    return heard;
  }

  TAdvancedwavPlayer player;
  Notes notes;
};

// Samples that the repeat and drop table gives for the synthetic voice.
int ExpectedSamples(TAWPlaySpeedType speed) {
  static const int repeat[6][6] = {{1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 0}, {0, 1, 1, 0, 1, 0},
                                   {0, 1, 0, 1, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
  static const int drop[6][6] = {{1, 0, 0, 0, 0, 0}, {1, 0, 0, 1, 0, 0}, {1, 0, 1, 0, 1, 0},
                                 {1, 1, 0, 1, 1, 0}, {1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1}};
  int periods = 0;
  if (speed == psNormal) {
    periods = kPeriods;
  } else if (speed < psNormal) {
    // The first period after Play is dropped; then phases 1..6 in turn.
    for (int k = 1; k < kPeriods; ++k) periods += 1 + repeat[speed][(k - 1) % 6];
  } else {
    // The first pair is heard whole; then pairs in phases 1..6.
    periods = 2;
    for (int k = 0; k < (kPeriods - 2) / 2; ++k) periods += 2 - drop[speed - psFast][k % 6];
  }
  return periods * kPeriodSamples;
}

}  // namespace

TEST_F(Player, EachOfTheThirteenSpeedsRepeatsOrDropsPeriodsAsTheTableSays) {
  OpenVoice();
  for (int s = psVerySlow; s <= psVeryFast; ++s) {
    auto speed = static_cast<TAWPlaySpeedType>(s);
    notes.Clear();
    player.SetPlaySpeed(speed);
    ASSERT_EQ(player.PlaySpeed(), speed);
    EXPECT_EQ(PlayRange(0, kRangeBytes), ExpectedSamples(speed)) << "speed " << s;
    EXPECT_EQ(player.PlayedPos(), kRangeBytes);
    services.Advance(400);
    EXPECT_EQ(notes.Count(MM_PLAY_DONE), 1) << "speed " << s;
  }
}

TEST_F(Player, TheOwnerOfEachPlayedBlockGetsItsBytesAsTheDevicePlayedThem) {
  // The classroom hears the lesson through the blocks handed back: each must hold what
  // was played, also while the player refills the next ones and across ranges.
  OpenVoice();
  std::string handed;
  player.SetOnNotify([&handed](rtl::TMsg& m, bool&) {
    if (m.message != MM_WOM_DONE) return;
    const auto* h = reinterpret_cast<const audio::TWaveHdr*>(m.lParam);
    handed.append(h->lpData, h->dwBufferLength);
  });
  auto dev = audio::VirtualAudio().LastOutput();
  for (auto speed : {psVerySlow, psNormal, psFast3}) {
    handed.clear();
    player.SetPlaySpeed(speed);
    PlayRange(1000, kRangeBytes);
    ASSERT_FALSE(handed.empty()) << "speed " << speed;
    EXPECT_TRUE(handed == dev->Played()) << "speed " << speed;
  }
}

TEST_F(Player, TheEndComes400msAfterTheLastBlockOnTheMainThreadAndNeverAfterStop) {
  OpenVoice();
  PlayRange(0, 20000);
  int blocks = notes.Count(MM_WOM_DONE);
  EXPECT_EQ(blocks, 5);
  for (auto& n : notes.All()) EXPECT_FALSE(n.onMainThread);
  services.Advance(399);
  EXPECT_EQ(notes.Count(MM_PLAY_DONE), 0);
  services.Advance(1);
  ASSERT_EQ(notes.Count(MM_PLAY_DONE), 1);
  EXPECT_TRUE(notes.All().back().onMainThread);

  notes.Clear();
  auto dev = audio::VirtualAudio().LastOutput();
  player.SetStartPos(0);
  player.SetEndPos(kRangeBytes);
  player.Play();
  dev->Step(2);
  player.Stop();
  services.Advance(1000);
  EXPECT_EQ(notes.Count(MM_PLAY_DONE), 0);
  EXPECT_EQ(dev->Queued(), 0u);

  player.SetStartPos(4000);
  player.SetEndPos(4000);
  player.Play();
  EXPECT_FALSE(player.Playing());
  EXPECT_EQ(dev->Step(1), 0);
  services.Advance(1000);
  EXPECT_EQ(notes.Count(MM_PLAY_DONE), 0);
}

TEST_F(Player, TheEndDelayCountsFromTheLastBlockHoweverLateTheMainThreadComes) {
  OpenVoice();
  auto dev = audio::VirtualAudio().LastOutput();
  for (int busy : {300, 500}) {
    SCOPED_TRACE(busy);
    notes.Clear();
    player.SetStartPos(0);
    player.SetEndPos(20000);
    player.Play();
    while (dev->Step(1) == 1) {
    }
    services.Sleep(busy);  // the main thread is busy elsewhere when the last block returns
    services.Advance(399 - busy);
    if (busy < 400) {
      EXPECT_EQ(notes.Count(MM_PLAY_DONE), 0);
    }
    services.Advance(1);
    EXPECT_EQ(notes.Count(MM_PLAY_DONE), 1);
    services.Advance(1000);
    EXPECT_EQ(notes.Count(MM_PLAY_DONE), 1);
  }
}

TEST_F(Player, AMutedRangeIsTimedAsAHeardOneInSilence) {
  OpenVoice();
  auto dev = audio::VirtualAudio().LastOutput();
  for (auto speed : {psNormal, psSlow2, psFast2}) {
    SCOPED_TRACE(speed);
    player.SetPlaySpeed(speed);
    player.Muted = 0;
    notes.Clear();
    const int heard = PlayRange(0, 30000);
    const int blocks = notes.Count(MM_WOM_DONE);
    const int32_t played = player.PlayedPos();
    const size_t bytes = audio::VirtualAudio().LastOutput()->Played().size();
    services.Advance(400);
    player.Muted = 1;
    notes.Clear();
    EXPECT_EQ(PlayRange(0, 30000), 0);
    EXPECT_GT(heard, 0);
    EXPECT_EQ(notes.Count(MM_WOM_DONE), blocks);
    EXPECT_EQ(player.PlayedPos(), played);
    EXPECT_EQ(dev->Played().size(), bytes);
    services.Advance(399);
    EXPECT_EQ(notes.Count(MM_PLAY_DONE), 0);
    services.Advance(1);
    EXPECT_EQ(notes.Count(MM_PLAY_DONE), 1);
  }
}

TEST_F(Player, ChangeEndPosEndsARunningRangeThereAndOnlyPlayingPastTheDataEndIs1034) {
  OpenVoice();
  auto dev = audio::VirtualAudio().LastOutput();
  player.SetStartPos(0);
  player.SetEndPos(kRangeBytes);
  player.Play();
  dev->Step(1);
  player.ChangeEndPos(10001);  // rounded down to the block align
  EXPECT_EQ(player.EndPos(), 10000);
  dev->Step(2);  // the third block passes the new end: the range is over
  EXPECT_FALSE(player.Playing());
  EXPECT_EQ(player.PlayedPos(), 3 * 4096);
  services.Advance(400);
  EXPECT_EQ(notes.Count(MM_PLAY_DONE), 1);
  while (dev->Step(1) == 1) {
  }
  services.Advance(1000);
  EXPECT_EQ(notes.Count(MM_PLAY_DONE), 1);
  EXPECT_EQ(PlayRange(0, player.EndPos()), 5000);  // the next play keeps the new end

  // A range moved out to the end of the data (an end outside it means the data end)
  // ends there exactly: that is the range's end, not a run past the data.
  notes.Clear();
  player.SetStartPos(40000);
  player.SetEndPos(44000);
  player.Play();
  player.ChangeEndPos(-1);
  EXPECT_EQ(player.EndPos(), player.DataSize());
  while (dev->Step(1) == 1) services.Drain();
  EXPECT_EQ(player.PlayedPos(), player.DataSize());
  services.Advance(400);
  EXPECT_EQ(notes.Count(MM_PLAY_DONE), 1);
  EXPECT_EQ(notes.Count(MM_PLAY_END), 0);
}

TEST_F(Player, AStopWhileTheDeviceThreadRefillsAlwaysSilencesTheEnd) {
  OpenVoice();
  auto dev = audio::VirtualAudio().LastOutput();
  player.SetStartPos(0);
  player.SetEndPos(kRangeBytes);
  player.Play();
  std::atomic<bool> quit{false};
  std::thread device([&] {
    while (!quit && dev->Step(1) == 1) {
    }
  });
  while (player.PlayedPos() < 4 * 4096) {
  }
  player.Stop();
  quit = true;
  device.join();
  services.Drain();
  services.Advance(1000);
  EXPECT_EQ(notes.Count(MM_PLAY_DONE), 0);
  EXPECT_FALSE(player.Playing());
  EXPECT_EQ(dev->Queued(), 0u);
}

TEST_F(Player, PlayingAgainWhilePlayingEndsTheNewRangeOnce) {
  OpenVoice();
  auto dev = audio::VirtualAudio().LastOutput();
  player.SetStartPos(0);
  player.SetEndPos(20000);
  player.Play();
  dev->Step(2);
  ASSERT_TRUE(player.Playing());
  dev->ClearPlayed();
  player.Play();  // the same range again from its start
  while (dev->Step(1) == 1) services.Drain();
  services.Advance(400);
  EXPECT_EQ(notes.Count(MM_PLAY_DONE), 1);
  int heard = 0;
  for (int16_t s : Samples(dev->Played())) heard += s != 0;
  EXPECT_EQ(heard, 10000);
}

TEST_F(Player, ABookFileCutShortStillEndsItsRanges) {
  // The header promises 20000 bytes of audio; the file holds 8000 of them.
  std::string book = WriteBookAudio("book.wav", std::vector<int16_t>(10000, 1000), 22050);
  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(book, bytes));
  rtl::WriteFileBytes(book, bytes.substr(0, 44 + 8000));
  player.Filename = book;
  player.SpeedDataFile = book + "s";
  player.Open();
  ASSERT_TRUE(player.Opened());
  player.SetOnNotify(notes.Handler());
  auto dev = audio::VirtualAudio().LastOutput();
  for (auto [from, heard] : {std::pair{0, 4000}, {12000, 0}}) {  // through the cut, and wholly behind it
    SCOPED_TRACE(from);
    notes.Clear();
    dev->ClearPlayed();
    player.SetStartPos(from);
    player.SetEndPos(20000);
    player.Play();
    while (dev->Step(1) == 1) services.Drain();
    services.Drain();
    services.Advance(400);
    EXPECT_EQ(notes.Count(MM_PLAY_DONE), 1);
    EXPECT_FALSE(player.Playing());
    int nonZero = 0;
    for (int16_t s : Samples(dev->Played())) nonZero += s != 0;
    EXPECT_EQ(nonZero, heard);
  }
}

// The program's player leaves the sound system alone until a range plays: opening the
// book opens no device, the first range opens one and is heard through it to its end.
TEST_F(Player, ADeviceAtFirstPlayOpensWithTheFirstRangeNotWithTheBook) {
  player.DeviceAtFirstPlay = true;
  ASSERT_NO_FATAL_FAILURE(OpenVoice());
  EXPECT_FALSE(audio::VirtualAudio().LastOutput());
  player.SetStartPos(0);
  player.SetEndPos(4 * kPeriodSamples * 2);
  player.Play();
  auto dev = audio::VirtualAudio().LastOutput();
  ASSERT_TRUE(dev);
  while (dev->Step(1) == 1) services.Drain();
  services.Drain();
  services.Advance(400);
  EXPECT_EQ(notes.Count(MM_PLAY_DONE), 1);
  int heard = 0;
  for (int16_t s : Samples(dev->Played())) heard += s != 0;
  EXPECT_GT(heard, 0);
}

TEST_F(Player, ARangeNoDeviceTakesStillEnds) {
  // Eight-bit samples: no device opens for them.
  std::string book = dir + "book.wav";
  rtl::WriteFileBytes(book, audio::MakeWavBytes(audio::MakePcmFormat(22050, 1, 8), std::string(20000, '\x90')));
  player.Filename = book;
  player.Open();
  ASSERT_TRUE(player.Opened());
  player.SetOnNotify(notes.Handler());
  EXPECT_FALSE(audio::VirtualAudio().LastOutput());
  player.SetStartPos(0);
  player.SetEndPos(8000);
  player.Play();
  services.Drain();
  services.Advance(400);
  EXPECT_EQ(notes.Count(MM_PLAY_DONE), 1);
  EXPECT_FALSE(player.Playing());
}

TEST_F(Player, SpeedMarksThatCannotBePlayedByPeriodsPlayTheRangeAsItIs) {
  std::vector<int32_t> longPeriod, descending, oneSample;
  for (int k = 1; k <= kPeriods + 40; ++k) {
    if (k < 50 || k > 75) longPeriod.push_back(k * 200);  // one period of 5200 bytes
    descending.push_back(k == 60 ? 3000 : k * 200);
    oneSample.push_back(k * 200);
    if (k == 60) oneSample.push_back(k * 200 + 2);  // a period of one sample
  }
  for (auto* marks : {&longPeriod, &descending, &oneSample}) {
    for (auto speed : {psSlow2, psFast2}) {
      OpenVoice(*marks);
      notes.Clear();
      player.SetPlaySpeed(speed);
      EXPECT_EQ(PlayRange(0, kRangeBytes), kRangeBytes / 2) << "speed " << speed;
      services.Advance(400);
      EXPECT_EQ(notes.Count(MM_PLAY_DONE), 1);
      player.Close();
    }
  }
}

TEST_F(Player, NoiseIsMixedAsTwentiethsAndTheBookDataIsNeverHeard) {
  std::vector<int16_t> audio(5000, 1000);
  std::string book = WriteBookAudio("book.wav", audio, 22050, std::string(600, '\x55'));
  WriteBookAudio("noise.wav", std::vector<int16_t>(3000, 2000), 22050);
  player.Filename = book;
  player.NoiseName = dir + "noise.wav";
  player.SpeedDataFile = book + "s";
  player.Open();
  player.SetOnNotify(notes.Handler());
  player.SetNoiseMixVol(nv9);
  auto dev = audio::VirtualAudio().LastOutput();
  player.SetStartPos(0);
  player.SetEndPos(player.DataSize());
  player.Play();
  while (dev->Step(1) == 1) services.Drain();
  auto heard = Samples(dev->Played());
  ASSERT_GE(heard.size(), 5000u);
  EXPECT_EQ(heard[0], (11 * 1000 + 9 * 2000) / 20);
  EXPECT_EQ(heard[4863], 1450);
  // The 512-byte piece that reaches the end of the audio is read as silence (only
  // the noise is heard there): nothing of the data behind it can be heard.
  for (size_t i = 4864; i < 5000; ++i) ASSERT_EQ(heard[i], 9 * 2000 / 20) << i;
  for (size_t i = 5000; i < heard.size(); ++i) ASSERT_EQ(heard[i], 0) << i;
}

TEST(PlayerJoint, SmoothingWeighsTheSampleNextToTheJointTwiceAndTheOtherFiveTimes) {
  const int16_t joint[2] = {10, 20};
  int16_t start[3] = {100, 200, -100};
  TAdvancedwavPlayer::SmoothJoint(start, 1, 1, joint);
  EXPECT_EQ(start[0], (2 * 100 + 10) / 3);
  EXPECT_EQ(start[1], (5 * 200 + 20) / 6);
  int16_t end[3] = {100, 200, -100};
  TAdvancedwavPlayer::SmoothJoint(end, 2, 2, joint);
  EXPECT_EQ(end[1], (5 * 200 + 10) / 6);
  EXPECT_EQ(end[2], (2 * -100 + 20) / 3);  // truncated towards zero: -60
  int16_t edge[2] = {100, 200};
  TAdvancedwavPlayer::SmoothJoint(edge, 0, 1, joint);
  EXPECT_EQ(edge[0], 100);
}

TEST_F(Player, ABookLongerThanOneReadGivesItsBytesInOrderToPeriodsAndToReaders) {
  // No sample is zero, periods of 97 samples, so that neither the periods nor the
  // readers' pieces line up with how the player reads the file.
  std::vector<int16_t> voice(150000);
  for (size_t i = 0; i < voice.size(); ++i) voice[i] = static_cast<int16_t>(1 + (i * 7919) % 30000);
  std::vector<int32_t> marks;
  for (int32_t m = 194; m < 300000; m += 194) marks.push_back(m);
  OpenBook(voice, marks);
  const std::string source = audio::SamplesToBytes(voice);
  const size_t clear = source.size() - 1024;  // before the piece that reaches the end

  // psSlow repeats no period: from a start that is no 512-byte piece's, what is heard
  // is the audio after the first period.
  player.SetPlaySpeed(psSlow);
  auto dev = audio::VirtualAudio().LastOutput();
  dev->ClearPlayed();
  player.SetStartPos(970);
  player.SetEndPos(player.DataSize());
  player.Play();
  while (dev->Step(1) == 1) services.Drain();
  // The first blocks are queued whole: the room their periods leave is silence.
  std::vector<int16_t> heard;
  for (int16_t s : Samples(dev->Played()))
    if (s != 0) heard.push_back(s);
  const size_t count = (clear - 1164) / 2;
  ASSERT_GE(heard.size(), count);
  EXPECT_TRUE(std::equal(heard.begin(), heard.begin() + count, voice.begin() + 582));

  std::string read(1000, '\0');
  for (int32_t at = 1002; at + 1000 <= static_cast<int32_t>(clear); at += 1000) {
    ASSERT_EQ(player.ReadAudio(at, read.data(), 1000), 1000) << at;
    ASSERT_TRUE(read == source.substr(static_cast<size_t>(at), 1000)) << at;
  }
}

TEST_F(Player, EverySpeedGivesTheSameBytesAsBefore) {
  // A voice of uneven periods (31 to 700 samples, none a 512-byte piece's multiple),
  // book data behind the audio, and ranges that start and end off the pieces and reach
  // the audio's end: any change in what a speed reads, joins or smooths shows in the
  // bytes heard. The sums are those of the output when the player read the file one
  // period at a time.
  std::vector<int16_t> voice;
  std::vector<int32_t> marks;
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  while (voice.size() < 60000) {
    const int period = 31 + static_cast<int>(next() >> 8) % 670;
    for (int j = 0; j < period; ++j)
      voice.push_back(static_cast<int16_t>(static_cast<int>(next() >> 16) % 20000 - 10000 + 40 * j));
    marks.push_back(static_cast<int32_t>(voice.size() * 2));
  }
  OpenBook(voice, marks, std::string(900, '\x7f'));
  auto dev = audio::VirtualAudio().LastOutput();
  auto fnv = [](const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
  };
  const struct {
    int32_t from, to;
  } ranges[] = {{0, player.DataSize()}, {1234, 77778}, {98766, player.DataSize()}};
  const uint64_t before[3][13] = {
      {0x7f64e21cf868592full, 0x411c3246e108b32dull, 0x6155b178cdd10da2ull, 0x8d7e59098fcc62ddull, 0x44bfb6630b7ef968ull,
       0x15aff4561084c7fcull, 0x38ce897fc881d678ull, 0xa19d911eb46d47b7ull, 0x0c11b3921a1a9025ull, 0x9aeb4e026a39bfa5ull,
       0x395a1a8f36b22797ull, 0x76714e53d82c3f47ull, 0x25e7bbf0f7718f94ull},
      {0xa631683186d85d30ull, 0x80e369f3cdfdfbddull, 0x93d5dc52a6180f90ull, 0x24e16d34ab9a71b5ull, 0xf53f15c8c8583dfaull,
       0x9e0aab201452b9daull, 0x69926c38894f6ea9ull, 0x02450fe32e46ca09ull, 0xbdfecc436f7740b4ull, 0x97e6dcb04ea33cf2ull,
       0x4606734ca6f0421eull, 0xd0ed747169500415ull, 0x499c118791d2d23cull},
      {0x946cc8f3fd15d023ull, 0x8f17061e81fa474bull, 0x8c10102897e034b3ull, 0x387bcbb5116842a0ull, 0x93ec6b86dccda4c6ull,
       0x33bea6051aa6dbe7ull, 0x1098fc2769173730ull, 0x739b5d447c6ebeb9ull, 0x3581058d4c42c762ull, 0xc25d653c1e173d92ull,
       0xce422b927921525bull, 0x16720dc5e525fedeull, 0x4fc49b7503ddb04eull},
  };
  for (int r = 0; r < 3; ++r)
    for (int s = psVerySlow; s <= psVeryFast; ++s) {
      player.SetPlaySpeed(static_cast<TAWPlaySpeedType>(s));
      dev->ClearPlayed();
      player.SetStartPos(ranges[r].from);
      player.SetEndPos(ranges[r].to);
      player.Play();
      while (dev->Step(1) == 1) services.Drain();
      services.Advance(400);
      EXPECT_EQ(fnv(dev->Played()), before[r][s]) << "range " << r << ", speed " << s;
    }
}
