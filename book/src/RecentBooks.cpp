/*
 * Keeps a list of books, newest first, in four parallel lists (ids, times, names, paths) where one
 * index means one book, and reads and writes it as a file. The file holds a header with the count
 * and two offsets, then the id and time entries, then the names and the paths as text. Every
 * change to the list must touch all four lists and Count together.
 */
#include "book/RecentBooks.h"

#include <algorithm>

#include "book/ListNames.h"
#include "rtl/ByteRecord.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"

namespace vizu {

namespace {
constexpr size_t kHeaderSize = 12;
constexpr size_t kEntrySize = 12;
}  // namespace

void TBookListClass::AddBook(const std::string& name, const std::string& path, int32_t bookId) {
  // A book already listed moves to the front instead of appearing twice, and since this lowers
  // Count, adding it again to a full list pushes no other book out.
  RemoveBook(bookId);
  Ids.insert(Ids.begin(), bookId);
  Times.insert(Times.begin(), rtl::Now());
  Names.Insert(0, CutToWholeChars(name));
  Paths.Insert(0, path);
  if (Count < Capacity) {
    ++Count;
  } else {
    Ids.pop_back();
    Times.pop_back();
    // Count was not raised, so after the insert it is the index of the extra last entry: with 10
    // books at a capacity of 10, index 10.
    Names.Delete(Count);
    Paths.Delete(Count);
  }
}

void TBookListClass::RemoveBook(int32_t bookId) {
  auto it = std::find(Ids.begin(), Ids.end(), bookId);
  if (it == Ids.end()) return;
  // Taken before the erase, which invalidates the iterator.
  const int i = static_cast<int>(it - Ids.begin());
  Ids.erase(it);
  Times.erase(Times.begin() + i);
  Names.Delete(i);
  Paths.Delete(i);
  --Count;
}

bool TBookListClass::HasBook(int32_t bookId) const {
  return std::find(Ids.begin(), Ids.end(), bookId) != Ids.end();
}

void TBookListClass::Clear() {
  Count = 0;
  Ids.clear();
  Times.clear();
  Names.Clear();
  Paths.Clear();
}

rtl::TReadResult TBookListClass::LoadFromFile(const std::string& fileName) {
  using R = rtl::TReadResult;
  // A missing file is an empty list, not a failure.
  if (!rtl::FileExists(fileName)) {
    Clear();
    return {};
  }
  std::string data;
  if (!rtl::ReadFileBytes(fileName, data)) return R::Failed(rtl::TReadFailure::CannotOpen, "recent books");
  rtl::TByteReader r(data);
  const int32_t count = r.I32();
  const int32_t namesOffset = r.I32();
  const int32_t pathsOffset = r.I32();
  if (!r.Ok()) return r.Result("recent books header");
  // The header was read in full, so the subtraction cannot wrap; the product is taken in 64 bits.
  // A file of 36 bytes has room for 2 entries.
  if (count < 0 || static_cast<uint64_t>(count) * kEntrySize > data.size() - kHeaderSize)
    return R::Failed(rtl::TReadFailure::BadCount, "book entries", kHeaderSize);
  if (namesOffset < 0 || static_cast<size_t>(namesOffset) > data.size())
    return R::Failed(rtl::TReadFailure::BadValue, "book names", namesOffset);
  if (pathsOffset < 0 || static_cast<size_t>(pathsOffset) > data.size())
    return R::Failed(rtl::TReadFailure::BadValue, "book paths", pathsOffset);

  std::vector<int32_t> ids(static_cast<size_t>(count));
  std::vector<rtl::TDateTime> times(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    ids[static_cast<size_t>(i)] = r.I32();
    times[static_cast<size_t>(i)] = r.F64();
  }
  rtl::TStringList names, paths;
  names.SetText(std::string_view(data).substr(static_cast<size_t>(namesOffset)));  // stops at the zero
  std::string_view pathText = std::string_view(data).substr(static_cast<size_t>(pathsOffset));
  paths.SetText(pathText);
  if (names.Count() < count) return R::Failed(rtl::TReadFailure::Truncated, "book names", namesOffset);
  if (paths.Count() < count) return R::Failed(rtl::TReadFailure::Truncated, "book paths", pathsOffset);

  // The members change only here, after every check, so a failed load leaves the list as it was.
  Count = count;
  Ids = std::move(ids);
  Times = std::move(times);
  Names = std::move(names);
  Paths = std::move(paths);
  NamesOffset = namesOffset;
  PathsOffset = pathsOffset;
  return {};
}

std::string TBookListClass::FileBytes() {
  rtl::TByteWriter w;
  // The offsets written here only hold the place; the right ones are put in at bytes 4 and 8 once
  // the texts are laid down. With 2 books the names start at 12 + 24 = 36.
  w.I32(Count).I32(NamesOffset).I32(PathsOffset);
  for (int32_t i = 0; i < Count; ++i) w.I32(Ids[static_cast<size_t>(i)]).F64(Times[static_cast<size_t>(i)]);
  NamesOffset = static_cast<int32_t>(w.Size());
  w.Bytes(Names.Text()).I32(0);
  PathsOffset = static_cast<int32_t>(w.Size());
  w.Bytes(Paths.Text());
  std::string& data = w.Data();
  rtl::PutI32(data.data() + 4, NamesOffset);
  rtl::PutI32(data.data() + 8, PathsOffset);
  return data;
}

void TBookListClass::SaveToFile(const std::string& fileName) {
  if (!rtl::ReplaceFileBytes(fileName, FileBytes()))
    throw rtl::EFileError("Cannot create file \"" + fileName + "\"");
}

}  // namespace vizu
