/*
 * Carries the pen records of a drawing board between packets, timed queues and a log file.
 * TBoardFlow puts own records both into the outgoing list and into a pen queue; received ones go
 * to the queue of their pen, and PopReady lets them out at a learned delay. TBoardLog keeps all
 * pages in one file as slices chained per page, and reads them back with a zero stamp, which the
 * queue releases without waiting. The queues, the outgoing list and the log each have their own
 * lock.
 */
#include "classlogic/BoardRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "rtl/ByteRecord.h"

namespace vizu {

namespace {

// Copies bytes instead of casting the pointer, since the double stamp lies at offset 4, where it
// need not be aligned.
template <typename T>
void Put(char* Dst, T Value) { std::memcpy(Dst, &Value, sizeof Value); }
template <typename T>
T Get(const char* Src) {
  T v;
  std::memcpy(&v, Src, sizeof v);
  return v;
}

// A page's chain is followed no further than this, whatever the slice links say.
constexpr int kMaxChain = 1002;

}  // namespace

std::string TBoardOp::Pack() const {
  std::string b(kBoardRecordSize, '\0');
  Put(&b[0], Pen);
  Put(&b[2], Op);
  Put(&b[4], Time);
  Put(&b[12], X);
  Put(&b[14], Y);
  Put(&b[16], Payload);
  return b;
}

TBoardOp TBoardOp::Unpack(const char* Src) {
  TBoardOp r;
  r.Pen = Get<uint16_t>(Src);
  r.Op = Get<uint16_t>(Src + 2);
  r.Time = Get<double>(Src + 4);
  r.X = Get<int16_t>(Src + 12);
  r.Y = Get<int16_t>(Src + 14);
  r.Payload = Get<uint32_t>(Src + 16);
  return r;
}

std::vector<std::string> BuildBoardPackets(int32_t DisplayWidth, const std::vector<TBoardOp>& Records) {
  std::vector<std::string> packets;
  for (size_t from = 0; from < Records.size(); from += kBoardRecordsPerPacket) {
    const size_t n = std::min(kBoardRecordsPerPacket, Records.size() - from);
    std::string p(kBoardHeadSize, '\0');
    rtl::PutI32(&p[0], DisplayWidth);
    rtl::PutI32(&p[12], static_cast<int32_t>(n));
    p.reserve(kBoardHeadSize + n * kBoardRecordSize);
    for (size_t i = 0; i < n; ++i) p += Records[from + i].Pack();
    packets.push_back(std::move(p));
  }
  return packets;
}

std::vector<TBoardOp> ReadBoardPacket(std::string_view Data) {
  std::vector<TBoardOp> records;
  if (Data.size() < kBoardHeadSize) return records;
  const int32_t count = rtl::GetI32(Data.data() + 12);
  const size_t present = (Data.size() - kBoardHeadSize) / kBoardRecordSize;
  // A count of 5 over 3 complete records reads 3, a count of 2 reads 2, a negative one none; a
  // record cut short at the end falls away in the division.
  const size_t n = count <= 0 ? 0 : std::min(present, static_cast<size_t>(count));
  records.reserve(n);
  for (size_t i = 0; i < n; ++i)
    records.push_back(TBoardOp::Unpack(Data.data() + kBoardHeadSize + i * kBoardRecordSize));
  return records;
}

int32_t ClampBoardZoom(int64_t Zoom) { return static_cast<int32_t>(std::clamp<int64_t>(Zoom, 20, 2000)); }

void TBoardPenQueue::Push(const TBoardOp& Record) {
  std::lock_guard g(lock_);
  records_.push_back(Record);
}

// Looks at the front record only, so a pen's strokes keep their order. The delay is learned even
// by a call that holds the record back: from a delay of 1.0, an age of 4.0 releases it and gives
// (5 + 4) / 6 = 1.5, while an age of 0.5 waits and gives 0.75. How often the queue is polled
// therefore affects the pace.
bool TBoardPenQueue::PopReady(rtl::TDateTime Now, TBoardOp& Out) {
  std::lock_guard g(lock_);
  if (records_.empty()) return false;
  const TBoardOp& first = records_.front();
  const double age = Now - first.Time;
  // A stamp of 0 comes from the log; one that is no number, or far from any clock,
  // would poison the average and hold the pen for good: all are drawn at once,
  // unlearned, and so is a record a full queue holds up.
  if (first.Time == 0 || !std::isfinite(age) || std::abs(age) > kStampWindow || records_.size() > kMaxWaiting) {
  } else if (age > delay_) {
    delay_ = (delay_ * 5 + age) / 6;
  } else {
    delay_ = (delay_ + age) / 2;
    return false;
  }
  // first refers into the queue, so the copy has to come before the pop.
  Out = first;
  records_.pop_front();
  return true;
}

size_t TBoardPenQueue::Size() const {
  std::lock_guard g(lock_);
  return records_.size();
}

rtl::TDateTime TBoardPenQueue::Delay() const {
  std::lock_guard g(lock_);
  return delay_;
}

void TBoardFlow::Add(const TBoardOp& Record) {
  if (OwnPen == 0) return;
  {
    std::lock_guard g(outLock_);
    outgoing_.push_back(Record);
  }
  // A pen outside 1 to 3 goes through the first queue, while the outgoing copy keeps its number.
  pens_[(Record.Pen >= 1 && Record.Pen <= 3 ? Record.Pen : 1) - 1].Push(Record);
}

void TBoardFlow::Receive(std::string_view Packet) {
  // Records of the own pen are skipped, as Add has already queued them here.
  for (const TBoardOp& r : ReadBoardPacket(Packet))
    if (r.Pen >= 1 && r.Pen <= 3 && r.Pen != OwnPen) pens_[r.Pen - 1].Push(r);
}

std::vector<TBoardOp> TBoardFlow::TakeOutgoing() {
  std::lock_guard g(outLock_);
  return std::exchange(outgoing_, {});
}

void TBoardFlow::ApplyView(const TBoardOp& Record) {
  if (Record.Op != kBoardView || Record.Pen != 1) return;
  view_ = Record;
  // The payload is read as signed before clamping, so 0xFFFFFFFF counts as -1 and becomes 20, not
  // 2000.
  view_.Payload = static_cast<uint32_t>(ClampBoardZoom(static_cast<int32_t>(Record.Payload)));
}

void TBoardFlow::ResetViewCentre(int16_t X, int16_t Y) {
  view_.X = X;
  view_.Y = Y;
}

// Gives the slice that ends the file, the only one that can grow in place. If pages A, B, A are
// written in turn, the second A gets slice 2, starting where B's records end, and slice 0 links to
// it. The caller must hold lock_.
int TBoardLog::TailSlice(const std::string& PageKey) {
  if (!slices_.empty() && slices_.back().PageKey == PageKey) return static_cast<int>(slices_.size()) - 1;
  TSlice s;
  s.PageKey = PageKey;
  if (!slices_.empty()) s.Offset = slices_.back().Offset + static_cast<int32_t>(kBoardRecordSize) * slices_.back().Count;
  for (int i = static_cast<int>(slices_.size()) - 1; i >= 0; --i)
    if (slices_[i].PageKey == PageKey) {
      slices_[i].Next = static_cast<int>(slices_.size());
      break;
    }
  slices_.push_back(s);
  return static_cast<int>(slices_.size()) - 1;
}

void TBoardLog::Write(const std::string& PageKey, const std::vector<TBoardOp>& Records) {
  std::lock_guard g(lock_);
  std::fstream f(fileName_, std::ios::in | std::ios::out | std::ios::binary);
  if (!f.is_open()) {
    // Opening for both reading and writing does not create a file, so a missing one is made first.
    std::ofstream(fileName_, std::ios::binary | std::ios::app).close();
    f.open(fileName_, std::ios::in | std::ios::out | std::ios::binary);
    if (!f.is_open()) return;
  }
  for (const TBoardOp& r : Records) {
    if (r.Op == kBoardMove) continue;
    TSlice& s = slices_[TailSlice(PageKey)];
    TBoardOp logged = r;
    logged.Time = 0;
    f.seekp(s.Offset + static_cast<std::streamoff>(kBoardRecordSize) * s.Count);
    const std::string b = logged.Pack();
    if (!f.write(b.data(), static_cast<std::streamsize>(b.size()))) return;
    // Counted only after the write succeeded; after a failure the next record goes to the same
    // place.
    ++s.Count;
  }
}

std::vector<TBoardOp> TBoardLog::Read(const std::string& PageKey) const {
  std::vector<TBoardOp> records;
  std::lock_guard g(lock_);
  int at = -1;
  for (size_t i = 0; i < slices_.size(); ++i)
    if (slices_[i].PageKey == PageKey) {
      at = static_cast<int>(i);
      break;
    }
  if (at < 0) return records;
  std::ifstream f(fileName_, std::ios::binary);
  if (!f.is_open()) return records;
  char b[kBoardRecordSize];
  for (int hops = 0; at >= 0 && hops < kMaxChain; at = slices_[at].Next, ++hops) {
    f.seekg(slices_[at].Offset);
    for (int32_t i = 0; i < slices_[at].Count; ++i) {
      if (!f.read(b, sizeof b)) return records;
      TBoardOp r = TBoardOp::Unpack(b);
      r.Time = 0;
      records.push_back(r);
    }
  }
  return records;
}

}  // namespace vizu
