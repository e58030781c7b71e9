#include "transport/EchoDelay.h"

#include <algorithm>
#include <cmath>

namespace vizu {

namespace {

// Agreement needed before a lag is taken: the echo's course must follow the
// reference's (music beside it takes its share of the swing), and no lag outside the
// peak around the best may come close, else a voice that repeats itself would be
// placed a beat off.
constexpr double kMinCorrelation = 0.3;
constexpr double kMinLead = 0.1;
// A lag is taken once it has been found this many times running (about a second of
// blocks), so one chance match does not cost the canceller what it has learnt.
constexpr int kSteadyFinds = 10;
// Loudness swings smaller than this (in sample units) are silence or a steady hum.
constexpr double kMinSwing = 50.0;

double Loudness(const int16_t* s) {
  double e = 0;
  for (int i = 0; i < TEchoDelayEstimator::kPiece; ++i) e += static_cast<double>(s[i]) * s[i];
  return std::sqrt(e / TEchoDelayEstimator::kPiece);
}

void Push(std::vector<double>& course, double value) {
  std::move(course.begin() + 1, course.end(), course.begin());
  course.back() = value;
}

}  // namespace

TEchoDelayEstimator::TEchoDelayEstimator(int maxDelay, int window)
    : maxLag_(maxDelay / kPiece),
      window_(window / kPiece),
      ref_(static_cast<size_t>(maxLag_ + window_), 0.0),
      echo_(static_cast<size_t>(window_), 0.0) {}

void TEchoDelayEstimator::Add(const int16_t* ref, const int16_t* echo, int count) {
  // The rises and falls of loudness, not the loudness itself: speech keeps a beat of
  // syllables whose slow course matches itself a syllable off, its onsets do not.
  for (int at = 0; at + kPiece <= count; at += kPiece) {
    const double refLoudness = Loudness(ref + at), echoLoudness = Loudness(echo + at);
    Push(ref_, refLoudness - lastRef_);
    Push(echo_, echoLoudness - lastEcho_);
    lastRef_ = refLoudness;
    lastEcho_ = echoLoudness;
    ++pieces_;
  }
  // Not before a window has come: a start of silence is no course.
  if (pieces_ >= window_) Estimate();
}

void TEchoDelayEstimator::Estimate() {
  const int found = Find();
  if (found < 0 || std::abs(found - candidate_) > kPiece) {
    candidate_ = found;
    finds_ = 0;
    return;
  }
  if (++finds_ >= kSteadyFinds) delay_ = candidate_;
}

int TEchoDelayEstimator::Find() const {
  const auto n = static_cast<double>(window_);
  double echoMean = 0;
  for (double e : echo_) echoMean += e;
  echoMean /= n;
  double echoVar = 0;
  for (double e : echo_) echoVar += (e - echoMean) * (e - echoMean);
  if (std::sqrt(echoVar / n) < kMinSwing) return -1;

  // Pearson's correlation of the echo's window with the reference's, lag pieces before
  // it, as far back as the reference has come.
  const int maxLag = static_cast<int>(std::min<int64_t>(maxLag_, pieces_ - window_));
  std::vector<double> agree(static_cast<size_t>(maxLag + 1), -1.0);
  for (int lag = 0; lag <= maxLag; ++lag) {
    const double* r = ref_.data() + (maxLag_ - lag);
    double refMean = 0;
    for (int k = 0; k < window_; ++k) refMean += r[k];
    refMean /= n;
    double refVar = 0, both = 0;
    for (int k = 0; k < window_; ++k) {
      refVar += (r[k] - refMean) * (r[k] - refMean);
      both += (r[k] - refMean) * (echo_[static_cast<size_t>(k)] - echoMean);
    }
    if (std::sqrt(refVar / n) >= kMinSwing) agree[static_cast<size_t>(lag)] = both / std::sqrt(refVar * echoVar);
  }
  const auto best = std::max_element(agree.begin(), agree.end());
  if (*best < kMinCorrelation) return -1;
  const double close = *best - kMinLead;
  auto left = best, right = best;
  while (left != agree.begin() && *(left - 1) >= close) --left;
  while (right + 1 != agree.end() && *(right + 1) >= close) ++right;
  if (std::any_of(agree.begin(), left, [&](double a) { return a >= close; }) ||
      std::any_of(right + 1, agree.end(), [&](double a) { return a >= close; }))
    return -1;
  return static_cast<int>(best - agree.begin()) * kPiece;
}

}  // namespace vizu
