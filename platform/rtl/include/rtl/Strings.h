#pragma once
// Small text routines with the platform's semantics: letter case means ASCII
// letters only (GBK bytes never change), numbers parse the way the system's
// "integer or default" reads them.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);  // <0, 0, >0, ignoring ASCII case
bool StartsText(std::string_view prefix, std::string_view s);  // ignoring case
bool EndsText(std::string_view suffix, std::string_view s);

// Removes leading and trailing bytes up to and including the space (control bytes too).
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to);

// Decimal (optional blanks before, an optional sign) or "$"/"0x" hexadecimal; the
// whole text must be a number within 32 bits, else Default.
int32_t StrToIntDef(std::string_view s, int32_t def);
bool TryStrToInt(std::string_view s, int32_t& out);
int64_t StrToInt64Def(std::string_view s, int64_t def);
bool TryStrToFloat(std::string_view s, double& out);
std::string IntToStr(int64_t v);

// The platform's Round: halves go to the even neighbour.
inline int64_t Round(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

// Two upper-case hexadecimal digits per byte.
std::string HexOf(std::string_view bytes);

// The platform's URL encoding of form values: ASCII letters, digits and
// ! $ ' ( ) * - . _ @ stay, a space becomes "+", every other byte "%" and two
// upper-case hexadecimal digits. Decoding turns "+" into a space and "%" with two
// hexadecimal digits into that byte; anything else passes unchanged.
std::string HttpEncode(std::string_view s);
std::string HttpDecode(std::string_view s);

// The percent form of the system's own texts and queries: ASCII letters, digits and
// ! $ ' ( ) * - . @ stay, every other byte is "%" and two lower-case hexadecimal
// digits. It never holds "<", ">" or ",", so tags can sit between its runs.
std::string PercentEncode(std::string_view s);
// "%" and the next two characters give that byte; "%00", a "%" before characters
// that are not hexadecimal, and a "%" too near the end give nothing.
std::string PercentDecode(std::string_view s);

// The escape every text put into XML or HTML goes through. Already escaped
// entities stay as they are, so escaping twice changes nothing (except that
// "&apos;" becomes "&#039;"): a<b & c becomes a&lt;b &amp; c.
std::string XmlEscape(std::string_view Text);

}  // namespace rtl
