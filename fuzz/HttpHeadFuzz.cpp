// The head of a media server's HTTP reply: the input is what arrived, read up to the
// empty line that ends the head, and also whole.
#include <string>

#include "FuzzTarget.h"
#include "transport/HttpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in = vizu::fuzz::Bytes(data, size);
  vizu::THttpHead head;
  const size_t end = in.find("\r\n\r\n");
  if (end != std::string_view::npos) vizu::ParseHttpHead(in.substr(0, end), head);
  vizu::THttpHead whole;
  vizu::ParseHttpHead(in, whole);
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  vizu::fuzz::WriteSeed(dir, "chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nETag: e1\r\n\r\n");
  vizu::fuzz::WriteSeed(dir, "range",
                        "HTTP/1.1 206 Partial Content\r\nContent-Length: 6000\r\n"
                        "Content-Range: bytes 4000-9999/10000\r\nETag: \"e2\"\r\n\r\n");
  vizu::fuzz::WriteSeed(dir, "not-modified", "HTTP/1.1 304 Not Modified\r\n\r\n");
}
