#pragma once
// Script text the program runs in its web pages: whatever goes into a call is a
// JavaScript string literal, never script of its own.
#include <string>
#include <vector>

namespace vizu {

// text as a single-quoted JavaScript string literal.
std::string JsStringLiteral(const std::string& text);
// The rows joined with "," into batches of about 450 characters each; a longer row
// goes alone, and no batch is empty.
std::vector<std::string> BookItemBatches(const std::vector<std::string>& rows);

}  // namespace vizu
