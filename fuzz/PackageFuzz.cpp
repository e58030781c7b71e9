// Content packages: the header and the directory of the book data behind it. The
// book data's reader opens a file, so each input is written to a file of this
// process's own first.
#include <unistd.h>

#include "BookFixtures.h"
#include "FuzzTarget.h"
#include "PackageFixtures.h"
#include "book/ContentPackage.h"
#include "rtl/Streams.h"

namespace {

// A folder of this process's own, gone when the process ends.
struct TInputFolder {
  std::filesystem::path Folder =
      std::filesystem::temp_directory_path() / ("vizu-fuzz-package-" + std::to_string(::getpid()));
  TInputFolder() { std::filesystem::create_directories(Folder); }
  ~TInputFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Folder, ignored);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TInputFolder input;
  static const std::string path = (input.Folder / "package.mivoa").string();
  auto bytes = vizu::fuzz::Bytes(data, size);
  vizu::TContentPackage package;
  package.FileSize = static_cast<int64_t>(size);
  vizu::ReadPackageHeader(std::string(bytes.substr(0, vizu::kPackageHeaderSize)), package);
  rtl::WriteFileBytes(path, std::string(bytes));
  vizu::ReadContentPackage(path, package);
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  const vizu::TBookContent book = vizu::fixtures::SampleBook();
  vizu::fuzz::WriteSeed(dir, "package", vizu::fixtures::MakeContentPackage(book).Bytes());
  vizu::fuzz::WriteSeed(dir, "package-marker-at-0", vizu::fixtures::MakeContentPackage(book, 0).Bytes());
}
