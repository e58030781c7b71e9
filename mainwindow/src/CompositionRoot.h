#pragma once
// The one place where the program binds its parts at start: the Qt services, the
// desktop's URL opener, the notice of a machine without sound, the maker's picture
// reader; then, once no running instance took this start's link, the program-wide
// state and the book content read from the learner's files, and the forms: the main
// window first (it becomes the main form), the voice engine's two hidden forms after
// it. Everything bound here is released in reverse order when the object goes, after
// the main window has closed.
#include <QTranslator>
#include <memory>
#include <string>
#include <vector>

namespace vcl {
class TApplication;
}

namespace audio {
class INoSoundHardwareListener;
}

namespace vizu {

class ICameraChooser;
class TChatHistory;
class IMakerPictures;
class IProductSites;
class IScreenShareFrame;
class TScreenShareWindows;
class IServerProbe;
class IUrlOpener;
class TLinkHandoverServer;
class TForm1;
class TForm3;
class TForm_Book_Setup;
class TSelectReviewBok;
class TUiMapFile;
class TXaudioPlayerThread;

class TCompositionRoot {
 public:
  // The program folder is the running program's own unless one is given.
  TCompositionRoot(vcl::TApplication& app, int& argc, char** argv, std::string programFolder = "");
  ~TCompositionRoot();
  TCompositionRoot(const TCompositionRoot&) = delete;
  TCompositionRoot& operator=(const TCompositionRoot&) = delete;

  // True when a vizu of this program file already runs and took this start's link:
  // the caller ends then, before any window. Otherwise this start listens for later ones.
  bool HandedToRunningInstance(const std::vector<std::string>& params);
  // Reads the learner's files (settings, book list, study record, word records), then
  // creates the program's forms in their order; the main window is returned. The
  // files are saved again when the object goes.
  TForm1& CreateForms();
  // The program's chat history, drawn its run number at this start; the main window
  // gets it with its forms.
  TChatHistory& ChatHistory() { return *chatHistory_; }

 private:
  vcl::TApplication& app_;
  std::string programFolder_;
  bool learnerFilesRead_ = false;
  IUrlOpener* previousUrlOpener_ = nullptr;
  IServerProbe* previousServerProbe_ = nullptr;
  IProductSites* previousProductSites_ = nullptr;
  ICameraChooser* previousCameraChooser_ = nullptr;
  audio::INoSoundHardwareListener* previousNoSoundListener_ = nullptr;
  IMakerPictures* previousMakerPictures_ = nullptr;
  IScreenShareFrame* previousShareFrame_ = nullptr;
  std::unique_ptr<TScreenShareWindows> shareWindows_;
  std::unique_ptr<TLinkHandoverServer> handover_;
  std::unique_ptr<TChatHistory> chatHistory_;
  std::unique_ptr<QTranslator> qtTranslation_;
  std::unique_ptr<TForm1> mainForm_;
  std::unique_ptr<TForm3> voiceForm_;
  std::unique_ptr<TXaudioPlayerThread> conversionForm_;
  std::unique_ptr<TSelectReviewBok> reviewForm_;
  std::unique_ptr<TForm_Book_Setup> bookSetupForm_;
  std::unique_ptr<TUiMapFile> uiMap_;
};

}  // namespace vizu
