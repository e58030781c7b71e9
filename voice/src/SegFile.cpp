#include "voice/SegFile.h"

#include <algorithm>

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
  auto f = rtl::TFileStream::TryOpen(FileName, rtl::TFileMode::OpenReadWrite);
  if (!f) {
    f = rtl::TFileStream::TryOpen(FileName, rtl::TFileMode::Create);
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
  auto f = rtl::TFileStream::TryOpen(FileName, rtl::TFileMode::OpenReadWrite);
  if (!f) return;
  f->SetPosition(0);
  f->Write(&Count, 4);
  f->SetPosition(EntryOffset(WindowBase));
  f->Write(window_.data(), kWindowBytes);
}

void TSegFile::Clear() {
  if (!Active) return;
  auto f = rtl::TFileStream::TryOpen(FileName, rtl::TFileMode::OpenReadWrite);
  if (!f) return;
  Count = kReservedSegments;
  window_.fill(0);
  f->SetPosition(0);
  f->Write(&Count, 4);
  WindowBase = 0;
}

bool TSegFile::LoadWindow(int32_t n) {
  if (!Active || n <= 0 || n > Count) return false;
  if (Resident(n)) return true;
  Flush();
  auto f = rtl::TFileStream::TryOpen(FileName, rtl::TFileMode::OpenRead);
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
  auto f = rtl::TFileStream::TryOpen(FileName, rtl::TFileMode::OpenRead);
  if (!f) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>((f->Size() - 4) / 8, 0, kMaxSegments));
}

}  // namespace vizu
