// The transfer library is opened at the first request instead of being linked (see
// rtl/LazyLibrary.h): linked, it brought its TLS, directory, SSH, RTMP and IDN
// libraries, a score of them, into every start, before the first screen, which makes
// no request. The cookie store reads the program's own cookies without it (Cookies.cpp).

#include <curl/curl.h>

#include <cstdarg>

#include "rtl/LazyLibrary.h"

namespace {

rtl::TLazyLibrary& Curl() {
  static rtl::TLazyLibrary library("libcurl.so.4", "Transfers");
  return library;
}

}  // namespace

RTL_LAZY_FORWARD(Curl(), CURLcode, curl_global_init, (long flags), (flags))
RTL_LAZY_FORWARD(Curl(), CURL*, curl_easy_init, (void), ())
RTL_LAZY_FORWARD(Curl(), void, curl_easy_cleanup, (CURL * curl), (curl))
RTL_LAZY_FORWARD(Curl(), const char*, curl_easy_strerror, (CURLcode code), (code))
RTL_LAZY_FORWARD(Curl(), void, curl_free, (void* p), (p))
RTL_LAZY_FORWARD(Curl(), time_t, curl_getdate, (const char* p, const time_t* unused), (p, unused))
RTL_LAZY_FORWARD(Curl(), curl_slist*, curl_slist_append, (curl_slist * list, const char* data), (list, data))
RTL_LAZY_FORWARD(Curl(), void, curl_slist_free_all, (curl_slist * list), (list))
RTL_LAZY_FORWARD(Curl(), CURLU*, curl_url, (void), ())
RTL_LAZY_FORWARD(Curl(), void, curl_url_cleanup, (CURLU * handle), (handle))
RTL_LAZY_FORWARD(Curl(), CURLUcode, curl_url_get, (CURLU * handle, CURLUPart what, char** part, unsigned int flags),
                 (handle, what, part, flags))
RTL_LAZY_FORWARD(Curl(), CURLUcode, curl_url_set,
                 (CURLU * handle, CURLUPart what, const char* part, unsigned int flags), (handle, what, part, flags))
RTL_LAZY_FORWARD(Curl(), CURLM*, curl_multi_init, (void), ())
RTL_LAZY_FORWARD(Curl(), CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi))
RTL_LAZY_FORWARD(Curl(), CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL* easy), (multi, easy))
RTL_LAZY_FORWARD(Curl(), CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL* easy), (multi, easy))
RTL_LAZY_FORWARD(Curl(), CURLMcode, curl_multi_perform, (CURLM * multi, int* running), (multi, running))
RTL_LAZY_FORWARD(Curl(), CURLMcode, curl_multi_poll,
                 (CURLM * multi, curl_waitfd extra[], unsigned int count, int timeoutMs, int* ret),
                 (multi, extra, count, timeoutMs, ret))
RTL_LAZY_FORWARD(Curl(), CURLMsg*, curl_multi_info_read, (CURLM * multi, int* queued), (multi, queued))

// The two functions whose last argument is variadic pass it on as its option's range
// types it (the library reads it with the same rule).
extern "C" CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  using TSetOpt = CURLcode (*)(CURL*, CURLoption, ...);
  static const auto real = reinterpret_cast<TSetOpt>(Curl().Symbol("curl_easy_setopt"));
  va_list args;
  va_start(args, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT)
    result = real(curl, option, va_arg(args, long));
  else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
    result = real(curl, option, va_arg(args, curl_off_t));
  else  // objects, strings, callbacks and blobs: one pointer each
    result = real(curl, option, va_arg(args, void*));
  va_end(args);
  return result;
}

extern "C" CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  using TGetInfo = CURLcode (*)(CURL*, CURLINFO, ...);
  static const auto real = reinterpret_cast<TGetInfo>(Curl().Symbol("curl_easy_getinfo"));
  va_list args;
  va_start(args, info);
  // Every kind of information is written through a pointer.
  const CURLcode result = real(curl, info, va_arg(args, void*));
  va_end(args);
  return result;
}
