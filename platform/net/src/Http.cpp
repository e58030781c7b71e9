/*
 * Runs one HTTP exchange to its end on the calling thread. HttpPerform sets up a curl handle from
 * the request, then drives it in short polls, during which curl calls back with head lines, body
 * bytes and requests for the POST body. The callbacks share one TTransfer on HttpPerform's stack,
 * which gathers the result and remembers how far the exchange got. StageOf then turns curl's code
 * and those flags into the stage reported, and changed cookies are merged back before the handle
 * goes.
 */
#include "net/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "net/Cookies.h"
#include "rtl/Strings.h"

namespace net {
namespace {

std::once_flag gCurlInit;

// Req and Cb are borrowed from HttpPerform's arguments, so a TTransfer must not outlive that call.
struct TTransfer {
  const THttpRequest* Req;
  const THttpCallbacks* Cb;
  THttpResult Result;
  // The head being read, and whether a final one (not a redirect curl follows,
  // not an interim 1xx) has been read in full.
  int HeadStatus = 0;
  // -1 means no usable length was given; each status line resets it, so a redirect's length is not
  // taken for the final answer's.
  int64_t HeadLength = -1;
  bool HeadHasLocation = false;
  bool HeadSeen = false;
  bool HeadAnnounced = false;
  bool BodyStarted = false;
  bool BodyFailed = false;
  // Counts bytes handed to curl, not bytes the server has received.
  int64_t BodySent = 0;

  // Latches: once a stop was seen, the callback is not asked again and every later check agrees.
  bool StopNow() {
    if (!Result.Stopped && Cb->StopRequested && Cb->StopRequested()) Result.Stopped = true;
    return Result.Stopped;
  }
  // Called at the first body bytes and again after the transfer, for answers without a body; the
  // flag keeps OnHead to one call.
  void AnnounceHead() {
    if (HeadAnnounced) return;
    HeadAnnounced = true;
    Result.StatusCode = HeadStatus;
    Result.ContentLength = HeadLength;
    if (Cb->OnHead) Cb->OnHead(HeadStatus, HeadLength);
  }
};

// Both the curl options and OnHeaderLine ask this, so they agree on which heads are only a step on
// the way.
bool FollowsRedirects(const THttpRequest& r) { return r.Method == "GET"; }

// curl passes one whole line per call, not null-terminated. For a GET, "HTTP/1.1 302 Found" with a
// Location leaves HeadSeen false at its blank line; the "HTTP/1.1 200 OK" that follows resets the
// fields, and its blank line sets HeadSeen.
size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  size_t total = size * count;
  std::string line(data, total);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    // In "HTTP/1.1 404 Not Found" the space is at 8, and atoi reads 404 from 9 on. Without a space
    // the status is 0, which counts as interim below.
    size_t sp = line.find(' ');
    t->HeadStatus = sp == std::string::npos ? 0 : std::atoi(line.c_str() + sp + 1);
    t->HeadLength = -1;
    t->HeadHasLocation = false;
    t->HeadSeen = false;
  } else if (line.empty()) {
    bool interim = t->HeadStatus < 200;
    bool followed = FollowsRedirects(*t->Req) && t->HeadHasLocation &&
                    (t->HeadStatus == 301 || t->HeadStatus == 302 || t->HeadStatus == 303 ||
                     t->HeadStatus == 307 || t->HeadStatus == 308);
    if (!interim && !followed) t->HeadSeen = true;
  } else {
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = rtl::LowerCase(line.substr(0, colon));
      std::string value = line.substr(colon + 1);
      if (name == "content-length") {
        char* end = nullptr;
        // strtoll skips the blank after the colon; text without digits or a negative number leaves
        // the length unknown.
        long long v = std::strtoll(value.c_str(), &end, 10);
        if (end != value.c_str() && v >= 0) t->HeadLength = v;
      } else if (name == "location") {
        t->HeadHasLocation = true;
      }
    }
  }
  return total;
}

// Returning less than total makes curl abort the transfer with a write error; ReaderEnded lets
// StageOf still report Done when the reader wanted no more.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  size_t total = size * count;
  if (t->StopNow()) return 0;
  t->AnnounceHead();
  // At least 1, or the loop would not advance. With 4096, a block of 10000 goes out as 4096, 4096
  // and 1808.
  size_t piece = std::max<size_t>(t->Req->MaxPiece, 1);
  for (size_t off = 0; off < total; off += piece) {
    size_t n = std::min(piece, total - off);
    if (t->Cb->OnData && !t->Cb->OnData(data + off, n)) {
      t->Result.ReaderEnded = true;
      return 0;
    }
    t->Result.Received += static_cast<int64_t>(n);
    if (t->StopNow()) return 0;
  }
  return total;
}

// Returning 0 tells curl the body has ended, so a failed read must abort instead.
size_t OnBodyWanted(char* buf, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  if (t->StopNow()) return CURL_READFUNC_ABORT;
  t->BodyStarted = true;
  if (!t->Req->ReadBody) return 0;
  int64_t got = t->Req->ReadBody(buf, static_cast<int64_t>(size * count));
  if (got < 0) {
    t->BodyFailed = true;
    return CURL_READFUNC_ABORT;
  }
  t->BodySent += got;
  return static_cast<size_t>(got);
}

int OnTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TTransfer*>(user)->StopNow() ? 1 : 0;
}

// The list belongs to the caller, so its strings are copied before it is freed.
std::vector<std::string> CookiesOf(CURL* h) {
  std::vector<std::string> lines;
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(h, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
    for (curl_slist* p = list; p; p = p->next) lines.emplace_back(p->data);
    curl_slist_free_all(list);
  }
  return lines;
}

// The order matters: a stop or a reader's refusal also surfaces as a curl error, so both are
// settled before the code is looked at.
THttpStage StageOf(CURLcode code, const TTransfer& t) {
  if (t.Result.Stopped) return THttpStage::Body;
  if (code == CURLE_OK || t.Result.ReaderEnded) return THttpStage::Done;
  switch (code) {
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
      return THttpStage::Session;
    case CURLE_COULDNT_CONNECT:
      // With a named proxy, the proxy is the only thing connected to.
      return t.Req->Proxy.empty() ? THttpStage::Connect : THttpStage::Session;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return THttpStage::Connect;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_FUNCTION_ARGUMENT:
      return THttpStage::Request;
    default:
      break;
  }
  // Other codes, such as a timeout, are placed by progress: a POST of 1000 bytes cut off after 400
  // is Body, but with all 1000 handed over and no head back it is Send.
  if (t.HeadSeen) return THttpStage::Body;
  if (t.BodyFailed || (t.BodyStarted && t.BodySent < t.Req->BodyLength)) return THttpStage::Body;
  return THttpStage::Send;
}

}  // namespace

// Escapes blanks, control bytes and non-ASCII bytes one by one, so a space becomes %20. An
// existing % stays, which keeps escaped URLs from being escaped twice.
std::string WireUrl(const std::string& url) {
  std::string out;
  out.reserve(url.size());
  for (size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (c <= 0x20 || c >= 0x7F)
      out += '%' + rtl::HexOf(std::string_view(url).substr(i, 1));
    else
      out += url[i];
  }
  return out;
}

THttpResult HttpPerform(const THttpRequest& request, const THttpCallbacks& callbacks) {
  std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  TTransfer t;
  t.Req = &request;
  t.Cb = &callbacks;
  if (t.StopNow()) {
    t.Result.Stage = THttpStage::Body;
    return t.Result;
  }
  CURL* h = curl_easy_init();
  if (!h) {
    t.Result.Stage = THttpStage::Session;
    t.Result.Error = "curl_easy_init failed";
    return t.Result;
  }
  char errorText[CURL_ERROR_SIZE] = {0};
  std::string url = WireUrl(request.Url);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  // Keeps curl from using signals for its timeouts, which would disturb a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  if (!request.UserAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.UserAgent.c_str());
  if (request.ConnectTimeoutMs > 0)
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.ConnectTimeoutMs));
  if (request.StallTimeoutMs > 0) {
    // Below one byte a second for the whole stretch: nothing came or went.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // curl counts whole seconds and takes 0 as no limit, so the time is rounded up: 1500 ms gives
    // 2.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>((request.StallTimeoutMs + 999) / 1000)));
  }
  if (request.DeadlineMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.DeadlineMs));
  if (!request.Proxy.empty()) {
    curl_easy_setopt(h, CURLOPT_PROXY, request.Proxy.c_str());
    // Used only when the proxy text names no port itself.
    curl_easy_setopt(h, CURLOPT_PROXYPORT, 80L);
  }
  if (FollowsRedirects(request)) {
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }

  // curl keeps the pointer to this list without copying it, so it is freed only after the handle.
  curl_slist* headers = nullptr;
  for (auto& line : request.Headers) headers = curl_slist_append(headers, line.c_str());
  if (request.Reload) {
    headers = curl_slist_append(headers, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
  }
  if (request.Method == "POST") {
    // The body follows the head at once: no "100 Continue" round trip.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.BodyLength));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, OnBodyWanted);
    curl_easy_setopt(h, CURLOPT_READDATA, &t);
  } else if (request.Method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.Method != "GET") {
    // This replaces only the method word; ReadBody is not used here, as its callback is set for
    // POST alone.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeaderLine);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  // Progress calls are off by default; without this OnTick would not run.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnTick);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);

  // The shared cookie file: loaded now, and what the exchange changed written back.
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
  for (auto& line : LoadCookieLinesFor(request.Url)) curl_easy_setopt(h, CURLOPT_COOKIELIST, line.c_str());
  // Read back from the handle rather than taken from the loaded lines, so both lists given to
  // MergeCookieLines are in curl's own form.
  std::vector<std::string> cookiesBefore = CookiesOf(h);

  // The multi interface lets a stop request end the exchange within one short poll,
  // even while the server sends nothing.
  CURLcode code = CURLE_OK;
  CURLM* multi = curl_multi_init();
  if (!multi) {
    code = CURLE_OUT_OF_MEMORY;
  } else {
    curl_multi_add_handle(multi, h);
    bool done = false;
    for (;;) {
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE) {
          code = msg->data.result;
          done = true;
        }
      if (done || running == 0) break;
      // Leaving here keeps code at CURLE_OK; StageOf goes by Stopped instead.
      if (t.StopNow()) break;
      curl_multi_poll(multi, nullptr, 0, 20, nullptr);
    }
    // The handle must leave the multi before either is cleaned up; its status and cookies are
    // still read below.
    curl_multi_remove_handle(multi, h);
    curl_multi_cleanup(multi);
  }

  if (t.HeadSeen) t.AnnounceHead();
  long status = 0;
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0 && t.HeadSeen)
    t.Result.StatusCode = static_cast<int>(status);
  t.Result.Stage = StageOf(code, t);
  // The buffer holds the more specific text, but curl may leave it empty.
  if (code != CURLE_OK) t.Result.Error = errorText[0] ? errorText : curl_easy_strerror(code);
  MergeCookieLines(cookiesBefore, CookiesOf(h));
  curl_easy_cleanup(h);
  curl_slist_free_all(headers);
  return t.Result;
}

}  // namespace net
