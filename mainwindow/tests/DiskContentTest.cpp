/*
 * Installs book lists from a content disc into a program folder and checks what lands there. The
 * fixture lays out both in a temporary directory and packs list files in memory; the tests add the
 * source files, call InstallDiskList for one list or InstallDiskContent for the whole disc, and
 * read back the Download, lib and temp folders. Two plain tests come first, for the text helpers
 * and the folder copy underneath.
 */
#include <gtest/gtest.h>

#include "book/BookListFile.h"
#include "foundation/BookWavList.h"
#include "mainwindow/DiskContent.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "testing/CapturedLog.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"

using namespace vizu;

namespace {

TEST(DiskContentText, QuotedParametersAndTrailingSeparators) {
  std::string params = "\"<cddir>\\a.htm\" \"Title\" \"Label\" \"\" ";
  EXPECT_EQ(GetQuotedParam(params, 1), "<cddir>\\a.htm");
  EXPECT_EQ(GetQuotedParam(params, 3), "Label");
  // The fourth parameter is present but empty and the fifth does not exist; both come back as "",
  // so a caller cannot tell them apart.
  EXPECT_EQ(GetQuotedParam(params, 4), "");
  EXPECT_EQ(GetQuotedParam(params, 5), "");
  EXPECT_EQ(GetQuotedParam("\"unclosed", 1), "");
  EXPECT_EQ(GetQuotedParam("no quotes", 1), "");

  // A path that already ends in either kind of slash keeps its single one, and an empty path stays
  // empty instead of turning into a lone separator.
  const std::pair<std::string, std::string> paths[] = {
      {"/a/b", "/a/b/"}, {"/a/b/", "/a/b/"}, {"C:\\a\\", "C:\\a\\"}, {"", ""}};
  // The binding copies each pair, because the array is const while EnsureTrailingBackslash changes
  // its argument in place.
  for (auto [in, out] : paths) {
    EnsureTrailingBackslash(in);
    EXPECT_EQ(in, out);
  }
}

TEST(DiskContentFiles, CopyFolderCopiesTheTreeOverwriting) {
  standin::TTempFolder tmp;
  std::string src = tmp.Path() + "/src", dst = tmp.Path() + "/dst";
  ASSERT_TRUE(rtl::ForceDirectories(src + "/sub/deeper"));
  ASSERT_TRUE(rtl::WriteFileBytes(src + "/a.htm", "new a"));
  ASSERT_TRUE(rtl::WriteFileBytes(src + "/sub/deeper/b.png", "b"));
  ASSERT_TRUE(rtl::ForceDirectories(dst));
  // The old text is longer on purpose: writing the 5 new bytes over it without cutting the file
  // would leave "new a, longer".
  ASSERT_TRUE(rtl::WriteFileBytes(dst + "/a.htm", "old a, longer"));

  EXPECT_TRUE(CopyFolder(src, dst));
  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(dst + "/a.htm", bytes));
  EXPECT_EQ(bytes, "new a");
  ASSERT_TRUE(rtl::ReadFileBytes(dst + "/sub/deeper/b.png", bytes));
  EXPECT_EQ(bytes, "b");
}

// A disc (its content root with lib/ and Data/) and a program folder.
class DiskInstall : public ::testing::Test {
 protected:
  DiskInstall() {
    rtl::ForceDirectories(DiscRoot + "/lib");
    rtl::ForceDirectories(DiscRoot + "/Data");
    rtl::ForceDirectories(App + "lib");
    rtl::ForceDirectories(App + "temp");
    rtl::ForceDirectories(App + "Download");
    Disc.Drive = 1;  // the content is present
    Disc.ContentRoot = DiscRoot;
  }

  // Packs a header and one record per name, as a list file has them. Passing another type gives a
  // well-formed file that is no book list.
  static std::string List(const std::vector<std::string>& names, const std::string& type = "Mivo_List") {
    TBookListHeader header;
    header.FileType = type;
    header.RecordCount = static_cast<int32_t>(names.size());
    // The records follow the header directly, so their offset is the header's own size.
    header.RecordsOffset = static_cast<int32_t>(TBookListHeader::kSize);
    std::string data = header.Pack();
    for (const auto& n : names) {
      TBookListRecord record;
      record.FileName = n;
      data += record.Pack();
    }
    return data;
  }

  // The read's result is dropped, so callers compare with non-empty text and a missing file should
  // show as a mismatch.
  std::string Read(const std::string& path) {
    std::string bytes;
    rtl::ReadFileBytes(path, bytes);
    return bytes;
  }

  standin::TTempFolder tmp_;
  // Built from tmp_, so it must stay declared after it: members are initialised in declaration
  // order.
  std::string DiscRoot = tmp_.Path() + "/disc";
  // Ends in a slash, unlike DiscRoot, so the tests append folder names to it directly.
  std::string App = tmp_.Path() + "/app/";
  TCDDirClass Disc;
  rtl::TManualServices services_;
};

// The list names four .mivo files, each covering one case: book1 is in Data, book2 has only a
// .mivm there, book3 has only an mp3 in the disc's root and arrives renamed to .mivm, and book4 is
// already in Download, where the copy on hand wins over the disc's.
TEST_F(DiskInstall, BooksComeFromDataOrTheirSoundTwinAndStayWhenPresent) {
  rtl::WriteFileBytes(DiscRoot + "/Data/book1.mivo", "book1");
  rtl::WriteFileBytes(DiscRoot + "/Data/book2.mivm", "sound2");
  rtl::WriteFileBytes(DiscRoot + "/book3.mp3", "mp3 of 3");
  rtl::WriteFileBytes(DiscRoot + "/Data/book4.mivo", "disc 4");
  rtl::WriteFileBytes(App + "Download/book4.mivo", "mine 4");
  rtl::WriteFileBytes(tmp_.Path() + "/list.mivo", List({"book1.mivo", "book2.mivo", "book3.mivo", "book4.mivo"}));

  EXPECT_TRUE(InstallDiskList(Disc, App, tmp_.Path() + "/list.mivo"));
  EXPECT_EQ(Read(App + "Download/book1.mivo"), "book1");
  EXPECT_EQ(Read(App + "Download/book2.mivm"), "sound2");
  EXPECT_EQ(Read(App + "Download/book3.mivm"), "mp3 of 3");
  EXPECT_EQ(Read(App + "Download/book4.mivo"), "mine 4");
}

TEST_F(DiskInstall, ListNamesThatLeaveTheFoldersAreSkipped) {
  // A list names "..\x" to reach past Data/ on the disc and Download/ here.
  rtl::WriteFileBytes(DiscRoot + "/secret.mivo", "disc secret");
  rtl::ForceDirectories(DiscRoot + "/Data/sub");
  // This file does exist under Data, so its absence from Download later shows that the name was
  // refused for its folder part and not for want of a source.
  rtl::WriteFileBytes(DiscRoot + "/Data/sub/x.mivo", "nested");
  rtl::WriteFileBytes(DiscRoot + "/Data/ok.mivo", "ok");
  rtl::WriteFileBytes(tmp_.Path() + "/list.mivo",
                      List({"../secret.mivo", "..\\secret.mivo", "sub/x.mivo", "..", "", "ok.mivo"}));
  standin::TCapturedLog log;

  // Refused names do not fail the list; the one good book is still installed.
  EXPECT_TRUE(InstallDiskList(Disc, App, tmp_.Path() + "/list.mivo"));
  EXPECT_EQ(Read(App + "Download/ok.mivo"), "ok");
  // Joining "../secret.mivo" to Download would put the file here, one level up.
  EXPECT_FALSE(rtl::FileExists(App + "secret.mivo"));
  EXPECT_FALSE(rtl::FileExists(App + "Download/sub/x.mivo"));
  EXPECT_EQ(rtl::ListFolder(App + "Download").size(), 1u);
  // One log line for each refused name: of the six entries only ok.mivo passes, and the empty name
  // counts as refused too.
  EXPECT_EQ(log.Lines().size(), 5u);
}

TEST_F(DiskInstall, RefusesWhatIsNotABookList) {
  rtl::WriteFileBytes(tmp_.Path() + "/other.mivo", List({"book1.mivo"}, "Mivo_Book"));
  // Only the type's characters, with no room for the count and offset that a header also holds.
  rtl::WriteFileBytes(tmp_.Path() + "/short.mivo", "Mivo_List");
  // The type is matched without regard to case, and a list of zero records is valid: this is the
  // one file here that succeeds.
  rtl::WriteFileBytes(tmp_.Path() + "/empty.mivo", List({}, "MIVO_LIST"));
  std::string cut = List({"a.mivo", "b.mivo"});
  // The header still promises two records, but the second lacks its last 10 bytes.
  rtl::WriteFileBytes(tmp_.Path() + "/cut.mivo", cut.substr(0, cut.size() - 10));
  EXPECT_FALSE(InstallDiskList(Disc, App, tmp_.Path() + "/other.mivo"));
  EXPECT_FALSE(InstallDiskList(Disc, App, tmp_.Path() + "/short.mivo"));
  EXPECT_FALSE(InstallDiskList(Disc, App, tmp_.Path() + "/missing.mivo"));
  EXPECT_FALSE(InstallDiskList(Disc, App, tmp_.Path() + "/cut.mivo"));
  EXPECT_TRUE(InstallDiskList(Disc, App, tmp_.Path() + "/empty.mivo"));
}

TEST_F(DiskInstall, InstallsEveryListOfTheDiscWithItsWordList) {
  rtl::WriteFileBytes(DiscRoot + "/Data/book1.mivo", "book1");
  rtl::WriteFileBytes(DiscRoot + "/lib/List0001234567.mivo", List({"book1.mivo"}));
  rtl::WriteFileBytes(DiscRoot + "/lib/Word0001234567.mivo", "words");
  // The name fits the pattern but the type does not: it yields no id, and the install as a whole
  // still returns true.
  rtl::WriteFileBytes(DiscRoot + "/lib/ListBad.mivo", List({"book1.mivo"}, "Other"));
  rtl::WriteFileBytes(DiscRoot + "/lib/Other.mivo", List({"book1.mivo"}));
  // Filled beforehand to show that the install empties the ids it is given before adding its own.
  rtl::TStringList ids{"from an earlier disc"};

  EXPECT_TRUE(InstallDiskContent(Disc, App, ids));
  ASSERT_EQ(ids.Count(), 1);
  // The id is the part of the file name between "List" and the extension; the same digits find the
  // matching Word file.
  EXPECT_EQ(ids[0], "0001234567");
  EXPECT_EQ(Read(App + "lib/List0001234567.mivo"), List({"book1.mivo"}));
  EXPECT_EQ(Read(App + "temp/Word0001234567.mivo"), "words");
  EXPECT_EQ(Read(App + "Download/book1.mivo"), "book1");
  EXPECT_FALSE(rtl::FileExists(App + "lib/Other.mivo"));
}

TEST_F(DiskInstall, GivingUpOnTheDiscStopsTheInstall) {
  rtl::WriteFileBytes(DiscRoot + "/lib/List0001234567.mivo", List({"book1.mivo"}));
  Disc.Drive = 0;  // no disc in any drive
  // The scripted answer to the box asking for the disc. A single box afterwards shows that
  // cancelling ends the install without asking again, before any list is copied.
  services_.BoxAnswers = {rtl::mrCancel};
  rtl::TStringList ids;
  EXPECT_FALSE(InstallDiskContent(Disc, App, ids));
  EXPECT_EQ(services_.Boxes.size(), 1u);
  EXPECT_EQ(ids.Count(), 0);
  EXPECT_FALSE(rtl::FileExists(App + "lib/List0001234567.mivo"));
}

}  // namespace
