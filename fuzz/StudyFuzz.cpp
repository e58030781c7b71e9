// The learner's study record (header, the lessons' study blocks, the open lesson's
// area) and the dictionary index. The first byte picks the reader, the rest is the file.
// A record read is written back as this writer's change to every lesson and read
// again: the header, the lessons' blocks and the open lesson's entries are as read.
#include <filesystem>

#include "FixedClock.h"
#include "FuzzTarget.h"
#include "book/BokInfos.h"
#include "book/DictionaryFile.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "foundation/AppGlobals.h"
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

// What a read of the record file gives: the header, each lesson's block, the open
// lesson's entries. Empty when the file has no whole header.
std::string ReadRecord(TOpenLesson& open, const std::string& path) {
  auto file = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead);
  if (!file || !vizu::ReadStudyRecordHeader(*file, open.record)) return {};
  vizu::ReadStudyBlocks(file.get(), open.record);
  const bool area = vizu::ReadLessonStudy(*file, open.record).Ok();
  const auto& header = open.record.StudyRecordHeader.Bytes;
  std::string read(header.begin(), header.end());
  for (int32_t i = 1; i <= open.lesson.BokInfos->Count; ++i) {
    const vizu::TStudyBlock& block = open.lesson.BokInfos->GetStudyBlock(i);
    read.append(reinterpret_cast<const char*>(&block), sizeof block);
  }
  const vizu::TStudyBlock& study = open.lesson.BokInfos->GetStudyBlock(open.study.CurLessonIndex);
  if (area && study.EntryCount <= vizu::kSentenceEntrySlots)
    read.append(reinterpret_cast<const char*>(open.record.SentenceEntries.data()),
                size_t{study.EntryCount} * vizu::kSentenceEntrySize);
  return read;
}

void RoundTrip(std::string_view bytes) {
  if (bytes.size() < vizu::kStudySlotsOffset) return;
  vizu::fuzz::TFixedClock clock(1'780'272'000);  // what a read or write stamps
  rtl::TInstalledCopy<vizu::TProgramState> program;
  program.AppRootPath = vizu::fuzz::ScratchFolder();
  std::filesystem::create_directories(program.AppRootPath + "User");
  const std::string path = program.AppRootPath + "user.EHR";
  rtl::ReplaceFileBytes(path, std::string(bytes));
  std::string read;
  {
    TOpenLesson open;
    read = ReadRecord(open, path);
    open.record.SavedBlocks.clear();  // every lesson's block this writer's change
    vizu::WriteStudyRecord(path);
  }
  TOpenLesson open;
  vizu::fuzz::ExpectSame(ReadRecord(open, path) == read, "study record");
}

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
      RoundTrip(vizu::fuzz::Bytes(data + 1, size - 1));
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
