// The book list sheet (Panel_Main): the strip above the list with the learner's name
// and the search box, the owner-drawn list of the open book list's lessons with its
// scroll bar, and the strip below it with the list's cover, the mirror chooser and
// the Download and Start buttons. The sheet fills the pane as every sheet does.
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "Book.h"
#include "PaneCommands.h"
#include "PaneControls.h"
#include "PaneLogin.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/LessonState.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/DateTime.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/QtText.h"

namespace bookpane {

namespace {

// The open book list lives in one shared state object, so the painter, the mouse handlers and the
// layout here read the same rows and change them in place.
vizu::TBookListState& Lists() { return vizu::BookListState(); }

constexpr int kRowHeight = 24;
constexpr int kTopHeight = 30;
constexpr int kBottomHeight = 50;
// Index of the column that UpdateStatusColumn shuts and opens. It must agree with the order of the
// header labels and with case 2 of the cell painter.
constexpr int kStatusColumn = 2;
// The text colour of the lesson rows.
constexpr vcl::TColor kRowText = 8602380;

// Seconds and milliseconds are decoded but left out, and the text ends in a space: half past nine
// on 5 March 2020 gives "2020-03-05 09:30 ".
std::string DateText(rtl::TDateTime t) {
  int y, m, d, h, n, s, ms;
  rtl::DecodeDate(t, y, m, d);
  rtl::DecodeTime(t, h, n, s, ms);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d ", y, m, d, h, n);
  return text;
}

// The lesson directory marks a lesson studied once its sentences have study entries:
// a lesson only registered has its clock readings but none.
bool StudiedInDirectory(int32_t dirIndex) {
  // Directory indexes count from 1, so 0 or less means no entry, and Count itself is still valid.
  // With no directory loaded the lesson counts as not studied.
  vizu::TBokInfosClass* infos = vizu::LessonState().BokInfos.get();
  return infos && dirIndex > 0 && dirIndex <= infos->Count && infos->GetLesson(dirIndex).Study.EntryCount != 0;
}

// Resizes and presses of the sheet's panels, handed to the sheet.
class TSheetEvents final : public QObject {
 public:
  TSheetEvents(QObject* parent, std::function<void(QObject*, QEvent*)> on) : QObject(parent), on_(std::move(on)) {}

 protected:
  // Returning false lets the watched widget handle the event as well. The grid depends on this:
  // the same press that ticks a row must still select it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::MouseButtonPress) on_(watched, event);
    return false;
  }

 private:
  std::function<void(QObject*, QEvent*)> on_;
};

// The lesson rows' cells, drawn by the sheet.
class TBookListCells final : public QStyledItemDelegate {
 public:
  TBookListCells(TPaneCommands& sheet, TBook& book, QObject* parent)
      : QStyledItemDelegate(parent), sheet_(sheet), book_(book) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    // The model counts lessons from 0, while the sheet keeps row 0 for the header, so model row 0
    // is drawn as sheet row 1. Code that passes rows between the two has to make this shift.
    book_.Enter([&] { sheet_.DrawGrid_BookListDrawCell(*painter, index.column(), index.row() + 1, option.rect, selected); });
  }

 private:
  TPaneCommands& sheet_;
  TBook& book_;
};

// The header row: drawn by the sheet too, and its first cell ticks every lesson.
class TBookListHead final : public QHeaderView {
 public:
  TBookListHead(TPaneCommands& sheet, TBook& book, QWidget* parent)
      : QHeaderView(Qt::Horizontal, parent), sheet_(sheet), book_(book) {
    setSectionsClickable(false);
    setHighlightSections(false);
  }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int section) const override {
    book_.Enter([&] { sheet_.DrawGrid_BookListDrawCell(*painter, section, 0, rect, false); });
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      // A press beyond the last column gives section -1. The sheet's handler then ticks nothing,
      // but it still closes the mirror list and repaints.
      const int section = logicalIndexAt(event->position().toPoint());
      book_.Enter([&] { sheet_.DrawGrid_BookListMouseDown(section, 0); });
    }
    QHeaderView::mousePressEvent(event);
  }

 private:
  TPaneCommands& sheet_;
  TBook& book_;
};

// The name matters beyond labelling: LayOutSheet finds the strips' boxes again by object name, so
// a renamed box would no longer be sized.
vcl::TPaintBox* StripBox(QWidget* strip, const char* name) {
  auto* box = new vcl::TPaintBox(strip);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

QWidget* SheetPanel(QWidget* parent, const char* name) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QString::fromLatin1(name));
  return panel;
}

vcl::TPicture ListPicture(const char* file) {
  vcl::TPicture picture;
  picture.LoadFromFile(vizu::ImagesFolder() + "list/" + file);
  return picture;
}

}  // namespace

// Builds the widgets once, wires their events to the sheet's handlers through book_.Enter, and
// leaves the sheet hidden. The strips and the list panel are children of Panel_Main, so showing or
// hiding that panel takes them along. The order counts: LayOutSheet at the end uses the grid, bar,
// strips and buttons without testing each of them.
void TPaneCommands::BuildSheet(QWidget* parent) {
  panelMain_ = SheetPanel(parent, "Panel_Main");
  panelMain_->setAutoFillBackground(true);
  panelMain_->setGeometry(parent->rect());

  // Above the list: the learner's name at the left (it belongs to the list's screen,
  // not over the lesson's mode buttons), the search box at the right.
  listTop_ = SheetPanel(panelMain_, "Panel_BookList_Top");
  listTop_->resize(parent->width(), kTopHeight);
  StripBox(listTop_, "PaintBox_BookList_Top");
  // The name widget must already be a direct child of the pane at this point. If it isn't found,
  // the strip is simply built without it, and LayOutSheet copes with that.
  if (auto* name = parent->findChild<QWidget*>(QStringLiteral("PbUserName"), Qt::FindDirectChildrenOnly))
    name->setParent(listTop_);
  auto* search = new QLineEdit(QString::fromUtf8("请输入关键词"), listTop_);
  search->setObjectName(QStringLiteral("Edit_Search"));
  search->setToolTip(search->text());

  panelBookList_ = SheetPanel(panelMain_, "Panel_BookList");
  caption_ = new QLabel(QStringLiteral("Loading..."), panelBookList_);
  caption_->setObjectName(QStringLiteral("Label_BookList_Caption"));
  caption_->setGeometry(10, 10, 300, 24);

  grid_ = new QTableWidget(panelBookList_);
  grid_->setObjectName(QStringLiteral("DrawGrid_BookList"));
  // The sheet's own header goes in before the columns are counted and sized, so that the widths
  // and labels below are set with it in place.
  grid_->setHorizontalHeader(new TBookListHead(*this, book_, grid_));
  grid_->setColumnCount(6);
  grid_->setHorizontalHeaderLabels({QString::fromUtf8("编号"), QString::fromUtf8("内容"), QString::fromUtf8("使用状态"),
                                    QString::fromUtf8("文件长度"), QString::fromUtf8("积分"),
                                    QString::fromUtf8("上次学习时间")});
  // One width for each of the six columns, 738 pixels together. The status column's 94 is what
  // UpdateStatusColumn saves before it shuts the column.
  const int widths[] = {57, 304, 94, 82, 80, 121};
  for (int c = 0; c < 6; ++c) grid_->setColumnWidth(c, widths[c]);
  grid_->horizontalHeader()->setMinimumSectionSize(0);
  grid_->horizontalHeader()->setFixedHeight(kRowHeight);
  grid_->verticalHeader()->hide();
  grid_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  grid_->verticalHeader()->setMinimumSectionSize(kRowHeight);
  grid_->setItemDelegate(new TBookListCells(*this, book_, grid_));
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Scrolling by item makes the hidden Qt bar count rows instead of pixels. VekScrollbar1 passes
  // its position straight to that bar, so both must use the same unit.
  grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // The list's own bar beside it scrolls it (VekScrollbar1).
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  vcl::TFont font;
  font.Name = "SimSun";
  font.Height = -16;
  grid_->setFont(font.ToQFont());
  grid_->horizontalHeader()->setFont(font.ToQFont());
  grid_->hide();
  // Mouse events reach the viewport, not the table itself, so the filter has to sit there. A press
  // below the last row passes -1 for both column and row, which ticks nothing but still closes the
  // mirror list.
  grid_->viewport()->installEventFilter(new TSheetEvents(grid_, [this](QObject*, QEvent* e) {
    if (e->type() != QEvent::MouseButtonPress) return;
    const auto* press = static_cast<QMouseEvent*>(e);
    if (press->button() != Qt::LeftButton) return;
    const QModelIndex at = grid_->indexAt(press->position().toPoint());
    book_.Enter([&] { DrawGrid_BookListMouseDown(at.isValid() ? at.column() : -1, at.isValid() ? at.row() + 1 : -1); });
  }));
  QObject::connect(grid_, &QTableWidget::currentCellChanged, [this](int row) {
    book_.Enter([&] {
      // Qt reports -1 when no cell is current, and the grid may hold a row that stands for no
      // lesson. Neither may become the selection, which counts from 1: grid row 4 is stored as 5.
      if (row < 0 || row >= Lists().LessonRowCount) return;
      login_.HidePanel();
      Lists().SelectedLessonRow = row + 1;
      UpdateListButtons();
    });
  });
  QObject::connect(grid_, &QTableWidget::cellDoubleClicked, [this] { book_.Enter([&] { VekButton_StartClick(); }); });
  // The two bars drive each other. The position test ends the round: a move that began at
  // VekScrollbar1 comes back with the same value and is dropped.
  QObject::connect(grid_->verticalScrollBar(), &QScrollBar::valueChanged, [this](int top) {
    // DrawGrid_BookListTopLeftChanged: the bar follows the list's top row.
    if (bar1_ && !bar1_->isHidden() && bar1_->Position() != top) bar1_->SetPosition(top);
  });

  bar1_ = new vizu::TVekScrollbar(panelBookList_, vizu::TVekGeneration::Pane);
  bar1_->setObjectName(QStringLiteral("VekScrollbar1"));
  bar1_->SetKind(vizu::sbVertical);
  vizu::LoadVekScrollbarParts(*bar1_, "vscroll");
  bar1_->OnChange = [this](QObject*) { book_.Enter([&] { VekScrollbar1Change(); }); };
  bar1_->hide();

  // Below the list: the cover, the mirror chooser, Download and Start.
  listBottom_ = SheetPanel(panelBookList_, "Panel_BookList_Bottom");
  StripBox(listBottom_, "PaintBox_BookList_Bottom");
  cover_ = new vcl::TImage(listBottom_);
  cover_->setObjectName(QStringLiteral("Image_title_M"));
  cover_->SetStretch(true);
  cover_->hide();
  downLoadPath_ = StripBox(listBottom_, "PaintBox_DownLoadPath");
  downLoadPath_->Color = vcl::clWhite;
  downLoadPath_->OnPaint = [this](QObject*) {
    // The chosen mirror's name, as the chooser's face.
    std::string label;
    // The name is looked up at each paint, so after a new choice it is enough to store the setting
    // and call update().
    book_.Enter([&] { vizu::GetMirrorLabel(vizu::UserSettings().DownloadMirror, label); });
    vcl::TCanvas& canvas = downLoadPath_->Canvas();
    canvas.Brush.Color = vcl::clWhite;
    canvas.Pen.Color = 0x00B0A8A0;
    canvas.Rectangle(0, 0, downLoadPath_->width(), downLoadPath_->height());
    canvas.Brush.Style = vcl::bsClear;
    canvas.Font.Color = kRowText;
    canvas.TextOut(6, (downLoadPath_->height() - canvas.TextHeight("A")) / 2, label);
    // The arrow of a chooser that opens.
    QPainter& p = canvas.Painter();
    const int right = downLoadPath_->width() - 10, middle = downLoadPath_->height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(92, 102, 112));
    p.drawPolygon(QPolygon({QPoint(right - 8, middle - 2), QPoint(right, middle - 2), QPoint(right - 4, middle + 3)}));
  };
  downLoadPath_->OnMouseDown = [this](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
    if (b == Qt::LeftButton) book_.Enter([&] { PaintBox_DownLoadPathClick(); });
  };
  download_ = CaptionButton(listBottom_, "VekButton_Download", "button_white", "下载", 0, 10, 90);
  download_->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_DownloadClick(); }); };
  start_ = CaptionButton(listBottom_, "VekButton_Start", "button_white", "开始", 0, 10, 90);
  start_->OnClick = [this](QObject*) { book_.Enter([&] { VekButton_StartClick(); }); };
  download_->hide();
  start_->hide();

  // The mirrors' names, over the sheet while the learner chooses: a drop-down of its
  // own, which a press anywhere else closes.
  listBoxDownLoadPath_ = new QListWidget(panelMain_);
  listBoxDownLoadPath_->setObjectName(QStringLiteral("ListBox_DownLoadPath"));
  // As a popup the list is a window of its own although it has a parent, so it must be placed in
  // screen coordinates, as PaintBox_DownLoadPathClick does.
  listBoxDownLoadPath_->setWindowFlags(Qt::Popup);
  listBoxDownLoadPath_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  listBoxDownLoadPath_->hide();
  QObject::connect(listBoxDownLoadPath_, &QListWidget::itemClicked, [this](QListWidgetItem* item) {
    const int k = listBoxDownLoadPath_->row(item);
    book_.Enter([&] { ListBox_DownLoadPathClick(k); });
  });

  // The pictures the cells are drawn with; never shown.
  temp_ = new vizu::TVekButton(panelMain_, vizu::TVekGeneration::Pane);
  temp_->setObjectName(QStringLiteral("VekButton_Temp"));
  // The button serves as a holder of four pictures, and its state names say nothing about their
  // use here: Off is ticked, Dn is unticked, Off2 is absent and On is present. The cell painter
  // relies on this pairing.
  temp_->SetPictureOff(ListPicture("ticked.png"));
  temp_->SetPictureDn(ListPicture("unticked.png"));
  temp_->SetPictureOff2(ListPicture("absent.png"));
  temp_->SetPictureOn(ListPicture("present.png"));
  temp_->hide();
  title_ = HeldPicture(panelMain_, "Image_BookList_Title", "list/title.png");
  select_ = HeldPicture(panelMain_, "Image_BookList_select", "list/select.png");

  // A resize of any watched widget lays the sheet out again, while a press counts only on the
  // sheet's own four panels. The pane is watched for its size alone.
  auto* events = new TSheetEvents(panelMain_, [this](QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Resize) return book_.Enter([&] { LayOutSheet(); });
    if (watched == panelMain_ || watched == panelBookList_ || watched == listTop_ || watched == listBottom_)
      book_.Enter([&] { ImgBackG_MainMouseDown(); });
  });
  for (QObject* o : {static_cast<QObject*>(parent), static_cast<QObject*>(panelMain_.data()),
                     static_cast<QObject*>(panelBookList_.data()), static_cast<QObject*>(listTop_.data()),
                     static_cast<QObject*>(listBottom_.data())})
    o->installEventFilter(events);
  panelMain_->hide();

  // The title's sound is taken away once nothing plays it.
  timer9_.SetInterval(100);
  timer9_.SetOnTimer([this](rtl::TTimer*) { book_.Enter([&] { Timer9Timer(); }); });
  timer9_.SetEnabled(true);
  LayOutSheet();
}

// The sheet fills the pane; its frame strips and the two strips of the list stand
// where the chrome puts them (TPaneChrome::AlignFrame), what they hold here.
void TPaneCommands::LayOutSheet() {
  // The sizes set here come back as resizes: one pass at a time.
  if (layingOut_ || !panelMain_ || !panelBookList_) return;
  // From here to the reset at the end there must be no early return: the flag would stay set and
  // later calls would leave at once, so the sheet would stop following the pane's size.
  layingOut_ = true;
  if (QWidget* pane = panelMain_->parentWidget(); pane && panelMain_->size() != pane->size())
    panelMain_->setGeometry(QRect(panelMain_->pos(), pane->size()));

  if (listTop_) {
    const int h = listTop_->height();
    if (auto* strip = listTop_->findChild<QWidget*>(QStringLiteral("PaintBox_BookList_Top"))) strip->setGeometry(listTop_->rect());
    if (auto* name = listTop_->findChild<QWidget*>(QStringLiteral("PbUserName"))) name->move(8, (h - name->height()) / 2);
    // The box keeps 10 pixels from the right edge but never starts left of 216, which leaves room
    // for the name: a strip 600 wide puts it at 390, one 400 wide at 216 instead of 190.
    if (auto* search = listTop_->findChild<QWidget*>(QStringLiteral("Edit_Search")))
      search->setGeometry(std::max(listTop_->width() - 210, 216), (h - 22) / 2, 200, 22);
  }

  const int w = panelBookList_->width(), h = panelBookList_->height();
  // In a panel 400 high the strip starts at 350 and the grid gets the 350 above it. In a panel
  // lower than the strip the grid's height is 0, not negative.
  listBottom_->setGeometry(0, std::max(h - kBottomHeight, 0), w, kBottomHeight);
  if (auto* strip = listBottom_->findChild<QWidget*>(QStringLiteral("PaintBox_BookList_Bottom")))
    strip->setGeometry(listBottom_->rect());
  const int barWidth = 18;  // as the bottom strip's paint leaves it (TPaneChrome::PaintBox_BookList_BottomPaint)
  grid_->setGeometry(0, 0, std::max(w - barWidth, 0), std::max(h - kBottomHeight, 0));
  bar1_->setGeometry(grid_->width(), 0, barWidth, grid_->height());
  // The bar shows while the list has more rows than it shows at once.
  const int shownRows = std::max((grid_->viewport()->height()) / kRowHeight, 0);
  const int rows = std::max(Lists().LessonRowCount, 1);
  // isVisible is false while any parent is hidden, so a pass made with the sheet hidden hides the
  // bar too. The next line asks isHidden, which looks at the bar's own flag.
  bar1_->setVisible(grid_->isVisible() && shownRows < rows);
  if (!bar1_->isHidden()) bar1_->SetMax(rows - shownRows);

  // The chooser follows the cover: it starts at 56 when a cover shows and moves up to 8 when there
  // is none. ShowCover therefore lays the sheet out after each change.
  int x = 8;
  if (cover_ && !cover_->isHidden()) {
    cover_->setGeometry(x, 5, 40, kBottomHeight - 10);
    x += 48;
  }
  downLoadPath_->setGeometry(x, 10, 200, 30);
  // The buttons are placed from the right edge inwards. Start goes first, because Download takes
  // its place from Start's new position.
  start_->move(w - start_->width() - 8, 10);
  download_->move(start_->x() - download_->width() - 8, 10);
  layingOut_ = false;
}

// ---- the cells ----

std::string TPaneCommands::RowLastStudyText(int32_t Row) const {
  // Row counts from 1 and must name an existing lesson: at() throws for 0 or for a row past the
  // end. A stored time alone isn't enough for a date, the directory must also show study entries.
  const vizu::TLessonListRow& row = Lists().LessonRows.at(static_cast<size_t>(Row - 1));
  if (row.LastStudied == 0 || !StudiedInDirectory(row.DirIndex)) return rtl::Gbk("未学习");
  return DateText(row.LastStudied);
}

void TPaneCommands::UpdateStatusColumn() {
  // A list found on this machine has every lesson here: its status says nothing.
  const bool local = LocalListId >= 0 && LocalListId == Lists().OpenBookList.Header.ListId && grid_->isEnabled();
  // The width itself tells whether the column is shut, so repeated calls do no harm: a column of
  // 94 is saved and set to 0 once, and a later 0 never overwrites the saved width. Without a saved
  // width a shut column stays as it is.
  const int width = grid_->columnWidth(kStatusColumn);
  if (local && width > 0) {
    SavedStatusColumnWidth = width;
    grid_->setColumnWidth(kStatusColumn, 0);
  } else if (!local && width == 0 && SavedStatusColumnWidth > 0) {
    grid_->setColumnWidth(kStatusColumn, SavedStatusColumnWidth);
  }
}

// Paints one cell for both the header and the grid's delegate. Row 0 is the header, 1 to
// LessonRowCount are lessons, and a row beyond them is left blank. The ticks and status are worked
// out afresh at each paint, so a change to the rows needs only a repaint.
void TPaneCommands::DrawGrid_BookListDrawCell(QPainter& painter, int Col, int Row, const QRect& Rect, bool Selected) {
  painter.save();
  vcl::TCanvas canvas(&painter);
  canvas.Font.Name = "SimSun";
  canvas.Font.Height = -16;
  canvas.Brush.Style = vcl::bsClear;
  const int left = Rect.left(), top = Rect.top();
  const int32_t rows = Lists().LessonRowCount;
  auto tickBox = [&](bool ticked) { canvas.Draw(left + 1, top + 3, ticked ? temp_->PictureOff() : temp_->PictureDn()); };
  if (Row == 0) {
    // QRect's right() is left + width - 1, so the picture's edge lies at left + width + 1: for the
    // first column, 57 wide at 0, that is 58.
    canvas.StretchDraw({left, top, Rect.right() + 2, Rect.bottom() + 2}, title_->Picture());
    canvas.Font.Color = vcl::clWhite;
    static const char* const kHeads[] = {"编号", "内容", "使用状态", "文件长度", "积分", "上次学习时间"};
    if (Col >= 0 && Col < 6) canvas.TextOut(left + (Col == 0 ? 22 : 1), top + 1, rtl::Gbk(kHeads[Col]));
    if (Col == 0) {
      // The header's box sums up only the lessons that need a download: with three of them and two
      // ticked it shows unticked. With none there is no box at all, and the mouse handler uses the
      // same test to ignore the press.
      bool any = false, allTicked = true;
      for (int32_t r = 1; r <= rows; ++r)
        if (RowNeedsDownload(r)) {
          any = true;
          allTicked = allTicked && Lists().LessonRows[static_cast<size_t>(r - 1)].Selected;
        }
      if (any) tickBox(allTicked);
    }
  } else if (Row <= rows) {
    const vizu::TLessonListRow& row = Lists().LessonRows[static_cast<size_t>(Row - 1)];
    if (Selected) canvas.StretchDraw({left, top, Rect.right() + 2, Rect.bottom() + 2}, select_->Picture());
    canvas.Font.Color = kRowText;
    switch (Col) {
      case 0:
        canvas.TextOut(left + 30, top + 1, std::to_string(Row));
        if (RowNeedsDownload(Row)) tickBox(row.Selected != 0);
        break;
      case 1: canvas.TextOut(left + 1, top + 1, row.LessonName); break;
      case 2: {
        // The picture is chosen by comparing the status text itself, in GBK. A change to the
        // wording in RowStatusText must be made here too, or the row falls to the absent picture.
        const std::string text = RowStatusText(Row);
        canvas.TextOut(left + 30, top + 1, text);
        if (text == rtl::Gbk("已下载"))
          canvas.Draw(left + 1, top + 3, temp_->PictureOn());
        else if (text != rtl::Gbk("自录制"))
          canvas.Draw(left + 1, top + 3, temp_->PictureOff2());
        break;
      }
      case 3:
        // A negative size leaves the cell empty, while 0 is printed as "0KB".
        if (row.FileSize >= 0) canvas.TextOut(left + 1, top + 1, std::to_string(row.FileSize) + "KB");
        break;
      case 4: canvas.TextOut(left + 1, top + 1, std::to_string(row.Points)); break;
      case 5: canvas.TextOut(left + 1, top + 1, RowLastStudyText(Row)); break;
      default: break;
    }
  }
  // The canvas lets go of the painter before the state saved on entry comes back, so the font and
  // brush set here don't reach the next cell.
  canvas.Release();
  painter.restore();
}

// Takes presses from both the grid and the header, with rows counted as in the cell painter: 0 is
// the header, and -1 a press on no cell. Only column 0 changes ticks, but any press closes the
// mirror list first.
void TPaneCommands::DrawGrid_BookListMouseDown(int Col, int Row) {
  if (listBoxDownLoadPath_) listBoxDownLoadPath_->hide();
  const int32_t rows = Lists().LessonRowCount;
  if (Row >= 1 && Row <= rows && Col == 0) {
    uint8_t& ticked = Lists().LessonRows[static_cast<size_t>(Row - 1)].Selected;
    ticked = ticked ? 0 : 1;
    UpdateListButtons();
  } else if (Row == 0 && Col == 0) {
    bool any = false, allTicked = true;
    for (int32_t r = 1; r <= rows; ++r)
      if (RowNeedsDownload(r)) {
        any = true;
        allTicked = allTicked && Lists().LessonRows[static_cast<size_t>(r - 1)].Selected;
      }
    if (!any) return;
    // The header press turns the whole list one way. With two of three needed lessons ticked, the
    // first press ticks all rows, and the next one, finding all ticked, clears them.
    for (auto& row : Lists().LessonRows) row.Selected = allTicked ? 0 : 1;
    ShowBookList();
  }
  grid_->viewport()->update();
  grid_->horizontalHeader()->viewport()->update();
}

void TPaneCommands::VekScrollbar1Change() {
  // Setting the grid's bar fires valueChanged, whose handler finds the positions equal and stops
  // there.
  if (grid_ && bar1_) grid_->verticalScrollBar()->setValue(bar1_->Position());
}

// ---- the cover, the mirrors, the background ----

void TPaneCommands::ShowCover() {
  vcl::TPicture picture;
  const std::string& bytes = Lists().OpenBookList.Cover;
  // A list without cover bytes leaves the picture empty. It is still set, so the cover of the list
  // opened before doesn't stay on the sheet.
  if (!bytes.empty()) picture.LoadFromBytes(bytes);
  cover_->SetPicture(picture);
  cover_->setVisible(!picture.Empty());
  LayOutSheet();
}

void TPaneCommands::FillMirrorList() {
  listBoxDownLoadPath_->clear();
  const rtl::TStringList& mirrors = Lists().OpenBookList.MirrorList;
  for (int k = 0; k < mirrors.Count(); ++k) {
    std::string label;
    vizu::GetMirrorLabel(mirrors[k], label);
    // Filling stops at the first mirror without a name instead of skipping it. Item k thus stays
    // mirror k, and ListBox_DownLoadPathClick depends on that to turn the pressed item into an
    // address.
    if (label.empty()) break;
    listBoxDownLoadPath_->addItem(vcl::ToQString(label));
  }
  listBoxDownLoadPath_->hide();
  // With no named mirror there is nothing to choose, so the chooser is hidden as well.
  downLoadPath_->setVisible(listBoxDownLoadPath_->count() > 0);
  LayOutSheet();
}

void TPaneCommands::PaintBox_DownLoadPathClick() {
  // The names open upwards from the chooser, as high as they are many.
  const int height = listBoxDownLoadPath_->count() * std::max(listBoxDownLoadPath_->sizeHintForRow(0), 1) + 2;
  // The point lies one list height above the chooser's top left corner, so the list's lower edge
  // meets the chooser.
  listBoxDownLoadPath_->setGeometry(QRect(downLoadPath_->mapToGlobal(QPoint(0, -height)), QSize(downLoadPath_->width(), height)));
  listBoxDownLoadPath_->show();
  listBoxDownLoadPath_->raise();
}

void TPaneCommands::ListBox_DownLoadPathClick(int Item) {
  listBoxDownLoadPath_->hide();
  const rtl::TStringList& mirrors = Lists().OpenBookList.MirrorList;
  if (Item < 0 || Item >= mirrors.Count()) return;
  // The setting keeps the mirror's entry, not its shown name, and at most the first 199 bytes of
  // it. The chooser's paint turns it back into a name.
  vizu::UserSettings().DownloadMirror = mirrors[Item].substr(0, 199);
  downLoadPath_->update();
}

void TPaneCommands::ImgBackG_MainMouseDown() {
  login_.HidePanel();
  if (listBoxDownLoadPath_) listBoxDownLoadPath_->hide();
}

// ---- closing the list, the title's sound ----

void TPaneCommands::VekButton_Exit_LessonClick() {
  // The list can't be closed while a conversion runs: the press is dropped and nothing changes.
  if (ConversionBusy()) return;
  LessonListShown = false;
  // Only the header is reset. The lesson rows, the cover and the mirrors stay in the shared state.
  Lists().OpenBookList.Header = vizu::TBookListHeader{};
}

// A file still in use can't be deleted, so the timer tries again every 100 milliseconds and
// switches itself off on the first tick that ends with the file gone. If there was no file to
// begin with, that is the first tick.
void TPaneCommands::Timer9Timer() {
  const std::string sound = vizu::ProgramState().AppRootPath + "temp/A$.mivo";
  if (rtl::FileExists(sound)) rtl::DeleteFile(sound);
  if (!rtl::FileExists(sound)) timer9_.SetEnabled(false);
}

bool TPaneCommands::Timer9Enabled() const { return timer9_.Enabled(); }

}  // namespace bookpane
