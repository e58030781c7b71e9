/*
 * Runs a live or recorded room over one of three transports, picked once at construction: a relay
 * connection, streaming readers with HTTP commands, or a replayed recording. Outgoing commands try
 * the relay first and otherwise become HTTP requests, while packed messages go as frames into the
 * own feed. Incoming messages end up in DispatchCommand. Callbacks that may outlive the session go
 * through a shared link: Detach clears its Events, the destructor also its Owner. relayLock_
 * guards the relay pointer and handLock_ the raised hands, and the session must be detached before
 * it is freed.
 */
#include "classcore/RoomTrsClient.h"

#include <algorithm>

#include "book/BookListFile.h"
#include "classcore/ClientClass.h"
#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "foundation/HttpThreads.h"
#include "media/FLVStreamClient.h"
#include "media/PlayerClass.h"
#include "rtl/DateTime.h"
#include "rtl/Services.h"
#include "rtl/Paths.h"
#include "rtl/Streams.h"
#include "rtl/Strings.h"
#include "transport/RoomRelayClient.h"
#include "transportui/VideoDraw.h"

namespace vizu {

namespace {

// Text of nothing but blanks becomes empty, so ChooseRoomMode treats such an address as not given.
std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Makes each command URL unique, so no cache between answers it.
std::string Stamp() {
  std::string s = rtl::DateTimeToStr(rtl::Now());
  // A raw space may not stand in a URL.
  std::replace(s.begin(), s.end(), ' ', '_');
  return s;
}

}  // namespace

// Replay needs the first stream address alone, Stream needs the host and the first two. Everything
// else is Relay: a host with only the first address, for example, or no address at all. The third
// address has no say.
TRoomMode ChooseRoomMode(const TRoomSessionParams& p) {
  const std::string host = Trimmed(p.GroupHost), flv1 = Trimmed(p.GroupFLV1), flv2 = Trimmed(p.GroupFLV2);
  if (host.empty() && !flv1.empty() && flv2.empty()) return TRoomMode::Replay;
  if (!host.empty() && !flv1.empty() && !flv2.empty()) return TRoomMode::Stream;
  return TRoomMode::Relay;
}

// The value counts days, so 0.5 becomes 43,200,000 ms; a part of a millisecond is cut off, not
// rounded.
int64_t RoomClockMs(double DateTime) { return static_cast<int64_t>(DateTime * rtl::kMsPerDay); }

TIM_Mivo_Room_TRS_Client::TIM_Mivo_Room_TRS_Client(TSocketComponent* Owner, const TRoomSessionParams& p,
                                                   TWavePlayClass* Voice)
    : mode_(ChooseRoomMode(p)), ownId_(p.UserId), groupId_(p.RoomId), rightLevel_(p.RightLevel),
      customHost_(p.CustomHost), voice_(Voice), owner_(Owner) {
  conBook_.AddValue("MAC", "ConBook");
  // Set before any connection is started, because their callbacks reach the session through the
  // link.
  link_->Events = link_->Owner = this;
  // Indexed by slot number; entry 0 is only a filler, as slots start at 1.
  readerUrls_ = {"", Trimmed(p.GroupFLV1), Trimmed(p.GroupFLV2), Trimmed(p.GroupFLV3)};
  switch (mode_) {
    case TRoomMode::Relay:
      SetRelayStreams();
      StartRelay(Owner, p);
      // The relay's pictures are paced on the main thread, behind their voices.
      idleTimer_ = rtl::Services().StartTimer(TIM_Mivo_Room_RS_Client::kIdleInterval, [this] { PlayNextFrames(); });
      break;
    case TRoomMode::Replay:
      // The recording is downloaded into a cache file, so it can be sought.
      StartReader(1, true);
      break;
    case TRoomMode::Stream:
      // The other two modes leave the address empty here, which makes the HTTP senders return
      // without doing anything.
      baseUrl_ = Trimmed(p.GroupHost);
      // Stream mode guarantees addresses for slots 1 and 2, so in effect the check is for slot 3.
      for (int32_t slot = 1; slot <= 3; ++slot)
        if (!readerUrls_[slot].empty()) StartReader(slot, false);
      break;
  }
}

TIM_Mivo_Room_TRS_Client::~TIM_Mivo_Room_TRS_Client() {
  // Set first, so an end reported during the teardown neither restarts a reader nor closes the
  // session again.
  stopping_ = true;
  // The capture bar outlives the session: it must not call back into it.
  StopScreenShare();
  StopIdleTimer();
  UnhookRelay();
  {
    // A session freed without Close (its client went) still ends its room link: left
    // running, the link kept the user in the room for everyone else, unread.
    std::lock_guard<std::mutex> lock(relayLock_);
    if (relay_) relay_->Stop();
    relay_ = nullptr;
  }
  {
    // Waits for a media tag that is being played right now; the handlers after it find no session.
    std::lock_guard<std::mutex> lock(link_->Lock);
    link_->Events = nullptr;
  }
  // Cleared before the readers and the publisher are stopped, so their ends cannot call into a
  // session that is being destroyed.
  link_->Owner = nullptr;
  StopReaders();
  StopPublisher();
}

// Creates the relay connection, sets its hooks, and starts it only when they and relay_ are in
// place. The hooks that capture the bare session pointer depend on UnhookRelay; the media hook
// captures just the link and checks it under its lock.
void TIM_Mivo_Room_TRS_Client::StartRelay(TSocketComponent* Owner, const TRoomSessionParams& p) {
  auto* relay = new TIM_Mivo_Room_RS_Client(Owner, p.GroupIP, p.GroupPort, p.RoomId, p.UserId, p.ServerId,
                                            p.MessageHandle, p.Password, p.RightLevel, p.IsStudent);
  // The connection calls back on the main thread; a session already gone is not
  // reached because Detach unhooks before the session is freed.
  relay->OnMessage = [this](IM_Mivo_Message_Class& m) { DispatchCommand(m, 0); };
  // The podium's voice and pictures go from the connection's thread to the players and
  // tiles, as a stream reader's do: a busy window no longer delays and chops them.
  relay->OnThreadMessage = [link = link_](IM_Mivo_Message_Class& m) {
    std::lock_guard<std::mutex> lock(link->Lock);
    return link->Events && link->Events->DealIfMediaPacket(m);
  };
  relay->OnUserLogIn = [this](const TUserRecord& r) {
    Log("DealLogIn  FRS_LogIN_Notice");
    if (OnUserLogIn) OnUserLogIn(r);
  };
  relay->OnUserLogOut = [this](const TUserRecord& r) {
    {
      // Released before OnUserLogOut is called, so that the handler can ask for the list of raised
      // hands.
      std::lock_guard<std::mutex> lock(handLock_);
      handUps_.erase(std::remove(handUps_.begin(), handUps_.end(), r.UserId), handUps_.end());
    }
    if (OnUserLogOut) OnUserLogOut(r);
  };
  relay->OnDisconnected = [this](TIM_Mivo_Base_TCP_Client*) {
    {
      // With relay_ already null, the Detach below skips the unhooking. Otherwise it would clear
      // OnDisconnected, the very function that is running.
      std::lock_guard<std::mutex> lock(relayLock_);
      relay_ = nullptr;
    }
    if (stopping_) return;
    // The core frees the session when told it closed (its handler with it): the
    // session lets go of everything first, and touches nothing of itself after.
    Detach();
    // Called through a local copy, because freeing the session destroys the OnClosed member.
    if (const auto closed = OnClosed) closed(this);
  };
  // The connection writes its own lines from its thread too, maybe before the core has
  // hooked the session's log: they reach the session on the main thread.
  relay->OnLog = [this, link = link_](const std::string& t) {
    // A line from the connection's thread is queued, and dropped if the session has detached by
    // then.
    if (rtl::IsMainThread())
      Log(t);
    else
      OnMain(link, [t](TIM_Mivo_Room_TRS_Client& s) { s.Log(t); });
  };
  relay_ = relay;
  relay->Start();
}

void TIM_Mivo_Room_TRS_Client::UnhookRelay() {
  // Media packets keep their hook: it holds only the link and finds Events null once Detach is
  // through.
  std::lock_guard<std::mutex> lock(relayLock_);
  if (!relay_) return;
  relay_->OnMessage = nullptr;
  relay_->OnUserLogIn = nullptr;
  relay_->OnUserLogOut = nullptr;
  relay_->OnDisconnected = nullptr;
  relay_->OnLog = nullptr;
  relay_->OnIdle = nullptr;
}

void TIM_Mivo_Room_TRS_Client::Log(const std::string& Text) {
  if (OnLog) OnLog(Text);
}

// ---- lifetime

void TIM_Mivo_Room_TRS_Client::Detach() {
  StopScreenShare();
  // From here on the HTTP senders return at once.
  baseUrl_.clear();
  StopIdleTimer();
  UnhookRelay();
  // Waits for a media callback in progress, so Detach must not be called from inside one: it would
  // wait for itself. Owner stays set, so that ending readers and the publisher are still cleared
  // away.
  std::lock_guard<std::mutex> lock(link_->Lock);
  link_->Events = nullptr;
}

// Detach comes first, so the ends caused by the stops below are not taken for lost connections.
// The media is freed last, when the connections that feed it have been told to stop. Ends that
// arrive later only clear their pointers.
void TIM_Mivo_Room_TRS_Client::Close() {
  stopping_ = true;
  Detach();
  {
    std::lock_guard<std::mutex> lock(relayLock_);
    if (relay_) relay_->Stop();
    relay_ = nullptr;
  }
  StopReaders();
  StopPublisher();
  FreeMedia();
}

bool TIM_Mivo_Room_TRS_Client::IsConnecting() {
  std::lock_guard<std::mutex> lock(relayLock_);
  TIM_Mivo_Base_TCP_Client* connection = relay_;
  // Without a relay, slot 1's reader speaks for the room. With neither there is nothing to wait
  // for, and the answer is false.
  if (!connection) connection = readers_[1];
  if (!connection) return false;
  const int32_t s = connection->State();
  // States 3 and 5 count as no longer connecting, any other state as still under way.
  return s != 3 && s != 5;
}

void TIM_Mivo_Room_TRS_Client::UpdateLogin(int32_t ServerId, int32_t MessageHandle) {
  std::lock_guard<std::mutex> lock(relayLock_);
  if (!relay_) return;
  // The new values are set before the reconnect is forced, so they are in place when it begins.
  // Without a relay both are ignored.
  relay_->SetLogin(ServerId, MessageHandle);
  relay_->ForceReconnect();
}

// ---- queries

std::vector<int32_t> TIM_Mivo_Room_TRS_Client::CopyHandUpList() {
  std::lock_guard<std::mutex> lock(handLock_);
  return handUps_;
}

int32_t TIM_Mivo_Room_TRS_Client::GetHandUpUser(int32_t Index) {
  std::lock_guard<std::mutex> lock(handLock_);
  // Checked again under the lock, because the list may have shrunk since the caller asked for the
  // count. With two hands up, index 2 gives 0.
  return Index >= 0 && static_cast<size_t>(Index) < handUps_.size() ? handUps_[Index] : 0;
}

int32_t TIM_Mivo_Room_TRS_Client::GetHandUpCount() {
  std::lock_guard<std::mutex> lock(handLock_);
  return static_cast<int32_t>(handUps_.size());
}

bool TIM_Mivo_Room_TRS_Client::IsHandUp(int32_t UserId) {
  std::lock_guard<std::mutex> lock(handLock_);
  return std::find(handUps_.begin(), handUps_.end(), UserId) != handUps_.end();
}

void TIM_Mivo_Room_TRS_Client::RemoveHandUp(int32_t UserId) {
  std::lock_guard<std::mutex> lock(handLock_);
  // Takes out each entry with this id; an id that is not there changes nothing.
  handUps_.erase(std::remove(handUps_.begin(), handUps_.end(), UserId), handUps_.end());
}

// This and the slot queries below accept any number: one outside the valid slots gives false, 0 or
// an empty text instead of reaching past the array.
bool TIM_Mivo_Room_TRS_Client::IsSlotLocked(int32_t Slot) { return ValidSlot(Slot) && slots_[Slot].Locked; }
bool TIM_Mivo_Room_TRS_Client::IsOwnSlot(int32_t Slot) { return ValidSlot(Slot) && slots_[Slot].User == ownId_; }
int32_t TIM_Mivo_Room_TRS_Client::GetSlotUser(int32_t Slot) { return ValidSlot(Slot) ? slots_[Slot].User.load() : 0; }
std::string TIM_Mivo_Room_TRS_Client::GetSlotVideoDelay(int32_t Slot) {
  return ValidSlot(Slot) ? slots_[Slot].VideoDelay : std::string();
}
bool TIM_Mivo_Room_TRS_Client::IsSlotAudioOn(int32_t Slot) { return ValidSlot(Slot) && slots_[Slot].RecAudio; }
bool TIM_Mivo_Room_TRS_Client::IsSlotVideoOn(int32_t Slot) { return ValidSlot(Slot) && slots_[Slot].RecVideo; }

void TIM_Mivo_Room_TRS_Client::SwitchCustomHost(const std::string& Host) {
  // Readers, publishers and HTTP requests made later take the host from here; those already
  // running have to be told one by one. The relay is not affected.
  customHost_ = Host;
  if (publisher_) publisher_->ChangeHost(Host);
  for (TIM_FLV_HTTP_Client* reader : readers_)
    if (reader) reader->ChangeHost(Host);
}

// ---- outgoing commands

void TIM_Mivo_Room_TRS_Client::SendCommand(const std::string& Command, int32_t UID, int32_t VID) {
  // For this command and RecVideo, UID is a switch, not a user: 0 turns receiving on, anything
  // else turns it off. The local flag changes at once, without waiting for an answer.
  if (Command == "RecAudio" && ValidSlot(VID)) slots_[VID].RecAudio = UID == 0;
  if (Command == "RecVideo" && ValidSlot(VID)) {
    slots_[VID].RecVideo = UID == 0;
    if (UID == 1) ClearSlotTile(VID);
  }
  // Stepping down also ends the own feed, but only if the slot is really held by the own user. The
  // command is still sent afterwards.
  if (Command == "UserSelf_Down" && ValidSlot(VID) && slots_[VID].User == ownId_) {
    slots_[VID].User = 0;
    ReleaseSpeak();
  }
  {
    // Held during the send, so relay_ cannot be cleared between the check and the use. Without a
    // relay the command goes on to HTTP after the lock is released.
    std::lock_guard<std::mutex> lock(relayLock_);
    if (relay_) {
      IM_Mivo_Message_Class m;
      m.AddValue("MAC", Command);
      m.AddValue("UID", std::to_string(UID));
      m.AddValue("VID", std::to_string(VID));
      relay_->SendMessage(m);
      return;
    }
  }
  SendCommandHttp(Command, UID, VID);
}

void TIM_Mivo_Room_TRS_Client::HttpCommand(const std::string& Query) {
  // Query begins with '&', so baseUrl_ has to bring the start of the query string itself.
  HttpGetAsync(baseUrl_ + Query + "&stamp=" + Stamp(), customHost_);
}

void TIM_Mivo_Room_TRS_Client::SendCommandHttp(const std::string& Command, int32_t UID, int32_t VID) {
  if (baseUrl_.empty()) return;
  HttpCommand("&MAC=" + Command + "&UID=" + std::to_string(UID) + "&VID=" + std::to_string(VID));
}

void TIM_Mivo_Room_TRS_Client::SendValue(const std::string& Command, const std::string& Key,
                                         const std::string& Value) {
  {
    std::lock_guard<std::mutex> lock(relayLock_);
    if (relay_) {
      relay_->SendCommand(Command, Key, Value);
      return;
    }
  }
  SendValueHttp(Command, Key, Value);
}

void TIM_Mivo_Room_TRS_Client::SendValueHttp(const std::string& Command, const std::string& Key,
                                             const std::string& Value) {
  if (recordId_ > 0) {
    // A recorded class replays: the scroll commands steer the replaying reader;
    // nothing goes to a server.
    if (TIM_FLV_HTTP_Client* reader = readers_[1]) {
      if (Command == "Scroll_Pos") reader->SetScrollPos(Value);
      if (Command == "Scroll_Pause") reader->SetScrollPause(Value);
    }
    return;
  }
  if (baseUrl_.empty()) return;
  Log(Command + ":" + Value);
  // Only the value is encoded; command and key go into the URL as they are.
  HttpCommand("&MAC=" + Command + "&" + Key + "=" + rtl::HttpEncode(Value));
}

// Has no relay branch, so without a base URL nothing is sent. Unlike SendValueHttp it adds Value
// as given, so the caller passes it ready for a URL.
void TIM_Mivo_Room_TRS_Client::SendCommandExHttp(const std::string& Command, int32_t UID, const std::string& Key,
                                                 const std::string& Value) {
  if (baseUrl_.empty()) return;
  HttpCommand("&MAC=" + Command + "&UID=" + std::to_string(UID) + "&" + Key + "=" + Value);
}

// Kind matters only on the feed; the relay gets the message without it.
void TIM_Mivo_Room_TRS_Client::SendMessage(const IM_Mivo_Message_Class& Message, int32_t Kind) {
  {
    std::lock_guard<std::mutex> lock(relayLock_);
    if (relay_) {
      relay_->SendMessage(Message);
      return;
    }
  }
  // Through the feed, the message's kind is its stream.
  const std::string& wire = Message.Packed();
  // With no publisher, or nothing packed, the message is dropped without notice.
  if (publisher_ && Message.GetPackedSize() > 0)
    publisher_->AddFrame(wire.data(), static_cast<int32_t>(wire.size()), 125, 0, 0, Kind);
}

// For the relay alone: in the other modes the message goes nowhere, as there is no fallback.
void TIM_Mivo_Room_TRS_Client::SendRelayMessage(const IM_Mivo_Message_Class& Message) {
  std::lock_guard<std::mutex> lock(relayLock_);
  if (relay_) relay_->SendMessage(Message);
}

void TIM_Mivo_Room_TRS_Client::SendMediaRelay(const IM_Mivo_Message_Class& Message) { SendRelayMessage(Message); }

void TIM_Mivo_Room_TRS_Client::SendTextMessage(const TIMPacket& Packet) {
  {
    std::lock_guard<std::mutex> lock(relayLock_);
    if (relay_) {
      IM_Mivo_Message_Class m;
      // Header and text travel as one binary part, header first; the number is repeated on the
      // message itself.
      const std::string binary = PackHeader(Packet.Header) + Packet.Data;
      m.SetBinary(binary.data(), static_cast<int32_t>(binary.size()));
      m.Number = Packet.Header.Number;
      m.Kind = 1;
      relay_->SendMessage(m);
      return;
    }
  }
  PostTextMessage(Packet);
}

void TIM_Mivo_Room_TRS_Client::PostTextMessage(const TIMPacket& Packet) {
  if (baseUrl_.empty()) return;
  const std::string& data = Packet.Data;
  // Size counts the raw bytes, while the body carries them as hex, two digits each: 3 bytes give
  // Size=3 and 6 digits.
  auto* thread = new TPostHttpThread(baseUrl_ + "&MAC=TextMessage&Size=" + std::to_string(data.size()),
                                     "Text=" + BytesToHex(data.data(), static_cast<int>(data.size())),
                                     std::make_unique<rtl::TMemoryStream>(), nullptr, customHost_);
  thread->Start();
}

// Fills the shared conBook_ message and sends it if the own user leads the room. The fields stay
// in it, so a later SendBookPage carries the book's state along with the page.
void TIM_Mivo_Room_TRS_Client::SendBookState(int32_t BookID, const std::string& BookFileName, int32_t HomeworkID,
                                             int32_t PanelID, const std::string& ListFileName, int32_t ListFileID,
                                             int32_t BookWavStart) {
  // These four numbers decide whether anything is new. Start 0, book 12, panel 3 and homework 0
  // give "0,12,3,0"; the same text again ends the call before conBook_ is touched.
  const std::string state = std::to_string(BookWavStart) + "," + std::to_string(BookID) + "," +
                            std::to_string(PanelID) + "," + std::to_string(HomeworkID);
  if (state == lastBookState_) return;
  lastBookState_ = state;
  const auto slash = ListFileName.rfind('/');
  // Cuts at the last '/', so "lists/a.txt" leaves "a.txt"; a name without a slash stays whole.
  const std::string listName = slash == std::string::npos ? ListFileName : ListFileName.substr(slash + 1);
  conBook_.SetValue("BookID", std::to_string(BookID));
  conBook_.SetValue("BookFileName", rtl::ExtractFileName(BookFileName));
  conBook_.SetValue("BookWavStart", std::to_string(BookWavStart));
  conBook_.SetValue("ListFileID", std::to_string(ListFileID));
  conBook_.SetValue("ListFileName",
                    BookListState().FileServiceRootUrl + "/Mivo_ForProduct/MivoListFile/" + rtl::ExtractFileName(listName));
  conBook_.SetValue("PanelID", std::to_string(PanelID));
  conBook_.SetValue("HomeworkID", std::to_string(HomeworkID));
  conBook_.SetValue("UID", std::to_string(ownId_));
  SendBookStateIfTeacher();
}

void TIM_Mivo_Room_TRS_Client::SendBookPage(int32_t WebVisible, int32_t LanguageID, const std::string& Link_Url,
                                            const std::string& Page_Url) {
  conBook_.SetValue("WebVisible", std::to_string(WebVisible));
  // Values above 2 are sent as 0: 2 stays 2, 3 becomes 0.
  conBook_.SetValue("LanguageID", std::to_string(LanguageID > 2 ? 0 : LanguageID));
  conBook_.SetValue("Link_Url", Link_Url);
  conBook_.SetValue("Page_Url", Page_Url);
  conBook_.SetValue("UID", std::to_string(ownId_));
  SendBookStateIfTeacher();
}

void TIM_Mivo_Room_TRS_Client::SendBookStateIfTeacher() {
  // Needs both a right level of at least 8 and the own user in slot 1. Otherwise conBook_ is only
  // filled, and nothing is sent. On the feed, 127 is the stream the message travels in.
  if (rightLevel_ > 7 && slots_[1].User == ownId_) SendMessage(conBook_, 127);
}

void TIM_Mivo_Room_TRS_Client::SendGetTime() {
  // Like SendRecordVisible below, this exists only on the relay and does nothing in the other
  // modes.
  std::lock_guard<std::mutex> lock(relayLock_);
  if (relay_) relay_->SendGetTime();
}

void TIM_Mivo_Room_TRS_Client::SendRecordVisible(int32_t Visible, rtl::TDateTime Start, rtl::TDateTime End) {
  std::lock_guard<std::mutex> lock(relayLock_);
  if (relay_) relay_->SendRecordVisible(Visible, Start, End);
}

// Sends the opposite of the present state: while the voice is on it sends 1, which SendCommand
// stores as off; while off it sends 0. The own slot and invalid slots are refused with false.
bool TIM_Mivo_Room_TRS_Client::ToggleSlotAudio(int32_t Slot) {
  if (!ValidSlot(Slot) || IsOwnSlot(Slot)) return false;
  SendCommand("RecAudio", slots_[Slot].RecAudio ? 1 : 0, Slot);
  return true;
}

bool TIM_Mivo_Room_TRS_Client::ToggleSlotVideo(int32_t Slot) {
  if (!ValidSlot(Slot) || IsOwnSlot(Slot)) return false;
  SendCommand("RecVideo", slots_[Slot].RecVideo ? 1 : 0, Slot);
  return true;
}

TRoomSessionFactory RoomTrsSessionFactory() {
  // The voice output is taken from the client when the session is made; a later change of that
  // field does not reach a running session.
  return [](TClientClass& Owner, const TRoomSessionParams& p) {
    return std::make_shared<TIM_Mivo_Room_TRS_Client>(&Owner, p, Owner.VoiceOutput);
  };
}

}  // namespace vizu
