#pragma once
// The relay server's UDP port for tests, on 127.0.0.1 at a free port: every address
// query (type 772) is answered from its own thread (after ReplyDelay()) with an echo
// (type 771) whose data is the sender's address as the server saw it: the IP text as
// a short string of at most 20 characters, then the port as int32. Other datagrams
// are counted and left unanswered.
#include <atomic>
#include <memory>
#include <string>

namespace standin {

class TUdpStandIn {
 public:
  TUdpStandIn();
  ~TUdpStandIn();
  TUdpStandIn(const TUdpStandIn&) = delete;
  TUdpStandIn& operator=(const TUdpStandIn&) = delete;

  int Port() const;
  // From now on the echoes carry these data bytes instead of the sender's address.
  void SetEchoData(std::string data);
  int Queries() const;  // address queries answered
  int Others() const;   // other datagrams

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace standin
