#include "voice/SegFile.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "rtl/Streams.h"

namespace vizu {

namespace {

constexpr int64_t kWindowBytes = 2 * TSegFile::kWindowEntries * 4;

int64_t EntryOffset(int32_t base) { return 4 + 8 * static_cast<int64_t>(base); }

}  // namespace

TSegFile::TSegFile(const std::string& fileName) : FileName(fileName) {
  window_.fill(0);
  OpenResult = SetActive(true);
}

TSegFile::TSegFile(std::unique_ptr<rtl::TStream> store) : store_(std::move(store)) {
  window_.fill(0);
  OpenResult = SetActive(true);
}

TSegFile::TAccess TSegFile::Access(rtl::TFileMode mode) const {
  if (store_) {
    store_->SetPosition(0);
    return TAccess(nullptr, store_.get());
  }
  return TAccess(rtl::TFileStream::TryOpen(FileName, mode), nullptr);
}

TSegFile::~TSegFile() {
  Flush();
  SetActive(false);
}

rtl::TReadResult TSegFile::SetActive(bool active) {
  if ((Active != 0) == active) return {};
  if (!active) {
    Active = 0;
    return {};
  }
  WindowBase = 0;
  rtl::TReadResult result;
  auto f = Access(rtl::TFileMode::OpenReadWrite);
  if (!f) {
    f = Access(rtl::TFileMode::CreatePrivate);
    if (!f) return rtl::TReadResult::Failed(rtl::TReadFailure::CannotOpen, "segment index");
    Count = kReservedSegments;
    f->Write(&Count, 4);
  } else {
    // A count cut short is taken as an empty index; one no index can hold is a
    // damaged file: it is refused, not walked. The result says which.
    int32_t count = 0;
    if (f->Read(&count, 4) != 4) {
      result = rtl::TReadResult::Failed(rtl::TReadFailure::Truncated, "segment count", 0);
      count = 0;
    }
    if (count < 0 || count > kMaxSegments) return rtl::TReadResult::Failed(rtl::TReadFailure::BadCount, "segment count", 0);
    Count = count;
    window_.fill(0);
    f->Read(window_.data(), kWindowBytes);  // entries past the end read as (0, 0)
  }
  Active = 1;
  return result;
}

void TSegFile::Flush() {
  if (!Active) return;
  auto f = Access(rtl::TFileMode::OpenReadWrite);
  if (!f) return;
  f->SetPosition(0);
  f->Write(&Count, 4);
  if (!changed_) return;
  f->SetPosition(EntryOffset(WindowBase));
  f->Write(window_.data(), kWindowBytes);
  changed_ = false;
}

void TSegFile::Reload() {
  if (!Active) return;
  auto f = Access(rtl::TFileMode::OpenRead);
  if (!f) return;
  int32_t count = 0;
  if (f->Read(&count, 4) == 4 && count >= 0 && count <= kMaxSegments) Count = count;
  window_.fill(0);
  f->SetPosition(EntryOffset(WindowBase));
  f->Read(window_.data(), kWindowBytes);
  changed_ = false;
}

void TSegFile::Clear() {
  if (!Active) return;
  auto f = Access(rtl::TFileMode::OpenReadWrite);
  if (!f) return;
  Count = kReservedSegments;
  window_.fill(0);
  f->SetPosition(0);
  f->Write(&Count, 4);
  // Only the entries the file holds are zeroed (an old index's stale takes): a
  // new index stays its 4-byte count, and entries past the file's end read as empty.
  const int64_t held = std::clamp<int64_t>((f->Size() - 4) / 8, 0, kMaxSegments);
  const std::vector<char> zeros(static_cast<size_t>(std::min<int64_t>(held * 8, kWindowBytes)), 0);
  for (int64_t done = 0; done < held * 8; done += static_cast<int64_t>(zeros.size()))
    f->Write(zeros.data(), std::min<int64_t>(static_cast<int64_t>(zeros.size()), held * 8 - done));
  WindowBase = 0;
  changed_ = false;
}

bool TSegFile::LoadWindow(int32_t n) {
  if (!Active || n <= 0 || n > Count) return false;
  if (Resident(n)) return true;
  Flush();
  auto f = Access(rtl::TFileMode::OpenRead);
  if (!f) return false;
  WindowBase = std::max(n - kWindowEntries / 2, 0);
  window_.fill(0);
  f->SetPosition(EntryOffset(WindowBase));
  f->Read(window_.data(), kWindowBytes);
  return true;
}

bool TSegFile::GetSegment(int32_t n, int32_t& start, int32_t& end) {
  if (!LoadWindow(n)) return false;
  size_t i = 2 * static_cast<size_t>(n - WindowBase - 1);
  start = window_[i];
  end = window_[i + 1];
  return true;
}

void TSegFile::ClearSegment(int32_t n) { SetSegment(n, 0, 0); }

void TSegFile::SetSegment(int32_t n, int32_t start, int32_t end) {
  if (!LoadWindow(n)) return;
  size_t i = 2 * static_cast<size_t>(n - WindowBase - 1);
  window_[i] = start;
  window_[i + 1] = end;
  changed_ = true;
}

int32_t TSegFile::AddSegment() {
  if (!Active || Count >= kMaxSegments) return 0;
  ++Count;
  if (!LoadWindow(Count)) return 0;
  // The file may still hold an old take's bounds here (an index cleared to a
  // smaller count keeps its length).
  SetSegment(Count, 0, 0);
  return Count;
}

int32_t TSegFile::EntriesHeld() const {
  auto f = Access(rtl::TFileMode::OpenRead);
  if (!f) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>((f->Size() - 4) / 8, 0, kMaxSegments));
}

bool CompactTakes(TSegFile& index, rtl::TStream& from, rtl::TStream& to, const std::function<bool()>& between) {
  // A count beyond the entries the index file holds names only empty segments: walking
  // them would grow the index to the count.
  index.Flush();
  const int32_t count = std::min(index.Count, index.EntriesHeld());
  std::vector<std::pair<int32_t, int32_t>> table(static_cast<size_t>(count) + 1, {0, 0});
  std::vector<char> block(80000);
  for (int32_t n = 1; n <= count; ++n) {
    int32_t s = 0, e = 0;
    index.GetSegment(n, s, e);
    table[n] = {s, e};
    if (e <= s) continue;
    int32_t newStart = static_cast<int32_t>(to.Size());
    // A take the index places before the file's start has nothing to copy: it stays, empty.
    int64_t left = s < 0 ? 0 : int64_t{e} - s;
    if (left > 0) from.SetPosition(s);
    while (left > 0) {
      int32_t chunk = static_cast<int32_t>(std::min<int64_t>(left, static_cast<int64_t>(block.size())));
      int64_t got = from.Read(block.data(), chunk);
      if (got <= 0) break;
      to.SetPosition(to.Size());
      to.Write(block.data(), got);
      left -= got;
    }
    table[n] = {newStart, static_cast<int32_t>(to.Size())};
    if (between && !between()) return false;
  }
  for (int32_t n = 1; n <= count; ++n) index.SetSegment(n, table[n].first, table[n].second);
  index.Flush();
  return true;
}

}  // namespace vizu
