// Loading a lesson in a pane: the 1 MB lesson of the load bench opened as the program
// opens it, once in the program's own state and once as an entry into a pane, which
// installs the pane's state first and puts the program's back after. Median times,
// the two works in alternating blocks; the ratio reads "pane / program, lower is
// better", goal at most 1.1.
//
//   PaneLessonLoadBench [runs]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchBooks.h"
#include "PaneState.h"
#include "testing/ManualServices.h"

using namespace bench;

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  const TShape& shape = kShapes[1];
  const TShapeBook book(shape, folder, "pane.mivo");
  const int lesson = shape.Lessons / 2;

  bookpane::TPaneState pane(folder.Root(), folder.Root());
  int paneIndex = -1;
  {
    bookpane::TPaneScope scope(pane);
    paneIndex = folder.AddFile(book.Path);
  }
  auto inPane = [&] {
    bookpane::TPaneScope scope(pane);
    return OpenAndLoad(paneIndex, lesson);
  };
  if (!OpenAndLoad(book.Index, lesson) || !inPane()) {
    std::fprintf(stderr, "the lesson did not load\n");
    return 1;
  }
  const auto [paneSeconds, programSeconds] = MedianSeconds([&] { inPane(); }, [&] { OpenAndLoad(book.Index, lesson); }, runs);
  std::printf("lesson of %.3f MB: pane %.3f ms, program %.3f ms, ratio %.3f (goal <= 1.1)\n",
              static_cast<double>(book.Bytes(lesson)) / 1e6, paneSeconds * 1e3, programSeconds * 1e3,
              paneSeconds / programSeconds);
  return 0;
}
