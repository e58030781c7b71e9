#pragma once
// The learner's shelf beside the book table: my books (the book lists owned on this
// machine, one of them the current list the window opens at start, and in word mode
// the word books switched on and off), the favourites, the latest books entered and
// the results of a search on the user service, and the mirror box over the table that
// says where lessons are fetched from.
//
// Owns: the my-books and favourites panels with their tables and buttons, the shelf's
// buttons on the book table's bottom bar and on the home page, the mirror box and its
// speed test, and their handlers.
// Needs: the window's answers in IBookShelfWindow (a list opened from a file or from
// the service, the side panels hidden, whether the network was seen), the book table's
// panel and bottom bar, the home page, the search box and the book list's hint line;
// the book lists, the word store and the settings through their owners.
#include <cstdint>
#include <memory>
#include <string>

#include "rtl/StringList.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QRect;
class QTableWidget;
class QWidget;

namespace vcl {
class TCanvas;
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

class TBookListClass;
class THttpThread;
class TVekButton;

// What the shelf needs of the window.
class IBookShelfWindow {
 public:
  virtual ~IBookShelfWindow() = default;
  // The list in the file at path becomes the open list, shown in the book table.
  virtual void OpenListFile(const std::string& path) = 0;
  // The list ListId fetched from the service at url and taken in.
  virtual void RequestBookList(int32_t listId, const std::string& url) = 0;
  // The panels that lie beside the study area hidden, for a search's results.
  virtual void HideSidePanels() = 0;
  // The shelf's panels and the category panel hidden.
  virtual void HideLibraryPanels() = 0;
  // The network was seen: today's user count came, or someone is logged in.
  virtual bool NetworkSeen() = 0;
};

class TBookShelf {
 public:
  // The panels and the mirror box lie on the book table's panel, the my-books, word
  // list and favourite buttons on its bottom bar, the search and list buttons on the
  // home page beside searchBox; bookListHint is the table's hint line.
  TBookShelf(IBookShelfWindow& window, QWidget& bookListPanel, QWidget& bookListBar, QWidget& homePanel,
             QLineEdit& searchBox, QLabel& bookListHint);
  ~TBookShelf();
  TBookShelf(const TBookShelf&) = delete;
  TBookShelf& operator=(const TBookShelf&) = delete;

  // ---- favourites, latest books and search
  QWidget* Panel_MyFavorite = nullptr;
  QTableWidget* DrawGrid_MyFavorite = nullptr;
  // The panel's title: which one shows tells its mode.
  QLabel* Image_MyFavorite = nullptr;
  QLabel* Image_MyLatest = nullptr;
  QLabel* Image_SearchResult = nullptr;
  TVekButton* VekButton_MyFavorite = nullptr;
  TVekButton* VekButton_MyLatest = nullptr;
  TVekButton* VekButton_Search = nullptr;
  TVekButton* VekButton_NextPage = nullptr;
  TVekButton* VekButton_EnterFavorite = nullptr;
  TVekButton* VekButton_AddToMyFavorite = nullptr;  // on the book table's bottom bar

  void VekButton_MyFavoriteClick();
  void VekButton_MyLatestClick();
  void VekButton_SearchClick();
  void VekButton_NextPageClick();
  void Edit_SearchEnter();
  void Edit_SearchExit();
  // The text of cell (Col, Row) of the shown list; "" beyond its entries.
  std::string MyFavoriteCellText(int Col, int Row) const;
  void DrawGrid_MyFavoriteDrawCell();
  void DrawGrid_MyFavoriteSelectCell(int Col, int Row);
  void DrawGrid_MyFavoriteDblClick();
  void VekButton_AddToMyFavoriteClick();
  void SearchListDowned(THttpThread* Sender);

  // ---- my books and the mirror box
  TVekButton* VekButton_MyBook = nullptr;
  TVekButton* VekButton_MyWordList = nullptr;
  QWidget* Panel_MyBooks = nullptr;
  QTableWidget* DrawGrid_MyBook = nullptr;
  QLabel* Image_MyBookTitle = nullptr;  // which title shows tells the panel's mode
  QLabel* Image_MyWordTitle = nullptr;
  TVekButton* VekButton_EnterMyBook = nullptr;
  TVekButton* VekButton_MyBook_Cancel = nullptr;
  TVekButton* VekButton_MyBook_Exit = nullptr;
  TVekButton* VekButton_Temp = nullptr;  // hidden: its faces mark the current list and active word books
  rtl::TStringList ListBox_MyBook;  // item 0 the current list's id, then the owned lists' titles
  rtl::TStringList ListBox_Temp;    // item 0 the current list's file, then "[" + id + "]" + path
  vcl::TPaintBox* PaintBox_DownLoadPath = nullptr;
  vcl::TImage* Image_Download_Parth = nullptr;
  vcl::TImage* Image_Download_Path_Icon = nullptr;
  QListWidget* ListBox_DownLoadPath = nullptr;

  void VekButton_MyBookClick();
  void VekButton_MyBook_CancelClick();
  void VekButton_MyWordListClick();
  bool MyBookWordMode() const;
  void DrawGrid_MyBookDrawCell(int ACol, int ARow, const QRect& Rect, vcl::TCanvas& Canvas);
  void DrawGrid_MyBookSelectCell(int ACol, int ARow);
  void DrawGrid_MyBookDblClick();
  // The mirrors the open list offers, in the box's list (closed); then, once the table
  // is shown, the speed test started and the box repainted.
  void FillMirrorList();
  void RefreshMirrorBox();
  void PaintBox_DownLoadPathPaint();
  void PaintBox_DownLoadPathClick();
  void ListBox_DownLoadPathClick(int Index);
  void PingSpeedResult(const std::string& Text);
  // Once, and only with the network seen: the mirrors' speed test.
  void StartMirrorSpeedTest();
  // The shelf's panels and the mirror list hidden.
  void HidePanels();

 private:
  void ShowLibraryList(TBookListClass* list, QLabel* title);
  void RequestSearchPage(int32_t pageNo);
  void SaveFavourites();

  IBookShelfWindow& window_;
  QLineEdit& Edit_Search;
  QLabel& Label_MyBookHint;
  TBookListClass* ShownBookList = nullptr;
  bool mirrorPickedByHand_ = false;
  // Goes false when the shelf goes: replies that come later find it gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vizu
