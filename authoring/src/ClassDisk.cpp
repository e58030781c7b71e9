// Installer scripts and start lines of the offline disks. Course and book names come
// from the services and the lists: they are escaped for the script compiler and kept
// out of the quoted fields' delimiters.
#include "authoring_tools/ClassDisk.h"

#include <vector>

#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

const std::string kBom = "\xEF\xBB\xBF";
const char* const kDiskLine = "!define VEK_CDVAR \": [Mivo_${VEK_CDID}]\"";
const char* const kDemoLine = "CreateDirectory $INSTDIR\\K&Q\\DownLoad";

// Splits at LF and drops one CR ahead of it, so both styles of line end work. A final line break
// adds no empty line: "a\r\n\r\nb\r\n" gives a, an empty line and b.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

int FindLine(const std::vector<std::string>& lines, const std::string& line) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (rtl::SameText(lines[i], line)) return static_cast<int>(i);
  return -1;
}

std::string WithoutQuotesAndBreaks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '"' && c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace

// Finds the name in any letter case and reads the digits behind it: "?CourseID=123&p=1" gives 123.
// Returns 0 when there is no such name, no digit follows, or the number is zero or does not
// convert.
int32_t ReadCourseId(const std::string& address) {
  const std::string lower = rtl::LowerCase(address);
  const size_t at = lower.find("courseid=");
  if (at == std::string::npos) return 0;
  size_t end = at + 9;
  while (end < lower.size() && lower[end] >= '0' && lower[end] <= '9') ++end;
  int32_t id = 0;
  if (!rtl::TryStrToInt(lower.substr(at + 9, end - at - 9), id) || id <= 0) return 0;
  return id;
}

// Works on UTF-8 because the second byte of a GBK character can equal a backquote, which would
// then be escaped in the middle of the character. The text A "$5" becomes A $\"$$5$\".
std::string NsisText(const std::string& gbk) {
  std::string out;
  for (char c : rtl::GbkToUtf8(gbk)) {
    switch (c) {
      case '$': out += "$$"; break;
      case '"': out += "$\\\""; break;
      case '\'': out += "$\\'"; break;
      case '`': out += "$\\`"; break;
      case '\r': case '\n': break;
      default: out += c;
    }
  }
  return out;
}

std::string DiskStartLine(const std::string& startLink, const std::string& productTitle, const std::string& diskVar) {
  std::string line;
  // An empty field still gives a pair of quotes, so the later ones keep their places.
  for (const std::string& field : {startLink, productTitle, diskVar, rtl::Gbk("米沃网络英语学习平台 7.0")}) {
    if (!line.empty()) line += ' ';
    line += '"' + WithoutQuotesAndBreaks(field) + '"';
  }
  return line;
}

// All edits hang on the marker line: without it the template is copied with only its byte order
// mark and line ends made uniform, and the result still counts as success.
bool WriteDiskScript(const std::string& templatePath, const std::string& target, const TDiskScriptEdit& edit) {
  std::string text;
  if (!rtl::ReadFileBytes(templatePath, text)) return false;
  if (text.compare(0, kBom.size(), kBom) == 0) text.erase(0, kBom.size());
  std::vector<std::string> lines = SplitLines(text);
  const int marker = FindLine(lines, kDiskLine);
  if (marker >= 0) {
    const std::vector<std::string> head = {"!define VEK_PRODUCTNAME \"" + NsisText(edit.ProductTitle) + "\"",
                                           "!define VEK_CDID \"" + NsisText(edit.DiskId) + "\""};
    if (edit.ClassDisk) {
      const std::vector<std::string> course = {
          "!define VEK_CDVAR \": [Mivo_Class_${VEK_CDID}]\"",
          "!define VEK_LINKPARAMETERS '\"mivo://<cddir>/BookList/index.mht\" \"${VEK_PRODUCTNAME}\" \"${VEK_CDVAR}\" "
          "\"${VEK_CLASSNAME}\"'",
          "!define VEK_RUNPARAMETERS '$\\\"mivo://<cddir>/BookList/index.mht$\\\" $\\\"${VEK_PRODUCTNAME}$\\\" "
          "$\\\"${VEK_CDVAR}$\\\" $\\\"${VEK_CLASSNAME}$\\\"'"};
      // The marker and the two lines behind it give way to the class versions; min keeps the erase
      // inside a template that ends sooner. The ${...} parts are left for the script compiler to
      // expand.
      lines.erase(lines.begin() + marker, lines.begin() + std::min<size_t>(marker + 3, lines.size()));
      lines.insert(lines.begin() + marker, course.begin(), course.end());
    }
    // Goes in at the same index, so the definitions of product name and disk id stand ahead of the
    // lines that use them.
    lines.insert(lines.begin() + marker, head.begin(), head.end());
    // Searched after the edits above, since they shift the lines. -1 covers both no demo and no
    // such line.
    const int demoAt = edit.Demo ? FindLine(lines, kDemoLine) : -1;
    if (demoAt >= 0) {
      const std::vector<std::string> demo = {
          kDemoLine,
          "CreateDirectory \"$INSTDIR\\K&Q\\Lib\\Mivo_${VEK_CDID}\\lib\"",
          "CreateDirectory \"$INSTDIR\\K&Q\\Lib\\Mivo_${VEK_CDID}\\DATA\"",
          "CreateDirectory \"$INSTDIR\\K&Q\\Lib\\Mivo_${VEK_CDID}\\BookList\"",
          "CopyFiles \"$EXEDIR\\lib\\*\" \"$INSTDIR\\K&Q\\Lib\\Mivo_${VEK_CDID}\\lib\"",
          "CopyFiles \"$EXEDIR\\BookList\\*\" \"$INSTDIR\\K&Q\\Lib\\Mivo_${VEK_CDID}\\BookList\"",
          "CopyFiles $EXEDIR\\DATA\\*.mivo $INSTDIR\\K&Q\\DownLoad",
          "CopyFiles \"$EXEDIR\\info.ini\" \"$INSTDIR\\K&Q\\Lib\\Mivo_${VEK_CDID}\"",
          "CopyFiles \"$EXEDIR\\DATA\\*.*\" \"$INSTDIR\\K&Q\\Lib\\Mivo_${VEK_CDID}\\DATA\""};
      lines.insert(lines.begin() + demoAt, demo.begin(), demo.end());
    }
  }
  std::string out = kBom;
  for (const std::string& line : lines) out += line + "\r\n";
  return rtl::ReplaceFileBytes(target, out);
}

// Stops at the first failure and leaves the files already written. For course 12 the scripts are
// named MivoDisk7_Class_12_V.nsi and MivoDisk7_Class_12_X.nsi.
bool WriteClassDiskFiles(const std::string& diskFolder, const std::string& downloadFolder, int32_t courseId,
                         const std::string& courseName) {
  const std::string c = std::to_string(courseId);
  const std::string title = rtl::Gbk("米沃 - ") + courseName;
  rtl::TStringList info;
  // The last argument spells out what ${VEK_CDVAR} expands to in the class scripts, so the two
  // have to change together.
  info.Add(DiskStartLine("mivo://<cddir>/BookList/index.mht", title, ": [Mivo_Class_" + c + "]"));
  if (!rtl::ReplaceFileBytes(diskFolder + "/info.ini", info.Text())) return false;
  for (const char* v : {"V", "X"}) {
    const std::string source = downloadFolder + "/MivoDisk7_" + v + ".nsi";
    if (!rtl::FileExists(source)) return false;
    if (!WriteDiskScript(source, diskFolder + "/MivoDisk7_Class_" + c + "_" + v + ".nsi", {title, c, true, false}))
      return false;
  }
  return true;
}

}  // namespace vizu
