#pragma once
// Byte streams with the shape the system's code expects: a position, a size, reads
// and writes that report how much they moved.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "rtl/Paths.h"

namespace rtl {

class EFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TStream {
 public:
  virtual ~TStream() = default;
  virtual int64_t Read(void* buf, int64_t count) = 0;
  virtual int64_t Write(const void* buf, int64_t count) = 0;
  virtual int64_t Size() const = 0;
  virtual void SetSize(int64_t size) = 0;
  virtual int64_t Position() const = 0;
  virtual void SetPosition(int64_t pos) = 0;
  // Reads up to count bytes at offset, wherever the position stands; the position
  // is left undefined (a file reads there without moving it, in one call).
  virtual int64_t ReadFrom(int64_t offset, void* buf, int64_t count) {
    SetPosition(offset);
    return Read(buf, count);
  }

  int64_t Write(const std::string& s) { return Write(s.data(), static_cast<int64_t>(s.size())); }
  // The rest of the stream from the current position.
  std::string ReadRest();
  // Everything, from the start; the position ends at the end.
  std::string ReadAll();
  int64_t CopyFrom(TStream& src, int64_t count);  // count 0 = the whole source from its start
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string data) : data_(std::move(data)) {}
  int64_t Read(void* buf, int64_t count) override;
  int64_t Write(const void* buf, int64_t count) override;
  using TStream::Write;
  int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t size) override;
  int64_t Position() const override { return pos_; }
  void SetPosition(int64_t pos) override { pos_ = pos < 0 ? 0 : pos; }
  void Clear() { data_.clear(); pos_ = 0; }
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
  int64_t pos_ = 0;
};

// CreatePrivate: as Create, but readable and writable by this user alone (a file
// that holds an account or tokens), also when it was there before.
// OpenReadFile: as OpenRead, for a plain file alone: a pipe or a device is not
// opened (and no pipe is waited on), as FileExists would not find it.
enum class TFileMode { Create, OpenRead, OpenWrite, OpenReadWrite, CreatePrivate, OpenReadFile };

// A file on disk. The path is the program's own (GBK, either slash, looked up
// without regard to letter case).
class TFileStream : public TStream {
 public:
  // Throws EFileError when the file cannot be opened or created.
  TFileStream(const std::string& path, TFileMode mode);
  ~TFileStream() override;
  // The same without the exception: nullptr when the file cannot be opened.
  static std::unique_ptr<TFileStream> TryOpen(const std::string& path, TFileMode mode);

  int64_t Read(void* buf, int64_t count) override;
  int64_t ReadFrom(int64_t offset, void* buf, int64_t count) override;
  int64_t Write(const void* buf, int64_t count) override;
  using TStream::Write;
  int64_t Size() const override;
  void SetSize(int64_t size) override;
  int64_t Position() const override;
  void SetPosition(int64_t pos) override;
  // The stamp of the file as it is now (rtl::GetFileStamp of the open file itself).
  TFileStamp Stamp() const;
  // Its stamp as it was opened, from the look the open takes anyway.
  const TFileStamp& OpenedStamp() const { return opened_; }
  // Flushes what was written to the disk; false when the disk refuses it.
  bool Sync();
  // The path it was opened by, as the caller spelled it.
  const std::string& Path() const { return path_; }

 protected:
  TFileStream() = default;
  int fd_ = -1;
  std::string path_;

 private:
  bool OpenFile(const std::string& path, TFileMode mode);
  TFileStamp opened_;
  friend class TFileView;
};

// The first bytes of an open file, read where the page cache holds them: a reader that
// takes the same bytes piece by piece, again and again (the book player), pays no copy
// through read() for each piece. The view holds what the file held when it was opened;
// bytes written into it since show, a file grown or cut short since is opened again.
// A page that the file no longer holds when it is read (cut short by another program,
// a disk that fails) reads as zeros, where it would otherwise end the program.
class TFileView {
 public:
  TFileView() = default;
  ~TFileView() { Close(); }
  TFileView(const TFileView&) = delete;
  TFileView& operator=(const TFileView&) = delete;

  // The file's first `length` bytes, or as many as it holds now; false, with nothing
  // in view, when they cannot be mapped (an empty file among them).
  bool Open(const TFileStream& file, int64_t length);
  void Close();
  // Whether the view no longer holds what the file holds: its size changed, or a page
  // read as zeros since the view was opened.
  bool Stale(const TFileStream& file) const;
  const char* Data() const { return data_; }
  int64_t Size() const { return size_; }

 private:
  const char* data_ = nullptr;
  int64_t size_ = 0;
  int64_t fileSize_ = 0;
  uint64_t faults_ = 0;
  int slot_ = -1;
};

// Fresh memory that a read is about to fill whole: its pages are made in one request
// instead of one fault for each page the read reaches, which costs far more where a
// fault is dear (a virtual machine). What the memory holds stays as it is.
void MakePagesForWrite(void* memory, size_t count);

// Whole-file helpers; false when the file cannot be read or written.
bool ReadFileBytes(const std::string& path, std::string& out);
bool WriteFileBytes(const std::string& path, const std::string& data);
// Writes a sibling temporary file, flushes it to disk and renames it over path, so
// a crash leaves either the old file or the new one, never half of it. The new file
// gets at most the permissions mode (0600 for a file of secrets).
// error, when given, gets the reason of a failure in the system's words; errno holds
// its code after a failure.
bool ReplaceFileBytes(const std::string& path, const std::string& data, unsigned mode = 0644,
                      std::string* error = nullptr);
// The same for a copy of the file source: path keeps what it held unless the whole
// copy went in.
bool ReplaceFileWithCopy(const std::string& path, const std::string& source, std::string* error = nullptr);

// A file written piece by piece the same way: into path + ".part", which Commit
// flushes to disk and renames over path once every write and resize has gone in
// whole. The first failure is kept (what failed and why), later writes do nothing
// and report nothing written, and Commit refuses: the file at path stays as it was.
// Without a Commit the temporary file goes with the object.
class TReplacingFile : public TFileStream {
 public:
  explicit TReplacingFile(const std::string& path, unsigned mode = 0644);
  ~TReplacingFile() override;
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  int64_t Write(const void* buf, int64_t count) override;
  using TStream::Write;
  void SetSize(int64_t size) override;

  bool Ok() const { return error_.empty(); }
  // The first failure, "" while there is none.
  const std::string& Error() const { return error_; }
  // Its errno (ENOSPC: the disk is full), 0 while there is none.
  int ErrorCode() const { return code_; }
  bool Commit();

 private:
  void Failed(const std::string& what);  // keeps the first failure, with errno's words
  std::string target_, temp_;
  std::string error_;
  int code_ = 0;
};

}  // namespace rtl
