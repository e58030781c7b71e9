/*
 * Reads a content package: a header with a marker and two numbers, audio, and book data that runs
 * from the given offset to the end of the file. ReadContentPackage notes the file size, has
 * ReadPackageHeader check the header against it, and then lets the ordinary book reader open the
 * data at that offset. A package is to be used only when the result reports success, since a
 * failure can leave it partly filled.
 */
#include "book/ContentPackage.h"

#include <limits>

#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"

namespace vizu {

int32_t FindPackageMarker(const std::string& head) {
  const size_t at = head.find(std::string(10, '*'));
  return at != std::string::npos && at < static_cast<size_t>(kPackageMarkerLimit) ? static_cast<int32_t>(at) : -1;
}

TBookReadResult ReadContentPackage(const std::string& path, TContentPackage& package) {
  using R = TBookReadResult;
  package = TContentPackage{};
  std::string head(kPackageHeaderSize, '\0');
  {
    auto file = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead);
    if (!file) return R::Failed(TBookFileError::CannotOpen, "content package");
    package.FileSize = file->Size();
    // The stream's scope ends before the book reader opens the same path.
    if (file->Read(head.data(), kPackageHeaderSize) != kPackageHeaderSize)
      return R::Failed(TBookFileError::NotBookFile, "package header", 0);
  }
  if (R header = ReadPackageHeader(head, package); !header) return header;

  TBookFileReader reader;
  R result = reader.OpenAt(path, package.Offset);
  if (!result) return result;
  // A package without lessons fails, so callers may take the first entry unchecked.
  if (reader.Entries.empty()) return R::Failed(TBookFileError::BadCount, "info record", reader.SpeedMarksOffset +
                                                   int64_t{reader.SpeedMarkCount} * 4 + kSignatureFieldSize);
  package.Info = reader.Info;
  package.Entries = std::move(reader.Entries);
  return {};
}

TBookReadResult ReadPackageHeader(const std::string& head, TContentPackage& package) {
  using R = TBookReadResult;
  if (head.size() < static_cast<size_t>(kPackageHeaderSize)) return R::Failed(TBookFileError::NotBookFile, "package header", 0);
  package.MarkerOffset = FindPackageMarker(head);
  if (package.MarkerOffset < 0) return R::Failed(TBookFileError::NotBookFile, "package marker", 0);
  // With the marker at 20 the two numbers lie at 30 and 34, and book data may start at 38 at the
  // earliest.
  const int64_t fields = package.MarkerOffset + 10;
  package.Offset = rtl::GetI32(head.data() + fields);
  package.Size = rtl::GetI32(head.data() + fields + 4);
  if (package.Offset < fields + 8 || package.Offset > package.FileSize)
    return R::Failed(TBookFileError::BadOffset, "package book data offset", fields);
  // Added up in 64 bits, so a huge audio size is caught by the limit instead of wrapping round.
  const int64_t bookFileSize = int64_t{package.Size} + kWaveHeaderSize + (package.FileSize - package.Offset);
  if (package.Size < 0 || bookFileSize > std::numeric_limits<int32_t>::max())
    return R::Failed(TBookFileError::BadOffset, "package audio size", fields + 4);
  return {};
}

std::string BadPackageText() { return rtl::Gbk("课本内容包已损坏，无法转换"); }

}  // namespace vizu
