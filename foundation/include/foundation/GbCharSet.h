#pragma once
// GB codes to UTF-16 through the table file lib/GBCharSet.mivo: 32768 little-endian
// code units, unit i being the character of the two-byte code 0x8000 + i.
#include <string>
#include <string_view>
#include <vector>

namespace vizu {

// The table file; empty: lib/GBCharSet.mivo in the folder of the program's own files
// (a pane's library folder, else the program folder).
extern std::string GbCharSetFileName;

// One code unit per character: a byte below 0x80 as it is, a lead byte with the byte
// after it through the table, a lead byte at the very end dropped. The table file is
// read on every call; a shorter file leaves the rest of the table zero, and without a
// readable file the same table is taken from the system's GBK converter.
std::u16string GbToUnicode(std::string_view text);

// The table as the system's GBK converter gives it; codes it does not define are 0.
std::vector<char16_t> MakeGbCharSetTable();

}  // namespace vizu
