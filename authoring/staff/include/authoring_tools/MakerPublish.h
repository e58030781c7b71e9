#pragma once
// Publishing a saved lesson to the file service: a copy of the book file and its
// cover picture are uploaded, then the courseware is registered under its title.
#include <string>

namespace vizu {

// savedBook is the maker's saved book file (already in its MP3 form), coverJpeg the
// cover picture's JPEG stream. True once the publish request went out. When either
// upload fails nothing is registered: the failure is reported and false returned.
bool PublishCourseware(const std::string& savedBook, const std::string& title, const std::string& coverJpeg);

// A name folder + number + ext that no file has, the number drawn at random below
// 100000; empty when `tries` draws all hit existing files.
std::string FreeRandomName(const std::string& folder, const std::string& ext, int tries = 100);

}  // namespace vizu
