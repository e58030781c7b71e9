#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "audio/VirtualAudio.h"
#include "rtl/Installed.h"
#include "rtl/Services.h"
#include "testing/ManualServices.h"
#include "testing/VirtualCard.h"
#include "transport/AudioLevel.h"
#include "transport/AudioSettings.h"
#include "transport/WaveInClass.h"
#include "transport/WavePlayClass.h"

using namespace vizu;

TEST(SharedVoicePlayer, OpensOnTheChosenDeviceReopensWhenItChangesAndCloses) {
  audio::TVirtualAudio virtualAudio;
  rtl::TInstallScope<audio::TVirtualAudio> useVirtualAudio(virtualAudio);
  audio::VirtualAudio().SetStepped(true);
  audio::VirtualAudio().SetKeepPlayed(true);
  // The shared player lives as long as the process: start from before its first use,
  // whichever test ran first.
  delete std::exchange(SharedWavePlayer, nullptr);
  CloseWavePlayer();  // no player yet: nothing
  EXPECT_EQ(SharedWavePlayer, nullptr);

  AudioSettings().WaveOutDeviceID = 0;
  OpenWavePlayer();
  ASSERT_NE(SharedWavePlayer, nullptr);
  EXPECT_TRUE(SharedWavePlayer->IsOpen());
  auto first = audio::VirtualAudio().LastOutput();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->DeviceId(), 0);
  EXPECT_EQ(first->Format(), AudioSettings().VoiceFormat);
  EXPECT_EQ(first->Step(5), 5);  // its two blocks of silence keep going round
  EXPECT_EQ(first->Played(), std::string(5 * 4096, '\0'));

  TWavePlayClass* player = SharedWavePlayer;
  OpenWavePlayer();  // same device, open: nothing changes
  EXPECT_EQ(audio::VirtualAudio().Devices().size(), 1u);
  AudioSettings().WaveOutDeviceID = -1;  // the default device
  OpenWavePlayer();
  EXPECT_EQ(SharedWavePlayer, player);
  EXPECT_TRUE(first->Closed());
  auto second = audio::VirtualAudio().LastOutput();
  EXPECT_EQ(second->DeviceId(), -1);
  EXPECT_EQ(second->Step(3), 3);

  CloseWavePlayer();
  EXPECT_FALSE(SharedWavePlayer->IsOpen());
  EXPECT_TRUE(second->Closed());
  OpenWavePlayer();  // a closed player opens again on the same device
  EXPECT_TRUE(SharedWavePlayer->IsOpen());
  EXPECT_EQ(audio::VirtualAudio().LastOutput()->Step(3), 3);
  CloseWavePlayer();
}

// Each classroom client plays its room on an output of its own: the chosen device
// changing moves the shared player, never a player given its own device.
TEST(SharedVoicePlayer, APlayerWithADeviceOfItsOwnKeepsItWhenTheChosenOneChanges) {
  audio::TVirtualAudio virtualAudio;
  rtl::TInstallScope<audio::TVirtualAudio> useVirtualAudio(virtualAudio);
  virtualAudio.SetStepped(true);
  virtualAudio.SetDeviceCount(3);
  AudioSettings().WaveOutDeviceID = 0;
  TWavePlayClass own(2);
  own.Reopen();
  ASSERT_TRUE(own.IsOpen());
  auto device = virtualAudio.LastOutput(2);
  ASSERT_TRUE(device);
  AudioSettings().WaveOutDeviceID = 1;
  own.Reopen();
  EXPECT_FALSE(device->Closed());
  EXPECT_EQ(virtualAudio.Devices().size(), 1u);
  EXPECT_EQ(own.DeviceID, 2);
  AudioSettings().WaveOutDeviceID = -1;
}

TEST(AudioLevel, InitLeavesAMeterAtRest) {
  rtl::TManualServices services;
  TAudioLevelInfo info;
  info.Peak = 900;
  info.LevelSum = 1;
  InitAudioLevel(info);
  const rtl::TDateTime now = rtl::Now();
  EXPECT_EQ(info.Peak, 0);
  EXPECT_EQ(info.NextPeak, 0);
  EXPECT_EQ(info.PeakTime, now);
  EXPECT_EQ(info.NextPeakTime, now);
  EXPECT_EQ(info.Floor, 65535);
  EXPECT_EQ(info.NextFloor, 65535);
  EXPECT_EQ(info.FloorCounter, 50);
  EXPECT_EQ(info.NextFloorCounter, 50);
  EXPECT_EQ(info.LevelSum, 5000);
  EXPECT_EQ(info.LevelCount, 10);
}

namespace {

std::vector<int16_t> Tone(size_t samples, double hz, double amplitude = 8000) {
  std::vector<int16_t> s(samples);
  for (size_t i = 0; i < samples; ++i) s[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * i / 22050));
  return s;
}

int UpwardCrossings(const std::vector<int16_t>& s) {
  int n = 0;
  for (size_t i = 1; i < s.size(); ++i) n += s[i - 1] <= 0 && s[i] > 0;
  return n;
}

using standin::TVirtualCard;

}  // namespace

TEST(VoiceMixer, SlotsSumWithSaturationAndWhatPlaysIsTheEchoReference) {
  rtl::TManualServices services;
  TVirtualCard card;
  TWaveInClass capture(0);
  SharedWaveIn = &capture;
  TWavePlayClass player;
  player.Open();
  auto device = audio::VirtualAudio().LastOutput();
  EXPECT_EQ(player.GetQueuedTime(1), 92);  // an idle slot: the block now playing
  EXPECT_EQ(player.GetQueuedTime(4), 0);

  std::vector<int16_t> loud(2048, 20000), quiet(2048, -20000), silence(2048, 0), small(2048, -3);
  quiet[5] = 20000;
  EXPECT_EQ(player.AddSlotData(1, 2, 4096, loud.data()), 20000);
  EXPECT_EQ(player.AddSlotData(2, 2, 4096, loud.data()), 20000);
  EXPECT_EQ(player.AddSlotData(2, 2, 4096, quiet.data()), 40000);
  EXPECT_EQ(player.AddSlotData(3, 2, 4096, silence.data()), 0);
  EXPECT_EQ(player.AddSlotData(3, 2, 4096, quiet.data()), 40000);
  EXPECT_EQ(player.AddSlotData(0, 2, 4096, loud.data()), 0);
  // Each slot has had nothing since the player opened: it starts kKeepSamples in.
  const size_t in = TWavePlayClass::kKeepSamples;
  EXPECT_EQ(player.GetQueuedTime(2), (in + 4096 + 2048) * 1000 / 22050);
  // A block is the echo reference when it is queued, two blocks before it plays.
  device->Step(2);
  const std::vector<int16_t> reference = capture.LastPlaybackReference();
  device->Step(2);
  const std::string played = device->Played();
  ASSERT_EQ(played.size(), 4u * 4096);
  auto sample = [&](size_t block, size_t i) {
    int16_t s;
    std::memcpy(&s, played.data() + block * 4096 + i * 2, 2);
    return s;
  };
  EXPECT_EQ(sample(2, 0), 0);
  EXPECT_EQ(sample(2, in), 32767);       // 20000 + 20000
  EXPECT_EQ(sample(3, in), -32767);      // -20000 - 20000
  EXPECT_EQ(sample(3, in + 5), 32767);
  std::vector<int16_t> last(2048);
  std::memcpy(last.data(), played.data() + 3 * 4096, 4096);
  EXPECT_EQ(reference, last);
  EXPECT_EQ(player.SlotState(1).Queued, 0);
  EXPECT_EQ(player.SlotState(2).Queued, 0);

  // Desktop sound shared: halved toward zero, and the echo reference is the halved block.
  player.HalfLevel = 1;
  player.AddSlotData(1, 2, 4096, small.data());
  device->Step(1);
  std::vector<int16_t> halved(4096, 0);
  std::fill(halved.begin() + static_cast<std::ptrdiff_t>(in), halved.begin() + static_cast<std::ptrdiff_t>(in) + 2048, -1);
  EXPECT_EQ(capture.LastPlaybackReference(), std::vector<int16_t>(halved.begin(), halved.begin() + 2048));
  device->Step(3);
  EXPECT_EQ(device->Played().substr(6 * 4096, 8192), std::string(reinterpret_cast<const char*>(halved.data()), 8192));
  player.Close();
  SharedWaveIn = nullptr;
}

TEST(VoiceMixer, ALongBacklogLosesWholePeriodsOnlyWhereThereAreEnough) {
  TWavePlayClass player;  // not open: nothing plays, the backlog only grows
  const std::vector<int16_t> silence(2048, 0);
  for (int k = 0; k < 13; ++k) player.AddSlotData(1, 2, 4096, silence.data());
  ASSERT_GT(player.SlotState(1).Queued, 24576);
  struct TCase {
    double hz;
    bool cut;
  };
  // 21 upward crossings in a block are enough, 20 are not.
  for (const TCase c : {TCase{500, true}, TCase{220.7, true}, TCase{215, false}, TCase{180, false}}) {
    const std::vector<int16_t> tone = Tone(2048, c.hz);
    const int32_t before = player.SlotState(1).Queued;
    player.AddSlotData(1, 2, 4096, tone.data());
    const int32_t added = player.SlotState(1).Queued - before;
    if (c.cut) {
      EXPECT_LT(added, 2048 - 30) << c.hz;
      // What is left is still the tone: cuts are whole periods, joined without a step.
      const auto& work = player.SlotState(1).Work;
      int32_t jump = 0;
      for (int32_t i = 1; i < added; ++i) jump = std::max(jump, std::abs(work[i] - work[i - 1]));
      EXPECT_LT(jump, 8000 * 2 * M_PI * c.hz / 22050 * 1.3) << c.hz;
    } else {
      EXPECT_EQ(added, 2048) << c.hz << " Hz, " << UpwardCrossings(tone) << " crossings";
    }
  }
  EXPECT_EQ(UpwardCrossings(Tone(2048, 220.7)), 21);
  EXPECT_EQ(UpwardCrossings(Tone(2048, 215)), 20);

  // A block that would reach sample 49152 is dropped whole, however short.
  while (player.SlotState(1).Queued < 49152 - 2048) player.AddSlotData(1, 2, 4096, silence.data());
  const int32_t full = player.SlotState(1).Queued;
  const int32_t room = 49152 - full;
  std::vector<int16_t> last(static_cast<size_t>(room), 5);
  EXPECT_EQ(player.AddSlotData(1, 2, room * 2, last.data()), 0);
  EXPECT_EQ(player.SlotState(1).Queued, full);
  EXPECT_EQ(player.AddSlotData(1, 2, room * 2 - 2, last.data()), 5);
}

namespace {

// Quiet stretches of a pause's length or more become one mark: what is left is the
// speech, with its short catches, as it must play.
std::vector<int32_t> Speech(const std::vector<int16_t>& s) {
  std::vector<int32_t> out;
  size_t i = 0;
  while (i < s.size() && std::abs(s[i]) <= TWavePlayClass::kQuietLevel) ++i;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && std::abs(s[j]) <= TWavePlayClass::kQuietLevel) ++j;
    if (j - i >= static_cast<size_t>(TWavePlayClass::kQuietLead)) {
      if (!out.empty()) out.push_back(INT32_MIN);
    } else {
      out.insert(out.end(), s.begin() + i, s.begin() + j);
    }
    if (j == s.size()) break;
    out.push_back(s[j]);
    i = j + 1;
  }
  while (!out.empty() && out.back() == INT32_MIN) out.pop_back();
  return out;
}

}  // namespace

// A speaker's first blocks came late and all at once: the 464 ms they left queued
// stayed for the rest of the class, as every block went on to come at the pace it
// plays. It is played off in the pauses; every sample of speech still plays, in order.
TEST(VoiceMixer, AStandingBacklogDrainsInThePausesAndNoSpeechIsLost) {
  rtl::TManualServices services;
  TVirtualCard card;
  TWavePlayClass player;
  player.Open();
  auto device = audio::VirtualAudio().LastOutput();
  // Sentences of a low voice (too few crossings a block for the period cuts), each
  // with a 60 ms catch in it, a second's pause after each.
  std::vector<int16_t> talk;
  auto add = [&](const std::vector<int16_t>& part) { talk.insert(talk.end(), part.begin(), part.end()); };
  for (int k = 0; k < 6; ++k) {
    add(Tone(11025, 200, 6000));
    add(std::vector<int16_t>(1323, 0));
    add(Tone(8820, 200, 6000));
    add(std::vector<int16_t>(22050, 0));
  }
  size_t at = 0;
  auto feed = [&] {
    const size_t n = std::min<size_t>(2048, talk.size() - at);
    player.AddSlotData(1, 2, static_cast<int32_t>(n * 2), talk.data() + at);
    at += n;
  };
  for (int k = 0; k < 5 && at < talk.size(); ++k) feed();
  std::vector<int32_t> found;  // the backlog each block found on arrival
  while (at < talk.size()) {
    found.push_back(player.SlotState(1).Queued);
    feed();
    device->Step(1);
  }
  device->Step(8);
  ASSERT_GT(found.size(), 20u);
  EXPECT_EQ(found.front(), 5 * 2048 + TWavePlayClass::kKeepSamples);
  EXPECT_LE(*std::max_element(found.end() - 20, found.end()), 2048) << "the burst's backlog is still queued";

  const std::string played = device->Played();
  std::vector<int16_t> out(played.size() / 2);
  std::memcpy(out.data(), played.data(), out.size() * 2);
  EXPECT_EQ(Speech(out), Speech(talk));
}

namespace {

// Sentences of a low voice (too few crossings a block for the period cuts, unless Hz
// is higher), each followed by a second's pause; a sentence with a Stop in it (as at a
// comma) has it in its middle.
std::vector<int16_t> Talk(int Sentences, double Hz = 200, size_t Stop = 0) {
  std::vector<int16_t> talk;
  for (int k = 0; k < Sentences; ++k) {
    const std::vector<int16_t> tone = Tone(11025, Hz, 6000);
    talk.insert(talk.end(), tone.begin(), tone.begin() + 5512);
    talk.insert(talk.end(), Stop, 0);
    talk.insert(talk.end(), tone.begin() + 5512, tone.end());
    talk.insert(talk.end(), 22050, 0);
  }
  return talk;
}

// The lengths of the stops inside sentences, in order: quiet stretches of 20 ms up to
// half a second.
std::vector<size_t> Stops(const std::vector<int16_t>& s) {
  std::vector<size_t> stops;
  for (size_t i = 0; i < s.size();) {
    size_t j = i;
    while (j < s.size() && s[j] == 0) ++j;
    if (j - i >= 441 && j - i <= 11025 && i > 0 && j < s.size()) stops.push_back(j - i);
    i = std::max(j, i + 1);
  }
  return stops;
}

struct TFed {
  std::vector<int32_t> found;   // the backlog each block found on arrival
  std::vector<int32_t> margin;  // the slot's margin after each block
  std::vector<int16_t> played;
  int32_t lateBlocks = 0;
};

// Talk to slot 1, a block every time the card plays one; block b of Late comes Late[b]
// blocks late (a loaded machine, a slow socket), the ones due meanwhile right behind it.
TFed FeedWithLateBlocks(const std::vector<int16_t>& talk, const std::map<size_t, size_t>& Late) {
  TWavePlayClass player;
  player.Open();
  auto device = audio::VirtualAudio().LastOutput();
  TFed fed;
  size_t at = 0, block = 0;
  auto held = [&](size_t tick) {
    const auto late = Late.find(block);
    return late != Late.end() && tick < block + late->second;
  };
  for (size_t tick = 0; at < talk.size(); ++tick) {
    while (at < talk.size() && block <= tick && !held(tick)) {
      const size_t n = std::min<size_t>(2048, talk.size() - at);
      fed.found.push_back(player.SlotState(1).Queued);
      player.AddSlotData(1, 2, static_cast<int32_t>(n * 2), talk.data() + at);
      fed.margin.push_back(player.SlotState(1).Margin);
      at += n;
      ++block;
    }
    device->Step(1);
  }
  device->Step(4);
  const std::string played = device->Played();
  fed.played.resize(played.size() / 2);
  std::memcpy(fed.played.data(), played.data(), fed.played.size() * 2);
  fed.lateBlocks = player.SlotState(1).LateBlocks;
  player.Close();
  return fed;
}

// The last Count sentences of Speech: what came after the last Count + 1 marks.
std::vector<int32_t> LastSentences(const std::vector<int32_t>& speech, int Count) {
  auto it = speech.end();
  for (int marks = 0; it != speech.begin(); --it)
    if (*(it - 1) == INT32_MIN && ++marks == Count) break;
  return {it, speech.end()};
}

}  // namespace

// One block held up on its way lets the slot run dry, then comes with the ones due
// meanwhile right behind it: they stay queued, and every later word would be heard
// that much later than the words before it. The slot keeps what it missed as a larger
// margin for a while, since a machine late once is late again; the pauses give the
// rest back, and once no block has come late for a while the margin shrinks back:
// the slot runs as it did before. A slot that stays dry longer than a late block ever
// is starts afresh, at the first margin.
TEST(VoiceMixer, ALateBlockLeavesNoLastingDelay) {
  rtl::TManualServices services;
  TVirtualCard card;
  const std::vector<int16_t> talk = Talk(40);  // a minute: long enough to shrink back
  constexpr size_t kLateBlock = 20;            // inside the second sentence
  struct TCase {
    size_t late;
    int32_t margin;  // the slot's margin once the late block came
  };
  for (const TCase c : {TCase{1, 2048}, TCase{2, TWavePlayClass::kMostMargin}, TCase{5, TWavePlayClass::kKeepSamples}}) {
    const TFed fed = FeedWithLateBlocks(talk, {{kLateBlock, c.late}});
    ASSERT_GT(fed.found.size(), 600u);
    const int32_t before = *std::min_element(fed.found.begin() + 1, fed.found.begin() + kLateBlock);
    EXPECT_EQ(before, TWavePlayClass::kKeepSamples) << c.late << " blocks late";
    // Later than the margin: the slot ran out and starts again its margin ahead; those
    // due meanwhile stay queued behind.
    EXPECT_EQ(fed.found[kLateBlock], 0) << c.late << " blocks late";
    EXPECT_EQ(fed.margin[kLateBlock], c.margin) << c.late << " blocks late";
    EXPECT_EQ(fed.found[kLateBlock + c.late], c.margin + static_cast<int32_t>(c.late) * 2048) << c.late << " blocks late";
    EXPECT_EQ(fed.lateBlocks, c.margin > before ? 1 : 0) << c.late << " blocks late";
    // Held over the next sentences, the backlog beyond it played off in their pauses.
    const auto held = fed.found.begin() + kLateBlock + 40;
    EXPECT_EQ(*std::min_element(held, held + 40), c.margin) << c.late << " blocks late";
    EXPECT_EQ(*std::min_element(fed.found.end() - 20, fed.found.end()), before) << c.late << " blocks late";
  }
}

// Once a block has come late, one as late again later in the class, after the pauses
// played off what the first left queued, plays as if on time: no gap in its sentence,
// nothing cut from it by the backlog trims either. What the first left queued beyond
// the margin goes from the pauses between sentences, never from a stop inside one:
// every later sentence keeps its rhythm.
TEST(VoiceMixer, ABlockAsLateAsAnEarlierOneNoLongerCutsTheVoice) {
  rtl::TManualServices services;
  TVirtualCard card;
  struct TCase {
    size_t late;
    double hz;
    int sentences;
    size_t second;  // the block that comes late again, inside the last sentence but two
  };
  // 1000 Hz has the crossings a backlog trim cuts periods at. The first late block
  // comes in the pause after the second sentence; 200 ms stops are in every sentence.
  for (const TCase c : {TCase{1, 200, 10, 137}, TCase{2, 200, 10, 137}, TCase{2, 1000, 10, 137}, TCase{1, 200, 8, 98},
                        TCase{2, 200, 8, 98}}) {
    const std::vector<int16_t> talk = Talk(c.sentences, c.hz, 4410);
    const TFed fed = FeedWithLateBlocks(talk, {{34, c.late}, {c.second, c.late}});
    const std::string what = std::to_string(c.late) + " blocks late, " + std::to_string(static_cast<int>(c.hz)) + " Hz, block " +
                             std::to_string(c.second);
    EXPECT_EQ(fed.lateBlocks, 1) << what;
    EXPECT_EQ(LastSentences(Speech(fed.played), 3), LastSentences(Speech(talk), 3)) << what;
    // The stops of the sentences after the first late block.
    const std::vector<size_t> said = Stops(talk), heard = Stops(fed.played);
    const size_t after = static_cast<size_t>(c.sentences - 2);
    ASSERT_GE(heard.size(), after) << what;
    EXPECT_EQ(std::vector<size_t>(heard.end() - static_cast<std::ptrdiff_t>(after), heard.end()),
              std::vector<size_t>(said.end() - static_cast<std::ptrdiff_t>(after), said.end()))
        << what;
  }
}

TEST(VoiceMixer, DesktopSharingCapturesItsSoundAndHalvesTheVoices) {
  struct TLoopback : IDesktopSoundCapture {
    int starts = 0, stops = 0;
    void StartLoopbackCapture() override { ++starts; }
    void StopLoopbackCapture() override { ++stops; }
  } loopback;
  StartDesktopSoundCapture();  // nothing installed, no player: nothing to do
  rtl::TInstallScope<IDesktopSoundCapture> use(loopback);
  TWavePlayClass* previous = SharedWavePlayer;
  TWavePlayClass player;
  SharedWavePlayer = &player;
  StartDesktopSoundCapture();
  EXPECT_EQ(loopback.starts, 1);
  EXPECT_EQ(player.HalfLevel, 1);
  StopDesktopSoundCapture();
  EXPECT_EQ(loopback.stops, 1);
  EXPECT_EQ(player.HalfLevel, 0);
  SharedWavePlayer = previous;
}

TEST(AudioLevel, TheHighestValueHoldsForASecondThenALaterCandidateTakesOver) {
  rtl::TManualServices services;
  TAudioLevelInfo info;
  InitAudioLevel(info);
  struct TStep {
    int advanceMs;
    int32_t value;
    int32_t peak;
  };
  const TStep steps[] = {
      {0, 500, 500},    // a first value
      {300, 200, 500},  // lower, before half a second: not a candidate
      {300, 300, 500},  // lower, after half a second: the candidate
      {300, 100, 500},
      {200, 50, 300},   // the peak expired: the candidate takes over
      {1100, 40, 40},   // both expired: the new value
      {100, 9000, 9000},
  };
  for (const TStep& s : steps) {
    services.Advance(s.advanceMs);
    EXPECT_EQ(UpdateAudioLevel(info, s.value), s.value);
    EXPECT_EQ(info.Peak, s.peak) << "after " << s.advanceMs << " ms, value " << s.value;
  }
  // Blocks of 20 bytes or less leave the meter alone.
  std::vector<int16_t> block(11, 30000);
  block[3] = -30000;
  audio::TWaveHdr h;
  h.lpData = reinterpret_cast<char*>(block.data());
  h.dwBufferLength = 20;
  EXPECT_EQ(MeasureAudioLevel(info, h), 0);
  EXPECT_EQ(info.Peak, 9000);
  h.dwBufferLength = 20 + 2;
  EXPECT_EQ(MeasureAudioLevel(info, h), 60000);
  EXPECT_EQ(info.Peak, 60000);
}
