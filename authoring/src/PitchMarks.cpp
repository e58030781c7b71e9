#include "authoring/PitchMarks.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <immintrin.h>
#endif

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

// The hot loops have a clone for wider vectors where the processor has them. Each sum
// keeps its order, lane by lane, and nothing is fused: the results are the same bits.
#define VIZU_WIDE_CLONES __attribute__((target_clones("avx2", "default")))

using TDoubles4 = double __attribute__((vector_size(32)));
using TFloats8 = float __attribute__((vector_size(32)));

// The vector that lies at `at` (nothing returns it: a vector's passing differs between
// the clones).
template <typename V, typename T>
[[gnu::always_inline]] inline void Load(V& v, const T* at) {
  std::memcpy(&v, at, sizeof v);
}

// Correlation of the window at x with the kBlock windows that start lag0 ..
// lag0 + kBlock - 1 later. Sums of products of 16-bit samples are integers far below
// 2^53: exact in any order, so these are the exhaustive search's own values.
VIZU_WIDE_CLONES void CorrelateBlock(const double* x, int window, int lag0, double (&c)[kBlock]) {
  static_assert(kBlock == 8);
  const double* y = x + lag0;
  // Two sums per lag, the window's even and odd samples, so that each add need not
  // wait for the one before.
  TDoubles4 a0 = {}, a1 = {}, b0 = {}, b1 = {};
  int i = 0;
  TDoubles4 y0, y1, y2, y3;
  for (; i + 1 < window; i += 2) {
    const double xi = x[i], xj = x[i + 1];
    Load(y0, y + i);
    Load(y1, y + i + 4);
    Load(y2, y + i + 1);
    Load(y3, y + i + 5);
    a0 += xi * y0;
    a1 += xi * y1;
    b0 += xj * y2;
    b1 += xj * y3;
  }
  for (; i < window; ++i) {
    Load(y0, y + i);
    Load(y1, y + i + 4);
    a0 += x[i] * y0;
    a1 += x[i] * y1;
  }
  a0 += b0;
  a1 += b1;
  for (int l = 0; l < 4; ++l) {
    c[l] = a0[l];
    c[l + 4] = a1[l];
  }
}

#ifdef __x86_64__
// CorrelateBlock from the 16-bit samples themselves: the same integers, summed sixteen
// products at a time. x is the window zero-padded to a multiple of 16; y is readable
// that far and seven samples more. Two products summed in 32 bits cannot overflow
// unless all four samples are -32768, which the caller rules out.
__attribute__((target("avx2"))) void CorrelateBlockShorts(const int16_t* x, const int16_t* y, int padded,
                                                          double (&c)[kBlock]) {
  __m256i a[kBlock];
  for (__m256i& sum : a) sum = _mm256_setzero_si256();
  for (int i = 0; i < padded; i += 16) {
    const __m256i xv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + i));
    for (int l = 0; l < kBlock; ++l) {
      const __m256i p = _mm256_madd_epi16(xv, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + i + l)));
      a[l] = _mm256_add_epi64(a[l], _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(p)),
                                                     _mm256_cvtepi32_epi64(_mm256_extracti128_si256(p, 1))));
    }
  }
  for (int l = 0; l < kBlock; ++l) {
    alignas(32) int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), a[l]);
    c[l] = static_cast<double>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
  }
}
#endif

// The coarse correlation of the window at x with the V * 8 lags from l0 on, into
// cc[l0 ..] as far as last. Each lag's products are summed window sample by window
// sample; the V sums side by side need not wait for one another, and beside them
// `also` does its own work for each window sample.
template <int V, typename F>
[[gnu::always_inline]] inline void CorrelateCoarseLags(const float* x, int window, int l0, int last, float* cc,
                                                       F& also) {
  TFloats8 a[V] = {}, y;
  for (int i = 0; i < window; ++i) {
    const float xi = x[i];
    for (int v = 0; v < V; ++v) {
      Load(y, x + i + l0 + 8 * v);
      a[v] += xi * y;
    }
    also(i);
  }
  for (int v = 0; v < V; ++v)
    for (int l = 0; l < 8 && l0 + 8 * v + l <= last; ++l) cc[l0 + 8 * v + l] = a[v][l];
}

// The two first energies of the coarse likeness, each summed sample by sample.
struct TFirstEnergies {
  const float* x;
  int first;
  float e0 = 0, e1 = 0;
  [[gnu::always_inline]] void operator()(int i) {
    e0 += x[i] * x[i];
    e1 += x[first + i] * x[first + i];
  }
};

// The energy of the window each lag later, e1[lag .. last], each from the one before.
struct TLaterEnergies {
  const float* x;
  float* e1;
  int window, lag, last;
  float sum;
  [[gnu::always_inline]] void operator()(int) {
    if (lag > last) return;
    e1[lag] = sum;
    sum += x[lag + window] * x[lag + window] - x[lag] * x[lag];
    ++lag;
  }
};

template <typename F>
[[gnu::always_inline]] inline void CorrelateCoarsePass(const float* x, int window, int l0, int vectors, int last,
                                                       float* cc, F& also) {
  switch (vectors) {
    case 1: CorrelateCoarseLags<1>(x, window, l0, last, cc, also); break;
    case 2: CorrelateCoarseLags<2>(x, window, l0, last, cc, also); break;
    case 3: CorrelateCoarseLags<3>(x, window, l0, last, cc, also); break;
    case 4: CorrelateCoarseLags<4>(x, window, l0, last, cc, also); break;
    default: CorrelateCoarseLags<5>(x, window, l0, last, cc, also); break;
  }
}

// The coarse correlation of the window at x with those lags first .. last later, into
// cc[first .. last], up to 40 lags at a time (x is readable eight lags past last); and
// the energies each likeness is taken over: the window's, e0, and the window's each
// lag later, e1[first .. last], the first summed sample by sample and each next one
// from the one before. Each of these sums is a chain that waits on itself, so they
// are summed beside the correlation's passes: the two first energies beside the
// first pass, the later ones beside the next, each in its own order.
VIZU_WIDE_CLONES void CorrelateCoarse(const float* x, int window, int first, int last, float* cc, float* e1,
                                      float& e0) {
  constexpr int kMost = 5;
  TFirstEnergies energies{x, first};
  int l0 = first;
  int vectors = std::min(kMost, (last - l0) / 8 + 1);
  if (l0 <= last) {
    CorrelateCoarsePass(x, window, l0, vectors, last, cc, energies);
    l0 += 8 * vectors;
  } else {
    for (int i = 0; i < window; ++i) energies(i);
  }
  TLaterEnergies later{x, e1, window, first, last, energies.e1};
  for (; l0 <= last; l0 += 8 * vectors) {
    vectors = std::min(kMost, (last - l0) / 8 + 1);
    CorrelateCoarsePass(x, window, l0, vectors, last, cc, later);
  }
  while (later.lag <= last) later(0);
  e0 = energies.e0;
}

// The search over a stretch of the audio whose samples are read once: as doubles, as
// the running sum of their squares, and as four-sample sums at each of the four phases,
// so that each period's search reads its window where it lies.
class TPeriodSearch {
 public:
  // The positions one stretch serves; each stretch reads a window's span more.
  static constexpr int kStretch = 1 << 15;
#ifdef __x86_64__
  static inline const bool kShortsCan = __builtin_cpu_supports("avx2");
#else
  static constexpr bool kShortsCan = false;
#endif
  // Past a window's span: what the coarse sums read beyond the last lag.
  static constexpr int kPadding = 32 * kDecimate;

  explicit TPeriodSearch(int rate)
      : MinLag(rate / 400), MaxLag(rate / 70), Window(MaxLag), Step(rate / 100),
        Span(Window + MaxLag + kBlock + kDecimate), coarseWindow_(Window / kDecimate),
        coarseMin_(std::max(1, MinLag / kDecimate - 1)), coarseMax_(MaxLag / kDecimate + 1),
        length_(kStretch + Span + kPadding),
        energy_(static_cast<size_t>(length_) + 1), xs_(static_cast<size_t>(length_ + kDecimate)),
        sums_(static_cast<size_t>(length_)), cc_(static_cast<size_t>(coarseMax_ + 1)),
        e1_(static_cast<size_t>(coarseMax_ + 1)) {
    window_.resize(static_cast<size_t>((Window + 15) / 16 * 16));
    for (std::vector<float>& sums : xc_) sums.resize(static_cast<size_t>(length_ / kDecimate + 1));
  }

  // Reads the stretch of the n samples at pcm that begins at `from`, zero past their end.
  // Each pass is a plain loop over the stretch that the compiler widens, but for the
  // running energy and the four phases, which are widened by hand.
  void Read(const char* pcm, int n, int from) {
    from_ = from;
    const int have = std::clamp(n - from, 0, length_);
    const char* x = pcm + 2 * static_cast<size_t>(from);
    int16_t* xs = xs_.data();
    if constexpr (std::endian::native == std::endian::little) {
      if (have > 0) std::memcpy(xs, x, 2 * static_cast<size_t>(have));
    } else {
      // Little-endian 16-bit samples, wherever the text's bytes lie.
      const auto* b = reinterpret_cast<const unsigned char*>(x);
      for (int i = 0; i < have; ++i) xs[i] = static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8);
    }
    std::fill(xs + have, xs + length_ + kDecimate, int16_t{0});
    // The full-rate sums are taken from the samples as read where the processor can and
    // no sample is -32768; else from doubles.
    int16_t lowest = 0;
    for (int i = 0; i < length_; ++i) lowest = std::min(lowest, xs[i]);
    shorts_ = kShortsCan && lowest > INT16_MIN;
    if (!shorts_) {
      xd_.resize(static_cast<size_t>(length_ + kDecimate));
      double* xd = xd_.data();
      for (int i = 0; i < length_; ++i) xd[i] = xs[i];
    }
    ReadEnergy();
    // Sums of four samples are integers, exact as floats in any order.
    int32_t* sums = sums_.data();
    for (int i = 0; i < length_; ++i) sums[i] = int32_t{xs[i]} + xs[i + 1] + xs[i + 2] + xs[i + 3];
    int j = 0;
#ifdef __SSE2__
    // Four sums of each phase at once: four rows of four, turned into four columns.
    for (; kDecimate * j + 15 < length_; j += 4) {
      __m128 r0 = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + kDecimate * j)));
      __m128 r1 = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + kDecimate * j + 4)));
      __m128 r2 = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + kDecimate * j + 8)));
      __m128 r3 = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + kDecimate * j + 12)));
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_storeu_ps(xc_[0].data() + j, r0);
      _mm_storeu_ps(xc_[1].data() + j, r1);
      _mm_storeu_ps(xc_[2].data() + j, r2);
      _mm_storeu_ps(xc_[3].data() + j, r3);
    }
#endif
    for (int p = 0; p < kDecimate; ++p) {
      float* xc = xc_[p].data();
      for (int k = j; kDecimate * k + p < length_; ++k) xc[k] = static_cast<float>(sums[kDecimate * k + p]);
    }
  }
  // Whether the position's search lies in the stretch read.
  bool Holds(int pos) const { return pos >= from_ && pos < from_ + kStretch; }

  // The period of the speech at `pos` (at least Window + MaxLag samples of the audio
  // from there on), or Step where it is silent or no period is alike enough.
  int Find(int pos) {
    const int at = pos - from_;
    const double e0 = Energy(at, Window);
    if (e0 <= Window * kVoicedLevel * kVoicedLevel) return Step;
    FindCandidates(at);
    if (shorts_) std::memcpy(window_.data(), xs_.data() + at, sizeof(int16_t) * static_cast<size_t>(Window));
    // Lag by lag upwards and each lag once, as the exhaustive search meets them.
    int period = Step;
    double best = kLikeness;
    int done = MinLag - 1;
    for (const int centre : candidates_) {
      const int lag0 = std::max(done + 1, std::min(centre - kRefine, MaxLag - kBlock + 1));
      if (lag0 > MaxLag) continue;
      double c[kBlock];
#ifdef __x86_64__
      if (shorts_)
        CorrelateBlockShorts(window_.data(), xs_.data() + at + lag0, static_cast<int>(window_.size()), c);
      else
#endif
        CorrelateBlock(xd_.data() + at, Window, lag0, c);
      // The likenesses two lags at a time (square roots and quotients are rounded
      // alike one at a time and side by side), then met lag by lag.
      double likeness[kBlock];
      int l = 0;
#ifdef __SSE2__
      const __m128d energy0 = _mm_set1_pd(e0), zero = _mm_setzero_pd();
      for (; l + 1 < kBlock; l += 2) {
        const __m128d e1 = _mm_set_pd(Energy(at + lag0 + l + 1, Window), Energy(at + lag0 + l, Window));
        const __m128d r = _mm_div_pd(_mm_loadu_pd(c + l), _mm_sqrt_pd(_mm_mul_pd(energy0, e1)));
        _mm_storeu_pd(likeness + l, _mm_and_pd(_mm_cmpgt_pd(e1, zero), r));
      }
#endif
      for (; l < kBlock; ++l) {
        const double e1 = Energy(at + lag0 + l, Window);
        likeness[l] = e1 > 0 ? c[l] / std::sqrt(e0 * e1) : 0;
      }
      for (l = 0; l < kBlock && lag0 + l <= MaxLag; ++l) {
        const int lag = lag0 + l;
        const double r = likeness[l];
        if (r > best) {
          best = r;
          period = lag;
        }
        done = lag;
      }
    }
    return period;
  }

  const int MinLag, MaxLag, Window, Step, Span;

 private:
  // energy_: the sum of the squares of the stretch's samples before each, and of all.
  void ReadEnergy() {
    const int16_t* xs = xs_.data();
    int64_t* energy = energy_.data();
    int i = 0;
    int64_t e = 0;
#ifdef __SSE2__
    // Eight samples at a time: their squares (a sample and a zero multiplied by
    // themselves and added), then two by two, each pair's sums after the one before.
    const __m128i zero = _mm_setzero_si128();
    __m128i carry = zero;  // the sum so far, in both lanes
    auto pair = [&](__m128i squares, int at) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(energy + at), _mm_add_epi64(carry, _mm_slli_si128(squares, 8)));
      carry = _mm_add_epi64(carry, _mm_add_epi64(squares, _mm_shuffle_epi32(squares, _MM_SHUFFLE(1, 0, 3, 2))));
    };
    for (; i + 8 <= length_; i += 8) {
      const __m128i x8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(xs + i));
      const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(x8, zero), _mm_unpacklo_epi16(x8, zero));
      const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(x8, zero), _mm_unpackhi_epi16(x8, zero));
      pair(_mm_unpacklo_epi32(low, zero), i);
      pair(_mm_unpackhi_epi32(low, zero), i + 2);
      pair(_mm_unpacklo_epi32(high, zero), i + 4);
      pair(_mm_unpackhi_epi32(high, zero), i + 6);
    }
    e = _mm_cvtsi128_si64(carry);
#endif
    for (; i < length_; ++i) {
      energy[i] = e;
      e += int32_t{xs[i]} * int32_t{xs[i]};
    }
    energy[length_] = e;
  }

  // The sum of the squares of count samples from at: an integer, exact as a double.
  double Energy(int at, int count) const { return static_cast<double>(energy_[at + count] - energy_[at]); }

  // cc_[l] over the root of the two windows' energies, e0 and e1_[l]; 0 where either is
  // 0. Returns the greatest, at least 0 (a greatest is the same in any order).
  float Normalise(float e0) {
    int l = coarseMin_;
    float best = 0;
#ifdef __SSE2__
    const __m128 zero = _mm_setzero_ps(), energy0 = _mm_set1_ps(e0);
    const __m128 voiced = e0 > 0 ? _mm_castsi128_ps(_mm_set1_epi32(-1)) : zero;
    __m128 greatest = zero;
    for (; l + 3 <= coarseMax_; l += 4) {
      const __m128 e1 = _mm_loadu_ps(e1_.data() + l);
      const __m128 r = _mm_div_ps(_mm_loadu_ps(cc_.data() + l), _mm_sqrt_ps(_mm_mul_ps(energy0, e1)));
      const __m128 likeness = _mm_and_ps(_mm_and_ps(_mm_cmpgt_ps(e1, zero), voiced), r);
      _mm_storeu_ps(cc_.data() + l, likeness);
      greatest = _mm_max_ps(greatest, likeness);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, greatest);
    for (const float lane : lanes) best = std::max(best, lane);
#endif
    for (; l <= coarseMax_; ++l) {
      cc_[l] = e0 > 0 && e1_[l] > 0 ? cc_[l] / std::sqrt(e0 * e1_[l]) : 0.0f;
      best = std::max(best, cc_[l]);
    }
    return best;
  }

  // A coarse lag at least as alike as floor that is a peak: a candidate, at the lag
  // where the parabola through it and its neighbours tops.
  void AddIfPeak(int l, float floor) {
    if (cc_[l] < floor) return;
    const bool peak = (l == coarseMin_ || cc_[l] >= cc_[l - 1]) && (l == coarseMax_ || cc_[l] >= cc_[l + 1]);
    if (!peak) return;
    double centre = l;
    if (l > coarseMin_ && l < coarseMax_) {
      const double bend = cc_[l - 1] - 2.0 * cc_[l] + cc_[l + 1];
      if (bend < 0) centre += std::clamp(0.5 * (cc_[l - 1] - cc_[l + 1]) / bend, -0.5, 0.5);
    }
    candidates_.push_back(static_cast<int>(std::lround(centre * kDecimate)));
  }

  void FindCandidates(int at) {
    const float* xc = xc_[at % kDecimate].data() + at / kDecimate;
    float e0 = 0;
    CorrelateCoarse(xc, coarseWindow_, coarseMin_, coarseMax_, cc_.data(), e1_.data(), e0);
    // The likenesses, several lags at once (square roots and quotients are rounded
    // alike one at a time and side by side).
    const float best = Normalise(e0);
    candidates_.clear();
    const float floor = std::max(kCoarseLikeness, best - kCoarseSlack);
    // Most lags are below the floor: four at a time are passed over at once.
    int l = coarseMin_;
#ifdef __SSE2__
    const __m128 atLeast = _mm_set1_ps(floor);
    for (; l + 3 <= coarseMax_; l += 4)
      for (int above = _mm_movemask_ps(_mm_cmpge_ps(_mm_loadu_ps(cc_.data() + l), atLeast)); above != 0;
           above &= above - 1)
        AddIfPeak(l + std::countr_zero(static_cast<unsigned>(above)), floor);
#endif
    for (; l <= coarseMax_; ++l) AddIfPeak(l, floor);
  }

  const int coarseWindow_, coarseMin_, coarseMax_, length_;
  int from_ = -kStretch;  // nothing read yet
  std::vector<double> xd_;       // the stretch's samples, zero past the audio's end and the stretch's,
                                 // where the full-rate sums are taken from doubles
  bool shorts_ = false;          // whether the full-rate sums are taken from xs_ (else from xd_)
  std::vector<int16_t> window_;  // the window searched, zero-padded to whole vectors
  std::vector<int64_t> energy_;  // the sum of the squares of the samples before each
  std::vector<int16_t> xs_;      // the stretch's samples as read, kDecimate zeros behind
  std::vector<int32_t> sums_;    // the four-sample sum from each sample on
  std::vector<float> xc_[kDecimate];  // four-sample sums from each phase on
  std::vector<float> cc_;        // the coarse likeness by coarse lag
  std::vector<float> e1_;        // the energy of the coarse window that lag later
  std::vector<int> candidates_;
};

}  // namespace

std::vector<int32_t> PitchPeriodMarks(const std::string& pcm, int rate) {
  const int n = static_cast<int>(pcm.size() / 2);
  TPeriodSearch search(rate);
  std::vector<int32_t> marks;
  for (int pos = 0;;) {
    int period = search.Step;
    if (pos + search.Window + search.MaxLag <= n) {
      if (!search.Holds(pos)) search.Read(pcm.data(), n, pos);
      period = search.Find(pos);
    }
    pos += period;
    if (pos >= n) break;
    marks.push_back(2 * pos);
  }
  return marks;
}

}  // namespace vizu
