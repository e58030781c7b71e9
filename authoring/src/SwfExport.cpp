// The Flash export's movie work. Templates come from outside (the user service), so
// every length read from one is checked against what is there before it is used.
#include "authoring_tools/Swf.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

// Inflated movies larger than this are refused: a template is a few kilobytes.
constexpr size_t kMaxMovieSize = 256u << 20;

// Little-endian, low byte first. The casts through uint8_t keep a byte of 0x80 or more from
// sign-extending into the high half. There is no range check, so the caller must know that at + 1
// lies inside b.
uint16_t Get16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t Get32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(Get16(b, at)) | static_cast<uint32_t>(Get16(b, at + 2)) << 16;
}
void Put16(std::string& b, uint16_t v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>(v >> 8);
}
void Put32(std::string& b, uint32_t v) {
  Put16(b, static_cast<uint16_t>(v & 0xFFFF));
  Put16(b, static_cast<uint16_t>(v >> 16));
}
// Overwrites four bytes already present instead of appending, for lengths and counts known only
// once the rest is written.
void Set32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A length of 63 in the low six bits marks the long form: the true length follows in 32 bits, for
// a header of six bytes instead of two.
void PutLongHeader(std::string& b, uint16_t code, uint32_t length) {
  Put16(b, static_cast<uint16_t>(code << 6 | 63));
  Put32(b, length);
}
// Code 1 with a four-byte body gives the word 0x0044; from 63 bytes on the six-bit field is used
// up and the long form is forced. Pass longForm for a tag whose header must be six bytes whatever
// its size, as the offsets in PutSwfTexts count on for the sprite and its action.
void PutTag(std::string& b, uint16_t code, const std::string& body, bool longForm) {
  if (longForm || body.size() >= 63) {
    PutLongHeader(b, code, static_cast<uint32_t>(body.size()));
  } else {
    Put16(b, static_cast<uint16_t>(code << 6 | body.size()));
  }
  b += body;
}

// MSB-first bit fields, as the movie's rectangles, matrices and shape records are.
class TBitWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>(acc_ << 1 | ((value >> i) & 1));
      if (++used_ == 8) Flush();
    }
  }
  // Writes the low count bits of the two's complement, so -1 in three bits is 111. The count must
  // be at least SignedBits(value), or the sign is lost.
  void Signed(int32_t value, int count) { Bits(static_cast<uint32_t>(value), count); }
  // Pads the last byte with zero bits on the right: a lone 101 becomes 0xA0. It moves the buffer
  // out, so take from a writer once, after its last field.
  std::string Take() {
    if (used_ > 0) {
      acc_ = static_cast<uint8_t>(acc_ << (8 - used_));
      Flush();
    }
    return std::move(out_);
  }

 private:
  void Flush() {
    out_ += static_cast<char>(acc_);
    acc_ = 0;
    used_ = 0;
  }
  std::string out_;
  uint8_t acc_ = 0;
  int used_ = 0;
};

// Bits a signed value needs (sign included).
int SignedBits(int32_t v) {
  // Tries growing widths until v fits: 0 takes 1 bit, 1 takes 2, and 11000 takes 15, since 14 bits
  // end at 8191.
  int n = 1;
  while (v < -(1 << (n - 1)) || v >= (1 << (n - 1))) ++n;
  return n;
}

// The four fields share one width, stored first in five bits, in the order x minimum, x maximum, y
// minimum, y maximum; both minimums are 0. WalkSwf reads them back in the same order.
void PutRect(TBitWriter& w, int32_t xMax, int32_t yMax) {
  const int n = std::max(SignedBits(xMax), SignedBits(yMax));
  w.Bits(static_cast<uint32_t>(n), 5);
  w.Signed(0, n);
  w.Signed(xMax, n);
  w.Signed(0, n);
  w.Signed(yMax, n);
}

class TBitReader {
 public:
  // Keeps a reference to the bytes, so the string must outlive the reader and stay unchanged.
  TBitReader(const std::string& b, size_t at) : b_(b), pos_(at) {}
  // False once the bytes run out, with value then holding only the bits read so far. A count of 0
  // succeeds and yields 0.
  bool Bits(int count, uint32_t& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      if (pos_ >= b_.size()) return false;
      value = value << 1 | ((static_cast<uint8_t>(b_[pos_]) >> (7 - bit_)) & 1);
      if (++bit_ == 8) {
        bit_ = 0;
        ++pos_;
      }
    }
    return true;
  }
  bool Signed(int count, int32_t& value) {
    uint32_t u = 0;
    if (!Bits(count, u)) return false;
    // Fills the bits above the field with ones when its top bit is set: 11111 in five bits becomes
    // -1. Doubling the shifted one, instead of shifting by count, keeps the shift below 32 even
    // for a 32-bit field.
    value = count > 0 && (u >> (count - 1)) & 1 ? static_cast<int32_t>(u | ~((1u << (count - 1)) * 2 - 1)) : static_cast<int32_t>(u);
    return true;
  }
  // Rounds a partly read byte up to the next whole one, as byte-aligned data follows a bit field
  // there.
  size_t ByteEnd() const { return bit_ ? pos_ + 1 : pos_; }

 private:
  const std::string& b_;
  size_t pos_;
  int bit_ = 0;
};

// Fills tag from the header at this offset and succeeds only if header and body both end by limit.
// The word 0x0044 reads as code 1, length 4. The length is compared with the room left rather than
// added to the offset, so a huge 32-bit length cannot wrap around.
bool ReadTagHeader(const std::string& b, size_t at, size_t limit, TSwfTag& tag) {
  if (at + 2 > limit) return false;
  const uint16_t word = Get16(b, at);
  tag.Code = word >> 6;
  tag.Offset = at;
  tag.Length = word & 63;
  tag.HeaderSize = 2;
  if (tag.Length == 63) {
    if (at + 6 > limit) return false;
    tag.Length = Get32(b, at + 2);
    tag.HeaderSize = 6;
  }
  return tag.Length <= limit - tag.BodyOffset();
}

// Succeeds only when an end tag closes the container exactly at limit; a container without one
// fails on the next header read. Tags read before a failure stay in the list.
bool WalkTags(const std::string& b, size_t at, size_t limit, std::vector<TSwfTag>& tags, std::string& error) {
  while (true) {
    TSwfTag tag;
    if (!ReadTagHeader(b, at, limit, tag)) {
      error = "tag at " + std::to_string(at) + " runs past its container";
      return false;
    }
    if (tag.Code == kSwfDefineSprite) {
      // The sprite's own tags start after four bytes, its id and frame count, and must close by
      // the sprite's end, not the movie's.
      if (tag.Length < 4 || !WalkTags(b, tag.BodyOffset() + 4, tag.End(), tag.Inner, error)) {
        // A failed inner walk has already set its own message, so this one serves only a sprite
        // shorter than four bytes.
        if (error.empty()) error = "sprite at " + std::to_string(at) + " too short";
        return false;
      }
    }
    at = tag.End();
    // The move empties tag's inner list, so the end is taken from tag before it and the code is
    // read from the stored copy after it.
    tags.push_back(std::move(tag));
    if (tags.back().Code == kSwfEnd) {
      if (at != limit) error = "bytes after the end tag at " + std::to_string(at);
      return at == limit;
    }
  }
}

// The template in its uncompressed form, read from disk; its temporary copy is gone
// again when this returns.
bool LoadInflatedTemplate(const std::string& templatePath, std::string& fws) {
  std::string path2;
  // The path comes back as the template itself when that is not compressed, and as a new file
  // otherwise; only the new file may be deleted below.
  InflateSwf(templatePath, path2);
  if (path2.empty()) return false;
  const bool read = rtl::ReadFileBytes(path2, fws);
  if (path2 != templatePath) rtl::DeleteFile(path2);
  // The minimum size lets PatchTags copy the fixed head and start at the first patchable tag
  // without a check of its own.
  return read && fws.size() >= kSwfTagsStart;
}

// The field at bytes 4 to 7 counts the whole movie, header included, so set it after the last byte
// is appended.
void SetFileLength(std::string& movie) { Set32(movie, 4, static_cast<uint32_t>(movie.size())); }


void PutBytes(std::string& b, std::initializer_list<uint8_t> bytes) {
  for (uint8_t c : bytes) b += static_cast<char>(c);
}

// The constant pool the sprite's script reads its data from.
std::string ConstantPool(const std::string& engData, const std::string& chiData) {
  std::string pool;
  // The script addresses the entries by position, 0 to 5, and a zero byte ends each one. Their
  // order and number must therefore stay in step with the indexes in SpriteActions.
  Put16(pool, 6);
  const std::string names[6] = {"EngCnt", "EngArrStr", engData, "ChiCnt", "ChiArrStr", chiData};
  for (const std::string& s : names) {
    pool += s;
    pool += '\0';
  }
  return pool;
}

// The action script of the template's sprite after its pool: EngCnt, EngArrStr,
// ChiCnt and ChiArrStr set from the pool, then the movie's own "Go" called. The
// text step finds the two counts at fixed distances behind the pool.
std::string SpriteActions() {
  std::string a;
  // The count's four bytes start 6 bytes behind the pool. PutSwfTexts writes there, so a change in
  // the length of this push has to be matched there.
  PutBytes(a, {0x96, 7, 0, 8, 0, 7, 0, 0, 0, 0});                  // "EngCnt", count
  PutBytes(a, {0x1D});                                                // set variable
  PutBytes(a, {0x96, 4, 0, 8, 1, 8, 2});                              // "EngArrStr", data
  PutBytes(a, {0x1D});
  // Pushes two name and value pairs at once; the two set actions after it take them from the top,
  // ChiCnt first and then ChiArrStr. The count sits 31 bytes behind the pool and ends at byte 35,
  // the minimum PutSwfTexts asks for.
  PutBytes(a, {0x96, 13, 0, 9, 4, 0, 9, 5, 0, 8, 3, 7, 0, 0, 0, 0});  // "ChiArrStr", data, "ChiCnt", count
  PutBytes(a, {0x1D, 0x1D});
  PutBytes(a, {0x96, 9, 0, 7, 0, 0, 0, 0, 0, 'G', 'o', 0});          // no arguments, "Go"
  // Brings the script behind the pool to 51 bytes. With the pool action's code and length, 3
  // bytes, that makes the 54 which PutSwfTexts adds to the pool size.
  PutBytes(a, {0x3D, 0});                                             // call function, end
  return a;
}

// Offsets inside a sprite the text step relies on (from the sprite's code word).
constexpr size_t kSpritePoolBodyOffset = 17;  // the pool's uint16 length in the body

}  // namespace

// Fields are filled as far as parsing gets, so test Error before relying on them; it stays empty
// only when the whole tag list was walked.
TSwfMovie WalkSwf(const std::string& fws) {
  TSwfMovie movie;
  if (fws.size() < 8 || fws.compare(0, 3, "FWS") != 0) {
    movie.Error = "not an uncompressed movie";
    return movie;
  }
  movie.Version = static_cast<uint8_t>(fws[3]);
  movie.FileLength = Get32(fws, 4);
  TBitReader bits(fws, 8);
  uint32_t n = 0;
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (!bits.Bits(5, n) || !bits.Signed(n, x0) || !bits.Signed(n, x1) || !bits.Signed(n, y0) || !bits.Signed(n, y1)) {
    movie.Error = "frame rectangle cut short";
    return movie;
  }
  movie.WidthTwips = x1 - x0;
  movie.HeightTwips = y1 - y0;
  // For the 550 x 400 template the rectangle takes 5 + 4 x 15 = 65 bits, so it ends at byte 17 and
  // the tags start at 21.
  movie.TagsStart = bits.ByteEnd() + 4;  // frame rate and count
  if (movie.FileLength != fws.size()) {
    movie.Error = "file length field " + std::to_string(movie.FileLength) + " for " + std::to_string(fws.size()) + " bytes";
    return movie;
  }
  WalkTags(fws, movie.TagsStart, fws.size(), movie.Tags, movie.Error);
  return movie;
}

// The first eight bytes stay uncompressed and the length field keeps the uncompressed size. The
// input must have at least those eight bytes, since the size is reduced by 8 unsigned.
std::string CompressSwf(const std::string& fws) {
  uLongf size = compressBound(static_cast<uLong>(fws.size() - 8));
  std::string out(8 + size, '\0');
  out.replace(0, 8, fws, 0, 8);
  out[0] = 'C';
  compress2(reinterpret_cast<Bytef*>(&out[8]), &size, reinterpret_cast<const Bytef*>(fws.data() + 8),
            static_cast<uLong>(fws.size() - 8), Z_BEST_COMPRESSION);
  // compress2 has replaced the bound in size with the number of bytes really written, so the spare
  // room is cut off.
  out.resize(8 + size);
  return out;
}

// An uncompressed movie is passed through as it is. On false, fws may hold a partial result and
// must not be used.
bool InflateSwfBytes(const std::string& movie, std::string& fws) {
  if (movie.size() < 8) return false;
  if (movie.compare(0, 3, "FWS") == 0) {
    fws = movie;
    return true;
  }
  if (movie.compare(0, 3, "CWS") != 0) return false;
  fws = movie.substr(0, 8);
  fws[0] = 'F';
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(movie.data() + 8));
  z.avail_in = static_cast<uInt>(movie.size() - 8);
  char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    fws.append(chunk, sizeof chunk - z.avail_out);
    // Tested after every chunk of 16 KB, so a small input that expands enormously is stopped at
    // most one chunk past the limit.
    if (fws.size() > kMaxMovieSize) rc = Z_DATA_ERROR;
    // Input used up with room left in the chunk means the stream has not reached its end and no
    // more output is waiting. A full chunk may still have output pending, so the loop goes on
    // then.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) rc = Z_BUF_ERROR;  // cut short
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// Sizes are in pixels and are written in twips, twenty to the pixel. The edge records below have
// room for 17-bit distances, which allows up to 3276 pixels a side.
std::string BuildSwfPictureShape(int32_t width, int32_t height) {
  std::string body;
  Put16(body, 2);  // the shape's character id
  TBitWriter bounds;
  PutRect(bounds, width * 20, height * 20);
  body += bounds.Take();
  // One clipped bitmap fill of character 1, twenty twips to the pixel; no lines.
  PutBytes(body, {1, 0x41, 1, 0});
  TBitWriter m;
  // The scale is 16.16 fixed point: 20 << 16 is 1310720, which needs 22 bits with its sign.
  constexpr int32_t kScale = 20 << 16;
  const int scaleBits = SignedBits(kScale);
  m.Bits(1, 1);
  m.Bits(static_cast<uint32_t>(scaleBits), 5);
  m.Signed(kScale, scaleBits);
  m.Signed(kScale, scaleBits);
  m.Bits(0, 1);  // no rotation
  m.Bits(0, 5);  // no translation
  body += m.Take();
  PutBytes(body, {0, 0x10});  // no line styles; one fill bit, no line bits
  TBitWriter s;
  // Style change: fill style 1, move to 0, 0.
  s.Bits(0, 1);
  // The two flags set announce the fields that follow: a move, with its width in five bits and two
  // distances, and then a fill index. That index takes one bit because the byte 0x10 above
  // declared one fill bit.
  s.Bits(0b00101, 5);
  s.Bits(1, 5);
  s.Signed(0, 1);
  s.Signed(0, 1);
  s.Bits(1, 1);
  // Four straight edges around the picture.
  const int32_t w = width * 20, h = height * 20;
  // Right, down, left and up again, so the outline closes where it began.
  for (auto [vertical, delta] : {std::pair{false, w}, {true, h}, {false, -w}, {true, -h}}) {
    // The record stores the width less two, so two bits is the least it can express. An edge of
    // 11000 twips needs 15 bits and stores 13.
    const int n = std::max(2, SignedBits(delta));
    s.Bits(0b11, 2);
    s.Bits(static_cast<uint32_t>(n - 2), 4);
    s.Bits(0, 1);
    s.Bits(vertical ? 1 : 0, 1);
    s.Signed(delta, n);
  }
  s.Bits(0, 6);  // end of shape
  body += s.Take();
  return body;
}

// Character ids tie the tags together: picture 1, shape 2, sound 3 and sprite 4. The shape must
// directly follow the picture, because PutSwfPicture replaces whatever tag comes next.
std::string BuildSwfTemplate(bool compressed) {
  constexpr int32_t kWidth = 550, kHeight = 400;
  std::string m = "FWS";
  m += static_cast<char>(8);
  // Holds the place of the length, which SetFileLength fills in once the movie is complete.
  Put32(m, 0);
  TBitWriter frame;
  PutRect(frame, kWidth * 20, kHeight * 20);
  m += frame.Take();
  PutBytes(m, {0, 12, 1, 0});  // 12 frames a second, one frame
  PutTag(m, kSwfFileAttributes, std::string(4, '\0'), false);
  PutTag(m, kSwfSetBackgroundColor, "\xFF\xFF\xFF", false);
  // Header 8, rectangle 9, rate and count 4, then tags of 6 and 5 bytes add up to 32. Another
  // frame size may change the rectangle's bytes and so end here with an empty result.
  if (m.size() != kSwfTagsStart) return {};  // the patch routines rely on it
  std::string jpeg;
  Put16(jpeg, 1);
  PutBytes(jpeg, {0xFF, 0xD8, 0xFF, 0xD9});  // an empty picture until the export's arrives
  PutTag(m, kSwfDefineBitsJpeg2, jpeg, true);
  PutTag(m, kSwfDefineShape, BuildSwfPictureShape(kWidth, kHeight), true);
  std::string sound;
  Put16(sound, 3);
  PutBytes(sound, {0x26, 0, 0, 0, 0, 0, 0});
  PutTag(m, kSwfDefineSound, sound, true);

  std::string action;
  // One-letter data stands in until PutSwfTexts swaps the pool; this pool is 40 bytes, which makes
  // the action 94 and the sprite body 114.
  const std::string pool = ConstantPool("a", "a");
  action += '\x88';
  Put16(action, static_cast<uint16_t>(pool.size()));
  action += pool + SpriteActions();
  std::string sprite;
  Put16(sprite, 4);
  Put16(sprite, 1);
  // The label's four bytes, closing zero included, count towards kSpritePoolBodyOffset.
  PutTag(sprite, kSwfFrameLabel, std::string("ini\0", 4), false);
  PutTag(sprite, kSwfDoAction, action, true);
  PutTag(sprite, kSwfShowFrame, "", false);
  PutTag(sprite, kSwfEnd, "", false);
  PutTag(m, kSwfDefineSprite, sprite, true);

  // Depth 1 takes the picture shape and depth 2 the sprite, which puts the sprite in front.
  for (auto [depth, id] : {std::pair<uint8_t, uint8_t>{1, 2}, {2, 4}}) {
    std::string place;
    PutBytes(place, {0x02, depth, 0, id, 0});
    PutTag(m, kSwfPlaceObject2, place, false);
  }
  std::string start;
  PutBytes(start, {3, 0, 0});
  PutTag(m, kSwfStartSound, start, false);
  PutTag(m, kSwfShowFrame, "", false);
  PutTag(m, kSwfEnd, "", false);
  SetFileLength(m);
  return compressed ? CompressSwf(m) : m;
}

namespace {
// Shared by the whole process: records that a download was tried, not that it succeeded.
struct TSwfTemplateRun {
  bool Renewed = false;
};
TSwfTemplateRun& TemplateRun() {
  static TSwfTemplateRun run;
  return run;
}
}  // namespace

void ResetSwfTemplateRun() { TemplateRun() = {}; }

// The path is set in every case, even when no file ends up there; InflateSwf then returns an empty
// path and the patch step fails.
void GetSwfTemplate(std::string& path) {
  path = ProgramState().DataRoot() + "temp/tempswf";
  if (TemplateRun().Renewed) return;
  // Set before the attempt, so a failed download is not repeated until ResetSwfTemplateRun is
  // called.
  TemplateRun().Renewed = true;
  rtl::ForceDirectories(rtl::ExtractFilePath(path));
  // The old template goes first, so that a failed download is not covered up by an earlier run's
  // file. If it cannot be deleted, it stays in use.
  if (rtl::FileExists(path) && !rtl::DeleteFile(path)) return;
  try {
    HttpGetToFile(BookListState().UserServiceRootUrl + "/Mivo_ForProduct/Forswf/Newswf.asp", path);
  } catch (const std::exception& e) {
    rtl::LogError("GetSwfTemplate: " + std::string(e.what()));
  }
}

// An empty path2 means failure. Otherwise it is either path itself or a new file beside it, named
// with an added "a", which the caller has to delete.
void InflateSwf(const std::string& path, std::string& path2) {
  path2.clear();
  std::string movie;
  if (!rtl::FileExists(path) || !rtl::ReadFileBytes(path, movie)) return;
  if (movie.empty() || movie[0] != 'C') {
    path2 = path;
    return;
  }
  std::string fws;
  if (!InflateSwfBytes(movie, fws)) return;
  const std::string copy = path + "a";
  if (rtl::ReplaceFileBytes(copy, fws)) path2 = copy;
}

namespace {

// Walks the template's top-level tags from byte 32 and lets patch write each one;
// false when a tag runs past the template or patch refuses.
template <class Patch>
bool PatchTags(const std::string& fws, std::string& out, Patch patch) {
  out = fws.substr(0, kSwfTagsStart);
  size_t at = kSwfTagsStart;
  while (at < fws.size()) {
    TSwfTag tag;
    if (!ReadTagHeader(fws, at, fws.size(), tag)) return false;
    if (!patch(tag)) return false;
    at = tag.End();
  }
  SetFileLength(out);
  return true;
}

void CopyTag(const std::string& fws, const TSwfTag& tag, std::string& out) {
  out.append(fws, tag.Offset, tag.HeaderSize + tag.Length);
}

}  // namespace

// The service's line holds a height and, after a comma, the shape body in hex. If that height
// differs from the picture's, the refit callback must supply a new picture; without one the step
// fails. The output is written last, so a failure before that leaves it untouched.
bool PutSwfPicture(const std::string& jpeg, int32_t pictureHeight, const TSwfPictureRefit& refit,
                   const std::string& templatePath, const std::string& output) {
  rtl::TStringList reply;
  HttpGetToList(BookListState().UserServiceRootUrl + "/Mivo_ForProduct/Forswf/Get_FileHeight.asp?Height=" +
                    std::to_string(pictureHeight),
                reply);
  if (reply.Empty()) return false;  // no line at all is a failed picture step too
  const std::string& line = reply[0];
  const size_t comma = line.find(',');
  int32_t height = -1;
  if (!rtl::TryStrToInt(rtl::Trim(line.substr(0, comma)), height) || height < 0) return false;
  const std::string hex = comma == std::string::npos ? std::string() : rtl::Trim(line.substr(comma + 1));
  std::string shape(hex.size() / 2, '\0');
  // Cut to the number of bytes HexToBytes reports, which may be fewer than the room made for them.
  shape.resize(static_cast<size_t>(HexToBytes(hex, shape.data(), static_cast<int32_t>(shape.size()))));

  std::string picture = jpeg;
  if (height != pictureHeight) {
    picture = refit ? refit(height) : std::string();
    if (picture.empty()) return false;
  }
  std::string fws;
  if (!LoadInflatedTemplate(templatePath, fws)) return false;
  int state = 0;  // 0 before the picture, 1 right after it, 2 done
  std::string out;
  const bool walked = PatchTags(fws, out, [&](const TSwfTag& tag) {
    if (state == 0 && tag.Code == kSwfDefineBitsJpeg2) {
      if (tag.Length < 2) return false;
      // The two extra bytes are the character id, kept from the template so that the shape's fill
      // still refers to this picture.
      PutLongHeader(out, tag.Code, static_cast<uint32_t>(picture.size() + 2));
      out.append(fws, tag.BodyOffset(), 2);
      out += picture;
      state = 1;
    } else if (state == 1) {
      PutLongHeader(out, tag.Code, static_cast<uint32_t>(shape.size()));
      out += shape;
      state = 2;
    } else {
      CopyTag(fws, tag, out);
    }
    return true;
  });
  return walked && rtl::ReplaceFileBytes(output, out);
}

// Only the first sound tag is replaced; its id is kept, so the start sound tag still finds it.
bool PutSwfSound(const std::string& mp3, int32_t rateFactor, int32_t audioLength, const std::string& templatePath,
                 const std::string& output) {
  std::string fws;
  if (!LoadInflatedTemplate(templatePath, fws)) return false;
  bool done = false;
  std::string out;
  const bool walked = PatchTags(fws, out, [&](const TSwfTag& tag) {
    if (done || tag.Code != kSwfDefineSound) {
      CopyTag(fws, tag, out);
      return true;
    }
    if (tag.Length < 2) return false;
    // The 9 bytes ahead of the sound data are the id (2), the format byte, a zero, the 32-bit
    // number and another zero.
    PutLongHeader(out, tag.Code, static_cast<uint32_t>(mp3.size() + 9));
    out.append(fws, tag.BodyOffset(), 2);
    out += static_cast<char>(rateFactor == 1 ? 0x26 : 0x2A);
    out += '\0';
    // Whole division by 44100 after adding 40000 rounds nearly every remainder up: 100000 gives
    // 140000 / 44100 = 3 and writes 261, while 4099 gives 0. A negative length counts as 0.
    Put32(out, static_cast<uint32_t>((std::max(audioLength, 0) + 40000) / 44100 * 87));
    out += '\0';
    out += mp3;
    done = true;
    return true;
  });
  return walked && rtl::ReplaceFileBytes(output, out);
}

// Here output comes before templatePath, the reverse of PutSwfPicture and PutSwfSound; both are
// strings, so a swap would compile.
bool PutSwfTexts(const std::string& engData, const std::string& chiData, int32_t engCount,
                 const std::string& output, const std::string& templatePath, int32_t chiCount) {
  const std::string pool = ConstantPool(engData, chiData);
  const size_t d = pool.size();
  if (d > 0xFFFF) return false;  // the pool's length field has 16 bits
  std::string fws;
  if (!LoadInflatedTemplate(templatePath, fws)) return false;
  bool done = false;
  std::string out;
  const bool walked = PatchTags(fws, out, [&](const TSwfTag& tag) {
    if (done || tag.Code != kSwfDefineSprite) {
      CopyTag(fws, tag, out);
      return true;
    }
    const size_t body = tag.BodyOffset();
    // The fixed distances below start from a six-byte header, and the body must reach past the
    // pool's length field before that is read.
    if (tag.HeaderSize != 6 || tag.Length < kSpritePoolBodyOffset + 2) return false;
    const size_t oldPool = Get16(fws, body + kSpritePoolBodyOffset);
    const size_t rest = body + kSpritePoolBodyOffset + 2 + oldPool;
    // Must come before the subtraction of rest below, which is unsigned and would wrap.
    if (rest > tag.End()) return false;
    const size_t t = out.size();
    // With the built template, a new pool of 100 bytes in place of 40 takes the sprite from 114 to
    // 174.
    const size_t newLength = tag.Length - oldPool + d;
    if (tag.End() - rest < 35) return false;  // the counts must lie inside the sprite
    out.append(fws, tag.Offset, 6 + kSpritePoolBodyOffset);
    Put16(out, static_cast<uint16_t>(d));
    out += pool;
    out.append(fws, rest, tag.End() - rest);
    // From the tag's start t, the sprite's length is at 2, the action's at 18 and the new pool at
    // 25. Behind the pool, the counts lie 6 and 31 bytes further on, hence 31 + d and 56 + d.
    Set32(out, t + 2, static_cast<uint32_t>(newLength));
    Set32(out, t + 18, static_cast<uint32_t>(d + 54));
    Set32(out, t + 31 + d, static_cast<uint32_t>(engCount));
    Set32(out, t + 56 + d, static_cast<uint32_t>(chiCount));
    done = true;
    return true;
  });
  return walked && rtl::ReplaceFileBytes(output, out);
}

// Pixels are four bytes apart, but only the first three are written; the target's fourth byte
// keeps its value. The two views must not overlap, as source rows are still read while the target
// is filled. An empty size leaves the target untouched.
void ResizeBitmapBilinear(const TPixelView& source, const TPixelView& target) {
  const int64_t sw = source.Width, sh = source.Height, dw = target.Width, dh = target.Height;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  // Full weights and one division by dw x dh: exact for any size, where weights
  // cut to hundredths would leave a zero divisor below 100 target pixels.
  const int64_t total = dw * dh;
  for (int64_t y = 0; y < dh; ++y) {
    // Quotient and remainder give the source row and the share of the next one in units of 1/dh.
    // Going from 2 rows to 4, y = 1 gives row 0 with 2/4 of row 1.
    const int64_t y0 = y * sh / dh, fy = y * sh % dh;
    // The last row has no neighbour below, so it is blended with itself.
    const int64_t y1 = std::min(y0 + 1, sh - 1);
    const uint8_t* row0 = source.Bits + y0 * source.Stride;
    const uint8_t* row1 = source.Bits + y1 * source.Stride;
    uint8_t* out = target.Bits + y * target.Stride;
    for (int64_t x = 0; x < dw; ++x) {
      const int64_t x0 = x * sw / dw, fx = x * sw % dw;
      const int64_t x1 = std::min(x0 + 1, sw - 1);
      // The four weights add up to dw x dh, so the sum is at most 255 times total and the quotient
      // fits a byte.
      const int64_t w00 = (dw - fx) * (dh - fy), w10 = fx * (dh - fy), w01 = (dw - fx) * fy, w11 = fx * fy;
      for (int c = 0; c < 3; ++c) {
        const int64_t sum = w00 * row0[x0 * 4 + c] + w10 * row0[x1 * 4 + c] + w01 * row1[x0 * 4 + c] +
                            w11 * row1[x1 * 4 + c];
        out[x * 4 + c] = static_cast<uint8_t>(sum / total);
      }
    }
  }
}

}  // namespace vizu
