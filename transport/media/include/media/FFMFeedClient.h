#pragma once
// The speaker's side of a streaming server's feed: the feed's header is read with a
// GET (which streams, which codec options), then an endless chunked POST carries FFM
// packets of frame heads and frame bytes. Audio frames close their packet at once in
// a short packet so that voice never waits for video to fill 4096 bytes.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/AudioComp.h"
#include "transport/HttpClient.h"

namespace vizu {

struct TVideoStreamInfo {
  int32_t CodecId = 0, Width = 0, Height = 0, Gop = 0, Crf = 0, FrameRate = 0, FrameDuration = 0, BitRate = 0;
  std::string Preset;
  std::shared_ptr<void> Codec;  // the owner may attach its encoder here
};


struct TFFMStreamInfo {
  int32_t CodecId = 0;
  int32_t Index = 0;
  uint8_t Kind = 0;  // 0 video, 1 audio
  std::array<int32_t, 4> Comm{};
  std::array<int32_t, 2> Counters{};
  TVideoStreamInfo Video;
  TFFMAudioInfo Audio;
  std::string Options;
  std::string CodecPrivate;
};

struct TFFMFeedHeader {
  std::string Magic;
  int32_t PacketSize = 0;
  int64_t WriteIndex = 0;
  int32_t BitRate = 0;
  std::vector<TFFMStreamInfo> Streams;
  int32_t VideoCount = 0, AudioCount = 0;
};

// Reads a feed header (at most 4096 bytes are looked at). False when it is cut or
// inconsistent: a chunk running past the end, a MAIN that is short or counts more
// streams than the header could describe, a COMM under 21 bytes.
bool ParseFFMFeedHeader(const char* Data, size_t Count, TFFMFeedHeader& Header);

// Builds the packet stream and hands each packet, already framed as one chunk of a
// chunked body, to Send. Not thread-safe: its owner serialises the calls.
class TFFMPacketWriter {
 public:
  static constexpr int32_t kPacketSize = 4096;
  static constexpr int32_t kDataRoom = 4082;

  explicit TFFMPacketWriter(std::function<void(const char* Data, int32_t Count)> Send);

  // Kind 0 video, 1 audio, others (screen sharing) as video without the key-frame wait.
  void WriteFrame(const char* Data, int32_t Count, int32_t Kind, int32_t Flags, int32_t Duration,
                  int32_t StreamIndex, int64_t TimeMs);
  // A new connection: the next packet carries the restart bit and video waits for a
  // key frame.
  void Restart() { restart_ = true; }
  int32_t Pending() const { return used_; }

 private:
  void Write(const char* Bytes, int32_t Length, bool IsHead, int32_t Kind, int64_t TimeMs);
  void FlushPacket();

  std::function<void(const char*, int32_t)> send_;
  // [0] the full packet's chunk, [v] the chunk of a v x 256-byte packet.
  std::array<std::string, 16> buffers_;
  int32_t used_ = 1;  // the first packet's data begin one byte in
  int64_t packetTime_ = 0;
  int32_t frameOffset_ = 0;
  int32_t audioFrames_ = 0;
  bool restart_ = true;
  bool waiting_ = false;
};

class TIM_FFM_HTTP_Client : public TIM_Base_HTTP_Client {
 public:
  // What the queue holds at most, in frame bytes and in frames: past either the
  // oldest frames go, and the feed starts again at a key frame.
  static constexpr size_t kQueueBytes = size_t{4} << 20;
  static constexpr size_t kQueueFrames = 1024;
  // How long the feed header may take after a connection before the GET ends.
  static constexpr int32_t kHeaderWaitMs = 30000;

  TIM_FFM_HTTP_Client(TSocketComponent* AOwner, const std::string& Url, const std::string& CustomHost,
                      const std::string& Name);
  ~TIM_FFM_HTTP_Client() override;

  // A copy of the frame is queued for the client thread. Any thread; nothing after Stop.
  void AddFrame(const char* Data, int32_t Count, int32_t Kind, int32_t Flags, int32_t Duration,
                int32_t StreamIndex);
  void Stop() override;

  const std::string& Name() const { return name_; }
  // Valid from OnHeaderRead on (main thread).
  const TFFMFeedHeader& Header() const { return header_; }
  bool Posting() const { return posting_; }

  std::function<void(TIM_FFM_HTTP_Client* Sender)> OnHeaderRead;  // main thread

 protected:
  void DoData(const char* Data, int32_t Count) override;
  void DoPostWork() override;
  void DoIdle(int32_t Count) override;
  void DoError() override;

 private:
  struct TFrame {
    std::string Data;
    int32_t Kind, Flags, Duration, StreamIndex;
  };
  void ReadFFMHeader(const char* Data, int32_t Count);
  void SendQueuedFrames();

  std::string name_;
  std::mutex packetLock_;
  TFFMPacketWriter writer_;
  TFFMFeedHeader header_;
  std::atomic<bool> posting_{false};
  std::atomic<bool> stopRequested_{false};
  std::mutex queueLock_;
  std::deque<TFrame> queue_;
  size_t queuedBytes_ = 0;
  std::atomic<bool> dropped_{false};
};

}  // namespace vizu
