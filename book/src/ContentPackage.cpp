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

TBookFileError ReadContentPackage(const std::string& path, TContentPackage& package) {
  package = TContentPackage{};
  std::string head(kPackageHeaderSize, '\0');
  {
    auto file = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead);
    if (!file) return TBookFileError::CannotOpen;
    package.FileSize = file->Size();
    if (file->Read(head.data(), kPackageHeaderSize) != kPackageHeaderSize) return TBookFileError::NotBookFile;
  }
  package.MarkerOffset = FindPackageMarker(head);
  if (package.MarkerOffset < 0) return TBookFileError::NotBookFile;
  const int64_t fields = package.MarkerOffset + 10;
  package.Offset = rtl::GetI32(head.data() + fields);
  package.Size = rtl::GetI32(head.data() + fields + 4);
  if (package.Offset < fields + 8 || package.Offset > package.FileSize) return TBookFileError::BadOffset;
  const int64_t bookFileSize = int64_t{package.Size} + kWaveHeaderSize + (package.FileSize - package.Offset);
  if (package.Size < 0 || bookFileSize > std::numeric_limits<int32_t>::max()) return TBookFileError::BadOffset;

  TBookFileReader reader;
  const TBookFileError error = reader.OpenAt(path, package.Offset);
  if (error != TBookFileError::None) return error;
  if (reader.Entries.empty()) return TBookFileError::BadCount;
  package.Info = reader.Info;
  package.Entries = std::move(reader.Entries);
  return TBookFileError::None;
}

std::string BadPackageText() { return rtl::Gbk("课本内容包已损坏，无法转换"); }

}  // namespace vizu
