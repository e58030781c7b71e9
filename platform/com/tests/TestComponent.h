#pragma once
// The interface of the small component the loader tests create.
#include "com/ComTypes.h"

namespace comtest {

constexpr com::CLSID CLSID_TestCounter{0x5E0C7A21, 0x3B1D, 0x4C55, {0x9A, 0x61, 0x20, 0x7F, 0x44, 0x10, 0xB2, 0x01}};
constexpr com::IID IID_ITestCounter{0x5E0C7A22, 0x3B1D, 0x4C55, {0x9A, 0x61, 0x20, 0x7F, 0x44, 0x10, 0xB2, 0x01}};

class ITestCounter : public com::IUnknown {
 public:
  virtual com::HRESULT Add(int32_t n, int32_t* total) = 0;
  // Fails with the error information "counter refused" from "Vizu.TestCounter.1".
  virtual com::HRESULT Refuse() = 0;

 protected:
  ~ITestCounter() = default;
};

}  // namespace comtest
