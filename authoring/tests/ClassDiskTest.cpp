/*
 * Checks the files written for a class disk: the course number read from an address, the info.ini
 * line and the two installer scripts. Generated scripts are read back as lines and compared with
 * the templates they came from, then handed to the real script compiler, so both the wording and
 * the escaping are tested. Each test that writes files works in a temporary folder of its own.
 */
#include "authoring_tools/ClassDisk.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "testing/TempFolder.h"
#include "testing/BuildPaths.h"

using namespace vizu;

namespace {

const std::string kTemplates = standin::BuildPath("VIZU_DISK_TEMPLATES");

// The file must begin with the UTF-8 byte order mark; it is cut off before the split so that the
// first line compares as plain text.
std::vector<std::string> Lines(const std::string& path) {
  std::string text;
  EXPECT_TRUE(rtl::ReadFileBytes(path, text));
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  rtl::TStringList list;
  list.SetText(text.substr(3));
  return list.Lines();
}

// The script compiler takes the script with warnings counted as errors.
bool Compiles(const std::string& dir, const std::string& script) {
  // The script is named relative to dir, hence the cd first. Output is discarded, so the exit
  // status alone decides, and a machine without makensis fails here too.
  const std::string command = "cd '" + dir + "' && makensis -V1 -WX '" + script + "' > /dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

TEST(ClassDisk, CourseIdTakesEveryDigit) {
  struct Case {
    const char* address;
    int32_t id;
  };
  // The key matches in any case and the digits end at "&", so "courseid=12&x=1" gives 12. A
  // missing key, no digits, or 99999999999, which is past the int32_t range, gives 0.
  for (const Case& c : {Case{"http://disk.example/class/start.aspx?CourseID=12345", 12345},
                        Case{"start.aspx?courseid=12&x=1", 12}, Case{"start.aspx?courseid=7", 7},
                        Case{"start.aspx?course=12", 0}, Case{"start.aspx?courseid=abc", 0},
                        Case{"start.aspx?courseid=0", 0}, Case{"start.aspx?courseid=99999999999", 0}}) {
    EXPECT_EQ(ReadCourseId(c.address), c.id) << c.address;
  }
}

TEST(ClassDisk, ScriptsNameTheCourseAndCompileWithQuotesAndDollarsInTheName) {
  standin::TTempFolder folder;
  const std::string dir = folder.Path();
  const std::string name = rtl::Gbk("英语 \"精读\" $5 课's`");
  ASSERT_TRUE(WriteClassDiskFiles(dir, kTemplates, 12345, name));

  rtl::TStringList info;
  ASSERT_TRUE(info.LoadFromFile(dir + "/info.ini"));
  // info.ini is GBK and loses the name's double quotes, since they delimit its fields; the dollar,
  // apostrophe and backquote stay.
  EXPECT_EQ(info[0], rtl::Gbk("\"mivo://<cddir>/BookList/index.mht\" \"米沃 - 英语 精读 $5 课's`\" "
                              "\": [Mivo_Class_12345]\" \"米沃网络英语学习平台 7.0\""));

  const std::vector<std::string> templateLines = Lines(kTemplates + "/MivoDisk7_V.nsi");
  // Searched in the V template only but used for both scripts, so the two templates must agree
  // down to this line.
  const int marker = static_cast<int>(
      std::find(templateLines.begin(), templateLines.end(), "!define VEK_CDVAR \": [Mivo_${VEK_CDID}]\"") -
      templateLines.begin());
  for (const char* v : {"V", "X"}) {
    const std::string script = std::string("MivoDisk7_Class_12345_") + v + ".nsi";
    const std::vector<std::string> lines = Lines(dir + "/" + script);
    // Three template lines give way to five, hence two more.
    ASSERT_EQ(lines.size(), Lines(kTemplates + "/MivoDisk7_" + v + ".nsi").size() + 2);
    // In an NSIS string a quote is written $\" and a dollar $$, so "$5" becomes "$$5".
    EXPECT_EQ(lines[marker], "!define VEK_PRODUCTNAME \"米沃 - 英语 $\\\"精读$\\\" $$5 课$\\'s$\\`\"");
    EXPECT_EQ(lines[marker + 1], "!define VEK_CDID \"12345\"");
    EXPECT_EQ(lines[marker + 2], "!define VEK_CDVAR \": [Mivo_Class_${VEK_CDID}]\"");
    EXPECT_EQ(lines[marker + 3],
              "!define VEK_LINKPARAMETERS '\"mivo://<cddir>/BookList/index.mht\" \"${VEK_PRODUCTNAME}\" "
              "\"${VEK_CDVAR}\" \"${VEK_CLASSNAME}\"'");
    EXPECT_EQ(lines[marker + 4],
              "!define VEK_RUNPARAMETERS '$\\\"mivo://<cddir>/BookList/index.mht$\\\" $\\\"${VEK_PRODUCTNAME}$\\\" "
              "$\\\"${VEK_CDVAR}$\\\" $\\\"${VEK_CLASSNAME}$\\\"'");
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + marker),
              std::vector<std::string>(templateLines.begin(), templateLines.begin() + marker));
    EXPECT_TRUE(Compiles(dir, script)) << script;
  }
}

TEST(ClassDisk, DiskLineIsFoundInAnyCaseAndItsAbsenceLeavesTheScriptAsItWas) {
  standin::TTempFolder folder;
  const std::string dir = folder.Path();
  ASSERT_TRUE(rtl::WriteFileBytes(dir + "/lower.nsi", "; x\r\n!DEFINE vek_cdvar \": [mivo_${vek_cdid}]\"\r\na\r\nb\r\nc\r\n"));
  ASSERT_TRUE(WriteDiskScript(dir + "/lower.nsi", dir + "/out.nsi", {"T", "9", true, false}));
  const std::vector<std::string> out = Lines(dir + "/out.nsi");
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(out.begin(), out.begin() + 4),
            (std::vector<std::string>{"; x", "!define VEK_PRODUCTNAME \"T\"", "!define VEK_CDID \"9\"",
                                      "!define VEK_CDVAR \": [Mivo_Class_${VEK_CDID}]\""}));
  EXPECT_EQ(out[6], "c");  // the disk line and the two after it are replaced
  ASSERT_TRUE(rtl::WriteFileBytes(dir + "/none.nsi", "; x\r\nSection\r\nSectionEnd\r\n"));
  ASSERT_TRUE(WriteDiskScript(dir + "/none.nsi", dir + "/out.nsi", {"T", "9", true, false}));
  // Without the disk line nothing is inserted, yet the write succeeds and replaces the earlier
  // out.nsi.
  EXPECT_EQ(Lines(dir + "/out.nsi"), (std::vector<std::string>{"; x", "Section", "SectionEnd"}));
  EXPECT_FALSE(WriteClassDiskFiles(dir, dir + "/missing", 1, "x"));
}

}  // namespace
