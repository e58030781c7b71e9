/*
 * Publishes queued audio and video frames to an FFM feed over HTTP. The client first issues a GET;
 * the bytes that arrive are parsed into the stream list, and a header with the right magic
 * switches the method to POST and reconnects. From then on AddFrame fills a bounded queue,
 * DoPostWork drains it, and the packet writer cuts the frames into feed packets already wrapped as
 * HTTP chunks. Queue and writer have separate locks, and both lost frames and connection errors
 * make the writer mark a restart.
 */
#include "media/FFMFeedClient.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/CodecSetUp.h"
#include "rtl/ByteRecord.h"
#include "rtl/DateTime.h"
#include "rtl/Installed.h"
#include "rtl/Strings.h"

namespace vizu {

namespace {

constexpr size_t kHeaderMax = 4096;
// Codec id (4 bytes), kind (1) and four 4-byte values: 4 + 1 + 16 = 21. With the 8-byte chunk
// head, 4096 / 29 allows at most 141 declared streams.
constexpr int32_t kCommSize = 21;
constexpr int32_t kChunkHead = 8;

// The result is signed, so a field with its top bit set comes out negative; the size and stream
// count checks below depend on that to refuse such values.
int32_t BE32(const unsigned char* p) {
  return static_cast<int32_t>(rtl::GetBigEndian(reinterpret_cast<const char*>(p), 4));
}

// Absent keys keep what the previous stream of the kind had.
void ApplyOptions(TFFMStreamInfo& s, const TVideoStreamInfo& prevVideo, const TFFMAudioInfo& prevAudio) {
  std::string text = s.Options;
  // The private options go last because a repeated key overwrites the earlier value, so they win
  // over the general ones.
  if (!s.CodecPrivate.empty()) text += "," + s.CodecPrivate;
  std::string key, value;
  if (s.Kind == 0) {
    TVideoStreamInfo& v = s.Video;
    v.BitRate = prevVideo.BitRate, v.FrameRate = prevVideo.FrameRate, v.Width = prevVideo.Width;
    v.Height = prevVideo.Height, v.Gop = prevVideo.Gop, v.Preset = prevVideo.Preset, v.Crf = prevVideo.Crf;
    while (ParseOption(text, key, value)) {
      if (key == "b") {
        v.BitRate = rtl::StrToIntDef(value, 64000);
      } else if (key == "time_base") {
        // Both "1/15" and "15" give 15; text that is no number gives 5.
        v.FrameRate = rtl::StrToIntDef(value.rfind("1/", 0) == 0 ? value.substr(2) : value, 5);
      } else if (key == "video_size") {
        // "320x240" gives 320 by 240; without an x both sides fall back to 160 by 120.
        const size_t x = value.find('x');
        v.Width = x == std::string::npos ? 160 : rtl::StrToIntDef(value.substr(0, x), 160);
        v.Height = x == std::string::npos ? 120 : rtl::StrToIntDef(value.substr(x + 1), 120);
      } else if (key == "g") {
        v.Gop = rtl::StrToIntDef(value, 2048);
      } else if (key == "preset") {
        v.Preset = value;
      } else if (key == "crf") {
        v.Crf = rtl::StrToIntDef(value, 23);
      }
    }
    v.CodecId = s.CodecId;
    // Guards the division below against zero and keeps the duration positive. A rate of 15 gives
    // 1000000 / 15 = 66666.
    if (v.FrameRate <= 0) v.FrameRate = 10;
    v.FrameDuration = 1000000 / v.FrameRate;
  } else {
    TFFMAudioInfo& a = s.Audio;
    a.BitRate = prevAudio.BitRate, a.SampleRate = prevAudio.SampleRate, a.Channels = prevAudio.Channels;
    a.FrameSize = prevAudio.FrameSize;
    while (ParseOption(text, key, value)) {
      if (key == "b") a.BitRate = rtl::StrToIntDef(value, 16000);
      else if (key == "ar") a.SampleRate = rtl::StrToIntDef(value, 11025);
      else if (key == "ac") a.Channels = rtl::StrToIntDef(value, 1);
      else if (key == "frame_size") a.FrameSize = rtl::StrToIntDef(value, 2048);
    }
    a.CodecId = s.CodecId;
  }
}

}  // namespace

// Walks the chunks after the 16-byte preamble, then resolves options in a second pass. On false,
// Header may be partly filled, so a caller must not use it.
bool ParseFFMFeedHeader(const char* Data, size_t Count, TFFMFeedHeader& Header) {
  Header = TFFMFeedHeader{};
  const auto* p = reinterpret_cast<const unsigned char*>(Data);
  const size_t end = std::min(Count, kHeaderMax);
  if (end < 16) return false;
  Header.Magic.assign(Data, 4);
  Header.PacketSize = BE32(p + 4);
  // Each half goes through uint32_t first: a low word of FFFFFFFF read as -1 would otherwise
  // sign-extend and overwrite the high half.
  Header.WriteIndex = (int64_t(uint32_t(BE32(p + 8))) << 32) | uint32_t(BE32(p + 12));
  size_t pos = 16;
  int32_t declared = 0;
  // An index, not a pointer: a later MAIN rebuilds the stream list.
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t current = kNone;
  while (pos + kChunkHead <= end) {
    const std::string id(Data + pos, 4);
    if (id == std::string(4, '\0')) break;
    const int32_t size = BE32(p + pos + 4);
    pos += kChunkHead;
    // The position never exceeds end here, so the subtraction cannot wrap, and a chunk reaching
    // past the bounded header fails the whole parse.
    if (size < 0 || static_cast<size_t>(size) > end - pos) return false;
    const unsigned char* c = p + pos;
    if (id == "MAIN") {
      if (size < 8) return false;
      declared = BE32(c);
      // Every stream needs a COMM chunk of its own in the header's bytes.
      if (declared < 0 || declared > static_cast<int32_t>(kHeaderMax / (kChunkHead + kCommSize))) return false;
      Header.BitRate = BE32(c + 4);
      Header.Streams.clear();
      Header.Streams.reserve(static_cast<size_t>(declared));
      current = kNone;
    } else if (id == "COMM") {
      if (size < kCommSize) return false;
      // Surplus COMM chunks end the walk without an error. One that comes before MAIN does the
      // same, since the declared count is still 0.
      if (static_cast<int32_t>(Header.Streams.size()) >= declared) break;
      current = Header.Streams.size();
      TFFMStreamInfo& s = Header.Streams.emplace_back();
      s.CodecId = BE32(c);
      s.Kind = c[4];
      for (int k = 0; k < 4; ++k) s.Comm[k] = BE32(c + 5 + 4 * k);
    } else if (id == "S2VI" || id == "S2AU" || id == "CPRV") {
      if (current != kNone) {
        // The chunk's last byte, its terminator, is left out; an empty chunk gives empty text.
        std::string text(reinterpret_cast<const char*>(c), size > 0 ? size - 1 : 0);
        TFFMStreamInfo& s = Header.Streams[current];
        (id == "CPRV" ? s.CodecPrivate : s.Options) = std::move(text);
      }
    }
    pos += static_cast<size_t>(size);
  }
  // Options are applied after the walk because their chunks follow the COMM they belong to. Audio
  // and video inherit separately, each from the nearest earlier stream of its kind.
  TVideoStreamInfo prevVideo;
  TFFMAudioInfo prevAudio;
  for (size_t i = 0; i < Header.Streams.size(); ++i) {
    TFFMStreamInfo& s = Header.Streams[i];
    s.Index = static_cast<int32_t>(i);
    s.Counters = {0, 0};
    ApplyOptions(s, prevVideo, prevAudio);
    if (s.Kind == 0) {
      prevVideo = s.Video;
      ++Header.VideoCount;
    } else {
      prevAudio = s.Audio;
      ++Header.AudioCount;
    }
  }
  return true;
}

// Prepares sixteen complete HTTP chunks, so that sending a packet needs no allocation. Slot 0 is
// the full packet (hex 1000 is 4096 bytes); slot v holds v * 256 bytes, so slot 3 has the size
// line "300" and 768 bytes, marked 'k' and '3'. The size line takes 6 bytes in slot 0 and 5 in the
// others, and the fixed offsets in Write and FlushPacket rely on that.
TFFMPacketWriter::TFFMPacketWriter(std::function<void(const char*, int32_t)> Send) : send_(std::move(Send)) {
  static const char* kHex = "0123456789ABCDEF";
  for (int v = 0; v < 16; ++v) {
    const int32_t size = v == 0 ? kPacketSize : v * 256;
    const std::string line = v == 0 ? std::string("1000\r\n") : std::string(1, kHex[v]) + "00\r\n";
    std::string& b = buffers_[v];
    b = line + std::string(static_cast<size_t>(size), '\0') + "\r\n";
    b[line.size()] = v == 0 ? 'f' : 'k';
    b[line.size() + 1] = v == 0 ? 'm' : kHex[v];
  }
}

void TFFMPacketWriter::WriteFrame(const char* Data, int32_t Count, int32_t Kind, int32_t Flags, int32_t Duration,
                                  int32_t StreamIndex, int64_t TimeMs) {
  // The frame head has three bytes for the size, so a larger count could not be written.
  if (Count < 0 || Count > 0xFFFFFF) return;
  if (restart_) waiting_ = true;
  const bool key = (Flags & 1) != 0;
  // A decoder joining after a reconnection can use nothing before a key frame.
  if (Kind == 0 && waiting_ && !key) return;
  // Audio never waits and does not end the wait for video.
  if (Kind == 0) waiting_ = false;
  char head[16];
  head[0] = static_cast<char>(StreamIndex);
  head[1] = static_cast<char>(Flags);
  rtl::PutBigEndian(head + 2, static_cast<uint32_t>(Count), 3);
  rtl::PutBigEndian(head + 5, static_cast<uint32_t>(Duration) & 0xFFFFFF, 3);
  rtl::PutBigEndian(head + 8, static_cast<uint64_t>(TimeMs), 8);
  try {
    Write(head, 16, true, Kind, TimeMs);
    Write(Data, Count, false, Kind, TimeMs);
  } catch (...) {
  }
}

// Appends bytes to the packet being built in slot 0, flushing as it fills; a frame may span
// several packets.
void TFFMPacketWriter::Write(const char* Bytes, int32_t Length, bool IsHead, int32_t Kind, int64_t TimeMs) {
  if (IsHead && frameOffset_ == 0) {
    // Records where the first frame head of this packet starts, counted from the packet start with
    // its 14-byte header. Zero means that no frame begins here, so later heads leave it alone.
    frameOffset_ = 14 + used_;
    packetTime_ = TimeMs;
  }
  if (!IsHead && Kind == 1) ++audioFrames_;
  char* data = buffers_[0].data() + 6 + 14;
  while (Length > 0) {
    const int32_t piece = std::min(Length, kDataRoom - used_);
    std::memcpy(data + used_, Bytes, static_cast<size_t>(piece));
    used_ += piece, Bytes += piece, Length -= piece;
    // Data that ends within 20 bytes of the end also flushes, which leaves the next 16-byte head
    // room to stay in one piece.
    if (used_ == kDataRoom || (!IsHead && used_ >= kDataRoom - 20)) FlushPacket();
  }
  // Audio goes out without waiting for a full packet. A flush in the loop zeroes the count, so a
  // frame that just filled the packet is not followed by an empty one.
  if (audioFrames_ > 0) FlushPacket();
}

void TFFMPacketWriter::FlushPacket() {
  const int32_t fill = kDataRoom - used_;
  int v = 0;
  if (fill >= 256) {
    // Rounds header and data up to a multiple of 256: 500 bytes used give (500 + 14 + 255) / 256 =
    // 3, a 768-byte packet. The fill check keeps the slot from passing 15.
    v = (used_ + 14 + 255) / 256;
    const size_t line = 5;
    std::memcpy(buffers_[v].data() + line + 14, buffers_[0].data() + 6 + 14, static_cast<size_t>(used_));
  }
  std::string& b = buffers_[v];
  char* packet = b.data() + (v == 0 ? 6 : 5);
  // The fill is counted against the full packet even when a short one is sent.
  rtl::PutBigEndian(packet + 2, static_cast<uint32_t>(fill), 2);
  rtl::PutBigEndian(packet + 4, static_cast<uint64_t>(packetTime_), 8);
  // The top bit marks a restart: a frame starting right after the packet header gives 14, or
  // 0x800E after a restart. The flag is cleared once the packet has been handed to send_.
  rtl::PutBigEndian(packet + 12, static_cast<uint32_t>(frameOffset_ | (restart_ ? 0x8000 : 0)), 2);
  send_(b.data(), static_cast<int32_t>(b.size()));
  frameOffset_ = 0, used_ = 0, audioFrames_ = 0;
  restart_ = false;
}

TIM_FFM_HTTP_Client::TIM_FFM_HTTP_Client(TSocketComponent* AOwner, const std::string& Url,
                                         const std::string& CustomHost, const std::string& Name)
    : TIM_Base_HTTP_Client(AOwner, Url, "GET", false, CustomHost),
      name_(Name),
      writer_([this](const char* Data, int32_t Count) { SendBufferClient(Data, Count); }) {
  // Until the feed header is in, an error ends the publisher rather than retrying.
  SetStopping(true);
}

TIM_FFM_HTTP_Client::~TIM_FFM_HTTP_Client() = default;

// Copies the data into the queue and sends nothing itself, so the caller's buffer is free again on
// return.
void TIM_FFM_HTTP_Client::AddFrame(const char* Data, int32_t Count, int32_t Kind, int32_t Flags, int32_t Duration,
                                   int32_t StreamIndex) {
  if (stopRequested_ || Count < 0) return;
  const auto size = static_cast<size_t>(Count);
  // Refused before the loop below, which would otherwise empty the whole queue for a frame that
  // still exceeds the limit.
  if (size > kQueueBytes) return;
  std::lock_guard<std::mutex> lock(queueLock_);
  // A feed that cannot keep up loses its oldest frames rather than holding them all.
  while (!queue_.empty() && (queue_.size() >= kQueueFrames || queuedBytes_ + size > kQueueBytes)) {
    queuedBytes_ -= queue_.front().Data.size();
    queue_.pop_front();
    dropped_ = true;
  }
  queue_.push_back({std::string(Data, size), Kind, Flags, Duration, StreamIndex});
  queuedBytes_ += size;
}

void TIM_FFM_HTTP_Client::Stop() {
  // Set before the base class stops, so AddFrame takes no more frames and ReadFFMHeader does not
  // clear the stopping state again.
  stopRequested_ = true;
  TIM_Base_HTTP_Client::Stop();
}

void TIM_FFM_HTTP_Client::DoData(const char* Data, int32_t Count) {
  if (!posting_) {
    ReadFFMHeader(Data, Count);
    Log("ReadFFMHeader -- " + std::to_string(Count));
  }
  TIM_Base_HTTP_Client::DoData(Data, Count);
}

void TIM_FFM_HTTP_Client::ReadFFMHeader(const char* Data, int32_t Count) {
  if (header_.Magic == "FFM2") return;
  // A longer first piece still starts with the header: its first 4096 bytes hold it.
  TFFMFeedHeader parsed;
  // A negative count becomes 0 and fails the parse instead of turning into a huge size.
  const bool sound = ParseFFMFeedHeader(Data, static_cast<size_t>(std::max(Count, 0)), parsed);
  if (sound) {
    // The header is replaced in the same synchronized call as the handler, which therefore sees
    // the new streams.
    Synchronize([&] {
      header_ = std::move(parsed);
      if (OnHeaderRead) OnHeaderRead(this);
    });
  }
  // The parser accepts any magic, so it is checked here. It is read from header_ because parsed
  // has been moved from.
  if (sound && header_.Magic == "FFM2") {
    SetMethod("POST");
    posting_ = true;
    SetReconnecting(false);
  }
  // Clearing the state lets the reconnect below go ahead, as a POST after a good header and as
  // another GET otherwise.
  if (!stopRequested_) SetStopping(false);
  ForceReconnect();
}

void TIM_FFM_HTTP_Client::DoPostWork() {
  if (stopRequested_) {
    Stop();
    return;
  }
  ResetIdleCount();
  rtl::TInstalled<ITcpClientWaits>::Get().Pause(1);
  SendQueuedFrames();
}

void TIM_FFM_HTTP_Client::DoIdle(int32_t) {
  // The feed is never kept alive nor reconnected for silence; only a header that
  // does not come ends the GET.
  ResetIdleCount();
  rtl::TInstalled<ITcpClientWaits>::Get().Pause(1);
  if (!posting_ && GetMSecsSinceConnect() > kHeaderWaitMs) {
    Log("ReadFFMHeader -- no header");
    ForceReconnect();
  }
}

void TIM_FFM_HTTP_Client::DoError() {
  {
    // Shares the lock with SendQueuedFrames, so a restart cannot fall in the middle of a frame
    // being written.
    std::lock_guard<std::mutex> lock(packetLock_);
    writer_.Restart();
  }
  TIM_Base_HTTP_Client::DoError();
}

// Sends until the queue is empty or CheckForConnected returns true. The queue lock covers just the
// removal, so AddFrame is not held up by a slow send.
void TIM_FFM_HTTP_Client::SendQueuedFrames() {
  while (!CheckForConnected()) {
    TFrame f;
    {
      std::lock_guard<std::mutex> lock(queueLock_);
      if (queue_.empty()) return;
      f = std::move(queue_.front());
      queue_.pop_front();
      queuedBytes_ -= f.Data.size();
    }
    std::lock_guard<std::mutex> lock(packetLock_);
    // Frames were lost: the server resyncs and video waits for a key frame.
    if (dropped_.exchange(false)) writer_.Restart();
    // The clock counts in days; the product is floored to whole milliseconds for the 8-byte time
    // fields.
    const auto now = static_cast<int64_t>(std::floor(rtl::Now() * rtl::kMsPerDay));
    writer_.WriteFrame(f.Data.data(), static_cast<int32_t>(f.Data.size()), f.Kind, f.Flags, f.Duration,
                       f.StreamIndex, now);
    // From the first frame on, a broken feed ends the publisher.
    SetStopping(true);
  }
}

}  // namespace vizu
