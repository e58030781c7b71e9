// The item pane's normalisation of a downloaded item: a 10-minute item in the MP3
// form (its kind in bytes 0-3, the lesson data behind the audio) made PCM 22050 Hz
// with its lesson data back at the RIFF end, against `lame --decode` of the same MP3
// audio into a WAVE file.
//
// Each figure is the least CPU of several runs (the whole process's for the
// normalisation, the child's own for lame); the ratio is normalisation / lame. The
// last row: the header walk over an item of empty chunks as large as a download may be.
// Run: ItemNormaliseBench
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "BenchClocks.h"
#include "BookFixtures.h"
#include "authoring/BookWriter.h"
#include "authoring/WaveConvert.h"
#include "rtl/ByteRecord.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"

using namespace vizu;

namespace {

constexpr int kRuns = 5;
constexpr int kSeconds = 600;
const std::string kDir = "/tmp/vizu-item-normalise-bench/";

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Ten minutes of a voice-like sound: a gliding tone with a few partials and pauses,
// so the encoder has work in every frame.
std::string Audio() {
  std::string pcm(static_cast<size_t>(kSeconds) * 22050 * 2, '\0');
  for (size_t k = 0; k < pcm.size() / 2; ++k) {
    const double t = static_cast<double>(k) / 22050.0;
    const double pitch = 140.0 + 60.0 * std::sin(t * 0.7);
    const double voiced = std::fmod(t, 3.0) < 2.4 ? 1.0 : 0.0;
    const double v = voiced * (0.5 * std::sin(2 * M_PI * pitch * t) + 0.25 * std::sin(4 * M_PI * pitch * t) +
                               0.12 * std::sin(6 * M_PI * pitch * t));
    const auto s = static_cast<int16_t>(v * 12000.0);
    pcm[2 * k] = static_cast<char>(s & 0xFF);
    pcm[2 * k + 1] = static_cast<char>((s >> 8) & 0xFF);
  }
  return pcm;
}

}  // namespace

int main() {
  std::filesystem::remove_all(kDir);
  std::filesystem::create_directories(kDir);
  TBookContent book = fixtures::SampleBook();
  book.Lessons.resize(1);
  book.Samples = Audio();
  if (!WriteBookFile(kDir + "work.mivo", book)) return std::fprintf(stderr, "the book was not written\n"), 1;
  TWaveFormatInfo mp3, pcm;
  MakeMp3Format(mp3);
  MakePcmFormat(2, pcm);
  if (!ConvertWavFormat(kDir + "work.mivo", kDir + "mp3.mivo", mp3)) return std::fprintf(stderr, "no MP3 form\n"), 1;
  std::string item;
  rtl::ReadFileBytes(kDir + "mp3.mivo", item);
  // The bare MP3 audio for lame: the data chunk of the MP3 form.
  const int32_t mp3Bytes = rtl::GetI32(item.data() + 54);
  rtl::WriteFileBytes(kDir + "audio.mp3", item.substr(58, static_cast<size_t>(mp3Bytes)));
  rtl::PutI32(item.data(), 3);
  rtl::WriteFileBytes(kDir + "item.mivo", item);

  double ours = 1e9, lame = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    std::filesystem::remove(kDir + "item.mivos");
    const double c0 = bench::ProcessCpuSeconds();
    const TWaveConvertResult r = ConvertWavFormat(kDir + "item.mivo", kDir + "item.mivos", pcm, TWaveConvertOptions::Item());
    ours = std::min(ours, bench::ProcessCpuSeconds() - c0);
    if (r != TWaveConvertResult::Converted) return std::fprintf(stderr, "the item was not normalised\n"), 1;
    rusage ru{};
    if (!bench::Spawn({"lame", "--quiet", "--decode", kDir + "audio.mp3", kDir + "audio.wav"}, &ru))
      return std::fprintf(stderr, "lame --decode failed\n"), 1;
    lame = std::min(lame, Seconds(ru.ru_utime) + Seconds(ru.ru_stime));
  }
  std::string out;
  rtl::ReadFileBytes(kDir + "item.mivos", out);
  const int32_t riffEnd = rtl::GetI32(out.data() + 4) + 8;
  std::printf("item: %d s of audio, MP3 %d bytes, normalised %zu bytes, lesson data at the RIFF end: %s\n", kSeconds,
              mp3Bytes, out.size(), rtl::GetI32(out.data() + 40) + 44 == riffEnd ? "yes" : "no");
  std::printf("normalise %.3f s CPU, lame --decode %.3f s CPU, ratio %.3f\n", ours, lame, ours / lame);

  // A page's item of empty chunks up to the download bound: the header walk's CPU per MB.
  constexpr int kWalkMb = 64;
  std::string chunks(size_t{kWalkMb} << 20, '\0');
  std::memcpy(chunks.data(), "RIFF\0\0\0\0WAVE", 12);
  rtl::WriteFileBytes(kDir + "chunks.mivo", chunks);
  double walk = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    const double c0 = bench::ProcessCpuSeconds();
    TWaveFormatInfo info;
    auto file = rtl::TFileStream::TryOpen(kDir + "chunks.mivo", rtl::TFileMode::OpenRead);
    ReadRiffInfo(*file, info, TWaveConvertOptions::Item());
    walk = std::min(walk, bench::ProcessCpuSeconds() - c0);
  }
  std::printf("header walk over %d MB of empty chunks %.3f s CPU, %.1f ms per MB\n", kWalkMb, walk,
              walk * 1000 / kWalkMb);
  std::filesystem::remove_all(kDir);
  return 0;
}
