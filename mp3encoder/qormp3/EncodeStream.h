#pragma once
// One encoding stream of the control: the caller's samples go through a pipe to a
// thread that encodes them chunk by chunk into the output file.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "com/ComTypes.h"
#include "mp3encoder/LameEnc.h"

namespace qormp3 {

constexpr uint32_t WM_ENCODER_ERROR = com::WM_USER + 50;

// A file descriptor, closed when it goes.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

// The system's text for an error number, put in place of "%s" in the message.
std::string WithSystemText(std::string message, int err);
// Writes all of data; false with err set when the file takes no more.
bool WriteAll(int fd, const void* data, size_t size, int& err);
// A write to the pipe with SIGPIPE held back on this thread: when the reader has
// gone the write fails with EPIPE instead of ending the process.
ssize_t PipeWrite(int fd, const void* data, size_t size);

// Texts the encoding threads post for the helper window; kept here, not in the
// message, so a text outlives the thread that posted it.
struct TErrorBox {
  std::mutex mutex;
  std::deque<std::string> texts;
  void Push(std::string t);
  bool Pop(std::string& t);
};

// One stream: from its first Write to its Close. Its thread is joined by Close, so
// the end of one stream never stands for the end of the next. Dropping the stream
// ends its thread first and then releases the engine's stream, whatever the path.
struct TEncodeStream {
  lameenc::HBE_STREAM be = 0;
  uint32_t chunkSamples = 0;
  std::vector<uint8_t> output;
  std::vector<int16_t> widen;
  int bits = 16;
  int blockAlign = 2;
  TFd pipeRead;
  TFd pipeWrite;
  int outFd = -1;  // the object's; the stream only writes to it
  std::thread thread;
  // Set by the thread when it closed the encoder stream after a failure.
  bool encoderClosed = false;
  std::string failure;

  ~TEncodeStream();
  // The thread sees the end of its input, encodes what is left and ends.
  void EndThread();
  // Opens the pipe and starts the thread; the text of what failed, empty when
  // it runs.
  std::string Start(std::shared_ptr<TErrorBox> box, com::HWND helper);
};

}  // namespace qormp3
