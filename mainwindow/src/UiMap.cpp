#include "mainwindow/UiMap.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>
#include <set>
#include <sstream>

#include "book/PageViewState.h"
#include "foundation/UiMap.h"
#include "mainwindow/Form1.h"
#include "study/StudyState.h"
#include "vcl/Controls.h"

namespace vizu {

std::string MainWindowMapLines(const TForm1& form) {
  const TStudyState& s = StudyState();
  std::ostringstream out;
  out << "state " << static_cast<int>(s.StudyMode) << ' ' << static_cast<int>(s.PlayState) << ' ' << s.EnteredLessonId << '\n';
  if (!form.isVisible()) return out.str();
  out << ControlLines(form);
  const QWidget* english = form.PbEnglish_1;
  if (english && english->isVisible()) {
    std::set<int32_t> seen;
    for (const TTextItem& it : PageViewState().TextItems[0]) {
      if (it.Text.empty() || it.Start <= 0 || !seen.insert(it.Start).second) continue;
      const QPoint at = english->mapToGlobal(QPoint(it.Left, it.Top - s.LayerScrollY[0]));
      out << "sentence " << it.Start << ' ' << at.x() << ' ' << at.y() << ' ' << it.Right - it.Left << ' '
          << it.Bottom - it.Top << '\n';
    }
  }
  // The boxes the window opens over itself, after its own controls.
  for (const QWidget* top : QApplication::topLevelWidgets())
    if (top != &form && qobject_cast<const QDialog*>(top) && top->isVisible()) out << ControlLines(*top, true);
  return out.str();
}

std::unique_ptr<TUiMapFile> MainWindowMapFromEnvironment(const TForm1& form) {
  return TUiMapFile::FromEnvironment([&form] { return MainWindowMapLines(form); });
}

}  // namespace vizu
