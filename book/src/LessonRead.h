#pragma once
// The run-once half of a lesson load: what is read and checked before any table of
// the open lesson changes, the install of what the lesson holds beside its
// sentences, and LoadLessonData with its look at the book's folder. It runs once a
// load whatever the lesson's size, so it is built for size (book/CMakeLists.txt): a
// first load in a fresh program brings in less code. The sentences' install
// (ReadLessonData) loops over every sentence and stays built for speed.
#include <cstdint>
#include <climits>
#include <memory>
#include <span>
#include <vector>

#include "book/BookFile.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/SentenceExercise.h"
#include "rtl/StringList.h"

namespace vizu::lesson_read {

// Everything read for the lesson before any table of the open lesson changes.
struct TStagedLesson {
  // The sentence records as they lie in the lesson's read window (the book reader
  // keeps it while the lesson is read), or in OwnSentences when they lie outside it.
  std::span<const TSentenceRecord> Sentences;
  std::shared_ptr<const char[]> SentenceBytes;
  std::vector<TSentenceRecord> OwnSentences;
  TExerciseCounts Counts;
  std::vector<TExerciseItem> Items;
  std::vector<TExerciseGroup> Groups;
  std::vector<TExerciseMark> Marks;
  TLessonTexts Strings;
  rtl::TStringList Roles;
  std::vector<TPictureTableEntry> Pictures;
  std::vector<TJpegPicture> Jpegs;
  TLessonExtras Extras;

  TStagedLesson();
  ~TStagedLesson();
};

// Where a lesson's data lies by the directory: behind the previous lesson's start
// (or the directory) and before the next lesson's start (or anywhere), in the order
// the lessons are listed.
struct TLessonBounds {
  int64_t From = 0;
  int64_t To = INT64_MAX;
};

TLessonBounds BoundsOf(const TBookFileReader& book, const TLessonRecord& rec);
// The lesson's data read in one piece: from its sentences to the end of the last of
// its structures the entry and the picture table place behind them, within the
// lesson's bounds and the file. Structures placed elsewhere are read on their own.
void PreloadLesson(TBookFileReader& book, const TLessonRecord& rec, const TLessonBounds& bounds);
// The sentence records, the exercise tables and the lesson's strings; stringsEnd is
// where the strings' list ends.
TBookReadResult ReadLesson(TBookFileReader& book, const TLessonRecord& rec, const TLessonBounds& bounds,
                           TStagedLesson& s, int64_t& stringsEnd);
TBookReadResult ReadRolesAndPictures(TBookFileReader& book, const TLessonRecord& rec, const TLessonBounds& bounds,
                                     int64_t stringsEnd, TStagedLesson& s);

// The staged lesson's tables beside its sentences made the open lesson's: the study
// block, the exercise tables, the strings, the extras and the pictures. The
// sentences are the open lesson's already.
void InstallBesideSentences(TStagedLesson& s, const TLessonRecord& rec, TLessonState& lesson,
                            rtl::TStream* exerciseOverride);

// Built for speed (LessonData.cpp), as they loop over a lesson's records: the
// records read from `at` on into out (count records are count * sizeof(T) bytes of
// the file, the types being the stored layouts), and the exercise tables installed
// from the staged ones, with copies for rescaling when copies is set.
template <typename T>
bool ReadRecords(TBookFileReader& book, int64_t& at, int count, std::vector<T>& out);
void InstallExerciseTables(const TStagedLesson& s, const TLessonRecord& rec, TLessonState& lesson, bool copies);
// The staged pictures made the open lesson's, with originals for rescaling when copies
// is set.
void InstallPictures(TStagedLesson& s, TLessonState& lesson, bool copies);

}  // namespace vizu::lesson_read
