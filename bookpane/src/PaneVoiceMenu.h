#pragma once
// The voice settings menu that drops down from the mode strip's settings button:
// playback speed and background noise slide out beside it on hover; a click chooses
// the noise, uploads the learner's recordings or opens the recording thresholds.
#include <QPointer>
#include <cstdint>

class QWidget;

namespace vcl {
class TPaintBox;
}
namespace vizu {
class TVekScrollbar;
}  // namespace vizu

namespace bookpane {

class TBook;

class TPaneVoiceMenu {
 public:
  // The menu's lines, top to bottom.
  enum TLine : int32_t { kSpeed = 0, kNoiseLevel = 1, kChooseNoise = 2, kUpload = 3, kThresholds = 4, kLines = 5 };
  // The height of one line: the highlight bar's.
  static constexpr int kLineHeight = 22;

  // The panels lie hidden in parent (the pane's window).
  TPaneVoiceMenu(TBook& book, QWidget* parent);
  TPaneVoiceMenu(const TPaneVoiceMenu&) = delete;
  TPaneVoiceMenu& operator=(const TPaneVoiceMenu&) = delete;

  // Drops the menu down under button, its right edge at the button's.
  void VekButton_VoiceSetClick(const QWidget& button);
  void PaintBox_VoicePaint();
  void PaintBox_VoiceMouseMove(int Y);
  void PaintBox_VoiceMouseUp();
  // The menu and both slide-out panels go.
  void Hide();

  QWidget* Panel_Voice() const;
  QWidget* Panel_Speed_Control() const;
  QWidget* Panel_Noice_Control() const;

 private:
  TBook& book_;
  QPointer<QWidget> panelVoice_, panelSpeed_, panelNoise_;
  QPointer<vcl::TPaintBox> paintBox_;
  QPointer<vizu::TVekScrollbar> speed_, noise_;
};

}  // namespace bookpane
