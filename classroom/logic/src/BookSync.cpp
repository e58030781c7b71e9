#include "classlogic/BookSync.h"

#include <algorithm>

#include "classlogic/ClassRecording.h"
#include "rtl/LinkPaths.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

// A peer names a book file, never a place: only the name after the last separator
// is kept, and a name of dots is none.
std::string BareFileName(const std::string& Name) {
  const size_t cut = Name.find_last_of("/\\:");
  std::string bare = cut == std::string::npos ? Name : Name.substr(cut + 1);
  if (bare.find_first_not_of('.') == std::string::npos) bare.clear();
  return bare;
}

}  // namespace

TBookNavigation DecideBookNavigation(const std::string& Url, const std::string& LocalCourseFolder) {
  static const std::string marker = "mivo://<UrlWorkDir>/";
  const size_t at = Url.find(marker);
  if (at != std::string::npos) {
    const std::string rest = Url.substr(0, at) + Url.substr(at + marker.size());
    const size_t hash = rest.find('#');
    if (hash == std::string::npos) return {TBookNavigation::Follow, Url};
    // A saved page lies in the course folder, however the link spells its way there;
    // the pane is sent to the file that was judged, not to the link's spelling of it.
    const std::string page = rtl::LinkPathInFolder(rest.substr(0, hash), LocalCourseFolder);
    if (page.empty()) return {TBookNavigation::Cancel, {}};
    return {TBookNavigation::Local, "mhtml:" + rtl::FileUrlOf(page) + rest.substr(hash)};
  }
  if (rtl::StartsText("MIVO://", Url)) return {TBookNavigation::Follow, Url};
  if (IsWebUrl(Url) || Url == "about:blank") return {TBookNavigation::Proceed, Url};
  return {TBookNavigation::Cancel, {}};
}

TBookView ReadBookView(IM_Mivo_Message_Class& Message) {
  TBookView v;
  v.Book.BookID = Message.GetIntValue("BookID", 0);
  v.Book.BookWavStart = Message.GetIntValue("BookWavStart", 0);
  v.Book.BookFileName = BareFileName(Message.GetValue("BookFileName"));
  v.Book.LanguageID = Message.GetIntValue("LanguageID", 1);
  v.WebVisible = Message.GetIntValue("WebVisible", 0);
  v.Book.ListFileID = Message.GetIntValue("ListFileID", 0);
  v.Book.PanelID = Message.GetIntValue("PanelID", 0);
  v.Book.HomeworkID = Message.GetIntValue("HomeworkID", 0);
  v.Book.ListFileName = Message.GetValue("ListFileName");
  v.LinkUrl = Message.GetValue("Link_Url");
  v.PageUrl = Message.GetValue("Page_Url");
  return v;
}

TBookVerdict JudgeBookState(const TBookSender& s) {
  if (s.Uid == 0) return TBookVerdict::Drop;
  if (s.ReplayingLocally) return TBookVerdict::Replay;
  if (!s.Known || s.Level <= 7) return TBookVerdict::Drop;
  if (s.Uid != s.PodiumOneId) return TBookVerdict::Drop;
  // The teacher hears its own state back; only a recording it plays into the room
  // speaks for it then.
  if (s.Uid == s.OwnId && !s.RoomRecordPlaying && s.RoomPlayback <= 0) return TBookVerdict::Drop;
  return TBookVerdict::Apply;
}

bool IsUsableBookView(const TBookView& v, const std::string& ClassHomeUrl) {
  const bool names = (v.Book.BookID != 0 && v.Book.ListFileID != 0) || v.WebVisible != 0;
  if (!names) return false;
  if (v.WebVisible == 1 && v.LinkUrl == ClassHomeUrl) return false;
  if (v.WebVisible == 2 && v.PageUrl.empty()) return false;
  return true;
}

int32_t NextLanguageId(int32_t LanguageId) { return LanguageId % 2 + 1; }

int32_t SentLanguageId(int32_t LanguageId) { return LanguageId >= 3 ? 0 : LanguageId; }

bool NeedsBoardPageLoad(const std::string& PageUrl, const std::string& LoadedPageUrl) {
  // Only a web address: a peer's page must not name a local file.
  return IsWebUrl(PageUrl) && PageUrl != LoadedPageUrl;
}

TBoardPageOutcome BoardPageLoaded(int64_t BytesRead, int32_t RetryCount) {
  TBoardPageOutcome o;
  if (BytesRead >= kBoardPageMinBytes) return o;
  o.WhitePage = true;
  o.RetryCount = RetryCount;
  if (RetryCount < kBoardPageRetries) {
    o.Retry = true;
    o.RetryCount = RetryCount + 1;
  }
  return o;
}

TBoardMargins BoardMargins(int32_t Width, int32_t Height) {
  const int32_t m = (Width - Height * 4 / 3) / 3;
  if (m < 2) return {1, Width - 2};
  return {m, Width - 2 * m};
}

namespace {

TCoursePages PagesAt(std::vector<std::string> Lines, int32_t Count, int32_t Current) {
  TCoursePages p;
  p.Lines = std::move(Lines);
  p.PageCount = Count;
  p.CurrentPage = std::clamp(Current, 1, Count);
  return p;
}

}  // namespace

std::optional<TCoursePages> ReadTeachplanPages(std::vector<std::string> Lines) {
  std::erase_if(Lines, [](const std::string& l) { return l.empty(); });
  Lines.insert(Lines.begin(), "1");
  if (Lines.size() <= 2) return std::nullopt;
  const int32_t start = rtl::StrToIntDef(Lines[1], 0);
  const auto count = static_cast<int32_t>(Lines.size()) - 2;
  return PagesAt(std::move(Lines), count, start + 1);
}

std::optional<TCoursePages> ReadCourseFilePages(std::vector<std::string> Lines) {
  if (Lines.size() < 3) return std::nullopt;
  const int32_t status = rtl::StrToIntDef(Lines[0], -1);
  const int32_t count = rtl::StrToIntDef(Lines[1], -1);
  if (status != 1 || count <= 0) return std::nullopt;
  const auto given = static_cast<int32_t>(Lines.size()) - 2;
  return PagesAt(std::move(Lines), std::min(count, given), 1);
}

}  // namespace vizu
