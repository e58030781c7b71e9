#pragma once
// What the publishers share: the cover picture's geometry, the addresses the file
// service's uploads give back, and the courseware publish request.
#include <cstdint>
#include <string>

#include "rtl/StringList.h"

namespace vizu {

// A list or book id as the file service's names write it: at least four digits.
std::string Id4(int32_t id);

struct TCoverSize {
  int32_t Width = 0, Height = 0;
  bool operator==(const TCoverSize&) const = default;
};
// Every cover is drawn into this size.
inline constexpr TCoverSize kCoverSize{180, 240};
// The part of the page picture a cover is drawn from: the full width, the height
// held to width x num / den (4 / 3 for a maker lesson, 2 / 1 for a published lesson).
TCoverSize CoverSourceSize(int32_t width, int32_t height, int32_t num, int32_t den);

// An upload's address: the reply's first line from "http:" on, or "Mp3err" when the
// upload failed or gave no line.
std::string UploadedAddress(bool uploaded, const rtl::TStringList& reply);

// The file service's publish request for a courseware: title and addresses
// percent-encoded (lower-case escapes, a space as %20).
std::string CoursewarePublishUrl(const std::string& fileServiceRoot, const std::string& title,
                                 const std::string& imageUrl, const std::string& fileUrl);

}  // namespace vizu
