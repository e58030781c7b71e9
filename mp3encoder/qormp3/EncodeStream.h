#pragma once
// One encoding stream of the control: the caller's samples go through a pipe to a
// thread that encodes them chunk by chunk into the output file.
#include <sys/types.h>

#include <signal.h>

#include <atomic>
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
// The output gathered before it goes to the file, beyond one engine call's room.
constexpr size_t kOutputBlock = 65536;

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

// Holds SIGPIPE back on the calling thread while it lives: a write to a pipe or
// socket whose reader has gone then fails with EPIPE instead of ending the host.
// The signal such a write raised is taken back; one the host had pending stays.
// Only the mask of this thread changes, and only until the guard goes.
class TPipeSignalGuard {
 public:
  TPipeSignalGuard();
  ~TPipeSignalGuard();
  TPipeSignalGuard(const TPipeSignalGuard&) = delete;
  TPipeSignalGuard& operator=(const TPipeSignalGuard&) = delete;

 private:
  sigset_t old_;
  bool wasPending_ = false;
};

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
  // The most one engine call may give; the output buffer holds many of these, so
  // the file is written in large blocks.
  uint32_t engineBytes = 0;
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
  // Set by the thread when it takes no more input: Write then fails as on a broken
  // pipe. The thread still empties the pipe until its write end closes, so a Write
  // never blocks on a reader that has gone, and never meets a pipe without one.
  std::atomic<bool> broken{false};

  ~TEncodeStream();
  // The thread sees the end of its input, encodes what is left and ends.
  void EndThread();
  // Opens the pipe and starts the thread; the text of what failed, empty when
  // it runs.
  std::string Start(std::shared_ptr<TErrorBox> box, com::HWND helper);
};

}  // namespace qormp3
