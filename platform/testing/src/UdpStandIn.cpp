#include "testing/UdpStandIn.h"

#include <array>
#include <asio.hpp>
#include <mutex>
#include <thread>

#include "rtl/ByteRecord.h"
#include "testing/StandInServer.h"

namespace standin {

namespace {
using asio::ip::udp;
constexpr int kHeaderBytes = 30;
constexpr int32_t kAddressQuery = 772;
constexpr int32_t kAddressEcho = 771;

std::string AddressEcho(const udp::endpoint& from, const std::string& forced) {
  rtl::TByteWriter data;
  if (forced.empty()) data.ShortString(from.address().to_string(), 21).I32(from.port());
  else data.Bytes(forced);
  rtl::TByteWriter w;
  w.I32(kAddressEcho).I32(static_cast<int32_t>(data.Size())).I32(0).I16(static_cast<int16_t>(data.Size()));
  w.Zeros(kHeaderBytes - w.Size()).Bytes(data.Data());
  return w.Data();
}
}  // namespace

struct TUdpStandIn::TState {
  asio::io_context io;
  udp::socket socket{io, udp::endpoint(asio::ip::address_v4::loopback(), 0)};
  std::array<char, 65536> buffer{};
  udp::endpoint from;
  std::atomic<int> queries{0}, others{0};
  std::mutex echoLock;
  std::string echoData;
  std::thread thread;

  void Echo(const udp::endpoint& to, std::string echo) {
    auto send = [this, to, echo] {
      // Counted first: the sender may read the echo before a count after it.
      ++queries;
      asio::error_code sendError;
      socket.send_to(asio::buffer(echo), to, 0, sendError);
    };
    if (ReplyDelay().count() == 0) return send();
    auto timer = std::make_shared<asio::steady_timer>(io, ReplyDelay());
    timer->async_wait([timer, send](const asio::error_code& ec) {
      if (!ec) send();
    });
  }

  void Receive() {
    socket.async_receive_from(asio::buffer(buffer), from, [this](const asio::error_code& ec, size_t n) {
      if (ec == asio::error::operation_aborted) return;
      if (!ec) {
        rtl::TByteReader r(std::string_view(buffer.data(), n));
        if (n >= kHeaderBytes && r.I32() == kAddressQuery) {
          std::string forced;
          {
            std::lock_guard<std::mutex> lock(echoLock);
            forced = echoData;
          }
          Echo(from, AddressEcho(from, forced));
        } else {
          ++others;
        }
      }
      Receive();
    });
  }
};

TUdpStandIn::TUdpStandIn() : state_(std::make_unique<TState>()) {
  state_->Receive();
  state_->thread = std::thread([s = state_.get()] {
    NameStandInThread();
    s->io.run();
  });
}

TUdpStandIn::~TUdpStandIn() {
  asio::post(state_->io, [s = state_.get()] {
    asio::error_code ec;
    s->socket.close(ec);
    s->io.stop();  // echoes still held by ReplyDelay() are not sent
  });
  state_->thread.join();
}

int TUdpStandIn::Port() const { return state_->socket.local_endpoint().port(); }
void TUdpStandIn::SetEchoData(std::string data) {
  std::lock_guard<std::mutex> lock(state_->echoLock);
  state_->echoData = std::move(data);
}

int TUdpStandIn::Queries() const { return state_->queries; }
int TUdpStandIn::Others() const { return state_->others; }

}  // namespace standin
