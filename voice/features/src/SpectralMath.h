#pragma once
// Arithmetic shared by the feature front end (double precision) and the
// display pipeline (single precision and Q15): the radix-2 stage walk and the
// triangular band filters.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace voice::detail {

// Out-of-place radix-2 DFT alternating between two arrays of M entries. In
// each stage with half-span h (M/2, M/4, ..., 1), for every offset o < h and
// step s = 0, h, 2h, ... < M/2 the butterfly combines In[2s+o] and In[2s+o+h]
// with twiddle s into Out[s+o] and Out[s+o+M/2]. Returns the array holding
// the result.
template <class Value, class Butterfly>
Value* RunRadix2Stages(Value* In, Value* Out, int M, Butterfly&& Step)
{
  const int half = M / 2;
  for (int h = half; h >= 1; h /= 2) {
    for (int o = 0; o < h; ++o)
      for (int s = 0; s < half; s += h)
        Step(In[2 * s + o], In[2 * s + o + h], s, Out[s + o], Out[s + o + half]);
    std::swap(In, Out);
  }
  return In;
}

template <class Real>
int RoundToInt(Real Value)
{
  return static_cast<int>(std::nearbyint(Value));
}

template <class Real>
Real SnapToStep(Real Hz, Real Step)
{
  if (Step == 0)
    return 0;
  return Step * static_cast<Real>(RoundToInt(Hz / Step));
}

// A triangle rising from Left to 2 / (Right - Left) at Center and falling to
// zero at Right, sampled at the bins from the first one at or above Left.
template <class Real>
void BuildTriangle(Real Left, Real Center, Real Right, Real Step, std::vector<Real>& Weights,
                   int& FirstBin)
{
  Weights.clear();
  FirstBin = 0;
  if (Step == 0 || RoundToInt(Right - Left) == 0 || RoundToInt(Center - Left) == 0 ||
      RoundToInt(Right - Center) == 0)
    return;
  Real start = SnapToStep(Left, Step);
  if (start < Left)
    start += Step;
  const Real height = 2 / (Right - Left);
  const int count = RoundToInt((Right - Left) / Step + 1);
  if (count <= 0)
    return;
  Weights.assign(static_cast<size_t>(count), 0);
  // The walk stops at the table's end too: a start snapped above Left leaves
  // the last slots at zero rather than running past them.
  int i = 0;
  for (Real f = start; f <= Right && i < count; f += Step, ++i)
    Weights[i] = f < Center ? (f - Left) * height / (Center - Left)
                            : height + (f - Center) * height / (Center - Right);
  FirstBin = RoundToInt(start / Step);
}

// The weights' indexes [from, to) whose bin lies inside the spectrum of Count values.
template <class Real>
std::pair<int, int> TriangleRange(const std::vector<Real>& Weights, int FirstBin, int Count)
{
  const int from = std::max(0, -FirstBin);
  const int to = std::max(from, std::min(static_cast<int>(Weights.size()), Count - FirstBin));
  return {from, to};
}

template <class Real>
Real ApplyTriangle(const std::vector<Real>& Weights, int FirstBin, const Real* Spectrum, int Count)
{
  Real sum = 0;
  for (size_t i = 0; i < Weights.size(); ++i) {
    const long bin = FirstBin + static_cast<long>(i);
    if (bin >= 0 && bin < Count)
      sum += Weights[i] * Spectrum[bin];
  }
  return sum;
}

}  // namespace voice::detail
