#pragma once
// The numbered interface texts, which a language file can replace, and the Chinese
// message box every user-facing failure goes through.
#include <string>

namespace vizu {

// Text index of UiTextList, or def when the list has no such line.
std::string GetUiText(int index, const std::string& def);

// A modal box with the OK button only and an empty caption; returns when it is closed.
void ChiShowMessage(const std::string& text);

// A notice the program raises on its own (not in answer to a click), as ChiShowMessage;
// while one is open, the next waits for it to close, so no box opens over another.
void ChiShowNotice(const std::string& text);

}  // namespace vizu
