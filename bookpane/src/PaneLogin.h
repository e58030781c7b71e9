#pragma once
// The pane's log-in: its small panel, the typed log-in and the machine's own one
// with its identity (one request each, on its own thread), the reply
// into the pane's user record, the log-out, and the account pages. A log-in is tied
// to this machine: it is in force while LoginUserCode is the machine's identity.
// Nothing goes to the user service before the learner asks for the account: any
// page may make a pane, and its making must not tell the service of this machine.
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

#include "PaneDownload.h"
#include "foundation/HttpThreads.h"
#include "rtl/Services.h"
#include "rtl/StringList.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace bookpane {

class TBook;

// The logged-in user as the pane keeps it.
struct TPaneUser {
  std::string LoginUserName;  // at most 25 characters
  std::string LoginUserCode;  // at most 39: the machine identity the log-in holds for
  int32_t LoginUserId = 0;
  std::string LoginUserPass;  // at most 29: the code of the reply
  std::string Pass;           // the reply's password line, kept beside (at most 39)

  bool LoggedIn() const;
};

class TPaneLogin {
 public:
  // The panel is made hidden inside parent.
  TPaneLogin(TBook& book, QWidget* parent);
  ~TPaneLogin();
  TPaneLogin(const TPaneLogin&) = delete;
  TPaneLogin& operator=(const TPaneLogin&) = delete;

  TPaneUser User;
  // The one way the pane's learner changes: the user record and the account the
  // shared study code reads (uploads, usage log, page results) name the same
  // learner, the settings of that learner loaded.
  void SetUser(const TPaneUser& user);
  // What the requests carry besides the account: the pane's default book and the
  // partner it belongs to.
  int32_t DefaultProductId = 0;
  std::string AssociationId;
  // After a log-in came into force: the pane loads its list again and shows it.
  std::function<void()> OnLoggedIn;

  // Brought up by a "/login/" command and by an upload without a log-in.
  void ShowPanel();
  // The panel a little above the middle of the pane as it stands now, never beyond its
  // top-left corner.
  void PlacePanel();
  void HidePanel();
  bool PanelVisible() const;
  QWidget* Panel() const;

  // Log in with what the panel holds, or log out while a log-in is in force.
  void VekButton_LoginClick();
  // The completion of a log-in request, typed or automatic.
  void LoginDone(vizu::THttpThread* Sender, const std::string& reply);
  // The learner asked for something of the account (a click on the name box, an
  // upload): unless a log-in is in force, the machine's own log-in is tried, once
  // per pane, so a learner this machine remembers is in without typing. then runs
  // once a log-in is in force (at once when one is); else the panel comes up.
  void AskAccount(const std::function<void()>& then);
  // A log-in request is on its way.
  bool Requesting() const { return request_.Running(); }
  // The user-name box: the name of a log-in in force on this machine, whose name and
  // password edits are then out of use (the password no longer held in the panel),
  // else "未登录" with the edits open.
  void PbUserNamePaint();
  // The box belongs to the book list: a lesson's panels, whose mode strip runs
  // where it stands, lie over it while the lesson is open.
  void KeepNameBoxOnList(bool listShown);
  // A click on the box logs a remembered machine in, else brings the panel up.
  void PbUserNameDblClick();
  void Vek_MyAccountClick();
  void Vek_RegistClick();

 private:
  void Request(const std::string& url, const std::function<void()>& then = nullptr);

  TBook& book_;
  QPointer<QWidget> panel_;
  QPointer<QLineEdit> userName_, password_;
  QPointer<QCheckBox> remember_;
  QPointer<QPushButton> logIn_, regist_, myAccount_, cancel_;
  QPointer<QLabel> pbUserName_;
  QPointer<QWidget> cover_;
  QPointer<QObject> coverWatch_;
  bool machineTried_ = false;
  TPaneDownload request_;
};

}  // namespace bookpane
