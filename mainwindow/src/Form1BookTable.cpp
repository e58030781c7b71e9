// The book table: the lesson rows of the open list drawn cell by cell, ticked by
// the learner, and Start, which turns the selected row into an entered lesson
// (copying or converting its book file first when it lies on a course disc, or
// fetching it when it lies nowhere).
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <algorithm>
#include <functional>

#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "foundation/HttpThreads.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/BookTable.h"
#include "mainwindow/BookShelf.h"
#include "mainwindow/Form1.h"
#include "study/StudyState.h"
#include "mainwindow/OwnerDrawnTable.h"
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

// A table's panel waiting for the log-in panel to go counts as shown: what is read of
// it meanwhile is what it will be once it shows.
bool BookTablePanelShown(const TForm1& form) {
  return !form.Panel_BookList->isHidden() || form.Panel_BookList->property(kShownOnLogInEnd).toBool();
}

// Whether a control of the table's panel is visible, the panel counted as above.
bool BookTableShows(const TForm1& form, const QWidget* control) {
  return BookTablePanelShown(form) && control->isVisibleTo(form.Panel_BookList) &&
         form.Panel_BookList->parentWidget()->isVisible();
}

}  // namespace

void TForm1::InitBookTable() {
  TCellMouseEvents mouse;
  mouse.OnPress = [this](Qt::MouseButton button, int col, int row) { DrawGrid_BookListMouseDown(button, col, row); };
  mouse.OnDoubleClick = [this] { VekButton_StartClick(); };
  mouse.OnWheel = [this](int steps) {
    if (BookTableShows(*this, VekScrollbar1)) VekScrollbar1->SetPosition(VekScrollbar1->Position() + steps);
  };
  PrepareOwnerDrawnTable(
      DrawGrid_BookList,
      [this](int col, int row, const QRect& rect, vcl::TCanvas& canvas) { DrawGrid_BookListDrawCell(col, row, rect, canvas); },
      std::move(mouse));
  DrawGrid_BookList->verticalHeader()->setDefaultSectionSize(kBookRowHeight);
  DrawGrid_BookList->setRowCount(2);
  QObject::connect(DrawGrid_BookList, &QTableWidget::currentCellChanged,
                   [this](int row, int, int, int) { DrawGrid_BookListSelectCell(row - 1); });

  Image_BookList_select = new vcl::TImage(Panel_BookList);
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

  Image_title_M = new vcl::TImage(Work_Panel);
  Image_title_M->setObjectName("Image_title_M");
  Image_title_M->SetAutoSize(true);
  Image_title_M->hide();
  new TWidgetWatch(Panel_BookList, [this] { PlaceListCover(); });
  new TWidgetWatch(
      Panel_LogIn,
      [this] {
        if (!Panel_BookList->property(kShownOnLogInEnd).toBool()) return;
        Panel_BookList->setProperty(kShownOnLogInEnd, false);
        Panel_BookList->show();
      },
      {QEvent::HideToParent});

  // The mirror box shares the header with the list-transfer label, which shows only
  // while a list is fetched.
  Label_TypeList->hide();
}

void TForm1::ShowListCover(const std::string& Jpeg) {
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

void TForm1::PlaceListCover() {
  // Left of the table, its top in line with the table's; it comes and goes, and moves
  // up and down among the panels, with the table.
  Image_title_M->move(Panel_BookList->x() - kCoverGap - (kCoverWidth + Image_title_M->width()) / 2,
                      Panel_BookList->y());
  Image_title_M->setVisible(BookTablePanelShown(*this) && !Image_title_M->Picture().Empty());
  Image_title_M->stackUnder(Panel_BookList);
}

void TForm1::HeadpicDowned(THttpThread* Sender, const std::string& Picture) {
  if (Sender->Status == hsOK) ShowListCover(Picture);
}

// ---- the rows shown ----

int32_t TForm1::SelectedBookRow() const { return std::max(DrawGrid_BookList->currentRow(), 1); }

void TForm1::SelectBookRow(int32_t Row) { DrawGrid_BookList->setCurrentCell(Row, 0); }

int32_t TForm1::BookTableTopRow() const {
  for (int k = 1; k < DrawGrid_BookList->rowCount(); ++k)
    if (!DrawGrid_BookList->isRowHidden(k)) return k;
  return 1;
}

int32_t TForm1::BookTableVisibleRows() const {
  return std::max(0, (DrawGrid_BookList->height() - kBookRowHeight) / kBookRowHeight);
}

void TForm1::ShowBookList() {
  VekScrollbar1->SetPosition(0);
  Shelf().FillMirrorList();

  const int32_t rows = std::max(BookListState().LessonRowCount, 0);
  const int rowCount = std::max(rows, 1) + 1;
  DrawGrid_BookList->setRowCount(rowCount);
  for (int k = 1; k < rowCount; ++k) DrawGrid_BookList->setRowHidden(k, false);
  // Under the log-in panel the table would be laid out and its buttons' faces drawn for
  // a screen nobody sees: it is shown when the log-in panel goes.
  if (rows > 0 && Panel_LogIn->isVisibleTo(this))
    Panel_BookList->setProperty(kShownOnLogInEnd, true);
  else if (rows > 0)
    Panel_BookList->show();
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

  Shelf().RefreshMirrorBox();
  StartRequestedLesson();
}

void TForm1::BookTableChanged() {
  DrawGrid_BookList->viewport()->update();
  DrawGrid_BookListSelectCell(SelectedBookRow() - 1);
  StartRequestedLesson();
}

void TForm1::DrawGrid_BookListDrawCell(int ACol, int ARow, const QRect& Rect, vcl::TCanvas& Canvas) {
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

void TForm1::DrawGrid_BookListMouseDown(Qt::MouseButton Button, int ACol, int ARow) {
  Shelf().VekButton_MyBook_CancelClick();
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

void TForm1::VekScrollbar1Change() {
  const int top = VekScrollbar1->Position() + 1;
  // Row 0 is the table's fixed header: scrolling hides the body rows above the top.
  for (int k = 1; k < DrawGrid_BookList->rowCount(); ++k) DrawGrid_BookList->setRowHidden(k, k < top);
  DrawGrid_BookList->viewport()->update();
}

void TForm1::DrawGrid_BookListTopLeftChanged(int TopRow) {
  if (BookTableShows(*this, VekScrollbar1)) VekScrollbar1->SetPosition(TopRow - 1);
}

void TForm1::ImgBackG_MainMouseDown() { Shelf().VekButton_MyBook_CancelClick(); }

// ---- the requested lesson ----

void TForm1::StartRequestedLesson() {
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
  Timer12.SetEnabled(true);
  t.RequestedLessonId = 0;
  t.RequestedRow = 0;
}

void TForm1::ReleaseStartGuard() {
  // While a package converts, the conversion form releases the guard when it ends.
  if (XaudioPlayerThread && !XaudioPlayerThread->ConvertBusy) XaudioPlayerThread->ConvertBusy2 = 0;
}

// ---- Start ----

void TForm1::VekButton_StartClick() {
  TXaudioPlayerThread* conv = XaudioPlayerThread;
  if (!conv || conv->ConvertBusy || conv->ConvertBusy2) return;
  conv->ConvertBusy2 = 1;
  Shelf().VekButton_MyBook_CancelClick();
  StartLessonRow(SelectedBookRow());
}

void TForm1::DownloadLessonRow(int32_t Row) {
  for (TLessonListRow& other : BookListState().LessonRows) other.Selected = 0;
  if (TLessonListRow* row = LessonRow(Row)) row->Selected = 1;
  VekButton_Download->Click();
}

bool TForm1::StartLessonRow(int32_t r) {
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
    Edit1->setFocus();
    StudyState().RecordingUploaded = {};
    StudyState().CurLessonIndex = row->DirIndex;
    EnterMode(0);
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
