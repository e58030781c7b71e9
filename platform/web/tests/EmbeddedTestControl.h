#pragma once
// The small component the pages of the web tests embed. Its view is a widget named
// "EmbeddedTestControl" whose accessible name is the last msg written; a click on
// it fires OnClick with that text. Properties: msg (read ""), Version 7002, Answer
// ("answer to " + msg, read only after the getter has run the message loop once),
// ShowAnswer (kept), SubText ("text of " + msg).
#include "com/ComTypes.h"

namespace webtest {

constexpr com::CLSID CLSID_EmbeddedTest{0x0D7F5E10, 0x6A3C, 0x4B8E, {0x9E, 0x21, 0x55, 0x30, 0x1C, 0x7A, 0x42, 0x01}};
constexpr com::IID DIID_EmbeddedTestEvents{0x0D7F5E11, 0x6A3C, 0x4B8E, {0x9E, 0x21, 0x55, 0x30, 0x1C, 0x7A, 0x42, 0x01}};
constexpr int32_t kVersion = 7002;

class IEmbeddedTestEvents : public com::IUnknown {
 public:
  virtual com::HRESULT OnClick(const std::u16string& text) = 0;

 protected:
  ~IEmbeddedTestEvents() = default;
};

}  // namespace webtest
