#pragma once
// The chooser window: one borderless modal window that lists the room servers, the
// wave-in or the wave-out devices, or lets a teacher give a student learning stars.
// Made on first use and kept for the program run, as the forms made at start are.
#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Timer.h"
#include "vcl/Controls.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace audio {
class TDeviceEnumerator;
}

namespace vizu {

class TVekImageButton;

class TFormWaveDevice : public QDialog {
 public:
  explicit TFormWaveDevice(QWidget* parent = nullptr);
  ~TFormWaveDevice() override;

  vcl::TPaintBox* PaintBoxTop;
  QLabel* LabelHint;
  vcl::TPaintBox* PaintBoxStar;
  vcl::TImage* ImageGold;
  vcl::TImage* ImageWhite;
  QWidget* PanelBottom;
  QPushButton* ButtonOK;
  QPushButton* ButtonCancel;
  std::unique_ptr<audio::TDeviceEnumerator> MMDeviceEnumerator1;

  std::vector<QRadioButton*> Choices;
  int32_t ChoiceCount = 0;
  TVekImageButton* OkButton;
  TVekImageButton* CancelButton;
  TVekImageButton* RewardButton;
  TVekImageButton* CloseButton;
  int32_t Result = -1;  // the index chosen, or the stars chosen
  int32_t Mode = 0;     // 0 list of choices, 1 star picker
  int32_t GivenStars = 0;
  int32_t HoverStars = 0;
  int32_t ChosenStars = 0;
  std::string StudentName;  // GBK

  // The caption (GBK) the title strip shows.
  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return caption_; }

  // Shows the first N choices and sizes the window for them; no choice shows the
  // not-found hint.
  void MakeChoices(int32_t N);
  // The index of the current server among those listed (0 when it is not listed).
  int32_t ListRoomServers();
  void ListRecordingDevices(int32_t Current);
  void ListPlaybackDevices(int32_t Current);
  // The host of a listed server; empty for an index not listed.
  std::string ListedHost(int32_t Index) const;
  void PrepareStars(const std::string& Name, int32_t Given);

  // One step of the microphone level (1 down after clipping, 2 up after long
  // silence); the new level. Called on the capture thread: touches no window.
  static int32_t StepMicrophoneLevel(int32_t Step);

  void ButtonOKClick();
  void ButtonCancelClick();
  // Enter and Space choose, Escape cancels; true when the key was one of them.
  bool FormKeyPress(int Key);
  void FormActivate();
  void PaintBoxTopMouseDown(Qt::MouseButton Button);
  void PaintBoxTopPaint();
  void PaintBoxTopMouseMove();
  void PaintBoxStarPaint();
  void PaintBoxStarMouseMove(int X, int Y);
  void PaintBoxStarMouseDown(int X, int Y);
  void PanelBottomMouseMove();

  // The recording device switch waits for the shared wave-in device to close before
  // it opens it again: a step every 10 ms, at most 50 of them.
  rtl::TTimer ReopenInputTimer;
  int32_t ReopenInputSteps = 0;
  void ReopenInputTimerTimer();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormCreate();
  void Layout();
  void ShowListPage();
  void SetChoice(int32_t Index, const std::string& Caption, const std::string& Hint, bool Enabled);
  void ListDevices(bool Input, int32_t Current);
  void SetHoverStars(int32_t Stars);
  int32_t CheckedChoice() const;
  int32_t TopHeight() const;

  std::string caption_;
  std::vector<std::string> listedHosts_;
};

// The one chooser window, made on first use.
TFormWaveDevice& FormWaveDevice();

// The room server the learner picks, made the current one when it changed; the
// index chosen, 0 when the window was cancelled (the current server stays).
int32_t SelectRoomServer();
// The wave-in device the learner picks, stored as the recording device and opened
// for recording and classroom voice; -1 when cancelled (nothing changes), 0 after
// an error.
int32_t SelectRecordingDevice();
// The wave-out device the learner picks, stored as the playback device; the
// player, the recorder's playback and the room's voices open on it again; -1 when
// cancelled (nothing changes).
int32_t SelectPlaybackDevice();
// The classroom client's stream host, as the main window's server switch reaches it.
class IRoomHostSwitch {
 public:
  virtual ~IRoomHostSwitch() = default;
  virtual std::string GetCustomHost() = 0;
  virtual void SetCustomHost(const std::string& Host) = 0;
};
// The server switch of the user pop-up: the learner picks a room server, and a
// classroom client (nullptr: none) moves to the current server when it is elsewhere.
int32_t SwitchRoomServer(IRoomHostSwitch* Client);

// Stars (0..5 - Given) a teacher adds for a student who has Given; 0 when closed.
int32_t ChooseRewardStars(const std::string& Name, int32_t Given);

}  // namespace vizu
