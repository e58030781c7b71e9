/*
 * Small helpers for publishing that format ids and addresses and work out a cover's size from
 * their arguments alone.
 */
#include "authoring_tools/Publishing.h"

#include <algorithm>
#include <cstdio>

#include "rtl/Strings.h"

namespace vizu {

// Pads but never cuts: 7 gives 0007, and 12345 stays whole.
std::string Id4(int32_t id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", id);
  return buf;
}

TCoverSize CoverSourceSize(int32_t width, int32_t height, int32_t num, int32_t den) {
  if (width <= 0 || height <= 0 || num <= 0 || den <= 0) return {std::max(width, 0), std::max(height, 0)};
  // The height is cut to num/den of the width, never raised: 400 x 500 at 3/4 gives 400 x 300. The
  // product is taken in 64 bits so that it cannot overflow.
  return {width, static_cast<int32_t>(std::min<int64_t>(height, int64_t{width} * num / den))};
}

std::string UploadedAddress(bool uploaded, const rtl::TStringList& reply) {
  if (!uploaded || reply.Empty()) return "Mp3err";
  // An upload's reply comes as one piece: its first line ends at the first line break.
  const std::string line = reply[0].substr(0, reply[0].find_first_of("\r\n"));
  const size_t at = line.find("http:");
  // Text in front of the address is dropped; a line without one is returned whole.
  return at == std::string::npos ? line : line.substr(at);
}

std::string CoursewarePublishUrl(const std::string& fileServiceRoot, const std::string& title,
                                 const std::string& imageUrl, const std::string& fileUrl) {
  return fileServiceRoot + "/Tool/Client/Courseware/publish/?name=" + rtl::PercentEncode(title) +
         "&imgUrl=" + rtl::PercentEncode(imageUrl) + "&fileUrl=" + rtl::PercentEncode(fileUrl);
}

}  // namespace vizu
