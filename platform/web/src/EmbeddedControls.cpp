/*
 * Puts components in the place of a page's object elements and carries properties, method calls
 * and events between the two. The injected script sends JSON requests through window.prompt and
 * waits while Answer decodes them, works on the TObject list and returns a JSON text. Bind fills
 * that list and connects a TEventSink, whose events go the other way through Fire. The id in
 * document_ ties both directions to one document: a request with a new id clears the list, and the
 * script drops an event with an old one. Components may re-enter this code while they run or
 * close.
 */
#include "web/EmbeddedControls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cmath>
#include <limits>

#include "com/Com.h"
#include "com/ControlView.h"
#include "com/Dispatch.h"
#include "rtl/Log.h"
#include "rtl/ThreadCheck.h"
#include "web/WebBrowser.h"

namespace web {

namespace {

// What prompt's message says when the page script calls the host.
const QString kPageCallKey = QStringLiteral("\u0001vizu-embedded\u0001");

// Each request is an array of the document's id, an operation and its arguments; an empty reply
// reads as null. A "boxes" entry holds index, left, top, width, height, shown, then the visible
// part as left, top, width and height relative to the element. A box from (100, 50) to (300, 200)
// whose top 30 pixels are scrolled away gives 100, 50, 200, 150, true, 0, 30, 200, 120. Answer
// reads these by position, so both sides must change together.
const char kPageScript[] = R"js(// Given to every document before its own scripts: binds each <object> with a class
// id to the component the host makes for it, and keeps the host told where the
// element's box is. The page's script cannot reach the host but through the
// properties and events this sets up. The top document speaks for the frames of its
// own origin: their objects are bound through it and placed through their frames;
// a frame of another origin, or inside one, gets nothing.
(function () {
  "use strict";
  if (window.__vizuEmbedded) return;
  if (window !== window.top) {
    let host = null;
    try {
      host = window.top.__vizuEmbedded;
    } catch (e) {
      return;
    }
    if (!host || !host.adopt) return;
    const adopt = host.adopt;
    new MutationObserver((changes) => {
      for (const change of changes)
        change.addedNodes.forEach((node) => {
          if (node.nodeType !== 1) return;
          if (node.tagName === "OBJECT") adopt(node);
          node.querySelectorAll("object").forEach(adopt);
        });
    }).observe(document, { childList: true, subtree: true });
    return;
  }
  const ask = window.prompt.bind(window);
  const key = "\u0001vizu-embedded\u0001";
  const doc = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let count = 0;
  const hosted = new Map();  // index -> element
  const indexOf = new WeakMap();
  let lastBoxes = "";
  let following = false;

  function call(request) {
    const reply = ask(key, JSON.stringify([doc].concat(request)));
    return reply ? JSON.parse(reply) : null;
  }

  // A number JSON cannot carry (an infinity, NaN) crosses as its text; a typed
  // array or a buffer (of any frame) as its bytes.
  function value(v) {
    if (typeof v === "number" && !isFinite(v)) return { number: String(v) };
    const buffer = Object.prototype.toString.call(v) === "[object ArrayBuffer]";
    if (buffer || ArrayBuffer.isView(v)) {
      const bytes = buffer ? new Uint8Array(v) : new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
      let text = "";
      for (let at = 0; at < bytes.length; at += 8192)
        text += String.fromCharCode.apply(null, bytes.subarray(at, at + 8192));
      return { bytes: btoa(text) };
    }
    return v;
  }

  function classId(el) {
    const text = (el.getAttribute("classid") || "").trim();
    return /^clsid:/i.test(text) ? "{" + text.slice(6).replace(/[{}]/g, "") + "}" : null;
  }

  function meet(a, b) {
    return [Math.max(a[0], b[0]), Math.max(a[1], b[1]), Math.min(a[2], b[2]), Math.min(a[3], b[3])];
  }

  // The part of [left, top, right, bottom] (in el's window) its scrolling (or
  // clipping) ancestors and its window's viewport, without its scroll bars, let show.
  function clipIn(el, c) {
    const doc = el.ownerDocument, view = doc.defaultView;
    for (let p = el.parentElement; p && p !== doc.body && p !== doc.documentElement; p = p.parentElement) {
      const s = view.getComputedStyle(p);
      if (s.overflowX === "visible" && s.overflowY === "visible") continue;
      const b = p.getBoundingClientRect();
      c = meet(c, [b.left + p.clientLeft, b.top + p.clientTop, b.left + p.clientLeft + p.clientWidth,
                   b.top + p.clientTop + p.clientHeight]);
    }
    const root = doc.scrollingElement || doc.documentElement;
    return root ? meet(c, [0, 0, root.clientWidth, root.clientHeight]) : c;
  }

  // The element's box and the part of it that shows, in the top window; null when the
  // element has left its document, or its frame left this one or is of another origin.
  function place(el) {
    if (!el.isConnected) return null;
    let view = el.ownerDocument.defaultView;
    if (!view) return null;
    const r = el.getBoundingClientRect();
    let box = [r.left, r.top, r.right, r.bottom];
    let clip = clipIn(el, box);
    let shown = view.getComputedStyle(el).visibility !== "hidden";
    while (view !== window) {
      let frame = null;
      try {
        frame = view.frameElement;
      } catch (e) {
        return null;
      }
      if (!frame || !frame.isConnected || !frame.ownerDocument.defaultView) return null;
      const f = frame.getBoundingClientRect(), s = frame.ownerDocument.defaultView.getComputedStyle(frame);
      const dx = f.left + frame.clientLeft + parseFloat(s.paddingLeft);
      const dy = f.top + frame.clientTop + parseFloat(s.paddingTop);
      box = [box[0] + dx, box[1] + dy, box[2] + dx, box[3] + dy];
      clip = clipIn(frame, [clip[0] + dx, clip[1] + dy, clip[2] + dx, clip[3] + dy]);
      shown = shown && s.visibility !== "hidden";
      view = frame.ownerDocument.defaultView;
    }
    return { box, clip, shown };
  }

  // The elements gone from the page (or in a frame that went): their components go,
  // and no longer count against the document's.
  function sweep() {
    for (const [index, el] of hosted) {
      if (place(el)) continue;
      hosted.delete(index);
      indexOf.delete(el);
      call(["gone", index]);
    }
  }

  function report() {
    sweep();
    const boxes = [];
    for (const [index, el] of hosted) {
      const at = place(el);
      if (!at) continue;
      const [left, top, right, bottom] = at.box;
      const width = right - left, height = bottom - top;
      const clip = [at.clip[0] - left, at.clip[1] - top, Math.max(0, at.clip[2] - at.clip[0]),
                    Math.max(0, at.clip[3] - at.clip[1])];
      const shown = at.shown && width > 0 && height > 0 && clip[2] > 0 && clip[3] > 0;
      boxes.push([index, Math.round(left), Math.round(top), Math.round(width), Math.round(height), shown]
                     .concat(clip.map(Math.round)));
    }
    const text = JSON.stringify(boxes);
    if (text === lastBoxes) return;
    lastBoxes = text;
    call(["boxes", boxes]);
  }

  const resized = new ResizeObserver(report);

  function bind(el) {
    if (indexOf.has(el)) return;
    const id = classId(el);
    if (!id || !place(el)) return;
    // A page that swaps its element has the old one's component go first.
    sweep();
    const index = count++;
    indexOf.set(el, index);
    const reply = call(["bind", index, id]);
    if (!reply) return;
    for (const name of reply.names)
      Object.defineProperty(el, name, {
        configurable: true,
        enumerable: true,
        get() {
          if (indexOf.get(el) !== index) return undefined;
          const r = call(["get", index, name]);
          return r ? r.value : undefined;
        },
        set(v) {
          if (indexOf.get(el) === index) call(["put", index, name, value(v)]);
        },
      });
    // A method's failure is the page's exception, with the component's words.
    for (const name of reply.methods || [])
      Object.defineProperty(el, name, {
        configurable: true,
        enumerable: true,
        value: function (...args) {
          if (indexOf.get(el) !== index) throw new Error("the object has no component");
          const r = call(["call", index, name, args.map(value)]);
          if (r && "error" in r) throw new Error(r.error);
          return r ? r.value : undefined;
        },
      });
    hosted.set(index, el);
    resized.observe(el);
    report();
    if (hosted.size === 1 && !following) {
      following = true;
      requestAnimationFrame(follow);
    }
  }

  // Every frame, the boxes as laid out: a box moves without any event of its own (a
  // layout shift, an animation, a transition), and the host hears only of changes.
  function follow() {
    report();
    requestAnimationFrame(follow);
  }

  function scan(node) {
    if (node.nodeType !== 1) return;
    if (node.tagName === "OBJECT") bind(node);
    node.querySelectorAll("object").forEach(bind);
  }

  Object.defineProperty(window, "__vizuEmbedded", {
    value: Object.freeze({
      fire(toDoc, index, name, args) {
        const el = hosted.get(index);
        const view = el && el.ownerDocument.defaultView;
        if (toDoc !== doc || !view) return;
        el.dispatchEvent(new view.CustomEvent(name, { detail: args }));
      },
      adopt(el) {
        try {
          if (el && el.nodeType === 1 && el.tagName === "OBJECT") bind(el);
        } catch (e) {}
      },
    }),
  });
  // A new document: the components of the one before go.
  call(["hello"]);
  new MutationObserver((changes) => {
    // An element put back after its component went is bound anew.
    for (const change of changes) change.addedNodes.forEach(scan);
    if (hosted.size) report();
  }).observe(document, { childList: true, subtree: true, attributes: true });
  window.addEventListener("scroll", () => hosted.size && report(), true);
  window.addEventListener("resize", () => hosted.size && report());
  window.addEventListener("load", () => hosted.size && report());
})();
)js";

// The properties a page's script sees on the element, those the component has: the
// panes' and the encoder's.
const char16_t* const kPropertyNames[] = {u"msg",        u"Version",    u"Visible", u"Enabled",
                                          u"Caption",    u"Answer",     u"ShowAnswer", u"SubText",
                                          u"SubBmp",     u"Filename",   u"AddExtension", u"OverwritePrompt"};
// The methods it may call, those the component has: the encoder's that take values a
// page holds (not its handle, its format record or its tag object).
const char16_t* const kMethodNames[] = {u"Open",        u"SetInputFormat", u"SetOutputFormatVBR", u"SetOutputFormatABR",
                                        u"SetOutputFormatCBR", u"Write",  u"Close"};

// What a page may hand one call: enough for minutes of sound, never the host's memory.
constexpr qsizetype kMaxCallBytes = 16 * 1024 * 1024;

// Tests the variant's alternatives one by one; whatever matches none of them, a TBytes included,
// reaches the page as null.
QJsonValue ToJson(const com::TVariant& v) {
  if (auto* b = std::get_if<bool>(&v)) return *b;
  if (auto* n = std::get_if<int32_t>(&v)) return *n;
  if (auto* d = std::get_if<double>(&v)) return *d;
  if (auto* s = std::get_if<std::u16string>(&v))
    return QString::fromUtf16(s->data(), static_cast<qsizetype>(s->size()));
  return QJsonValue();
}

// A page's value as its script holds it: a whole number of 32 bits as one, any other
// as a double (an infinity or NaN comes as its text, which JSON cannot carry).
com::TVariant FromJson(const QJsonValue& v) {
  // Relies on the tagging done by the script's value(): plain JSON values map directly, while an
  // object counts only if it has a text under "bytes" or "number".
  if (v.isBool()) return v.toBool();
  if (v.isDouble()) {
    const double d = v.toDouble();
    // The range is tested before the cast, since casting a double that does not fit is undefined.
    // So 3.0 becomes the integer 3, while 2.5 and 3000000000 stay doubles.
    if (d == std::trunc(d) && d >= INT32_MIN && d <= INT32_MAX) return static_cast<int32_t>(d);
    return d;
  }
  if (v.isString()) return v.toString().toStdU16String();
  // Base64 text made by the script from a typed array or buffer; an empty text is still a byte
  // value, of length zero.
  if (v.isObject() && v.toObject().value(QStringLiteral("bytes")).isString()) {
    const QByteArray bytes = QByteArray::fromBase64(v.toObject().value(QStringLiteral("bytes")).toString().toLatin1());
    return com::TBytes(bytes.begin(), bytes.end());
  }
  if (v.isObject() && v.toObject().value(QStringLiteral("number")).isString()) {
    const QString text = v.toObject().value(QStringLiteral("number")).toString();
    if (text == QStringLiteral("Infinity")) return std::numeric_limits<double>::infinity();
    if (text == QStringLiteral("-Infinity")) return -std::numeric_limits<double>::infinity();
    // The script writes only the two infinities and NaN this way, and any other text a page puts
    // here also ends as NaN.
    return std::numeric_limits<double>::quiet_NaN();
  }
  // Null, a missing value, an array and an untagged object all become the empty variant.
  return std::monostate();
}

// Compact JSON that the script parses as the prompt's answer. An empty QString, returned elsewhere
// instead of this, is what the script takes for "no reply".
QString Reply(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

// Takes the pointer by reference so that it is null afterwards; a pointer that is already null is
// accepted, which lets ~TObject release interfaces the component never had.
template <class T>
void ReleaseNow(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

// The host's sink of one component's events: each goes to the element's listeners.
class TEmbeddedControls::TEventSink final : public com::IDispatch {
 public:
  // Keeps plain pointers to owner and source without taking references; Detach must cut the owner
  // link before the owner's record of the component goes.
  TEventSink(TEmbeddedControls* owner, int index, com::IEventSource* source)
      : owner_(owner), index_(index), source_(source) {}
  // The connection point may hold its own reference to the sink past this call, so the sink can
  // outlive its TObject. Events that still arrive are then answered with success and dropped.
  void Detach() { owner_ = nullptr; }

  com::HRESULT QueryInterface(const com::IID& iid, void** object) override {
    if (!object) return com::E_POINTER;
    // Only the two interfaces the sink really implements are given out; for others the caller's
    // pointer is nulled before the refusal.
    if (iid != com::IID_IUnknown && iid != com::IID_IDispatch) {
      *object = nullptr;
      return com::E_NOINTERFACE;
    }
    *object = static_cast<com::IDispatch*>(this);
    AddRef();
    return com::S_OK;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    // The count is kept in a local because the member is gone once the object has deleted itself.
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // Events arrive by number and their names come from the source in Invoke, so no name is ever
  // resolved here.
  com::HRESULT GetIDsOfNames(const std::u16string&, com::DISPID*) override { return com::DISP_E_UNKNOWNNAME; }
  com::HRESULT Invoke(com::DISPID id, uint16_t, std::vector<com::TVariant>& args, com::TVariant*) override {
    std::u16string name;
    // An event without a name or an owner is not an error for the component that raised it, hence
    // the success code.
    if (!owner_ || !source_ || com::FAILED(source_->GetEventName(id, &name))) return com::S_OK;
    // The arguments become one JSON array, which the listeners find in the event's detail in the
    // order given. Nothing is carried back from the listeners into args or the result.
    QJsonArray values;
    for (const com::TVariant& a : args) values.append(ToJson(a));
    owner_->Fire(index_, name, QString::fromUtf8(QJsonDocument(values).toJson(QJsonDocument::Compact)));
    return com::S_OK;
  }

 private:
  TEmbeddedControls* owner_;
  int index_;
  com::IEventSource* source_;  // the component's; it outlives its connections
  // Starts at zero, so the creator must take the first reference before passing the sink on;
  // otherwise a passing AddRef and Release pair would delete it.
  std::atomic<uint32_t> refs_{0};
};

// One bound element and what the host holds for it. Each non-null interface pointer here, and
// sink, stands for one reference that the destructor gives back.
struct TEmbeddedControls::TObject {
  int index = 0;
  com::IDispatch* dispatch = nullptr;
  com::IControlView* view = nullptr;
  com::IEventSource* source = nullptr;
  com::IConnectionPoint* point = nullptr;
  // Zero means that no connection was made, and the destructor then skips Unadvise.
  uint32_t cookie = 0;
  TEventSink* sink = nullptr;
  // Names and their numbers as resolved in Bind. Answer looks a page's request up only here, so a
  // member outside these lists cannot be reached.
  std::vector<std::pair<std::u16string, com::DISPID>> properties, methods;

  // The order matters. Detaching first keeps events raised during the teardown from reaching the
  // owner, the connection is ended while its point is still held, and the view is closed before
  // its reference is dropped. The source is released only after the sink, which points to it, has
  // been cut off.
  ~TObject() {
    if (sink) sink->Detach();
    if (point && cookie) point->Unadvise(cookie);
    ReleaseNow(point);
    ReleaseNow(sink);
    if (view) view->Close();
    ReleaseNow(view);
    ReleaseNow(source);
    ReleaseNow(dispatch);
  }
};

TEmbeddedControls::TEmbeddedControls(TWebBrowser& browser) : browser_(browser) {}

// Done in the body, while the members a closing component may still reach through this object are
// alive.
TEmbeddedControls::~TEmbeddedControls() { Clear(); }

QWebEngineScript TEmbeddedControls::PageScript() {
  QWebEngineScript script;
  script.setName(QStringLiteral("vizu-embedded-controls"));
  script.setSourceCode(QString::fromUtf8(kPageScript));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  // The main world is the one the page's own scripts run in; properties defined on an element from
  // an isolated world would not be visible to them. The script that Fire runs also looks for
  // __vizuEmbedded there.
  script.setWorldId(QWebEngineScript::MainWorld);
  // A frame's own copy hands its objects to the top document's, when it may reach it.
  script.setRunsOnSubFrames(true);
  return script;
}

// The key must be the same text as in the page script. Other messages are the page's ordinary
// prompts, which the caller leaves to the engine.
bool TEmbeddedControls::IsPageCall(const QString& message) { return message == kPageCallKey; }

void TEmbeddedControls::Clear() {
  // The list is emptied first: a component that closes may call back into the page.
  auto gone = std::move(objects_);
  objects_.clear();
  gone.clear();
}

int TEmbeddedControls::Count() const { return static_cast<int>(objects_.size()); }

// Null when no component has that index. The pointer is good only while its entry stays in the
// list, so it must not be used after a call that can let the page go.
TEmbeddedControls::TObject* TEmbeddedControls::Find(int index) {
  for (auto& o : objects_)
    if (o->index == index) return o.get();
  return nullptr;
}

// Runs while the page's script is blocked in prompt. An empty result means nothing to tell: a
// malformed request, an unknown index or name, a refusal, or an operation without an answer. The
// origin matters only to "bind", where the owner is asked for permission.
QString TEmbeddedControls::Answer(const QString& request, const std::string& origin) {
  ONLY_MAIN_THREAD();
  const QJsonArray call = QJsonDocument::fromJson(request.toUtf8()).array();
  // Text that is not a JSON array parses to an empty one and stops here. Later elements that are
  // missing read as undefined, hence as 0 or empty text.
  if (call.size() < 2) return QString();
  // Another document: the components of the one before are gone with it.
  if (call[0].toString() != document_) {
    Clear();
    // Fire sends this id along with each event, so it also decides which document's events are
    // accepted.
    document_ = call[0].toString();
  }
  const QString op = call[1].toString();
  // A fresh document's greeting has done its work by the id check above, which cleared the list.
  if (op == "hello") return QString();
  if (op == "bind") return Bind(call[2].toInt(), call[3].toString().toStdString(), origin);
  if (op == "gone") {
    // Its element left the page: the pane goes (after any entry into it has returned,
    // as its own release waits for) and no longer counts against the document's.
    const int index = call[2].toInt();
    auto it = std::find_if(objects_.begin(), objects_.end(), [&](const auto& o) { return o->index == index; });
    if (it == objects_.end()) return QString();
    // Taken out of the list before it is destroyed, so a request that comes in while the component
    // closes no longer finds it, and the iterator is not used after the list may have changed.
    std::unique_ptr<TObject> gone = std::move(*it);
    objects_.erase(it);
    gone.reset();
    return QString();
  }
  if (op == "boxes") {
    // The script measures in CSS pixels and the view is placed in the widget's, so all numbers are
    // scaled: at a zoom of 1.5, a left edge of 100 becomes 150.
    const double zoom = browser_.View().zoomFactor();
    for (const QJsonValue& box : call[2].toArray()) {
      const QJsonArray b = box.toArray();
      TObject* o = Find(b[0].toInt());
      // An index already gone, or a component without a view, is passed over and the remaining
      // boxes are still applied.
      if (!o || !o->view) continue;
      const bool shown = b[5].toBool();
      // The page's numbers, whatever it sent, within a span no window reaches, so no
      // sum of the view's geometry overflows.
      constexpr int32_t kFar = 1 << 20;
      // Positions may be negative, as for an element scrolled off the top, but sizes are held at
      // zero or more. The limit is 1048576 either way, so a left edge plus a width stays within
      // 2097152.
      auto at = [&](int i, int32_t least) { return std::clamp(com::NumberToInt(b[i].toDouble() * zoom), least, kFar); };
      // A hidden element keeps its position but gets no size, which takes the view out of sight
      // without closing the component.
      o->view->SetObjectRect(at(1, -kFar), at(2, -kFar), shown ? at(3, 0) : 0, shown ? at(4, 0) : 0);
      // The clip's left and top count from the element's own corner, not from the window's.
      if (shown) o->view->SetClipRect(at(6, -kFar), at(7, -kFar), at(8, 0), at(9, 0));
    }
    return QString();
  }
  TObject* o = Find(call[2].toInt());
  if (!o || !o->dispatch) return QString();
  if (op != "get" && op != "put" && op != "call") return QString();
  const std::u16string name = call[3].toString().toStdU16String();
  com::DISPID id = 0;
  bool known = false;
  for (auto& [n, d] : op == "call" ? o->methods : o->properties)
    if (n == name) id = d, known = true;
  if (!known) return QString();
  std::vector<com::TVariant> args;
  com::TVariant result;
  // The size of the whole request text stands for the size of the arguments, as it bounds what
  // they can decode to.
  if (op == "call") return CallMethod(*o, id, call[3].toString(), call[4].toArray(), request.size());
  // A put passes the new value as its single argument; a get passes none.
  if (op == "put") args.push_back(FromJson(call[4]));
  // A getter may run the loop, in which the page may go: the component stays until it returns.
  com::IDispatch* dispatch = o->dispatch;
  dispatch->AddRef();
  const com::HRESULT hr =
      dispatch->Invoke(id, op == "get" ? com::DISPATCH_PROPERTYGET : com::DISPATCH_PROPERTYPUT, args, &result);
  dispatch->Release();
  // A failed get or put is only logged and the page's script runs on, whereas a failed method call
  // becomes an exception there.
  if (com::FAILED(hr)) rtl::LogError("Web: a page's " + op.toStdString() + " of " + call[3].toString().toStdString() + " failed");
  // From Invoke on, only locals are used: the TObject may have been destroyed while the component
  // ran.
  return op == "get" ? Reply({{"value", ToJson(result)}}) : QString();
}

// Replies with either "value" or "error"; the script returns the first to its caller and throws
// the second as an Error.
QString TEmbeddedControls::CallMethod(TObject& o, com::DISPID id, const QString& name, const QJsonArray& given,
                                      qsizetype requestSize) {
  auto failed = [&](const std::string& why) {
    rtl::LogError("Web: a page's call of " + name.toStdString() + " failed: " + why);
    return Reply({{"error", QString::fromStdString(why)}});
  };
  // Checked before the arguments are decoded into further copies. The limit counts characters of
  // JSON text, and base64 spends four on three bytes, so 16777216 characters hold a little under
  // 12582912 bytes of sound.
  if (requestSize > kMaxCallBytes) return failed("more data than one call takes");
  std::vector<com::TVariant> args;
  for (const QJsonValue& v : given) args.push_back(FromJson(v));
  com::TVariant result;
  // A method may run the loop (a prompt), in which the page may go: the component stays.
  com::IDispatch* dispatch = o.dispatch;
  dispatch->AddRef();
  com::TErrorInfo none;
  // As in COM, reading the error information also clears it. Without this, a description left by
  // an earlier call could be reported as the reason for this one's failure.
  com::GetErrorInfo(none);
  const com::HRESULT hr = dispatch->Invoke(id, com::DISPATCH_METHOD, args, &result);
  dispatch->Release();
  if (com::FAILED(hr)) {
    com::TErrorInfo info;
    // The component's own words are preferred; without a description the page gets the code as
    // text.
    if (com::GetErrorInfo(info) && !info.Description.empty()) return failed(com::Utf16ToUtf8(info.Description));
    char code[16];
    // Always eight digits, such as 0x80004005, so with the prefix and the terminator 11 of the 16
    // bytes are used.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    return failed(code);
  }
  return Reply({{"value", ToJson(result)}});
}

// Passes the request through its checks, creates the component, connects its events, resolves its
// members and only then shows it to the list and the window. On an empty reply the script defines
// nothing on the element and does not ask for that same element again in this document.
QString TEmbeddedControls::Bind(int index, const std::string& classId, const std::string& origin) {
  com::CLSID clsid;
  // An index already in use is refused, as later requests name a component by its index alone.
  if (Find(index) || !com::GuidFromString(classId, clsid)) return QString();
  // Components whose elements have left the page no longer count, since "gone" removes them from
  // the list.
  if (Count() >= kMaxPerDocument) {
    rtl::Log("Web: the page's object " + classId + " refused: the page holds " + std::to_string(Count()) +
             " components already");
    return QString();
  }
  // Without a MayEmbed handler every object is refused. The handler gets the parsed id written out
  // again, so it need not deal with the page's spelling of it.
  if (!browser_.MayEmbed || !browser_.MayEmbed(com::GuidToString(clsid), origin)) {
    rtl::Log("Web: the page's object " + classId + " refused to a page of " + origin);
    return QString();
  }
  // Only controls: a page makes no other component of the program's.
  com::IUnknown* unknown = nullptr;
  // The class is tested first, so a class that is not a control is never even created.
  if (!com::IsControlClass(clsid) || com::FAILED(com::CoCreateInstance(clsid, com::IID_IUnknown, &unknown)) ||
      !unknown) {
    // An unknown class leaves the element as the page made it.
    rtl::Log("Web: no component for the page's object " + classId);
    return QString();
  }
  auto o = std::make_unique<TObject>();
  o->index = index;
  // An interface the component lacks leaves its pointer null, and the uses of it test for that.
  unknown->QueryInterface(com::IID_IDispatch, reinterpret_cast<void**>(&o->dispatch));
  unknown->QueryInterface(com::IID_IControlView, reinterpret_cast<void**>(&o->view));
  unknown->QueryInterface(com::IID_IEventSource, reinterpret_cast<void**>(&o->source));
  com::IConnectionPointContainer* container = nullptr;
  unknown->QueryInterface(com::IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  // The interfaces obtained above keep the component alive from here on.
  unknown->Release();
  com::IID events;
  // Events need both the source, which names them, and a connection point for its event interface.
  // A component lacking either is still bound, only without events.
  if (o->source && container && com::SUCCEEDED(o->source->GetEventInterface(&events)) &&
      com::SUCCEEDED(container->FindConnectionPoint(events, &o->point))) {
    o->sink = new TEventSink(this, index, o->source);
    // This is the reference held by the TObject; the connection point takes its own if it keeps
    // the sink.
    o->sink->AddRef();
    if (com::FAILED(o->point->Advise(o->sink, &o->cookie))) o->cookie = 0;
  }
  ReleaseNow(container);
  // The members of the lists the component has, by their numbers.
  auto members = [&](const auto& list, std::vector<std::pair<std::u16string, com::DISPID>>& found) {
    QJsonArray named;
    for (const char16_t* name : list) {
      com::DISPID id = 0;
      // A name the component does not know is left out, so the page's element gets no such
      // property or method.
      if (o->dispatch && com::SUCCEEDED(o->dispatch->GetIDsOfNames(name, &id))) {
        found.emplace_back(name, id);
        named.append(QString::fromUtf16(name));
      }
    }
    return named;
  };
  const QJsonArray names = members(kPropertyNames, o->properties), methods = members(kMethodNames, o->methods);
  // Refers to the object itself, not to the pointer, so it stays good when ownership moves into
  // the list.
  TObject& shown = *o;
  objects_.push_back(std::move(o));
  if (shown.view) {
    // Out of sight until the page says where the element is.
    shown.view->AttachTo(&browser_);
    shown.view->SetObjectRect(0, 0, 0, 0);
    shown.view->Activate();
  }
  return Reply({{"names", names}, {"methods", methods}});
}

// Runs as a script in the page without waiting for it. Another document may be there by the time
// it runs; the id passed along lets the script tell and ignore the event.
void TEmbeddedControls::Fire(int index, const std::u16string& name, const QString& argsJson) {
  if (!browser_.HasDocument()) return;
  // A JSON text, as a script's literal.
  auto quote = [](const QString& s) {
    // Wraps the text in a one-element array, as a JSON document needs an array or object at its
    // top, and cuts the brackets off. The text a"b becomes ["a\"b"] and then "a\"b", with quotes
    // and escapes in place.
    return QString::fromUtf8(QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
  };
  // The leading test makes this a no-op in a document without the page script's object. The
  // arguments go in unquoted because they are already a JSON array, which is also a valid script
  // literal.
  const QString script = "window.__vizuEmbedded && window.__vizuEmbedded.fire(" + quote(document_) + "," +
                         QString::number(index) + "," + quote(QString::fromStdU16String(name)) + "," + argsJson + ")";
  browser_.View().page()->runJavaScript(script);
}

}  // namespace web
