#pragma once
// The pages the web tests serve: a product page (its title starts with "mivo") with
// the given body, as UTF-8 HTML.
#include <string>

#include "testing/StandInServer.h"

namespace vizu_test {

inline standin::TReply Html(const std::string& Body) {
  standin::TReply r = standin::TextReply("<html><head><title>mivo</title></head><body>" + Body + "</body></html>");
  r.Headers.push_back({"Content-Type", "text/html; charset=utf-8"});
  return r;
}

}  // namespace vizu_test
