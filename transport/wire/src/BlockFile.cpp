/*
 * Stores records in a file of fixed-size blocks, each opening with a 2-byte count of the bytes
 * that still belong to a record begun earlier. That count lets a reader start at any block and
 * find the first record boundary. AppendRecord cuts records at block edges and writes the counts;
 * ReadRecords strips them, joins the payloads into one stream and returns the file position for
 * the next call. Both depend on position_ or the given position being a true file offset, block
 * heads included.
 */
#include "transport/BlockFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "rtl/ByteRecord.h"
#include "rtl/Log.h"

namespace vizu {

namespace {

// ReadRecords takes these fields apart in the same order and expects kRecordingRecordHead bytes in
// all, so a change here needs the same change there.
std::string PackHead(const TBlockRecord& r) {
  rtl::TByteWriter w;
  w.Bytes(std::string_view(reinterpret_cast<const char*>(r.Lead.data()), r.Lead.size()));
  w.F64(r.Time).I32(static_cast<int32_t>(r.Data.size()));
  w.Bytes(std::string_view(reinterpret_cast<const char*>(r.Tail.data()), r.Tail.size()));
  return w.Data();
}

// Only the low 16 bits of the count fit: 70000 bytes left would be stored as 4464.
std::string BlockHead(int64_t remaining) {
  rtl::TByteWriter w;
  w.U16(static_cast<uint16_t>(remaining & 0xFFFF));
  return w.Data();
}

// Up to count bytes from offset; fewer at the end of the file.
std::string ReadAt(int fd, int64_t offset, int64_t count) {
  std::string out(static_cast<size_t>(count), '\0');
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::pread(fd, out.data() + got, out.size() - got, offset + static_cast<int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  return out;
}

// Window bytes that hold stream bytes of the record stream (heads included).
int64_t WindowFor(int64_t streamBytes) {
  // Rounds up to whole blocks: one full payload needs one block, a single byte more needs two.
  return (streamBytes + kRecordingBlockPayload - 1) / kRecordingBlockPayload * kRecordingBlockSize;
}

}  // namespace

IM_Mivo_Block_File::~IM_Mivo_Block_File() { Close(); }

// Returns the position or size, or -1 on failure or an unknown mode. Both writing modes open an
// existing file at its end and create one only if that open fails; a new file gets its first block
// head at once, so it starts at position 2.
int64_t IM_Mivo_Block_File::Open(const std::string& fileName, int32_t mode) {
  Close();
  if (mode == kBlockFileReadWrite || mode == kBlockFileCreate) {
    fd_ = ::open(fileName.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ >= 0) {
      struct stat st {};
      if (::fstat(fd_, &st) != 0) {
        Close();
        return -1;
      }
      position_ = st.st_size;
      return position_;
    }
    fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      rtl::LogError("Block file " + fileName + " Open");
      return -1;
    }
    if (!Write(BlockHead(0))) {
      Close();
      return -1;
    }
    return position_;
  }
  if (mode == kBlockFileReadShared) {
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
      Close();
      return -1;
    }
    position_ = 2;
    size_ = st.st_size;
    return size_;
  }
  return -1;
}

void IM_Mivo_Block_File::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  position_ = 0;
  size_ = 0;
}

bool IM_Mivo_Block_File::Write(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // pwrite may take only part of the bytes, so position_ follows what was really written, even
    // when a later piece fails.
    ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, position_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      rtl::LogError("Block file write");
      return false;
    }
    done += static_cast<size_t>(n);
    position_ += n;
  }
  return true;
}

void IM_Mivo_Block_File::AppendRecord(const TBlockRecord& record) {
  if (fd_ < 0) return;
  const std::string bytes = PackHead(record) + record.Data;
  std::string_view rest = bytes;
  int64_t b = position_ % kRecordingBlockSize;
  while (!rest.empty()) {
    const auto remaining = static_cast<int64_t>(rest.size());
    // The equal case belongs here too: a record that exactly fills the block is followed at once
    // by a new head of 0, so the next append finds its block already opened.
    if (remaining + b >= kRecordingBlockSize) {
      const auto first = static_cast<size_t>(kRecordingBlockSize - b);
      if (!Write(std::string(rest.substr(0, first)))) return;
      rest.remove_prefix(first);
      if (!Write(BlockHead(static_cast<int64_t>(rest.size())))) return;
      b = 2;
    } else {
      Write(std::string(rest));
      return;
    }
  }
}

int64_t IM_Mivo_Block_File::Seek(int64_t offset, TSeekOrigin origin) {
  if (fd_ < 0) return position_;
  int whence = SEEK_SET;
  if (origin == TSeekOrigin::Current) {
    // A relative move is given in record bytes, so 2 are added for each block edge it passes. The
    // descriptor's own offset is set from position_ first, because pread and pwrite never move it.
    offset += 2 * ((offset + position_ % kRecordingBlockSize) / kRecordingBlockSize);
    whence = SEEK_CUR;
    ::lseek(fd_, position_, SEEK_SET);
  } else if (origin == TSeekOrigin::End) {
    whence = SEEK_END;
  }
  off_t moved = ::lseek(fd_, offset, whence);
  if (moved >= 0) position_ = moved;
  return position_;
}

// Appends the records found to list and returns where to go on, or -1 when there is nothing to
// read.
int64_t IM_Mivo_Block_File::ReadRecords(int64_t position, std::vector<TBlockRecord>& list) {
  if (fd_ < 0 || position < 0) return -1;
  const int64_t start = position - position % kRecordingBlockSize;
  const int64_t k = position % kRecordingBlockSize;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return -1;
  const int64_t fileSize = st.st_size;
  int64_t window = kRecordingReadWindow;
  for (;;) {
    const std::string raw = ReadAt(fd_, start, std::clamp<int64_t>(fileSize - start, 0, window));
    if (raw.size() <= 2) return -1;
    rtl::TByteReader headReader(raw);
    const int64_t c = headReader.U16();
    std::string stream;
    stream.reserve(raw.size());
    for (size_t at = 0; at + 2 < raw.size(); at += kRecordingBlockSize)
      stream.append(raw, at + 2, std::min<size_t>(kRecordingBlockPayload, raw.size() - at - 2));
    const auto t = static_cast<int64_t>(stream.size());
    // The stream ends with the carried-over bytes, so no new record has begun yet.
    if (t == c) return -1;

    int64_t e = c, f = c;
    size_t taken = 0;
    int64_t incompleteEnd = 0;  // where a record cut by the window would end
    while (e < t && t - e >= kRecordingRecordHead) {
      rtl::TByteReader r(std::string_view(stream).substr(static_cast<size_t>(e), kRecordingRecordHead));
      TBlockRecord rec;
      for (auto& b : rec.Lead) b = r.U8();
      rec.Time = r.F64();
      const int32_t length = r.I32();
      for (auto& b : rec.Tail) b = r.U8();
      // A negative length would walk backwards forever: the recording is damaged here.
      if (length < 0) {
        if (taken == 0) return -1;
        break;
      }
      if (t - e - kRecordingRecordHead < length) {
        incompleteEnd = e + kRecordingRecordHead + length;
        break;
      }
      rec.Data = stream.substr(static_cast<size_t>(e + kRecordingRecordHead), static_cast<size_t>(length));
      e += kRecordingRecordHead + length;
      // Reading starts at the block's beginning, so records that end before the asked position are
      // passed over here.
      if (e < k) continue;
      list.push_back(std::move(rec));
      ++taken;
      f = e;
    }
    // A record longer than the window: read again with room for all of it, as long as
    // the file holds it.
    if (taken == 0 && incompleteEnd > 0 && static_cast<int64_t>(raw.size()) == window) {
      const int64_t needed = WindowFor(incompleteEnd);
      // Subtracting 1 keeps a record that ends exactly at a block's edge from counting the next
      // head. The window only grows, and only when the file already holds the whole record, so the
      // loop ends.
      const int64_t fileEnd = start + 2 + incompleteEnd + 2 * ((incompleteEnd - 1) / kRecordingBlockPayload);
      if (needed > window && fileEnd <= fileSize) {
        window = needed;
        continue;
      }
    }
    // Turns the stream offset back into a file position: 2 for the first head and 2 for each full
    // payload passed. With f equal to one payload, the result lies just behind the second block's
    // head.
    return start + 2 + f + 2 * (f / kRecordingBlockPayload);
  }
}

}  // namespace vizu
