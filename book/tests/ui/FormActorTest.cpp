// The role and noise window: roles ticked become bits, 8-bit noises are widened to
// what the player mixes, and noises are fetched from the service without touching
// the installed ones until a download has come whole.
#include <gtest/gtest.h>

#include <QListWidget>

#include "BookUiApp.h"
#include "book/FormActor.h"
#include "book/BookListFile.h"
#include "book/LessonState.h"
#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"

using namespace vizu;
using vizu::uitest::App;

namespace {

// Builds a mono PCM wave in memory: a 44-byte header, then the samples. The RIFF size counts what
// follows its own field, 36 header bytes plus the data, so 1000 data bytes give 1036.
std::string Wave(uint32_t rate, uint16_t bits, const std::string& data) {
  rtl::TByteWriter w;
  w.Bytes("RIFF").U32(static_cast<uint32_t>(36 + data.size())).Bytes("WAVEfmt ").U32(16).U16(1).U16(1).U32(rate);
  w.U32(rate * bits / 8).U16(bits / 8).U16(bits).Bytes("data").U32(static_cast<uint32_t>(data.size()));
  return w.Data() + data;
}

// Copies the bytes out because a header field need not be aligned for its type. There is no range
// check, so four bytes must exist from the offset on.
uint32_t U32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

int16_t I16At(const std::string& b, size_t at) {
  int16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

class FormActorTest : public ::testing::Test {
 protected:
  // The form comes after the services it runs on, and its noise folder is moved into the temporary
  // folder so that the tests write only there.
  void SetUp() override {
    App();
    servicesScope = std::make_unique<rtl::TManualServices>();  // after the application's own
    form = std::make_unique<TFormActor>();
    form->NoiseFolder = temp.Path() + "/Noise/";
    rtl::ForceDirectories(form->NoiseFolder);
  }
  // Lesson and book list are state shared by the whole program, so what one test puts there would
  // otherwise reach the next.
  void TearDown() override {
    LessonState().Reset();
    BookListState().Reset();
  }
  // Qt hands the row texts over as Unicode; they are turned into GBK to compare with the expected
  // strings.
  std::vector<std::string> Items(QListWidget* list) {
    std::vector<std::string> out;
    for (int k = 0; k < list->count(); ++k) out.push_back(rtl::Utf8ToGbk(list->item(k)->text().toStdString()));
    return out;
  }

  // Members are destroyed in reverse order: the form goes first, while its folder and services
  // still exist.
  std::unique_ptr<rtl::TManualServices> servicesScope;
  standin::TTempFolder temp;
  std::unique_ptr<TFormActor> form;
};

TEST_F(FormActorTest, TickedRolesBecomeBitsOfTheirNumbers) {
  auto& lesson = LessonState();
  // Roles 1 and 3 speak, role 2 has no sentence, and tag 0 adds no row. The list therefore has two
  // rows, and "Ann", the second name, is not among them.
  const int16_t tags[] = {0, 1, 3, 1, 3, 0};
  lesson.LessonRecordCopy.SentenceCount = 6;
  for (int k = 0; k < 6; ++k) lesson.LessonSentenceCopies[k].Tag = tags[k];
  struct TCase {
    rtl::TStringList names;
    std::vector<std::string> lines;
  };
  const TCase cases[] = {
      {{}, {rtl::Gbk("选择角色 A"), rtl::Gbk("选择角色 C")}},
      {{"Tom", "Ann", "Bob"}, {rtl::Gbk("选择角色 Tom"), rtl::Gbk("选择角色 Bob")}},
  };
  for (const TCase& c : cases) {
    lesson.RoleNames = c.names;
    form->ActorMode = 1;
    form->FormActivate();
    ASSERT_EQ(Items(form->CheckListBox_Act), c.lines);
    for (int k = 0; k < 2; ++k) form->CheckListBox_Act->item(k)->setCheckState(Qt::Checked);
    form->Vek_Act_OkClick();
    // Role n sets bit n - 1: roles 1 and 3 give 1 + 4 = 5. Bits taken from the row numbers would
    // give 3.
    EXPECT_EQ(form->SelectedRoles, 5);
  }
  // A role beyond the names given is not offered.
  lesson.RoleNames = rtl::TStringList{"Tom"};
  form->FormActivate();
  EXPECT_EQ(Items(form->CheckListBox_Act), std::vector<std::string>{rtl::Gbk("选择角色 Tom")});
}

TEST_F(FormActorTest, An8BitNoiseIsWidenedTo16BitsAtTwiceTheRate) {
  const std::string file = form->NoiseFolder + "n.wav";
  std::string data(1000, static_cast<char>(128));
  // 8-bit samples are centred on 128, so these two lie 10 above and 10 below silence.
  data[0] = static_cast<char>(138);
  data[1] = static_cast<char>(118);
  ASSERT_TRUE(rtl::WriteFileBytes(file, Wave(11025, 8, data)));
  ASSERT_TRUE(ConvertNoiseWav(file));
  std::string out;
  ASSERT_TRUE(rtl::ReadFileBytes(file, out));
  // Each input byte becomes two 16-bit samples, four bytes in all: 1000 bytes grow to 4000 behind
  // a 44-byte header.
  ASSERT_EQ(out.size(), 44u + 4000u);
  EXPECT_EQ(U32At(out, 4), 36u + 4000u);  // the RIFF size covers the widened data
  EXPECT_EQ(U32At(out, 40), 4000u);       // and so does the data size
  EXPECT_EQ(U32At(out, 24), 22050u);
  EXPECT_EQ(U32At(out, 28), 44100u);
  EXPECT_EQ(I16At(out, 32), 2);
  EXPECT_EQ(I16At(out, 34), 16);
  // Midpoint then sample: 128 before the first byte.
  const int16_t expected[] = {(128 + 138 - 256) * 127 / 2, 10 * 127, (138 + 118 - 256) * 127 / 2, -10 * 127,
                              (118 + 128 - 256) * 127 / 2, 0};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(I16At(out, 44 + 2 * k), expected[k]) << k;
  EXPECT_FALSE(rtl::FileExists(file + "a"));

  // The same noise with a longer format chunk and a chunk before its data: the same
  // widened sound, read from where the chunks say.
  const std::string plain = Wave(11025, 8, data);
  rtl::TByteWriter w;
  // After the size field come "WAVE" (4), the format chunk (8 + 18), the LIST chunk (8 + 9 + 1
  // padding) and the data header (8), then the samples.
  w.Bytes("RIFF").U32(static_cast<uint32_t>(4 + 26 + 18 + 8 + data.size())).Bytes("WAVE");
  w.Bytes("fmt ").U32(18).Bytes(plain.substr(20, 16)).U16(0);
  // A chunk of odd length is followed by a padding byte that its size leaves out. A reader that
  // skips only the 9 bytes misses the data chunk by one.
  w.Bytes("LIST").U32(9).Bytes("INFOabcde").U8(0);
  w.Bytes("data").U32(static_cast<uint32_t>(data.size()));
  ASSERT_TRUE(rtl::WriteFileBytes(file, w.Data() + data));
  ASSERT_TRUE(ConvertNoiseWav(file));
  std::string longer;
  ASSERT_TRUE(rtl::ReadFileBytes(file, longer));
  EXPECT_EQ(longer, out);

  struct TCase {
    const char* what;
    std::string bytes;
    bool usable;
  };
  // The result says whether the player can use the file, not whether it was changed: a noise
  // already in the target format gives true. In all three cases the bytes must stay as they were.
  const TCase others[] = {{"16-bit 22050 Hz", Wave(22050, 16, std::string(100, '\1')), true},
                          {"8-bit 8000 Hz", Wave(8000, 8, std::string(100, '\1')), false},
                          {"no wave", std::string(100, 'x'), false}};
  for (const TCase& c : others) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(rtl::WriteFileBytes(file, c.bytes));
    EXPECT_EQ(ConvertNoiseWav(file), c.usable);
    std::string after;
    rtl::ReadFileBytes(file, after);
    EXPECT_EQ(after, c.bytes);
  }
}

TEST_F(FormActorTest, TheNoiseListIsMadeWhenMissingAndKeepsOnlyNamedLines) {
  form->ActorMode = 2;
  form->FormActivate();
  EXPECT_EQ(form->NoiseList, rtl::TStringList{"[Default]Noise.mivo"});
  std::string saved;
  ASSERT_TRUE(rtl::ReadFileBytes(form->NoiseListFile(), saved));
  EXPECT_EQ(saved, "[Default]Noise.mivo\r\n");

  // A line without a bracketed name is dropped on loading, and the list box shows just the names.
  rtl::WriteFileBytes(form->NoiseListFile(), "[Rain]rain.wav\r\nbroken line\r\n[Wind]wind.wav\r\n");
  form->FormActivate();
  EXPECT_EQ(form->NoiseList, (rtl::TStringList{"[Rain]rain.wav", "[Wind]wind.wav"}));
  EXPECT_EQ(Items(form->ListBox_Noise), (std::vector<std::string>{"Rain", "Wind"}));
  EXPECT_EQ(form->ListBox_Noise->currentRow(), 0);
}

TEST_F(FormActorTest, ADownloadedNoiseGetsAPlainNameOfTheNoiseFolder) {
  struct TCase {
    const char* url;
    const char* name;
  };
  // The query is cut off before the last slash is looked for, or the second address would give
  // "y". A name that is empty, is "..", or holds a backslash or colon comes back empty.
  const TCase cases[] = {{"http://h/a/rain.wav", "rain.wav"}, {"http://h/a/rain.wav?x=../../y", "rain.wav"},
                         {"http://h/a/", ""},                 {"http://h/a/..", ""},
                         {"http://h/a/..\\..\\x.wav", ""},    {"C:evil.wav", ""}};
  for (const TCase& c : cases) EXPECT_EQ(NoiseFileNameOf(c.url), c.name) << c.url;
}

// The installed noise is replaced only by a download that came whole; one that
// failed leaves it and no piece of the new one behind.
TEST_F(FormActorTest, ANoiseIsReplacedOnlyByAWholeDownload) {
  standin::TStandInServer server;
  BookListState().UserServiceRootUrl = server.Url("");
  const std::string installed = Wave(22050, 16, std::string(200, '\2'));
  rtl::WriteFileBytes(form->NoiseFolder + "Noise.mivo", installed);
  rtl::WriteFileBytes(form->NoiseListFile(), "[Default]Noise.mivo\r\n");
  form->ActorMode = 2;
  form->FormActivate();

  standin::TReply list;
  // Both entries point to the same file name, so leaving out the installed one has to go by the
  // name in brackets.
  list.Body = "[Default]" + server.Url("/n/Noise.mivo") + "\r\n[Rain]" + server.Url("/n/Noise.mivo") +
              "\r\nno name\r\n";
  server.On("/mivo_ForProduct/mivo_NoiseFiles.asp", list);
  form->VekButton_moreClick();
  ASSERT_TRUE(servicesScope->RunUntil([&] { return form->ListBox_NoiseDown->count() > 0; }));
  // The installed default is not offered again.
  EXPECT_EQ(Items(form->ListBox_NoiseDown), std::vector<std::string>{"Rain"});
  EXPECT_EQ(server.Requests().back().Target, "/mivo_ForProduct/mivo_NoiseFiles.asp?CurVersion=9.000940");

  standin::TReply missing;
  missing.Status = 404;
  server.On("/n/Noise.mivo", missing);
  form->ListBox_NoiseDown->setCurrentRow(0);
  form->VekDownloadClick();
  // The download runs while the services are pumped; the message box marks its failure, and only
  // then are the files checked.
  ASSERT_TRUE(servicesScope->RunUntil([&] { return !servicesScope->Boxes.empty(); }));
  EXPECT_EQ(servicesScope->Boxes.back().Text, rtl::Gbk("无法连接到网络。"));
  std::string now;
  rtl::ReadFileBytes(form->NoiseFolder + "Noise.mivo", now);
  EXPECT_EQ(now, installed);
  EXPECT_FALSE(rtl::FileExists(form->NoiseFolder + "Noise.mivo.part"));

  standin::TReply noise;
  noise.Body = Wave(11025, 8, std::string(100, static_cast<char>(128)));
  server.On("/n/Noise.mivo", noise);
  form->VekDownloadClick();
  // The second list entry marks the end of the download. The 100 samples have by then been widened
  // to 400 bytes, so conversion is part of installing.
  ASSERT_TRUE(servicesScope->RunUntil([&] { return form->NoiseList.Count() == 2; }));
  EXPECT_EQ(rtl::FileSize(form->NoiseFolder + "Noise.mivo"), 44 + 400);
  EXPECT_FALSE(rtl::FileExists(form->NoiseFolder + "Noise.mivo.part"));
  // Rain arrives under the file name Default already uses: the file is replaced, the old entry
  // stays, and both lines now name it.
  EXPECT_EQ(form->NoiseList[1], "[Rain]Noise.mivo");
  std::string saved;
  rtl::ReadFileBytes(form->NoiseListFile(), saved);
  EXPECT_EQ(saved, "[Default]Noise.mivo\r\n[Rain]Noise.mivo\r\n");
}

}  // namespace
