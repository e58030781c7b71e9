#pragma once
// The picture behind a video tile: compressed frames queued from the room's
// receive path, released one at a time slightly behind the speaker's audio,
// decoded, fitted to the tile and painted by the tile's paint handler. Raw camera
// pictures skip the queue and the decoder.
#include <QPointer>
#include <QRect>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "media/CodecSetUp.h"
#include "media/FrameBuffer.h"
#include "media/VideoDecompress.h"
#include "rtl/DateTime.h"
#include "transportui/FrameScale.h"

class QPainter;
class QWidget;

namespace vizu {

// The 320x240 24-bit format a tile starts with.
void BuildDefaultFrameFormat(TFrameFormat& Format);

class TVideoDraw {
 public:
  TVideoDraw(int32_t Tag, bool ScaleMode);
  ~TVideoDraw();
  TVideoDraw(const TVideoDraw&) = delete;
  TVideoDraw& operator=(const TVideoDraw&) = delete;

  void Prepare() {}
  void SetPanel(QWidget* Panel, int Left, int Top, int Width, int Height);
  void SetPanelRect(QWidget* Panel, const QRect& Rect);
  void SetCanvas(QPainter* Canvas, const QRect& Rect);
  void StartDraw();
  void StopDraw();
  // The caller keeps Format alive; nullptr clears it.
  void SetFormat(const TFrameFormat* Format);

  // A relayed room video packet: total length, info length, data length, the
  // picture's info header and the compressed frame.
  void PutVideoPacket(const uint8_t* Packet, int32_t Count, int32_t FrameNo, int32_t AudioDelay);
  void PutStreamFrame(const uint8_t* Data, int32_t Count, int32_t Codec, int32_t Width, int32_t Height,
                      int32_t FrameByte, int32_t AudioDelay);
  // A compressed frame behind its 6-byte head.
  void PutFrame(const uint8_t* Frame, int32_t Count, int32_t AudioDelay);
  // AudioDelay: the speaker's audio still queued, in ms.
  void PlayNextFrame(int32_t AudioDelay);
  // The speaker's voice came in and is played in PlaysInMs: the pictures that came
  // before it and were taken with it are due that long after they came. While the
  // voice keeps coming, each picture waits for its own moment instead of the pacing
  // by AudioDelay.
  void VoiceMixed(int32_t PlaysInMs);

  // Fits Picture into the tile under the paint lock, then tells the owner.
  void DrawFrame();
  void Redraw();
  void Tick() { NoPictureTicks += 1; }
  void DrawTo(QPainter& Canvas, const QRect& Rect);
  void DrawOn(QPainter& Canvas);
  void Clear();
  void SetVoiceLevel(int32_t Level);

  bool AcceptFrameNo(int32_t n);
  void Enqueue(const uint8_t* Data, int32_t Count);
  // The oldest queued frame once the pacing lets it go, or empty.
  std::vector<uint8_t> TakeNextFrame(int32_t AudioDelay, bool& Taken);

  QRect TargetRect;
  int32_t LastFrameNo = 0;
  QPointer<QWidget> Panel;
  std::function<void(TVideoDraw& Sender)> OnDraw;
  std::unique_ptr<TFLVVideoDeCompress> Decoder;
  rtl::TDateTime LastFrameTime = 0;
  int32_t IntervalSum = 1000;
  int32_t IntervalCount = 10;
  std::atomic<int32_t> NoPictureTicks{100};
  int32_t Tag = 0;
  const TFrameFormat* Format = nullptr;
  TBitmapInfoHeader FormatHeader{};
  QPainter* Canvas = nullptr;
  std::atomic<TFrameBuffer*> Picture{nullptr};
  std::atomic<int32_t> DrawState{0};  // 2: no target or format; 10: going away
  std::atomic<uint8_t> Drawing{0};
  std::atomic<int32_t> VoiceLevel{-1};
  std::atomic<int32_t> Queued{0};
  TFrameScale Scaler;

 private:
  void QueueAndPlay(int32_t Kind, int32_t Width, int32_t Height, const uint8_t* Data, int32_t Count,
                    int32_t AudioDelay, int32_t FourCC = H264FourCC, const std::vector<uint8_t>& CodecData = {});
  void OpenDecoder(int32_t Kind, int32_t Width, int32_t Height, int32_t FourCC,
                   const std::vector<uint8_t>& CodecData);
  void SetDecodedFormat(const TFrameFormat& Decoded);
  // The oldest queued frame, taken; queueLock_ held and the queue not empty.
  std::vector<uint8_t> PopFront(bool& Taken);

  TFrameFormat ownedFormat_;
  struct TQueuedFrame {
    std::vector<uint8_t> Data;
    int64_t ArrivedMs = 0;
    int64_t DueMs = -1;  // -1: no voice has come since
  };
  std::mutex queueLock_;
  std::deque<TQueuedFrame> queue_;
  std::atomic<int64_t> voiceMs_{-1};  // when the voice last came
  // Scaling on the capture thread and painting on the main thread share the scaler.
  std::mutex paintLock_;
};

}  // namespace vizu
