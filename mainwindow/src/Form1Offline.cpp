// The books on this machine, offered where the learner would otherwise meet an empty
// page: the lessons tab while no lesson is open, and every web panel while offline.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>

#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/BookShelf.h"
#include "mainwindow/Form1.h"
#include "MakeControl.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Beside the cache's pages; the browser takes the path by its letters as they are.
std::string OfflinePagePath() { return ProgramState().DataRoot() + "temp/offline.html"; }

}  // namespace

void TForm1::InitLocalBooks() {
  Panel_LocalBooks = Make<QWidget>(Panel_Main, "Panel_LocalBooks", 0, 0, Panel_Main->width(), Panel_Main->height());
  Panel_LocalBooks->setAutoFillBackground(true);
  QPalette palette = Panel_LocalBooks->palette();
  palette.setColor(QPalette::Window, Qt::white);
  Panel_LocalBooks->setPalette(palette);
  Panel_LocalBooks->hide();
  Label_LocalBooks = Make<QLabel>(Panel_LocalBooks, "Label_LocalBooks", 40, 30, 600, 24);
  Label_LocalBooks->setText(Q("本机上的图书，双击图书开始学习。"));
  QFont font = Label_LocalBooks->font();
  font.setPixelSize(16);
  Label_LocalBooks->setFont(font);
  ListBox_LocalBooks = Make<QListWidget>(Panel_LocalBooks, "ListBox_LocalBooks", 40, 70, 600, 300);
  font.setPixelSize(15);
  ListBox_LocalBooks->setFont(font);
  ListBox_LocalBooks->setStyleSheet(
      QStringLiteral("QListWidget { border: 1px solid #e3e7eb; outline: none; }"
                     "QListWidget::item { padding: 12px 10px; border-bottom: 1px solid #eef1f3; color: #333; }"
                     "QListWidget::item:selected { background: #e8f6f1; color: #0f9d74; }"));
  QObject::connect(ListBox_LocalBooks, &QListWidget::itemDoubleClicked,
                   [this](QListWidgetItem* item) { OpenBookOnThisMachine(ListBox_LocalBooks->row(item)); });
  VekButton_OpenLocalBook = Make<TVekButton>(Panel_LocalBooks, "VekButton_OpenLocalBook", 540, 390, 100, 34);
  LoadVekButtonFaces(*VekButton_OpenLocalBook, "button_green");
  VekButton_OpenLocalBook->SetCaption(rtl::Gbk("开始学习"));
  VekButton_OpenLocalBook->SetShowCaption(true);
  VekButton_OpenLocalBook->OnClick = [this](QObject*) { OpenBookOnThisMachine(ListBox_LocalBooks->currentRow()); };
}

void TForm1::ShowLocalBooks() {
  LocalBooksShown = BooksOnThisMachine(BookTakenInByHand);
  ListBox_LocalBooks->clear();
  for (const TLocalBook& book : LocalBooksShown)
    ListBox_LocalBooks->addItem(vcl::ToQString(book.Name) + QStringLiteral("    ") +
                                QString::fromStdString(LessonCountText(book.Lessons)));
  if (!LocalBooksShown.empty()) ListBox_LocalBooks->setCurrentRow(0);
  VekButton_OpenLocalBook->setVisible(!LocalBooksShown.empty());
  Panel_LocalBooks->setGeometry(0, 0, Panel_Main->width(), Panel_Main->height());
  Panel_LocalBooks->show();
  Panel_LocalBooks->raise();
}

void TForm1::OpenBookOnThisMachine(int Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= LocalBooksShown.size()) return;
  const std::string path = LocalBooksShown[static_cast<size_t>(Index)].Path;
  if (!OpenLocalBook(path)) {
    rtl::LogError("book on this machine not opened: " + path);
    return;
  }
  Panel_LocalBooks->hide();
}

std::string TForm1::OfflinePageUrl() const { return "file://" + OfflinePagePath(); }

void TForm1::ShowOfflinePage(TWebBrowserWithUI* Browser) {
  const std::string templateFile = ProgramState().AppRootPath + "lib/offline.html";
  std::string page;
  if (!rtl::ReadFileBytes(templateFile, page)) {
    rtl::LogError("offline page template missing: " + templateFile);
    if (!ErrorPageUrl.empty()) NavigateBrowser(Browser, ErrorPageUrl, true);
    return;
  }
  LocalBooksShown = BooksOnThisMachine();
  rtl::ForceDirectories(rtl::ExtractFilePath(OfflinePagePath()));
  if (!rtl::WriteFileBytes(OfflinePagePath(), OfflinePageHtml(page, LocalBooksShown))) {
    rtl::LogError("offline page not written: " + OfflinePagePath());
    return;
  }
  NavigateBrowser(Browser, OfflinePageUrl(), true);
}

void TForm1::InitTitleSearch() {
  // The box covers the user-name box and the head buttons' box, which draw nothing of
  // their own, and ends short of the log-in icon.
  const QRect under = PbUserName->geometry().united(PaintBox_Head_Buttons->geometry());
  // Round at its ends: the bar's own white shows beside them, not the boxes' grey.
  for (vcl::TPaintBox* box : {PbUserName, PaintBox_Head_Buttons}) box->Color = vcl::clWhite;
  Edit_Search->setParent(Panel_Top);
  Edit_Search->setGeometry(under);
  Edit_Search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #dfe3e8; border-radius: 16px; "
                                            "padding: 0 6px 0 10px; background: #f5f7f9; color: #333; }"
                                            "QLineEdit:focus { border-color: #19b58a; background: #fff; }"));
  Edit_Search->setPlaceholderText(vcl::ToQString(rtl::Gbk("请输入关键词")));
  Edit_Search->show();
  Edit_Search->raise();
  // A magnifier at its end searches, as Enter does; the box is the search button.
  QPixmap glass(16, 16);
  glass.fill(Qt::transparent);
  {
    QPainter p(&glass);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(136, 144, 153), 1.6));
    p.drawEllipse(QRectF(2, 2, 9, 9));
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
  }
  QAction* search = Edit_Search->addAction(QIcon(glass), QLineEdit::TrailingPosition);
  search->setObjectName(QStringLiteral("Action_Search"));
  QObject::connect(search, &QAction::triggered, [this] { Shelf().VekButton_SearchClick(); });
  QObject::connect(Edit_Search, &QLineEdit::returnPressed, [this] { Shelf().VekButton_SearchClick(); });
  Shelf().VekButton_Search->hide();
}

}  // namespace vizu
