/*
 * Carries messages to and from one other end, over a main relay connection, a media relay opened
 * on demand and a direct UDP path. Audio and video go by UDP while it is fresh and by a relay
 * otherwise; other messages take the main relay. When UDP is stale, both ends ask the relay's UDP
 * port for their outside address, swap the results through the relay and punch towards each other.
 * lock_ guards the links and addresses and is not recursive: the sending helpers and Punch expect
 * it held, while OnMessage and OnClosed run without it.
 */
#include "transport/PeerLink.h"

#include <algorithm>

#include "net/UdpSocket.h"
#include "rtl/ByteRecord.h"
#include "rtl/Services.h"
#include "rtl/Strings.h"
#include "transport/LoginServerClient.h"

namespace vizu {

namespace {
constexpr double kSecond = 1.0 / rtl::kSecondsPerDay;
// UDP counts as working this long after its last traffic.
constexpr double kUdpFresh = 60 * kSecond;
constexpr double kRepunchPause = 5 * kSecond;
// The address echo: the IP text as a short string of at most 20, then the port.
constexpr size_t kEchoIpField = 21;
// 25 bytes: a length byte, 20 for the text and 4 for the port. DealDatagram drops a shorter echo
// before it reads a field.
constexpr size_t kEchoBytes = kEchoIpField + 4;

enum TKind : int32_t { kText = 0, kVideoFrame = 2, kAudioFrame = 3 };
}  // namespace

TIM_Mivo_TRS_Client::TIM_Mivo_TRS_Client(TSocketComponent* AOwner, std::string RelayHost, int32_t RelayPort,
                                         int32_t UdpPort, std::string MediaHost, int32_t MediaPort, int32_t RemoteId,
                                         int32_t LocalId)
    : owner_(AOwner),
      relayHost_(std::move(RelayHost)),
      serverUdpPort_(UdpPort),
      mediaHost_(std::move(MediaHost)),
      mediaPort_(MediaPort),
      remoteId_(RemoteId),
      localId_(LocalId) {
  const rtl::TDateTime now = rtl::Now();
  // Stale from the start: the first media frame asks for a punch.
  lastPunch_ = lastUdp_ = now - 1;
  relayUdp_ = {net::ResolveIpv4(relayHost_), serverUdpPort_};
  udp_ = std::make_unique<TIM_Mivo_Base_UDP_Socket>(
      net::TUdpSocket::DrawPort(), [this](TIM_Mivo_Base_UDP_Socket&, TIMPacket& p) { DealDatagram(p); },
      [this](uint32_t ip, int port) { return KnownSender({ip, port}); });
  relay_ = StartRelay(relayHost_, RelayPort);
  relay_->OnDisconnected = [this](TIM_Mivo_Base_TCP_Client*) { FireClosed(); };
  relay_->Start();
}

TIM_Mivo_TRS_Client::~TIM_Mivo_TRS_Client() { FreeLinks(); }

// Makes a relay client but does not start it, so that the callers can hook OnDisconnected first.
// The client frees itself when its thread ends, hence the plain pointer.
TIM_Mivo_RS_Client* TIM_Mivo_TRS_Client::StartRelay(const std::string& Host, int32_t Port) {
  auto* link = new TIM_Mivo_RS_Client(owner_, Host, Port, remoteId_, localId_);
  link->OnMessage = [this](IM_Mivo_Message_Class& m) { DealRelayMessage(m); };
  return link;
}

// Stop raises flags and returns, and the relay clients live on until their threads end, so the
// hooks that capture this are cleared first. A second call finds null pointers and does nothing.
void TIM_Mivo_TRS_Client::FreeLinks() {
  std::unique_ptr<TIM_Mivo_Base_UDP_Socket> udp;
  {
    std::lock_guard<std::mutex> lock(lock_);
    for (TIM_Mivo_RS_Client** link : {&relay_, &mediaRelay_}) {
      if (!*link) continue;
      (*link)->OnMessage = nullptr;
      (*link)->OnDisconnected = nullptr;
      (*link)->Stop();
      *link = nullptr;
    }
    // The socket's callbacks take lock_, so it is moved out here and destroyed after the lock is
    // released.
    udp = std::move(udp_);
  }
}

int TIM_Mivo_TRS_Client::LocalUdpPort() {
  std::lock_guard<std::mutex> lock(lock_);
  return udp_ ? udp_->LocalPort() : 0;
}

bool TIM_Mivo_TRS_Client::UdpWorking() {
  std::lock_guard<std::mutex> lock(lock_);
  return peer_.Ip != 0 && lastUdp_ + kUdpFresh >= rtl::Now();
}

void TIM_Mivo_TRS_Client::FireClosed() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    relay_ = nullptr;  // it frees itself once this returns
  }
  if (OnClosed) OnClosed(this);
}

// ---- sending ----

void TIM_Mivo_TRS_Client::SendMessage(const IM_Mivo_Message_Class& Message) {
  std::lock_guard<std::mutex> lock(lock_);
  if (Message.Kind == kVideoFrame) {
    if (TrySendUdp(Message)) return;
    TIM_Mivo_RS_Client* link = ChooseMediaRelay();
    if (!link || RelayQueueCount(*link) > kMaxRelayQueue) return;
    // After a dropped frame the next ones would not decode: wait for a key frame.
    const uint32_t n = Message.Number;
    // Example: 46 was relayed and 47 dropped for a long queue. 48 to 59 fail both tests, 60 passes
    // as a multiple of 15, and 61 follows it. Frames sent by UDP do not move lastRelayedVideo_, so
    // a spell on UDP ends the same way.
    if (n != lastRelayedVideo_ + 1 && n % 15 != 0) return;
    lastRelayedVideo_ = n;
    RelaySend(*link, Message);
  } else if (Message.Kind == kAudioFrame) {
    if (TrySendUdp(Message)) return;
    TIM_Mivo_RS_Client* link = ChooseMediaRelay();
    if (link && RelayQueueCount(*link) <= kMaxRelayQueue) RelaySend(*link, Message);
  } else {
    SendByRelay(relay_, Message);
  }
}

void TIM_Mivo_TRS_Client::SendByRelay(TIM_Mivo_RS_Client* Link, const IM_Mivo_Message_Class& Message) {
  if (Link) RelaySend(*Link, Message);
}

// Opens the media relay at the first need and gives the main relay until the new one has logged
// in, so frames do not wait for it. The result is null when the main relay is gone and no media
// relay is logged in.
TIM_Mivo_RS_Client* TIM_Mivo_TRS_Client::ChooseMediaRelay() {
  if (!mediaRelay_ && relay_) {
    mediaRelay_ = StartRelay(mediaHost_, mediaPort_);
    // Forgotten when it ends: it frees itself then.
    mediaRelay_->OnDisconnected = [this](TIM_Mivo_Base_TCP_Client*) {
      std::lock_guard<std::mutex> lock(lock_);
      mediaRelay_ = nullptr;
    };
    mediaRelay_->Start();
    return relay_;
  }
  if (!mediaRelay_ || !mediaRelay_->LoggedIn()) return relay_;
  return mediaRelay_;
}

// False tells SendMessage to relay the frame; meanwhile a punch may be started for later ones. At
// most kMaxRepunches go out in a row, more than 5 s apart, and a working path sets the count back
// to 0.
bool TIM_Mivo_TRS_Client::TrySendUdp(const IM_Mivo_Message_Class& Message) {
  if (Message.Binary().size() < kIMPacketHeaderSize) return false;
  const rtl::TDateTime now = rtl::Now();
  if (lastUdp_ + kUdpFresh >= now && peer_.Ip != 0) {
    repunchCount_ = 0;
    SendUdp(Message);
    lastUdp_ = now;
    return true;
  }
  if (repunchCount_ < kMaxRepunches && now - lastPunch_ > kRepunchPause) {
    lastPunch_ = now;
    QueryOwnAddress();
    SendPunchHole();
    ++repunchCount_;
  }
  return false;
}

void TIM_Mivo_TRS_Client::SendUdp(const IM_Mivo_Message_Class& Message) {
  TIMPacket packet;
  if (!udp_ || !Message.GetMediaPacket(packet)) return;
  packet.IP = peer_.Ip;
  packet.Port = peer_.Port;
  udp_->SendPacket(packet);
}

void TIM_Mivo_TRS_Client::SendControl(uint32_t Type, const std::string& Host, int32_t Port) {
  if (!udp_) return;
  TIMPacket packet;
  packet.Header.Type = Type;
  udp_->SendPacket(packet, Host, Port);
}

// Asks which address this socket shows to the outside. The query must leave through udp_ itself,
// as a NAT maps ports one by one. The answer reaches DealDatagram as kUdpAddressEcho and sets off
// SendPortNotice.
void TIM_Mivo_TRS_Client::QueryOwnAddress() {
  SendControl(kUdpAddressQuery, relayHost_, serverUdpPort_);
  ownInPort_ = udp_ ? udp_->LocalPort() : 0;
  ownInIP_.clear();
}

void TIM_Mivo_TRS_Client::SendPunchHole() {
  IM_Mivo_Message_Class m;
  m.AddValue("MAC", "PunchHole");
  SendByRelay(relay_, m);
}

void TIM_Mivo_TRS_Client::SendPortNotice() {
  // Two ends behind one NAT (or on one machine) reach each other only inside it: the
  // address the relay connection goes out from, or the one it would while it connects.
  ownInIP_ = relay_ ? relay_->LocalAddress() : std::string();
  if (ownInIP_.empty()) ownInIP_ = net::LocalIpv4Towards(relayUdp_.Ip);
  IM_Mivo_Message_Class m;
  m.AddValue("MAC", "PortNotice");
  m.AddValue("OutIP", ownOutIP_);
  m.AddValue("OutPort", std::to_string(ownOutPort_));
  m.AddValue("InIP", ownInIP_);
  m.AddValue("InPort", std::to_string(ownInPort_));
  SendByRelay(relay_, m);
}

// ---- receiving ----

void TIM_Mivo_TRS_Client::DealRelayMessage(IM_Mivo_Message_Class& Message) {
  const std::string mac = Message.GetValue("MAC");
  if (mac == "PunchHole") {
    std::lock_guard<std::mutex> lock(lock_);
    QueryOwnAddress();
  } else if (mac == "PortNotice") {
    std::lock_guard<std::mutex> lock(lock_);
    Punch(Message);
  } else if (OnMessage) {
    OnMessage(UserId, Message);
  }
}

// Takes the other end's addresses and sends a first packet there, which opens this side's NAT for
// the answer. A new notice replaces the former list; a pair whose address reads as 0 or whose port
// is not above 0 is left out.
void TIM_Mivo_TRS_Client::Punch(IM_Mivo_Message_Class& Notice) {
  const std::string outIp = Notice.GetValue("OutIP"), inIp = Notice.GetValue("InIP");
  const int32_t outPort = Notice.GetIntValue("OutPort", 0), inPort = Notice.GetIntValue("InPort", 0);
  announced_.clear();
  if (uint32_t ip = net::TextToIp(outIp); ip != 0 && outPort > 0) announced_.push_back({ip, outPort});
  if (uint32_t ip = net::TextToIp(inIp); ip != 0 && inPort > 0) announced_.push_back({ip, inPort});
  // Different outside addresses mean different NATs, so the outside pair is the way in. With the
  // same one, both ends sit behind one NAT and the inside pair is used.
  if (outIp != ownOutIP_) {
    if (!outIp.empty() && outPort > 0) SendControl(kUdpPunch, outIp, outPort);
  } else if (!inIp.empty() && inPort > 0) {
    SendControl(kUdpPunch, inIp, inPort);
  }
}

bool TIM_Mivo_TRS_Client::KnownSender(const TAddress& From) {
  // Only the relay's UDP port, the addresses the other end announced through the
  // relay and the peer they named ever send anything this link takes.
  std::lock_guard<std::mutex> lock(lock_);
  return From == relayUdp_ || (peer_.Ip != 0 && From == peer_) ||
         std::find(announced_.begin(), announced_.end(), From) != announced_.end();
}

size_t TIM_Mivo_TRS_Client::PendingUdpGroups() {
  std::lock_guard<std::mutex> lock(lock_);
  return udp_ ? udp_->PendingGroups() : 0;
}

// Sorts a datagram by its type. peer_ is set by a punch or its reply, and then from an announced
// address; media is taken from peer_ alone.
void TIM_Mivo_TRS_Client::DealDatagram(TIMPacket& Packet) {
  const TAddress from{Packet.IP, Packet.Port};
  std::unique_ptr<IM_Mivo_Message_Class> message;
  {
    std::lock_guard<std::mutex> lock(lock_);
    const rtl::TDateTime now = rtl::Now();
    auto announced = [&] { return std::find(announced_.begin(), announced_.end(), from) != announced_.end(); };
    switch (Packet.Header.Type) {
      case kUdpPunch:
        // A punch that overtakes its PortNotice is dropped here. Once the notice arrives, this end
        // punches too, and the reply can still set peer_.
        if (!announced()) return;
        peer_ = from;
        if (udp_) {
          TIMPacket reply;
          reply.Header.Type = kUdpPunchReply;
          reply.IP = from.Ip;
          reply.Port = from.Port;
          udp_->SendPacket(reply);
        }
        lastUdp_ = now;
        return;
      case kUdpPunchReply:
        if (!announced()) return;
        peer_ = from;
        lastUdp_ = now;
        return;
      case kUdpAddressEcho: {
        if (!(from == relayUdp_) || Packet.Data.size() < kEchoBytes) return;
        rtl::TByteReader r(Packet.Data);
        ownOutIP_ = r.ShortString(kEchoIpField);  // at most 20 characters, whatever the length byte says
        ownOutPort_ = r.I32();
        SendPortNotice();
        return;
      }
      default:
        if (peer_.Ip == 0 || !(from == peer_)) return;
        if (kIMPacketHeaderSize + Packet.Data.size() >= static_cast<size_t>(kMaxUdpPacket)) return;
        message = std::make_unique<IM_Mivo_Message_Class>();
        message->SetMediaPacket(Packet);
        lastUdp_ = now;
        repunchCount_ = 0;
    }
  }
  // message is set here, since the control types returned above. The lock is released, so the
  // handler may answer through SendMessage.
  if (OnMessage) OnMessage(UserId, *message);
}

namespace {

// Ties a TIM_Mivo_TRS_Client to the login client, passing on messages and the closing. It belongs
// to itself and is deleted through FreeLater, after FreeLinks or after the relay link closes.
class TLoginPeerLink : public IPeerLink {
 public:
  TLoginPeerLink(TIM_Mivo_LS_Client& client, TSocketComponent* owner, const TPeerEntry& e)
      : link_(owner, e.RelayHost, e.RelayPort, e.RelayUdpPort, e.MediaRelayHost, e.MediaRelayPort, e.MachineId,
              e.LocalRelayId) {
    link_.UserId = e.UserId;
    link_.SessionId = e.SessionId;
    link_.OnMessage = [&client](int32_t userId, IM_Mivo_Message_Class& m) { client.PeerMessage(userId, m); };
    // The client lives while this is hooked: it unhooks it (FreeLinks) before it ends.
    link_.OnClosed = [this, &client, user = e.UserId, session = e.SessionId, remote = e.MachineId](TIM_Mivo_TRS_Client*) {
      client.PeerClosed(user, session, remote);
      FreeLater();
    };
  }
  void SendMessage(const IM_Mivo_Message_Class& Message) override { link_.SendMessage(Message); }
  void FreeLinks() override {
    // Unhooked first, so the stop that follows cannot reach client or schedule another delete.
    link_.OnClosed = nullptr;
    link_.OnMessage = nullptr;
    link_.FreeLinks();
    FreeLater();
  }

 private:
  // Later, on the main thread: the caller may still be inside this link's own call.
  void FreeLater() {
    rtl::CallAfter([this] { delete this; });
  }
  TIM_Mivo_TRS_Client link_;
};

}  // namespace

// The caller does not delete the result: it calls FreeLinks, or hears of the end through
// PeerClosed, and drops the pointer.
IPeerLink* CreatePeerLink(TIM_Mivo_LS_Client& Client, TSocketComponent* Owner, const TPeerEntry& Entry) {
  return new TLoginPeerLink(Client, Owner, Entry);
}

}  // namespace vizu
