#include "testing/TcpStandIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <utility>

namespace standin {

struct TTcpStandIn::Conn {
  int fd = -1;
  std::string received;
  bool closed = false;
  // What goes out, in order; an empty piece without gate marks an orderly close.
  struct Out {
    std::string Data;
    std::shared_ptr<TGate> Gate;
    bool Close = false;
    // Not before then (ReplyDelay() after it was scripted, or after its gate opened).
    std::chrono::steady_clock::time_point Due = std::chrono::steady_clock::now() + ReplyDelay();
  };
  std::deque<Out> out;
  // Wakes this connection's writer alone: with many users, one wake for all would
  // stir every writer on every message.
  std::condition_variable cv;
  std::thread reader, writer;
};

TTcpStandIn::TTcpStandIn() { Listen(); }

void TTcpStandIn::Listen() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(fd, 16);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  {
    std::lock_guard<std::mutex> lock(m_);
    listenFd_ = fd;
    if (port_ == 0) port_ = ntohs(addr.sin_port);
  }
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void TTcpStandIn::ListenAgain() {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (listenFd_ >= 0 || stopping_) return;
  }
  // The old accept loop ended when its socket closed.
  if (acceptThread_.joinable()) acceptThread_.join();
  Listen();
}

TTcpStandIn::~TTcpStandIn() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stopping_ = true;
    for (auto& g : gates_) g->Open();
    for (auto& c : conns_) {
      if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
      c->cv.notify_all();
    }
  }
  StopListening();
  if (acceptThread_.joinable()) acceptThread_.join();
  for (auto& c : conns_) {
    if (c->reader.joinable()) c->reader.join();
    if (c->writer.joinable()) c->writer.join();
    if (c->fd >= 0) ::close(c->fd);
  }
}

TTcpStandIn::Conn& TTcpStandIn::At(size_t i) {
  while (conns_.size() <= i) conns_.push_back(std::make_unique<Conn>());
  return *conns_[i];
}

void TTcpStandIn::StopListening() {
  std::lock_guard<std::mutex> lock(m_);
  if (listenFd_ < 0) return;
  ::shutdown(listenFd_, SHUT_RDWR);
  ::close(listenFd_);
  listenFd_ = -1;
}

void TTcpStandIn::AcceptLoop() {
  NameStandInThread();
  int listenFd;
  {
    std::lock_guard<std::mutex> lock(m_);
    listenFd = listenFd_;
  }
  for (;;) {
    int fd = ::accept(listenFd, nullptr, nullptr);
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(m_);
    if (stopping_ || listenFd_ < 0) {
      ::close(fd);
      return;
    }
    size_t i = accepted_++;
    Conn& c = At(i);
    c.fd = fd;
    c.reader = std::thread([this, &c, i] { ReadLoop(c, i); });
    c.writer = std::thread([this, &c] { WriteLoop(c); });
  }
}

void TTcpStandIn::ReadLoop(Conn& c, size_t i) {
  NameStandInThread();
  char buf[65536];
  int fd;
  {
    std::lock_guard<std::mutex> lock(m_);
    fd = c.fd;
  }
  // The reader's own copy of the stream, for OnReceive: handing it the shared buffer
  // would mean a copy of everything on every read, which a test sending megabytes
  // turns into minutes.
  std::string mine;
  for (;;) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    {
      std::lock_guard<std::mutex> lock(m_);
      if (n > 0) c.received.append(buf, static_cast<size_t>(n));
      else c.closed = true;
    }
    if (n <= 0) {
      if (OnClosed) OnClosed(i);
      return;
    }
    if (OnReceive) {
      mine.append(buf, static_cast<size_t>(n));
      OnReceive(i, mine);
    }
  }
}

void TTcpStandIn::WriteLoop(Conn& c) {
  NameStandInThread();
  for (;;) {
    Conn::Out piece;
    {
      std::unique_lock<std::mutex> lock(m_);
      c.cv.wait(lock, [&] { return stopping_ || !c.out.empty(); });
      if (stopping_) return;
      piece = std::move(c.out.front());
      c.out.pop_front();
    }
    if (piece.Gate) {
      piece.Gate->Wait();
      piece.Due = std::max(piece.Due, std::chrono::steady_clock::now() + ReplyDelay());
    }
    int fd;
    {
      std::unique_lock<std::mutex> lock(m_);
      if (ReplyDelay().count() > 0 && c.cv.wait_until(lock, piece.Due, [this] { return stopping_; })) return;
      fd = c.fd;
    }
    if (fd < 0) continue;
    if (piece.Close) {
      ::shutdown(fd, SHUT_WR);
      continue;
    }
    const char* p = piece.Data.data();
    size_t left = piece.Data.size();
    while (left > 0) {
      ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
      if (n <= 0) break;
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
}

size_t TTcpStandIn::TakeMostQueued() {
  std::lock_guard<std::mutex> lock(m_);
  return std::exchange(mostQueued_, 0);
}

size_t TTcpStandIn::Connections() {
  std::lock_guard<std::mutex> lock(m_);
  return accepted_;
}

std::string TTcpStandIn::Received(size_t i, size_t count) {
  std::lock_guard<std::mutex> lock(m_);
  return i < conns_.size() ? conns_[i]->received.substr(0, count) : std::string();
}

size_t TTcpStandIn::ReceivedSize(size_t i) {
  std::lock_guard<std::mutex> lock(m_);
  return i < conns_.size() ? conns_[i]->received.size() : 0;
}

bool TTcpStandIn::Closed(size_t i) {
  std::lock_guard<std::mutex> lock(m_);
  return i < conns_.size() && conns_[i]->closed;
}

void TTcpStandIn::Send(size_t i, std::string bytes, std::shared_ptr<TGate> gate) {
  std::unique_lock<std::mutex> lock(m_);
  Conn& c = At(i);
  c.out.push_back({std::move(bytes), std::move(gate), false});
  mostQueued_ = std::max(mostQueued_, c.out.size());
  lock.unlock();
  c.cv.notify_one();
}

void TTcpStandIn::Drop(size_t i) {
  std::unique_lock<std::mutex> lock(m_);
  Conn& c = At(i);
  c.out.push_back({{}, nullptr, true});
  lock.unlock();
  c.cv.notify_one();
}

void TTcpStandIn::Reset(size_t i) {
  std::lock_guard<std::mutex> lock(m_);
  Conn& c = At(i);
  if (c.fd < 0) return;
  // A zero linger turns the close into a reset.
  linger hard{1, 0};
  ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  // Wakes the reader without telling the peer anything; the close then resets.
  ::shutdown(c.fd, SHUT_RD);
  ::close(c.fd);
  c.fd = -1;
}

std::shared_ptr<TGate> TTcpStandIn::NewGate() {
  auto gate = std::make_shared<TGate>();
  std::lock_guard<std::mutex> lock(m_);
  gates_.push_back(gate);
  if (stopping_) gate->Open();
  return gate;
}

}  // namespace standin
