#pragma once
// Disk folders for offline use: the start line of a disk's info.ini and the
// installer scripts made from the program's NSIS templates, for class disks (a
// course's pages) and book disks (a range of a book list's books).
#include <cstdint>
#include <string>

namespace vizu {

// Every digit after "courseid=" (letter case ignored) as a number; 0 when there is
// none or it is no positive number that fits.
int32_t ReadCourseId(const std::string& address);

// GBK text as it goes between the double quotes of an NSIS string: UTF-8, with "$",
// quotes and back quotes escaped and line breaks dropped.
std::string NsisText(const std::string& gbk);

// The disk's start line: four double-quoted fields separated by single spaces (GBK;
// double quotes and line breaks of the texts are dropped, a field cannot hold them).
std::string DiskStartLine(const std::string& startLink, const std::string& productTitle, const std::string& diskVar);

struct TDiskScriptEdit {
  std::string ProductTitle;  // GBK
  std::string DiskId;
  bool ClassDisk = false;  // the disk line and the two after it name a course's pages
  bool Demo = false;       // a demo book disk also copies its books into the disk's own folders
};
// Reads an installer template (UTF-8, with or without a byte-order mark), puts the
// disk's definitions in front of its disk line and writes target with a byte-order
// mark. A template without the disk line is written unchanged. False when the
// template cannot be read or the target not written.
bool WriteDiskScript(const std::string& templatePath, const std::string& target, const TDiskScriptEdit& edit);

// The files of class disk C in diskFolder: info.ini and the "_V" and "_X" scripts
// made from the templates in downloadFolder ("MivoDisk7_V.nsi", "MivoDisk7_X.nsi").
// Stops at a template that is missing.
bool WriteClassDiskFiles(const std::string& diskFolder, const std::string& downloadFolder, int32_t courseId,
                         const std::string& courseName);

}  // namespace vizu
