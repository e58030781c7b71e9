#pragma once
// A TCP connection used as a blocking socket by one client thread: what arrives
// collects in an input buffer, reads take it from there, and every wait has a
// bound, so the client's loop keeps control of its own pace.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace net {

class TTcpSocket {
 public:
  // Received bytes held at most; a peer that sends more waits for reads to take them.
  static constexpr size_t kInputLimit = size_t{4} << 20;

  TTcpSocket();
  ~TTcpSocket();
  TTcpSocket(const TTcpSocket&) = delete;
  TTcpSocket& operator=(const TTcpSocket&) = delete;

  // False when the host is unknown, the connection is refused, or it is not up
  // within timeoutMs.
  bool Connect(const std::string& host, int32_t port, int timeoutMs);
  // Notices a close or reset by the peer without failing. Bytes that arrived
  // before the close still count: the connection stays readable until they are read.
  bool CheckForDisconnect();
  bool Connected() const;
  // Received bytes not read yet.
  size_t InputBuffered();
  // Waits up to ms for more bytes; false only when the connection is lost.
  bool WaitForData(int ms);
  // The next count bytes received, left to be read; false while fewer are here.
  bool Peek(void* buffer, size_t count);
  // Takes count bytes, waiting as long as the connection lives; false when it ends first.
  bool Read(void* buffer, size_t count);
  // Writes every byte; false when the connection fails.
  bool Write(const void* data, size_t count);
  void Disconnect();
  // The local end's address ("" when not connected).
  std::string LocalAddress() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net
