#pragma once
// The learner's progress on the words of every imported word book (User/user.whr,
// records kept in order of word text), the word book loaded last, and the word drill
// that picks questions from them. The program writes 23-byte records; the e-book pane
// in its own work folder 27-byte ones (four reserved bytes before the word). A file
// keeps the size it has: 27 when its length is 4 + 27 x count, else 23.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/Installed.h"
#include "rtl/ReadResult.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

namespace vizu {

struct TWordRecord {
  uint16_t BookId = 0;
  int32_t Group = 0;
  uint16_t WordNumber = 0;  // 1-based, within its book
  uint8_t Active = 0;       // the book is being drilled
  int8_t Counter1 = 0;
  int8_t Counter2 = 0;
  std::string Word;         // at most 11 characters
  // The item pane's tries and right answers per drill kind (at most 100 each); it
  // hands them to the page and keeps them in memory only, so no file holds them.
  uint8_t SpellTries = 0, MeaningTries = 0, SpellRight = 0, MeaningRight = 0;

  static constexpr size_t kSize = 23;
  static constexpr size_t kPaneSize = 27;
  // The field list of both directions (rtl::PackRecord, rtl::UnpackRecord).
  template <class Self, class P>
  static void Fields(Self& r, P& p);
  std::string Pack(size_t size = kSize) const;
  static TWordRecord Unpack(std::string_view bytes, size_t size = kSize);  // bytes.size() >= size
  bool SameKey(const TWordRecord& o) const { return BookId == o.BookId && WordNumber == o.WordNumber; }
};

// One entry of a word book file (28 bytes). Line numbers count from 0 in the
// book's texts; Link is the matching WordRecords index (-1 none), kept in memory only.
struct TWordBookEntry {
  int32_t Link = -1;
  int32_t Group = 0;
  int32_t WordLine = 0;
  int32_t MeaningLine = 0;
  int32_t ChoiceLine = 0;
  int32_t SoundOffset = 0;
  int32_t SoundSize = 0;

  static constexpr size_t kSize = 28;
  // The field list of both directions (rtl::PackRecord, rtl::UnpackRecord).
  template <class Self, class P>
  static void Fields(Self& r, P& p);
  std::string Pack() const;
  static TWordBookEntry Unpack(std::string_view bytes);  // bytes.size() >= kSize
};

struct TWordBookTableEntry {
  uint16_t BookId = 0;
  bool Active = false;
};

struct TWordQuestion {
  int32_t RecordIndex = -1;
  int32_t BookId = 0;
  int32_t WordNumber = 0;
  std::string Word;      // at most 100 characters
  std::string Meaning;   // at most 100 characters
  uint8_t RightChoice = 0;  // 1..4
  uint8_t Reserved = 0;
  std::array<std::string, 4> Choices;  // a word book with fewer than four words leaves the rest empty
};

struct TWordDrillList {
  std::vector<int32_t> Items;  // indices into WordRecords
  int32_t LastPosition = -1;
  int32_t Counter1From10 = 0, Counter1From30 = 0;
  int32_t Counter2From10 = 0, Counter2From30 = 0;
};

// The word records and the word book read from them, with the drill's settings.
// The program has one (WordState()); Reset gives the values before any file is read.
struct TWordState {
  static TWordState& Default();
  // The owner's kind stays: only what was read and drilled goes.
  void Reset() {
    const bool inMemory = InMemory;
    *this = TWordState{};
    InMemory = inMemory;
  }

  // The item pane's records live in memory only: the learner's word-record file is
  // neither read nor written, so an item leaves the learner's progress as it was.
  bool InMemory = false;

  std::vector<TWordRecord> WordRecords{};
  std::vector<TWordBookTableEntry> WordBookTable{};
  // The word book imported last.
  std::vector<TWordBookEntry> WordBookEntries{};
  rtl::TStringList WordBookTexts{};
  int32_t WordBookId = 0;
  TWordDrillList WordDrillList{};
  int32_t WordDrillOrder = 0;    // 0 random, 1 record order, 2 drill-list order
  int32_t WordDrillMode = 1;     // 0 active words, 1 the loaded book, else a group of it
  int32_t WordDrillCounter = 0;  // 0 first counter, 1 second
  TWordQuestion LastWordQuestion{};
  // The records as this writer last read or wrote them, and the file's record size:
  // a save puts into the file only the records (by book id and word number) that
  // differ, so the other programs' progress stays.
  std::vector<TWordRecord> SavedRecords{};
  size_t RecordSize = TWordRecord::kSize;
};

inline TWordState& WordState() { return rtl::TInstalled<TWordState>::Get(); }

// "Word" + the id as four digits + ".mivo".
std::string WordBookFileName(int32_t bookId);
// User/user.whr under the program folder.
std::string WordRecordsFileName();

// A missing or unreadable file is created empty. A malformed one is refused: it is
// kept beside as user.whr.bak, and an empty file takes its place.
rtl::TReadResult LoadWordRecords();
// The records of a word-record file's bytes into state; refused (state then empty)
// when malformed.
rtl::TReadResult ParseWordRecords(std::string_view data, TWordState& into);
// Under the learner files' lock: the file read again, this writer's changed records
// put into it and the ones it dropped taken out, in the file's record size, written
// beside and renamed over it.
void SaveWordRecords();
// Refused when the file is missing or malformed (nothing changes then).
rtl::TReadResult ImportWordBook(const std::string& fileName, int32_t bookId);
// The same from a word book's bytes in a stream.
rtl::TReadResult ImportWordBook(rtl::TStream& book, int32_t bookId);
void SetWordBookActive(int32_t bookId, bool active);
void BuildWordDrillList(int32_t mode);
void PickNextWordQuestion(TWordQuestion& question);
// The word's sound copied into temp/<n>.tmp; false (TempFile empty) when the word
// book or the word's entry cannot be read.
rtl::TReadResult ExtractWordSound(const std::string& wordBookFile, int32_t wordNumber, std::string& tempFile);
void LinkWordBookEntries(int32_t bookId);

}  // namespace vizu
