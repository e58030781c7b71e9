#pragma once
// The connection to a relay server, which forwards everything between two users'
// relay links. Until the relay acknowledges the login, what is offered waits in a
// bounded pending list; the acknowledgement sends it all at once, in order.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "transport/TcpClientBase.h"

namespace vizu {

class TIM_Mivo_RS_Client : public TIM_Mivo_Base_TCP_Client {
 public:
  // The relay link neither keeps the line alive nor reconnects for silence.
  static constexpr int32_t kIdleInterval = 50000;
  // As many as the send queue takes once the relay has answered.
  static constexpr size_t kMaxPending = 80;

  TIM_Mivo_RS_Client(TSocketComponent* AOwner, std::string Host, int32_t Port, int32_t RemoteId, int32_t LocalId);

  void SendMessage(const IM_Mivo_Message_Class& Message) override;
  bool LoggedIn() const { return loggedIn_; }
  size_t PendingCount();

 protected:
  void HandleMessage(IM_Mivo_Message_Class& Message) override;
  void FillLogIn(IM_Mivo_Message_Class& Message) override;

 private:
  const int32_t remoteId_;
  const int32_t localId_;
  // Guards the pending list and the switch to logged in, so nothing offered while the
  // acknowledgement is handled is left behind in the list.
  std::mutex pendingLock_;
  std::deque<std::string> pending_;
  std::atomic<bool> loggedIn_{false};
};

}  // namespace vizu
