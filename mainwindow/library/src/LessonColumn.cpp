// The open book's lessons beside the study area.
#include "mainwindow/LessonColumn.h"

#include <QLabel>
#include <QListWidget>
#include <QScrollBar>

#include "LibraryControls.h"
#include "book/BokInfos.h"
#include "book/LessonState.h"
#include "study/StudyState.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

namespace {

// The return button keeps the column's top-left corner; the caption stands beside it.
constexpr int kCaptionLeft = 42, kListTop = 44, kRowPadding = 8;

}  // namespace

TLessonColumn::TLessonColumn(QWidget& lessons, QWidget& operation, QWidget& returnButton, ILessonColumnWindow& window)
    : Panel_Lessons(lessons), Panel_Operation(operation), window_(window) {
  Panel_LessonList = Make<QWidget>(&Panel_Lessons, "Panel_LessonList", 0, 0, Panel_Operation.x(),
                                   Panel_Lessons.height());
  // Opaque: the pages under the lessons panel never show through the column.
  Panel_LessonList->setAutoFillBackground(true);
  QPalette palette = Panel_LessonList->palette();
  palette.setColor(QPalette::Window, Qt::white);
  Panel_LessonList->setPalette(palette);
  // The return button is the column's: with it, it goes under what stands over the
  // lessons (the log-in panel, a web page) and never shows over that.
  returnButton.setParent(Panel_LessonList);
  returnButton.move(4, 4);
  Label_LessonList = Make<QLabel>(Panel_LessonList, "Label_LessonList", kCaptionLeft, 12, 150, 20);
  Label_LessonList->setText(vcl::ToQString(rtl::Gbk("本书课文")));
  QFont font = Label_LessonList->font();
  font.setPixelSize(15);
  font.setBold(true);
  Label_LessonList->setFont(font);
  ListBox_LessonList = Make<QListWidget>(Panel_LessonList, "ListBox_LessonList", 0, kListTop, 10, 10);
  font.setBold(false);
  font.setPixelSize(13);
  ListBox_LessonList->setFont(font);
  ListBox_LessonList->setWordWrap(true);
  ListBox_LessonList->setTextElideMode(Qt::ElideNone);
  ListBox_LessonList->setResizeMode(QListView::Adjust);  // rows wrap to the column as it is
  ListBox_LessonList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListBox_LessonList->setStyleSheet(
      QStringLiteral("QListWidget { border: none; border-top: 1px solid #eef1f3; outline: none; }"
                     "QListWidget::item { padding: %1px; border-bottom: 1px solid #eef1f3; color: #333; }"
                     "QListWidget::item:hover { background: #f3f8f6; }"
                     "QListWidget::item:selected { background: #e8f6f1; color: #0f9d74; }")
          .arg(kRowPadding));
  QObject::connect(ListBox_LessonList, &QListWidget::itemClicked,
                   [this](QListWidgetItem* item) { OpenListedLesson(ListBox_LessonList->row(item)); });
  LayoutLessonList();
}

void TLessonColumn::LayoutLessonList() {
  // The column is what the study area leaves at its home; away in the overlay it keeps its width.
  const int width = Panel_Operation.parentWidget() == &Panel_Lessons ? Panel_Operation.x() : Panel_LessonList->width();
  Panel_LessonList->setGeometry(0, 0, width, Panel_Lessons.height());
  ListBox_LessonList->setGeometry(0, kListTop, width, std::max(0, Panel_Lessons.height() - kListTop));
  // Each row as high as its titles wrapped within the row's padding, so none is cut short.
  // A list taller than the column gives up the scroll bar's width.
  const QFontMetrics metrics(ListBox_LessonList->font());
  auto fit = [&](int textWidth) {
    int total = 0;
    for (int r = 0; r < ListBox_LessonList->count(); ++r) {
      QListWidgetItem* item = ListBox_LessonList->item(r);
      const QRect text = metrics.boundingRect(QRect(0, 0, std::max(1, textWidth), 100000), Qt::TextWordWrap,
                                              item->text());
      item->setSizeHint(QSize(width, text.height() + 2 * kRowPadding + 1));
      total += item->sizeHint().height();
    }
    return total;
  };
  if (fit(width - 2 * kRowPadding) > ListBox_LessonList->height())
    fit(width - 2 * kRowPadding - ListBox_LessonList->verticalScrollBar()->sizeHint().width());
  Panel_LessonList->lower();  // under the study area, whatever it covers
}

void TLessonColumn::ShowLessonList() {
  const auto& s = StudyState();
  ListBox_LessonList->clear();
  LessonListIndexes.clear();
  if (!LessonIsOpen()) {
    Panel_LessonList->hide();
    return;
  }
  TBokInfosClass& infos = *LessonState().BokInfos;
  const int32_t book = infos.GetBookFileIndex(s.CurLessonIndex);
  const auto& titles = LessonState().LessonTitles;
  const auto& titles2 = LessonState().LessonTitles2;
  for (int32_t k = 1; k <= infos.Count; ++k) {
    if (infos.GetBookFileIndex(k) != book) continue;
    QString text = k <= titles.Count() ? vcl::ToQString(titles[k - 1]) : QString();
    if (k <= titles2.Count() && !titles2[k - 1].empty()) text += QLatin1Char('\n') + vcl::ToQString(titles2[k - 1]);
    ListBox_LessonList->addItem(text);
    LessonListIndexes.push_back(k);
    if (k == s.CurLessonIndex) ListBox_LessonList->setCurrentRow(ListBox_LessonList->count() - 1);
  }
  LayoutLessonList();
  Panel_LessonList->show();
}

void TLessonColumn::OpenListedLesson(int Row) {
  if (Row < 0 || static_cast<size_t>(Row) >= LessonListIndexes.size()) return;
  const int32_t lesson = LessonListIndexes[static_cast<size_t>(Row)];
  if (lesson == StudyState().CurLessonIndex) return;
  // A book being converted holds the player: no lesson opens meanwhile, as from the book table.
  if (const TXaudioPlayerThread* conv = XaudioPlayerThread; conv && (conv->ConvertBusy || conv->ConvertBusy2)) {
    ShowLessonList();
    return;
  }
  window_.OpenLesson(lesson);
}

}  // namespace vizu
