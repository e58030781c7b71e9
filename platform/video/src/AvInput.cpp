/*
 * Opens a libavformat input, decodes its video stream and hands out each picture as bottom-up
 * BGR24 at one fixed size. OpenAvInput opens the input and its decoder on the caller's thread,
 * then moves both into a TAvStream, whose constructor starts the thread that reads, decodes,
 * scales and calls the frame handler. Stop and that thread share stop_ and ended_ under mutex_.
 * The live_ flag is held jointly with any loss call queued for the main thread, so such a call can
 * still tell that Stop came first.
 */
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "JoinReader.h"
#include "rtl/Log.h"
#include "rtl/Services.h"
#include "video/AvCameras.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace video {

namespace {

struct TAvFree {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
  void operator()(AVFrame* f) const { av_frame_free(&f); }
  void operator()(AVPacket* p) const { av_packet_free(&p); }
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
template <class T>
using TAv = std::unique_ptr<T, TAvFree>;

// The capture devices come from their library, opened when a camera is first opened.
// Linked, it was mapped into every start, camera or not, and with it the filter
// library it needs and that library's speech voices: megabytes the first screens
// never use.
void RegisterCaptureDevices() {
  const std::string name = "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
  // The handle is never closed, because the registered formats live in the library's own memory.
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto registerAll =
      library ? reinterpret_cast<decltype(&avdevice_register_all)>(dlsym(library, "avdevice_register_all")) : nullptr;
  // Failing here is not fatal and is not tried again: OpenAvInput goes on, and formats that
  // libavformat itself holds can still be found.
  if (!registerAll) {
    rtl::LogError("Camera devices: " + name + " cannot be opened");
    return;
  }
  registerAll();
}

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

class TAvStream : public ICameraStream {
 public:
  TAvStream(TAv<AVFormatContext> input, int streamIndex, TAv<AVCodecContext> decoder, const TMediaType& type,
            TFrameHandler onFrame, TLostHandler onLost, std::string name)
      : input_(std::move(input)), streamIndex_(streamIndex), decoder_(std::move(decoder)), type_(type),
        onFrame_(std::move(onFrame)), onLost_(std::move(onLost)), name_(std::move(name)),
        picture_(static_cast<size_t>(type.Width) * type.Height * 3) {
    // Started in the body, when every member Run uses has been initialised.
    thread_ = std::thread([this] { Run(); });
  }
  ~TAvStream() override { Stop(); }

  // Runs again from the destructor after an explicit call, so each step must bear repeating.
  // Setting stop_ under the mutex keeps the reader from missing the wake-up between testing the
  // flag and going to sleep.
  void Stop() override {
    *live_ = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    JoinReader(thread_, mutex_, wake_, ended_);
  }

 private:
  void Run() {
    TAv<AVPacket> packet(av_packet_alloc());
    TAv<AVFrame> frame(av_frame_alloc());
    while (packet && frame && !Stopping()) {
      const int r = av_read_frame(input_.get(), packet.get());
      if (r == AVERROR(EAGAIN)) {
        // No picture yet from a device read without blocking.
        std::unique_lock<std::mutex> lock(mutex_);
        // Waiting on wake_ instead of sleeping lets Stop cut the pause short.
        wake_.wait_for(lock, std::chrono::milliseconds(5), [&] { return stop_; });
        continue;
      }
      if (r < 0) {
        if (r != AVERROR_EOF) rtl::LogError("Camera " + name_ + " stopped: " + AvErrorText(r));
        // A null packet tells the decoder that the input is over, so Drain also gets the pictures
        // it still held back.
        avcodec_send_packet(decoder_.get(), nullptr);
        Drain(frame.get());
        // Told on the main thread, unless Stop has come first: by then the owner may be gone.
        if (onLost_ && !Stopping())
          rtl::Services().CallAfter([live = live_, onLost = onLost_] {
            // Uses only the captured copies, since the stream itself may be gone when this runs.
            if (*live) onLost();
          });
        break;
      }
      // Packets of other streams, or ones the decoder refuses, are dropped and reading goes on.
      // One packet may yield no picture or several.
      if (packet->stream_index == streamIndex_ && avcodec_send_packet(decoder_.get(), packet.get()) >= 0)
        Drain(frame.get());
      av_packet_unref(packet.get());
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
    }
    wake_.notify_all();
  }

  bool Stopping() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stop_;
  }

  // A negative result means either that more input is needed or that decoding failed; both just
  // end this round.
  void Drain(AVFrame* frame) {
    while (!Stopping() && avcodec_receive_frame(decoder_.get(), frame) >= 0) {
      Deliver(*frame);
      av_frame_unref(frame);
    }
  }

  void Deliver(const AVFrame& f) {
    // The cached call takes over the old scaler and returns it or a replacement when the picture's
    // size or format has changed, so ownership is released first and taken back below.
    SwsContext* s = sws_getCachedContext(scaler_.release(), f.width, f.height, static_cast<AVPixelFormat>(f.format),
                                         type_.Width, type_.Height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr,
                                         nullptr);
    scaler_.reset(s);
    if (!s) return;
    // Written from the last row up: the picture's top row ends the buffer.
    const int stride = type_.Width * 3;
    // At 320x240 the stride is 960, so the first row goes to byte 239 * 960 = 229440 and the last
    // to byte 0.
    uint8_t* dst[4] = {picture_.data() + static_cast<size_t>(type_.Height - 1) * stride, nullptr, nullptr, nullptr};
    const int dstStride[4] = {-stride, 0, 0, 0};
    sws_scale(s, f.data, f.linesize, 0, f.height, dst, dstStride);
    // Runs on the reading thread; the next picture overwrites the same buffer.
    onFrame_(picture_.data(), static_cast<int32_t>(picture_.size()));
  }

  TAv<AVFormatContext> input_;
  const int streamIndex_;
  TAv<AVCodecContext> decoder_;
  const TMediaType type_;
  TFrameHandler onFrame_;
  TLostHandler onLost_;
  // Cleared by Stop, which the owner calls on the main thread before it goes.
  std::shared_ptr<std::atomic<bool>> live_ = std::make_shared<std::atomic<bool>>(true);
  const std::string name_;
  std::vector<uint8_t> picture_;
  TAv<SwsContext> scaler_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false, ended_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<ICameraStream> OpenAvInput(const TAvInput& Input, const TMediaType& Type, TFrameHandler OnFrame,
                                           TLostHandler OnLost) {
  // The limit keeps the buffer at 8192 * 8192 * 3 = 201326592 bytes or less, which fits the
  // handler's int32_t length.
  if (Type.Width <= 0 || Type.Height <= 0 || Type.Width > 8192 || Type.Height > 8192) return nullptr;
  static std::once_flag registered;
  std::call_once(registered, RegisterCaptureDevices);
  const AVInputFormat* format = nullptr;
  if (!Input.Format.empty() && !(format = av_find_input_format(Input.Format.c_str()))) {
    rtl::LogError("Camera input " + Input.Format + " missing");
    return nullptr;
  }
  AVDictionary* options = nullptr;
  for (const auto& [key, value] : Input.Options) av_dict_set(&options, key.c_str(), value.c_str(), 0);
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return nullptr;
  if (Input.NonBlocking) raw->flags |= AVFMT_FLAG_NONBLOCK;
  const int opened = avformat_open_input(&raw, Input.Url.c_str(), format, &options);  // frees raw when it fails
  // Opening leaves the options nobody recognised in the dictionary, so it is freed on success and
  // failure alike, and unknown options pass silently.
  av_dict_free(&options);
  if (opened < 0) {
    rtl::LogError("Camera " + Input.Url + " cannot be opened: " + AvErrorText(opened));
    return nullptr;
  }
  TAv<AVFormatContext> input(raw);
  const AVCodec* codec = nullptr;
  // Asking for the codec as well makes the search pass over streams that have no decoder.
  const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) {
    rtl::LogError("Camera " + Input.Url + " gives no picture we can decode");
    return nullptr;
  }
  TAv<AVCodecContext> decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar) < 0) return nullptr;
  // Frame threads would hold pictures back by one frame each; a camera wants them now.
  decoder->thread_type = FF_THREAD_SLICE;
  if (const int r = avcodec_open2(decoder.get(), codec, nullptr); r < 0) {
    rtl::LogError("Camera " + Input.Url + " decoder: " + AvErrorText(r));
    return nullptr;
  }
  // Reading starts inside the constructor, so OnFrame may be called before this function returns.
  return std::make_unique<TAvStream>(std::move(input), stream, std::move(decoder), Type, std::move(OnFrame),
                                     std::move(OnLost), Input.Url);
}

}  // namespace video
