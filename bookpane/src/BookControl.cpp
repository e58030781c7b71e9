// The pane object: every property call crosses here, with an exception turned
// into a failure and the thread's error information; the form's events reach the
// page's sink through the forwarders wired at creation.
#include "BookControl.h"

#include <QWidget>
#include <atomic>
#include <exception>
#include <memory>
#include <string>

#include "Book.h"
#include "com/ConnectionPoint.h"
#include "com/ControlView.h"
#include "com/Dispatch.h"
#include "rtl/Gbk.h"

using namespace com;
using namespace kelmivobook;

namespace bookpane {
namespace {

std::atomic<int> gLive{0};
constexpr int32_t kVersion = 71005;

// The members a page's script reaches by name, with the interface's numbers.
struct TMember {
  const char16_t* name;
  DISPID id;
};
enum : DISPID { kDispVisible = 1, kDispCaption = -518, kDispEnabled = -514, kDispMsg = 18, kDispVersion = 19 };
constexpr TMember kMembers[] = {{u"Visible", kDispVisible}, {u"Caption", kDispCaption}, {u"Enabled", kDispEnabled},
                                {u"msg", kDispMsg},         {u"Version", kDispVersion}};
constexpr TMember kEvents[] = {{u"OnActivate", 1}, {u"OnClick", 2},      {u"OnCreate", 3},    {u"OnDblClick", 5},
                               {u"OnDestroy", 6},  {u"OnDeactivate", 7}, {u"OnKeyPress", 11}, {u"OnPaint", 16}};

VARIANT_BOOL AsVariant(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

class TBookControl final : public IActiveForm_Mivo,
                           public IConnectionPointContainer,
                           public IControlView,
                           public IDispatch,
                           public IEventSource {
 public:
  TBookControl(IComHost& host, const std::string& hostFolder, const std::string& libraryFolder)
      : host_(host), form_(hostFolder, libraryFolder) {
    form_.State().HostParams = host.HostParams();
    ++gLive;
    WireEvents();
  }
  ~TBookControl() { --gLive; }

  TBook& Form() { return form_; }

  // IUnknown
  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IActiveForm_Mivo)
      *object = static_cast<IActiveForm_Mivo*>(this);
    else if (iid == IID_IConnectionPointContainer)
      *object = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_IControlView)
      *object = static_cast<IControlView*>(this);
    else if (iid == IID_IDispatch)
      *object = static_cast<IDispatch*>(this);
    else if (iid == IID_IEventSource)
      *object = static_cast<IEventSource*>(this);
    else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IConnectionPointContainer
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (iid != DIID_IActiveForm_MivoEvents) return CONNECT_E_NOCONNECTION;
    *point = &events_;
    events_.AddRef();
    return S_OK;
  }

  // IDispatch: what a page's script reaches by name.
  HRESULT GetIDsOfNames(const std::u16string& name, DISPID* id) override {
    if (!id) return E_POINTER;
    for (const TMember& m : kMembers)
      if (name == m.name) return *id = m.id, S_OK;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, uint16_t flags, std::vector<TVariant>& args, TVariant* result) override {
    if (flags & DISPATCH_PROPERTYPUT) {
      if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
      const std::u16string text = VariantToText(args[0]);
      switch (id) {
        case kDispMsg: return put_msg(text.c_str());
        case kDispVersion: return put_Version(VariantToInt(args[0]));
        case kDispCaption: return put_Caption(text.c_str());
        case kDispVisible: return put_Visible(VariantToInt(args[0]) != 0 ? VARIANT_TRUE : VARIANT_FALSE);
        case kDispEnabled: return put_Enabled(VariantToInt(args[0]) != 0 ? VARIANT_TRUE : VARIANT_FALSE);
      }
      return DISP_E_MEMBERNOTFOUND;
    }
    if (!result) return E_POINTER;
    std::u16string text;
    int32_t number = 0;
    VARIANT_BOOL flag = 0;
    HRESULT hr = DISP_E_MEMBERNOTFOUND;
    switch (id) {
      case kDispMsg: hr = get_msg(&text), *result = text; break;
      case kDispCaption: hr = get_Caption(&text), *result = text; break;
      case kDispVersion: hr = get_Version(&number), *result = number; break;
      case kDispVisible: hr = get_Visible(&flag), *result = flag != 0; break;
      case kDispEnabled: hr = get_Enabled(&flag), *result = flag != 0; break;
    }
    return hr;
  }

  // IEventSource
  HRESULT GetEventInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = DIID_IActiveForm_MivoEvents;
    return S_OK;
  }
  HRESULT GetEventName(DISPID id, std::u16string* name) override {
    if (!name) return E_POINTER;
    for (const TMember& m : kEvents)
      if (m.id == id) return *name = m.name, S_OK;
    return DISP_E_MEMBERNOTFOUND;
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
  HRESULT Activate() override {
    return Guard([&] {
      form_.Create();
      form_.Activate();
    });
  }
  HRESULT HandOverLink(int32_t kind, const std::string& link) override {
    if (link.size() > static_cast<size_t>(kMaxHandOverLinkBytes)) return E_INVALIDARG;
    return Guard([&] { form_.HandOverLink(kind, link); });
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
#define VALUE_PROPERTY(Type, Name, Field)                                                    \
  HRESULT get_##Name(Type* p) override { return Get(p, static_cast<Type>(form_.Props.Field)); } \
  HRESULT put_##Name(Type v) override {                                                     \
    return Guard([&] { form_.Props.Field = v; });                                          \
  }
#define TEXT_PROPERTY(Name)                                                                         \
  HRESULT get_##Name(std::u16string* p) override { return Get(p, rtl::GbkToUtf16(form_.Props.Name)); } \
  HRESULT put_##Name(BSTR v) override {                                                            \
    return Guard([&] { form_.Props.Name = ToCodePage(v); });                                      \
  }
  BOOL_PROPERTY(Visible)
  BOOL_PROPERTY(AutoScroll)
  BOOL_PROPERTY(AutoSize)
  VALUE_PROPERTY(TxActiveFormBorderStyle, AxBorderStyle, AxBorderStyle)
  TEXT_PROPERTY(Caption)
  VALUE_PROPERTY(OLE_COLOR, Color, Color)
  HRESULT get_Font(IUnknown** p) override { return Get(p, static_cast<IUnknown*>(nullptr)); }
  HRESULT put_Font(IUnknown*) override { return S_OK; }
  HRESULT putref_Font(IUnknown*) override { return S_OK; }
  BOOL_PROPERTY(KeyPreview)
  VALUE_PROPERTY(int32_t, PixelsPerInch, PixelsPerInch)
  VALUE_PROPERTY(TxPrintScale, PrintScale, PrintScale)
  BOOL_PROPERTY(Scaled)
  HRESULT get_Active(VARIANT_BOOL* p) override { return Get(p, AsVariant(form_.Active())); }
  BOOL_PROPERTY(DropTarget)
  TEXT_PROPERTY(HelpFile)
  BOOL_PROPERTY(DoubleBuffered)
  HRESULT get_AlignDisabled(VARIANT_BOOL* p) override { return Get(p, VARIANT_FALSE); }
  HRESULT get_VisibleDockClientCount(int32_t* p) override { return Get(p, int32_t{0}); }
  BOOL_PROPERTY(Enabled)
  VALUE_PROPERTY(int16_t, Cursor, Cursor)
  VALUE_PROPERTY(TxHelpType, HelpType, HelpType)
  TEXT_PROPERTY(HelpKeyword)
#undef BOOL_PROPERTY
#undef VALUE_PROPERTY
#undef TEXT_PROPERTY

  // The page's command waits for the form's timer: nothing runs inside the call.
  HRESULT get_msg(std::u16string* p) override { return Get(p, std::u16string()); }
  HRESULT put_msg(BSTR v) override {
    return Guard([&] { form_.SetPendingCommand(ToCodePage(v)); });
  }
  HRESULT get_Version(int32_t* p) override { return Get(p, kVersion); }
  HRESULT put_Version(int32_t) override { return S_OK; }

 private:
  template <class T, class V>
  static HRESULT Get(T* p, V&& value) {
    if (!p) return E_POINTER;
    *p = std::forward<V>(value);
    return S_OK;
  }

  std::string ToCodePage(BSTR v) { return v ? host_.ToSystemCodePage(v) : std::string(); }

  // A call of the page: an entry into the pane, whose failure the page is told.
  template <class Fn>
  HRESULT Guard(Fn&& fn) {
    TPaneScope scope(form_.State());
    try {
      fn();
      return S_OK;
    } catch (const std::exception& e) {
      return Fail(e.what());
    } catch (...) {
      return Fail("unknown failure");
    }
  }
  HRESULT Fail(const std::string& what) {
    TErrorInfo info;
    info.Description = Utf8ToUtf16(what);
    info.Source = Utf8ToUtf16(kProgId);
    info.Iid = IID_IActiveForm_Mivo;
    host_.SetErrorInfo(info);
    return DISP_E_EXCEPTION;
  }

  // Each sink in connection order; the pane stays alive while a sink runs, so a
  // sink may release it from inside its handler.
  template <class Fn>
  void Fire(DISPID id, Fn&& fn) {
    std::vector<TVariant> none;
    Fire(id, none, fn);
  }
  template <class Fn>
  void Fire(DISPID id, std::vector<TVariant>& args, Fn&& fn) {
    AddRef();
    events_.Fire(id, args, fn);
    Release();
  }

  // The forwarders: the pane's own routine, then the page's event, in the order
  // the form needs (create fires before its work, activate after).
  void WireEvents() {
    TFormEvents& e = form_.Events;
    e.OnActivate = [this] {
      form_.FormActivate();
      Fire(1, [](IActiveForm_MivoEvents& s) { s.OnActivate(); });
    };
    e.OnClick = [this] { Fire(2, [](IActiveForm_MivoEvents& s) { s.OnClick(); }); };
    e.OnCreate = [this] {
      Fire(3, [](IActiveForm_MivoEvents& s) { s.OnCreate(); });
      form_.FormCreate();
    };
    e.OnDblClick = [this] { Fire(5, [](IActiveForm_MivoEvents& s) { s.OnDblClick(); }); };
    e.OnDeactivate = [this] { Fire(7, [](IActiveForm_MivoEvents& s) { s.OnDeactivate(); }); };
    e.OnDestroy = [this] {
      form_.FormClose();
      Fire(6, [](IActiveForm_MivoEvents& s) { s.OnDestroy(); });
    };
    e.OnKeyPress = [this](char& key) {
      int16_t k = static_cast<uint8_t>(key);
      std::vector<TVariant> args{static_cast<int32_t>(k)};
      Fire(11, args, [&](IActiveForm_MivoEvents& s) {
        s.OnKeyPress(&k);
        args[0] = static_cast<int32_t>(k);
      });
      key = static_cast<char>(VariantToInt(args[0]) & 0xFF);
    };
    e.OnPaint = [this] { Fire(16, [](IActiveForm_MivoEvents& s) { s.OnPaint(); }); };
  }

  IComHost& host_;
  std::atomic<uint32_t> refs_{0};
  TBook form_;
  TConnectionPoint<IActiveForm_MivoEvents> events_{*static_cast<IActiveForm_Mivo*>(this), DIID_IActiveForm_MivoEvents};
};

}  // namespace

HRESULT CreateBookControl(IComHost& host, const std::string& hostFolder, const std::string& libraryFolder,
                          IUnknown* outer, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* pane = new (std::nothrow) TBookControl(host, hostFolder, libraryFolder);
  if (!pane) return E_OUTOFMEMORY;
  pane->AddRef();
  const HRESULT hr = pane->QueryInterface(iid, object);
  pane->Release();
  return hr;
}

int LiveBookControls() { return gLive; }

TBook& FormOf(IActiveForm_Mivo& pane) { return static_cast<TBookControl&>(pane).Form(); }

}  // namespace bookpane
