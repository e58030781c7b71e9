/*
 * Shortens names to whole characters and strips folders from them.
 */
#include "book/ListNames.h"

namespace vizu {

std::string CutToWholeChars(std::string_view text, size_t maxBytes) {
  if (text.size() > maxBytes) text = text.substr(0, maxBytes);
  size_t i = 0;
  while (i < text.size()) {
    // A byte above 128 takes the next one with it: "a" and two such pairs, cut to 4 bytes, keep 3.
    size_t width = static_cast<unsigned char>(text[i]) > 128 ? 2 : 1;
    if (i + width > text.size()) break;
    i += width;
  }
  return std::string(text.substr(0, i));
}

std::string BareFileName(std::string_view name) {
  size_t cut = name.find_last_of("/\\");
  std::string_view bare = cut == std::string_view::npos ? name : name.substr(cut + 1);
  if (bare == "." || bare == "..") return std::string();
  return std::string(bare);
}

}  // namespace vizu
