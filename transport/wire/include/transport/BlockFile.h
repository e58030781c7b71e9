#pragma once
// A recorded class: room messages with their time stamps, packed into blocks of
// 10240 bytes. Each block opens with the count of bytes that still belong to a
// record begun before it, so a reader can start at any block and find the next
// whole record.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "rtl/DateTime.h"

namespace vizu {

constexpr int64_t kRecordingBlockSize = 10240;
constexpr int64_t kRecordingBlockPayload = kRecordingBlockSize - 2;
constexpr int64_t kRecordingRecordHead = 24;
// What one read takes in: forty blocks.
constexpr int64_t kRecordingReadWindow = 409600;

// One room message of a recording. Data is the message's wire form without its
// leading length; the head's other bytes are copied unchanged.
struct TBlockRecord {
  std::array<uint8_t, 8> Lead{};
  rtl::TDateTime Time = 0;
  std::array<uint8_t, 4> Tail{};
  std::string Data;
};

// Open modes, numbered as the recording's callers pass them.
constexpr int32_t kBlockFileReadWrite = 2;
constexpr int32_t kBlockFileCreate = 65535;
constexpr int32_t kBlockFileReadShared = 64;

enum class TSeekOrigin { Beginning, Current, End };

class IM_Mivo_Block_File {
 public:
  IM_Mivo_Block_File() = default;
  ~IM_Mivo_Block_File();
  IM_Mivo_Block_File(const IM_Mivo_Block_File&) = delete;
  IM_Mivo_Block_File& operator=(const IM_Mivo_Block_File&) = delete;

  // Read-write and create append (a new file gets its first head: result 2); read
  // shared gives the size. -1 for another mode or a file that cannot be opened.
  int64_t Open(const std::string& fileName, int32_t mode);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Writes at the position, putting a block head at every block boundary it reaches.
  void AppendRecord(const TBlockRecord& record);
  // A move from the current position also steps over the heads of the blocks it crosses.
  int64_t Seek(int64_t offset, TSeekOrigin origin);
  // Adds the whole records that follow position to list; the result is where the
  // next call goes on, or -1 when there is nothing more to find there.
  int64_t ReadRecords(int64_t position, std::vector<TBlockRecord>& list);

 private:
  bool Write(const std::string& bytes);

  int fd_ = -1;
  int64_t position_ = 0;
  int64_t size_ = 0;
};

}  // namespace vizu
