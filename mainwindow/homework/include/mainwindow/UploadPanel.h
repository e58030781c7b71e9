#pragma once
// The learner's recordings sent to the file service. The upload panel lists the
// whole-lesson recordings of the open lesson, plays one composed with the book audio
// and sends it; the page tests and the recording panel send their recorded answers
// through the same one-at-a-time upload.
//
// Owns: the upload panel's table and buttons, the send buttons at the end of the
// whole-lesson modes' button rows, the one upload under way and its temporary files.
// Needs: the panel it fills and the book table's status line (both the window's);
// the study play stopped, the account and the recording panel's label through
// IUploadWindow; the lesson, the study state and the player through their owners.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QWidget;

namespace vcl {
class TPaintBox;
}  // namespace vcl

namespace vizu {

class THttpThread;
class TVekButton;

// What the uploads need of the window.
class IUploadWindow {
 public:
  virtual ~IUploadWindow() = default;
  // The study modes' timers stopped (Timer1 to Timer4) and the page tests told the
  // play was stopped; a mode's tool bar shown afresh.
  virtual void StopModeTimers() = 0;
  virtual void NotePlayStopped() = 0;
  virtual void RefreshModeButtons(int mode) = 0;
  // Whether somebody is logged in, and the log-in panel shown for nobody.
  virtual bool AccountActive() const = 0;
  virtual void ShowLoginPanel(bool Enable) = 0;
  // The recording panel's line (GBK): what became of its upload.
  virtual void ShowRecordState(const std::string& text) = 0;
};

class TUploadPanel {
 public:
  // The send buttons follow the last buttons of the rows of modes 6, 7 and 8.
  TUploadPanel(QWidget& Panel_Upload, QLabel& Label_Upload, IUploadWindow& window, QWidget& after6, QWidget& after7,
               QWidget& after8);
  ~TUploadPanel();
  TUploadPanel(const TUploadPanel&) = delete;
  TUploadPanel& operator=(const TUploadPanel&) = delete;

  // Panel_Upload's table: its Tag is the row chosen, 0 none.
  vcl::TPaintBox* DrawGrid_Upload = nullptr;  // 4 x 4 cells, row 0 and column 0 fixed
  QLabel* Label_Uploadleft = nullptr;
  TVekButton* VekButton_UploadOK = nullptr;
  TVekButton* VekButton_UploadTest = nullptr;
  TVekButton* VekButton_Uploadexit = nullptr;
  TVekButton* VekButton_UploadCancel = nullptr;
  TVekButton* Vek_Update_6 = nullptr;
  TVekButton* Vek_Update_7 = nullptr;
  TVekButton* Vek_Update_8 = nullptr;
  bool UploadBusy = false;     // an upload of the main window runs; one at a time
  bool Mp3Converting = false;  // a recording is being encoded

  // Row 1 role play, 2 follow-reading, 3 recitation: recorded enough to upload.
  bool RecordingComplete(int Row);
  void VekButton_UploadClick();
  // The run's stop and the upload panel, from modes 6, 7 and 8.
  void Vek_Update_6Click();
  // The panel in front (or the log-in panel when nobody is logged in).
  void ShowUploadPanel();
  void VekButton_UploadOKClick();
  void VekButton_UploadTestClick();
  void VekButton_UploadexitClick();
  void DrawGrid_UploadPaint();
  void DrawGrid_UploadSelectCell(int Col, int Row);
  void DrawGrid_UploadMouseMove(int X, int Y);
  // Sends Mp3File as FileName with the account's ContentType to the book list's upload
  // address; Then learns whether the service answered "OK". The panel's own uploads
  // report success in a message. False (nothing sent) when the file cannot be read.
  bool StartRecordingUpload(const std::string& Mp3File, const std::string& ContentType, const std::string& FileName,
                            bool FromPanel, std::function<void(bool ok)> Then);
  // A file of its own under temp/ for each upload: what an upload reads is never
  // rewritten by the next encoding.
  std::string NewUploadFile();
  // "user name." + user id + "." + code + "." + machine id + "." + lesson id + "." + Tail.
  std::string UploadContentType(const std::string& Tail) const;
  void UploadDone(THttpThread* Sender);

 private:
  // The row's recording mixed with the book audio into File; false (and no File)
  // when it could not be composed.
  bool ComposeLessonMp3(int Row, const std::string& File);

  QWidget* Panel_Upload;  // the window's; the panel this part fills
  QLabel* Label_Upload;   // the window's: the book table's status line
  IUploadWindow& window_;
  int32_t uploadFileNumber_ = 0;
  std::function<void(bool ok)> uploadThen_;
  std::string uploadFile_;
  bool uploadFromPanel_ = false;
  // Goes false when this part goes: a transfer that ends later finds nobody to tell.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vizu
