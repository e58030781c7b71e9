/*
 * Runs one e-book pane from construction to teardown: it builds the window and its parts, joins
 * the pane to what the panes share, and passes window events, commands and voice messages on to
 * the part concerned. FormCreate resets the pane and loads its settings, then calls FormActivate,
 * which binds the pane, does the start-up steps once and starts Timer11. A tick of that timer
 * takes the pending command through DispatchLink and lifts the black cover. FormClose stops the
 * timers, saves the study record and unbinds, after which FormActivate does nothing more for the
 * pane until FormCreate runs again.
 */
#include "Book.h"

#include <QFontDatabase>
#include <QRegion>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>

#include "PaneBinding.h"
#include "PaneVoice.h"
#include "book/BokInfos.h"
#include "book/ClientSettings.h"
#include "book/StudyRecord.h"
#include "foundation/AppGlobals.h"
#include "foundation/BookWavList.h"
#include "foundation/SiteCookies.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Strings.h"
#include "study/StudyState.h"
#include "PaneCommands.h"
#include "PaneLogin.h"
#include "PaneUploads.h"
#include "PaneWebSheets.h"
#include "OperationPanel.h"
#include "DrillExercise.h"
#include "PaneChrome.h"
#include "DrillPanels.h"
#include "DrillControls.h"
#include "DrillPanelViews.h"
#include "BookPage.h"
#include "HomeworkPanel.h"
#include "PracticeSettings.h"
#include "TimedQueryPanel.h"
#include "PaneVoiceMenu.h"
#include "PaneUploadPanel.h"
#include "PaneDictFrame.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "foundation/WebBrowserWithUI.h"
#include "voice/VizuVoiceControl.h"
#include "voice/XaudioPlayerThread.h"

namespace bookpane {

// The form's window: its Qt events are entries into the pane.
class TBookWindow final : public QWidget {
 public:
  // The object name is what findChild lookups and style rules can address the form by.
  TBookWindow(TBook& book) : book_(book) { setObjectName(QStringLiteral("Book")); }

 protected:
  // A click counts on release, and only with the left button still inside the window, so dragging
  // out before letting go cancels it.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) book_.Click();
  }
  void mouseDoubleClickEvent(QMouseEvent*) override { book_.DblClick(); }
  // A key whose text is not exactly one byte, such as an arrow key or a multi-byte character, goes
  // to Qt's default handling and raises no OnKeyPress.
  void keyPressEvent(QKeyEvent* event) override {
    const std::string text = vcl::FromQString(event->text());
    if (text.size() != 1) return QWidget::keyPressEvent(event);
    char key = text[0];
    book_.KeyPress(key);
  }
  // The host's OnPaint handler runs before the canvas is opened, so the form's own drawing comes
  // after it. panels_ is null until late in the constructor and again during teardown; a paint in
  // those times stops after the event.
  void paintEvent(QPaintEvent*) override {
    book_.Paint();
    if (!book_.panels_) return;
    vcl::TCanvas canvas(this);
    book_.Enter([&] { book_.panels_->FormPaint(canvas); });
  }
  void resizeEvent(QResizeEvent*) override {
    // Panel1 and Panel_Work fill the form.
    for (QWidget* w : {book_.panel1_.data(), book_.panelWork_.data()})
      if (w) w->setGeometry(rect());
  }

 private:
  // The pane deletes this window at the very end of its destructor, so the reference holds for as
  // long as the window lives.
  TBook& book_;
};

namespace {

// An event without a handler is simply skipped.
void Raise(const std::function<void()>& event) {
  if (event) event();
}

// Panes now alive: the constructor adds one and the destructor takes one off; at zero the shared
// conversion form may go.
int gBooks = 0;

// Called when the last pane goes. A form that is still converting is left in place, and
// EnsureConversionForm makes no second one while the shared pointer is set.
void FreeIdleConversionForm() {
  if (vizu::XaudioPlayerThread && !vizu::XaudioPlayerThread->ConvertBusy) delete vizu::XaudioPlayerThread;
}

// The host name of a site's root address ("http://www.x.example" gives "www.x.example").
std::string HostOf(const std::string& url) {
  std::string host = url;
  if (const size_t scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
  return host.substr(0, host.find('/'));
}

}  // namespace

// It goes with the last pane unless a conversion still runs, which must not lose its
// package.
void EnsureConversionForm() {
  if (vizu::XaudioPlayerThread) return;
  auto* form = new vizu::TXaudioPlayerThread();
  // The step goes to whichever pane is bound when it runs. No pane is captured, because the form
  // can outlive the one that made it.
  form->RunInOwner = [](const std::function<void()>& step) { return PaneBinding().RunInBound(step); };
}

std::string StartLinkOf(const std::vector<std::string>& params, const std::string& listLinkCookie) {
  if (params.empty()) return listLinkCookie == "null" ? std::string() : listLinkCookie;
  const std::string& first = params[0];
  if (rtl::LowerCase(first.substr(0, 7)) == "mivo://") return "http://" + rtl::Utf8ToGbk(first.substr(7));
  return {};
}

namespace {

}  // namespace

// The parts are built in order of need: each takes references to earlier ones, so login_ must
// exist before commands_ and uploads_, and chrome_ before panels_ and exercise_. Moving a line up
// can hand a part a reference taken from a null pointer. Parts that load pictures are built inside
// a TPaneScope or Enter.
TBook::TBook(const std::string& hostFolder, const std::string& libraryFolder, TPaneKind kind)
    : state_(std::make_unique<TPaneState>(hostFolder, libraryFolder, kind)) {
  ++gBooks;
  window_ = new TBookWindow(*this);
  window_->setFocusPolicy(Qt::StrongFocus);
  window_->resize(800, 600);

  panelWork_ = new QWidget(window_);
  panelWork_->setObjectName(QStringLiteral("Panel_Work"));
  panelWork_->setGeometry(window_->rect());
  panelWork_->hide();
  {
    // The page and its panels take their pictures from the pane's library folder.
    TPaneScope scope(*state_);
    page_ = std::make_unique<TBookPage>(*this, panelWork_);
    homework_ = std::make_unique<THomeworkPanel>(*this, panelWork_);
    timedQuery_ = std::make_unique<TTimedQueryPanel>(*this, page_->Panel_Main_Op());
  }
  // Lets the drill part, which has timers of its own, run its work inside this pane.
  drill_->EnterPane = [this](const std::function<void()>& fn) { Enter(fn); };

  button1_ = new QPushButton(QStringLiteral("Button1"), window_);
  button1_->setObjectName(QStringLiteral("Button1"));
  button1_->hide();
  QObject::connect(button1_, &QPushButton::clicked, [this] { Enter([&] { Button1Click(); }); });

  memo1_ = new QPlainTextEdit(window_);
  memo1_->setObjectName(QStringLiteral("Memo1"));
  memo1_->setReadOnly(true);
  memo1_->hide();

  panelMsg_ = new QWidget(window_);
  panelMsg_->setObjectName(QStringLiteral("Panel_Msg"));
  panelMsg_->setAutoFillBackground(true);
  panelMsg_->setGeometry(0, 0, 300, 80);
  panelMsg_->hide();

  // The cover: black, over everything until the first command has run.
  panel1_ = new QWidget(window_);
  panel1_->setObjectName(QStringLiteral("Panel1"));
  panel1_->setAutoFillBackground(true);
  QPalette black = panel1_->palette();
  black.setColor(QPalette::Window, Qt::black);
  panel1_->setPalette(black);
  panel1_->setGeometry(window_->rect());

  paintBox3_ = new vcl::TPaintBox(panel1_);
  paintBox3_->setObjectName(QStringLiteral("PaintBox3"));
  paintBox3_->Color = vcl::clBlack;
  paintBox3_->setGeometry(0, 0, 8, 8);
  // The first paint of this small box on the cover triggers FormActivate through PaintBox3Paint.
  paintBox3_->OnPaint = [this](QObject*) { Enter([&] { PaintBox3Paint(); }); };
  {
    TPaneScope scope(*state_);
    practice_ = std::make_unique<TPracticeSettings>(*this, panel1_);
  }

  sheets_ = std::make_unique<TPaneWebSheets>(*this, window_);
  {
    TPaneScope scope(*state_);
    dictFrame_ = std::make_unique<TPaneDictFrame>(*this, *sheets_);
  }
  login_ = std::make_unique<TPaneLogin>(*this, window_);
  commands_ = std::make_unique<TPaneCommands>(*this, *login_, window_);
  uploads_ = std::make_unique<TPaneUploads>(*this, *login_);
  {
    TPaneScope scope(*state_);
    operation_ = std::make_unique<TOperationPanel>(*this, *page_, *login_, *uploads_);
  }
  // A successful log-in leads straight to the book list.
  login_->OnLoggedIn = [this] { commands_->ShowBookList(); };
  OnBindBookAudio = [this](const std::string& bookFile) { RepointVoiceEngine(bookFile); };
  chrome_ = std::make_unique<TPaneChrome>(*this, panelWork_);
  panels_ = std::make_unique<TDrillPanels>(*this, *chrome_, *drill_);
  voiceMenu_ = std::make_unique<TPaneVoiceMenu>(*this, window_);
  // Inside the pane, where its buttons find the pane's pictures.
  Enter([&] { uploadPanel_ = std::make_unique<TPaneUploadPanel>(*this, *uploads_, window_); });
  if (auto* voiceSet = window_->findChild<vizu::TVekButton*>(QStringLiteral("VekButton_VoiceSet")))
    voiceSet->OnClick = [this, voiceSet](QObject*) { Enter([&] { voiceMenu_->VekButton_VoiceSetClick(*voiceSet); }); };
  // The study view opens the drill panels through their mode buttons.
  operation_->OnDrillPanel = [this](const std::string& name) {
    if (auto* mode = chrome_->Find<vizu::TVekButton>(name.c_str())) mode->Click();
  };
  if (auto* studyAll = window_->findChild<vizu::TVekButton*>(QStringLiteral("VekButton_Study_All")))
    studyAll->OnClick = [this](QObject*) { Enter([&] { operation_->VekButton_Study_AllClick(); }); };
  exercise_ = std::make_unique<TExercisePanels>(*this, *chrome_, *uploads_, *operation_);
  controls_ = std::make_unique<TDrillControls>(*this);
  drillViews_ = std::make_unique<TDrillPanelViews>(*this);
  BindDrillViews();
  Enter([&] { uploadPanel_->JoinDrillPanels(*panelWork_); });
  // Qt stacks a new child above its older siblings, so the cover is raised again after the last
  // part is built; otherwise the later panels would show through before the first command.
  panel1_->raise();
}

// Leaves the shared binding and the voice first, so that neither reaches a half-destroyed pane,
// and marks alive_ false for calls still queued by DispatchLinkLater. The parts then go before the
// ones they refer to: panels_ and exercise_ before chrome_, operation_ before uploads_, and login_
// after its users. Keep this in step with the constructor. The study record is written by
// FormClose, not here.
TBook::~TBook() {
  PaneBinding().Unbind(*this);
  Enter([&] { PaneVoice().Leave(*this); });
  StopTimer11();
  if (--gBooks == 0) FreeIdleConversionForm();
  *alive_ = false;
  panels_.reset();
  voiceMenu_.reset();
  uploadPanel_.reset();
  dictFrame_.reset();
  exercise_.reset();
  controls_.reset();
  drillViews_.reset();
  chrome_.reset();
  operation_.reset();
  uploads_.reset();
  commands_.reset();
  login_.reset();
  practice_.reset();
  timedQuery_.reset();
  homework_.reset();
  sheets_.reset();
  page_.reset();
  // The host's window may have taken the form down with it already.
  delete window_.data();
}

QWidget* TBook::Window() const { return window_; }

// QWidget::setParent hides the widget, so the visible and enabled states kept in Props are applied
// again afterwards. A null parent changes nothing.
void TBook::SetParent(QWidget* parent) {
  if (!window_ || !parent) return;
  window_->setParent(parent);
  window_->setEnabled(Props.Enabled);
  window_->setVisible(Props.Visible);
}

void TBook::SetVisible(bool visible) {
  Props.Visible = visible;
  // Unparented, the window is no page's part and stays hidden.
  if (window_ && window_->parentWidget()) window_->setVisible(visible);
}

void TBook::SetEnabled(bool enabled) {
  Props.Enabled = enabled;
  if (window_) window_->setEnabled(enabled);
}

void TBook::SetBounds(int left, int top, int width, int height) {
  if (window_) window_->setGeometry(left, top, width, height);
}

// The clip is in the window's own coordinates. For an 800 by 600 window, a clip of 0, 0, 800, 600
// covers it and removes the mask, while 0, 0, 400, 600 leaves just the left half showing.
void TBook::SetClip(int left, int top, int width, int height) {
  if (!window_) return;
  const QRect clip(left, top, width, height);
  if (clip.contains(window_->rect()))
    window_->clearMask();
  else
    window_->setMask(QRegion(clip));
}

// Raises OnCreate once; a repeated call does nothing until Close has reset created_.
void TBook::Create() {
  if (created_) return;
  created_ = true;
  Raise(Events.OnCreate);
}

void TBook::Activate() {
  active_ = true;
  Raise(Events.OnActivate);
}

void TBook::Deactivate() {
  active_ = false;
  Raise(Events.OnDeactivate);
}

// The flags are cleared before the event, so a handler that calls Close again returns at once and
// OnDestroy is not raised twice. OnDeactivate is not raised from here.
void TBook::Close() {
  if (!created_) return;
  created_ = false;
  active_ = false;
  Raise(Events.OnDestroy);
}

void TBook::Click() {
  Enter([&] { Raise(Events.OnClick); });
}
void TBook::DblClick() {
  Enter([&] { Raise(Events.OnDblClick); });
}
void TBook::Paint() {
  Enter([&] { Raise(Events.OnPaint); });
}

// The key is passed by reference, so the handler can change the caller's copy.
void TBook::KeyPress(char& key) {
  Enter([&] {
    if (Events.OnKeyPress) Events.OnKeyPress(key);
  });
}

bool TBook::Panel1Visible() const { return panel1_ && !panel1_->isHidden(); }
bool TBook::PaintBox3Visible() const { return paintBox3_ && !paintBox3_->isHidden(); }

// closed_ must be false and the cookie read before FormActivate is called at the end: it returns
// early for a closed pane and works out the start link from ListLinkCookie.
void TBook::FormCreate() {
  pending_.clear();
  // The work folder, the settings and the library are the pane state's (TPaneState).
  DoorStartLimit = vizu::UserSettings().RecordStartLevel;
  // The setting is scaled by 100, so a stored 5 gives a limit of 500.
  DoorEndLimit = vizu::UserSettings().RecordEndSilence * 100;
  rtl::Randomize();
  closed_ = false;
  // The phonetic font; without it the phonetics show in another face.
  QFontDatabase::addApplicationFont(vcl::ToQString(rtl::OsPath(State().WorkFolder + "ViDezara.TTF")));
  ListLinkCookie = vizu::GetSiteCookie("MivoClient_ListLink");
  StartLink.clear();
  FormActivate();
}

// Can run many times, from FormCreate and from PaintBox3Paint. Each run on an open pane binds it
// again, brings the cover back to the front and arranges the panels; the start page and the timer
// are guarded so that they start once.
void TBook::FormActivate() {
  EnsureConversionForm();
  // A closed pane takes nothing more that the panes share.
  if (closed_) return;
  PaneBinding().Bind(*this);
  PaneVoice().Join(*this);
  Props.Caption = HostOf(vizu::ProgramState().SiteRootUrl);
  if (paintBox3_) paintBox3_->hide();
  // The work panels fill the pane behind the cover.
  if (panelWork_) panelWork_->show();
  if (panel1_) {
    panel1_->show();
    panel1_->raise();
  }
  const std::string errorPage = State().WorkFolder + "lib/error.html";
  ErrorPageUrl = "File://" + (rtl::FileExists(errorPage) ? errorPage : std::string());
  // What the host's start asks for is taken once, at the pane's first activation.
  if (!startPageOpened_) {
    // Set before the steps below, so an activation that comes in during them does not open the
    // start page again.
    startPageOpened_ = true;
    if (std::string link = StartLinkOf(State().HostParams, ListLinkCookie); !link.empty()) StartLink = std::move(link);
    // The order matters: LocateContent sets the content folder with which OpenCourseDiscStartPage
    // fills in the link, and that may clear StartLink before the start list is shown.
    LocateContent();
    OpenCourseDiscStartPage();
    commands_->ShowStartList();
  }
  ArrangeAtStartUp();
  vizu::RestoreDefaultBook();
  vizu::FinishInterruptedUpdates();
  // A second timer would overwrite the id of the first, which could then no longer be stopped.
  if (!timer11_) StartTimer11();
}

namespace {

// A host started for a course disc names it first ("<cddir>" in any letter case),
// then the disc's title and label.
bool IsCourseDiscStart(const std::vector<std::string>& params) {
  return params.size() > 2 && rtl::LowerCase(params[0]).find("<cddir>") != std::string::npos;
}

// Replaces each marker, 7 characters long, and goes on searching behind the inserted folder, so a
// folder whose own name holds the marker cannot loop forever. "<CDDir>/a.htm" with "/cd" gives
// "/cd/a.htm".
std::string ReplaceCddir(std::string text, const std::string& folder) {
  for (size_t at = rtl::LowerCase(text).find("<cddir>"); at != std::string::npos;
       at = rtl::LowerCase(text).find("<cddir>", at + folder.size()))
    text.replace(at, 7, folder);
  return text;
}

}  // namespace

// Title and label come from the host as UTF-8 and are turned into GBK for the disc lookup. The
// content folder and client type are handed on for other starts too, with whatever ContentRoot
// then holds.
void TBook::LocateContent() {
  const std::vector<std::string>& params = State().HostParams;
  vizu::TCDDirClass& disc = vizu::BookWavState().CDDir;
  if (IsCourseDiscStart(params)) {
    disc.SetBookDisc(rtl::Utf8ToGbk(params[1]), rtl::Utf8ToGbk(params[2]));
    disc.LocateContent(State().WorkFolder);
  }
  commands_->ContentFolder = disc.ContentRoot;
  sheets_->ClientType = vizu::ClientSettings().ClientStyle;
}

// Needs commands_->ContentFolder, so LocateContent comes first. When the page is missing,
// StartLink is left as it was.
void TBook::OpenCourseDiscStartPage() {
  const std::vector<std::string>& params = State().HostParams;
  if (!IsCourseDiscStart(params)) return;
  const std::string link = ReplaceCddir(rtl::Utf8ToGbk(params[0]), commands_->ContentFolder);
  const std::string page = rtl::NormalizeSlashes(link.size() > 7 ? link.substr(7) : std::string());
  if (page.empty() || !rtl::FileExists(page)) return;
  sheets_->PageFolder = rtl::ExtractFilePath(page);
  sheets_->Navigate(sheets_->WebBrowser_Home_UI, page);
  sheets_->WebBrowser_Home_UI->CurLink = page;
  // The disc's page takes the place of the start link.
  StartLink.clear();
}

// Panels are found by object name, and one that does not exist is passed over. Centring halves the
// spare width: a sheet of 800 in a pane of 1000 starts at 100. In a narrower pane the result is
// negative and both sides are cut alike.
void TBook::ArrangeAtStartUp() {
  if (!window_) return;
  const int width = window_->width(), height = window_->height();
  auto find = [&](const char* name) { return window_->findChild<QWidget*>(QString::fromLatin1(name)); };
  // The main sheet keeps its size in the middle of a wider pane; the log-in panel
  // stands a little above the middle, the upload table in it.
  if (QWidget* main = find("Panel_Main")) main->move((width - main->width()) / 2, main->y());
  login_->PlacePanel();
  if (QWidget* upload = find("Panel_Upload"))
    upload->move((width - upload->width()) / 2, (height - upload->height()) / 2);
  // Parks the dictionary panel beyond the right and bottom edges of a pane smaller than 2000
  // pixels, without changing its visibility.
  if (sheets_->Panel_Dict) sheets_->Panel_Dict->move(2000, 2000);
  for (const char* name : {"PaintBox_Score_Bottom", "PaintBox_Head_Buttons", "PaintBox_Book_Left", "PaintBox_Book_Right",
                           "PaintBox_Book_Top", "PaintBox_Book_Bottom"})
    if (QWidget* strip = find(name)) strip->update();
  login_->PbUserNamePaint();
  for (const char* name : {"VekScrollbar_Noise", "VekScrollbar_Speed", "VekScrollbar_Speed_", "VekScrollbar_Speed__",
                           "VekScrollbar_Speed_Homework"})
    if (auto* bar = window_->findChild<vizu::TVekScrollbar*>(QString::fromLatin1(name))) bar->SetPosition(0);
}

// Later calls return at once. Saving comes before the unbinding and runs inside Enter, because the
// lesson functions take no pane argument and must act for this one.
void TBook::FormClose() {
  if (closed_) return;
  closed_ = true;
  if (window_) window_->hide();
  // What was studied since the panel last changed is written before the lesson goes
  // with the pane.
  Enter([] {
    if (vizu::LessonIsOpen()) vizu::SaveStudyRecord();
  });
  // Nothing of this pane runs while the engine lets the devices' messages run out.
  StopTimer11();
  wordFile_.Drop();
  drill_->SetTimer2(false);
  drill_->SetTimer4(false);
  PaneBinding().Unbind(*this);
  PaneVoice().Leave(*this);
}

// Shows the message panel in the middle and blocks the work panels while work runs. With closing
// set, the numbered panels and Panel_Word are blocked too, and nothing is enabled again
// afterwards.
void TBook::WithMsgPanel(bool closing, const std::function<void()>& work) {
  std::vector<QWidget*> held;
  auto hold = [&](const QString& name) {
    // Only widgets that are enabled now are noted, so one that was already disabled stays so at
    // the end. In Qt a child of a disabled widget also reads as disabled, so panels inside
    // Panel_Main are not noted separately.
    for (QWidget* w : window_->findChildren<QWidget*>(name))
      if (w->isEnabled()) {
        w->setEnabled(false);
        held.push_back(w);
      }
  };
  panelMsg_->move((window_->width() - panelMsg_->width()) / 2, (window_->height() - panelMsg_->height()) / 2);
  panelMsg_->show();
  panelMsg_->raise();
  hold(QStringLiteral("Panel_Main"));
  if (closing) {
    for (int n = 1; n <= 10; ++n) hold(QStringLiteral("Panel_%1").arg(n));
    hold(QStringLiteral("Panel_Word"));
  }
  work();
  if (!closing)
    for (QWidget* w : held) w->setEnabled(true);
  panelMsg_->hide();
}

void TBook::RepointVoiceEngine(const std::string& bookFile) { PaneVoice().ReopenVoiceFiles(*this, bookFile); }

void TBook::PlayBookRange(int32_t start, int32_t end) { PaneVoice().PlayBookRange(*this, start, end); }

// OnAppMessage sees each message first. A refused take is settled here and goes no further; other
// messages reach the drill part at the end, even when the timed query or the learner's chart has
// used them. handled is only ever set to true, so a value set by the caller survives.
void TBook::AppMessage(rtl::TMsg& msg, bool& handled) {
  if (OnAppMessage) OnAppMessage(msg);
  if (msg.message == kMsgTakeHeldElsewhere) {
    // Window 0 means there is no recorder, and a message for another recorder's window is not this
    // pane's, so it stays unhandled.
    if (drill_->RecorderWindow == 0 || static_cast<uintptr_t>(msg.hwnd) != drill_->RecorderWindow) return;
    handled = true;
    // The part whose run armed the refused take stops it and says why.
    const std::string text = vizu::TakeHeldElsewhereText();
    // If the voice part has no handler or declines, the message still counts as handled but no
    // text is shown.
    if (!drill_->Voice.TakeHeldElsewhere || !drill_->Voice.TakeHeldElsewhere()) return;
    // The first part that accepts the text ends the search; the drill part takes it when neither
    // the homework nor the operation page does.
    if (homework_ && homework_->TakeHeldElsewhere(text)) return;
    if (operation_ && operation_->TakeHeldElsewhere(text)) return;
    drill_->TakeHeldElsewhere(text);
    return;
  }
  // The player has played the operation page's range: a timed query's play step is over.
  if (msg.message == kMsgPlayDone && drill_->PlayerWindow != 0 &&
      static_cast<uintptr_t>(msg.hwnd) == drill_->PlayerWindow)
    timedQuery_->PlayStepEnded();
  // The operation page's recorder draws the learner's take.
  if (vizu::StudyState().StudyMode == 12 && (msg.message == kMsgBlockCaptured || msg.message == kMsgBlockPlayed))
    operation_->FeedLearnerChart(msg, drill_->RecorderWindow != 0 &&
                                          static_cast<uintptr_t>(msg.hwnd) == drill_->RecorderWindow);
  if (drill_->AppMessage(static_cast<uintptr_t>(msg.hwnd), msg.message, msg.wParam, msg.lParam)) handled = true;
}

// The drill part hears of the end of a take first, then the operation page, then the outside hook.
void TBook::TakeStopped(bool recorded) {
  drill_->TakeStopped(recorded);
  operation_->TakeStopped(recorded);
  if (OnTakeStopped) OnTakeStopped(recorded);
}

// Works on the bound pane, which need not be the one it is called on. Other link kinds, an empty
// link, no bound pane or a closed one make it do nothing.
void TBook::HandOverLink(int32_t kind, const std::string& link) {
  constexpr int32_t kLocalFile = 2;
  if (kind != kLocalFile || link.empty()) return;
  // The application's message hook reports to the pane activated last of the open ones.
  TBook* bound = PaneBinding().Bound();
  if (!bound || bound->closed_) return;
  bound->Enter([&] { vizu::OpenLocalBookFile(0, 1, link); });
}

// The box is hidden first, so it does not paint again and activate the pane a second time.
void TBook::PaintBox3Paint() {
  if (paintBox3_) paintBox3_->hide();
  FormActivate();
}


void TBook::StartTimer11() {
  timer11_ = rtl::Services().StartTimer(500, [this] { Enter([&] { Timer11Timer(); }); });
}

// An id of 0 means the timer is not running, so FormClose and the destructor can both call this.
void TBook::StopTimer11() {
  if (!timer11_) return;
  rtl::Services().StopTimer(timer11_);
  timer11_ = 0;
}

// The command is taken out before it runs, so one that arrives meanwhile is kept for the next
// tick. The cover is hidden after the dispatch, and so hides the pane while the first command does
// its work.
void TBook::Timer11Timer() {
  if (pending_.empty()) return;
  const std::string command = std::move(pending_);
  pending_.clear();
  DispatchLink(command);
  if (panel1_) panel1_->hide();
  commands_->CoverLifted();
}

// A hook in OnDispatchLink replaces the normal way completely: the command is then neither printed
// nor given to commands_.
void TBook::DispatchLink(const std::string& link) {
  if (OnDispatchLink) {
    OnDispatchLink(link);
    return;
  }
  std::fprintf(stderr, "KelMivoBook: command %s\n", link.c_str());
  commands_->DispatchLink(link);
}

// The call may run after the pane is gone, so it holds alive_ weakly. That check must stay before
// closed_, which is a member and may be read only while the pane exists. A pane closed in the
// meantime drops the link.
void TBook::DispatchLinkLater(const std::string& link) {
  rtl::CallAfter([this, link, alive = std::weak_ptr<bool>(alive_)] {
    if (auto a = alive.lock(); a && *a && !closed_) Enter([&] { DispatchLink(link); });
  });
}

// The log lives in the hidden Memo1 and goes with the window; after that, lines are dropped and
// LogText returns an empty string.
void TBook::AddLogLine(const std::string& line) {
  if (memo1_) memo1_->appendPlainText(vcl::ToQString(line));
}

std::string TBook::LogText() const { return memo1_ ? vcl::FromQString(memo1_->toPlainText()) : std::string(); }

}  // namespace bookpane
