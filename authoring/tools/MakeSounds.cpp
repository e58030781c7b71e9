// Makes the program's two sounds: lib/Ringing.mivo, the chime that ends a learner's
// turn, an MP3 made through the MP3 encoder control the program itself encodes
// with; and Noise/Noise.mivo, the default background noise of listening practice,
// a 16-bit 22050 Hz WAVE of soft pink-ish noise that loops without a click.
//
//   MakeSounds <qormp3 library> <Ringing.mivo> <Noise.mivo> <work folder>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "authoring/BookWriter.h"
#include "com/Com.h"
#include "mp3encoder/QorMP3Encoder.h"
#include "rtl/Streams.h"

namespace {

constexpr int kRate = 22050;

// Two bell-like partials a fifth apart, struck one after the other, each dying away.
std::vector<int16_t> Chime() {
  const double kPi = std::acos(-1.0);
  std::vector<int16_t> out(static_cast<size_t>(kRate * 1.2));
  struct TStrike {
    double at, hz;
  };
  for (const TStrike& s : {TStrike{0.0, 880.0}, TStrike{0.18, 1318.5}}) {
    for (size_t i = static_cast<size_t>(s.at * kRate); i < out.size(); ++i) {
      const double t = static_cast<double>(i) / kRate - s.at;
      const double v = std::exp(-4.0 * t) * (std::sin(2 * kPi * s.hz * t) + 0.3 * std::sin(2 * kPi * 2.76 * s.hz * t));
      out[i] = static_cast<int16_t>(std::clamp(out[i] + 7000.0 * v, -32767.0, 32767.0));
    }
  }
  return out;
}

// Filtered white noise, faded into its own beginning at the end so the loop is seamless.
std::vector<int16_t> Noise() {
  std::mt19937 random(20260101);
  std::normal_distribution<double> white(0.0, 1.0);
  const size_t n = kRate * 8, fade = kRate / 2;
  std::vector<double> x(n + fade);
  double low = 0;
  for (double& v : x) {
    low = 0.97 * low + 0.03 * white(random);
    v = 0.6 * low * 6 + 0.4 * white(random) * 0.35;
  }
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i) {
    double v = x[i];
    if (i < fade) v = v * i / fade + x[n + i] * (1.0 - static_cast<double>(i) / fade);
    out[i] = static_cast<int16_t>(std::clamp(v * 3000.0, -32767.0, 32767.0));
  }
  return out;
}

bool WriteMp3(const std::string& path, const std::vector<int16_t>& pcm) {
  qormp3::TQorMP3Encoder encoder;
  if (!encoder.Created()) return false;
  encoder.SetOverwritePrompt(false);
  encoder.SetAddExtension(false);  // the file keeps the program's own extension
  bool ok = encoder.Open(path) && encoder.SetInputFormat(1, kRate, 16) && encoder.SetOutputFormatCBR(64000) &&
            encoder.Write(pcm.data(), static_cast<int32_t>(pcm.size() * 2));
  ok = encoder.Close() && ok;
  if (!ok) std::fprintf(stderr, "MakeSounds: %s\n", encoder.LastError().c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: MakeSounds <qormp3 library> <Ringing.mivo> <Noise.mivo> <work folder>\n");
    return 2;
  }
  const std::string library = argv[1], ringing = argv[2], noise = argv[3], work = argv[4];
  std::filesystem::create_directories(work);
  // The encoder control is found through a registration file of the build's own.
  com::SetRegistrationFile(work + "/classes");
  if (com::FAILED(com::RegisterServer(library))) {
    std::fprintf(stderr, "MakeSounds: %s cannot be registered\n", library.c_str());
    return 1;
  }
  if (!WriteMp3(ringing + ".tmp", Chime()) || std::rename((ringing + ".tmp").c_str(), ringing.c_str()) != 0) {
    std::fprintf(stderr, "MakeSounds: %s cannot be encoded\n", ringing.c_str());
    return 1;
  }
  const std::vector<int16_t> hiss = Noise();
  const std::string data(reinterpret_cast<const char*>(hiss.data()), hiss.size() * 2);
  if (!rtl::ReplaceFileBytes(noise, vizu::PcmWaveHeader(kRate, static_cast<uint32_t>(data.size())) + data)) {
    std::fprintf(stderr, "MakeSounds: %s cannot be written\n", noise.c_str());
    return 1;
  }
  return 0;
}
