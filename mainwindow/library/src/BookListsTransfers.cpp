// Book list files: a list fetched from the user service by id or by address, its
// progress on the book list panel, and its intake, which shows the lessons, follows
// with the book page and opens a lesson somebody asked for. A lesson package that
// arrives instead of a list is converted and opened.
#include <QLabel>
#include <QListWidget>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTreeWidget>

#include "authoring/WaveConvert.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/HomeworkSheet.h"
#include "book/LessonState.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "foundation/HttpThreads.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "study/BookRequests.h"
#include "mainwindow/BookShelf.h"
#include "mainwindow/BookLists.h"
#include "LibraryControls.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Streams.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

namespace vizu {

void TBookLists::InitLists() {
  Panel_TypeList = Make<QWidget>(&Panel_BookList, "Panel_TypeList", 0, 40, 740, 390);
  Panel_TypeList->hide();
  VekButton_TypeList = Make<TVekButton>(&Panel_BookList, "VekButton_TypeList", 10, 436, 90, 30);
  VekButton_TypeList->hide();
  VekButton_TypeList->OnClick = [this](QObject*) { VekButton_TypeListClick(); };
  TreeView_TypeList = Make<QTreeWidget>(Panel_TypeList, "TreeView_TypeList", 0, 0, 740, 340);
  TreeView_TypeList->setHeaderHidden(true);
  QObject::connect(TreeView_TypeList, &QTreeWidget::itemExpanded, [this](QTreeWidgetItem* node) {
    TreeView_TypeListExpanded(node);
  });
  QObject::connect(TreeView_TypeList, &QTreeWidget::itemCollapsed, [this](QTreeWidgetItem* node) {
    TreeView_TypeListExpanded(node);
  });
  Label_BookListCaption = Make<QLabel>(&Panel_BookList, "Label_BookListCaption", 330, 12, 180, 16);
}

void TBookLists::HideLibraryPanels() {
  shelf_->HidePanels();
  Panel_TypeList->hide();
}

void TBookLists::VekButton_TypeListClick() {}

void TBookLists::TypeListDowned() { Label_TypeList->hide(); }

void TBookLists::VekButton_TypeList_CanceiClick() { HideLibraryPanels(); }

void TBookLists::TreeView_TypeListExpanded(QTreeWidgetItem* Node) {
  const int index = Node->isExpanded() ? 1 : 0;
  Node->setData(0, kTypeListImageIndexRole, index);
  Node->setData(0, kTypeListSelectedIndexRole, index);
  Node->setIcon(0, TreeView_TypeList->style()->standardIcon(index == 1 ? QStyle::SP_DirOpenIcon
                                                                        : QStyle::SP_DirClosedIcon));
}

void TBookLists::Buttegwegon1Click() {
  for (QScrollBar* bar : {TreeView_TypeList->horizontalScrollBar(), TreeView_TypeList->verticalScrollBar()})
    bar->setValue(bar->value() + rtl::Random(3) - 1);
}

void TBookLists::RequestBookList(int32_t ListId, const std::string& BaseUrl) {
  const std::string path = BookListFilePath(ProgramState().DataRoot(), ListId);
  const std::string url = BookListRequestUrl(BaseUrl, ListId, AccountState().DefaultProductId);
  if (!StartListTransfer(url, path)) return;
  BookRequestState().PendingListId = ListId;
}

TDownloadHttpThread* TBookLists::StartReplacingTransfer(const std::string& Url, const std::string& Target, uint64_t& Serial,
                                                    std::function<void(THttpThread*)> Done) {
  rtl::ForceDirectories(rtl::ExtractFilePath(Target));
  // The reply goes beside the target, which stays as it was until the reply is whole.
  const std::string side = MakeUniqueFileName(Target, ".part", false);
  std::shared_ptr<rtl::TStream> stream = rtl::TFileStream::TryOpen(side, rtl::TFileMode::Create);
  if (!stream) {
    rtl::LogError("file " + side + " cannot be created Err");
    return nullptr;
  }
  const uint64_t serial = ++Serial;
  return new TDownloadHttpThread(
      Url, stream.get(),
      [this, alive = std::weak_ptr<bool>(alive_), stream, serial, &Serial, side, Target,
       Done = std::move(Done)](THttpThread* t) mutable {
        stream.reset();  // the file is closed before it is moved or read
        auto a = alive.lock();
        // Asked for before the latest one: neither its file nor its completion counts.
        if (!a || !*a || serial != Serial) {
          rtl::DeleteFile(side);
          if (a && *a) rtl::Log("transfer " + t->Url + " ended after a later one began: ignored");
          return;
        }
        if (t->Status != hsOK) {
          rtl::DeleteFile(side);
        } else if (!rtl::RenameFile(side, Target)) {
          rtl::LogError("file " + Target + " cannot be replaced Err");
          rtl::DeleteFile(side);
          t->Status = hsIncomplete;
        }
        Done(t);
      },
      false, false, "", "", true);
}

bool TBookLists::StartListTransfer(const std::string& Url, const std::string& Path, bool ShowProgress) {
  auto* thread = StartReplacingTransfer(Url, Path, listSerial_, [this](THttpThread* t) { FileListDowned(t); });
  if (!thread) return false;
  Label_TypeList->show();
  thread->Tag = Path;
  thread->HexMode = ClientSettings().ClientHexDownload;
  if (ShowProgress) {
    thread->SyncProgress = true;
    thread->OnProgress = [this, alive = std::weak_ptr<bool>(alive_)](THttpThread* t, int32_t, int32_t remaining) {
      if (auto a = alive.lock(); a && *a) List_PostStateEvent(t, remaining);
    };
  }
  thread->Start();
  return true;
}

void TBookLists::List_PostStateEvent(THttpThread* Sender, int32_t Number) {
  const int32_t total = static_cast<TDownloadHttpThread*>(Sender)->Total;
  if (StudyState().DebugMode)
    window_.AddDebugLine("Rate=" + std::to_string(Number) + ",  Size=" + std::to_string(total));
  Label_BookListCaption->setText(Q(ListProgressText(total, Number)));
}

void TBookLists::ClientHexDowloadCheck(THttpThread* Sender) {
  if (Sender->Status == hsOK) ClientSettings().ClientHexDownload = false;
}

void TBookLists::FileListDowned(THttpThread* Sender) {
  TBookRequestState& requests = BookRequestState();
  Label_TypeList->hide();
  HideLibraryPanels();
  window_.MarkIntakeStep(2);
  const std::string path = static_cast<TDownloadHttpThread*>(Sender)->Tag;
  auto fail = [&](const char* text) {
    requests.ListLoading = false;
    if (requests.BatchMode) {
      BookListState().LessonRowCount = 0;
      window_.MarkIntakeStep(20);
    } else {
      ChiShowMessage(G(text));
    }
  };
  if (Sender->Status != hsOK) return fail("无法连接到网络。");
  if (!rtl::FileExists(path)) return fail("没有内容。");
  requests.ListLoading = false;
  try {
    const rtl::TReadResult read = ReadBookListFile(path);
    if (read) {
      TakeInBookList(path, BookListState().OpenBookList.Header.ListId);
    } else if (read.What == rtl::TReadFailure::NotThisFormat) {
      TakeInPackage(path);
    } else {
      // A list whose parts do not fit the file: nothing to show and nothing to convert.
      rtl::LogError("book list " + path + " refused: " + Describe(read));
      ChiShowMessage(G("无法连接到网络。"));
    }
  } catch (const std::exception& e) {
    requests.ListLoading = false;
    rtl::LogError(std::string("book list intake failed: ") + e.what() + " Err");
    ChiShowMessage(G("下载失败") + (ClientSettings().ClientHexDownload ? "-1" : "0"));
  }
}

void TBookLists::TakeInBookList(const std::string& path, int32_t listId) {
  TBookRequestState& requests = BookRequestState();
  TBookListState& lists = BookListState();
  BuildLessonList(2, path);
  if (lists.OpenBookList.Records.empty()) return;
  window_.LoadBookPathLinks(listId);
  ShowBookList();
  if (HomeworkState().HomeworkMode == 1 && lists.OpenBookList.Header.HomeworkCapable == 0)
    ChiShowMessage(G("只有使用新版本的图书才能进行留作业的功能。"));
  window_.ShowLessonListPage();
  window_.MarkIntakeStep(3);

  if (requests.RequestedLessonId != 0) {
    int32_t found = 0;
    for (int32_t k = 1; k <= lists.LessonRowCount && found == 0; ++k)
      if (lists.LessonRows[static_cast<size_t>(k - 1)].LessonId == requests.RequestedLessonId) found = k;
    if (found == 0) {
      requests.RequestedLessonId = 0;
    } else {
      HideLibraryPanels();
      if (DrawGrid_BookList->isVisibleTo(DrawGrid_BookList->window())) {
        DrawGrid_BookList->selectRow(found - 1);
        if (found > DrawGrid_BookList->height() / std::max(1, DrawGrid_BookList->verticalHeader()->defaultSectionSize()))
          VekScrollbar1->SetPosition(found - 1);
      }
      const TLessonListRow& row = lists.LessonRows[static_cast<size_t>(found - 1)];
      if (row.DirIndex > 0) {
        requests.PendingLessonIndex = row.DirIndex;
        window_.EnterPendingLessonSoon();
        requests.RequestedLessonId = 0;
      } else {
        // Downloaded first; the table has the lesson entered once its book is here.
        DownloadLessonRow(found);
        requests.RequestedRow = found;
        return;
      }
    }
  }
  PrepareLocalLessonRows();
  requests.ListLoading = false;
  window_.ShowBookPage(listId);
}

void TBookLists::TakeInPackage(const std::string& path) {
  std::string working = FreeWorkingName(path + "a");
  if (!ConvertBookToPcm(path, working)) {
    ChiShowMessage(G("无法连接到网络。"));
    return;
  }
  rtl::DeleteFile(path);
  std::string book = path;
  if (!rtl::RenameFile(working, path)) book = working;  // the working copy then stays the book
  if (!JoinBookFile(book)) {
    ChiShowMessage(G("无法连接到网络。"));
    return;
  }
  window_.EnterConvertedLesson(LessonState().BokInfos->Count);
}

namespace {

// One file found under both paths (letter case not significant), or, where either is
// missing, the same path.
bool SameFile(const std::string& a, const std::string& b) {
  rtl::TFileStamp sa, sb;
  if (rtl::GetFileStamp(a, sa) && rtl::GetFileStamp(b, sb)) return sa.Device == sb.Device && sa.Inode == sb.Inode;
  return rtl::SamePath(a, b);
}

// The position of the file in the book file list, -1 when it is not listed.
int ListedBookIndex(const std::string& path) {
  const rtl::TStringList& names = BookWavState().WavFileNames.Names();
  for (int i = 0; i < names.Count(); ++i)
    if (SameFile(names[i], path)) return i;
  return -1;
}

// The book's data behind its audio: what the PCM copy keeps of the given file
// whatever form its audio has (lesson entries, version, texts, pictures).
bool ReadBookData(const std::string& path, std::string& data) {
  auto file = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead);
  uint32_t riffLength = 0;
  if (!file || file->Size() < 8) return false;
  file->SetPosition(4);
  if (file->Read(&riffLength, 4) != 4) return false;
  const int64_t at = static_cast<int64_t>(riffLength) + 8;
  if (at >= file->Size()) return false;
  data.resize(static_cast<size_t>(file->Size() - at));
  file->SetPosition(at);
  return file->Read(data.data(), static_cast<int64_t>(data.size())) == static_cast<int64_t>(data.size());
}

bool SameBookData(const std::string& a, const std::string& b) {
  std::string da, db;
  return ReadBookData(a, da) && ReadBookData(b, db) && da == db;
}

// The last lesson of the book file in the directory, 0 when it has none there.
int32_t LastLessonOfBook(int bookFileIndex) {
  TBokInfosClass& infos = *LessonState().BokInfos;
  for (int32_t k = infos.Count; k >= 1; --k)
    if (infos.GetBookFileIndex(k) == bookFileIndex) return k;
  return 0;
}

}  // namespace

std::string TBookLists::BookNotOpenedText(const std::string& fileName, TBookFileError error) {
  return rtl::Gbk("课本文件无法打开：") + fileName + "\r\n" + BookFileErrorText(error);
}

bool TBookLists::OpenLocalBook(const std::string& fileName) {
  // A book that cannot be opened says so: the learner would otherwise be left on an
  // empty page with the reason in the log alone.
  TBookReadResult read = TBookFileReader().Open(fileName);
  if (read && !EnterLocalBook(fileName)) read = TBookReadResult::Failed(TBookFileError::BadOffset, "book file");
  if (read) return true;
  rtl::LogError("Book file not opened: " + fileName + ": " + Describe(read));
  ChiShowNotice(BookNotOpenedText(fileName, read.What));
  return false;
}

bool TBookLists::EnterLocalBook(const std::string& fileName) {
  // A book given again is the book already listed, as it stands or as its copy under
  // Temp/: its lessons are in the directory with the learner's study, found by their
  // ids at start. A fresh copy each time would be a fresh lesson, studied from nothing.
  const std::string target = ProgramState().DataRoot() + "Temp/" + rtl::ExtractFileName(fileName);
  const bool givenAsCopy = SameFile(fileName, target);
  int book = ListedBookIndex(fileName);
  if (book < 0 && !givenAsCopy) {
    book = ListedBookIndex(target);
    if (book >= 0 && !SameBookData(fileName, target)) {
      // A new edition under the same name: the listed copy is made anew and its
      // lessons read again in their places, keeping their study.
      const std::string working = FreeWorkingName(target, fileName);
      if (!ConvertBookToPcm(fileName, working)) return false;
      if (SameFile(working, target)) {
        for (int32_t k = 1; k <= LessonState().BokInfos->Count; ++k)
          if (LessonState().BokInfos->GetBookFileIndex(k) == book) RefreshLessonRecord(book, k);
      } else {
        if (!JoinBookFile(working)) return false;
        book = BookWavState().WavFileNames.LastIndex();
      }
    }
  }
  if (book >= 0 && LastLessonOfBook(book) == 0 && !ReadBookDirectory(book)) return false;
  if (book < 0 && givenAsCopy && IsPcmBook(fileName)) {
    // Given from Temp/ under its own name, a book that plays as it is joins as it is.
    if (!JoinBookFile(fileName)) return false;
    book = BookWavState().WavFileNames.LastIndex();
  }
  if (book < 0) {
    const std::string working = FreeWorkingName(target, fileName);
    if (!ConvertBookToPcm(fileName, working) || !JoinBookFile(working)) return false;
    book = BookWavState().WavFileNames.LastIndex();
  }
  EnterLastLesson(LastLessonOfBook(book));
  return true;
}

std::string TBookLists::FreeWorkingName(std::string target, const std::string& source) const {
  auto taken = [](const std::string& p) { return rtl::FileExists(p) || rtl::DirectoryExists(p); };
  // The file the copy is made from is never the one freed for it.
  bool keep = !source.empty() && SameFile(source, target);
  if (taken(target) && !keep) rtl::DeleteFile(target);
  // What cannot be replaced stays: the copy gets a fresh name instead.
  const std::string temp = ProgramState().DataRoot() + "Temp/";
  rtl::ForceDirectories(temp);
  while (keep || taken(target)) {
    target = temp + std::to_string(rtl::Random(100000)) + ".mivoa";
    keep = false;
  }
  return target;
}

bool TBookLists::IsPcmBook(const std::string& path) {
  TWaveFormatInfo format, wanted;
  if (auto in = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead)) ReadRiffInfo(*in, format);
  MakePcmFormat(2, wanted);
  return format.FormatSize > 0 && format.FormatTag() == wanted.FormatTag();
}

bool TBookLists::ConvertBookToPcm(const std::string& source, const std::string& target) {
  // The copy plays as PCM: a PCM book is copied as it is, an MP3 book decoded.
  TWaveFormatInfo wanted;
  MakePcmFormat(2, wanted);
  const bool done = IsPcmBook(source) ? rtl::CopyFile(source, target, false) : ConvertWavFormat(source, target, wanted);
  if (!done) rtl::LogError("Book file not converted: " + source);
  return done;
}

bool TBookLists::JoinBookFile(const std::string& path) {
  TWavFileNamesList& books = BookWavState().WavFileNames;
  books.Add(path);
  TBookListClass& recent = BookListState().LastOpenedBooks;
  if (recent.Count == 0)
    recent.AddBook(G("米沃英语学习平台"), "", 0);
  else
    recent.Names[0] = G("米沃英语学习平台");
  window_.RepaintTitleBar();
  if (ReadBookDirectory(books.LastIndex())) return true;
  books.DeleteLast();
  return false;
}

void TBookLists::EnterLastLesson(int32_t lessonIndex) {
  window_.ShowAndEnterLesson(lessonIndex > 0 ? lessonIndex : LessonState().BokInfos->Count);
}

}  // namespace vizu
