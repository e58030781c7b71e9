#pragma once
// The voice functions the study modes call. They act on the one player and the one
// recorder of the hidden voice form and run on the main thread; the player's and
// the recorder's notifications reach the owner's handler (the main window's hub).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "audio/Levels.h"
#include "rtl/DateTime.h"
#include "rtl/Installed.h"
#include "rtl/StringList.h"
#include "rtl/Timer.h"
#include "voice/AdvancedwavPlayer.h"
#include "voice/AdvancedwavRec.h"

namespace vizu {

class TForm3;
class THttpThread;
class TUpLoadHttpThread;
class TDownloadHttpThread;

// One sentence of the online score table.
struct TSentenceScore {
  uint16_t SentenceId;  // 0: a free entry; the page view fills the ids
  uint16_t BestSum;     // best sum of word scores of the attempts so far
  uint16_t WordCount;
  uint16_t FirstLine;   // its first alignment line in AlignLines
};
static_assert(sizeof(TSentenceScore) == 8);
constexpr int kScoreTableSize = 2000;

// The voice engine's state: where the play position and the takes stand, what plays,
// the dubbing table, and the scoring services. The program has one (VoiceState());
// Reset gives the values before the engine starts. Read on the main thread only.
struct TVoiceState {
  static TVoiceState& Default();
  void Reset() { *this = TVoiceState{}; }

  // The upload service and the sentence-scoring service (deployment endpoints, no
  // trailing "/").
  std::string ScoreUploadServiceUrl = "http://upload.mivo.example";
  std::string ScoreApiServiceUrl = "http://api.mivo.example";
  int32_t PositionScale = 4;         // book-audio rate * 4 div recorder rate
  int32_t RateFactor = 1;            // book-audio rate div recorder rate, at least 1
  uint8_t PlayerActive = 0;          // the book player owns the play position
  uint8_t MixActive = 0;             // MixRecordingsWithOriginal runs
  int32_t PlayPosition = 0;          // bytes since the start of the range (see GetPlayPosition)
  int32_t RecordedLength = 0;        // in player units
  int32_t RecordFilePos = 0;         // the recorder's offset in the recording file
  uint8_t ImmediateRecordStart = 0;  // the next StartRecordSegment starts without waiting for voice
  int32_t RecordTargetLength = 0;    // length argument of the last StartRecordSegment (1/11025 s)
  double ScoreSegmentDuration = 0.0;  // seconds of the segment RecordingExists looked at last
  std::string CurrentPlayFile{};
  // The dubbing table: entry i (1..N) the (start, end) of the take of sentence i
  // (recording file offsets); entry 800 + i, first value, the offset in the book's
  // audio data (as PlayWavRange takes it) of what is mixed under that take.
  std::array<std::array<int32_t, 2>, 1601> DubMixPositions{};
};

inline TVoiceState& VoiceState() { return rtl::TInstalled<TVoiceState>::Get(); }

using TScoreDoneEvent = std::function<void(TForm3* Sender)>;

// Where a pane's voice form differs from the program's: each difference a field,
// the program's by default.
struct TVoiceFormProfile {
  // Timer1: the player starts this long after PlayWavRange.
  int32_t PlayStartDelay = 200;
  // Lengths and positions in book-audio bytes scaled by RateFactor (the pane's
  // drills count in them): a take's target is the length div RateFactor, the
  // recorded length and a take's played position are recorder bytes times it. The
  // program counts lengths in 1/11025 s and scales by PositionScale.
  bool BookByteLengths = false;
  // What each poll adds to a recorded length that has not moved.
  int32_t RecordRepeatStep = 256;
  // The recorder the engine makes.
  TRecorderProfile Recorder;
  // The player's device opens with its first range (TAdvancedwavPlayer::DeviceAtFirstPlay).
  bool PlayerDeviceAtFirstPlay = false;

  // The program's: nothing of the sound system is started before it is used.
  static TVoiceFormProfile Program() {
    TVoiceFormProfile p;
    p.PlayerDeviceAtFirstPlay = true;
    return p;
  }

  static TVoiceFormProfile Pane() {
    TVoiceFormProfile p;
    p.PlayStartDelay = 100;
    p.BookByteLengths = true;
    p.RecordRepeatStep = 1520;
    p.Recorder = TRecorderProfile::Pane();
    return p;
  }
};

// What the score service's replies fill: the voice form's, or a test's or fuzz
// target's own.
struct TScoreReplyState {
  int32_t ScoreState = -1;
  std::string ScoreText;  // GBK
  int32_t ScoreValue = 0;
  rtl::TStringList AlignLines;     // GBK, in reply order
  rtl::TStringList SentenceLines;  // "id,count of AlignLines before it"
  std::array<TSentenceScore, kScoreTableSize + 1> ScoreTable{};  // entries 1..2000
  int32_t AlignValue = 0;
  int32_t LastScoreIndex = 0;
};

// The file name the upload reply gives for scoring ("desc" of a line whose "code"
// is 0); "" when none.
std::string ReadScoreUploadReply(std::string_view reply);
// The score reply's lines: state, text, score, the alignment lines and the best sum
// of each sentence of the table the reply names.
void ReadScoreReply(std::string_view reply, TScoreReplyState& into);

// The hidden voice form: created at start-up as the second form, never shown.
class TForm3 : public TScoreReplyState {
 public:
  explicit TForm3(const TVoiceFormProfile& profile = {});
  ~TForm3();
  TForm3(const TForm3&) = delete;
  TForm3& operator=(const TForm3&) = delete;

  const TVoiceFormProfile Profile;
  rtl::TTimer Timer1;  // Profile.PlayStartDelay: starts the player after PlayWavRange
  std::unique_ptr<TAdvancedwavPlayer> Player;
  std::unique_ptr<TAdvancedwavRec> Recorder;
  std::unique_ptr<audio::TDeviceEnumerator> MMDeviceEnumerator1;  // made when first needed

  void Timer1Timer();
  void StartLoopbackCapture();
  void StopLoopbackCapture();
  void FormCreate();  // the initial online-score state

  // ---- MP3 export and online scoring ----
  // Each request resets the reply fields; a request that ends without a score
  // (no upload reply, no file to score, a failed or empty score reply) raises
  // OnScoreDone with ScoreFailed set and ScoredSentence -1.
  uint8_t ScoreBusy = 0;  // an upload or score request is under way
  uint8_t ChunkBusy = 0;  // a whole-text chunk is under way
  uint8_t ScoreFailed = 0;
  int32_t RequestedSentence = -1;
  int32_t ScoredSentence = -1;
  rtl::TDateTime ScoreRequestTime = 0;
  rtl::TDateTime ScoreReplyTime = 0;  // equal to ScoreRequestTime: no reply pending
  int32_t ChunkStart = 0;
  std::string ChunkSentenceList;
  TScoreDoneEvent OnScoreDone;

  // False when the file could not be written whole.
  bool EncodeSegmentToMp3(const std::string& FileName, int32_t N);
  bool EncodeRecordRangeToMp3(const std::string& FileName, int32_t From, int32_t To);
  void UploadScoreRecording(const std::string& FileName, int32_t ListId, int32_t LessonId, int32_t ScoreIndex);
  void UploadScoreChunk(const std::string& FileName, int32_t ListId, int32_t LessonId);
  void ScoreUploadDone(TUpLoadHttpThread* Thread);
  void ScoreDone(TDownloadHttpThread* Thread);
  // nullptr unless ScoreIndex is the sentence scored last.
  const rtl::TStringList* GetAlignLines(int32_t ScoreIndex) const;
  void ClearScores();
  void ScoreRecordingChunk(int32_t ListId, int32_t LessonId);
  void ScoreRecordingTail(int32_t ListId, int32_t LessonId);

 private:
  friend int32_t ScoreSentenceOnline(int32_t N, int32_t ListId, int32_t LessonId, int32_t ScoreIndex);
  struct TWaitingTake {
    int32_t N, ListId, LessonId, ScoreIndex;
  };
  void BeginRequest();
  void StartUpload(const std::string& FileName, const std::string& UploadName);
  // True while request Serial is the one awaited.
  static bool Awaited(uint64_t Serial);
  void SendChunk(int32_t ListId, int32_t LessonId, int32_t End);
  // The request ends without a score once the caller has returned.
  void FailLater();
  void EndRequest(bool Scored);
  uint64_t requestSerial_ = 0;  // the request whose replies are awaited
  std::optional<TWaitingTake> waitingTake_;  // a take that came while another was scored
};

extern TForm3* Form3;

void InitVoiceEngine(const std::string& recordFile, const std::string& bookAudio, const std::string& noiseFile);
void ComputeRateFactors();
void ReopenPlayer();
void SetPlayFile(const std::string& bookAudio);
void SetNoiseFile(const std::string& noiseFile);
void SetRecordThreshold(int32_t energy, int32_t silence);
void StartRecordSegment(int32_t n, int32_t length);
void FinishRecording();
// Ends the recorder's wait without a take; a take under way is dropped.
void CancelRecording();
bool IsRecording();
// The last StartRecordSegment recorded nothing because another window of the learner
// (a pane, the program) has a take under way on the same recording file.
bool TakeHeldElsewhere();
// What the learner reads in the study panel then: what happened and what to do (GBK).
std::string TakeHeldElsewhereText();
int32_t AddRecordSegment();
bool IsRecordSegment(int32_t n);
// Whether the index has handed out segment n (1 to its count), the last one included.
bool HasRecordSegment(int32_t n);
bool RecordingExists(int32_t n);
bool PlayRecording(int32_t n);
bool PlayRecordingPart(int32_t n, int32_t a, int32_t b);
void StopRecordingPlayback();
void StopAllPlayback();
void PlayWavRange(int32_t a, int32_t b);
void PlayWavRangeSilent(int32_t a, int32_t b);
void SetPlayEnd(int32_t b);
void SetPlayMute(bool muted);
void GetPlayPosition();
void UpdateRecordPosition();
void MixRecordingsWithOriginal(int32_t n);
int16_t InterpolateHalfSample(const int16_t s[14]);
int32_t ScaleWavPosTo22050(int32_t p);
void CloseVoiceFiles();
bool CompactRecordFile();

// Encodes take N to temp/temp.mp3, uploads it and asks for its score, which comes
// through TForm3::OnScoreDone. A take that comes while another is being scored
// waits for that one to end (the latest waiting take is the one scored). Returns 0.
int32_t ScoreSentenceOnline(int32_t N, int32_t ListId, int32_t LessonId, int32_t ScoreIndex);
// The text between the first StartMarker and the first EndMarker after it, leading
// spaces removed; empty when either is missing.
std::string TextBetween(const std::string& Text, const std::string& StartMarker, const std::string& EndMarker);

}  // namespace vizu
