#pragma once
// A direct link between two users. Everything goes through the relay servers, except
// media frames, which go over UDP whenever UDP has worked within the last minute.
// The two ends punch through their NATs: each learns its outside address from the
// relay server's UDP port and announces it over the relay; then each sends a punch
// to the other's announced address, and the first punch or reply that arrives names
// the peer. Only what comes from the addresses the relay vouched for counts.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "transport/BaseUdpSocket.h"
#include "transport/ImMessage.h"
#include "transport/RelayClient.h"

namespace vizu {

class IPeerLink;
class TIM_Mivo_LS_Client;
struct TPeerEntry;

class TIM_Mivo_TRS_Client {
 public:
  using TPeerMessageEvent = std::function<void(int32_t UserId, IM_Mivo_Message_Class& Message)>;

  // A packet received by UDP is taken while header and data stay below this.
  static constexpr int32_t kMaxUdpPacket = 8000;
  // Media relayed while at most this many messages wait on the relay.
  static constexpr int32_t kMaxRelayQueue = 4;
  static constexpr int32_t kMaxRepunches = 6;

  // UdpPort is the relay server's UDP port, where the own outside address is asked.
  TIM_Mivo_TRS_Client(TSocketComponent* AOwner, std::string RelayHost, int32_t RelayPort, int32_t UdpPort,
                      std::string MediaHost, int32_t MediaPort, int32_t RemoteId, int32_t LocalId);
  virtual ~TIM_Mivo_TRS_Client();
  TIM_Mivo_TRS_Client(const TIM_Mivo_TRS_Client&) = delete;
  TIM_Mivo_TRS_Client& operator=(const TIM_Mivo_TRS_Client&) = delete;

  // Any thread (the main thread, the voice capture's device thread).
  void SendMessage(const IM_Mivo_Message_Class& Message);
  // Stops the relay links (they end and free themselves) and closes the UDP port.
  void FreeLinks();

  int LocalUdpPort();
  // A punch exchange or received data within the last minute named the peer.
  bool UdpWorking();
  // Packets begun by UDP whose other pieces have not come yet.
  size_t PendingUdpGroups();

  TPeerMessageEvent OnMessage;                          // main thread
  std::function<void(TIM_Mivo_TRS_Client*)> OnClosed;  // main thread, when the relay link ended
  int32_t UserId = 0;     // the other user's, passed with OnMessage
  int32_t SessionId = 0;

 protected:
  // The relay's queue and its send, apart so that a test can watch what is relayed.
  virtual int32_t RelayQueueCount(TIM_Mivo_RS_Client& Link) { return Link.GetQueueCount(); }
  virtual void RelaySend(TIM_Mivo_RS_Client& Link, const IM_Mivo_Message_Class& Message) { Link.SendMessage(Message); }

 private:
  struct TAddress {
    uint32_t Ip = 0;  // network byte order
    int32_t Port = 0;
    bool operator==(const TAddress&) const = default;
  };

  // All below run with lock_ held.
  bool TrySendUdp(const IM_Mivo_Message_Class& Message);
  void SendUdp(const IM_Mivo_Message_Class& Message);
  void SendControl(uint32_t Type, const std::string& Host, int32_t Port);
  void QueryOwnAddress();
  void SendPunchHole();
  void SendPortNotice();
  void Punch(IM_Mivo_Message_Class& Notice);
  TIM_Mivo_RS_Client* ChooseMediaRelay();
  void SendByRelay(TIM_Mivo_RS_Client* Link, const IM_Mivo_Message_Class& Message);

  // Main thread.
  bool KnownSender(const TAddress& From);
  void DealDatagram(TIMPacket& Packet);
  void DealRelayMessage(IM_Mivo_Message_Class& Message);
  void FireClosed();
  TIM_Mivo_RS_Client* StartRelay(const std::string& Host, int32_t Port);

  // The UDP state, the relay links and everything sent through them: the main thread
  // and the voice thread both send.
  std::mutex lock_;
  TSocketComponent* owner_;
  TIM_Mivo_RS_Client* relay_ = nullptr;
  TIM_Mivo_RS_Client* mediaRelay_ = nullptr;
  std::unique_ptr<TIM_Mivo_Base_UDP_Socket> udp_;
  std::string relayHost_;
  int32_t serverUdpPort_;
  TAddress relayUdp_;  // where address echoes may come from
  std::string ownOutIP_;
  int32_t ownOutPort_ = 0;
  std::string ownInIP_;
  int32_t ownInPort_ = 0;
  TAddress peer_;
  std::vector<TAddress> announced_;  // by the other end's last notice
  rtl::TDateTime lastPunch_;
  rtl::TDateTime lastUdp_;
  int32_t repunchCount_ = 0;
  uint32_t lastRelayedVideo_ = 0;
  std::string mediaHost_;
  int32_t mediaPort_;
  int32_t remoteId_, localId_;
};

// The peer link a login-server client keeps for an entry whose relay is now known:
// its messages and its end go to the client, and it frees itself on the main thread
// once its links are ended or its relay link has ended.
IPeerLink* CreatePeerLink(TIM_Mivo_LS_Client& Client, TSocketComponent* Owner, const TPeerEntry& Entry);

}  // namespace vizu
