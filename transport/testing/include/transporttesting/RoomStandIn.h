#pragma once
// A room server on 127.0.0.1 at a free port: users log in to their room, the others
// hear of it and of their leaving; podium and hand requests come back to everyone
// as notices; the time is answered; every other message goes unchanged to the
// other users of the room, and into the class recording when one is kept.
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

 private:
  struct TUser {
    TFrameReader Reader;
    bool LoggedIn = false;
    int32_t Id = 0, Room = 0, Handle = 0, Server = 0, Right = 0;
  };
  void Take(size_t i, const std::string& received);
  void Closed(size_t i);
  // Under m_: to every logged-in user of the room, but the one given.
  void ToRoom(int32_t room, const std::string& bytes, size_t except = SIZE_MAX);
  std::string HandNotice(int32_t room);
  // Under m_: a relayed message into the recording, when one is kept.
  void Record(int32_t userId, const std::string& bytes);

  std::mutex m_;
  std::map<size_t, TUser> users_;
  std::map<int32_t, std::vector<std::string>> from_;
  std::map<int32_t, std::vector<vizu::IM_Mivo_Message_Class>> sent_;
  std::map<int32_t, std::vector<int32_t>> hands_;
  std::map<int32_t, std::string> names_;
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
