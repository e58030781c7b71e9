// The favourites panel: the learner's favourite books, the latest books entered and
// the results of a search on the user service, each opened from disk or fetched by
// id. Timer12 enters a pending lesson or replays the classroom's book request; the
// classroom's and the courseware maker's requests are answered here.
#include <QEvent>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include "book/BookListFile.h"
#include "book/HomeworkSheet.h"
#include "book/LessonState.h"
#include "book/BokInfos.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/UiText.h"
#include "foundation/UrlOpener.h"
#include "foundation/VekButton.h"
#include "study/BookRequests.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/Form1.h"
#include "mainwindow/WebPanels.h"
#include "MakeControl.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"
#include "voice/AdvancedwavRec.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

QString Q(const std::string& gbk) { return vcl::ToQString(gbk); }
std::string G(const char* utf8) { return rtl::Gbk(utf8); }

// Focus in and out of an edit, as the form's enter and exit events.
class TFocusEvents : public QObject {
 public:
  TFocusEvents(QObject* parent, std::function<void()> enter, std::function<void()> exit)
      : QObject(parent), enter_(std::move(enter)), exit_(std::move(exit)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::FocusIn) enter_();
    if (e->type() == QEvent::FocusOut) exit_();
    return false;
  }

 private:
  std::function<void()> enter_, exit_;
};

std::string FavouritesFile() { return ProgramState().DataRoot() + "Mybook/MyFaveriteBook.mivo"; }

const char* const kSearchHint = "请输入关键词";

}  // namespace

void TForm1::InitFavourites() {
  Panel_MyFavorite = Make<QWidget>(Panel_BookList, "Panel_MyFavorite", 0, 40, 740, 390);
  Panel_MyFavorite->hide();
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

  const int right = Edit_Search->x() + Edit_Search->width();
  VekButton_Search = Make<TVekButton>(Panel_Home, "VekButton_Search", right + 4, 10, 50, 24);
  VekButton_Search->SetCaption(G("搜索"));
  VekButton_Search->OnClick = [this](QObject*) { VekButton_SearchClick(); };
  VekButton_MyFavorite = Make<TVekButton>(Panel_Home, "VekButton_MyFavorite", Edit_Search->x() - 180, 10, 80, 24);
  VekButton_MyFavorite->SetCaption(G("我的收藏"));
  VekButton_MyFavorite->OnClick = [this](QObject*) { VekButton_MyFavoriteClick(); };
  VekButton_MyLatest = Make<TVekButton>(Panel_Home, "VekButton_MyLatest", Edit_Search->x() - 90, 10, 80, 24);
  VekButton_MyLatest->SetCaption(G("最近学习"));
  VekButton_MyLatest->OnClick = [this](QObject*) { VekButton_MyLatestClick(); };
  VekButton_AddToMyFavorite = Make<TVekButton>(Panel_BookList_Bottom, "VekButton_AddToMyFavorite", 380, 28, 100, 34);
  VekButton_AddToMyFavorite->SetCaption(G("收藏本书"));
  VekButton_AddToMyFavorite->OnClick = [this](QObject*) { VekButton_AddToMyFavoriteClick(); };
  Edit1 = Make<QLineEdit>(this, "Edit1", -100, -100, 10, 10);
  // Focus moves while the window's widgets go: the handlers then no longer run.
  auto whileAlive = [this, alive = std::weak_ptr<bool>(alive_)](void (TForm1::*handler)()) {
    return [this, alive, handler] {
      if (auto a = alive.lock(); a && *a) (this->*handler)();
    };
  };
  Edit_Search->installEventFilter(new TFocusEvents(Edit_Search, whileAlive(&TForm1::Edit_SearchEnter),
                                                   whileAlive(&TForm1::Edit_SearchExit)));
  Timer12.SetInterval(500);
  Timer12.SetOnTimer([this](rtl::TTimer*) { Timer12Timer(); });
}

// ---- the panel ----

void TForm1::ShowLibraryList(TBookListClass* list, QLabel* title) {
  HideLibraryPanels();
  if (title != Image_SearchResult && list->Count == 0) return;
  ShownBookList = list;
  for (QLabel* t : {Image_MyFavorite, Image_MyLatest, Image_SearchResult}) t->setVisible(t == title);
  VekButton_NextPage->hide();
  Panel_MyFavorite->show();
  Panel_MyFavorite->raise();
  DrawGrid_MyFavoriteDrawCell();
  DrawGrid_MyFavorite->setFocus();
}

void TForm1::VekButton_MyFavoriteClick() {
  ShowLibraryList(&BookListState().FavouriteBooks, Image_MyFavorite);
  VekButton_MyFavorite->SetActiveLight(false);
}

void TForm1::VekButton_MyLatestClick() { ShowLibraryList(&BookListState().LastOpenedBooks, Image_MyLatest); }

std::string TForm1::MyFavoriteCellText(int Col, int Row) const {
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
    case 2: return search ? "" : rtl::DateToStr(list.Times[k]);
    case 3:
      if (!Image_MyFavorite->isHidden()) return G("删除");
      return BookListState().FavouriteBooks.HasBook(list.Ids[k]) ? "" : G("收藏");
    default: return "";
  }
}

void TForm1::DrawGrid_MyFavoriteDrawCell() {
  const int count = ShownBookList ? ShownBookList->Count : 0;
  DrawGrid_MyFavorite->setRowCount(std::max(count + 1, 2));
  QFont font = DrawGrid_MyFavorite->font();
  font.setPointSize(10);
  for (int row = 0; row < DrawGrid_MyFavorite->rowCount(); ++row) {
    for (int col = 0; col < 4; ++col) {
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

void TForm1::SaveFavourites() {
  try {
    rtl::ForceDirectories(rtl::ExtractFilePath(FavouritesFile()));
    BookListState().FavouriteBooks.SaveToFile(FavouritesFile());
  } catch (const std::exception& e) {
    rtl::LogError(std::string("favourites not saved: ") + e.what() + " Err");
  }
}

void TForm1::DrawGrid_MyFavoriteSelectCell(int Col, int Row) {
  if (!ShownBookList || Col != 3 || Row < 1 || Row > ShownBookList->Count) return;
  TBookListClass& favourites = BookListState().FavouriteBooks;
  const size_t k = static_cast<size_t>(Row - 1);
  if (!Image_MyFavorite->isHidden()) {
    favourites.RemoveBook(ShownBookList->Ids[k]);
  } else {
    favourites.AddBook(ShownBookList->Names[Row - 1], ShownBookList->Paths[Row - 1], ShownBookList->Ids[k]);
  }
  SaveFavourites();
  DrawGrid_MyFavoriteDrawCell();
}

void TForm1::DrawGrid_MyFavoriteDblClick() {
  if (!ShownBookList) return;
  Panel_MyFavorite->hide();
  const int row = DrawGrid_MyFavorite->currentRow();
  if (row < 1 || row > ShownBookList->Count) return;
  const std::string path = ShownBookList->Paths[row - 1];
  const int32_t id = ShownBookList->Ids[static_cast<size_t>(row - 1)];
  // What a search found is an address of the service, never a file here.
  const bool search = ShownBookList == &BookListState().SearchResults;
  if (!search && (rtl::FileExists(path) || path.find('/') == std::string::npos)) {
    BuildLessonList(2, path);
    ShowBookList();
    HideLibraryPanels();
  } else if (rtl::StartsText("http://", path) || rtl::StartsText("https://", path)) {
    BookRequestState().ListLoading = true;
    RequestBookList(id, path);
  }
}

void TForm1::VekButton_AddToMyFavoriteClick() {
  const TBookListHeader& header = BookListState().OpenBookList.Header;
  BookListState().FavouriteBooks.AddBook(header.Title, BookListState().LastOpenedListPath, header.ListId);
  // Saved at once: a favourite must not wait for the next change in the panel.
  SaveFavourites();
}

// ---- search ----

void TForm1::Edit_SearchEnter() {
  if (vcl::FromQString(Edit_Search->text()) == G(kSearchHint)) Edit_Search->clear();
}

void TForm1::Edit_SearchExit() {
  // An empty box shows its hint as a placeholder; the hint is never put in as text.
  if (Edit_Search->text().isEmpty()) Edit_Search->setPlaceholderText(Q(G(kSearchHint)));
}

void TForm1::VekButton_SearchClick() {
  const std::string keyword = vcl::FromQString(Edit_Search->text());
  if (keyword.empty() || keyword == G(kSearchHint)) return;
  TBookRequestState& requests = BookRequestState();
  HideSidePanels();
  BookListState().SearchResults.Clear();
  requests.SearchTotalCount = requests.SearchTotalPages = requests.SearchPageNo = 0;
  requests.SearchKeyword = keyword;
  ShowLibraryList(&BookListState().SearchResults, Image_SearchResult);
  VekButton_MyFavorite->SetActiveLight(false);
  RequestSearchPage(0);
}

void TForm1::VekButton_NextPageClick() {
  const TBookRequestState& requests = BookRequestState();
  RequestSearchPage(NextSearchPage(requests.SearchTotalPages, requests.SearchPageNo));
}

void TForm1::RequestSearchPage(int32_t pageNo) {
  const std::string url =
      SearchRequestUrl(BookListState().UserServiceRootUrl, BookRequestState().SearchKeyword, pageNo);
  auto* thread = new TDownloadHttpThread(
      url, std::make_unique<rtl::TMemoryStream>(),
      [this, alive = std::weak_ptr<bool>(alive_)](THttpThread* t) {
        if (auto a = alive.lock(); a && *a) SearchListDowned(t);
      },
      true, false, "", "", false);
  thread->Start();
}

void TForm1::SearchListDowned(THttpThread* Sender) {
  if (Sender->Status != hsOK) {
    ChiShowMessage(G("无法连接到网络。"));
    return;
  }
  rtl::TStringList reply;
  reply.SetText(static_cast<rtl::TMemoryStream*>(Sender->Stream)->Data());
  ReadSearchReply(reply, BookListState().SearchResults, BookRequestState());
  VekButton_NextPage->setVisible(BookRequestState().SearchTotalPages > 1);
  DrawGrid_MyFavoriteDrawCell();
}

// ---- Timer12 ----

void TForm1::Timer12Timer() {
  Timer12.SetEnabled(false);
  TBookRequestState& requests = BookRequestState();
  if (Timer12.Tag == 3) {
    Timer12.Tag = 0;
    rtl::Services().MessageBox(G("\r\n使用该功能需要连接互联网，\r\n\r\n请您检查互联网连接然后重试。\r\n"), "", 0);
    return;
  }
  const TBookState request = requests.ClassBook;
  if (request.ListFileID < 0 || request.ListFileID != BookListState().OpenBookList.Header.ListId) {
    if (requests.PendingLessonIndex > 0) {
      Edit1->setFocus();
      StudyState().RecordingUploaded = {};
      StudyState().CurLessonIndex = requests.PendingLessonIndex;
      if (!requests.BatchMode) EnterMode(2);
    }
  } else {
    OpenClassBook(request);
  }
  requests.PendingLessonIndex = 0;
}

// ---- the classroom's and the maker's requests ----

void TForm1::OpenClassBook(const TBookState& State) {
  TBookState& kept = BookRequestState().ClassBook;
  kept = State;
  kept.BookFileName = State.BookFileName.substr(0, 255);
  kept.ListFileName = State.ListFileName.substr(0, 255);
  const int32_t BookID = State.BookID, ListFileID = State.ListFileID, PanelID = State.PanelID;
  const std::string& ListFileName = kept.ListFileName;
  if (BookID <= 0 || ListFileID <= 0) return;
  TBookListHeader& header = BookListState().OpenBookList.Header;
  const int32_t open = StudyState().CurLessonIndex;
  if (!LessonIsOpen() || LessonState().BokInfos->GetLesson(open).LessonId != BookID) {
    if (LessonIsOpen()) Vek_List_TClick(nullptr);
    Panel_Main->raise();
    // A learner in the room stays there: the lesson shows in the room's book area.
    if (IsRoomPageShown()) RaiseRoomPage();
    if (header.ListId != 0 && header.ListId != ListFileID) header = TBookListHeader{};
    HomeworkState().HomeworkMode = 0;
    if (header.ListId != 0) {
      Classroom().ShowClassBookPanel();
      return;
    }
    const std::string path = ClassListFilePath(ProgramState().DataRoot(), ListFileName);
    if (path.empty() || !(rtl::StartsText("http://", ListFileName) || rtl::StartsText("https://", ListFileName))) {
      rtl::Log("classroom book list \"" + ListFileName + "\" is no web address: not fetched");
      return;
    }
    BookRequestState().ListLoading = true;
    StartListTransfer(ListFileName, path);
    return;
  }
  const uint8_t mode = StudyState().StudyMode;
  if (mode == 0) return;
  if (mode != 1 && mode != 9 && mode != 12) VekButton_1_T->Click();
  if (StudyState().ShownSection != PanelID) Classroom().ShowClassLessonSection(PanelID);
  StudyState().CurSentencePos = State.BookWavStart;
  Classroom().ShowClassBookPanel();
}

void TForm1::OpenMakerPackage(int Kind, const std::string& FileName) {
  if (Kind > 12) {
    StudyState().HintKind = static_cast<int16_t>(Kind);
    DisplayHint();
    return;
  }
  if (Kind != 1 || !rtl::FileExists(FileName)) return;
  const std::string target = FreeWorkingName(ProgramState().DataRoot() + "Temp/" + rtl::ExtractFileName(FileName));
  if (!ConvertBookToPcm(FileName, target) || !JoinBookFile(target)) return;
  Label_BookListCaption->setText(QStringLiteral("Loading... "));
  EnterLastLesson();
}

void TForm1::HandleClassroomRequest(int Kind, const std::string& Text) {
  switch (Kind) {
    case 1:
      OpenWebUrl(Text);  // only http and https addresses are opened
      break;
    case 2:
      AddDebugLine("show_9");
      ShowLoginPanel(true);
      break;
    case 4:
      OpenAccountPage("MySpace");
      break;
    case 5:
      OpenAccountPage("EditProfile");
      break;
    case 6:
      PaintBox_Top->update();
      break;
    case 7:
      if (!Web().HandleClientLink(Text)) DispatchLinkAction(Text);
      break;
    case 8:
      Classroom().RoomPanelAvailable = false;
      PaintBox_Left->update();
      PaintBox_Top->update();
      break;
    case 9:
      AddDebugLine("show_10");
      ShowLoginPanel(true);
      break;
    case 10:
      PaintBoxLogInIcon->update();
      break;
    case 11:
      Classroom().ShowOtherUserPop();
      break;
    default:
      break;
  }
}

bool TForm1::ClassroomAudioRequest(int Kind) {
  if (Kind != 1) return true;
  return Form3 && Form3->Recorder && Form3->Recorder->StartChatInput();
}

}  // namespace vizu
