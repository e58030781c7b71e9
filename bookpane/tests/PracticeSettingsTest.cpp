// The practice choosers laid over the pane: each waits in its own message loop until
// its buttons hide it, so the learner's clicks come as queued calls while it waits.
#include <QListWidget>

#include "PaneFormFixture.h"
#include "testing/GateWatch.h"
#include "PracticeSettings.h"
#include "audio/VirtualAudio.h"
#include "audio/WavFile.h"
#include "book/ClientSettings.h"
#include "book/LessonState.h"
#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Streams.h"
#include "voice/AdvancedwavRec.h"
#include "voice/VizuVoiceControl.h"

namespace {

// A noise as the service keeps it: 11025 Hz, 8 bits, mono.
std::string EightBitNoise() {
  std::string wav = "RIFF";
  const std::string samples(200, '\x90');
  auto u32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) wav.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  };
  auto u16 = [&](uint16_t v) {
    wav.push_back(static_cast<char>(v & 0xFF));
    wav.push_back(static_cast<char>(v >> 8));
  };
  u32(36 + static_cast<uint32_t>(samples.size()));
  wav += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(11025);
  u32(11025);
  u16(1);
  u16(8);
  wav += "data";
  u32(static_cast<uint32_t>(samples.size()));
  return wav + samples;
}

class PanePracticeSettings : public bookpane_test::TPaneForm {
 protected:
  bookpane::TPracticeSettings& Practice() { return Book->Practice(); }
  // What the learner does once the chooser waits.
  void WhileWaiting(std::function<void()> clicks) { rtl::Services().CallAfter(std::move(clicks)); }
  // A press whose fetch is waited for.
  void Fetch(const char* button) {
    Practice().Button(button)->Click();
    ASSERT_TRUE(Services.RunUntil([&] { return !Practice().NoiseComing(); }));
  }
  std::vector<std::string> Entries(const char* list) {
    std::vector<std::string> texts;
    QListWidget* l = Practice().List(list);
    for (int k = 0; k < l->count(); ++k) texts.push_back(l->item(k)->text().toStdString());
    return texts;
  }
  std::string NoiseFolder() { return Book->State().WorkFolder + "Noise/"; }
};

TEST_F(PanePracticeSettings, NoisesComeFromTheServiceUnderBareNamesAndReplaceOnlyWhenWhole) {
  Book->Enter([&] { vizu::BookListState().UserServiceRootUrl = Server.Url(""); });
  Server.On("/Mivo_ForProduct/Mivo_NoiseFiles.asp",
            standin::TextReply("[Default]" + Server.Url("/n/Noise.mivo") + "\r\n[Rain]" + Server.Url("/n/rain.wav") +
                               "\r\n[Away]" + Server.Url("/n/..\\..\\User\\user.EHR") + "\r\n[Storm]" +
                               Server.Url("/n/rain.wav?v=2") + "\r\n"));
  Server.On("/n/rain.wav", std::vector<standin::TReply>{standin::TextReply(EightBitNoise()),
                                                        standin::TextReply("", 500)});
  bool waited = false;
  WhileWaiting([&] {
    // A first start: the list is made with the default noise alone.
    EXPECT_EQ(Entries("FACT_ListBox_Noise"), std::vector<std::string>{"Default"});
    Fetch("FACT_VekButton_more");
    // The installed noise and one whose name leads out of the noise folder are not offered.
    EXPECT_EQ(Entries("FACT_ListBox_NoiseDown"), (std::vector<std::string>{"Rain", "Storm"}));
    Fetch("FACT_VekDownload");
    // The second download of the same file fails: the installed one stays.
    Fetch("FACT_VekButton_more");
    EXPECT_EQ(Entries("FACT_ListBox_NoiseDown"), std::vector<std::string>{"Storm"});
    Fetch("FACT_VekDownload");
    waited = true;
    Practice().Button("FACT_VekButton_Noise")->Click();
  });
  std::string file;
  Book->Enter([&] { Practice().ShowNoisePanel(file); });
  ASSERT_TRUE(waited);
  EXPECT_TRUE(Practice().Panel("FACT_Panel_Noise")->isHidden());
  EXPECT_TRUE(file.empty());
  std::string list;
  ASSERT_TRUE(rtl::ReadFileBytes(NoiseFolder() + "NoiseList.mivo", list));
  EXPECT_EQ(list, "[Default]Noise.mivo\r\n[Rain]rain.wav\r\n");
  audio::TWaveFormatEx format;
  std::string data;
  ASSERT_TRUE(audio::ReadWavFile(NoiseFolder() + "rain.wav", format, data));
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  EXPECT_EQ(format.wBitsPerSample, 16);
  EXPECT_EQ(data.size(), 800u);
  EXPECT_FALSE(rtl::FileExists(NoiseFolder() + "rain.wav.part"));
  EXPECT_FALSE(rtl::FileExists(Book->State().WorkFolder + "User/user.EHR.part"));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"无法连接到网络。"});
}

// A noise service that takes the request and sends nothing holds not the chooser: the
// press comes back at once, and the noises are offered when the list comes.
TEST_F(PanePracticeSettings, AHeldNoiseServiceHoldsNotTheChooser) {
  Book->Enter([&] { vizu::BookListState().UserServiceRootUrl = Server.Url(""); });
  auto gate = Server.NewGate();
  standin::TReply held = standin::TextReply("[Rain]" + Server.Url("/n/rain.wav") + "\r\n");
  held.HoldHead = gate;
  Server.On("/Mivo_ForProduct/Mivo_NoiseFiles.asp", held);
  standin::TGateWatch watch(gate);
  bool waited = false;
  WhileWaiting([&] {
    const auto start = std::chrono::steady_clock::now();
    Practice().Button("FACT_VekButton_more")->Click();
    EXPECT_LT(std::chrono::steady_clock::now() - start, standin::kFrozen) << "the chooser waited for the service";
    EXPECT_TRUE(Practice().NoiseComing());
    gate->Open();
    EXPECT_TRUE(Services.RunUntil([&] { return !Practice().NoiseComing(); }));
    EXPECT_EQ(Entries("FACT_ListBox_NoiseDown"), std::vector<std::string>{"Rain"});
    waited = true;
    Practice().Button("FACT_VekButton_Noise")->Click();
  });
  std::string file;
  Book->Enter([&] { Practice().ShowNoisePanel(file); });
  EXPECT_TRUE(waited);
}

// With the edition's hex-download setting a noise of the books' kind comes through the
// hex-coded download service and is installed as the bytes it stands for.
TEST_F(PanePracticeSettings, WithHexDownloadANoiseComesThroughTheHexCodedService) {
  Book->Enter([&] {
    vizu::BookListState().UserServiceRootUrl = Server.Url("");
    vizu::ClientSettings().ClientHexDownload = true;
  });
  Server.On("/Mivo_ForProduct/Mivo_NoiseFiles.asp", standin::TextReply("[Hum]" + Server.Url("/n/hum.mivo") + "\r\n"));
  std::string hex;
  for (unsigned char c : EightBitNoise()) hex += "0123456789ABCDEF"[c >> 4], hex += "0123456789ABCDEF"[c & 15];
  Server.On("/HexDownload.php", standin::TextReply(hex));
  WhileWaiting([&] {
    Fetch("FACT_VekButton_more");
    Fetch("FACT_VekDownload");
    Practice().Button("FACT_VekButton_Noise")->Click();
  });
  std::string file;
  Book->Enter([&] { Practice().ShowNoisePanel(file); });
  ASSERT_EQ(Server.Requests().size(), 2u);
  EXPECT_EQ(Server.Requests()[1].Target, "/HexDownload.php?FileName=n/hum.mivo");
  audio::TWaveFormatEx format;
  std::string data;
  ASSERT_TRUE(audio::ReadWavFile(NoiseFolder() + "hum.mivo", format, data));
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  EXPECT_EQ(data.size(), 800u);
}

// Roles 2 and 1, in that order, are offered as B then A; both ticked give bits 1 and 2.
TEST_F(PanePracticeSettings, TheRolesOfTheLessonAreOfferedInFirstUseOrder) {
  Book->Enter([&] {
    auto& s = vizu::StudyState();
    for (int32_t i = 1; i <= vizu::LessonState().BokInfos->Count; ++i)
      if (!vizu::IsFlagSet(vizu::LessonState().BokInfos->GetLesson(i).PageFlags, 1)) {
        s.CurLessonIndex = i;
        break;
      }
    ASSERT_TRUE(vizu::LoadLessonData(s.CurLessonIndex));
    auto& lesson = vizu::LessonState();
    ASSERT_GE(lesson.BokInfos->GetLesson(s.CurLessonIndex).SentenceCount, 3);
    for (auto& sentence : lesson.LessonSentenceCopies) sentence.Tag = 0;
    lesson.LessonSentenceCopies[0].Tag = 2;
    lesson.LessonSentenceCopies[1].Tag = 1;
    lesson.LessonSentenceCopies[2].Tag = 2;
    lesson.RoleCountFigure.Set(2);
  });
  WhileWaiting([&] {
    EXPECT_EQ(Entries("FACT_CheckListBox_Act"), (std::vector<std::string>{"选择角色 B", "选择角色 A"}));
    QListWidget* roles = Practice().List("FACT_CheckListBox_Act");
    for (int k = 0; k < roles->count(); ++k) roles->item(k)->setCheckState(Qt::Checked);
    Practice().Button("FACT_Vek_Act_Ok")->Click();
  });
  int32_t roles = 0;
  Book->Enter([&] { roles = Practice().ShowRolePanel(); });
  EXPECT_EQ(roles, 3);
}

TEST_F(PanePracticeSettings, TheEndThresholdTakesEffectInStepsOfOneHundredAndDefaultWaitsForTheTest) {
  rtl::TInstalledCopy<audio::TVirtualAudio> virtualAudio;
  virtualAudio.SetStepped(true);
  auto engine = std::make_unique<vizu::TForm3>();
  Book->Enter([&] { vizu::InitVoiceEngine(Book->State().UserBase + ".mivo", "", ""); });
  WhileWaiting([&] {
    Practice().DoorBar(1)->SetPosition(700);
    Practice().DoorBar(2)->SetPosition(1050);
    EXPECT_EQ(Practice().DoorLabel(2), "1050");
    // While a trial take runs, Default is refused.
    Practice().Button("Door_Vek_Test")->Click();
    EXPECT_EQ(Practice().ThresholdIdle, 0);
    Practice().Button("Door_VekDefault")->Click();
    EXPECT_EQ(Practice().DoorBar(2)->Position(), 1050);
    Practice().Button("Door_Vek_Test")->Click();
    Practice().Button("Door_VekOk")->Click();
  });
  Book->Enter([&] { Practice().ShowDoorPanel(); });
  EXPECT_EQ(Practice().SavedStartLimit, 700);
  EXPECT_EQ(Practice().SavedEndLimit, 10);
  ASSERT_TRUE(vizu::Form3 && vizu::Form3->Recorder);
  EXPECT_EQ(vizu::Form3->Recorder->RecEnergy(), 700);
  // The recorder counts the silence in whole blocks: what it makes of 1000 ms.
  const int32_t silence = vizu::Form3->Recorder->RecLast();
  vizu::Form3->Recorder->SetRecLast(1000);
  EXPECT_EQ(silence, vizu::Form3->Recorder->RecLast());
  vizu::Form3->Recorder->SetRecLast(1050);
  EXPECT_NE(silence, vizu::Form3->Recorder->RecLast());
  Book->Enter([&] { vizu::CloseVoiceFiles(); });
  engine.reset();
}

}  // namespace
