#pragma once
// A room server on 127.0.0.1 at a free port: users log in to their room, the others
// hear of it and of their leaving; podium and hand requests come back to everyone
// as notices; the time is answered; a room chat line goes to everyone, its sender
// too; a teacher's sending out goes to the one sent out; every other message goes
// unchanged to the other users of the room, and into the class recording when one
// is kept. The room keeps its state as a real one does: a user who logs in is told
// who is there, who is on which podium, whose hand is up, the room's admission and
// chat rules, the lesson and page shown last and the board's strokes since that
// page came. It can go away (every link breaks, new ones are refused) and come back.
#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "rtl/DateTime.h"
#include "testing/StandInServer.h"
#include "testing/TcpStandIn.h"
#include "transport/BlockFile.h"
#include "transporttesting/Frames.h"

namespace standin {

class TRoomStandIn {
 public:
  TRoomStandIn();
  int Port() const { return tcp_.Port(); }
  // Users logged in now.
  size_t Users();
  // The name the room tells of this user ("user<id>" for a user not named here).
  void SetUserName(int32_t userId, std::string name);
  // The MAC values (or "binary") the user with this id sent, in order.
  std::vector<std::string> From(int32_t userId);
  // The messages themselves, in order.
  std::vector<vizu::IM_Mivo_Message_Class> Sent(int32_t userId);
  // The time text "ReturnTime" answers with.
  std::string TimeText = "2026-03-01 10:00:00";
  // From now on every relayed message is appended to this recording, stamped with
  // Now() and its sender's id; false when the file cannot be written.
  bool RecordTo(const std::string& FileName);
  // The recording is closed, so a reader sees all of it.
  void StopRecording();
  // The server goes away: every link breaks and new ones are refused, until it comes
  // back. The rooms keep their state.
  void GoAway();
  void ComeBack();
  // Every link breaks; the server stays, so the users log in again at once.
  void BreakLinks();
  // Room log-ins taken so far, again after a broken link too.
  size_t LogIns();
  // The most messages one user has had waiting to go out to him at once since the
  // last take, counted anew from then.
  size_t TakeMostQueued() { return tcp_.TakeMostQueued(); }

 private:
  struct TUser {
    TFrameReader Reader;
    bool LoggedIn = false;
    int32_t Id = 0, Room = 0, Handle = 0, Server = 0, Right = 0;
  };
  // What a room holds beside its users.
  struct TRoomState {
    std::array<int32_t, 4> Podiums{};  // slots 1..3: the user on it, 0 for none
    std::vector<int32_t> Hands;
    std::string Admission, Speaking;   // the last "RoomState" and "AllowSpeak" as they came
    std::string Book, Page;            // the last "ConBook" as it came, and the page it shows
    std::vector<std::string> Board;    // the board's room data since that page, as it came
  };
  void Take(size_t i, const std::string& received);
  void Closed(size_t i);
  // Under m_: to every logged-in user of the room, but the one given.
  void ToRoom(int32_t room, const std::string& bytes, size_t except = SIZE_MAX);
  std::string HandNotice(int32_t room);
  // Under m_: the room as a user who logs in learns it, after the others' log-ins.
  void SendRoomState(size_t i, int32_t room);
  // Under m_: whether another link of this user is in this room.
  bool StillIn(size_t i, const TUser& user);
  // Under m_: a binary message of the room (chat, board, media); false for another.
  bool TakeBinary(const TUser& user, const TFrameReader::TFrame& frame);
  // Under m_: a relayed message into the recording, when one is kept.
  void Record(int32_t userId, const std::string& bytes);
  void ResetAll();

  std::mutex m_;
  std::map<size_t, TUser> users_;
  std::map<int32_t, std::vector<std::string>> from_;
  std::map<int32_t, std::vector<vizu::IM_Mivo_Message_Class>> sent_;
  std::map<int32_t, TRoomState> rooms_;
  std::map<int32_t, std::string> names_;
  size_t logIns_ = 0;
  vizu::IM_Mivo_Block_File recording_;
  // Last: its reader threads use the members above until it is gone.
  TTcpStandIn tcp_;
};

// The user service's class recording pages: "download_Video/Gettime.asp?RecordID=N"
// answers the published range of recording N as two date-time lines, and
// "download_Video/?RecordID=N" sends the recording itself (404 for an unknown one).
class TRecordPages {
 public:
  explicit TRecordPages(TStandInServer& Web);
  void Add(int32_t RecordId, const std::string& FileName, rtl::TDateTime Start, rtl::TDateTime End);
  // How often recording N was downloaded.
  int Downloads(int32_t RecordId);

 private:
  struct TRecord {
    std::string FileName;
    rtl::TDateTime Start = 0, End = 0;
    int Downloads = 0;
  };
  // The record named by the query, under m_; null for none.
  TRecord* Find(const std::string& Query);

  std::mutex m_;
  std::map<int32_t, TRecord> records_;
};

}  // namespace standin
