/*
 * Escapes text for XML without escaping it twice. Every ampersand is escaped first, then the
 * entities listed are folded back, so "&lt;" passes through "&amp;lt;" and returns unchanged,
 * while a lone "&" stays "&amp;".
 */
#include "voice/XmlEscape.h"

#include "rtl/Strings.h"

namespace vizu {

std::string XmlEscape(const std::string& Text) {
  std::string s = rtl::ReplaceAll(Text, "&", "&amp;");
  s = rtl::ReplaceAll(std::move(s), "&amp;amp;", "&amp;");
  s = rtl::ReplaceAll(std::move(s), "&amp;quot;", "&quot;");
  s = rtl::ReplaceAll(std::move(s), "&amp;lt;", "&lt;");
  s = rtl::ReplaceAll(std::move(s), "&amp;gt;", "&gt;");
  s = rtl::ReplaceAll(std::move(s), "&amp;apos;", "&#039;");
  s = rtl::ReplaceAll(std::move(s), "&amp;#039;", "&#039;");
  s = rtl::ReplaceAll(std::move(s), "\"", "&quot;");
  s = rtl::ReplaceAll(std::move(s), "<", "&lt;");
  s = rtl::ReplaceAll(std::move(s), ">", "&gt;");
  return rtl::ReplaceAll(std::move(s), "'", "&#039;");
}

}  // namespace vizu
