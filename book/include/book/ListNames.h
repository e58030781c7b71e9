#pragma once
// Small text rules shared by the book lists, the word records and the client
// settings: cutting GBK text to whole characters, and keeping a name that came from
// a file or a server inside the folder it is meant for.
#include <string>
#include <string_view>

namespace vizu {

// The longest prefix of at most maxBytes bytes made of whole characters: a byte
// above 128 starts a two-byte character, and one whose second byte would fall past
// the end is dropped.
std::string CutToWholeChars(std::string_view text, size_t maxBytes = std::string_view::npos);

// The last component of a name (after the last "/" or "\"); "." and ".." give an
// empty name, so a label or id from outside can never reach another folder.
std::string BareFileName(std::string_view name);

}  // namespace vizu
