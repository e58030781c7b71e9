/*
 * Ties the codec library's contexts, frames, packets and scalers to unique_ptr, each released by
 * the library's own free function when its handle goes.
 */
#pragma once
// Owning handles of the codec library's objects.
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace vizu::av {

struct TFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
  void operator()(AVFrame* f) const { av_frame_free(&f); }
  void operator()(AVPacket* p) const { av_packet_free(&p); }
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using TContext = std::unique_ptr<AVCodecContext, TFree>;
using TFrame = std::unique_ptr<AVFrame, TFree>;
using TPacket = std::unique_ptr<AVPacket, TFree>;
using TScaler = std::unique_ptr<SwsContext, TFree>;

// av_strerror writes a generic text even for codes it does not know, so its result needs no check.
inline std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace vizu::av
