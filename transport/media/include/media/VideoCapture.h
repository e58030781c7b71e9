#pragma once
// The own camera for the classroom: the device chosen (a dialog when there are
// several), the media type that suits 320x240 best, and each frame handed to OnFrame
// on the camera's thread as a 24-bit bottom-up picture.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/CodecSetUp.h"
#include "media/FrameBuffer.h"
#include "rtl/Installed.h"
#include "video/Camera.h"

namespace vizu {

// Asks the user for one of several cameras: its index, or -1 when cancelled. The
// camera dialog installs itself; without it the choice is cancelled.
class ICameraChooser {
 public:
  virtual ~ICameraChooser() = default;
  virtual int32_t Choose(const std::vector<std::string>& FriendlyNames) = 0;
  static ICameraChooser& Default();
};

class TVideoCapture {
 public:
  TVideoCapture();
  ~TVideoCapture();
  TVideoCapture(const TVideoCapture&) = delete;
  TVideoCapture& operator=(const TVideoCapture&) = delete;

  void Start(bool Quiet);
  // Main thread; waits for a frame handler that is running, pumping messages.
  void Stop();

  // Runs on the camera's thread with Code 800.
  std::function<void(TVideoCapture& Sender, int32_t Code)> OnFrame;

  int32_t WantedWidth = 320, WantedHeight = 240;
  int32_t ActualWidth = 0, ActualHeight = 0;
  video::TMediaType MediaType;
  TFrameFormat FrameFormat;
  // Nil until the first frame; kept across starts.
  std::unique_ptr<TFrameBuffer> Frame;
  int32_t CaptureError = 0;
  std::atomic<uint8_t> Capturing{0};
  std::atomic<int32_t> FrameCount{0};
  std::atomic<uint8_t> InCallback{0};

  // Called by the camera for each frame.
  void FrameArrived(const uint8_t* Buffer, int32_t Length);

 private:
  int32_t SelectCaptureDevice(bool Quiet);
  void Reset();
  std::unique_ptr<video::ICameraStream> stream_;
};

// How well a media type suits the wanted 320x240: by size, then by pixel format; 0
// for formats that cannot be read.
int32_t ScoreMediaType(const video::TMediaType& Type);
// The index of the first media type with the highest score (0 when all score 0).
int32_t ChooseMediaType(const std::vector<video::TMediaType>& Types);

}  // namespace vizu
