// The learner's study record (header, the lessons' study blocks, the open lesson's
// area) and the dictionary index. The first byte picks the reader, the rest is the file.
#include "FuzzTarget.h"
#include "book/BokInfos.h"
#include "book/DictionaryFile.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "study/StudyState.h"
#include "rtl/Installed.h"
#include "rtl/Streams.h"

namespace {

enum : uint8_t { kStudyRecord, kDictionary, kReaders };

std::string Seed(uint8_t reader, std::string_view file) { return std::string(1, static_cast<char>(reader)) + std::string(file); }

// A book directory of three lessons, the first open.
struct TOpenLesson {
  rtl::TInstalledCopy<vizu::TLessonState> lesson;
  rtl::TInstalledCopy<vizu::TStudyState> study;
  rtl::TInstalledCopy<vizu::TStudyRecordState> record;
  TOpenLesson() {
    lesson.BokInfos = std::make_unique<vizu::TBokInfosClass>();
    for (int k = 0; k < 3; ++k) {
      vizu::TLessonRecord& rec = lesson.BokInfos->GetLesson(lesson.BokInfos->AddLesson(1));
      rec.LessonId = 101 + k;
      rec.SentenceCount = static_cast<uint16_t>(5 + k);
    }
    study.CurLessonIndex = 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  rtl::TMemoryStream file{std::string(vizu::fuzz::Bytes(data + 1, size - 1))};
  TOpenLesson open;
  switch (data[0] % kReaders) {
    case kStudyRecord:
      if (vizu::ReadStudyRecordHeader(file, open.record)) {
        vizu::ReadStudyBlocks(&file, open.record);
        vizu::ReadLessonStudy(file, open.record);
      }
      break;
    case kDictionary:
      for (const char* word : {"apple", "TREES", "walking", "zzz", ""}) vizu::LookupDictionary(file, word, open.record);
      break;
  }
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  const auto path = (dir / "record.tmp").string();
  {
    TOpenLesson open;
    vizu::CreateStudyRecord(path);
    vizu::ReadStudyRecord(path);
    vizu::ReadLessonStudy(path);
    open.record.SentenceEntries[2].Score = 87;
    open.lesson.BokInfos->GetLesson(1).Study.MaxPoints = 3000;
    vizu::WriteStudyRecord(path);
  }
  std::string bytes;
  rtl::ReadFileBytes(path, bytes);
  std::filesystem::remove(path);
  vizu::fuzz::WriteSeed(dir, "study-record", Seed(kStudyRecord, bytes));

  std::string error;
  const std::string folder = (dir / "dict-").string();
  vizu::WriteDictionary(folder, {{"apple", "n. a fruit\r\n"}, {"tree", "n. a plant\r\n"}, {"walk", "v. to go\r\n"}},
                        5, error);
  rtl::ReadFileBytes(folder + "Dict.idx", bytes);
  std::filesystem::remove(folder + "Dict.idx");
  std::filesystem::remove(folder + "Dict.lib");
  vizu::fuzz::WriteSeed(dir, "dictionary", Seed(kDictionary, bytes));
}
