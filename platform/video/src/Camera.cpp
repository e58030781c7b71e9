/*
 * Chooses the program's default camera system and implements the virtual one. An open virtual
 * stream runs a thread that waits for its clock or for a step, paints a picture, hands it over and
 * counts it as delivered. TVirtualCameras::Step reaches the stream through open_, guarded by
 * openMutex_, and then waits on counters guarded by the stream's own mutex_. Streams keep a
 * reference to their TVirtualCameras, which must outlive them.
 */
#include "video/Camera.h"

#include "JoinReader.h"
#include "video/AvCameras.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace video {

namespace {

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  // Going through uint8_t keeps a negative char from spreading its sign bits. I420 gives
  // 0x30323449.
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}

}  // namespace

ICameraSystem& ICameraSystem::Default() {
  // Read once: changing the variable later has no effect.
  static const bool virtualCamera = [] {
    const char* v = std::getenv("VIZU_CAMERA");
    return v && std::strcmp(v, "virtual") == 0;
  }();
  if (virtualCamera) {
    static TVirtualCameras cameras;
    return cameras;
  }
  static TV4L2Cameras machine;
  return machine;
}

std::vector<TCameraInfo> TVirtualCameras::DefaultCameras() {
  return {{"Virtual Camera",
           {{640, 480, 0, 24}, {320, 240, FourCC('I', '4', '2', '0'), 12}, {160, 120, 0, 24}}}};
}

class TVirtualCameras::TStream : public ICameraStream {
 public:
  TStream(TVirtualCameras& owner, TMediaType type, TFrameHandler onFrame)
      : owner_(owner), type_(type), onFrame_(std::move(onFrame)),
        picture_(static_cast<size_t>(type.Width) * type.Height * 3) {
    thread_ = std::thread([this] { Run(); });
  }
  ~TStream() override { Stop(); }
  void Stop() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_) return;
      stopped_ = true;
    }
    wake_.notify_all();
    JoinReader(thread_, mutex_, done_, ended_);
    std::lock_guard<std::mutex> lock(owner_.openMutex_);
    // A stream opened later may have taken the place, and must keep it.
    if (owner_.open_ == this) owner_.open_ = nullptr;
  }
  void Step(int frames) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The counters are running totals: with 5 asked and delivered, Step(3) waits for 8.
    asked_ += frames;
    wake_.notify_all();
    done_.wait(lock, [&] { return stopped_ || delivered_ >= asked_; });
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (owner_.stepped_) {
        wake_.wait(lock, [&] { return stopped_ || delivered_ < asked_; });
      } else {
        // The timeout is the normal way on: 15 frames a second wait 1000 / 15 = 66 ms. The max
        // prevents a division by zero.
        wake_.wait_for(lock, std::chrono::milliseconds(1000 / std::max(1, owner_.Fps.load())), [&] { return stopped_; });
      }
      if (stopped_) break;
      // Unlocked so that Stop and Step can get in while the handler runs.
      lock.unlock();
      Paint(picture_.data(), type_.Width, type_.Height, frameNo_++);
      onFrame_(picture_.data(), static_cast<int32_t>(picture_.size()));
      lock.lock();
      // Counted only after the handler returns, so a stepped handler that called Step would wait
      // for itself.
      ++delivered_;
      done_.notify_all();
    }
    ended_ = true;
    done_.notify_all();
  }

  TVirtualCameras& owner_;
  TMediaType type_;
  TFrameHandler onFrame_;
  std::vector<uint8_t> picture_;
  uint32_t frameNo_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  bool stopped_ = false, ended_ = false;
  long asked_ = 0, delivered_ = 0;
  std::thread thread_;
};

TVirtualCameras::TVirtualCameras(std::vector<TCameraInfo> cameras) : cameras_(std::move(cameras)) {}
TVirtualCameras::~TVirtualCameras() = default;

std::unique_ptr<ICameraStream> TVirtualCameras::Open(int Index, const TMediaType& Type, TFrameHandler OnFrame,
                                                     TLostHandler) {
  // Any positive size is accepted, listed or not.
  if (Index < 0 || Index >= static_cast<int>(cameras_.size()) || Type.Width <= 0 || Type.Height <= 0) return nullptr;
  auto stream = std::make_unique<TStream>(*this, Type, std::move(OnFrame));
  std::lock_guard<std::mutex> lock(openMutex_);
  // Step drives the stream opened last.
  open_ = stream.get();
  return stream;
}

void TVirtualCameras::Step(int Frames) {
  TStream* s;
  {
    std::lock_guard<std::mutex> lock(openMutex_);
    // Stop needs openMutex_ too, so it is not held during the wait; the stream must stay alive
    // until Step returns.
    s = open_;
  }
  if (s) s->Step(Frames);
}

void TVirtualCameras::Paint(uint8_t* Data, int32_t Width, int32_t Height, uint32_t FrameNo) {
  // Rows are stored bottom-up: row 0 of the buffer is the bottom of the picture.
  for (int32_t y = 0; y < Height; ++y) {
    uint8_t* row = Data + static_cast<size_t>(y) * Width * 3;
    for (int32_t x = 0; x < Width; ++x) {
      // The bar moves left 4 pixels a frame and wraps. At width 640 it covers columns 0-79 in
      // frame 0, then 0-75 and 636-639 in frame 1.
      const bool bar = ((x + 4 * static_cast<int64_t>(FrameNo)) % Width) < Width / 8;
      row[3 * x] = bar ? 230 : static_cast<uint8_t>(x * 255 / Width);
      row[3 * x + 1] = bar ? 40 : static_cast<uint8_t>(y * 255 / Height);
      row[3 * x + 2] = bar ? 40 : 128;
    }
  }
  // The counter: 32 cells of 8x8 pixels along the bottom, white for a set bit.
  const int32_t cell = 8;
  // Bits without room are left out: width 160 holds 20 cells, so only bits 0-19 are painted.
  for (int bit = 0; bit < 32 && (bit + 1) * cell <= Width && cell <= Height; ++bit) {
    const uint8_t v = (FrameNo >> bit) & 1 ? 255 : 0;
    for (int32_t y = 0; y < cell; ++y)
      std::memset(Data + (static_cast<size_t>(y) * Width + bit * cell) * 3, v, cell * 3);
  }
}

uint32_t TVirtualCameras::ReadCounter(const uint8_t* Data, int32_t Width, int32_t Height) {
  uint32_t n = 0;
  const int32_t cell = 8;
  // Must match the loop in Paint, or bits are read from the wrong cells.
  for (int bit = 0; bit < 32 && (bit + 1) * cell <= Width && cell <= Height; ++bit) {
    const uint8_t* centre = Data + (static_cast<size_t>(cell / 2) * Width + bit * cell + cell / 2) * 3;
    if (centre[0] > 128 && centre[1] > 128 && centre[2] > 128) n |= 1u << bit;
  }
  return n;
}

}  // namespace video
