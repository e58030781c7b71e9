#pragma once
// A UDP port of the peer links: datagrams go out from any thread and come in on the
// main thread, one call per datagram, in the order they arrived. The socket's own
// thread does all the socket work, so a sender never waits for the network.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace net {

class TUdpSocket {
 public:
  // Data, and the sender's IPv4 address in network byte order with its port.
  using TDatagramEvent = std::function<void(std::string_view data, uint32_t ip, int port)>;
  // Where a taken port looks next; the default draws from the peer links' range.
  using TPortPicker = std::function<int()>;

  // Binds to port on every local address with send and receive buffers of
  // bufferBytes each. When the port is taken, another is drawn from pickPort (a few
  // tries), and at last the system picks one. Bound() says whether any worked.
  static constexpr int kDefaultBufferBytes = 65536;
  TUdpSocket(int port, TDatagramEvent onDatagram, TPortPicker pickPort = {}, int bufferBytes = kDefaultBufferBytes);
  // No event comes after this returns; destroy on the main thread.
  ~TUdpSocket();
  TUdpSocket(const TUdpSocket&) = delete;
  TUdpSocket& operator=(const TUdpSocket&) = delete;

  bool Bound() const;
  int LocalPort() const;

  // Queued to the socket's thread; send errors are dropped, as a lost datagram would be.
  // ip is in network byte order.
  void SendTo(uint32_t ip, int port, std::string data);
  // A host that is neither dotted text nor a name that resolves goes to 127.0.0.1.
  void SendTo(const std::string& host, int port, std::string data);

  // The local port range of the peer links: 1024 + 0..4999.
  static int DrawPort();

 private:
  struct TState;
  std::shared_ptr<TState> state_;
};

// Dotted text of an address in network byte order, and back (0 when not dotted text).
std::string IpToText(uint32_t ip);
uint32_t TextToIp(const std::string& text);
// Dotted text, or else the first IPv4 address the name resolves to; 0 when none.
// A name lookup blocks: hand it dotted text where that is what the caller has.
uint32_t ResolveIpv4(const std::string& host);
// The local address the system sends from towards ip (network byte order), as
// dotted text; "" when there is no route. Nothing is sent.
std::string LocalIpv4Towards(uint32_t ip);

}  // namespace net
