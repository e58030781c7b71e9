#pragma once
// A room read as one FLV stream over HTTP: the podium slots' audio and video, a raw
// video type and room messages carried as tags. Live, every body piece is appended to
// a tag buffer and whole tags go out at once; a recorded class is played from the
// download cache, paced by its time stamps against the reader's own clock.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "transport/HttpClient.h"
#include "transport/ImMessage.h"

namespace vizu {

struct TFLVTagHead {
  uint8_t Type = 0;
  int32_t Size = 0;
  uint32_t Time = 0;  // ms, with the extension byte as the high 8 bits
  int32_t StreamId = 0;
};

// The tag parser: whole tags out of a buffer, each dealt to the events. Owns no
// connection, so it is fed by the live client and by tests alike.
class TFLVTagReader {
 public:
  static constexpr int32_t kMaxTagSize = 4194304;
  static constexpr size_t kWaitLimit = 16384;

  explicit TFLVTagReader(int32_t SlotBase) : slotBase_(SlotBase) {}

  // Places that may begin a tag not yet whole, remembered while the search goes on.
  static constexpr size_t kMaxOpenCandidates = 64;

  // Appends a body piece and deals every whole tag it completes.
  void Append(const char* Data, size_t Count);
  void DealTag(const TFLVTagHead& Head, const char* Data);
  // After a seek or a reconnection no slot can show anything before a key frame.
  void WaitForKeyFrames() { waitKey_[0] = waitKey_[1] = waitKey_[2] = true; }
  void Clear() {
    buffer_.clear();
    search_ = {};
  }
  size_t Buffered() const { return buffer_.size(); }
  // Places looked at by resynchronisation since the reader began.
  size_t Searched() const { return searched_; }

  int32_t SlotBase() const { return slotBase_; }
  int32_t VideoCodecId = 0, AudioCodecId = 0, Width = 320, Height = 240, AudioSampleRate = 0, AudioSampleSize = 0,
          Stereo = 0;
  int32_t VideoTags = 0;
  TFLVTagHead Last;

  std::function<void(int32_t Slot, const char* Data, uint8_t Lead, int32_t Count)> OnVideoTag, OnAudioTag,
      OnRawVideo;
  // Called on the parsing thread; the client moves it to the main thread.
  std::function<void(int32_t SlotBase, IM_Mivo_Message_Class& Message, int32_t Type)> OnRoomMessage;
  std::function<void(const std::string& Text)> OnLog;

 private:
  // Takes one tag at Position of the buffer: true when one was dealt. May move
  // Position forward past bytes that resynchronisation drops.
  bool BufferReady(const char* Buffer, size_t Count, size_t& Position);
  void Resynchronise(const char* Buffer, size_t Count, size_t& Position);
  void ReadMetaData(const char* Data, int32_t Count);

  // A search for the next whole tag after the place the buffer starts at (the
  // anchor), kept between pieces so that no place is looked at twice. Offsets count
  // from the anchor.
  struct TSearch {
    struct TCandidate {
      size_t At, End;
    };
    size_t Done = 0;                    // places 1..Done looked at
    std::vector<TCandidate> Open;       // by offset: plausible heads whose tags were not whole yet
    bool AnchorMayGrow = false;         // the anchor itself is such a head
  };

  const int32_t slotBase_;
  std::string buffer_;
  TSearch search_;
  size_t searched_ = 0;
  bool waitKey_[3] = {true, true, true};
};

// What the room session knows of a recording: who spoke in which podium slot from
// when, and where in the file the key frames and board pages are.
struct TFLVSpeakerItem {
  int64_t UserId = -1;
  int32_t FilePos = -1;
  int32_t RecordTime = -1;
  int64_t AbsoluteTime = -1;
};
struct TFLVMark {
  int32_t FilePos = 0;
  int32_t RecordTime = 0;
};
struct TFLVRecordInfo {
  std::vector<TFLVSpeakerItem> Slots[3];  // podium slots 1 to 3
  std::vector<TFLVMark> Keys, Boards;

  // "user,filepos,time,absolute,kind;..." with kind 0..2 for slots 1..3; key and
  // board lists as "filepos,time;...".
  void Load(const std::string& Tick, const std::string& Key, const std::string& Board);
  // The item in force at Time: the last one whose record time is not after it.
  const TFLVSpeakerItem* SpeakerAt(int Slot, int64_t Time) const;
  static const TFLVMark* MarkAt(const std::vector<TFLVMark>& List, int64_t Time);
};

// What the room session told of the recording being replayed.
struct TFLVRecord {
  TFLVRecordInfo Info;
  int32_t Start = 0;     // where in the stream the recording's file positions count from
  int64_t Duration = 0;  // ms
  int64_t Size = 0;
};

// The play clock of a recorded stream: whether a tag stamped Time is due at Elapsed
// (ms since the reader began), re-anchoring Offset when the two drift 3 s apart.
bool FLVTagDue(int64_t Time, int64_t Elapsed, int64_t& Offset);

class TIM_FLV_HTTP_Client : public TIM_Base_HTTP_Client {
 public:
  // CustomHost, when not empty, is where the connection goes; the URL's host still
  // names the resource.
  TIM_FLV_HTTP_Client(TSocketComponent* AOwner, const std::string& Url, int32_t SlotBase, bool Buffered,
                      const std::string& CustomHost = "");

  // Per mille of the record's duration (non-numbers ignored, clamped to 0..1000).
  void SetScrollPos(const std::string& Text);
  // "1" pauses, anything else plays.
  void SetScrollPause(const std::string& Text);
  // The recording's speaker timeline, key and board lists, duration (ms) and size;
  // its file positions count from the tag played last. Main thread.
  void SetRecordInfo(const std::string& RecordTick, const std::string& RecordKey, int64_t RecordDts,
                     int64_t RecordSize, const std::string& RecordBoard);
  // The user now in podium slot 1..3, as the replayed room messages say. Main thread.
  void SetSlotUser(int32_t Slot, int64_t UserId);
  int32_t SeekRequest() const { return seekRequest_; }
  int32_t ConnectLatency() const { return firstDataLatency_; }
  // How often a recording has started again from its beginning.
  int32_t LoopCount() const { return loops_; }

  TFLVTagReader& Reader() { return reader_; }

  std::function<void(int32_t Slot, const char* Data, uint8_t Lead, int32_t Count)> OnAudioIdle;  // client
  std::function<void(int32_t SlotBase, IM_Mivo_Message_Class& Message, int32_t Type)> OnRoomMessage;  // main
  std::function<void(bool Paused)> OnPause;                                                             // client
  std::function<void(rtl::TDateTime Moment)> OnTime;  // client: the recorded moment being played
  std::function<void(int32_t PerMille)> OnProgress;   // client

 protected:
  void DoData(const char* Data, int32_t Count) override;
  void DoError() override;
  void DoIdle(int32_t Count) override;
  void DoBufferedWork() override;

 private:
  enum class TBoardPhase { None, Running, Ended };

  void Seek(const TFLVRecord& Record, int32_t PerMille);
  // Moves the cache read position to the recording's file position X and asks the
  // server for the resource from there.
  void SeekFilePos(const TFLVRecord& Record, int32_t X);
  bool FindTagStart();
  // Reads the tag at the read position and plays it when due: true when played.
  bool PlayTag();
  bool PlausibleHead(const TFLVTagHead& Head, int32_t At);
  std::shared_ptr<const TFLVRecord> Record();

  TFLVTagReader reader_;
  bool headerFound_ = false;
  std::string header_;
  std::atomic<int32_t> firstDataLatency_{-1};
  std::atomic<int32_t> seekRequest_{-1};
  std::atomic<int32_t> lastSeek_{-1};
  std::mutex pauseLock_;
  std::string pauseText_;
  bool pausePending_ = false;
  bool paused_ = false;
  const bool buffered_;

  // Recorded playback. Set on the main thread, read by the client thread's turns.
  std::mutex recordLock_;
  std::shared_ptr<const TFLVRecord> record_;
  std::atomic<int64_t> slotUsers_[3] = {0, 0, 0};
  std::atomic<bool> usersChanged_{false};
  std::atomic<int32_t> lastTagPos_{0};
  std::atomic<int32_t> loops_{0};
  // The client thread's own.
  const uint64_t created_;
  bool tagStartKnown_ = false;
  TBoardPhase boardPhase_ = TBoardPhase::None;
  int64_t clockOffset_ = 0;
  int64_t timeBase_ = 0;
  int32_t lastProgress_ = -1;
  std::string tag_;
};

}  // namespace vizu
