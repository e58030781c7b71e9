#pragma once
// The book file: a RIFF WAVE file whose RIFF size locates the book data appended
// behind the audio (header block, speed marks, signature, info record, lesson
// entries, and per lesson its sentences, exercise block, string lists, extras and
// pictures). The records here are the stored layouts; the reader below checks
// every count and offset it takes from a file against the file before using it.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "book/LessonTexts.h"
#include "rtl/Paths.h"
#include "rtl/ReadResult.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"

namespace vizu {

static_assert(std::endian::native == std::endian::little,
              "book records are kept in memory exactly as they are stored");

constexpr int kBookHeaderBlockSize = 512;
constexpr int kSignatureFieldSize = 20;
constexpr int kBookInfoSize = 200;
constexpr int kLessonEntrySize = 324;
constexpr int kSentenceRecordSize = 148;
constexpr int kExerciseHeaderSize = 14;
constexpr int kExerciseItemSize = 74;
constexpr int kExerciseGroupSize = 60;
constexpr int kExerciseMarkSize = 16;
constexpr int kPictureTableEntrySize = 12;
constexpr int kLessonTableSlots = 2000;  // sentences, exercise records and pictures of one lesson
constexpr int kWaveHeaderSize = 44;

// The signature's text, "程序员：墨舟3", as the 13 GBK bytes the field holds.
const std::string& BookSignatureText();
// The 20-byte field: length byte 13, the text, 6 zero bytes.
std::string BookSignatureField();
// True when a 20-byte field holds exactly the signature (length byte and bytes).
bool IsBookSignatureField(const char* field);

#pragma pack(push, 1)

// A word box (a run of the sentence's text on one line): six 16-bit values.
struct TWordBox {
  int16_t From;    // first character, from 1
  int16_t Len;     // characters; 0 ends the list
  int16_t X, Y;    // relative to the sentence's page origin
  int16_t Width, Height;
};

struct TSentenceRecord {
  int16_t Kind;
  int16_t Tag;            // role number of a dialogue line; section number for the maker
  int32_t Start;          // byte offset into the audio's sample data
  int32_t Length;         // bytes; 0 = no audio
  int32_t Start2;
  int32_t Length2;
  int16_t EnglishTextIndex;
  int16_t ChineseTextIndex;
  int16_t PageX;
  int16_t PageY;
  int16_t PageFontHeight;
  uint8_t StyleBits;      // 1 bold, 2 italic, 4 underline
  uint8_t FontCode;
  int32_t PictureNumber;  // the maker stores one byte and leaves the next three zero
  int16_t PictureLeft, PictureTop, PictureWidth, PictureHeight;
  int16_t LineX, LineTop, LineW, LineHeight;
  TWordBox EnglishBoxes[4];
  TWordBox ChineseBoxes[4];
};
static_assert(sizeof(TSentenceRecord) == kSentenceRecordSize);

#pragma pack(pop)

// Little-endian fields of raw records whose other bytes belong to other readers.
inline int16_t PeekI16(const uint8_t* p, int at) {
  int16_t v;
  std::memcpy(&v, p + at, 2);
  return v;
}
inline int32_t PeekI32(const uint8_t* p, int at) {
  int32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}
inline void PokeI16(uint8_t* p, int at, int16_t v) { std::memcpy(p + at, &v, 2); }
inline void PokeI32(uint8_t* p, int at, int32_t v) { std::memcpy(p + at, &v, 4); }

// The exercise block's header: three 16-bit counts, the answer fields' fill colour
// and four bytes of which nothing is known.
struct TExerciseCounts {
  std::array<uint8_t, kExerciseHeaderSize> Bytes{};
  int16_t ItemCount() const { return PeekI16(Bytes.data(), 0); }
  int16_t GroupCount() const { return PeekI16(Bytes.data(), 2); }
  int16_t MarkCount() const { return PeekI16(Bytes.data(), 4); }
  int32_t FillColor() const { return PeekI32(Bytes.data(), 6); }
  void SetCounts(int16_t items, int16_t groups, int16_t marks) {
    PokeI16(Bytes.data(), 0, items);
    PokeI16(Bytes.data(), 2, groups);
    PokeI16(Bytes.data(), 4, marks);
  }
  void SetFillColor(int32_t c) { PokeI32(Bytes.data(), 6, c); }
};

// A page text item. Every coordinate is a signed 16-bit page value (the page zoom
// rewrites them in place); the offsets below are the one description of the record
// that the loader, the page geometry and the homework sheet read.
struct TExerciseItem {
  static constexpr int kTextIndex = 0, kX = 2, kY = 4, kFontHeight = 6, kStyleBits = 8, kFontCode = 9,
                       kPictureNumber = 10, kPictureX = 14, kPictureY = 16, kPictureWidth = 18, kPictureHeight = 20,
                       kTextColor = 22;
  // Four pieces, each a word box, that place parts of the item's text.
  static constexpr int kPieceCount = 4;
  static constexpr int PieceAt(int k) { return 26 + 12 * (k - 1); }  // k from 1

  std::array<uint8_t, kExerciseItemSize> Bytes{};
  int16_t X() const { return PeekI16(Bytes.data(), kX); }
  int16_t Top() const { return PeekI16(Bytes.data(), kY); }
  int16_t FontHeight() const { return PeekI16(Bytes.data(), kFontHeight); }
  int32_t PictureNumber() const { return PeekI32(Bytes.data(), kPictureNumber); }
  int16_t PictureY() const { return PeekI16(Bytes.data(), kPictureY); }
  int16_t PictureHeight() const { return PeekI16(Bytes.data(), kPictureHeight); }
  TWordBox Piece(int k) const {
    TWordBox box;
    std::memcpy(&box, Bytes.data() + PieceAt(k), sizeof box);
    return box;
  }
};

// An answer item: its field, its key and up to five choices; kinds -8 to -12 are
// groups of 1 to 5 page text items, whose numbers the choices carry.
struct TExerciseGroup {
  static constexpr int kX = 0, kY = 2, kKind = 4, kPoints = 5, kFontHeight = 6, kStyleBits = 8, kFontCode = 9,
                       kKeyIndex = 10, kFieldX = 12, kFieldY = 14, kFieldWidth = 16, kFieldHeight = 18;
  // Choice c (from 1): 8 bytes, its x at +2, its y at +4, a member's item number at +6.
  static constexpr int kChoiceCount = 5;
  static constexpr int ChoiceAt(int c) { return 20 + 8 * (c - 1); }

  std::array<uint8_t, kExerciseGroupSize> Bytes{};
  int16_t X() const { return PeekI16(Bytes.data(), kX); }
  int16_t Top() const { return PeekI16(Bytes.data(), kY); }
  int8_t Kind() const { return static_cast<int8_t>(Bytes[kKind]); }
  uint8_t Points() const { return Bytes[kPoints]; }
  int16_t FontHeight() const { return PeekI16(Bytes.data(), kFontHeight); }
  int16_t KeyIndex() const { return PeekI16(Bytes.data(), kKeyIndex); }
  int16_t FieldX() const { return PeekI16(Bytes.data(), kFieldX); }
  int16_t FieldY() const { return PeekI16(Bytes.data(), kFieldY); }
  int16_t FieldWidth() const { return PeekI16(Bytes.data(), kFieldWidth); }
  int16_t FieldHeight() const { return PeekI16(Bytes.data(), kFieldHeight); }
  int16_t ChoiceY(int c) const { return PeekI16(Bytes.data(), ChoiceAt(c) + 4); }
  // Kinds -8 to -12 are groups of 1 to 5 items; 0 for other kinds.
  int MemberCount() const { return Kind() <= -8 && Kind() >= -12 ? -7 - Kind() : 0; }
  int16_t Member(int j) const { return PeekI16(Bytes.data(), ChoiceAt(j) + 6); }  // j from 1
  void SetMember(int j, int16_t item) { PokeI16(Bytes.data(), ChoiceAt(j) + 6, item); }
};

struct TExerciseMark {
  std::array<uint8_t, kExerciseMarkSize> Bytes{};
  int32_t Position() const { return PeekI32(Bytes.data(), 0); }
};

struct TBookInfoRecord {
  std::array<uint8_t, kBookInfoSize> Bytes{};
  int32_t Count() const { return PeekI32(Bytes.data(), 0); }
  double VersionTime() const {
    double v;
    std::memcpy(&v, Bytes.data() + 192, 8);
    return v;
  }
  void SetCount(int32_t c) { PokeI32(Bytes.data(), 0, c); }
  void SetVersionTime(double t) { std::memcpy(Bytes.data() + 192, &t, 8); }
};

struct TLessonEntry {
  int32_t LessonId = 0;
  uint16_t SentenceCount = 0;
  uint8_t PictureCount = 0;
  uint8_t PageFlag = 0;  // page pictures stacked from the top of the page
  int32_t SentencesOffset = 0;
  int32_t StringsOffset = 0;
  int32_t RoleNamesOffset = 0;  // the second string list; also the end of the extras
  int32_t PictureTableOffset = 0;
  int32_t BackColor = 0;
  int32_t AudioStart = 0;
  int32_t AudioLength = 0;
  int32_t Flags = 0;      // stored negated
  int32_t PageFlags = 0;  // stored negated
  std::string Title1;     // at most 139 characters
  std::string Title2;

  // The field list of both directions (rtl::PackRecord, rtl::UnpackRecord).
  template <class Self, class P>
  static void Fields(Self& r, P& p);
  std::string Pack() const;  // 324 bytes
  static TLessonEntry Unpack(const char* bytes);
};

struct TPictureTableEntry {
  int32_t Value = 0;  // not used by the readers
  int32_t Offset = 0;
  int32_t Size = 0;
};

static_assert(sizeof(TExerciseCounts) == kExerciseHeaderSize && sizeof(TExerciseItem) == kExerciseItemSize &&
              sizeof(TExerciseGroup) == kExerciseGroupSize && sizeof(TExerciseMark) == kExerciseMarkSize &&
              sizeof(TPictureTableEntry) == kPictureTableEntrySize);

enum class TBookFileError {
  None,
  CannotOpen,
  ContentPackage,  // a downloaded package that still has to be converted
  NotBookFile,     // no RIFF length, book data outside the file, wrong signature
  Truncated,       // a structure reaches past the end of the file
  BadCount,        // a count that is negative or larger than its table
  BadOffset,       // an offset outside the file
  BadPicture,      // picture bytes that are no JPEG stream
  Missing,         // the lesson's book file is not on this computer: nothing was opened
};

// What a reader of book data returns: the kind above, the structure and its offset.
using TBookReadResult = rtl::TReadResultOf<TBookFileError>;

// A text for the learner, GBK.
std::string BookFileErrorText(TBookFileError error);
// "lesson entries at byte 1234: truncated", for the caller's log line.
std::string Describe(const TBookReadResult& result);

// Ten "*" in a row within the first 1000 bytes mark a content package.
bool IsContentPackage(const std::string& path);

// Reads a book's directory: the RIFF length, the speed-mark table's place, the
// signature, the info record and the lesson entries. Only the directory is read;
// lesson data is read later through File() by whoever needs it. The reader works
// on the book's bytes (a stream it keeps, or bytes the caller keeps alive while
// the reader is used); opening a file by its path is a wrapper over that.
class TBookFileReader {
 public:
  TBookFileReader();
  ~TBookFileReader();
  TBookFileReader(TBookFileReader&&) noexcept;
  TBookFileReader& operator=(TBookFileReader&&) noexcept;

  TBookReadResult Open(const std::string& path);
  // The directory of book data that starts at bookDataOffset instead of behind a
  // RIFF header (a content package carries it behind its audio stream).
  TBookReadResult OpenAt(const std::string& path, int64_t bookDataOffset);
  // The same over bytes: bookDataOffset < 0 locates the book data through the RIFF
  // length and tells a content package apart, as Open does.
  TBookReadResult Open(std::unique_ptr<rtl::TStream> data, int64_t bookDataOffset = -1);
  TBookReadResult OpenBytes(std::span<const char> bytes, int64_t bookDataOffset = -1);

  const TBookReadResult& Error() const { return error_; }
  // True when the reader opened the file at path (Open, OpenAt) and that path still
  // names the same file, unchanged since: what the reader read still holds. A file
  // written in the clock tick it was opened in is never taken as unchanged. `now` is
  // the stamp of the file at path, taken by the look that found it there.
  bool StillReads(const std::string& path, const rtl::TFileStamp& now) const;
  // Open(path), unless the reader still reads that file (StillReads): then it stays
  // as it is, and so does its result. Where no file is found at path the result is
  // Missing and the reader stays as it was. A reader that could not still read the
  // file opens it without a look first: the open is that look.
  // folder, when given, is the stamp of the file's folder just taken, and trusted (not
  // written in the clock tick it was taken in). While it is the stamp taken before the
  // reader last found its file at path, no entry of the folder came, went or was
  // renamed over, and the folder is the same one: path still names the reader's file,
  // so the file is looked at through the reader's own handle, without the walk of
  // the path, which tells a rewrite in place or a truncation all the same.
  // heard: a watch on the folder has heard no change to it or to a file in it since
  // folder was taken, and path is the file's only name: the file is then as the reader
  // last found it, without a look through the handle either. (A write through a
  // mapping of the file is the one change a watch does not hear.)
  // heardAfter: the watch that heard began when OpeningsBegun() gave this; a reader
  // whose file was opened by a later opening found it while the watch was hearing, so
  // with heard the file is as the reader found it even where the reader found it
  // after folder was taken (a book listed again, then a lesson of it loaded).
  TBookReadResult OpenIfChanged(const std::string& path, const rtl::TFileStamp* folder = nullptr, bool heard = false,
                                uint64_t heardAfter = UINT64_MAX);
  // The openings of a book file by path begun so far, by every reader.
  static uint64_t OpeningsBegun();
  rtl::TStream& File();
  int64_t FileSize() const { return size_; }

  int64_t BookDataOffset = 0;   // RIFF length + 8
  int32_t SpeedMarkCount = 0;
  int64_t SpeedMarksOffset = 0;
  TBookInfoRecord Info;
  std::vector<TLessonEntry> Entries;  // none when the count is 0 or less
  int64_t DirectoryEnd = 0;           // just past the lesson entries

  // Reads exactly count bytes at offset; false (and nothing read) when they are not
  // all inside the file.
  bool ReadAt(int64_t offset, void* buf, int64_t count);
  // True when [offset, offset + count) lies inside the file.
  bool Inside(int64_t offset, int64_t count) const {
    return offset >= 0 && count >= 0 && offset <= size_ && count <= size_ - offset;
  }
  // A string list from offset up to its first zero byte (or the end of the file),
  // read in pieces so that nothing behind it is touched. Returns the text's length.
  bool ReadStringList(int64_t offset, rtl::TStringList& list, int64_t* textLength = nullptr);
  // The same into a lesson's texts, which keep the lines where the window holds them.
  bool ReadStringList(int64_t offset, TLessonTexts& texts);

  // Reads [from, to) of the data (within it) in one piece and keeps it: every later
  // read inside it is served from memory, and its bytes can be kept by whoever
  // needs them (Kept). A window that cannot be read is simply not kept.
  void Preload(int64_t from, int64_t to);
  // Bytes of the preloaded window, shared with it; null outside it.
  std::shared_ptr<const char[]> Kept(int64_t offset, int64_t count) const;

 private:
  class TWindowed;
  // knownDataOffset: where the book data begins by what an earlier opening of the same
  // unchanged file found; -1 when that is to be read from the RIFF header.
  TBookReadResult Open(std::unique_ptr<TWindowed> next, int64_t bookDataOffset, int64_t knownDataOffset = -1);
  TBookReadResult OpenOpened(std::unique_ptr<rtl::TFileStream> file, const std::string& path, int64_t bookDataOffset,
                             int64_t openedNs, uint64_t opening);
  TBookReadResult ReadDirectory(bool tellPackage, int64_t knownDataOffset);
  // The text of a string list at offset: where the window holds it, as it lies there
  // (kept is then set, and linesLength, when asked for, to what its lines come to:
  // SplitLinesTextLength, found in the pass that finds the text's end); else read
  // into read. False when it has no end in the file.
  bool StringListText(int64_t offset, std::string_view& text, std::shared_ptr<const char[]>* kept, std::string& read,
                      size_t* linesLength = nullptr);
  std::unique_ptr<TWindowed> file_;
  std::string path_;  // the file's path when it was opened by one
  rtl::TFileStamp stamp_;
  bool stampHolds_ = false;  // the stamp was older than the opening (rtl::FileClockNs)
  uint64_t opening_ = 0;     // the opening that found the file at path_ (OpeningsBegun)
  const rtl::TFileStream* opened_ = nullptr;  // the file opened by path, inside file_
  rtl::TFileStamp folder_;  // the folder's, taken before the file was last found at path_
  bool folderHolds_ = false;
  int64_t size_ = 0;
  TBookReadResult error_ = TBookReadResult::Failed(TBookFileError::CannotOpen, "book file");
};

}  // namespace vizu
