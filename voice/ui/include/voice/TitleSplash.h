#pragma once
// The conversion form's title splash: the title picture over its panel with the
// title sound, until a click, the end of the sound or the short sound's timer. It
// draws, so it lives in the voice engine's Qt library; the form itself needs no
// toolkit.
#include <QPointer>
#include <memory>
#include <string>

#include "rtl/Timer.h"
#include "voice/XaudioPlayerThread.h"

class QWidget;

namespace vizu {

class TTitleSplash {
 public:
  // OnTitleDone names Form as its sender.
  explicit TTitleSplash(TXaudioPlayerThread& Form);
  ~TTitleSplash();
  TTitleSplash(const TTitleSplash&) = delete;
  TTitleSplash& operator=(const TTitleSplash&) = delete;

  rtl::TTimer Timer1;  // the short title sound's timer; 1000 ms
  rtl::TTimer TimerSoundEnd;  // 3000 ms: the picture stays this long after the sound
  TTitleDoneEvent OnTitleDone;

  // The title file's header (ReadTitleHeader) gives its sound and picture. Image
  // and Panel close the splash when clicked.
  void ShowTitle(const std::string& TitleFile, const std::string& TempSoundFile, QWidget* Image, QWidget* Panel);
  void TitleClick();
  void TitlePlayerState(int State);
  void Timer1Timer();
  void TimerSoundEndTimer();

 private:
  TXaudioPlayerThread& form_;
  std::string titleFile_;
  std::string titleSoundFile_;
  QWidget* titleImage_ = nullptr;
  QWidget* titlePanel_ = nullptr;
  QPointer<QObject> titleClicks_;  // the splash's mouse-down watcher; goes with its widget
  std::unique_ptr<TXaudioPlayer> titlePlayer_;
};

}  // namespace vizu
