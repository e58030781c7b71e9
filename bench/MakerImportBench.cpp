// Importing ten minutes of 44.1 kHz stereo audio into a new courseware (conversion to
// the working format, the splice into the working file, the envelope rebuilt) beside
// the floor of that work: a plain copy of the same file. Time is the median of the
// runs of each, taken in turns. The ratio reads "project / reference, lower is better".
//
//   MakerImportBench [runs]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  const std::string tone = fixtures::MakeTone(44100, 600000);
  std::string stereo;
  stereo.reserve(tone.size() * 2);
  for (size_t k = 0; k + 1 < tone.size(); k += 2) stereo.append(tone, k, 2).append(tone, k, 2);
  const std::string source = folder.Path("ten-minutes.wav"), copy = folder.Path("copy.wav");
  audio::WriteWavFile(source, audio::MakePcmFormat(44100, 2), stereo);

  TNoCanvas canvas;
  TSilentMakerPlayer player;
  TMivoMaker maker(canvas, player);
  std::vector<double> importTimes, copyTimes;
  for (int r = 0; r < runs; ++r) {
    maker.NewCourseware();
    double t0 = bench::WallSeconds();
    if (!maker.InsertAudio(source, 0)) {
      std::fprintf(stderr, "import failed\n");
      return 1;
    }
    importTimes.push_back(bench::WallSeconds() - t0);
    rtl::DeleteFile(copy);
    t0 = bench::WallSeconds();
    rtl::CopyFile(source, copy, false);
    copyTimes.push_back(bench::WallSeconds() - t0);
  }
  const double project = Median(importTimes), reference = Median(copyTimes);
  std::printf("source %.1f MB (10 min, 44.1 kHz stereo), working audio %.1f MB, %d envelope pairs, median of %d runs\n",
              static_cast<double>(stereo.size()) / 1e6, maker.AudioSize() / 1e6, maker.PairCount(), runs);
  std::printf("time   import + envelope %.1f ms, plain copy %.1f ms\n", project * 1e3, reference * 1e3);
  std::printf("ratio  import + envelope / plain copy: %.2f (project / reference, lower is better)\n",
              project / reference);
  return 0;
}
