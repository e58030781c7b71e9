#include "EncodeStream.h"

#include <fcntl.h>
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

ssize_t PipeWrite(int fd, const void* data, size_t size) {
  sigset_t pipeSignal, old, pending;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE);
  ssize_t n = ::write(fd, data, size);
  const int err = errno;
  if (n < 0 && err == EPIPE && !wasPending) {
    const timespec now{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = err;
  return n;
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

void EncodeLoop(TEncodeStream* s, std::shared_ptr<TErrorBox> box, HWND helper) {
  auto report = [&](std::string text) {
    s->failure = text;
    box->Push(std::move(text));
    Host().PostMessage(helper, WM_ENCODER_ERROR, 0, 0);
  };
  std::vector<uint8_t> buf(kPipeReadBuffer);
  const size_t chunkBytes = std::min<size_t>(s->chunkSamples * 2u, kPipeReadBuffer);
  // A read may end inside a sample frame; the rest waits for the next read so the
  // samples stay aligned.
  size_t carry = 0;
  std::vector<int16_t> pcm(chunkBytes / 2);
  for (;;) {
    ssize_t n = ::read(s->pipeRead.Get(), buf.data() + carry, chunkBytes - carry);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const size_t total = carry + static_cast<size_t>(n);
    const size_t usable = total - total % static_cast<size_t>(s->blockAlign);
    // One engine chunk to the output; false after a failure, which ends the thread.
    const bool wide = s->bits == 16;
    auto encode = [&](const int16_t* samples, size_t count) {
      uint32_t produced = 0;
      if (Engine().encode(s->be, static_cast<uint32_t>(count), samples, s->output.data(), &produced) != 0) {
        report(wide ? "Internal error #19. Encoding failed." : "Internal error #17. Encoding failed.");
        Engine().close(s->be);
        s->encoderClosed = true;
        return false;
      }
      if (int err = 0; produced && !WriteAll(s->outFd, s->output.data(), produced, err)) {
        report(WithSystemText(wide ? "Internal error #20. Cannot write. System error message: %s"
                                   : "Internal error #18. Cannot write. System error message: %s",
                              err));
        return false;
      }
      return true;
    };
    bool failed = false;
    if (wide) {
      std::memcpy(pcm.data(), buf.data(), usable);
      failed = !encode(pcm.data(), usable / 2);
    } else {
      for (size_t at = 0; at < usable && !failed; at += s->chunkSamples) {
        const size_t slice = std::min<size_t>(usable - at, s->chunkSamples);
        for (size_t i = 0; i < slice; ++i) s->widen[i] = static_cast<int16_t>((buf[at + i] - 128) * 256);
        failed = !encode(s->widen.data(), slice);
      }
    }
    if (failed) break;
    carry = total - usable;
    if (carry) std::memmove(buf.data(), buf.data() + usable, carry);
  }
  s->pipeRead.Reset();
}

}  // namespace

TEncodeStream::~TEncodeStream() {
  EndThread();
  pipeRead.Reset();
  if (!encoderClosed) Engine().close(be);
}

void TEncodeStream::EndThread() {
  pipeWrite.Reset();
  if (thread.joinable()) thread.join();
}

std::string TEncodeStream::Start(std::shared_ptr<TErrorBox> box, HWND helper) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return WithSystemText("Internal error #7. Cannot create pipe. System error message: %s.", errno);
  pipeRead.Reset(ends[0]);
  pipeWrite.Reset(ends[1]);
  try {
    thread = std::thread(EncodeLoop, this, std::move(box), helper);
  } catch (const std::system_error& e) {
    return WithSystemText("Internal error #8. Cannot create encoding thread. System error message: %s.",
                          e.code().value());
  }
  return std::string();
}

}  // namespace qormp3
