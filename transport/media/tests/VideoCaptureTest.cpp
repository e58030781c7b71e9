/*
 * Checks how a capture picks a picture format, takes frames from a camera and ends. Most tests
 * install a camera system for their own scope, start a TVideoCapture on it and read back its
 * flags, counters and frame record. The last one opens no camera and passes frames in directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "media/VideoCapture.h"
#include "rtl/Gbk.h"
#include "testing/TempFolder.h"
#include "video/AvCameras.h"
#include "testing/ManualServices.h"

using namespace vizu;

namespace {
constexpr uint32_t I420 = 0x30323449, YUY2 = 0x32595559;
}

TEST(VideoCapture, MediaTypesAreScoredBySizeThenPixelFormat) {
  struct TCase {
    video::TMediaType type;
    int32_t score;
  };
  const TCase cases[] = {
      {{320, 240, I420, 12}, 200},
      {{640, 480, 0, 24}, 60},
      {{160, 120, 0, 24}, 10},
      {{1280, 720, YUY2, 16}, 90},
      {{320, 240, 0x3447504D, 24}, 0},  // MPG4: not a raw picture
  };
  for (const TCase& c : cases) EXPECT_EQ(ScoreMediaType(c.type), c.score) << c.type.Width << " " << c.type.Compression;
  // The result is an index: the second type scores 200 against 60, so the larger picture loses.
  EXPECT_EQ(ChooseMediaType({{640, 480, 0, 24}, {320, 240, I420, 12}}), 1);
  EXPECT_EQ(ChooseMediaType({{160, 120, 0, 24}}), 0);
  // With nothing but zero scores the answer is still index 0, so the index alone does not tell
  // that a type is usable.
  EXPECT_EQ(ChooseMediaType({{320, 240, 0x3447504D, 24}, {160, 120, 0x3447504D, 24}}), 0);

}

TEST(VideoCapture, TheVirtualCameraDeliversNumberedFramesOnItsThread) {
  rtl::TManualServices services;
  video::TVirtualCameras cameras({{"Virtual Camera", {{640, 480, 0, 24}, {320, 240, I420, 12}}}});
  // Frames come when Step asks for them, which makes the exact counts below possible.
  cameras.SetStepped(true);
  rtl::TInstallScope<video::ICameraSystem> use(cameras);
  TVideoCapture capture;
  std::vector<uint32_t> counters;
  std::thread::id handlerThread;
  // Runs on the camera's thread and fills the vector without a lock; the checks rely on Step
  // having delivered its frames when it returns.
  capture.OnFrame = [&](TVideoCapture& sender, int32_t code) {
    EXPECT_EQ(code, 800);
    handlerThread = std::this_thread::get_id();
    counters.push_back(video::TVirtualCameras::ReadCounter(sender.Frame->Data, 320, 240));
    sender.Frame->Done = 1;
  };
  capture.Start(true);  // one camera: no dialog
  ASSERT_TRUE(capture.Capturing);
  EXPECT_EQ(capture.ActualWidth, 320);
  // 320 * 240 * 3: the capture hands on 24-bit pictures although the chosen I420 type has 12 bits
  // per pixel.
  EXPECT_EQ(capture.FrameFormat.header->biSizeImage, 230400u);
  cameras.Step(3);
  EXPECT_EQ(counters, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_NE(handlerThread, std::this_thread::get_id());
  EXPECT_EQ(capture.FrameCount, 3);
  EXPECT_EQ(capture.Frame->Count, 3);
  capture.Stop();
  EXPECT_FALSE(capture.Capturing);
  cameras.Step(1);  // stopped: nothing arrives
  EXPECT_EQ(counters.size(), 3u);
}

TEST(VideoCapture, NoCameraOrACancelledChoiceStartsNothing) {
  rtl::TManualServices services;
  video::TVirtualCameras none(std::vector<video::TCameraInfo>{});
  rtl::TInstallScope<video::ICameraSystem> use(none);
  TVideoCapture capture;
  // The argument decides whether a missing camera is reported: true stays silent, false shows one
  // message box.
  capture.Start(true);
  EXPECT_FALSE(capture.Capturing);
  EXPECT_TRUE(services.Boxes.empty());
  capture.Start(false);
  EXPECT_FALSE(capture.Capturing);
  ASSERT_EQ(services.Boxes.size(), 1u);
  EXPECT_EQ(services.Boxes[0].Text, rtl::Gbk("没有找到摄像设备"));

  video::TVirtualCameras two({{"A", {{320, 240, 0, 24}}}, {"B", {{320, 240, 0, 24}}}});
  // Installed over the first system, and gone before it, since scopes end in reverse order.
  rtl::TInstallScope<video::ICameraSystem> useTwo(two);
  capture.Start(true);  // no dialog installed: cancelled
  EXPECT_FALSE(capture.Capturing);
}

// A camera that goes away stops the capture by itself; here a camera recording that
// ends, read on the machine cameras' path.
TEST(VideoCapture, ALostCameraStopsTheCapture) {
  rtl::TManualServices services;
  standin::TTempFolder folder;
  const std::string file = folder.Path() + "/camera.avi";
  const std::string make = "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=320x240:rate=15 -frames:v 3 "
                           "-c:v mjpeg '" + file + "'";
  // Needs ffmpeg on the machine; without the recording the rest would have nothing to read, so the
  // test ends here.
  ASSERT_EQ(std::system(make.c_str()), 0);
  class TRecordedCamera : public video::ICameraSystem {
   public:
    explicit TRecordedCamera(std::string file) : file_(std::move(file)) {}
    std::vector<video::TCameraInfo> Cameras() override { return {{"Recorded", {{320, 240, 0, 24}}}}; }
    // The handlers pass straight through, so the end of the recording reaches the capture as a
    // lost camera would.
    std::unique_ptr<video::ICameraStream> Open(int, const video::TMediaType& Type, video::TFrameHandler OnFrame,
                                               video::TLostHandler OnLost) override {
      return video::OpenAvInput({"", file_, {}}, Type, std::move(OnFrame), std::move(OnLost));
    }

   private:
    std::string file_;
  } camera(file);
  rtl::TInstallScope<video::ICameraSystem> use(camera);
  TVideoCapture capture;
  capture.Start(true);
  ASSERT_TRUE(capture.Capturing);
  // Nobody calls Stop here: the capture has to clear the flag itself while the services run.
  EXPECT_TRUE(services.RunUntil([&] { return !capture.Capturing; }));
  EXPECT_EQ(capture.FrameCount, 3);
}

// A frame smaller than the first was copied at full length into the camera's buffer.
TEST(VideoCapture, ASmallFrameIsCopiedIntoTheRecordsOwnBufferAtItsLength) {
  TVideoCapture capture;
  // No camera is opened, so the flag is set by hand.
  capture.Capturing = 1;
  std::vector<uint8_t> large(640 * 480 * 3, 1), small(160 * 120 * 3, 2);
  capture.FrameArrived(large.data(), static_cast<int32_t>(large.size()));
  EXPECT_EQ(capture.Frame->Data, large.data());  // read in place
  EXPECT_EQ(capture.Frame->Length, 640 * 480 * 3);
  capture.FrameArrived(small.data(), static_cast<int32_t>(small.size()));
  EXPECT_NE(capture.Frame->Data, large.data());
  EXPECT_NE(capture.Frame->Data, small.data());
  EXPECT_EQ(capture.Frame->Length, 160 * 120 * 3);
  // Size is the room in the record's own buffer, 230400 bytes, and Length the part in use, 57600.
  EXPECT_EQ(capture.Frame->Size, 320 * 240 * 3);
  // The last byte of the small frame, 160 * 120 * 3 - 1, shows that it was copied to its end.
  EXPECT_EQ(capture.Frame->Data[57599], 2);
  // The first frame was read in place; the second must not have been written over it.
  EXPECT_EQ(large[0], 1);
  EXPECT_EQ(capture.Frame->Count, 2);
  capture.Capturing = 0;
}
