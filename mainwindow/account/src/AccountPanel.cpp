// The learner's account on the main window: the log-in panel, log-in and log-out, the
// notify poll that can end a session, the account pages, the account menu and the user
// pop-up under the log-in icon.
#include "mainwindow/AccountPanel.h"

#include <utility>

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "classui/WaveDeviceSelect.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/MachineIdentity.h"
#include "foundation/NamedControl.h"
#include "foundation/SiteCookies.h"
#include "foundation/SkinPictures.h"
#include "foundation/UiText.h"
#include "foundation/UrlOpener.h"
#include "foundation/VekButton.h"
#include "foundation/WebBrowserWithUI.h"
#include "study/Account.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "transport/TcpClientBase.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/AdvancedwavRec.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

// Text inside this panel is carried as GBK bytes. G turns a UTF-8 source literal into GBK, and Q
// turns GBK into the QString Qt widgets want, so Qt labels and tool tips take Q(G(...)) while vcl
// captions, canvas text and message boxes take G(...) alone.
QString Q(const std::string& gbk) { return vcl::ToQString(gbk); }
std::string G(const char* utf8) { return rtl::Gbk(utf8); }

constexpr int kUserPopRowHeight = 28;
constexpr int kUserPopWidth = 120;
const vcl::TColor kOrange = vcl::RGB(255, 102, 0);
// The messaging connections get this many 100 ms looks before the panel is usable anyway.
constexpr int kLoginPanelWaits = 21;
// The server time is asked this many times before the log-in gives up.
constexpr int kServerTimeAttempts = 3;
// A start settles in a second or two; the machine's log-in waits for it this long at most.
constexpr int kMachineLoginWaitMs = 5000;

// Asked for on each use instead of being kept, so a service address changed in the book list state
// applies from the next request.
std::string UserServiceHost() { return BookListState().UserServiceRootUrl; }

const std::string& Edition() { return ClientSettings().ClientAgent; }

// A click on a plain label.
class TLabelClick : public QObject {
 public:
  // The label becomes the filter's QObject parent, so the filter is deleted along with it. That is
  // why the constructor below can create one with new and keep no pointer.
  TLabelClick(QLabel* label, std::function<void()> onClick) : QObject(label), onClick_(std::move(onClick)) {
    label->installEventFilter(this);
  }
  // Fires on the release of whichever mouse button was used. Returning false lets the label go on
  // to handle the event itself.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) onClick_();
    return false;
  }

 private:
  std::function<void()> onClick_;
};

// The account menu's look. Items are measured and filled here; the menu draws its own
// frame (see TAccountMenu), three pixels wide: a line and a two-pixel margin.
constexpr int kAccountMenuFrame = 3;
const QColor kMenuOrange(255, 102, 0);
const QColor kMenuGrey(102, 102, 102);
const QColor kMenuSelected(242, 242, 242);

// The first item is recognised by position alone: with a frame of 3 and zero margins its rectangle
// starts at y = 3. Giving the menu a margin in pixelMetric would make this test fail, and the
// blank top row would then be treated as an ordinary item.
bool IsTopItem(const QStyleOption* option) { return option->rect.top() == kAccountMenuFrame; }

class TAccountMenuStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    switch (metric) {
      // The frame width reported here is the strip that TAccountMenu::paintEvent paints itself, so
      // both rest on kAccountMenuFrame.
      case PM_MenuPanelWidth: return kAccountMenuFrame;
      case PM_MenuHMargin:
      case PM_MenuVMargin:
      case PM_MenuDesktopFrameWidth: return 0;
      default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item) return QProxyStyle::sizeFromContents(type, option, size, widget);
    // Heights by kind: a separator takes 15, a blank caption 8 and anything else 25. The account
    // menu, with a blank top item, three entries, a separator and one more entry, thus gives its
    // items 8 + 75 + 15 + 25 = 123 pixels.
    if (item->menuItemType == QStyleOptionMenuItem::Separator) return {100, 15};
    return {100, item->text.trimmed().isEmpty() ? 8 : 25};
  }
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_FrameMenu || element == PE_PanelMenu) return;  // the menu draws its frame
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    // The empty area is left unpainted as well, since TAccountMenu fills the margins around the
    // items itself.
    if (element == CE_MenuEmptyArea) return;
    if (element != CE_MenuItem || !item) return QProxyStyle::drawControl(element, option, painter, widget);
    const QRect r = item->rect;
    painter->fillRect(r, FillColour(option));
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
      painter->setPen(kMenuOrange);
      painter->drawLine(r.left(), r.top() + r.height() / 2, r.right(), r.top() + r.height() / 2);
      return;
    }
    QColor text = kMenuGrey;
    // White on the white ground: the top item is only a blank strip that leaves room for the
    // pointer.
    if (IsTopItem(option)) text = Qt::white;
    else if (Selected(option) || item->checked) text = kMenuOrange;
    QFont font(QStringLiteral("SimSun"));
    font.setPointSize(10);
    painter->setFont(font);
    painter->setPen(text);
    QString caption = item->text;
    // Qt marks a shortcut letter with an ampersand. drawText is called without a mnemonic flag and
    // would print it, so it is taken out first.
    caption.remove(QLatin1Char('&'));
    painter->drawText(r.adjusted(10, 5, 0, 0), Qt::AlignLeft | Qt::AlignTop, caption);
  }

  static bool Selected(const QStyleOption* option) {
    // A disabled entry is not highlighted under the mouse, nor is the top item.
    // TAccountMenu::paintEvent repeats this rule for the margins, so the two must change together
    // or the highlight stops short of the frame.
    return (option->state & State_Selected) && (option->state & State_Enabled) && !IsTopItem(option);
  }
  static QColor FillColour(const QStyleOption* option) { return Selected(option) ? kMenuSelected : Qt::white; }
};

// The menu's frame: orange below the pointer item, white along its top, the pointer
// joined to it, and a margin in the fill colour of the item beside it.
class TAccountMenu : public QMenu {
 public:
  explicit TAccountMenu(QWidget* parent) : QMenu(parent) {
    // setStyle does not take ownership of a style, so the menu is made its parent and deletes it.
    auto* style = new TAccountMenuStyle;
    style->setParent(this);
    setStyle(style);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    // The items are drawn first through the style above; what follows touches the three-pixel
    // border and the pointer in the top row.
    QMenu::paintEvent(e);
    QPainter p(this);
    const int w = width(), h = height();
    const QList<QAction*> items = actions();
    for (int i = 0; i < items.size(); ++i) {
      QRect row = actionGeometry(items[i]);
      // The same choice as TAccountMenuStyle::Selected, made from the active action because no
      // style option is at hand here. Index 0 stands for the top item.
      const QColor fill = items[i] == activeAction() && items[i]->isEnabled() && i > 0 ? kMenuSelected : Qt::white;
      // The first and last rows are stretched to the menu's edges so that their margin strips also
      // cover the corners, which belong to no item.
      if (i == 0) row.setTop(0);
      if (i == items.size() - 1) row.setBottom(h - 1);
      p.fillRect(QRect(1, row.top(), 2, row.height()), fill);
      p.fillRect(QRect(w - 3, row.top(), 2, row.height()), fill);
      if (i == 0) p.fillRect(QRect(1, 1, w - 2, 2), fill);
      if (i == items.size() - 1) p.fillRect(QRect(1, h - 3, w - 2, 2), fill);
    }
    // The last pixel line of the top item. With an 8-pixel top item this is 3 + 8 - 1 = 10, so the
    // pointer's tip, seven pixels higher, lies at y = 3.
    const int pointerRow = kAccountMenuFrame + (items.isEmpty() ? 0 : actionGeometry(items[0]).height()) - 1;
    p.setPen(Qt::white);
    // White goes along the top and down both sides as far as the pointer's base, so the orange
    // outline drawn next appears to begin there.
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, pointerRow);
    p.drawLine(w - 1, 0, w - 1, pointerRow);
    p.setPen(kMenuOrange);
    const int centre = w / 2;
    // One closed path: up the left side to the pointer's base, along to the pointer, over its tip,
    // on to the right edge, down and back along the bottom.
    const QPoint outline[] = {{0, h - 1},           {0, pointerRow},      {centre - 7, pointerRow},
                              {centre, pointerRow - 7}, {centre + 7, pointerRow}, {w - 1, pointerRow},
                              {w - 1, h - 1},       {0, h - 1}};
    p.drawPolyline(outline, std::size(outline));
  }
};

// The user pop-up's rows in the UI language; "-" a separator.
rtl::TStringList UserPopCaptions() {
  // The order is a contract with PaintBoxUserPopMouseDown, which acts on the row number counted
  // from 1, separators included. Inserting or moving an entry means renumbering the cases there.
  // Index 0 marks a separator, whose text is not looked up.
  rtl::TStringList items;
  for (const auto& [index, text] : std::initializer_list<std::pair<int, const char*>>{
           {25, "个人空间"}, {26, "修改个人信息"}, {27, "最近会话"}, {28, "好友列表"}, {0, "-"},
           {85, "服务器切换"}, {59, "录音设备"}, {60, "播放设备"}, {0, "-"}, {29, "退出"}})
    items.Add(index == 0 ? std::string(text) : GetUiText(index, G(text)));
  return items;
}

std::unique_ptr<rtl::TMemoryStream> NewReplyStream() { return std::make_unique<rtl::TMemoryStream>(); }

// The reply's lines; nothing for a failed request.
rtl::TStringList ReplyLines(THttpThread* thread) {
  // A failed request and an empty reply both give zero lines, so callers test Count() before
  // reading the first one. The stream is rewound because reading must begin at its start, wherever
  // writing left the position.
  rtl::TStringList lines;
  if (thread->Status != hsOK || !thread->Stream) return lines;
  thread->Stream->SetPosition(0);
  lines.LoadFromStream(*thread->Stream);
  return lines;
}

template <typename T>
T* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  return MakeNamedControl<T>(parent, name, left, top, width, height);
}

TVekButton* MakeButton(QWidget* parent, const char* name, const char* faces, int left, int top, int width,
                       int height) {
  auto* button = Make<TVekButton>(parent, name, left, top, width, height);
  KeepCaptionCentred(button);
  LoadVekButtonFaces(*button, faces);
  return button;
}

}  // namespace

TAccountPanel::TAccountPanel(IAccountWindow& window, QWidget& loginPanel, const vcl::TImage& loginPicture,
                             QWidget& titleBar, QWidget& workArea)
    : window_(window), Panel_LogIn(&loginPanel), Image_LogIn(&loginPicture), workArea_(&workArea) {
  // Each timer waits for its owner's step.
  for (rtl::TTimer* timer : {&TimerLogInPanel, &TimerLoginPanelWait, &TimerMachineLogin, &Timer16})
    timer->SetEnabled(false);
  // The title bar controls are placed from its right edge: on a bar 1000 wide the log-out label
  // starts at 770 and the icon at 720. PlaceOnTitleBar uses the same three offsets, so a change
  // belongs in both.
  const int W = titleBar.width();
  VekButtonLogin = MakeButton(&titleBar, "VekButtonLogin", "login", W - 620, 13, 100, 34);
  // Hidden, but still needed: PaintBoxLogInIconPaint takes its pictures from this button's faces.
  VekButtonLogin->hide();
  Label_LogOut = Make<QLabel>(&titleBar, "Label_LogOut", W - 230, 22, 60, 16);
  PaintBoxLogInIcon = Make<vcl::TPaintBox>(&titleBar, "PaintBoxLogInIcon", W - 280, 14, 32, 32);

  Vek_logIn = MakeButton(Panel_LogIn, "Vek_logIn", "button_green", 80, 350, 100, 34);
  Vek_Regist = MakeButton(Panel_LogIn, "Vek_Regist", "button_white", 220, 350, 100, 34);
  Edit_LogIn_UserName = Make<QLineEdit>(Panel_LogIn, "Edit_LogIn_UserName", 80, 246, 240, 26);
  Edit_LogIn_UserPass = Make<QLineEdit>(Panel_LogIn, "Edit_LogIn_UserPass", 80, 301, 240, 26);
  Edit_LogIn_UserPass->setEchoMode(QLineEdit::Password);
  CheckBox_RememberPass = Make<QCheckBox>(Panel_LogIn, "CheckBox_RememberPass", 80, 152, 161, 20);
  // The box is hidden, yet ServerTimeDone still sends its checked state with the log-in request.
  CheckBox_RememberPass->hide();
  PaintBox_forget_pass = Make<vcl::TPaintBox>(Panel_LogIn, "PaintBox_forget_pass", 250, 330, 70, 16);

  // The standard variant holds the name and password edits; the picture is its ground.
  Panel_Login_Nomal = new QWidget(Panel_LogIn);
  Panel_Login_Nomal->setObjectName(QStringLiteral("Panel_Login_Nomal"));
  Panel_Login_Nomal->setGeometry(Panel_LogIn->rect());
  auto* ground = new vcl::TImage(Panel_Login_Nomal);
  ground->setObjectName(QStringLiteral("Image_LogIn_Ground"));
  ground->SetPicture(Image_LogIn->Picture());
  ground->SetAutoSize(true);
  ground->move(0, 0);
  // The controls were created on the panel itself and now move into the standard variant, so that
  // hiding the variant hides them too. Their final geometry is set after this step, since changing
  // a widget's parent can reset its position.
  for (QWidget* control : {static_cast<QWidget*>(Vek_logIn), static_cast<QWidget*>(Vek_Regist),
                           static_cast<QWidget*>(Edit_LogIn_UserName), static_cast<QWidget*>(Edit_LogIn_UserPass),
                           static_cast<QWidget*>(CheckBox_RememberPass), static_cast<QWidget*>(PaintBox_forget_pass)})
    control->setParent(Panel_Login_Nomal);
  // Inside the picture's two fields, right of their icons.
  Edit_LogIn_UserName->setGeometry(104, 246, 266, 22);
  Edit_LogIn_UserPass->setGeometry(104, 301, 266, 22);
  // The picture behind already shows the two fields, so the edits drop their own border and take a
  // matching ground.
  for (QLineEdit* edit : {Edit_LogIn_UserName, Edit_LogIn_UserPass})
    edit->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: rgb(250, 251, 252); }"));
  Vek_logIn->move(60, 345);
  Vek_Regist->move(170, 345);
  PaintBox_forget_pass->setGeometry(300, 194, 80, 20);
  Label_LogIn_State = new QLabel(Panel_Login_Nomal);
  Label_LogIn_State->setObjectName(QStringLiteral("Label_LogIn_State"));
  Label_LogIn_State->setGeometry(60, 386, 320, 24);
  Label_LogIn_State->setStyleSheet(QStringLiteral("color: rgb(204, 0, 0)"));
  Label_LogIn_State->hide();
  Vek_Offline = new TVekButton(Panel_Login_Nomal);
  Vek_Offline->setObjectName(QStringLiteral("Vek_Offline"));
  LoadVekButtonFaces(*Vek_Offline, "button_white");
  Vek_Offline->setGeometry(280, 345, 100, 34);
  Vek_Offline->SetCaption(G("离线学习"));
  Vek_Offline->setToolTip(Q(G("不登录，学习本机上的图书。")));
  Vek_Offline->hide();
  for (QWidget* w : {static_cast<QWidget*>(Edit_LogIn_UserName), static_cast<QWidget*>(Edit_LogIn_UserPass)}) w->raise();

  // The other two variants start hidden and without a size; FinishShowLoginPanel gives all three
  // the panel's rectangle.
  Panel_Login_Tarnel = new QWidget(Panel_LogIn);
  Panel_Login_Tarnel->setObjectName(QStringLiteral("Panel_Login_Tarnel"));
  Panel_Login_Tarnel->hide();
  Panel_Login_Ovrin = new QWidget(Panel_LogIn);
  Panel_Login_Ovrin->setObjectName(QStringLiteral("Panel_Login_Ovrin"));
  Panel_Login_Ovrin->hide();
  Label_Login_Ovrin = new QLabel(Panel_Login_Ovrin);
  Label_Login_Ovrin->setGeometry(10, 10, 300, 24);
  Button_Ovrin_reload = new TVekButton(Panel_Login_Ovrin);
  LoadVekButtonFaces(*Button_Ovrin_reload, "button_white");
  Button_Ovrin_reload->setGeometry(10, 60, 100, 30);
  Button_Ovrin_reload->SetCaption(G("重试"));
  for (TVekButton* button : {Vek_logIn, Vek_Regist, Vek_Offline, Button_Ovrin_reload}) {
    button->SetShowCaption(true);
    button->SetCaptionPositionx(24);
    button->SetCaptionPositiony(10);
  }
  Button_Ovrin_reload->hide();

  Vek_logIn->OnClick = [this](QObject*) { VekButton_LoginClick(); };
  Vek_Regist->OnClick = [this](QObject*) { Vek_RegistClick(); };
  Vek_Offline->OnClick = [this](QObject*) { Vek_OfflineClick(); };
  Button_Ovrin_reload->OnClick = [this](QObject*) { Button_Ovrin_reloadClick(); };
  PaintBox_forget_pass->OnClick = [this](QObject*) { PaintBox_forget_passClick(); };
  PaintBox_forget_pass->OnPaint = [this](QObject*) {
    vcl::TCanvas& canvas = PaintBox_forget_pass->Canvas();
    canvas.Brush.Color = vcl::clWhite;
    canvas.FillRect(vcl::Rect(0, 0, PaintBox_forget_pass->width(), PaintBox_forget_pass->height()));
    canvas.Font = vcl::TFont{"SimSun", -12, vcl::RGB(102, 102, 102), vcl::GB2312_CHARSET};
    canvas.TextOut(0, 3, G("忘记密码？"));
  };
  PaintBox_forget_pass->setCursor(Qt::PointingHandCursor);
  // Return in the name field moves on to the password, and Return there presses the log-in button.
  // The handlers take a key code, and 13 is the one they act on.
  QObject::connect(Edit_LogIn_UserName, &QLineEdit::returnPressed, [this] { Login_UserNameKeyUp(13); });
  QObject::connect(Edit_LogIn_UserPass, &QLineEdit::returnPressed, [this] { Login_PasswordKeyUp(13); });
  new TLabelClick(Label_LogOut, [this] { Label_LogOutClick(); });

  PaintBoxLogInIcon->OnPaint = [this](QObject*) { PaintBoxLogInIconPaint(); };
  PaintBoxLogInIcon->OnClick = [this](QObject*) { PaintBoxLogInIconClick(); };
  PaintBoxLogInIcon->OnMouseEnter = [this](QObject*) { PaintBoxLogInIcon->update(); };
  // The mouse may be leaving the icon for the pop-up beneath it, so the pop-up closes only when
  // the pointer is not inside it. The pop-up's own leave handler makes the matching test against
  // the icon.
  PaintBoxLogInIcon->OnMouseLeave = [this](QObject*) {
    PaintBoxLogInIcon->update();
    if (!vcl::CursorInside(*PanelUserPop)) {
      PanelUserPop->hide();
      PaintBoxUserPop->Tag = 0;
    }
  };

  userPopItems_ = UserPopCaptions();
  PanelUserPop = new QWidget(workArea_);
  PanelUserPop->setObjectName(QStringLiteral("PanelUserPop"));
  // Ten rows of 28 pixels and 18 more for the pointer and the edges make a height of 298.
  PanelUserPop->resize(kUserPopWidth, userPopItems_.Count() * kUserPopRowHeight + 18);
  PanelUserPop->hide();
  PaintBoxUserPop = new vcl::TPaintBox(PanelUserPop);
  PaintBoxUserPop->setObjectName(QStringLiteral("PaintBoxUserPop"));
  PaintBoxUserPop->setGeometry(PanelUserPop->rect());
  // Without tracking, Qt reports moves only while a button is held, and the row under the pointer
  // would not light up.
  PaintBoxUserPop->setMouseTracking(true);
  PaintBoxUserPop->OnPaint = [this](QObject*) { PaintBoxUserPopPaint(); };
  PaintBoxUserPop->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int, int y) { PaintBoxUserPopMouseMove(y); };
  PaintBoxUserPop->OnMouseDown = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int y) {
    PaintBoxUserPopMouseDown(y);
  };
  PaintBoxUserPop->OnMouseLeave = [this](QObject*) {
    if (!vcl::CursorInside(*PanelUserPop) && !vcl::CursorInside(*PaintBoxLogInIcon)) {
      PanelUserPop->hide();
      PaintBoxUserPop->Tag = 0;
    }
  };

  PopupMenuLogin = new TAccountMenu(&window_.Window());
  PopupMenuLogin->setObjectName(QStringLiteral("PopupMenuLogin"));
  // Two spaces count as a blank caption, which gets the low 8-pixel row in the menu's style.
  // Disabled, the item cannot be chosen.
  MenueItemTop = PopupMenuLogin->addAction(QStringLiteral("  "));
  MenueItemTop->setEnabled(false);
  MenueItemMySpace = PopupMenuLogin->addAction(Q(G("个人空间")), [this] { MenueItemMySpaceClick(); });
  N1 = PopupMenuLogin->addAction(Q(G("修改个人信息")), [this] { N1Click(); });
  N3 = PopupMenuLogin->addAction(Q(G("最近会话")), [this] { N3Click(); });
  PopupMenuLogin->addSeparator();
  MenueItemLogOut = PopupMenuLogin->addAction(Q(G("退出")), [this] { Label_LogOutClick(); });

  TimerLogInPanel.SetInterval(1000);
  TimerLogInPanel.SetOnTimer([this](rtl::TTimer*) { TimerLogInPanelTimer(); });
  TimerLoginPanelWait.SetInterval(100);
  TimerLoginPanelWait.SetOnTimer([this](rtl::TTimer*) { TimerLoginPanelWaitTimer(); });
  TimerMachineLogin.SetInterval(kMachineLoginWaitMs);
  TimerMachineLogin.SetOnTimer([this](rtl::TTimer*) { RunQueuedMachineLogin(); });
  Timer16.SetInterval(60000);
  Timer16.SetOnTimer([this](rtl::TTimer*) { Timer16Timer(); });
  // The poll runs from construction onwards. Until a learner is logged in, Timer16Timer returns
  // without sending a request.
  Timer16.SetEnabled(true);
}

// A request can outlast the panel. Each thread's callback holds a weak reference to alive_ and
// calls back into the panel only if it still locks and is still true.
TAccountPanel::~TAccountPanel() { *alive_ = false; }

void TAccountPanel::ApplyUiCaptions() {
  Vek_logIn->SetCaption(GetUiText(4, G("登    录")));
  Vek_Regist->SetCaption(GetUiText(6, G("注    册")));
  struct THint {
    QWidget* control;
    int index;
    const char* def;
  };
  // Each hint pairs a control with its UI text index and the Chinese wording handed over as the
  // default.
  for (const THint& h : {THint{Vek_logIn, 5, "登录。"}, {Vek_Regist, 7, "打开注册页面。"},
                         {Edit_LogIn_UserName, 8, "请输入用户名。"}, {Edit_LogIn_UserPass, 9, "请输入用户密码。"},
                         {PaintBox_forget_pass, 11, "找回密码。"}})
    h.control->setToolTip(Q(GetUiText(h.index, G(h.def))));
  Label_LogOut->setText(Q(GetUiText(22, G("[退出]"))));
  AccountMenuItems = UserPopCaptions();
}

// Places the controls again for a bar of the given size, centred in height: on a bar 48 high the
// 32-pixel icon sits at y = 8 and the 16-pixel label at y = 16.
void TAccountPanel::PlaceOnTitleBar(int barWidth, int barHeight) {
  auto centre = [barHeight](QWidget* control, int left) { control->move(left, (barHeight - control->height()) / 2); };
  centre(VekButtonLogin, barWidth - 620);
  VekButtonLogin->hide();
  centre(Label_LogOut, barWidth - 230);
  centre(PaintBoxLogInIcon, barWidth - 280);
}

// An account is active when the machine id stored with it equals this machine's. An empty id never
// counts, so clearing CpuId is enough to end the account and LoginDone setting it is what makes it
// active.
bool TAccountPanel::AccountActive() const {
  const std::string& cpuId = ProgramState().LoginAccount.CpuId;
  return !cpuId.empty() && cpuId == GetCpuId();
}

// ---- log-in and its reply ----

void TAccountPanel::VekButton_LoginClick() {
  // One button does both jobs. With an active account the click logs out and goes no further;
  // LoginCheck_Done relies on this branch to end a session.
  if (AccountActive()) {
    LogOutAccount();
    if (ClientSettings().ClientStyle == 10) {
      const std::string partnerSite = ClientSettings().TeacherSiteUrl;
      const std::string classSite = ProgramState().SiteRootUrl;
      // This client style also overwrites two cookies on both the partner's site and the class
      // site, four writes in all.
      for (const std::string& site : {partnerSite, classSite})
        for (const char* name : {"TP", "passport"}) SetUrlCookie(name, "null", -1, site);
    }
    return;
  }
  const std::string name = vcl::FromQString(Edit_LogIn_UserName->text());
  const std::string password = vcl::FromQString(Edit_LogIn_UserPass->text());
  // All four checks come before anything is locked or stopped, so a refused name or password
  // leaves the panel as it was.
  if (name.empty()) return ChiShowMessage(G("用户名不能为空。"));
  if (!IsLoginText(name)) return ChiShowMessage(G("用户名含有非法字符。"));
  if (password.empty()) return ChiShowMessage(G("密码不能为空。"));
  if (!IsLoginText(password)) return ChiShowMessage(G("密码含有非法字符。"));
  // A machine log-in still waiting in the queue is dropped, or it would start beside the one the
  // learner has just asked for.
  machineLoginQueued_ = false;
  TimerMachineLogin.SetEnabled(false);
  // The panel stays locked while the request runs. Both panel timers are stopped with it: one left
  // from earlier could hide the panel, the other could unlock it too soon.
  Panel_LogIn->setEnabled(false);
  TimerLogInPanel.SetEnabled(false);
  TimerLoginPanelWait.SetEnabled(false);
  ShowServiceUnreachable(false);
  FetchServerTime(name, password, 1);
}

// The server time is fetched on a thread (a blocking wait would hold the window);
// the name and password are those of the click.
void TAccountPanel::FetchServerTime(const std::string& name, const std::string& password, int attempt) {
  auto* thread = new TDownloadHttpThread(
      UserServiceHost() + "/check_login/get_time.jsp", NewReplyStream(),
      [this, alive = std::weak_ptr<bool>(alive_), name, password, attempt](THttpThread* t) {
        // A reply that arrives after the panel has gone is dropped here. The attempt number
        // travels with the request, so no counter has to be kept in the panel.
        if (auto a = alive.lock(); a && *a) ServerTimeDone(t, name, password, attempt);
      },
      true, false, "", "", true);
  thread->UseLimits(TTransferKind::Reply);
  thread->Start();
}

// Second step of a typed log-in. An empty answer is asked for again after attempts 1 and 2; the
// third failure unlocks the panel, offers offline work and shows the message.
void TAccountPanel::ServerTimeDone(THttpThread* Sender, const std::string& name, const std::string& password, int attempt) {
  const rtl::TStringList lines = ReplyLines(Sender);
  const std::string serverTime = lines.Count() > 0 ? lines[0] : std::string();
  if (serverTime.empty()) {
    if (attempt < kServerTimeAttempts) return FetchServerTime(name, password, attempt + 1);
    // Without the time there is nothing to sign: the panel is handed back.
    rtl::Log("Log-in: no server time");
    Panel_LogIn->setEnabled(true);
    ShowServiceUnreachable(true);
    return ChiShowMessage(G("无法连接到网络。"));
  }
  // The code is made from this server time, and the same time goes into the request, so the two
  // must come from one reply.
  const TPassCode code = MakePassCode(password, serverTime, name);
  // Zero marks a log-in typed by the learner and 1 one started by the machine. LoginDone reads it
  // to decide whether a lost connection deserves a message.
  LoginPanelTag = 0;
  CreateLogInThread(LoginRequestUrl(UserServiceHost(), name, code.PassCode, serverTime, CurrentLoginRequestInputs(),
                                    CheckBox_RememberPass->isChecked()),
                    false);
}

// Typed and machine log-ins both end up here. LoginBusy lets one request run at a time; a second
// is turned away, with a message unless Quiet is set.
void TAccountPanel::CreateLogInThread(const std::string& Url, bool Quiet) {
  if (AccountState().LoginBusy) {
    if (!Quiet) ChiShowMessage(GetUiText(82, G("正在登录，请稍候。")));
    return;
  }
  window_.AddDebugLine("CreateLogInThread");
  // Set before the thread starts, so a further call made while the request is under way already
  // finds it.
  AccountState().LoginBusy = true;
  auto* thread = new TDownloadHttpThread(
      Url, NewReplyStream(),
      [this, alive = std::weak_ptr<bool>(alive_)](THttpThread* t) {
        // The busy mark lives in the shared account state, not in the panel, so it has to be
        // cleared even when there is no panel left to take the reply.
        if (auto a = alive.lock(); a && *a) LoginDone(t);
        else AccountState().LoginBusy = false;
      },
      true, false, "", "", true);
  thread->UseLimits(TTransferKind::Reply);
  thread->Start();
}

// Handles the reply of both kinds of log-in. The account's name, machine id, number and code are
// emptied first, so a failure on any path below cannot leave the previous learner active.
void TAccountPanel::LoginDone(THttpThread* Sender) {
  TLoginAccountRecord& account = ProgramState().LoginAccount;
  window_.HideUploadNote();
  AccountState().LoginBusy = false;
  window_.Window().setEnabled(true);
  account.UserName.clear();
  account.CpuId.clear();
  account.UserID = 0;
  account.Code.clear();
  account.AllowCode = 0;
  // Whatever the reply, the learner is no longer working without the service.
  AccountState().OfflineMode = false;
  // Every way out of this method runs this, so the settings are saved and the name repainted after
  // a failure as well as after a success.
  const auto finish = [this] {
    SaveUserSettings();
    window_.RepaintUserName();
  };

  if (Sender->Status != hsOK) {
    // The message appears only for a typed log-in with the panel showing. isVisibleTo asks about
    // the panel within the window, so the answer does not depend on the window itself being on
    // screen.
    if (Panel_LogIn->isVisibleTo(&window_.Window()) && LoginPanelTag == 0) ChiShowMessage(G("无法连接到网络。"));
    ShowServiceUnreachable(true);
    window_.ClassroomLogIn(0, "", "", "", "");
    ShowLoginPanel(true);
    return finish();
  }
  ShowServiceUnreachable(false);
  const rtl::TStringList reply = ReplyLines(Sender);
  window_.StartHelperProgram("For_Cookies.exe");
  // The first line must begin with a capital OK; whatever follows those two letters is not looked
  // at here. A reply without any lines is handled as a refusal.
  if (reply.Count() == 0 || reply[0].compare(0, 2, "OK") != 0) {
    window_.AddDebugLine("show_7");
    ShowLoginPanel(true);
    ChiShowMessage(G("登录失败。"));
    window_.ClassroomLogIn(0, "", "", "", "");
    return finish();
  }
  std::vector<std::string> hostNames;
  ParseLoginReply(reply, account, hostNames);
  rtl::TInstalled<IServerProbe>::Get().CheckServerHosts(std::move(hostNames));
  // The microphone opens for the classroom's voice only while there is a classroom.
  if (window_.ClassroomClientExists() && Form3 && Form3->Recorder) Form3->Recorder->StartChatInput();
  // An accepted reply is still useless without a name, a code and a user number. What was read is
  // wiped through LogOutAccount and the panel returns without a message.
  if (account.UserName.empty() || account.Code.empty() || account.UserID == 0) {
    LogOutAccount();
    window_.AddDebugLine("show_8");
    ShowLoginPanel(true);
    return finish();
  }

  RefreshWebPanels();
  // From here AccountActive() is true, so a click on the log-in icon opens the user pop-up or a
  // waiting chat instead of the panel.
  account.CpuId = GetCpuId();
  TLoginAccountRecord& saved = UserSettings().SavedAccount;
  // A nonzero AllowCode keeps the whole account in the user settings; otherwise the remembered
  // name, machine id and number are emptied. This has to be settled before finish() saves the
  // settings.
  if (account.AllowCode != 0) {
    saved = account;
  } else {
    saved.UserName.clear();
    saved.CpuId.clear();
    saved.UserID = 0;
    saved.AllowCode = 0;
  }
  finish();
  window_.ShowBooksOfAccount();
  window_.ClassroomLogIn(account.UserID, account.UserName, account.Password, GetSiteCookie("TokenID"),
                         GetSiteCookie("TokenStr"));
  // The panel is not hidden at once: the timer does it a second later and then loads the first
  // pages.
  StartLoginPanelTimer();
  window_.DispatchPendingLink();
}

// ---- log-out ----

void TAccountPanel::LogOutAccount() {
  // Ends the account but leaves the log-in panel to the callers, most of which show it right
  // after. The Tarnel edition closes the program instead and returns before the account is
  // touched; ShuttingDown is set ahead of close() so that code run by the closing can see it.
  if (Edition() == "Tessel") {
    // That edition's own log-in window is not part of this program: only the account goes.
    LogOutUser([] {});
  } else if (Edition() == "Tarnel") {
    StudyState().ShuttingDown = true;
    window_.Window().close();
    return;
  }
  TLoginAccountRecord& account = ProgramState().LoginAccount;
  account.CpuId.clear();
  account.UserName.clear();
  account.UserID = 0;
  account.Code.clear();
  account.Password.clear();
  SaveUserSettings();
  // The site cookies are overwritten too, because LoginDone hands TokenID and TokenStr to the
  // classroom from there.
  for (const char* cookie : {"UserName", "UserNickName", "TokenID", "TokenStr"}) SetSiteCookie(cookie, "null", -1);
  window_.RepaintUserName();
  window_.RepaintBookTable();
  PaintBoxLogInIcon->update();
  window_.ClassroomLogOut();
}

void TAccountPanel::Label_LogOutClick() {
  LogOutAccount();
  window_.AddDebugLine("show_20");
  ShowLoginPanel(true);
}

void TAccountPanel::RefreshWebPanels() {
  window_.ReloadWebPanels();
}

// ---- the notify poll ----

void TAccountPanel::Timer16Timer() {
  const int32_t userId = ProgramState().LoginAccount.UserID;
  if (userId == 0) return;
  auto* thread = new TDownloadHttpThread(
      ProgramState().ClientServiceUrl + "tool/Notify/?UserID=" + std::to_string(userId), NewReplyStream(),
      [this, alive = std::weak_ptr<bool>(alive_)](THttpThread* t) {
        if (auto a = alive.lock(); a && *a) LoginCheck_Done(t);
      },
      true, false, "", "", true);
  thread->UseLimits(TTransferKind::Reply);
  thread->Start();
}

void TAccountPanel::LoginCheck_Done(THttpThread* Sender) {
  const rtl::TStringList reply = ReplyLines(Sender);
  // A failed or empty poll changes nothing: the session goes on and the interval stays as it was.
  if (reply.Count() == 0) return;
  const TNotifyReply notify = ParseNotifyReply(reply);
  // The reply can change the pace of the poll. The new interval is worked out from the current one
  // and the one the service asks for.
  Timer16.SetInterval(NotifyInterval(Timer16.Interval(), notify.Interval));
  if (rtl::UpperCase(notify.Act) != "DISCONNECT") return;
  // The account counts as active, so the log-in button logs it out.
  ProgramState().LoginAccount.CpuId = GetCpuId();
  // Goes through the button's click handler, VekButton_LoginClick, so an ended session also gets
  // that handler's extra cookie clearing.
  Vek_logIn->Click();
  window_.LeaveLessons();
  // Only a web address is opened; anything else is shown as if none were given.
  if (IsWebAddress(notify.Url)) {
    OpenWebUrl(notify.Url);
    return;
  }
  window_.AddDebugLine("show_17");
  ShowLoginPanel(true);
  ChiShowMessage(DecodeNotifyMessage(notify.Message));
}

// ---- the log-in icon and the user pop-up ----

void TAccountPanel::PaintBoxLogInIconPaint() {
  // The hover look is decided by testing the cursor while painting, which is why the enter and
  // leave handlers do no more than ask for a repaint. The Tag records the outcome: 0 when the
  // learner's own picture was drawn, 1 when it was not.
  vcl::TCanvas& canvas = PaintBoxLogInIcon->Canvas();
  canvas.Brush.Color = vcl::clWhite;
  canvas.FillRect(vcl::Rect(0, 0, PaintBoxLogInIcon->width(), PaintBoxLogInIcon->height()));
  QPainter& p = canvas.Painter();
  // The avatar the classroom knows the learner by; without one, nobody's picture.
  if (window_.DrawOwnUserIcon(p, 1, -3)) {
    PaintBoxLogInIcon->Tag = 0;
    if (vcl::CursorInside(*PaintBoxLogInIcon)) canvas.Draw(0, 0, VekButtonLogin->PictureOn());
  } else {
    canvas.Draw(0, 0, VekButtonLogin->PictureOff());
    PaintBoxLogInIcon->Tag = 1;
  }
}

void TAccountPanel::PaintBoxLogInIconClick() {
  if (!AccountActive()) {
    ShowLoginPanel(true);
    // Lets the panel just shown be painted before the machine log-in locks it.
    rtl::ProcessMessages();
    StartMachineLogin();
    return;
  }
  // A waiting chat comes first: if one was opened, the pop-up stays closed.
  if (window_.OpenWaitingChat()) return;
  // The pop-up is a child of the work area, so the icon's position is mapped into that area, which
  // must therefore be an ancestor of the icon. Centring 120 pixels under an icon 32 wide shifts it
  // by (32 - 120) / 2 = -44.
  PanelUserPop->move(PaintBoxLogInIcon->mapTo(workArea_, QPoint(0, 0)).x() +
                         (PaintBoxLogInIcon->width() - kUserPopWidth) / 2,
                     PaintBoxLogInIcon->mapTo(workArea_, QPoint(0, PaintBoxLogInIcon->height())).y());
  PanelUserPop->show();
  PanelUserPop->raise();
  // The Tag carries the pop-up's state: 0 is closed, 1 is open with no row lit, and a lit row is
  // stored as its number plus one.
  PaintBoxUserPop->Tag = 1;
  PaintBoxUserPop->update();
}

void TAccountPanel::PaintBoxUserPopPaint() {
  vcl::TCanvas& canvas = PaintBoxUserPop->Canvas();
  const int w = PaintBoxUserPop->width(), h = PaintBoxUserPop->height();
  const intptr_t tag = PaintBoxUserPop->Tag;
  canvas.Brush.Color = vcl::RGB(51, 51, 51);
  canvas.FillRect(vcl::Rect(0, 0, w, h));
  const int count = userPopItems_.Count();
  // For Tag 3 the lit row is row 2, item index 1: the band runs from 3 * 28 - 38 = 46 to 74, and
  // the row's text starts at 2 * 28 - 3 = 53. Separators are never lit, and a Tag beyond the last
  // row is ignored.
  if (tag > 1 && tag - 1 <= count && userPopItems_[static_cast<int>(tag) - 2] != "-") {
    canvas.Brush.Color = kOrange;
    canvas.FillRect(vcl::Rect(0, static_cast<int>(tag) * kUserPopRowHeight - 38, w,
                              static_cast<int>(tag) * kUserPopRowHeight - 10));
  }
  for (int i = 1; i <= count; ++i) {
    const std::string& item = userPopItems_[i - 1];
    if (item == "-") {
      canvas.Pen.Color = kOrange;
      canvas.MoveTo(8, i * kUserPopRowHeight + 2);
      canvas.LineTo(w - 8, i * kUserPopRowHeight + 2);
      continue;
    }
    // A clear brush keeps the text from painting its own ground over the orange band. It is set
    // back to solid because the fills that follow need it.
    canvas.Brush.Style = vcl::bsClear;
    canvas.Font = vcl::TFont{"SimSun", -13, tag == i + 1 ? vcl::clWhite : vcl::RGB(155, 160, 164), vcl::GB2312_CHARSET};
    canvas.TextOut(8, i * kUserPopRowHeight - 3, item);
    canvas.Brush.Style = vcl::bsSolid;
  }
  canvas.Brush.Color = vcl::RGB(51, 51, 51);
  canvas.FillRect(vcl::Rect(0, 0, w, 13));
  canvas.Pen.Color = kOrange;
  // The outline starts at the left of the pointer's base. At a width of 120 the pointer runs from
  // (52, 13) over its tip at (60, 5) to (68, 13).
  canvas.MoveTo(0, 13);
  canvas.LineTo(w / 2 - 8, 13);
  canvas.LineTo(w / 2, 5);
  canvas.LineTo(w / 2 + 8, 13);
  canvas.LineTo(w - 1, 13);
  canvas.LineTo(w - 1, h - 1);
  canvas.LineTo(0, h - 1);
  canvas.LineTo(0, 13);
}

void TAccountPanel::PaintBoxUserPopMouseMove(int Y) {
  if (PaintBoxUserPop->Tag <= 0) return;
  // At Y = 60 this gives 67 / 28 + 1 = 3, which lights row 2; at Y = 10 it gives 1, lighting none.
  // The result stays at 1 or more inside the pop-up, so the check above keeps letting moves
  // through until the pop-up closes.
  PaintBoxUserPop->Tag = (Y + 7) / kUserPopRowHeight + 1;
  PaintBoxUserPop->update();
}

void TAccountPanel::PaintBoxUserPopMouseDown(int Y) {
  const int row = UserPopRow(Y);
  if (row < 1 || row > userPopItems_.Count()) return;
  // The pop-up is closed before the action runs, since several actions open windows or panels of
  // their own. Separator rows, 5 and 9, close it and do nothing else.
  PanelUserPop->hide();
  PaintBoxUserPop->Tag = 0;
  switch (row) {
    // The pop-up reaches the account pages through OpenTokenLoginPage, while the entries of
    // PopupMenuLogin use OpenAccountPage. A change to one route does not carry over to the other.
    case 1: OpenTokenLoginPage("mySpace", ""); break;
    case 2: OpenTokenLoginPage("editProfile", ""); break;
    case 3: window_.ShowRecentChats(); break;
    case 4: window_.ShowFriendChats(); break;
    case 6:
      // The classroom's own host is preferred. Without it the frame's host serves, provided a
      // classroom client exists; failing both, a null pointer is passed.
      SwitchRoomServer(ClassroomHost                     ? ClassroomHost
                       : window_.ClassroomClientExists() ? &window_.ClassroomFrameHost()
                                                         : nullptr);
      break;
    case 7: SelectRecordingDevice(); break;
    case 8: SelectPlaybackDevice(); break;
    case 10:
      LogOutAccount();
      window_.AddDebugLine("show_21");
      ShowLoginPanel(true);
      break;
    case 5:
    case 9: break;
    default: rtl::Log("User pop-up: \"" + userPopItems_[row - 1] + "\" is not available yet"); break;
  }
}

// ---- account pages ----

void TAccountPanel::OpenAccountPage(const std::string& Action) {
  const TLoginAccountRecord& account = ProgramState().LoginAccount;
  // An empty action normally opens the account page itself; for this client style it leads to the
  // passport service's registration page.
  if (Action.empty() && ClientSettings().ClientStyle == 7) {
    OpenWebUrl(AccountState().PassportServiceUrl + "/register/new/chinese/");
    return;
  }
  // User number, machine id and code are joined by commas and encoded together, so a special
  // character in the code cannot break the address. Action is appended as it stands and must
  // already be fit for a URL; the callers here pass fixed words.
  OpenWebUrl(UserServiceHost() + "/Mivo_ForProduct/Current_UserCenter.asp?Content=" +
             rtl::PercentEncode(std::to_string(account.UserID) + "," + account.CpuId + "," + account.Code) +
             "&ProductID=" + std::to_string(AccountState().DefaultProductId) +
             (Action.empty() ? "" : "&Action=" + Action));
}

void TAccountPanel::MenueItemMySpaceClick() { OpenAccountPage("MySpace"); }

void TAccountPanel::N1Click() { OpenAccountPage("EditProfile"); }

void TAccountPanel::N3Click() { window_.ShowRecentChats(); }

void TAccountPanel::Vek_MyAccountClick() { OpenAccountPage(""); }

void TAccountPanel::PaintBox_forget_passClick() { OpenWebUrl(UserServiceHost() + "/Mivo_ForProduct/Forget_Pass.asp"); }

// ---- the log-in panel ----

void TAccountPanel::ShowLoginPanel(bool Enable) {
  // A wait left from an earlier showing would otherwise unlock the panel in the middle of this
  // one.
  TimerLoginPanelWait.SetEnabled(false);
  if (Edition() == "Tessel") {
    Panel_LogIn->hide();
    return;
  }
  // One variant at a time is visible; any edition name other than Ovrin and Tarnel gets the
  // standard one.
  Panel_Login_Ovrin->setVisible(Edition() == "Ovrin");
  Panel_Login_Tarnel->setVisible(Edition() == "Tarnel");
  Panel_Login_Nomal->setVisible(Edition() != "Ovrin" && Edition() != "Tarnel");
  if (Edition() == "Ovrin") {
    Label_Login_Ovrin->setText(Q(G("正在载入...")));
    Button_Ovrin_reload->hide();
    TWebBrowserWithUI& browser = window_.OvrinLogInBrowser();
    // The browser is placed far to the left, out of view, while the page loads and the label tells
    // the learner so.
    browser.setGeometry(-5000, 46, Panel_Login_Ovrin->width() + 2, Panel_Login_Ovrin->height() - 45);
    browser.Navigate(UserServiceHost() + "/Ovrin_client/login_page.jsp");
  }
  // The messaging connections are told to stop before the panel can be used. If some are still
  // counted and the panel is to be enabled, it shows locked and the timer finishes the job;
  // otherwise it is finished at once.
  StopAllTCPClients();
  Panel_LogIn->raise();
  Panel_LogIn->show();
  if (Enable && GetTCPClientCount() > 0) {
    // The connections end on their own threads: the panel waits for them by timer.
    Panel_LogIn->setEnabled(false);
    loginPanelWaits_ = 0;
    TimerLoginPanelWait.SetEnabled(true);
    return;
  }
  FinishShowLoginPanel(Enable);
}

void TAccountPanel::TimerLoginPanelWaitTimer() {
  // The counter grows only while connections remain. Looks 1 to 20 return here and the 21st goes
  // on regardless, so the learner waits about 2.1 seconds at most.
  if (GetTCPClientCount() > 0 && ++loginPanelWaits_ < kLoginPanelWaits) return;
  TimerLoginPanelWait.SetEnabled(false);
  FinishShowLoginPanel(true);
}

void TAccountPanel::FinishShowLoginPanel(bool Enable) {
  Panel_LogIn->setEnabled(Enable);
  // The window lays itself out first, because the variants then copy whatever rectangle the panel
  // has been left with.
  window_.ScreenResize();
  for (QWidget* variant : {Panel_Login_Nomal, Panel_Login_Tarnel, Panel_Login_Ovrin})
    variant->setGeometry(Panel_LogIn->rect());
  Panel_LogIn->raise();
  window_.FitStartSplash();
  // Focus goes to the name field only when it can take it; the other editions' variants do not
  // show that field.
  if (Edit_LogIn_UserName->isEnabled() && Panel_LogIn->isEnabled() && Panel_LogIn->isVisible() &&
      Panel_Login_Nomal->isVisible())
    Edit_LogIn_UserName->setFocus();
}

void TAccountPanel::ShowLoginPanelToUpload() {
  ShowLoginPanel(true);
  // The note explains why the panel came up for a learner working offline. With offline mode off,
  // the panel speaks for itself.
  if (!AccountState().OfflineMode) return;
  Label_LogIn_State->setText(Q(G("上传需要连接网络并登录。")));
  Label_LogIn_State->show();
}

// The note and the offline button go together, so working offline is offered only after the
// service could not be reached and is withdrawn when a new attempt starts or a reply arrives.
void TAccountPanel::ShowServiceUnreachable(bool unreachable) {
  Label_LogIn_State->setText(unreachable ? Q(G("无法连接到网络。")) : QString());
  Label_LogIn_State->setVisible(unreachable);
  Vek_Offline->setVisible(unreachable);
}

void TAccountPanel::StartLoginPanelTimer() { TimerLogInPanel.SetEnabled(true); }

void TAccountPanel::TimerLogInPanelTimer() {
  // Turned off first so that it fires once per log-in.
  TimerLogInPanel.SetEnabled(false);
  Panel_LogIn->hide();
  window_.ScreenResize();
  // The panel was locked for the request. It is unlocked while hidden, ready for its next showing.
  Panel_LogIn->setEnabled(true);
  window_.LoadFirstPages(false);
}

void TAccountPanel::Vek_OfflineClick() {
  // Set before the pages load, as their content depends on it. LoginDone clears it again when any
  // log-in answer or failure comes in.
  AccountState().OfflineMode = true;
  TimerLoginPanelWait.SetEnabled(false);
  Panel_LogIn->hide();
  window_.ScreenResize();
  Panel_LogIn->setEnabled(true);
  window_.RepaintTitleBar();
  // The first pages load now, as after a log-in; offline they offer the books here.
  // The class page too, at once: leaving a lesson opened offline brings it up.
  window_.LoadFirstPages(true);
}

void TAccountPanel::VekButtonLoginClick() {
  LogOutAccount();
  window_.AddDebugLine("show_18");
  ShowLoginPanel(true);
}

void TAccountPanel::Login_UserNameKeyUp(int Key) {
  if (Key == 13) Edit_LogIn_UserPass->setFocus();
}

void TAccountPanel::Login_PasswordKeyUp(int Key) {
  // With an empty name Return does nothing at all; otherwise the press goes through the same
  // checks as a mouse click.
  if (Key == 13 && !Edit_LogIn_UserName->text().isEmpty()) Vek_logIn->Click();
}

void TAccountPanel::Vek_RegistClick() {
  // This client style opens registration inside the window, by dispatching a link that carries the
  // page address as its url parameter. The others open it as a web page.
  if (ClientSettings().ClientStyle == 7) {
    window_.DispatchLinkAction(ProgramState().ClientServiceUrl + "home/?PanelID=0&url=" + AccountState().PassportServiceUrl +
                       "/register/new/chinese/");
    return;
  }
  OpenWebUrl(UserServiceHost() + "/mivo_ForProduct/New_register.asp");
}

// ---- the machine log-in ----

void TAccountPanel::QueueMachineLogin() {
  // The log-in is held back until RunQueuedMachineLogin is called, by the window or, after five
  // seconds, by the timer.
  machineLoginQueued_ = true;
  TimerMachineLogin.SetEnabled(true);
}

void TAccountPanel::RunQueuedMachineLogin() {
  TimerMachineLogin.SetEnabled(false);
  // exchange reads and clears the mark in one step, so if both the window and the timer get here
  // the log-in still starts only once.
  if (std::exchange(machineLoginQueued_, false)) StartMachineLogin();
}

void TAccountPanel::StartMachineLogin() {
  // A direct start, as from the log-in icon, also uses up a queued one, which would otherwise
  // follow a few seconds later.
  machineLoginQueued_ = false;
  TimerMachineLogin.SetEnabled(false);
  Panel_LogIn->setEnabled(false);
  LoginPanelTag = 1;
  TimerLogInPanel.SetEnabled(false);
  TimerLoginPanelWait.SetEnabled(false);
  if (Edition() != "Tarnel") {
    // Lets the locked panel be painted before the request starts. The log-in is quiet: if another
    // is already running, this one gives way without a message.
    rtl::ProcessMessages();
    CreateLogInThread(MachineLoginUrl(UserServiceHost(), CurrentLoginRequestInputs()), true);
    return;
  }
  // The partner's connection link is the first parameter; only a web address is asked.
  if (window_.StartParams().empty() || !IsWebAddress(window_.StartParams()[0])) {
    // The Tarnel edition can only log in through the link it was started with, so without a usable
    // one the program closes.
    ChiShowMessage(G("无连接参数。"));
    StudyState().ShuttingDown = true;
    window_.Window().close();
    return;
  }
  auto* thread = new TDownloadHttpThread(
      PartnerConnectionUrl(window_.StartParams()[0], CurrentLoginRequestInputs()), NewReplyStream(),
      [this, alive = std::weak_ptr<bool>(alive_)](THttpThread* t) {
        if (auto a = alive.lock(); a && *a) MachineLoginLinkDone(t);
      },
      true, false, "", "", true);
  thread->UseLimits(TTransferKind::Reply);
  thread->Start();
}

// Second step for the Tarnel edition. No reply closes the program, an <OK> line leads to the
// ordinary machine log-in, and an <ERR> line has its text shown.
void TAccountPanel::MachineLoginLinkDone(THttpThread* Sender) {
  const rtl::TStringList reply = ReplyLines(Sender);
  if (reply.Count() == 0) {
    ChiShowMessage(G("连接失败。"));
    StudyState().ShuttingDown = true;
    window_.Window().close();
    return;
  }
  // The upper-case copy serves only for the comparison, and the message is cut from the original
  // line. The tag is five characters long, so "<err>No seat" shows "No seat", and a bare tag shows
  // an empty text.
  const std::string first = rtl::UpperCase(reply[0]);
  if (first.rfind("<OK>", 0) == 0)
    CreateLogInThread(MachineLoginUrl(UserServiceHost(), CurrentLoginRequestInputs()), true);
  else if (first.rfind("<ERR>", 0) == 0)
    ChiShowMessage(reply[0].size() > 5 ? reply[0].substr(5) : std::string());
}

// ---- the Ovrin edition's web log-in ----

void TAccountPanel::WebBrowser_OvrinLogInNavigateComplete2(const std::string& Url) {
  // Follows the web log-in by the address the browser has reached. The callback page means the
  // learner is through, and the machine log-in takes over; any address that is neither this nor
  // the log-in page counts as a loading error and brings up the retry button.
  if (Url.find("Ovrin_client/login_callback.jsp?") != std::string::npos) {
    Label_Login_Ovrin->setText(Q(G("正在登录...")));
    Button_Ovrin_reload->hide();
    StartMachineLogin();
  } else if (Url.find("Ovrin_client/login_page.jsp") != std::string::npos) {
    Label_Login_Ovrin->setText(Q(G("正在载入...")));
    Button_Ovrin_reload->hide();
  } else {
    Label_Login_Ovrin->setText(Q(G("载入错误。")));
    Button_Ovrin_reload->show();
  }
}

void TAccountPanel::Button_Ovrin_reloadClick() {
  Button_Ovrin_reload->hide();
  window_.AddDebugLine("show_22");
  // Showing the panel again also sends the browser back to the log-in page, which is what makes
  // this a retry.
  ShowLoginPanel(true);
}

}  // namespace vizu
