#pragma once
// The learner's study record (the user's file with the extension ".EHR"): every
// lesson's study block and, for each lesson opened, one entry per sentence and one
// result per exercise group; the choice of the next sentence to review; and the
// lookup in the dictionary index "Dict.idx".
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "book/BokInfos.h"
#include "rtl/Installed.h"
#include "rtl/ReadResult.h"
#include "rtl/Streams.h"

namespace vizu {

constexpr int kStudyHeaderSize = 288;
constexpr int kStudyFreeBlockSize = 40000;
constexpr int kStudySlots = 20000;
constexpr int64_t kStudySlotsOffset = kStudyHeaderSize + kStudyFreeBlockSize;  // 40288
constexpr int64_t kStudyRecordNewSize = kStudySlotsOffset + int64_t{kStudySlots} * 52;  // 1,080,288
constexpr int kSentenceEntrySize = 65;
constexpr int kSentenceEntrySlots = 800;
constexpr int kExerciseResultSize = 412;

#pragma pack(push, 1)
struct TSentenceEntry {
  int16_t FirstItem1;
  int16_t FirstItem2;
  int32_t RecordSlot;
  int32_t RoleSlot;
  int32_t ReadSlot;
  int32_t ReciteSlot;
  TTimeStamp LastReview;
  uint8_t Score;
  int32_t ModeCounts[9];
};
#pragma pack(pop)
static_assert(sizeof(TSentenceEntry) == kSentenceEntrySize);

struct TExerciseResult {
  std::array<uint8_t, kExerciseResultSize> Bytes{};
  bool Answered() const { return Bytes[10] != 0; }
  uint8_t Option() const { return Bytes[11]; }  // "A" = option 1
  std::string AnswerText() const;               // short string of at most 200 at byte 211
  void SetAnswerText(const std::string& text);
};

// The header: six short strings, the Created stamp and its copy, two values, and
// the start of the current study period.
struct TStudyRecordHeader {
  std::array<uint8_t, kStudyHeaderSize> Bytes{};
  TTimeStamp Created() const { return Stamp(256); }
  TTimeStamp PeriodStart() const { return Stamp(280); }
  void SetCreated(TTimeStamp t) { SetStamp(256, t); SetStamp(264, t); }
  void SetPeriodStart(TTimeStamp t) { SetStamp(280, t); }

 private:
  TTimeStamp Stamp(int at) const {
    TTimeStamp t;
    std::memcpy(&t, Bytes.data() + at, 8);
    return t;
  }
  void SetStamp(int at, TTimeStamp t) { std::memcpy(Bytes.data() + at, &t, 8); }
};

#pragma pack(push, 1)
struct TDictIndexEntry {
  uint8_t WordLength;
  char Word[30];
  int32_t Offset;
  int16_t Length;
  std::string WordText() const { return std::string(Word, WordLength > 30 ? 30 : WordLength); }
};
#pragma pack(pop)
static_assert(sizeof(TDictIndexEntry) == 37);

// The open lesson's study record as read from the learner's record file, and the
// dictionary look-up's hits. The program has one (StudyRecordState()); Reset gives
// the values before any record is read.
struct TStudyRecordState {
  static TStudyRecordState& Default();
  void Reset();

  TStudyRecordHeader StudyRecordHeader{};
  // The open lesson's entries (entry k in slot k - 1) and their copy as loaded.
  std::array<TSentenceEntry, kSentenceEntrySlots> SentenceEntries{};
  std::array<TSentenceEntry, kSentenceEntrySlots> SentenceEntriesLoaded{};
  // Results of the open lesson's exercise groups (group k in slot k - 1).
  std::array<std::unique_ptr<TExerciseResult>, kLessonTableSlots> ExerciseResults{};
  // The lessons' blocks (lesson k's in slot k - 1) and the header as this writer last
  // read or wrote them: a save writes only what differs, so the blocks of lessons
  // another program studied meanwhile stay as it left them.
  std::vector<TStudyBlock> SavedBlocks{};
  TStudyRecordHeader SavedHeader{};
  // Where the next new lesson area goes when it lies beyond the file's end: areas
  // handed out but not yet written are remembered so no two lessons share one.
  int64_t NextFreeArea = 0;
  TDictIndexEntry DictCurrentEntry{};
  std::array<TDictIndexEntry, 10> DictHits{};
  int32_t DictHitCount = 0;
};

inline TStudyRecordState& StudyRecordState() { return rtl::TInstalled<TStudyRecordState>::Get(); }

void FreeExerciseResults();

// The record is shared with the other programs of the learner (the e-book panes):
// blocks are matched to lessons by lesson id, the 40000 bytes after the header are
// the recent-lesson list (block numbers, the most recent last, 0 ends it), and every
// write holds the learner files' lock, reads the file again, puts in only the
// blocks and the area this writer changed, and replaces the file whole.
void CreateStudyRecord(const std::string& fileName);
// An unreadable file is kept as fileName + ".bak" before a fresh one is made.
void ReadStudyRecord(const std::string& fileName);
// The record's header into `into`; false when the file is shorter than the header.
bool ReadStudyRecordHeader(rtl::TStream& file, TStudyRecordState& into);
// The lessons' study blocks of the open book directory (none without a file), then
// the header's study period held within the day it was created.
void ReadStudyBlocks(rtl::TStream* file, TStudyRecordState& into);
// The header's fields and the lesson blocks this writer changed, the open lesson's
// area (in place when the file's block of its lesson names it, else at the file's
// end) and the open lesson moved to the end of the recent list.
void WriteStudyRecord(const std::string& fileName);
// The recent-lesson list of the record: block numbers, the most recent last, 0
// after the last; all 0 when the file cannot be read.
std::vector<uint16_t> ReadStudyOrder(const std::string& fileName);
// The open lesson's area of the study record. Refused when the record cannot be
// opened (CannotOpen), no lesson is open (BadValue) or the lesson has more sentences
// than the entries hold (BadCount).
rtl::TReadResult ReadLessonStudy(const std::string& fileName);
rtl::TReadResult ReadLessonStudy(rtl::TStream& file, TStudyRecordState& into);
// Reads the user's record; "无法初始化用户信息文件" is shown when the record cannot be
// opened or the lesson does not fit it. False when nothing was read.
bool LoadLessonStudy();
void SaveStudyRecord();

// 0 found, 1 not found (near entries in DictHits), 10 no usable index file.
int LookupDictionary(const std::string& word);
// The same in an index file's bytes, the hits into `into`.
int LookupDictionary(rtl::TStream& index, const std::string& word, TStudyRecordState& into);

}  // namespace vizu
