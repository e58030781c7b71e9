/*
 * Receives coded video frames, decides when each is due, decodes it and prepares it for painting
 * on a tile. The Put methods unpack their own layouts and meet in QueueAndPlay, which opens the
 * decoder, queues the data and gives the queue one chance to release a frame. Release follows the
 * speaker's voice while that is recent, and otherwise the queue length, the audio delay and the
 * average interval between pictures. queueLock_ guards the queue, while paintLock_ keeps scaling,
 * painting and changes of the target rectangle apart.
 */
#include "transportui/VideoDraw.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "rtl/ByteRecord.h"

namespace vizu {

namespace {

int32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }
int32_t Le32(const uint8_t* p) { return rtl::GetI32(reinterpret_cast<const char*>(p)); }

// Whole milliseconds since Then on the services' clock.
int64_t MsSince(rtl::TDateTime Then) { return std::llround((rtl::Now() - Then) * 86400000.0); }

// TDateTime counts days, and a day has 86400000 milliseconds.
int64_t NowMs() { return std::llround(rtl::Now() * 86400000.0); }

// A voice that has not come for this long no longer times the pictures.
constexpr int64_t kVoiceTimesMs = 1000;
// Pictures past this many go whatever their moment: the voice has fallen behind.
constexpr size_t kMostHeld = 30;

bool SameFormat(const TBitmapInfoHeader& a, const TBitmapInfoHeader& b) {
  return a.biWidth == b.biWidth && a.biHeight == b.biHeight && a.biPlanes == b.biPlanes &&
         a.biBitCount == b.biBitCount && a.biCompression == b.biCompression && a.biSizeImage == b.biSizeImage;
}

}  // namespace

void BuildDefaultFrameFormat(TFrameFormat& Format) {
  BuildFrameFormat(0, 320, 240, Format);
  Format.size = 44;
}

TVideoDraw::TVideoDraw(int32_t tag, bool scaleMode) : LastFrameTime(rtl::Now()), Tag(tag), Scaler(scaleMode) {}

TVideoDraw::~TVideoDraw() {
  // While a panel is set, this state keeps StartDraw from switching drawing on again.
  DrawState = 10;
  StopDraw();
  Panel = nullptr;
  if (Decoder) Decoder->Close();
  Decoder.reset();
  Clear();
}

void TVideoDraw::SetPanel(QWidget* panel, int Left, int Top, int Width, int Height) {
  const QRect rect(Left, Top, Width, Height);
  if (Panel == panel && TargetRect == rect) return;
  StopDraw();
  Panel = panel;
  {
    // The capture thread may be fitting a picture to the old rectangle.
    std::lock_guard lock(paintLock_);
    TargetRect = rect;
  }
  StartDraw();
}

void TVideoDraw::SetPanelRect(QWidget* panel, const QRect& Rect) {
  SetPanel(panel, Rect.left(), Rect.top(), Rect.width(), Rect.height());
}

void TVideoDraw::SetCanvas(QPainter* canvas, const QRect& Rect) {
  Canvas = canvas;
  std::lock_guard lock(paintLock_);
  TargetRect = Rect;
}

void TVideoDraw::StartDraw() {
  if (!Format) {
    BuildDefaultFrameFormat(ownedFormat_);
    Format = &ownedFormat_;
    FormatHeader = *ownedFormat_.header;
  }
  if (!Panel) {
    // Without a panel Drawing is not switched on, yet DrawFrame still scales pictures and calls
    // OnDraw, as it looks only at Picture and Format.
    DrawState = 2;
  } else if (DrawState != 10) {
    DrawState = 0;
    Drawing = 1;
  }
}

void TVideoDraw::StopDraw() { Drawing = 0; }

// Keeps the caller's pointer, not a copy, so the format must stay alive while it is set. A null or
// headerless format clears Format, and DrawFrame then does nothing until another is set.
void TVideoDraw::SetFormat(const TFrameFormat* format) {
  Format = format && format->header ? format : nullptr;
  if (Format) FormatHeader = *Format->header;
}

bool TVideoDraw::AcceptFrameNo(int32_t n) {
  // A run can start only at a number one past a multiple of 15, and then goes on without gaps.
  // After 16, 17, 18 the frame 20 is refused, and so is 21, because a refused number is not
  // remembered; 31 starts a new run.
  if (n % 15 != 1 && n != LastFrameNo + 1) return false;
  LastFrameNo = n;
  return true;
}

void TVideoDraw::PutVideoPacket(const uint8_t* Packet, int32_t Count, int32_t FrameNo, int32_t AudioDelay) {
  if (!AcceptFrameNo(FrameNo)) return;
  if (!Packet || Count <= 5) return;
  // Layout: two bytes of total length, one of info length, two of data length, then the info
  // header and the data. A 40-byte header with 10 bytes of data makes a total of 55.
  const int32_t total = Le16(Packet), info = Packet[2], data = Le16(Packet + 3);
  // The picture's width and height sit at +4 and +8 of the info header: a shorter
  // one would have them read from the compressed data.
  if (total != Count || info < 12 || data <= 0 || 5 + info + data != total) return;
  const uint8_t* header = Packet + 5;
  // The codec code sits at offset 16, so a header under 20 bytes does not hold it; a missing or
  // zero code is taken as H.264.
  int32_t fourCC = info >= 20 ? Le32(header + 16) : 0;
  if (fourCC == 0) fourCC = H264FourCC;
  std::vector<uint8_t> codecData;
  // Whatever follows the first 40 header bytes goes to the decoder as codec data: an info length
  // of 50 gives 10 bytes.
  if (info > 40) codecData.assign(header + 40, header + info);
  QueueAndPlay(kVideoKindRelayed, Le32(header + 4), Le32(header + 8), header + info, data, AudioDelay, fourCC,
               codecData);
}

void TVideoDraw::PutStreamFrame(const uint8_t* Data, int32_t Count, int32_t Codec, int32_t Width, int32_t Height,
                                int32_t, int32_t AudioDelay) {
  QueueAndPlay(Codec, Width, Height, Data, Count, AudioDelay);
}

void TVideoDraw::PutFrame(const uint8_t* Frame, int32_t Count, int32_t AudioDelay) {
  if (!Frame || Count <= 6) return;
  // Byte 0 is the kind, bytes 2 to 5 are width and height with the low byte first, and the data
  // starts at 6. Width bytes 64 and 1 give 64 + 256 = 320.
  QueueAndPlay(Frame[0], Le16(Frame + 2), Le16(Frame + 4), Frame + 6, Count - 6, AudioDelay);
}

void TVideoDraw::QueueAndPlay(int32_t Kind, int32_t Width, int32_t Height, const uint8_t* Data, int32_t Count,
                              int32_t AudioDelay, int32_t FourCC, const std::vector<uint8_t>& CodecData) {
  if (Kind <= 0 || !PictureSizeTaken(Width, Height)) return;
  // This must come before Enqueue: when the decoder reopens, OpenDecoder empties the queue and
  // would drop the new frame too.
  OpenDecoder(Kind, Width, Height, FourCC, CodecData);
  if (!Decoder) return;
  Enqueue(Data, Count);
  PlayNextFrame(AudioDelay);
}

void TVideoDraw::OpenDecoder(int32_t Kind, int32_t Width, int32_t Height, int32_t FourCC,
                             const std::vector<uint8_t>& CodecData) {
  if (!Decoder) Decoder = std::make_unique<TFLVVideoDeCompress>();
  // On false the queue and the current format are left as they are.
  if (!Decoder->Open(Kind, Width, Height, FourCC, CodecData)) return;
  {
    std::lock_guard lock(queueLock_);
    queue_.clear();
    Queued = 0;
  }
  Decoder->BeginDecompress();
  SetDecodedFormat(Decoder->DecodedFormat);
}

void TVideoDraw::SetDecodedFormat(const TFrameFormat& Decoded) {
  if (!Decoded.header) return;
  if (Format == &ownedFormat_ && ownedFormat_.size == Decoded.size && SameFormat(*ownedFormat_.header, *Decoded.header))
    return;
  StopDraw();
  ownedFormat_.size = Decoded.size;
  ownedFormat_.header = std::make_unique<TBitmapInfoHeader>(*Decoded.header);
  Format = &ownedFormat_;
  FormatHeader = *ownedFormat_.header;
  StartDraw();
}

void TVideoDraw::Enqueue(const uint8_t* Data, int32_t Count) {
  if (!Data || Count <= 0) return;
  std::lock_guard lock(queueLock_);
  // The bytes are copied, so the caller may reuse its buffer. The arrival time is what VoiceMixed
  // later turns into a due moment.
  queue_.push_back({std::vector<uint8_t>(Data, Data + Count), NowMs()});
  Queued = static_cast<int32_t>(queue_.size());
}

void TVideoDraw::VoiceMixed(int32_t PlaysInMs) {
  std::lock_guard lock(queueLock_);
  // Only frames not yet timed get a moment. Pictures that arrived at 0 and 40 ms, with a voice
  // that plays in 250 ms, are due at 250 and 290 and so keep their spacing.
  for (TQueuedFrame& f : queue_)
    if (f.DueMs < 0) f.DueMs = f.ArrivedMs + PlaysInMs;
  voiceMs_ = NowMs();
}

// Returns the next frame if its moment has come. Taken tells the caller whether a frame was
// released; when it is false the result is empty.
std::vector<uint8_t> TVideoDraw::TakeNextFrame(int32_t AudioDelay, bool& Taken) {
  Taken = false;
  if (const int64_t voice = voiceMs_, now = NowMs(); voice >= 0 && now - voice < kVoiceTimesMs) {
    std::lock_guard lock(queueLock_);
    if (queue_.empty()) return {};
    const int64_t due = queue_.front().DueMs;
    if ((due < 0 || now < due) && queue_.size() < kMostHeld) return {};
    return PopFront(Taken);
  }
  // The count is a divisor below, so IntervalCount must not be zero. PlayNextFrame keeps it
  // positive, as it halves the count only above 30.
  const int64_t n = Queued, sum = IntervalSum, count = IntervalCount;
  const int64_t since = MsSince(LastFrameTime);
  // Less video queued than audio still to play: hold pictures back to two intervals.
  if (sum * n < count * AudioDelay && NoPictureTicks < 50 && n < 30 && since < (2 * sum) / count) return {};
  // The gap is three quarters of the average interval, but at least 5 ms: a sum of 1000 over 10
  // intervals gives 75 ms.
  const int64_t gap = std::max<int64_t>(5, ((3 * sum) / 4) / count);
  // More video queued than audio still to play, by a frame: the picture is behind the
  // voice. Waiting out the gap here let the queue settle at fifteen frames, a second
  // behind, as the gap follows the intervals it makes itself.
  const bool behind = sum * (n - 1) > count * AudioDelay;
  // With that 100 ms average and 5 frames queued, 300 ms of audio makes 4000 > 3000, so the frame
  // goes at once. With 400 ms the two sides are equal and the gap is waited out.
  if (since < gap && n < 30 && !behind) return {};

  std::lock_guard lock(queueLock_);
  // The thresholds rise by one frame for each 100 ms of audio. With no audio and 31 frames queued,
  // a sum of 1000 becomes 1000 / 4 * 3 = 750.
  const int64_t q = AudioDelay / 100, c = static_cast<int64_t>(queue_.size());
  // A long queue shortens the interval at once so the picture catches up.
  if (c > q + 50)
    IntervalSum = IntervalSum / 3;
  else if (c > q + 40)
    IntervalSum = IntervalSum / 2;
  else if (c > q + 30)
    IntervalSum = (IntervalSum / 4) * 3;
  else if (c > q + 15)
    IntervalSum = (IntervalSum / 8) * 7;
  // The pacing above used a count read before the lock was taken, so the queue itself is checked
  // again here.
  if (queue_.empty()) return {};
  return PopFront(Taken);
}

// The caller must hold queueLock_ and have checked that the queue is not empty.
std::vector<uint8_t> TVideoDraw::PopFront(bool& Taken) {
  std::vector<uint8_t> frame = std::move(queue_.front().Data);
  queue_.pop_front();
  Queued = static_cast<int32_t>(queue_.size());
  Taken = true;
  return frame;
}

void TVideoDraw::PlayNextFrame(int32_t AudioDelay) {
  if (!Decoder) return;
  bool taken = false;
  const std::vector<uint8_t> frame = TakeNextFrame(AudioDelay, taken);
  if (!taken) return;
  // A frame that fails to decode shows the previous picture again.
  Decoder->Decode(frame.data(), static_cast<int32_t>(frame.size()));
  Picture = &Decoder->Picture;
  DrawFrame();
  const int64_t gap = MsSince(LastFrameTime);
  LastFrameTime = rtl::Now();
  // Pauses of three seconds or more are left out, so that one break in the stream does not stretch
  // the average.
  if (gap < 3000) {
    IntervalSum += static_cast<int32_t>(gap);
    IntervalCount += 1;
    // Halving both keeps the average about the same but gives newer intervals more weight: 3100
    // over 31 becomes 1550 over 15.
    if (IntervalCount > 30) {
      IntervalSum /= 2;
      IntervalCount /= 2;
    }
  }
}

void TVideoDraw::DrawFrame() {
  TFrameBuffer* picture = Picture;
  if (!picture || !Format) return;
  NoPictureTicks = 0;
  {
    std::lock_guard lock(paintLock_);
    Scaler.SetGeometry(FormatHeader, TargetRect);
    Scaler.ScaleFrame(*picture);
  }
  // The picture is used up, so a later Redraw does nothing until a new one is set.
  Picture = nullptr;
  // Called after paintLock_ is released, so a handler can paint through DrawOn or DrawTo, which
  // take that lock.
  if (OnDraw) OnDraw(*this);
}

void TVideoDraw::Redraw() {
  if (NoPictureTicks <= 90) DrawFrame();
}

void TVideoDraw::DrawTo(QPainter& canvas, const QRect& Rect) {
  std::lock_guard lock(paintLock_);
  Scaler.DrawTo(canvas, Rect);
}

void TVideoDraw::DrawOn(QPainter& canvas) {
  std::lock_guard lock(paintLock_);
  Scaler.DrawOn(canvas);
}

void TVideoDraw::Clear() {
  {
    std::lock_guard lock(queueLock_);
    queue_.clear();
    Queued = 0;
  }
  // This is past the limit of 90 in Redraw, so a picture still pending is not drawn by it.
  // DrawFrame sets the count back to 0.
  NoPictureTicks = 100;
}

void TVideoDraw::SetVoiceLevel(int32_t Level) {
  if (Level < 0)
    VoiceLevel = -1;
  else if (Level == 0)
    VoiceLevel = 0;
  else
    VoiceLevel = static_cast<int32_t>(std::sqrt(static_cast<double>(Level))) / 10;
}

}  // namespace vizu
