#pragma once
// The learner's account on the main window: the log-in panel and its variants by
// edition, log-in and log-out, the machine log-in, the notify poll that can end a
// session, the account pages, the account menu and the user pop-up under the log-in
// icon of the title bar.
//
// Owns: the controls inside the log-in panel, the title bar's log-in icon, log-in
// button and "[退出]", the user pop-up and the account menu, the two log-in timers and
// the notify poll (Timer16), and their handlers.
// Needs: the window's answers in IAccountWindow (its debug lines, its layout, the
// web panels, the classroom frame, the books to show once logged in, the link
// dispatcher), the log-in panel itself and the picture it stands on (placed by the
// window), the title bar and the work area; the account, the client settings and the
// study state through their owners.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/StringList.h"
#include "rtl/Timer.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QWidget;

namespace vcl {
class TImage;
class TPaintBox;
}  // namespace vcl

namespace vizu {

class IRoomHostSwitch;
class THttpThread;
class TVekButton;
class TWebBrowserWithUI;

// What the account needs of the window.
class IAccountWindow {
 public:
  virtual ~IAccountWindow() = default;
  // The window itself: the menu's owner, closed when an edition's log-in fails, kept
  // enabled by a log-in's reply.
  virtual QWidget& Window() = 0;
  virtual void AddDebugLine(const std::string& line) = 0;
  // The window at the size of what it shows (the log-in panel alone while it shows);
  // a start's splash still playing covers it at that size.
  virtual void ScreenResize() = 0;
  virtual void FitStartSplash() = 0;
  // The Ovrin edition's log-in page, inside Panel_Login_Ovrin.
  virtual TWebBrowserWithUI& OvrinLogInBrowser() = 0;
  // The home, book and class pages loaded again for the new account.
  virtual void ReloadWebPanels() = 0;
  // The first pages, as after a log-in: home and book, and with classPage the class.
  virtual void LoadFirstPages(bool classPage) = 0;
  // What shows the account repainted: the title bar, the user name, the book table.
  virtual void RepaintTitleBar() = 0;
  virtual void RepaintUserName() = 0;
  virtual void RepaintBookTable() = 0;
  // The book list's "uploading" note goes with a new log-in.
  virtual void HideUploadNote() = 0;
  virtual void StartHelperProgram(const std::string& name) = 0;
  // The classroom frame follows the account.
  virtual bool ClassroomClientExists() = 0;
  virtual void ClassroomLogIn(int32_t userId, const std::string& userName, const std::string& password,
                              const std::string& tokenId, const std::string& tokenStr) = 0;
  virtual void ClassroomLogOut() = 0;
  // The avatar the classroom knows the learner by, at (x, y); false without one.
  virtual bool DrawOwnUserIcon(QPainter& painter, int x, int y) = 0;
  // The classroom frame's room server, for the server switch.
  virtual IRoomHostSwitch& ClassroomFrameHost() = 0;
  // Opens the conversation whose line waits while the icon blinks; false otherwise.
  virtual bool OpenWaitingChat() = 0;
  virtual void ShowRecentChats() = 0;
  virtual void ShowFriendChats() = 0;
  // The account's books: the last list built again, told to the classroom, shown.
  virtual void ShowBooksOfAccount() = 0;
  // The lesson and the book's lesson list left, for a session that ended.
  virtual void LeaveLessons() = 0;
  virtual void DispatchPendingLink() = 0;
  virtual void DispatchLinkAction(const std::string& link) = 0;
  // The start parameters, in the system's bytes.
  virtual const std::vector<std::string>& StartParams() = 0;
};

class TAccountPanel {
 public:
  // The controls go into loginPanel (its ground is loginPicture's picture) and onto
  // titleBar; the user pop-up lies on workArea.
  TAccountPanel(IAccountWindow& window, QWidget& loginPanel, const vcl::TImage& loginPicture, QWidget& titleBar,
                QWidget& workArea);
  ~TAccountPanel();
  TAccountPanel(const TAccountPanel&) = delete;
  TAccountPanel& operator=(const TAccountPanel&) = delete;

  // ---- on the title bar
  TVekButton* VekButtonLogin = nullptr;  // hidden; its faces are the log-in icon's
  QLabel* Label_LogOut = nullptr;
  vcl::TPaintBox* PaintBoxLogInIcon = nullptr;

  // ---- the log-in panel
  TVekButton* Vek_logIn = nullptr;
  TVekButton* Vek_Regist = nullptr;
  QLineEdit* Edit_LogIn_UserName = nullptr;
  QLineEdit* Edit_LogIn_UserPass = nullptr;
  QCheckBox* CheckBox_RememberPass = nullptr;
  vcl::TPaintBox* PaintBox_forget_pass = nullptr;
  // The variants of the log-in panel: the standard one (the name and password edits),
  // the Tarnel edition's and the Ovrin edition's, whose log-in is a web page.
  QWidget* Panel_Login_Nomal = nullptr;
  QWidget* Panel_Login_Tarnel = nullptr;
  QWidget* Panel_Login_Ovrin = nullptr;
  QLabel* Label_Login_Ovrin = nullptr;  // the Ovrin panel's caption
  TVekButton* Button_Ovrin_reload = nullptr;
  // Says when the service could not be reached; the learner may then go on with the
  // books on this machine.
  QLabel* Label_LogIn_State = nullptr;
  TVekButton* Vek_Offline = nullptr;
  QWidget* PanelUserPop = nullptr;
  vcl::TPaintBox* PaintBoxUserPop = nullptr;  // Tag: 0 hidden, 1 shown, above 1 the row hovered + 1
  intptr_t LoginPanelTag = 0;  // the log-in panel's Tag: 0 a typed log-in, 1 a machine log-in
  rtl::TTimer TimerLogInPanel;  // 1000 ms after a log-in: the panel goes, the first pages load
  rtl::TTimer TimerLoginPanelWait;  // 100 ms: the panel waits for the messaging connections
  rtl::TTimer TimerMachineLogin;    // 5000 ms: the start's machine log-in waits no longer
  rtl::TTimer Timer16;  // the notify poll, while someone is logged in
  // The user pop-up's captions in the UI language, as the captions last set them.
  rtl::TStringList AccountMenuItems;
  // The owner-drawn account menu: a pointer item, my space, the profile, recent
  // conversations, a separator and log-out.
  QMenu* PopupMenuLogin = nullptr;
  QAction* MenueItemTop = nullptr;
  QAction* MenueItemMySpace = nullptr;
  QAction* N1 = nullptr;  // the profile
  QAction* N3 = nullptr;  // recent conversations
  QAction* MenueItemLogOut = nullptr;
  // The classroom client's server switch, which row 6 moves along with the chosen
  // server; nullptr: the classroom frame's, while there is a classroom client.
  IRoomHostSwitch* ClassroomHost = nullptr;

  bool AccountActive() const;
  void VekButton_LoginClick();
  void CreateLogInThread(const std::string& Url, bool Quiet);
  void LoginDone(THttpThread* Sender);
  void LogOutAccount();
  void RefreshWebPanels();
  void Timer16Timer();
  void LoginCheck_Done(THttpThread* Sender);
  void Label_LogOutClick();
  void PaintBoxLogInIconPaint();
  void PaintBoxLogInIconClick();
  void PaintBoxUserPopPaint();
  void PaintBoxUserPopMouseMove(int Y);
  void PaintBoxUserPopMouseDown(int Y);
  // The user pop-up's row under a press at Y; rows outside 1..count do nothing.
  static int UserPopRow(int Y) { return (Y + 10) / 28; }
  void PaintBox_forget_passClick();
  // My space ("MySpace"), the profile ("EditProfile") or, with no action, the user centre.
  void OpenAccountPage(const std::string& Action);
  void ShowLoginPanel(bool Enable);
  // The panel shown for something that needs the account (an upload): offline, its state
  // line says so, as the learner chose to go on without the network.
  void ShowLoginPanelToUpload();
  void StartLoginPanelTimer();
  void TimerLogInPanelTimer();
  void VekButtonLoginClick();
  void Login_UserNameKeyUp(int Key);
  void Login_PasswordKeyUp(int Key);
  void Vek_RegistClick();
  void Vek_OfflineClick();
  void StartMachineLogin();
  // The start's machine log-in, asked for at the first activation and sent once the start
  // has settled, or by TimerMachineLogin when the start takes longer (a page that never
  // ends would hold it for good). A log-in begun meanwhile (the learner's own, or a
  // machine log-in a link asked for) takes its place: the two would meet in the one
  // log-in request allowed, and the learner's would be turned away.
  void QueueMachineLogin();
  void RunQueuedMachineLogin();
  void MachineLoginLinkDone(THttpThread* Sender);
  void WebBrowser_OvrinLogInNavigateComplete2(const std::string& Url);
  void Button_Ovrin_reloadClick();
  void MenueItemMySpaceClick();
  void N1Click();
  void N3Click();
  // The user centre (for the partner edition of client style 7 its register page).
  void Vek_MyAccountClick();
  // The captions and hints of the account's controls in the UI language.
  void ApplyUiCaptions();
  // The title bar's account controls at their places on a bar of that size.
  void PlaceOnTitleBar(int barWidth, int barHeight);

 private:
  void FetchServerTime(const std::string& name, const std::string& password, int attempt);
  void ServerTimeDone(THttpThread* Sender, const std::string& name, const std::string& password, int attempt);
  void TimerLoginPanelWaitTimer();
  void FinishShowLoginPanel(bool Enable);
  void ShowServiceUnreachable(bool unreachable);

  IAccountWindow& window_;
  QWidget* const Panel_LogIn;
  const vcl::TImage* const Image_LogIn;
  QWidget* const workArea_;
  int loginPanelWaits_ = 0;
  bool machineLoginQueued_ = false;
  rtl::TStringList userPopItems_;
  // Goes false when the account goes: replies that come later find it gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vizu
