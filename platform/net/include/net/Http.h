#pragma once
// One HTTP/1.x exchange over libcurl, run on the calling thread. The reply body is
// handed on in pieces as it arrives; the exchange can be stopped at any moment
// from the caller's stop check. Every exchange sends and stores cookies through
// the shared cookie file (net/Cookies.h).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace net {

// How far an exchange got.
enum class THttpStage : uint8_t {
  Done,     // the reply arrived whole
  Session,  // the exchange could not be set up, or its named proxy was unreachable
  Connect,  // the server could not be reached
  Request,  // the request could not be formed (a malformed URL)
  Send,     // the request could not be sent, or no reply head came back
  Body,     // the request body was not sent in full, the reply body was not
            // received in full, or the exchange was stopped
};

struct THttpRequest {
  std::string Url;                   // scheme, host, port and path; unsafe bytes are escaped here
  std::string Method = "GET";        // "GET", "POST" or "HEAD" (the reply head alone)
  std::vector<std::string> Headers;  // "Name: value" lines added to the request
  std::string UserAgent;
  std::string Proxy;                 // "host[:port]" (port 80 by default); "" = the system's settings
  bool Reload = false;               // ask every cache on the way for a fresh copy
  // A POST body: its length, announced in advance, and its source, which fills
  // up to the given count and returns what it gave (0 at the end, -1 on failure).
  int64_t BodyLength = 0;
  std::function<int64_t(char* buf, int64_t max)> ReadBody;
  size_t MaxPiece = 8196;  // largest piece of the reply handed to OnData
  // 0: none. The connection must be made within ConnectTimeoutMs; after it, a
  // stretch of StallTimeoutMs without a byte either way ends the exchange.
  int32_t ConnectTimeoutMs = 0;
  int32_t StallTimeoutMs = 0;
  // 0: none. The whole exchange ends after DeadlineMs, however it trickles.
  int32_t DeadlineMs = 0;
};

struct THttpCallbacks {
  // Once the final reply head is in, before the first piece of its body.
  std::function<void(int status, int64_t contentLength)> OnHead;
  // A piece of the reply body; false ends the reading (not counted as a failure).
  std::function<bool(const char* data, size_t size)> OnData;
  // Polled while the exchange runs; true stops it.
  std::function<bool()> StopRequested;
};

struct THttpResult {
  THttpStage Stage = THttpStage::Session;
  int StatusCode = 0;          // the reply's status, 0 when none came
  int64_t ContentLength = -1;  // -1 when the reply announced none
  int64_t Received = 0;        // reply body bytes handed to OnData
  bool Stopped = false;        // StopRequested ended it
  bool ReaderEnded = false;    // OnData ended it
  std::string Error;
};

THttpResult HttpPerform(const THttpRequest& request, const THttpCallbacks& callbacks);

// The URL as it goes on the wire: spaces, control bytes and bytes of 128 and above
// become "%" and two upper-case hexadecimal digits; everything else is kept.
std::string WireUrl(const std::string& url);

}  // namespace net
