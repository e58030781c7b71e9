/*
 * Encodes 24-bit bitmaps as H.264 through libx264. Open keeps a matching encoder or has Reopen
 * build a new one together with its colour converter and buffers. CompressFrame then holds frames
 * to the frame rate, brings the input to the output size in scaled_, converts it to YUV420P and
 * leaves a short head followed by the coded bytes in outBlock_. LastSize is 0 when a call produced
 * nothing, and Status keeps the last result.
 */
#include "media/VideoCompress.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "AvHandles.h"
#include "rtl/Log.h"

namespace vizu {

namespace {
// One millisecond as a fraction of a day, the unit in which rtl::Now() is compared and advanced
// here.
constexpr rtl::TDateTime kMs = 1.0 / 86400000.0;

}  // namespace

struct TVideoCompress::TEncoder {
  av::TContext ctx;
  av::TFrame frame{av_frame_alloc()};
  av::TPacket packet{av_packet_alloc()};
  av::TScaler sws;
};

std::vector<std::pair<std::string, std::string>> X264Options(const TVideoCompressInfo& Info) {
  const TX264Settings& x = MediaCodecs().X264;
  const int32_t keyint = Info.KeyInterval > 0 ? Info.KeyInterval : x.KeyInt;
  const int32_t qp = Info.Quantizer != 0 ? Info.Quantizer : x.Qp;
  std::vector<std::pair<std::string, std::string>> options = {
      {"preset", Info.Preset.empty() ? x.Preset : Info.Preset},
      {"qp", std::to_string(qp)},
      // Parameter sets before every key frame: a listener may join at any one.
      {"x264-params", "keyint=" + std::to_string(keyint) + ":repeat-headers=1:annexb=1"},
      {"forced-idr", "1"},
  };
  if (const std::string tune = x.Tune(); !tune.empty()) options.emplace_back("tune", tune);
  return options;
}

TVideoCompress::TVideoCompress() = default;
TVideoCompress::~TVideoCompress() { Close(); }

bool TVideoCompress::IsOpen() const { return encoder_ != nullptr; }

void TVideoCompress::Close() {
  encoder_.reset();
  outBlock_.clear();
  scaled_.clear();
  OutCapacity = 0;
}

int32_t TVideoCompress::Open(const TFrameFormat& Format, const TVideoCompressInfo& Info, bool Force) {
  // Returns 1 when the running encoder is kept and 0 after a reopen, whether or not that worked;
  // IsOpen tells the difference. Only sizes and compression are compared, so a new frame rate,
  // quantizer or preset takes effect only with Force.
  if (IsOpen() && !Force && Format.header && Format.header->biWidth == inFormat_.biWidth &&
      Format.header->biHeight == inFormat_.biHeight && Format.header->biCompression == inFormat_.biCompression &&
      scaledFormat_.biWidth == Info.OutWidth && scaledFormat_.biHeight == Info.OutHeight)
    return 1;
  Reopen(Format, Info);
  return 0;
}

void TVideoCompress::Reopen(const TFrameFormat& Format, const TVideoCompressInfo& Info) {
  // Closing first, and storing encoder_ as the very last step, means that a failure anywhere
  // between leaves the compressor closed.
  Close();
  Status = 0;
  const AVCodec* codec = Info.CodecId == kVideoCodecH264 ? avcodec_find_encoder_by_name("libx264") : nullptr;
  if (!codec || !Format.header || Format.header->biBitCount != 24 || Format.header->biCompression != 0) {
    // There is no encoder here for the other codec ids.
    Status = 2;
    rtl::LogError("Video compressor " + std::to_string(Info.CodecId) + " open");
    return;
  }
  KeyInterval = Info.KeyInterval;
  // A missing rate becomes 10 and the top is 100, so the interval below is never zero. It is cut
  // to whole milliseconds: 30 frames a second give 33.
  Fps = Info.Fps <= 0 ? 10 : std::min(Info.Fps, 100);
  FrameInterval = 1000 / Fps;

  inFormat_ = *Format.header;
  scaledFormat_ = inFormat_;
  inWidth_ = inFormat_.biWidth;
  inHeight_ = std::abs(inFormat_.biHeight);
  outWidth_ = Info.OutWidth;
  outHeight_ = Info.OutHeight;
  SameSize = inWidth_ == outWidth_ && inHeight_ == outHeight_;
  if (outWidth_ > 0 && outHeight_ > 0) {
    // Source pixels per output pixel, in sixteenths: 640 to 320 gives 32. ResampleFrame uses these
    // as the window sizes.
    xStep_ = inWidth_ * 16 / outWidth_;
    yStep_ = inHeight_ * 16 / outHeight_;
  }
  scaledFormat_.biWidth = outWidth_;
  // The sign carries the row order of the input over to the scaled picture; CompressFrame reads it
  // there.
  scaledFormat_.biHeight = inFormat_.biHeight < 0 ? -outHeight_ : outHeight_;
  scaledFormat_.biSizeImage = static_cast<uint32_t>(outWidth_ * outHeight_ * 3);

  auto e = std::make_unique<TEncoder>();
  e->ctx.reset(avcodec_alloc_context3(codec));
  AVCodecContext* c = e->ctx.get();
  c->width = outWidth_;
  c->height = outHeight_;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick per frame, so the frame number can serve directly as the timestamp.
  c->time_base = AVRational{1, Fps};
  c->framerate = AVRational{Fps, 1};
  // Without B frames, packets leave in the order in which the pictures went in.
  c->max_b_frames = 0;
  c->thread_count = 0;
  AVDictionary* options = nullptr;
  for (const auto& [k, v] : X264Options(Info)) av_dict_set(&options, k.c_str(), v.c_str(), 0);
  const int r = avcodec_open2(c, codec, &options);
  // The dictionary now holds the options the codec did not take, and it must be freed whether or
  // not the open worked.
  av_dict_free(&options);
  if (r < 0) {
    Status = r;
    rtl::LogError("Video compressor open: " + av::ErrorText(r));
    return;
  }
  AVFrame* f = e->frame.get();
  f->format = c->pix_fmt;
  f->width = c->width;
  f->height = c->height;
  // The buffer is laid out from the format, width and height set just above, so those must come
  // first.
  if ((Status = av_frame_get_buffer(f, 0)) < 0) return;
  // Source and target sizes are equal because ScaleInput has already scaled; this step only
  // converts the colours.
  e->sws.reset(sws_getContext(outWidth_, outHeight_, AV_PIX_FMT_BGR24, outWidth_, outHeight_, AV_PIX_FMT_YUV420P,
                              SWS_POINT, nullptr, nullptr, nullptr));
  if (!e->sws) {
    Status = AVERROR(ENOMEM);
    return;
  }
  // The most a frame can take: the raw picture and a little.
  OutCapacity = outWidth_ * outHeight_ * 3 + 1024;
  outBlock_.assign(static_cast<size_t>(OutCapacity + kHeadBytes), 0);
  outBlock_[0] = kHeadCodec;
  // Width and height are stored low byte first: 320 becomes 64, 1. Byte 1 is the key-frame flag,
  // written after each frame.
  outBlock_[2] = static_cast<uint8_t>(outWidth_);
  outBlock_[3] = static_cast<uint8_t>(outWidth_ >> 8);
  outBlock_[4] = static_cast<uint8_t>(outHeight_);
  outBlock_[5] = static_cast<uint8_t>(outHeight_ >> 8);
  scaled_.assign(scaledFormat_.biSizeImage, 0);
  // Frame 0 divides by any interval, so a new encoder starts with a key frame whenever KeyInterval
  // is positive.
  FrameNo = 0;
  LastKey = 0;
  encoder_ = std::move(e);
}

void TVideoCompress::CompressFrame(const TFrameBuffer* Frame, bool KeyFrame) {
  LastSize = 0;
  if (!encoder_) return;
  const rtl::TDateTime now = rtl::Now();
  const rtl::TDateTime interval = FrameInterval * kMs;
  // Zero means that no frame has been timed yet, so the first one goes through at once.
  if (LastTime == 0) {
    LastTime = now;
  } else if (now < LastTime + interval) {
    return;
  } else if (Frame) {
    // A late compressor catches up by at most two intervals, or starts over.
    if (now > LastTime + 8 * interval)
      LastTime = now;
    else if (now > LastTime + 4 * interval)
      LastTime += 2 * interval;
    else
      LastTime += interval;
  }
  // Without a frame, scaled_ still holds the previous picture, which is encoded again.
  if (Frame && Frame->Data) ScaleInput(*Frame);
  const bool key = KeyFrame || (KeyInterval > 0 && FrameNo % KeyInterval == 0);

  TEncoder& e = *encoder_;
  AVFrame* f = e.frame.get();
  // The encoder may still hold a reference to the last picture's buffers; this gives the frame new
  // ones in that case instead of overwriting them.
  if ((Status = av_frame_make_writable(f)) < 0) return;
  // Device-independent bitmaps run bottom-up unless their height is negative.
  const int stride = outWidth_ * 3;
  const uint8_t* src = scaled_.data();
  int srcStride = stride;
  // Starting at the last row with a negative stride turns the picture upright. At 320x240 the
  // stride is 960 and the start is byte 229440.
  if (scaledFormat_.biHeight > 0) {
    src += static_cast<size_t>(stride) * (outHeight_ - 1);
    srcStride = -stride;
  }
  sws_scale(e.sws.get(), &src, &srcStride, 0, outHeight_, f->data, f->linesize);
  f->pts = FrameNo;
  f->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  if ((Status = avcodec_send_frame(e.ctx.get(), f)) < 0) return;
  AVPacket* p = e.packet.get();
  int32_t used = 0;
  bool isKey = false;
  int r;
  while ((r = avcodec_receive_packet(e.ctx.get(), p)) == 0) {
    // The copy is held to the room left in the block.
    const int n = std::min(p->size, OutCapacity - used);
    std::memcpy(outBlock_.data() + kHeadBytes + used, p->data, static_cast<size_t>(n));
    used += n;
    isKey = isKey || (p->flags & AV_PKT_FLAG_KEY);
    av_packet_unref(p);
  }
  LastSize = used;
  LastKey = isKey ? 1 : 0;
  outBlock_[1] = static_cast<uint8_t>(LastKey);
  ++FrameNo;
  // EAGAIN only says that the encoder wants another picture, which is the normal end of the loop.
  Status = r == AVERROR(EAGAIN) ? 0 : r;
}

void TVideoCompress::ScaleInput(const TFrameBuffer& Frame) {
  const int32_t scaledSize = static_cast<int32_t>(scaled_.size());
  // The frame's byte size decides how it is read. Equal dimensions and size are copied whole, a
  // frame of exactly the input format's image size is resampled, and for the rest as many bytes as
  // fit are copied unscaled.
  if (SameSize && scaledSize == Frame.Size) {
    std::memcpy(scaled_.data(), Frame.Data, static_cast<size_t>(Frame.Size));
  } else if (static_cast<int32_t>(inFormat_.biSizeImage) == Frame.Size && !SameSize) {
    ResampleFrame(Frame.Data);
  } else {
    std::memcpy(scaled_.data(), Frame.Data, static_cast<size_t>(std::min(Frame.Size, scaledSize)));
  }
}

// An area average with weights in sixteenths of a pixel, on packed 24-bit rows.
void TVideoCompress::ResampleFrame(const uint8_t* in) {
  // A step is 0 when the output is more than 16 times the input. The divisions below would then
  // fail, so scaled_ keeps its old content.
  if (xStep_ <= 0 || yStep_ <= 0) return;
  const int32_t inStride = inWidth_ * 3, outStride = outWidth_ * 3;
  for (int32_t y = 0; y < outHeight_; ++y) {
    const int32_t sy0 = y * inHeight_ / outHeight_, sy1 = std::min((y + 1) * inHeight_ / outHeight_, inHeight_ - 1);
    const int32_t py0 = y * inHeight_ * 16 / outHeight_;
    for (int32_t x = 0; x < outWidth_; ++x) {
      const int32_t sx0 = x * inWidth_ / outWidth_, sx1 = std::min((x + 1) * inWidth_ / outWidth_, inWidth_ - 1);
      for (int32_t c = 0; c < 3; ++c) {
        int64_t sum = 0;
        // From 480 to 320 columns the step is 24. Output column 1 starts at 24 sixteenths, halfway
        // into source pixel 1, so it takes 8 parts of pixel 1 and 16 parts of pixel 2.
        int32_t px = x * inWidth_ * 16 / outWidth_, restX = xStep_;
        for (int32_t sx = sx0; sx <= sx1 && restX > 0; ++sx) {
          const int32_t wx = std::min((sx + 1) * 16 - px, restX);
          px += wx;
          restX -= wx;
          int32_t py = py0, restY = yStep_;
          for (int32_t sy = sy0; sy <= sy1 && restY > 0; ++sy) {
            const int32_t wy = std::min((sy + 1) * 16 - py, restY);
            py += wy;
            restY -= wy;
            sum += int64_t{in[static_cast<size_t>(sy) * inStride + sx * 3 + c]} * wx * wy;
          }
        }
        // The weights along each axis add up to no more than its step, so the quotient stays
        // within a byte.
        scaled_[static_cast<size_t>(y) * outStride + x * 3 + c] = static_cast<uint8_t>(sum / xStep_ / yStep_);
      }
    }
  }
}

}  // namespace vizu
