#include "authoring/PitchMarks.h"

#include <cmath>
#include <cstring>

namespace vizu {

std::vector<int32_t> PitchPeriodMarks(const std::string& pcm, int rate) {
  const int n = static_cast<int>(pcm.size() / 2);
  std::vector<int16_t> x(static_cast<size_t>(n));
  std::memcpy(x.data(), pcm.data(), x.size() * 2);
  const int kMinLag = rate / 400, kMaxLag = rate / 70, kWindow = kMaxLag, kStep = rate / 100;
  constexpr double kVoicedLevel = 300.0;  // rms below this is taken as silence
  std::vector<int32_t> marks;
  for (int pos = 0;;) {
    int period = kStep;
    if (pos + kWindow + kMaxLag <= n) {
      double e0 = 0;
      for (int i = 0; i < kWindow; ++i) e0 += static_cast<double>(x[pos + i]) * x[pos + i];
      if (e0 > kWindow * kVoicedLevel * kVoicedLevel) {
        double best = 0.6;  // weaker likeness than this is no period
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
    pos += period;
    if (pos >= n) break;
    marks.push_back(2 * pos);
  }
  return marks;
}

}  // namespace vizu
