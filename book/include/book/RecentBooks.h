#pragma once
// A small most-recent-first list of books (id, time added, name, path) with a
// capacity; the favourites and the latest books each live in a file of their own.
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "rtl/ReadResult.h"
#include "rtl/StringList.h"

namespace vizu {

class TBookListClass {
 public:
  TBookListClass() = default;
  explicit TBookListClass(int32_t capacity) : Capacity(capacity) {}

  // Entry i (0 = most recent) is Ids[i], Times[i], Names[i], Paths[i], i < Count.
  int32_t Count = 0;
  int32_t Capacity = 20;
  std::vector<int32_t> Ids;
  std::vector<rtl::TDateTime> Times;
  rtl::TStringList Names;
  rtl::TStringList Paths;
  // Where the names and the paths began in the file last read or written.
  int32_t NamesOffset = 0;
  int32_t PathsOffset = 0;

  // Puts the book at the top with the time now; an entry with the same id moves
  // up, a full list drops its oldest entry.
  void AddBook(const std::string& name, const std::string& path, int32_t bookId);
  void RemoveBook(int32_t bookId);
  bool HasBook(int32_t bookId) const;
  void Clear();
  // A missing file reads as an empty list. A file that cannot be read, or whose
  // counts and offsets do not fit it, is refused and leaves the list as it was.
  rtl::TReadResult LoadFromFile(const std::string& fileName);
  // Throws rtl::EFileError when the file cannot be written; the old file then
  // stays whole.
  void SaveToFile(const std::string& fileName);

  // The file's bytes for the current entries (what SaveToFile writes).
  std::string FileBytes();
};

}  // namespace vizu
