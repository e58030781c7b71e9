#pragma once
// One connection point of a component: the sinks connected for one event
// interface, kept in connection order. Its reference count is its owner's.
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "com/ComTypes.h"

namespace com {

template <class TSink>
class TConnectionPoint final : public IConnectionPoint {
 public:
  TConnectionPoint(IUnknown& owner, const IID& iid) : owner_(owner), iid_(iid) {}
  ~TConnectionPoint() {
    for (auto& [cookie, sink] : sinks_) sink->Release();
  }

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
      *object = static_cast<IConnectionPoint*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  uint32_t AddRef() override { return owner_.AddRef(); }
  uint32_t Release() override { return owner_.Release(); }

  HRESULT GetConnectionInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
  }
  HRESULT Advise(IUnknown* sink, uint32_t* cookie) override {
    if (!sink || !cookie) return E_POINTER;
    void* p = nullptr;
    if (FAILED(sink->QueryInterface(iid_, &p)) || !p) return CONNECT_E_CANNOTCONNECT;
    std::lock_guard<std::mutex> lock(m_);
    *cookie = ++lastCookie_;
    sinks_.emplace_back(*cookie, static_cast<TSink*>(p));
    return S_OK;
  }
  HRESULT Unadvise(uint32_t cookie) override {
    TSink* gone = nullptr;
    {
      std::lock_guard<std::mutex> lock(m_);
      auto it = std::find_if(sinks_.begin(), sinks_.end(), [&](auto& e) { return e.first == cookie; });
      if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
      gone = it->second;
      sinks_.erase(it);
    }
    gone->Release();
    return S_OK;
  }

  // Calls fn on every connected sink, in connection order; a sink may disconnect
  // itself from inside the call.
  template <class Fn>
  void ForEach(Fn&& fn) {
    std::vector<TSink*> now;
    {
      std::lock_guard<std::mutex> lock(m_);
      for (auto& [cookie, sink] : sinks_) {
        sink->AddRef();
        now.push_back(sink);
      }
    }
    for (TSink* s : now) {
      fn(*s);
      s->Release();
    }
  }

 private:
  IUnknown& owner_;
  IID iid_;
  std::mutex m_;
  uint32_t lastCookie_ = 0;
  std::vector<std::pair<uint32_t, TSink*>> sinks_;
};

}  // namespace com
