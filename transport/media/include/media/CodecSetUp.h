#pragma once
// What the media code needs before any stream opens: the codecs present in this
// build of the codec libraries, the H.264 encoder's settings, and the small helpers
// the capture, coding and streaming code share.
#include <cstdint>
#include <memory>
#include <string>

namespace vizu {

// The encoder's settings for the camera picture: a key frame every KeyInt frames at
// a fixed quantiser, tuned so that a frame leaves as soon as it is coded.
struct TX264Settings {
  int KeyInt = 60;
  int Qp = 28;
  std::string Preset = "fast";
  bool ZeroLatency = true;
  bool FastDecode = true;
  // The "tune" option the encoder takes for the two flags above ("" for none).
  std::string Tune() const;
};

// Which codecs this build can use, found by their library names.
struct TMediaCodecs {
  bool Mp3Encoder = false;   // libmp3lame
  bool AacEncoder = false;   // "aac"
  bool AacDecoder = false;   // "aac"
  bool H264Encoder = false;  // "libx264"
  bool H264Decoder = false;  // "h264"
  bool Wmv3Decoder = false;  // "wmv3"
  TX264Settings X264;
};

// The program's codec table, filled by CodecSetUp.
TMediaCodecs& MediaCodecs();

// Looks every codec up, logs one line per missing one, and fixes the voice format.
const TMediaCodecs& CodecSetUp();
// The program's start: the voice format fixed now, before any window; the codecs
// looked up when the codec libraries are first opened, before anything codes.
void StartCodecSetUp();

// The mmioFOURCC rule: C1 in the lowest byte.
constexpr int32_t MakeCodecFourCC(char c1, char c2, char c3, char c4) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(c1)) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c2)) << 8) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c3)) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(c4)) << 24));
}
inline constexpr int32_t H264FourCC = MakeCodecFourCC('H', '2', '6', '4');
inline constexpr int32_t Wmv3FourCC = MakeCodecFourCC('W', 'M', 'V', '3');

// The largest picture the coders and the tiles deal with: as many pixels as 1920x1080,
// in any shape up to the widest screen a strip of which the desktop share sends
// unscaled. A size named by the wire (a packet's format header, a frame's head, the
// stream's metadata, the coded stream itself) sizes buffers of three bytes a pixel,
// so anything larger is refused.
inline constexpr int32_t kMaxPictureSide = 8192;
inline constexpr int64_t kMaxPicturePixels = 1920 * 1080;
constexpr bool PictureSizeTaken(int32_t Width, int32_t Height) {
  return Width > 0 && Height > 0 && Width <= kMaxPictureSide && Height <= kMaxPictureSide &&
         int64_t{Width} * Height <= kMaxPicturePixels;
}

// The 40-byte BITMAPINFOHEADER, little-endian as it travels.
#pragma pack(push, 1)
struct TBitmapInfoHeader {
  uint32_t biSize = 40;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 1;
  uint16_t biBitCount = 24;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  int32_t biXPelsPerMeter = 0;
  int32_t biYPelsPerMeter = 0;
  uint32_t biClrUsed = 0;
  uint32_t biClrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(TBitmapInfoHeader) == 40);

struct TFrameFormat {
  int32_t size = 0;
  std::unique_ptr<TBitmapInfoHeader> header;
};

// A 24-bit frame header of Width x Height with the given compression; the caller
// owns it through Format.
TBitmapInfoHeader* BuildFrameFormat(uint32_t Compression, int32_t Width, int32_t Height, TFrameFormat& Format);

// Takes the next key=value item off a comma-separated option text; false, with
// nothing changed, when no "=" is left.
bool ParseOption(std::string& Text, std::string& Key, std::string& Value);

}  // namespace vizu
