// The book table: the lesson rows of the open list drawn cell by cell, ticked by
// the learner, and Start, which turns the selected row into an entered lesson
// (copying or converting its book file first when it lies on a course disc, or
// fetching it when it lies nowhere).
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <algorithm>
#include <functional>

#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "foundation/HttpThreads.h"
#include "foundation/VekButton.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/BookTable.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/BookShelf.h"
#include "study/Account.h"
#include "study/StudyState.h"
#include "mainwindow/OwnerDrawnTable.h"
#include "LibraryControls.h"
#include "foundation/WidgetWatch.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

namespace {

// Set on the table's panel while its showing waits for the log-in panel to go.
constexpr const char* kShownOnLogInEnd = "shownOnLogInEnd";

constexpr uint32_t kConversionEnded = 15;  // what the conversion form posts to the controls it was given
constexpr int kBookRowHeight = 44;
constexpr int kCoverWidth = 120, kCoverHeight = 160, kCoverGap = 12;

}  // namespace

TBookLists::TBookLists(IBookListsWindow& window, QWidget& bookListPanel, QWidget& bookListBar)
    : window_(window), Panel_BookList(bookListPanel) {
  DrawGrid_BookList = Make<QTableWidget>(&Panel_BookList, "DrawGrid_BookList", 0, 40, 740 - 18, 390);
  DrawGrid_BookList->setColumnCount(6);
  DrawGrid_BookList->verticalHeader()->setDefaultSectionSize(kBookRowHeight);
  VekScrollbar1 = Make<TVekScrollbar>(&Panel_BookList, "VekScrollbar1", 740 - 18, 40, 12, 390);
  LoadVekScrollbarParts(*VekScrollbar1, "vscroll");
  VekButton_Start = MakeFacedButton(&bookListBar, "VekButton_Start", "button_green", 500, 28, 100, 34);
  VekButton_Download = MakeFacedButton(&bookListBar, "VekButton_Download", "button_orange", 620, 28, 100, 34);
  Label_TypeList = Make<QLabel>(&Panel_BookList, "Label_TypeList", 520, 12, 200, 16);
  InitLocalCourse();
}

TBookLists::~TBookLists() { *alive_ = false; }

// A table's panel waiting for the log-in panel to go counts as shown: what is read of
// it meanwhile is what it will be once it shows.
bool TBookLists::PanelShown() const {
  return !Panel_BookList.isHidden() || Panel_BookList.property(kShownOnLogInEnd).toBool();
}

// Whether a control of the table's panel is visible, the panel counted as above.
bool TBookLists::Shows(const QWidget* control) const {
  return PanelShown() && control->isVisibleTo(&Panel_BookList) && Panel_BookList.parentWidget()->isVisible();
}

void TBookLists::InitBookTable(QWidget& workPanel, QWidget& logInPanel, TBookShelf& shelf) {
  Panel_LogIn = &logInPanel;
  shelf_ = &shelf;
  TCellMouseEvents mouse;
  mouse.OnPress = [this](Qt::MouseButton button, int col, int row) { DrawGrid_BookListMouseDown(button, col, row); };
  mouse.OnDoubleClick = [this] { VekButton_StartClick(); };
  mouse.OnWheel = [this](int steps) {
    if (Shows(VekScrollbar1)) VekScrollbar1->SetPosition(VekScrollbar1->Position() + steps);
  };
  PrepareOwnerDrawnTable(
      DrawGrid_BookList,
      [this](int col, int row, const QRect& rect, vcl::TCanvas& canvas) { DrawGrid_BookListDrawCell(col, row, rect, canvas); },
      std::move(mouse));
  DrawGrid_BookList->verticalHeader()->setDefaultSectionSize(kBookRowHeight);
  DrawGrid_BookList->setRowCount(2);
  QObject::connect(DrawGrid_BookList, &QTableWidget::currentCellChanged,
                   [this](int row, int, int, int) { DrawGrid_BookListSelectCell(row - 1); });

  Image_BookList_select = new vcl::TImage(&Panel_BookList);
  Image_BookList_select->setObjectName("Image_BookList_select");
  Image_BookList_select->hide();
  vcl::TPicture band(8, kBookRowHeight);
  band.Canvas().Brush.Color = vcl::RGB(255, 236, 196);
  band.Canvas().FillRect(vcl::Rect(0, 0, 8, kBookRowHeight));
  Image_BookList_select->SetPicture(band);

  VekButton_Start->SetCaption(rtl::Gbk("开始学习"));
  VekButton_Download->SetCaption(rtl::Gbk("下载"));
  for (TVekButton* b : {VekButton_Start, VekButton_Download}) b->SetShowCaption(true);
  VekButton_Start->OnClick = [this](QObject*) { VekButton_StartClick(); };
  VekButton_Download->OnClick = [this](QObject*) { VekButton_DownloadClick(); };
  for (TVekButton* b : {VekButton_Start, VekButton_Download})
    b->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ImgBackG_MainMouseDown(); };
  VekScrollbar1->OnChange = [this](QObject*) { VekScrollbar1Change(); };

  // The conversion form says on this handle when it has ended a package the table
  // handed it; the rows are in then, and a lesson asked for may be entered.
  const rtl::HWND handle = rtl::AllocateHWnd([this, alive = std::weak_ptr<bool>(alive_)](rtl::TMessage& m) {
    if (auto a = alive.lock(); a && *a && m.Msg == kConversionEnded) BookTableChanged();
  });
  bookTableHandle_ = std::shared_ptr<intptr_t>(new intptr_t(handle), [](intptr_t* h) {
    rtl::DeallocateHWnd(*h);
    delete h;
  });

  Image_title_M = new vcl::TImage(&workPanel);
  Image_title_M->setObjectName("Image_title_M");
  Image_title_M->SetAutoSize(true);
  Image_title_M->hide();
  new TWidgetWatch(&Panel_BookList, [this] { PlaceListCover(); });
  new TWidgetWatch(
      Panel_LogIn,
      [this] {
        if (!Panel_BookList.property(kShownOnLogInEnd).toBool()) return;
        Panel_BookList.setProperty(kShownOnLogInEnd, false);
        Panel_BookList.show();
      },
      {QEvent::HideToParent});

  // The mirror box shares the header with the list-transfer label, which shows only
  // while a list is fetched.
  Label_TypeList->hide();
}

void TBookLists::ShowListCover(const std::string& Jpeg) {
  vcl::TPicture cover;
  if (!Jpeg.empty() && cover.LoadFromBytes(Jpeg)) {
    // Whole, at the size of the place kept for it.
    cover.Assign(cover.Image().scaled(kCoverWidth, kCoverHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  } else {
    cover = vcl::TPicture();
  }
  Image_title_M->SetPicture(cover);
  PlaceListCover();
}

void TBookLists::PlaceListCover() {
  // Left of the table, its top in line with the table's; it comes and goes, and moves
  // up and down among the panels, with the table.
  Image_title_M->move(Panel_BookList.x() - kCoverGap - (kCoverWidth + Image_title_M->width()) / 2,
                      Panel_BookList.y());
  Image_title_M->setVisible(PanelShown() && !Image_title_M->Picture().Empty());
  Image_title_M->stackUnder(&Panel_BookList);
}

void TBookLists::HeadpicDowned(THttpThread* Sender, const std::string& Picture) {
  if (Sender->Status == hsOK) ShowListCover(Picture);
}

// ---- the rows shown ----

int32_t TBookLists::SelectedBookRow() const { return std::max(DrawGrid_BookList->currentRow(), 1); }

void TBookLists::SelectBookRow(int32_t Row) { DrawGrid_BookList->setCurrentCell(Row, 0); }

int32_t TBookLists::BookTableTopRow() const {
  for (int k = 1; k < DrawGrid_BookList->rowCount(); ++k)
    if (!DrawGrid_BookList->isRowHidden(k)) return k;
  return 1;
}

int32_t TBookLists::BookTableVisibleRows() const {
  return std::max(0, (DrawGrid_BookList->height() - kBookRowHeight) / kBookRowHeight);
}

void TBookLists::ShowBookList() {
  VekScrollbar1->SetPosition(0);
  shelf_->FillMirrorList();

  const int32_t rows = std::max(BookListState().LessonRowCount, 0);
  const int rowCount = std::max(rows, 1) + 1;
  DrawGrid_BookList->setRowCount(rowCount);
  for (int k = 1; k < rowCount; ++k) DrawGrid_BookList->setRowHidden(k, false);
  // Under the log-in panel the table would be laid out and its buttons' faces drawn for
  // a screen nobody sees: it is shown when the log-in panel goes.
  if (rows > 0 && Panel_LogIn->isVisibleTo(Panel_LogIn->window()))
    Panel_BookList.setProperty(kShownOnLogInEnd, true);
  else if (rows > 0)
    Panel_BookList.show();
  DrawGrid_BookList->setVisible(rows > 0);
  const int visible = BookTableVisibleRows();
  VekScrollbar1->setVisible(visible < rowCount - 1);
  if (visible < rowCount - 1) VekScrollbar1->SetMax(rowCount - visible - 1);
  DrawGrid_BookList->viewport()->update();
  ShowListCover(BookListState().OpenBookList.Cover);

  int32_t ticked = 0;
  for (int32_t k = 1; k <= rows; ++k)
    if (LessonRow(k) && LessonRow(k)->Selected && RowNeedsDownload(k)) ++ticked;
  const TLessonListRow* selected = LessonRow(SelectedBookRow());
  const bool shown = !DrawGrid_BookList->isHidden();
  VekButton_Start->setVisible(shown && selected && RowState(*selected) > 0);
  VekButton_Download->setVisible(shown && ((selected && RowState(*selected) <= 0) || ticked > 0));

  shelf_->RefreshMirrorBox();
  StartRequestedLesson();
}

void TBookLists::BookTableChanged() {
  DrawGrid_BookList->viewport()->update();
  DrawGrid_BookListSelectCell(SelectedBookRow() - 1);
  StartRequestedLesson();
}

void TBookLists::DrawGrid_BookListDrawCell(int ACol, int ARow, const QRect& Rect, vcl::TCanvas& Canvas) {
  const int left = Rect.left(), top = Rect.top();
  auto tickBox = [&](bool ticked) {
    Canvas.Pen = vcl::TPen{vcl::RGB(255, 166, 24), 2, vcl::psSolid};
    Canvas.Brush.Style = vcl::bsClear;
    Canvas.Rectangle(left + 22, top + 8, left + 43, top + 30);
    if (!ticked) return;
    Canvas.MoveTo(left + 27, top + 17);
    Canvas.LineTo(left + 35, top + 25);
    Canvas.LineTo(left + 52, top + 8);
  };
  Canvas.Brush.Style = vcl::bsClear;
  const int32_t rows = BookListState().LessonRowCount;
  if (ARow == 0) {
    Canvas.Font = vcl::TFont{"SimSun", -12, vcl::clBlack, vcl::GB2312_CHARSET, vcl::fsBold};
    if (ACol == 0) {
      bool any = false, all = true;
      for (int32_t k = 1; k <= rows; ++k)
        if (RowCanBeTicked(k)) {
          any = true;
          all = all && LessonRow(k)->Selected;
        }
      if (any) tickBox(all);
      return;
    }
    static const char* const kHeads[] = {"内容", "使用状态", "文件长度", "积分", "上次学习时间"};
    if (ACol <= 5) Canvas.TextOut(left + 3, top + 13, rtl::Gbk(kHeads[ACol - 1]));
    return;
  }
  const TLessonListRow* row = LessonRow(ARow);
  if (!row) return;
  if (ARow == SelectedBookRow()) Canvas.StretchDraw(vcl::Rect(left, top, Rect.right() + 1, Rect.bottom() + 1),
                                                     Image_BookList_select->Picture());
  Canvas.Brush.Style = vcl::bsClear;
  Canvas.Font = vcl::TFont{"SimSun", -14, vcl::clBlack, vcl::GB2312_CHARSET};
  switch (ACol) {
    case 0:
      if (RowCanBeTicked(ARow)) tickBox(row->Selected != 0);
      break;
    case 1:
      Canvas.TextOut(left + 3, top + 13, row->LessonName);
      break;
    case 2:
      Canvas.TextOut(left + 3, top + 13, LessonUsageText(ARow));
      break;
    case 3:
      if (row->FileSize >= 0) Canvas.TextOut(left + 3, top + 13, std::to_string(row->FileSize) + "KB");
      break;
    case 4:
      Canvas.TextOut(left + 3, top + 13, std::to_string(row->Points));
      break;
    case 5:
      Canvas.TextOut(left + 3, top + 13, LessonLastStudyText(ARow));
      break;
    default:
      break;
  }
}

void TBookLists::DrawGrid_BookListMouseDown(Qt::MouseButton Button, int ACol, int ARow) {
  shelf_->VekButton_MyBook_CancelClick();
  const int32_t rows = BookListState().LessonRowCount;
  if (TLessonListRow* row = ARow >= 1 ? LessonRow(ARow) : nullptr; row && ACol >= 0) {
    if (!(Button == Qt::RightButton && RowState(*row) == 10)) row->Selected = row->Selected ? 0 : 1;
  } else if (ARow == 0 && ACol == 0) {
    bool any = false, someUnticked = false;
    for (int32_t k = 1; k <= rows; ++k)
      if (RowCanBeTicked(k)) {
        any = true;
        someUnticked = someUnticked || !LessonRow(k)->Selected;
      }
    if (any) {
      for (int32_t k = 1; k <= rows; ++k) LessonRow(k)->Selected = someUnticked ? 1 : 0;
      ShowBookList();
    }
  }
  DrawGrid_BookList->viewport()->update();
}

void TBookLists::DrawGrid_BookListSelectCell(int row) {
  const TBookListState& lists = BookListState();
  const auto& rows = lists.LessonRows;
  const auto& records = lists.OpenBookList.Records;
  int outdated = 0;
  for (size_t k = 0; k < rows.size(); ++k) {
    if (!rows[k].Selected) continue;
    const bool older = k < records.size() && rows[k].BookVersion < records[k].Version;
    if (RowState(rows[k]) <= 0 || older) ++outdated;
  }
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  const bool shown = DrawGrid_BookList->isVisibleTo(DrawGrid_BookList->window());
  VekButton_Start->setVisible(shown && RowState(rows[row]) > 0);
  VekButton_Download->setVisible(shown && (RowState(rows[row]) < 1 || outdated > 0));
}

void TBookLists::SetRowCount(int32_t rows) {
  DrawGrid_BookList->setRowCount(std::max(rows, 1) + 1);
  DrawGrid_BookList->viewport()->update();
}

void TBookLists::FitBookTable(int width) {
  // The table under the header; its track beside it, as high (the window fits its length).
  DrawGrid_BookList->resize(width - 18, DrawGrid_BookList->height());
  VekScrollbar1->move(DrawGrid_BookList->x() + DrawGrid_BookList->width(), DrawGrid_BookList->y());
  DrawGrid_BookList->verticalHeader()->setDefaultSectionSize(kBookRowHeight);
  const int tableWidth = DrawGrid_BookList->width();
  const int columns[] = {70, tableWidth - 470, 90, 90, 90, 130};
  if (DrawGrid_BookList->columnCount() < 6) DrawGrid_BookList->setColumnCount(6);
  for (int c = 0; c < 6; ++c) DrawGrid_BookList->setColumnWidth(c, columns[c]);
}

void TBookLists::Label_ViewUploadClick() {
  const TLessonListRow* first = LessonRow(1);
  if (!first) return;
  const rtl::TStringList& urls = BookListState().OpenBookList.ServiceUrls;
  const std::string page = urls.Count() > 2 ? urls[2] : DefaultServiceUrls()[2];
  OpenTokenLoginPage("", page + "?MainProductID=" + std::to_string(first->ListId) +
                             "&ProductID=" + std::to_string(AccountState().DefaultProductId));
}

void TBookLists::VekScrollbar1Change() {
  const int top = VekScrollbar1->Position() + 1;
  // Row 0 is the table's fixed header: scrolling hides the body rows above the top.
  for (int k = 1; k < DrawGrid_BookList->rowCount(); ++k) DrawGrid_BookList->setRowHidden(k, k < top);
  DrawGrid_BookList->viewport()->update();
}

void TBookLists::DrawGrid_BookListTopLeftChanged(int TopRow) {
  if (Shows(VekScrollbar1)) VekScrollbar1->SetPosition(TopRow - 1);
}

void TBookLists::ImgBackG_MainMouseDown() { shelf_->VekButton_MyBook_CancelClick(); }

// ---- the requested lesson ----

void TBookLists::StartRequestedLesson() {
  TBookRequestState& t = BookRequestState();
  if (t.ListLoading || t.RequestedLessonId <= 0) return;
  int32_t found = 0;
  if (const TLessonListRow* r = LessonRow(t.RequestedRow); r && r->LessonId == t.RequestedLessonId && r->DirIndex > 0)
    found = t.RequestedRow;
  for (int32_t k = 1; !found && k <= BookListState().LessonRowCount; ++k) {
    const TLessonListRow* r = LessonRow(k);
    if (r && RowState(*r) >= 1 && r->LessonId == t.RequestedLessonId && r->DirIndex > 0) found = k;
  }
  if (!found) return;
  t.PendingLessonIndex = LessonRow(found)->DirIndex;
  window_.EnterPendingLessonSoon();
  t.RequestedLessonId = 0;
  t.RequestedRow = 0;
}

void TBookLists::ReleaseStartGuard() {
  // While a package converts, the conversion form releases the guard when it ends.
  if (XaudioPlayerThread && !XaudioPlayerThread->ConvertBusy) XaudioPlayerThread->ConvertBusy2 = 0;
}

// ---- Start ----

void TBookLists::VekButton_StartClick() {
  TXaudioPlayerThread* conv = XaudioPlayerThread;
  if (!conv || conv->ConvertBusy || conv->ConvertBusy2) return;
  conv->ConvertBusy2 = 1;
  shelf_->VekButton_MyBook_CancelClick();
  StartLessonRow(SelectedBookRow());
}

void TBookLists::DownloadLessonRow(int32_t Row) {
  for (TLessonListRow& other : BookListState().LessonRows) other.Selected = 0;
  if (TLessonListRow* row = LessonRow(Row)) row->Selected = 1;
  VekButton_Download->Click();
}

bool TBookLists::StartLessonRow(int32_t r) {
  TXaudioPlayerThread* conv = XaudioPlayerThread;
  TLessonListRow* row = LessonRow(r);
  if (!row) {
    ReleaseStartGuard();
    return false;
  }
  if (row->DirIndex > 0) {
    if (RowState(*row) >= 1 && RowOutdated(r)) {
      DownloadLessonRow(r);
      return false;
    }
    window_.EnterLesson(row->DirIndex);
    conv->ConvertBusy2 = 0;
    return true;
  }

  // The book file's name comes from the list: only a bare name is looked for.
  const TLessonAudioPaths a = LessonAudioPaths(row->FileName);
  if (a.Download.empty()) {
    rtl::LogError("Start: \"" + row->FileName + "\" is no bare file name");
    ReleaseStartGuard();
    return false;
  }
  auto exists = [](const std::string& path) { return !path.empty() && rtl::FileExists(path); };
  if (!exists(a.Download) && !exists(a.DownloadAudio)) {
    rtl::ForceDirectories(rtl::ExtractFilePath(a.Download));
    if (exists(a.DataFile))
      rtl::CopyFile(a.DataFile, a.Download, false);
    else if (exists(a.DataAudio))
      rtl::CopyFile(a.DataAudio, a.DownloadAudio, false);
    else if (exists(a.DiscMp3))
      rtl::CopyFile(a.DiscMp3, a.DownloadAudio, false);
  }
  // The conversion form sets its own flags: setting them here first would hold the
  // package back for ever. Once it ends, the table enters the lesson asked for.
  auto convert = [&] {
    BookRequestState().RequestedLessonId = row->LessonId;
    BookRequestState().RequestedRow = r;
    if (!conv->ConvertPackage(a.DownloadAudio, *bookTableHandle_, 0)) ReleaseStartGuard();
    return false;
  };
  if (!exists(a.Download) && exists(a.DownloadAudio)) {
    if (conv->ConvertBusy) return false;
    return convert();
  }
  const std::string source = exists(a.DiscMp3) ? a.DiscMp3 : a.DataAudio;
  if (exists(source)) {
    if (conv->ConvertBusy) return false;
    rtl::CopyFile(source, a.DownloadAudio, false);
    return convert();
  }
  DownloadLessonRow(r);
  return false;
}

}  // namespace vizu
