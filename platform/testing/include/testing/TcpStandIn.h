#pragma once
// A raw TCP server on 127.0.0.1 at a free port that plays a messaging server in
// tests. It keeps every byte each connection sent, in order; the test scripts what
// goes back, byte for byte, each piece optionally held on a gate the test opens, and
// can close or reset a connection or refuse new ones. Stand-in servers that answer
// (log-in, relay, room) hook OnReceive.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/StandInServer.h"

namespace standin {

class TTcpStandIn {
 public:
  TTcpStandIn();
  ~TTcpStandIn();
  TTcpStandIn(const TTcpStandIn&) = delete;
  TTcpStandIn& operator=(const TTcpStandIn&) = delete;

  int Port() const { return port_; }
  // Connections accepted so far; they are numbered from 0 in that order.
  size_t Connections();
  // What connection i has sent so far: every byte, or only the first count.
  std::string Received(size_t i, size_t count = std::string::npos);
  // How many bytes connection i has sent so far; cheap enough to poll.
  size_t ReceivedSize(size_t i);
  bool Closed(size_t i);  // the peer closed connection i (or it was dropped)
  // The most pieces one connection has had waiting to go out at once since the last
  // take, and from now on counted anew: a server that keeps up with its users never
  // lets them pile up.
  size_t TakeMostQueued();

  // Sends bytes on connection i (which may not have arrived yet), after what was
  // scripted before it and once gate, when given, is open.
  void Send(size_t i, std::string bytes, std::shared_ptr<TGate> gate = nullptr);
  // An orderly close of connection i once everything scripted before has gone out.
  void Drop(size_t i);
  // Resets connection i at once (the peer sees the link break).
  void Reset(size_t i);
  // New connections are refused from now on.
  void StopListening();
  // After StopListening: new connections are taken again, on the same port.
  void ListenAgain();
  std::shared_ptr<TGate> NewGate();

  // Called on the connection's reader thread after bytes arrived, with everything
  // that connection has sent so far. Set before the first connection arrives.
  std::function<void(size_t i, const std::string& received)> OnReceive;
  // Called on the connection's reader thread once connection i has ended (closed by
  // the peer, reset, or ended by the stand-in). Set before the first connection.
  std::function<void(size_t i)> OnClosed;

 private:
  struct Conn;
  Conn& At(size_t i);  // under m_
  // Binds the port (a free one the first time) and starts accepting.
  void Listen();
  void AcceptLoop();
  void ReadLoop(Conn& c, size_t i);
  void WriteLoop(Conn& c);

  int listenFd_ = -1;
  int port_ = 0;
  std::thread acceptThread_;
  std::mutex m_;
  bool stopping_ = false;
  size_t accepted_ = 0;
  size_t mostQueued_ = 0;
  std::vector<std::unique_ptr<Conn>> conns_;
  std::vector<std::shared_ptr<TGate>> gates_;
};

}  // namespace standin
