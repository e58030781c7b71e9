#pragma once
// What the two panes' objects share: every property call of the page crosses here,
// with an exception turned into a failure and the thread's error information; the
// form's events reach the page's sink through the forwarders wired at creation. A
// pane's own object adds its members (by name for the page's script, by slot for a
// host) and runs its form's own routines on creation, activation and close.
#include <QWidget>
#include <atomic>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "Book.h"
#include "bookpane/KelMivoBookLib.h"
#include "com/ConnectionPoint.h"
#include "com/ControlView.h"
#include "com/Dispatch.h"
#include "rtl/Gbk.h"

namespace bookpane {

// Who a pane is to its pages: its interface, its events and its ProgID.
struct TPaneIdentity {
  com::IID Interface;
  com::IID Events;
  const char* ProgId;
};

// A member a page's script reaches by name, with the interface's number.
struct TPaneMember {
  const char16_t* name;
  com::DISPID id;
};

// The form's routines a pane runs around its form's events.
class IPaneRoutines {
 public:
  virtual void FormCreate() = 0;
  virtual void FormActivate() = 0;
  virtual void FormClose() = 0;
  virtual void HandOverLink(int32_t kind, const std::string& link) = 0;

 protected:
  ~IPaneRoutines() = default;
};

// Interface: the pane's interface, IActiveForm_Mivo or one that extends it.
template <class Interface>
class TPaneControl : public Interface,
                     public com::IConnectionPointContainer,
                     public com::IControlView,
                     public com::IDispatch,
                     public com::IEventSource {
 public:
  using HRESULT = com::HRESULT;
  using BSTR = kelmivobook::BSTR;
  using VARIANT_BOOL = kelmivobook::VARIANT_BOOL;
  using OLE_COLOR = kelmivobook::OLE_COLOR;
  using IActiveForm_MivoEvents = kelmivobook::IActiveForm_MivoEvents;

  TPaneControl(com::IComHost& host, TBook& form, IPaneRoutines& routines, const TPaneIdentity& identity,
               std::atomic<int>& live)
      : host_(host),
        form_(form),
        routines_(routines),
        identity_(identity),
        live_(live),
        events_(*static_cast<Interface*>(this), identity.Events) {
    form_.State().HostParams = host.HostParams();
    ++live_;
    WireEvents();
  }
  virtual ~TPaneControl() { --live_; }

  // IUnknown
  HRESULT QueryInterface(const com::IID& iid, void** object) override {
    if (!object) return com::E_POINTER;
    if (iid == com::IID_IUnknown || iid == identity_.Interface)
      *object = static_cast<Interface*>(this);
    else if (iid == com::IID_IConnectionPointContainer)
      *object = static_cast<com::IConnectionPointContainer*>(this);
    else if (iid == com::IID_IControlView)
      *object = static_cast<com::IControlView*>(this);
    else if (iid == com::IID_IDispatch)
      *object = static_cast<com::IDispatch*>(this);
    else if (iid == com::IID_IEventSource)
      *object = static_cast<com::IEventSource*>(this);
    else {
      *object = nullptr;
      return com::E_NOINTERFACE;
    }
    AddRef();
    return com::S_OK;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    // A page that goes inside an entry's message loop lets its pane go: the pane's
    // state is in use down the stack until that entry is left.
    if (left == 0) form_.WhenLeft([this] { delete this; });
    return left;
  }

  // IConnectionPointContainer
  HRESULT FindConnectionPoint(const com::IID& iid, com::IConnectionPoint** point) override {
    if (!point) return com::E_POINTER;
    *point = nullptr;
    if (iid != identity_.Events) return com::CONNECT_E_NOCONNECTION;
    *point = &events_;
    events_.AddRef();
    return com::S_OK;
  }

  // IDispatch: what a page's script reaches by name.
  HRESULT GetIDsOfNames(const std::u16string& name, com::DISPID* id) override {
    if (!id) return com::E_POINTER;
    for (const TPaneMember& m : kMembers)
      if (name == m.name) return *id = m.id, com::S_OK;
    for (const TPaneMember& m : MoreMembers())
      if (name == m.name) return *id = m.id, com::S_OK;
    return com::DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(com::DISPID id, uint16_t flags, std::vector<com::TVariant>& args, com::TVariant* result) override {
    using namespace com;
    if (flags & DISPATCH_PROPERTYPUT) {
      if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
      const std::u16string text = VariantToText(args[0]);
      switch (id) {
        case kDispMsg: return this->put_msg(text.c_str());
        case kDispVersion: return this->put_Version(VariantToInt(args[0]));
        case kDispCaption: return this->put_Caption(text.c_str());
        case kDispVisible: return this->put_Visible(VariantToBool(args[0]) ? VARIANT_TRUE : VARIANT_FALSE);
        case kDispEnabled: return this->put_Enabled(VariantToBool(args[0]) ? VARIANT_TRUE : VARIANT_FALSE);
      }
      return InvokeMore(id, flags, args, result);
    }
    if (!result) return E_POINTER;
    std::u16string text;
    int32_t number = 0;
    VARIANT_BOOL flag = 0;
    switch (id) {
      case kDispMsg: return Answer(this->get_msg(&text), text, result);
      case kDispCaption: return Answer(this->get_Caption(&text), text, result);
      case kDispVersion: return Answer(this->get_Version(&number), number, result);
      // The flag is read once the getter has filled it: an argument's order of
      // evaluation is the compiler's.
      case kDispVisible: {
        const HRESULT hr = this->get_Visible(&flag);
        return Answer(hr, flag != 0, result);
      }
      case kDispEnabled: {
        const HRESULT hr = this->get_Enabled(&flag);
        return Answer(hr, flag != 0, result);
      }
    }
    return InvokeMore(id, flags, args, result);
  }

  // IEventSource
  HRESULT GetEventInterface(com::IID* iid) override {
    if (!iid) return com::E_POINTER;
    *iid = identity_.Events;
    return com::S_OK;
  }
  HRESULT GetEventName(com::DISPID id, std::u16string* name) override {
    if (!name) return com::E_POINTER;
    for (const TPaneMember& m : kEvents)
      if (m.id == id) return *name = m.name, com::S_OK;
    return com::DISP_E_MEMBERNOTFOUND;
  }

  // IControlView
  HRESULT AttachTo(void* parentQWidget) override {
    return Guard([&] {
      form_.SetParent(static_cast<QWidget*>(parentQWidget));
      form_.Create();
    });
  }
  HRESULT SetObjectRect(int32_t left, int32_t top, int32_t width, int32_t height) override {
    return Guard([&] { form_.SetBounds(left, top, width, height); });
  }
  HRESULT SetClipRect(int32_t left, int32_t top, int32_t width, int32_t height) override {
    return Guard([&] { form_.SetClip(left, top, width, height); });
  }
  HRESULT Activate() override {
    return Guard([&] {
      form_.Create();
      form_.Activate();
    });
  }
  HRESULT HandOverLink(int32_t kind, const std::string& link) override {
    if (link.size() > static_cast<size_t>(com::kMaxHandOverLinkBytes)) return com::E_INVALIDARG;
    return Guard([&] { routines_.HandOverLink(kind, link); });
  }
  HRESULT Close() override {
    return Guard([&] { form_.Close(); });
  }

  // IActiveForm_Mivo: the form's properties.
#define BOOL_PROPERTY(Name)                                                                     \
  HRESULT get_##Name(VARIANT_BOOL* p) override { return Get(p, AsVariant(form_.Props.Name)); } \
  HRESULT put_##Name(VARIANT_BOOL v) override {                                                \
    return Guard([&] { form_.Props.Name = v != 0; });                                         \
  }
#define VALUE_PROPERTY(Type, Name, Field)                                                       \
  HRESULT get_##Name(Type* p) override { return Get(p, static_cast<Type>(form_.Props.Field)); } \
  HRESULT put_##Name(Type v) override {                                                        \
    return Guard([&] { form_.Props.Field = v; });                                             \
  }
#define TEXT_PROPERTY(Name)                                                                            \
  HRESULT get_##Name(std::u16string* p) override { return Get(p, rtl::GbkToUtf16(form_.Props.Name)); } \
  HRESULT put_##Name(BSTR v) override {                                                               \
    return Guard([&] { form_.Props.Name = ToCodePage(v); });                                         \
  }
  HRESULT get_Visible(VARIANT_BOOL* p) override { return Get(p, AsVariant(form_.Props.Visible)); }
  HRESULT put_Visible(VARIANT_BOOL v) override {
    return Guard([&] { form_.SetVisible(v != 0); });
  }
  BOOL_PROPERTY(AutoScroll)
  BOOL_PROPERTY(AutoSize)
  VALUE_PROPERTY(kelmivobook::TxActiveFormBorderStyle, AxBorderStyle, AxBorderStyle)
  TEXT_PROPERTY(Caption)
  VALUE_PROPERTY(OLE_COLOR, Color, Color)
  HRESULT get_Font(com::IUnknown** p) override { return Get(p, static_cast<com::IUnknown*>(nullptr)); }
  HRESULT put_Font(com::IUnknown*) override { return com::S_OK; }
  HRESULT putref_Font(com::IUnknown*) override { return com::S_OK; }
  BOOL_PROPERTY(KeyPreview)
  VALUE_PROPERTY(int32_t, PixelsPerInch, PixelsPerInch)
  VALUE_PROPERTY(kelmivobook::TxPrintScale, PrintScale, PrintScale)
  BOOL_PROPERTY(Scaled)
  HRESULT get_Active(VARIANT_BOOL* p) override { return Get(p, AsVariant(form_.Active())); }
  BOOL_PROPERTY(DropTarget)
  TEXT_PROPERTY(HelpFile)
  BOOL_PROPERTY(DoubleBuffered)
  HRESULT get_AlignDisabled(VARIANT_BOOL* p) override { return Get(p, com::VARIANT_FALSE); }
  HRESULT get_VisibleDockClientCount(int32_t* p) override { return Get(p, int32_t{0}); }
  HRESULT get_Enabled(VARIANT_BOOL* p) override { return Get(p, AsVariant(form_.Props.Enabled)); }
  HRESULT put_Enabled(VARIANT_BOOL v) override {
    return Guard([&] { form_.SetEnabled(v != 0); });
  }
  VALUE_PROPERTY(int16_t, Cursor, Cursor)
  VALUE_PROPERTY(kelmivobook::TxHelpType, HelpType, HelpType)
  TEXT_PROPERTY(HelpKeyword)
#undef BOOL_PROPERTY
#undef VALUE_PROPERTY
#undef TEXT_PROPERTY

  HRESULT get_Version(int32_t* p) override { return Get(p, kVersion); }
  HRESULT put_Version(int32_t) override { return com::S_OK; }
  // The page's msg is never read back.
  HRESULT get_msg(std::u16string* p) override { return Get(p, std::u16string()); }

 protected:
  static constexpr int32_t kVersion = 71005;
  enum : com::DISPID { kDispVisible = 1, kDispCaption = -518, kDispEnabled = -514, kDispMsg = 18, kDispVersion = 19 };

  // The pane's own members, beyond those of IActiveForm_Mivo.
  virtual std::vector<TPaneMember> MoreMembers() const { return {}; }
  virtual HRESULT InvokeMore(com::DISPID, uint16_t, std::vector<com::TVariant>&, com::TVariant*) {
    return com::DISP_E_MEMBERNOTFOUND;
  }

  template <class T, class V>
  static HRESULT Get(T* p, V&& value) {
    if (!p) return com::E_POINTER;
    *p = std::forward<V>(value);
    return com::S_OK;
  }
  template <class V>
  static HRESULT Answer(HRESULT hr, V&& value, com::TVariant* result) {
    if (hr == com::S_OK) *result = std::forward<V>(value);
    return hr;
  }
  static VARIANT_BOOL AsVariant(bool b) { return b ? com::VARIANT_TRUE : com::VARIANT_FALSE; }

  std::string ToCodePage(BSTR v) { return v ? host_.ToSystemCodePage(v) : std::string(); }

  // A call of the page: an entry into the pane, whose failure the page is told.
  template <class Fn>
  HRESULT Guard(Fn&& fn) {
    TPaneScope scope(form_.State());
    try {
      fn();
      return com::S_OK;
    } catch (const std::exception& e) {
      return Fail(e.what());
    } catch (...) {
      return Fail("unknown failure");
    }
  }
  HRESULT Fail(const std::string& what) {
    com::TErrorInfo info;
    info.Description = com::Utf8ToUtf16(what);
    info.Source = com::Utf8ToUtf16(identity_.ProgId);
    info.Iid = identity_.Interface;
    host_.SetErrorInfo(info);
    return com::DISP_E_EXCEPTION;
  }

  com::IComHost& host_;
  TBook& form_;

 private:
  static constexpr TPaneMember kMembers[] = {{u"Visible", kDispVisible}, {u"Caption", kDispCaption},
                                             {u"Enabled", kDispEnabled}, {u"msg", kDispMsg},
                                             {u"Version", kDispVersion}};
  static constexpr TPaneMember kEvents[] = {{u"OnActivate", 1}, {u"OnClick", 2},      {u"OnCreate", 3},
                                            {u"OnDblClick", 5}, {u"OnDestroy", 6},    {u"OnDeactivate", 7},
                                            {u"OnKeyPress", 11}, {u"OnPaint", 16}};

  // Each sink in connection order; the pane stays alive while a sink runs, so a
  // sink may release it from inside its handler.
  template <class Fn>
  void Fire(com::DISPID id, Fn&& fn) {
    std::vector<com::TVariant> none;
    Fire(id, none, fn);
  }
  template <class Fn>
  void Fire(com::DISPID id, std::vector<com::TVariant>& args, Fn&& fn) {
    AddRef();
    events_.Fire(id, args, fn);
    Release();
  }

  // The forwarders: the pane's own routine, then the page's event, in the order
  // the form needs (create fires before its work, activate after).
  void WireEvents() {
    TFormEvents& e = form_.Events;
    e.OnActivate = [this] {
      routines_.FormActivate();
      Fire(1, [](IActiveForm_MivoEvents& s) { s.OnActivate(); });
    };
    e.OnClick = [this] { Fire(2, [](IActiveForm_MivoEvents& s) { s.OnClick(); }); };
    e.OnCreate = [this] {
      Fire(3, [](IActiveForm_MivoEvents& s) { s.OnCreate(); });
      routines_.FormCreate();
    };
    e.OnDblClick = [this] { Fire(5, [](IActiveForm_MivoEvents& s) { s.OnDblClick(); }); };
    e.OnDeactivate = [this] { Fire(7, [](IActiveForm_MivoEvents& s) { s.OnDeactivate(); }); };
    e.OnDestroy = [this] {
      routines_.FormClose();
      Fire(6, [](IActiveForm_MivoEvents& s) { s.OnDestroy(); });
    };
    e.OnKeyPress = [this](char& key) {
      int16_t k = static_cast<uint8_t>(key);
      std::vector<com::TVariant> args{static_cast<int32_t>(k)};
      Fire(11, args, [&](IActiveForm_MivoEvents& s) {
        s.OnKeyPress(&k);
        args[0] = static_cast<int32_t>(k);
      });
      key = static_cast<char>(com::VariantToInt(args[0]) & 0xFF);
    };
    e.OnPaint = [this] { Fire(16, [](IActiveForm_MivoEvents& s) { s.OnPaint(); }); };
  }

  IPaneRoutines& routines_;
  TPaneIdentity identity_;
  std::atomic<int>& live_;
  std::atomic<uint32_t> refs_{0};
  com::TConnectionPoint<IActiveForm_MivoEvents> events_;
};

// A new pane object of TControl, made with args and asked for iid; aggregation is refused.
template <class TControl, class... Args>
com::HRESULT CreatePaneControl(com::IUnknown* outer, const com::IID& iid, void** object, Args&&... args) {
  if (!object) return com::E_POINTER;
  *object = nullptr;
  if (outer) return com::CLASS_E_NOAGGREGATION;
  auto* pane = new (std::nothrow) TControl(std::forward<Args>(args)...);
  if (!pane) return com::E_OUTOFMEMORY;
  pane->AddRef();
  const com::HRESULT hr = pane->QueryInterface(iid, object);
  pane->Release();
  return hr;
}

}  // namespace bookpane
