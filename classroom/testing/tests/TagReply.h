#pragma once
// A page of the room web services, fetched over HTTP, and the values of its tag lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/Http.h"
#include "transport/TagLines.h"

namespace {

struct TReplyText {
  int Status = 0;
  std::vector<std::string> Lines;
};

inline TReplyText Get(const std::string& url) {
  TReplyText reply;
  std::string body;
  net::THttpRequest request;
  request.Url = url;
  net::THttpCallbacks callbacks;
  callbacks.OnData = [&](const char* data, size_t size) {
    body.append(data, size);
    return true;
  };
  reply.Status = net::HttpPerform(request, callbacks).StatusCode;
  for (size_t at = 0; at < body.size();) {
    size_t end = body.find("\r\n", at);
    if (end == std::string::npos) end = body.size();
    reply.Lines.push_back(body.substr(at, end - at));
    at = end + 2;
  }
  return reply;
}

// The values of a tag, in reply order; each line must carry a tag the client knows.
inline std::vector<std::string> Values(const TReplyText& reply, const std::string& tag) {
  std::vector<std::string> values;
  for (const std::string& line : reply.Lines) {
    std::string value;
    EXPECT_NE(vizu::ParseTagLine(line, value), 0) << line;
    if (line.compare(0, tag.size() + 2, "<" + tag + ">") == 0) values.push_back(value);
  }
  return values;
}

}  // namespace
