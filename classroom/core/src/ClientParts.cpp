// The client as its parts (peer table, video conversations, camera and tiles) see it.
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "classcore/ClientClass.h"
#include "classlogic/Records.h"

namespace vizu {

namespace {

// Users met only through probes that the client keeps at most; a flood of probes
// naming new users grows nothing past it.
constexpr size_t kMaxProbedStrangers = 1000;

// The client is held by reference and not owned, so it must outlive the link. OwnRecord,
// SystemRecord and FindUser hand out the client's own records, not copies: what a part writes
// there changes the client.
class TClientLink : public IClientCore {
 public:
  explicit TClientLink(TClientClass& Client) : c_(Client) {}

  int32_t LoginState() override { return c_.LoginState; }
  std::shared_ptr<IPodiumSession> PodiumSession() override { return c_.SharedRoomSession(); }
  TUserRecord& OwnRecord() override { return c_.OwnUser; }
  TUserRecord& SystemRecord() override { return c_.SystemUser; }
  TUserRecord* FindUser(int32_t UserId) override { return c_.FindUser(UserId); }
  std::string GetUserDisplayName(int32_t UserId) override { return c_.GetUserDisplayName(UserId); }
  int32_t CurrentRoomId() override { return c_.CurrentRoom().RoomId; }
  int32_t CurrentRoomKind() override { return c_.CurrentRoom().Kind; }
  int32_t RoomUserCount() override { return c_.RoomUsers.Count(); }

  void SendMessage(const TIMPacketHeader& Header, std::string_view Data, int32_t Kind) override {
    TIMPacket packet;
    packet.Header = Header;
    packet.Data.assign(Data);
    c_.SendMessage(packet, Kind);
  }
  void UpdateUserCard(const TUserRecord& Record) override { c_.UpdateUserCard(Record); }
  void MessageReady(TIMPacket& Packet) override { c_.MessageReady(Packet); }
  void DispatchMessage(TIMPacket& Packet) override { c_.DispatchMessage(Packet); }
  void StopVideoSend(int32_t UserId, int32_t Code) override { c_.VideoChat.StopVideoSend(UserId, Code); }

  // Brings a user's known copies up to date from a probe and files him in OtherList when FindUser
  // does not know him.
  void TakeProbeRecord(const TUserRecord& Sender) override {
    const int32_t id = Sender.UserId;
    TUserRecord* stored = c_.FindUser(id);
    if (stored) CopyRecordHead(Sender, *stored);
    struct {
      std::vector<TUserRecord>* List;
      TClientClass::TNotify* Event;
    } lists[] = {{&c_.FriendList, &c_.OnFriendsChanged},
                 {&c_.TeacherList, &c_.OnTeachersChanged},
                 {&c_.RecentList, &c_.OnRecentChanged}};
    // The loops have no break, because one user can stand in several of these lists. The event of
    // a list goes out right after its entry was changed.
    for (auto& l : lists)
      for (TUserRecord& e : *l.List)
        if (e.UserId == id) {
          CopyRecordHead(Sender, e);
          if (*l.Event) (*l.Event)(&c_);
        }
    c_.ClassMembers.Update(Sender);
    // The limit is tested after the updates, so a full OtherList stops only new entries. With 999
    // entries one more user is taken; with 1000 the record of an unknown user is dropped here.
    if (stored || c_.OtherList.size() >= kMaxProbedStrangers) return;
    TUserRecord other;
    CopyRecordHead(Sender, other);
    c_.OtherList.push_back(other);
  }

  void RaiseMessage(const std::string& Caption, const TUserRecord& To, const TUserRecord& From,
                    int32_t Kind) override {
    if (c_.OnMessage) c_.OnMessage(&c_, Caption, nullptr, To, From, Kind);
  }
  void RaiseUserEvent(int32_t Code, const std::string& Name, int32_t UserId) override {
    if (c_.OnUserEvent) c_.OnUserEvent(Code, Name, UserId);
  }
  void RaiseVideoPeerChanged(int32_t Value) override {
    if (c_.OnVideoPeerChanged) c_.OnVideoPeerChanged(Value);
  }
  void RaiseUsersChanged() override {
    if (c_.OnUsersChanged) c_.OnUsersChanged(&c_);
  }
  void RaiseCaptureOpened() override {
    if (c_.OnCaptureOpened) c_.OnCaptureOpened(0);
  }
  // Three results: -1 when no handler is set, 0 when the handler reports failure, 1 when it
  // succeeds. OpenMicrophone relies on the difference and shows its message only for 0.
  int32_t RaiseOpenInput(int32_t Kind) override {
    if (!c_.OnOpenInput) return -1;
    return c_.OnOpenInput(Kind) ? 1 : 0;
  }

 private:
  TClientClass& c_;
};

}  // namespace

std::unique_ptr<IClientCore> MakeClientLink(TClientClass& Client) { return std::make_unique<TClientLink>(Client); }

// The panel is kept as well as passed on, since CreateRoomSession gives ScreenPanels[1] to each
// session it makes. Other indexes than 0 and 1 are not stored.
void TClientClass::SetSharePanel(int32_t Index, void* Panel) {
  if (RoomSession) RoomSession->SetScreenPanel(Panel);
  if (Index == 0 || Index == 1) ScreenPanels[Index] = Panel;
}

// The result is in network byte order, and 0 means that no address was found.
uint32_t GetLocalIP() {
  // One byte more than gethostname may fill, so the name stays terminated even when it is cut.
  char name[201] = {};
  if (gethostname(name, 200) != 0) return 0;
  addrinfo hints{};
  // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return 0;
  uint32_t chosen = 0;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    uint32_t ip = 0;
    std::memcpy(&ip, &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr, 4);
    chosen = ip;
    // The first address in a home network's range; else the last one listed.
    if ((ip & 0xFF) == 192) break;
  }
  freeaddrinfo(found);
  return chosen;
}

}  // namespace vizu
