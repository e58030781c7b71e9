#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "media/VideoCompress.h"
#include "testing/ManualServices.h"
#include "transportui/VideoDraw.h"
#include "vcl/Forms.h"
#include "video/Camera.h"

using namespace vizu;

namespace {

struct PacingCase {
  const char* name;
  int audioDelay, intervalSum, intervalCount, queued, noPictureTicks;
  int heldMs;          // how long after the last frame the next one is released
  int sumAfterTaking;  // IntervalSum once it is
};

// A small tile that paints its video draw's last picture centred, as the classroom's will.
class TTile : public QWidget {
 public:
  explicit TTile(TVideoDraw& draw) : draw_(draw) { setAttribute(Qt::WA_OpaquePaintEvent); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::darkGray);
    draw_.Tick();
    draw_.DrawOn(p);
  }

 private:
  TVideoDraw& draw_;
};

// Camera pictures (320x240 unless said) to H.264 of the same size at 15 frames a second.
bool OpenCompressor(TVideoCompress& comp, int32_t width = 320, int32_t height = 240) {
  TFrameFormat format;
  BuildFrameFormat(0, width, height, format);
  TVideoCompressInfo info;
  info.OutWidth = width;
  info.OutHeight = height;
  info.Fps = 15;
  return comp.Open(format, info, false) == 0 && comp.Status == 0;
}

std::vector<uint8_t> KeyFrame() {
  TVideoCompress comp;
  if (!OpenCompressor(comp)) return {};
  TFrameBuffer frame;
  frame.Own(320 * 240 * 3);
  video::TVirtualCameras::Paint(frame.Data, 320, 240, 1);
  comp.CompressFrame(&frame, true);
  return {comp.OutBlock() + TVideoCompress::kHeadBytes,
          comp.OutBlock() + TVideoCompress::kHeadBytes + comp.LastSize};
}

// Total length, info length, data length, the info header (width and height at 4
// and 8, where there is room) and the data.
std::vector<uint8_t> RoomPacket(int infoLength, const std::vector<uint8_t>& data, int totalDelta = 0,
                                int32_t width = 320, int32_t height = 240) {
  std::vector<uint8_t> info(static_cast<size_t>(infoLength), 0);
  const int32_t fields[] = {40, width, height};
  std::memcpy(info.data(), fields, std::min<size_t>(info.size(), sizeof fields));
  std::vector<uint8_t> p(5);
  const int total = 5 + infoLength + static_cast<int>(data.size()) + totalDelta;
  p[0] = total & 0xFF;
  p[1] = total >> 8;
  p[2] = static_cast<uint8_t>(infoLength);
  p[3] = data.size() & 0xFF;
  p[4] = (data.size() >> 8) & 0xFF;
  p.insert(p.end(), info.begin(), info.end());
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

}  // namespace

TEST(VideoDraw, FramesAreReleasedBehindTheAudio) {
  const PacingCase cases[] = {
      {"defaults, no audio queued", 0, 1000, 10, 1, 100, 75, 1000},
      {"video shorter than the audio", 2000, 1000, 10, 5, 0, 200, 1000},
      {"a long queue goes at once and shortens the interval", 0, 1000, 10, 31, 0, 0, 750},
      {"video a frame longer than the audio goes at once", 300, 1000, 10, 5, 0, 0, 1000},
      {"video as long as the audio waits for the gap", 400, 1000, 10, 5, 0, 75, 1000},
  };
  for (const PacingCase& c : cases) {
    SCOPED_TRACE(c.name);
    rtl::TManualServices services;
    TVideoDraw draw(0, false);
    draw.IntervalSum = c.intervalSum;
    draw.IntervalCount = c.intervalCount;
    draw.NoPictureTicks = c.noPictureTicks;
    const uint8_t byte = 1;
    for (int i = 0; i < c.queued; ++i) draw.Enqueue(&byte, 1);
    bool taken = false;
    if (c.heldMs > 0) {
      services.Advance(c.heldMs - 1);
      draw.TakeNextFrame(c.audioDelay, taken);
      EXPECT_FALSE(taken);
      services.Advance(1);
    }
    draw.TakeNextFrame(c.audioDelay, taken);
    EXPECT_TRUE(taken);
    EXPECT_EQ(draw.Queued, c.queued - 1);
    EXPECT_EQ(draw.IntervalSum, c.sumAfterTaking);
  }
}

// While the speaker's voice comes, a picture goes when the voice that came after it
// says its moment plays, not when the queue's length matches the audio still queued:
// the pictures keep their own spacing, wait for the voice that places them, and go by
// the queue's pacing again once the voice stops.
TEST(VideoDraw, PicturesGoAtTheirVoicesMoment) {
  rtl::TManualServices services;
  TVideoDraw draw(0, false);
  auto put = [&](uint8_t n) { draw.Enqueue(&n, 1); };
  auto take = [&] {
    bool taken = false;
    const std::vector<uint8_t> f = draw.TakeNextFrame(0, taken);
    return taken && f.size() == 1 ? int{f[0]} : -1;
  };
  put(1);
  services.Advance(40);
  put(2);
  services.Advance(60);
  draw.VoiceMixed(250);  // due at 250 and 290
  services.Advance(20);
  put(3);  // no voice after it yet
  services.Advance(129);
  EXPECT_EQ(take(), -1) << "at 249, with no audio queued";
  services.Advance(1);
  EXPECT_EQ(take(), 1);
  EXPECT_EQ(take(), -1);
  services.Advance(40);
  EXPECT_EQ(take(), 2);
  services.Advance(110);
  EXPECT_EQ(take(), -1) << "the third waits for its voice";
  draw.VoiceMixed(250);  // came at 120: due at 370, now 400
  EXPECT_EQ(take(), 3);

  for (int i = 0; i < 30; ++i) put(static_cast<uint8_t>(10 + i));
  EXPECT_EQ(take(), 10) << "a full queue goes whatever the voice says";
  draw.Clear();
  put(50);
  services.Advance(999);
  EXPECT_EQ(take(), -1);
  services.Advance(1);
  EXPECT_EQ(take(), 50) << "a second without voice: paced by the queue again";
}

TEST(VideoDraw, RelayedRunsStartEveryFifteenthFrame) {
  TVideoDraw draw(0, false);
  const std::pair<int, bool> frames[] = {{16, true}, {17, true}, {18, true}, {20, false}, {21, false}, {31, true}};
  for (auto [n, accepted] : frames) EXPECT_EQ(draw.AcceptFrameNo(n), accepted) << n;
  EXPECT_EQ(draw.LastFrameNo, 31);
}

TEST(VideoDraw, VoiceLevelIsTheRootOverTen) {
  TVideoDraw draw(0, false);
  for (auto [level, shown] : {std::pair{10000, 10}, {99, 0}, {0, 0}, {-5, -1}}) {
    draw.SetVoiceLevel(level);
    EXPECT_EQ(draw.VoiceLevel, shown) << level;
  }
}

// Only well-formed relayed packets reach the decoder. An info header too short to
// hold the picture's width and height is one that is not.
TEST(VideoDraw, MalformedRoomPacketsAreDropped) {
  rtl::TManualServices services;
  const std::vector<uint8_t> key = KeyFrame();
  ASSERT_FALSE(key.empty());
  const struct {
    const char* name;
    std::vector<uint8_t> packet;
    bool shown;
  } cases[] = {
      {"whole", RoomPacket(40, key), true},
      {"info header of 8 bytes", RoomPacket(8, key), false},
      {"total differs from the bytes", RoomPacket(40, key, 1), false},
      {"no data", RoomPacket(40, {}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVideoDraw draw(0, false);
    int drawn = 0;
    draw.OnDraw = [&](TVideoDraw&) { ++drawn; };
    services.Advance(100);
    draw.PutVideoPacket(c.packet.data(), static_cast<int32_t>(c.packet.size()), 1, 0);
    EXPECT_EQ(drawn, c.shown ? 1 : 0);
    EXPECT_EQ(draw.Decoder != nullptr, c.shown);
    EXPECT_EQ(draw.NoPictureTicks, c.shown ? 0 : 100);
  }
  TVideoDraw draw(0, false);
  const uint8_t headOnly[6] = {28, 1, 64, 1, 240, 0};
  draw.PutFrame(headOnly, 6, 0);
  EXPECT_EQ(draw.Decoder, nullptr);
}

// Whatever size a packet or a frame's head names, the tile's buffers grow to at most
// the largest picture the coders make: as many pixels as 1920x1080, in any shape a
// screen has.
TEST(VideoDraw, PicturesLargerThanTheCodersMakeAreRefused) {
  rtl::TManualServices services;
  const std::vector<uint8_t> tenBytes(10, 0x41);
  const auto frameHead = [&](int32_t w, int32_t h) {
    std::vector<uint8_t> f = {28, 1, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8)};
    f.insert(f.end(), tenBytes.begin(), tenBytes.end());
    return f;
  };
  const struct {
    const char* name;
    std::function<void(TVideoDraw&)> put;
    int32_t openedWidth;  // 0: no decoder opened
  } cases[] = {
      {"a 55-byte room packet naming 12000x12000",
       [&](TVideoDraw& d) {
         const auto p = RoomPacket(40, tenBytes, 0, 12000, 12000);
         ASSERT_EQ(p.size(), 55u);
         d.PutVideoPacket(p.data(), 55, 1, 0);
       },
       0},
      {"a room packet one pixel too wide",
       [&](TVideoDraw& d) { d.PutVideoPacket(RoomPacket(40, tenBytes, 0, 1921, 1080).data(), 55, 1, 0); }, 0},
      {"a room packet one row too high",
       [&](TVideoDraw& d) { d.PutVideoPacket(RoomPacket(40, tenBytes, 0, 1920, 1081).data(), 55, 1, 0); }, 0},
      {"a strip wider than any screen",
       [&](TVideoDraw& d) { d.PutVideoPacket(RoomPacket(40, tenBytes, 0, 8208, 16).data(), 55, 1, 0); }, 0},
      {"a negative height", [&](TVideoDraw& d) { d.PutVideoPacket(RoomPacket(40, tenBytes, 0, 320, -240).data(), 55, 1, 0); },
       0},
      {"a frame head naming 12000x12000", [&](TVideoDraw& d) { d.PutFrame(frameHead(12000, 12000).data(), 16, 0); }, 0},
      {"a stream frame of 12000x12000", [&](TVideoDraw& d) { d.PutStreamFrame(tenBytes.data(), 10, 28, 12000, 12000, 0, 0); },
       0},
      {"the largest room packet",
       [&](TVideoDraw& d) { d.PutVideoPacket(RoomPacket(40, tenBytes, 0, 1920, 1080).data(), 55, 1, 0); }, 1920},
      {"a strip of a wide screen, as the desktop share sends it unscaled",
       [&](TVideoDraw& d) { d.PutVideoPacket(RoomPacket(40, tenBytes, 0, 2560, 156).data(), 55, 1, 0); }, 2560},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVideoDraw draw(0, false);
    draw.SetPanel(nullptr, 0, 0, 320, 240);
    services.Advance(100);
    c.put(draw);
    ASSERT_EQ(draw.Decoder != nullptr, c.openedWidth > 0);
    size_t held = draw.Scaler.Unscaled.Bits.size() + draw.Scaler.Scaled.Bits.size();
    if (draw.Decoder) {
      EXPECT_EQ(draw.Decoder->Width, c.openedWidth);
      held += static_cast<size_t>(draw.Decoder->Picture.Size) + static_cast<size_t>(draw.Decoder->InCapacity);
    }
    EXPECT_LE(held, 4u * (1920 * 1080 * 3 + 2048));
  }
}

// The coded stream names its own size: a picture larger than the coders make is not
// taken, even in a stream announced at a size that is.
TEST(VideoDraw, ADecodedPictureLargerThanTheCodersMakeIsDropped) {
  rtl::TManualServices services;
  for (const QSize coded : {QSize(8208, 16), QSize(1936, 1088)}) {
    SCOPED_TRACE(coded.width());
    TVideoCompress comp;
    ASSERT_TRUE(OpenCompressor(comp, coded.width(), coded.height()));
    TFrameBuffer frame;
    frame.Own(coded.width() * coded.height() * 3);
    comp.CompressFrame(&frame, true);
    ASSERT_GT(comp.LastSize, 0);
    std::vector<uint8_t> block(comp.OutBlock(), comp.OutBlock() + TVideoCompress::kHeadBytes + comp.LastSize);
    const uint8_t announced[] = {64, 1, 240, 0};  // 320x240
    std::memcpy(block.data() + 2, announced, sizeof announced);

    TVideoDraw draw(0, false);
    services.Advance(100);
    draw.PutFrame(block.data(), static_cast<int32_t>(block.size()), 0);
    ASSERT_NE(draw.Decoder, nullptr);
    EXPECT_EQ(draw.Decoder->Picture.Count, 0);
    EXPECT_EQ(draw.Decoder->DecodedFormat.header->biWidth, 320);
    EXPECT_LE(draw.Decoder->Picture.Size, 320 * 240 * 3 + 2048);
  }
}

TEST(VideoDraw, ClearDropsTheQueueAndThePendingPicture) {
  TVideoDraw draw(0, false);
  draw.SetPanel(nullptr, 0, 0, 160, 120);
  const uint8_t byte = 1;
  draw.Enqueue(&byte, 1);
  TFrameBuffer raw;
  raw.Own(320 * 240 * 3);
  draw.Picture = &raw;
  draw.Clear();
  EXPECT_EQ(draw.Queued, 0);
  EXPECT_EQ(draw.NoPictureTicks, 100);
  int drawn = 0;
  draw.OnDraw = [&](TVideoDraw&) { ++drawn; };
  draw.Redraw();
  EXPECT_EQ(drawn, 0);
}

// The virtual camera's pictures go through the H.264 coder and the tile's decoder
// and are painted; the tile then looks like what the camera saw.
// Rows are as many bytes as their pixels take, 4-byte multiple or not: a width like
// 170 (510 bytes a row) must not shear.
TEST(VideoDraw, CameraPicturesReachTheTile) {
  vcl::Application().Initialize();
  rtl::TManualServices services;
  struct Case {
    int width, height, tileWidth, tileHeight;
  } cases[] = {{320, 240, 320, 240}, {320, 240, 160, 120}, {170, 128, 170, 128}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.width) + " to " + std::to_string(k.tileWidth));
    video::TVirtualCameras cameras;
    cameras.SetStepped(true);
    TFrameBuffer frame;
    frame.Own(k.width * k.height * 3);
    auto stream = cameras.Open(0, {k.width, k.height, 0, 24}, [&](const uint8_t* data, int32_t length) {
      std::memcpy(frame.Data, data, std::min<size_t>(static_cast<size_t>(length), static_cast<size_t>(frame.Size)));
      frame.Length = length;
    });
    ASSERT_TRUE(stream);
    TVideoCompress comp;
    ASSERT_TRUE(OpenCompressor(comp, k.width, k.height));

    TVideoDraw draw(0, false);
    TTile tile(draw);
    tile.resize(k.tileWidth, k.tileHeight);
    draw.SetPanel(&tile, 0, 0, k.tileWidth, k.tileHeight);
    int drawn = 0;
    draw.OnDraw = [&](TVideoDraw&) { ++drawn; };
    for (int n = 0; n < 8; ++n) {
      cameras.Step(1);
      comp.CompressFrame(&frame, n == 0);
      ASSERT_GT(comp.LastSize, 0);
      services.Advance(100);
      draw.PutFrame(comp.OutBlock(), comp.LastSize + TVideoCompress::kHeadBytes, 0);
    }
    EXPECT_EQ(drawn, 8);
    EXPECT_EQ(draw.Scaler.CenterRect.size(), QSize(k.tileWidth, k.tileHeight));

    const QImage shot = tile.grab().toImage().convertToFormat(QImage::Format_RGB888);
    // The camera's last picture, bottom-up BGR, sampled where the tile shows it.
    const int scale = k.width / k.tileWidth;
    long diff = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const uint8_t* src =
            frame.Data + (static_cast<size_t>(k.height - 1 - y * scale) * k.width + x * scale) * 3;
        const QRgb px = shot.pixel(x, y);
        diff += std::abs(qRed(px) - src[2]) + std::abs(qGreen(px) - src[1]) + std::abs(qBlue(px) - src[0]);
      }
    EXPECT_LT(diff / (shot.width() * shot.height() * 3), 12);
    if (const char* dir = std::getenv("VIZU_SHOTS_DIR"); dir && &k == &cases[0])
      shot.save(QString::fromUtf8(dir) + "/video-tile.png");
    stream->Stop();
  }
}
