#pragma once
// Optional per-lesson data in small chunks (a 12-byte header, then records) between
// the end of the lesson's string list and its role name list: per-sentence exercise
// settings (SEEX), per-sentence extra records (SEEN), page sections (SEPA), the page
// width (NPWD), a table of 17-byte entries with texts (TMQU) and page picture items
// with their links (PNMA).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "book/BookFile.h"
#include "book/LessonTable.h"
#include "book/SentenceExercise.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

namespace vizu {

constexpr int kExtraChunkHeaderSize = 12;
constexpr int kSentenceExtraSize = 38;
constexpr int kLessonSectionSize = 27;
constexpr int kTmquEntrySize = 17;
constexpr int kPaneTmquSlots = 5000;
constexpr int kPictureItemSize = 38;
constexpr int kPnmaLinkSize = 15;

struct TExtraChunkHeader {
  uint32_t Tag = 0;
  int32_t Count = 0;
  int32_t Size = 0;
};

struct TSentenceExtra {
  std::array<uint8_t, kSentenceExtraSize> Bytes{};
  int16_t SentenceNumber() const { return PeekI16(Bytes.data(), 36); }
  void SetSentenceNumber(int16_t n) { PokeI16(Bytes.data(), 36, n); }
};

struct TLessonSection {
  std::array<uint8_t, kLessonSectionSize> Bytes{};
};

struct TTmquEntry {
  std::array<uint8_t, kTmquEntrySize> Bytes{};
};

// A page item: a 38-byte header (kind first, 1 = a JPEG picture) and its payload.
struct TPictureItem {
  std::array<uint8_t, kPictureItemSize> Header{};
  std::string Payload;
  int16_t Kind() const { return PeekI16(Header.data(), 0); }
  // The 32-bit length at byte 20, or when that is 0 the 16-bit one at byte 32.
  int32_t PayloadLength() const {
    int32_t n = PeekI32(Header.data(), 20);
    return n != 0 ? n : PeekI16(Header.data(), 32);
  }
};

struct TPnmaLink {
  std::array<uint8_t, kPnmaLinkSize> Bytes{};
};

static_assert(sizeof(TExtraChunkHeader) == kExtraChunkHeaderSize);
static_assert(sizeof(TSentenceExtra) == kSentenceExtraSize);
static_assert(sizeof(TLessonSection) == kLessonSectionSize);
static_assert(sizeof(TTmquEntry) == kTmquEntrySize);
static_assert(sizeof(TPnmaLink) == kPnmaLinkSize);

// Records numbered from 1: slot k - 1 holds record k.
struct TSentenceExercisesTable {
  TExtraChunkHeader Header;
  TLessonTable<TSentenceExercise, kLessonTableSlots> Records{};
};
struct TSentenceExtrasTable {
  TExtraChunkHeader Header;
  // A lesson's records are numbered by their place (record k + 1 in slot k) as they
  // are copied in, which waits for the first write or whole read (CopyInLater): a
  // const look at a slot before then sees the number as stored, so a record and its
  // number are read through Record and SentenceNumber.
  TLessonTable<TSentenceExtra, kLessonTableSlots> Records{};
  TSentenceExtra Record(size_t k) const {
    TSentenceExtra record = std::as_const(Records)[k];
    if (k < Records.Waiting()) record.SetSentenceNumber(static_cast<int16_t>(k + 1));
    return record;
  }
  int16_t SentenceNumber(size_t k) const { return Record(k).SentenceNumber(); }
};
// Section 0 is the lesson page's own; sections 1..2000 follow it.
struct TLessonSectionsTable {
  TExtraChunkHeader Header;
  TLessonTable<TLessonSection, kLessonTableSlots + 1> Records{};
};
struct TTmquTable {
  TExtraChunkHeader Header;
  std::vector<TTmquEntry> Entries;
};
struct TPictureItemsTable {
  TExtraChunkHeader Header;
  std::vector<TPictureItem> Items;  // Count + 1, element 0 unused
  std::vector<TPnmaLink> Links;     // Size + 1, element 0 unused
};

// True when Value < 0 and (-Value) and Mask is not 0: lesson flag words are stored
// negated, so a value of 0 or above has no flags.
bool IsFlagSet(int32_t value, int32_t mask);

// The sentence number that scores and uploads of the current study entry go by: the
// one its extra record names when that is set and differs, else the entry's own.
int32_t CurScoreIndex();

void ResetLessonExtras();

// Records staged for one of the lesson's tables: where they lie in the bytes the
// lesson's read brought in (kept alive with them), or in a vector of their own when
// they lie elsewhere or a later chunk of their kind lies over them.
template <class T>
struct TStagedRecords {
  static_assert(alignof(T) == 1, "records are viewed where they lie in the file's bytes");
  std::span<const T> Records;
  std::shared_ptr<const char[]> Kept;
  std::vector<T> Own;

  size_t size() const { return Records.size(); }
  bool empty() const { return Records.empty(); }
  const T& operator[](size_t i) const { return Records[i]; }
  auto begin() const { return Records.begin(); }
  auto end() const { return Records.end(); }
};

// A lesson's extras read apart from the open lesson's, so that a lesson can be read
// whole before anything of the open one changes. Only what the chunks held is kept
// here (records from slot 0, sections from section 1); installing gives the open
// lesson's tables their defaults and then these records.
struct TLessonExtras {
  TExtraChunkHeader SentenceExercisesHeader, SentenceExtrasHeader, LessonSectionsHeader;
  TStagedRecords<TSentenceExercise> SentenceExercises;
  // The records as stored: each is numbered as it is installed.
  TStagedRecords<TSentenceExtra> SentenceExtras;
  TStagedRecords<TLessonSection> LessonSections;
  TSentenceExercise DefaultSentenceExercise;  // what the other exercise slots hold
  TExtraChunkHeader LessonSectionsAll;
  TExtraChunkHeader PageWidth;
  TTmquTable TmquTable;
  rtl::TStringList TmquTexts;
  TPictureItemsTable PictureItems;
};
// The defaults ResetLessonExtras gives the open lesson, and then the chunks read as
// ReadLessonExtras reads them; nothing of the open lesson changes.
void ResetLessonExtras(TLessonExtras& extras);
TBookReadResult ReadLessonExtras(rtl::TStream& stream, TLessonExtras& into);
// The same with the defaults of the given lesson instead of the open one's.
struct TLessonState;
void ResetLessonExtras(TLessonExtras& extras, const TLessonState& lesson);
// With window, records that lie in the bytes it has read are staged where they lie
// (the stream reads the window's file).
TBookReadResult ReadLessonExtras(rtl::TStream& stream, TLessonExtras& into, const TLessonState& lesson,
                                 const TBookFileReader* window = nullptr);
// The staged extras become the open lesson's (or the given lesson's).
void InstallLessonExtras(TLessonExtras&& extras);
void InstallLessonExtras(TLessonExtras&& extras, TLessonState& lesson);
// Resets, then reads chunks from the stream's position until a tag of none of the
// six kinds or the end of the stream. Refused (naming the chunk and where its header
// lies in the stream) when a chunk does not fit its table or reaches past the end of
// the stream; the tables are then back at their defaults.
TBookReadResult ReadLessonExtras(rtl::TStream& stream);

// The override file beside a book (the learner's own per-sentence exercises) in
// place of the lesson's SEEX chunk; one that is not a SEEX chunk, or not whole,
// switches the per-sentence exercises off.
void ReadExerciseOverride(rtl::TStream& file, TSentenceExercisesTable& into);
// What a look at the book's folder found of that file.
enum class TExerciseFileSeen : uint8_t { NotLooked, Absent, There };
// That file beside the book at bookPath, found in any letter case, read into the
// table as ReadExerciseOverride reads it; the table stays as it is without one.
void ReadExerciseFileBeside(const std::string& bookPath, TExerciseFileSeen seen, TSentenceExercisesTable& into);

}  // namespace vizu
