#include "authoring/PitchMarks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vizu {

namespace {

constexpr double kVoicedLevel = 300.0;  // rms below this is taken as silence
constexpr double kLikeness = 0.6;       // weaker likeness than this is no period
// The likeness of a window with the one a lag later is searched in two passes. The
// coarse pass looks at the speech at a quarter of its rate (four-sample sums, a low
// pass that keeps the pitch) over every lag; the full-rate pass looks again, exactly
// as an exhaustive search would, at the lags around each coarse peak that comes
// near the coarse best. A full-rate peak lies within two lags of four times its
// coarse one.
constexpr int kDecimate = 4;
constexpr float kCoarseSlack = 0.25f;     // below the coarse best, still a candidate
constexpr float kCoarseLikeness = 0.45f;  // below this, no candidate at all
constexpr int kRefine = 3;                // full-rate lags below a coarse one, and one more above
constexpr int kBlock = 2 * kRefine + 2;

// Sums of products of 16-bit samples are integers far below 2^53: exact in any
// order, so these are the exhaustive search's own values.
double Energy(const int16_t* x, int count) {
  int64_t e = 0;
  for (int i = 0; i < count; ++i) e += int32_t{x[i]} * x[i];
  return static_cast<double>(e);
}

// Correlation of the window at x with the kBlock windows that start lag0 ..
// lag0 + kBlock - 1 later.
void CorrelateBlock(const double* x, int window, int lag0, double (&c)[kBlock]) {
  double acc[kBlock] = {};
  const double* y = x + lag0;
  for (int i = 0; i < window; ++i) {
    const double xi = x[i];
    for (int l = 0; l < kBlock; ++l) acc[l] += xi * y[i + l];
  }
  std::memcpy(c, acc, sizeof acc);
}

class TPeriodSearch {
 public:
  explicit TPeriodSearch(int rate)
      : MinLag(rate / 400), MaxLag(rate / 70), Window(MaxLag), Step(rate / 100),
        Span(Window + MaxLag + kBlock + kDecimate), coarseWindow_(Window / kDecimate),
        coarseMin_(std::max(1, MinLag / kDecimate - 1)), coarseMax_(MaxLag / kDecimate + 1),
        x_(static_cast<size_t>(Span)), xd_(static_cast<size_t>(Span)),
        xc_(static_cast<size_t>(Span / kDecimate + 1)), cc_(static_cast<size_t>(coarseMax_ + 1)) {}

  // The period of the speech at `at` (`have` samples from there on, at least
  // Window + MaxLag), or Step where it is silent or no period is alike enough.
  int Find(const char* at, int have) {
    have = std::min(have, Span);
    std::memcpy(x_.data(), at, 2 * static_cast<size_t>(have));
    std::fill(x_.begin() + have, x_.end(), int16_t{0});
    const double e0 = Energy(x_.data(), Window);
    if (e0 <= Window * kVoicedLevel * kVoicedLevel) return Step;
    for (int i = 0; i < Span; ++i) xd_[i] = x_[i];
    FindCandidates();
    // Lag by lag upwards and each lag once, as the exhaustive search meets them.
    int period = Step;
    double best = kLikeness;
    int done = MinLag - 1;
    for (const int centre : candidates_) {
      const int lag0 = std::max(done + 1, std::min(centre - kRefine, MaxLag - kBlock + 1));
      if (lag0 > MaxLag) continue;
      double c[kBlock];
      CorrelateBlock(xd_.data(), Window, lag0, c);
      double e1 = Energy(x_.data() + lag0, Window);
      for (int l = 0; l < kBlock && lag0 + l <= MaxLag; ++l) {
        const int lag = lag0 + l;
        const double r = e1 > 0 ? c[l] / std::sqrt(e0 * e1) : 0;
        if (r > best) {
          best = r;
          period = lag;
        }
        e1 += xd_[lag + Window] * xd_[lag + Window] - xd_[lag] * xd_[lag];
        done = lag;
      }
    }
    return period;
  }

  const int MinLag, MaxLag, Window, Step, Span;

 private:
  void FindCandidates() {
    const int coarseCount = static_cast<int>(xc_.size());
    for (int j = 0; j < coarseCount; ++j) {
      float s = 0;
      for (int k = 0; k < kDecimate && j * kDecimate + k < Span; ++k) s += static_cast<float>(x_[j * kDecimate + k]);
      xc_[j] = s;
    }
    std::fill(cc_.begin(), cc_.end(), 0.0f);
    for (int i = 0; i < coarseWindow_; ++i) {
      const float xi = xc_[i];
      for (int l = coarseMin_; l <= coarseMax_; ++l) cc_[l] += xi * xc_[i + l];
    }
    float e0 = 0, e1 = 0;
    for (int i = 0; i < coarseWindow_; ++i) e0 += xc_[i] * xc_[i];
    for (int i = 0; i < coarseWindow_; ++i) e1 += xc_[coarseMin_ + i] * xc_[coarseMin_ + i];
    float best = 0;
    for (int l = coarseMin_; l <= coarseMax_; ++l) {
      cc_[l] = e0 > 0 && e1 > 0 ? cc_[l] / std::sqrt(e0 * e1) : 0.0f;
      best = std::max(best, cc_[l]);
      e1 += xc_[l + coarseWindow_] * xc_[l + coarseWindow_] - xc_[l] * xc_[l];
    }
    candidates_.clear();
    const float floor = std::max(kCoarseLikeness, best - kCoarseSlack);
    for (int l = coarseMin_; l <= coarseMax_; ++l) {
      const bool peak = (l == coarseMin_ || cc_[l] >= cc_[l - 1]) && (l == coarseMax_ || cc_[l] >= cc_[l + 1]);
      if (!peak || cc_[l] < floor) continue;
      // Between coarse lags, where the parabola through the peak and its neighbours tops.
      double centre = l;
      if (l > coarseMin_ && l < coarseMax_) {
        const double bend = cc_[l - 1] - 2.0 * cc_[l] + cc_[l + 1];
        if (bend < 0) centre += std::clamp(0.5 * (cc_[l - 1] - cc_[l + 1]) / bend, -0.5, 0.5);
      }
      candidates_.push_back(static_cast<int>(std::lround(centre * kDecimate)));
    }
  }

  const int coarseWindow_, coarseMin_, coarseMax_;
  std::vector<int16_t> x_;   // the samples one search reads, zero past the audio's end
  std::vector<double> xd_;   // the same as doubles
  std::vector<float> xc_;    // their four-sample sums
  std::vector<float> cc_;    // the coarse likeness by coarse lag
  std::vector<int> candidates_;
};

}  // namespace

std::vector<int32_t> PitchPeriodMarks(const std::string& pcm, int rate) {
  const int n = static_cast<int>(pcm.size() / 2);
  TPeriodSearch search(rate);
  std::vector<int32_t> marks;
  for (int pos = 0;;) {
    int period = search.Step;
    if (pos + search.Window + search.MaxLag <= n) period = search.Find(pcm.data() + 2 * static_cast<size_t>(pos), n - pos);
    pos += period;
    if (pos >= n) break;
    marks.push_back(2 * pos);
  }
  return marks;
}

}  // namespace vizu
