#pragma once
// Recordings for the voice tests and benchmarks: 16-bit mono PCM at 11025 Hz
// held as bytes, synthetic speech-like sound, and sentences spoken by
// espeak-ng (resampled by sox) when those programs are installed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace voice::testing {

constexpr int Rate = 11025;

// Serves bytes from memory like a stream: Read moves the position and
// returns how much it copied.
struct TBytesReader {
  const std::string& Bytes;
  size_t Position = 0;

  int64_t Read(void* Buffer, int64_t Count)
  {
    const size_t n = std::min<size_t>(static_cast<size_t>(Count), Bytes.size() - Position);
    std::memcpy(Buffer, Bytes.data() + Position, n);
    Position += n;
    return static_cast<int64_t>(n);
  }
};

// Feeds the model (kind 1) and the learner (kind 2) to a new comparer of type C
// and returns its score.
template <class C>
auto ScoreOf(const std::string& Model, const std::string& Learner)
{
  C comparer;
  TBytesReader model{Model};
  TBytesReader learner{Learner};
  comparer.AddWave(1, model, static_cast<int64_t>(Model.size()));
  comparer.AddWave(2, learner, static_cast<int64_t>(Learner.size()));
  return comparer.GetScore();
}

inline std::string ToPcm(const std::vector<int16_t>& Samples)
{
  std::string bytes(Samples.size() * 2, '\0');
  for (size_t i = 0; i < Samples.size(); ++i) {
    const auto u = static_cast<uint16_t>(Samples[i]);
    bytes[2 * i] = static_cast<char>(u & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(u >> 8);
  }
  return bytes;
}

inline std::string Silence(double Seconds)
{
  return ToPcm(std::vector<int16_t>(static_cast<size_t>(Seconds * Rate), 0));
}

// Voiced syllables (a pulse-like harmonic tone shaped by two formants, with a
// rise-and-fall envelope) separated by quiet gaps; the same seed gives the
// same sound, and Stretch slows it down.
inline std::string SpeechLike(double Seconds, unsigned Seed, double Stretch = 1.0)
{
  struct Vowel {
    double F1, F2;
  };
  static constexpr Vowel vowels[] = {{730, 1090}, {270, 2290}, {530, 1840}, {570, 840}, {300, 870}, {660, 1720}};
  std::mt19937 random(Seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const size_t total = static_cast<size_t>(Seconds * Rate);
  std::vector<int16_t> samples;
  samples.reserve(total);
  std::vector<double> phases(40, 0.0);
  while (samples.size() < total) {
    const Vowel vowel = vowels[random() % std::size(vowels)];
    const double f0 = 100.0 + 60.0 * unit(random);
    const size_t voiced = static_cast<size_t>((0.15 + 0.15 * unit(random)) * Stretch * Rate);
    const size_t gap = static_cast<size_t>((0.05 + 0.10 * unit(random)) * Stretch * Rate);
    const double loudness = 4000.0 + 6000.0 * unit(random);
    for (size_t i = 0; i < voiced && samples.size() < total; ++i) {
      const double envelope = std::sin(std::numbers::pi * i / voiced);
      double value = 0.0;
      for (size_t k = 1; k < phases.size() && k * f0 < 4500.0; ++k) {
        const double f = k * f0;
        const double a = 1.0 / (1.0 + std::pow((f - vowel.F1) / 120.0, 2)) +
                         0.6 / (1.0 + std::pow((f - vowel.F2) / 180.0, 2));
        phases[k] += 2.0 * std::numbers::pi * f / Rate;
        value += a * std::sin(phases[k]);
      }
      samples.push_back(static_cast<int16_t>(std::clamp(loudness * envelope * value, -32767.0, 32767.0)));
    }
    for (size_t i = 0; i < gap && samples.size() < total; ++i)
      samples.push_back(static_cast<int16_t>(std::lround(40.0 * (unit(random) - 0.5))));
  }
  return ToPcm(samples);
}

inline bool SpeechToolsPresent()
{
  return std::system("command -v espeak-ng >/dev/null 2>&1 && command -v sox >/dev/null 2>&1") == 0;
}

// A fixed English sentence spoken by espeak-ng at Speed words per minute and
// Pitch (0..99), as PCM at 11025 Hz; nothing when the tools fail.
inline std::optional<std::string> Spoken(const std::string& Sentence, int Speed, int Pitch,
                                         const std::string& Folder)
{
  static int serial = 0;
  const std::string base =
      Folder + "/voice_spoken_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
  const std::string wav = base + ".wav";
  const std::string raw = base + ".raw";
  const std::string speak = "espeak-ng -w '" + wav + "' -s " + std::to_string(Speed) + " -p " +
                            std::to_string(Pitch) + " '" + Sentence + "' >/dev/null 2>&1";
  const std::string convert =
      "sox -D '" + wav + "' -r 11025 -c 1 -b 16 -e signed-integer -t raw '" + raw + "' >/dev/null 2>&1";
  if (std::system(speak.c_str()) != 0 || std::system(convert.c_str()) != 0)
    return std::nullopt;
  std::ifstream in(raw, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(wav.c_str());
  std::remove(raw.c_str());
  if (bytes.empty())
    return std::nullopt;
  return bytes;
}

}  // namespace voice::testing
