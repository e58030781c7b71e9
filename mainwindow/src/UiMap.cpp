#include "mainwindow/UiMap.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QWidget>
#include <set>
#include <sstream>

#include "book/PageViewState.h"
#include "foundation/UiMap.h"
#include "mainwindow/Form1.h"
#include "mainwindow/HintPanel.h"
#include "mainwindow/ReadingModes.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"
#include "web/WebBrowser.h"

namespace vizu {

namespace {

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

// The nearest name a widget or its parents carry.
std::string NearestName(const QWidget& w) {
  for (const QWidget* at = &w; at; at = at->parentWidget())
    if (!at->objectName().isEmpty()) return at->objectName().toStdString();
  return {};
}

// The paragraphs every window's read-only text views show now: a transcript's lines are
// no widgets of their own, and one that is full scrolls rather than grows, so what the
// learner reads there is told by its lines in sight.
void TextRows(std::ostringstream& out) {
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    for (const QTextEdit* edit : window->findChildren<QTextEdit*>()) {
      if (!edit->isReadOnly() || !edit->isVisible()) continue;
      const std::string name = NearestName(*edit);
      if (name.empty()) continue;
      const QWidget& port = *edit->viewport();
      const QPoint scroll(edit->horizontalScrollBar()->value(), edit->verticalScrollBar()->value());
      QAbstractTextDocumentLayout& layout = *edit->document()->documentLayout();
      for (QTextBlock b = edit->cursorForPosition(QPoint(0, 0)).block(); b.isValid(); b = b.next()) {
        const QRect r = layout.blockBoundingRect(b).toAlignedRect().translated(-scroll);
        if (r.top() >= port.height()) break;
        const QRect shown = r.intersected(port.rect());
        const QString text = b.text().simplified();
        if (shown.isEmpty() || text.isEmpty()) continue;
        out << "line " << name << ' ' << b.blockNumber();
        Rect(out, port, shown.left(), shown.top(), shown.width(), shown.height());
        out << ' ' << text.toStdString() << '\n';
      }
    }
  }
}

// What every window's pages show: the text of each browser's page, a paragraph a line,
// and the texts each paint box drew where they show. A page is read by its words, not
// by its ink: an error page or a page drawn in part has ink too.
void PageRows(std::ostringstream& out) {
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    // Neither class declares itself to Qt's casts: each widget is asked for its type.
    for (const QWidget* w : window->findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      if (const auto* browser = dynamic_cast<const web::TWebBrowser*>(w)) {
        const std::string name = NearestName(*browser);
        if (name.empty()) continue;
        int n = 0;
        for (const QString& paragraph : browser->ShownText().split(QLatin1Char('\n'))) {
          const QString text = paragraph.simplified();
          if (!text.isEmpty()) out << "para " << name << ' ' << n++ << ' ' << text.toStdString() << '\n';
        }
      } else if (const auto* box = dynamic_cast<const vcl::TPaintBox*>(w); box && !box->objectName().isEmpty()) {
        const std::string name = box->objectName().toStdString();
        for (const vcl::TPaintBox::TDrawnText& t : box->DrawnTexts()) {
          out << "drawn " << name;
          Rect(out, *box, t.At.left(), t.At.top(), t.At.width(), t.At.height());
          out << ' ' << t.Text.simplified().toStdString() << '\n';
        }
      }
    }
  }
}

}  // namespace

namespace {

void StateLine(std::ostringstream& out) {
  const TStudyState& s = StudyState();
  out << "state " << static_cast<int>(s.StudyMode) << ' ' << static_cast<int>(s.PlayState) << ' ' << s.EnteredLessonId << '\n';
}

// Whether the maker's hint is still sliding in: its place alone cannot say it is at
// rest, since a busy machine may hold a slide between two steps for any time.
void HintLine(std::ostringstream& out, const TForm1& form) {
  out << "hint " << (form.Hint().TimerHintSlide.Enabled() ? "sliding" : "still") << '\n';
}

void SentenceLines(std::ostringstream& out, const TForm1& form) {
  const QWidget* english = form.Reading().PbEnglish_1;
  if (!english || !english->isVisible()) return;
  std::set<int32_t> seen;
  for (const TTextItem& it : PageViewState().TextItems[0]) {
    if (it.Text.empty() || it.Start <= 0 || !seen.insert(it.Start).second) continue;
    const QPoint at = english->mapToGlobal(QPoint(it.Left, it.Top - StudyState().LayerScrollY[0]));
    out << "sentence " << it.Start << ' ' << at.x() << ' ' << at.y() << ' ' << it.Right - it.Left << ' '
        << it.Bottom - it.Top << '\n';
  }
}

// The lines no window event follows: the study state, and the sentences the page's
// paint box draws where the lesson's layout and scroll put them.
std::string WatchedLines(const TForm1& form) {
  std::ostringstream out;
  StateLine(out);
  HintLine(out, form);
  if (form.isVisible()) SentenceLines(out, form);
  return out.str();
}

}  // namespace

std::string MainWindowMapLines(const TForm1& form) {
  std::ostringstream out;
  StateLine(out);
  HintLine(out, form);
  if (!form.isVisible()) return out.str();
  out << ControlLines(form);
  SentenceLines(out, form);
  // The boxes the window opens over itself, and the program's windows of their own (the
  // conversation window), after its own controls; its own child windows are among those.
  const auto ownWindow = [&form](const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
      if (p == &form) return true;
    return false;
  };
  for (const QWidget* top : QApplication::topLevelWidgets())
    if (top != &form && top->isVisible() && top->windowType() != Qt::ToolTip &&
        (qobject_cast<const QDialog*>(top) || !ownWindow(top)))
      out << ControlLines(*top, true);
  ListRows(out);
  TextRows(out);
  PageRows(out);
  return out.str();
}

std::unique_ptr<TUiMapFile> MainWindowMapFromEnvironment(const TForm1& form) {
  return TUiMapFile::FromEnvironment([&form] { return MainWindowMapLines(form); },
                                     [&form] { return WatchedLines(form); });
}

}  // namespace vizu
