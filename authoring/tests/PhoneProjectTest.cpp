/*
 * Checks how an Android project is made for a book list: its names, the renaming of a template
 * project, and the packing of the books into one data file. PhoneNames turns the list number into
 * the folders and identifiers that the other steps work with. RenamePhoneProject then puts those
 * names and the title into the template, and PackPhoneBooks downloads the books into the work
 * folder. The results are read back from disk, the XML through a parser, so a title that broke the
 * markup would fail to load.
 */
#include "authoring_tools/PhoneProject.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "TransferTestSupport.h"
#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

using namespace vizu;

namespace {

class PhoneProject : public vizu_test::TTransferTest {
 protected:
  // The paths from PhoneNames are built on the global root folder, so it has to point at the
  // temporary folder before a test asks for names.
  PhoneProject() {
    saved_ = ProgramState().AppRootPath;
    ProgramState().AppRootPath = Dir + "/";
  }
  ~PhoneProject() override { ProgramState().AppRootPath = saved_; }

  std::string Read(const std::string& path) {
    std::string text;
    EXPECT_TRUE(rtl::ReadFileBytes(path, text)) << path;
    return text;
  }

 private:
  std::string saved_;
};

TEST_F(PhoneProject, NamesComeFromTheFourDigitListNumber) {
  struct Case {
    int32_t number;
    bool mobile;
    const char *folder, *package, *activity, *replaced, *project;
  };
  // The number is padded to four digits, 7 giving 0007, and the mobile form differs in package,
  // activity and project folder but not in the pattern of its work folder.
  for (const Case& c : {Case{7, false, "PhoneBook/0007/", "kel0007", "Kel_Mivo_0007", "Kel_Loading_Activity",
                             "PhoneTemplate/KelBook_0007/"},
                        Case{2413, true, "PhoneBook/2413/", "kel_m2413", "Kel_Mivo_M_2413", "Demo",
                             "PhoneTemplate/KelBook_M_2413/"}}) {
    const TPhoneNames n = PhoneNames(c.number, c.mobile);
    EXPECT_EQ(n.WorkFolder, Dir + "/" + c.folder);
    EXPECT_EQ(n.Package, c.package);
    EXPECT_EQ(n.Activity, c.activity);
    EXPECT_EQ(n.Replaced, c.replaced);
    EXPECT_EQ(n.Project, Dir + "/" + c.project);
  }
  // The name ends at the underscore; a space does not cut it.
  EXPECT_EQ(PhoneAppName("Reading_Club"), "Reading");
  EXPECT_EQ(PhoneAppName("Reading Club"), "Reading Club");
}

TEST_F(PhoneProject, RenamedProjectKeepsItsXmlAndTheTitleIntact) {
  for (bool mobile : {false, true}) {
    SCOPED_TRACE(mobile);
    const TPhoneNames n = PhoneNames(7, mobile);
    ASSERT_TRUE(WritePhoneTemplateProject(n.Project, mobile));
    // The title holds characters special to XML, to Android string resources or to both, and some
    // outside ASCII.
    const std::string title = "Tom & <Jerry> 'x' \"y\" \\ 读书";
    RenamePhoneProject(n, title);

    pugi::xml_document strings, manifest, project;
    ASSERT_TRUE(strings.load_file((n.Project + "res/values/strings.xml").c_str()));
    std::string name = strings.child("resources").find_child_by_attribute("string", "name", "app_name").text().get();
    // The parser has already undone the XML entities; what remains are the backslash escapes of
    // Android string resources. The double backslash is undone last, so that the single one it
    // leaves is not taken for the start of another escape.
    name = rtl::ReplaceAll(rtl::ReplaceAll(rtl::ReplaceAll(name, "\\'", "'"), "\\\"", "\""), "\\\\", "\\");
    EXPECT_EQ(name, title);
    ASSERT_TRUE(manifest.load_file((n.Project + "AndroidManifest.xml").c_str()));
    EXPECT_EQ(std::string(manifest.child("manifest").attribute("package").value()),
              "com.corvalune.vantorel." + n.Package);
    EXPECT_EQ(std::string(manifest.child("manifest").child("application").child("activity").attribute("android:name").value()),
              "com.kel.worker." + n.Activity);
    ASSERT_TRUE(project.load_file((n.Project + ".project").c_str()));
    EXPECT_EQ(std::string(project.child("projectDescription").child("name").text().get()), n.Activity);

    const std::string src = n.Project + "src/com/kel/worker/";
    // The main activity's source must move to its new name, since Java wants a public class in a
    // file of the same name.
    EXPECT_FALSE(rtl::FileExists(src + n.Replaced + ".java"));
    const std::string main = Read(src + n.Activity + ".java");
    EXPECT_NE(main.find("public class " + n.Activity + " "), std::string::npos);
    EXPECT_NE(main.find("import com.corvalune.vantorel." + n.Package + ".R;"), std::string::npos);
    // Other sources refer to the activity and to the package's R class, so they have to be changed
    // along with the main one or the project would not build.
    EXPECT_NE(Read(src + "IAPListener.java").find(n.Activity + ".class"), std::string::npos);
    EXPECT_NE(Read(src + "NavActivity.java").find("vantorel." + n.Package + ".R;"), std::string::npos);
  }
  // A key without its terminator leaves the file as it was.
  const std::string file = Dir + "/plain.txt";
  ASSERT_TRUE(rtl::WriteFileBytes(file, "<name>open\r\nend\r\n"));
  EXPECT_FALSE(ReplaceAfterKeyUtf8(file, "<name>", "</name>", "x"));
  EXPECT_EQ(Read(file), "<name>open\r\nend\r\n");
}

// The app's name as the generator writes it from the list title (GBK): cut at a "_"
// of its own, never inside a character whose second byte is "_", and with a leading
// "@" or "?" escaped so that the resource compiler takes it as text.
TEST_F(PhoneProject, TheAppNameIsCutBetweenCharactersAndALeadingReferenceMarkIsEscaped) {
  const std::string wide = "\xB5\x5F";  // one character, its second byte "_"
  struct Case {
    // The title is in GBK, as the list holds it, and written is the UTF-8 text expected in
    // strings.xml. In the second case the cut falls at the real underscore after the two converted
    // characters, not at the second byte of wide.
    std::string title, written;
  } cases[] = {
      {"Readers_A", "Readers"},
      {wide + rtl::Gbk("读书_会"), rtl::GbkToUtf8(wide) + "读书"},
      {wide, rtl::GbkToUtf8(wide)},
      {"ab\xD6", "ab"},  // a first byte with no second one is dropped
      {"@Home_Club", "\\@Home"},
      {"?Quiz", "\\?Quiz"},
      {"Tom@Home?", "Tom@Home?"},
  };
  int32_t number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // Counting up gives each case a project folder of its own, 0001 to 0007, so no case meets a
    // project already renamed.
    const TPhoneNames n = PhoneNames(++number, false);
    ASSERT_TRUE(WritePhoneTemplateProject(n.Project, false));
    // The name is cut while still in GBK and converted afterwards.
    RenamePhoneProject(n, rtl::GbkToUtf8(PhoneAppName(c.title)));
    pugi::xml_document strings;
    ASSERT_TRUE(strings.load_file((n.Project + "res/values/strings.xml").c_str()));
    // The backslash before @ or ? is still there after parsing, because it is an escape for the
    // resource compiler and not for XML.
    EXPECT_EQ(std::string(strings.child("resources").find_child_by_attribute("string", "name", "app_name").text().get()),
              c.written);
  }
}

TEST_F(PhoneProject, BooksArePackedInListOrderWithTheirOffsetsAndTheTitleGoesBack) {
  const TPhoneNames n = PhoneNames(7, false);
  ASSERT_TRUE(rtl::ForceDirectories(n.WorkFolder));
  TOpenBookList& list = BookListState().OpenBookList;
  list = {};
  list.Header.FileType = "Mivo_List";
  list.Header.ListId = 7;
  list.Header.Title = "Readers_A";
  // The second name carries a folder part, yet the book is asked for as plain b.mivo and must not
  // land outside the work folder.
  for (auto [id, file] : {std::pair{11, "a.mivo"}, std::pair{12, "../b.mivo"}}) {
    TBookListRecord r;
    r.BookId = id;
    r.FileName = file;
    list.Records.push_back(r);
  }
  list.Header.RecordCount = 2;
  rtl::ForceDirectories(Dir + "/Mybook");
  ASSERT_TRUE(WriteBookListFile(n.WorkFolder + "listinfo.mivo"));
  Server.On("/Mivo_ForProduct/MivoMediaFile/a.mivo", standin::TextReply("AAAAA"));
  Server.On("/Mivo_ForProduct/MivoMediaFile/b.mivo", standin::TextReply("BBB"));

  std::string ids;
  std::vector<std::string> memo;
  ASSERT_TRUE(PackPhoneBooks(n, Server.Url(""), ids, [&](const std::string& line) { memo.push_back(line); }));
  EXPECT_EQ(ids, "11,12");
  EXPECT_EQ(Read(n.WorkFolder + "workdata.mivo"), "AAAAABBB");
  // Each line holds a book's id, offset and length: the first has 5 bytes, so the second starts at
  // 5 and runs for 3.
  EXPECT_EQ(Read(n.WorkFolder + "datainfo.mivo"), "11,0,5,;\r\n12,5,3,;\r\n");
  EXPECT_FALSE(rtl::FileExists(n.WorkFolder + "a.mivo"));
  EXPECT_EQ(memo.size(), 4u);

  ASSERT_TRUE(SetBookListTitle(n.WorkFolder + "listinfo.mivo", std::string(200, 'T')));
  ASSERT_TRUE(ReadBookListFile(n.WorkFolder + "listinfo.mivo"));
  // A title of 200 characters is cut to 150, and the records after the header must survive the
  // rewrite.
  EXPECT_EQ(BookListState().OpenBookList.Header.Title, std::string(150, 'T'));
  EXPECT_EQ(BookListState().OpenBookList.Records.size(), 2u);

  Server.On("/Mivo_ForProduct/MivoMediaFile/b.mivo", standin::TextReply("gone", 404));
  // The ids are started afresh on each run and name the books packed before the failure, hence
  // "11" and not "11,12". An empty callback is accepted for the progress lines.
  EXPECT_FALSE(PackPhoneBooks(n, Server.Url(""), ids, nullptr));
  EXPECT_EQ(ids, "11");
  // This fixture restores the root folder but not the open list, so the test clears it.
  BookListState().Reset();
}

}  // namespace
