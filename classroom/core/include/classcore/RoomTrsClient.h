#pragma once
// The session of the room the own user is in. It reaches the room one of three ways,
// chosen once from the room entry reply: through the room server's relay connection,
// through stream readers and HTTP commands of a streaming server, or by replaying a
// recorded class from one buffered stream. It turns the core's requests into room
// commands and what the room sends into the core's events.
//
// Threads: everything runs on the main thread except IsConnecting and the capture
// entry points (see IRoomSession).
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "classcore/RoomSession.h"
#include "media/AudioComp.h"
#include "media/FFMFeedClient.h"
#include "media/VideoCompress.h"
#include "rtl/AudioPriority.h"
#include "rtl/DateTime.h"

namespace vizu {

class TSocketComponent;
class TIM_Mivo_Room_RS_Client;
class TIM_FLV_HTTP_Client;
class TFLVTagReader;
class TIM_FFM_HTTP_Client;
class TPlayerClass;
class TVideoDraw;
class TWavePlayClass;
class IScreenShareFrame;

enum class TRoomMode { Relay, Stream, Replay };

// The relay's media packet of the shared desktop: a compressed frame behind its 6-byte
// head, as the feed carries it. Programs that know only the camera's and the voice's
// packets take it for no media and pass it by.
constexpr uint32_t kScreenPacket = 4100;

// No command host and only slot 1's stream: a recorded class; a command host and
// the streams of slots 1 and 2: a live streamed class; anything else: the relay.
TRoomMode ChooseRoomMode(const TRoomSessionParams& Params);

// The own stream's delay as it came back from the streaming server: when it arrived
// (ms clock) and how late it was.
struct TActiveDelay {
  int64_t ReceiptMs = 0;
  int32_t DelayMs = 0;
};
// The average of the newest five delays; a newest one older than 20 s adds half its
// age, as the stream has stopped coming back. Text gets "," + each delay, newest first.
int32_t AverageActiveDelay(const std::vector<TActiveDelay>& Delays, int64_t NowMs, std::string& Text);
// The shared desktop's quantizer: coarser as the region grows.
int32_t ScreenShareQuantizer(int32_t Width, int32_t Height);
// The classroom's millisecond clock: a local date-time value times 86,400,000,
// truncated; without one, now.
int64_t RoomClockMs(double DateTime);
int64_t RoomClockMs();

class TIM_Mivo_Room_TRS_Client : public IRoomSession, public std::enable_shared_from_this<TIM_Mivo_Room_TRS_Client> {
 public:
  // Owner counts the relay connection among the core's clients; it may be null.
  // Voice is the output the speakers are played on (null: the program's shared one).
  TIM_Mivo_Room_TRS_Client(TSocketComponent* Owner, const TRoomSessionParams& Params,
                           TWavePlayClass* Voice = nullptr);
  ~TIM_Mivo_Room_TRS_Client() override;

  TRoomMode Mode() const { return mode_; }

  // Outgoing commands.
  void SendCommand(const std::string& Command, int32_t UID, int32_t VID) override;
  void SendCommandHttp(const std::string& Command, int32_t UID, int32_t VID);
  void SendValue(const std::string& Command, const std::string& Key, const std::string& Value) override;
  void SendValueHttp(const std::string& Command, const std::string& Key, const std::string& Value);
  void SendCommandExHttp(const std::string& Command, int32_t UID, const std::string& Key,
                         const std::string& Value) override;
  void SendMessage(const IM_Mivo_Message_Class& Message, int32_t Kind) override;
  void SendRelayMessage(const IM_Mivo_Message_Class& Message) override;
  void SendMediaRelay(const IM_Mivo_Message_Class& Message) override;
  void SendTextMessage(const TIMPacket& Packet) override;
  // Stream mode: the line is posted to the room's command page, its bytes in hex.
  void PostTextMessage(const TIMPacket& Packet);
  void SendBookState(int32_t BookID, const std::string& BookFileName, int32_t HomeworkID, int32_t PanelID,
                     const std::string& ListFileName, int32_t ListFileID, int32_t BookWavStart) override;
  void SendBookPage(int32_t WebVisible, int32_t LanguageID, const std::string& Link_Url,
                    const std::string& Page_Url) override;
  void SendGetTime();
  // Hides (1) or restores (0) the recording between the two times (relay only).
  void SendRecordVisible(int32_t Visible, rtl::TDateTime Start, rtl::TDateTime End);
  bool ToggleSlotAudio(int32_t Slot) override;
  bool ToggleSlotVideo(int32_t Slot) override;

  // Every room message the connections do not handle themselves comes here.
  void DispatchCommand(IM_Mivo_Message_Class& Message, int32_t Source = 0);

  // Lifetime.
  void Close() override;
  void Detach() override;
  bool IsConnecting() override;
  void UpdateLogin(int32_t ServerId, int32_t MessageHandle) override;

  // Room and slot state.
  int32_t RoomState() override { return roomState_; }
  int32_t AllowSpeak() override { return allowSpeak_; }
  int32_t RecordID() override { return recordId_; }
  int32_t CourseID() const { return courseId_; }
  std::vector<int32_t> CopyHandUpList() override;
  int32_t GetHandUpUser(int32_t Index) override;
  int32_t GetHandUpCount();
  bool IsHandUp(int32_t UserId);
  void RemoveHandUp(int32_t UserId) override;
  bool IsOwnHandUp() override { return IsHandUp(ownId_); }
  bool IsSlotLocked(int32_t Slot) override;
  bool IsOwnSlot(int32_t Slot) override;
  int32_t GetSlotUser(int32_t Slot) override;
  std::string GetSlotVideoDelay(int32_t Slot) override;
  bool IsSlotAudioOn(int32_t Slot) override;
  bool IsSlotVideoOn(int32_t Slot) override;
  std::string FeedUrl() const { return feedUrl_; }
  std::string FeedName() const { return feedName_; }
  int32_t FeedSlot() const { return feedSlot_; }

  // The stream reader of a slot (stream mode; in replay mode slot 1's carries all
  // three), null when there is none; the feed publisher while the own user speaks in
  // stream mode. Main thread.
  TIM_FLV_HTTP_Client* StreamReader(int32_t Slot) const { return ValidSlot(Slot) ? readers_[Slot] : nullptr; }
  TIM_FFM_HTTP_Client* Publisher() const { return publisher_; }
  bool StreamsReady() const { return streamsReady_; }

  void SetSlotPanel(int32_t Slot, const TPanelRect& Target) override;
  void SetScreenPanel(void* Panel) override;
  std::string GetCustomHost() override { return customHost_; }
  void SwitchCustomHost(const std::string& Host) override;

  // Media and speaking. AppendAudio runs on the sound device's thread and
  // AppendVideoFrame on the camera's; both hold the media lock while they use the
  // compressors and stream lists, as does every main-thread path that frees them.
  void AppendAudio(const uint8_t* Data, int32_t Count) override;
  void AppendVideoFrame(const TFrameBuffer& Frame, const TFrameFormat& Format) override;
  bool GetOwnVoiceOn() override { return sendAudio_; }
  void SetOwnVoiceOn(bool Value) override { sendAudio_ = Value; }
  bool SendVideoOn() const { return sendVideo_; }
  void SetSendVideo(bool Value) { sendVideo_ = Value; }
  // Slot 0: the own voice; -1 without a meter or when it measured nothing for 2 s.
  int32_t GetVoiceLevel(int32_t Slot) override;
  void ShowVoiceLevels() override;
  void RedrawSlot(int32_t Slot) override;
  // Created when missing; the tile lives as long as the session.
  TVideoDraw* GetSlotTile(int32_t Slot) override;
  TVideoDraw* FindSlotTile(int32_t Slot);
  // A slot's voice frame with its sound-format byte (any thread that receives media).
  void PlayVoiceFrame(int32_t Slot, uint8_t Format, const void* Data, int32_t Count);
  // Every tile with a speaker plays its next picture behind that speaker's voice.
  void PlayNextFrames();
  // Desktop share (stream mode: the pictures travel through the feed). Start asks the
  // installed IScreenShareFrame for a region and toggles: a running share is stopped
  // and false returned.
  bool StartScreenShare() override;
  bool IsScreenSharing() override { return sharing_; }
  void StopScreenShare() override;
  // After each picture of the capture bar: compressed and queued on the publisher.
  void DoScreenCaptured();
  void DrawScreenOn(QPainter& Canvas, const QRect& Rect) override;
  // Created when missing (by SetScreenPanel or the first shared picture received).
  TVideoDraw* GetScreenTile();
  // A shared desktop picture of Slot's stream, on the reader's thread.
  void PlayScreenFrame(int32_t Slot, const char* Data, int32_t Count);
  // The own stream came back on Slot from the streaming server, sent at Active.
  void AddActiveDelay(int32_t Slot, int64_t Active);
  std::vector<TActiveDelay> CopyDelays();
  // How late the room reaches the own user (ms, main thread): minus the time a slot
  // reader or the publisher has waited for its stream so far, else the own stream's
  // delay as it came back. Reports the waits and, every fifth delay, the delays.
  int32_t GetLatency() override;

  // The kept book message: every ConBook carries the whole book and page state.
  IM_Mivo_Message_Class ConBook() const { return conBook_; }

 private:
  struct TSlot {
    // The capture and media-receiving threads read who holds the slot and whether
    // its voice and picture are wanted.
    std::atomic<int32_t> User{0};
    bool Locked = false;
    std::atomic<bool> RecVideo{true}, RecAudio{true};
    std::string VideoDelay;
    int32_t LatencyMark = -1;  // the wait or first-data time reported last (readers 1, 2)
  };

  bool ValidSlot(int32_t Slot) const { return Slot >= 1 && Slot <= 3; }
  bool Replaying() const { return mode_ == TRoomMode::Replay; }
  void HttpCommand(const std::string& Query);
  void SendBookStateIfTeacher();
  void Notice(int32_t Code, int32_t Value);
  void HandNotice(int32_t Code, int32_t Value);
  bool DealIfMediaPacket(const IM_Mivo_Message_Class& Message);
  void DoTextMessage(int32_t UID, int32_t GID, int32_t Size, const std::string& Text);
  void ChangePodium(int32_t Slot, int32_t UserId, bool Up);
  void Log(const std::string& Text);
  void StartRelay(TSocketComponent* Owner, const TRoomSessionParams& p);
  void UnhookRelay();

  // Media (under mediaLock_ unless said).
  struct TAudioStream {
    int32_t Index = 0;
    TFFMAudioInfo Info;
    std::unique_ptr<TAudioCompClass> Comp;
  };
  struct TVideoStream {
    int32_t Index = 0;
    TVideoCompressInfo Info;
    int32_t FrameDurationUs = 0;
    int32_t BitRate = 0;
    std::unique_ptr<TVideoCompress> Comp;
  };
  void SetRelayStreams();
  void PlayMediaPacket(const TIMPacket& Packet);
  int32_t SlotOf(int32_t UserId);
  int32_t OwnSlot();
  bool CanSend(bool Switch, bool HasStreams);
  // To the relay, or through the feed while the own user speaks in stream mode.
  void SendAudioFrame(const TAudioStream& Stream, const uint8_t* Data, int32_t Count);
  void SendVideoFrame(const TVideoStream& Stream);
  void SendMediaPacket(uint32_t Type, int32_t Kind, uint32_t Number, const std::string& Data);
  // A diagnostic for the room's web service, from any thread (sent on the main one).
  void Report(const std::string& Key, const std::string& Value);
  // A log line from a capture thread, written on the main one.
  void PostLog(const std::string& Text);
  TVideoDraw& SlotTile(int32_t Slot);
  TVideoDraw& ScreenTile();  // under mediaLock_
  int32_t AudioDelay(int32_t Slot);
  void ClearSlotTile(int32_t Slot);
  void FreeMedia();
  void StopIdleTimer();
  // Reader N's wait (ms) while its stream has not come; its first data is reported once.
  int32_t CheckStreamLatency(int32_t N);
  // The publisher's wait for its connection, reported once a second.
  int32_t CheckPublisherWait(int32_t Result);

  // Stream and replay modes.
  void StartReader(int32_t Slot, bool Buffered);
  void ReaderEnded(int32_t Slot);
  void StopReaders();
  void DoStreamMessage(int32_t Slot, IM_Mivo_Message_Class& Message, int32_t Type);
  void ReportStreamLog(const std::string& Text);
  // A stream's picture and idle step of a slot, on the reader's thread: the tile
  // paces its pictures behind the slot's voice.
  void PlayStreamPicture(int32_t Slot, const TFLVTagReader& Tags, uint8_t Lead, const char* Data, int32_t Count);
  void PlayStreamIdle(int32_t Slot);
  void TakeSpeak(int32_t Slot);
  // A capture thread found the streams not ready (under mediaLock_): after more
  // than 20 such blocks the own user takes the feed again.
  void CheckSpeakRetry();
  void ReleaseSpeak();
  void StopPublisher();
  void DoFeedHeaderRead();
  void DoPublisherClosed();
  // Calls from a connection's thread reach the session through this link, under its
  // lock; the session cuts it when it detaches (events) and when it goes (ends).
  struct TLink {
    std::mutex Lock;
    TIM_Mivo_Room_TRS_Client* Events = nullptr;  // cleared by Detach
    TIM_Mivo_Room_TRS_Client* Owner = nullptr;   // cleared by the destructor; main thread only
  };
  // Runs Fn on the main thread with the session, unless it detached meanwhile.
  static void OnMain(const std::shared_ptr<TLink>& Link, std::function<void(TIM_Mivo_Room_TRS_Client&)> Fn);

  const TRoomMode mode_;
  const int32_t ownId_, groupId_, rightLevel_;
  std::string customHost_;
  std::string baseUrl_;
  std::array<TSlot, 4> slots_{};
  int32_t roomState_ = 0, courseId_ = 0, recordId_ = 0, allowSpeak_ = 0;
  std::string feedUrl_, feedName_, uh_;
  std::atomic<int32_t> feedSlot_{0};  // the capture threads read it (CheckSpeakRetry)
  int32_t speakRetries_ = 0;          // under mediaLock_
  IM_Mivo_Message_Class conBook_;
  std::string lastBookState_;
  bool stopping_ = false;

  TWavePlayClass* voice_;
  // The own voice's capture thread and the room link's thread, both raised, take it
  // as the camera's and the window's threads do: a holder runs at their priority.
  rtl::TInheritingMutex mediaLock_;
  std::vector<TAudioStream> audioStreams_;
  std::vector<TVideoStream> videoStreams_;
  std::array<std::unique_ptr<TPlayerClass>, 4> players_;
  std::array<std::unique_ptr<TVideoDraw>, 4> tiles_;
  std::atomic<bool> streamsReady_{false}, sendAudio_{true}, sendVideo_{true}, forceKeyFrame_{false};
  std::unique_ptr<TVideoDraw> screenTile_;  // under mediaLock_; lives as long as the session
  // The shared desktop (main thread): the frame whose hooks the session holds.
  std::atomic<bool> sharing_{false};  // read on the readers' threads too
  IScreenShareFrame* shareFrame_ = nullptr;
  TVideoCompressInfo screenInfo_;
  std::unique_ptr<TVideoCompress> screenComp_;
  TFrameFormat screenFormat_;
  uint64_t idleTimer_ = 0;
  std::mutex delayLock_;
  std::vector<TActiveDelay> delays_;
  int64_t delaysReported_ = 0;     // the newest receipt time sent as "VideoDelay"
  int32_t publisherMark_ = -1;     // the publisher's wait reported last

  std::mutex handLock_;
  std::vector<int32_t> handUps_;

  // The relay connection frees itself once its thread ends; the session only lets go.
  std::mutex relayLock_;
  TIM_Mivo_Room_RS_Client* relay_ = nullptr;

  // Stream and replay: the readers and the publisher free themselves too; the session
  // forgets each when it reports its end (main thread).
  TSocketComponent* owner_ = nullptr;
  std::array<std::string, 4> readerUrls_;
  std::array<TIM_FLV_HTTP_Client*, 4> readers_{};
  // Written under mediaLock_: the capture threads send through it.
  TIM_FFM_HTTP_Client* publisher_ = nullptr;
  std::shared_ptr<TLink> link_ = std::make_shared<TLink>();
};

// The factory a program's core uses: a real session with the core as owner.
TRoomSessionFactory RoomTrsSessionFactory();

}  // namespace vizu
