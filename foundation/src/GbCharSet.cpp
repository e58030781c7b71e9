/*
 * Converts GBK text to UTF-16 through a table indexed by two-byte code. A table file is preferred
 * when it can be read; otherwise GbToUnicode uses a table that iconv fills on first use and that
 * is kept from then on.
 */
#include "foundation/GbCharSet.h"

#include <iconv.h>

#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"

namespace vizu {

std::string GbCharSetFileName;

namespace {

constexpr size_t kTableUnits = 0x8000;

const std::vector<char16_t>& ConverterTable() {
  static const std::vector<char16_t> table = MakeGbCharSetTable();
  return table;
}

// A pane's work folder holds the learner's files: the table is its library's.
std::string TableFileName() {
  // An explicitly set name wins, then the library folder, the application root and last the
  // executable's folder.
  if (!GbCharSetFileName.empty()) return GbCharSetFileName;
  const TProgramState& program = ProgramState();
  return (!program.LibraryFolder.empty() ? program.LibraryFolder
          : !program.AppRootPath.empty() ? program.AppRootPath
                                         : rtl::ExecutableFolder()) +
         "lib/GBCharSet.mivo";
}

}  // namespace

std::vector<char16_t> MakeGbCharSetTable() {
  // Codes that iconv refuses keep the value 0, as does the whole table when there is no converter.
  std::vector<char16_t> table(kTableUnits, 0);
  rtl::TIconv converter("UTF-16LE", "GBK");
  if (!converter.Ok()) return table;
  iconv_t cd = converter.Get();
  for (size_t i = 0; i < kTableUnits; ++i) {
    unsigned code = 0x8000 + static_cast<unsigned>(i);
    char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    unsigned char out[4];
    char* src = in;
    char* dst = reinterpret_cast<char*>(out);
    size_t srcLeft = 2, dstLeft = sizeof out;
    // Resets the conversion state, so a refused or incomplete code cannot affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Only a code that is one whole character of one code unit counts.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) && srcLeft == 0 &&
        dstLeft == sizeof out - 2)
      table[i] = static_cast<char16_t>(out[0] | (out[1] << 8));
  }
  return table;
}

std::u16string GbToUnicode(std::string_view text) {
  std::vector<char16_t> fromFile;
  const std::vector<char16_t>* table = &ConverterTable();
  std::string bytes;
  if (rtl::ReadFileBytes(TableFileName(), bytes)) {
    fromFile.assign(kTableUnits, 0);
    // A short file leaves the remaining entries at 0, and bytes beyond the table are ignored.
    size_t units = std::min(bytes.size() / 2, kTableUnits);
    for (size_t i = 0; i < units; ++i)
      fromFile[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    table = &fromFile;
  }
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(c);
      continue;
    }
    // A lead byte with nothing after it is dropped.
    if (i + 1 == text.size()) break;
    unsigned code = (c << 8) | static_cast<unsigned char>(text[i + 1]);
    // The index is in range because c is at least 0x80: code 0xB0A1 reads entry 0x30A1, and 0xFFFF
    // the last, 0x7FFF.
    out.push_back((*table)[code - 0x8000]);
    ++i;
  }
  return out;
}

}  // namespace vizu
