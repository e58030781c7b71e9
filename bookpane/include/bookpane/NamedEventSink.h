#pragma once
// A page's event sink that hands each event of the pane on by its name: what a
// host prints and a test records. It lives as long as its owner; the pane's
// references do not count. The item pane fires the same events under its own
// event interface id: set EventsIid to the pane's.
#include <string>

#include "bookpane/KelMivoBookLib.h"

namespace kelmivobook {

class TNamedEventSink : public IActiveForm_MivoEvents {
 public:
  // key: the key of OnKeyPress, which the sink may change; nullptr for the others.
  virtual void Event(const std::string& name, int16_t* key) = 0;
  com::IID EventsIid = DIID_IActiveForm_MivoEvents;

  HRESULT QueryInterface(const com::IID& iid, void** object) override {
    if (iid == com::IID_IUnknown || iid == EventsIid) {
      *object = static_cast<IActiveForm_MivoEvents*>(this);
      return com::S_OK;
    }
    *object = nullptr;
    return com::E_NOINTERFACE;
  }
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  HRESULT OnActivate() override { return Note("OnActivate"); }
  HRESULT OnClick() override { return Note("OnClick"); }
  HRESULT OnCreate() override { return Note("OnCreate"); }
  HRESULT OnDblClick() override { return Note("OnDblClick"); }
  HRESULT OnDestroy() override { return Note("OnDestroy"); }
  HRESULT OnDeactivate() override { return Note("OnDeactivate"); }
  HRESULT OnKeyPress(int16_t* key) override { return Note("OnKeyPress", key); }
  HRESULT OnPaint() override { return Note("OnPaint"); }

 protected:
  ~TNamedEventSink() = default;

 private:
  HRESULT Note(const char* name, int16_t* key = nullptr) {
    Event(name, key);
    return com::S_OK;
  }
};

}  // namespace kelmivobook
