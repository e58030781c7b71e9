#pragma once
// The open lesson: the book directory it comes from, its tables, its extras and
// its pictures, as the lesson loader leaves them for the page view, the study
// modes, the voice engine and the courseware maker. The program has one
// (LessonState()); a pane with a lesson of its own installs its own through
// rtl::TInstalled. Reset gives every member its value before any book was read.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonTable.h"
#include "book/LessonTexts.h"
#include "book/SentenceExercise.h"
#include "rtl/Installed.h"
#include "rtl/StringList.h"

namespace vizu {

// A figure of the open lesson worked out from its tables when first asked, and kept
// until they change: opening a lesson needs none of them, and a long lesson pays a
// pass over its records for each. Two threads asking at once work out the same
// figure and store it alike, in one atomic word.
class TLessonFigure {
 public:
  constexpr TLessonFigure() = default;
  // Known from the start: a lesson state before any load has it so.
  explicit constexpr TLessonFigure(uint32_t known) : word_(known) {}
  TLessonFigure(const TLessonFigure& other) : word_(other.word_.load(std::memory_order_relaxed)) {}
  TLessonFigure& operator=(const TLessonFigure& other) {
    word_.store(other.word_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }
  // What it is worked out from has changed: the next ask works it out anew.
  void Drop() { word_.store(kUnknown, std::memory_order_relaxed); }
  // Where the lesson is made without a load, or the figure is known without a pass.
  void Set(uint32_t value) { word_.store(value, std::memory_order_relaxed); }
  template <typename TWork>
  uint32_t Get(TWork&& work) const {
    uint64_t w = word_.load(std::memory_order_relaxed);
    if (w == kUnknown) {
      w = static_cast<uint32_t>(work());
      word_.store(w, std::memory_order_relaxed);
    }
    return static_cast<uint32_t>(w);
  }

 private:
  static constexpr uint64_t kUnknown = uint64_t{1} << 32;
  mutable std::atomic<uint64_t> word_{kUnknown};
};

struct TLessonState {
  static TLessonState& Default();
  void Reset();

  // The book directory of the open book.
  std::unique_ptr<TBokInfosClass> BokInfos{};  // made by InitLessonDirectory
  rtl::TStringList LessonTitles{};   // line n - 1: first title of lesson n
  rtl::TStringList LessonTitles2{};  // second titles
  // The book file whose directory was read last, kept open: a lesson of that book
  // loads through it without reading the directory again, while the file on disk
  // is the one it read (TBookFileReader::StillReads).
  TBookFileReader OpenBook{};

  // The lesson read from it. LessonSentences holds the sentences handed out for
  // writing; the others read as the lesson's read left them, SentencesRead[0, SentencesReadCount)
  // in the bytes SentencesReadKept holds (LessonSentence).
  TLessonTable<std::unique_ptr<TSentenceRecord>, kLessonTableSlots> LessonSentences{};
  std::shared_ptr<const void> SentencesReadKept{};
  const TSentenceRecord* SentencesRead = nullptr;
  size_t SentencesReadCount = 0;
  TLessonTable<TSentenceRecord, kLessonTableSlots> LessonSentenceCopies{};
  // The largest Tag among the sentences as read.
  uint8_t RoleCount() const;
  TLessonFigure RoleCountFigure{0};
  TLessonRecord LessonRecordCopy{};  // its Study is not part of the copy
  TStudyBlock StudyBlockCopy{};
  std::string CurrentBookFileName{};
  TExerciseCounts ExerciseCounts{};
  TLessonTable<std::unique_ptr<TExerciseItem>, kLessonTableSlots> ExerciseItems{}, ExerciseItemCopies{};
  TLessonTable<uint8_t, kLessonTableSlots> ExerciseItemInGroup{};
  TExerciseItem LastExerciseItem{};
  TLessonTable<std::unique_ptr<TExerciseGroup>, kLessonTableSlots> ExerciseGroups{}, ExerciseGroupCopies{};
  TLessonTable<std::unique_ptr<TExerciseMark>, kLessonTableSlots> ExerciseMarks{}, ExerciseMarkCopies{};
  int32_t PageRangeTop = 0, PageRangeBottom = 0xFFFFFF;  // 0 and $FFFFFF: the whole page
  // While a section cut from the page pictures is shown alone, its rows of them are
  // the page's one page picture: PageBandHeight 0 while none is.
  int32_t PageBandTop = 0, PageBandHeight = 0;  // page units
  TLessonTexts LessonStrings{};
  // The texts of the lesson before, emptied, whose room the next lesson's texts are
  // read into: a load then allocates only where its texts outgrow the ones before.
  TLessonTexts SpareLessonStrings{};
  rtl::TStringList RoleNames{};
  TLessonList<TJpegPicture, kLessonTableSlots> LessonPictures{};          // 2000 slots once a lesson had pictures
  TLessonList<TJpegPicture, kLessonTableSlots> LessonPictureOriginals{};  // the same as read
  TJpegPicture CurrentPagePicture{};
  std::vector<TPictureTableEntry> PictureTable{};
  // 1 when every sentence as read has the first one's PageX and the page flag is 0.
  uint8_t AllOnOnePage() const;
  TLessonFigure AllOnOnePageFigure{0};
  int32_t PageHeight = 0;

  // Its extras.
  TSentenceExercisesTable SentenceExercises{};
  TSentenceExtrasTable SentenceExtras{};
  TLessonSectionsTable LessonSections{};
  TExtraChunkHeader LessonSectionsAll{};  // the sections header as loaded
  TExtraChunkHeader PageWidth{MakeFourCC('N', 'P', 'W', 'D'), 0, 550};  // NPWD: Size is the page width
  TTmquTable TmquTable{};
  rtl::TStringList TmquTexts{};
  TPictureItemsTable PictureItems{};
  TSentenceExercise DefaultSentenceExercise{};  // all four kinds on, no word marked
  // Kind k - 1: some sentence offers kind k (SummarizeSentenceExercises).
  std::array<uint8_t, 4> ExerciseSummary() const;
  TLessonFigure ExerciseSummaryFigure{0};
};

inline TLessonState& LessonState() { return rtl::TInstalled<TLessonState>::Get(); }

}  // namespace vizu
