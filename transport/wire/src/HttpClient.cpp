/*
 * Runs an HTTP exchange on the base client's thread, using the base's login step to send the
 * request. ReadSize either lets a posting client do its work or collects reply bytes in received_,
 * where status_ 0 means that the head is still awaited. Chunked bodies go to DoData; other
 * successful bodies of a buffered client go into a cache file that records which byte ranges it
 * holds. When a gap in that file is filled, the client reconnects, and UpdateConnectMem picks the
 * next gap before the new request is built. The cache state has no lock of its own here.
 */
#include "transport/HttpClient.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "foundation/AppGlobals.h"
#include "foundation/Md5Text.h"
#include "net/Cookies.h"
#include "net/TcpSocket.h"
#include "rtl/ByteRecord.h"
#include "rtl/Installed.h"
#include "rtl/Log.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

constexpr int kHttpDataWaitMs = 10;
// No head nor chunk-size line of the media servers comes near this; a server whose
// line runs on past it is not one of them, and the connection ends.
constexpr size_t kHttpLineLimit = 64 * 1024;

// Runs of spaces count as one separator, so no word is empty and a blank line gives an empty list.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    if (j > i) words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

// The whole line must be hexadecimal: "1a4" gives 420, while "1a4;x" gives 0, which TakeChunks
// treats as the end.
int32_t ChunkSize(const std::string& line) {
  // A size line longer than six digits is taken as the end: no chunk is that big.
  if (line.size() > 6) return 0;
  int32_t size = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
  return ec == std::errc() && end == line.data() + line.size() ? size : 0;
}

}  // namespace

void SplitHttpUrl(const std::string& Url, std::string& HostHeader, std::string& Path, int32_t& Port,
                  std::string& Host) {
  std::string rest = rtl::StartsText("http://", Url) ? Url.substr(7) : Url;
  size_t slash = rest.find('/');
  HostHeader = rest.substr(0, slash);
  Path = slash == std::string::npos ? std::string() : rest.substr(slash);
  size_t colon = HostHeader.find(':');
  Host = HostHeader.substr(0, colon);
  Port = colon == std::string::npos ? 80 : rtl::StrToIntDef(HostHeader.substr(colon + 1), 80);
}

std::string GetHttpSiteCookies() { return net::GetUrlCookies(ProgramState().SiteRootUrl); }

// Fields that no line mentions keep the values the caller put in. Lines is never empty afterwards,
// even for empty text, which the status parsing at the end relies on.
void ParseHttpHead(std::string_view Text, THttpHead& Head) {
  Head.Lines.clear();
  for (size_t p = 0;;) {
    const size_t e = Text.find("\r\n", p);
    Head.Lines.emplace_back(Text.substr(p, e == std::string_view::npos ? std::string_view::npos : e - p));
    if (e == std::string_view::npos) break;
    p = e + 2;
  }
  for (const std::string& line : Head.Lines) {
    if (rtl::SameText(line, "Transfer-Encoding: chunked")) {
      Head.Chunked = true;
      Head.ContentLength = 0;
      continue;
    }
    auto w = Words(line);
    if (w.empty()) continue;
    if (rtl::SameText(w[0], "Content-Length:")) {
      // Between a chunked line and a length line, the later one wins, since each resets what the
      // other set.
      Head.Chunked = false;
      Head.ContentLength = w.size() > 1 ? rtl::StrToIntDef(w[1], 0) : 0;
    } else if (rtl::SameText(w[0], "ETag:") && w.size() > 1) {
      Head.ETag = w[1];
    } else if (rtl::SameText(w[0], "Content-Range:") && w.size() > 2 && rtl::SameText(w[1], "bytes")) {
      // For "bytes 1000-1499/5000" the start is 1000 and the total 5000. A total that is not a
      // number, such as "*", becomes -1 and so does not count as a range reply in ParseHead.
      const std::string& range = w[2];  // start-end/total
      size_t dash = range.find('-'), slash = range.find('/');
      if (dash != std::string::npos && slash != std::string::npos) {
        Head.RangeStart = rtl::StrToIntDef(range.substr(0, dash), -1);
        Head.RangeTotal = rtl::StrToIntDef(range.substr(slash + 1), -1);
      }
    }
  }
  const auto first = Words(Head.Lines.front());
  Head.Status = first.size() > 1 ? rtl::StrToIntDef(first[1], 400) : 400;
}

// Layout: a length byte and "cache" at 0, the ETag as a short string at 8, four integers from 112,
// then 8 bytes for each segment from 128. Unpack reads the same offsets.
std::string THttpCacheHead::Pack() const {
  std::string b(kHeadSize, '\0');
  b[0] = 5;
  std::memcpy(&b[1], "cache", 5);
  rtl::PutShortString(&b[8], 104, ETag);
  rtl::PutI32(&b[112], Total);
  rtl::PutI32(&b[116], Cached);
  rtl::PutI32(&b[120], static_cast<int32_t>(Segments.size()));
  rtl::PutI32(&b[124], Last);
  for (size_t i = 0; i < Segments.size() && i < kMaxSegments; ++i) {
    rtl::PutI32(&b[128 + 8 * i], Segments[i].first);
    rtl::PutI32(&b[132 + 8 * i], Segments[i].second);
  }
  return b;
}

// Checks everything before it assigns anything, so a refused head leaves the object as it was.
bool THttpCacheHead::Unpack(const std::string& b) {
  if (b.size() < static_cast<size_t>(kHeadSize) || b[0] != 5 || b.compare(1, 5, "cache") != 0) return false;
  const auto etagLength = static_cast<unsigned char>(b[8]);
  const int32_t total = rtl::GetI32(&b[112]), count = rtl::GetI32(&b[120]);
  if (etagLength > 103 || total <= 0 || count < 0 || count > kMaxSegments) return false;
  std::vector<std::pair<int32_t, int32_t>> segments;
  int64_t previousEnd = 0, cached = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t start = rtl::GetI32(&b[128 + 8 * i]), length = rtl::GetI32(&b[132 + 8 * i]);
    // Segments must be in order, must not overlap or be empty, and must end within the total;
    // FindMissing needs that order to find gaps.
    if (start < previousEnd || length <= 0 || static_cast<int64_t>(start) + length > total) return false;
    previousEnd = static_cast<int64_t>(start) + length;
    cached += length;
    segments.emplace_back(start, length);
  }
  ETag = b.substr(9, etagLength);
  Total = total;
  // The sum of the segments is used rather than the stored count at 116, so the two cannot
  // disagree.
  Cached = static_cast<int32_t>(cached);
  Last = rtl::GetI32(&b[124]);
  Segments = std::move(segments);
  return true;
}

TIM_Base_HTTP_Client::TIM_Base_HTTP_Client(TSocketComponent* AOwner, const std::string& Url,
                                           const std::string& Method, bool Buffered, const std::string& CustomHost)
    : TIM_Mivo_Base_TCP_Client(AOwner, "", 80, 100), url_(Url), buffered_(Buffered) {
  std::string host;
  int32_t port;
  SplitHttpUrl(Url, hostHeader_, path_, port, host);
  const std::string custom = rtl::Trim(CustomHost);
  // The base keeps host and port for every connection; the URL's host stands in the
  // Host line whatever the connection's host.
  SetServer(custom.empty() ? host : custom, port);
  SetMethod(Method);
  userAgent_ = std::string("MivoClient/") + kVersion;
}

TIM_Base_HTTP_Client::~TIM_Base_HTTP_Client() { CloseCache(); }

// The comparison is exact: "post" would be sent as written but handled as a reading request.
void TIM_Base_HTTP_Client::SetMethod(const std::string& Method) {
  method_ = Method;
  posting_ = Method == "POST";
}

// The position is used only when a request is planned in UpdateConnectMem, so it is stored first
// and the reconnection then brings it into effect.
void TIM_Base_HTTP_Client::SetStartPosition(int32_t Position) {
  startPosition_ = Position;
  ForceReconnect();
}

void TIM_Base_HTTP_Client::DoData(const char* Data, int32_t Count) {
  if (OnData) OnData(Data, Count);
}

void TIM_Base_HTTP_Client::DoPostWork() {}

void TIM_Base_HTTP_Client::DoBufferedWork() {}

// Besides the base's idle turns, ReadChunkHttpBuffer calls this after taking in data, so buffered
// work can follow each arrival.
void TIM_Base_HTTP_Client::DoIdle(int32_t) {
  if (!buffered_) return;
  try {
    DoBufferedWork();
  } catch (...) {
    // The reading thread lives on; the next turn tries again.
    rtl::LogCurrentException("buffered work of " + url_);
  }
}

void TIM_Base_HTTP_Client::DoDisconnected() { CloseCache(); }

void TIM_Base_HTTP_Client::DoError() {
  // A status of 0 makes the next connection's first bytes be read as a head, and half-read bytes
  // of the broken link must not be joined to them.
  status_ = 0;
  received_.clear();
  readPos_ = 0;
  TIM_Mivo_Base_TCP_Client::DoError();
}

void TIM_Base_HTTP_Client::BuildLogIn(std::string& Stream) {
  if (buffered_) {
    // Must come before the header lines below, which read the cache state and the gap it chooses.
    UpdateConnectMem();
    Log("UpdateConnectMem " + method_);
  }
  std::string r = method_ + " " + path_ + " HTTP/1.1\r\n";
  r += "Host: " + hostHeader_ + "\r\n";
  r += "User-Agent: " + userAgent_ + (posting_ ? "0" : "") + "\r\n";
  // A complete file is only checked for change, and a 304 reply then closes the link. Otherwise
  // just the gap is asked for: from 1000 with 500 missing gives "bytes=1000-1499", as the end is
  // inclusive.
  if (buffered_ && fd_ >= 0) {
    if (wholeCached_)
      r += "If-None-Match: " + head_.ETag + "\r\n";
    else if (remaining_ > 0)
      r += "Range: bytes=" + std::to_string(requestFrom_) + "-" +
           std::to_string(static_cast<int64_t>(requestFrom_) + remaining_ - 1) + "\r\n";
  }
  r += "Cookie: " + GetHttpSiteCookies() + "\r\n";
  if (posting_) r += "Transfer-Encoding: chunked\r\n";
  r += "Connection: Keep-Alive\r\nAccept: */*\r\n\r\n";
  Stream = r;
  ConnectLatency = GetMSecsSinceConnect();
}

void TIM_Base_HTTP_Client::ReadSize() {
  if (CheckForConnected()) return;
  if (posting_) {
    // A posting client leaves the reply unread here; each turn belongs to DoPostWork.
    DoPostWork();
    return;
  }
  SetReconnecting(false);
  ReadChunkHttpBuffer();
}

void TIM_Base_HTTP_Client::ReadChunkHttpBuffer() {
  net::TTcpSocket& connection = Connection();
  // Asking only for what is already buffered keeps the read from waiting for more. An empty turn
  // counts as idle and then pauses briefly.
  const size_t buffered = connection.InputBuffered();
  if (buffered == 0) {
    IncReadEmptyCounter();
    connection.WaitForData(rtl::TInstalled<ITcpClientWaits>::Get().DataWait(kHttpDataWaitMs));
    return;
  }
  ResetIdleCount();
  const size_t old = received_.size();
  received_.resize(old + buffered);
  if (!connection.Read(received_.data() + old, buffered)) {
    received_.resize(old);
    return;
  }
  receivedBytes_ += static_cast<int64_t>(buffered);
  // A false result normally means the head is incomplete, so the bytes stay for the next turn
  // unless they pass the line limit.
  if (status_ == 0 && !ParseHead()) {
    if (received_.size() - readPos_ > kHttpLineLimit) EndOverlongLine("ParseHead");
    return;
  }
  if (chunked_) {
    if (status_ != 200) {
      ForceReconnect();
      return;
    }
    try {
      if (!TakeChunks()) {
        EndOverlongLine("TakeChunks");
        return;
      }
    } catch (...) {
      Log("ReadChunkHttpBuffer Err");
    }
  } else if (status_ / 100 == 2) {
    // The head and the first body bytes may arrive together, so writing starts at readPos_, behind
    // the head. Without an open cache file these bytes are dropped.
    if (buffered_ && fd_ >= 0) WriteCacheData(received_.data() + readPos_, received_.size() - readPos_);
    readPos_ = received_.size();
  } else if (status_ == 304) {
    readPos_ = received_.size();
    CloseConnection();
  } else {
    ForceReconnect();
    return;
  }
  // Only consumed bytes go; an incomplete chunk stays at the front for the next turn.
  received_.erase(0, readPos_);
  readPos_ = 0;
  DoIdle(0);
}

bool TIM_Base_HTTP_Client::ParseHead() {
  const size_t firstEnd = received_.find("\r\n", readPos_);
  if (firstEnd == std::string::npos) return false;
  const std::string first = received_.substr(readPos_, firstEnd - readPos_);
  // An empty line or a lone "0" can be left from the end of a chunked reply, so it is not taken
  // for a status line.
  if (first.empty() || first == "0") {
    received_.clear();
    readPos_ = 0;
    return false;
  }
  // The head counts only once its empty line is in: read early, its rest would be
  // taken for body bytes.
  const size_t headEnd = received_.find("\r\n\r\n", readPos_);
  if (headEnd == std::string::npos) return false;
  THttpHead head;
  head.Chunked = chunked_;
  head.ContentLength = contentLength_;
  ParseHttpHead(std::string_view(received_).substr(readPos_, headEnd - readPos_), head);
  headLines_ = std::move(head.Lines);
  readPos_ = headEnd + 4;
  chunked_ = head.Chunked;
  contentLength_ = head.ContentLength;
  status_ = head.Status;
  if (buffered_) {
    // In a range reply Content-Length covers only the part sent, so the total comes from
    // Content-Range. For "bytes 1000-1499/5000" the file size is 5000 and the first body byte
    // belongs at 1000.
    if (head.RangeTotal > 0) {
      SetCacheTarget(head.RangeTotal, head.ETag);
      receivedPos_ = head.RangeStart;
    } else if (status_ != 304) {
      SetCacheTarget(contentLength_, head.ETag);
      receivedPos_ = 0;
    }
  }
  return true;
}

void TIM_Base_HTTP_Client::EndOverlongLine(const std::string& Where) {
  Log(Where + " line too long");
  received_.clear();
  readPos_ = 0;
  ForceReconnect();
}

// Hands over each complete chunk and returns false only when a size line passes the limit. For
// "5", CR LF, "hello", CR LF, "0", CR LF the data starts at 3 and readPos_ moves to 8; the next
// round skips the CR LF there, reads size 0 at 10 and stops at 13.
bool TIM_Base_HTTP_Client::TakeChunks() {
  for (;;) {
    size_t p = readPos_;
    size_t eol = received_.find("\r\n", p);
    if (eol == p) {  // the CR LF that ends the previous chunk
      p += 2;
      eol = received_.find("\r\n", p);
    }
    if (eol == std::string::npos) return received_.size() - p <= kHttpLineLimit;
    const int32_t size = ChunkSize(rtl::Trim(received_.substr(p, eol - p)));
    if (size <= 0) {
      readPos_ = eol + 2;
      return true;
    }
    // readPos_ still stands before the size line, so the line is read again once the rest of the
    // chunk is in.
    if (received_.size() - (eol + 2) < static_cast<size_t>(size)) return true;
    try {
      // The pointer leads into received_, which is erased later, so a handler must copy what it
      // wants to keep. A chunk whose handler throws still counts as consumed and is not offered
      // twice.
      DoData(received_.data() + eol + 2, size);
    } catch (...) {
      Log("httpclient_RecieveBuffer Err");
    }
    readPos_ = eol + 2 + static_cast<size_t>(size);
  }
}

// ---- the download cache ----

bool TIM_Base_HTTP_Client::OpenCache() {
  if (fd_ >= 0) return true;
  const std::string folder = ProgramState().DataRoot() + "temp/";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string stem = folder + MD5Mid16(path_);
  for (int n = 1; n <= 10; ++n) {
    const std::string name = stem + std::to_string(n) + ".tmp";
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    // Another client downloading the same path holds its file: take the next name.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    cacheName_ = name;
    return true;
  }
  return false;
}

void TIM_Base_HTTP_Client::CloseCache() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

// Call this after the data has been written, so that the head claims no bytes that were not yet
// stored.
void TIM_Base_HTTP_Client::WriteHead() {
  if (fd_ < 0) return;
  const std::string bytes = head_.Pack();
  (void)!::pwrite(fd_, bytes.data(), bytes.size(), 0);
}

// A different total or ETag means different content, so the old file is removed and an empty
// record started. The same pair leaves the cache untouched, which lets range replies continue it.
void TIM_Base_HTTP_Client::SetCacheTarget(int32_t Total, const std::string& ETag) {
  if (Total <= 0 || ETag.empty() || (Total == head_.Total && ETag == head_.ETag)) return;
  head_ = THttpCacheHead();
  head_.Total = Total;
  // 103 characters is what the head has room for beside the length byte, and the most Unpack
  // accepts.
  head_.ETag = ETag.substr(0, 103);
  head_.Cached = 0;
  head_.Segments = {{requestFrom_, 0}};
  filling_ = 0;
  remaining_ = Total;
  if (fd_ >= 0) {
    CloseCache();
    std::filesystem::remove(cacheName_);
    cacheName_.clear();
  }
  if (OpenCache()) WriteHead();
  ForceReconnect();
}

// Plans the next request from the head stored in the file; a new or unreadable file gets a blank
// head and a request without a range.
void TIM_Base_HTTP_Client::UpdateConnectMem() {
  requestFrom_ = 0;
  remaining_ = 0;
  filling_ = -1;
  wholeCached_ = false;
  if (!OpenCache()) return;
  std::string bytes(THttpCacheHead::kHeadSize, '\0');
  const ssize_t got = ::pread(fd_, bytes.data(), bytes.size(), 0);
  if (got != static_cast<ssize_t>(bytes.size()) || !head_.Unpack(bytes)) {
    head_ = THttpCacheHead();
    WriteHead();
  }
  if (head_.Total <= 0) return;
  int32_t from = startPosition_;
  if (from < 0 || from >= head_.Total) from = 0;
  auto& s = head_.Segments;
  // Makes room before FindMissing may add a segment. The shortest is given up because the fewest
  // bytes must then be fetched again.
  if (s.size() >= 50) {
    auto shortest = std::min_element(s.begin(), s.end(), [](auto& a, auto& b) { return a.second < b.second; });
    s.erase(shortest);
  }
  // Gaps from the start position onwards come first, and only when none is left there are those
  // before it filled.
  if (!FindMissing(from) && !FindMissing(0)) {
    head_.Cached = head_.Total;
    wholeCached_ = true;
  }
}

// Finds the first gap at or after From and sets filling_, requestFrom_ and remaining_ for it. With
// a total of 1000 and segments {0,200} and {500,100}, From 100 asks for 300 bytes from 200, while
// From 300 inserts {300,0} and asks for 200 bytes. False means nothing is missing up to the end.
bool TIM_Base_HTTP_Client::FindMissing(int32_t From) {
  auto& s = head_.Segments;
  for (size_t i = 0; i < s.size(); ++i) {
    const int32_t start = s[i].first, end = s[i].first + s[i].second;
    if (From < start) {
      s.insert(s.begin() + static_cast<std::ptrdiff_t>(i), {From, 0});
      filling_ = static_cast<int32_t>(i);
      requestFrom_ = From;
      remaining_ = start - From;
      return true;
    }
    if (From < end) {
      const int32_t next = i + 1 < s.size() ? s[i + 1].first : head_.Total;
      if (end < next) {
        filling_ = static_cast<int32_t>(i);
        requestFrom_ = end;
        remaining_ = next - end;
        return true;
      }
      From = end;
    }
  }
  if (From >= head_.Total) return false;
  // A last segment that ends exactly at From is extended rather than followed by a second one that
  // touches it.
  if (s.empty() || s.back().first + s.back().second != From) s.emplace_back(From, 0);
  filling_ = static_cast<int32_t>(s.size()) - 1;
  requestFrom_ = From;
  remaining_ = head_.Total - From;
  return true;
}

void TIM_Base_HTTP_Client::WriteCacheData(const char* Data, size_t Count) {
  if (Count == 0) return;
  const int32_t at = receivedPos_;
  // Advances by all that arrived, not by what gets stored, so a failed write shows up as a
  // mismatch at the next call.
  receivedPos_ += static_cast<int32_t>(Count);
  auto& s = head_.Segments;
  if (filling_ < 0 || filling_ >= static_cast<int32_t>(s.size()) ||
      at != s[static_cast<size_t>(filling_)].first + s[static_cast<size_t>(filling_)].second) {
    ForceReconnect();  // out of place: ask again for what is missing
    return;
  }
  // Never writes past the gap, as the bytes behind it belong to the next segment.
  auto n = static_cast<int32_t>(std::min<size_t>(Count, static_cast<size_t>(std::max(remaining_, 0))));
  if (n > 0) {
    // The segment claims only what reached the file; a short write leaves the rest
    // missing, and the next data, now out of place, asks for it again.
    const ssize_t wrote =
        ::pwrite(fd_, Data, static_cast<size_t>(n), THttpCacheHead::kDataOffset + static_cast<off_t>(at));
    if (wrote < n) {
      n = static_cast<int32_t>(std::max<ssize_t>(wrote, 0));
      ForceReconnect();
    }
  }
  auto& seg = s[static_cast<size_t>(filling_)];
  seg.second += n;
  head_.Cached += n;
  head_.Last = at + n;
  remaining_ -= n;
  if (remaining_ <= 0) {
    const auto i = static_cast<size_t>(filling_);
    // Joins neighbours that now touch: {0,500} and {500,100} become {0,600}. The reconnection that
    // follows asks for the next gap.
    if (i + 1 < s.size() && s[i].first + s[i].second == s[i + 1].first) {
      s[i].second += s[i + 1].second;
      s.erase(s.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    filling_ = -1;
    WriteHead();
    ForceReconnect();
    return;
  }
  WriteHead();
}

// Reads within one segment and returns 0 where nothing is stored yet. With {0,200} alone and the
// position at 150, asking for 100 gives 50. It walks the segments without a lock while
// WriteCacheData changes them, so it belongs on the client thread.
int32_t TIM_Base_HTTP_Client::ReadCache(char* Buffer, int32_t Count) {
  if (fd_ < 0 || Count <= 0) return 0;
  for (const auto& [start, length] : head_.Segments) {
    if (cacheReadPos_ < start || cacheReadPos_ - start >= length) continue;
    const int32_t n = std::min(Count, start + length - cacheReadPos_);
    const ssize_t got =
        ::pread(fd_, Buffer, static_cast<size_t>(n), THttpCacheHead::kDataOffset + static_cast<off_t>(cacheReadPos_));
    if (got <= 0) return 0;
    cacheReadPos_ += static_cast<int32_t>(got);
    return static_cast<int32_t>(got);
  }
  return 0;
}

// Continues across touching segments and short reads; fewer bytes than asked mean a gap, the end
// or a read error, and the position stays behind what was read.
int32_t TIM_Base_HTTP_Client::ReadCacheFully(char* Buffer, int32_t Count) {
  int32_t got = 0;
  while (got < Count) {
    const int32_t n = ReadCache(Buffer + got, Count - got);
    if (n <= 0) break;
    got += n;
  }
  return got;
}

// Only Origin 1 is relative; other values set the position outright. There is no range check, and
// ReadCache gives 0 outside the stored data.
int32_t TIM_Base_HTTP_Client::SeekCache(int32_t Offset, int Origin) {
  cacheReadPos_ = Origin == 1 ? cacheReadPos_ + Offset : Offset;
  return cacheReadPos_;
}

// A negative Offset reads on from the current position. Bytes 00 00 01 02 give 258; -1 stands for
// missing bytes but is also the value of four FF bytes.
int32_t TIM_Base_HTTP_Client::ReadCacheInt32BE(int32_t Offset) {
  if (Offset >= 0) SeekCache(Offset, 0);
  char b[4];
  if (ReadCacheFully(b, 4) < 4) return -1;
  return static_cast<int32_t>(rtl::GetBigEndian(b, 4));
}

}  // namespace vizu
