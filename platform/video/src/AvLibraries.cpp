/*
 * Defines the libav functions under their own names, so that calls compiled against the library
 * headers land in forwarders here. At its first call a forwarder gets the real address through
 * Symbol, which asks the TLazyLibrary that Library keeps for it, and stores it in a static. Every
 * call then passes through AfterOpen before it goes on to the real function. AfterOpen and
 * WhenCodecLibrariesOpen share pendingAction and announced under actionMutex, which lets a
 * registered action run once whether it is registered before or after the opening.
 */
#include "video/AvLibraries.h"

#include <atomic>
#include <mutex>
#include <string>

#include "rtl/LazyLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

namespace video {

namespace {

// The values index the array in Library, so both must keep the same order; LibraryCount gives its
// size. The forwarders below name their library by these words too.
enum TLibrary { Util, Codec, Format, Scale, LibraryCount };

// The array is a local static, so it is built at the first request, under the language's own
// locking, and is ready even for a call made while other globals are still being initialised. The
// major version in each file name comes from the headers, because signatures and structure layouts
// hold only within one major version.
rtl::TLazyLibrary& Library(TLibrary library) {
  static rtl::TLazyLibrary libraries[LibraryCount] = {
      {"libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR), "Codec libraries"},
      {"libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR), "Codec libraries"},
      {"libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR), "Codec libraries"},
      {"libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR), "Codec libraries"},
  };
  return libraries[library];
}

void* Symbol(TLibrary library, const char* name) {
  // The library's own chatter goes to the error stream only when fatal, from its first call.
  static const bool quiet = [] {
    // Fetched straight from the library rather than by calling av_log_set_level: that name is a
    // forwarder here, which would come back into Symbol while this very static is still being
    // initialised. It also means that libavutil is the first library asked for a symbol, whichever
    // function the program calls first.
    reinterpret_cast<decltype(&av_log_set_level)>(Library(Util).Symbol("av_log_set_level"))(AV_LOG_FATAL);
    return true;
  }();
  (void)quiet;
  return Library(library).Symbol(name);
}

// Guards pendingAction and the change of announced. All three variables are initialised at compile
// time, so a registration made during another file's static initialisation finds them ready.
std::mutex actionMutex;
// Holds a single action: registering another one before the libraries open replaces it.
void (*pendingAction)() = nullptr;
// The libraries are open and the action waiting for them has been taken.
std::atomic<bool> announced{false};

// Called after each forwarded function is resolved, outside its resolution, so that
// the action may call the libraries, that one included.
void AfterOpen() {
  // Once the action has been taken, this one atomic load is all that a forwarded call pays here.
  if (announced.load(std::memory_order_acquire)) return;
  void (*action)() = nullptr;
  {
    std::lock_guard<std::mutex> lock(actionMutex);
    // Tested again under the lock, since two threads making their first calls together can both
    // get past the test above; only the first one in takes the action.
    if (announced) return;
    action = pendingAction;
    pendingAction = nullptr;
    // Set before the action runs, so it means taken, not finished: another thread's call may go on
    // to the library while the action is still running.
    announced = true;
  }
  // Run with the lock released. Library calls made by the action return at the first test above,
  // and a registration made by it can take the mutex without deadlock.
  if (action) action();
}

}  // namespace

// The lock decides between two cases: the action is stored before AfterOpen empties the slot and
// runs there, on the thread whose call opened the libraries, or announced is already set and it
// runs here on the caller's thread. In the second case it is called without a null test, so it
// must point to a function.
void WhenCodecLibrariesOpen(void (*action)()) {
  {
    std::lock_guard<std::mutex> lock(actionMutex);
    if (!announced) {
      pendingAction = action;
      return;
    }
  }
  action();
}

}  // namespace video

// Each function resolved at its first call, then called through its pointer.
#define VIDEO_AV_FORWARD(library, ret, name, params, args)                                             \
  extern "C" ret name params {                                                                        \
    static const auto real = reinterpret_cast<decltype(&name)>(video::Symbol(video::library, #name)); \
    video::AfterOpen();                                                                               \
    return real args;                                                                                 \
  }

// For example, the first av_frame_alloc() calls Symbol(video::Util, "av_frame_alloc"), stores the
// pointer, runs AfterOpen and calls through it; later calls skip Symbol. The pointer's type is
// taken from the function's own declaration, and an entry whose return type disagrees with the
// header does not compile. A new entry needs its header included above and the library that really
// exports the function, since the name is looked up in that one.
VIDEO_AV_FORWARD(Util, int, av_channel_layout_copy, (AVChannelLayout* dst, const AVChannelLayout* src), (dst, src))
VIDEO_AV_FORWARD(Util, void, av_channel_layout_default, (AVChannelLayout* layout, int channels), (layout, channels))
VIDEO_AV_FORWARD(Util, void, av_dict_free, (AVDictionary** m), (m))
VIDEO_AV_FORWARD(Util, int, av_dict_set, (AVDictionary** pm, const char* key, const char* value, int flags),
                 (pm, key, value, flags))
VIDEO_AV_FORWARD(Util, AVFrame*, av_frame_alloc, (void), ())
VIDEO_AV_FORWARD(Util, void, av_frame_free, (AVFrame** frame), (frame))
VIDEO_AV_FORWARD(Util, int, av_frame_get_buffer, (AVFrame* frame, int align), (frame, align))
VIDEO_AV_FORWARD(Util, int, av_frame_make_writable, (AVFrame* frame), (frame))
VIDEO_AV_FORWARD(Util, void, av_frame_unref, (AVFrame* frame), (frame))
VIDEO_AV_FORWARD(Util, int, av_get_bits_per_pixel, (const AVPixFmtDescriptor* desc), (desc))
VIDEO_AV_FORWARD(Util, const char*, av_get_pix_fmt_name, (enum AVPixelFormat format), (format))
VIDEO_AV_FORWARD(Util, void, av_log_set_level, (int level), (level))
VIDEO_AV_FORWARD(Util, void*, av_mallocz, (size_t size), (size))
VIDEO_AV_FORWARD(Util, const AVPixFmtDescriptor*, av_pix_fmt_desc_get, (enum AVPixelFormat format), (format))
VIDEO_AV_FORWARD(Util, enum AVPixelFormat, av_pix_fmt_desc_get_id, (const AVPixFmtDescriptor* desc), (desc))
VIDEO_AV_FORWARD(Util, const AVPixFmtDescriptor*, av_pix_fmt_desc_next, (const AVPixFmtDescriptor* prev), (prev))
VIDEO_AV_FORWARD(Util, int, av_sample_fmt_is_planar, (enum AVSampleFormat format), (format))
VIDEO_AV_FORWARD(Util, int, av_strerror, (int code, char* buffer, size_t size), (code, buffer, size))

VIDEO_AV_FORWARD(Codec, int, av_new_packet, (AVPacket* packet, int size), (packet, size))
VIDEO_AV_FORWARD(Codec, AVPacket*, av_packet_alloc, (void), ())
VIDEO_AV_FORWARD(Codec, void, av_packet_free, (AVPacket** packet), (packet))
VIDEO_AV_FORWARD(Codec, void, av_packet_unref, (AVPacket* packet), (packet))
VIDEO_AV_FORWARD(Codec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
VIDEO_AV_FORWARD(Codec, const AVCodec*, avcodec_find_decoder_by_name, (const char* name), (name))
VIDEO_AV_FORWARD(Codec, const AVCodec*, avcodec_find_encoder_by_name, (const char* name), (name))
VIDEO_AV_FORWARD(Codec, void, avcodec_free_context, (AVCodecContext** context), (context))
VIDEO_AV_FORWARD(Codec, int, avcodec_open2, (AVCodecContext* context, const AVCodec* codec, AVDictionary** options),
                 (context, codec, options))
VIDEO_AV_FORWARD(Codec, int, avcodec_parameters_to_context, (AVCodecContext* context, const AVCodecParameters* par),
                 (context, par))
VIDEO_AV_FORWARD(Codec, unsigned int, avcodec_pix_fmt_to_codec_tag, (enum AVPixelFormat format), (format))
VIDEO_AV_FORWARD(Codec, int, avcodec_receive_frame, (AVCodecContext* context, AVFrame* frame), (context, frame))
VIDEO_AV_FORWARD(Codec, int, avcodec_receive_packet, (AVCodecContext* context, AVPacket* packet), (context, packet))
VIDEO_AV_FORWARD(Codec, int, avcodec_send_frame, (AVCodecContext* context, const AVFrame* frame), (context, frame))
VIDEO_AV_FORWARD(Codec, int, avcodec_send_packet, (AVCodecContext* context, const AVPacket* packet),
                 (context, packet))

VIDEO_AV_FORWARD(Format, int, av_find_best_stream,
                 (AVFormatContext* ic, enum AVMediaType type, int wanted, int related, const AVCodec** decoder,
                  int flags),
                 (ic, type, wanted, related, decoder, flags))
VIDEO_AV_FORWARD(Format, const AVInputFormat*, av_find_input_format, (const char* name), (name))
VIDEO_AV_FORWARD(Format, int, av_read_frame, (AVFormatContext* context, AVPacket* packet), (context, packet))
VIDEO_AV_FORWARD(Format, AVFormatContext*, avformat_alloc_context, (void), ())
VIDEO_AV_FORWARD(Format, void, avformat_close_input, (AVFormatContext** context), (context))
VIDEO_AV_FORWARD(Format, int, avformat_open_input,
                 (AVFormatContext** context, const char* url, const AVInputFormat* format, AVDictionary** options),
                 (context, url, format, options))

VIDEO_AV_FORWARD(Scale, void, sws_freeContext, (struct SwsContext* context), (context))
VIDEO_AV_FORWARD(Scale, struct SwsContext*, sws_getCachedContext,
                 (struct SwsContext* context, int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH,
                  enum AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter,
                  const double* param),
                 (context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
VIDEO_AV_FORWARD(Scale, struct SwsContext*, sws_getContext,
                 (int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH, enum AVPixelFormat dstFormat,
                  int flags, SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param),
                 (srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))
VIDEO_AV_FORWARD(Scale, int, sws_scale,
                 (struct SwsContext* context, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY,
                  int srcSliceH, uint8_t* const dst[], const int dstStride[]),
                 (context, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))
