/*
 * Takes product links apart as text and decides what each one asks for. Links are brought to their
 * web form first, because ClassifyLink matches on that form and tries its rules in a fixed order.
 * OutsideLinkMayAsk builds on the same parsing and classifying, and also judges the addresses
 * carried inside a link. The remaining functions read single values out of a link or a reply,
 * falling back to a default or an empty result when the input does not fit. No state is kept
 * between calls.
 */
#include "mainwindow/LinkActions.h"

#include <cctype>

#include "book/BookListFile.h"
#include "book/ListNames.h"
#include "book/SentenceText.h"
#include "foundation/ProductSites.h"
#include "foundation/SiteCookies.h"
#include "rtl/LinkPaths.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

constexpr std::string_view kProductScheme = "mivo://";
constexpr int32_t kFirstFirewallCode = 1024, kLastFirewallCode = 1026;

std::string QueryValue(const std::string& link, const char* name) {
  std::string value;
  GetUrlQueryValue(link, name, value);
  return value;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::string SitePath(const std::string& path) {
  std::string out = rtl::UpperCase(path);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string LocalPath(const std::string& address) {
  return rtl::StartsText("file://", address) ? address.substr(7) : address;
}

std::string WebFormOfLink(const std::string& link) {
  if (!rtl::StartsText(kProductScheme, link)) return link;
  return "http://" + link.substr(kProductScheme.size());
}

TLinkPath SplitLinkPath(const std::string& link) {
  TLinkPath p;
  p.Base = link.substr(0, link.find('?'));
  const size_t slash = p.Base.rfind('/');
  p.Last = slash == std::string::npos ? p.Base : p.Base.substr(slash + 1);
  return p;
}

TPanelLink ParsePanelLink(const std::string& link) {
  TPanelLink p;
  // The word is looked for in the whole link, query included. For other links HasContentId is set
  // even when CONTENTID is missing; ContentId is then 0.
  if (!Contains(rtl::LowerCase(link), "homework")) {
    p.HasContentId = true;
    p.ContentId = rtl::StrToIntDef(QueryValue(link, "CONTENTID"), 0);
  }
  p.ItemId = rtl::StrToIntDef(QueryValue(link, "ItemID"), 0);
  p.OpenFullScreen = QueryValue(link, "OpenFullScreen") == "1";
  p.PanelId = rtl::StrToIntDef(QueryValue(link, "PanelID"), -1);
  p.Width = rtl::StrToIntDef(QueryValue(link, "w"), 200);
  p.Height = rtl::StrToIntDef(QueryValue(link, "h"), 200);
  if (const size_t at = link.find("url="); at != std::string::npos) p.Target = link.substr(at + 4);
  return p;
}

TLinkRule ClassifyLink(const std::string& link) {
  const TLinkPath path = SplitLinkPath(link);
  const std::string base = rtl::LowerCase(path.Base);
  if (Contains(base, "/login/")) return TLinkRule::LogIn;
  if (Contains(base, "/logout/")) return TLinkRule::LogOut;
  if (Contains(base, "/logined/")) return TLinkRule::LoggedInElsewhere;
  if (Contains(base, "homework")) return TLinkRule::Homework;
  if (Contains(path.Last, "GroupInfo")) return TLinkRule::EnterClass;
  if (Contains(path.Last, "RecordVideo")) return TLinkRule::RecordToRoom;
  if (IsLocalRecordLink(link)) return TLinkRule::LocalRecord;
  if (Contains(path.Last, "FireWallCode")) return TLinkRule::Firewall;
  if (Contains(path.Last, "UserChat")) return TLinkRule::UserChat;
  if (Contains(link, "http://<UrlWorkDir>/")) return TLinkRule::LocalCoursePage;
  return TLinkRule::Other;
}

namespace {

// Where an address written inside a link starts: the scheme's letters before its "://".
size_t SchemeStart(const std::string& text, size_t colon) {
  size_t start = colon;
  while (start > 0) {
    const unsigned char c = static_cast<unsigned char>(text[start - 1]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') break;
    --start;
  }
  return start;
}

// An address a link from outside hands on (a panel's target, any parameter naming a
// page): only a page of the product's own, or of the course disc, that asks the window
// for nothing.
bool OutsideAddressMayLoad(const std::string& address) {
  // A course disc's page ("<cddir>" first) or one of the product's placeholder links
  // ("mivo://<...>") names the program's own local pages, which stay inside their folder.
  const bool placeholder = rtl::StartsText("<cddir>", address) || rtl::StartsText("mivo://<", address) ||
                           rtl::StartsText("http://<", address);
  const std::string web = WebFormOfLink(rtl::StartsText("lmivo://", address) ? address.substr(1) : address);
  if (!placeholder && !rtl::StartsText("http://", web) && !rtl::StartsText("https://", web)) return false;
  if (!placeholder && !IsProductOrigin(web)) return false;
  // Placeholders skip the scheme and origin tests above but not the two that follow. Lower-casing
  // makes "Key=" match "key=".
  const std::string lower = rtl::LowerCase(web);
  for (const char* asked : {"workaction=", "key=", "passport=", "nowtime="})
    if (Contains(lower, asked)) return false;
  // An address that would set off a rule of its own, such as a log-out or a homework set, is
  // refused even on the product's own site.
  return ClassifyLink(web) == TLinkRule::Other;
}

// The link as a page would read it, however many times its addresses were encoded.
std::string FullyDecoded(std::string text) {
  for (int k = 0; k < 4; ++k) {
    std::string next = rtl::PercentDecode(text);
    if (next == text) break;
    text = std::move(next);
  }
  return text;
}

bool EveryAddressInsideMayLoad(const std::string& link) {
  // The link's own "://" is skipped, since OutsideLinkMayAsk classifies the link itself. Each
  // later one is judged from its scheme to the end of the link, so parameters that follow an
  // address count against it too.
  const size_t own = link.find("://");
  for (size_t at = link.find("://", own == std::string::npos ? 0 : own + 3); at != std::string::npos;
       at = link.find("://", at + 3))
    if (!OutsideAddressMayLoad(link.substr(SchemeStart(link, at)))) return false;
  return true;
}

}  // namespace

bool OutsideLinkMayAsk(const std::string& link, bool loggedIn) {
  // What the link finally loads counts as much as the link: its panel target and
  // every address it carries, as written and as decoded.
  if (const TPanelLink panel = ParsePanelLink(link); !panel.Target.empty() && !OutsideAddressMayLoad(panel.Target))
    return false;
  if (!EveryAddressInsideMayLoad(link) || !EveryAddressInsideMayLoad(FullyDecoded(link))) return false;
  switch (ClassifyLink(WebFormOfLink(link))) {
    case TLinkRule::LogOut:
    case TLinkRule::Homework:
    case TLinkRule::Firewall:
      return false;
    case TLinkRule::LogIn:
    case TLinkRule::LoggedInElsewhere:
      return !loggedIn;
    default:
      return true;
  }
}

bool IsLocalRecordLink(const std::string& link) {
  return Contains(link, "http:///?Record=") || Contains(link, "http://?Record=");
}

std::string LocalRecordLinkName(const std::string& link) {
  return rtl::ReplaceAll(rtl::ReplaceAll(link, "http:///?Record=", ""), "http://?Record=", "");
}

int32_t FirewallCommandCode(const std::string& link) {
  int32_t code = 0;
  if (!rtl::TryStrToInt(QueryValue(link, "CodeID"), code)) return kFirstFirewallCode;
  return code >= kFirstFirewallCode && code <= kLastFirewallCode ? code : 0;
}

std::string CoursePageUrl(const std::string& linkPath, const std::string& folder) {
  // The query and fragment are no part of the file name, so they are cut off before the path is
  // resolved and put back afterwards: for "u1/a.htm?p=2#x" only "u1/a.htm" is looked up in folder.
  const size_t tail = linkPath.find_first_of("?#");
  const std::string path = rtl::LinkPathInFolder(linkPath.substr(0, tail), folder);
  if (path.empty()) return "";
  return rtl::FileUrlOf(path) + (tail == std::string::npos ? "" : linkPath.substr(tail));
}

std::string LocalCourseFileName(const std::string& nameFromLink) {
  // A name that BareFileName would change is refused, not trimmed to something usable.
  const std::string bare = BareFileName(nameFromLink);
  return bare == nameFromLink ? bare : std::string();
}

std::string BookPageName(const std::string& last) {
  // "list" is taken out wherever it stands, not just at the front: "MyList7" gives "my7".
  std::string name = rtl::ReplaceAll(rtl::LowerCase(BareFileName(last)), "list", "");
  name = rtl::ReplaceAll(name, ".mivo", "");
  // The name becomes a folder of the client site's address: it stays one segment.
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return {};
  // Dots pass the character test, so "." and "..", which would name a folder itself or its parent,
  // are turned away here.
  if (name.empty() || name == "." || name == "..") return {};
  return name;
}

bool THomeworkLinkReply::Opens() const {
  // Actions 4 and 5 open without an ActUrl; the others need one. The initial Action of -1 never
  // opens.
  return !HasError && Action >= 0 && !FileHost.empty() && (!ActUrl.empty() || Action == 4 || Action == 5);
}

THomeworkLinkReply ReadHomeworkLinkReply(const rtl::TStringList& lines, int32_t notANumber) {
  THomeworkLinkReply r;
  for (int i = 0; i < lines.Count(); ++i) {
    std::string value;
    // The tag's number selects the field. Unlisted tags are ignored, and a repeated tag overwrites
    // the earlier value. Tag 29 sets HasError even when its text is empty, which keeps Opens()
    // false.
    switch (ParseBookListTag(value, lines[i])) {
      case 19: r.Action = rtl::StrToIntDef(value, notANumber); break;
      case 20: r.ActUrl = value; break;
      case 21: r.FileHost = value; break;
      case 22: r.Content = value; break;
      case 24: r.Title = value; break;
      case 25: r.AnswerContent = value; break;
      case 26: r.RemarkContent = value; break;
      case 27: r.PlayerUrl = value; break;
      case 28: r.FatherItemNumber = rtl::StrToIntDef(value, 0); break;
      case 29:
        r.HasError = true;
        r.Error = UrlUnescape(value);
        break;
      case 30: r.BookUrl = value; break;
      default: break;
    }
  }
  return r;
}

}  // namespace vizu
