#pragma once
// The Flash export's movie work: a template movie (fetched once per run, or made by
// our own template builder) is patched tag by tag with the page picture, the lesson
// sound and the text data the movie's action script reads. Movies are plain bytes;
// the compressed form (CWS) is inflated with zlib before any patching.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vizu {

// SWF tag codes the export touches.
enum : uint16_t {
  kSwfEnd = 0,
  kSwfShowFrame = 1,
  kSwfDefineShape = 2,
  kSwfSetBackgroundColor = 9,
  kSwfDoAction = 12,
  kSwfDefineSound = 14,
  kSwfStartSound = 15,
  kSwfDefineBitsJpeg2 = 21,
  kSwfPlaceObject2 = 26,
  kSwfDefineSprite = 39,
  kSwfFrameLabel = 43,
  kSwfFileAttributes = 69,
};

// The patch routines copy the first 32 bytes as they are and walk tags from there.
inline constexpr size_t kSwfTagsStart = 32;

struct TSwfTag {
  uint16_t Code = 0;
  size_t Offset = 0;      // of the code word
  size_t HeaderSize = 0;  // 2 (short form) or 6 (long form)
  uint32_t Length = 0;    // of the body
  std::vector<TSwfTag> Inner;  // a sprite's own tags
  size_t BodyOffset() const { return Offset + HeaderSize; }
  size_t End() const { return BodyOffset() + Length; }
};

struct TSwfMovie {
  std::string Error;  // empty when every tag was read
  uint8_t Version = 0;
  uint32_t FileLength = 0;
  int32_t WidthTwips = 0;
  int32_t HeightTwips = 0;
  size_t TagsStart = 0;
  std::vector<TSwfTag> Tags;  // up to and including the end tag
};

// Reads an uncompressed movie's header and every tag down into the sprites. A tag
// running past its container, a missing end tag, bytes after it or a file length
// field that differs from the size are errors.
TSwfMovie WalkSwf(const std::string& fws);

// "FWS" with the rest deflated becomes "CWS"; the length field keeps the
// uncompressed size.
std::string CompressSwf(const std::string& fws);
// The uncompressed form of a movie; a movie already uncompressed is returned as it
// is; false for anything else or a stream that does not inflate.
bool InflateSwfBytes(const std::string& movie, std::string& fws);

// The template movie of the export (550 x 400 pixels): a picture with the shape that
// shows it, the sound, and the sprite whose action script defines EngCnt, EngArrStr,
// ChiCnt and ChiArrStr. compressed: the CWS form.
std::string BuildSwfTemplate(bool compressed);
// The bytes the picture-height service sends as hexadecimal for a picture of this
// size: the body of the shape that fills the movie with it.
std::string BuildSwfPictureShape(int32_t width, int32_t height);

// "temp/tempswf" of the program folder, renewed from the user service once per run;
// a file that cannot be deleted is used as it is.
void GetSwfTemplate(std::string& path);
// Forgets that the template was renewed in this run.
void ResetSwfTemplateRun();
// An uncompressed copy (path + "a") of a CWS movie, or the path itself for any other
// movie; empty when the file is missing or the copy cannot be made.
void InflateSwf(const std::string& path, std::string& path2);

// The picture step. The service tells which height the movie needs; when that
// differs from pictureHeight, refit(H) gives the picture redrawn at that height
// (empty: failed). False when the service gives no height, the template cannot be
// read or the output cannot be written.
using TSwfPictureRefit = std::function<std::string(int32_t height)>;
bool PutSwfPicture(const std::string& jpeg, int32_t pictureHeight, const TSwfPictureRefit& refit,
                   const std::string& templatePath, const std::string& output);
// The sound step; audioLength is the byte length of the exported 22050 Hz audio.
bool PutSwfSound(const std::string& mp3, int32_t rateFactor, int32_t audioLength, const std::string& templatePath,
                 const std::string& output);
// The text step: the constant pool of the template's first sprite is replaced.
bool PutSwfTexts(const std::string& engData, const std::string& chiData, int32_t engCount,
                 const std::string& output, const std::string& templatePath, int32_t chiCount);

// 32-bit pixels (colour in the low three bytes) of a bitmap the caller owns.
struct TPixelView {
  uint8_t* Bits = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Stride = 0;  // bytes per line
};
// Bilinear scaling of source into the size of target; the source's last row and
// column stand in for the pixels past its edge.
void ResizeBitmapBilinear(const TPixelView& source, const TPixelView& target);

}  // namespace vizu
