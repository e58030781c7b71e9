/*
 * Joins two connections whose local and remote ids mirror each other and passes the frames of each
 * to the other unchanged. Take handles the log-in, then relays, or holds a frame while the partner
 * has not logged in. What each local id sent is noted in forwarded_ for the counting methods,
 * under the same lock.
 */
#include "transporttesting/RelayStandIn.h"

#include <algorithm>

namespace standin {

TRelayStandIn::TRelayStandIn() {
  tcp_.OnReceive = [this](size_t i, const std::string& received) { Take(i, received); };
}

std::vector<std::string> TRelayStandIn::From(int32_t localId) {
  std::lock_guard<std::mutex> lock(m_);
  return forwarded_[localId];
}

size_t TRelayStandIn::Count(int32_t localId, const std::string& what) {
  auto all = From(localId);
  return static_cast<size_t>(std::count(all.begin(), all.end(), what));
}

size_t TRelayStandIn::LoggedIn() {
  std::lock_guard<std::mutex> lock(m_);
  return static_cast<size_t>(std::count_if(ends_.begin(), ends_.end(), [](auto& e) { return e.second.LoggedIn; }));
}

void TRelayStandIn::Take(size_t i, const std::string& received) {
  std::lock_guard<std::mutex> lock(m_);
  TEnd& end = ends_[i];
  for (auto& frame : end.Reader.Take(received)) {
    const std::string mac = frame.Message.GetValue("MAC");
    if (mac == "RSLogIn") {
      end.LoggedIn = true;
      end.Local = frame.Message.GetIntValue("RSLocalID", 0);
      end.Remote = frame.Message.GetIntValue("RSRemoteID", 0);
      tcp_.Send(i, MakeMessage({{"MAC", "RSLogInAck"}}).Packed());
      // What the other end sent before this one logged in.
      const std::pair<int32_t, int32_t> key{end.Local, end.Remote};
      for (const std::string& held : held_[key]) tcp_.Send(i, held);
      held_.erase(key);
      continue;
    }
    forwarded_[end.Local].push_back(mac.empty() ? "binary" : mac);
    bool delivered = false;
    for (auto& [j, other] : ends_) {
      if (j == i || !other.LoggedIn || other.Local != end.Remote || other.Remote != end.Local) continue;
      tcp_.Send(j, frame.Bytes);
      delivered = true;
    }
    // Stored under the receiver's view of the pair: a frame from local 5 to remote 9 waits under
    // 9, 5, the key that end builds when it logs in.
    if (!delivered) held_[{end.Remote, end.Local}].push_back(frame.Bytes);
  }
}

}  // namespace standin
