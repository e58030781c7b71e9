#include "media/FLVStreamClient.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "media/CodecSetUp.h"
#include "rtl/ByteRecord.h"
#include "rtl/Installed.h"
#include "rtl/Log.h"
#include "rtl/Services.h"

namespace vizu {

namespace {

constexpr size_t kTagHead = 11;
// How far a recorded tag may be early or late before the play clock is re-anchored.
constexpr int64_t kDriftMs = 3000;

uint32_t BE(const char* p, int bytes) { return static_cast<uint32_t>(rtl::GetBigEndian(p, bytes)); }

TFLVTagHead ReadHead(const char* p) {
  TFLVTagHead h;
  h.Type = static_cast<uint8_t>(p[0]);
  h.Size = static_cast<int32_t>(BE(p + 1, 3));
  h.Time = BE(p + 4, 3) | (uint32_t(static_cast<unsigned char>(p[7])) << 24);
  h.StreamId = static_cast<int32_t>(BE(p + 8, 3));
  return h;
}

// A tag whose data and trailing size are in the buffer and whose trailing size
// matches: the mark resynchronisation looks for.
bool WholeTagAt(const char* Buffer, size_t Count, size_t At) {
  if (At + kTagHead > Count) return false;
  const TFLVTagHead h = ReadHead(Buffer + At);
  if (h.Type == 0 || h.StreamId != 0) return false;
  const size_t end = At + kTagHead + static_cast<size_t>(h.Size) + 4;
  return end <= Count && BE(Buffer + end - 4, 4) == static_cast<uint32_t>(h.Size) + kTagHead;
}

int SlotOf(uint8_t Type, const uint8_t (&Types)[3]) {
  for (int i = 0; i < 3; ++i)
    if (Types[i] == Type) return i;
  return -1;
}

// AMF0 values as far as onMetaData needs them. Every count is held to the bytes left
// (a value takes at least one) and nesting is bounded, so a hostile tag costs no more
// than its own length.
class TAmf0 {
 public:
  static constexpr int kMaxDepth = 32;
  TAmf0(const char* Data, size_t Count) : p_(Data), end_(Data + Count) {}

  // Reads one value; a number (or boolean) at depth 1 under a wanted name is stored.
  void Value(int depth, const std::function<void(const std::string&, double)>& Store, const std::string& Name) {
    if (!ok_ || depth > kMaxDepth || !Need(1)) return Fail();
    const auto type = static_cast<uint8_t>(*p_++);
    switch (type) {
      case 0: {
        if (!Need(8)) return Fail();
        uint64_t bits = (uint64_t(BE(p_, 4)) << 32) | BE(p_ + 4, 4);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        p_ += 8;
        if (depth == 1 && !Name.empty()) Store(Name, d);
        return;
      }
      case 1:
        if (!Need(1)) return Fail();
        if (depth == 1 && !Name.empty()) Store(Name, *p_ ? 1 : 0);
        ++p_;
        return;
      case 2:
        String();
        return;
      case 3:
        return Object(depth, Store);
      case 8:
        if (!Need(4)) return Fail();
        p_ += 4;
        return Object(depth, Store);
      case 10: {
        if (!Need(4)) return Fail();
        const uint32_t n = BE(p_, 4);
        p_ += 4;
        if (n > static_cast<uint32_t>(end_ - p_)) return Fail();
        for (uint32_t i = 0; i < n && ok_; ++i) Value(depth + 1, Store, "");
        return;
      }
      case 11:
        if (!Need(10)) return Fail();
        p_ += 10;
        return;
      case 5:
      case 6:
      case 13:
        return;
      default:
        return Fail();
    }
  }
  std::string String() {
    if (!Need(2)) return Fail(), std::string();
    const size_t n = BE(p_, 2);
    p_ += 2;
    if (!Need(n)) return Fail(), std::string();
    std::string s(p_, n);
    p_ += n;
    return s;
  }
  bool Ok() const { return ok_; }

 private:
  void Object(int depth, const std::function<void(const std::string&, double)>& Store) {
    while (ok_) {
      const std::string name = String();
      if (!ok_) return;
      if (name.empty()) {
        if (!Need(1) || *p_ != 9) return Fail();
        ++p_;
        return;
      }
      Value(depth + 1, Store, name);
    }
  }
  bool Need(size_t n) const { return static_cast<size_t>(end_ - p_) >= n; }
  void Fail() { ok_ = false; }

  const char* p_;
  const char* end_;
  bool ok_ = true;
};

int32_t WholeNumber(double d) {
  if (!(d >= INT32_MIN && d <= INT32_MAX)) return 0;
  return static_cast<int32_t>(d);
}

}  // namespace

void TFLVTagReader::Append(const char* Data, size_t Count) {
  buffer_.append(Data, Count);
  size_t pos = 0;
  while (BufferReady(buffer_.data(), buffer_.size(), pos)) {
  }
  // While the search goes on, nothing before the first place that may still begin a
  // tag is needed: one place looked at stays in front as the new anchor, which can
  // never begin one.
  if (!search_.AnchorMayGrow && search_.Done > 0) {
    const size_t live = search_.Open.empty() ? search_.Done + 1 : search_.Open.front().At;
    const size_t drop = live - 1;
    pos += drop;
    search_.Done -= drop;
    for (TSearch::TCandidate& c : search_.Open) {
      c.At -= drop;
      c.End -= drop;
    }
  }
  buffer_.erase(0, pos);
}

bool TFLVTagReader::BufferReady(const char* Buffer, size_t Count, size_t& Position) {
  const size_t avail = Count - Position;
  if (avail <= 14) return false;
  const TFLVTagHead h = ReadHead(Buffer + Position);
  const size_t need = static_cast<size_t>(h.Size) + 4;
  bool plausible = h.StreamId == 0 && h.Type != 0 && h.Size <= kMaxTagSize;
  if (plausible && avail - kTagHead >= need)
    plausible = BE(Buffer + Position + kTagHead + h.Size, 4) == static_cast<uint32_t>(h.Size) + kTagHead;
  if (!plausible) {
    search_.AnchorMayGrow = false;
    Resynchronise(Buffer, Count, Position);
    return false;
  }
  if (avail - kTagHead < need) {
    search_.AnchorMayGrow = true;
    if (avail > kWaitLimit) Resynchronise(Buffer, Count, Position);
    return false;
  }
  Last = h;
  try {
    DealTag(h, Buffer + Position + kTagHead);
  } catch (...) {
    if (OnLog) OnLog("FLVBufferReady Err");
  }
  Position += kTagHead + need;
  search_ = {};
  return true;
}

void TFLVTagReader::Resynchronise(const char* Buffer, size_t Count, size_t& Position) {
  // The first place, after the anchor, where a whole tag lies with more than 100
  // bytes after its start. Places looked at before are not looked at again: only
  // those that may yet begin one are kept, and each is taken up once its tag is whole.
  std::optional<size_t> found;
  std::vector<TSearch::TCandidate>& open = search_.Open;
  for (auto c = open.begin(); c != open.end();) {
    if (Position + c->End > Count) {
      ++c;
    } else if (WholeTagAt(Buffer, Count, Position + c->At)) {
      found = c->At;
      break;
    } else {
      c = open.erase(c);
    }
  }
  for (size_t at = Position + search_.Done + 1; !found && at + 100 < Count; ++at) {
    ++searched_;
    search_.Done = at - Position;
    const TFLVTagHead h = ReadHead(Buffer + at);
    // A head no tag can have; one over the size limit would be refused once found.
    if (h.Type == 0 || h.StreamId != 0 || h.Size > kMaxTagSize) continue;
    const size_t end = at + kTagHead + static_cast<size_t>(h.Size) + 4;
    if (end > Count) {
      open.push_back({at - Position, end - Position});
      // Too many to follow: the oldest is given up, so what is kept stays bounded.
      if (open.size() > kMaxOpenCandidates) open.erase(open.begin());
    } else if (WholeTagAt(Buffer, Count, at)) {
      found = at - Position;
    }
  }
  if (!found) return;
  const TFLVTagHead h = ReadHead(Buffer + Position + *found);
  if (OnLog)
    OnLog(std::to_string(slotBase_) + ", Last.DataType=" + std::to_string(Last.Type) +
          ", Last.DataSize=" + std::to_string(Last.Size) + ", cur.DataType=" + std::to_string(h.Type) +
          ", cur.DataSize=" + std::to_string(h.Size));
  Position += *found;
  search_ = {};
}

void TFLVTagReader::DealTag(const TFLVTagHead& Head, const char* Data) {
  static constexpr uint8_t kAudio[3] = {8, 5, 10}, kVideo[3] = {9, 6, 11};
  const int32_t size = Head.Size;
  switch (Head.Type) {
    case 1:
    case 3:
    case 7:
    case 12: {
      // Shorter than its length field: nothing a peer could have meant.
      if (size < 4) return;
      IM_Mivo_Message_Class message;
      message.LoadFromBody(Data + 4, size - 4);
      if (OnRoomMessage) OnRoomMessage(slotBase_, message, Head.Type);
      return;
    }
    case 4:
      if (OnRawVideo) OnRawVideo(slotBase_, Data, 0, size);
      return;
    case 18:
      ReadMetaData(Data, size);
      return;
    default:
      break;
  }
  if (const int slot = SlotOf(Head.Type, kAudio); slot >= 0) {
    if (size < 1) return;
    const auto format = static_cast<uint8_t>(Data[0]);
    int32_t lead = 1;
    if (AudioCodecId == 10) {
      if (size < 2 || Data[1] == 0) return;  // the AAC sequence header
      lead = 2;
    }
    if (OnAudioTag) OnAudioTag(slotBase_ + slot, Data + lead, format, size - lead);
  } else if (const int vslot = SlotOf(Head.Type, kVideo); vslot >= 0) {
    if (Head.Type == 9) ++VideoTags;
    if (size < 1) return;
    const auto frameType = static_cast<uint8_t>(Data[0]);
    int32_t lead = 1;
    if (VideoCodecId == 7 || VideoCodecId == 9) {
      if (size < 5 || Data[1] == 0) return;  // the sequence header
      lead = 5;
    }
    if (waitKey_[vslot]) {
      if (!(frameType & 0x10)) return;
      waitKey_[vslot] = false;
    }
    if (OnVideoTag) OnVideoTag(slotBase_ + vslot, Data + lead, frameType, size - lead);
  }
}

void TFLVTagReader::ReadMetaData(const char* Data, int32_t Count) {
  if (Count < 1 || Data[0] != 2) return;
  ++Data;
  TAmf0 body(Data, static_cast<size_t>(Count - 1));
  if (body.String() != "onMetaData") return;
  int32_t width = Width, height = Height;
  body.Value(0, [&](const std::string& name, double value) {
    const int32_t v = WholeNumber(value);
    if (name == "videocodecid") VideoCodecId = v;
    else if (name == "audiocodecid") AudioCodecId = v;
    else if (name == "audiosamplerate") AudioSampleRate = v;
    else if (name == "audiosamplesize") AudioSampleSize = v;
    else if (name == "stereo") Stereo = v;
    // A side no picture has is not taken; a size no tile shows would size the
    // pictures: the last one taken stays.
    else if (name == "width" && PictureSizeTaken(v, 1)) width = v;
    else if (name == "height" && PictureSizeTaken(1, v)) height = v;
  }, "");
  if (PictureSizeTaken(width, height)) {
    Width = width;
    Height = height;
  }
}

namespace {

std::vector<std::string> Split(const std::string& Text, char Sep) {
  std::vector<std::string> out;
  size_t from = 0;
  while (from <= Text.size()) {
    const size_t at = std::min(Text.find(Sep, from), Text.size());
    out.push_back(Text.substr(from, at - from));
    from = at + 1;
  }
  return out;
}

int64_t NumberOr(const std::string& Text, int64_t Min, int64_t Max) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(Text.c_str(), &end, 10);
  if (Text.empty() || *end != '\0' || errno != 0 || v < Min || v > Max) return -1;
  return v;
}

std::vector<TFLVMark> Marks(const std::string& Text) {
  std::vector<TFLVMark> out;
  for (const std::string& item : Split(Text, ';')) {
    const auto f = Split(item, ',');
    if (f.size() < 2) continue;
    const int64_t pos = NumberOr(f[0], INT32_MIN, INT32_MAX), time = NumberOr(f[1], INT32_MIN, INT32_MAX);
    if (pos < 0 || time < 0) continue;
    out.push_back({static_cast<int32_t>(pos), static_cast<int32_t>(time)});
  }
  return out;
}

}  // namespace

void TFLVRecordInfo::Load(const std::string& Tick, const std::string& Key, const std::string& Board) {
  for (auto& slot : Slots) slot.clear();
  for (const std::string& item : Split(Tick, ';')) {
    const auto f = Split(item, ',');
    if (f.size() < 5 || f[4].size() != 1 || f[4][0] < '0' || f[4][0] > '2') continue;
    TFLVSpeakerItem s;
    s.UserId = NumberOr(f[0], INT64_MIN, INT64_MAX);
    s.FilePos = static_cast<int32_t>(NumberOr(f[1], INT32_MIN, INT32_MAX));
    s.RecordTime = static_cast<int32_t>(NumberOr(f[2], INT32_MIN, INT32_MAX));
    s.AbsoluteTime = NumberOr(f[3], INT64_MIN, INT64_MAX);
    Slots[f[4][0] - '0'].push_back(s);
  }
  Keys = Marks(Key);
  Boards = Marks(Board);
}

const TFLVSpeakerItem* TFLVRecordInfo::SpeakerAt(int Slot, int64_t Time) const {
  if (Slot < 1 || Slot > 3) return nullptr;
  const TFLVSpeakerItem* found = nullptr;
  for (const TFLVSpeakerItem& s : Slots[Slot - 1])
    if (s.RecordTime <= Time) found = &s;
  return found;
}

const TFLVMark* TFLVRecordInfo::MarkAt(const std::vector<TFLVMark>& List, int64_t Time) {
  const TFLVMark* found = nullptr;
  for (const TFLVMark& m : List)
    if (m.RecordTime <= Time) found = &m;
  return found;
}

bool FLVTagDue(int64_t Time, int64_t Elapsed, int64_t& Offset) {
  const int64_t d = Time + Offset - Elapsed;
  if (d > kDriftMs) {
    Offset = Elapsed - Time + 1000;
    return true;
  }
  if (d < -kDriftMs) {
    Offset = Elapsed - Time - 1000;
    return true;
  }
  return d <= 0;
}

TIM_FLV_HTTP_Client::TIM_FLV_HTTP_Client(TSocketComponent* AOwner, const std::string& Url, int32_t SlotBase,
                                         bool Buffered, const std::string& CustomHost)
    : TIM_Base_HTTP_Client(AOwner, Url, "GET", Buffered, CustomHost),
      reader_(SlotBase),
      buffered_(Buffered),
      record_(std::make_shared<TFLVRecord>()),
      created_(rtl::Services().TickMs()) {
  reader_.OnLog = [this](const std::string& text) { Log(text); };
  reader_.OnRoomMessage = [this](int32_t slotBase, IM_Mivo_Message_Class& message, int32_t type) {
    // The board page a seek went back for has now been shown.
    if (boardPhase_ == TBoardPhase::Running) boardPhase_ = TBoardPhase::Ended;
    Synchronize([&] {
      if (OnRoomMessage) OnRoomMessage(slotBase, message, type);
    });
    rtl::TInstalled<ITcpClientWaits>::Get().Pause(1);
  };
}

void TIM_FLV_HTTP_Client::SetScrollPos(const std::string& Text) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(Text.c_str(), &end, 10);
  if (Text.empty() || *end != '\0' || errno != 0) return;
  lastSeek_ = -1;
  seekRequest_ = static_cast<int32_t>(std::clamp<long>(v, 0, 1000));
}

void TIM_FLV_HTTP_Client::SetScrollPause(const std::string& Text) {
  std::lock_guard<std::mutex> lock(pauseLock_);
  pauseText_ = Text;
  pausePending_ = true;
}

void TIM_FLV_HTTP_Client::DoData(const char* Data, int32_t Count) {
  if (firstDataLatency_ < 0) firstDataLatency_ = GetMSecsSinceConnect();
  size_t skip = 0;
  if (!headerFound_) {
    // The FLV header may arrive split; the tags begin after its 13 bytes.
    skip = std::min<size_t>(static_cast<size_t>(Count), 13 - header_.size());
    header_.append(Data, skip);
    headerFound_ = header_.size() == 13;
  }
  if (static_cast<size_t>(Count) > skip) reader_.Append(Data + skip, static_cast<size_t>(Count) - skip);
  TIM_Base_HTTP_Client::DoData(Data, Count);
}

void TIM_FLV_HTTP_Client::DoError() {
  // The next connection starts again at the FLV header.
  headerFound_ = false;
  header_.clear();
  reader_.Clear();
  tagStartKnown_ = false;
  TIM_Base_HTTP_Client::DoError();
}

void TIM_FLV_HTTP_Client::DoIdle(int32_t Count) {
  if (OnAudioIdle) {
    OnAudioIdle(reader_.SlotBase(), nullptr, 0, 0);
    if (buffered_) OnAudioIdle(2, nullptr, 0, 0);
  }
  TIM_Base_HTTP_Client::DoIdle(Count);
}

void TIM_FLV_HTTP_Client::SetRecordInfo(const std::string& RecordTick, const std::string& RecordKey,
                                        int64_t RecordDts, int64_t RecordSize, const std::string& RecordBoard) {
  auto record = std::make_shared<TFLVRecord>();
  record->Info.Load(RecordTick, RecordKey, RecordBoard);
  record->Start = lastTagPos_;
  record->Duration = RecordDts;
  record->Size = RecordSize;
  std::lock_guard<std::mutex> lock(recordLock_);
  record_ = std::move(record);
}

void TIM_FLV_HTTP_Client::SetSlotUser(int32_t Slot, int64_t UserId) {
  if (Slot < 1 || Slot > 3) return;
  slotUsers_[Slot - 1] = UserId;
  usersChanged_ = true;
}

std::shared_ptr<const TFLVRecord> TIM_FLV_HTTP_Client::Record() {
  std::lock_guard<std::mutex> lock(recordLock_);
  return record_;
}

void TIM_FLV_HTTP_Client::DoBufferedWork() {
  std::string text;
  bool pending;
  {
    std::lock_guard<std::mutex> lock(pauseLock_);
    pending = pausePending_;
    pausePending_ = false;
    text.swap(pauseText_);
  }
  if (pending) {
    paused_ = text == "1";
    if (OnPause) OnPause(paused_);
  }
  if (paused_) return;
  const std::shared_ptr<const TFLVRecord> record = Record();
  if (const int32_t request = seekRequest_; request >= 0) Seek(*record, request);
  if (!tagStartKnown_ && !FindTagStart()) {
    // A tail with no tag in it: nothing is left to play.
    if (CacheTotal() <= 0 || CachePosition() < CacheTotal()) return;
  } else if (!PlayTag()) {
    return;
  }
  if (CacheTotal() > 0 && CachePosition() >= CacheTotal()) {
    SeekCache(record->Start, 0);
    tagStartKnown_ = false;
    ++loops_;
  }
}

void TIM_FLV_HTTP_Client::Seek(const TFLVRecord& Record, int32_t PerMille) {
  const int64_t t = Record.Duration * PerMille / 1000;
  // The slot users come from the room messages replayed on the way: until they are
  // those of the moment sought, play on from where that speaker began.
  for (int slot = 1; slot <= 3; ++slot) {
    const TFLVSpeakerItem* s = Record.Info.SpeakerAt(slot, t);
    if (!s || s->UserId <= 0 || s->FilePos < 0 || s->UserId == slotUsers_[slot - 1]) continue;
    if (lastSeek_ != s->FilePos)
      Log("CheckRecordSpeaker=" + std::to_string(slot) + "; FilePos=" + std::to_string(s->FilePos));
    SeekFilePos(Record, s->FilePos);
    return;
  }
  // Then the board page in force, once, before the key frame.
  const TFLVMark* board = TFLVRecordInfo::MarkAt(Record.Info.Boards, t);
  if (board && board->FilePos > 0 && boardPhase_ != TBoardPhase::Ended) {
    boardPhase_ = TBoardPhase::Running;
    SeekFilePos(Record, board->FilePos);
    return;
  }
  const TFLVMark* key = TFLVRecordInfo::MarkAt(Record.Info.Keys, t);
  SeekFilePos(Record, key ? key->FilePos : 0);
  reader_.WaitForKeyFrames();
  int32_t expected = PerMille;
  seekRequest_.compare_exchange_strong(expected, -1);
  boardPhase_ = TBoardPhase::None;
}

void TIM_FLV_HTTP_Client::SeekFilePos(const TFLVRecord& Record, int32_t X) {
  if (X == lastSeek_) return;
  lastSeek_ = X;
  const auto at = static_cast<int32_t>(std::clamp<int64_t>(int64_t{Record.Start} + X, 0, INT32_MAX));
  SetStartPosition(at);
  SeekCache(at, 0);
  tagStartKnown_ = false;
}

bool TIM_FLV_HTTP_Client::PlausibleHead(const TFLVTagHead& Head, int32_t At) {
  if (Head.StreamId != 0 || Head.Type == 0 || Head.Size > TFLVTagReader::kMaxTagSize) return false;
  // A tag running past the resource's end can never be read whole.
  const int64_t end = int64_t{At} + static_cast<int64_t>(kTagHead) + Head.Size + 4;
  if (end > CacheTotal()) return false;
  const int32_t trailer = ReadCacheInt32BE(static_cast<int32_t>(end - 4));
  return trailer == -1 || trailer == Head.Size + static_cast<int32_t>(kTagHead);
}

bool TIM_FLV_HTTP_Client::FindTagStart() {
  // At most this much is scanned per turn, so a long run without tags costs many
  // short turns rather than one long one.
  static constexpr int32_t kWindow = 4107, kScanPerTurn = 64 * kWindow;
  char window[kWindow];
  int32_t pos = CachePosition();
  for (int32_t scanned = 0; scanned < kScanPerTurn;) {
    SeekCache(pos, 0);
    const int32_t got = ReadCacheFully(window, kWindow);
    if (got < static_cast<int32_t>(kTagHead)) break;
    for (int32_t i = 0; i + static_cast<int32_t>(kTagHead) <= got; ++i) {
      if (PlausibleHead(ReadHead(window + i), pos + i)) {
        SeekCache(pos + i, 0);
        tagStartKnown_ = true;
        return true;
      }
    }
    // The last ten positions lack head bytes in this window; the next one has them.
    const int32_t step = got - static_cast<int32_t>(kTagHead) + 1;
    pos += step;
    scanned += step;
  }
  // Every position passed over is no tag start for good; where no tag fits before the
  // end, the recording is over.
  if (CacheTotal() > 0 && int64_t{pos} + static_cast<int64_t>(kTagHead) + 4 > CacheTotal()) pos = CacheTotal();
  SeekCache(pos, 0);
  return false;
}

bool TIM_FLV_HTTP_Client::PlayTag() {
  const int32_t start = CachePosition();
  char headBytes[kTagHead];
  if (ReadCacheFully(headBytes, kTagHead) < static_cast<int32_t>(kTagHead)) {
    SeekCache(start, 0);
    return false;
  }
  const TFLVTagHead head = ReadHead(headBytes);
  if (!PlausibleHead(head, start)) {
    SeekCache(start, 0);
    tagStartKnown_ = false;
    return false;
  }
  // A tag waiting for its time is not read again on every turn.
  const auto elapsed = static_cast<int64_t>(rtl::Services().TickMs() - created_);
  const int64_t early = static_cast<int64_t>(head.Time) + clockOffset_ - elapsed;
  if (early > 0 && early <= kDriftMs) {
    SeekCache(start, 0);
    return false;
  }
  SeekCache(start + static_cast<int32_t>(kTagHead), 0);
  tag_.resize(static_cast<size_t>(head.Size) + 4);
  if (ReadCacheFully(tag_.data(), static_cast<int32_t>(tag_.size())) < static_cast<int32_t>(tag_.size())) {
    SeekCache(start, 0);
    return false;
  }
  if (!FLVTagDue(head.Time, elapsed, clockOffset_)) {
    SeekCache(start, 0);
    return false;
  }
  lastTagPos_ = start;
  reader_.Last = head;
  try {
    reader_.DealTag(head, tag_.data());
  } catch (...) {
    // A handler's failure costs this tag only; the recording plays on.
    rtl::LogCurrentException("recorded tag at " + std::to_string(start));
  }
  const std::shared_ptr<const TFLVRecord> record = Record();
  if (usersChanged_.exchange(false)) {
    const TFLVSpeakerItem* a = record->Info.SpeakerAt(1, head.Time);
    const TFLVSpeakerItem* b = record->Info.SpeakerAt(2, head.Time);
    if (a && b && b->AbsoluteTime > a->AbsoluteTime) a = b;
    if (!a) a = b;
    if (a) timeBase_ = a->AbsoluteTime - a->RecordTime;
  }
  if (OnTime) OnTime(ServerMSecsToDateTime(static_cast<int64_t>(head.Time) + timeBase_));
  if (record->Duration > 0) {
    const auto progress =
        static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(head.Time) * 1000 / record->Duration, 0, 1000));
    if (progress != lastProgress_) {
      lastProgress_ = progress;
      if (seekRequest_ < 0 && OnProgress) OnProgress(progress);
    }
  }
  return true;
}

}  // namespace vizu
