/*
 * Decodes H.264, or WMV3 for one kind of source, into a bottom-up 24-bit BGR bitmap in Picture.
 * Open sets up the codec and the announced format, and BeginDecompress must follow to size the
 * picture and input buffers before Decode is called. Decode copies the coded bytes into padded
 * memory, takes every picture the codec has ready and converts it, each overwriting the one
 * before. Picture.Count goes up with each.
 */
#include "media/VideoDecompress.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

#include "AvHandles.h"
#include "rtl/Log.h"

namespace vizu {

struct TFLVVideoDeCompress::TDecoder {
  av::TContext ctx;
  av::TFrame frame{av_frame_alloc()};
  av::TPacket packet{av_packet_alloc()};
  av::TScaler sws;
};

TFLVVideoDeCompress::TFLVVideoDeCompress() = default;
TFLVVideoDeCompress::~TFLVVideoDeCompress() = default;

void TFLVVideoDeCompress::Close() { decoder_.reset(); }

bool TFLVVideoDeCompress::Open(int32_t kind, int32_t width, int32_t height, int32_t FourCC,
                               const std::vector<uint8_t>& CodecData) {
  // True is returned only for a newly opened decoder; false can also mean that the current one
  // still fits.
  if (decoder_ && kind == Kind && width == Width && height == Height) return false;
  // Tested before Close, so a refused size leaves a running decoder in place.
  if (!PictureSizeTaken(width, height)) return false;
  Close();
  DecodedFormat = {};
  const bool wmv3 = kind == kVideoKindRelayed && FourCC == Wmv3FourCC;
  const AVCodec* codec = avcodec_find_decoder_by_name(wmv3 ? "wmv3" : "h264");
  auto d = std::make_unique<TDecoder>();
  if (codec) d->ctx.reset(avcodec_alloc_context3(codec));
  if (!d->ctx) {
    Status = 1;
    return false;
  }
  d->ctx->width = width;
  d->ctx->height = height;
  // The coded stream names its own size: the codec refuses more pixels than a tile takes.
  d->ctx->max_pixels = kMaxPicturePixels;
  if (!CodecData.empty()) {
    // The codec context frees this block itself, so it must come from the av_malloc family. The
    // zeroed padding is there because the bitstream reader may run past the end.
    d->ctx->extradata = static_cast<uint8_t*>(av_mallocz(CodecData.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(d->ctx->extradata, CodecData.data(), CodecData.size());
    d->ctx->extradata_size = static_cast<int>(CodecData.size());
  }
  if (const int r = avcodec_open2(d->ctx.get(), codec, nullptr); r < 0) {
    Status = 1;
    rtl::LogError("Video decompressor open: " + av::ErrorText(r));
    return false;
  }
  // Stored only once the codec is open. After a failure decoder_ is empty, so the same Open call
  // tries again.
  decoder_ = std::move(d);
  Kind = kind;
  Width = width;
  Height = height;
  BuildFrameFormat(0, Width, Height, DecodedFormat);
  return true;
}

void TFLVVideoDeCompress::BeginDecompress() {
  if (!DecodedFormat.header) return;
  const int32_t image = static_cast<int32_t>(DecodedFormat.header->biSizeImage);
  // Buffers are replaced only when too small. At 320x240 the image takes 230400 bytes and 232448
  // are requested, which leaves room to spare.
  if (image + 512 >= Picture.Size) {
    Picture.Own(image + 2048);
    Picture.Length = image;
  }
  // A coded frame is never larger than the raw picture.
  if (image > InCapacity) {
    input_.assign(static_cast<size_t>(image) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    InCapacity = image;
  }
  Status = 0;
}

int32_t TFLVVideoDeCompress::Decode(const uint8_t* Data, int32_t Length) {
  // Input that does not fit is reported by returning its own positive length, with Status
  // unchanged. Otherwise 0 means success and a negative value is a library error.
  if (Length > InCapacity) return Length;
  if (!decoder_ || !Data || Length <= 0) return Status;
  std::memcpy(input_.data(), Data, static_cast<size_t>(Length));
  // The padding must be cleared each time, since a longer frame before this one leaves its bytes
  // there.
  std::memset(input_.data() + Length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  AVPacket* p = decoder_->packet.get();
  // The packet only points into input_ and owns nothing, so it needs no unref afterwards.
  p->data = input_.data();
  p->size = Length;
  Status = avcodec_send_packet(decoder_->ctx.get(), p);
  if (Status < 0) return Status;
  AVFrame* f = decoder_->frame.get();
  int r;
  while ((r = avcodec_receive_frame(decoder_->ctx.get(), f)) == 0) {
    if (!PictureSizeTaken(f->width, f->height)) {
      av_frame_unref(f);
      continue;
    }
    // A picture of another size than announced gets a format and buffer to match.
    if (f->width != DecodedFormat.header->biWidth || f->height != DecodedFormat.header->biHeight) {
      // Width and Height keep the announced size, so an Open call that repeats it still finds this
      // decoder current.
      BuildFrameFormat(0, f->width, f->height, DecodedFormat);
      BeginDecompress();
    }
    // The library either reuses the old context or frees it, so ownership has to be released to
    // it; keeping the handle would free the context twice.
    decoder_->sws.reset(sws_getCachedContext(decoder_->sws.release(), f->width, f->height,
                                             static_cast<AVPixelFormat>(f->format), f->width, f->height,
                                             AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr));
    if (!decoder_->sws) {
      av_frame_unref(f);
      return Status = AVERROR(EINVAL);
    }
    // Bottom-up rows, as the bitmap header says.
    const int stride = f->width * 3;
    // Writing starts at the last row and moves backwards through memory, which puts the top of the
    // picture at the end.
    uint8_t* dst = Picture.Data + static_cast<size_t>(stride) * (f->height - 1);
    int dstStride = -stride;
    sws_scale(decoder_->sws.get(), f->data, f->linesize, 0, f->height, &dst, &dstStride);
    Picture.Length = stride * f->height;
    ++Picture.Count;
    Picture.Done = 0;
    av_frame_unref(f);
  }
  // Needing more input and the end of the stream are both normal ways for the loop to finish.
  return Status = (r == AVERROR(EAGAIN) || r == AVERROR_EOF) ? 0 : r;
}

}  // namespace vizu
