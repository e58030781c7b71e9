// My books: the book lists the learner owns on this machine (MyBook/List*.mivo),
// one of which may be the current list that the window opens at start; in its word
// mode the same panel switches word books of the learner's word store on and off.
// Above the book table, the mirror box shows where lessons are fetched from and
// lets the learner pick another mirror; a speed test of the mirrors picks one first.
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <algorithm>

#include "book/BookListFile.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "mainwindow/BookTable.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/Form1.h"
#include "MakeControl.h"
#include "OwnerDrawnTable.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"

namespace vizu {

namespace {

TVekButton* MakeFacedButton(QWidget* parent, const char* name, const char* faces, int left, int top, int width,
                            int height) {
  auto* button = Make<TVekButton>(parent, name, left, top, width, height);
  LoadVekButtonFaces(*button, faces);
  return button;
}

// "[id]path" of the owned-list entries.
int32_t EntryListId(const std::string& entry) {
  // The same parser as for mirror entries reads the bracketed part: "[12]/data/MyBook/List12.mivo"
  // gives 12. A label that is not a number gives 0, so callers never have to handle a failed
  // conversion.
  std::string label;
  GetMirrorLabel(entry, label);
  return rtl::StrToIntDef(label, 0);
}

// Gives back what follows the bracket, so the list file can be opened or copied without looking
// its name up again.
std::string EntryPath(const std::string& entry) {
  std::string path;
  GetMirrorUrl(entry, path);
  return path;
}

}  // namespace

// Builds the panel hidden and wires its handlers; the table stays without entries until one of the
// two bottom buttons fills it. Panel_BookList, Panel_BookList_Bottom and Label_TypeList must exist
// before this runs, as they are used here as parents or hidden.
void TForm1::InitMyBooks() {
  VekButton_MyBook = MakeFacedButton(Panel_BookList_Bottom, "VekButton_MyBook", "button_white", 380, 28, 100, 34);
  VekButton_MyBook->SetCaption(rtl::Gbk("我的图书"));
  VekButton_MyBook->SetShowCaption(true);
  VekButton_MyBook->OnClick = [this](QObject*) { VekButton_MyBookClick(); };

  Panel_MyBooks = Make<QWidget>(Panel_BookList, "Panel_MyBooks", 0, 40, 740, 390);
  Panel_MyBooks->setAutoFillBackground(true);
  Panel_MyBooks->hide();
  Image_MyBookTitle = Make<QLabel>(Panel_MyBooks, "Image_MyBookTitle", 10, 6, 300, 20);
  Image_MyBookTitle->setText(vcl::ToQString(rtl::Gbk("我的图书")));
  // Both titles sit at the same place and only one is shown at a time. Which one it is also serves
  // as the panel's mode flag, read by MyBookWordMode, so hiding this one makes book mode the
  // starting state.
  Image_MyWordTitle = Make<QLabel>(Panel_MyBooks, "Image_MyWordTitle", 10, 6, 300, 20);
  Image_MyWordTitle->setText(vcl::ToQString(rtl::Gbk("我的词库")));
  Image_MyWordTitle->hide();
  VekButton_MyBook_Exit = MakeFacedButton(Panel_MyBooks, "VekButton_MyBook_Exit", "close", 700, 2, 32, 32);
  DrawGrid_MyBook = Make<QTableWidget>(Panel_MyBooks, "DrawGrid_MyBook", 10, 34, 720, 300);
  DrawGrid_MyBook->setColumnCount(3);
  DrawGrid_MyBook->setRowCount(2);
  for (const auto& [col, width] : {std::pair{0, 70}, {1, 500}, {2, 140}}) DrawGrid_MyBook->setColumnWidth(col, width);
  DrawGrid_MyBook->verticalHeader()->setDefaultSectionSize(28);
  TCellMouseEvents mouse;
  // A press carries its cell and acts on the tick column; the double click carries none, so its
  // handler asks the table for the current row.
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
  VekButton_MyWordList = MakeFacedButton(Panel_BookList_Bottom, "VekButton_MyWordList", "button_white", 270, 28, 100, 34);
  VekButton_MyWordList->SetCaption(rtl::Gbk("我的词库"));
  VekButton_MyWordList->SetShowCaption(true);
  VekButton_MyWordList->OnClick = [this](QObject*) { VekButton_MyWordListClick(); };
  // Never shown: it only holds the loaded check pictures, which DrawGrid_MyBookDrawCell paints
  // into the third column.
  VekButton_Temp = MakeFacedButton(Panel_MyBooks, "VekButton_Temp", "check", 0, 0, 32, 32);
  VekButton_Temp->hide();

  // ---- the mirror box over the table ----
  // It shares the header with the list-transfer label, which shows only while a list is fetched.
  Label_TypeList->hide();
  Image_Download_Path_Icon = Make<vcl::TImage>(Panel_BookList, "Image_Download_Path_Icon", 540, 12, 16, 16);
  vcl::TPicture icon;
  if (LoadSkinPicture(icon, "skin/down_default.png")) {
    Image_Download_Path_Icon->SetStretch(true);
    Image_Download_Path_Icon->SetPicture(icon);
  }
  PaintBox_DownLoadPath = Make<vcl::TPaintBox>(Panel_BookList, "PaintBox_DownLoadPath", 560, 12, 140, 18);
  PaintBox_DownLoadPath->Color = vcl::clWhite;
  PaintBox_DownLoadPath->OnPaint = [this](QObject*) { PaintBox_DownLoadPathPaint(); };
  Image_Download_Parth = Make<vcl::TImage>(Panel_BookList, "Image_Download_Parth", 700, 12, 16, 16);
  vcl::TPicture arrow;
  if (LoadSkinPicture(arrow, "skin/down_over.png")) {
    Image_Download_Parth->SetStretch(true);
    Image_Download_Parth->SetPicture(arrow);
  }
  // The casts give the braced list one common element type, without which the loop would not
  // compile. Icon, label and arrow then act as one control that opens the mirror list.
  for (vcl::TGraphicControl* c :
       {static_cast<vcl::TGraphicControl*>(Image_Download_Path_Icon), static_cast<vcl::TGraphicControl*>(Image_Download_Parth),
        static_cast<vcl::TGraphicControl*>(PaintBox_DownLoadPath)})
    c->OnClick = [this](QObject*) { PaintBox_DownLoadPathClick(); };
  // The click handler uses the row number as an index into the open list's MirrorList, so the rows
  // here must stand in the same order as that list.
  ListBox_DownLoadPath = Make<QListWidget>(Panel_BookList, "ListBox_DownLoadPath", 560, 32, 156, 40);
  ListBox_DownLoadPath->hide();
  QObject::connect(ListBox_DownLoadPath, &QListWidget::itemClicked,
                   [this](QListWidgetItem* item) { ListBox_DownLoadPathClick(ListBox_DownLoadPath->row(item)); });
}

void TForm1::VekButton_MyBook_CancelClick() { HideLibraryPanels(); }

// isHidden reports the title's own hidden flag, whereas isVisible would also be false whenever the
// panel around it is closed. The mode can therefore be read with the panel shut.
bool TForm1::MyBookWordMode() const { return !Image_MyWordTitle->isHidden(); }

// ---- my books ----

void TForm1::VekButton_MyBookClick() {
  // Closes whatever library panel is open before the lists are rebuilt.
  VekButton_MyBook_CancelClick();
  // The two lists run in parallel and their index is the table row: ListBox_MyBook holds the text
  // shown, ListBox_Temp the "[id]path" behind it. Anything added to one must be added to the
  // other.
  ListBox_MyBook.Clear();
  ListBox_Temp.Clear();
  const std::string root = ProgramState().DataRoot();
  std::string current = root + "Lib/CurrentList.mivo";
  if (!rtl::FileExists(current)) current = ProgramState().AppRootPath + "Lib/DefaultList.mivo";
  TBookListHeader header;
  // Row 0 is the heading, so its slot is free to hold the id of the current list as text, "0" if
  // its header can't be read. The third column compares each row's id with it.
  ListBox_MyBook.Add(ReadOwnedListHeader(current, header) ? std::to_string(header.ListId) : "0");
  ListBox_Temp.Add(current);

  std::vector<std::string> names;
  for (const std::string& name : rtl::ListFolder(root + "MyBook"))
    if (rtl::StartsText("List", name) && rtl::SameText(rtl::ExtractFileExt(name), ".mivo")) names.push_back(name);
  // Gives the rows a fixed order whatever order the folder is read in. It is a plain text order:
  // List10.mivo comes before List2.mivo.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = root + "MyBook/" + name;
    // A list whose header can't be read is left out of both lists, which keeps their rows in step.
    if (!ReadOwnedListHeader(path, header)) continue;
    ListBox_MyBook.Add(header.Title);
    ListBox_Temp.Add("[" + std::to_string(header.ListId) + "]" + path);
  }

  // The count already includes the heading slot: three books give 4 rows. With no books it is 1,
  // raised to 2, and the drawing code leaves the extra row blank.
  DrawGrid_MyBook->setRowCount(std::max(ListBox_MyBook.Count(), 2));
  Label_MyBookHint->setText(vcl::ToQString(rtl::Gbk("下面是您已经购买的图书列表，双击列表直接进入图书目录。")));
  Image_MyBookTitle->show();
  Image_MyWordTitle->hide();
  VekButton_EnterMyBook->SetActiveLight(false);
  Panel_MyBooks->show();
  Panel_MyBooks->raise();
  DrawGrid_MyBook->viewport()->update();
}

// The word books the learner holds, each through the owned list that came with it;
// a list only shows when its word book is in the learner's word store and on disk.
void TForm1::VekButton_MyWordListClick() {
  VekButton_MyBook_CancelClick();
  ListBox_MyBook.Clear();
  ListBox_Temp.Clear();
  const std::vector<TWordBookTableEntry>& held = WordState().WordBookTable;
  // With no word books held it ends here, before the titles switch the mode and the panel is
  // shown.
  if (held.empty()) return;
  // Only a first size; the count is set again below, once it is known which lists pass the checks.
  DrawGrid_MyBook->setRowCount(static_cast<int>(std::max<size_t>(held.size() + 1, 2)));
  Label_MyBookHint->setText(vcl::ToQString(rtl::Gbk("下面是您已经购买的词库列表，点击选择是否加入到我的词库。")));
  VekButton_EnterMyBook->SetActiveLight(true);
  Image_MyWordTitle->show();
  Image_MyBookTitle->hide();
  // Fills the heading slot so that the first book lands on row 1. Unlike in book mode it holds no
  // id, since the ticks come from the word store's table.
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
    // Cutting the first four characters swaps the prefix: List12.mivo needs Word12.mivo beside it.
    // The name filter above has already made sure that those four characters are there.
    if (!isHeld || !rtl::FileExists(folder + "Word" + name.substr(4))) continue;
    ListBox_MyBook.Add(header.Title);
    ListBox_Temp.Add("[" + std::to_string(header.ListId) + "]" + folder + name);
  }
  DrawGrid_MyBook->setRowCount(std::max(ListBox_Temp.Count(), 2));
  Panel_MyBooks->show();
  Panel_MyBooks->raise();
  DrawGrid_MyBook->viewport()->update();
}

void TForm1::DrawGrid_MyBookDrawCell(int ACol, int ARow, const QRect& Rect, vcl::TCanvas& Canvas) {
  // Rows beyond the entries exist only to keep the table at two rows or more, and stay blank.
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
  const int32_t id = EntryListId(ListBox_Temp[ARow]);
  if (words) {
    // The tick is looked up in the word store at each paint, so a change shows as soon as the
    // table is repainted. A book no longer in the store gets no picture.
    for (const TWordBookTableEntry& book : WordState().WordBookTable)
      if (book.BookId == id) return Canvas.Draw(left, top, book.Active ? VekButton_Temp->PictureOff() : VekButton_Temp->PictureDn());
    return;
  }
  const bool current = std::to_string(id) == ListBox_MyBook[0];
  Canvas.Draw(left, top, current ? VekButton_Temp->PictureOff() : VekButton_Temp->PictureDn());
}

void TForm1::DrawGrid_MyBookSelectCell(int ACol, int ARow) {
  // Only the third column of a filled row reacts; the heading, the blank filler row and the other
  // columns ignore the press.
  if (ACol != 2 || ARow < 1 || ARow >= ListBox_MyBook.Count()) return;
  const int32_t id = EntryListId(ListBox_Temp[ARow]);
  if (MyBookWordMode()) {
    for (const TWordBookTableEntry& book : WordState().WordBookTable)
      if (book.BookId == id) {
        // The new state is the opposite of the stored one. The loop is left straight after the
        // call, so the table is not walked any further once it has been changed.
        SetWordBookActive(id, !book.Active);
        break;
      }
  } else {
    const std::string current = ProgramState().DataRoot() + "lib/CurrentList.mivo";
    const std::string path = EntryPath(ListBox_Temp[ARow]);
    if (!rtl::FileExists(current)) {
      // Slot 0 changes only if the copy succeeds, so the tick never names a list that was not
      // written.
      if (rtl::CopyFile(path, current, false)) ListBox_MyBook[0] = std::to_string(id);
    } else if (rtl::DeleteFile(current)) {
      // Choosing the current list again leaves no list current.
      const bool wasCurrent = ListBox_MyBook[0] == std::to_string(id);
      // Whether the pressed list was current has to be read before this reset. With slot 0 at
      // "12", pressing list 15 goes to "0" and then "15", while pressing list 12 stops at "0". If
      // the copy fails it also stays "0", as the old file is already deleted.
      ListBox_MyBook[0] = "0";
      if (!wasCurrent && rtl::CopyFile(path, current, false)) ListBox_MyBook[0] = std::to_string(id);
    }
  }
  DrawGrid_MyBook->viewport()->update();
}

void TForm1::DrawGrid_MyBookDblClick() {
  // In word mode the presses have already applied each change, so there is nothing left to confirm
  // and the panel just closes.
  if (MyBookWordMode()) {
    VekButton_MyBook_CancelClick();
    return;
  }
  Panel_MyBooks->hide();
  // This is -1 when no cell has been chosen, as can happen through the enter button. The check
  // below also rules out the heading and the blank filler row, and then no list is opened.
  const int row = DrawGrid_MyBook->currentRow();
  if (row >= 1 && row < ListBox_Temp.Count()) {
    BuildLessonList(2, EntryPath(ListBox_Temp[row]));
    ShowBookList();
  }
  VekButton_MyBook_CancelClick();
}

// ---- the mirror box ----

void TForm1::StartMirrorSpeedTest() {
  // Once, and only with the network there; the built-in mirror stands until the
  // test reports.
  if (!GetFastestMirror().empty() || !(DailyUserNumber > 0 || Account().AccountActive())) return;
  // Must come before the start: a non-empty entry here makes the check above fail, so later paints
  // don't start a second test.
  SetFastestMirror(DefaultMirrorEntry());
  // The result may arrive after the form is gone. The weak pointer and the flag it leads to are
  // both checked first, and a late result is dropped without touching the form.
  MirrorSpeedTest().Start(
      [this, alive = std::weak_ptr<bool>(alive_)](const std::string& text) {
        if (auto a = alive.lock(); a && *a) PingSpeedResult(text);
      },
      MirrorsToPing());
}

void TForm1::PaintBox_DownLoadPathPaint() {
  // Started from painting, so it is tried again at each repaint until the network condition holds;
  // after that the call returns at once.
  StartMirrorSpeedTest();
  std::string label;
  GetMirrorLabel(UserSettings().DownloadMirror, label);
  vcl::TCanvas& canvas = PaintBox_DownLoadPath->Canvas();
  canvas.Font = vcl::TFont{"SimSun", -13, vcl::clBlue, vcl::GB2312_CHARSET};
  canvas.Font.SetSize(10);
  canvas.Brush.Style = vcl::bsClear;
  canvas.TextOut(0, 0, label);
}

void TForm1::PingSpeedResult(const std::string& Text) {
  SetFastestMirror(Text);
  // Downloads follow the fastest mirror the open list offers, until the learner picks one.
  if (!mirrorPickedByHand_ && BookListState().OpenBookList.MirrorList.IndexOf(Text) >= 0) {
    // The entry is cut to 199 bytes at most. The lookup in the mirror list uses the full text, so
    // it has to happen before the cut.
    UserSettings().DownloadMirror = Text.substr(0, 199);
    PaintBox_DownLoadPath->update();
  }
}

void TForm1::PaintBox_DownLoadPathClick() {
  ListBox_DownLoadPath->show();
  ListBox_DownLoadPath->raise();
}

void TForm1::ListBox_DownLoadPathClick(int Index) {
  // Hidden before the index is checked, so the box closes even when the click picks nothing.
  ListBox_DownLoadPath->hide();
  const rtl::TStringList& mirrors = BookListState().OpenBookList.MirrorList;
  if (Index < 0 || Index >= mirrors.Count()) return;
  UserSettings().DownloadMirror = mirrors[Index].substr(0, 199);
  // Set only after a valid pick. From then on PingSpeedResult still records the fastest mirror but
  // no longer replaces the learner's choice.
  mirrorPickedByHand_ = true;
  PaintBox_DownLoadPath->update();
}

}  // namespace vizu
