/*
 * Logs in to a relay for a pair of ids and holds messages back until the relay accepts. Before
 * RSLogInAck, SendMessage keeps packed messages in pending_, up to kMaxPending; the ack sends
 * them, and later messages take the base class's queue.
 */
#include "transport/RelayClient.h"

namespace vizu {

TIM_Mivo_RS_Client::TIM_Mivo_RS_Client(TSocketComponent* AOwner, std::string Host, int32_t Port, int32_t RemoteId,
                                       int32_t LocalId)
    : TIM_Mivo_Base_TCP_Client(AOwner, std::move(Host), Port, kIdleInterval), remoteId_(RemoteId), localId_(LocalId) {}

void TIM_Mivo_RS_Client::FillLogIn(IM_Mivo_Message_Class& Message) {
  Message.AddValue("MAC", "RSLogIn");
  Message.AddValue("RSLocalID", std::to_string(localId_));
  Message.AddValue("RSRemoteID", std::to_string(remoteId_));
}

void TIM_Mivo_RS_Client::SendMessage(const IM_Mivo_Message_Class& Message) {
  {
    std::lock_guard<std::mutex> lock(pendingLock_);
    if (!loggedIn_) {
      if (Message.GetPackedSize() > 0 && pending_.size() < kMaxPending) pending_.push_back(Message.Packed());
      return;
    }
  }
  TIM_Mivo_Base_TCP_Client::SendMessage(Message);
}

size_t TIM_Mivo_RS_Client::PendingCount() {
  std::lock_guard<std::mutex> lock(pendingLock_);
  return pending_.size();
}

void TIM_Mivo_RS_Client::HandleMessage(IM_Mivo_Message_Class& Message) {
  const std::string mac = Message.GetValue("MAC");
  if (!loggedIn_) {
    if (mac != "RSLogInAck") return;
    std::lock_guard<std::mutex> lock(pendingLock_);
    loggedIn_ = true;
    // The lock is held through the flush, so a SendMessage on another thread cannot put a newer
    // message among the waiting ones.
    for (const std::string& entry : pending_) SendBufferClient(entry.data(), static_cast<int32_t>(entry.size()));
    pending_.clear();
    return;
  }
  if (mac == "RSOffLineAck") {
    Stop();
    return;
  }
  TIM_Mivo_Base_TCP_Client::HandleMessage(Message);
}

}  // namespace vizu
