#pragma once
// The escape every text put into XML or HTML goes through. Already escaped
// entities stay as they are, so escaping twice changes nothing (except that
// "&apos;" becomes "&#039;"): a<b & c becomes a&lt;b &amp; c.
#include <string>

namespace vizu {

std::string XmlEscape(const std::string& Text);

}  // namespace vizu
