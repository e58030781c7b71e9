#pragma once
// Components in a page, as the system's browser hosts them: each <object
// classid="clsid:..."> of a registered class gets its component (by class id,
// platform/com), its view laid over the element's box and moved with it when the
// page scrolls or its layout changes. The page's script reads and writes the
// component's properties as the element's own (msg, Version, Answer, ShowAnswer,
// SubText, SubBmp, Filename, AddExtension, OverwritePrompt: those it has), calls its
// methods as the element's (the encoder's Open, SetInputFormat, SetOutputFormat*,
// Write with a typed array, Close; a failure is the page's exception) and hears its
// events as DOM events of the element, named as the component names them (the
// event's parameters in detail).
//
// A read waits for the component's getter, which may run the message loop (an
// answer that uploads a recording first): the page's script calls the browser
// synchronously through the engine's prompt, which holds the script until the host
// answers. A property read of the engine's own object channel could not do that:
// its reads return values cached before the call.
//
// One per browser, made by it. Main thread only.
#include <QString>
#include <memory>
#include <string>
#include <vector>

class QWebEngineScript;
class QJsonArray;

namespace web {

class TWebBrowser;

class TEmbeddedControls {
 public:
  explicit TEmbeddedControls(TWebBrowser& browser);
  ~TEmbeddedControls();
  TEmbeddedControls(const TEmbeddedControls&) = delete;
  TEmbeddedControls& operator=(const TEmbeddedControls&) = delete;

  // The script every document of the browser gets before its own scripts run.
  static QWebEngineScript PageScript();
  // A call of the page script (prompt's message); false when it is no such call.
  static bool IsPageCall(const QString& message);
  // Answers a call of the page script (JSON in, JSON out) of a page of origin.
  QString Answer(const QString& request, const std::string& origin);

  // The most components one document holds: each is a whole pane, with its own
  // folders, forms and engines.
  static constexpr int kMaxPerDocument = 16;

  // The components of the document shown go (a new document comes, the browser goes).
  void Clear();
  // How many components the document shown holds.
  int Count() const;

 private:
  struct TObject;
  class TEventSink;
  TObject* Find(int index);
  QString Bind(int index, const std::string& classId, const std::string& origin);
  // A method the page calls with its arguments: the value, or the failure's words.
  QString CallMethod(TObject& o, int32_t id, const QString& name, const QJsonArray& args, qsizetype requestSize);
  void Fire(int index, const std::u16string& name, const QString& argsJson);

  TWebBrowser& browser_;
  QString document_;
  std::vector<std::unique_ptr<TObject>> objects_;
};

}  // namespace web
