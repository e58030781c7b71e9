#pragma once
// The user's connection to the login server: logs in, receives the login reply with
// the own record and profile, presence and friend notices, and keeps one peer link
// per other user that this user messages directly. The login server names the relay
// servers of a user on request (GetRS, answered by RSBack).
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "transport/ImMessage.h"
#include "transport/TcpClientBase.h"
#include "transport/UserRecords.h"

namespace vizu {

// Fills a user record from the keys of a login reply or a presence notice; the
// record is zeroed first, texts are cut to their field's width.
void ReadUserRecord(IM_Mivo_Message_Class& Message, TUserRecord& User);

// A direct link to another user (the relay client with its UDP hole punching).
class IPeerLink {
 public:
  virtual ~IPeerLink() = default;
  virtual void SendMessage(const IM_Mivo_Message_Class& Message) = 0;
  // Ends the link's connections; the link frees itself afterwards.
  virtual void FreeLinks() = 0;
};

struct TPeerEntry {
  int32_t UserId = 0, SessionId = 0, MachineId = 0;  // the key
  int32_t LocalRelayId = 0;
  IPeerLink* Link = nullptr;
  // Messages offered before the relay is known, in order.
  std::deque<IM_Mivo_Message_Class> Pending;
  std::string RelayHost;  // at most 20
  int32_t RelayPort = 0, RelayUdpPort = 0;
  std::string MediaRelayHost;  // at most 20
  int32_t MediaRelayPort = 0;
  bool Busy = false;
  // A GetRS went for this peer and no link came of it yet.
  bool Asked = false;
};

class TIM_Mivo_LS_Client : public TIM_Mivo_Base_TCP_Client {
 public:
  // Messages a peer may hold while its relay is asked for; later ones are dropped.
  static constexpr size_t kMaxPending = 50;
  // Links (two threads each) the server may open for peers this client did not ask
  // for, the far ends of other users' requests; a relay it asked for always gets one.
  static constexpr size_t kMaxUnaskedLinks = 32;

  TIM_Mivo_LS_Client(TSocketComponent* AOwner, const std::string& Host, int32_t Port, int32_t UserId,
                     std::string UserName, std::string Password, std::string TokenId, std::string TokenStr);
  ~TIM_Mivo_LS_Client() override;

  void Stop() override;

  // Main thread: the message goes over the peer's link, or waits for its relay.
  void SendToPeer(int32_t UserId, int32_t SessionId, int32_t MachineId, const IM_Mivo_Message_Class& Message);
  void RequestRelay(int32_t UserId, int32_t SessionId, int32_t MachineId);
  TPeerEntry* FindPeer(int32_t UserId, int32_t SessionId, int32_t MachineId);
  TPeerEntry* GetPeer(int32_t UserId, int32_t SessionId, int32_t MachineId);
  void FreePeers();
  // What a peer link reports, on the main thread.
  void PeerMessage(int32_t UserId, IM_Mivo_Message_Class& Message);
  void PeerClosed(int32_t UserId, int32_t SessionId, int32_t RemoteId);

  int32_t UserId() const { return userId_; }

  std::function<void(const TUserRecord& Record, const TUserProfile& Profile, const std::string& TeacherUrl,
                     const std::string& FriendUrl, const std::string& MainUrl, const std::string& MyUrl)>
      OnLogInAck;
  std::function<void(const TUserRecord& Record)> OnNoticeIn, OnNoticeOut, OnFriendNotice;
  std::function<void(int32_t UserId, IM_Mivo_Message_Class& Message)> OnPeerMessage;

 protected:
  // The link to a peer whose relay is now known (a relay link with UDP hole punching);
  // null: its messages keep waiting.
  virtual IPeerLink* NewPeerLink(TPeerEntry& Entry);
  void HandleMessage(IM_Mivo_Message_Class& Message) override;
  void FillLogIn(IM_Mivo_Message_Class& Message) override;

 private:
  void DealRSBack(IM_Mivo_Message_Class& Message);
  void CreatePeer(TPeerEntry& Entry);
  void FlushPending(TPeerEntry& Entry);
  size_t LinkCount() const;

  TSocketComponent* const ownerComponent_;  // also the owner of the peer links' relay links
  std::atomic<int32_t> userId_;
  const std::string userName_, password_, tokenId_, tokenStr_;
  std::vector<std::unique_ptr<TPeerEntry>> peers_;  // main thread only
};

}  // namespace vizu
