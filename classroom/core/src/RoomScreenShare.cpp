// The desktop share: the teacher's region, copied by the capture bar the program
// installed, is compressed on the main thread and goes to the class through the feed
// as the shared-desktop stream; the pictures of that stream coming back on a slot's
// reader are drawn on the shared-screen tile.
#include <QWidget>
#include <string>

#include "classcore/RoomTrsClient.h"
#include "classcore/ScreenShare.h"
#include "media/FFMFeedClient.h"
#include "rtl/Installed.h"
#include "rtl/Services.h"
#include "transport/WavePlayClass.h"
#include "transportui/VideoDraw.h"

namespace vizu {

namespace {

// The feed's frame type and stream of the shared desktop, and its frame duration.
constexpr int32_t kScreenFrameKind = 121;
constexpr int32_t kScreenStream = 122;
constexpr int32_t kScreenFrameUs = 100000;

TVideoCompressInfo ScreenShareInfo(int32_t Width, int32_t Height) {
  TVideoCompressInfo info;
  info.CodecId = kVideoCodecH264;
  info.KeyInterval = 50;
  info.Fps = 10;
  info.OutWidth = Width;
  info.OutHeight = Height;
  info.Quantizer = ScreenShareQuantizer(Width, Height);
  return info;
}

}  // namespace

bool TIM_Mivo_Room_TRS_Client::StartScreenShare() {
  if (sharing_) {
    StopScreenShare();
    return false;
  }
  IScreenShareFrame* frame = rtl::TInstalled<IScreenShareFrame>::Current();
  if (!frame) return false;
  QRect region, tool;
  if (!frame->ChooseShareRegion(region, tool, true)) return false;
  sharing_ = true;
  shareFrame_ = frame;
  frame->PlaceCaptureFrame(region, tool);
  const int32_t w = frame->PictureWidth(), h = frame->PictureHeight();
  screenInfo_ = ScreenShareInfo(w, h);
  BuildFrameFormat(0, w, h, screenFormat_);
  if (!screenComp_) screenComp_ = std::make_unique<TVideoCompress>();
  Log(std::to_string(w) + "*" + std::to_string(h) + "," + std::to_string(screenInfo_.Quantizer));
  screenComp_->Open(screenFormat_, screenInfo_, true);
  frame->SetHooks([this] { DoScreenCaptured(); },
                  [this] {
                    // Stopping unhooks the bar, which frees this very call: only the
                    // local copy of the session is used past it.
                    TIM_Mivo_Room_TRS_Client* self = this;
                    self->StopScreenShare();
                    if (self->OnScreenShareClosed) self->OnScreenShareClosed();
                  });
  StartDesktopSoundCapture();
  return true;
}

void TIM_Mivo_Room_TRS_Client::StopScreenShare() {
  if (!sharing_) return;
  sharing_ = false;
  // Unhooked first: the bar's own close must not come back here.
  IScreenShareFrame* frame = shareFrame_;
  shareFrame_ = nullptr;
  frame->SetHooks(nullptr, nullptr);
  frame->Close();
  StopDesktopSoundCapture();
}

void TIM_Mivo_Room_TRS_Client::DoScreenCaptured() {
  if (!sharing_ || !screenComp_) return;
  if (screenComp_->Status > 0) {
    Log("FScreenCaptureStreamInfo.CompClass.ErrorNum=" + std::to_string(screenComp_->Status));
    screenComp_->Close();
    screenComp_->Open(screenFormat_, screenInfo_, false);
    return;
  }
  // The compressor reads a whole picture of the size it was opened for; a bar whose
  // picture changed size meanwhile delivers nothing it could read.
  std::vector<uint8_t>& picture = shareFrame_->Picture();
  const TBitmapInfoHeader& format = *screenFormat_.header;
  if (shareFrame_->PictureWidth() != format.biWidth || shareFrame_->PictureHeight() != format.biHeight ||
      picture.size() < format.biSizeImage)
    return;
  TFrameBuffer frame;
  frame.Data = picture.data();
  frame.Size = frame.Length = static_cast<int32_t>(format.biSizeImage);
  {
    // The sharer's own board shows what it shares: its pane is the class's picture
    // there too, and a pane left without one is black, inside the very region being
    // copied when the program's window lies in it.
    std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
    TVideoDraw& own = ScreenTile();
    own.SetFormat(&screenFormat_);
    if (!own.Drawing) own.StartDraw();
    own.Picture = &frame;
    own.DrawFrame();
  }
  screenComp_->CompressFrame(&frame, false);
  if (screenComp_->LastSize <= 0) return;
  const auto* block = reinterpret_cast<const char*>(screenComp_->OutBlock());
  const int32_t length = screenComp_->LastSize + TVideoCompress::kHeadBytes;
  if (mode_ == TRoomMode::Relay) {
    // A relayed room has no feed: the pictures go through the relay as the voice does,
    // or the class would see nothing of the teacher's screen.
    SendMediaPacket(kScreenPacket, 2, static_cast<uint32_t>(screenComp_->FrameNo),
                    std::string(block, static_cast<size_t>(length)));
    return;
  }
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  if (publisher_)
    publisher_->AddFrame(block, length, kScreenFrameKind, screenComp_->LastKey ? 1 : 0, kScreenFrameUs, kScreenStream);
}

TVideoDraw& TIM_Mivo_Room_TRS_Client::ScreenTile() {
  if (!screenTile_) {
    screenTile_ = std::make_unique<TVideoDraw>(1, true);
    screenTile_->SetPanel(nullptr, 0, 0, 320, 240);
    const std::shared_ptr<TLink> link = link_;
    // A picture is drawn on whichever thread received it; the core hears of it on
    // the main one.
    screenTile_->OnDraw = [link](TVideoDraw&) {
      OnMain(link, [](TIM_Mivo_Room_TRS_Client& s) {
        if (s.OnScreenDraw) s.OnScreenDraw(1, 0);
      });
    };
  }
  return *screenTile_;
}

TVideoDraw* TIM_Mivo_Room_TRS_Client::GetScreenTile() {
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  return &ScreenTile();
}

void TIM_Mivo_Room_TRS_Client::SetScreenPanel(void* Panel) {
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  TVideoDraw& tile = ScreenTile();
  if (auto* panel = static_cast<QWidget*>(Panel)) tile.SetPanelRect(panel, panel->rect());
}

void TIM_Mivo_Room_TRS_Client::DrawScreenOn(QPainter& Canvas, const QRect& Rect) {
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  if (screenTile_) screenTile_->DrawTo(Canvas, Rect);
}

void TIM_Mivo_Room_TRS_Client::PlayScreenFrame(int32_t Slot, const char* Data, int32_t Count) {
  // The sharer's own pictures coming back from the feed are older than those it draws.
  if (!ValidSlot(Slot) || sharing_) return;
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  ScreenTile().PutFrame(reinterpret_cast<const uint8_t*>(Data), Count, AudioDelay(Slot));
}

}  // namespace vizu
