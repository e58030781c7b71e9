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
#include <mutex>
#include <utility>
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

// The open lesson's exercise records: the book's, or those of the learner's own
// exercise file beside the book (ReadExerciseFileBeside). A load leaves that file to
// be looked for when the records are first asked for: most books have none, and to
// tell so in any letter case takes a listing of the book's folder, dearer than the
// rest of a small lesson's first load. Two threads asking at once look once; both
// read the records as the file left them.
class TLessonExercises {
 public:
  TLessonExercises() = default;
  TLessonExercises(TLessonExercises&& other) noexcept { *this = std::move(other); }
  TLessonExercises& operator=(TLessonExercises&& other) noexcept {
    table_ = std::move(other.table_);
    book_ = std::move(other.book_);
    seen_ = other.seen_;
    pending_.store(other.pending_.exchange(false, std::memory_order_acquire), std::memory_order_release);
    return *this;
  }
  const TSentenceExercisesTable& Get() const {
    if (pending_.load(std::memory_order_acquire)) LookBeside();
    return table_;
  }
  TSentenceExercisesTable& Get() {
    if (pending_.load(std::memory_order_acquire)) LookBeside();
    return table_;
  }
  // For whoever gives the lesson records of its own (a load's install, the defaults):
  // a file of the lesson before, still to be looked for, is not.
  TSentenceExercisesTable& Replace() {
    pending_.store(false, std::memory_order_relaxed);
    return table_;
  }
  // After a load has installed the book's records: the file beside book, of which the
  // load's look at the folder found what seen says, lies over them once asked for.
  void LookBesideLater(std::string book, TExerciseFileSeen seen) {
    book_ = std::move(book);
    seen_ = seen;
    pending_.store(true, std::memory_order_release);
  }

 private:
  void LookBeside() const {
    const std::lock_guard lock(mutex_);
    if (!pending_.load(std::memory_order_relaxed)) return;
    ReadExerciseFileBeside(book_, seen_, table_);
    pending_.store(false, std::memory_order_release);
  }

  mutable std::mutex mutex_;
  mutable std::atomic<bool> pending_{false};
  std::string book_;
  TExerciseFileSeen seen_ = TExerciseFileSeen::NotLooked;
  mutable TSentenceExercisesTable table_{};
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
  TSentenceExercisesTable& SentenceExercises() { return LessonExercises.Get(); }
  const TSentenceExercisesTable& SentenceExercises() const { return LessonExercises.Get(); }
  TLessonExercises LessonExercises{};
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
