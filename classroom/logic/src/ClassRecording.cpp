/*
 * Keeps class recordings on the local disk and plays them back from there. GetRecordLink downloads
 * a recording, has CutRecordFile copy the wanted time range out of it, and answers with a link to
 * the result. During the cut, links to web pages in book states are turned into links to saved
 * archives. TLocalReplay reads such a block file piece by piece, and its Tick, called again and
 * again, hands over the messages that have become due. The URL helpers give pages and recordings
 * names that can serve as file names.
 */
#include "classlogic/ClassRecording.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "foundation/BlockingTransfers.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

// DecideBookNavigation looks for this same text to recognize a saved page, so the two must stay
// equal.
constexpr char kWorkDirLink[] = "mivo://<UrlWorkDir>/";
constexpr double kJumpSeconds = 5.0;
constexpr size_t kMaxAnchor = 100;

// A book state's page link becomes a link to its saved archive; the message is
// left alone when the page is not on the web or could not be saved.
bool RewriteBookLink(IM_Mivo_Message_Class& Message, const TRecordCut& Cut) {
  const std::string link = Message.GetValue("Link_Url");
  if (!Cut.SavePage || link == Cut.SiteBookPage) return false;
  const size_t hash = link.find('#');
  const std::string page = link.substr(0, hash);
  // The anchor keeps its '#', which counts towards the limit.
  const std::string anchor = hash == std::string::npos ? std::string() : link.substr(hash, kMaxAnchor);
  // Anything but a web page (a local file, a script) is no page of the class.
  if (!IsWebUrl(page)) return false;
  const std::string fileName = FlattenUrl(page, Cut.VideoHost) + ".mht";
  if (!Cut.SavePage(page, Cut.Folder + fileName)) return false;
  Message.SetValue("Link_Url", WorkDirLink(fileName) + anchor);
  return true;
}

}  // namespace

std::string FlattenUrl(const std::string& Url, const std::string& VideoHost) {
  std::string s = rtl::ReplaceAll(rtl::LowerCase(Url), "http://", "");
  if (!VideoHost.empty()) s = rtl::ReplaceAll(s, rtl::LowerCase(VideoHost) + "/", "");
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '/' || c == '.' || c == '?' || c == '&')
      out += '_';
    else if (c != '=')
      out += c;
  }
  return out;
}

// The slash stays with Base, so Base and Name joined give Url again; a Url ending in a slash has
// an empty Name. Base is written before Name is taken, so neither may be the string passed as Url.
void SplitUrl(const std::string& Url, std::string& Base, std::string& Name) {
  const size_t slash = Url.rfind('/');
  if (slash == std::string::npos) {
    Base.clear();
    Name = Url;
    return;
  }
  Base = Url.substr(0, slash + 1);
  Name = Url.substr(slash + 1);
}

// Works byte by byte, so "a b?x" becomes "a%20b%3Fx" and a character of several bytes gives
// several escapes. '%' is among the kept ones, so escapes already in the text are not escaped
// again.
std::string EscapeUrlKeepPath(const std::string& Text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kKept = "@!$%'()*-./:_";
  std::string out;
  out.reserve(Text.size());
  for (unsigned char c : Text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (alnum || kKept.find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool IsWebUrl(const std::string& Url) {
  return rtl::StartsText("http://", Url) || rtl::StartsText("https://", Url);
}

std::string WorkDirLink(const std::string& FileName) { return kWorkDirLink + FileName; }

// False means that Dest could not be created. A source that is empty or cannot be opened still
// answers true and leaves Dest without records.
bool CutRecordFile(const std::string& Source, const std::string& Dest, const TRecordCut& Cut) {
  IM_Mivo_Block_File out;
  if (out.Open(Dest, kBlockFileCreate) < 0) return false;
  IM_Mivo_Block_File in;
  if (in.Open(Source, kBlockFileReadShared) <= 0) return true;
  int64_t position = 0;
  while (position >= 0) {
    std::vector<TBlockRecord> records;
    position = in.ReadRecords(position, records);
    // A read that brings nothing may still answer with a position, so the position alone would not
    // end the loop.
    if (records.empty()) break;
    for (TBlockRecord& record : records) {
      IM_Mivo_Message_Class message;
      message.LoadFromBody(record.Data.data(), static_cast<int32_t>(record.Data.size()));
      if (message.GetValue("MAC") != "ConBook") {
        // Book states are kept whatever their time; other messages must lie between Start and End,
        // both included.
        if (record.Time < Cut.Start || record.Time > Cut.End) continue;
      } else if (RewriteBookLink(message, Cut)) {
        // A record holds the message without the first four bytes of its packed form.
        record.Data = message.Packed().substr(4);
      }
      out.AppendRecord(record);
    }
  }
  return true;
}

// Link stays empty on every way out but the last. Cut is a copy because the range and the folder
// are filled in here.
void GetRecordLink(const std::string& Folder, const std::string& Url, const std::string& PageName,
                   std::string& Link, const std::string& UserService, TRecordCut Cut) {
  Link.clear();
  const size_t at = rtl::LowerCase(Url).find("recordid=");
  if (at == std::string::npos) return;
  const std::string query = Url.substr(at, 50);
  const std::string name = FlattenUrl(PageName, Cut.VideoHost) + ".Dat";
  const std::string file = Folder + name;
  namespace fs = std::filesystem;
  std::error_code ec;
  // A recording fetched before is used again without asking the server.
  if (!fs::exists(file, ec)) {
    rtl::TStringList range;
    HttpGetToList(UserService + "download_Video/Gettime.asp?" + query, range);
    // Without both ends there is nothing to cut to: the page keeps its online link.
    if (range.Count() < 2) return;
    Cut.Start = Cut.End = 1;
    rtl::TryStrToDateTime(rtl::Trim(range[0]), Cut.Start);
    rtl::TryStrToDateTime(rtl::Trim(range[1]), Cut.End);
    Cut.Folder = Folder;
    // The download and the cut have names of their own, and the rename comes last. A stop halfway
    // thus leaves nothing under the final name, which the check above would take for a finished
    // recording.
    const std::string download = file + ".part";
    const std::string cut = file + "a";
    fs::remove(cut, ec);
    try {
      HttpGetToFile(UserService + "download_Video/?" + query, download);
    } catch (const rtl::EFileError&) {
      return;
    }
    // An empty recording kept under the final name would be reused for good.
    if (!fs::exists(download, ec) || fs::file_size(download, ec) == 0) {
      fs::remove(download, ec);
      return;
    }
    const bool written = CutRecordFile(download, cut, Cut);
    fs::remove(download, ec);
    if (!written) {
      fs::remove(cut, ec);
      return;
    }
    fs::rename(cut, file, ec);
    if (ec) return;
  }
  Link = "mivo://?Record=" + name;
}

// Hands over the messages due at Now, possibly several or none. Stopped means that the file cannot
// be read, that nothing is left, or that too many messages in a row had the same time.
TLocalReplay::TState TLocalReplay::Tick(rtl::TDateTime Now,
                                         const std::function<void(IM_Mivo_Message_Class&)>& OnCommand) {
  int64_t p0 = 0;
  bool advanced = false;
  // Refills before the list runs dry and opens the file just for that read; a position of -1 means
  // the end was reached.
  if (pending_.size() <= 2 && position_ >= 0) {
    IM_Mivo_Block_File file;
    size_t before = pending_.size();
    size_ = file.Open(fileName_, kBlockFileReadShared);
    // A recording that cannot be read will never play: waiting on it would keep
    // the class in replay for good.
    if (size_ <= 0) return TState::Stopped;
    p0 = position_;
    position_ = file.ReadRecords(position_, pending_);
    advanced = pending_.size() > before;
    // A read that brings nothing is the end of the recording (the reader then
    // answers with its block's start, which would replay it again).
    if (!advanced) position_ = -1;
  }
  if (pending_.empty()) return TState::Stopped;
  // After a read from the very start, a first record with these four bytes zero is dropped without
  // being played.
  if (p0 == 0 && advanced && pending_.front().Lead[4] == 0 && pending_.front().Lead[5] == 0 &&
      pending_.front().Lead[6] == 0 && pending_.front().Lead[7] == 0) {
    pending_.erase(pending_.begin());
    if (pending_.empty()) return TState::Playing;
  }

  barVisible_ = true;
  // Shows how far the file has been read, a little ahead of what was played: 300 of 1200 gives 25.
  // It stands still while barHeld_ is set.
  if (!barHeld_ && size_ > 0 && position_ >= 0) barPosition_ = static_cast<int>(position_ * 100 / size_);
  const double jump = kJumpSeconds / rtl::kSecondsPerDay;
  while (!pending_.empty()) {
    const rtl::TDateTime t = pending_.front().Time;
    rtl::TDateTime replay = Now - base_;
    // Now less base_ is the replay's clock. A message 3 seconds ahead is waited for; one more than
    // 5 seconds off in either direction moves base_ so that it is due now. This skips long pauses
    // and also sets the clock after a seek.
    if (t > replay + jump || t < replay - jump) base_ = Now - t;
    replay = Now - base_;
    if (t > replay) return TState::Playing;
    const double d = t - lastTime_;
    // Times are in days, so 0.00001 is just under a second. A step of about one whole day counts
    // as no step too. lastTime_ stays put meanwhile, so small steps add up until they count as
    // progress.
    if (std::fabs(d) < 0.00001 || std::fabs(d - 1) < 0.0001 || std::fabs(d + 1) < 0.0001) {
      if (++equalTimes_ > kMaxEqualTimes) return TState::Stopped;
    } else {
      lastTime_ = t;
      equalTimes_ = 0;
    }
    IM_Mivo_Message_Class message;
    const std::string& data = pending_.front().Data;
    message.LoadFromBody(data.data(), static_cast<int32_t>(data.size()));
    // Taken out before the callback, which may seek and so clear pending_. data refers into the
    // erased record and must not be used from here on.
    pending_.erase(pending_.begin());
    OnCommand(message);
  }
  return TState::Playing;
}

// size_ comes from the last read in Tick, so a seek needs one before it. Clearing pending_ makes
// the next Tick read at the new place, even after the end was reached.
void TLocalReplay::SeekToPercent(int Percent) {
  position_ = size_ * Percent / 100;
  pending_.clear();
}

}  // namespace vizu
