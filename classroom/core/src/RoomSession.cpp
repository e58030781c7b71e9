/*
 * Keeps a written record of what a room session is asked to do, and sends nothing anywhere. The
 * request methods turn their arguments into one line of text and add it to a list under lock_,
 * while binary payloads go to a second list. Requests, SentBinaries and Closed return what has
 * gathered so far, read under the same lock. Answers about raised hands and the connection come
 * from plain fields, so whoever holds the object decides them. The factory at the end supplies
 * such sessions where a live one would be made.
 */
#include "classcore/RoomSession.h"

#include <algorithm>

namespace vizu {

namespace {

// The search starts and ends at position 0, so only a line that begins with "MAC=" counts:
// "MAC=ConBook" gives "ConBook". The first match wins, and without one the recorded line simply
// ends after the method's name and a space.
std::string MacOf(const IM_Mivo_Message_Class& m) {
  for (const std::string& line : m.Lines())
    if (line.rfind("MAC=", 0) == 0) return line.substr(4);
  return {};
}

}  // namespace

// Takes lock_ itself, and the mutex is not recursive, so a caller must not hold it.
void TRecordingRoomSession::Record(std::string Line, const std::string& Binary) {
  std::lock_guard<std::mutex> lock(lock_);
  requests_.push_back(std::move(Line));
  // Empty payloads are left out, so positions in the two lists do not correspond.
  if (!Binary.empty()) binaries_.push_back(Binary);
}

void TRecordingRoomSession::SendRelayMessage(const IM_Mivo_Message_Class& m) {
  Record("SendRelayMessage " + MacOf(m), m.Binary());
}

void TRecordingRoomSession::SendMediaRelay(const IM_Mivo_Message_Class& m) {
  Record("SendMediaRelay " + MacOf(m), m.Binary());
}

// StreamKind is the route, m.Kind the message's own field: 127, 1 and 5 give "SendMessage 127 kind
// 1 number 5".
void TRecordingRoomSession::SendMessage(const IM_Mivo_Message_Class& m, int32_t StreamKind) {
  Record("SendMessage " + std::to_string(StreamKind) + " kind " + std::to_string(m.Kind) + " number " +
             std::to_string(m.Number),
         m.Binary());
}

// The text itself is kept only in the binary list, behind its packed header.
void TRecordingRoomSession::SendTextMessage(const TIMPacket& p) {
  Record("SendTextMessage " + std::to_string(p.Header.Type) + " to " + std::to_string(p.Header.Target),
         PackHeader(p.Header) + p.Data);
}

void TRecordingRoomSession::SendCommand(const std::string& Command, int32_t UID, int32_t VID) {
  Record("SendCommand " + Command + " " + std::to_string(UID) + " " + std::to_string(VID));
}

void TRecordingRoomSession::SendValue(const std::string& Command, const std::string& Key, const std::string& Value) {
  Record("SendValue " + Command + " " + Key + "=" + Value);
}

void TRecordingRoomSession::SendBookState(int32_t BookID, const std::string& BookFileName, int32_t HomeworkID,
                                          int32_t PanelID, const std::string& ListFileName, int32_t ListFileID,
                                          int32_t BookWavStart) {
  Record("SendBookState " + std::to_string(BookID) + " " + BookFileName + " " + std::to_string(HomeworkID) + " " +
         std::to_string(PanelID) + " " + ListFileName + " " + std::to_string(ListFileID) + " " +
         std::to_string(BookWavStart));
}

void TRecordingRoomSession::SendBookPage(int32_t WebVisible, int32_t LanguageID, const std::string& Link_Url,
                                         const std::string& Page_Url) {
  Record("SendBookPage " + std::to_string(WebVisible) + " " + std::to_string(LanguageID) + " " + Link_Url + " " +
         Page_Url);
}

void TRecordingRoomSession::SendCommandExHttp(const std::string& Command, int32_t UID, const std::string& Key,
                                              const std::string& Value) {
  Record("SendCommandExHttp " + Command + " " + std::to_string(UID) + " " + Key + "=" + Value);
}

void TRecordingRoomSession::Close() {
  // Recorded before the lock below is taken, because Record locks the same mutex.
  Record("Close");
  std::lock_guard<std::mutex> lock(lock_);
  closed_ = true;
}

void TRecordingRoomSession::Detach() { Record("Detach"); }

bool TRecordingRoomSession::IsConnecting() {
  // The hook is copied under the lock but run without it, so it may call back into this session.
  // The answer is read afterwards, so a change made during the hook counts.
  std::function<void()> wait;
  {
    std::lock_guard<std::mutex> lock(lock_);
    wait = WhileConnectingAsked;
  }
  if (wait) wait();
  std::lock_guard<std::mutex> lock(lock_);
  // Added directly, since lock_ is already held and Record would wait for it for good.
  requests_.push_back("IsConnecting");
  return connecting_;
}

void TRecordingRoomSession::UpdateLogin(int32_t ServerId, int32_t MessageHandle) {
  Record("UpdateLogin " + std::to_string(ServerId) + " " + std::to_string(MessageHandle));
}

std::vector<int32_t> TRecordingRoomSession::CopyHandUpList() { return HandUps; }

int32_t TRecordingRoomSession::GetHandUpUser(int32_t Index) {
  // With two hands up, index 1 gives the second user; 2 or -1 gives 0.
  return Index >= 0 && static_cast<size_t>(Index) < HandUps.size() ? HandUps[Index] : 0;
}

void TRecordingRoomSession::RemoveHandUp(int32_t UserId) {
  // Drops each entry with this id; the request is recorded even if there was none.
  HandUps.erase(std::remove(HandUps.begin(), HandUps.end(), UserId), HandUps.end());
  Record("RemoveHandUp " + std::to_string(UserId));
}

void TRecordingRoomSession::SetSlotPanel(int32_t Slot, const TPanelRect& t) {
  Record("SetSlotPanel " + std::to_string(Slot) + " " + std::to_string(t.Left) + "," + std::to_string(t.Top) + "," +
         std::to_string(t.Right) + "," + std::to_string(t.Bottom));
}

void TRecordingRoomSession::SetScreenPanel(void*) { Record("SetScreenPanel"); }

void TRecordingRoomSession::SwitchCustomHost(const std::string& Host) { Record("SwitchCustomHost " + Host); }

std::vector<std::string> TRecordingRoomSession::Requests() {
  std::lock_guard<std::mutex> lock(lock_);
  return requests_;
}

std::vector<std::string> TRecordingRoomSession::SentBinaries() {
  std::lock_guard<std::mutex> lock(lock_);
  return binaries_;
}

bool TRecordingRoomSession::Closed() {
  std::lock_guard<std::mutex> lock(lock_);
  return closed_;
}

TRoomSessionFactory RecordingRoomSessionFactory() {
  return [](TClientClass&, const TRoomSessionParams& p) { return std::make_shared<TRecordingRoomSession>(p); };
}

}  // namespace vizu
