#include "voice/TitleSplash.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QWidget>

#include "foundation/BookWavList.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"

namespace vizu {

namespace {

// A mouse-down on the panel or the picture ends the splash.
class TTitleClicks : public QObject {
 public:
  TTitleClicks(QObject* parent, TTitleSplash& splash) : QObject(parent), splash_(splash) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress) return QObject::eventFilter(watched, event);
    splash_.TitleClick();
    return true;  // taken here: the picture's press never reaches the panel as well
  }

 private:
  TTitleSplash& splash_;
};

// The title sound of the title file: its header gives where it lies and its size.
int64_t CopyTitleSound(const std::string& titleFile, const std::string& soundFile) {
  if (!ReadTitleHeader(titleFile)) return 0;
  auto in = rtl::TFileStream::TryOpen(titleFile, rtl::TFileMode::OpenRead);
  if (!in) return 0;
  if (rtl::FileExists(soundFile)) rtl::DeleteFile(soundFile);
  auto out = rtl::TFileStream::TryOpen(soundFile, rtl::TFileMode::Create);
  if (!out) return 0;
  const int64_t size = std::max(TitleHeaderField(84), 0);
  in->SetPosition(std::max(TitleHeaderField(80), 0));
  char piece[1024];
  int64_t copied = 0;
  while (copied < size) {
    const int64_t n = in->Read(piece, std::min<int64_t>(sizeof piece, size - copied));
    if (n <= 0 || out->Write(piece, n) != n) break;
    copied += n;
  }
  return size;
}

}  // namespace

TTitleSplash::TTitleSplash(TXaudioPlayerThread& Form) : form_(Form) {
  Timer1.SetEnabled(false);
  Timer1.SetInterval(1000);
  Timer1.SetOnTimer([this](rtl::TTimer*) { Timer1Timer(); });
  TimerSoundEnd.SetEnabled(false);
  TimerSoundEnd.SetInterval(3000);
  TimerSoundEnd.SetOnTimer([this](rtl::TTimer*) { TimerSoundEndTimer(); });
}

TTitleSplash::~TTitleSplash() {
  Timer1.SetEnabled(false);
  TimerSoundEnd.SetEnabled(false);
  // The click watcher goes with its widget, or here: it must not call a splash that is gone.
  delete titleClicks_.data();
}

void TTitleSplash::Timer1Timer() {
  Timer1.SetEnabled(false);
  if (rtl::FileExists(titleSoundFile_)) rtl::DeleteFile(titleSoundFile_);
  if (OnTitleDone) OnTitleDone(&form_);
}

void TTitleSplash::ShowTitle(const std::string& TitleFile, const std::string& TempSoundFile, QWidget* Image,
                                    QWidget* Panel) {
  titlePanel_ = Panel;
  titleImage_ = Image;
  titleFile_ = TitleFile;
  titleSoundFile_ = TempSoundFile;
  // The picture stays as the control has it: title pictures are not read.
  const int64_t soundSize = CopyTitleSound(TitleFile, TempSoundFile);

  delete titleClicks_.data();
  titleClicks_ = new TTitleClicks(Panel ? static_cast<QObject*>(Panel) : Image, *this);
  if (Panel) {
    Panel->raise();
    Panel->installEventFilter(titleClicks_);
  }
  if (Image) {
    Image->installEventFilter(titleClicks_);
    // Centred on the screen; a picture inside a window is centred in what holds it,
    // which moves with the window.
    if (QWidget* holder = Image->parentWidget()) {
      Image->move((holder->width() - Image->width()) / 2, (holder->height() - Image->height()) / 2);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QSize s = screen->size();
      Image->move((s.width() - Image->width()) / 2, (s.height() - Image->height()) / 2);
    }
    Image->setCursor(Qt::PointingHandCursor);
    Image->show();
  }

  if (soundSize >= 3000) {
    Timer1.Tag = 0;
    titlePlayer_ = std::make_unique<TXaudioPlayer>();
    titlePlayer_->OnState = [this](int state) { TitlePlayerState(state); };
    if (!titlePlayer_->InputOpen(TempSoundFile) || !titlePlayer_->OutputOpen("") || !titlePlayer_->Play())
      titlePlayer_->InputClose();  // the splash waits for a click
  } else {
    Timer1.Tag = 1;
    Timer1.SetEnabled(true);
  }
}

void TTitleSplash::TitleClick() {
  TimerSoundEnd.SetEnabled(false);
  if (titlePanel_) titlePanel_->hide();
  if (Timer1.Tag == 1) {
    Timer1.SetEnabled(false);
  } else if (titlePlayer_) {
    titlePlayer_->Stop();
    titlePlayer_->InputClose();
    TXaudioPlayerThread::FreePlayerLater(std::move(titlePlayer_));
  }
  if (rtl::FileExists(titleSoundFile_)) rtl::DeleteFile(titleSoundFile_);
  if (OnTitleDone) OnTitleDone(&form_);
}

void TTitleSplash::TitlePlayerState(int State) {
  if (State != TXaudioPlayer::kStateEof) return;
  // The picture stays about three seconds after the sound.
  TimerSoundEnd.SetEnabled(true);
}

void TTitleSplash::TimerSoundEndTimer() {
  TimerSoundEnd.SetEnabled(false);
  if (rtl::FileExists(titleSoundFile_)) rtl::DeleteFile(titleSoundFile_);
  if (titlePanel_ && titlePanel_->isVisible()) {
    titlePanel_->hide();
    if (titlePlayer_) {
      titlePlayer_->Stop();
      titlePlayer_->InputClose();
      TXaudioPlayerThread::FreePlayerLater(std::move(titlePlayer_));
    }
    if (OnTitleDone) OnTitleDone(&form_);
  }
}

}  // namespace vizu
