#pragma once
// The one road of every product link into the program: the web panels' intercepted
// navigations, a second start's link, the classroom's link requests and the register
// button. A link is outside text, so what it names is checked before it is used: the
// files it opens are bare names in the course folder, the helper commands are the
// helper's own, and a browser is sent only to web addresses and the course's pages.
//
// Owns: the rules' order, the firewall helper's commands and the open homework set
// (its action, pages and title, as its link's reply gave them).
// Needs: through ILinkWindow the parts each kind of link is handed to (the book lists,
// the web panels, the account, the classroom host, the homework panel), the link
// waiting for a product page, and the window's pages a homework set is shown on.
#include <cstdint>
#include <memory>
#include <string>

namespace vizu {

// What the links ask of the window: each kind goes to the part that owns it.
class ILinkWindow {
 public:
  virtual ~ILinkWindow() = default;
  // While a package is converted no link is followed: a list swapped out under it
  // would lose the package's row.
  virtual bool PackageConverting() const = 0;
  // A local course's list link, taken by the book lists when it names one.
  virtual bool OpenLocalCourseLink(const std::string& link) = 0;
  // A panel link (PanelID), taken by the web panels when it is one. A link from
  // outside loads its target as nobody's: the page it shows may ask nothing of the window.
  virtual bool OpenPanelLink(const std::string& link, bool fromOutside) = 0;
  // Any other link: a book page by its last path segment.
  virtual void OpenBookPageLink(const std::string& last) = 0;
  // The learner logged out and the log-in panel shown; debugLine goes to the debug window.
  virtual void ShowLogin(const std::string& debugLine) = 0;
  virtual void StartMachineLogin() = 0;
  // The classroom's links.
  virtual void EnterClassLink(const std::string& link) = 0;
  virtual void PlayRecordToRoomLink(const std::string& link) = 0;
  virtual void PlayLocalRecordLink(const std::string& link) = 0;
  virtual void OpenUserChatLink(const std::string& link) = 0;
  virtual void OpenLocalCoursePage(const std::string& link, const std::string& last) = 0;
  virtual void StartHelperProgram(const std::string& name) = 0;
  // The link that waited for a product page, taken (empty when none waits).
  virtual std::string TakePendingLink() = 0;
  // Whether a link from outside may ask what it asks, as things stand now.
  virtual bool OutsideLinkAllowed(const std::string& link) const = 0;
  // A homework set opened: the book list and the lesson's page in front, the whole
  // lesson shown, the set's question fatherItemNumber on the homework panel.
  virtual void ShowHomeworkSet(int32_t fatherItemNumber) = 0;
  // The navigation bar's book button, as the learner's click.
  virtual void ClickBookButton() = 0;
  virtual void LayoutStudyPanes() = 0;
};

class TLinkDispatcher {
 public:
  explicit TLinkDispatcher(ILinkWindow& window);
  ~TLinkDispatcher();
  TLinkDispatcher(const TLinkDispatcher&) = delete;
  TLinkDispatcher& operator=(const TLinkDispatcher&) = delete;

  // The open homework set: its action (0 none), pages and title, as its link's reply gave them.
  int32_t HomeworkAct = 0;
  std::string HomeworkActUrl, HomeworkFileHost, HomeworkTitle, HomeworkPlayerUrl;
  bool HomeworkComposing = false;  // the set is being composed (action 1)

  // Every product link of the pages, the classroom and the buttons.
  void DispatchLinkAction(const std::string& link) { Dispatch(link, false); }
  // A link from outside (a second start's, a first start's waiting one): judged as
  // things stand now, and what it loads acts for nobody.
  void DispatchOutsideLink(const std::string& link);
  // The window's waiting link, taken: at the log-in or at the next product page,
  // whichever comes first.
  void DispatchPendingLink();
  void OpenHomeworkLink(const std::string& Link);

 private:
  void Dispatch(const std::string& link, bool fromOutside);
  void RunFirewallCommand(const std::string& Link);
  ILinkWindow& window_;
  int homeworkLinkDepth_ = 0;  // OpenHomeworkLink's calls in progress
  // Goes false when the part goes: a link's fetch pumps messages, and the window may go meanwhile.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vizu
