#include "net/TcpSocket.h"

#include <poll.h>

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

namespace net {

namespace {
constexpr int kWriteStallMs = 30000;
}  // namespace

struct TTcpSocket::Impl {
  asio::io_context io;
  asio::ip::tcp::socket socket{io};
  // What arrived and was not read yet is input[head..]: reads move head, and the
  // bytes before it go only once they are at least half the buffer.
  std::string input;
  size_t head = 0;
  // Written by the reading thread, read by a writer on another thread.
  std::atomic<bool> connected{false};

  size_t Buffered() const { return input.size() - head; }

  void Take(void* buffer, size_t count) {
    std::memcpy(buffer, input.data() + head, count);
    head += count;
    if (head == input.size()) {
      input.clear();
      head = 0;
    } else if (head >= input.size() / 2) {
      input.erase(0, head);
      head = 0;
    }
  }

  // Moves what the socket holds into the input buffer, up to kInputLimit: past it the
  // peer waits until reads make room. False when the peer closed or the link broke.
  bool Pull() {
    if (!connected) return false;
    char chunk[65536];
    while (Buffered() < kInputLimit) {
      std::error_code ec;
      const size_t room = std::min(sizeof chunk, kInputLimit - Buffered());
      size_t n = socket.read_some(asio::buffer(chunk, room), ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) return true;
      if (ec) {
        // The socket stays open until Disconnect: another thread may be writing to it.
        connected = false;
        return false;
      }
      input.append(chunk, n);
      if (n < room) return true;
    }
    return true;
  }

  // Runs the pending wait for at most ms; cancels it when it did not complete.
  void RunFor(int ms, const bool& done) {
    io.restart();
    io.run_for(std::chrono::milliseconds(ms));
    if (!done) {
      std::error_code ec;
      socket.cancel(ec);
      io.restart();
      io.run();
    }
  }

  void Close() {
    connected = false;
    std::error_code ec;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }
};

TTcpSocket::TTcpSocket() : impl_(std::make_unique<Impl>()) {}

TTcpSocket::~TTcpSocket() { Disconnect(); }

bool TTcpSocket::Connect(const std::string& host, int32_t port, int timeoutMs) {
  Disconnect();
  std::error_code ec;
  asio::ip::tcp::resolver resolver(impl_->io);
  auto endpoints = resolver.resolve(host, std::to_string(port), ec);
  if (ec) return false;
  bool done = false;
  std::error_code result;
  asio::async_connect(impl_->socket, endpoints, [&](const std::error_code& e, const asio::ip::tcp::endpoint&) {
    result = e;
    done = true;
  });
  impl_->RunFor(timeoutMs, done);
  if (!done || result) {
    impl_->Close();
    return false;
  }
  impl_->socket.set_option(asio::ip::tcp::no_delay(true), ec);
  impl_->socket.non_blocking(true, ec);
  if (ec) {
    impl_->Close();
    return false;
  }
  impl_->connected = true;
  return true;
}

bool TTcpSocket::CheckForDisconnect() {
  impl_->Pull();
  return Connected();
}

bool TTcpSocket::Connected() const { return impl_->connected || impl_->Buffered() > 0; }

size_t TTcpSocket::InputBuffered() {
  impl_->Pull();
  return impl_->Buffered();
}

bool TTcpSocket::WaitForData(int ms) {
  const size_t before = impl_->Buffered();
  if (!impl_->Pull()) return false;
  if (impl_->Buffered() > before || impl_->Buffered() >= kInputLimit || ms <= 0) return true;
  bool done = false;
  impl_->socket.async_wait(asio::ip::tcp::socket::wait_read, [&](const std::error_code&) { done = true; });
  impl_->RunFor(ms, done);
  return impl_->Pull();
}

bool TTcpSocket::Peek(void* buffer, size_t count) {
  impl_->Pull();
  if (impl_->Buffered() < count) return false;
  std::memcpy(buffer, impl_->input.data() + impl_->head, count);
  return true;
}

bool TTcpSocket::Read(void* buffer, size_t count) {
  // More than the buffer may hold goes across in pieces.
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    if (impl_->Buffered() == 0 && !WaitForData(1000) && impl_->Buffered() == 0) return false;
    const size_t n = std::min(count, impl_->Buffered());
    impl_->Take(out, n);
    out += n, count -= n;
  }
  return true;
}

bool TTcpSocket::Write(const void* data, size_t count) {
  if (!impl_->connected) return false;
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    std::error_code ec;
    size_t n = impl_->socket.write_some(asio::buffer(p, count), ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      // The socket is non-blocking for the reads, so Asio's own wait would not
      // wait: poll for room, giving up on a peer that takes nothing for long.
      pollfd p{impl_->socket.native_handle(), POLLOUT, 0};
      if (::poll(&p, 1, kWriteStallMs) <= 0) return false;
      continue;
    }
    if (ec) return false;
    p += n;
    count -= n;
  }
  return true;
}

void TTcpSocket::Disconnect() {
  impl_->Close();
  impl_->input.clear();
  impl_->head = 0;
}

std::string TTcpSocket::LocalAddress() const {
  std::error_code ec;
  auto endpoint = impl_->socket.local_endpoint(ec);
  return ec ? std::string() : endpoint.address().to_string();
}

}  // namespace net
