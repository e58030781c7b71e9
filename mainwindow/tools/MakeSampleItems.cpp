// The sample items `./run --pane item` serves: the default book's study lesson written
// by the item writer, one file per homework item with its type in bytes 0-3, and a
// page naming them with their content links. The items are the lesson's operations:
// lesson 101 (the test form) ends with the dialogue, so they come from its page form,
// lesson 102, which carries the recording and the question group after it.
// Usage: MakeSampleItems DEFAULT_BOOK OUTPUT_FOLDER/
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "book/BokInfos.h"
#include "book/ClientSettings.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "foundation/AppGlobals.h"
#include "mainwindow/LessonItems.h"
#include "rtl/ByteRecord.h"
#include "rtl/Paths.h"
#include "study/StudyState.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

constexpr int32_t kLessonId = 102;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return std::fprintf(stderr, "usage: MakeSampleItems DEFAULT_BOOK OUTPUT_FOLDER/\n"), 2;
  const std::string book = argv[1], out = argv[2];
  vcl::Application().Initialize();
  // The writer's scratch files (its package) go to a folder of its own.
  std::string work = (std::filesystem::temp_directory_path() / "vizu-sample-items-XXXXXX").string();
  if (!mkdtemp(work.data())) return std::fprintf(stderr, "no scratch folder\n"), 1;
  // The writer's steps keep a study record as the program does: in the scratch folder.
  InitProgramFolders(work + "/");
  CreateStudyRecord(ProgramState().UserFilePrefix + ".EHR");
  rtl::ForceDirectories(out);
  InitLessonDirectory();
  if (!RegisterBookFile(book)) return std::fprintf(stderr, "no book at %s\n", book.c_str()), 1;
  int32_t index = 0;
  for (int32_t i = 1; i <= LessonState().BokInfos->Count; ++i)
    if (LessonState().BokInfos->GetLesson(i).LessonId == kLessonId) index = i;
  StudyState().CurLessonIndex = index;
  if (index == 0 || !LoadLessonData(index)) return std::fprintf(stderr, "lesson %d did not load\n", kLessonId), 1;
  const std::vector<std::string> items = WriteLessonItems(out);
  if (items.empty()) return std::fprintf(stderr, "lesson %d has no items\n", kLessonId), 1;
  std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>items</title></head><body><ul>\n";
  for (const std::string& path : items) {
    std::string bytes;
    rtl::ReadFileBytes(path, bytes);
    const std::string name = rtl::ExtractFileName(path);
    page += "<li><a href=\"" + name + "?ContentID=" + std::to_string(kLessonId) + "\">" + name + "</a> type " +
            std::to_string(rtl::GetI32(bytes.data())) + "</li>\n";
  }
  page += "</ul></body></html>\n";
  rtl::WriteFileBytes(out + "index.html", page);
  std::filesystem::remove_all(work);
  std::printf("%zu items of lesson %d in %s\n", items.size(), kLessonId, out.c_str());
  return 0;
}
