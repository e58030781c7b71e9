#pragma once
// Offline book disks and one-lesson packages: the lesson as it is shown written as a
// small book of its own, and the folder of a book disk (its list narrowed to the
// chosen books, start page, info.ini, installer scripts, the books' companion files).
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/BookWriter.h"
#include "book/BookFile.h"
#include "book/LessonExtras.h"
#include "rtl/StringList.h"

namespace vizu {

// The open lesson as shown, as the package writer takes it.
struct TLessonPackageSource {
  TBookInfoRecord Info;    // the open book's
  TLessonEntry Entry;      // id, page-picture count, colour, flag words, titles
  std::vector<TSentenceRecord> Sentences;
  std::vector<TSentenceExtra> Seen;  // the SEEN table's records, from sentence 1
  int32_t SeenCount = 0;             // the count the SEEN table holds
  std::vector<uint8_t> SectionShown; // by section number; a section past the end is hidden
  TExerciseCounts ExerciseHeader;
  std::vector<TExerciseItem> Items;    // question texts (74 bytes)
  std::vector<TExerciseGroup> Groups;  // questions (60 bytes)
  int32_t ShownHeight = 0;             // of the shown part of the page
  rtl::TStringList Strings, Strings2;
  std::vector<TBookPicture> Pictures;
  int32_t PageWidth = 550;             // the NPWD chunk's third field
  std::string BlackJpeg;               // a 2 x 2 black picture for the pictures left out
};

// "Temp_Mivoa.mivo" of the program folder.
std::string LessonPackagePath();
// The package: 512 bytes of silent audio, one speed mark 0 (readers step over it to
// the signature), the book's info record and one lesson of the included sentences
// (audio 48 + 4 x (n - 1), no length), questions and pictures, the SEEN and NPWD
// extras.
TBookContent BuildLessonPackage(const TLessonPackageSource& source);

// The lesson as a courseware book of its own: its audio (16-bit PCM, from the
// lesson's first byte) with the sentences moved along, only the plain sentences
// (SEEN type 0, in no section) and no exercise records. audioStart and audioLength
// are the lesson's range in its book.
TBookContent BuildCoursewareBook(const TLessonPackageSource& source, std::string samples, int32_t audioStart,
                                 int32_t audioLength);

// A book disk's start page: the list's anchor placed after the template's marker
// line (the demo page's or the full disk's). Title and file name are escaped for
// HTML. False when the marker line is missing (the page is then left alone).
bool EditDiskIndexPage(const std::string& path, const std::string& listFileName, int32_t listId,
                       const std::string& title, bool demo);

// Download/Mivo_ + the list id as four digits (+ "_demo") in the program folder.
std::string DefaultBookDiskFolder(int32_t listId, bool demo);

struct TBookDiskJob {
  std::string Folder;    // the disk folder; empty: Download/Mivo_ + list id (four digits), "_demo"
  int32_t StartIndex = 1, EndIndex = 1;
  std::string InfoLine;  // the second line of info.ini
  bool Demo = false;
  std::string ProductName;
  std::string ListPath;  // the open book list's file
  int32_t ListId = 0;
  std::vector<std::string> BookPaths;  // of the chosen books, StartIndex first; empty when absent
};
// Builds the disk folder (the template copy is the caller's) and gives the folder
// back in job.Folder. The open book list keeps its records.
bool MakeBookDisk(TBookDiskJob& job);

}  // namespace vizu
