/*
 * Builds the addresses and local file names used to fetch book lists and run searches, words the
 * progress of a transfer, and turns a tagged search reply into books and paging numbers. List
 * files go under Temp with the extension .mivo, named from a list's number or from a given file
 * name. ReadSearchReply fills the result list and leaves its totals in the TBookRequestState it is
 * given. NextSearchPage works from such numbers and gives the page to pass to SearchRequestUrl.
 */
#include "study/BookRequests.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "book/BookListFile.h"
#include "book/ListNames.h"
#include "foundation/SiteCookies.h"
#include "rtl/LinkPaths.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"

namespace vizu {

TBookRequestState& TBookRequestState::Default() {
  static TBookRequestState state;
  return state;
}

std::string BookListFilePath(const std::string& appRoot, int32_t listId) {
  // The number is padded to at least four digits: 7 gives List0007.mivo, while 12345 stays as it
  // is.
  std::string id = std::to_string(listId);
  while (id.size() <= 3) id.insert(0, "0");
  return appRoot + "Temp/List" + id + ".mivo";
}

std::string BookListRequestUrl(const std::string& baseUrl, int32_t listId, int32_t defaultProductId) {
  return baseUrl + "?ListID=" + std::to_string(listId) + "&DefaultProductID=" + std::to_string(defaultProductId) +
         "&VersionID=1&CurVersion=" + kLoginClientVersion;
}

std::string ClassListFilePath(const std::string& appRoot, const std::string& listFileName) {
  const std::string name = BareFileName(listFileName);
  // An empty result means there is no usable name, so callers must test for it before opening a
  // file.
  if (name.empty()) return "";
  return appRoot + "Temp/" + rtl::ChangeFileExt(name, ".mivo");
}

std::string ListProgressText(int32_t total, int32_t number) {
  char text[48];
  if (total > 0) {
    // Here number is what is still to come: a total of 200 with 50 left shows 75%. The clamp shows
    // 1% even before anything has arrived.
    const double done = (static_cast<double>(total) - number) / total * 100;
    const int percent = std::clamp(static_cast<int>(done), 1, 100);
    std::snprintf(text, sizeof text, "Loading... %d%%", percent);
  } else {
    // Without a total the count comes in negated: -2048 is 2048 bytes received and shows as
    // 2.00KB.
    const double received = -static_cast<double>(number);
    if (received <= 1048576)
      std::snprintf(text, sizeof text, "Loading... %.2fKB", received / 1024);
    else
      std::snprintf(text, sizeof text, "Loading... %.2fMB", received / 1048576);
  }
  return text;
}

std::string SearchRequestUrl(const std::string& userServiceRoot, const std::string& keyword, int32_t pageNo) {
  std::string url = userServiceRoot + "/Mivo_ForProduct/search_productlist.asp?VersionID=1&KeyWord=" +
                    UrlEscape(keyword) + "&CurVersion=" + kLoginClientVersion;
  if (pageNo > 0) url += "&PageNo=" + std::to_string(pageNo);
  return url;
}

// Wraps round after the last page: of 3 pages, 2 leads to 3 and 3 leads back to 1.
int32_t NextSearchPage(int32_t totalPages, int32_t pageNo) { return totalPages < pageNo + 1 ? 1 : pageNo + 1; }

void ReadSearchReply(const rtl::TStringList& reply, TBookListClass& results, TBookRequestState& state) {
  // Only the books are cleared. The paging numbers in state keep their old values unless the reply
  // carries tags 15 to 17.
  results.Clear();
  // BookID, BookName, BookType, BookVersion, BookCurVersion, BookInfoFile: tags 4..9.
  std::array<std::string, 6> book;
  for (int i = 0; i < reply.Count(); ++i) {
    std::string value;
    const int tag = ParseBookListTag(value, reply[i]);
    if (tag >= 4 && tag <= 9) {
      book[static_cast<size_t>(tag - 4)] = value;
      // A book is complete once all six fields hold text, in whatever order their tags came. A tag
      // repeated before that replaces the earlier value.
      if (std::all_of(book.begin(), book.end(), [](const std::string& v) { return !v.empty(); })) {
        // A BookID that is 0 or no number drops the book, but the fields are emptied either way so
        // the next book starts fresh.
        if (const int32_t id = rtl::StrToIntDef(book[0], 0); id != 0) results.AddBook(book[1], book[5], id);
        book = {};
      }
    } else if (tag == 15) {
      state.SearchTotalCount = rtl::StrToIntDef(value, 0);
    } else if (tag == 16) {
      state.SearchTotalPages = rtl::StrToIntDef(value, 0);
    } else if (tag == 17) {
      state.SearchPageNo = rtl::StrToIntDef(value, 0);
    }
  }
}

bool IsInsideFolder(const std::string& path, const std::string& folder) { return rtl::IsInsideRealFolder(path, folder); }

}  // namespace vizu
