/*
 * Lists the capture devices of a V4L2 system and opens one by its place in that list. A scan of
 * the device folder asks the capture nodes for their pixel formats, frame sizes and frame
 * intervals, and turns the formats found in a fixed table into media types. Cameras keeps the
 * scan's result under a mutex and Open looks up an index and a type in it, so Open finds nothing
 * until Cameras has run. The stream itself comes from OpenAvInput, which gets the node's path and
 * the options the scan worked out.
 */
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "rtl/Gbk.h"
#include "video/AvCameras.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

namespace video {

namespace {

// Closes its descriptor when the scope ends, which covers each early continue in Enumerate's loop.
// A negative value, from a failed open, is held but not closed.
class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Repeats a request that a signal interrupted, so the loops below can take a negative result as
// the end of a list.
int Xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = ioctl(fd, request, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

// The driver's pixel formats the media library reads, and how it is asked for them.
struct TPixel {
  uint32_t V4L2;
  AVPixelFormat Raw;         // AV_PIX_FMT_NONE for a compressed format
  const char* Codec = nullptr;
};
// A row has either a raw format or a codec name; a driver format without a row is not listed.
const TPixel kPixels[] = {
    {V4L2_PIX_FMT_YUV420, AV_PIX_FMT_YUV420P},   {V4L2_PIX_FMT_YUYV, AV_PIX_FMT_YUYV422},
    {V4L2_PIX_FMT_UYVY, AV_PIX_FMT_UYVY422},     {V4L2_PIX_FMT_YUV422P, AV_PIX_FMT_YUV422P},
    {V4L2_PIX_FMT_NV12, AV_PIX_FMT_NV12},        {V4L2_PIX_FMT_GREY, AV_PIX_FMT_GRAY8},
    {V4L2_PIX_FMT_BGR24, AV_PIX_FMT_BGR24},      {V4L2_PIX_FMT_RGB24, AV_PIX_FMT_RGB24},
    {V4L2_PIX_FMT_RGB565, AV_PIX_FMT_RGB565LE},  {V4L2_PIX_FMT_MJPEG, AV_PIX_FMT_NONE, "mjpeg"},
    {V4L2_PIX_FMT_H264, AV_PIX_FMT_NONE, "h264"},
};

std::vector<std::pair<uint32_t, uint32_t>> FrameSizes(int fd, uint32_t pixel) {
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  v4l2_frmsizeenum s{};
  s.pixel_format = pixel;
  for (s.index = 0; Xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &s) == 0; ++s.index) {
    if (s.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
      sizes.emplace_back(s.discrete.width, s.discrete.height);
      continue;
    }
    // A range: its ends, and 320x240 when the range holds it.
    const v4l2_frmsize_stepwise& r = s.stepwise;
    // Both ends go in even when they are equal or are 320x240 themselves; ListMediaTypes drops the
    // repeats.
    sizes.emplace_back(r.min_width, r.min_height);
    // A value fits only if whole steps from the minimum reach it: from 160 in steps of 16, 320 is
    // ten steps up; from 48 in steps of 32 it is missed. Step 0 is tested first, as the remainder
    // would divide by zero.
    const auto holds = [](uint32_t v, uint32_t lo, uint32_t hi, uint32_t step) {
      return v >= lo && v <= hi && (step == 0 || (v - lo) % step == 0);
    };
    if (holds(320, r.min_width, r.max_width, r.step_width) && holds(240, r.min_height, r.max_height, r.step_height))
      sizes.emplace_back(320, 240);
    sizes.emplace_back(r.max_width, r.max_height);
    break;
  }
  return sizes;
}

// The fastest rate the driver offers at that size, as the input's "framerate"
// option; empty to leave the driver's own.
std::string FastestRate(int fd, uint32_t pixel, uint32_t width, uint32_t height) {
  v4l2_frmivalenum i{};
  i.pixel_format = pixel;
  i.width = width;
  i.height = height;
  v4l2_fract best{0, 0};
  for (i.index = 0; Xioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &i) == 0; ++i.index) {
    const v4l2_fract f = i.type == V4L2_FRMIVAL_TYPE_DISCRETE ? i.discrete : i.stepwise.min;
    // Intervals are seconds per frame, so the smallest is the fastest. Cross-multiplying in 64
    // bits compares them without rounding or overflow: 1/30 beats 1/15 because 1 * 15 < 1 * 30. A
    // zero best.denominator means none is kept yet.
    if (f.numerator && f.denominator &&
        (!best.denominator || uint64_t{f.numerator} * best.denominator < uint64_t{best.numerator} * f.denominator))
      best = f;
    if (i.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
  }
  if (!best.denominator) return {};
  // Turned over from interval to rate: 1/30 becomes "30/1".
  return std::to_string(best.denominator) + "/" + std::to_string(best.numerator);
}

// Fills three lists in step: entry k of InputFormats and FrameRates belongs to entry k of
// MediaTypes, which Open relies on. Of equal types the first one found stays.
void ListMediaTypes(int fd, TV4L2Cameras::TDevice& d) {
  v4l2_fmtdesc f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  for (f.index = 0; Xioctl(fd, VIDIOC_ENUM_FMT, &f) == 0; ++f.index) {
    for (const auto& [w, h] : FrameSizes(fd, f.pixelformat)) {
      TMediaType t;
      std::string inputFormat;
      if (!V4L2MediaType(f.pixelformat, w, h, t, inputFormat) ||
          std::find(d.Info.MediaTypes.begin(), d.Info.MediaTypes.end(), t) != d.Info.MediaTypes.end())
        continue;
      d.Info.MediaTypes.push_back(t);
      d.InputFormats.push_back(inputFormat);
      d.FrameRates.push_back(FastestRate(fd, f.pixelformat, w, h));
    }
  }
}

}  // namespace

// Returns false, with Type and InputFormat untouched, for a format outside kPixels or a side that
// is 0 or above 8192.
bool V4L2MediaType(uint32_t Pixel, uint32_t Width, uint32_t Height, TMediaType& Type, std::string& InputFormat) {
  const TPixel* p =
      std::find_if(std::begin(kPixels), std::end(kPixels), [&](const TPixel& k) { return k.V4L2 == Pixel; });
  if (p == std::end(kPixels) || Width == 0 || Height == 0 || Width > 8192 || Height > 8192) return false;
  Type = TMediaType{static_cast<int32_t>(Width), static_cast<int32_t>(Height), 0, 24};
  InputFormat = p->Codec ? p->Codec : av_get_pix_fmt_name(p->Raw);
  // Uncompressed RGB is compression 0; the raw layouts go by the code the codec
  // library's table gives them, which is what the capture side scores, not the driver's.
  if (p->Raw == AV_PIX_FMT_BGR24) return true;
  Type.Compression = Pixel;
  if (p->Raw != AV_PIX_FMT_NONE) {
    // A raw format without a tag keeps the driver's code set above.
    if (const unsigned tag = avcodec_pix_fmt_to_codec_tag(p->Raw)) Type.Compression = tag;
    Type.BitCount = static_cast<uint16_t>(av_get_bits_per_pixel(av_pix_fmt_desc_get(p->Raw)));
  }
  return true;
}

TV4L2Cameras::TV4L2Cameras(std::string DeviceFolder) : folder_(std::move(DeviceFolder)) {}

std::vector<TV4L2Cameras::TDevice> TV4L2Cameras::Enumerate() const {
  std::vector<std::pair<unsigned long, std::string>> nodes;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder_, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // One to six digits may follow "video", so stoul below cannot overflow.
    if (name.size() > 5 && name.size() < 12 && name.starts_with("video") &&
        std::all_of(name.begin() + 5, name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      nodes.emplace_back(std::stoul(name.substr(5)), it->path().string());
  }
  // Sorted by number, so video2 comes before video10; a folder is read in no particular order, and
  // Open's index counts in this one.
  std::sort(nodes.begin(), nodes.end());
  std::vector<TDevice> devices;
  for (const auto& node : nodes) {
    const TFd fd(open(node.second.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) continue;
    v4l2_capability cap{};
    if (Xioctl(fd.get(), VIDIOC_QUERYCAP, &cap) < 0) continue;
    // A camera also shows metadata and output nodes; only its capture node is read.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) continue;
    TDevice d;
    d.Path = node.second;
    const char* card = reinterpret_cast<const char*>(cap.card);
    d.Info.FriendlyName = rtl::Utf8ToGbk(std::string(card, strnlen(card, sizeof cap.card)));
    ListMediaTypes(fd.get(), d);
    devices.push_back(std::move(d));
  }
  return devices;
}

std::vector<TCameraInfo> TV4L2Cameras::Cameras() {
  std::vector<TDevice> found = Enumerate();
  std::vector<TCameraInfo> infos;
  for (const TDevice& d : found) infos.push_back(d.Info);
  // Locked only now, so probing the devices does not hold up an Open on another thread.
  std::lock_guard<std::mutex> lock(mutex_);
  devices_ = std::move(found);
  return infos;
}

// Index counts in the list the last Cameras call stored. An index outside it, or a type that
// camera did not list, gives null.
std::unique_ptr<ICameraStream> TV4L2Cameras::Open(int Index, const TMediaType& Type, TFrameHandler OnFrame,
                                                  TLostHandler OnLost) {
  TAvInput input;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Index < 0 || Index >= static_cast<int>(devices_.size())) return nullptr;
    const TDevice& d = devices_[static_cast<size_t>(Index)];
    const auto t = std::find(d.Info.MediaTypes.begin(), d.Info.MediaTypes.end(), Type);
    if (t == d.Info.MediaTypes.end()) return nullptr;
    const size_t k = static_cast<size_t>(t - d.Info.MediaTypes.begin());
    input.Format = "v4l2";
    input.Url = d.Path;
    input.Options = {{"input_format", d.InputFormats[k]},
                     {"video_size", std::to_string(Type.Width) + "x" + std::to_string(Type.Height)}};
    if (!d.FrameRates[k].empty()) input.Options.emplace_back("framerate", d.FrameRates[k]);
    input.NonBlocking = true;
  }
  // The lock is released by now: input holds its own copies, so a Cameras call may replace
  // devices_ while the device opens.
  return OpenAvInput(input, Type, std::move(OnFrame), std::move(OnLost));
}

}  // namespace video
