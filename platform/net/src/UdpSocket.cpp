/*
 * Sends and receives IPv4 datagrams on one background thread per socket. The constructor binds and
 * queues the first receive before the thread starts; from then on sends and the final close are
 * posted to that thread, so the socket is used there alone. Arriving datagrams are copied and
 * passed through rtl::CallAfter to the owner's callback. Addresses held as uint32_t are in network
 * byte order throughout.
 */
#include "net/UdpSocket.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <array>
#include <asio.hpp>
#include <atomic>
#include <thread>

#include "rtl/Log.h"
#include "rtl/Random.h"
#include "rtl/Services.h"

namespace net {

namespace {
using asio::ip::udp;
constexpr int kBufferBytes = 65536;  // the largest datagram
constexpr int kPortTries = 10;
}  // namespace

// Shared, because the pending receive and queued deliveries each hold a reference and may outlast
// the TUdpSocket.
struct TUdpSocket::TState {
  asio::io_context io;
  // Keeps io.run() from returning while nothing is pending, as after a failed bind.
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  udp::socket socket{io};
  std::array<char, kBufferBytes> buffer{};
  udp::endpoint from;
  TDatagramEvent onDatagram;
  // Cleared by the owner on the main thread; datagrams still queued there are dropped.
  std::atomic<bool> alive{true};
  std::thread thread;
  int port = 0;

  int socketBufferBytes = kBufferBytes;

  // A failed bind closes the socket again, so the next try can reopen it. With wanted 0 the system
  // picks the port, hence the read-back.
  bool Bind(int wanted) {
    asio::error_code ec;
    socket.open(udp::v4(), ec);
    if (ec) return false;
    socket.set_option(asio::socket_base::receive_buffer_size(socketBufferBytes), ec);
    socket.set_option(asio::socket_base::send_buffer_size(socketBufferBytes), ec);
    socket.bind(udp::endpoint(udp::v4(), static_cast<unsigned short>(wanted)), ec);
    if (ec) {
      socket.close(ec);
      return false;
    }
    port = socket.local_endpoint(ec).port();
    return !ec;
  }

  // Only one receive is pending at a time, so buffer and from can be reused. An abort or a closed
  // socket ends the chain and releases self; other errors just start the next receive.
  void Receive(const std::shared_ptr<TState>& self) {
    socket.async_receive_from(asio::buffer(buffer), from, [this, self](const asio::error_code& ec, size_t n) {
      if (ec == asio::error::operation_aborted || !socket.is_open()) return;
      if (!ec && from.address().is_v4()) {
        uint32_t ip = htonl(from.address().to_v4().to_uint());
        int fromPort = from.port();
        // The data is copied since the next receive overwrites buffer; alive is checked at
        // delivery, when the owner may be gone.
        rtl::CallAfter([self, data = std::string(buffer.data(), n), ip, fromPort] {
          if (self->alive && self->onDatagram) self->onDatagram(data, ip, fromPort);
        });
      }
      Receive(self);
    });
  }

  void Send(const udp::endpoint& to, const std::string& data) {
    asio::error_code ec;
    if (socket.is_open()) socket.send_to(asio::buffer(data), to, 0, ec);
  }
};

TUdpSocket::TUdpSocket(int port, TDatagramEvent onDatagram, TPortPicker pickPort, int bufferBytes)
    : state_(std::make_shared<TState>()) {
  state_->socketBufferBytes = bufferBytes;
  state_->onDatagram = std::move(onDatagram);
  if (!pickPort) pickPort = DrawPort;
  bool bound = state_->Bind(port);
  // If port 5000 is taken, up to ten picked ports are tried, then any the system offers. Port 0
  // already asked for that.
  for (int i = 0; !bound && port != 0 && i < kPortTries; ++i) bound = state_->Bind(pickPort());
  if (!bound && port != 0) bound = state_->Bind(0);
  if (!bound) rtl::LogError("UDP bind " + std::to_string(port));
  else state_->Receive(state_);
  TState* s = state_.get();
  s->thread = std::thread([s] {
    try {
      s->io.run();
    } catch (...) {
      rtl::LogCurrentException("UDP socket thread");
    }
  });
}

// Clearing alive first drops queued deliveries. The close aborts the pending receive, releasing
// the work guard lets run() return, and the join keeps the state alive for the raw pointers posted
// to the thread.
TUdpSocket::~TUdpSocket() {
  state_->alive = false;
  TState* s = state_.get();
  asio::post(s->io, [s] {
    asio::error_code ec;
    s->socket.close(ec);
  });
  s->work.reset();
  s->thread.join();
}

bool TUdpSocket::Bound() const { return state_->port != 0; }
int TUdpSocket::LocalPort() const { return state_->port; }

void TUdpSocket::SendTo(uint32_t ip, int port, std::string data) {
  TState* s = state_.get();
  udp::endpoint to(asio::ip::address_v4(ntohl(ip)), static_cast<unsigned short>(port));
  asio::post(s->io, [s, to, data = std::move(data)] { s->Send(to, data); });
}

// The name is looked up on the socket's thread: the caller does not wait, but receiving does. A
// name that does not resolve goes to the loopback address.
void TUdpSocket::SendTo(const std::string& host, int port, std::string data) {
  TState* s = state_.get();
  asio::post(s->io, [s, host, port, data = std::move(data)] {
    asio::error_code ec;
    asio::ip::address_v4 address = asio::ip::make_address_v4(host, ec);
    if (ec) {
      udp::resolver resolver(s->io);
      auto found = resolver.resolve(udp::v4(), host, "", ec);
      address = !ec && !found.empty() ? found.begin()->endpoint().address().to_v4() : asio::ip::address_v4::loopback();
    }
    s->Send(udp::endpoint(address, static_cast<unsigned short>(port)), data);
  });
}

int TUdpSocket::DrawPort() { return 1024 + rtl::Random(5000); }

std::string IpToText(uint32_t ip) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = ip;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

uint32_t TextToIp(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1 ? a.s_addr : 0;
}

// Dotted text needs no lookup; a name blocks the caller until the resolver answers, and the first
// address found is taken.
uint32_t ResolveIpv4(const std::string& host) {
  if (uint32_t ip = TextToIp(host)) return ip;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return 0;
  uint32_t ip = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return ip;
}

// Connecting a UDP socket sends nothing; it only makes the system choose a route, and with it the
// local address.
std::string LocalIpv4Towards(uint32_t ip) {
  asio::io_context io;
  udp::socket probe(io);
  asio::error_code ec;
  probe.open(udp::v4(), ec);
  if (!ec) probe.connect(udp::endpoint(asio::ip::address_v4(ntohl(ip)), 9), ec);
  if (ec) return "";
  auto local = probe.local_endpoint(ec);
  return ec ? "" : local.address().to_string();
}

}  // namespace net
