// Every product link read as a rule and handed to the part that owns its kind; the
// homework links' replies open their set here.
#include "mainwindow/LinkDispatcher.h"

#include <utility>

#include "book/HomeworkSheet.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "foundation/SiteCookies.h"
#include "foundation/UiText.h"
#include "mainwindow/LinkActions.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Strings.h"
#include "rtl/ThreadCheck.h"
#include "study/Account.h"

namespace vizu {

namespace {

std::string G(const char* utf8) { return rtl::Gbk(utf8); }

}  // namespace

TLinkDispatcher::TLinkDispatcher(ILinkWindow& window) : window_(window) {}

TLinkDispatcher::~TLinkDispatcher() { *alive_ = false; }

void TLinkDispatcher::DispatchOutsideLink(const std::string& link) {
  if (window_.OutsideLinkAllowed(link)) Dispatch(link, true);
}

void TLinkDispatcher::Dispatch(const std::string& link, bool fromOutside) {
  ONLY_MAIN_THREAD();
  if (link.empty() || window_.PackageConverting()) return;
  if (rtl::StartsText("mivo://", link) && window_.OpenLocalCourseLink(link)) return;
  const std::string Link = WebFormOfLink(link);
  if (window_.OpenPanelLink(Link, fromOutside)) return;

  const TLinkPath path = SplitLinkPath(Link);
  const TLinkRule rule = ClassifyLink(Link);
  if ((rule == TLinkRule::EnterClass || rule == TLinkRule::RecordToRoom) && AccountState().OfflineMode) {
    ChiShowMessage(G("当前为脱机模式，无法进入教室或观看录像。"));
    return;
  }
  switch (rule) {
    case TLinkRule::LogIn:
    case TLinkRule::LogOut:
      window_.ShowLogin(rule == TLinkRule::LogIn ? "show_11" : "show_12");
      break;
    case TLinkRule::LoggedInElsewhere:
      window_.StartMachineLogin();
      break;
    case TLinkRule::Homework:
      OpenHomeworkLink(Link);
      break;
    case TLinkRule::EnterClass:
      window_.EnterClassLink(Link);
      break;
    case TLinkRule::RecordToRoom:
      window_.PlayRecordToRoomLink(Link);
      break;
    case TLinkRule::LocalRecord:
      window_.PlayLocalRecordLink(Link);
      break;
    case TLinkRule::Firewall:
      RunFirewallCommand(Link);
      break;
    case TLinkRule::UserChat:
      window_.OpenUserChatLink(Link);
      break;
    case TLinkRule::LocalCoursePage:
      window_.OpenLocalCoursePage(Link, path.Last);
      break;
    case TLinkRule::Other:
      window_.OpenBookPageLink(path.Last);
      break;
  }
}

void TLinkDispatcher::DispatchPendingLink() {
  std::string pending = window_.TakePendingLink();
  if (pending.empty()) return;
  // A start link's course placeholders were kept in web form; the course opener reads the product form.
  const std::string link = rtl::ReplaceAll(std::move(pending), "http://<", "mivo://<");
  // It came from outside, and is judged as things stand now: a log-in may have come since.
  DispatchOutsideLink(link);
}

void TLinkDispatcher::RunFirewallCommand(const std::string& Link) {
  const int32_t code = FirewallCommandCode(Link);
  if (code == 0) {
    rtl::Log("Firewall helper command refused: " + Link);
    return;
  }
  // The helper's window never exists here: only the branch that starts its program
  // runs, and that start is the platform's to log and skip.
  if (!rtl::FileExists(ProgramState().AppRootPath + "Firewall_Mivo.exe")) return;
  if (code == 1025) SetSiteCookie("FireWallSign", "1", 365);
  if (code != 1026) window_.StartHelperProgram("Firewall_Mivo.exe");
}

void TLinkDispatcher::OpenHomeworkLink(const std::string& Link) {
  // A reply's BookUrl may lead back here; one such return is followed, no more.
  if (homeworkLinkDepth_ > 1) {
    rtl::Log("Homework link not followed again: " + Link);
    return;
  }
  if (!IsWebAddress(Link)) return;
  struct TDepth {
    int& depth;
    explicit TDepth(int& d) : depth(d) { ++depth; }
    ~TDepth() { --depth; }
  } depth(homeworkLinkDepth_);

  std::weak_ptr<bool> alive = alive_;
  rtl::TStringList lines;
  HttpGetToList(Link, lines);
  if (!alive.lock()) return;
  const THomeworkLinkReply reply = ReadHomeworkLinkReply(lines);
  if (!reply.PlayerUrl.empty()) HomeworkPlayerUrl = reply.PlayerUrl;
  if (reply.HasError) {
    ChiShowMessage(reply.Error);
    return;
  }
  if (!reply.Opens()) return;
  HomeworkAct = reply.Action;
  HomeworkActUrl = reply.ActUrl;
  HomeworkFileHost = reply.FileHost;
  HomeworkTitle = reply.Title;
  ParseHomeworkQuestions(reply.Content);
  ParseHomeworkAnswers(reply.AnswerContent);
  ParseHomeworkRemarks(reply.RemarkContent);
  if (reply.Action < 1 || reply.Action > 5) return;

  window_.ShowHomeworkSet(reply.FatherItemNumber);
  HomeworkComposing = reply.Action == 1;
  if (reply.Action == 1 && !reply.BookUrl.empty()) {
    window_.ClickBookButton();
    rtl::ProcessMessages();
    if (alive.lock()) DispatchLinkAction(reply.BookUrl);
    return;
  }
  if (reply.Action == 1 && HomeworkState().CurrentHomeworkQuestion < 1) window_.ClickBookButton();
  window_.LayoutStudyPanes();
}

}  // namespace vizu
