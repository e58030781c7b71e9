// The book directory, the lesson loader and the page layout over a fixed-width
// canvas, driven by one book file's bytes. Every input gets a lesson, a study state
// and a page view state of its own, installed while it runs.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "FuzzTarget.h"

#include "BookFixtures.h"
#include "PageTestSupport.h"
#include "book/BokInfos.h"
#include "book/BookFile.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/PageGeometry.h"
#include "book/PageView.h"
#include "book/PageViewState.h"
#include "book/SentenceExercise.h"
#include "study/StudyState.h"
#include "rtl/Installed.h"
#include "rtl/Streams.h"

using namespace vizu;

namespace {

// A damaged directory may list any number of lessons; a few show every path.
constexpr size_t kLessonsPerInput = 4;

// The page of an open lesson at two zooms, with both panes and each one alone.
void LayOutPage(const TLessonRecord& rec) {
  pagetest::TFakePane english(0, 600, 400), chinese(0, 600, 400);
  pagetest::TFakeScrollBar scrollBar;
  StudyState().PageLayoutMode = rec.PageFlag > 0 ? 1 : 0;
  if (rec.PictureCount > 0) {
    StudyState().PageLayoutMode = 1 - LessonState().AllOnOnePage();
    ComputePageHeight();
  }
  for (int32_t zoom : {4, 7}) {
    SetPageZoom(zoom);
    for (auto layers : {std::array<uint8_t, 4>{1, 1, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}}) {
      std::copy(layers.begin(), layers.end(), StudyState().ShowLayers.begin());
      ArrangeTextPanes(chinese, english, scrollBar);
      for (int layer = 1; layer <= kTextLayers; ++layer) FreeLayerItems(layer);
    }
  }
  PageViewState().TextPanes = {};
  PageViewState().TextScrollBar = nullptr;
}

void ReadBook(std::span<const char> bytes) {
  TBookFileReader book;
  if (!book.OpenBytes(bytes)) return;
  LessonState().BokInfos = std::make_unique<TBokInfosClass>();
  PrepareExtrasDefaults();
  const size_t lessons = std::min(book.Entries.size(), kLessonsPerInput);
  for (size_t j = 0; j < lessons; ++j)
    LessonState().BokInfos->GetLesson(LessonState().BokInfos->AddLesson(0)).AssignEntry(book.Entries[j],
                                                                                       book.Info.VersionTime());
  for (int32_t k = 1; k <= static_cast<int32_t>(lessons); ++k) {
    StudyState().CurLessonIndex = k;
    const TLessonRecord& rec = LessonState().BokInfos->GetLesson(k);
    if (ReadLessonData(book, rec, LessonState())) LayOutPage(rec);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The tables are too large for the stack; each input's state is new.
  auto lesson = std::make_unique<rtl::TInstalledCopy<TLessonState>>();
  auto study = std::make_unique<rtl::TInstalledCopy<TStudyState>>();
  auto page = std::make_unique<rtl::TInstalledCopy<TPageViewState>>();
  ReadBook(std::span(reinterpret_cast<const char*>(data), size));
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  rtl::TManualServices services;
  fixtures::TFixtureFolder folder;
  TBookContent sample = fixtures::SampleBook();
  TBookContent flowing;
  flowing.Lessons.push_back(pagetest::FlowingLesson({{3, 1, "Good morning.", "Zao shang hao."},
                                                     {3, 2, "How are you today?", "Ni hao ma?"},
                                                     {1, 0, "A line of its own.", ""}}));
  flowing.Samples = std::string(static_cast<size_t>(flowing.Lessons[0].Entry.AudioLength), '\0');
  for (const auto& [name, book] : {std::pair{"sample.mivo", &sample}, {"flowing.mivo", &flowing}}) {
    folder.AddBook(name, *book);
    std::string bytes;
    if (rtl::ReadFileBytes(folder.Path(name), bytes)) rtl::WriteFileBytes((dir / name).string(), bytes);
  }
}
