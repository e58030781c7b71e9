#pragma once
// Book lists: the files that name the books a learner can pick (a binary form with
// a 390-byte header and 259-byte records, and a text form of tag lines), the one
// list that is open, the tag reader every tag-line reply of the services goes
// through, the choice of media mirror, and the lesson rows shown for the open list.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "book/RecentBooks.h"
#include "rtl/DateTime.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"
#include "rtl/ReadResult.h"
#include "rtl/StringList.h"

namespace vizu {

struct TBookListHeader {
  std::string FileType;  // at most 15 characters: "Mivo_List"
  int32_t ListId = 0;    // also the number of the list's word book
  std::string Title;     // at most 150 characters
  std::array<uint8_t, 143> Reserved171{};
  int32_t CoverOffset = 0;
  int32_t CoverSize = 0;
  int32_t ServiceUrlsOffset = 0;
  int32_t ServiceUrlsSize = 0;
  int32_t RecordCount = 0;
  int32_t RecordsOffset = 0;
  int32_t MirrorsOffset = 0;
  int32_t MirrorsSize = 0;
  int32_t HasWordBook = 0;
  int32_t WordBookSize = 0;      // 0 = no size given
  int32_t HomeworkCapable = 0;
  std::array<uint8_t, 32> Reserved358{};

  static constexpr size_t kSize = 390;
  // The field list of both directions (rtl::PackRecord, rtl::UnpackRecord).
  template <class Self, class P>
  static void Fields(Self& r, P& p);
  std::string Pack() const;
  static TBookListHeader Unpack(std::string_view bytes);  // bytes.size() >= kSize
};

struct TBookListRecord {
  int32_t BookId = 0;
  std::string Name;  // at most 200 characters
  rtl::TDateTime Version = 0;
  int32_t FileSize = 0;
  std::string FileName;  // at most 20 characters
  uint8_t Reserved238 = 0;
  int32_t Reserved239 = 0;
  rtl::TDateTime Added = 0;
  int32_t Mode = 0;
  int32_t Reserved255 = 0;

  static constexpr size_t kSize = 259;
  // The field list of both directions (rtl::PackRecord, rtl::UnpackRecord).
  template <class Self, class P>
  static void Fields(Self& r, P& p);
  std::string Pack() const;
  static TBookListRecord Unpack(std::string_view bytes);  // bytes.size() >= kSize
};

struct TOpenBookList {
  TBookListHeader Header;
  std::string Cover;  // the cover's JPEG bytes; empty = none
  rtl::TStringList MirrorList;
  rtl::TStringList ServiceUrls;
  std::vector<TBookListRecord> Records;  // record k in slot k - 1; Header.RecordCount of them
  std::string CurrentListPath;
  bool WordBookActive = false;
};

struct TLessonListRow {
  int32_t LessonId = 0;
  int32_t ListId = 0;
  int32_t DirIndex = 0;    // 0: not in the lesson directory
  uint8_t State = 255;     // 255: the book file is not on this machine; 1 (the pane: 0): it is
  uint8_t Selected = 0;
  uint16_t Points = 0;
  uint8_t AverageScore = 0;
  rtl::TDateTime LastStudied = 0;
  std::string LessonName;  // at most 100 characters
  std::string FileName;    // at most 20 characters
  int32_t FileSize = 0;
  rtl::TDateTime BookVersion = 0;
};

// A binary list as it was parsed from its file, and the file's stamp then.
struct TParsedBookList {
  std::string Path;
  rtl::TFileStamp Stamp;
  TOpenBookList List;  // the parsed parts: header, cover, mirrors, service addresses, records
};

// The book lists: the open list and its lesson rows, the lists of recent, favourite
// and found books, and the service hosts the lists name. The program has one
// (BookListState()); Reset gives the values before any list is read.
struct TBookListState {
  static TBookListState& Default();
  void Reset() { *this = TBookListState{}; }

  TOpenBookList OpenBookList{};
  // The last list that ReadBookListFile opened in binary form.
  std::string LastOpenedListPath{};
  std::vector<TLessonListRow> LessonRows{};  // row k in slot k - 1
  int32_t LessonRowCount = 0;
  int32_t SelectedLessonRow = -1;  // -1: none
  int32_t DefaultListId = 0;      // ListId of lib/DefaultList.mivo, 0 when unreadable
  // Hosts of the product's services that the lists name (deployment endpoints, no
  // trailing "/").
  std::string FileServiceRootUrl = "http://file.mivo.example";
  std::string UserServiceRootUrl = "http://user.mivo.example";
  std::string MediaMirrorRootUrl = "http://media1.mivo.example";  // the first media mirror's host
  std::string DiskServiceRootUrl = "http://disk.mivo.example";    // the disk makers' course names
  TBookListClass FavouriteBooks{};   // Mybook/MyFaveriteBook.mivo
  TBookListClass LastOpenedBooks{};  // Mybook/MyLatestBook.mivo
  TBookListClass SearchResults{200};  // capacity 200, kept in memory only
  // The default list as the start parsed it. Until the first lesson list is built, a
  // read of that file, unchanged, takes it instead of reading and parsing again.
  std::optional<TParsedBookList> StartList{};
};

inline TBookListState& BookListState() { return rtl::TInstalled<TBookListState>::Get(); }

// The five service addresses a list without its own uses.
rtl::TStringList DefaultServiceUrls();
// "[米沃北京联通]" and the first mirror's media folder.
std::string DefaultMirrorEntry();

// The mirror the mirror ping found fastest. The ping reports from its own thread,
// so the entry is only reached through these.
std::string GetFastestMirror();
void SetFastestMirror(const std::string& entry);

int ParseBookListTag(std::string& value, const std::string& line);
void GetMirrorLabel(const std::string& entry, std::string& label);
void GetMirrorUrl(const std::string& entry, std::string& url);
void GetLastPathPart(const std::string& url, std::string& name);
void ChooseMediaMirror(std::string& entry);

// Makes the file the open list: the binary form, else the text form. A binary list
// whose counts or offsets do not fit the file is refused (ListId and RecordCount 0)
// with the part that does not fit and where the header places it.
rtl::TReadResult ReadBookListFile(const std::string& fileName);
// ReadBookListFile for the program: a refused binary list is logged.
bool ReadAndReportBookList(const std::string& fileName);
bool ReadBookListText(const std::string& fileName);
// A list's bytes, binary form else text form, into `into` (nothing else changes);
// binary tells which form was read. Refused as ReadBookListFile refuses.
rtl::TReadResult ParseBookList(std::string_view data, TOpenBookList& into, bool& binary);
// The text form's bytes; false (into unchanged) when they hold no list.
bool ParseBookListText(std::string_view data, TOpenBookList& into);
// Writes the open list in binary form through a temporary file; false when it
// could not be written (the old file then stays whole).
bool WriteBookListFile(const std::string& fileName);
void CheckWordBookFile();
// Source 0: the current list (falling back to my list, then the default list);
// 2: fileName (falling back to the default list); else the default list.
void BuildLessonList(int source, const std::string& fileName);
void LessonRowToJson(int32_t row, std::string& json);

// Start-up of the lists: the recent-book lists, the default list as the open list,
// DefaultListId, and the lesson mode lookup of the lesson loader. The word records
// must be loaded before (the default list imports its word book).
void InitBookLists();

}  // namespace vizu
