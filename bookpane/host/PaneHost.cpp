// A host window for the panes, as a web page hosts them: it makes a pane by its
// ProgID or class id, shows it in its window, writes commands into its msg and
// prints the events the pane fires.
//
// Usage: panehost [--item] [--class {class id}] [--page FILE] [--size WxH] [--msg TEXT]... [--script]
//                 [-- host parameters...]
//   --item     the item pane ("KelMivoItem.Item") instead of the e-book pane
//   --page     a page instead of one pane: the browser shows FILE, and each of its
//              <object> elements of a registered class holds its component
//   --class    the pane by its class id instead of its ProgID
//   --size     the window's width and height (1024x700 when not given)
//   --msg      written into the pane's msg once it is shown (each in turn)
//   --script   reads commands from standard input, one a line:
//                msg TEXT            writes TEXT into msg
//                get NAME            prints NAME=value (msg, Version, Caption, Visible, Enabled;
//                                    the item pane's Answer, ShowAnswer, SubText, SubBmp)
//                put NAME VALUE      writes a property
//                click OBJECT [X Y]  clicks the control of that object name, at its centre
//                                    or at X, Y inside it (a point on a painted page)
//                text OBJECT [TEXT]  prints the control's text (a label's too), or sets it
//                key KEY             presses KEY (a character or a key name) in the pane's
//                                    focused control, else in the pane
//                js SCRIPT           runs SCRIPT in the page and prints js=its value
//                shot FILE           saves a picture of the window (PNG)
//                wait MS             runs the message loop for MS milliseconds
//                rect OBJECT         prints OBJECT=left top width height (in its parent)
//                until OBJECT shown|hidden|enabled|disabled|checked|unchecked
//                                    runs the loop until the control is so (one
//                                    that is gone is hidden)
//                until OBJECT has TEXT       runs the loop until the control shows TEXT
//                                    (a table: in one of its cells)
//                until OBJECT begins TEXT    the same for a text that begins with TEXT
//                until OBJECT matches RE     the same for a text RE (a regular expression)
//                                    finds a match in
//                boxed TEXT          runs the loop until a message box beginning with TEXT
//                                    has been shown (and answered)
//                filesize FILE BYTES runs the loop until FILE (from the host's folder) holds
//                                    at least BYTES bytes: what the pane has written so far
//                stall               prints stall=MS: the longest the message loop went
//                                    without running since the script began or the
//                                    last stall (a frozen window shows here)
//                close               closes the pane
//                handover            runs the loop until a later start has handed its
//                                    link to the pane
//              An OBJECT written NAME#N is the Nth control of that name (a page's panes
//              in their page's order: each has its own controls of one name).
//              at the end of the input the pane is closed and the host ends; a message
//              box of the pane is printed as "box TEXT" and closed with its default button.
// Every event of the pane is printed as "event NAME". The parameters after "--" are
// the host program's own, which the pane reads as its command line. One host runs per
// program file: a later start hands its parameters over to the running host's pane
// ("handover KIND TEXT" is printed there) and ends. With VIZU_UI_MAP set, the host
// writes the UI map (foundation/UiMap.h) of its window and the pane's.
#include <QAbstractButton>
#include <QApplication>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bookpane/KelMivoBookLib.h"
#include "bookpane/NamedEventSink.h"
#include "com/Com.h"
#include "com/ControlView.h"
#include "com/Dispatch.h"
#include "foundation/UiMap.h"
#include "mainwindow/LinkHandover.h"
#include "rtl/Gbk.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"
#include "web/WebBrowser.h"

using namespace com;
using namespace kelmivobook;

namespace {

// How long "until" waits at most: only a pane that hangs reaches it.
constexpr int kUntilBoundMs = 5 * 60 * 1000;

// Runs the loop until done() holds or the bound passes; done()'s last answer.
bool RunLoopUntil(const std::function<bool()>& done) {
  QDeadlineTimer end(kUntilBoundMs);
  while (!done() && !end.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return done();
}

void Print(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The page's event sink: prints each event but the repaints, too many to print.
class TPrintingSink final : public TNamedEventSink {
 public:
  std::function<void(const std::string&)> OnLine;
  void Event(const std::string& name, int16_t* key) override {
    if (name == "OnPaint") return;
    const std::string line = "event " + name + (key ? " " + std::to_string(*key) : "");
    Print(line);
    if (OnLine) OnLine(line);
  }
};

struct TOptions {
  bool item = false, script = false;
  int width = 1024, height = 700;
  std::string classId, page;
  std::vector<std::string> msgs, hostParams;
};

class THost {
 public:
  explicit THost(TOptions options) : options_(std::move(options)) {}

  int Start() {
    window_.setObjectName(QStringLiteral("PaneHost"));
    window_.setWindowTitle(QStringLiteral("panehost"));
    window_.resize(options_.width, options_.height);
    // The pane above, what it fired below.
    auto* layout = new QVBoxLayout(&window_);
    layout->setContentsMargins(0, 0, 0, 0);
    area_ = new QWidget(&window_);
    area_->setObjectName(QStringLiteral("PaneArea"));
    area_->installEventFilter(&resizer_);
    events_ = new QPlainTextEdit(&window_);
    events_->setObjectName(QStringLiteral("Events"));
    events_->setReadOnly(true);
    events_->setFixedHeight(110);
    layout->addWidget(area_, 1);
    layout->addWidget(events_);
    // A page shows what its panes fire itself.
    events_->setVisible(options_.page.empty());
    sink_.OnLine = [this](const std::string& line) { events_->appendPlainText(QString::fromStdString(line)); };
    resizer_.OnResize = [this] {
      if (view_) view_->SetObjectRect(0, 0, area_->width(), area_->height());
      if (browser_) browser_->setGeometry(area_->rect());
    };
    if (!options_.page.empty()) return ShowPage();
    CLSID clsid{};
    const std::string progId = options_.item ? "KelMivoItem.Item" : kProgId;
    if (!options_.classId.empty() ? !GuidFromString(options_.classId, clsid) : CLSIDFromProgID(progId, clsid) != S_OK) {
      Print("error: no class " + (options_.classId.empty() ? progId : options_.classId));
      return 1;
    }
    IUnknown* unknown = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (hr != S_OK) {
      Print("error: the pane was not made (" + std::to_string(hr) + ")");
      return 1;
    }
    // Both panes are reached as a page reaches them: by name.
    unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&pane_));
    unknown->QueryInterface(IID_IControlView, reinterpret_cast<void**>(&view_));
    unknown->Release();
    if (!view_) {
      Print("error: the pane has no view");
      return 1;
    }
    Connect();
    window_.show();
    view_->AttachTo(area_);
    view_->SetObjectRect(0, 0, area_->width(), area_->height());
    view_->Activate();
    for (const std::string& m : options_.msgs) PutMsg(m);
    return 0;
  }

  // A message box the pane shows from now on is printed as "box TEXT" and answered
  // with its default button, as a person would read and close it: from before the
  // pane's start, whose first command may already end in a box.
  void AnswerBoxes() {
    QObject::connect(&boxes_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      boxesShown_.push_back(box->text().replace(QLatin1String("\r\n"), QLatin1String("|")).toStdString());
      Print("box " + boxesShown_.back());
      if (QAbstractButton* button = box->defaultButton() ? box->defaultButton() : box->buttons().value(0)) button->click();
    });
    boxes_.start(20);
  }

  // The script's lines in turn; false at "close" or the end of the input.
  void RunScript() {
    // The loop's pulse: the longest time it went without running, for "stall".
    QTimer pulse;
    QElapsedTimer since;
    since.start();
    QObject::connect(&pulse, &QTimer::timeout, [&] { longestStall_ = std::max(longestStall_, since.restart()); });
    pulse.start(10);
    std::string line;
    while (NextLine(line)) {
      QCoreApplication::processEvents();
      Command(line);
      QCoreApplication::processEvents();
    }
    Close();
  }

  // The script's next line, false at the end of the input. The loop runs while no line
  // has come, so a script written as it goes (a walk asking as the learner acts) sees a
  // window that draws and answers between its lines without feeding it lines to keep
  // it going, which a busy host could not read as fast as they came.
  bool NextLine(std::string& line) {
    for (;;) {
      if (const size_t end = input_.find('\n'); end != std::string::npos) {
        line = input_.substr(0, end);
        input_.erase(0, end + 1);
        return true;
      }
      if (inputEnded_) {
        if (input_.empty()) return false;
        line = std::exchange(input_, std::string());
        return true;
      }
      pollfd in{0, POLLIN, 0};
      if (::poll(&in, 1, 0) > 0) {
        char bytes[4096];
        const ssize_t n = ::read(0, bytes, sizeof bytes);
        if (n > 0)
          input_.append(bytes, static_cast<size_t>(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
          inputEnded_ = true;
        continue;
      }
      // RunScript's timers wake the loop within moments.
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
  }

  void Close() {
    // The page's components go with the browser.
    delete browser_;
    browser_ = nullptr;
    if (view_) {
      view_->Close();
      view_->Release();
      view_ = nullptr;
    }
    if (point_ && cookie_) point_->Unadvise(cookie_);
    if (point_) point_->Release();
    point_ = nullptr;
    if (pane_) pane_->Release();
    pane_ = nullptr;
  }

  QWidget& Window() { return window_; }

  // A later start's link, for the pane.
  void HandOver(int32_t kind, const std::string& text) {
    Print("handover " + std::to_string(kind) + " " + text);
    ++handovers_;
    if (view_ && view_->HandOverLink(kind, text) != S_OK) Print("error: the pane refused the link");
  }

 private:
  // The page fills the area; the host waits until it is shown.
  int ShowPage() {
    browser_ = new web::TWebBrowser(area_);
    browser_->AllowLocalFiles = true;
    // The panes and the MP3 encoder, and nothing else of the program's, for the page the
    // host was given and its own site's pages; a page elsewhere, linked or navigated to,
    // makes none.
    const std::string given = web::PageOrigin(options_.page);
    browser_->MayEmbed = [origin = given.empty() ? std::string("file://") : given](const std::string& classId,
                                                                                 const std::string& asker) {
      if (asker != origin) return false;
      for (const char* progId : {kProgId, "KelMivoItem.Item", "Zakit.MP3Encoder.1"}) {
        com::CLSID pane;
        if (com::CLSIDFromProgID(progId, pane) == com::S_OK && com::GuidToString(pane) == classId) return true;
      }
      return false;
    };
    bool loaded = false;
    browser_->OnLoadEnded = [&loaded] { loaded = true; };
    window_.show();
    browser_->setGeometry(area_->rect());
    browser_->show();
    char path[4096];
    const std::string file = realpath(options_.page.c_str(), path) ? path : options_.page;
    browser_->Navigate(file);
    RunLoopUntil([&] { return loaded; });
    browser_->OnLoadEnded = nullptr;
    if (!loaded) {
      Print("error: the page " + options_.page + " was not shown");
      return 1;
    }
    return 0;
  }

  void RunPageScript(const std::string& script) {
    if (!browser_) return Print("error: no page");
    bool done = false;
    std::string value;
    browser_->RunScript(rtl::Utf8ToGbk(script), [&](const std::string& result) {
      value = rtl::GbkToUtf8(result);
      done = true;
    });
    RunLoopUntil([&] { return done; });
    Print("js=" + value);
  }

  void Connect() {
    if (!pane_) return;
    IEventSource* source = nullptr;
    if (pane_->QueryInterface(IID_IEventSource, reinterpret_cast<void**>(&source)) == S_OK) {
      source->GetEventInterface(&sink_.EventsIid);
      source->Release();
    }
    IConnectionPointContainer* container = nullptr;
    if (pane_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)) != S_OK) return;
    container->FindConnectionPoint(sink_.EventsIid, &point_);
    container->Release();
    if (point_) point_->Advise(&sink_, &cookie_);
  }

  void PutMsg(const std::string& utf8) {
    if (pane_) PutProperty("msg", Utf8ToUtf16(utf8));
  }

  static std::string Word(std::string& rest) {
    const size_t space = rest.find(' ');
    std::string word = rest.substr(0, space);
    rest = space == std::string::npos ? std::string() : rest.substr(space + 1);
    return word;
  }

  QWidget* Find(const std::string& name) {
    if (window_.objectName().toStdString() == name) return &window_;
    const size_t hash = name.rfind('#');
    if (hash == std::string::npos) return window_.findChild<QWidget*>(QString::fromStdString(name));
    const QList<QWidget*> all = window_.findChildren<QWidget*>(QString::fromStdString(name.substr(0, hash)));
    const int n = std::atoi(name.c_str() + hash + 1);
    return n >= 1 && n <= all.size() ? all[n - 1] : nullptr;
  }

  void Command(std::string rest) {
    const std::string verb = Word(rest);
    if (verb.empty() || verb[0] == '#') return;
    if (verb == "msg") return PutMsg(rest);
    if (verb == "get") return Get(rest);
    if (verb == "put") {
      const std::string name = Word(rest);
      return Put(name, rest);
    }
    if (verb == "until") {
      const std::string name = Word(rest);
      return UntilOn(name, rest);
    }
    if (verb == "click" || verb == "text" || verb == "rect") {
      const std::string name = Word(rest);
      QWidget* w = Find(name);
      if (!w) return Print("error: no object " + name);
      if (verb == "click") return Click(*w, rest);
      if (verb == "rect")
        return Print(name + "=" + std::to_string(w->x()) + " " + std::to_string(w->y()) + " " +
                     std::to_string(w->width()) + " " + std::to_string(w->height()));
      return Text(name, *w, rest);
    }
    if (verb == "key") return Key(rest);
    if (verb == "js") return RunPageScript(rest);
    if (verb == "shot") {
      if (!window_.grab().save(QString::fromStdString(rest), "PNG")) Print("error: no picture saved");
      return;
    }
    if (verb == "stall") {
      Print("stall=" + std::to_string(std::exchange(longestStall_, 0)));
      return;
    }
    if (verb == "wait") {
      QDeadlineTimer end(std::stoi(rest));
      while (!end.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
      return;
    }
    if (verb == "boxed") {
      auto shown = [&] {
        return std::any_of(boxesShown_.begin(), boxesShown_.end(), [&](const std::string& b) { return b.rfind(rest, 0) == 0; });
      };
      if (!RunLoopUntil(shown)) Print("error: no box said " + rest);
      return;
    }
    if (verb == "filesize") {
      const std::string file = Word(rest);
      const long long bytes = std::atoll(rest.c_str());
      auto size = [&] {
        std::error_code error;
        const auto n = std::filesystem::file_size(file, error);
        return error ? -1LL : static_cast<long long>(n);
      };
      if (!RunLoopUntil([&] { return size() >= bytes; })) Print("error: " + file + " never held " + rest + " bytes");
      return;
    }
    if (verb == "close") return Close();
    if (verb == "handover") {
      const int before = handovers_;
      if (!RunLoopUntil([&] { return handovers_ != before; })) Print("error: no link was handed over");
      return;
    }
    Print("error: unknown command " + verb);
  }

  // A property by its name, as the page's script reads and writes it.
  HRESULT PutProperty(const std::string& name, TVariant value) {
    DISPID id = 0;
    if (const HRESULT hr = pane_->GetIDsOfNames(Utf8ToUtf16(name), &id); hr != S_OK) return hr;
    std::vector<TVariant> args{std::move(value)};
    return pane_->Invoke(id, DISPATCH_PROPERTYPUT, args, nullptr);
  }

  void Get(const std::string& name) {
    if (!pane_) return Print("error: no pane");
    DISPID id = 0;
    std::vector<TVariant> none;
    TVariant value;
    if (pane_->GetIDsOfNames(Utf8ToUtf16(name), &id) != S_OK ||
        pane_->Invoke(id, DISPATCH_PROPERTYGET, none, &value) != S_OK)
      return Print("error: get " + name);
    std::string shown = Utf16ToUtf8(VariantToText(value));
    if (std::holds_alternative<bool>(value)) shown = std::get<bool>(value) ? "true" : "false";
    Print(name + "=" + shown);
  }

  void Put(const std::string& name, const std::string& value) {
    if (!pane_) return Print("error: no pane");
    TVariant v = Utf8ToUtf16(value);
    if (value == "true" || value == "false") v = value == "true";
    if (PutProperty(name, std::move(v)) != S_OK) Print("error: put " + name);
  }

  // A button is pressed as a button; any other control at the point given, else at
  // its centre, as the learner's mouse presses it.
  static void Click(QWidget& w, const std::string& point) {
    QPointF at(w.width() / 2.0, w.height() / 2.0);
    if (!point.empty()) {
      std::istringstream in(point);
      int x = 0, y = 0;
      if (!(in >> x >> y)) return Print("error: click needs X and Y: " + point);
      if (x < 0 || y < 0 || x >= w.width() || y >= w.height())
        return Print("error: " + w.objectName().toStdString() + " has no point " + point);
      at = QPointF(x, y);
    } else if (auto* button = qobject_cast<QPushButton*>(&w)) {
      return button->click();
    }
    // A click puts the keys in the control, as a person's does (the window of a
    // headless host is never the active one, which would do it).
    if (w.focusPolicy() & Qt::ClickFocus) w.setFocus(Qt::MouseFocusReason);
    const QPointF global = w.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    QApplication::sendEvent(&w, &release);
  }

  static void Text(const std::string& name, QWidget& w, const std::string& text) {
    auto* line = qobject_cast<QLineEdit*>(&w);
    auto* memo = qobject_cast<QPlainTextEdit*>(&w);
    if (auto* label = qobject_cast<QLabel*>(&w); label && text.empty()) return Print(name + "=" + label->text().toStdString());
    if (!line && !memo) return Print("error: " + name + " holds no text");
    if (text.empty()) {
      const QString shown = line ? line->text() : memo->toPlainText();
      return Print(name + "=" + shown.toStdString());
    }
    if (line) line->setText(QString::fromStdString(text));
    if (memo) memo->setPlainText(QString::fromStdString(text));
  }

  void Key(const std::string& key) {
    // The pane's control that has the focus, else the pane.
    QWidget* target = window_.findChild<QWidget*>(QStringLiteral("Book"));
    if (!target) target = window_.findChild<QWidget*>(QStringLiteral("Item"));
    // The window's own focus: a message box the pane showed may have left the window
    // inactive, and the learner's next key still goes to the control the pane focused.
    if (QWidget* focus = window_.focusWidget(); focus && target && target->isAncestorOf(focus)) target = focus;
    if (!target) target = &window_;
    int code = 0;
    QString text;
    const QString k = QString::fromStdString(key);
    if (k.size() == 1) {
      text = k;
      code = QKeySequence(k.toUpper())[0].key();
    } else {
      code = QKeySequence::fromString(k)[0].key();
      if (code == Qt::Key_Return) text = QStringLiteral("\r");
      if (code == Qt::Key_Escape) text = QString(QChar(27));
    }
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  }

  enum class TMatch { Whole, Begins, Pattern };

  static bool Shows(const QWidget& w, const QString& text, TMatch how) {
    const QRegularExpression pattern(how == TMatch::Pattern ? text : QString());
    auto matches = [&](const QString& shown) {
      if (how == TMatch::Pattern) return pattern.match(shown).hasMatch();
      return how == TMatch::Begins ? shown.startsWith(text) : shown == text;
    };
    if (auto* table = qobject_cast<const QTableWidget*>(&w)) {
      for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
          if (const QTableWidgetItem* item = table->item(r, c); item && matches(item->text())) return true;
      return false;
    }
    if (auto* label = qobject_cast<const QLabel*>(&w)) return matches(label->text());
    if (auto* line = qobject_cast<const QLineEdit*>(&w)) return matches(line->text());
    return false;
  }

  // Runs the loop until the control of that name is as the line asks. It is looked
  // for anew at each turn: a page's pane may go meanwhile and another take its name.
  // A text waited for is printed as the control showed it, for the script to read.
  void UntilOn(const std::string& name, const std::string& rest) {
    std::function<bool(QWidget&)> is;
    std::string never;
    for (const auto& [word, how] : {std::pair{"has ", TMatch::Whole}, std::pair{"begins ", TMatch::Begins},
                                    std::pair{"matches ", TMatch::Pattern}})
      if (rest.rfind(word, 0) == 0) {
        const std::string text = rest.substr(std::strlen(word));
        is = [wanted = QString::fromStdString(text), how](QWidget& w) { return Shows(w, wanted, how); };
        never = "never showed " + text;
      }
    if (!is && (rest == "enabled" || rest == "disabled")) is = [on = rest == "enabled"](QWidget& w) { return w.isEnabled() == on; };
    if (!is && (rest == "checked" || rest == "unchecked"))
      is = [on = rest == "checked"](QWidget& w) {
        auto* box = qobject_cast<QAbstractButton*>(&w);
        return box && box->isChecked() == on;
      };
    if (!is) is = [on = rest == "shown"](QWidget& w) { return w.isVisible() == on; };
    if (never.empty()) never = "never " + rest;
    // A control that is gone shows nothing: it is hidden.
    const bool goneWillDo = rest == "hidden";
    auto done = [&] {
      QWidget* w = Find(name);
      return w ? is(*w) : goneWillDo;
    };
    RunLoopUntil(done);
    QWidget* w = Find(name);
    if (!w && goneWillDo) return;
    if (!w) return Print("error: no object " + name);
    if (!is(*w)) return Print("error: " + w->objectName().toStdString() + " " + never);
    if (never.rfind("never showed ", 0) == 0)
      if (auto* label = qobject_cast<const QLabel*>(w)) Print(w->objectName().toStdString() + "=" + label->text().toStdString());
  }

  // Keeps the pane as large as its area.
  struct TResizer : QObject {
    std::function<void()> OnResize;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Resize && OnResize) OnResize();
      return false;
    }
  };

  TOptions options_;
  qint64 longestStall_ = 0;  // ms
  QTimer boxes_;
  std::vector<std::string> boxesShown_;  // the texts of the boxes answered so far
  std::string input_;        // the script read and not yet run
  bool inputEnded_ = false;
  QWidget window_;
  web::TWebBrowser* browser_ = nullptr;
  QWidget* area_ = nullptr;
  QPlainTextEdit* events_ = nullptr;
  TResizer resizer_;
  TPrintingSink sink_;
  IDispatch* pane_ = nullptr;
  IControlView* view_ = nullptr;
  IConnectionPoint* point_ = nullptr;
  uint32_t cookie_ = 0;
  int handovers_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  std::vector<char*> qtArgs{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      for (++i; i < argc; ++i) options.hostParams.emplace_back(argv[i]);
      break;
    }
    if (a == "--item")
      options.item = true;
    else if (a == "--script")
      options.script = true;
    else if (a == "--msg" && i + 1 < argc)
      options.msgs.emplace_back(argv[++i]);
    else if (a == "--page" && i + 1 < argc)
      options.page = argv[++i];
    else if (a == "--size" && i + 1 < argc)
      std::sscanf(argv[++i], "%dx%d", &options.width, &options.height);
    else if (a == "--class" && i + 1 < argc)
      options.classId = argv[++i];
    else
      qtArgs.push_back(argv[i]);
  }
  SetHostParams(options.hostParams);
  web::PrepareEngine();
  int qtArgc = static_cast<int>(qtArgs.size());
  qtArgs.push_back(nullptr);
  vcl::TApplication& app = vcl::Application();
  app.Initialize(qtArgc, qtArgs.data());
  int code = 0;
  {
    const std::string program = vizu::RunningProgramFile();
    vizu::TLinkHandoverServer handover(vizu::HandoverServerName(program), vizu::HandoverFilePath(program));
    if (handover.Start(options.hostParams)) {
      app.Finalize();
      return 0;
    }
    Print("listening");
    THost host(options);
    handover.SetOnLink([&host](int32_t kind, const std::string& text) { host.HandOver(kind, text); });
    if (options.script) host.AnswerBoxes();
    code = host.Start();
    const auto map = vizu::TUiMapFile::FromEnvironment([&host] { return vizu::ControlLines(host.Window()); });
    if (code == 0) {
      if (options.script) {
        host.RunScript();
      } else {
        // Until the window is closed.
        QApplication::setQuitOnLastWindowClosed(true);
        code = QApplication::exec();
        host.Close();
      }
    }
  }
  app.Finalize();
  return code;
}
