// What the staff tools write replaces the file that was there only when it went in
// whole: with the disk full (a file size limit, the same failed write(2)) each one
// reports the failure and the old file stays as it was, byte for byte.
#include <gtest/gtest.h>

#include <functional>

#include "authoring/BookWriter.h"
#include "authoring/WordBookWriter.h"
#include "authoring_tools/ClassDisk.h"
#include "authoring_tools/LessonExport.h"
#include "authoring_tools/OfflineDisk.h"
#include "authoring_tools/PhoneProject.h"
#include "book/BookListFile.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/FileSizeLimit.h"
#include "testing/TempFolder.h"

using namespace vizu;

namespace {

TEST(SafeSaves, AStaffToolsFailedWriteKeepsTheFileThatWasThere) {
  standin::TTempFolder folder;
  const std::string dir = folder.Path() + "/";
  ASSERT_TRUE(rtl::WriteFileBytes(dir + "disk.nsi", "; x\r\n!define VEK_CDVAR \": [Mivo_${VEK_CDID}]\"\r\na\r\nb\r\n"));
  std::string audio(3000, '\x11');
  ASSERT_TRUE(rtl::WriteFileBytes(dir + "book.mivo", PcmWaveHeader(22050, 3000) + audio + std::string(600, 'B')));
  const TOpenBookList openList = BookListState().OpenBookList;
  BookListState().OpenBookList = TOpenBookList{};
  ASSERT_TRUE(WriteBookListFile(dir + "list.mivo"));
  BookListState().OpenBookList = openList;
  std::string list;
  ASSERT_TRUE(rtl::ReadFileBytes(dir + "list.mivo", list));

  struct TCase {
    const char* what;
    std::string old;  // what the target holds before; the tool may read it
    std::function<bool(const std::string& target)> write;
  };
  const TCase cases[] = {
      {"word book", "an older word book",
       [](const std::string& t) { return WriteWordBook(t, {{101, "apple", "a", "a", "ID3"}}); }},
      {"disk script", "an older script",
       [&](const std::string& t) { return WriteDiskScript(dir + "disk.nsi", t, {"Title", "9", true, false}); }},
      {"disk start page", "<html>\r\n<body><table id=\"diskBook\"><tr>\r\n</html>\r\n",
       [](const std::string& t) { return EditDiskIndexPage(t, "list.mivo", 7, "A title", false); }},
      {"lesson wave", "an older wave",
       [&](const std::string& t) { return ExtractLessonWave({dir + "book.mivo", 44, 2000, {}}, 0, t) >= 0; }},
      {"list title", list, [](const std::string& t) { return SetBookListTitle(t, "A new title"); }},
      {"phone project file", "<name>Kel_Loading_Activity</name>\n",
       [](const std::string& t) { return ReplaceInFile(t, "Kel_Loading_Activity", "Kel_Mivo_0007"); }},
      {"PCM book", "an older book", [](const std::string& t) { return WriteBookFile(t, TBookContent{}); }},
  };
  for (const TCase& c : cases) {
    const std::string target = dir + "target";
    ASSERT_TRUE(rtl::WriteFileBytes(target, c.old));
    {
      standin::TFileSizeLimit full(16);
      EXPECT_FALSE(c.write(target)) << c.what;
    }
    std::string now;
    ASSERT_TRUE(rtl::ReadFileBytes(target, now));
    EXPECT_TRUE(now == c.old) << c.what << " changed the file it could not write";
    EXPECT_FALSE(rtl::FileExists(target + ".part")) << c.what;
    EXPECT_TRUE(c.write(target)) << c.what;  // the same write with room for it
    ASSERT_TRUE(rtl::ReadFileBytes(target, now));
    EXPECT_FALSE(now == c.old) << c.what;
  }
}

}  // namespace
