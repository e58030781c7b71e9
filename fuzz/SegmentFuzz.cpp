// The segment index of the recording file, and compaction of the recording by it.
// An input is the index's length (two bytes, little-endian, taken modulo what
// follows), the index's bytes and the recording's bytes. The index read is written
// into a new index and read again: the same count and the same takes.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "FuzzTarget.h"
#include "rtl/Streams.h"
#include "voice/SegFile.h"

namespace {

std::string Input(const std::string& index, const std::string& recording) {
  const size_t n = index.size();
  return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)} + index + recording;
}

// The count and the bounds of every segment the index holds, trailing empty ones
// left out (past the entries held, a segment reads as empty).
struct TIndexRead {
  int32_t Count = 0;
  std::vector<std::pair<int32_t, int32_t>> Takes;
  bool operator==(const TIndexRead&) const = default;
};

TIndexRead ReadIndex(vizu::TSegFile& index) {
  TIndexRead read{index.Count, {}};
  const int32_t held = std::min(index.Count, index.EntriesHeld());
  for (int32_t n = 1; n <= held; ++n) {
    int32_t s = 0, e = 0;
    index.GetSegment(n, s, e);
    read.Takes.emplace_back(s, e);
  }
  while (!read.Takes.empty() && read.Takes.back() == std::pair<int32_t, int32_t>{0, 0}) read.Takes.pop_back();
  return read;
}

// The index written as a recorder writes one: a new index given the count, the
// takes set, flushed.
std::string WriteIndex(const TIndexRead& read) {
  auto owned = std::make_unique<rtl::TMemoryStream>();
  rtl::TMemoryStream* store = owned.get();
  vizu::TSegFile index(std::move(owned));
  index.Count = read.Count;
  for (size_t k = 0; k < read.Takes.size(); ++k)
    if (read.Takes[k] != std::pair<int32_t, int32_t>{0, 0})
      index.SetSegment(static_cast<int32_t>(k + 1), read.Takes[k].first, read.Takes[k].second);
  index.Flush();
  return store->Data();
}

void RoundTrip(std::string_view bytes) {
  vizu::TSegFile index(std::make_unique<rtl::TMemoryStream>(std::string(bytes)));
  if (!index.Active) return;
  const TIndexRead read = ReadIndex(index);
  vizu::TSegFile back(std::make_unique<rtl::TMemoryStream>(WriteIndex(read)));
  vizu::fuzz::ExpectSame(back.Active && ReadIndex(back) == read, "segment index");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = vizu::fuzz::Bytes(data, size);
  if (bytes.size() < 2) return 0;
  const size_t split = (data[0] | (data[1] << 8)) % (bytes.size() - 1);
  auto store = std::make_unique<rtl::TMemoryStream>(std::string(bytes.substr(2, split)));
  rtl::TMemoryStream recording{std::string(bytes.substr(2 + split))};

  RoundTrip(bytes.substr(2, split));
  vizu::TSegFile index(std::move(store));
  if (!index.Active) return 0;
  int32_t s = 0, e = 0;
  for (int32_t n : {1, 2, index.Count / 2, index.Count, index.Count + 1}) index.GetSegment(n, s, e);
  index.SetSegment(1, 44, 44 + static_cast<int32_t>(recording.Size() / 2));
  rtl::TMemoryStream compacted{std::string(44, '\0')};
  vizu::CompactTakes(index, recording, compacted, nullptr);
  // After compaction: a count beyond the entries held would make the walk the
  // count's length rather than the input's.
  index.SetSegment(index.AddSegment(), 44, 50);
  index.Clear();
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  const std::string recording = std::string(44, 'H') + std::string(400, 'a') + std::string(300, 'b');
  const auto path = (dir / "index.tmp").string();
  {
    vizu::TSegFile index(path);
    index.SetSegment(1, 44, 244);
    index.SetSegment(3, 300, 744);
    index.SetSegment(4, 200, 100);  // an empty take
    index.SetSegment(index.AddSegment(), 244, 644);
  }
  std::string bytes;
  rtl::ReadFileBytes(path, bytes);
  std::filesystem::remove(path);
  vizu::fuzz::WriteSeed(dir, "four-takes", Input(bytes, recording));

  {
    vizu::TSegFile index(path);
    for (int i = 0; i < 400; ++i) index.SetSegment(index.AddSegment(), 44 + i, 46 + i);
  }
  rtl::ReadFileBytes(path, bytes);
  std::filesystem::remove(path);
  vizu::fuzz::WriteSeed(dir, "two-windows", Input(bytes, recording));

  // A count of a million segments in an index of two entries.
  std::string claim = bytes.substr(0, 20);
  claim.replace(0, 4, std::string("\x40\x42\x0f\x00", 4));
  vizu::fuzz::WriteSeed(dir, "count-claims-a-million", Input(claim, recording));
}
