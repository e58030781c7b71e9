#include "audio/SoundServer.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Backends.h"
#include "rtl/Log.h"

namespace audio {

namespace {

// The monitor of whichever output is the default when the stream connects.
constexpr const char* kDefaultMonitor = "@DEFAULT_MONITOR@";
// Reads of 10 ms; at most one second waits unread before the oldest is dropped, so a
// reader that stalls never makes desktop sound lag behind the voice for good.
constexpr int kPacketsPerSecond = 100;

pa_simple* ConnectMonitor(const TWaveFormatEx& format, int* error) {
  pa_sample_spec sampleFormat{};
  sampleFormat.format = PA_SAMPLE_S16LE;
  sampleFormat.rate = format.nSamplesPerSec;
  sampleFormat.channels = static_cast<uint8_t>(format.nChannels);
  if (!pa_sample_spec_valid(&sampleFormat)) {
    *error = PA_ERR_INVALID;
    return nullptr;
  }
  pa_buffer_attr attr{};
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
  // Small fragments: the canceller can only take out what reaches it soon after the
  // program played it.
  attr.fragsize = static_cast<uint32_t>(format.nBlockAlign * (format.nSamplesPerSec / kPacketsPerSecond));
  return pa_simple_new(nullptr, "vizu", PA_STREAM_RECORD, kDefaultMonitor, "desktop sound", &sampleFormat, nullptr, &attr,
                       error);
}

// Says when the server's default output changes, from the server's own change events
// (the simple API, which reads, cannot hear them). Its callbacks run on the server
// connection's thread.
class TDefaultOutputWatch {
 public:
  explicit TDefaultOutputWatch(std::function<void(const std::string&)> changed) : changed_(std::move(changed)) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "vizu");
    if (!context_) return;
    pa_context_set_state_callback(context_, &TDefaultOutputWatch::OnState, this);
    pa_context_set_subscribe_callback(context_, &TDefaultOutputWatch::OnEvent, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0 || pa_threaded_mainloop_start(loop_) < 0)
      rtl::LogError(std::string("Desktop sound: the sound server's changes cannot be followed: ") +
                    pa_strerror(pa_context_errno(context_)) + " Err");
  }
  ~TDefaultOutputWatch() {
    if (loop_) pa_threaded_mainloop_stop(loop_);
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    if (loop_) pa_threaded_mainloop_free(loop_);
  }
  TDefaultOutputWatch(const TDefaultOutputWatch&) = delete;
  TDefaultOutputWatch& operator=(const TDefaultOutputWatch&) = delete;

 private:
  static void OnState(pa_context* context, void* self) {
    if (pa_context_get_state(context) != PA_CONTEXT_READY) return;
    pa_operation_unref(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr));
    AskDefault(context, self);
  }
  static void OnEvent(pa_context* context, pa_subscription_event_type_t event, uint32_t, void* self) {
    if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER) AskDefault(context, self);
  }
  static void AskDefault(pa_context* context, void* self) {
    pa_operation_unref(pa_context_get_server_info(context, &TDefaultOutputWatch::OnServerInfo, self));
  }
  static void OnServerInfo(pa_context*, const pa_server_info* info, void* self) {
    auto* watch = static_cast<TDefaultOutputWatch*>(self);
    if (!info || !info->default_sink_name) return;
    const std::string sink = info->default_sink_name;
    // The first answer is the output the stream was opened on; any other server
    // change (a sample cached, the default input) leaves the name as it was.
    if (!watch->sink_.empty() && sink != watch->sink_) watch->changed_(sink);
    watch->sink_ = sink;
  }

  std::function<void(const std::string&)> changed_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::string sink_;  // on the connection's thread only
};

class TSoundServerLoopback : public TLoopbackStream {
 public:
  TSoundServerLoopback(pa_simple* stream, const TWaveFormatEx& format)
      : stream_(stream),
        format_(format),
        watch_([this](const std::string& sink) { Moved(sink); }),
        reader_([this] { ReadLoop(); }) {}
  ~TSoundServerLoopback() override {
    {
      std::lock_guard<std::mutex> lock(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    reader_.join();
    if (stream_) pa_simple_free(stream_);
  }
  TWaveFormatEx MixFormat() override { return format_; }
  int NextPacketFrames() override {
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<int>(ring_.size() / format_.nChannels);
  }
  int Read(int16_t* frames, int maxFrames) override {
    std::lock_guard<std::mutex> lock(lock_);
    const size_t samples = std::min(ring_.size(), static_cast<size_t>(std::max(maxFrames, 0)) * format_.nChannels);
    std::copy_n(ring_.begin(), samples, frames);
    ring_.erase(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(samples));
    return static_cast<int>(samples / format_.nChannels);
  }

 private:
  void Moved(const std::string& sink) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      movedTo_ = sink;
    }
    wake_.notify_all();
  }
  // A stream stays on the monitor it was opened on: on a new default output it is
  // opened again, on that output's monitor.
  bool Follow() {
    std::string sink;
    {
      std::unique_lock<std::mutex> lock(lock_);
      // Without a stream there is nothing to read until the default changes again.
      if (!stream_) wake_.wait(lock, [this] { return stop_ || !movedTo_.empty(); });
      if (stop_) return false;
      sink.swap(movedTo_);
    }
    if (sink.empty()) return true;
    if (stream_) pa_simple_free(stream_);
    int error = 0;
    stream_ = ConnectMonitor(format_, &error);
    if (stream_)
      rtl::Log("Desktop sound follows the default output: " + sink);
    else
      rtl::LogError("Desktop sound: the monitor of the new default output " + sink + " cannot be read: " +
                    pa_strerror(error) + " Err");
    return true;
  }
  void ReadLoop() {
    const size_t packet = format_.nChannels * (format_.nSamplesPerSec / kPacketsPerSecond);
    const size_t bound = packet * kPacketsPerSecond;
    std::vector<int16_t> buffer(packet);
    while (Follow()) {
      if (!stream_) continue;
      int error = 0;
      // The monitor runs on the output's clock, so a read returns every 10 ms even
      // while nothing plays: the stop flag is seen in time.
      if (pa_simple_read(stream_, buffer.data(), buffer.size() * 2, &error) < 0) {
        rtl::LogError(std::string("Desktop sound: reading the sound server's monitor failed: ") +
                      pa_strerror(error) + " Err");
        pa_simple_free(stream_);
        stream_ = nullptr;
        continue;
      }
      std::lock_guard<std::mutex> lock(lock_);
      ring_.insert(ring_.end(), buffer.begin(), buffer.end());
      if (ring_.size() > bound) ring_.erase(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(ring_.size() - bound));
    }
  }

  pa_simple* stream_;  // the reader's own once it runs
  TWaveFormatEx format_;
  std::mutex lock_;  // ring_, stop_, movedTo_
  std::condition_variable wake_;
  bool stop_ = false;
  std::string movedTo_;
  std::deque<int16_t> ring_;
  TDefaultOutputWatch watch_;
  std::thread reader_;  // last: it starts reading once everything above is there
};

class TSoundServerEnumerator : public TDeviceEnumerator {
 public:
  TSoundServerEnumerator(std::unique_ptr<TDeviceEnumerator> inner, const TWaveFormatEx& format)
      : inner_(std::move(inner)), format_(format) {}
  bool Connect() override { return inner_ ? inner_->Connect() : true; }
  void Disconnect() override {
    if (inner_) inner_->Disconnect();
  }
  std::vector<std::unique_ptr<TAudioEndpoint>> ActiveEndpoints(TDataFlow flow) override {
    return inner_ ? inner_->ActiveEndpoints(flow) : std::vector<std::unique_ptr<TAudioEndpoint>>{};
  }
  std::unique_ptr<TLoopbackStream> OpenLoopback() override { return OpenSoundServerLoopback(format_); }
  int MixerCount(TDataFlow flow) override { return inner_ ? inner_->MixerCount(flow) : 0; }
  std::unique_ptr<TAudioMixer> OpenMixer(TDataFlow flow, int index) override {
    return inner_ ? inner_->OpenMixer(flow, index) : nullptr;
  }

 private:
  std::unique_ptr<TDeviceEnumerator> inner_;
  TWaveFormatEx format_;
};

// The monitor recorded as a wave-in device: the device thread reads it piece by
// piece, each read waiting as long as the output takes to play it.
class TMonitorEngine : public detail::TStreamEngine {
 public:
  TMonitorEngine(pa_simple* stream, const TWaveFormatEx& format) : stream_(stream), format_(format) {}
  ~TMonitorEngine() override { pa_simple_free(stream_); }
  uint32_t ChunkBytes() override { return (format_.nSamplesPerSec / 50) * format_.nBlockAlign; }  // 20 ms
  void Transfer(char* data, uint32_t bytes) override {
    int error = 0;
    // A failed read leaves silence: the block still counts as recorded.
    if (pa_simple_read(stream_, data, bytes, &error) < 0) std::fill_n(data, bytes, 0);
  }
  void Resync() override {
    int error = 0;
    pa_simple_flush(stream_, &error);
  }

 private:
  pa_simple* stream_;
  TWaveFormatEx format_;
};

void OnMonitorInfo(pa_context*, const pa_source_info* info, int eol, void* name) {
  if (eol == 0 && info && info->description) *static_cast<std::string*>(name) = info->description;
}

}  // namespace

std::string SoundServerMonitorName() {
  std::string name;
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return name;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "vizu");
  // Never starts a server of its own: where none runs there is no monitor to list.
  if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    pa_context_state_t state;
    while ((state = pa_context_get_state(context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
      if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
    if (state == PA_CONTEXT_READY) {
      pa_operation* ask = pa_context_get_source_info_by_name(context, kDefaultMonitor, &OnMonitorInfo, &name);
      while (ask && pa_operation_get_state(ask) == PA_OPERATION_RUNNING)
        if (pa_mainloop_iterate(loop, 1, nullptr) < 0) break;
      if (ask) pa_operation_unref(ask);
    }
    pa_context_disconnect(context);
  }
  if (context) pa_context_unref(context);
  pa_mainloop_free(loop);
  return name;
}

namespace detail {

int OpenSoundServerMonitor(const TWaveFormatEx& format, TWaveCallback callback, std::shared_ptr<TDeviceQueue>& queue) {
  int error = 0;
  pa_simple* stream = ConnectMonitor(format, &error);
  if (!stream) return MMSYSERR_ERROR;
  queue = std::make_shared<TDeviceQueue>(true, false, std::make_unique<TMonitorEngine>(stream, format), std::move(callback));
  return MMSYSERR_NOERROR;
}

}  // namespace detail

std::unique_ptr<TLoopbackStream> OpenSoundServerLoopback(const TWaveFormatEx& format) {
  int error = 0;
  pa_simple* stream = ConnectMonitor(format, &error);
  if (!stream) return nullptr;
  return std::make_unique<TSoundServerLoopback>(stream, format);
}

std::unique_ptr<TDeviceEnumerator> WithSoundServerLoopback(std::unique_ptr<TDeviceEnumerator> inner,
                                                           const TWaveFormatEx& format) {
  return std::make_unique<TSoundServerEnumerator>(std::move(inner), format);
}

bool SoundServerAnswers() {
  int error = 0;
  pa_simple* stream = ConnectMonitor(MakePcmFormat(22050, 1), &error);
  if (!stream) return false;
  pa_simple_free(stream);
  return true;
}

}  // namespace audio
