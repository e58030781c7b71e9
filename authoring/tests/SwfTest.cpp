/*
 * Checks the routines that put sound, texts and a picture into a template movie, by walking each
 * result's tags and reading its bytes at known offsets. The fixture writes a compressed template
 * for each test and points the service address at the test server. ReadMovie then loads an output,
 * fails the test if the walk reports an error, and keeps the raw bytes that the tag offsets refer
 * to. The bitmap resizing test at the end needs none of this and works on pixel buffers in memory.
 */
#include "authoring_tools/Swf.h"

#include <gtest/gtest.h>

#include "TransferTestSupport.h"
#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"

using namespace vizu;

namespace {

// Reads four bytes, lowest first. Each goes through uint8_t because a plain char may be signed:
// 0xFF would otherwise widen to -1 and set all the higher bits.
uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                               static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint8_t>(b[at + 3]) << 24);
}

std::vector<uint16_t> Codes(const std::vector<TSwfTag>& tags) {
  std::vector<uint16_t> codes;
  for (const TSwfTag& t : tags) codes.push_back(t.Code);
  return codes;
}

// Returns the first tag with this code, or null. It looks at the top level only; a sprite's own
// tags are reached through Inner. The pointer goes into movie.Tags, so it must not outlive the
// movie or be used after the movie is assigned anew.
const TSwfTag* Find(const TSwfMovie& movie, uint16_t code) {
  for (const TSwfTag& t : movie.Tags)
    if (t.Code == code) return &t;
  return nullptr;
}

class Swf : public vizu_test::TTransferTest {
 protected:
  // The service address is state shared by the whole program, so it is saved here and put back by
  // the destructor; otherwise later tests would keep calling this test's server.
  Swf() {
    savedUserRoot_ = BookListState().UserServiceRootUrl;
    BookListState().UserServiceRootUrl = Server.Url("");
    Template = Dir + "/tempswf";
    EXPECT_TRUE(rtl::WriteFileBytes(Template, BuildSwfTemplate(true)));
  }
  ~Swf() override { BookListState().UserServiceRootUrl = savedUserRoot_; }

  // Tag offsets are positions in Bytes, and each call replaces Bytes, so use a movie's offsets
  // before reading the next one.
  TSwfMovie ReadMovie(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(rtl::ReadFileBytes(path, bytes));
    TSwfMovie movie = WalkSwf(bytes);
    EXPECT_EQ(movie.Error, "");
    Bytes = bytes;
    return movie;
  }

  std::string Template;
  std::string Bytes;  // of the movie ReadMovie read last

 private:
  std::string savedUserRoot_;
};

TEST_F(Swf, TemplateInBothFormsWalksToItsEndWithTagsFromByte32) {
  const std::string fws = BuildSwfTemplate(false);
  const std::string cws = BuildSwfTemplate(true);
  ASSERT_EQ(cws.substr(0, 3), "CWS");
  // The first eight bytes of a CWS movie are not compressed, and the length at byte 4 is that of
  // the inflated movie.
  EXPECT_EQ(U32(cws, 4), fws.size());
  std::string inflated;
  ASSERT_TRUE(InflateSwfBytes(cws, inflated));
  EXPECT_EQ(inflated, fws);

  const TSwfMovie movie = WalkSwf(fws);
  EXPECT_EQ(movie.Error, "");
  // 550 pixels at 20 twips each.
  EXPECT_EQ(movie.WidthTwips, 11000);
  EXPECT_EQ(movie.Tags[2].Offset, kSwfTagsStart);
  EXPECT_EQ(Codes(movie.Tags),
            (std::vector<uint16_t>{kSwfFileAttributes, kSwfSetBackgroundColor, kSwfDefineBitsJpeg2, kSwfDefineShape,
                                   kSwfDefineSound, kSwfDefineSprite, kSwfPlaceObject2, kSwfPlaceObject2,
                                   kSwfStartSound, kSwfShowFrame, kSwfEnd}));
  EXPECT_EQ(Codes(Find(movie, kSwfDefineSprite)->Inner),
            (std::vector<uint16_t>{kSwfFrameLabel, kSwfDoAction, kSwfShowFrame, kSwfEnd}));

  // A cut or lengthened movie is caught.
  EXPECT_NE(WalkSwf(fws.substr(0, fws.size() - 1)).Error, "");
  // The low byte of the header's length is renewed to count the extra byte, so the walk has to
  // notice what follows the end tag instead of a wrong length.
  std::string longer = fws + "x";
  longer[4] = static_cast<char>(longer.size() & 0xFF);
  EXPECT_NE(WalkSwf(longer).Error, "");
  std::string garbage;
  EXPECT_FALSE(InflateSwfBytes(cws.substr(0, cws.size() / 2), garbage));
}

TEST_F(Swf, InflateSwfCopiesOnlyCompressedMovies) {
  std::string path2;
  InflateSwf(Template, path2);
  EXPECT_EQ(path2, Template + "a");
  std::string bytes;
  ASSERT_TRUE(rtl::ReadFileBytes(path2, bytes));
  EXPECT_EQ(bytes, BuildSwfTemplate(false));

  ASSERT_TRUE(rtl::WriteFileBytes(Dir + "/plain.swf", BuildSwfTemplate(false)));
  InflateSwf(Dir + "/plain.swf", path2);
  EXPECT_EQ(path2, Dir + "/plain.swf");
  // path2 still holds the path from the call before, so this also shows that a failure empties it.
  InflateSwf(Dir + "/missing.swf", path2);
  EXPECT_EQ(path2, "");
}

TEST_F(Swf, SoundTagCarriesTheLengthInUnitsOf87AndTheRateFlag) {
  struct Case {
    int32_t audioLength, rateFactor;
    uint32_t field;
    uint8_t flags;
  };
  const std::string mp3 = "\xFF\xFB mp3 frames";
  for (const Case& c : {Case{44100, 1, 87, 0x26}, Case{48200, 2, 174, 0x2A}, Case{0, 1, 0, 0x26}}) {
    SCOPED_TRACE(c.audioLength);
    ASSERT_TRUE(PutSwfSound(mp3, c.rateFactor, c.audioLength, Template, Dir + "/sound.swf"));
    const TSwfMovie movie = ReadMovie(Dir + "/sound.swf");
    const TSwfTag* sound = Find(movie, kSwfDefineSound);
    ASSERT_NE(sound, nullptr);
    // Nine bytes stand before the MP3 data: two of id, one of flags, four of sample count and two
    // of seek samples.
    EXPECT_EQ(sound->Length, mp3.size() + 9);
    const size_t b = sound->BodyOffset();
    EXPECT_EQ(Bytes[b], 3);  // the template's sound id
    // Bits 2 and 3 hold the rate code: 1 in 0x26 and 2 in 0x2A. The high 2 is the MP3 format.
    EXPECT_EQ(static_cast<uint8_t>(Bytes[b + 2]), c.flags);
    // The sample count starts at this byte, so the value read from the next one counts in steps of
    // 256: 87 stands for 87 * 256 = 22272 samples.
    EXPECT_EQ(Bytes[b + 3], 0);
    EXPECT_EQ(U32(Bytes, b + 4), c.field);
    EXPECT_EQ(Bytes.substr(b + 9, mp3.size()), mp3);
  }
  EXPECT_FALSE(PutSwfSound(mp3, 1, 1, Dir + "/no-template", Dir + "/sound.swf"));
}

TEST_F(Swf, TextsReplaceTheSpritePoolAndItsCountsAtTheFixedOffsets) {
  const std::string eng = "Hello\\1 world,0,0,10,10,0,100,16,0,0,0";
  // The second Chinese text is one character of three bytes, which shows that the lengths count
  // bytes, not characters.
  for (auto [engCount, chiCount, chi] : {std::tuple{3, 0, std::string("a")}, {1, 2, std::string("\xE4\xBD\xA0")}}) {
    ASSERT_TRUE(PutSwfTexts(eng, chi, engCount, Dir + "/texts.swf", Template, chiCount));
    const TSwfMovie movie = ReadMovie(Dir + "/texts.swf");
    const TSwfTag* sprite = Find(movie, kSwfDefineSprite);
    ASSERT_NE(sprite, nullptr);
    const size_t t = sprite->Offset;
    // The pool opens with its number of strings, 6, as two bytes. The explicit length 2 is needed
    // because a plain literal would end at the zero byte.
    const std::string pool = std::string("\x06\x00", 2) + "EngCnt" + '\0' + "EngArrStr" + '\0' + eng + '\0' + "ChiCnt" +
                             '\0' + "ChiArrStr" + '\0' + chi + '\0';
    const size_t d = pool.size();
    EXPECT_EQ(Bytes.substr(t + 25, d), pool);
    // The action tag's length: three bytes of opcode and length before the pool, the pool's d
    // bytes, and 51 bytes behind it.
    EXPECT_EQ(U32(Bytes, t + 18), d + 54);
    // Both counts lie behind the pool, 6 and 31 bytes past its end, so their places move with the
    // length of the texts.
    EXPECT_EQ(U32(Bytes, t + 31 + d), static_cast<uint32_t>(engCount));
    EXPECT_EQ(U32(Bytes, t + 56 + d), static_cast<uint32_t>(chiCount));
    EXPECT_EQ(sprite->Inner[1].Length, d + 54);  // the inner action tag still closes where it says
  }
  // An action's length field has 16 bits, so a pool of more than 65535 bytes cannot be written.
  EXPECT_FALSE(PutSwfTexts(std::string(70000, 'x'), "a", 1, Dir + "/texts.swf", Template, 0));
}

TEST_F(Swf, PictureFollowsTheServiceHeightAndFailsWithoutAReplyLine) {
  const std::string jpeg = "\xFF\xD8 page picture \xFF\xD9";
  const std::string shape = BuildSwfPictureShape(550, 700);
  // The replies are used up in order by the three calls below: the same height with a shape in
  // hex, another height, then nothing.
  Server.On("/Mivo_ForProduct/Forswf/Get_FileHeight.asp",
            {standin::TextReply("700," + BytesToHex(shape.data(), static_cast<int>(shape.size())) + "\r\n"),
             standin::TextReply("720,00\r\n"), standin::TextReply("")});
  // Records each height the refit is called with, so the test can tell whether it ran at all.
  std::vector<int32_t> refits;
  auto refit = [&](int32_t h) {
    refits.push_back(h);
    return std::string("\xFF\xD8 refitted \xFF\xD9");
  };
  // The height asked for is the picture's: the picture goes in as it is.
  ASSERT_TRUE(PutSwfPicture(jpeg, 700, refit, Template, Dir + "/pic.swf"));
  EXPECT_EQ(Server.Requests().back().Query, "Height=700");
  TSwfMovie movie = ReadMovie(Dir + "/pic.swf");
  const TSwfTag* pic = Find(movie, kSwfDefineBitsJpeg2);
  // The tag's length includes the two-byte id in front of the picture.
  EXPECT_EQ(Bytes.substr(pic->BodyOffset() + 2, pic->Length - 2), jpeg);
  EXPECT_EQ(Bytes[pic->BodyOffset()], 1);
  const TSwfTag* next = pic + 1;
  EXPECT_EQ(next->Code, kSwfDefineShape);
  // The shape's body is the one decoded from the reply's hex digits.
  EXPECT_EQ(Bytes.substr(next->BodyOffset(), next->Length), shape);
  EXPECT_TRUE(refits.empty());

  ASSERT_TRUE(PutSwfPicture(jpeg, 700, refit, Template, Dir + "/pic.swf"));
  // The service answered 720 for a picture of 700, so the refit ran once, with the service's
  // height.
  EXPECT_EQ(refits, std::vector<int32_t>{720});
  movie = ReadMovie(Dir + "/pic.swf");

  // An empty reply (every try) fails the step.
  EXPECT_FALSE(PutSwfPicture(jpeg, 700, refit, Template, Dir + "/pic2.swf"));
  // A failed call leaves no output file behind.
  EXPECT_FALSE(rtl::FileExists(Dir + "/pic2.swf"));
}

TEST(ResizeBitmapBilinear, ExactAtAnySizeAndClampedAtTheEdges) {
  struct Case {
    std::vector<uint8_t> source;  // one colour byte per pixel, one line
    int32_t sw, sh, dw, dh;
    std::vector<uint8_t> expected;  // first colour byte of each target pixel
  };
  // In the first case each target pixel steps 2 / 4 = 0.5 source columns: 0 gives 0, 0.5 gives
  // 100, 1 gives 200, and 1.5 mixes the last column with itself.
  const std::vector<Case> cases = {
      {{0, 200}, 2, 1, 4, 1, {0, 100, 200, 200}},                  // the last column stands in past the edge
      {{90, 90, 90, 90, 90, 90}, 3, 2, 5, 4, std::vector<uint8_t>(20, 90)},  // 20 target pixels
      {{40}, 1, 1, 3, 2, std::vector<uint8_t>(6, 40)},
      {std::vector<uint8_t>(12 * 12, 7), 12, 12, 10, 11, std::vector<uint8_t>(110, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dw) + "x" + std::to_string(c.dh));
    // The target starts as 0xEE while the source's fourth bytes stay 0, so a fourth byte copied
    // across or cleared would show up below.
    std::vector<uint8_t> src(c.source.size() * 4), dst(static_cast<size_t>(c.dw * c.dh) * 4, 0xEE);
    for (size_t i = 0; i < c.source.size(); ++i) src[i * 4] = src[i * 4 + 1] = src[i * 4 + 2] = c.source[i];
    ResizeBitmapBilinear({src.data(), c.sw, c.sh, c.sw * 4}, {dst.data(), c.dw, c.dh, c.dw * 4});
    std::vector<uint8_t> got;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      got.push_back(dst[i * 4]);
      EXPECT_EQ(dst[i * 4 + 2], dst[i * 4]);
      EXPECT_EQ(dst[i * 4 + 3], 0xEE);  // the fourth byte is not a colour
    }
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
