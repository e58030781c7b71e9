#include "classcore/PeerProbes.h"

#include <cstring>

#include "net/UdpSocket.h"
#include "rtl/ByteRecord.h"
#include "rtl/Services.h"

namespace vizu {

namespace {
// The address echo: the IP text as a short string of at most 20, then the port.
constexpr size_t kEchoIpField = 21;
constexpr size_t kEchoBytes = kEchoIpField + 4;

// What users send each other: chat text, media and profiles. The server's messages
// (log-in, forced log-out, lists) never come from a user's port.
bool IsPeerType(uint32_t Type) {
  const uint32_t low = Type % 65536;
  return low == 289 || low == 290 || (low >= 4097 && low <= 4106);
}

}  // namespace

// Video between users comes in bursts of whole frames: the client's port queues
// more of them than a peer link's.
constexpr int kClientSocketBuffer = 655360;

TPeerProbes::TPeerProbes(IClientCore& Client, int LocalPort)
    : client_(Client),
      udp_(LocalPort, [this](TIM_Mivo_Base_UDP_Socket&, TIMPacket& p) { client_.MessageReady(p); }, {},
           kClientSocketBuffer) {}

void TPeerProbes::SendUdp(const TIMPacket& Packet) { udp_.SendPacket(Packet); }

void TPeerProbes::SendProbe(int32_t UserId, uint32_t Type) {
  const TUserRecord* user = client_.FindUser(UserId);
  if (!user) return;
  if (user->PublicIP == 0) return;
  TIMPacket probe;
  // Two users behind one router reach each other only inside it.
  const bool sameRouter = user->PublicIP == client_.OwnRecord().PublicIP;
  probe.IP = static_cast<uint32_t>(sameRouter ? user->LocalIP : user->PublicIP);
  probe.Port = sameRouter ? user->LocalPort : user->PublicPort;
  probe.Port = holes_.ProbePort(UserId, probe.Port);
  probe.Header.Type = Type;
  probe.Header.Sender = client_.OwnRecord().UserId;
  probe.Header.Target = UserId;
  SendUdp(probe);
}

void TPeerProbes::QueryOwnAddress(const std::string& Host, int Port) {
  echoIp_ = net::ResolveIpv4(Host);
  echoPort_ = Port;
  TIMPacket query;
  query.Header.Type = kUdpAddressQuery;
  query.Header.Sender = client_.OwnRecord().UserId;
  query.IP = echoIp_;
  query.Port = Port;
  SendUdp(query);
}

bool TPeerProbes::ReachesDirectly(int32_t UserId) const {
  const auto it = direct_.find(UserId);
  return it != direct_.end() && it->second.LastHeard + kDirectFresh >= rtl::Now();
}

bool TPeerProbes::SendDirect(const TIMPacketHeader& Header, std::string_view Data) {
  if (Header.Target == 0 || !IsPeerType(Header.Type) || !ReachesDirectly(Header.Target)) return false;
  const TDirect& to = direct_[Header.Target];
  TIMPacket packet;
  packet.Header = Header;
  packet.Data.assign(Data);
  packet.IP = to.Ip;
  packet.Port = to.Port;
  SendUdp(packet);
  return true;
}

void TPeerProbes::RemoveHole(int32_t UserId) {
  holes_.Remove(UserId);
  direct_.erase(UserId);
}

void TPeerProbes::Clear() {
  holes_ = THoleList();
  direct_.clear();
}

// ---- receiving ----

void TPeerProbes::Answer(uint32_t Type, const TIMPacket& To) {
  // To where the datagram came from: that is where the other end listens, even when
  // the client holds no address for it.
  TIMPacket answer;
  answer.Header.Type = Type;
  answer.Header.Sender = client_.OwnRecord().UserId;
  answer.Header.Target = To.Header.Sender;
  answer.IP = To.IP;
  answer.Port = To.Port;
  SendUdp(answer);
}

bool TPeerProbes::KnownAddressOf(int32_t UserId, uint32_t Ip) {
  const TUserRecord* user = client_.FindUser(UserId);
  if (!user || Ip == 0) return false;
  return Ip == static_cast<uint32_t>(user->PublicIP) || Ip == static_cast<uint32_t>(user->LocalIP);
}

void TPeerProbes::HoleAnswered(const TIMPacket& Packet) {
  const int32_t sender = Packet.Header.Sender;
  if (const int32_t answer = holes_.ProbeReceived(static_cast<int32_t>(Packet.Header.Type), sender, Packet.Port))
    Answer(static_cast<uint32_t>(answer), Packet);
  // Anyone can write any sender into a datagram: only an answer from the user's own
  // address opens the direct way to it.
  if (KnownAddressOf(sender, Packet.IP)) direct_[sender] = {Packet.IP, Packet.Port, rtl::Now()};
}

bool TPeerProbes::IsAddressEcho(const TIMPacket& Packet) const {
  return echoIp_ != 0 && Packet.IP == echoIp_ && Packet.Port == echoPort_ && Packet.Data.size() >= kEchoBytes;
}

void TPeerProbes::PacketReceived(TIMPacket& Packet) {
  const int32_t sender = Packet.Header.Sender;
  const int32_t own = client_.OwnRecord().UserId;
  switch (Packet.Header.Type) {
    case kProbeWithRecord: {
      TUserRecord record;
      // The record counts only for the user who sent it, and only from an address it
      // names: another user's record, or another address, would hand the sender that
      // user's way in.
      if (sender != 0 && sender != own && UnpackUserRecord(Packet.Data, record) && record.UserId == sender) {
        if (Packet.IP != 0 && (Packet.IP == static_cast<uint32_t>(record.PublicIP) ||
                               Packet.IP == static_cast<uint32_t>(record.LocalIP)))
          client_.TakeProbeRecord(record);
      }
      Answer(kProbeAnswer, Packet);
      return;
    }
    case kProbeAnswer:
      if (sender == 0 || sender == own) return;
      HoleAnswered(Packet);
      return;
    case kProbeAck:
      if (IsAddressEcho(Packet)) {
        rtl::TByteReader r(Packet.Data);
        const std::string ip = r.ShortString(kEchoIpField);
        TUserRecord& own = client_.OwnRecord();
        own.PublicIP = static_cast<int32_t>(net::TextToIp(ip));
        own.PublicPort = r.I32();
        return;
      }
      if (sender == 0 || sender == own) return;
      HoleAnswered(Packet);
      return;
    default: {
      // Messages come this way only from a user the probes went through with, from
      // the address they answered from.
      const auto it = direct_.find(sender);
      if (!IsPeerType(Packet.Header.Type) || it == direct_.end() || it->second.Ip != Packet.IP ||
          it->second.Port != Packet.Port)
        return;
      it->second.LastHeard = rtl::Now();
      client_.DispatchMessage(Packet);
    }
  }
}

}  // namespace vizu
