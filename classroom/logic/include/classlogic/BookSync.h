#pragma once
// What a student's frame does with the teacher's ConBook states, and the rules of
// the book area that follow it: the board page picture and its retries, the text
// language cycle, the board's side margins and the pages of a teaching plan. Pure
// decisions: the frame feeds them what it sees and carries out the answer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "classlogic/Records.h"
#include "transport/ImMessage.h"

namespace vizu {

// Both halves of a ConBook: the lesson and the pane the teacher shows.
struct TBookView {
  TBookState Book;
  int32_t WebVisible = 0;  // 0 textbook, 1 web page, 2 board, 3 shared screen
  std::string LinkUrl, PageUrl;

  bool operator==(const TBookView&) const = default;
};

// Every key at once, with the defaults of an absent or malformed value.
TBookView ReadBookView(IM_Mivo_Message_Class& Message);

// Who sent the state and what the own client is doing.
struct TBookSender {
  int32_t Uid = 0;
  bool Known = false;        // the client core has a record of the sender
  int32_t Level = 0;         // the sender's
  int32_t PodiumOneId = 0;   // the user on podium slot 1
  int32_t OwnId = 0;
  bool ReplayingLocally = false;   // a saved class plays in this client only
  bool RoomRecordPlaying = false;  // the own teacher plays a recording into the room
  int32_t RoomPlayback = 0;        // the room record's playing recording
};

enum class TBookVerdict {
  Drop,    // not from the podium teacher, or the teacher's own echo
  Apply,   // show it and tell the main window
  Replay,  // a local replay: show it, the main window is not told
};
TBookVerdict JudgeBookState(const TBookSender& Sender);

// A state that names something to follow; else the student's book is cleared.
bool IsUsableBookView(const TBookView& View, const std::string& ClassHomeUrl);

// The language button: 1 and 2 alternate, 3 and above come back to 2 or 1.
int32_t NextLanguageId(int32_t LanguageId);
// What the teacher sends: the exercise and hidden modes go out as 0.
int32_t SentLanguageId(int32_t LanguageId);

// The board page picture: a page address is loaded once, however often it comes.
bool NeedsBoardPageLoad(const std::string& PageUrl, const std::string& LoadedPageUrl);
struct TBoardPageOutcome {
  bool WhitePage = false;  // a white 800 x 600 page stands in
  bool Retry = false;      // load the same address again
  int32_t RetryCount = 0;  // the count after this load
};
constexpr int32_t kBoardPageMinBytes = 100;
constexpr int32_t kBoardPageRetries = 3;
constexpr int32_t kWhitePageWidth = 800, kWhitePageHeight = 600;
// BytesRead is what the picture decoder took; 0 for a failed transfer or decoding.
TBoardPageOutcome BoardPageLoaded(int64_t BytesRead, int32_t RetryCount);

// What the book web pane does with a navigation it is about to make.
struct TBookNavigation {
  enum TKind {
    Proceed,  // the pane goes there
    Cancel,   // nothing happens
    Follow,   // the host follows the address inside the program (frame event 7)
    Local,    // the pane shows Target, a saved page of the local course folder
  } Kind = Proceed;
  std::string Target;
};
// Saved course pages ("mivo://<UrlWorkDir>/" + a path with "#") stay inside
// LocalCourseFolder as the file system resolves it (rtl::LinkPathInFolder), and the
// target names that resolved file; program links go to the host; web addresses proceed; any other
// address (a local file, a script) is cancelled.
TBookNavigation DecideBookNavigation(const std::string& Url, const std::string& LocalCourseFolder);

// The board's side margins in a panel of Width x Height: the page keeps 4:3.
struct TBoardMargins {
  int32_t Margin = 1;
  int32_t PageWidth = 0;
};
TBoardMargins BoardMargins(int32_t Width, int32_t Height);

// A page list of course-file pictures: Lines[P + 1] is page P's address.
struct TCoursePages {
  std::vector<std::string> Lines;
  int32_t PageCount = 0;
  int32_t CurrentPage = 0;  // 1..PageCount
  std::string PageUrl() const { return Lines[static_cast<size_t>(CurrentPage) + 1]; }
};
// A teaching plan's page file: its start index, then the page addresses. A start
// index past the pages shows the last page. Nothing with no page.
std::optional<TCoursePages> ReadTeachplanPages(std::vector<std::string> Lines);
// The office-document reply: status "1", a page count, the addresses. A count past
// the addresses given is cut to them. Nothing unless ready with a page.
std::optional<TCoursePages> ReadCourseFilePages(std::vector<std::string> Lines);

}  // namespace vizu
