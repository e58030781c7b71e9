// The book page: its requests come as navigations carrying "WorkAction", the
// program answers by calling the page's script functions. Every request is outside
// input: the ones that change files come only from the product's own pages.
#include <algorithm>
#include <iterator>
#include <memory>

#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonState.h"
#include "book/ListNames.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "foundation/ProductSites.h"
#include "foundation/WebBrowserWithUI.h"
#include "study/Account.h"
#include "mainwindow/FileSystem.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/PageScript.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "vcl/Controls.h"
#include "voice/AdvancedwavPlayer.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

// Row text sent to the page per script call, about.
constexpr size_t kBatchChars = 450;

// The category path above the book list: its labels in a row, each 22 pixels after the
// last, measured in the font the header draws them with.
constexpr int kPathFontHeight = 14;
constexpr int kPathGap = 22;

// One label of the path as laid out by PathLabels; painting and hit testing both use it, so a
// click lands on what is drawn.
struct TPathLabel {
  int line;  // in BookPathLinks
  int x;     // where the label starts; its ">" sits 15 pixels before
  int width;
  std::string text;
};

// Lays the labels out from the left. With widths 40 and 30 the first starts at 22 and ends at 62,
// the second starts at 84. The canvas keeps the font set here, and PaintBookPathLinks draws with
// it.
std::vector<TPathLabel> PathLabels(const rtl::TStringList& lines, vcl::TCanvas& canvas) {
  canvas.Font = vcl::TFont{"SimSun", kPathFontHeight, vcl::clBlack, vcl::GB2312_CHARSET};
  std::vector<TPathLabel> labels;
  int x = 0;
  for (int k = 0; k < lines.Count(); ++k) {
    std::string text;
    GetMirrorLabel(lines[k], text);
    // A line without a label takes no room, so a label's place in the result can differ from its
    // line number; that is why line is stored.
    if (text.empty()) continue;
    const int width = canvas.TextWidth(text);
    labels.push_back({k, x + kPathGap, width, text});
    x += width + kPathGap;
  }
  return labels;
}

// The path's addresses come from the site's reply: only a page under the client site
// may be opened from them, never another host, scheme or a way out of the site.
bool IsSiteRelativeAddress(const std::string& address) {
  const std::string path = rtl::LowerCase(address.substr(0, address.find_first_of("?#")));
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return false;
  // The percent forms stand for ".", "/" and "\", which would otherwise pass here and be decoded
  // later on.
  for (const char* bad : {":", "//", "\\", "..", "%2e", "%2f", "%5c"})
    if (path.find(bad) != std::string::npos) return false;
  // Control characters are refused in the whole address, query and fragment included.
  return std::none_of(address.begin(), address.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

std::string G(const char* utf8) { return rtl::Gbk(utf8); }

}  // namespace

// Works byte by byte: quotes, backslashes, "<" and control characters are escaped, so the text
// cannot end the literal early.
std::string JsStringLiteral(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      // Without this a "</script>" inside the text could close a script element that holds the
      // call.
      case '<': out += "\\x3c"; break;
      default:
        // The cast matters: bytes from 0x80 up would be negative as signed char and be escaped
        // too. A tab (0x09) comes out as \x09.
        if (static_cast<unsigned char>(c) < 0x20) {
          static const char* hex = "0123456789abcdef";
          out += "\\x";
          out += hex[(c >> 4) & 0xF];
          out += hex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out + "'";
}

// The comma counts towards the size: a batch of 300 still takes a row of 149 (450 in all), while a
// row of 150 would make 451 and starts a new batch. Row order is kept.
std::vector<std::string> BookItemBatches(const std::vector<std::string>& rows) {
  std::vector<std::string> batches;
  std::string batch;
  for (const std::string& row : rows) {
    // A row longer than a batch goes alone: never an empty batch.
    if (!batch.empty() && batch.size() + 1 + row.size() > kBatchChars) {
      batches.push_back(batch);
      batch.clear();
    }
    if (!batch.empty()) batch += ",";
    batch += row;
  }
  if (!batch.empty()) batches.push_back(batch);
  return batches;
}

namespace {

// The names match exactly, case included. A name added here also needs its own branch in
// HandleWorkAction, or it falls into the last one and is taken as GoForward.
const char* const kPageActions[] = {"LoadBookList", "DownloadBook", "DeleteBook", "StudyBook", "PauseBook",
                                    "DownloadAllBook", "Refresh", "GoBack", "GoForward"};

bool IsPageAction(const std::string& action) {
  return std::find(std::begin(kPageActions), std::end(kPageActions), action) != std::end(kPageActions);
}

}  // namespace

// The log-out address is matched anywhere in the URL and in any case, unlike the action names.
bool TWebPanels::AsksTheWindow(const std::string& Url) {
  return IsPageAction(GetUrlParam(Url, "WorkAction")) || rtl::LowerCase(Url).find("/login/logout/") != std::string::npos;
}

// The classroom's link is no page's request: the book page shown speaks for it.
bool TWebPanels::HandleClientLink(const std::string& link) {
  return HandleWorkAction(WebBrowser_Book_UI, link, IsProductOrigin(WebBrowser_Book_UI->LocationURL()));
}

void TWebPanels::RunPageScript(const std::string& Script) { ExecPageScript(*WebBrowser_Book_UI, Script); }

// True means only that the request was recognised: a refused or postponed one also returns true,
// so that the browser does not load the request's address as a page.
bool TWebPanels::HandleWorkAction(TWebBrowserWithUI* Browser, const std::string& Url, bool FromProduct) {
  const std::string action = GetUrlParam(Url, "WorkAction");
  if (!IsPageAction(action)) return false;
  // Only the product may load lists into the page or remove lessons.
  if (!FromProduct && (action == "LoadBookList" || action == "DeleteBook" || action == "PauseBook")) {
    rtl::Log("Book page request refused from " + Browser->AskingOrigin() + " in " + Browser->LocationURL() + ": " +
             action);
    return true;
  }
  // A missing or non-numeric id becomes 0.
  const int32_t id = rtl::StrToIntDef(GetUrlParam(Url, "id"), 0);
  // These three work on the lesson rows, which the list now loading is about to replace.
  if (BookPageLoading && (action == "DownloadBook" || action == "DeleteBook" || action == "StudyBook")) {
    ChiShowMessage(G("正在加载，请稍候。"));
    return true;
  }
  if (action == "LoadBookList") {
    // The list address is taken up to the end of the request, so its own "&" parameters stay part
    // of it.
    LoadBookListPage(Browser, GetUrlParamToEnd(Url, "Url"));
  } else if (action == "DownloadBook") {
    DownloadPageBook(id);
  } else if (action == "DeleteBook" || action == "PauseBook") {
    RemovePageBook(id);
  } else if (action == "StudyBook") {
    StudyPageBook(id);
  } else if (action == "DownloadAllBook") {
    DownloadAllPageBooks();
  } else {
    // Tells a FillBookListPage still feeding rows to stop, since the page they were meant for is
    // going.
    if (Browser == WebBrowser_Book_UI) BookPageNavigated = true;
    const std::string target = action == "Refresh"  ? Browser->GetCurrentUrl()
                               : action == "GoBack" ? Browser->GetBackUrl()
                                                    : Browser->GetForwardUrl();
    // The target is queued as an ordinary address, and replaces whatever this browser was already
    // waiting for.
    if (!target.empty()) NavigateBrowser(Browser, target, true);
  }
  return true;
}

void TWebPanels::LoadBookListPage(TWebBrowserWithUI*, const std::string& Url) {
  if (!IsWebAddress(Url)) {
    rtl::Log("Book list address refused: " + Url);
    return;
  }
  // Cleared at the start, so only a move made after this request makes FillBookListPage give up.
  BookPageNavigated = false;
  BookPageLoading = true;
  // Only a plain name: no folder of its own, no way out of Temp.
  const std::string name = BareFileName(Url.substr(0, Url.find('?')));
  // Addresses that differ only in their query share one target; the transfer replaces the file
  // only once the reply is whole.
  const std::string target = ProgramState().DataRoot() + "Temp/" + name + ".mivo";
  auto* thread = window_.StartReplacingTransfer(Url, target, bookPageSerial_, [this, target](THttpThread* t) {
    BookPageLoading = false;
    // On failure the rows and the page stay as they are.
    if (t->Status == hsOK && rtl::FileExists(target)) FillBookListPage(target);
  });
  // The completion cannot run without a thread, so the flag is cleared here; left set, it would
  // block download, delete and study requests.
  if (!thread) {
    BookPageLoading = false;
    return;
  }
  thread->Start();
}

// Turns a downloaded list into the lesson rows, then feeds them to the page in batches. Messages
// are processed between script calls, so the learner can navigate away halfway; BookPageNavigated
// is how the loop finds out.
void TWebPanels::FillBookListPage(const std::string& ListFile) {
  if (!ReadBookListFile(ListFile)) return;
  if (BookPageNavigated) {
    BookPageNavigated = false;
    return;
  }
  window_.RepaintBars();
  BuildLessonList(2, ListFile);
  // Checked before the page is cleared: an empty list leaves the items on the page.
  if (BookListState().OpenBookList.Records.empty()) return;
  RunPageScript("clearbookitem();");
  rtl::ProcessMessages();
  // All rows are turned into text before the first batch goes out, because handlers run by
  // ProcessMessages may change the row table.
  std::vector<std::string> rows;
  for (int32_t row = 1; row <= BookListState().LessonRowCount; ++row) {
    std::string json;
    LessonRowToJson(row, json);
    rows.push_back(json);
  }
  for (const std::string& batch : BookItemBatches(rows)) {
    // The page moved on: what is left is not its business.
    if (BookPageNavigated) {
      BookPageNavigated = false;
      return;
    }
    // The batch travels as a string holding a JSON array: the row {"id":7} is sent as
    // '[{\"id\":7}]'.
    RunPageScript("addbookitems(" + JsStringLiteral("[" + batch + "]") + ");");
    rtl::ProcessMessages();
  }
}

void TWebPanels::SetPageDownloadState(int32_t LessonID, bool Done) {
  // The function names, spelling included, must match those the page's script defines.
  RunPageScript("update_dowload_state('" + std::to_string(LessonID) + "'," + (Done ? "true" : "false") + ");");
}

void TWebPanels::SetPageDownloadProgress(int32_t LessonID, const std::string& Text) {
  RunPageScript("update_dowload_progress('" + std::to_string(LessonID) + "'," + JsStringLiteral(Text) + ");");
}

void TWebPanels::DownloadPageBook(int32_t LessonID) {
  // A lesson whose audio is already on this machine is not queued, and the page is told at once
  // that it is done.
  if (FileSystem().AddToQueue(LessonID))
    SetPageDownloadProgress(LessonID, "0%");
  else
    SetPageDownloadState(LessonID, true);
}

void TWebPanels::DownloadAllPageBooks() {
  TFileSystem& queue = FileSystem();
  // While paused, the added ids gather in PendingIds, so DownloadQueueEvent can hand the page
  // "12,15" in one call instead of one call per lesson.
  queue.Paused = true;
  for (int32_t row = 1; row <= BookListState().LessonRowCount; ++row)
    queue.AddToQueue(BookListState().LessonRows[static_cast<size_t>(row - 1)].LessonId);
  queue.Paused = false;
}

// Opens the lesson if it is on this machine, otherwise queues its download. When that was the only
// lesson queued, fsSingleReported calls this again and the lesson opens then.
void TWebPanels::StudyPageBook(int32_t LessonID) {
  const int32_t row = FileSystem().IndexOfBook(LessonID);
  if (row <= 0) return;
  // The lesson open until now is closed first: its study is saved under its own number.
  window_.CloseCurBok();
  // IndexOfBook counts from 1 and the vector from 0. A DirIndex of 0 means there is no local
  // lesson to enter.
  StudyState().CurLessonIndex = BookListState().LessonRows[static_cast<size_t>(row - 1)].DirIndex;
  if (StudyState().CurLessonIndex <= 0) {
    DownloadPageBook(LessonID);
    return;
  }
  window_.EnterMode(AccountState().OfflineMode ? 3 : 0);
  // Tested again because EnterMode lies in between: the lesson page comes up only if a lesson is
  // still current.
  if (StudyState().CurLessonIndex > 0) {
    window_.MakeLessonPanelAvailable();
    VekButton_Panel_LessonClick();
    places_.Panel_Lessons.raise();
    window_.RepaintBars();
  }
}

// Serves both delete and pause. A lesson that is only queued or downloading has no DirIndex, so it
// just leaves the queue; one on this machine also loses its files.
void TWebPanels::RemovePageBook(int32_t LessonID) {
  FileSystem().RemoveFromQueue(LessonID);
  const int32_t row = FileSystem().IndexOfBook(LessonID);
  if (row > 0) {
    TLessonListRow& r = BookListState().LessonRows[static_cast<size_t>(row - 1)];
    if (const int32_t dir = r.DirIndex; dir > 0) {
      // The lesson and the player are closed before the files are deleted, since an open file may
      // not be deletable. This closes whichever lesson is open.
      window_.CloseCurBok();
      StudyState().CurLessonIndex = 0;
      if (Form3 && Form3->Player) Form3->Player->Close();
      // The number lives on in dir, which the calls below still need after the row is cleared.
      r.DirIndex = 0;
      std::string file;
      GetLessonBookFile(dir, file);
      LessonState().BokInfos->GetLesson(dir).LessonId = 0;
      r.State = 0;
      if (!file.empty()) {
        rtl::DeleteFile(file);
        rtl::DeleteFile(file + "s");
      }
    }
  }
  SetPageDownloadState(LessonID, false);
}

// Passes the queue's state changes on to the page. Idle and fsSingleFinished need no answer and
// end in the default branch.
void TWebPanels::DownloadQueueEvent(TFileSystem* Sender) {
  switch (Sender->State) {
    case fsProgress: SetPageDownloadProgress(Sender->CurrentId, Sender->ProgressText); break;
    case fsDone: SetPageDownloadState(Sender->CurrentId, true); break;
    case fsFailed:
      SetPageDownloadState(Sender->CurrentId, false);
      // Shown only once no lesson is waiting, so a run of failures does not raise a box for each.
      if (AccountState().OfflineMode && Sender->Queue.Empty()) ChiShowMessage(G("连接失败。"));
      break;
    case fsPendingList: RunPageScript("download_all_book_Info(" + JsStringLiteral(Sender->PendingIds) + ");"); break;
    case fsSingleReported: StudyPageBook(Sender->CurrentId); break;
    default: break;
  }
}

void TWebPanels::TimerDownloadQueryTimer() {
  FileSystem().Poll([this](TFileSystem* sender) { DownloadQueueEvent(sender); });
}

// ---- the category path above the book list ----

void TWebPanels::LoadBookPathLinks(int32_t ID) {
  auto* thread = new TDownloadHttpThread(
      ProgramState().ClientServiceUrl + "book/path/?ID=" + std::to_string(ID), std::make_unique<rtl::TMemoryStream>(),
      [this, alive = std::weak_ptr<bool>(alive_)](THttpThread* t) {
        // The transfer can finish after the panels are gone; nothing of this object may be touched
        // before the check.
        auto a = alive.lock();
        if (!a || !*a) return;
        if (t->Status == hsOK) {
          // The reply was written to this stream, so reading must start again from the beginning.
          // A failed reply leaves the earlier path in place.
          t->Stream->SetPosition(0);
          BookPathLinks.LoadFromStream(*t->Stream);
        }
        places_.PaintBox_BookList_Top.update();
      },
      false, false, "", "", true);
  thread->UseLimits(TTransferKind::Reply);
  thread->Start();
}

void TWebPanels::PaintBookPathLinks(vcl::TCanvas& Canvas) {
  // Must come before the drawing, as it also sets the canvas font.
  const std::vector<TPathLabel> labels = PathLabels(BookPathLinks, Canvas);
  Canvas.Brush.Style = vcl::bsClear;
  for (const TPathLabel& label : labels) {
    // The first label shown always starts at 22 and gets no ">". A second one at 84 has its ">" at
    // 69.
    if (label.x > kPathGap) Canvas.TextOut(label.x - 15, 15, ">");
    Canvas.TextOut(label.x, 15, label.text);
  }
}

int TWebPanels::BookPathLinkAt(int X, int Y) {
  // The text is drawn from 15 with a 14 pixel font, so the band leaves about a pixel above and
  // below; sideways, a label at 22 of width 40 answers from 21 to 63.
  if (Y < 14 || Y > 30) return -1;
  for (const TPathLabel& label : PathLabels(BookPathLinks, places_.PaintBox_BookList_Top.Canvas()))
    if (X >= label.x - 1 && X <= label.x + label.width + 1) return label.line;
  return -1;
}

void TWebPanels::PaintBox_BookList_TopMouseMove(int X, int Y) {
  if (BookPathLinkAt(X, Y) >= 0)
    places_.PaintBox_BookList_Top.setCursor(Qt::PointingHandCursor);
  else
    places_.PaintBox_BookList_Top.unsetCursor();
}

void TWebPanels::PaintBox_BookList_TopMouseDown(int X, int Y) {
  const int line = BookPathLinkAt(X, Y);
  if (line < 0) return;
  std::string address;
  GetMirrorUrl(BookPathLinks[line], address);
  if (!IsSiteRelativeAddress(address)) {
    rtl::Log("Category path address refused: " + address);
    return;
  }
  // The book panel is brought up first; the address queued after it then replaces any request
  // already waiting for that browser.
  places_.VekButton_Panel_Book.Click();
  NavigateBrowser(WebBrowser_Book_UI, ProgramState().ClientServiceUrl + address, true);
}

}  // namespace vizu
