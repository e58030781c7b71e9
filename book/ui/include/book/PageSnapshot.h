#pragma once
// The English layer at a play position saved as a picture: what a learner following
// the audio from the start would see at that moment.
#include <cstdint>
#include <string>

namespace vizu {

// A 16-bit picture of the page width (550 when the lesson gives none) by 450
// pixels, saved as JPEG of quality 80 under fileName with the extension ".jpg".
// False when the file could not be written.
bool RenderPageSnapshot(int32_t position, const std::string& fileName);

}  // namespace vizu
