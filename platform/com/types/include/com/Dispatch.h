#pragma once
// Late binding: what a caller that knows no component's interface (a page's script)
// uses. Members are found by name and called by number with values of a few kinds;
// events reach a sink that answers IDispatch, by number, named by the component.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "com/ComTypes.h"

namespace com {

using DISPID = int32_t;
// A value crossing late binding: nothing, a flag, a number, a text or bytes (a
// page's typed array, for a member that takes a buffer). A number that is no 32-bit
// whole one (a page's fraction, a huge one, an infinity, NaN) crosses as a double,
// so that each member reads it as its own type reads numbers.
using TBytes = std::vector<uint8_t>;
using TVariant = std::variant<std::monostate, bool, int32_t, std::u16string, double, TBytes>;

constexpr uint16_t DISPATCH_METHOD = 1;
constexpr uint16_t DISPATCH_PROPERTYGET = 2;
constexpr uint16_t DISPATCH_PROPERTYPUT = 4;

constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000E);

class IDispatch : public IUnknown {
 public:
  // DISP_E_UNKNOWNNAME for a name the component does not have (names match exactly).
  virtual HRESULT GetIDsOfNames(const std::u16string& name, DISPID* id) = 0;
  // args: a put's value, or an event's parameters; a by-reference parameter is
  // changed in place.
  virtual HRESULT Invoke(DISPID id, uint16_t flags, std::vector<TVariant>& args, TVariant* result) = 0;

 protected:
  ~IDispatch() = default;
};
constexpr IID IID_IDispatch{0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// A component whose events a late-bound caller takes: the event interface whose
// connection point accepts an IDispatch sink, and each event's name.
class IEventSource : public IUnknown {
 public:
  virtual HRESULT GetEventInterface(IID* iid) = 0;
  // DISP_E_MEMBERNOTFOUND for a number that is no event.
  virtual HRESULT GetEventName(DISPID id, std::u16string* name) = 0;

 protected:
  ~IEventSource() = default;
};
constexpr IID IID_IEventSource{0x6B1E3C41, 0x93D2, 0x4F0A, {0x8C, 0x5E, 0x21, 0x7A, 0x0D, 0x44, 0xB9, 0x13}};

// A number from outside (a page's script) as a 32-bit one: held to the type's range,
// its fraction dropped, one that is no number 0.
inline int32_t NumberToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (v <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A value as a number, as late binding converts it: a text is read as a decimal
// number (0 when it is none, held to the range when it is beyond), a flag as -1 or 0.
inline int32_t VariantToInt(const TVariant& v) {
  if (auto* n = std::get_if<int32_t>(&v)) return *n;
  if (auto* d = std::get_if<double>(&v)) return NumberToInt(*d);
  if (auto* b = std::get_if<bool>(&v)) return *b ? -1 : 0;
  if (auto* s = std::get_if<std::u16string>(&v))
    return static_cast<int32_t>(std::clamp<long long>(std::strtoll(Utf16ToUtf8(*s).c_str(), nullptr, 10), INT32_MIN, INT32_MAX));
  return 0;
}

// A value as a number with its fraction, as late binding converts it (a text read as
// a decimal number, NaN when it is none).
inline double VariantToDouble(const TVariant& v) {
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* n = std::get_if<int32_t>(&v)) return *n;
  if (auto* b = std::get_if<bool>(&v)) return *b ? -1 : 0;
  if (auto* s = std::get_if<std::u16string>(&v)) {
    const std::string text = Utf16ToUtf8(*s);
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    return end != text.c_str() && *end == 0 ? d : std::nan("");
  }
  return std::nan("");
}

// A value as a flag: a number as a script reads it (0 and NaN false, any other true,
// an infinity too), a text "True" or "False" in any case, else as its number.
inline bool VariantToBool(const TVariant& v) {
  if (auto* b = std::get_if<bool>(&v)) return *b;
  if (auto* d = std::get_if<double>(&v)) return !(*d == 0 || std::isnan(*d));
  if (auto* s = std::get_if<std::u16string>(&v)) {
    std::string text = Utf16ToUtf8(*s);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (text == "true" || text == "false") return text == "true";
  }
  return VariantToInt(v) != 0;
}

// A value as a text: a number in decimal (a double as a script writes it), a flag as
// "True" or "False", nothing as "".
inline std::u16string VariantToText(const TVariant& v) {
  if (auto* s = std::get_if<std::u16string>(&v)) return *s;
  if (auto* n = std::get_if<int32_t>(&v)) return Utf8ToUtf16(std::to_string(*n));
  if (auto* b = std::get_if<bool>(&v)) return *b ? u"True" : u"False";
  if (auto* d = std::get_if<double>(&v)) {
    if (std::isnan(*d)) return u"NaN";
    if (std::isinf(*d)) return *d > 0 ? u"Infinity" : u"-Infinity";
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, *d).ptr;
    return Utf8ToUtf16(std::string(text, end));
  }
  return u"";
}

}  // namespace com
