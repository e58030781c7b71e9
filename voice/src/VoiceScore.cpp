// The voice form's MP3 export of takes and the online scoring of sentences and of
// whole-text readings: encode, upload, ask for the score, read the reply.
#include <algorithm>
#include <array>

#include "voice/Mp3Out.h"
#include "voice/TakeRate.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"
#include "foundation/SiteCookies.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "voice/VizuVoiceControl.h"

namespace vizu {

namespace {

// Every request gets a number; replies of a request that is no longer awaited
// (the form was made anew) are dropped. Main thread only.
uint64_t gLastRequestSerial = 0;

// Each upload gets a file of its own: other uploads of the program write
// temp/temp.mp3 while a take may still be on its way here, and a chunk must not
// be rewritten under the thread that sends it.
std::string NewUploadMp3(const char* kind) {
  static uint64_t files = 0;
  return ProgramState().DataRoot() + "temp/" + kind + "-" + std::to_string(++files) + ".mp3";
}

std::string UserIdText() { return rtl::IntToStr(ProgramState().LoginAccount.UserID); }

bool StartsWith(const std::string& line, const char* prefix, std::string& rest) {
  const size_t n = std::char_traits<char>::length(prefix);
  if (line.compare(0, n, prefix) != 0) return false;
  rest = line.substr(n);
  return true;
}

// An alignment line: a non-negative integer, then ",".
bool AlignmentValue(const std::string& line, int32_t& value) {
  const size_t comma = line.find(',');
  if (comma == std::string::npos || comma == 0) return false;
  for (size_t i = 0; i < comma; ++i)
    if (line[i] < '0' || line[i] > '9') return false;
  return rtl::TryStrToInt(std::string_view(line).substr(0, comma), value);
}

}  // namespace

std::string TextBetween(const std::string& Text, const std::string& StartMarker, const std::string& EndMarker) {
  const size_t at = Text.find(StartMarker);
  if (at == std::string::npos) return std::string();
  const size_t from = at + StartMarker.size();
  const size_t to = Text.find(EndMarker, from);
  if (to == std::string::npos) return std::string();
  const size_t first = Text.find_first_not_of(' ', from);
  return first >= to ? std::string() : Text.substr(first, to - first);
}

std::string ReadScoreUploadReply(std::string_view reply) {
  rtl::TStringList lines;
  lines.SetText(reply);
  std::string desc;
  for (const std::string& line : lines.Lines()) {
    int32_t code;
    if (rtl::TryStrToInt(TextBetween(line, "\"code\":", ","), code) && code == 0)
      desc = TextBetween(line, "\"desc\":\"", "\"");
  }
  return desc;
}

void ReadScoreReply(std::string_view reply, TScoreReplyState& into) {
  rtl::TStringList lines;
  lines.SetText(reply);
  int32_t selected = 0;  // the table entry of the last "sents=" line found there
  int32_t first = 0, words = 0;
  int64_t sum = 0;
  std::string rest;
  for (const std::string& line : lines.Lines()) {
    if (StartsWith(line, "state=", rest)) {
      into.ScoreState = rtl::StrToIntDef(rest, -1);
    } else if (StartsWith(line, "eng=", rest)) {
      into.ScoreText = rtl::Utf8ToGbk(rest);
    } else if (StartsWith(line, "score=", rest)) {
      into.ScoreValue = rtl::StrToIntDef(rest, 0);
    } else if (StartsWith(line, "sents=", rest)) {
      const int32_t id = rtl::StrToIntDef(rest, 0);
      into.SentenceLines.Add(rtl::IntToStr(id) + "," + rtl::IntToStr(into.AlignLines.Count()));
      // Id 0 marks a free entry, never a sentence.
      for (int32_t k = 1; id > 0 && k <= kScoreTableSize; ++k) {
        if (into.ScoreTable[k].SentenceId == id) {
          selected = k;
          first = into.AlignLines.Count();
          words = 0;
          sum = 0;
          break;
        }
      }
    } else if (StartsWith(line, "align=", rest)) {
      into.AlignValue = rtl::StrToIntDef(rest, 0);
    } else {
      int32_t value;
      if (!AlignmentValue(line, value)) continue;
      into.AlignLines.Add(rtl::Utf8ToGbk(line));
      sum += value;
      ++words;
      if (selected > 0 && into.ScoreTable[selected].BestSum < sum) {
        TSentenceScore& e = into.ScoreTable[selected];
        e.BestSum = static_cast<uint16_t>(std::min<int64_t>(sum, 65535));
        e.WordCount = static_cast<uint16_t>(std::min(words, 65535));
        e.FirstLine = static_cast<uint16_t>(std::min(first, 65535));
        into.LastScoreIndex = selected;
      }
    }
  }
}

void TForm3::FormCreate() {
  ScoreBusy = 0;
  ChunkBusy = 0;
  ScoreFailed = 0;
  ScoreState = -1;
  ScoreText.clear();
  ScoreValue = 0;
  AlignLines.Clear();
  SentenceLines.Clear();
  ScoreTable = {};
  RequestedSentence = -1;
  ScoredSentence = -1;
  ScoreRequestTime = 0;
  ScoreReplyTime = 0;
  AlignValue = 0;
  ChunkStart = 0;
  ChunkSentenceList.clear();
  LastScoreIndex = 0;
  requestSerial_ = 0;
  waitingTake_.reset();
}

// ---- MP3 export ----

bool TForm3::EncodeSegmentToMp3(const std::string& FileName, int32_t N) {
  TAdvancedwavRec* r = Recorder.get();
  // No file is begun for a take that is not there.
  if (!r || !r->SetCurSegNo(N)) return false;
  const uint32_t rate = r->Format().nSamplesPerSec;
  TMp3Out out;
  const bool ok = out.Open(FileName, 1, static_cast<int32_t>(rate), 16) && WriteTake(out, r, N, rate);
  return out.Close() && ok;
}

bool TForm3::EncodeRecordRangeToMp3(const std::string& FileName, int32_t From, int32_t To) {
  TAdvancedwavRec* r = Recorder.get();
  if (!r) return false;
  // Its own reader: the recorder goes on writing the take meanwhile.
  auto file = rtl::TFileStream::TryOpen(r->Filename, rtl::TFileMode::OpenRead);
  if (!file) return false;
  TMp3Out out;
  bool ok = out.Open(FileName, 1, static_cast<int32_t>(r->Format().nSamplesPerSec), 16);
  std::array<char, 4500> buffer;
  file->SetPosition(From);
  for (int32_t at = From; ok && at < To;) {
    const int64_t got = file->Read(buffer.data(), std::min(4096, To - at));
    if (got <= 0) break;
    ok = out.Write(buffer.data(), static_cast<int32_t>(got));
    at += static_cast<int32_t>(got);
  }
  return out.Close() && ok;
}

// ---- the requests ----

void TForm3::BeginRequest() {
  ScoreBusy = 1;
  ScoreFailed = 0;
  ScoreState = -1;
  ScoreText.clear();
  ScoreValue = 0;
  ScoreRequestTime = rtl::Now();
  requestSerial_ = ++gLastRequestSerial;
}

void TForm3::FailLater() {
  const uint64_t serial = requestSerial_;
  rtl::CallAfter([serial] {
    if (Form3 && Form3->requestSerial_ == serial) Form3->EndRequest(false);
  });
}

void TForm3::EndRequest(bool Scored) {
  if (Scored) {
    ScoredSentence = RequestedSentence;
  } else {
    ScoreFailed = 1;
    ScoredSentence = -1;
    ScoreState = -1;
    ScoreText.clear();
    ScoreValue = 0;
  }
  ScoreReplyTime = ScoreRequestTime;
  ScoreBusy = 0;
  ChunkBusy = 0;
  requestSerial_ = 0;
  if (OnScoreDone) OnScoreDone(this);
  if (waitingTake_ && !ScoreBusy && !ChunkBusy) {
    const TWaitingTake take = *waitingTake_;
    waitingTake_.reset();
    ScoreSentenceOnline(take.N, take.ListId, take.LessonId, take.ScoreIndex);
  }
}

bool TForm3::Awaited(uint64_t Serial) {
  return Form3 && Form3->requestSerial_ == Serial;
}

void TForm3::UploadScoreRecording(const std::string& FileName, int32_t ListId, int32_t LessonId, int32_t ScoreIndex) {
  BeginRequest();
  RequestedSentence = ScoreIndex;
  StartUpload(FileName, rtl::IntToStr(ListId) + "_" + rtl::IntToStr(LessonId) + "_" + rtl::IntToStr(ScoreIndex) + "_.mp3");
}

void TForm3::UploadScoreChunk(const std::string& FileName, int32_t ListId, int32_t LessonId) {
  BeginRequest();
  RequestedSentence = -1;  // a chunk's reply scores no single sentence
  StartUpload(FileName, rtl::IntToStr(ListId) + "_" + rtl::IntToStr(LessonId) + "_" + ChunkSentenceList + "_.mp3");
}

void TForm3::StartUpload(const std::string& FileName, const std::string& UploadName) {
  auto file = rtl::TFileStream::TryOpen(FileName, rtl::TFileMode::OpenRead);
  if (!file) {
    rtl::DeleteFile(FileName);
    FailLater();
    return;
  }
  const std::string url = VoiceState().ScoreUploadServiceUrl + "/service/?action=uploadfile&tokenid=" +
                          UrlEscape(GetSiteCookie("TokenID")) + "&userid=" + UserIdText() + "&filename=" +
                          UserIdText() + ".mp3&istemp=1";
  const uint64_t serial = requestSerial_;
  auto* thread = new TUpLoadHttpThread(
      url, std::move(file),
      [serial, FileName](THttpThread* sender) {
        // The thread's reader is its own until it goes: the name alone goes now.
        rtl::DeleteFile(FileName);
        if (Awaited(serial)) Form3->ScoreUploadDone(static_cast<TUpLoadHttpThread*>(sender));
      },
      "audio/mp3", UploadName);
  thread->Start();
}

void TForm3::ScoreUploadDone(TUpLoadHttpThread* Thread) {
  const std::string desc = ReadScoreUploadReply(Thread->ReplyText);
  if (desc.empty()) {
    EndRequest(false);
    return;
  }

  ScoreBusy = 1;
  // Escaped: the name, the server's text and the token stay one value each.
  const std::string url = VoiceState().ScoreApiServiceUrl + "/deal_sentence/?userid=" + UserIdText() +
                          "&sent=" + UrlEscape(Thread->FileName) + "&url=" + UrlEscape(desc) +
                          "&web=1&align=" + rtl::IntToStr(AlignValue);
  const uint64_t serial = requestSerial_;
  auto* thread = new TDownloadHttpThread(
      url, std::make_unique<rtl::TMemoryStream>(),
      [serial](THttpThread* sender) {
        if (Awaited(serial)) Form3->ScoreDone(static_cast<TDownloadHttpThread*>(sender));
      },
      true, false, "", "", true);
  thread->UseLimits(TTransferKind::Reply);
  thread->Start();
}

void TForm3::ScoreDone(TDownloadHttpThread* Thread) {
  const std::string reply = Thread->Stream->ReadAll();
  // A reply cut short or refused is no score: a partial "score=" line would read
  // as a wrong one.
  if (Thread->Status != hsOK || reply.empty()) {
    EndRequest(false);
    return;
  }

  ReadScoreReply(reply, *this);
  EndRequest(true);
}

const rtl::TStringList* TForm3::GetAlignLines(int32_t ScoreIndex) const {
  return ScoreIndex == ScoredSentence ? &AlignLines : nullptr;
}

void TForm3::ClearScores() {
  AlignLines.Clear();
  SentenceLines.Clear();
  LastScoreIndex = 0;
  for (int32_t k = 1; k <= kScoreTableSize; ++k) {
    TSentenceScore& e = ScoreTable[k];
    if (LastScoreIndex == 0 && e.SentenceId != 0) LastScoreIndex = k;
    e.BestSum = 0;
    e.FirstLine = 0;
  }
  AlignValue = 0;
  ChunkStart = 0;
}

// ---- whole-text reading ----

void TForm3::SendChunk(int32_t ListId, int32_t LessonId, int32_t End) {
  ChunkBusy = 1;
  const std::string file = NewUploadMp3("chunk");
  const bool encoded = EncodeRecordRangeToMp3(file, ChunkStart, End);
  ChunkStart = End;
  if (encoded) {
    UploadScoreChunk(file, ListId, LessonId);
  } else {
    rtl::DeleteFile(file);
    BeginRequest();
    RequestedSentence = -1;
    FailLater();
  }
}

// One scoring at a time: a chunk waits for the next pause while anything is scored.
void TForm3::ScoreRecordingChunk(int32_t ListId, int32_t LessonId) {
  if (ChunkBusy || ScoreBusy || !Recorder) return;
  const int32_t start = Recorder->SegStart();
  const int32_t end = Recorder->SegEnd();
  if (ChunkStart < start) {  // a new take
    ClearScores();
    ChunkStart = start;
  }
  if (end - ChunkStart > 99999) SendChunk(ListId, LessonId, end);
}

void TForm3::ScoreRecordingTail(int32_t ListId, int32_t LessonId) {
  if (ChunkBusy || ScoreBusy || !Recorder) return;
  const int32_t start = Recorder->SegStart();
  const int32_t end = Recorder->SegEnd();
  if (ChunkStart <= start) return;
  if (end - ChunkStart > 9999) SendChunk(ListId, LessonId, end);
  ChunkStart = 0;
}

int32_t ScoreSentenceOnline(int32_t N, int32_t ListId, int32_t LessonId, int32_t ScoreIndex) {
  if (!Form3) return 0;
  TForm3& form = *Form3;
  // One scoring at a time: the service answers the last upload's alignment.
  if (form.ScoreBusy || form.ChunkBusy) {
    form.waitingTake_ = TForm3::TWaitingTake{N, ListId, LessonId, ScoreIndex};
    return 0;
  }
  form.AlignLines.Clear();
  form.SentenceLines.Clear();
  const std::string file = NewUploadMp3("score");
  if (form.EncodeSegmentToMp3(file, N)) {
    form.UploadScoreRecording(file, ListId, LessonId, ScoreIndex);
  } else {
    rtl::DeleteFile(file);
    form.BeginRequest();
    form.RequestedSentence = ScoreIndex;
    form.FailLater();
  }
  return 0;
}

}  // namespace vizu
