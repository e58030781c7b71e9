#pragma once
// Content packages: a book as it is downloaded, before the conversion form turns
// it into a book file. The package layout we read and write:
//
//   0 .. 1023        header. Ten "*" in a row start within its first 1000 bytes;
//                    directly after them two int32: Offset and Size. The other
//                    header bytes belong to the packager and are not read.
//   1024 .. Offset   the book audio as an MP3 stream.
//   Offset .. end    the book data of a book file (the 512-byte block, the
//                    speed-mark table, the signature, the info record, the lesson
//                    entries and the lesson data), its offsets already those of the
//                    book file it becomes: the audio's Size + 44 bytes in front.
//
// Size is the byte length of the decoded PCM audio.
#include <cstdint>
#include <string>
#include <vector>

#include "book/BookFile.h"

namespace vizu {

constexpr int kPackageHeaderSize = 1024;
constexpr int kPackageMarkerLimit = 1000;  // the marker starts within these bytes

struct TContentPackage {
  int64_t FileSize = 0;
  int32_t MarkerOffset = -1;
  int32_t Offset = 0;  // the book data
  int32_t Size = 0;    // bytes of decoded PCM audio
  TBookInfoRecord Info;
  std::vector<TLessonEntry> Entries;  // at least one
};

// Where the marker starts in the first bytes of a file, or -1.
int32_t FindPackageMarker(const std::string& head);

// Reads the header and the directory of the book data, and checks them against
// the file: Offset inside it behind the header fields, the speed marks, the
// signature, at least one lesson entry and every entry inside the file, and a book
// file of Size + 44 + the book data that stays within 2 GB. NotBookFile when there
// is no marker or signature.
TBookReadResult ReadContentPackage(const std::string& path, TContentPackage& package);

// The header's part of that: the marker and the two fields behind it against the
// package's FileSize (set by the caller). head holds the first kPackageHeaderSize bytes.
TBookReadResult ReadPackageHeader(const std::string& head, TContentPackage& package);

// The learner's text for a package that cannot be converted (GBK).
std::string BadPackageText();

}  // namespace vizu
