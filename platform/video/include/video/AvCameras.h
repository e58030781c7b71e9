#pragma once
// The machine's cameras, read through the media library's device inputs: every
// /dev/videoN node that captures video, with the card's name and the formats, sizes
// and frame rates the driver lists. A camera is read like any other media input
// (demuxed, decoded, converted), so OpenAvInput also reads test pictures.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "video/Camera.h"

namespace video {

struct TAvInput {
  std::string Format;  // the input's short name ("v4l2", "lavfi"); empty: guessed from the file
  std::string Url;
  std::vector<std::pair<std::string, std::string>> Options;
  // Devices are read without blocking, so Stop never waits for a frame that does not come.
  bool NonBlocking = false;
};

// Opens the input now and reads it on a thread of its own, handing each picture to
// OnFrame converted to Type's size as 24-bit BGR rows, bottom-up. Reading ends at
// Stop, or at the input's end or a read error (logged), which count as the camera
// lost. nullptr when the input cannot be opened or holds no picture stream (logged).
std::unique_ptr<ICameraStream> OpenAvInput(const TAvInput& Input, const TMediaType& Type, TFrameHandler OnFrame,
                                           TLostHandler OnLost = {});

// The media type a driver's pixel format (a V4L2 four-character code) at that size
// is listed as, and the input format that asks the device for it; false for formats
// the media library cannot read.
bool V4L2MediaType(uint32_t Pixel, uint32_t Width, uint32_t Height, TMediaType& Type, std::string& InputFormat);

class TV4L2Cameras : public ICameraSystem {
 public:
  explicit TV4L2Cameras(std::string DeviceFolder = "/dev");
  // Looks at the devices again on each call.
  std::vector<TCameraInfo> Cameras() override;
  // Index and Type as the last Cameras() listed them.
  std::unique_ptr<ICameraStream> Open(int Index, const TMediaType& Type, TFrameHandler OnFrame,
                                      TLostHandler OnLost = {}) override;

  struct TDevice {
    std::string Path;
    TCameraInfo Info;
    // Beside Info.MediaTypes: how the input is asked for each of them.
    std::vector<std::string> InputFormats, FrameRates;
  };

 private:
  std::vector<TDevice> Enumerate() const;
  std::string folder_;
  std::mutex mutex_;
  std::vector<TDevice> devices_;
};

}  // namespace video
