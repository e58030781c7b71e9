#pragma once
// A spoken sentence for the voice tests and benches, and what they hold the
// sound that came out against it: its loudness envelope, and where speech begins.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <iterator>
#include <string>
#include <vector>

namespace standin::spoken {

// The capture and playing rate of the classroom's voice.
constexpr int kRate = 22050;
// One envelope value per 10 ms.
constexpr size_t kEnvelopeWindow = kRate / 100;

// Bytes of 16-bit PCM (as a wave-out device played them), as samples.
inline std::vector<int16_t> Samples(const std::string& Bytes) {
  std::vector<int16_t> s(Bytes.size() / 2);
  if (!s.empty()) std::memcpy(s.data(), Bytes.data(), s.size() * 2);
  return s;
}

// How alike two stretches of 16-bit PCM are, sample against sample over the shorter
// one's length, from -1 to 1: a shift of a few samples already shows.
inline double Likeness(const std::string& A, const std::string& B) {
  const std::vector<int16_t> x = Samples(A), y = Samples(B);
  const size_t n = std::min(x.size(), y.size());
  double xy = 0, xx = 0, yy = 0;
  for (size_t k = 0; k < n; ++k) {
    const double u = x[k], v = y[k];
    xy += u * v;
    xx += u * u;
    yy += v * v;
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

// Text spoken by espeak-ng and brought to 16-bit mono at kRate by sox, the files
// kept in Folder (named by the process: test programs share a temporary folder);
// empty when the tools fail.
inline std::vector<int16_t> Sentence(const std::string& Text, const std::string& Folder) {
  const std::string base = Folder + "/spoken-" + std::to_string(::getpid());
  const std::string wav = base + ".wav", raw = base + ".raw";
  const std::string cmd = "espeak-ng -w '" + wav + "' '" + Text + "' >/dev/null 2>&1 && sox '" + wav + "' -r " +
                          std::to_string(kRate) + " -c 1 -b 16 -e signed-integer -t raw '" + raw + "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(raw, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Samples(bytes);
}

// The RMS of each window.
inline std::vector<double> Envelope(const std::vector<int16_t>& Samples) {
  std::vector<double> e(Samples.size() / kEnvelopeWindow);
  for (size_t w = 0; w < e.size(); ++w) {
    double sum = 0;
    for (size_t i = 0; i < kEnvelopeWindow; ++i) {
      const double s = Samples[w * kEnvelopeWindow + i];
      sum += s * s;
    }
    e[w] = std::sqrt(sum / kEnvelopeWindow);
  }
  return e;
}

// The Pearson correlation of Said's envelope with the best-matching stretch of
// Heard's (which starts with the road's delay); -1 when Heard is shorter.
inline double EnvelopeCorrelation(const std::vector<int16_t>& Said, const std::vector<int16_t>& Heard) {
  const std::vector<double> a = Envelope(Said), b = Envelope(Heard);
  if (a.size() < 2 || b.size() < a.size()) return -1;
  const double n = static_cast<double>(a.size());
  double meanA = 0;
  for (double v : a) meanA += v;
  meanA /= n;
  double best = -1;
  for (size_t lag = 0; lag + a.size() <= b.size(); ++lag) {
    double meanB = 0;
    for (size_t i = 0; i < a.size(); ++i) meanB += b[lag + i];
    meanB /= n;
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      const double x = a[i] - meanA, y = b[lag + i] - meanB;
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

// The first sample of the first window louder than Threshold (RMS), or Samples'
// length when none is.
inline size_t Onset(const int16_t* Samples, size_t Count, double Threshold) {
  for (size_t at = 0; at + kEnvelopeWindow <= Count; at += kEnvelopeWindow / 4) {
    double sum = 0;
    for (size_t i = 0; i < kEnvelopeWindow; ++i) sum += double(Samples[at + i]) * Samples[at + i];
    if (std::sqrt(sum / kEnvelopeWindow) > Threshold) return at;
  }
  return Count;
}

// The largest absolute sample.
inline int Peak(const std::vector<int16_t>& Samples) {
  int peak = 0;
  for (int16_t s : Samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

}  // namespace standin::spoken
