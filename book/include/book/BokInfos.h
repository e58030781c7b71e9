#pragma once
// The lesson directory: every lesson the program has read from its book files,
// numbered from 1 (entry 0 stands for "no lesson"), with where its data lies, its
// flags and the learner's study block; and the two readers of a book file's
// lesson directory.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "book/BookFile.h"
#include "rtl/DateTime.h"
#include "rtl/StringList.h"

namespace vizu {

#pragma pack(push, 1)

// The platform's time stamp: milliseconds of the day, then the day number counted
// from 1 January of year 1 (that day is 1).
struct TTimeStamp {
  int32_t Time;
  int32_t Date;
};
static_assert(sizeof(TTimeStamp) == 8);

// The study state of one lesson; also a record of the study record file.
struct TStudyBlock {
  int32_t LessonId;
  uint16_t Points;
  uint8_t AverageScore;
  uint16_t ScoreSum;
  uint16_t MaxPoints;
  int32_t AreaOffset;
  uint16_t EntryCount;
  TTimeStamp Created;
  TTimeStamp StudyTime;
  TTimeStamp LastStudied;
  TTimeStamp FirstStudied;
  uint8_t Kind;      // bits 3..5: 8 no book file, 16 positive id, 32 negative id; bits 0..2 progress
  uint16_t NewFlag;  // 1 for a block made by a directory reader
};
static_assert(sizeof(TStudyBlock) == 52);

#pragma pack(pop)

TTimeStamp DateTimeToTimeStamp(rtl::TDateTime dt);
rtl::TDateTime TimeStampToDateTime(TTimeStamp ts);

struct TLessonRecord {
  int32_t LessonId = 0;
  int16_t LayerItemCount[4] = {};
  int32_t LayerExtent[4] = {};  // pixels at the zoom: may pass what 16 bits hold
  uint16_t SentenceCount = 0;
  uint8_t PictureCount = 0;
  uint8_t PageFlag = 0;
  int32_t SentencesOffset = 0;
  int32_t StringsOffset = 0;
  int32_t RoleNamesOffset = 0;
  int32_t PictureTableOffset = 0;
  int32_t AudioStart = 0;
  int32_t AudioLength = 0;
  int32_t Flags = 0;
  int32_t PageFlags = 0;
  int32_t BackColor = 0;
  rtl::TDateTime BookVersion = 0;
  TStudyBlock Study{};
  int32_t BookFileIndex = 0;

  // Takes the entry's fields (and the book's version time) into the record.
  void AssignEntry(const TLessonEntry& entry, rtl::TDateTime version);
};

class TBokInfosClass {
 public:
  TBokInfosClass();

  int32_t Count = -1;

  // Indexes at or above the list's size give the dummy record 0; a negative index
  // is a caller's error and throws std::out_of_range.
  TLessonRecord& GetLesson(int32_t index);
  TStudyBlock& GetStudyBlock(int32_t index);
  int32_t GetBookFileIndex(int32_t index);
  int32_t AddLesson(int32_t bookFileIndex);
  // Room for this many more lessons.
  void Reserve(size_t more);
  // The first lesson of the id, or 0. Every study block and every list row of a start
  // asks this, so the ids are kept in an index: a lesson added is taken into it at the
  // next search, its id set by then (AddLesson, then the entry assigned).
  int32_t FindLesson(int32_t lessonId) const;
  // Reads Count blocks of 52 bytes from the stream's position; every lesson takes the
  // first block of its id, but for the directory reader's blocks of lessons never
  // opened (id 0, NewFlag 1). Stops early at the end of the stream.
  void ReadStudyBlocks(rtl::TStream& file);
  // The same over maxBlocks blocks (the file's slots).
  void ReadStudyBlocks(rtl::TStream& file, int32_t maxBlocks);

 private:
  int32_t ScanForLesson(int32_t lessonId) const;
  void IndexNewLessons() const;

  std::vector<std::unique_ptr<TLessonRecord>> records_;
  // Each id's first lesson among lessons 1 .. indexed_.
  mutable std::unordered_map<int32_t, int32_t> firstOfId_;
  mutable int32_t indexed_ = 0;
};

// A lesson is open: the directory is read and a lesson index is set.
bool LessonIsOpen();
// Appends the lessons of book file bookFileIndex to the directory (none when the
// file is refused, or valid but without lessons); the result says what was refused.
TBookReadResult ReadBookDirectory(int32_t bookFileIndex);
// Re-reads the book file's entry of the record's lesson into it: the entry whose id
// matches (of several with that id, the one whose sentences lie where the record
// says). True when an entry was taken.
bool RefreshLessonRecord(int32_t bookFileIndex, int32_t lessonIndex);
// The same from a book whose directory the reader has read.
bool RefreshLessonRecord(const TBookFileReader& reader, TLessonRecord& record);
void GetLessonBookFile(int32_t lessonIndex, std::string& path);

// The start-up of the book data: a fresh directory, the page width default, no open
// lesson, the whole page as the shown band, the TMQU texts and the extras' default
// records. The book library (lists, client settings, the study record) is read by
// its own start-up after this.
void InitLessonDirectory();

}  // namespace vizu
