// The books on this machine, offered where the learner would otherwise meet an empty
// page: the lessons tab while no lesson is open, and every web panel while offline.
#include <QLabel>
#include <QListWidget>

#include "foundation/AppGlobals.h"
#include "foundation/NamedControl.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/WebPanels.h"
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

// Builds the panel once, hidden; ShowLocalBooks fills and shows it. A double click and the button
// both pass a row number to OpenBookOnThisMachine, so the rows must keep the order of
// LocalBooksShown.
void TWebPanels::InitLocalBooks() {
  QWidget* Panel_Main = &places_.Panel_Main;
  Panel_LocalBooks =
      MakeNamedControl<QWidget>(Panel_Main, "Panel_LocalBooks", 0, 0, Panel_Main->width(), Panel_Main->height());
  Panel_LocalBooks->setAutoFillBackground(true);
  QPalette palette = Panel_LocalBooks->palette();
  palette.setColor(QPalette::Window, Qt::white);
  Panel_LocalBooks->setPalette(palette);
  Panel_LocalBooks->hide();
  Label_LocalBooks = MakeNamedControl<QLabel>(Panel_LocalBooks, "Label_LocalBooks", 40, 30, 600, 24);
  Label_LocalBooks->setText(Q("本机上的图书，双击图书开始学习。"));
  QFont font = Label_LocalBooks->font();
  font.setPixelSize(16);
  Label_LocalBooks->setFont(font);
  ListBox_LocalBooks = MakeNamedControl<QListWidget>(Panel_LocalBooks, "ListBox_LocalBooks", 40, 70, 600, 300);
  // The label took its own copy of the font, so it stays at 16 pixels while the list gets 15.
  font.setPixelSize(15);
  ListBox_LocalBooks->setFont(font);
  ListBox_LocalBooks->setStyleSheet(
      QStringLiteral("QListWidget { border: 1px solid #e3e7eb; outline: none; }"
                     "QListWidget::item { padding: 12px 10px; border-bottom: 1px solid #eef1f3; color: #333; }"
                     "QListWidget::item:selected { background: #e8f6f1; color: #0f9d74; }"));
  QObject::connect(ListBox_LocalBooks, &QListWidget::itemDoubleClicked,
                   [this](QListWidgetItem* item) { OpenBookOnThisMachine(ListBox_LocalBooks->row(item)); });
  VekButton_OpenLocalBook =
      MakeNamedControl<TVekButton>(Panel_LocalBooks, "VekButton_OpenLocalBook", 540, 390, 100, 34);
  KeepCaptionCentred(VekButton_OpenLocalBook);
  LoadVekButtonFaces(*VekButton_OpenLocalBook, "button_green");
  VekButton_OpenLocalBook->SetCaption(rtl::Gbk("开始学习"));
  VekButton_OpenLocalBook->SetShowCaption(true);
  // With no row selected currentRow() is -1, which OpenBookOnThisMachine ignores.
  VekButton_OpenLocalBook->OnClick = [this](QObject*) { OpenBookOnThisMachine(ListBox_LocalBooks->currentRow()); };
}

void TWebPanels::ShowLocalBooks() {
  // Collected afresh at each showing, so books opened or removed since then are taken into
  // account. The book taken in by hand is passed along because it need not be in the saved lists.
  LocalBooksShown = BooksOnThisMachine(BookTakenInByHand);
  ListBox_LocalBooks->clear();
  for (const TLocalBook& book : LocalBooksShown)
    ListBox_LocalBooks->addItem(vcl::ToQString(book.Name) + QStringLiteral("    ") +
                                QString::fromStdString(LessonCountText(book.Lessons)));
  // The first row is selected so that the button works at once; with no books the button is hidden
  // instead.
  if (!LocalBooksShown.empty()) ListBox_LocalBooks->setCurrentRow(0);
  VekButton_OpenLocalBook->setVisible(!LocalBooksShown.empty());
  // Nothing here ties the panel to its parent's size, so it is fitted to Panel_Main at each
  // showing and then raised over its siblings.
  Panel_LocalBooks->setGeometry(0, 0, places_.Panel_Main.width(), places_.Panel_Main.height());
  Panel_LocalBooks->show();
  Panel_LocalBooks->raise();
}

void TWebPanels::OpenBookOnThisMachine(int Index) {
  // Index may come from a page's link as well as from the list, and LocalBookLink checks only that
  // it isn't negative.
  if (Index < 0 || static_cast<size_t>(Index) >= LocalBooksShown.size()) return;
  // A copy rather than a reference, so the path outlives any refilling of LocalBooksShown while
  // the book is being opened.
  const std::string path = LocalBooksShown[static_cast<size_t>(Index)].Path;
  if (!window_.OpenLocalBook(path)) {
    rtl::LogError("book on this machine not opened: " + path);
    return;
  }
  // Reached only on success; after a failure the list stays up for another choice.
  Panel_LocalBooks->hide();
}

// Serves both as the address to load and as the page LocalBookLink compares clicks with, so the
// two uses must keep naming the same file.
std::string TWebPanels::OfflinePageUrl() const { return "file://" + OfflinePagePath(); }

// Fills the template with the current books, writes the result to disk and sends the browser
// there. Without a template the error page stands in, if there is one; if writing fails, the
// browser is not sent anywhere.
void TWebPanels::ShowOfflinePage(TWebBrowserWithUI* Browser) {
  const std::string templateFile = ProgramState().AppRootPath + "lib/offline.html";
  std::string page;
  if (!rtl::ReadFileBytes(templateFile, page)) {
    rtl::LogError("offline page template missing: " + templateFile);
    if (const std::string errorPage = window_.ErrorPageUrl(); !errorPage.empty())
      NavigateBrowser(Browser, errorPage, true);
    return;
  }
  // Kept as a member because the page's links carry only positions in this list, which are looked
  // up when one is clicked.
  LocalBooksShown = BooksOnThisMachine();
  // The folder has to exist before the page is written into it.
  rtl::ForceDirectories(rtl::ExtractFilePath(OfflinePagePath()));
  if (!rtl::WriteFileBytes(OfflinePagePath(), OfflinePageHtml(page, LocalBooksShown))) {
    rtl::LogError("offline page not written: " + OfflinePagePath());
    return;
  }
  // This only queues the page, replacing the address of any request still waiting for this
  // browser; the load starts from a later Tick, when the file is already complete.
  NavigateBrowser(Browser, OfflinePageUrl(), true);
}

}  // namespace vizu
