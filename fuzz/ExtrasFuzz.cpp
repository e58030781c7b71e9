// A lesson's extras chunks and the exercise override file beside a book. The first
// byte picks the reader, the rest is the data.
#include <memory>

#include "BookFixtures.h"
#include "FuzzTarget.h"
#include "authoring/BookWriter.h"
#include "book/LessonExtras.h"
#include "rtl/Streams.h"

namespace {

// Seeds and inputs share one framing, a leading byte taken modulo kReaders and then the parser's
// own bytes, so renumbering these values would send already stored inputs to the other parser.
enum : uint8_t { kExtras, kOverride, kReaders };

std::string Seed(uint8_t reader, std::string_view file) { return std::string(1, static_cast<char>(reader)) + std::string(file); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input has no selector byte, and size - 1 would wrap round to a huge length.
  if (size == 0) return 0;
  rtl::TMemoryStream file{std::string(vizu::fuzz::Bytes(data + 1, size - 1))};
  // The modulo makes every byte value usable: 7 % 2 is 1, which reaches kOverride.
  switch (data[0] % kReaders) {
    case kExtras: {
      auto extras = std::make_unique<vizu::TLessonExtras>();
      vizu::ReadLessonExtras(file, *extras);
      break;
    }
    case kOverride: {
      auto table = std::make_unique<vizu::TSentenceExercisesTable>();
      vizu::ReadExerciseOverride(file, *table);
      break;
    }
  }
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  const vizu::TBookContent book = vizu::fixtures::SampleBook();
  vizu::fuzz::WriteSeed(dir, "extras", Seed(kExtras, book.Lessons.at(0).Extras));
  std::vector<vizu::TSentenceExercise> records(5);
  // Each record gets a different mark: records[0] gets 1, records[4] gets 5.
  for (size_t k = 0; k < records.size(); ++k) vizu::SetWordMark(static_cast<int>(k + 1), records[k], true);
  vizu::fuzz::WriteSeed(dir, "override", Seed(kOverride, vizu::TExtrasWriter().Seex(records).Data()));
}
