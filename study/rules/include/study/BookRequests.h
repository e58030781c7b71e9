#pragma once
// Book lists fetched from the product's services and from course discs: where a
// fetched list is kept, the requests for lists and searches, the text of a list
// transfer's progress, the search reply, the paths a course link may name, and the
// state the main window keeps between a request and its completion.
#include <cstdint>
#include <string>

#include "book/RecentBooks.h"
#include "classlogic/Records.h"
#include "study/Account.h"
#include "rtl/Installed.h"
#include "rtl/StringList.h"

namespace vizu {

// What the main window keeps between a list or search request and its completion.
// The program has one (BookRequestState()); Reset gives the values at start.
struct TBookRequestState {
  static TBookRequestState& Default();
  void Reset() { *this = TBookRequestState{}; }

  bool ListLoading = false;        // a list transfer or its intake runs
  int32_t RequestedLessonId = 0;   // to be selected and entered once its list is in; 0 none
  int32_t RequestedRow = 0;        // that lesson's row, when known
  int32_t LinkItemId = 0;          // the last panel link's item to open in that lesson
  bool LinkOpenFullScreen = false;  // the last panel link asked for the lesson full screen
  int32_t PendingLessonIndex = 0;  // a lesson directory index Timer12 enters; 0 none
  int32_t PendingListId = 0;       // the list last requested by id
  bool BatchMode = false;          // unattended downloading: no messages
  bool DiskMakingMode = false;     // the offline button builds book disks

  std::string SearchKeyword;
  int32_t SearchTotalCount = 0, SearchTotalPages = 0, SearchPageNo = 0;

  // The lesson the class shares, as the classroom last asked for it: kept for Timer12
  // to replay, read by the book pane and the follower. The file names are cut to 255
  // bytes; a negative ListFileID: none yet.
  TBookState ClassBook = [] {
    TBookState none;
    none.ListFileID = -1;
    return none;
  }();
};

inline TBookRequestState& BookRequestState() { return rtl::TInstalled<TBookRequestState>::Get(); }

// appRoot + "Temp/List" + the id with at least four digits + ".mivo".
std::string BookListFilePath(const std::string& appRoot, int32_t listId);
std::string BookListRequestUrl(const std::string& baseUrl, int32_t listId, int32_t defaultProductId);
// Where a list named by a service address is kept: its bare last part with the
// extension ".mivo", under appRoot + "Temp/"; "" when the address names no file.
std::string ClassListFilePath(const std::string& appRoot, const std::string& listFileName);

// "Loading... " with the share done (total: the announced size, number: the bytes
// still to come), or with what arrived (no size: number is minus the bytes).
std::string ListProgressText(int32_t total, int32_t number);

// pageNo 0: the first request, without a page.
std::string SearchRequestUrl(const std::string& userServiceRoot, const std::string& keyword, int32_t pageNo);
// The page after pageNo, back to 1 past the last one.
int32_t NextSearchPage(int32_t totalPages, int32_t pageNo);
// The reply's books into results (cleared first; a book needs all six of its tags
// and a non-zero id) and its totals into the state's search fields.
void ReadSearchReply(const rtl::TStringList& reply, TBookListClass& results, TBookRequestState& state);

// A course link's list file: the link after "mivo://" unescaped, "<workdir>" the
// program folder. True for a path that stays inside one of the two folders given
// (either may be empty), so a page cannot reach other files through a link: both are
// taken as the file system resolves them (rtl::IsInsideRealFolder).
bool IsInsideFolder(const std::string& path, const std::string& folder);

}  // namespace vizu
