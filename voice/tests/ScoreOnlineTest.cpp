#include <gtest/gtest.h>

#include "ScoreTestSupport.h"
#include "audio/Mp3Decoder.h"
#include "foundation/HttpThreads.h"
#include "foundation/SiteCookies.h"
#include "rtl/Paths.h"
#include "testing/StandInServer.h"

using namespace vizu;

namespace {

// Counts OnScoreDone calls over the whole test, so waits are given a running total and not the
// number since the last wait.
class ScoreOnline : public vizu::testing::ScoreTest {
 protected:
  void SetUp() override {
    ScoreTest::SetUp();
    // Both addresses must point at the server before the first take is scored; the tests then tell
    // upload and score request apart by path.
    VoiceState().ScoreUploadServiceUrl = server.Url("");
    VoiceState().ScoreApiServiceUrl = server.Url("");
    savedUser_ = ProgramState().LoginAccount.UserID;
    // This id shows up in the requests as userid=77 and in the upload's filename=77.mp3. The old
    // value is put back in TearDown because the program state outlives the test.
    ProgramState().LoginAccount.UserID = 77;
    StartVoiceForm();
    // The handler captures the fixture, and reads ScoredSentence during the call because a later
    // take overwrites it.
    form->OnScoreDone = [this](TForm3* sender) {
      EXPECT_EQ(sender, form.get());
      scored.push_back(sender->ScoredSentence);
      ++done;
    };
  }
  void TearDown() override {
    // HTTP threads must be gone before the server stops and before the base class destroys the
    // form they report to.
    EXPECT_TRUE(services.RunUntil([] { return THttpThread::LiveThreads() == 0; }));
    server.Stop();
    ProgramState().LoginAccount.UserID = savedUser_;
    ScoreTest::TearDown();
  }

  bool WaitDone(int n) {
    // The done count alone is not enough: a thread may still be live when OnScoreDone has run, so
    // both conditions must hold at once.
    return services.RunUntil([&] { return done >= n && THttpThread::LiveThreads() == 0; });
  }

  standin::TStandInServer server;
  int done = 0;
  std::vector<int32_t> scored;  // ScoredSentence at each OnScoreDone

 private:
  int32_t savedUser_ = 0;
};

// The file part of an upload's body.
std::string UploadedFile(const std::string& body) {
  // The first blank line ends the part's headers. The closing boundary is searched from the back,
  // so that MP3 bytes which look like a boundary do not cut the file short. In
  // "h\r\n\r\nabc\r\n-----" from is 1 and to is 8, which gives 3 bytes from position 5. If to lies
  // before from + 4, the two matches overlap and the result is empty.
  const size_t from = body.find("\r\n\r\n");
  const size_t to = body.rfind("\r\n-----");
  return from == std::string::npos || to == std::string::npos || to < from + 4 ? std::string()
                                                                               : body.substr(from + 4, to - from - 4);
}

// The address holds a space, a question mark and an ampersand, so it stays one parameter of the
// score request only if these are escaped.
const char* const kUploadOk = "{\"code\":0,\"desc\":\"http://files.example/up/a b.mp3?v=1&w=2\"}";
// The word scores add up to 90 + 80 = 170, while the score line says 85; the two end up in
// different fields.
const char* const kWorkedReply = "state=0\r\neng=Hello world\r\nscore=85\r\nsents=12\r\n90,hello\r\n80,world\r\n";

// The end marker is looked for only after the start marker, and the first one found there counts.
// Leading blanks are dropped but inner ones stay. If either marker is missing the result is empty,
// the same as for an empty value.
TEST(ScoreReply, TextBetweenItsMarkers) {
  struct TCase {
    const char *Text, *Start, *End, *Out;
  } cases[] = {
      {"{\"code\": 0,\"desc\":\"u\"}", "\"code\":", ",", "0"},
      {"{\"code\":0}", "\"code\":", ",", ""},      // no end marker after the start
      {",{\"code\":1", "\"code\":", ",", ""},      // the end marker only before it
      {"\"desc\":\"\"", "\"desc\":\"", "\"", ""},  // nothing between
      {"a[  x y]b]", "[", "]", "x y"},
  };
  for (auto& c : cases) EXPECT_EQ(TextBetween(c.Text, c.Start, c.End), c.Out) << c.Text;
}

TEST_F(ScoreOnline, ATakeGoesUpAsMp3AndItsScoreFillsTheTable) {
  // The token holds characters that would break a query: "t&k=1 #9" must arrive as
  // "t%26k=1%20%239", with the equals sign left as it is.
  SetSiteCookie("TokenID", "t&k=1 #9", 1);
  // A reply names sentences by id, so entry 3 must carry id 12 for the line "sents=12" to reach
  // it.
  form->ScoreTable[3].SentenceId = 12;
  // A line with another code comes ahead of the good one; it must not make the upload count as
  // failed.
  server.On("/service/", standin::TextReply(std::string("{\"code\":5}\r\n") + kUploadOk + "\r\n"));
  // The replies are handed out in order, one for each score request.
  server.On("/deal_sentence/",
            std::vector<standin::TReply>{
                standin::TextReply(kWorkedReply),
                // Lower, with a word line before its sentence and a sentence id 0.
                standin::TextReply("state=0\r\nscore=60\r\nsents=0\r\n70,so\r\nsents=12\r\n50,hello\r\n40,world\r\n"
                     "align=7\r\n")});
  const int32_t take = RecordTake(5);

  // The call returns while the scoring is still under way; ScoreBusy stays 1 until the take is
  // done.
  EXPECT_EQ(ScoreSentenceOnline(take, 12, 34, 3), 0);
  EXPECT_EQ(form->ScoreBusy, 1);
  ASSERT_TRUE(WaitDone(1));

  // The upload: the token, the user and the name, the take as MP3.
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::string mp3 = UploadedFile(requests[0].Body);
  EXPECT_EQ(requests[0].Method, "POST");
  EXPECT_EQ(requests[0].Target, "/service/?action=uploadfile&tokenid=t%26k=1%20%239&userid=77&filename=77.mp3&istemp=1");
  // The file's own bytes are put into the expected body, so this checks only what surrounds them.
  // The decoding below checks the sound itself.
  EXPECT_EQ(requests[0].Body, std::string("-------------------------------08546786412799\r\n") +
                                  "Content-Disposition: form-data; name=\"userfile\"; filename=\"12_34_3_.mp3\"\r\n" +
                                  "Content-State: form-data\r\n" + "Content-Type: audio/mp3\r\n" + "\r\n" + mp3 +
                                  "\r\n-------------------------------08546786412799--\r\n");
  audio::TWaveFormatEx format;
  std::string pcm;
  ASSERT_TRUE(rtl::WriteFileBytes(dir + "sent.mp3", mp3));
  ASSERT_TRUE(audio::DecodeMp3File(dir + "sent.mp3", format, pcm));
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  EXPECT_EQ(format.nChannels, 1);
  // SegStart and SegEnd speak of the current segment, so the take has to be selected first.
  ASSERT_TRUE(form->Recorder->SetCurSegNo(take));
  // MP3 codes whole frames, so the decoded length need not match the take to the byte. The
  // tolerance is 2 * 1152 * 2 = 4608 bytes.
  EXPECT_NEAR(static_cast<double>(pcm.size()), form->Recorder->SegEnd() - form->Recorder->SegStart(), 2 * 1152 * 2);
  audio::TMp3Decoder decoder;
  decoder.Feed(mp3.data(), mp3.size());
  EXPECT_EQ(decoder.BitrateKbps(), 40);  // 80000 asked of a mono low-rate stream

  // The score request names the upload and the server's file, each one value.
  EXPECT_EQ(requests[1].Method, "GET");
  EXPECT_EQ(requests[1].Target,
            "/deal_sentence/?userid=77&sent=12_34_3_.mp3&url=http://files.example/up/a%20b.mp3%3Fv=1%26w=2&web=1&align=0");

  EXPECT_EQ(done, 1);
  EXPECT_EQ(form->ScoreBusy, 0);
  EXPECT_EQ(form->ScoreFailed, 0);
  EXPECT_EQ(form->ScoreState, 0);
  EXPECT_EQ(form->ScoreText, "Hello world");
  EXPECT_EQ(form->ScoreValue, 85);
  EXPECT_EQ(form->ScoredSentence, 3);
  EXPECT_EQ(form->ScoreReplyTime, form->ScoreRequestTime);
  // A reference and not a copy: the checks after the second attempt read the live entry through
  // it.
  const TSentenceScore& e = form->ScoreTable[3];
  EXPECT_EQ(e.SentenceId, 12);
  // BestSum is the sum of the word scores, 90 + 80, and not the reply's score of 85.
  EXPECT_EQ(e.BestSum, 170);
  EXPECT_EQ(e.WordCount, 2);
  EXPECT_EQ(e.FirstLine, 0);
  EXPECT_EQ(form->LastScoreIndex, 3);
  EXPECT_EQ(form->AlignLines, (rtl::TStringList{"90,hello", "80,world"}));
  // A sentence id and the index in AlignLines of its first word line.
  EXPECT_EQ(form->SentenceLines, (rtl::TStringList{"12,0"}));
  ASSERT_NE(form->GetAlignLines(3), nullptr);
  // Entry 4 got no word lines, which GetAlignLines reports as null.
  EXPECT_EQ(form->GetAlignLines(4), nullptr);

  // A second, lower attempt: the entry keeps its best; the early word line counts
  // for no entry.
  EXPECT_EQ(ScoreSentenceOnline(take, 12, 34, 3), 0);
  ASSERT_TRUE(WaitDone(2));
  EXPECT_EQ(form->ScoreValue, 60);
  // The second reply has no eng line, so the text of the first must be cleared and not kept.
  EXPECT_EQ(form->ScoreText, "");
  EXPECT_EQ(form->AlignValue, 7);
  // Scoring a single sentence starts the lines afresh: the two of the first attempt are gone.
  EXPECT_EQ(form->AlignLines, (rtl::TStringList{"70,so", "50,hello", "40,world"}));
  EXPECT_EQ(form->SentenceLines, (rtl::TStringList{"0,0", "12,1"}));
  EXPECT_EQ(form->ScoreTable[1].BestSum, 0);  // id 0 marks free entries, never a sentence
  // The second attempt sums to 50 + 40 = 90, below 170, so the sum, word count and first line of
  // the better one all stay.
  EXPECT_EQ(e.BestSum, 170);
  EXPECT_EQ(e.WordCount, 2);
  EXPECT_EQ(e.FirstLine, 0);
}

TEST_F(ScoreOnline, ARequestWithoutAScoreIsReportedAsFailedNeverWithTheLastScore) {
  struct TCase {
    const char* Name;
    standin::TReply Upload;
    standin::TReply Score;
    size_t Requests;  // what reaches the server
  } cases[] = {
      {"upload refused", standin::TextReply("", 500), standin::TextReply(kWorkedReply), 1},
      {"upload code not 0", standin::TextReply("{\"code\":3,\"desc\":\"x\"}"), standin::TextReply(kWorkedReply), 1},
      {"upload without desc", standin::TextReply("{\"code\":0}"), standin::TextReply(kWorkedReply), 1},
      {"score request not found", standin::TextReply(kUploadOk), standin::TextReply("state=0\r\nscore=99\r\n", 404), 2},
      {"score reply empty", standin::TextReply(kUploadOk), standin::TextReply(""), 2},
      {"score reply cut short", standin::TextReply(kUploadOk),
       [] {
         // The reply promises 400 bytes but the connection is reset after "score=9". The part that
         // came looks like a score and must not be taken for one.
         standin::TReply r = standin::TextReply("state=0\r\nscore=9");
         r.ContentLength = 400;
         r.End = standin::TEnd::Reset;
         return r;
       }(),
       2},
  };
  form->ScoreTable[3].SentenceId = 12;
  const int32_t take = RecordTake(4);
  // The server keeps the requests of earlier cases, so a case is judged by the difference.
  size_t before = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // What the sentence before left.
    form->ScoreState = 0;
    form->ScoreValue = 85;
    form->ScoreText = "Hello world";
    form->ScoredSentence = 3;
    server.On("/service/", c.Upload);
    server.On("/deal_sentence/", c.Score);
    // done runs on over the cases, so the target is taken just before the call.
    const int expected = done + 1;
    ScoreSentenceOnline(take, 12, 34, 3);
    ASSERT_TRUE(WaitDone(expected));
    EXPECT_EQ(done, expected);
    EXPECT_EQ(server.Requests().size() - before, c.Requests);
    before = server.Requests().size();
    EXPECT_EQ(form->ScoreFailed, 1);
    EXPECT_EQ(form->ScoreBusy, 0);
    EXPECT_EQ(form->ScoreValue, 0);
    // A good reply gives state 0, so a failure needs a value of its own.
    EXPECT_EQ(form->ScoreState, -1);
    EXPECT_EQ(form->ScoreText, "");
    EXPECT_EQ(form->ScoredSentence, -1);
    EXPECT_EQ(form->GetAlignLines(3), nullptr);
    // A failed request is also marked as answered: the two times match just as after a score.
    EXPECT_EQ(form->ScoreReplyTime, form->ScoreRequestTime);
    EXPECT_EQ(form->ScoreTable[3].BestSum, 0);
  }

  // No encoder control on this computer: nothing is sent, and the take is not scored.
  com::SetRegistrationFile(dir + "no-classes");
  // Set again so that the 0 expected below proves a reset and is not left over from the last case.
  form->ScoreValue = 85;
  ScoreSentenceOnline(take, 12, 34, 3);
  // Six cases have run, so this take is the seventh to finish. It reports through OnScoreDone
  // although nothing was sent.
  ASSERT_TRUE(WaitDone(static_cast<int>(std::size(cases)) + 1));
  EXPECT_EQ(server.Requests().size(), before);
  EXPECT_EQ(form->ScoreFailed, 1);
  EXPECT_EQ(form->ScoreValue, 0);
}

TEST_F(ScoreOnline, ATakeThatEndsWhileAnotherIsScoredWaitsForItAndLeavesTheFileBeingSentAlone) {
  // The gate holds back the first upload's reply, which keeps that take in progress while the
  // second one is asked for.
  auto gate = server.NewGate();
  standin::TReply held = standin::TextReply(kUploadOk);
  held.HoldHead = gate;
  server.On("/service/", std::vector<standin::TReply>{held, standin::TextReply(kUploadOk)});
  server.On("/deal_sentence/", standin::TextReply(kWorkedReply));
  const int32_t first = RecordTake(4);
  const int32_t second = RecordTake(7);

  ScoreSentenceOnline(first, 12, 34, 1);
  // The first upload must have reached the server before the second take is asked for, or the
  // order would be open.
  ASSERT_TRUE(server.WaitForRequests(1));
  ScoreSentenceOnline(second, 12, 34, 2);
  // Gives a wrongly started second upload its chance to show before the count is checked.
  services.Drain();
  EXPECT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(done, 0);

  // The waiting take follows as soon as the first is scored.
  gate->Open();
  ASSERT_TRUE(WaitDone(2));
  EXPECT_EQ(scored, (std::vector<int32_t>{1, 2}));
  auto requests = server.Requests();
  // Upload and score request of the first take, then those of the second, so the uploads are 0 and
  // 2.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_NE(requests[0].Body.find("filename=\"12_34_1_.mp3\""), std::string::npos);
  EXPECT_NE(requests[2].Body.find("filename=\"12_34_2_.mp3\""), std::string::npos);
  EXPECT_GT(requests[2].Body.size(), requests[0].Body.size());  // the longer take
}

TEST_F(ScoreOnline, EachUploadSendsAFileOfItsOwnAndLeavesTheProgramsOtherUploadFileAlone) {
  server.On("/service/", standin::TextReply(kUploadOk));
  server.On("/deal_sentence/", standin::TextReply(kWorkedReply));
  // A recording upload of the program is sending its temp.mp3 meanwhile.
  ASSERT_TRUE(rtl::WriteFileBytes(dir + "temp/temp.mp3", "a recording on its way"));
  const int32_t take = RecordTake(5);
  ScoreSentenceOnline(take, 12, 34, 1);
  ASSERT_TRUE(WaitDone(1));
  // The second upload takes the other way in: a chunk of a take still being recorded, which needs
  // more than 99999 bytes.
  BeginTake(2);
  TAdvancedwavRec& rec = *form->Recorder;
  while (rec.SegEnd() - rec.SegStart() <= 99999) audio::VirtualAudio().LastInput()->Step(1);
  form->ScoreRecordingChunk(12, 34);
  ASSERT_TRUE(WaitDone(2));

  std::string other;
  ASSERT_TRUE(rtl::ReadFileBytes(dir + "temp/temp.mp3", other));
  EXPECT_TRUE(other == "a recording on its way") << "temp.mp3 was written over";
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_GT(UploadedFile(requests[0].Body).size(), 100u);
  EXPECT_GT(UploadedFile(requests[2].Body).size(), 1000u);
  // What was sent is not left behind.
  std::vector<std::string> files;
  for (const std::string& name : rtl::ListFolder(dir + "temp/"))
    if (rtl::ExtractFileExt(name) == ".mp3") files.push_back(name);
  EXPECT_EQ(files, (std::vector<std::string>{"temp.mp3"}));
  // The chunk was sent in the middle of a take, so the recording has to be ended before the
  // fixture is torn down.
  FinishRecording();
  services.Drain();
}

TEST_F(ScoreOnline, AChunkGoesAtOneHundredThousandNewBytesAndATailAtTenThousand) {
  server.On("/service/", standin::TextReply(kUploadOk));
  server.On("/deal_sentence/", standin::TextReply("sents=1\r\n90,one\r\n"));
  // The take must already be past the chunk limit, because the first call below is expected to
  // send at once.
  BeginTake(30);
  TAdvancedwavRec& rec = *form->Recorder;
  form->ScoreRecordingChunk(12, 34);  // the take is new: it is sent from its start
  ASSERT_TRUE(WaitDone(1));
  // One byte below and exactly at the limit, for a chunk and for a tail.
  struct Row {
    bool tail;
    int32_t unsent;
    bool sent;
  } rows[] = {{false, 99999, false}, {false, 100000, true}, {true, 9999, false}, {true, 10000, true}};
  // The first chunk already made its upload and its score request.
  int requests = 2;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.unsent);
    // Unsent bytes are those from ChunkStart to SegEnd, so moving ChunkStart back sets their
    // number exactly without recording more.
    form->ChunkStart = rec.SegEnd() - r.unsent;
    if (r.tail) form->ScoreRecordingTail(12, 34);
    else form->ScoreRecordingChunk(12, 34);
    // Read before the services run again, so it shows whether this very call started an upload.
    EXPECT_EQ(form->ChunkBusy, r.sent ? 1 : 0);
    if (r.sent) {
      requests += 2;
      ASSERT_TRUE(services.RunUntil([&] { return form->ChunkBusy == 0 && THttpThread::LiveThreads() == 0; }));
    }
    EXPECT_EQ(static_cast<int>(server.Requests().size()), requests);
  }
  FinishRecording();
  services.Drain();
}

TEST_F(ScoreOnline, WholeTextReadingSendsAChunkPastItsThresholdAndTheTailWhenItStops) {
  // Ids 1 to 3 go to entries 1 to 3, so the replies' sentence lines find their entries.
  for (int k = 1; k <= 3; ++k) form->ScoreTable[k].SentenceId = static_cast<uint16_t>(k);
  form->ChunkSentenceList = "1,2,3";
  server.On("/service/", standin::TextReply(kUploadOk));
  server.On("/deal_sentence/",
            std::vector<standin::TReply>{standin::TextReply("sents=1\r\n90,one\r\nsents=2\r\n80,two\r\n70,too\r\nalign=4\r\n"),
                                         standin::TextReply("sents=3\r\n60,three\r\n")});
  TAdvancedwavRec& rec = *form->Recorder;
  BeginTake(2);
  // Nothing goes before more than 99999 bytes of this take are in.
  while (rec.SegEnd() - rec.SegStart() <= 99999) {
    form->ScoreRecordingChunk(12, 34);
    ASSERT_EQ(form->ChunkBusy, 0);
    audio::VirtualAudio().LastInput()->Step(1);
  }
  services.Drain();
  EXPECT_TRUE(server.Requests().empty());
  // The calls that sent nothing still set ChunkStart to the start of the new take.
  EXPECT_EQ(form->ChunkStart, rec.SegStart());
  const int32_t chunkEnd = rec.SegEnd();
  form->ScoreRecordingChunk(12, 34);
  EXPECT_EQ(form->ChunkBusy, 1);
  // The next chunk begins where this one ended, so no bytes are sent twice or skipped.
  EXPECT_EQ(form->ChunkStart, chunkEnd);
  ASSERT_TRUE(WaitDone(1));
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].Body.find("filename=\"12_34_1,2,3_.mp3\""), std::string::npos);
  EXPECT_EQ(form->ChunkBusy, 0);
  EXPECT_EQ(form->AlignValue, 4);
  EXPECT_EQ(form->ScoreTable[1].BestSum, 90);
  EXPECT_EQ(form->ScoreTable[2].BestSum, 150);
  EXPECT_EQ(form->ScoreTable[2].FirstLine, 1);
  EXPECT_EQ(form->LastScoreIndex, 2);

  // The reading stops with more than 9999 bytes unsent: they go as the tail, whose
  // reply goes on from the lines of the first.
  audio::VirtualAudio().LastInput()->Step(4);
  FinishRecording();
  services.Drain();
  ASSERT_GT(rec.SegEnd() - form->ChunkStart, 9999);
  form->ChunkSentenceList = "3 & 4";
  form->ScoreRecordingTail(12, 34);
  EXPECT_EQ(form->ChunkStart, 0);
  ASSERT_TRUE(WaitDone(2));
  requests = server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  // The align value of the first reply goes back to the server with the next request.
  EXPECT_NE(requests[3].Target.find("&align=4"), std::string::npos);
  EXPECT_EQ(form->ScoreTable[3].BestSum, 60);
  EXPECT_EQ(form->ScoreTable[3].FirstLine, 3);
  EXPECT_EQ(form->AlignLines.Count(), 4);

  // Whatever the sentence list holds, the upload name stays one value of the score
  // request.
  EXPECT_NE(requests[2].Body.find("filename=\"12_34_3 & 4_.mp3\""), std::string::npos);
  EXPECT_NE(requests[3].Target.find("&sent=12_34_3%20%26%204_.mp3&url="), std::string::npos);

  // A tail of at most 9999 bytes is not sent.
  const int32_t take = RecordTake(5);
  ASSERT_TRUE(form->Recorder->SetCurSegNo(take));
  form->ChunkStart = rec.SegEnd() - 9999;
  form->ScoreRecordingTail(12, 34);
  services.Drain();
  EXPECT_EQ(form->ChunkBusy, 0);
  // ChunkStart returns to 0 whether or not the tail was sent.
  EXPECT_EQ(form->ChunkStart, 0);
  EXPECT_EQ(server.Requests().size(), 4u);
}

}  // namespace
