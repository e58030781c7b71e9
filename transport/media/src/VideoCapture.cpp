/*
 * Captures from a camera and passes each frame to the OnFrame handler in one reused frame record.
 * Start ends any earlier stream, picks a device, takes its best-scoring media type and opens the
 * stream with callbacks into this object. Capturing decides whether an arriving frame is taken,
 * and InCallback tells Stop that a handler is still running. Stop waits for that handler before it
 * takes the stream down.
 */
#include "media/VideoCapture.h"

#include <chrono>
#include <cstring>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include "foundation/UiText.h"
#include "rtl/Gbk.h"
#include "rtl/Services.h"

namespace vizu {

namespace {

// Answers -1, which Start takes as no device, so nothing is opened.
class TCancelledChooser : public ICameraChooser {
 public:
  int32_t Choose(const std::vector<std::string>&) override { return -1; }
};

constexpr int32_t kFrameBytes = 320 * 240 * 3;

}  // namespace

ICameraChooser& ICameraChooser::Default() {
  static TCancelledChooser chooser;
  return chooser;
}

// Adds up to 100 for the size and up to 100 for the pixel format. 640x480 in YUV420P scores 150
// and so beats 320x240 with compression 0, which scores 110.
int32_t ScoreMediaType(const video::TMediaType& Type) {
  const int32_t w = Type.Width, h = Type.Height;
  int32_t score = 0;
  if (w == 320 && h == 240)
    score = 100;
  else if (w >= 320 && w <= 640 && h >= 240 && h <= 480)
    score = 50;
  else if (w >= 320 && h >= 240)
    score = 30;
  // Zero must be handled before the search: the library also returns tag 0 for pixel formats that
  // have no code, so the first of those would match.
  if (Type.Compression == 0) return score + 10;
  // The raw-video four-character codes, as the codec library knows them.
  const AVPixFmtDescriptor* found = nullptr;
  for (const AVPixFmtDescriptor* d = av_pix_fmt_desc_next(nullptr); d; d = av_pix_fmt_desc_next(d))
    if (avcodec_pix_fmt_to_codec_tag(av_pix_fmt_desc_get_id(d)) == Type.Compression) {
      found = d;
      break;
    }
  // A tag that is no raw pixel format, such as MJPG, scores 0 whatever its size.
  if (!found) return 0;
  if (av_pix_fmt_desc_get_id(found) == AV_PIX_FMT_YUV420P) return score + 100;
  if ((found->flags & 0x4e) || found->comp[0].depth != 8) return 0;
  return score + ((found->flags & AV_PIX_FMT_FLAG_RGB) ? 30 : 60);
}

int32_t ChooseMediaType(const std::vector<video::TMediaType>& Types) {
  // Starting from -1 lets a type that scores 0 be chosen, and a tie keeps the earlier entry. An
  // empty list also gives 0, so the caller must check for that first, as Start does.
  int32_t best = 0, bestScore = -1;
  for (size_t i = 0; i < Types.size(); ++i)
    if (const int32_t s = ScoreMediaType(Types[i]); s > bestScore) {
      bestScore = s;
      best = static_cast<int32_t>(i);
    }
  return best;
}

TVideoCapture::TVideoCapture() { Reset(); }

TVideoCapture::~TVideoCapture() { Stop(); }

void TVideoCapture::Reset() {
  CaptureError = 0;
  FrameCount = 0;
  WantedWidth = 320;
  WantedHeight = 240;
  BuildFrameFormat(0, 320, 240, FrameFormat);
  Capturing = 0;
}

// Returns an index into the camera list, or -1 when there is no camera or the choice was
// cancelled. A single camera is taken without asking.
int32_t TVideoCapture::SelectCaptureDevice(bool Quiet) {
  const std::vector<video::TCameraInfo> cameras = video::Cameras().Cameras();
  if (cameras.empty()) {
    if (!Quiet) ChiShowMessage(GetUiText(70, rtl::Gbk("没有找到摄像设备")));
    return -1;
  }
  if (cameras.size() == 1) return 0;
  std::vector<std::string> names;
  for (const video::TCameraInfo& c : cameras) names.push_back(c.FriendlyName);
  const int32_t chosen = rtl::TInstalled<ICameraChooser>::Get().Choose(names);
  // An index past the end of the list counts as a cancelled choice; a negative answer passes
  // through.
  return chosen < static_cast<int32_t>(cameras.size()) ? chosen : -1;
}

void TVideoCapture::Start(bool Quiet) {
  if (Capturing || stream_) Stop();
  const int32_t device = SelectCaptureDevice(Quiet);
  if (device < 0) return;
  const std::vector<video::TMediaType> types = video::Cameras().Cameras()[static_cast<size_t>(device)].MediaTypes;
  if (types.empty()) return;
  MediaType = types[static_cast<size_t>(ChooseMediaType(types))];
  ActualWidth = MediaType.Width;
  ActualHeight = MediaType.Height;
  // What arrives is always 24-bit BGR at the chosen size.
  BuildFrameFormat(0, ActualWidth, ActualHeight, FrameFormat);
  FrameCount = 0;
  // Set before the stream opens, because FrameArrived drops whatever comes while this is 0. It is
  // taken back below if the open fails.
  Capturing = 1;
  stream_ = video::Cameras().Open(
      device, MediaType, [this](const uint8_t* data, int32_t length) { FrameArrived(data, length); },
      [this] { Stop(); });
  if (!stream_) Capturing = 0;
}

void TVideoCapture::Stop() {
  // Cleared before the wait so that later frames are turned away. Messages are pumped meanwhile,
  // since a handler waiting for the main thread would otherwise never finish when Stop runs there.
  Capturing = 0;
  // The handler may be waiting for the main thread: let it finish.
  while (InCallback) {
    rtl::ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (stream_) {
    stream_->Stop();
    stream_.reset();
  }
}

void TVideoCapture::FrameArrived(const uint8_t* Buffer, int32_t Length) {
  if (!Capturing || Length <= 0 || !Buffer) return;
  InCallback = 1;
  if (!Frame) Frame = std::make_unique<TFrameBuffer>();
  TFrameBuffer& f = *Frame;
  if (Length < kFrameBytes) {
    // A small frame goes into a buffer of the record's own, at its real length:
    // the camera's buffer may be the smaller one.
    if (!f.Owns()) f.Own(kFrameBytes);
    std::memcpy(f.Data, Buffer, static_cast<size_t>(Length));
    f.Size = kFrameBytes;
    f.Length = Length;
  } else {
    // Large frames are read where the camera left them, for the handler's duration.
    f.Data = const_cast<uint8_t*>(Buffer);
    f.Size = f.Length = Length;
  }
  ++f.Count;
  f.Done = 0;
  if (OnFrame) OnFrame(*this, 800);
  ++FrameCount;
  // Cleared only after the handler and the frame count are done, since Stop may then tear down the
  // stream.
  InCallback = 0;
}

}  // namespace vizu
