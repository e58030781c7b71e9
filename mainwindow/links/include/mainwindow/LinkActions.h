#pragma once
// The product links that pages, a second start, the command line and the classroom
// hand to the main window, read as plain rules. Every link is outside text: nothing
// here trusts its numbers or names.
#include <cstdint>
#include <string>

#include "rtl/StringList.h"

namespace vizu {

// A path of a local site as pages and links are compared with it: upper case, "\"
// for "/".
std::string SitePath(const std::string& path);
// The folder or file a "file://" address of a local site names (any other address as
// it is).
std::string LocalPath(const std::string& address);

// "mivo://x" (any letter case) as the web link "http://x"; any other link as it is.
std::string WebFormOfLink(const std::string& link);

// The link up to its first "?", and that part's last path segment (all of it
// without a "/").
struct TLinkPath {
  std::string Base, Last;
};
TLinkPath SplitLinkPath(const std::string& link);

// What a panel link asks for. Panels: 0 home, 1 book, 2 class, 3 lesson, 4 room,
// 5 the floating dictionary panel; -1 none.
struct TPanelLink {
  int32_t PanelId = -1;
  int32_t Width = 200, Height = 200;  // of the dictionary page
  // Everything after the first "url=", its own "&" parts included.
  std::string Target;
  bool HasContentId = false;  // a "CONTENTID" that counts (not on a homework link)
  int32_t ContentId = 0;
  int32_t ItemId = 0;
  bool OpenFullScreen = false;
};
TPanelLink ParsePanelLink(const std::string& link);

// The rules of the dispatcher, in the order they are tried.
enum class TLinkRule {
  LogIn,
  LogOut,
  LoggedInElsewhere,
  Homework,
  EnterClass,
  RecordToRoom,
  LocalRecord,
  Firewall,
  UserChat,
  LocalCoursePage,
  Other,
};
// link in its web form (after WebFormOfLink).
TLinkRule ClassifyLink(const std::string& link);

// Whether a link from outside the program (a second start's: a desktop browser's
// link, a shortcut) may ask what it asks. Opening a book, a lesson, a class or a page,
// and the log-in while nobody is logged in, are any link's to ask; what would lose or
// change the learner's data or session is not: logging out, a log-in over the
// learner's, a homework set (it says where the learner's answers go), the firewall
// helper's settings. Link in either form (mivo:// or its web form).
bool OutsideLinkMayAsk(const std::string& link, bool loggedIn);

// A saved class recording's link: the page saver writes "mivo://?Record=NAME", which
// reaches the dispatcher as "http://?Record=NAME"; "http:///?Record=NAME" names it too.
bool IsLocalRecordLink(const std::string& link);
// The recording's name in such a link (every marker taken out).
std::string LocalRecordLinkName(const std::string& link);

// The firewall helper's command: "CodeID", 1024 when missing or not a number; 0 for a
// number the helper does not take (only 1024..1026 are commands).
int32_t FirewallCommandCode(const std::string& link);

// The file a local course link names inside the course folder: a bare name, empty
// when the link names none (or a way out of the folder).
std::string LocalCourseFileName(const std::string& nameFromLink);

// A page of a course folder as a link spells it after "<cddir>" (percent-encoded,
// perhaps with a query or a fragment): the "file:" address of the very file it opens
// when that, resolved, lies inside folder (rtl::LinkPathInFolder), with the link's
// query and fragment; "" for any other.
std::string CoursePageUrl(const std::string& linkPath, const std::string& folder);

// The book page name of a list link's last segment: lower-cased, "list" and then
// ".mivo" removed ("List57.mivo" gives "57"); empty when nothing usable is left.
std::string BookPageName(const std::string& last);

// A homework link's reply, line by line as tagged reply lines.
struct THomeworkLinkReply {
  int32_t Action = -1;
  std::string ActUrl, FileHost, Content, Title, AnswerContent, RemarkContent, PlayerUrl, BookUrl;
  int32_t FatherItemNumber = 0;
  bool HasError = false;
  std::string Error;  // percent-decoded
  // The set is opened: an action, a file host and either an action page or a view.
  bool Opens() const;
};
// notANumber: the kind a "Homeworkact" that is no number reads as; the program takes
// it as no kind (-1), the pane as kind 0, which opens nothing but lays the pane out.
THomeworkLinkReply ReadHomeworkLinkReply(const rtl::TStringList& lines, int32_t notANumber = -1);

}  // namespace vizu
