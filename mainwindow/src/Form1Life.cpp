// The main window: creation, first activation, captions, closing and the shutdown.
#include <algorithm>
#include <string_view>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QUrl>

#include "authoring/WaveConvert.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "book/HomeworkSheet.h"
#include "book/LessonData.h"
#include "book/LessonSections.h"
#include "book/LessonState.h"
#include "book/PageViewState.h"
#include "book/SentenceText.h"
#include "book/StudyRecord.h"
#include "book/WavChartBox.h"
#include "book/WordRecords.h"
#include "foundation/AppGlobals.h"
#include "foundation/UnsavedFiles.h"
#include "foundation/BookWavList.h"
#include "foundation/DataFolder.h"
#include "foundation/MachineIdentity.h"
#include "foundation/Md5Text.h"
#include "foundation/Shortcuts.h"
#include "foundation/SiteCookies.h"
#include "foundation/UiText.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "foundation/WebBrowserWithUI.h"
#include "mainwindow/DiskContent.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/BookLists.h"
#include "mainwindow/Form1.h"
#include "mainwindow/MessageHub.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/ScoreOverlay.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/WindowChrome.h"
#include "mainwindow/PageLesson.h"
#include "mainwindow/StudyCharts.h"
#include "mainwindow/PageTests.h"
#include "mainwindow/HintPanel.h"
#include "mainwindow/MakerPanel.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/LinkHandover.h"
#include "mainwindow/WordDrill.h"
#include "mainwindow/WholeTextModes.h"
#include "mainwindow/ReadingModes.h"
#include "study/StudyState.h"
#include "rtl/Gbk.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "transport/TcpClientBase.h"
#include "transport/WavePlayClass.h"
#include "vcl/Controls.h"
#include "vcl/QtText.h"
#include "voice/AdvancedwavPlayer.h"
#include "voice/AdvancedwavRec.h"
#include "voice/VizuVoiceControl.h"
#include "voice/XaudioPlayerThread.h"

namespace vizu {

namespace {

// The version the client announces to the product site.
const char* const kClientVersion = "9.00094";

// Takes GBK bytes, the program's own text encoding, to a Qt string. Passing UTF-8 here directly
// would garble Chinese text.
QString Q(const std::string& gbk) { return vcl::ToQString(gbk); }
// Takes a UTF-8 literal of this source to GBK. Captions are therefore written Q(G("...")): the
// literal becomes GBK and then a Qt string.
std::string G(const char* utf8) { return rtl::Gbk(utf8); }

// The close is refused this long after start, counted by Timer11.
constexpr intptr_t kSecondsBeforeClose = 8;
// Above this many takes since the last compaction, the shutdown compacts the file.
constexpr int32_t kCompactAfterRecordings = 100;

}  // namespace

// Connects the close query and starts the seconds count before FormCreate runs. FormCloseQuery
// refuses to close until that count has reached its limit, so without this timer the window could
// not be closed by the user.
void TForm1::InitLife() {
  OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
  Timer11.SetOnTimer([this](rtl::TTimer*) { Timer11Timer(); });
  Timer11.SetEnabled(true);
  // The parameters the learner gave, byte for byte (a file name need not be UTF-8);
  // our own start-up check flag is not one of them.
  for (const std::string& param : vcl::Application().Params())
    if (!IsStartCheckOption(param)) Params.push_back(param);
  FormCreate();
}

bool TForm1::IsStartCheckOption(const std::string& param) {
  return param == "--quit-after-start" || param == "--quit-when-settled";
}

// Moves the start on from Activating through Loading to Painting once no start page is
// outstanding; event() makes the last step to Settled. It returns without waiting when something
// is still open, so it has to be called again when that changes.
void TForm1::CheckStartSettled() {
  if (startSettle_ == TStartSettle::Activating && FirstActivation == 0) startSettle_ = TStartSettle::Loading;
  if (startSettle_ != TStartSettle::Loading) return;
  // A page asked for at start is waiting, loading, or sent but not yet begun.
  if (!Web().BrowserQueue.Waiting().empty()) return;
  bool sent = false;
  const TWebPanels& web = Web();
  for (const TWebBrowserWithUI* browser : {web.WebBrowser_Home_UI, web.WebBrowser_Book_UI, web.WebBrowser_Class_UI,
                                           web.WebBrowser_Help_UI, web.WebBrowser_Pels_UI, web.WebBrowser_Dict_UI,
                                           web.WebBrowser_OvrinLogIn}) {
    // One busy browser is enough to keep the start in Loading.
    if (browser->Busy()) return;
    // A link in a browser that is no longer busy may be sent but not begun, so it is remembered
    // for the test after the loop.
    sent = sent || !browser->CurLink.empty();
  }
  // When some browser was given a link, the end of a start page must have been reported too. When
  // none was, there is nothing to wait for and the start goes on.
  if (sent && !startPageEnded_) return;
  startSettle_ = TStartSettle::Painting;
  update();  // asks for the update request that paints it
}

// Drives the start from window events: the first show or activation queues FormActivate, and the
// update request handled in the Painting state marks the start as settled.
bool TForm1::event(QEvent* e) {
  // Offscreen and under a bare X server a shown window may never be activated: its
  // first show counts as its first activation.
  if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) {
    // The activation runs later from the queue, when the window may be gone; the weak pointer lets
    // the call find that out before it touches the form.
    std::weak_ptr<bool> alive = alive_;
    // Show and WindowActivate can both arrive before the queued call runs and so queue two of
    // them. The second does no harm, since FormActivate tests FirstActivation again.
    if (FirstActivation == 1)
      rtl::CallAfter([this, alive] {
        if (!alive.lock()) return;
        FormActivate();
        CheckStartSettled();
      });
  }
  // The base class must handle the event first, because the painting happens inside it; the test
  // below relies on the update request being finished.
  const bool result = vcl::TForm::event(e);
  // The window's widgets paint while it handles its update request: once that is done
  // the settled window is on the screen.
  if (e->type() == QEvent::UpdateRequest && startSettle_ == TStartSettle::Painting) {
    // Set before the callbacks, so a function handed to AfterStartSettled from within them runs at
    // once instead of joining a list that is being emptied.
    startSettle_ = TStartSettle::Settled;
    if (OnStartSettled) OnStartSettled();
    // Queued behind OnStartSettled's own calls: a start-up check that ends the program
    // there ends it before these begin.
    for (std::function<void()>& fn : std::exchange(afterSettled_, {}))
      rtl::CallAfter([fn = std::move(fn), alive = std::weak_ptr<bool>(alive_)] {
        // Tested when the call is run and not when it is queued: the window may have gone or the
        // program been told to end in between.
        if (alive.lock() && !vcl::Application().Terminated()) fn();
      });
  }
  // The classroom's docked panels follow the window.
  if (e->type() == QEvent::Move || e->type() == QEvent::Resize) ClassroomFrame().RealignSubPanels();
  return result;
}

// Puts work off while FormActivate is running and does it at once otherwise. The held functions
// are queued when the activation ends, by whichever return it leaves.
void TForm1::AfterActivation(std::function<void()> fn) {
  if (activating_)
    afterActivation_.push_back(std::move(fn));
  else
    fn();
}

// Work for after the start: held until the first settled painting, run directly from then on.
void TForm1::AfterStartSettled(std::function<void()> fn) {
  if (startSettle_ == TStartSettle::Settled)
    fn();
  else
    afterSettled_.push_back(std::move(fn));
}

// Sets the state that the first activation relies on, loads the phonetic font and writes the
// site's cookies. FirstActivation = 1 is what allows FormActivate to run.
void TForm1::FormCreate() {
  const std::string& root = ProgramState().AppRootPath;
  Closing = 0;
  FirstActivation = 1;
  InitAudioLevel(LevelMeter);
  StartTime = rtl::Now();
  rtl::Randomize();
  StudyState().StudyMode = 0;
  // Qt returns -1 when the font cannot be loaded; the shutdown removes the font only for an id of
  // 0 or more.
  PhoneticFontId = QFontDatabase::addApplicationFont(Q(root + "ViDezara.TTF"));
  // Read now and kept, because TakeStartLink later overwrites this cookie and uses the kept text
  // as the link.
  CookieListLink = GetSiteCookie("MivoClient_ListLink");
  SetSiteCookie("MivoClient", kClientVersion, 365);
  SetSiteCookie("ClientAgent", ClientSettings().ClientAgent, 365);
  SetSiteCookie("Language", StudyState().EnglishUi ? "1" : "0", 365);
  SetSiteCookie("ClientType", std::to_string(ClientSettings().ClientStyle), 365);
  StartHelperProgram("For_Cookies.exe");
  // Up to ten characters of the CPU id go in, then a dot and the disk serial; a shorter id is
  // taken whole.
  SetSiteCookie("PID", MD5Mid16(GetCpuId().substr(0, 10) + "." + GetDiskSerial()), 365);
  StartHelperProgram("Firewall_Mivo.exe");
}

// The one-time part of the start, run from the queue after the first show or activation: captions,
// log-in, voice engine, book lists and start page. It does nothing once the close has begun or
// when it has run before.
void TForm1::FormActivate() {
  TWindowChrome& chrome = Chrome();
  if (Closing != 0 || FirstActivation != 1) return;
  activating_ = true;
  // A guard object, because this method has several early returns: its destructor ends the
  // activation on each of them. The flag goes down first, and the held functions are then queued
  // rather than called, so they run after this method has returned.
  struct TActivationEnd {
    TForm1& form;
    ~TActivationEnd() {
      form.activating_ = false;
      for (std::function<void()>& fn : std::exchange(form.afterActivation_, {})) rtl::CallAfter(std::move(fn));
    }
  } activationEnd{*this};
  if (Form3) Form3->OnScoreDone = [this](TForm3* sender) { Score().VoiceScoreDone(sender); };
  setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  ApplyUiCaptions();
  // From here on event() queues no further activation, and CheckStartSettled may leave the
  // Activating state.
  FirstActivation = 0;
  // The browsers' navigation queue and the book page's download queue run from now on.
  Web().Timer18.SetEnabled(true);
  Web().TimerDownloadQuery.SetEnabled(true);
  // Only the host of the site's root address becomes the caption, without scheme or path.
  const std::string domain = vcl::FromQString(QUrl(Q(ProgramState().SiteRootUrl)).host());
  SetCaption(domain);

  // The last panel raised lies on top, so the start page covers Panel1 and the log-in panel; the
  // debug memo, when wanted, goes over them.
  Panel_LogIn->raise();
  Panel1->raise();
  Panel_Home->raise();
  if (StudyState().DebugMode) Memo1->raise();
  LinkKeyTail.clear();
  if (ClientSettings().ClientStyle == 10 && !Params.empty()) CaptureLinkKeys(Params[0]);
  AddDebugLine("show_1");
  Account().ShowLoginPanel(false);
  // The start that made the learner's own data folder says where the files now go.
  if (ProgramState().DataFolderMade)
    AfterActivation([] { ChiShowNotice(DataFolderNotice(ProgramState().DataRoot())); });
  // The service is asked who is logged in on this machine once the start has settled,
  // unless the learner has begun a log-in of his own by then; the panel covers whatever
  // the start opened meanwhile.
  Account().QueueMachineLogin();
  // The log-in panel is raised again because pages opened during the start may have been laid over
  // it; a panel hidden by then is left alone.
  AfterStartSettled([this] {
    if (Panel_LogIn->isVisibleTo(this)) Panel_LogIn->raise();
    Account().RunQueuedMachineLogin();
  });
  if (ClientSettings().ClientStyle == 10) QApplication::setApplicationDisplayName(Q(G("澜知网-在线讲堂")));
  if (ClientSettings().ClientStyle == 11) QApplication::setApplicationDisplayName(Q(ClientSettings().SchoolTitle));
  Web().StartWebCache();
  if (Form3 && Form3->Recorder) {
    AddDebugLine("Err while waveinopen");
    return;
  }
  if (Form3 && Form3->Player) return;
  CreateHomeworkLists();
  HomeworkState().CurrentHomeworkQuestion = 0;

  // More than two parameters are required because StartFromCourseDisc reads the second and the
  // third. The marker is looked for in lower case, so the letter case of the parameter does not
  // matter.
  const bool discStart = Params.size() > 2 && rtl::LowerCase(Params[0]).find(kCourseDiscMarker) != std::string::npos;
  if (discStart && !StartFromCourseDisc(Params, true)) {
    // Set before close(): FormCloseQuery lets a close through at once with this flag, while
    // without it the close would be refused during the first seconds.
    StudyState().ShuttingDown = true;
    close();
    return;
  }
  if (discStart) {
    // The disc names its course and carries a copy of the site's pages, which stand in
    // for the site when it cannot be reached.
    const TCDDirClass& disc = BookWavState().CDDir;
    chrome.CourseTitle = disc.Title;
    if (rtl::DirectoryExists(disc.ContentRoot + "/BookList"))
      Web().LocalSiteFolder = "file://" + disc.ContentRoot + "/BookList/";
  }

  // The voice engine. Its notifications reach the hub also when no book is there
  // yet: a book installed later plays through the same engine.
  const std::string& root = ProgramState().AppRootPath;
  // With no book audio listed, the engine is opened on a copy of the noise file in the learner's
  // data folder; otherwise on the first book's file.
  if (BookWavState().WavFileNames.Count == 0) {
    const std::string noiseBook = ProgramState().DataRoot() + "lib/noise.mivs";
    rtl::CopyFile(root + "lib/noise.mivo", noiseBook, false);
    InitVoiceEngine(ProgramState().UserFilePrefix + ".mivo", noiseBook, root + "noise/noise.mivo");
  } else {
    InitVoiceEngine(ProgramState().UserFilePrefix + ".mivo", GetBookWavFileName(0), root + "noise/noise.mivo");
  }
  if (Form3) {
    // Captures the hub by reference, and the same handler goes to player and recorder. The hub
    // must therefore outlive their notifications, which the shutdown switches off before it
    // destroys the two.
    auto hub = [&hub = Hub()](rtl::TMsg& msg, bool& handled) { hub.AppMessage(msg, handled); };
    if (Form3->Player) Form3->Player->SetOnNotify(hub);
    if (Form3->Recorder) Form3->Recorder->SetOnNotify(hub);
  }
  vcl::Application().OnException = [](const std::string& text) { rtl::LogError("Unhandled exception: " + text); };
  // The classroom's shared voice player opens with the first room, not here.
  SetCaption(domain);

  if (ClientSettings().ClientLanguage == 1) Chrome().UseEnglishNavigationFaces();
  Hint().SetBoxCaption(Q(G("不再显示")));
  Account().CheckBox_RememberPass->setText(Q(G("记住密码")));
  Account().CheckBox_RememberPass->setStyleSheet(QStringLiteral("background-color: #D7E3FD"));
  Label_MyBookHint->setText(Q(G("下面是您已经购买的图书列表，双击列表直接进入图书目录。")));
  Lists().Label_TypeList->setText(Q(G("正在连接网络")));
  OpBar().Label_CurScore_->setText(Q(G("本段积分：")));
  OpBar().LblScore_Record_->setText(Q(G("录音平均得分：")));
  Label_Upload->setText(Q(G("正在上传，请稍候。")));
  WordDrill().ShowCaptions();
  // The hint stands in the empty box and goes as the learner types: it is never a keyword.
  Edit_Search->clear();
  Edit_Search->setPlaceholderText(Q(G("请输入关键词")));
  Edit_Search->setToolTip(Q(G("请输入关键词")));
  Reading().Pop_Set_EX->setText(Q(G("练习设置")));
  Reading().Pop_Play->setText(Q(G("播放")));
  Reading().Pop_Follow->setText(Q(G("跟读")));
  const std::string errorPage = root + "lib/error.html";
  // Left empty when the page is not installed, so the address is set only for a file that was
  // there at start.
  ErrorPageUrl = rtl::FileExists(errorPage) ? "File://" + errorPage : "";

  // Centres the panel: in a work area 1200 wide, a panel of 1000 is put at (1200 - 1000) / 2 =
  // 100.
  Panel_Main->move((Work_Panel->width() - Panel_Main->width()) / 2, Panel_Main->y());
  Panel_BookList->move(211, 139);
  chrome.PaintBox_Head_Buttons->update();
  Charts().InitStudyCharts();
  Work_Panel->show();
  Panel_Dict->move(2000, 2000);
  Panel_Upload->move((Work_Panel->width() - Panel_Upload->width()) / 2,
                     (Work_Panel->height() - Panel_Upload->height()) / 2);
  TimerResizeWindow.SetEnabled(true);

  // Must come before OpenCourseFolder, which clears the pending link once it has opened the disc's
  // page. The other way round the link would be set again after the page was shown.
  TakeStartLink();
  if (discStart) OpenCourseFolder(Params[0]);
  // A file named by the parameters decides which list is built. When none is opened, the plain
  // list is built, and ShowBookList follows in both cases.
  if (OpenDownloadedFile(0, static_cast<int>(Params.size()), Params.empty() ? std::string() : Params[0]))
    BuildLessonList(2, ClientSettings().OpenedListPath);
  else
    BuildLessonList(0, "");
  Lists().ShowBookList();
  Maker().NewCourseware();
  chrome.PaintBox_Left->update();
  chrome.PbUserName->update();
  Charts().VekScrollbar_Noise_1->SetPosition(1);
  for (TVekScrollbar* bar : {Charts().VekScrollbar_Noise_1, Charts().VekScrollbar_Noise, Charts().VekScrollbar_Speed_1, Charts().VekScrollbar_Speed_,
                             Charts().VekScrollbar_Speed_Homework})
    bar->SetPosition(0);
  for (QWidget* frame : {chrome.PaintBox_Book_Right, chrome.PaintBox_Book_Bottom, chrome.PaintBox_Class_Top,
                         chrome.PaintBox_Class_Bottom})
    frame->update();
  if (ClientSettings().ClientStyle == 3) {
    SetSiteCookie("TokenID", "", 200);
    SetSiteCookie("UserName", "", 200);
    GetCpuId();
    Account().CheckBox_RememberPass->setChecked(true);
    Account().StartMachineLogin();
  }

  // The start page by edition; the classroom start page is a web page.
  const int style = ClientSettings().ClientStyle;
  // The installed classroom page takes precedence over the edition: if the file exists, none of
  // the style branches below is looked at.
  if (rtl::FileExists(root + "lib/ForClassRoom.htm")) {
    Web().NavigateBrowser(Web().WebBrowser_Book_UI, "File://" + root + "lib/ForClassRoom.htm", true);
    chrome.VekButton_Panel_Book->Click();
  } else if (style == 2 || style == 6) {
    // Styles 2 and 6 both start on the book page; style 2 also shows the home and class buttons,
    // style 6 hides them.
    chrome.VekButton_Home->setVisible(style != 6);
    chrome.VekButton_Panel_Class->setVisible(style != 6);
    chrome.VekButton_Panel_Maker->hide();
    chrome.VekButton_Panel_Book->Click();
  } else if (style == 7) {
    chrome.VekButton_Panel_Book->hide();
    chrome.VekButton_Panel_Class->hide();
    chrome.VekButton_Panel_Maker->hide();
    chrome.VekButton_Home->show();
    chrome.VekButton_Home->Click();
  } else if (ClientSettings().ClientAgent == "Tarnel") {
    std::string workStyle;
    if (!Params.empty()) GetUrlQueryValue(Params[0], "workstyle", workStyle);
    // Work style 1 leaves just the book button, 2 just the class button, and other values, the
    // empty one included, leave all three.
    chrome.VekButton_Home->setVisible(workStyle != "1" && workStyle != "2");
    chrome.VekButton_Panel_Book->setVisible(workStyle != "2");
    chrome.VekButton_Panel_Class->setVisible(workStyle != "1");
    // The first visible button in this order is clicked, so the start page is home if it is shown,
    // then book, then class.
    for (TVekButton* button : {chrome.VekButton_Home, chrome.VekButton_Panel_Book, chrome.VekButton_Panel_Class})
      if (button->Visible()) {
        button->Click();
        break;
      }
  } else {
    // Style 10 keeps neither the class nor the book button; the remaining editions show both, and
    // the home page opens in either case.
    chrome.VekButton_Panel_Class->setVisible(style != 10);
    chrome.VekButton_Panel_Book->setVisible(style != 10);
    chrome.VekButton_Home->Click();
  }
  RestoreDefaultBook();
  FinishInterruptedUpdates();

  // A single parameter that names an existing file is opened as a book. A disc start has at least
  // three parameters and does not come here.
  if (Params.size() == 1 && rtl::FileExists(Params[0])) Lists().OpenLocalBook(Params[0]);
  Panel1->Tag += 1;
  // The increment above is one step of a count that Tag keeps; the panel goes when the count has
  // reached 2.
  if (Panel1->Tag >= 2) Panel1->hide();
}

// Locates the disc's content, creates the shortcuts and copies the content to the learner's files.
// It needs at least three parameters, and returns false when the prompt for the disc is given up
// or the copying fails; FormActivate then closes the program.
bool TForm1::StartFromCourseDisc(const std::vector<std::string>& params, bool copyPageFolders) {
  TCDDirClass& disc = BookWavState().CDDir;
  const std::string& root = ProgramState().DataRoot();
  disc.SetBookDisc(params.at(1), params.at(2));
  // The fourth parameter is optional; without it the shortcuts are created with an empty link.
  const std::string discLink = params.size() > 3 ? params[3] : "";
  // Content installed with the program lies in its lib/; what the disc brings is copied
  // to the learner's files.
  while (!disc.LocateContent(ProgramState().AppRootPath))
    if (disc.PromptForDisc()) return false;
  // Comes after the search for the content, so giving up at the prompt leaves no shortcuts behind.
  CreateShortcuts(RunningProgramFile(), params[0], disc.Title, disc.Label, discLink);
  if (!InstallDiskContent(disc, root, InstalledListIds)) return false;
  if (!copyPageFolders) return true;
  const std::string bookList = disc.ContentRoot + "/BookList/";
  if (rtl::DirectoryExists(bookList + "Files")) CopyFolder(bookList + "Files", root + "lib/Files");
  // A quiz page saved with its folder of parts: the folder goes beside it into lib/.
  for (const std::string& name : rtl::ListFolder(bookList)) {
    const std::string_view head = "quesquiz_aspx_courseid", tail = ".htm";
    // The length test comes first, so the name has room for both head and tail and the cut below
    // cannot run past its start.
    if (name.size() < head.size() + tail.size() || !rtl::StartsText(head, name) || !rtl::EndsText(tail, name))
      continue;
    // The page's ending is replaced: quesquiz_aspx_courseid12.htm leads to the folder
    // quesquiz_aspx_courseid12_files.
    const std::string folder = name.substr(0, name.size() - tail.size()) + "_files";
    CopyFolder(bookList + folder, root + "lib/" + folder);
    // Just the first matching page is served; further ones in the folder are not looked at.
    break;
  }
  return true;
}

// Opens the page that the first parameter names behind the marker, looked up in the disc's content
// folder. With no marker, nothing behind it or no such file, it returns and leaves the pending
// link as it was.
void TForm1::OpenCourseFolder(const std::string& param1) {
  const size_t at = rtl::LowerCase(param1).find(kCourseDiscMarker);
  if (at == std::string::npos) return;
  // The position was found in the lowered copy and is applied to the original, which works because
  // lowering keeps the length.
  std::string rest = param1.substr(at + std::string_view(kCourseDiscMarker).size());
  // A remainder of \Unit1\index.htm becomes /Unit1/index.htm here, and Unit1/index.htm once the
  // leading slashes are gone, so that it can be joined to the content folder.
  std::replace(rest.begin(), rest.end(), '\\', '/');
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  const std::string page = BookWavState().CDDir.ContentRoot + "/" + rest;
  if (rest.empty() || !rtl::FileExists(page)) return;
  Classroom().SetLocalCourseFolder(rtl::ExtractFilePath(page));
  Web().NavigateBrowser(Web().WebBrowser_Home_UI, page, true);
  Chrome().VekButton_Home->Click();
  // The course page has been opened, so a link taken from the start parameters must not replace
  // it.
  PendingLink.clear();
}

// Finds the link to open after the start: the cookie kept by FormCreate when there are no
// parameters, otherwise the first parameter.
void TForm1::TakeStartLink() {
  std::string link;
  if (Params.empty()) {
    link = CookieListLink;
    // The cookie is overwritten once read, so the same link is not opened again at the next start.
    // The word null therefore stands for no link and is cleared below.
    SetSiteCookie("MivoClient_ListLink", "null", -1);
    if (link == "null") link.clear();
  } else {
    const std::string& p1 = Params[0];
    link = WebLinkOfMivoLink(p1);
    // A parameter that is no link of the program's own kind is still accepted as it stands if it
    // is a plain web address.
    if (link.empty() && rtl::StartsText("http://", p1)) link = p1;
  }
  // An empty result does not wipe a link that is already pending.
  if (!link.empty()) PendingLink = link;
}

// Sets the tool tips and the program's display name. Texts are asked for by number, and the
// Chinese words here go along as the default in GBK, which is the encoding Q expects back.
void TForm1::ApplyUiCaptions() {
  TWindowChrome& chrome = Chrome();
  Account().ApplyUiCaptions();
  struct THint {
    QWidget* control;
    int index;
    const char* def;
  };
  for (const THint& h : {THint{chrome.VekImageButton_Close, 10, "关闭"}, {chrome.Vek_Exit_M, 10, "关闭"},
                         {chrome.VekButton_Home, 13, "显示主页。"},
                         {chrome.VekButton_Panel_Book, 14, "显示书库页面。"},
                         {chrome.VekButton_Panel_Class, 15, "显示教室大厅页面。"},
                         {chrome.VekButton_Panel_Lesson, 16, "显示当前教材页面。"},
                         {chrome.VekButton_Panel_Room, 17, "显示当前教室页面。"}, {chrome.VekButtonFull, 19, "最大化"},
                         {chrome.Vek_mini_M, 20, "最小化"}})
    h.control->setToolTip(Q(GetUiText(h.index, G(h.def))));
  QApplication::setApplicationDisplayName(Q(GetUiText(2, G("米沃"))));
}

void TForm1::AddDebugLine(const std::string& line) {
  // Qt counts a widget as visible only when its parents are shown too, so lines added before the
  // window is up, or with the memo hidden, are dropped.
  if (!Memo1->isVisible()) return;
  Memo1->appendPlainText(Q(line));
  Memo1->raise();
}

// Stops the timers of the study, classroom and log-in parts. Timer11 is not among them, and
// Button_TestClick stops a further group itself.
void TForm1::StopStudyTimers() {
  for (rtl::TTimer* timer :
       {&Reading().Timer1, &Reading().Timer2, &WholeText().Timer3, &Score().Timer4, &PageTests().Timer5, &WordDrill().Timer6, &WholeText().Timer7, &Lesson().Timer8, &Chrome().Timer9,
        &Hint().Timer10, &Timer12, &PageLesson().Timer14, &PageLesson().Timer15, &TimerResizeWindow, &Account().TimerLogInPanel, &Account().TimerMachineLogin, &Score().Timer_Show_Score,
        &Classroom().TimerFlashChatUser, &Classroom().TimerEnterGroup, &OpBar().TimerActiveWindow,
        &Classroom().TimerDealTempBook})
    timer->SetEnabled(false);
}

// Decides on a close request and, when it is granted, runs the whole shutdown before returning. A
// refusal sets canClose to false; on the other paths it is left as it came in.
void TForm1::FormCloseQuery(bool& canClose) {
  if (StudyState().ShuttingDown) return;
  // Refuses while the exit button is disabled, during the first seconds and while HintKind is 12,
  // the value the shutdown sets for the compaction. This stands before the test of Closing, so a
  // second request during the compaction is refused as well.
  if (!Chrome().Vek_Exit_M->Enabled() || Timer11.Tag < kSecondsBeforeClose || StudyState().HintKind == 12) {
    canClose = false;
    return;
  }
  // The shutdown has already been started, so the window may close without running it twice.
  if (Closing) return;
  StopAllTCPClients();
  // The connections have just been told to stop; if the classroom is still sending, this attempt
  // is refused and a later one has to finish the close.
  if (Classroom().ClassroomSending()) {
    canClose = false;
    return;
  }
  Web().StopWebCache();
  Button_TestClick();
}

// Ends the program without anybody at the screen. The close may be refused at first; EndRequested
// makes Timer11 ask again at its ticks. Asked for at 3 seconds, it is turned down until the count
// reaches 8.
void TForm1::EndOnRequest() {
  EndRequested = true;
  // Nobody may be there to close a box: what the shutdown cannot save goes to the log.
  UnsavedFileNotices().LogOnly = true;
  if (Closing == 0) close();
}

// The shutdown proper: timers, devices, records, classroom, in that order, so that nothing still
// running calls into a part already taken down. The log line before a step shows how far a
// shutdown got that did not finish.
void TForm1::Button_TestClick() {
  // Set first, because Timer11 keeps running: its tick would otherwise call close() again, and a
  // late activation would start FormActivate.
  Closing = 1;
  rtl::Log("Shutdown: timers");
  StopStudyTimers();
  for (rtl::TTimer* timer :
       {&Account().Timer16, &Timer17, &Web().Timer18, &Web().TimerDownloadQuery, &Hint().TimerHintSlide})
    timer->SetEnabled(false);
  rtl::Log("Shutdown: state 10");
  SetPlayState(10);
  rtl::Log("Shutdown: font");
  if (PhoneticFontId >= 0) QFontDatabase::removeApplicationFont(PhoneticFontId);
  PhoneticFontId = -1;

  // The devices are stopped and their threads joined before anything they write to
  // or call into is taken down.
  rtl::Log("Shutdown: devices");
  // Plain pointers to objects that Form3 owns; they are valid until the two resets below and are
  // not used after them.
  TAdvancedwavRec* recorder = Form3 ? Form3->Recorder.get() : nullptr;
  TAdvancedwavPlayer* player = Form3 ? Form3->Player.get() : nullptr;
  if (recorder) {
    // A recording in progress is finished while the input is still running; stopping the input
    // comes after it.
    if (IsRecording()) FinishRecording();
    StopAllPlayback();
    StopRecordingPlayback();
    recorder->StopInput();
    recorder->CloseOutput();
  }
  if (player) player->CloseDevice();
  CloseWavePlayer();
  // The handlers refer to the message hub, so they are removed once the devices are closed and
  // before the objects go.
  if (recorder) recorder->SetOnNotify(nullptr);
  if (player) player->SetOnNotify(nullptr);

  // With 100 takes the file is left alone; 101 start the compaction.
  if (UserSettings().RecordingCount > kCompactAfterRecordings) {
    rtl::Log("Shutdown: compaction");
    // Makes FormCloseQuery refuse further requests while the file is being rewritten; the disabled
    // exit button below does the same from the window's side.
    StudyState().HintKind = 12;
    Panel_Msg->show();
    Panel_Msg->raise();
    Chrome().Vek_Exit_M->SetEnabled(false);
    Panel_Main->setEnabled(false);
    for (int k = 1; k <= 10; ++k) StudyPanel(k)->setEnabled(false);
    Panel_Word->setEnabled(false);
    CompactRecordFile();
    // Counting starts again from the compacted file, so the next shutdown does not compact without
    // need.
    UserSettings().RecordingCount = 0;
    Panel_Msg->hide();
  }

  rtl::Log("Shutdown: records saved");
  if (recorder || player) CloseVoiceFiles();
  // Taken before the saving, so the steps below work on the lesson that was open at the start of
  // the shutdown. Its study is saved first and its data freed afterwards; 0 means there was none
  // to free.
  const int32_t lesson = StudyState().CurLessonIndex;
  SaveLessonStudy();
  if (lesson > 0) StudyState().ShownSection = 0;
  if (lesson > 0) FreeLessonData(lesson);
  SaveWordRecords();
  if (Form3) {
    // Destroyed only now, after the devices were closed, the handlers removed and the voice files
    // closed.
    Form3->Player.reset();
    Form3->Recorder.reset();
  }
  StudyState().CurLessonIndex = 0;
  BookListState().OpenBookList.Header.ListId = 0;

  rtl::Log("Shutdown: caption");
  SetCaption("");
  // The function may be unset, and calling an empty one would throw.
  if (CloseLinkHandover) CloseLinkHandover();
  rtl::Log("Shutdown: classroom");
  AddDebugLine("Frame_Chat_Client1.DisConnectClient");
  Classroom().DestroyClient();
  AddDebugLine("XaudioPlayer1.Stop");
  if (XaudioPlayerThread && XaudioPlayerThread->XaudioPlayer1) XaudioPlayerThread->XaudioPlayer1->Stop();
  rtl::Log("Shutdown: end");
  // Functions held for after the start test for this before they run, so those still queued are
  // skipped.
  vcl::Application().Terminate();
  AddDebugLine("application.Terminate");
}

}  // namespace vizu
