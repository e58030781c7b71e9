/*
 * Implements a small scriptable control in a loadable module: DllGetClassObject hands out a class
 * factory, the factory calls CreateControl, and the TControl it makes answers for four interfaces
 * with one reference count. The host attaches it to a parent widget and then places and clips it,
 * while a page's property reads and writes go by name through GetIDsOfNames to an id for Invoke.
 * The last msg written is the state they share: the widget's name, the derived properties and the
 * click event all take it from there.
 */
#include "EmbeddedTestControl.h"

#include <QEventLoop>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <string>

#include "com/ClassModule.h"
#include "com/ConnectionPoint.h"
#include "com/ControlView.h"
#include "com/Dispatch.h"

using namespace com;

namespace {

enum : DISPID { kMsg = 18, kVersionId = 19, kAnswer = 20, kShowAnswer = 21, kSubText = 22, kOnClick = 2 };

class TClickWidget final : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void()> OnClick;

 protected:
  void mousePressEvent(QMouseEvent*) override {
    if (OnClick) OnClick();
  }
};

class TControl final : public IDispatch, public IControlView, public IConnectionPointContainer, public IEventSource {
 public:
  // The parent widget may have destroyed the view already; the QPointer is then null and the
  // delete does nothing.
  ~TControl() { delete widget_; }

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    // IUnknown and IDispatch give the same pointer, so callers can compare identities. Every
    // branch casts explicitly because a void** carries no type by which the base's address could
    // be adjusted later.
    if (iid == IID_IUnknown || iid == IID_IDispatch)
      *object = static_cast<IDispatch*>(this);
    else if (iid == IID_IControlView)
      *object = static_cast<IControlView*>(this);
    else if (iid == IID_IConnectionPointContainer)
      *object = static_cast<IConnectionPointContainer*>(this);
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
    // The count is copied out first, since refs_ no longer exists after the delete.
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // The match is exact, letter case included: "msg" gives 18, "Msg" is unknown. OnClick is an
  // event and is named by GetEventName instead.
  HRESULT GetIDsOfNames(const std::u16string& name, DISPID* id) override {
    const std::pair<const char16_t*, DISPID> names[] = {
        {u"msg", kMsg}, {u"Version", kVersionId}, {u"Answer", kAnswer}, {u"ShowAnswer", kShowAnswer}, {u"SubText", kSubText}};
    for (auto& [n, d] : names)
      if (name == n) return *id = d, S_OK;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID id, uint16_t flags, std::vector<TVariant>& args, TVariant* result) override {
    // A write to an id other than msg or ShowAnswer succeeds and changes nothing.
    if (flags & DISPATCH_PROPERTYPUT) {
      if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
      if (id == kMsg) {
        msg_ = VariantToText(args[0]);
        if (widget_) widget_->setAccessibleName(QString::fromStdU16String(msg_));
      }
      if (id == kShowAnswer) showAnswer_ = VariantToInt(args[0]);
      return S_OK;
    }
    if (!result) return E_POINTER;
    switch (id) {
      case kMsg: *result = std::u16string(); return S_OK;
      case kVersionId: *result = webtest::kVersion; return S_OK;
      case kShowAnswer: *result = showAnswer_; return S_OK;
      case kSubText: *result = u"text of " + msg_; return S_OK;
      case kAnswer: {
        // The answer is there only once the loop has run: the page's script waits.
        std::u16string answer;
        QEventLoop loop;
        // The timer can fire only inside exec(), which returns after quit(), so the captured
        // locals outlive the lambda. The text is built when the timer fires, so a msg written by
        // another event in this nested loop is the one answered.
        QTimer::singleShot(0, &loop, [&] {
          answer = u"answer to " + msg_;
          loop.quit();
        });
        loop.exec();
        *result = answer;
        return S_OK;
      }
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  // The parent must have been passed as a QWidget pointer, as the cast from void* cannot check it.
  // Attaching again replaces the former view, and a msg written before any view existed becomes
  // the new one's name.
  HRESULT AttachTo(void* parent) override {
    delete widget_;
    auto* w = new TClickWidget(static_cast<QWidget*>(parent));
    w->setObjectName(QStringLiteral("EmbeddedTestControl"));
    w->setAutoFillBackground(true);
    w->setAccessibleName(QString::fromStdU16String(msg_));
    w->OnClick = [this] {
      std::vector<TVariant> args{msg_};
      // A listener may drop the last outside reference during Fire; this one keeps the control,
      // and events_ with it, alive until the call is over.
      AddRef();
      events_.Fire(kOnClick, args, [&](webtest::IEmbeddedTestEvents& s) { s.OnClick(msg_); });
      Release();
    };
    widget_ = w;
    w->show();
    return S_OK;
  }
  HRESULT SetObjectRect(int32_t left, int32_t top, int32_t width, int32_t height) override {
    if (widget_) widget_->setGeometry(left, top, width, height);
    return S_OK;
  }
  HRESULT SetClipRect(int32_t left, int32_t top, int32_t width, int32_t height) override {
    if (!widget_) return S_OK;
    const QRect clip(left, top, width, height);
    // The clip is in the view's own coordinates. For a view of 120 by 100, a clip of 0,0,120,50
    // masks all but the top 50 rows, and 0,0,120,100 removes the mask. The test uses the current
    // size, so the view must be placed before it is clipped.
    if (clip.contains(widget_->rect()))
      widget_->clearMask();
    else
      widget_->setMask(QRegion(clip));
    return S_OK;
  }
  HRESULT Activate() override { return S_OK; }
  HRESULT HandOverLink(int32_t, const std::string&) override { return S_OK; }
  HRESULT Close() override {
    // The QPointer becomes null here, so closing twice, or destroying the control afterwards,
    // deletes nothing more.
    delete widget_;
    return S_OK;
  }

  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (iid != webtest::DIID_EmbeddedTestEvents) return CONNECT_E_NOCONNECTION;
    *point = &events_;
    // The caller receives a counted reference and must release it.
    events_.AddRef();
    return S_OK;
  }

  HRESULT GetEventInterface(IID* iid) override {
    if (!iid) return E_POINTER;
    *iid = webtest::DIID_EmbeddedTestEvents;
    return S_OK;
  }
  HRESULT GetEventName(DISPID id, std::u16string* name) override {
    if (!name) return E_POINTER;
    if (id != kOnClick) return DISP_E_MEMBERNOTFOUND;
    *name = u"OnClick";
    return S_OK;
  }

 private:
  std::atomic<uint32_t> refs_{0};
  std::u16string msg_;
  int32_t showAnswer_ = 0;
  QPointer<QWidget> widget_;
  TConnectionPoint<webtest::IEmbeddedTestEvents> events_{*static_cast<IDispatch*>(this), webtest::DIID_EmbeddedTestEvents};
};

HRESULT CreateControl(IUnknown* outer, const IID& iid, void** object) {
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* c = new TControl;
  // The count starts at 0, so this reference holds the object during the query. On success it goes
  // 1, 2, 1 and the caller owns the rest; on failure Release reaches 0 and deletes the control.
  c->AddRef();
  const HRESULT hr = c->QueryInterface(iid, object);
  c->Release();
  return hr;
}

const std::string kClassKey = "CLSID\\" + GuidToString(webtest::CLSID_EmbeddedTest);

}  // namespace

#define TEST_CONTROL_EXPORT extern "C" __attribute__((visibility("default")))

TEST_CONTROL_EXPORT HRESULT DllGetClassObject(IComHost*, const CLSID& clsid, const IID& iid, void** object) {
  static TClassFactory factory(CreateControl);
  if (clsid != webtest::CLSID_EmbeddedTest) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, object);
}

// Never agrees to unloading: the factory is a static of this module, and live controls run its
// code.
TEST_CONTROL_EXPORT HRESULT DllCanUnloadNow() { return S_FALSE; }

TEST_CONTROL_EXPORT HRESULT DllRegisterServer(IComHost* host, const char* modulePath) {
  // The Control key marks the class as one a page may embed; without it the page's object stays a
  // plain element. It is written only if the module path was stored.
  return host->RegSetValue(kClassKey + "\\InprocServer32", "", modulePath) && host->RegCreateKey(kClassKey + "\\Control")
             ? S_OK
             : E_FAIL;
}

TEST_CONTROL_EXPORT HRESULT DllUnregisterServer(IComHost* host, const char*) {
  host->RegDeleteTree(kClassKey);
  return S_OK;
}
