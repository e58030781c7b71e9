#pragma once
// A fresh program folder per test for the list, word-record and settings tests,
// with the program-wide state they touch put back to its start values.
#include <gtest/gtest.h>

#include <string>

#include "book/BookListFile.h"
#include "book/RecentBooks.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "rtl/ByteRecord.h"
#include "rtl/DateTime.h"
#include "rtl/Installed.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Streams.h"
#include "testing/TempFolder.h"

// bytes with the 32-bit value at offset at replaced: a damaged count or offset.
inline std::string WithI32(std::string bytes, size_t at, int32_t value) {
  rtl::PutI32(bytes.data() + at, value);
  return bytes;
}

class ListsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp.Path().empty());
    root = temp.Path() + "/";
    vizu::InitProgramFolders(root);
    rtl::ForceDirectories(root + "lib");
    vizu::WordState().Reset();
    vizu::BookListState().Reset();
    vizu::BookListState().OpenBookList.ServiceUrls = vizu::DefaultServiceUrls();
    vizu::UserSettings().Reset();
    vizu::SetFastestMirror("");
    vizu::BookWavState().Reset();
  }
  void Put(const std::string& rel, const std::string& bytes) {
    rtl::ForceDirectories(rtl::ExtractFilePath(root + rel));
    ASSERT_TRUE(rtl::WriteFileBytes(root + rel, bytes));
  }
  std::string Get(const std::string& rel) {
    std::string d;
    rtl::ReadFileBytes(root + rel, d);
    return d;
  }
  standin::TTempFolder temp;
  std::string root;
};
