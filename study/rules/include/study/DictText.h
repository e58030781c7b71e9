#pragma once
// Drawing a dictionary entry's explanation from the dictionary text file, apart from
// the panel's widgets so that what is drawn where can be checked on any canvas.
#include <cstdint>
#include <string>

#include "book/PageSurface.h"
#include "book/StudyRecord.h"

namespace vizu {

struct TDictDrawn {
  bool Opened = false;     // false: the text file is missing or not ours; nothing drawn
  bool MoreBelow = false;  // drawing stopped at the box's bottom: the down button shows
};

// Draws entry's text from libPath on the pane's canvas from (0, scrollY), line by line
// (CR ends a line, LF is dropped, TAB is a space; a line over 255 bytes goes on in
// the next), each wrapped within the pane, 2 pixels between lines. A line starting
// less than 16 pixels above the top is drawn at the top; no line starts at the box's
// height - 10 or lower.
TDictDrawn DrawDictText(TPageCanvas& canvas, TPagePane& pane, const TDictIndexEntry& entry, int32_t scrollY,
                        const std::string& libPath);

}  // namespace vizu
