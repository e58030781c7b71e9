#pragma once
// Book lists and lesson packages as the pane's services and discs hand them out.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "BookFixtures.h"
#include "PackageFixtures.h"
#include "book/BookListFile.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"
#include "testing/TempFolder.h"

namespace bookpane_test {

// A host folder the pane takes as its work folder: the title file marks it.
inline void MakePaneHostFolder(const std::string& folder) {
  ASSERT_TRUE(rtl::ForceDirectories(folder + "LIB"));
  ASSERT_TRUE(rtl::ForceDirectories(folder + "User"));
  std::ofstream(folder + "LIB/DefaultTitle.mivo") << "t";
}

// A list file of one book with the given lessons (id, file name, size in KB), and
// the mirror its lessons come from.
inline std::string ListBytes(int32_t listId, const std::vector<std::tuple<int32_t, std::string, int32_t>>& lessons,
                             const std::string& mirror = "") {
  standin::TTempFolder scratch;
  rtl::TInstalledCopy<vizu::TBookListState> lists;
  if (!mirror.empty()) lists.OpenBookList.MirrorList = rtl::TStringList{mirror};
  lists.OpenBookList.Header.FileType = "Mivo_List";
  lists.OpenBookList.Header.ListId = listId;
  lists.OpenBookList.Header.Title = "Stand-in book";
  for (auto& [id, file, size] : lessons) {
    vizu::TBookListRecord r;
    r.BookId = id;
    r.Name = "Lesson " + std::to_string(id);
    r.FileName = file;
    r.FileSize = size;
    r.Version = 46000;
    lists.OpenBookList.Records.push_back(r);
  }
  lists.OpenBookList.Header.RecordCount = static_cast<int32_t>(lessons.size());
  const std::string path = scratch.Path() + "/list.mivo";
  EXPECT_TRUE(vizu::WriteBookListFile(path));
  std::string bytes;
  EXPECT_TRUE(rtl::ReadFileBytes(path, bytes));
  return bytes;
}

// A book whose lessons carry the given ids, as a downloaded package.
inline std::string PackageOf(int32_t first, int32_t second) {
  vizu::TBookContent book = vizu::fixtures::SampleBook();
  book.Lessons[0].Entry.LessonId = first;
  book.Lessons[1].Entry.LessonId = second;
  return vizu::fixtures::MakeContentPackage(book).Bytes();
}

}  // namespace bookpane_test
