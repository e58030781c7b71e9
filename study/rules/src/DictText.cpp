#include "study/DictText.h"

#include <algorithm>

#include "book/DictionaryFile.h"
#include "book/TextLayout.h"
#include "rtl/Streams.h"

namespace vizu {

namespace {

constexpr int kDictLineMax = 255;
constexpr int kDictPiece = 128;

}  // namespace

TDictDrawn DrawDictText(TPageCanvas& canvas, TPagePane& pane, const TDictIndexEntry& entry, int32_t scrollY,
                        const std::string& libPath) {
  TDictDrawn drawn;
  auto file = rtl::TFileStream::TryOpen(libPath, rtl::TFileMode::OpenRead);
  std::string header(kDictTextHeaderSize, '\0');
  uint8_t keyBase = 0;
  if (!file || file->Read(header.data(), kDictTextHeaderSize) != kDictTextHeaderSize ||
      !ReadDictKeyBase(header, keyBase))
    return drawn;
  drawn.Opened = true;

  int32_t x = 0, y = scrollY;
  std::string line;
  // False when the box is full.
  auto endLine = [&] {
    if (y > -16 && y < 0) y = 0;
    if (y >= pane.Height() - 10) return false;
    DrawWrappedText(x, y, canvas, true, 0, line, pane);
    y += 2;
    line.clear();
    return true;
  };

  // An entry that points before the texts or has no length has nothing to draw.
  int32_t remaining = entry.Offset >= kDictTextHeaderSize ? std::max<int32_t>(entry.Length, 0) : 0;
  const uint8_t key = DictKeyByte(entry.Offset, keyBase);
  file->SetPosition(entry.Offset);
  bool midChar = false;  // the line ends inside a double-byte character
  char piece[kDictPiece];
  while (remaining > 0) {
    const auto read = static_cast<int32_t>(file->Read(piece, std::min(remaining, kDictPiece)));
    if (read <= 0) break;
    for (int32_t p = 1; p <= read; ++p) {
      char c = static_cast<char>(static_cast<uint8_t>(piece[p - 1]) ^ key);
      if (c == '\t') c = ' ';
      if (c != '\r' && c != '\n') {
        // A line too long for one goes on in the next, never splitting a character.
        const int room = !midChar && static_cast<uint8_t>(c) >= 0x81 ? 2 : 1;
        if (!midChar && static_cast<int>(line.size()) + room > kDictLineMax && !endLine()) {
          drawn.MoreBelow = true;
          return drawn;
        }
        line += c;
        midChar = !midChar && static_cast<uint8_t>(c) >= 0x81;
      }
      if ((c == '\r' || p == remaining) && !endLine()) {
        drawn.MoreBelow = true;
        return drawn;
      }
      if (c == '\r') midChar = false;
    }
    remaining -= read;
  }
  if (!line.empty() && !endLine()) drawn.MoreBelow = true;
  return drawn;
}

}  // namespace vizu
