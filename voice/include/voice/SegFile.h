#pragma once
// The segment index of the recording file: for each numbered segment the byte
// range of the recording file that holds that take. Only a window of 300 entries
// stays in memory; the file is opened and closed around every access. An index may
// also live in a stream its owner hands over (a test's or a fuzz target's bytes).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/ReadResult.h"
#include "rtl/Streams.h"

namespace vizu {

class TSegFile {
 public:
  explicit TSegFile(const std::string& fileName);
  // An index held in the stream (its bytes as an index file's); FileName stays "".
  explicit TSegFile(std::unique_ptr<rtl::TStream> store);
  ~TSegFile();
  TSegFile(const TSegFile&) = delete;
  TSegFile& operator=(const TSegFile&) = delete;

  // Activating reads the count and the first window: a missing file becomes a new
  // index, a count cut short is taken as 0, and a count no index can hold leaves
  // the index inactive; the result reports either.
  rtl::TReadResult SetActive(bool active);
  void Flush();
  // Reads the count and the window again, dropping what memory held: another
  // recorder of the same file may have changed them. Unflushed changes are lost.
  void Reload();
  // Empties the index as a new one is: the count back to the reserved segments and
  // the window zeroed; the file keeps its length.
  void Clear();
  bool LoadWindow(int32_t n);
  bool GetSegment(int32_t n, int32_t& start, int32_t& end);
  void ClearSegment(int32_t n);
  void SetSegment(int32_t n, int32_t start, int32_t end);
  // The number of a new segment, its entry zeroed; 0 when its window cannot be loaded.
  int32_t AddSegment();
  // The entries the index file holds; after Flush every segment given bounds is among
  // them, and those past them read as empty.
  int32_t EntriesHeld() const;

  std::string FileName;
  int32_t Count = 0;
  int32_t WindowBase = 0;
  uint8_t Active = 0;
  rtl::TReadResult OpenResult;  // what the constructor's activation read

  static constexpr int32_t kWindowEntries = 300;
  // A new index starts with this many segments: the study modes keep fixed scratch
  // segments (1, 3, 4, 5, 8) below it.
  static constexpr int32_t kReservedSegments = 10;
  // The most segments an index may have; an index file that claims more is refused.
  static constexpr int32_t kMaxSegments = 1000000;

 private:
  // The index file opened for one access, or the held stream.
  class TAccess {
   public:
    TAccess(std::unique_ptr<rtl::TStream> opened, rtl::TStream* held) : opened_(std::move(opened)), stream_(held) {
      if (opened_) stream_ = opened_.get();
    }
    explicit operator bool() const { return stream_ != nullptr; }
    rtl::TStream* operator->() const { return stream_; }

   private:
    std::unique_ptr<rtl::TStream> opened_;
    rtl::TStream* stream_;
  };
  TAccess Access(rtl::TFileMode mode) const;

  std::unique_ptr<rtl::TStream> store_;
  bool Resident(int32_t n) const { return n > WindowBase && n <= WindowBase + kWindowEntries; }
  std::array<int32_t, 2 * kWindowEntries> window_{};
  // The window differs from the file: only then does a flush write it, so reading a
  // segment beyond what the file holds never lengthens the file.
  bool changed_ = false;
};

// Compaction: the takes the index lists are copied from `from` to the end of `to`,
// one after another, and the index then points at the copies. `between` runs after
// each take copied; false from it stops the compaction (false, the index unchanged).
bool CompactTakes(TSegFile& index, rtl::TStream& from, rtl::TStream& to, const std::function<bool()>& between);

}  // namespace vizu
