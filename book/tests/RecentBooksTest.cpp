/*
 * Exercises the recent books list in memory and on disk. The list keeps ids, names, paths and
 * times in step, newest first, up to a fixed capacity. Saving and loading must preserve that order
 * and every byte, and a file that fails its checks must leave the list as it was. A test clock
 * stands in for the current time, so stored times can be compared exactly.
 */
#include "ListsTestFolder.h"

#include "book/RecentBooks.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Strings.h"

using namespace vizu;

namespace {

using RecentBooks = ListsFolderTest;

// Now() gives At while it lives.
class TTestClock : public rtl::IClock {
 public:
  explicit TTestClock(rtl::TDateTime at) : At(at) {}
  rtl::TDateTime Now() override { return At; }
  rtl::TDateTime At;

 private:
  // Installs this object as the program's clock for as long as it lives, so a test must create it
  // before the first AddBook whose time it checks.
  rtl::TInstallScope<rtl::IClock> use_{*this};
};

// Lists the ids in stored order, each followed by a blank, which is why the expected strings end
// in one.
std::string Ids(const TBookListClass& b) {
  std::string s;
  for (int32_t i = 0; i < b.Count; ++i) s += std::to_string(b.Ids[static_cast<size_t>(i)]) + " ";
  return s;
}

TEST_F(RecentBooks, AddMovesToTopAndAFullListDropsTheOldest) {
  TTestClock now(45000.0);
  TBookListClass books(3);
  books.AddBook("a", "/a", 1);
  books.AddBook("b", "/b", 2);
  books.AddBook("c", "/c", 3);
  EXPECT_EQ(Ids(books), "3 2 1 ");
  now.At = 45001.0;
  // An id already in the list moves to the front with its new name and time; the count stays 3.
  books.AddBook("a again", "/a", 1);
  EXPECT_EQ(Ids(books), "1 3 2 ");
  EXPECT_EQ(books.Count, 3);
  EXPECT_EQ(books.Names[0], "a again");
  EXPECT_EQ(books.Times[0], 45001.0);
  // The list is full at 1 3 2, so adding 4 pushes out the last entry, 2, and gives 4 1 3.
  books.AddBook("d", "/d", 4);
  EXPECT_EQ(Ids(books), "4 1 3 ");
  EXPECT_EQ(books.Names.Count(), 3);
  // Book 3 is now in the last slot, and its path must have moved there with its id.
  EXPECT_EQ(books.Paths[2], "/c");
  books.RemoveBook(1);
  // Removing an id that is not in the list changes nothing.
  books.RemoveBook(99);
  EXPECT_EQ(Ids(books), "4 3 ");
  EXPECT_FALSE(books.HasBook(1));
  EXPECT_TRUE(books.HasBook(3));
}

// In GBK a lead byte such as D6 needs a second byte. A name ending in a lone lead byte loses it,
// while a complete pair stays.
TEST_F(RecentBooks, NamesAreCutToWholeCharacters) {
  const std::string zhong = rtl::Gbk("中");  // D6 D0
  struct Case {
    std::string name, kept;
  } cases[] = {
      {"ab" + zhong, "ab" + zhong},
      {"ab" + zhong.substr(0, 1), "ab"},
      {"ab\x80", "ab\x80"},  // 0x80 stands alone
      {zhong + "\xD6", zhong},
  };
  for (const auto& c : cases) {
    TBookListClass books;
    books.AddBook(c.name, "/p", 1);
    EXPECT_EQ(books.Names[0], c.kept) << rtl::HexOf(c.name);
  }
}

TEST_F(RecentBooks, FileRoundTripsByteForByte) {
  TTestClock now(45123.5);
  TBookListClass books;
  books.AddBook(rtl::Gbk("新概念英语"), root + "Download/EN0012a.mivo", 12);
  books.AddBook("Second", root + "lib/Default.mivo", -7);
  books.SaveToFile(root + "Mybook/MyLatestBook.mivo");
  const std::string first = Get("Mybook/MyLatestBook.mivo");
  // No .part file may remain beside the list after a successful save.
  EXPECT_FALSE(rtl::FileExists(root + "Mybook/MyLatestBook.mivo.part"));

  // count, names offset, paths offset, two entries, names, a zero word, paths
  ASSERT_GE(first.size(), 12u + 24u);
  EXPECT_EQ(rtl::GetI32(first.data()), 2);
  // The names start after the 12-byte header and two 12-byte entries: 12 + 24 = 36.
  EXPECT_EQ(rtl::GetI32(first.data() + 4), 36);
  const int32_t pathsOffset = rtl::GetI32(first.data() + 8);
  // "Second" was added last, so its name is stored first.
  EXPECT_EQ(first.substr(36, 8), "Second\r\n");
  EXPECT_EQ(first.substr(static_cast<size_t>(pathsOffset) - 4, 4), std::string(4, '\0'));

  TBookListClass loaded;
  loaded.LoadFromFile(root + "Mybook/MyLatestBook.mivo");
  EXPECT_EQ(Ids(loaded), "-7 12 ");
  EXPECT_EQ(loaded.Times[1], 45123.5);
  EXPECT_EQ(loaded.Names[1], rtl::Gbk("新概念英语"));
  EXPECT_EQ(loaded.Paths[0], root + "lib/Default.mivo");
  loaded.SaveToFile(root + "Mybook/Again.mivo");
  // Saving what was loaded must neither reorder the entries nor renew their times, or the bytes
  // would differ.
  EXPECT_EQ(Get("Mybook/Again.mivo"), first);
}

TEST_F(RecentBooks, MissingFileIsEmptyAndDamagedFilesAreRefused) {
  TBookListClass books;
  books.AddBook("kept", "/k", 5);
  books.LoadFromFile(root + "Mybook/none.mivo");
  // A missing file empties the list, unlike a damaged one, which leaves it alone.
  EXPECT_EQ(books.Count, 0);

  books.AddBook("kept", "/k", 5);
  books.SaveToFile(root + "Mybook/good.mivo");
  const std::string good = Get("Mybook/good.mivo");
  // Overwrites one header field of the good file: 0 is the count, 4 the names offset, 8 the paths
  // offset.
  auto patched = [&](size_t at, int32_t v) { return WithI32(good, at, v); };
  const int32_t namesAt = rtl::GetI32(good.data() + 4);
  using F = rtl::TReadFailure;
  struct Damage {
    std::string bytes;
    F failure;
    const char* part;  // what the refusal names, and where
    int64_t offset;
  };
  // The 7-byte file holds the count but only part of the field at 4, hence offset 4. In the last
  // case 12 extra bytes make room for a second entry, so the count passes and reading fails only
  // at the names.
  const Damage damaged[] = {
      {good.substr(0, 7), F::Truncated, "recent books header", 4},  // no whole header
      {patched(0, 0x7FFFFFFF), F::BadCount, "book entries", 12},     // more entries than bytes
      {patched(0, -1), F::BadCount, "book entries", 12},
      {patched(4, 100000), F::BadValue, "book names", 100000},  // names outside the file
      {patched(8, -5), F::BadValue, "book paths", -5},
      {patched(0, 2).append(12, '\0'), F::Truncated, "book names", namesAt},  // two entries, one name
  };
  for (const Damage& d : damaged) {
    SCOPED_TRACE(rtl::HexOf(d.bytes.substr(0, 12)));
    Put("Mybook/bad.mivo", d.bytes);
    const rtl::TReadResult read = books.LoadFromFile(root + "Mybook/bad.mivo");
    EXPECT_EQ(read.What, d.failure);
    EXPECT_EQ(read.Structure, d.part);
    EXPECT_EQ(read.Offset, d.offset);
    // Book 5 from before the loop survives each refused load.
    EXPECT_EQ(Ids(books), "5 ");
  }
  EXPECT_THROW(books.SaveToFile(root + "no/such/folder/x.mivo"), rtl::EFileError);
}

}  // namespace
