#pragma once
// One connection point of a component: the sinks connected for one event
// interface, kept in connection order. Its reference count is its owner's. A sink
// that answers the event interface is called through it; one that answers only
// IDispatch (a late-bound caller's) is invoked with the event's number.
#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "com/ComTypes.h"
#include "com/Dispatch.h"

namespace com {

template <class TSink>
class TConnectionPoint final : public IConnectionPoint {
 public:
  TConnectionPoint(IUnknown& owner, const IID& iid) : owner_(owner), iid_(iid) {}
  ~TConnectionPoint() {
    for (auto& [cookie, sink] : sinks_) sink->Release();
    for (auto& [cookie, sink] : dispatchSinks_) sink->Release();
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
    if (SUCCEEDED(sink->QueryInterface(iid_, &p)) && p) {
      std::lock_guard<std::mutex> lock(m_);
      *cookie = ++lastCookie_;
      sinks_.emplace_back(*cookie, static_cast<TSink*>(p));
      return S_OK;
    }
    if (FAILED(sink->QueryInterface(IID_IDispatch, &p)) || !p) return CONNECT_E_CANNOTCONNECT;
    std::lock_guard<std::mutex> lock(m_);
    *cookie = ++lastCookie_;
    dispatchSinks_.emplace_back(*cookie, static_cast<IDispatch*>(p));
    return S_OK;
  }
  HRESULT Unadvise(uint32_t cookie) override {
    IUnknown* gone = nullptr;
    {
      std::lock_guard<std::mutex> lock(m_);
      gone = Take(sinks_, cookie);
      if (!gone) gone = Take(dispatchSinks_, cookie);
    }
    if (!gone) return CONNECT_E_NOCONNECTION;
    gone->Release();
    return S_OK;
  }

  // Calls fn on every connected sink, in connection order; a sink may disconnect
  // itself from inside the call.
  template <class Fn>
  void ForEach(Fn&& fn) {
    for (TSink* s : Snapshot(sinks_)) {
      fn(*s);
      s->Release();
    }
  }

  // One event to every sink: typed ones through fn, late-bound ones invoked with id
  // and args (a by-reference parameter comes back changed in args).
  template <class Fn>
  void Fire(DISPID id, std::vector<TVariant>& args, Fn&& fn) {
    ForEach(fn);
    for (IDispatch* s : Snapshot(dispatchSinks_)) {
      s->Invoke(id, DISPATCH_METHOD, args, nullptr);
      s->Release();
    }
  }

 private:
  IUnknown& owner_;
  IID iid_;
  std::mutex m_;
  uint32_t lastCookie_ = 0;
  // The sinks connected now, each held for the call.
  template <class T>
  std::vector<T*> Snapshot(const std::vector<std::pair<uint32_t, T*>>& list) {
    std::vector<T*> now;
    std::lock_guard<std::mutex> lock(m_);
    for (auto& [cookie, sink] : list) {
      sink->AddRef();
      now.push_back(sink);
    }
    return now;
  }

  template <class T>
  static IUnknown* Take(std::vector<std::pair<uint32_t, T*>>& list, uint32_t cookie) {
    auto it = std::find_if(list.begin(), list.end(), [&](auto& e) { return e.first == cookie; });
    if (it == list.end()) return nullptr;
    T* gone = it->second;
    list.erase(it);
    return gone;
  }

  std::vector<std::pair<uint32_t, TSink*>> sinks_;
  std::vector<std::pair<uint32_t, IDispatch*>> dispatchSinks_;
};

}  // namespace com
