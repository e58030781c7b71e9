#include "CompositionRoot.h"

#include <QDesktopServices>
#include <QInputDevice>
#include <QUrl>

#include "authoring_ui/MakerPictures.h"
#include "book/BookStartup.h"
#include "foundation/AppGlobals.h"
#include "foundation/DataFolder.h"
#include "foundation/WebCache.h"
#include "book/BookListFile.h"
#include "book/ClientSettings.h"
#include "foundation/Gestures.h"
#include "foundation/ProductSites.h"
#include "foundation/QtTranslation.h"
#include "foundation/ServerProbe.h"
#include "foundation/Shortcuts.h"
#include "foundation/UrlOpener.h"
#include "study/Account.h"
#include "study/ServiceEndpoints.h"
#include "transport/WavePlayClass.h"
#include "transportui/CapDevSelect.h"
#include "media/CodecSetUp.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "mainwindow/BookSetup.h"
#include "mainwindow/ClassroomHost.h"
#include "mainwindow/Form1.h"
#include "mainwindow/StaffTools.h"
#include "mainwindow/LinkHandover.h"
#include "mainwindow/SoundNotice.h"
#include "mainwindow/UiMap.h"
#include "foundation/UiMap.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"
#include "voice/VizuVoiceControl.h"
#include "book/SelectReviewBok.h"
#include "classlogic/ChatHistory.h"
#include "classui/ScreenRange.h"
#include "voice/XaudioPlayerThread.h"
#include "web/WebBrowser.h"

namespace vizu {

namespace {

// Web addresses open in the learner's own browser.
class TDesktopUrlOpener : public IUrlOpener {
 public:
  bool OpenUrl(const std::string& url) override {
    return QDesktopServices::openUrl(QUrl(vcl::ToQString(url)));
  }
};

TDesktopUrlOpener desktopUrlOpener;

// The room servers a log-in announced are timed on the probe's own thread.
class TThreadServerProbe : public IServerProbe {
 public:
  void CheckServerHosts(std::vector<std::string> hostNames) override {
    rtl::TStringList names;
    for (std::string& name : hostNames) names.Add(std::move(name));
    TCheckServerHostThread::Create(std::move(names));
  }
};

TThreadServerProbe threadServerProbe;

// The product's origins: every service the settings name, on whichever level the
// setting lives, read at each question so a changed setting counts at once.
class TServiceSites : public IProductSites {
 public:
  std::vector<std::string> ServiceUrls() const override {
    std::vector<std::string> urls = ProgramServiceUrls();
    const TBookListState& lists = BookListState();
    const TClientSettings& client = ClientSettings();
    const TAccountState& account = AccountState();
    for (const std::string* url : {&lists.UserServiceRootUrl, &lists.FileServiceRootUrl, &lists.MediaMirrorRootUrl,
                                   &lists.DiskServiceRootUrl, &account.PassportServiceUrl, &client.BookPageUrl,
                                   &client.RoomPageUrl, &client.HelpPageUrl, &client.PartnerPageUrl,
                                   &client.TeacherSiteUrl, &client.SchoolHome})
      urls.push_back(*url);
    return urls;
  }
};

TServiceSites serviceSites;
TCameraDialogChooser cameraDialogChooser;
TNoSoundNotice noSoundNotice;
TQtMakerPictures makerPictures;

bool HasTouchInput() {
  for (const QInputDevice* device : QInputDevice::devices())
    if (device->type() == QInputDevice::DeviceType::TouchScreen || device->type() == QInputDevice::DeviceType::TouchPad)
      return true;
  return false;
}

}  // namespace

TCompositionRoot::TCompositionRoot(vcl::TApplication& app, int& argc, char** argv, std::string programFolder)
    : app_(app), programFolder_(programFolder.empty() ? rtl::ExecutableFolder() : std::move(programFolder)) {
  // The browser engine is told of the program's link schemes before the Qt
  // application exists. The application installs its services first: everything
  // after it may post, start timers and show message boxes.
  web::PrepareEngine();
  app_.Initialize(argc, argv);
  qtTranslation_ = InstallQtTranslation();
  ReadServiceEndpoints();
  StartCodecSetUp();
  previousUrlOpener_ = rtl::TInstalled<IUrlOpener>::Install(&desktopUrlOpener);
  previousServerProbe_ = rtl::TInstalled<IServerProbe>::Install(&threadServerProbe);
  previousProductSites_ = rtl::TInstalled<IProductSites>::Install(&serviceSites);
  previousCameraChooser_ = rtl::TInstalled<ICameraChooser>::Install(&cameraDialogChooser);
  previousNoSoundListener_ = rtl::TInstalled<audio::INoSoundHardwareListener>::Install(&noSoundNotice);
  previousMakerPictures_ = rtl::TInstalled<IMakerPictures>::Install(&makerPictures);
  // The room's desktop share: its windows are made when a teacher first shares.
  shareWindows_ = std::make_unique<TScreenShareWindows>();
  previousShareFrame_ = rtl::TInstalled<IScreenShareFrame>::Install(shareWindows_.get());
  BindGestureFunctions(HasTouchInput());
  // Links of the product's schemes start this program from now on.
  if (const std::string program = RunningProgramFile(); !program.empty()) RegisterLinkHandler(program);
  // Nothing is written before a message is: a start that hands its link over leaves
  // the histories alone.
  chatHistory_ = std::make_unique<TChatHistory>(ProgramChatHistory(programFolder_, LearnerFilesRoot(programFolder_)));
}

bool TCompositionRoot::HandedToRunningInstance(const std::vector<std::string>& params) {
  const std::string program = RunningProgramFile();
  handover_ = std::make_unique<TLinkHandoverServer>(HandoverServerName(program), HandoverFilePath(program));
  return handover_->Start(params);
}

TForm1& TCompositionRoot::CreateForms() {
  // Only a start that shows a window reads the learner's files: a start that handed
  // its link over ends without touching what the running one reads and writes.
  InitAppGlobals(programFolder_);
  InitBookContent();
  learnerFilesRead_ = true;
  // The main window needs neither hidden form to be made: it wires itself to the voice
  // form when it is first activated.
  mainForm_ = std::make_unique<TForm1>();
  if (handover_) {
    TForm1* form = mainForm_.get();
    handover_->SetOnLink([form](int32_t kind, const std::string& text) { form->HandleLinkHandover(kind, text); });
    form->CloseLinkHandover = [this] { handover_->Close(); };
  }
  // The voice form and the conversion form are created at start and never shown.
  voiceForm_ = std::make_unique<TForm3>(TVoiceFormProfile::Program());
  conversionForm_ = std::make_unique<TXaudioPlayerThread>();
  reviewForm_ = std::make_unique<TSelectReviewBok>();
  mainForm_->Staff().SelectReviewBok = reviewForm_.get();
  mainForm_->Classroom().SetChatHistory(chatHistory_.get());
  bookSetupForm_ = std::make_unique<TForm_Book_Setup>();
  uiMap_ = MainWindowMapFromEnvironment(*mainForm_);
  return *mainForm_;
}

TCompositionRoot::~TCompositionRoot() {
  // A start ended without the window's own shutdown leaves the shared player's device
  // running: its thread calls into the clock and the capture, which must outlive it.
  CloseWavePlayer();
  uiMap_.reset();
  if (mainForm_) {
    mainForm_->Staff().SelectReviewBok = nullptr;
    mainForm_->Classroom().SetChatHistory(nullptr);
  }
  bookSetupForm_.reset();
  reviewForm_.reset();
  conversionForm_.reset();
  voiceForm_.reset();
  mainForm_.reset();
  handover_.reset();
  UnbindGestureFunctions();
  rtl::TInstalled<IScreenShareFrame>::Install(previousShareFrame_);
  shareWindows_.reset();
  rtl::TInstalled<IMakerPictures>::Install(previousMakerPictures_);
  rtl::TInstalled<audio::INoSoundHardwareListener>::Install(previousNoSoundListener_);
  rtl::TInstalled<ICameraChooser>::Install(previousCameraChooser_);
  rtl::TInstalled<IProductSites>::Install(previousProductSites_);
  rtl::TInstalled<IServerProbe>::Install(previousServerProbe_);
  rtl::TInstalled<IUrlOpener>::Install(previousUrlOpener_);
  if (learnerFilesRead_) SaveBookContent();
  app_.Finalize();
}

}  // namespace vizu
