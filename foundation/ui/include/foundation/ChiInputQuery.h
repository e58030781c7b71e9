#pragma once
#include <string>

namespace vizu {

// A modal one-line input box in the SimSun face with the GB2312 character set, laid
// out in dialog units of that face. The caption is shown only when it survives the
// trip through GbToUnicode and back. True and value replaced when the user confirms
// with OK; otherwise false and value unchanged.
bool ChiInputQuery(const std::string& caption, const std::string& prompt, std::string& value);

}  // namespace vizu
