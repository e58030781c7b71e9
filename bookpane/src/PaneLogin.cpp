/*
 * Takes the pane's learner from a click to a log-in in force. A click on the name box goes through
 * AskAccount, which tries the machine's own request once and otherwise shows the panel, whose
 * button checks the typed text and sends a typed request. Both kinds share request_ and end in
 * LoginDone, which either puts the learner in force with SetUser or leaves nobody logged in.
 * PbUserNamePaint has to follow a change of User, since it brings the name box and the edits into
 * line with it.
 */
#include "PaneLogin.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

#include "Book.h"
#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "foundation/MachineIdentity.h"
#include "foundation/UiText.h"
#include "foundation/UrlOpener.h"
#include "rtl/Gbk.h"
#include "rtl/Strings.h"
#include "study/Account.h"
#include "vcl/QtText.h"

namespace bookpane {

namespace {

void Say(const char* utf8) { vizu::ChiShowMessage(rtl::Gbk(utf8)); }

// Gathered anew for each request, so the list id is that of the book list open at that moment and
// the product and association ids may be set after the panel is made.
vizu::TLoginRequestInputs RequestInputs(const TPaneLogin& login) {
  vizu::TLoginRequestInputs in;
  in.CpuId = vizu::GetCpuId();
  in.ListId = vizu::BookListState().OpenBookList.Header.ListId;
  in.DefaultProductId = login.DefaultProductId;
  in.AssociationId = login.AssociationId;
  return in;
}

std::string UserServiceHost() { return vizu::BookListState().UserServiceRootUrl; }

// A click or a double click on the user-name box.
class TBoxClicks : public QObject {
 public:
  TBoxClicks(QObject* parent, std::function<void()> click) : QObject(parent), click_(std::move(click)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
      return QObject::eventFilter(watched, event);
    // Returning true below ends the event here, so the label does not handle the press itself.
    click_();
    return true;
  }

 private:
  std::function<void()> click_;
};

// Tells when the watched widget is hidden by its own hide.
class TWhenHidden : public QObject {
 public:
  TWhenHidden(QObject* parent, std::function<void()> hidden) : QObject(parent), hidden_(std::move(hidden)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Qt sends HideToParent when the widget itself is hidden, not when an ancestor is. It comes
    // after the hidden flag is set, so a callback that tests isHidden() already sees true.
    if (event->type() == QEvent::HideToParent) hidden_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> hidden_;
};

}  // namespace

// The empty test matters: without it a blank record would count as logged in wherever the machine
// identity came back empty.
bool TPaneUser::LoggedIn() const { return !LoginUserCode.empty() && LoginUserCode == vizu::GetCpuId(); }

// User keeps what it is given, but the shared account is filled only if that log-in holds on this
// machine. A record with id 7 and another machine's code leaves id 7 in User and writes id 0,
// empty names and "__" to the account.
void TPaneLogin::SetUser(const TPaneUser& user) {
  User = user;
  vizu::LoadUserSettings();
  vizu::TLoginAccountRecord& account = vizu::ProgramState().LoginAccount;
  const bool in = User.LoggedIn();
  account.UserName = in ? User.LoginUserName : std::string();
  account.UserID = in ? User.LoginUserId : 0;
  account.Code = in ? User.LoginUserPass : std::string();
  account.CpuId = in ? User.LoginUserCode : "__";
}

TPaneLogin::TPaneLogin(TBook& book, QWidget* parent) : book_(book) {
  panel_ = new QWidget(parent);
  panel_->setObjectName(QStringLiteral("Panel_LogIn"));
  panel_->setAutoFillBackground(true);
  panel_->setGeometry(0, 0, 320, 170);
  auto label = [&](const char* utf8, int y) {
    auto* l = new QLabel(QString::fromUtf8(utf8), panel_);
    l->setGeometry(16, y, 70, 24);
  };
  label("用户名", 16);
  label("密码", 48);
  userName_ = new QLineEdit(panel_);
  userName_->setObjectName(QStringLiteral("Edit_LogIn_UserName"));
  userName_->setGeometry(90, 16, 210, 24);
  password_ = new QLineEdit(panel_);
  password_->setObjectName(QStringLiteral("Edit_LogIn_Password"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setGeometry(90, 48, 210, 24);
  remember_ = new QCheckBox(QString::fromUtf8("记住密码"), panel_);
  remember_->setObjectName(QStringLiteral("CheckBox_SavePass"));
  remember_->setGeometry(90, 80, 210, 24);
  auto button = [&](const char* name, const char* utf8, int x, void (TPaneLogin::*click)()) {
    auto* b = new QPushButton(QString::fromUtf8(utf8), panel_);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(x, 120, 68, 28);
    QObject::connect(b, &QPushButton::clicked, [this, click] { book_.Enter([&] { (this->*click)(); }); });
    return b;
  };
  logIn_ = button("Vek_logIn", "登录", 12, &TPaneLogin::VekButton_LoginClick);
  regist_ = button("Vek_Regist", "注册", 86, &TPaneLogin::Vek_RegistClick);
  myAccount_ = button("Vek_MyAccount", "我的帐户", 160, &TPaneLogin::Vek_MyAccountClick);
  cancel_ = button("VekCancel", "取消", 234, &TPaneLogin::HidePanel);
  // Enter in the name moves on to the password, in the password logs in.
  QObject::connect(userName_, &QLineEdit::returnPressed, [this] { password_->setFocus(); });
  QObject::connect(password_, &QLineEdit::returnPressed, [this] {
    if (!userName_->text().isEmpty()) book_.Enter([&] { VekButton_LoginClick(); });
  });
  pbUserName_ = new QLabel(parent);
  pbUserName_->setObjectName(QStringLiteral("PbUserName"));
  pbUserName_->setGeometry(8, 4, 200, 20);
  QFont font = pbUserName_->font();
  font.setPointSize(10);
  pbUserName_->setFont(font);
  QPalette blue = pbUserName_->palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  pbUserName_->setPalette(blue);
  pbUserName_->installEventFilter(new TBoxClicks(pbUserName_, [this] { book_.Enter([&] { PbUserNameDblClick(); }); }));
  // The box shows nothing new while the cover is up (a log-in may come then), so it
  // is painted again as the cover goes.
  cover_ = parent->findChild<QWidget*>(QStringLiteral("Panel1"), Qt::FindDirectChildrenOnly);
  // The cover is looked up once, so it must already be a direct child of parent when the log-in is
  // made; without one the name box is painted at once.
  if (cover_) {
    coverWatch_ = new TWhenHidden(pbUserName_, [this] { PbUserNamePaint(); });
    cover_->installEventFilter(coverWatch_);
  }
  panel_->hide();
  // Needs both edits and the name box to exist, as it enables the edits without testing their
  // pointers.
  PbUserNamePaint();
  request_.Limits = vizu::TransferState().ReplyLimits;
  // Limits is this request's own copy, so the smaller cap (64 << 10 = 65536 bytes) does not touch
  // the shared transfer limits.
  request_.Limits.MaxBytes = 64 << 10;  // a reply of a few lines
}

// The watcher is a child of the name box, which belongs to the parent widget and may outlive this
// object; left in place, it would call into a destroyed object when the cover is hidden. The
// QPointer is null if the box went first, and deleting null does nothing.
TPaneLogin::~TPaneLogin() { delete coverWatch_; }

QWidget* TPaneLogin::Panel() const { return panel_; }

void TPaneLogin::ShowPanel() {
  if (!panel_) return;
  // The pane may have had no size yet when it was first arranged (a page lays it out
  // after making it): the panel is placed for the pane it is shown in.
  PlacePanel();
  panel_->show();
  panel_->raise();
  if (userName_->isEnabled()) userName_->setFocus();
}

void TPaneLogin::PlacePanel() {
  const QWidget* pane = panel_ ? panel_->parentWidget() : nullptr;
  if (!pane) return;
  // An 800 by 600 pane puts the 320 by 170 panel at x = 240, y = 215 - 50 = 165. In a 300 by 200
  // pane both come out negative (-10 and -35) and become 0.
  panel_->move(std::max((pane->width() - panel_->width()) / 2, 0),
               std::max((pane->height() - panel_->height()) / 2 - 50, 0));
}

void TPaneLogin::HidePanel() {
  if (panel_) panel_->hide();
}

// Tests the panel's own hidden flag, so a shown panel counts as visible even while the pane around
// it is hidden.
bool TPaneLogin::PanelVisible() const { return panel_ && !panel_->isHidden(); }

// While the cover is up this returns before touching the edits as well as the label; the cover's
// watcher calls it again later.
void TPaneLogin::PbUserNamePaint() {
  if (!pbUserName_) return;
  // The cover (also the voice-threshold panel's backdrop) hides the box while it is up.
  if (cover_ && !cover_->isHidden()) return;
  const bool in = User.LoggedIn();
  userName_->setEnabled(!in);
  password_->setEnabled(!in);
  if (in) {
    userName_->setText(vcl::ToQString(User.LoginUserName));
    password_->clear();
  }
  pbUserName_->setText(vcl::ToQString(in ? User.LoginUserName : rtl::Gbk("未登录")));
}

void TPaneLogin::KeepNameBoxOnList(bool listShown) {
  if (!pbUserName_) return;
  if (listShown) {
    pbUserName_->raise();
    // The cover stays above everything until the first command has run.
    if (cover_ && !cover_->isHidden()) cover_->raise();
  } else {
    pbUserName_->lower();
  }
}

void TPaneLogin::PbUserNameDblClick() {
  if (User.LoggedIn()) return ShowPanel();
  AskAccount(nullptr);
}

// Logging out is local: the record is emptied and no request is sent. machineTried_ keeps its
// value, so after a machine log-in the next click on the name box brings up the panel instead of
// logging straight in again.
void TPaneLogin::VekButton_LoginClick() {
  if (User.LoggedIn()) {
    SetUser(TPaneUser{});
    PbUserNamePaint();
    return;
  }
  const std::string name = vcl::FromQString(userName_->text());
  const std::string password = vcl::FromQString(password_->text());
  if (name.empty()) return Say("用户名不能为空。");
  if (!vizu::IsLoginText(name)) return Say("用户名含有非法字符。");
  if (password.empty()) return Say("密码不能为空。");
  if (!vizu::IsLoginText(password)) return Say("密码含有非法字符。");
  Request(vizu::PaneLoginUrl(UserServiceHost(), name, password, RequestInputs(*this), remember_->isChecked()));
}

// then runs after LoginDone whether the log-in succeeded or not, so it has to test LoggedIn
// itself. The cast in the completion relies on the stream made here being a TMemoryStream.
void TPaneLogin::Request(const std::string& url, const std::function<void()>& then) {
  request_.Make(url, std::make_unique<rtl::TMemoryStream>(), [this, then](vizu::TDownloadHttpThread& done) {
    book_.Enter([&] {
      LoginDone(&done, static_cast<rtl::TMemoryStream*>(done.Stream)->Data());
      if (then) then();
    });
  });
  request_.Start();
}

void TPaneLogin::LoginDone(vizu::THttpThread* Sender, const std::string& reply) {
  User = TPaneUser{};
  if (Sender->Status != vizu::hsOK) {
    // AskAccount hides the panel before the machine's request, so a network failure there stays
    // silent unless the panel was opened meanwhile.
    if (PanelVisible()) Say("无法连接到网络。");
  } else {
    rtl::TStringList lines;
    lines.SetText(reply);
    // The first two characters decide success, while the message further down wants the whole line
    // to be "OK"; a longer line starting with OK logs in without it.
    if (lines.Empty() || lines[0].substr(0, 2) != "OK") {
      Say("登录失败。");
    } else {
      vizu::TLoginAccountRecord account;
      std::vector<std::string> hostNames;
      vizu::ParseLoginReply(lines, account, hostNames);
      TPaneUser user;
      user.LoginUserId = account.UserID;
      user.LoginUserName = account.UserName.substr(0, 25);
      user.LoginUserPass = account.Code.substr(0, 29);
      user.Pass = account.Password.substr(0, 39);
      // A reply that says OK but lacks the name, code or id falls through to the logged-out ending
      // below.
      if (!user.LoginUserName.empty() && !user.LoginUserPass.empty() && user.LoginUserId != 0) {
        // Taken from this machine, not from the reply, because LoggedIn compares it with the same
        // identity.
        user.LoginUserCode = vizu::GetCpuId().substr(0, 39);
        SetUser(user);
        HidePanel();
        PbUserNamePaint();
        if (lines[0] == "OK") Say("登录成功。");
        // Comes after SetUser, so the callback already finds the new learner in the shared
        // account.
        if (OnLoggedIn) OnLoggedIn();
        return;
      }
    }
  }
  // Failed, refused or incomplete: nobody is logged in.
  SetUser(TPaneUser{});
  HidePanel();
  PbUserNamePaint();
}

void TPaneLogin::AskAccount(const std::function<void()>& then) {
  if (User.LoggedIn()) {
    if (then) then();
    return;
  }
  if (machineTried_) return ShowPanel();
  // Set before the request goes out, so asking again while it runs shows the panel instead of
  // starting a second one. A then passed to a call that ends in the panel is not kept for a later
  // typed log-in.
  machineTried_ = true;
  // The box stays ticked for a typed log-in that follows, which passes its state along in the
  // request.
  if (remember_) remember_->setChecked(true);
  HidePanel();
  Request(vizu::PaneMachineLoginUrl(UserServiceHost(), RequestInputs(*this)), [this, then] {
    // LoginDone has just hidden the panel, so it can be shown only from here, after the failure.
    if (!User.LoggedIn()) return ShowPanel();
    if (then) then();
  });
}

void TPaneLogin::Vek_MyAccountClick() {
  // Code and pass are encoded separately, which leaves the commas joining the three parts plain.
  // With nobody logged in, Content is "0,,".
  vizu::OpenWebUrl(UserServiceHost() + "/Mivo_ForProduct/Current_UserCenter.asp?Content=" +
                   std::to_string(User.LoginUserId) + "," + rtl::PercentEncode(User.LoginUserCode) + "," +
                   rtl::PercentEncode(User.LoginUserPass) + "&ProductID=" + std::to_string(DefaultProductId));
}

void TPaneLogin::Vek_RegistClick() { vizu::OpenWebUrl(UserServiceHost() + "/Mivo_ForProduct/New_register.asp"); }

}  // namespace bookpane
