#pragma once
// A relay server on 127.0.0.1 at a free port: acknowledges every relay log-in
// ("RSLogIn" → "RSLogInAck") and forwards each other frame, unchanged, to the
// connection that logged in as the sender's remote end, holding it until that end
// has logged in.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "testing/TcpStandIn.h"
#include "transporttesting/Frames.h"

namespace standin {

class TRelayStandIn {
 public:
  TRelayStandIn();
  int Port() const { return tcp_.Port(); }
  // MAC values (or "binary" for a frame without one) forwarded from the end that
  // logged in with this local id, in order.
  std::vector<std::string> From(int32_t localId);
  size_t Count(int32_t localId, const std::string& what);
  // Ends that have logged in so far.
  size_t LoggedIn();

 private:
  struct TEnd {
    TFrameReader Reader;
    bool LoggedIn = false;
    int32_t Local = 0, Remote = 0;
  };
  void Take(size_t i, const std::string& received);

  std::mutex m_;
  std::map<size_t, TEnd> ends_;
  std::map<int32_t, std::vector<std::string>> forwarded_;
  // For an end not logged in yet, by its local and remote id: one user's links to
  // several others share the local id.
  std::map<std::pair<int32_t, int32_t>, std::vector<std::string>> held_;
  // Last: its reader threads use the members above until it is gone.
  TTcpStandIn tcp_;
};

}  // namespace standin
