#pragma once
// The books a learner can study without the network: the bundled book first, then the
// book files the recent and favourite lists name that are still on this machine.
#include <cstdint>
#include <string>
#include <vector>

namespace vizu {

struct TLocalBook {
  std::string Name;  // GBK, as the lists keep it
  std::string Path;
  int32_t Lessons = 0;
  bool operator==(const TLocalBook&) const = default;
};

// added: a book file taken in by hand this session, after the bundled book.
std::vector<TLocalBook> BooksOnThisMachine(const std::string& added = std::string());

// "共 N 课": how a book is told by its lessons, in the list and on the page alike.
std::string LessonCountText(int32_t lessons);

// Our page for a panel whose web page needs the network: the page template with
// each book as a link "?LocalBook=" + its place in the list, the text UTF-8.
std::string OfflinePageHtml(const std::string& pageTemplate, const std::vector<TLocalBook>& books);

// The place in the list an offline page's link names; -1 for any other address.
int LocalBookLink(const std::string& url, const std::string& pageUrl);

}  // namespace vizu
