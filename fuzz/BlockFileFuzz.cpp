// A recorded class's block file: the input is the file. Its records are read from
// the start, from a place the first bytes name, and on from each result as a player
// reads them, with a seek across the blocks between.
#include <fstream>
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "testing/TempFolder.h"
#include "transport/BlockFile.h"

namespace {

std::string FilePath() {
  // Only the folder outlives an input; the file in it is written afresh.
  static standin::TTempFolder folder;
  return folder.Path() + "/class.rec";
}

// Reads on while each read moves on, as a player does, up to a few windows.
void ReadOn(vizu::IM_Mivo_Block_File& file, int64_t at) {
  std::vector<vizu::TBlockRecord> list;
  for (int reads = 0; at >= 0 && reads < 16; ++reads) {
    const int64_t next = file.ReadRecords(at, list);
    if (next == at) break;
    at = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FilePath();
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  vizu::IM_Mivo_Block_File file;
  if (file.Open(path, vizu::kBlockFileReadShared) < 0) return 0;
  ReadOn(file, 0);
  int64_t at = 2;
  if (size >= 4) at = (int64_t{data[2]} << 16 | int64_t{data[3]} << 8 | data[1]) % static_cast<int64_t>(size + 1);
  ReadOn(file, at);
  ReadOn(file, file.Seek(at, vizu::TSeekOrigin::Current));
  ReadOn(file, file.Seek(-static_cast<int64_t>(size % 97), vizu::TSeekOrigin::End));
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  const auto record = [](double time, std::string data) {
    vizu::TBlockRecord r;
    r.Lead = {1, 0, 0, 0, 7, 0, 0, 0};
    r.Time = time;
    r.Tail = {0, 0, 2, 0};
    r.Data = std::move(data);
    return r;
  };
  const std::string path = (dir / "class.rec").string();
  {
    vizu::IM_Mivo_Block_File file;
    if (file.Open(path, vizu::kBlockFileCreate) < 0) return;
    file.AppendRecord(record(46000.5, "MAC=Chat\r\nText=hello\r\n"));
    // Longer than a block: it runs on past the next block's head.
    file.AppendRecord(record(46000.6, std::string(12000, 'v')));
    file.AppendRecord(record(46000.7, "MAC=Leave\r\n"));
  }
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(path);
  vizu::fuzz::WriteSeed(dir, "three-records", bytes);
  vizu::fuzz::WriteSeed(dir, "first-block", bytes.substr(0, 300));
}
