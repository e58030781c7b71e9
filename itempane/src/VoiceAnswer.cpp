#include "VoiceAnswer.h"

#include <algorithm>
#include <array>
#include <memory>

#include "audio/WavFile.h"
#include "authoring/WaveConvert.h"
#include "book/BokInfos.h"
#include "book/BookListFile.h"
#include "book/LessonData.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "foundation/HttpThreads.h"
#include "rtl/Installed.h"
#include "rtl/Log.h"
#include "rtl/Paths.h"
#include "rtl/Services.h"
#include "rtl/Streams.h"
#include "study/StudyState.h"
#include "voice/AdvancedwavRec.h"
#include "voice/TakeRate.h"
#include "voice/VizuVoiceControl.h"

namespace itempane {

using namespace vizu;

namespace {

constexpr const char* kUploadPath = "/tool/client/activex/uploadVoice/?Type=1";
// How long the file service may take to be reached, and to go without a byte either way.
constexpr int32_t kUploadConnectMs = 15000;
constexpr int32_t kUploadStallMs = 30000;
constexpr int32_t kReadBlock = 4096;
constexpr size_t kWavHeaderSize = 44;

TWaveFormatInfo Mp3Format() {
  TWaveFormatInfo info;
  MakeMp3Format(info);
  return info;
}
// Mono 16-bit PCM at n x 11025 Hz (the recorder's rate brought to the book's).
TWaveFormatInfo SourceFormat(uint32_t rate = 22050) {
  TWaveFormatInfo info;
  MakePcmFormat(static_cast<int>(std::max<uint32_t>(rate / 11025, 1)), info);
  return info;
}
uint32_t BookRate(const TAdvancedwavRec& recorder) {
  return recorder.Format().nSamplesPerSec * static_cast<uint32_t>(std::max(VoiceState().RateFactor, 1));
}

int32_t SlotOf(const TSentenceEntry& e, int32_t slot) {
  switch (slot) {
    case 1: return e.RecordSlot;
    case 2: return e.RoleSlot;
    case 3: return e.ReadSlot;
    default: return e.ReciteSlot;
  }
}

int32_t OpenSentenceCount() {
  if (!LessonIsOpen()) return 0;
  return std::clamp<int32_t>(LessonState().BokInfos->GetLesson(StudyState().CurLessonIndex).SentenceCount, 0,
                             kSentenceEntrySlots);
}

}  // namespace

// The file being made: MP3 through the codec, or WAV with its header written first
// and its sizes filled in at the end.
class TVoiceAnswer::TOutput {
 public:
  TOutput(bool mp3, const std::string& fileName, uint32_t rate) : rate_(rate) {
    if (mp3) coder_ = rtl::TInstalled<TAudioCodecs>::Get().Find(SourceFormat(rate), Mp3Format());
    rtl::DeleteFile(fileName);
    file_ = rtl::TFileStream::TryOpen(fileName, rtl::TFileMode::Create);
    if (file_ && !coder_) ok_ = Put(std::string(kWavHeaderSize, '\0'));
    else ok_ = file_ != nullptr;
  }
  bool Wav() const { return coder_ == nullptr; }
  void Block(const std::string& pcm) {
    if (ok_) ok_ = Put(coder_ ? coder_->Convert(pcm.data(), pcm.size()) : pcm);
  }
  // Flushes the encoder or completes the WAV header.
  bool Close() {
    if (!ok_) return false;
    if (coder_) return Put(coder_->Finish());
    const int64_t length = file_->Size();
    const std::string header = audio::MakeWavHeader(audio::MakePcmFormat(rate_),
                                                    static_cast<uint32_t>(length - static_cast<int64_t>(kWavHeaderSize)));
    file_->SetPosition(0);
    return Put(header);
  }

 private:
  bool Put(const std::string& bytes) {
    return bytes.empty() || file_->Write(bytes.data(), static_cast<int64_t>(bytes.size())) ==
                                static_cast<int64_t>(bytes.size());
  }
  uint32_t rate_;
  std::unique_ptr<TAudioCoder> coder_;
  std::unique_ptr<rtl::TFileStream> file_;
  bool ok_ = false;
};

std::string UploadReplyId(const rtl::TStringList& reply) {
  if (reply.Count() == 0) return {};
  std::string text = reply.Text();
  if (text.rfind("OK\r\n", 0) != 0) return {};
  text.erase(0, 4);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

void TVoiceAnswer::InitVoiceAnswerCodec() {
  mp3_ = rtl::TInstalled<TAudioCodecs>::Get().Find(SourceFormat(), Mp3Format()) != nullptr;
}

namespace {

// Segment n's take, read in blocks and brought to the book audio's rate, into out.
// False when the segment cannot be read.
template <class Output>
bool CopySegment(TAdvancedwavRec& recorder, int32_t n, Output& out) {
  if (!recorder.SetCurSegNo(n)) return false;
  const int32_t start = recorder.SegStart(), end = recorder.SegEnd();
  const uint32_t rate = recorder.Format().nSamplesPerSec;
  TTakeRate toBook(rate, BookRate(recorder));
  std::array<char, 4500> buffer{};
  for (int32_t at = start; at < end;) {
    const int32_t piece = std::min(kReadBlock, end - at);
    if (!recorder.ReadRecording(at, buffer.data(), piece)) return false;
    out.Block(toBook.Piece(buffer.data(), piece));
    at += piece;
  }
  out.Block(toBook.Finish());
  return true;
}

}  // namespace

bool TVoiceAnswer::ConvertVoiceRecording(TAdvancedwavRec& recorder, const std::string& fileName, int32_t segment,
                                         std::string& uploadName) {
  TOutput out(mp3_, fileName, BookRate(recorder));
  CopySegment(recorder, segment, out);
  if (out.Wav()) uploadName = rtl::ChangeFileExt(uploadName, ".wav");
  return out.Close();
}

bool TVoiceAnswer::ConvertFollowReading(TAdvancedwavRec& recorder, const std::string& fileName, int32_t slot,
                                        std::string& uploadName) {
  TOutput out(mp3_, fileName, BookRate(recorder));
  for (int32_t s = 1; s <= OpenSentenceCount(); ++s) {
    const TSentenceRecord* sentence = LessonSentence(s);
    if (!sentence || sentence->Length <= 0) continue;
    const int32_t n = SlotOf(StudyRecordState().SentenceEntries[static_cast<size_t>(s - 1)], slot);
    if (!recorder.SetCurSegNo(n) || recorder.SegEnd() - recorder.SegStart() < 4) continue;
    CopySegment(recorder, n, out);
  }
  if (out.Wav()) uploadName = rtl::ChangeFileExt(uploadName, ".wav");
  return out.Close();
}

std::string TVoiceAnswer::Upload(const std::string& path, const std::string& uploadName, bool& sent) {
  sent = false;
  auto file = rtl::TFileStream::TryOpen(path, rtl::TFileMode::OpenRead);
  if (!file) {
    rtl::Log("voice answer upload: " + path + " cannot be read Err");
    return {};
  }
  // On its own thread: the page's read of the answer waits for the file service, the
  // window goes on answering meanwhile. Its end comes as a queued call; a page that
  // goes in the meantime leaves the pane to end when this entry is left.
  struct TEnd {
    bool done = false;
    bool ok = false;
    std::string reply;
  };
  auto end = std::make_shared<TEnd>();
  auto* upload = new TUpLoadHttpThread(
      BookListState().FileServiceRootUrl + kUploadPath, std::move(file),
      [end](THttpThread* sender) {
        end->ok = sender->Status == hsOK;
        end->reply = static_cast<TUpLoadHttpThread*>(sender)->ReplyText;
        end->done = true;
      },
      "temp", uploadName);
  upload->ConnectTimeoutMs = kUploadConnectMs;
  upload->StallTimeoutMs = kUploadStallMs;
  upload->Start();
  rtl::ProcessMessagesUntil([&end] { return end->done; });
  sent = end->ok;
  rtl::TStringList reply;
  reply.Add(end->reply);
  const std::string id = sent ? UploadReplyId(reply) : std::string();
  // The page reads "" for a take that did not go up as for no take: the learner is told
  // which it was, in the program's words for it.
  if (id.empty()) {
    rtl::Log("voice answer upload: " + path + " not taken by the file service Err");
    if (ShowRecordLabel) ShowRecordLabel("上传失败。请检查您的网络连接。");
  }
  return id;
}

std::string TVoiceAnswer::GetVoiceAnswer(int32_t segment) {
  TAdvancedwavRec* recorder = Form3 ? Form3->Recorder.get() : nullptr;
  if (!recorder || segment <= 0 || !recorder->SetCurSegNo(segment) || recorder->SegEnd() <= 0) return {};
  const int32_t start = recorder->SegStart(), end = recorder->SegEnd();
  if (!cachedId_.empty() && start == cachedStart_ && end == cachedEnd_) return cachedId_;
  if (ShowRecordLabel) ShowRecordLabel("正在转换您的录音");
  const std::string path = ProgramState().DataRoot() + "temp/temp" + std::to_string(segment) + ".mp3";
  std::string uploadName = "temp.mp3";
  if (!ConvertVoiceRecording(*recorder, path, segment, uploadName)) {
    rtl::Log("voice answer: " + path + " could not be written Err");
    return {};
  }
  bool sent = false;
  const std::string id = Upload(path, uploadName, sent);
  if (sent) {
    cachedId_ = id;
    cachedStart_ = start;
    cachedEnd_ = end;
  }
  return id;
}

std::string TVoiceAnswer::GetFollowReadingAnswer(int32_t slot) {
  TAdvancedwavRec* recorder = Form3 ? Form3->Recorder.get() : nullptr;
  if (!recorder) return {};
  if (ShowRecordLabel) ShowRecordLabel("正在转换您的录音");
  const int32_t first =
      OpenSentenceCount() > 0 ? SlotOf(StudyRecordState().SentenceEntries[0], slot) : 0;
  const std::string path = ProgramState().DataRoot() + "temp/temp" + std::to_string(first) + ".mp3";
  std::string uploadName = "temp.mp3";
  if (!ConvertFollowReading(*recorder, path, slot, uploadName)) return {};
  bool sent = false;
  return Upload(path, uploadName, sent);
}

}  // namespace itempane
