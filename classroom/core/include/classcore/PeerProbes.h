#pragma once
// The client's own UDP port: probes between users (768 asks, 770 answers, 771 closes
// the exchange), the peer table of who answered and from which port, the own outside
// address asked of a relay server's UDP port (772, echoed as 771), and binary messages
// sent straight to a user once the probes went through.
//
// What a datagram claims is checked against what the client knows: a probe's record
// counts only for its own sender, only a user whose probe answer came from the
// address the client holds for that user is reached, or heard, directly, and only
// with what users send each other (chat, media, profiles), never a server's message.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "classcore/ClientParts.h"
#include "classlogic/HoleList.h"
#include "rtl/DateTime.h"
#include "transport/BaseUdpSocket.h"

namespace vizu {

class TPeerProbes {
 public:
  // A user is reached directly this long after its last datagram.
  static constexpr double kDirectFresh = 60.0 / rtl::kSecondsPerDay;

  // Bound to LocalPort, or to another port when that one is taken.
  TPeerProbes(IClientCore& Client, int LocalPort);
  TPeerProbes(const TPeerProbes&) = delete;
  TPeerProbes& operator=(const TPeerProbes&) = delete;

  int LocalPort() const { return udp_.LocalPort(); }
  const THoleList& Holes() const { return holes_; }

  // A bare probe header of this type to a user the client knows with a public address.
  void SendProbe(int32_t UserId, uint32_t Type);
  void SendUdp(const TIMPacket& Packet);
  // Asks a relay server's UDP port for the own outside address; its echo sets the own
  // record's public address and port.
  void QueryOwnAddress(const std::string& Host, int Port);
  // Sends a binary message to its target over UDP when the probes with that user went
  // through lately; false when it must go another way.
  bool SendDirect(const TIMPacketHeader& Header, std::string_view Data);
  bool ReachesDirectly(int32_t UserId) const;
  // The user came on line, changed, left or went off line: its hole is forgotten.
  void RemoveHole(int32_t UserId);
  void Clear();

  // One packet as the port joined it, on the main thread: a probe is answered, any
  // other message goes to the client's dispatcher when its sender may speak directly.
  void PacketReceived(TIMPacket& Packet);

 private:
  struct TDirect {
    uint32_t Ip = 0;
    int32_t Port = 0;
    rtl::TDateTime LastHeard = 0;
  };
  void Answer(uint32_t Type, const TIMPacket& To);
  void HoleAnswered(const TIMPacket& Packet);
  bool IsAddressEcho(const TIMPacket& Packet) const;
  bool KnownAddressOf(int32_t UserId, uint32_t Ip);

  IClientCore& client_;
  THoleList holes_;
  std::map<int32_t, TDirect> direct_;
  uint32_t echoIp_ = 0;
  int32_t echoPort_ = 0;
  TIM_Mivo_Base_UDP_Socket udp_;  // last: its packets reach the members above
};

}  // namespace vizu
