#include "authoring_tools/FlashExport.h"

#include <gtest/gtest.h>

#include "TransferTestSupport.h"
#include "book/BookListFile.h"
#include "foundation/AppGlobals.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"

using namespace vizu;

namespace {

// Reads four bytes, low byte first. The uint8_t casts come before the shifts because a negative
// char would fill the higher bits with ones.
uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                               static_cast<uint8_t>(b[at + 2]) << 16 | static_cast<uint8_t>(b[at + 3]) << 24);
}

void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// A PCM book of audioBytes bytes of audio (each byte its offset's low byte) and some book data.
std::string PcmBook(uint32_t audioBytes) {
  std::string b(44, '\0');
  b.replace(0, 4, "RIFF");
  Put32(b, 4, audioBytes + 36);
  b.replace(8, 8, "WAVEfmt ");
  Put32(b, 16, 16);
  // The length 16 is passed because the literal holds zero bytes, and a plain C string would end
  // at the first of them.
  b.replace(20, 16, std::string("\x01\x00\x01\x00\x22\x56\x00\x00\x44\xAC\x00\x00\x02\x00\x10\x00", 16));
  b.replace(36, 4, "data");
  Put32(b, 40, audioBytes);
  for (uint32_t i = 0; i < audioBytes; ++i) b += static_cast<char>((44 + i) & 0xFF);
  return b + "BOOKDATA";
}

TEST(FlashTexts, EntriesScaleToTheMoviePageAndEscapeForScriptAndData) {
  TFlashTextItem a;
  a.Text = "a\\b,c;d'e\"f";
  a.Left = 4, a.Top = 100, a.Right = 204, a.Bottom = 140;
  a.AudioStart = 10044 + 4000, a.AudioLength = 8000, a.FontSize = 38;
  a.Style = 1, a.Face = 3, a.Lead = 2;
  TFlashTextItem b = a;
  b.Text = rtl::Gbk("你好");
  b.Left = 1100;
  // Page 1100 wide: everything halves; margin 4 comes off the x values; rate factor 2
  // keeps bytes, 4 halves them.
  TFlashTexts t = BuildFlashTexts({a, b}, {}, 1100, 10044, 4);
  // The third value is the right edge, (204 - 4) / 2 = 100, not a width. The audio starts at 14044
  // - 10044 = 4000, which rate factor 4 halves to 2000.
  const std::string common = ",50,100,70,2000,4000,19,1,3,2";
  EXPECT_EQ(t.EngData, "a\\\\b\\1c\\2d'e\"f,0" + common + ";\xE4\xBD\xA0\xE5\xA5\xBD,548" + common);
  EXPECT_EQ(t.ChiData, "a");
  rtl::TStringList script;
  script.SetText(t.Script);
  ASSERT_EQ(script.Count(), 6);
  EXPECT_EQ(script[0], "var EngCnt:Number = 2;");
  // The script literal escapes the data form once more: its backslashes double again and quotes
  // get one. The text of b stays GBK here, while the data above holds it as UTF-8.
  EXPECT_EQ(script[2], "EngArrStr=\"a\\\\\\\\b\\\\1c\\\\2d\\'e\\\"f,0" + common + ";" + rtl::Gbk("你好") + ",548" + common + "\";");
  EXPECT_EQ(script[3], "var ChiCnt:Number = 0;");
  EXPECT_EQ(script[5], "ChiArrStr=\"\";");

  // A narrow page counts as 550 and no left edge below 8 leaves the margin at 8.
  a.Left = 20;
  t = BuildFlashTexts({}, {a}, 300, 10044, 1);
  EXPECT_EQ(t.EngData, "a");
  // Margin 8 gives 20 - 8 = 12 and 204 - 8 = 196. Rate factor 1 doubles the audio values, 4000 to
  // 8000 and 8000 to 16000.
  EXPECT_EQ(t.ChiData.substr(t.ChiData.find(",")), ",12,100,196,140,8000,16000,38,1,3,2");
}

class FlashExport : public vizu_test::TTransferTest {
 protected:
  FlashExport() {
    saved_ = ProgramState().AppRootPath;
    savedUser_ = BookListState().UserServiceRootUrl;
    ProgramState().AppRootPath = Dir + "/";
    BookListState().UserServiceRootUrl = Server.Url("");
    // The template is kept from one export to the next, so without this reset a test could run on
    // the template of an earlier one.
    ResetSwfTemplateRun();
    Server.On("/Mivo_ForProduct/Forswf/Newswf.asp", standin::TextReply(BuildSwfTemplate(true)));
    EXPECT_TRUE(rtl::WriteFileBytes(Dir + "/book.mivo", PcmBook(120000)));
    Job.SwfPath = Dir + "/out/lesson.swf";
    rtl::ForceDirectories(Dir + "/out");
    Job.Texts = BuildFlashTexts({}, {}, 550, 50044, 2);
    Job.Jpeg = "\xFF\xD8 page \xFF\xD9";
    Job.PictureHeight = 300;
    Job.Audio = {Dir + "/book.mivo", 50044, 44100, {}};
    Job.RateFactor = 2;
    // The "MP3" is a copy of the WAV, so tests can read its header and samples. An empty result
    // stands for a failed encoding.
    Job.EncodeMp3 = [this](const std::string& wav, const std::string& mp3) {
      Encoded = wav;
      return rtl::CopyFile(wav, mp3, false) ? mp3 : std::string();
    };
  }
  ~FlashExport() override {
    ProgramState().AppRootPath = saved_;
    BookListState().UserServiceRootUrl = savedUser_;
    ResetSwfTemplateRun();
  }

  TFlashExportJob Job;
  std::string Encoded;

 private:
  std::string saved_, savedUser_;
};

TEST_F(FlashExport, MovieSoundIsSizedByTheExportedAudioNotTheLessonEnd) {
  Server.On("/Mivo_ForProduct/Forswf/Get_FileHeight.asp", standin::TextReply("300,00\r\n"));
  EXPECT_EQ(ExportFlashMovie(Job), rtl::Gbk("保存成功"));
  std::string movie;
  ASSERT_TRUE(rtl::ReadFileBytes(Job.SwfPath, movie));
  const TSwfMovie walked = WalkSwf(movie);
  ASSERT_EQ(walked.Error, "");
  const TSwfTag& sound = walked.Tags[4];
  ASSERT_EQ(sound.Code, kSwfDefineSound);
  // A lesson past byte 1000 exports 20000 bytes beyond its 44100: (64100 + 40000)
  // div 44100 = 2 units; the lesson's end in the book (94144) would give 3.
  EXPECT_EQ(U32(movie, sound.BodyOffset() + 4), 174u);
  EXPECT_EQ(static_cast<uint8_t>(movie[sound.BodyOffset() + 2]), 0x2A);
  std::string mp3;
  ASSERT_TRUE(rtl::ReadFileBytes(Dir + "/out/lesson.mp3", mp3));
  // The book's 120000 bytes of audio reach past 50044 + 64100 = 114144, so its end does not
  // shorten the 20000 extra bytes.
  EXPECT_EQ(mp3.size(), 44u + 64100u);
  // In a DefineSound body the id takes 2 bytes, the format 1, the sample count 4 and the MP3 seek
  // count 2, so the sound data starts at 9.
  EXPECT_EQ(movie.substr(sound.BodyOffset() + 9, mp3.size()), mp3);
  EXPECT_EQ(static_cast<uint8_t>(mp3[44]), (44 + 50044) & 0xFF);  // the lesson's first byte, past the header
  EXPECT_EQ(U32(mp3, 40), 44100u);

  for (const char* kept : {"/out/lesson.txt", "/out/lesson.jpg"}) EXPECT_TRUE(rtl::FileExists(Dir + kept)) << kept;
  for (const char* gone : {"/Temp_Mivoa.wav", "/temp/Sount.mp3", "/temp/workertemp1.swf", "/temp/workertemp2.swf"})
    EXPECT_FALSE(rtl::FileExists(Dir + gone)) << gone;
  EXPECT_EQ(Encoded, Dir + "/Temp_Mivoa.wav");
}

TEST_F(FlashExport, AHeightQueryWithoutAReplyLineReportsThePictureStep) {
  Server.On("/Mivo_ForProduct/Forswf/Get_FileHeight.asp", standin::TextReply(""));
  EXPECT_EQ(ExportFlashMovie(Job), rtl::Gbk("导出图片出错"));
  EXPECT_FALSE(rtl::FileExists(Job.SwfPath));
  // The text and picture files remain when the height query fails; only the movie is not written.
  EXPECT_TRUE(rtl::FileExists(Dir + "/out/lesson.txt"));
  EXPECT_TRUE(rtl::FileExists(Dir + "/out/lesson.jpg"));
  // The template was fetched once for the run and is not fetched again.
  Server.On("/Mivo_ForProduct/Forswf/Get_FileHeight.asp", standin::TextReply("-1,00"));
  EXPECT_EQ(ExportFlashMovie(Job), rtl::Gbk("导出图片出错"));
  size_t templates = 0;
  for (const auto& r : Server.Requests()) templates += r.Path == "/Mivo_ForProduct/Forswf/Newswf.asp";
  EXPECT_EQ(templates, 1u);
}

}  // namespace
