#include "mainwindow/UiMap.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "book/PageViewState.h"
#include "mainwindow/Form1.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace vizu {

namespace {

// Often enough that a script waiting on a control sees it about as a person would.
constexpr int kRefreshMs = 100;

void Rect(std::ostringstream& out, const QWidget& on, int left, int top, int width, int height) {
  const QPoint at = on.mapToGlobal(QPoint(left, top));
  out << ' ' << at.x() << ' ' << at.y() << ' ' << width << ' ' << height;
}

// The rows of every window's visible lists: a row is no widget of its own, and a learner
// opens a lesson or ticks a role at its row's place.
void ListRows(std::ostringstream& out) {
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    for (const QListWidget* list : window->findChildren<QListWidget*>()) {
      if (list->objectName().isEmpty() || !list->isVisible()) continue;
      const QWidget& port = *list->viewport();
      const std::string name = list->objectName().toStdString();
      for (int r = 0; r < list->count(); ++r) {
        const QListWidgetItem* item = list->item(r);
        const QRect row = list->visualItemRect(item).intersected(port.rect());
        if (item->isHidden() || row.isEmpty()) continue;
        out << "item " << name << ' ' << r;
        Rect(out, port, row.left(), row.top(), row.width(), row.height());
        out << ' ' << item->text().simplified().toStdString() << '\n';
        if (!(item->flags() & Qt::ItemIsUserCheckable) || !item->data(Qt::CheckStateRole).isValid()) continue;
        // The tick box where the list's style draws it.
        QStyleOptionViewItem option;
        option.initFrom(&port);
        option.rect = list->visualItemRect(item);
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.checkState = item->checkState();
        option.text = item->text();
        option.font = list->font();
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        out << "check " << name << ' ' << r;
        Rect(out, port, box.left(), box.top(), box.width(), box.height());
        out << '\n';
      }
    }
  }
}

// A visible named control's line.
void Control(std::ostringstream& out, const QWidget& w) {
  if (w.objectName().isEmpty() || !w.isVisible()) return;
  out << w.objectName().toStdString();
  Rect(out, w, 0, 0, w.width(), w.height());
  // A label's text follows its rectangle on the same line.
  if (const auto* label = qobject_cast<const QLabel*>(&w); label && !label->text().isEmpty())
    out << ' ' << label->text().simplified().toStdString();
  out << '\n';
}

}  // namespace

TUiMap::TUiMap(TForm1& form, std::string file) : form_(form), file_(std::move(file)) { startTimer(kRefreshMs); }

std::unique_ptr<TUiMap> TUiMap::FromEnvironment(TForm1& form) {
  const char* file = std::getenv("VIZU_UI_MAP");
  if (!file || !*file) return nullptr;
  return std::make_unique<TUiMap>(form, file);
}

std::string TUiMap::Describe() const {
  const TStudyState& s = StudyState();
  std::ostringstream out;
  out << "state " << static_cast<int>(s.StudyMode) << ' ' << static_cast<int>(s.PlayState) << ' ' << s.EnteredLessonId << '\n';
  if (!form_.isVisible()) return out.str();
  for (const QWidget* w : form_.findChildren<QWidget*>()) Control(out, *w);
  const QWidget* english = form_.PbEnglish_1;
  if (english && english->isVisible()) {
    std::set<int32_t> seen;
    for (const TTextItem& it : PageViewState().TextItems[0]) {
      if (it.Text.empty() || it.Start <= 0 || !seen.insert(it.Start).second) continue;
      out << "sentence " << it.Start;
      Rect(out, *english, it.Left, it.Top - s.LayerScrollY[0], it.Right - it.Left, it.Bottom - it.Top);
      out << '\n';
    }
  }
  // The boxes the window opens over itself, after its own controls.
  for (const QWidget* top : QApplication::topLevelWidgets()) {
    if (top == &form_ || !qobject_cast<const QDialog*>(top) || !top->isVisible()) continue;
    Control(out, *top);
    for (const QWidget* w : top->findChildren<QWidget*>()) Control(out, *w);
  }
  ListRows(out);
  return out.str();
}

void TUiMap::timerEvent(QTimerEvent*) {
  std::string text = Describe();
  if (text == written_) return;
  // Whole or not at all: a reader never sees half a map.
  const std::string part = file_ + ".part";
  {
    std::ofstream f(part, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f) return;
  }
  if (std::rename(part.c_str(), file_.c_str()) == 0) written_ = std::move(text);
}

}  // namespace vizu
