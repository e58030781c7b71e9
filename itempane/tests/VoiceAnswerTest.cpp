#include "VoiceAnswer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>


#include "PageTestSupport.h"
#include "TransferTestSupport.h"
#include "audio/Mp3Decoder.h"
#include "audio/WavFile.h"
#include "authoring/WaveConvert.h"
#include "book/BookListFile.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "voice/AdvancedwavRec.h"

namespace itempane {
namespace {

using namespace vizu;
using vizu_test::Reply;

// What a machine without an MP3 encoder has: no codec takes PCM to MP3.
class TNoMp3Codec : public TAudioCodecs {
 public:
  std::unique_ptr<TAudioCoder> Find(const TWaveFormatInfo& source, const TWaveFormatInfo& target) override {
    if (target.FormatTag() == 85) return nullptr;
    return TAudioCodecs::Find(source, target);
  }
};

class VoiceAnswer : public vizu_test::TTransferTest {
 protected:
  VoiceAnswer() {
    program_.AppRootPath = Dir + "/";
    rtl::ForceDirectories(Dir + "/temp");
    lists_.FileServiceRootUrl = Server.Url("");
  }
  // A take of tone recorded into segment n by the engine; its length in bytes. With
  // `bytes`, the segment is cut to that many.
  int32_t Take(int32_t n, int32_t bytes = 0) {
    engine_.RecordTake(n, Services);
    TAdvancedwavRec& rec = *Form3->Recorder;
    EXPECT_TRUE(rec.SetCurSegNo(n));
    const int32_t start = rec.SegStart(), length = rec.SegEnd() - start;
    EXPECT_GE(length, bytes);
    if (bytes == 0) return length;
    rec.SetSegment(n, start, start + bytes);
    return bytes;
  }
  std::vector<standin::TRequest> Uploads() {
    std::vector<standin::TRequest> found;
    for (const standin::TRequest& r : Server.Requests())
      if (r.Path == "/tool/client/activex/uploadVoice/") found.push_back(r);
    return found;
  }
  static std::string FileBytes(const std::string& path) {
    std::string bytes;
    rtl::ReadFileBytes(path, bytes);
    return bytes;
  }

  rtl::TInstalledCopy<TProgramState> program_;
  rtl::TInstalledCopy<TBookListState> lists_;
  rtl::TInstalledCopy<TVoiceState> voice_;
  pagetest::TVoiceEngine engine_;
  TVoiceAnswer answer_;
};

TEST_F(VoiceAnswer, ATakeIsUploadedOnceAsAWholeMp3AndAgainOnlyWhenItIsRecordedAnew) {
  Server.On("/tool/client/activex/uploadVoice/", {Reply(200, "OK\r\n1234"), Reply(200, "OK\r\n5678"), Reply(200, "ERR")});
  answer_.InitVoiceAnswerCodec();
  ASSERT_TRUE(answer_.HasMp3Codec());
  std::string label;
  answer_.ShowRecordLabel = [&](const std::string& text) { label = text; };
  EXPECT_EQ(answer_.GetVoiceAnswer(2), "");  // nothing recorded
  EXPECT_TRUE(Uploads().empty());
  EXPECT_EQ(label, "") << "no take was told as a failure";

  const int32_t length = Take(2);
  const uint32_t rate = Form3->Recorder->Format().nSamplesPerSec;
  EXPECT_EQ(answer_.GetVoiceAnswer(2), "1234");
  EXPECT_EQ(label, "正在转换您的录音");
  EXPECT_EQ(answer_.GetVoiceAnswer(2), "1234");
  ASSERT_EQ(Uploads().size(), 1u);
  const standin::TRequest sent = Uploads()[0];
  EXPECT_EQ(sent.Query, "Type=1");
  EXPECT_NE(sent.Body.find("filename=\"temp.mp3\""), std::string::npos);
  const std::string path = Dir + "/temp/temp2.mp3";
  EXPECT_NE(sent.Body.find(FileBytes(path)), std::string::npos);
  // The encoder holds the first blocks back until its frames fill: nothing of the
  // take is lost and the file stays an MP3.
  audio::TWaveFormatEx format;
  std::string pcm;
  ASSERT_TRUE(audio::DecodeMp3File(path, format, pcm));
  const double seconds = double(length) / 2 / rate, decoded = double(pcm.size()) / 2 / format.nSamplesPerSec;
  EXPECT_GE(decoded, seconds);
  EXPECT_LT(decoded, seconds + 0.2);

  // A take that goes on from the same start is a new answer too.
  TAdvancedwavRec& rec = *Form3->Recorder;
  ASSERT_TRUE(rec.SetCurSegNo(2));
  rec.SetSegment(2, rec.SegStart(), rec.SegEnd() - 2048);
  EXPECT_EQ(answer_.GetVoiceAnswer(2), "5678");
  EXPECT_EQ(Uploads().size(), 2u);
  Take(2);  // the same segment recorded again
  EXPECT_EQ(answer_.GetVoiceAnswer(2), "");  // a reply that is no "OK"
  EXPECT_EQ(Uploads().size(), 3u);
  // The page reads "" as for no take; the learner is told the take did not go up.
  EXPECT_EQ(label, "上传失败。请检查您的网络连接。");
}

// A file service that holds its reply: the page's read of the answer waits for it,
// and the window's calls run meanwhile (the one that lets the service answer among
// them). Should the read hold the window, the service answers by itself much later
// and the test fails, not hangs.
TEST_F(VoiceAnswer, AnAnswerReadWaitsForASlowFileServiceWithTheWindowAnswering) {
  auto gate = Server.NewGate();
  standin::TReply held = Reply(200, "OK\r\n4321");
  held.HoldHead = gate;
  Server.On("/tool/client/activex/uploadVoice/", held);
  answer_.InitVoiceAnswerCodec();
  Take(2);
  std::atomic<bool> ranWhileHeld{false};
  std::thread service([&] {
    if (!Server.WaitForRequests(1, 20000)) return gate->Open();
    rtl::CallAfter([&] {
      ranWhileHeld = !gate->IsOpen();
      gate->Open();
    });
    // A window that is held runs no call: the service answers by itself after a while.
    gate->WaitFor(20000);
    gate->Open();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(answer_.GetVoiceAnswer(2), "4321");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the window waited for the service";
  EXPECT_TRUE(ranWhileHeld);
  gate->Open();
  service.join();
}

TEST_F(VoiceAnswer, WithoutAnMp3CodecEveryAnswerIsAWavOfTheTakeAtTheBookRate) {
  TNoMp3Codec none;
  rtl::TInstallScope<TAudioCodecs> scope(none);
  Server.On("/tool/client/activex/uploadVoice/", Reply(200, "OK\r\n77"));
  answer_.InitVoiceAnswerCodec();
  ASSERT_FALSE(answer_.HasMp3Codec());

  // Follow-reading with no take in any sentence: the header alone.
  EXPECT_EQ(answer_.GetFollowReadingAnswer(3), "77");
  ASSERT_EQ(Uploads().size(), 1u);
  EXPECT_NE(Uploads()[0].Body.find("filename=\"temp.wav\""), std::string::npos);
  const std::string header = FileBytes(Dir + "/temp/temp0.mp3");
  ASSERT_EQ(header.size(), 44u);
  EXPECT_EQ(header.substr(0, 4), "RIFF");
  EXPECT_EQ(PeekI32(reinterpret_cast<const uint8_t*>(header.data()), 4), 36);
  EXPECT_EQ(PeekI32(reinterpret_cast<const uint8_t*>(header.data()), 40), 0);

  // At a rate factor of 2 each block read is doubled before it is written.
  VoiceState().RateFactor = 2;
  Take(1, 4096);
  EXPECT_EQ(answer_.GetVoiceAnswer(1), "77");
  const std::string wav = FileBytes(Dir + "/temp/temp1.mp3");
  ASSERT_EQ(wav.size(), 44u + 8192u);
  EXPECT_EQ(PeekI32(reinterpret_cast<const uint8_t*>(wav.data()), 40), 8192);
  EXPECT_EQ(PeekI32(reinterpret_cast<const uint8_t*>(wav.data()), 4), 8192 + 36);
  EXPECT_NE(Uploads().back().Body.find("filename=\"temp.wav\""), std::string::npos);
}

TEST(VoiceAnswerReply, OnlyAnOkReplyGivesAnId) {
  EXPECT_EQ(UploadReplyId(rtl::TStringList{"OK\r\n1234"}), "1234");
  EXPECT_EQ(UploadReplyId(rtl::TStringList{"OK", "1234"}), "1234");
  EXPECT_EQ(UploadReplyId(rtl::TStringList{"ERR"}), "");
  EXPECT_EQ(UploadReplyId(rtl::TStringList{"OK"}), "");
  EXPECT_EQ(UploadReplyId(rtl::TStringList{}), "");
}

}  // namespace
}  // namespace itempane
