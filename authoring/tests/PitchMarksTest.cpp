// The speed marks' pitch search against the exhaustive one it replaced: on real
// speech in three voices, and on the default book's own audio and marks, each
// period agrees with the one the exhaustive search finds at the same mark, within
// what the player's joints absorb.
//
// The player repeats or drops one period at a time and smooths each joint over two
// samples: a period one sample longer or shorter than the exhaustive search's joins
// as cleanly, one further off leaves an audible step, and a stretch taken for silence
// where the other found a voice (or the reverse) plays in 10 ms pieces instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "Speech.h"
#include "authoring/PitchMarks.h"
#include "book/BookFile.h"
#include "rtl/ByteRecord.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/TempFolder.h"
#include "voice/AdvancedwavPlayer.h"

using namespace vizu;

namespace {

constexpr int kRate = 22050;

// The search as it was first written: every lag from 2.5 ms to 1/70 s, each window
// correlated sample by sample. The period at sample `pos`, or 10 ms where there is
// none (silence, or nothing alike enough).
int ExhaustivePeriod(const std::vector<int16_t>& x, int pos, int rate) {
  const int n = static_cast<int>(x.size());
  const int kMinLag = rate / 400, kMaxLag = rate / 70, kWindow = kMaxLag, kStep = rate / 100;
  constexpr double kVoicedLevel = 300.0;
  int period = kStep;
  if (pos + kWindow + kMaxLag <= n) {
    double e0 = 0;
    for (int i = 0; i < kWindow; ++i) e0 += static_cast<double>(x[pos + i]) * x[pos + i];
    if (e0 > kWindow * kVoicedLevel * kVoicedLevel) {
      double best = 0.6;
      for (int lag = kMinLag; lag <= kMaxLag; ++lag) {
        double c = 0, e1 = 0;
        for (int i = 0; i < kWindow; ++i) {
          c += static_cast<double>(x[pos + i]) * x[pos + lag + i];
          e1 += static_cast<double>(x[pos + lag + i]) * x[pos + lag + i];
        }
        const double r = e1 > 0 ? c / std::sqrt(e0 * e1) : 0;
        if (r > best) {
          best = r;
          period = lag;
        }
      }
    }
  }
  return period;
}

// How marks differ from what the exhaustive search says at each of them, as shares
// of the marks: it would have cut the period after the mark by more than one sample
// more or less, or would have found a voice where the marks step through silence
// (or the reverse). And how much of the audio each takes for voiced.
struct TAgreement {
  double VoicingDiffers = 0;
  double PeriodOff = 0;
  double Voiced = 0, ExhaustiveVoiced = 0;
};

TAgreement Compare(const std::vector<int32_t>& marks, const std::string& pcm) {
  std::vector<int16_t> x(pcm.size() / 2);
  std::memcpy(x.data(), pcm.data(), x.size() * 2);
  const int step = kRate / 100;
  int64_t differ = 0, off = 0, voiced = 0, exhaustiveVoiced = 0;
  for (size_t k = 0; k + 1 < marks.size(); ++k) {
    const int pos = marks[k] / 2, period = (marks[k + 1] - marks[k]) / 2;
    const int expected = ExhaustivePeriod(x, pos, kRate);
    if ((period == step) != (expected == step)) ++differ;
    else if (period != step && std::abs(period - expected) > 1) ++off;
    if (period != step) voiced += period;
    if (expected != step) exhaustiveVoiced += expected;
  }
  const double count = static_cast<double>(std::max<size_t>(marks.size(), 2) - 1);
  TAgreement a;
  a.VoicingDiffers = differ / count;
  a.PeriodOff = off / count;
  a.Voiced = static_cast<double>(voiced) / static_cast<double>(x.size());
  a.ExhaustiveVoiced = static_cast<double>(exhaustiveVoiced) / static_cast<double>(x.size());
  return a;
}

// What the player needs to play a range period by period (else it plays it plainly).
void ExpectPlayable(const std::vector<int32_t>& marks, int32_t bytes) {
  int32_t previous = 0;
  for (size_t k = 0; k < marks.size(); ++k) {
    const int32_t m = marks[k];
    ASSERT_EQ(m % 2, 0) << "mark " << k;
    ASSERT_GT(m - previous, 2) << "mark " << k;
    ASSERT_LE(m - previous, TAdvancedwavPlayer::kBlockBytes / 2) << "mark " << k;
    ASSERT_LT(m, bytes) << "mark " << k;
    previous = m;
  }
}

void ExpectAgrees(const std::vector<int32_t>& marks, const std::string& pcm) {
  const auto bytes = static_cast<int32_t>(pcm.size());
  ExpectPlayable(marks, bytes);
  const TAgreement a = Compare(marks, pcm);
  EXPECT_GT(a.ExhaustiveVoiced, 0.3);  // mostly speech: there is something to compare
  EXPECT_NEAR(a.Voiced, a.ExhaustiveVoiced, 0.01);
  EXPECT_LT(a.VoicingDiffers, 0.005);
  EXPECT_LT(a.PeriodOff, 0.005);
}

}  // namespace

TEST(PitchPeriodMarks, AgreeWithTheExhaustiveSearchInThreeVoices) {
  standin::TTempFolder folder;
  const char* const text =
      "Li Ming prefers stories about old cities and the people who built them. When the bell rings at noon, "
      "they go to the small shop near the school and buy bread and milk.";
  for (const char* voice : {"en-us", "en-us+m3", "en-us+f3"}) {
    SCOPED_TRACE(voice);
    std::string pcm;
    ASSERT_TRUE(tools::Speak(folder.Path(), "speech", voice, text, kRate, pcm)) << "espeak-ng and sox are needed";
    ExpectAgrees(PitchPeriodMarks(pcm, kRate), pcm);
  }
}

// A voice recorded too loud: its waves cut flat at both ends of the 16-bit range, so
// that long runs of -32768 meet runs of -32768 a period later.
TEST(PitchPeriodMarks, OfAVoiceClippedAtFullScaleAgreeWithTheExhaustiveSearch) {
  std::string pcm;
  for (int i = 0; i < 2 * kRate; ++i) {
    const double t = 2 * std::numbers::pi * i / kRate;
    const double wave = 40000.0 * (std::sin(150.0 * t) + 0.3 * std::sin(450.0 * t));
    const auto sample = static_cast<int16_t>(std::clamp(std::lround(wave), -32768L, 32767L));
    pcm.push_back(static_cast<char>(sample & 0xff));
    pcm.push_back(static_cast<char>((sample >> 8) & 0xff));
  }
  ExpectAgrees(PitchPeriodMarks(pcm, kRate), pcm);
}

TEST(PitchPeriodMarks, OfTheDefaultBookAgreeWithTheExhaustiveSearch) {
  const std::string path = rtl::ExecutableFolder() + "lib/Default.mivo";
  TBookFileReader reader;
  ASSERT_TRUE(reader.Open(path).Ok());
  ASSERT_GT(reader.SpeedMarkCount, 0);
  std::vector<int32_t> marks(static_cast<size_t>(reader.SpeedMarkCount));
  ASSERT_TRUE(reader.ReadAt(reader.SpeedMarksOffset, marks.data(), 4 * static_cast<int64_t>(marks.size())));
  std::string book;
  ASSERT_TRUE(rtl::ReadFileBytes(path, book));
  const int32_t dataSize = rtl::GetI32(book.data() + 40);
  ExpectAgrees(marks, book.substr(44, static_cast<size_t>(dataSize)));
}
