#include "EncodeStream.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "Engine.h"
#include "Module.h"

namespace qormp3 {

using namespace com;

namespace {

constexpr size_t kPipeReadBuffer = 65536;

std::string SystemText(int err) {
  const char* t = strerrordesc_np(err);
  return t ? t : "Unknown error " + std::to_string(err);
}

}  // namespace

std::string WithSystemText(std::string message, int err) {
  size_t at = message.find("%s");
  if (at != std::string::npos) message.replace(at, 2, SystemText(err));
  return message;
}

bool WriteAll(int fd, const void* data, size_t size, int& err) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

namespace {

sigset_t PipeSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

bool PipeSignalPending() {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, SIGPIPE);
}

}  // namespace

TPipeSignalGuard::TPipeSignalGuard() {
  const sigset_t pipeSignal = PipeSignal();
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old_);
  wasPending_ = PipeSignalPending();
}

TPipeSignalGuard::~TPipeSignalGuard() {
  const sigset_t pipeSignal = PipeSignal();
  if (!wasPending_ && PipeSignalPending()) {
    const timespec now{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

void TFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

void TErrorBox::Push(std::string t) {
  std::lock_guard<std::mutex> lock(mutex);
  texts.push_back(std::move(t));
}

bool TErrorBox::Pop(std::string& t) {
  std::lock_guard<std::mutex> lock(mutex);
  if (texts.empty()) return false;
  t = std::move(texts.front());
  texts.pop_front();
  return true;
}

namespace {

// Waits until the pipe has bytes or its write end has closed.
void WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
}

// Reads and drops what is still written, until the write end closes.
void Drain(int fd, uint8_t* buf) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  for (;;) {
    ssize_t n = ::read(fd, buf, kPipeReadBuffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
  }
}

void EncodeLoop(TEncodeStream* s, std::shared_ptr<TErrorBox> box, HWND helper) {
  // The output may be a caller's pipe or socket whose reader has gone: on this
  // thread, which is ours, the signal stays held back and the write fails instead.
  const sigset_t pipeSignal = PipeSignal();
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

  const bool wide = s->bits == 16;
  auto report = [&](std::string text) {
    s->broken = true;
    s->failure = text;
    box->Push(std::move(text));
    Host().PostMessage(helper, WM_ENCODER_ERROR, 0, 0);
  };
  size_t fill = 0;
  auto flush = [&] {
    int err = 0;
    if (fill && !WriteAll(s->outFd, s->output.data(), fill, err)) {
      report(WithSystemText(wide ? "Internal error #20. Cannot write. System error message: %s"
                                 : "Internal error #18. Cannot write. System error message: %s",
                            err));
      return false;
    }
    fill = 0;
    return true;
  };
  // One engine chunk into the output buffer; false after a failure, which ends the
  // encoding.
  auto encode = [&](const int16_t* samples, size_t count) {
    if (s->output.size() - fill < s->engineBytes && !flush()) return false;
    uint32_t produced = 0;
    if (Engine().encode(s->be, static_cast<uint32_t>(count), samples, s->output.data() + fill, &produced) != 0) {
      // What the chunks before gave still reaches the file.
      int err = 0;
      WriteAll(s->outFd, s->output.data(), fill, err);
      fill = 0;
      // The engine is given up before Write may fail on it.
      Engine().close(s->be);
      s->encoderClosed = true;
      report(wide ? "Internal error #19. Encoding failed." : "Internal error #17. Encoding failed.");
      return false;
    }
    fill += produced;
    return true;
  };

  // 16-bit samples are encoded where they were read; 8-bit ones are widened first.
  std::vector<int16_t> pcm(kPipeReadBuffer / 2);
  uint8_t* const bytes = reinterpret_cast<uint8_t*>(pcm.data());
  const size_t block = static_cast<size_t>(s->blockAlign);
  const int fd = s->pipeRead.Get();
  // A read may end inside a sample frame; the rest waits for the next read so the
  // samples stay aligned.
  size_t carry = 0;
  bool failed = false;
  while (!failed) {
    ssize_t n = ::read(fd, bytes + carry, kPipeReadBuffer - carry);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // All that was written so far is encoded: its output goes out before waiting.
      failed = !flush();
      if (!failed) WaitReadable(fd);
      continue;
    }
    if (n <= 0) break;
    const size_t total = carry + static_cast<size_t>(n);
    const size_t usable = total - total % block;
    if (wide) {
      for (size_t at = 0; at < usable / 2 && !failed; at += s->chunkSamples)
        failed = !encode(pcm.data() + at, std::min<size_t>(usable / 2 - at, s->chunkSamples));
    } else {
      for (size_t at = 0; at < usable && !failed; at += s->chunkSamples) {
        const size_t slice = std::min<size_t>(usable - at, s->chunkSamples);
        for (size_t i = 0; i < slice; ++i) s->widen[i] = static_cast<int16_t>((bytes[at + i] - 128) * 256);
        failed = !encode(s->widen.data(), slice);
      }
    }
    carry = total - usable;
    if (carry) std::memmove(bytes, bytes + usable, carry);
  }
  if (!failed) failed = !flush();
  s->broken = true;
  if (failed) Drain(fd, bytes);
}

}  // namespace

TEncodeStream::~TEncodeStream() {
  EndThread();
  if (!encoderClosed) Engine().close(be);
}

void TEncodeStream::EndThread() {
  pipeWrite.Reset();
  if (thread.joinable()) thread.join();
  pipeRead.Reset();
}

std::string TEncodeStream::Start(std::shared_ptr<TErrorBox> box, HWND helper) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return WithSystemText("Internal error #7. Cannot create pipe. System error message: %s.", errno);
  pipeRead.Reset(ends[0]);
  pipeWrite.Reset(ends[1]);
  // The thread reads what is there and, when nothing is, writes out its output
  // before it waits: output leaves at the end of each Write's data or when the
  // buffer is full.
  ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
  try {
    thread = std::thread(EncodeLoop, this, std::move(box), helper);
  } catch (const std::system_error& e) {
    return WithSystemText("Internal error #8. Cannot create encoding thread. System error message: %s.",
                          e.code().value());
  }
  return std::string();
}

}  // namespace qormp3
