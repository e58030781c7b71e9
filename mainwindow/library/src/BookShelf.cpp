// The learner's shelf beside the book table: my books and the word books, the
// favourites, the latest books entered and the results of a search on the user
// service, each opened from disk or fetched by id; above the table, the mirror box
// shows where lessons are fetched from and lets the learner pick another mirror; a
// speed test of the mirrors picks one first.
#include "mainwindow/BookShelf.h"

#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <algorithm>
#include <type_traits>

#include "book/BookListFile.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/NamedControl.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "mainwindow/BookTable.h"
#include "mainwindow/OwnerDrawnTable.h"
#include "LibraryControls.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "study/BookRequests.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

// Focus in and out of an edit, as the form's enter and exit events.
class TFocusEvents : public QObject {
 public:
  // Both handlers must be callable, because eventFilter calls them without a check and an empty
  // std::function would throw. The parent owns the filter, so it goes when the watched edit goes.
  TFocusEvents(QObject* parent, std::function<void()> enter, std::function<void()> exit)
      : QObject(parent), enter_(std::move(enter)), exit_(std::move(exit)) {}
  // Returning false lets the edit handle the focus event as usual. Returning true would swallow
  // it, and the edit would never learn that it gained or lost the focus.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusIn) enter_();
    if (e->type() == QEvent::FocusOut) exit_();
    return false;
  }

 private:
  std::function<void()> enter_, exit_;
};

std::string FavouritesFile() { return ProgramState().DataRoot() + "Mybook/MyFaveriteBook.mivo"; }

// The hint doubles as a marker for an empty box: Edit_SearchEnter clears it and
// VekButton_SearchClick ignores it. These exact words can therefore never be searched for.
const char* const kSearchHint = "请输入关键词";

// "[id]path" of the owned-list entries.
int32_t EntryListId(const std::string& entry) {
  // The owned-list entries have the same shape as mirror entries, so the mirror helpers take them
  // apart. "[12]C/List1.mivo" gives the id 12, and a label that is no number gives 0.
  std::string label;
  GetMirrorLabel(entry, label);
  return rtl::StrToIntDef(label, 0);
}

std::string EntryPath(const std::string& entry) {
  std::string path;
  GetMirrorUrl(entry, path);
  return path;
}

}  // namespace

// Builds the shelf's controls on panels that belong to the window and wires them to the handlers
// below. The window, the search box and the hint label are kept as references, so they must
// outlive their use here. The search box must already have its final position and width, since the
// buttons beside it are placed from them once.
TBookShelf::TBookShelf(IBookShelfWindow& window, QWidget& bookListPanel, QWidget& bookListBar, QWidget& homePanel,
                       QLineEdit& searchBox, QLabel& bookListHint)
    : window_(window), Edit_Search(searchBox), Label_MyBookHint(bookListHint) {
  Panel_MyFavorite = Make<QWidget>(&bookListPanel, "Panel_MyFavorite", 0, 40, 740, 390);
  Panel_MyFavorite->hide();
  // The three titles share one place, and ShowLibraryList leaves one of them shown. Which title is
  // hidden is also state: the cell texts and the click on the last column read it to know what
  // kind of list is on show.
  Image_MyFavorite = Make<QLabel>(Panel_MyFavorite, "Image_MyFavorite", 10, 4, 300, 20);
  Image_MyFavorite->setText(Q(G("我的收藏")));
  Image_MyLatest = Make<QLabel>(Panel_MyFavorite, "Image_MyLatest", 10, 4, 300, 20);
  Image_MyLatest->setText(Q(G("最近学习的图书")));
  Image_SearchResult = Make<QLabel>(Panel_MyFavorite, "Image_SearchResult", 10, 4, 300, 20);
  Image_SearchResult->setText(Q(G("搜索结果")));
  DrawGrid_MyFavorite = Make<QTableWidget>(Panel_MyFavorite, "DrawGrid_MyFavorite", 0, 28, 740, 320);
  DrawGrid_MyFavorite->setColumnCount(4);
  DrawGrid_MyFavorite->horizontalHeader()->hide();
  DrawGrid_MyFavorite->verticalHeader()->hide();
  DrawGrid_MyFavorite->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DrawGrid_MyFavorite->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (int c = 0; c < 4; ++c) DrawGrid_MyFavorite->setColumnWidth(c, c == 1 ? 400 : 100);
  // Qt reports row before column while the handlers take column before row, so the arguments are
  // swapped here.
  QObject::connect(DrawGrid_MyFavorite, &QTableWidget::cellClicked,
                   [this](int row, int col) { DrawGrid_MyFavoriteSelectCell(col, row); });
  QObject::connect(DrawGrid_MyFavorite, &QTableWidget::cellDoubleClicked,
                   [this](int, int) { DrawGrid_MyFavoriteDblClick(); });
  VekButton_NextPage = Make<TVekButton>(Panel_MyFavorite, "VekButton_NextPage", 520, 354, 100, 30);
  VekButton_NextPage->SetCaption(G("下一页"));
  VekButton_NextPage->OnClick = [this](QObject*) { VekButton_NextPageClick(); };
  VekButton_EnterFavorite = Make<TVekButton>(Panel_MyFavorite, "VekButton_EnterFavorite", 630, 354, 100, 30);
  VekButton_EnterFavorite->SetCaption(G("进入"));
  VekButton_EnterFavorite->OnClick = [this](QObject*) { DrawGrid_MyFavoriteDblClick(); };

  // With the box at x 400 and 150 wide, the search button starts at 554. The two buttons on its
  // left start at 220 and 310.
  const int right = searchBox.x() + searchBox.width();
  VekButton_Search = Make<TVekButton>(&homePanel, "VekButton_Search", right + 4, 10, 50, 24);
  VekButton_Search->SetCaption(G("搜索"));
  VekButton_Search->OnClick = [this](QObject*) { VekButton_SearchClick(); };
  VekButton_MyFavorite = Make<TVekButton>(&homePanel, "VekButton_MyFavorite", searchBox.x() - 180, 10, 80, 24);
  VekButton_MyFavorite->SetCaption(G("我的收藏"));
  VekButton_MyFavorite->OnClick = [this](QObject*) { VekButton_MyFavoriteClick(); };
  VekButton_MyLatest = Make<TVekButton>(&homePanel, "VekButton_MyLatest", searchBox.x() - 90, 10, 80, 24);
  VekButton_MyLatest->SetCaption(G("最近学习"));
  VekButton_MyLatest->OnClick = [this](QObject*) { VekButton_MyLatestClick(); };
  VekButton_AddToMyFavorite = Make<TVekButton>(&bookListBar, "VekButton_AddToMyFavorite", 380, 28, 100, 34);
  VekButton_AddToMyFavorite->SetCaption(G("收藏本书"));
  VekButton_AddToMyFavorite->OnClick = [this](QObject*) { VekButton_AddToMyFavoriteClick(); };
  // Focus moves while the window's widgets go: the handlers then no longer run.
  auto whileAlive = [this, alive = std::weak_ptr<bool>(alive_)](void (TBookShelf::*handler)()) {
    // The weak pointer does not keep the flag alive. A handler runs only if the flag still exists
    // and is still true, so a late focus change does not reach a destroyed shelf.
    return [this, alive, handler] {
      if (auto a = alive.lock(); a && *a) (this->*handler)();
    };
  };
  searchBox.installEventFilter(new TFocusEvents(&searchBox, whileAlive(&TBookShelf::Edit_SearchEnter),
                                                whileAlive(&TBookShelf::Edit_SearchExit)));

  VekButton_MyBook = MakeFacedButton(&bookListBar, "VekButton_MyBook", "button_white", 380, 28, 100, 34);
  VekButton_MyBook->SetCaption(rtl::Gbk("我的图书"));
  VekButton_MyBook->SetShowCaption(true);
  VekButton_MyBook->OnClick = [this](QObject*) { VekButton_MyBookClick(); };

  Panel_MyBooks = Make<QWidget>(&bookListPanel, "Panel_MyBooks", 0, 40, 740, 390);
  Panel_MyBooks->setAutoFillBackground(true);
  Panel_MyBooks->hide();
  Image_MyBookTitle = Make<QLabel>(Panel_MyBooks, "Image_MyBookTitle", 10, 6, 300, 20);
  Image_MyBookTitle->setText(vcl::ToQString(rtl::Gbk("我的图书")));
  // This title lies over the one for my books and starts hidden, so the panel begins in book mode.
  // MyBookWordMode reads nothing but this label's hidden state.
  Image_MyWordTitle = Make<QLabel>(Panel_MyBooks, "Image_MyWordTitle", 10, 6, 300, 20);
  Image_MyWordTitle->setText(vcl::ToQString(rtl::Gbk("我的词库")));
  Image_MyWordTitle->hide();
  VekButton_MyBook_Exit = MakeFacedButton(Panel_MyBooks, "VekButton_MyBook_Exit", "close", 700, 2, 32, 32);
  DrawGrid_MyBook = Make<QTableWidget>(Panel_MyBooks, "DrawGrid_MyBook", 10, 34, 720, 300);
  DrawGrid_MyBook->setColumnCount(3);
  DrawGrid_MyBook->setRowCount(2);
  // The widths add up to 710, which leaves 10 of the table's 720 pixels free.
  for (const auto& [col, width] : {std::pair{0, 70}, {1, 500}, {2, 140}}) DrawGrid_MyBook->setColumnWidth(col, width);
  DrawGrid_MyBook->verticalHeader()->setDefaultSectionSize(28);
  TCellMouseEvents mouse;
  mouse.OnPress = [this](Qt::MouseButton, int col, int row) { DrawGrid_MyBookSelectCell(col, row); };
  mouse.OnDoubleClick = [this] { DrawGrid_MyBookDblClick(); };
  PrepareOwnerDrawnTable(
      DrawGrid_MyBook,
      [this](int col, int row, const QRect& rect, vcl::TCanvas& canvas) { DrawGrid_MyBookDrawCell(col, row, rect, canvas); },
      std::move(mouse));
  VekButton_EnterMyBook = MakeFacedButton(Panel_MyBooks, "VekButton_EnterMyBook", "button_green", 500, 345, 100, 34);
  VekButton_EnterMyBook->SetShowCaption(true);
  VekButton_EnterMyBook->SetCaption(rtl::Gbk("进入"));
  VekButton_EnterMyBook->OnClick = [this](QObject*) { DrawGrid_MyBookDblClick(); };
  VekButton_MyBook_Cancel = MakeFacedButton(Panel_MyBooks, "VekButton_MyBook_Cancel", "button_white", 620, 345, 100, 34);
  VekButton_MyBook_Cancel->SetShowCaption(true);
  VekButton_MyBook_Cancel->SetCaption(rtl::Gbk("取消"));
  for (TVekButton* b : {VekButton_MyBook_Cancel, VekButton_MyBook_Exit})
    b->OnClick = [this](QObject*) { VekButton_MyBook_CancelClick(); };
  VekButton_MyWordList = MakeFacedButton(&bookListBar, "VekButton_MyWordList", "button_white", 270, 28, 100, 34);
  VekButton_MyWordList->SetCaption(rtl::Gbk("我的词库"));
  VekButton_MyWordList->SetShowCaption(true);
  VekButton_MyWordList->OnClick = [this](QObject*) { VekButton_MyWordListClick(); };
  // This button is never shown to the learner. It only holds the two check pictures that
  // DrawGrid_MyBookDrawCell paints into the last column.
  VekButton_Temp = MakeFacedButton(Panel_MyBooks, "VekButton_Temp", "check", 0, 0, 32, 32);
  VekButton_Temp->hide();

  // ---- the mirror box over the table ----
  Image_Download_Path_Icon = Make<vcl::TImage>(&bookListPanel, "Image_Download_Path_Icon", 540, 12, 16, 16);
  vcl::TPicture icon;
  // Without the skin file the control stays empty but is still there, and a click on it opens the
  // mirror list all the same.
  if (LoadSkinPicture(icon, "skin/down_default.png")) {
    Image_Download_Path_Icon->SetStretch(true);
    Image_Download_Path_Icon->SetPicture(icon);
  }
  PaintBox_DownLoadPath = Make<vcl::TPaintBox>(&bookListPanel, "PaintBox_DownLoadPath", 560, 12, 140, 18);
  PaintBox_DownLoadPath->Color = vcl::clWhite;
  PaintBox_DownLoadPath->OnPaint = [this](QObject*) { PaintBox_DownLoadPathPaint(); };
  Image_Download_Parth = Make<vcl::TImage>(&bookListPanel, "Image_Download_Parth", 700, 12, 16, 16);
  vcl::TPicture arrow;
  if (LoadSkinPicture(arrow, "skin/down_over.png")) {
    Image_Download_Parth->SetStretch(true);
    Image_Download_Parth->SetPicture(arrow);
  }
  // The icon, the text and the arrow act as one box, so a click on any of them opens the list. The
  // casts give the braced list a single element type, without which the loop would not compile.
  for (vcl::TGraphicControl* c :
       {static_cast<vcl::TGraphicControl*>(Image_Download_Path_Icon), static_cast<vcl::TGraphicControl*>(Image_Download_Parth),
        static_cast<vcl::TGraphicControl*>(PaintBox_DownLoadPath)})
    c->OnClick = [this](QObject*) { PaintBox_DownLoadPathClick(); };
  ListBox_DownLoadPath = Make<QListWidget>(&bookListPanel, "ListBox_DownLoadPath", 560, 32, 156, 40);
  ListBox_DownLoadPath->hide();
  QObject::connect(ListBox_DownLoadPath, &QListWidget::itemClicked,
                   [this](QListWidgetItem* item) { ListBox_DownLoadPathClick(ListBox_DownLoadPath->row(item)); });
}

// The flag is cleared before any member goes. Transfers, the speed test and the focus handlers may
// still call back later, and they test it before they touch the shelf.
TBookShelf::~TBookShelf() { *alive_ = false; }

// Hides only the shelf's own panels. The handlers here go through the window's HideLibraryPanels
// instead, so that panels outside the shelf can close too.
void TBookShelf::HidePanels() {
  for (QWidget* panel : {static_cast<QWidget*>(Panel_MyBooks), Panel_MyFavorite,
                         static_cast<QWidget*>(ListBox_DownLoadPath)})
    panel->hide();
}

// The labels must stand in the same order as the open list's MirrorList, because
// ListBox_DownLoadPathClick uses the clicked row as an index into it. Refill the box whenever that
// list changes.
void TBookShelf::FillMirrorList() {
  ListBox_DownLoadPath->clear();
  for (const std::string& label : MirrorBoxLabels()) ListBox_DownLoadPath->addItem(vcl::ToQString(label));
  // An empty list has no row to measure, so a fixed height stands in. Three rows of 16 pixels make
  // the box 50 high, the 2 extra pixels leaving room for the frame.
  const int itemHeight = ListBox_DownLoadPath->count() > 0 ? ListBox_DownLoadPath->sizeHintForRow(0) : 16;
  ListBox_DownLoadPath->resize(ListBox_DownLoadPath->width(), ListBox_DownLoadPath->count() * itemHeight + 2);
  ListBox_DownLoadPath->hide();
}

void TBookShelf::RefreshMirrorBox() {
  StartMirrorSpeedTest();
  PaintBox_DownLoadPath->update();
}

// ---- the panel ----

void TBookShelf::ShowLibraryList(TBookListClass* list, QLabel* title) {
  // Everything is closed before the check for an empty list. Asking for empty favourites or latest
  // books thus leaves no panel open, and ShownBookList keeps its former value. Search results may
  // be empty, as the panel opens before the reply is in.
  window_.HideLibraryPanels();
  if (title != Image_SearchResult && list->Count == 0) return;
  // The list and the titles are set before the table is filled, since MyFavoriteCellText reads
  // both.
  ShownBookList = list;
  for (QLabel* t : {Image_MyFavorite, Image_MyLatest, Image_SearchResult}) t->setVisible(t == title);
  // The button stays hidden until SearchListDowned finds more than one page, so the favourites and
  // the latest books never show it.
  VekButton_NextPage->hide();
  Panel_MyFavorite->show();
  Panel_MyFavorite->raise();
  DrawGrid_MyFavoriteDrawCell();
  DrawGrid_MyFavorite->setFocus();
}

void TBookShelf::VekButton_MyFavoriteClick() {
  ShowLibraryList(&BookListState().FavouriteBooks, Image_MyFavorite);
  VekButton_MyFavorite->SetActiveLight(false);
}

void TBookShelf::VekButton_MyLatestClick() { ShowLibraryList(&BookListState().LastOpenedBooks, Image_MyLatest); }

// Row 0 is the heading and row n shows entry n - 1 of the shown list. Rows past the end and
// columns outside 0 to 3 give an empty text, which the table relies on when it pads a short list.
std::string TBookShelf::MyFavoriteCellText(int Col, int Row) const {
  if (!ShownBookList) return "";
  if (Row == 0) {
    static const char* const heads[] = {"编号", "图书名称", "最近进入时间", "操作"};
    return Col >= 0 && Col < 4 ? G(heads[Col]) : "";
  }
  const TBookListClass& list = *ShownBookList;
  if (Row > list.Count) return "";
  const size_t k = static_cast<size_t>(Row - 1);
  const bool search = !Image_SearchResult->isHidden();
  switch (Col) {
    case 0: return std::to_string(Row);
    case 1: return list.Names[Row - 1];
    // Search results show no time of last entry, so the column stays blank for them.
    case 2: return search ? "" : rtl::DateToStr(list.Times[k]);
    case 3:
      // The last column names what a click does: remove in the favourites, add in the other lists.
      // It is blank for a book whose id is already among the favourites.
      if (!Image_MyFavorite->isHidden()) return G("删除");
      return BookListState().FavouriteBooks.HasBook(list.Ids[k]) ? "" : G("收藏");
    default: return "";
  }
}

void TBookShelf::DrawGrid_MyFavoriteDrawCell() {
  const int count = ShownBookList ? ShownBookList->Count : 0;
  // One row for the heading plus one for each book, and at least two. An empty list gives the
  // heading and a blank row, five books give six rows.
  DrawGrid_MyFavorite->setRowCount(std::max(count + 1, 2));
  QFont font = DrawGrid_MyFavorite->font();
  font.setPointSize(10);
  for (int row = 0; row < DrawGrid_MyFavorite->rowCount(); ++row) {
    for (int col = 0; col < 4; ++col) {
      // The table takes ownership of each item and deletes the one it replaces, so refilling does
      // not pile up old items.
      auto* item = new QTableWidgetItem(Q(MyFavoriteCellText(col, row)));
      QFont f = font;
      if (row > 0 && col == 3) {
        f.setUnderline(true);
        item->setForeground(QColor(Qt::blue));
      }
      item->setFont(f);
      DrawGrid_MyFavorite->setItem(row, col, item);
    }
  }
}

// A failed save is logged and goes no further: the change stays in memory, and the next successful
// save writes it.
void TBookShelf::SaveFavourites() {
  try {
    rtl::ForceDirectories(rtl::ExtractFilePath(FavouritesFile()));
    BookListState().FavouriteBooks.SaveToFile(FavouritesFile());
  } catch (const std::exception& e) {
    rtl::LogError(std::string("favourites not saved: ") + e.what() + " Err");
  }
}

void TBookShelf::DrawGrid_MyFavoriteSelectCell(int Col, int Row) {
  // Only the action column of a real entry reacts. The upper bound matters because the padded
  // blank row can be clicked too.
  if (!ShownBookList || Col != 3 || Row < 1 || Row > ShownBookList->Count) return;
  TBookListClass& favourites = BookListState().FavouriteBooks;
  const size_t k = static_cast<size_t>(Row - 1);
  // With the favourites on show, ShownBookList is the very list the book is removed from, so the
  // later rows move up. The table must be refilled before the next click, or its rows would point
  // at the wrong books.
  if (!Image_MyFavorite->isHidden()) {
    favourites.RemoveBook(ShownBookList->Ids[k]);
  } else {
    favourites.AddBook(ShownBookList->Names[Row - 1], ShownBookList->Paths[Row - 1], ShownBookList->Ids[k]);
  }
  SaveFavourites();
  DrawGrid_MyFavoriteDrawCell();
}

// Serves both the double click and the enter button. The panel closes first, even when no book row
// is selected.
void TBookShelf::DrawGrid_MyFavoriteDblClick() {
  if (!ShownBookList) return;
  Panel_MyFavorite->hide();
  // The current row is -1 when nothing is selected and 0 on the heading; both are turned away
  // here. Row 1 is the first book.
  const int row = DrawGrid_MyFavorite->currentRow();
  if (row < 1 || row > ShownBookList->Count) return;
  // The path and the id are copied before the window is called, so a change to the shown list
  // during the call does not affect them.
  const std::string path = ShownBookList->Paths[row - 1];
  const int32_t id = ShownBookList->Ids[static_cast<size_t>(row - 1)];
  // What a search found is an address of the service, never a file here.
  const bool search = ShownBookList == &BookListState().SearchResults;
  if (!search && (rtl::FileExists(path) || path.find('/') == std::string::npos)) {
    window_.OpenListFile(path);
    window_.HideLibraryPanels();
  } else if (rtl::StartsText("http://", path) || rtl::StartsText("https://", path)) {
    BookRequestState().ListLoading = true;
    window_.RequestBookList(id, path);
  }
}

void TBookShelf::VekButton_AddToMyFavoriteClick() {
  // The title and the id come from the header of the open list, the path from the list opened
  // last. The entry is only right while the two describe the same book.
  const TBookListHeader& header = BookListState().OpenBookList.Header;
  BookListState().FavouriteBooks.AddBook(header.Title, BookListState().LastOpenedListPath, header.ListId);
  // Saved at once: a favourite must not wait for the next change in the panel.
  SaveFavourites();
}

// ---- search ----

void TBookShelf::Edit_SearchEnter() {
  if (vcl::FromQString(Edit_Search.text()) == G(kSearchHint)) Edit_Search.clear();
}

void TBookShelf::Edit_SearchExit() {
  // An empty box shows its hint as a placeholder; the hint is never put in as text.
  if (Edit_Search.text().isEmpty()) Edit_Search.setPlaceholderText(Q(G(kSearchHint)));
}

void TBookShelf::VekButton_SearchClick() {
  const std::string keyword = vcl::FromQString(Edit_Search.text());
  if (keyword.empty() || keyword == G(kSearchHint)) return;
  TBookRequestState& requests = BookRequestState();
  window_.HideSidePanels();
  // The old results and page counts are cleared before the panel opens, so nothing from an earlier
  // search shows while the reply is on its way.
  BookListState().SearchResults.Clear();
  requests.SearchTotalCount = requests.SearchTotalPages = requests.SearchPageNo = 0;
  requests.SearchKeyword = keyword;
  ShowLibraryList(&BookListState().SearchResults, Image_SearchResult);
  VekButton_MyFavorite->SetActiveLight(false);
  // Pages are counted from 0 for the service. Later pages are asked for by VekButton_NextPageClick
  // with the stored keyword, so text typed in the meantime does not change the running search.
  RequestSearchPage(0);
}

void TBookShelf::VekButton_NextPageClick() {
  const TBookRequestState& requests = BookRequestState();
  RequestSearchPage(NextSearchPage(requests.SearchTotalPages, requests.SearchPageNo));
}

void TBookShelf::RequestSearchPage(int32_t pageNo) {
  const std::string url =
      SearchRequestUrl(BookListState().UserServiceRootUrl, BookRequestState().SearchKeyword, pageNo);
  // The reply is collected in memory, in a stream handed over to the thread. SearchListDowned
  // casts the stream back to this type, so the two must be changed together.
  auto* thread = new TDownloadHttpThread(
      url, std::make_unique<rtl::TMemoryStream>(),
      [this, alive = std::weak_ptr<bool>(alive_)](THttpThread* t) {
        if (auto a = alive.lock(); a && *a) SearchListDowned(t);
      },
      true, false, "", "", false);
  thread->UseLimits(TTransferKind::Reply);
  thread->Start();
}

void TBookShelf::SearchListDowned(THttpThread* Sender) {
  // After a failure the results and the page counts stay as they are, and the table keeps what it
  // showed.
  if (Sender->Status != hsOK) {
    ChiShowMessage(G("无法连接到网络。"));
    return;
  }
  rtl::TStringList reply;
  reply.SetText(static_cast<rtl::TMemoryStream*>(Sender->Stream)->Data());
  // This fills both the results and the page counts, so it must come before the next-page button
  // and the table are brought up to date.
  ReadSearchReply(reply, BookListState().SearchResults, BookRequestState());
  VekButton_NextPage->setVisible(BookRequestState().SearchTotalPages > 1);
  DrawGrid_MyFavoriteDrawCell();
}

void TBookShelf::VekButton_MyBook_CancelClick() { window_.HideLibraryPanels(); }

// isHidden tells whether the label itself is hidden, whereas isVisible would also be false while
// the panel around it is closed. The mode can therefore be read before the panel is shown.
bool TBookShelf::MyBookWordMode() const { return !Image_MyWordTitle->isHidden(); }

// ---- my books ----

void TBookShelf::VekButton_MyBookClick() {
  VekButton_MyBook_CancelClick();
  // The two lists run in step, and their index is the table row. Entry 0 holds the current list's
  // id and path, the others a title and "[id]path". Always add to both or to neither.
  ListBox_MyBook.Clear();
  ListBox_Temp.Clear();
  const std::string root = ProgramState().DataRoot();
  std::string current = root + "Lib/CurrentList.mivo";
  // Until the learner has a current list, the one that comes with the program stands in.
  if (!rtl::FileExists(current)) current = ProgramState().AppRootPath + "Lib/DefaultList.mivo";
  TBookListHeader header;
  // "0" marks that no list is current. DrawGrid_MyBookDrawCell compares each row's id with this
  // text to choose the check picture.
  ListBox_MyBook.Add(ReadOwnedListHeader(current, header) ? std::to_string(header.ListId) : "0");
  ListBox_Temp.Add(current);

  std::vector<std::string> names;
  for (const std::string& name : rtl::ListFolder(root + "MyBook"))
    if (rtl::StartsText("List", name) && rtl::SameText(rtl::ExtractFileExt(name), ".mivo")) names.push_back(name);
  // Sorting makes the rows independent of the order in which the folder is read. It goes by
  // characters and not by number, so "List10.mivo" comes before "List2.mivo".
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = root + "MyBook/" + name;
    // A list whose header cannot be read is left out of both lists, so they stay in step.
    if (!ReadOwnedListHeader(path, header)) continue;
    ListBox_MyBook.Add(header.Title);
    ListBox_Temp.Add("[" + std::to_string(header.ListId) + "]" + path);
  }

  DrawGrid_MyBook->setRowCount(std::max(ListBox_MyBook.Count(), 2));
  Label_MyBookHint.setText(vcl::ToQString(rtl::Gbk("下面是您已经购买的图书列表，双击列表直接进入图书目录。")));
  Image_MyBookTitle->show();
  Image_MyWordTitle->hide();
  VekButton_EnterMyBook->SetActiveLight(false);
  Panel_MyBooks->show();
  Panel_MyBooks->raise();
  DrawGrid_MyBook->viewport()->update();
}

// The word books the learner holds, each through the owned list that came with it;
// a list only shows when its word book is in the learner's word store and on disk.
void TBookShelf::VekButton_MyWordListClick() {
  VekButton_MyBook_CancelClick();
  ListBox_MyBook.Clear();
  ListBox_Temp.Clear();
  const std::vector<TWordBookTableEntry>& held = WordState().WordBookTable;
  // With no word books held, the panel is not opened again after the close above.
  if (held.empty()) return;
  DrawGrid_MyBook->setRowCount(static_cast<int>(std::max<size_t>(held.size() + 1, 2)));
  Label_MyBookHint.setText(vcl::ToQString(rtl::Gbk("下面是您已经购买的词库列表，点击选择是否加入到我的词库。")));
  VekButton_EnterMyBook->SetActiveLight(true);
  Image_MyWordTitle->show();
  Image_MyBookTitle->hide();
  // Fills entry 0 of both lists, so that the books start at row 1 here as well. The value is never
  // shown, because the heading is painted over row 0.
  ListBox_MyBook.Add("Word");
  ListBox_Temp.Add("Word");

  const std::string folder = ProgramState().DataRoot() + "MyBook/";
  std::vector<std::string> names;
  for (const std::string& name : rtl::ListFolder(folder))
    if (rtl::StartsText("List", name) && rtl::SameText(rtl::ExtractFileExt(name), ".mivo")) names.push_back(name);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    TBookListHeader header;
    if (!ReadOwnedListHeader(folder + name, header)) continue;
    const bool isHeld = std::any_of(held.begin(), held.end(),
                                    [&](const TWordBookTableEntry& b) { return b.BookId == header.ListId; });
    // The word book carries the same name as its list with the first four letters exchanged:
    // "List7.mivo" needs "Word7.mivo" beside it. The prefix test above makes sure those four
    // letters are there to cut.
    if (!isHeld || !rtl::FileExists(folder + "Word" + name.substr(4))) continue;
    ListBox_MyBook.Add(header.Title);
    ListBox_Temp.Add("[" + std::to_string(header.ListId) + "]" + folder + name);
  }
  // Replaces the row count set above from the books held, since lists may have been skipped. Two
  // held books with one list shown give two rows instead of three.
  DrawGrid_MyBook->setRowCount(std::max(ListBox_Temp.Count(), 2));
  Panel_MyBooks->show();
  Panel_MyBooks->raise();
  DrawGrid_MyBook->viewport()->update();
}

void TBookShelf::DrawGrid_MyBookDrawCell(int ACol, int ARow, const QRect& Rect, vcl::TCanvas& Canvas) {
  // The table keeps at least two rows, so it may ask for a row that has no entry; that row stays
  // blank.
  if (ARow >= ListBox_MyBook.Count()) return;
  const int left = Rect.left() + 1, top = Rect.top() + 1;
  Canvas.Font = vcl::TFont{"SimSun", -13, vcl::clBlack, vcl::GB2312_CHARSET};
  Canvas.Font.SetSize(10);
  Canvas.Brush.Style = vcl::bsClear;
  const bool words = MyBookWordMode();
  if (ARow == 0) {
    const char* heads[] = {"编号", "图书名称", words ? "加入到用户词库" : "设为当前图书"};
    if (ACol >= 0 && ACol <= 2) Canvas.TextOut(left, top, rtl::Gbk(heads[ACol]));
    return;
  }
  if (ACol == 0) return Canvas.TextOut(left, top, std::to_string(ARow));
  if (ACol == 1) return Canvas.TextOut(left, top, ListBox_MyBook[ARow]);
  if (ACol != 2) return;
  // The id is taken from the "[id]path" entry, as the title list does not hold it.
  const int32_t id = EntryListId(ListBox_Temp[ARow]);
  if (words) {
    // The state is looked up at each paint, so a repaint is enough to show a switch. An id missing
    // from the table gets no picture.
    for (const TWordBookTableEntry& book : WordState().WordBookTable)
      if (book.BookId == id) return Canvas.Draw(left, top, book.Active ? VekButton_Temp->PictureOff() : VekButton_Temp->PictureDn());
    return;
  }
  const bool current = std::to_string(id) == ListBox_MyBook[0];
  Canvas.Draw(left, top, current ? VekButton_Temp->PictureOff() : VekButton_Temp->PictureDn());
}

// A click on the last column switches a word book on or off, or chooses the current book list. The
// bounds keep out the heading and the blank padding row.
void TBookShelf::DrawGrid_MyBookSelectCell(int ACol, int ARow) {
  if (ACol != 2 || ARow < 1 || ARow >= ListBox_MyBook.Count()) return;
  const int32_t id = EntryListId(ListBox_Temp[ARow]);
  if (MyBookWordMode()) {
    for (const TWordBookTableEntry& book : WordState().WordBookTable)
      if (book.BookId == id) {
        // The new value is the opposite of the present one, and the loop ends at once, so it does
        // not walk on through a table that the call may have changed.
        SetWordBookActive(id, !book.Active);
        break;
      }
  } else {
    const std::string current = ProgramState().DataRoot() + "lib/CurrentList.mivo";
    const std::string path = EntryPath(ListBox_Temp[ARow]);
    if (!rtl::FileExists(current)) {
      // Entry 0 takes the new id only after the copy has succeeded, so the check never marks a
      // list that was not stored.
      if (rtl::CopyFile(path, current, false)) ListBox_MyBook[0] = std::to_string(id);
    } else if (rtl::DeleteFile(current)) {
      // Choosing the current list again leaves no list current.
      const bool wasCurrent = ListBox_MyBook[0] == std::to_string(id);
      // The comparison has to be made before this reset. With "12" current, a click on list 12
      // leaves "0", while a click on list 15 copies that list in and leaves "15".
      ListBox_MyBook[0] = "0";
      if (!wasCurrent && rtl::CopyFile(path, current, false)) ListBox_MyBook[0] = std::to_string(id);
    }
  }
  DrawGrid_MyBook->viewport()->update();
}

void TBookShelf::DrawGrid_MyBookDblClick() {
  // Word books are switched by a single click, so there is nothing to open in this mode, and the
  // enter button simply closes the panel.
  if (MyBookWordMode()) {
    VekButton_MyBook_CancelClick();
    return;
  }
  Panel_MyBooks->hide();
  const int row = DrawGrid_MyBook->currentRow();
  // Row 0 is the heading, and a padding row has no entry. Either one only closes the panel.
  if (row >= 1 && row < ListBox_Temp.Count()) {
    window_.OpenListFile(EntryPath(ListBox_Temp[row]));
  }
  VekButton_MyBook_CancelClick();
}

// ---- the mirror box ----

void TBookShelf::StartMirrorSpeedTest() {
  // Once, and only with the network there; the built-in mirror stands until the
  // test reports.
  if (!GetFastestMirror().empty() || !window_.NetworkSeen()) return;
  // Setting an entry before the start is what keeps the test from starting again: the check above
  // sees it at the next repaint, even while the test is still running.
  SetFastestMirror(DefaultMirrorEntry());
  MirrorSpeedTest().Start(
      [this, alive = std::weak_ptr<bool>(alive_)](const std::string& text) {
        if (auto a = alive.lock(); a && *a) PingSpeedResult(text);
      },
      MirrorsToPing());
}

void TBookShelf::PaintBox_DownLoadPathPaint() {
  // Painting also tries to start the speed test, so if the network was missing earlier, a later
  // repaint starts it once it has been seen.
  StartMirrorSpeedTest();
  std::string label;
  GetMirrorLabel(UserSettings().DownloadMirror, label);
  vcl::TCanvas& canvas = PaintBox_DownLoadPath->Canvas();
  canvas.Font = vcl::TFont{"SimSun", -13, vcl::clBlue, vcl::GB2312_CHARSET};
  canvas.Font.SetSize(10);
  canvas.Brush.Style = vcl::bsClear;
  canvas.TextOut(0, 0, label);
}

void TBookShelf::PingSpeedResult(const std::string& Text) {
  // The result is kept even when the open list does not offer that mirror; only the download
  // setting depends on the match below.
  SetFastestMirror(Text);
  // Downloads follow the fastest mirror the open list offers, until the learner picks one.
  if (!mirrorPickedByHand_ && BookListState().OpenBookList.MirrorList.IndexOf(Text) >= 0) {
    // At most the first 199 bytes are kept, here and when the learner picks a mirror by hand. A
    // shorter entry is stored whole.
    UserSettings().DownloadMirror = Text.substr(0, 199);
    PaintBox_DownLoadPath->update();
  }
}

void TBookShelf::PaintBox_DownLoadPathClick() {
  ListBox_DownLoadPath->show();
  ListBox_DownLoadPath->raise();
}

void TBookShelf::ListBox_DownLoadPathClick(int Index) {
  ListBox_DownLoadPath->hide();
  const rtl::TStringList& mirrors = BookListState().OpenBookList.MirrorList;
  // The row comes from the labels filled in earlier, while the mirrors are those of the list open
  // now, so the index is checked again.
  if (Index < 0 || Index >= mirrors.Count()) return;
  UserSettings().DownloadMirror = mirrors[Index].substr(0, 199);
  // From here on PingSpeedResult leaves the download mirror alone, so a test that reports late
  // does not undo the learner's choice.
  mirrorPickedByHand_ = true;
  PaintBox_DownLoadPath->update();
}

}  // namespace vizu
