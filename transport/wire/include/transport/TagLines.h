#pragma once
// The plain-text replies of the messaging web services: one item a line, a tag in
// angle brackets and its value, e.g. "<GroupPort>8000".
#include <cstdint>
#include <string>
#include <string_view>

namespace vizu {

// The code of the line's tag (1 to 62) with Value the text after its ">"; 0 with
// Value empty when the line has no known tag. Tags are matched without regard to
// ASCII case.
uint8_t ParseTagLine(std::string_view line, std::string& value);

}  // namespace vizu
