#include "foundation/UiMap.h"

#include <cxxabi.h>
#include <optional>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QCoreApplication>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>
#include <QVariant>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <typeinfo>

#include "vcl/Controls.h"
#include "web/WebBrowser.h"

namespace vizu {

namespace {

// Often enough that a script waiting on a control sees it about as a person would.
constexpr int kRefreshMs = 100;

QRect ScreenRect(const QWidget& w) { return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()); }

std::string Text(const QRect& r) {
  return std::to_string(r.left()) + ',' + std::to_string(r.top()) + ',' + std::to_string(r.width()) + ',' +
         std::to_string(r.height());
}

// One word on the line, whatever the name holds.
std::string Word(QString name) { return name.replace(QLatin1Char(' '), QLatin1Char('_')).toStdString(); }

// Our controls have no meta-object of their own: their C++ type says what they are.
QString ClassName(const QObject& o) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(o).name(), nullptr, nullptr, &status);
  QString name = status == 0 && demangled ? QString::fromLatin1(demangled) : QString::fromLatin1(o.metaObject()->className());
  std::free(demangled);
  const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
  return colon < 0 ? name : name.mid(colon + 2);
}

QString Name(const QWidget& w) {
  if (!w.objectName().isEmpty()) return w.objectName();
  for (const QWidget* p = w.parentWidget(); p; p = p->parentWidget())
    if (!p->objectName().isEmpty()) return p->objectName() + QLatin1Char('/') + ClassName(w);
  return ClassName(w);
}

// The windows a person can see and click: a tooltip goes as the pointer moves on.
QList<QWidget*> Windows() {
  QList<QWidget*> shown;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowType() != Qt::ToolTip) shown.push_back(w);
  return shown;
}

// What a press at a screen point reaches. The windows' stacking order is the X server's
// to tell, asked only where windows of ours overlap.
QWidget* HitAt(const QPoint& at, const QList<QWidget*>& windows) {
  QWidget* window = nullptr;
  int under = 0;
  for (QWidget* w : windows)
    if (ScreenRect(*w).contains(at)) {
      window = w;
      ++under;
    }
  if (under > 1) window = QApplication::topLevelAt(at);
  if (!window) return nullptr;
  if (window->testAttribute(Qt::WA_TransparentForMouseEvents)) return QApplication::widgetAt(at);
  QWidget* child = window->childAt(window->mapFromGlobal(at));
  return child ? child : window;
}

// Whether a is drawn over b: of their branches under the nearest parent they share, the
// later child is the upper.
bool Over(const QWidget& a, const QWidget& b) {
  if (a.window() != b.window()) return true;  // another window found first is the upper one
  for (const QWidget* branchA = &a; branchA->parentWidget(); branchA = branchA->parentWidget()) {
    const QWidget* shared = branchA->parentWidget();
    for (const QWidget* branchB = &b; branchB->parentWidget(); branchB = branchB->parentWidget()) {
      if (branchB->parentWidget() != shared) continue;
      const QObjectList& children = shared->children();
      return children.indexOf(branchA) > children.indexOf(branchB);
    }
  }
  return false;
}

std::string Who(const QWidget& control, const QWidget* hit) {
  if (!hit) return "none";
  // What lies under a control that lets the mouse through is no cover.
  if (hit == &control || control.isAncestorOf(hit) || hit->isAncestorOf(&control) || !Over(*hit, control))
    return "self";
  return Word(Name(*hit->window())) + ':' + Word(Name(*hit));
}

// Its centre and its corners: what of a control a press can reach.
int Shows(const QWidget& w, const QList<QWidget*>& windows) {
  const QRect r = ScreenRect(w);
  const QRect in = r.adjusted(1, 1, -1, -1).isValid() ? r.adjusted(1, 1, -1, -1) : r;
  int shows = 0;
  for (const QPoint& at : {r.center(), in.topLeft(), in.topRight(), in.bottomLeft(), in.bottomRight()})
    if (Who(w, HitAt(at, windows)) == "self") ++shows;
  return shows;
}

// A paint box that shows one plain colour all over: nothing to read or use.
bool Blank(QWidget& w) {
  auto* box = dynamic_cast<vcl::TPaintBox*>(&w);
  if (!box) return false;
  const QImage& image = box->Image();
  if (image.isNull()) return false;
  const QRgb first = image.pixel(0, 0);
  for (int i = 0; i <= 8; ++i)
    for (int j = 0; j <= 8; ++j)
      if (image.pixel((image.width() - 1) * i / 8, (image.height() - 1) * j / 8) != first) return false;
  return true;
}

// What a press at a point of parent (in its pixels) would reach if skip were not there.
QWidget* HitWithout(QWidget& parent, const QPoint& at, const QWidget& skip) {
  const QObjectList& children = parent.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    auto* child = qobject_cast<QWidget*>(*it);
    if (!child || child == &skip || child->isWindow() || !child->isVisible() ||
        child->testAttribute(Qt::WA_TransparentForMouseEvents) || !child->geometry().contains(at))
      continue;
    QWidget* deeper = HitWithout(*child, at - child->pos(), skip);
    return deeper ? deeper : child;
  }
  return nullptr;
}

// Whether it draws anything: our skinned controls tell; Qt's own always draw.
bool Painted(QWidget& w) {
  auto* control = dynamic_cast<vcl::TGraphicControl*>(&w);
  return !control || control->Painted();
}

// A button or label Qt makes for a dialog of its own (a message box's, a file or input
// dialog's, a button box's) has no name: the learner reads it all the same, and it
// speaks the learner's language only when Qt's translations are loaded.
bool QtDialogText(const QWidget& w) {
  if (!qobject_cast<const QAbstractButton*>(&w) && !qobject_cast<const QLabel*>(&w)) return false;
  if (qobject_cast<const QDialog*>(w.window())) return true;
  for (const QWidget* p = w.parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<const QDialogButtonBox*>(p)) return true;
  return false;
}

// A pop-up panel opened over the page by the user's hand, or a control on one.
bool InPopup(const QWidget& w, const QWidget& window) {
  for (const QWidget* p = &w; p && p != &window; p = p->parentWidget())
    if (p->property(kMapPopupProperty).toBool()) return true;
  return false;
}

bool Clickable(QWidget& w) {
  if (!w.isEnabled()) return false;
  // A page takes the learner's clicks wherever it shows.
  if (dynamic_cast<web::TWebBrowser*>(&w)) return true;
  if (auto* control = dynamic_cast<vcl::TGraphicControl*>(&w)) return control->Clickable();
  if (qobject_cast<QAbstractButton*>(&w) || qobject_cast<QComboBox*>(&w) || qobject_cast<QAbstractSlider*>(&w) ||
      qobject_cast<QAbstractSpinBox*>(&w) || qobject_cast<QAbstractItemView*>(&w))
    return true;
  if (auto* edit = qobject_cast<QLineEdit*>(&w)) return !edit->isReadOnly();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(&w)) return !memo->isReadOnly();
  if (auto* memo = qobject_cast<QTextEdit*>(&w)) return !memo->isReadOnly();
  return false;
}

QString Plain(const QString& text, Qt::TextFormat format) {
  const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
  return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// The text the control shows and the rectangle it needs there, in the control's pixels.
QString TextAndRoom(QWidget& w, QRect& room) {
  if (auto* control = dynamic_cast<vcl::TGraphicControl*>(&w)) return control->DrawnText(room);
  const QFontMetrics m(w.font());
  if (auto* label = qobject_cast<QLabel*>(&w)) {
    if (label->text().isEmpty()) return {};
    const QSize need = label->wordWrap() ? QSize(w.width(), label->heightForWidth(w.width())) : label->sizeHint();
    room = QStyle::alignedRect(w.layoutDirection(), label->alignment(), need, w.rect());
    return Plain(label->text(), label->textFormat());
  }
  if (auto* button = qobject_cast<QAbstractButton*>(&w)) {
    if (button->text().isEmpty()) return {};
    if (qobject_cast<QCheckBox*>(&w) || qobject_cast<QRadioButton*>(&w)) {
      room = QStyle::alignedRect(w.layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, button->sizeHint(), w.rect());
      return button->text();
    }
    const auto* tool = qobject_cast<QToolButton*>(&w);
    const Qt::ToolButtonStyle style = tool ? tool->toolButtonStyle() : Qt::ToolButtonTextBesideIcon;
    if (style == Qt::ToolButtonIconOnly) return {};
    QSize need = m.size(Qt::TextShowMnemonic, button->text());
    const QSize icon = button->icon().isNull() || style == Qt::ToolButtonTextOnly ? QSize() : button->iconSize();
    if (style == Qt::ToolButtonTextUnderIcon)
      need = QSize(std::max(need.width(), icon.width()), need.height() + icon.height());
    else if (icon.isValid())
      need = QSize(need.width() + icon.width() + 4, std::max(need.height(), icon.height()));
    // The frame's width on either side.
    const int frame = w.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &w);
    room = QStyle::alignedRect(w.layoutDirection(), Qt::AlignCenter, need + QSize(2 * frame, 2 * frame), w.rect());
    return button->text();
  }
  if (auto* edit = qobject_cast<QLineEdit*>(&w)) {
    // A longer text scrolls: only its line's height must fit.
    const QString shown = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    if (shown.isEmpty()) return {};
    const int frame = edit->hasFrame() ? w.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &w) : 0;
    const QSize need(std::min(m.horizontalAdvance(shown), w.width()), m.height() + 2 * frame);
    room = QStyle::alignedRect(w.layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, need, w.rect());
    return edit->echoMode() == QLineEdit::Normal ? shown : QString(shown.size(), QLatin1Char('*'));
  }
  return {};
}

// The part of a control in sight in the panel its content scrolls in: the control
// clipped by each of its parents up to that panel. Null when it lies in none.
std::optional<QRect> InSight(const QWidget& w, const QWidget& window) {
  const QWidget* viewport = nullptr;
  for (const QWidget* p = w.parentWidget(); p && p != &window; p = p->parentWidget())
    if (p->property(kMapViewportProperty).toBool()) viewport = p;
  if (!viewport) return std::nullopt;
  QRect seen = ScreenRect(w);
  for (const QWidget* p = w.parentWidget(); p; p = p->parentWidget()) {
    seen = seen.intersected(ScreenRect(*p));
    if (p == viewport) break;
  }
  return seen.isValid() ? seen : QRect(ScreenRect(w).topLeft(), QSize(0, 0));
}

void LayoutLine(std::ostringstream& out, QWidget& window, QWidget& w, const QList<QWidget*>& windows) {
  const QRect rect = ScreenRect(w);
  const QWidget* parent = w.parentWidget();
  const std::optional<QRect> inSight = InSight(w, window);
  const QPoint centre = inSight ? inSight->center() : rect.center();
  out << "layout window=" << Word(Name(window)) << " name=" << Word(Name(w)) << " class=" << Word(ClassName(w))
      << " rect=" << Text(rect) << " parent=" << Word(Name(*parent)) << " parent_rect=" << Text(ScreenRect(*parent))
      << " click=" << (Clickable(w) ? 1 : 0) << " painted=" << (Painted(w) ? 1 : 0) << " hit=" << Who(w, HitAt(centre, windows))
      << " shows=" << Shows(w, windows) << " parent_shows=" << Shows(*parent, windows) << " path=";
  for (const QWidget* p = parent; p; p = p->parentWidget()) out << Word(Name(*p)) << (p == &window ? "" : ">");
  // A box that is uppermost at its centre: what lies there under it.
  if (HitAt(rect.center(), windows) == &w && Blank(w)) {
    const QWidget* under = HitWithout(window, window.mapFromGlobal(rect.center()), w);
    out << " blank=1 under=" << (under ? Word(Name(window)) + ':' + Word(Name(*under)) : std::string("none"));
  } else {
    out << " blank=0 under=-";
  }
  out << " popup=" << (InPopup(w, window) ? 1 : 0);
  if (inSight) out << " seen=" << Text(*inSight);
  QRect room;
  const QString text = TextAndRoom(w, room).simplified();
  if (text.isEmpty()) {
    out << " text_hit=- room=- text=-\n";
    return;
  }
  // Where the text shows, its corners must reach the control too: what lies over a
  // part of it hides that part.
  std::string textHit = "self";
  const QRect seen = room.intersected(w.rect());
  if (!seen.isEmpty()) {
    const QRect in = seen.adjusted(1, 1, -1, -1).isValid() ? seen.adjusted(1, 1, -1, -1) : seen;
    for (const QPoint& corner : {in.topLeft(), in.topRight(), in.bottomLeft(), in.bottomRight()}) {
      textHit = Who(w, HitAt(w.mapToGlobal(corner), windows));
      if (textHit != "self") break;
    }
  }
  out << " text_hit=" << textHit << " room=" << Text(room.translated(rect.topLeft()))
      << " text=" << text.toStdString() << '\n';
}

}  // namespace

std::string ControlLines(const QWidget& root, bool withRoot) {
  std::ostringstream out;
  QList<const QWidget*> controls;
  if (withRoot) controls.push_back(&root);
  for (const QWidget* w : root.findChildren<QWidget*>()) controls.push_back(w);
  for (const QWidget* w : controls) {
    if (w->objectName().isEmpty() || !w->isVisible()) continue;
    const QRect r = ScreenRect(*w);
    out << w->objectName().toStdString() << ' ' << r.left() << ' ' << r.top() << ' ' << r.width() << ' ' << r.height();
    // A label's text follows its rectangle on the same line.
    if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty())
      out << ' ' << label->text().simplified().toStdString();
    out << '\n';
    // What the control paints on itself to be clicked, where it shows whole.
    for (const QString& place : w->property(kMapPlacesProperty).toStringList()) {
      const QStringList part = place.split(QLatin1Char(' '), Qt::SkipEmptyParts);
      if (part.size() != 5) continue;
      const QRect at(part[1].toInt(), part[2].toInt(), part[3].toInt(), part[4].toInt());
      if (at.isEmpty() || !w->rect().contains(at)) continue;
      out << "place " << w->objectName().toStdString() << ' ' << part[0].toStdString() << ' ' << r.left() + at.left()
          << ' ' << r.top() + at.top() << ' ' << at.width() << ' ' << at.height() << '\n';
    }
  }
  return out.str();
}

std::string LayoutLines() {
  std::ostringstream out;
  const QList<QWidget*> windows = Windows();
  for (QWidget* window : windows) {
    out << "window name=" << Word(Name(*window)) << " class=" << Word(ClassName(*window))
        << " rect=" << Text(ScreenRect(*window)) << " modal=" << (window->isModal() ? 1 : 0)
        << " popup=" << (window->windowType() == Qt::Popup || window->property(kMapPopupProperty).toBool() ? 1 : 0);
    // The part of its screen the desktop's panels leave free.
    if (const QScreen* screen = window->screen()) out << " work=" << Text(screen->availableGeometry());
    out << '\n';
    for (QWidget* w : window->findChildren<QWidget*>()) {
      // A dialog made with the window as its parent is a window of its own. Our own
      // controls are judged whether a form named them or not; of Qt's, the named ones
      // and the texts of its dialogs.
      if (!w->isVisible() || w->window() != window) continue;
      if (w->objectName().isEmpty() && !dynamic_cast<vcl::TGraphicControl*>(w) && !QtDialogText(*w)) continue;
      LayoutLine(out, *window, *w, windows);
    }
  }
  return out.str();
}

namespace {

// A drawn control's part of the map that only its painting tells: its text and, for a
// paint box, whether it shows one plain colour and the texts it drew.
std::string DrawnSignature(QWidget& w) {
  QRect room;
  auto* control = dynamic_cast<vcl::TGraphicControl*>(&w);
  std::string signature = control ? control->DrawnText(room).toStdString() : std::string();
  signature += Blank(w) ? "\1" : "\0";
  // A paint box's texts and their places: the map lists them (a page the program draws).
  if (auto* box = dynamic_cast<vcl::TPaintBox*>(&w))
    for (const vcl::TPaintBox::TDrawnText& t : box->DrawnTexts())
      signature += '\2' + Text(t.At) + ' ' + t.Text.toStdString();
  return signature;
}

// Controls whose painting may mean another text in the map: labels, buttons and edits
// repaint when their text changes, and a list's or text view's rows show in its viewport.
bool TextPainted(const QWidget& w) {
  if (qobject_cast<const QLabel*>(&w) || qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QLineEdit*>(&w))
    return true;
  const QWidget* view = w.parentWidget();
  return view && (qobject_cast<const QAbstractItemView*>(view) || qobject_cast<const QTextEdit*>(view)) &&
         static_cast<const QAbstractScrollArea*>(view)->viewport() == &w;
}

}  // namespace

TUiMapFile::TUiMapFile(std::string file, std::function<std::string()> describe, std::function<std::string()> watch)
    : file_(std::move(file)), describe_(std::move(describe)), watch_(std::move(watch)) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
  startTimer(kRefreshMs);
}

TUiMapFile::~TUiMapFile() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

std::unique_ptr<TUiMapFile> TUiMapFile::FromEnvironment(std::function<std::string()> describe,
                                                        std::function<std::string()> watch) {
  const char* file = std::getenv("VIZU_UI_MAP");
  if (!file || !*file) return nullptr;
  return std::make_unique<TUiMapFile>(file, std::move(describe), std::move(watch));
}

std::string TUiMapFile::Describe() const { return (describe_ ? describe_() : std::string()) + LayoutLines(); }

// The filter sees every object of the process, those of the browser engine too, whose
// libraries are built without type information: the sanitizer's check of the dynamic
// type cannot read them, though the call (a flag of QObject's own) is sound.
__attribute__((no_sanitize("vptr"))) bool TUiMapFile::eventFilter(QObject* watched, QEvent* event) {
  if (dirty_ || !watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
    case QEvent::EnabledChange:
    case QEvent::ZOrderChange:
    case QEvent::ActivationChange:
    case QEvent::WindowStateChange:
    case QEvent::DynamicPropertyChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ReadOnlyChange:
    case QEvent::LayoutDirectionChange:
      dirty_ = true;
      break;
    case QEvent::ChildAdded:
      if (static_cast<QChildEvent*>(event)->child()->isWidgetType()) dirty_ = true;
      break;
    case QEvent::ChildRemoved:
      // The child may be half destroyed by now: nothing of it can be asked.
      dirty_ = true;
      break;
    case QEvent::Paint:
      // A picture painted over and over (a camera's, a level's) changes nothing listed
      // unless it turns one plain colour or draws another text.
      if (dynamic_cast<vcl::TGraphicControl*>(w)) {
        if (painted_.empty() || painted_.back() != w) painted_.emplace_back(w);
      } else if (TextPainted(*w)) {
        dirty_ = true;
      }
      break;
    default:
      break;
  }
  return false;
}

bool TUiMapFile::DrawnChanged() {
  bool changed = false;
  for (const QPointer<QWidget>& w : painted_) {
    if (!w) continue;
    const auto known = drawn_.find(w.data());
    if (known == drawn_.end() || known->second != DrawnSignature(*w)) {
      changed = true;
      break;
    }
  }
  painted_.clear();
  return changed;
}

void TUiMapFile::NoteDrawn() {
  drawn_.clear();
  for (QWidget* window : QApplication::topLevelWidgets())
    for (QWidget* w : window->findChildren<QWidget*>())
      if (dynamic_cast<vcl::TGraphicControl*>(w)) drawn_[w] = DrawnSignature(*w);
}

bool TUiMapFile::Refresh() {
  std::string watched = watch_ ? watch_() : std::string();
  if (!dirty_ && watched == watched_ && !DrawnChanged()) return false;
  dirty_ = false;
  painted_.clear();
  watched_ = std::move(watched);
  std::string text = Describe();
  NoteDrawn();
  if (text == written_) return true;
  // Whole or not at all: a reader never sees half a map.
  const std::string part = file_ + ".part";
  {
    std::ofstream f(part, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f) {
      dirty_ = true;
      return true;
    }
  }
  if (std::rename(part.c_str(), file_.c_str()) == 0)
    written_ = std::move(text);
  else
    dirty_ = true;
  return true;
}

void TUiMapFile::timerEvent(QTimerEvent*) { Refresh(); }

}  // namespace vizu
