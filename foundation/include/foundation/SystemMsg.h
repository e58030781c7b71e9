#pragma once
// The usage log (what the learner does in a lesson, sent to the log service) and
// the system messages the client service keeps for a user. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/DateTime.h"

namespace vizu {

class THttpThread;

struct TUsageLogState {
  int32_t LogUserID = 0, LogBookID = 0, LogLessonID = 0;
  std::string ActionList;  // closed actions "code_seconds_count_sum", joined with ","
  int32_t CurAction = 0;   // 0 = none
  int32_t ScoreSum = 0, ScoreCount = 0;
  rtl::TDateTime ActiveTime = 0;
  rtl::TDateTime LastCall = 0;
  int32_t SendInterval = 0;  // seconds, from the system message reply
  rtl::TDateTime LastSent = 0;
};
extern TUsageLogState UsageLog;
// Start values; LastSent = now. Part of the program start.
void ResetUsageLog();

// Score < 0: no score to count.
void LogUsageAction(int32_t UserID, int32_t BookID, int32_t LessonID, int32_t Action, int32_t Score);
void SendUsageLog();

struct TSystemMsgItem {
  int32_t MsgType = 0;  // 0 empty or shown; 1 OK/Cancel, 2 Yes/No, 3 Abort/Ignore, 4 no box
  rtl::TDateTime MsgTime = 0;  // expiry, local time
  std::string MsgString1, MsgString2, MsgLink;
  int32_t RoomID = -1;  // -1 = none
};

class TCheckSystemMsg_Class {
 public:
  TCheckSystemMsg_Class();
  ~TCheckSystemMsg_Class();

  rtl::TDateTime LastPoll;  // starts a day back, so the first check polls
  int32_t Count = 0;        // items 1..Count are in use
  std::vector<TSystemMsgItem> Items;

  void CheckSystemMessage(int32_t UserID, int32_t RoomID, std::string& Link);
  // The poll's completion: takes over the items of a successful reply.
  void ReadReply(THttpThread* Sender);
  // The reply's tag lines replace the items; its send interval goes to Usage.
  void ApplyReply(std::string_view Reply, TUsageLogState& Usage);
  void ApplyReply(const std::vector<std::string>& Lines, TUsageLogState& Usage);
  void ApplyReply(const std::vector<std::string>& Lines);  // into UsageLog

 private:
  // A poll still running when this object goes must not reach it.
  std::shared_ptr<TCheckSystemMsg_Class*> self_;
};

// The program's one instance, created at program start.
extern std::unique_ptr<TCheckSystemMsg_Class> CheckSystemMsg;
void CheckSystemMessage(int32_t UserID, int32_t RoomID, std::string& Link);

}  // namespace vizu
