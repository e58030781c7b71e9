// The room session's own media: the podium speakers' voices into the core's voice
// player, their pictures into the slot tiles, and the own voice and camera compressed
// and sent while the own user holds a slot.
//
// The capture threads (AppendAudio, AppendVideoFrame) and the main thread share the
// compressors, players, tiles and stream lists; mediaLock_ guards all of them, and
// nothing frees one without holding it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "classcore/RoomTrsClient.h"
#include "media/FLVStreamClient.h"
#include "media/PlayerClass.h"
#include "rtl/DateTime.h"
#include "rtl/Services.h"
#include "transport/RoomRelayClient.h"
#include "transport/WavePlayClass.h"
#include "transportui/VideoDraw.h"

namespace vizu {

namespace {

constexpr uint32_t kVideoPacket = 4099;
constexpr uint32_t kVoicePacket = 4101;
// MP3, 11,025 Hz, 16-bit, mono: the relayed voice.
constexpr uint8_t kRelayVoiceFormat = 38;
constexpr rtl::TDateTime kLevelLifetime = 2.0 / 86400.0;

void PutLe16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

int32_t LevelOf(const TAudioLevelInfo& Level) {
  return rtl::Now() - Level.PeakTime > kLevelLifetime ? -1 : Level.Peak;
}

}  // namespace

int64_t RoomClockMs() { return static_cast<int64_t>(rtl::Now() * rtl::kMsPerDay); }

int32_t AverageActiveDelay(const std::vector<TActiveDelay>& Delays, int64_t NowMs, std::string& Text) {
  Text.clear();
  if (Delays.empty()) return 0;
  int64_t sum = 0;
  int32_t count = 0;
  for (auto it = Delays.rbegin(); it != Delays.rend() && count < 5; ++it, ++count) {
    sum += it->DelayMs;
    Text += "," + std::to_string(it->DelayMs);
  }
  int64_t result = sum / count;
  const int64_t newest = Delays.back().ReceiptMs;
  if (newest > 0 && NowMs - newest > 20000) result += (NowMs - newest) / 2;
  return static_cast<int32_t>(result);
}

int32_t ScreenShareQuantizer(int32_t Width, int32_t Height) {
  const int64_t area = int64_t{Width} * Height;
  const double root = std::sqrt(static_cast<double>(area / 3000 + (area / 40000) * 6 + 1));
  return static_cast<int32_t>(root + 0.4) + 27;
}

// ---- stream lists

void TIM_Mivo_Room_TRS_Client::SetRelayStreams() {
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  audioStreams_.clear();
  audioStreams_.push_back({0, TFFMAudioInfo{1, 11025, 2048, kCodecIdMp3, 8000}, nullptr});
  // The room's own codec for the relay has no encoder here: the camera goes out as
  // H.264, and every receiver picks its decoder by the picture's FOURCC.
  TVideoStream video;
  video.Info.CodecId = kVideoCodecH264;
  video.Info.OutWidth = 320;
  video.Info.OutHeight = 240;
  video.Info.KeyInterval = 15;
  video.Info.Quantizer = 50;
  video.Info.Fps = 12;
  video.FrameDurationUs = 100000;
  video.BitRate = 8000;
  videoStreams_.clear();
  videoStreams_.push_back(std::move(video));
  streamsReady_ = true;
}

void TIM_Mivo_Room_TRS_Client::FreeMedia() {
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  for (auto& p : players_) p.reset();
  // Tiles stay: the podium tools keep pointers to them until the session goes. They
  // only let go of their pictures.
  for (auto& t : tiles_)
    if (t) t->Clear();
  if (screenTile_) screenTile_->Clear();
  for (auto& a : audioStreams_) a.Comp.reset();
  for (auto& v : videoStreams_) v.Comp.reset();
  streamsReady_ = false;
}

// ---- own slot and sending

int32_t TIM_Mivo_Room_TRS_Client::SlotOf(int32_t UserId) {
  if (UserId <= 0) return 0;
  for (int32_t s = 1; s <= 3; ++s)
    if (slots_[s].User == UserId) return s;
  return 0;
}

int32_t TIM_Mivo_Room_TRS_Client::OwnSlot() { return SlotOf(ownId_); }

bool TIM_Mivo_Room_TRS_Client::CanSend(bool Switch, bool HasStreams) {
  if (!Switch || OwnSlot() == 0 || !HasStreams) return false;
  // Until a feed's streams are known nothing is sent; a feed that is gone is taken
  // again after a while.
  if (!streamsReady_) {
    CheckSpeakRetry();
    return false;
  }
  speakRetries_ = 0;
  return true;
}

void TIM_Mivo_Room_TRS_Client::Report(const std::string& Key, const std::string& Value) {
  // Diagnostics go over HTTP only; the relay has no command host.
  if (mode_ == TRoomMode::Relay) return;
  std::weak_ptr<TIM_Mivo_Room_TRS_Client> self = weak_from_this();
  rtl::CallAfter([self, Key, Value] {
    if (auto s = self.lock()) s->SendValueHttp(Key, Key, Value);
  });
}

void TIM_Mivo_Room_TRS_Client::PostLog(const std::string& Text) {
  std::weak_ptr<TIM_Mivo_Room_TRS_Client> self = weak_from_this();
  rtl::CallAfter([self, Text] {
    if (auto s = self.lock()) s->Log(Text);
  });
}

void TIM_Mivo_Room_TRS_Client::SendMediaPacket(uint32_t Type, int32_t Kind, uint32_t Number,
                                               const std::string& Data) {
  TIMPacket p;
  p.Header.Type = Type;
  p.Header.TotalLength = static_cast<int32_t>(Data.size());
  p.Header.Number = Number;
  p.Header.Sender = ownId_;
  p.Header.Room = groupId_;
  p.Data = Data;
  IM_Mivo_Message_Class m;
  m.SetMediaPacket(p);
  m.Kind = Kind;
  std::lock_guard<std::mutex> lock(relayLock_);
  if (relay_) relay_->SendMessage(m);
}

void TIM_Mivo_Room_TRS_Client::SendAudioFrame(const TAudioStream& Stream, const uint8_t* Data, int32_t Count) {
  if (!streamsReady_) return;
  if (mode_ == TRoomMode::Relay) {
    SendMediaPacket(kVoicePacket, 3, 0, std::string(reinterpret_cast<const char*>(Data), static_cast<size_t>(Count)));
  } else if (publisher_ && Stream.Info.SampleRate > 0) {
    const auto duration = static_cast<int32_t>(int64_t{Stream.Info.FrameSize} * 1000000 / Stream.Info.SampleRate);
    publisher_->AddFrame(reinterpret_cast<const char*>(Data), Count, 1, 1, duration, Stream.Index);
  }
}

void TIM_Mivo_Room_TRS_Client::AppendAudio(const uint8_t* Data, int32_t Count) {
  if (!Data || Count <= 0) return;
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  if (!CanSend(sendAudio_, !audioStreams_.empty())) return;
  for (TAudioStream& s : audioStreams_) {
    if (!s.Comp) s.Comp = std::make_unique<TAudioCompClass>();
    if (!s.Comp->OpenStream(s.Info))
      Report("ConnectTimeOut", "AudioStreamOpenCompress comp=0,FrameSize=" + std::to_string(s.Comp->FrameSamples));
  }
  try {
    audio::TWaveHdr h;
    h.lpData = reinterpret_cast<char*>(const_cast<uint8_t*>(Data));
    h.dwBufferLength = static_cast<uint32_t>(Count);
    for (TAudioStream& s : audioStreams_) {
      if (!streamsReady_ || !s.Comp) continue;
      s.Comp->AddPCM(h);
      for (int32_t i = 0; i <= s.Comp->OutIndex && i < static_cast<int32_t>(s.Comp->Items.size()); ++i) {
        const TCompDataBuffer& out = s.Comp->Items[static_cast<size_t>(i)];
        if (out.Used > 0) SendAudioFrame(s, out.Data.data(), out.Used);
      }
      s.Comp->ClearOutput();
    }
  } catch (...) {
    PostLog("AppendAudioBuffer err");
  }
}

void TIM_Mivo_Room_TRS_Client::SendVideoFrame(const TVideoStream& Stream) {
  const TVideoCompress& Comp = *Stream.Comp;
  if (Comp.LastSize <= 0) return;
  if (!streamsReady_) return;
  if (mode_ == TRoomMode::Relay) {
    // Total length, info length, data length, the picture's format and the coded
    // frame; the head the compressor puts first names the picture's size.
    const uint8_t* block = Comp.OutBlock();
    const int32_t data = Comp.LastSize;
    const int32_t info = static_cast<int32_t>(sizeof(TBitmapInfoHeader));
    const int32_t total = 5 + info + data;
    if (total > 0xFFFF) {
      PostLog("VideoPacket too large " + std::to_string(data));
      return;
    }
    TBitmapInfoHeader bih;
    bih.biWidth = block[2] | (block[3] << 8);
    bih.biHeight = block[4] | (block[5] << 8);
    bih.biCompression = static_cast<uint32_t>(H264FourCC);
    bih.biSizeImage = static_cast<uint32_t>(data);
    std::string packet(5, '\0');
    PutLe16(packet, 0, static_cast<uint32_t>(total));
    packet[2] = static_cast<char>(info);
    PutLe16(packet, 3, static_cast<uint32_t>(data));
    packet.append(reinterpret_cast<const char*>(&bih), sizeof bih);
    packet.append(reinterpret_cast<const char*>(block + TVideoCompress::kHeadBytes), static_cast<size_t>(data));
    SendMediaPacket(kVideoPacket, 2, static_cast<uint32_t>(Comp.FrameNo), packet);
  } else if (publisher_) {
    if (Comp.LastKey) PostLog("KeyFrame size=" + std::to_string(Comp.LastSize));
    publisher_->AddFrame(reinterpret_cast<const char*>(Comp.OutBlock() + TVideoCompress::kHeadBytes), Comp.LastSize,
                         0, Comp.LastKey ? 1 : 0, Stream.FrameDurationUs, Stream.Index);
  }
  forceKeyFrame_ = false;
}

void TIM_Mivo_Room_TRS_Client::AppendVideoFrame(const TFrameBuffer& Frame, const TFrameFormat& Format) {
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  if (!CanSend(sendVideo_, !videoStreams_.empty())) return;
  for (TVideoStream& s : videoStreams_) {
    if (!s.Comp) s.Comp = std::make_unique<TVideoCompress>();
    if (s.Comp->Open(Format, s.Info, false) == 0 && Format.header) {
      const TBitmapInfoHeader& f = *Format.header;
      Report("ConnectTimeOut", "VideoCompress w=" + std::to_string(f.biWidth) + ",h=" + std::to_string(f.biHeight) +
                                   ",c=" + std::to_string(f.biCompression) + ",bit=" + std::to_string(f.biBitCount) +
                                   ",comp=0,err=" + std::to_string(s.Comp->Status));
    }
  }
  for (size_t i = 0; i < videoStreams_.size() && streamsReady_; ++i) {
    TVideoStream& s = videoStreams_[i];
    if (s.Comp->Status <= 0) {
      s.Comp->CompressFrame(&Frame, forceKeyFrame_);
      SendVideoFrame(s);
    } else {
      PostLog("FVideoStreamInfos[" + std::to_string(i) + "].CompClass.ErrorNum=" + std::to_string(s.Comp->Status));
      s.Comp->Close();
    }
  }
}

// ---- receiving

// A picture leaves the speaker at once; the voice said with it waits there for the
// frame that completes it (2,048 samples) and the encoder's look-ahead, and the
// decoder adds its own delay (1,905 samples for both at 11,025 Hz). The tile holds the
// picture for that as well as for what the slot still has queued.
constexpr int32_t kRelayVoiceHeldMs = (2048 + 1905) * 1000 / 11025;
// The voice that comes next after a picture ends with the captured block the
// picture's moment fell in: that moment plays as long after the picture came as the
// voice's last sample plays after it was mixed, plus what the encoder's look-ahead and
// the decoder's delay still hold of the block: the 1,905 samples less the 576-sample
// frame they count as waited for whole, which a block already sent has had.
constexpr int32_t kRelayCodecHeldMs = (1905 - 576) * 1000 / 11025;

int32_t TIM_Mivo_Room_TRS_Client::AudioDelay(int32_t Slot) {
  if (!ValidSlot(Slot) || !players_[Slot]) return 0;
  return players_[Slot]->GetBufferedTime() + (mode_ == TRoomMode::Relay ? kRelayVoiceHeldMs : 0);
}

TVideoDraw& TIM_Mivo_Room_TRS_Client::SlotTile(int32_t Slot) {
  if (!tiles_[Slot]) tiles_[Slot] = std::make_unique<TVideoDraw>(Slot, true);
  return *tiles_[Slot];
}

void TIM_Mivo_Room_TRS_Client::PlayVoiceFrame(int32_t Slot, uint8_t Format, const void* Data, int32_t Count) {
  if (!ValidSlot(Slot)) return;
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  if (!players_[Slot]) {
    if (!voice_) {
      // No output of its own: the program's shared voice player.
      if (!SharedWavePlayer) SharedWavePlayer = new TWavePlayClass();
      voice_ = SharedWavePlayer;
    }
    players_[Slot] = std::make_unique<TPlayerClass>(*voice_, Format, Slot);
    // A stream reader plays on its own thread; the log belongs to the main one.
    players_[Slot]->OnLog = [this](const std::string& t) { PostLog(t); };
  } else {
    players_[Slot]->SetFormat(Format);
  }
  if (slots_[Slot].RecAudio) players_[Slot]->PlayData(Data, Count);
}

void TIM_Mivo_Room_TRS_Client::PlayNextFrames() {
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  for (int32_t s = 1; s <= 3; ++s)
    if (tiles_[s] && players_[s]) tiles_[s]->PlayNextFrame(AudioDelay(s));
  if (screenTile_) screenTile_->PlayNextFrame(0);
}

void TIM_Mivo_Room_TRS_Client::PlayMediaPacket(const TIMPacket& p) {
  const int32_t sender = p.Header.Sender;
  if (sender == ownId_) return;
  const int32_t slot = SlotOf(sender);
  const auto* data = reinterpret_cast<const uint8_t*>(p.Data.data());
  const auto count = static_cast<int32_t>(p.Data.size());
  if (p.Header.Type == kVoicePacket) {
    if (slot != 0) {
      PlayVoiceFrame(slot, kRelayVoiceFormat, data, count);
      std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
      if (tiles_[slot] && players_[slot] && slots_[slot].RecAudio)
        tiles_[slot]->VoiceMixed(players_[slot]->GetPlayDelay() + kRelayCodecHeldMs);
    }
    PlayNextFrames();
    return;
  }
  if (slot == 0) return;
  if (p.Header.Type == kScreenPacket) {
    PlayScreenFrame(slot, p.Data.data(), count);
    return;
  }
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  TVideoDraw& tile = SlotTile(slot);
  if (slots_[slot].RecVideo) tile.PutVideoPacket(data, count, static_cast<int32_t>(p.Header.Number), AudioDelay(slot));
}

// ---- tiles and levels

TVideoDraw* TIM_Mivo_Room_TRS_Client::GetSlotTile(int32_t Slot) {
  if (!ValidSlot(Slot)) return nullptr;
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  return &SlotTile(Slot);
}

TVideoDraw* TIM_Mivo_Room_TRS_Client::FindSlotTile(int32_t Slot) {
  if (!ValidSlot(Slot)) return nullptr;
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  return tiles_[Slot].get();
}

void TIM_Mivo_Room_TRS_Client::ClearSlotTile(int32_t Slot) {
  if (!ValidSlot(Slot)) return;
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  if (tiles_[Slot]) tiles_[Slot]->Clear();
}

void TIM_Mivo_Room_TRS_Client::RedrawSlot(int32_t Slot) {
  if (TVideoDraw* tile = FindSlotTile(Slot)) tile->Redraw();
}

int32_t TIM_Mivo_Room_TRS_Client::GetVoiceLevel(int32_t Slot) {
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  if (Slot == 0) {
    if (audioStreams_.empty() || !audioStreams_[0].Comp) return -1;
    return LevelOf(audioStreams_[0].Comp->Level);
  }
  if (!ValidSlot(Slot) || !players_[Slot]) return -1;
  return LevelOf(players_[Slot]->Level);
}

void TIM_Mivo_Room_TRS_Client::ShowVoiceLevels() {
  for (int32_t s = 1; s <= 2; ++s) {
    const int32_t level = GetVoiceLevel(s);
    if (TVideoDraw* tile = FindSlotTile(s)) tile->SetVoiceLevel(level);
  }
}

void TIM_Mivo_Room_TRS_Client::SetSlotPanel(int32_t Slot, const TPanelRect& Target) {
  if (!ValidSlot(Slot)) return;
  std::lock_guard<rtl::TInheritingMutex> lock(mediaLock_);
  SlotTile(Slot).SetPanel(static_cast<QWidget*>(Target.Panel), Target.Left, Target.Top, Target.Right - Target.Left,
                          Target.Bottom - Target.Top);
}

// ---- delays of the own stream

void TIM_Mivo_Room_TRS_Client::AddActiveDelay(int32_t Slot, int64_t Active) {
  if (!ValidSlot(Slot) || slots_[Slot].User != ownId_) return;
  const int64_t now = RoomClockMs();
  std::lock_guard<std::mutex> lock(delayLock_);
  delays_.push_back({now, static_cast<int32_t>(static_cast<uint32_t>(now - Active))});
}

std::vector<TActiveDelay> TIM_Mivo_Room_TRS_Client::CopyDelays() {
  std::lock_guard<std::mutex> lock(delayLock_);
  return delays_;
}

// ---- latency

int32_t TIM_Mivo_Room_TRS_Client::CheckStreamLatency(int32_t N) {
  TIM_FLV_HTTP_Client* reader = readers_[N];
  if (baseUrl_.empty() || !reader) return 0;
  // The reader's own ConnectLatency is its first data; the connection's is its request.
  const int32_t request = static_cast<const TIM_Mivo_Base_TCP_Client&>(*reader).ConnectLatency;
  const int32_t first = reader->ConnectLatency();
  int32_t& mark = slots_[N].LatencyMark;
  const std::string n = std::to_string(N);
  if (request >= 0 && first >= 0) {
    if (first != mark) {
      mark = first;
      SendValueHttp("ConnectLatency", "ConnectLatency", ":" + n + "," + std::to_string(request) + "," + std::to_string(first));
    }
    return 0;
  }
  const int32_t waited = reader->GetMSecsSinceConnect();
  if (int64_t{waited} - mark > 1000) {
    mark = waited;
    SendValueHttp("ConnectTimeOut", "ConnectTimeOut",
                  n + "," + std::to_string(waited) + "," + std::to_string(request) + "," + std::to_string(first));
  } else if (waited < mark) {
    mark = waited;  // a new attempt began
  }
  return waited;
}

int32_t TIM_Mivo_Room_TRS_Client::CheckPublisherWait(int32_t Result) {
  const int32_t waited = publisher_->GetMSecsSinceConnect();
  if (int64_t{waited} - publisherMark_ > 1000) {
    publisherMark_ = waited;
    SendValueHttp("ConnectTimeOut", "ConnectTimeOut",
                  "3," + std::to_string(waited) + "," + std::to_string(publisher_->ConnectLatency.load()));
  } else if (waited < publisherMark_) {
    publisherMark_ = waited;
  }
  return waited > -Result ? -waited : Result;
}

int32_t TIM_Mivo_Room_TRS_Client::GetLatency() {
  const int32_t waited = std::max(CheckStreamLatency(1), CheckStreamLatency(2));
  const int32_t result = waited > 0 ? -waited : 0;
  if (!publisher_ || OwnSlot() == 0) return result;
  std::string text;
  size_t count;
  int64_t newest = 0;
  int32_t average = 0;
  {
    std::lock_guard<std::mutex> lock(delayLock_);
    count = delays_.size();
    if (count > 0) {
      average = AverageActiveDelay(delays_, RoomClockMs(), text);
      newest = delays_.back().ReceiptMs;
    }
    if (count >= 10) delays_.erase(delays_.begin(), delays_.end() - 5);
  }
  if (count == 0) return CheckPublisherWait(result);
  if (count % 5 == 0 && newest != delaysReported_) {
    delaysReported_ = newest;
    IM_Mivo_Message_Class m;
    m.AddValue("MAC", "VideoDelay");
    m.AddValue("UID", std::to_string(ownId_));
    m.AddValue("VideoDelay", text);
    SendMessage(m, 124);
  }
  return average;
}

void TIM_Mivo_Room_TRS_Client::StopIdleTimer() {
  if (idleTimer_ == 0) return;
  rtl::Services().StopTimer(idleTimer_);
  idleTimer_ = 0;
}

}  // namespace vizu
