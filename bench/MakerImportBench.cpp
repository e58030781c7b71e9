// Importing ten minutes of 44.1 kHz stereo audio into a new courseware (conversion to
// the working format, the splice into the working file, the envelope built) beside two
// references: a plain copy of the same file, the floor of that work, and sox turning
// the same file into the working format (22050 Hz mono 16-bit) in one run. The first
// import of the process is what an author meets: the goals judge it; the median of
// the following ones is shown beside it. A ratio reads "project / reference, lower is better".
//
//   MakerImportBench [following runs]
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchClocks.h"
#include "BookFixtures.h"
#include "audio/WavFile.h"
#include "authoring/MivoMaker.h"
#include "book/PageSurface.h"
#include "rtl/Paths.h"
#include "testing/ManualServices.h"

using namespace vizu;

namespace {

class TNoCanvas : public TPageCanvas {
 public:
  int32_t TextWidth(std::string_view text) override { return static_cast<int32_t>(text.size()) * 8; }
  int32_t TextHeight(std::string_view) override { return Font.Height; }
  void TextOut(int32_t, int32_t, std::string_view) override {}
  void TextRect(const TPageRect&, int32_t, int32_t, std::string_view) override {}
  void Line(int32_t, int32_t, int32_t, int32_t) override {}
  void FillRect(const TPageRect&) override {}
  void DrawLessonPicture(int32_t, int32_t, int32_t) override {}
  void DrawCoverBar(const TPageRect&, int32_t, int32_t) override {}
};

double Median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

long MinorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  const std::string source = folder.Path("ten-minutes.wav"), copy = folder.Path("copy.wav"),
                    soxed = folder.Path("sox.wav");
  size_t sourceBytes = 0;
  {
    const std::string tone = fixtures::MakeTone(44100, 600000);
    std::string stereo;
    stereo.reserve(tone.size() * 2);
    for (size_t k = 0; k + 1 < tone.size(); k += 2) stereo.append(tone, k, 2).append(tone, k, 2);
    audio::WriteWavFile(source, audio::MakePcmFormat(44100, 2), stereo);
    sourceBytes = stereo.size();
  }

  TNoCanvas canvas;
  TSilentMakerPlayer player;
  TMivoMaker maker(canvas, player);
  auto import = [&] {
    maker.NewCourseware();
    const double t0 = bench::WallSeconds();
    if (!maker.InsertAudio(source, 0)) {
      std::fprintf(stderr, "import failed\n");
      std::exit(1);
    }
    return bench::WallSeconds() - t0;
  };
  const long faults0 = MinorFaults();
  const double first = import();
  const long firstFaults = MinorFaults() - faults0;

  std::vector<double> importTimes, copyTimes, soxTimes;
  for (int r = 0; r < runs; ++r) {
    importTimes.push_back(import());
    rtl::DeleteFile(copy);
    double t0 = bench::WallSeconds();
    rtl::CopyFile(source, copy, false);
    copyTimes.push_back(bench::WallSeconds() - t0);
    rtl::DeleteFile(soxed);
    t0 = bench::WallSeconds();
    if (!bench::Spawn({"sox", source, "-r", "22050", "-c", "1", "-b", "16", soxed})) {
      std::fprintf(stderr, "sox failed (scripts/install-deps installs it)\n");
      return 1;
    }
    soxTimes.push_back(bench::WallSeconds() - t0);
  }
  const double later = Median(importTimes), plain = Median(copyTimes), sox = Median(soxTimes);
  std::printf("source %.1f MB (10 min, 44.1 kHz stereo), working audio %.1f MB, %d envelope pairs\n",
              static_cast<double>(sourceBytes) / 1e6, maker.AudioSize() / 1e6, maker.PairCount());
  std::printf("time   first import %.1f ms (%ld page faults), median of the %d following %.1f ms\n", first * 1e3,
              firstFaults, runs, later * 1e3);
  std::printf("       plain copy %.1f ms, sox to 22050 Hz mono %.1f ms (medians)\n", plain * 1e3, sox * 1e3);
  // The goals judge the first import, the one an author waits for; the later ones show
  // what a warm process does.
  std::printf("ratio  first import / plain copy: %.2f (goal <= 3), / sox: %.2f (goal <= 1.0)\n", first / plain,
              first / sox);
  std::printf("ratio  later imports / plain copy: %.2f, / sox: %.2f (not judged)\n", later / plain, later / sox);
  std::printf("       (project / reference, lower is better)\n");
  return 0;
}
