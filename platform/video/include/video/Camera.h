#pragma once
// Cameras as the program uses them: a list of devices with friendly names and the
// media types each offers; one device opened on one media type, delivering each
// frame on the device's own thread as 24-bit BGR rows, bottom-up.
//
// VIZU_CAMERA=virtual gives the virtual camera (a moving pattern with a frame
// counter) in place of the machine's cameras; tests install their own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtl/Installed.h"

namespace video {

// Compression 0 is uncompressed RGB; otherwise a four-character code, C1 lowest.
struct TMediaType {
  int32_t Width = 0;
  int32_t Height = 0;
  uint32_t Compression = 0;
  uint16_t BitCount = 24;
  bool operator==(const TMediaType&) const = default;
};

struct TCameraInfo {
  std::string FriendlyName;
  std::vector<TMediaType> MediaTypes;
};

// Data: Length bytes of BGR24 bottom-up at the media type's size, valid for the call.
using TFrameHandler = std::function<void(const uint8_t* Data, int32_t Length)>;
// Runs on the main thread when a camera stops giving frames without being asked to
// (unplugged, a read error); not after Stop.
using TLostHandler = std::function<void()>;

class ICameraStream {
 public:
  virtual ~ICameraStream() = default;
  // After Stop returns no frame reaches the handler any more.
  virtual void Stop() = 0;
};

class ICameraSystem {
 public:
  virtual ~ICameraSystem() = default;
  virtual std::vector<TCameraInfo> Cameras() = 0;
  // Starts the camera on one of its media types; nullptr when it cannot.
  virtual std::unique_ptr<ICameraStream> Open(int Index, const TMediaType& Type, TFrameHandler OnFrame,
                                              TLostHandler OnLost = {}) = 0;
  static ICameraSystem& Default();
};

inline ICameraSystem& Cameras() { return rtl::TInstalled<ICameraSystem>::Get(); }

// A camera that paints a bar moving one step per frame and the frame number (as a
// row of bits along the bottom of the picture). Frames follow a clock at Fps, or,
// when stepped, only when Step asks for them.
class TVirtualCameras : public ICameraSystem {
 public:
  explicit TVirtualCameras(std::vector<TCameraInfo> cameras = DefaultCameras());
  ~TVirtualCameras() override;
  std::vector<TCameraInfo> Cameras() override { return cameras_; }
  // The virtual camera is never lost.
  std::unique_ptr<ICameraStream> Open(int Index, const TMediaType& Type, TFrameHandler OnFrame,
                                      TLostHandler OnLost = {}) override;

  void SetStepped(bool on) { stepped_ = on; }
  // Delivers Frames frames on the open camera's thread and returns when they are handled.
  void Step(int Frames = 1);
  std::atomic<int> Fps{15};

  static std::vector<TCameraInfo> DefaultCameras();
  // The frame number painted into a picture, as Paint writes it.
  static uint32_t ReadCounter(const uint8_t* Data, int32_t Width, int32_t Height);
  static void Paint(uint8_t* Data, int32_t Width, int32_t Height, uint32_t FrameNo);

 private:
  class TStream;
  std::vector<TCameraInfo> cameras_;
  std::atomic<bool> stepped_{false};
  std::mutex openMutex_;
  TStream* open_ = nullptr;
};

}  // namespace video
