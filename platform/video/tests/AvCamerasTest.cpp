#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "video/AvCameras.h"

using namespace video;

namespace {

// A blue picture with a green box in its top-left quarter-by-quarter corner.
const std::string kPicture =
    "color=c=0x2040C0:size=320x240:rate=15,drawbox=x=0:y=0:w=80:h=60:color=0x20C040:t=fill";

// Frames as a stream hands them over, kept until the test has what it waits for.
struct TFrames {
  std::mutex mutex;
  std::condition_variable arrived;
  int count = 0;
  std::vector<uint8_t> third;
  int32_t length = 0;
  std::thread::id thread;

  TFrameHandler Handler() {
    return [this](const uint8_t* data, int32_t n) {
      std::lock_guard<std::mutex> lock(mutex);
      if (++count == 3) third.assign(data, data + n);
      length = n;
      thread = std::this_thread::get_id();
      arrived.notify_all();
    };
  }
  bool WaitFor(int n) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::milliseconds(standin::kHangBoundMs), [&] { return count >= n; });
  }
};

// The pixel at (x, y) counted from the picture's top-left, in a bottom-up BGR buffer.
const uint8_t* At(const std::vector<uint8_t>& p, int w, int h, int x, int y) {
  return p.data() + (static_cast<size_t>(h - 1 - y) * w + x) * 3;
}

void ExpectColour(const uint8_t* px, int b, int g, int r, int tolerance, const std::string& where) {
  EXPECT_NEAR(px[0], b, tolerance) << where;
  EXPECT_NEAR(px[1], g, tolerance) << where;
  EXPECT_NEAR(px[2], r, tolerance) << where;
}

// Three frames of the picture, JPEG-coded as many cameras send them.
std::string MakeJpegFile(const standin::TTempFolder& folder) {
  const std::string file = folder.Path() + "/camera.avi";
  const std::string make = "ffmpeg -nostdin -loglevel error -f lavfi -i '" + kPicture +
                           "' -frames:v 3 -c:v mjpeg -q:v 2 '" + file + "'";
  EXPECT_EQ(std::system(make.c_str()), 0);
  return file;
}

}  // namespace

// The path a camera's frames take (demux, decode, convert), fed by a generated
// picture and by a JPEG-coded file as many cameras send: upright, at the asked size.
TEST(AvCameras, PicturesArriveUprightAtTheAskedSizeOnTheReadersThread) {
  standin::TTempFolder folder;
  const std::string jpegFile = MakeJpegFile(folder);
  struct {
    TAvInput input;
    TMediaType type;
    int tolerance;
  } cases[] = {
      {{"lavfi", kPicture, {}}, {320, 240}, 4},
      {{"lavfi", kPicture, {}}, {160, 120}, 4},  // scaled by the converter
      {{"", jpegFile, {}}, {320, 240}, 12},
  };
  for (const auto& c : cases) {
    const std::string name = c.input.Url + " " + std::to_string(c.type.Width);
    TFrames frames;
    auto stream = OpenAvInput(c.input, c.type, frames.Handler());
    ASSERT_NE(stream, nullptr) << name;
    ASSERT_TRUE(frames.WaitFor(3)) << name;
    stream->Stop();
    const int w = c.type.Width, h = c.type.Height;
    std::lock_guard<std::mutex> lock(frames.mutex);
    EXPECT_EQ(frames.length, w * h * 3) << name;
    ASSERT_EQ(frames.third.size(), static_cast<size_t>(w * h * 3)) << name;
    EXPECT_NE(frames.thread, std::this_thread::get_id()) << name;
    ExpectColour(At(frames.third, w, h, w / 8, h / 8), 0x40, 0xC0, 0x20, c.tolerance, name + " box, top left");
    ExpectColour(At(frames.third, w, h, w * 7 / 8, h / 8), 0xC0, 0x40, 0x20, c.tolerance, name + " top right");
    ExpectColour(At(frames.third, w, h, w / 8, h * 7 / 8), 0xC0, 0x40, 0x20, c.tolerance, name + " bottom left");
  }
}

// An input that ends, as an unplugged camera does, is reported once on the main
// thread; once Stop has come the report is dropped, since its owner may be gone.
TEST(AvCameras, AnEndedInputIsReportedLostUnlessStopCameFirst) {
  rtl::TManualServices services;
  standin::TTempFolder folder;
  const std::string file = MakeJpegFile(folder);
  for (const bool stopFirst : {false, true}) {
    int lost = 0;
    std::thread::id lostThread;
    auto stream = OpenAvInput({"", file, {}}, {320, 240}, [](const uint8_t*, int32_t) {}, [&] {
      ++lost;
      lostThread = std::this_thread::get_id();
    });
    ASSERT_NE(stream, nullptr);
    if (stopFirst) {
      // The report waits in the main thread's queue while Stop comes.
      services.WaitForWork(standin::kHangBoundMs);
      ASSERT_EQ(services.PendingCalls(), 1u);
    } else {
      EXPECT_TRUE(services.RunUntil([&] { return lost > 0; }));
      EXPECT_EQ(lostThread, std::this_thread::get_id());
    }
    stream->Stop();
    services.Drain();
    EXPECT_EQ(lost, stopFirst ? 0 : 1) << stopFirst;
  }
}

// The driver's formats are listed under the codes the capture side scores (the codec
// library's raw-video codes), and asked of the device by the input's names.
TEST(AvCameras, DriverFormatsAreListedAsTheCaptureSideScoresThem) {
  const struct {
    uint32_t pixel;
    bool readable;
    uint32_t compression;
    uint16_t bits;
    const char* input;
  } cases[] = {
      {V4L2_PIX_FMT_YUV420, true, v4l2_fourcc('I', '4', '2', '0'), 12, "yuv420p"},
      {V4L2_PIX_FMT_YUYV, true, v4l2_fourcc('Y', 'U', 'Y', '2'), 16, "yuyv422"},
      {V4L2_PIX_FMT_BGR24, true, 0, 24, "bgr24"},
      {V4L2_PIX_FMT_MJPEG, true, V4L2_PIX_FMT_MJPEG, 24, "mjpeg"},
      {V4L2_PIX_FMT_SBGGR8, false, 0, 0, ""},  // raw sensor data: not read
  };
  for (const auto& c : cases) {
    TMediaType type;
    std::string input;
    ASSERT_EQ(V4L2MediaType(c.pixel, 640, 480, type, input), c.readable) << c.input;
    if (!c.readable) continue;
    EXPECT_EQ(type, (TMediaType{640, 480, c.compression, c.bits})) << c.input;
    EXPECT_EQ(input, c.input);
  }
}

// A machine without cameras lists none; nodes that are not capture devices, and
// devices that are gone, are passed over or refused without harm.
TEST(AvCameras, NoCaptureDeviceGivesAnEmptyListAndOtherNodesAreRefused) {
  standin::TTempFolder folder;
  TV4L2Cameras cameras(folder.Path());
  EXPECT_TRUE(cameras.Cameras().empty());

  const std::string regular = folder.Path() + "/video1";
  std::ofstream(regular) << "not a device";
  ASSERT_EQ(symlink("/dev/null", (folder.Path() + "/video0").c_str()), 0);
  std::ofstream(folder.Path() + "/videoX") << "";
  EXPECT_TRUE(cameras.Cameras().empty());
  EXPECT_EQ(cameras.Open(0, {320, 240}, [](const uint8_t*, int32_t) {}), nullptr);

  const TAvInput refused[] = {
      {"v4l2", folder.Path() + "/video7", {}},  // unplugged
      {"v4l2", "/dev/null", {}},                 // a character device that is no camera
      {"v4l2", regular, {}},
      {"", regular, {}},                         // not a picture at all
  };
  for (const TAvInput& in : refused)
    EXPECT_EQ(OpenAvInput(in, {320, 240}, [](const uint8_t*, int32_t) { ADD_FAILURE(); }), nullptr) << in.Url;
}

// A frame handler that waits for the main thread must not hang a Stop called there,
// on the machine's cameras' path as on the virtual camera.
TEST(CameraStop, OnTheMainThreadLetsAWaitingHandlerFinish) {
  rtl::TManualServices services;
  TVirtualCameras virtualCameras;
  virtualCameras.SetStepped(true);
  const std::function<std::unique_ptr<ICameraStream>(TFrameHandler)> opens[] = {
      [](TFrameHandler h) { return OpenAvInput({"lavfi", kPicture, {}}, {320, 240}, std::move(h)); },
      [&](TFrameHandler h) { return virtualCameras.Open(0, {320, 240}, std::move(h)); },
  };
  for (size_t k = 0; k < std::size(opens); ++k) {
    std::promise<void> entered;
    std::atomic<int> handled{0};
    auto stream = opens[k]([&](const uint8_t*, int32_t) {
      if (handled++ != 0) return;
      auto done = std::make_shared<std::promise<void>>();
      auto ran = done->get_future();
      rtl::Services().CallAfter([done] { done->set_value(); });
      entered.set_value();
      ran.wait();
    });
    ASSERT_NE(stream, nullptr) << k;
    std::thread stepper([&] { virtualCameras.Step(1); });  // moves only the stepped camera
    entered.get_future().wait();

    // Should Stop hang, the watchdog runs the waiting call itself, so the test fails
    // instead of hanging.
    std::mutex mutex;
    std::condition_variable cv;
    bool stopped = false, rescued = false;
    std::thread watchdog([&] {
      std::unique_lock<std::mutex> lock(mutex);
      if (!cv.wait_for(lock, std::chrono::milliseconds(standin::kHangBoundMs), [&] { return stopped; })) {
        rescued = true;
        lock.unlock();
        services.Drain();
      }
    });
    stream->Stop();
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopped = true;
    }
    cv.notify_all();
    watchdog.join();
    stepper.join();
    EXPECT_FALSE(rescued) << k;
  }
}
