// The segment index of the recording file, and compaction of the recording by it.
// An input is the index's length (two bytes, little-endian, taken modulo what
// follows), the index's bytes and the recording's bytes.
#include <memory>

#include "FuzzTarget.h"
#include "rtl/Streams.h"
#include "voice/SegFile.h"

namespace {

std::string Input(const std::string& index, const std::string& recording) {
  const size_t n = index.size();
  return std::string{static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)} + index + recording;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = vizu::fuzz::Bytes(data, size);
  if (bytes.size() < 2) return 0;
  const size_t split = (data[0] | (data[1] << 8)) % (bytes.size() - 1);
  auto store = std::make_unique<rtl::TMemoryStream>(std::string(bytes.substr(2, split)));
  rtl::TMemoryStream recording{std::string(bytes.substr(2 + split))};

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
}
