#pragma once
// The main window with the default book entered on continuous play, and the learner's
// hands on its panes: clicks at a place, and what the panes show.
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>

#include "LessonWindow.h"
#include "book/PageView.h"
#include "mainwindow/ReadingModes.h"
#include "vcl/Controls.h"

namespace vizu::lessontest {

class ReaderWindowTest : public LessonWindowTest {
 protected:
  void EnterDefaultBook() {
    SetDefaultUserSettings();
    StudyState().CurLessonIndex = AddBook(defaultBook);
    form->EnterMode(0);
    ASSERT_EQ(StudyState().StudyMode, 1);
  }

  // The first item in layer 1 of the k-th sentence (from 0) that has text and audio.
  static const TTextItem* SpokenItem(size_t k = 0) {
    int32_t last = -1;
    for (const TTextItem& it : PageViewState().TextItems[0]) {
      if (it.Text.empty() || it.Start <= 0 || it.Length <= 0 || it.Start == last) continue;
      last = it.Start;
      if (k-- == 0) return &it;
    }
    return nullptr;
  }

  static void Press(QWidget* box, QPoint at, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers shift = Qt::NoModifier) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), box->mapToGlobal(QPointF(at)), button, button, shift);
    QCoreApplication::sendEvent(box, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), box->mapToGlobal(QPointF(at)), button, Qt::NoButton,
                        shift);
    QCoreApplication::sendEvent(box, &release);
  }

  // The learner's pick in the menu of the sentence of item: a right click on it, a click on the entry.
  void ChooseFromMenuOf(const TTextItem& item, QAction* entry) {
    Press(form->Reading().PbEnglish_1, ItemRect(item, StudyState().LayerScrollY[0]).center(), Qt::RightButton);
    QMenu* menu = form->Reading().PopupMenu_Study;
    ASSERT_TRUE(menu->isVisible()) << "no menu";
    Press(menu, menu->actionGeometry(entry).center());
    EXPECT_FALSE(menu->isVisible());
  }

  // How many pixels inside r (pane coordinates) are drawn in the highlight colour.
  static int HighlightPixels(QWidget* box, const QRect& r) {
    const QImage image = box->grab().toImage();
    int count = 0;
    for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
      for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.red() > 150 && c.green() < 110 && c.blue() < 110) ++count;
      }
    return count;
  }

  static int InkPixels(QWidget* box) {
    const QImage image = box->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qGray(image.pixel(x, y)) < 128) ++count;
    return count;
  }

  static QRect ItemRect(const TTextItem& it, int scroll) {
    return QRect(QPoint(it.Left, it.Top - scroll), QPoint(it.Right - 1, it.Bottom - 1 - scroll));
  }
};

}  // namespace vizu::lessontest
