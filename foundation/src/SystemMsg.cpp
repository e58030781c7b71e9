/*
 * Adds up what a learner does in a lesson, sends it to the log service, and once an hour fetches
 * system messages to show. LogUsageAction collects time and scores in the global UsageLog until
 * SendUsageLog posts and clears them. CheckSystemMessage either starts a poll or shows at most one
 * waiting message, so a reply is seen on a later call. ApplyReply fills the message list and also
 * sets SendInterval, which switches the sending of the log on or off.
 */
#include "foundation/SystemMsg.h"

#include "foundation/AppGlobals.h"
#include "foundation/BlockingTransfers.h"
#include "foundation/HttpThreads.h"
#include "rtl/Services.h"
#include "rtl/StringList.h"
#include "rtl/Strings.h"

namespace vizu {

TUsageLogState UsageLog;
std::unique_ptr<TCheckSystemMsg_Class> CheckSystemMsg;

namespace {

constexpr rtl::TDateTime kOneSecond = 1.0 / rtl::kSecondsPerDay;
constexpr rtl::TDateTime kPollInterval = 1.0 / 24;  // one hour
constexpr size_t kInitialItems = 50;

int32_t SecondsSinceLastSent() { return rtl::SecondsOfTimePart(rtl::Now() - UsageLog.LastSent); }

// One entry is action, active seconds, number of scores and their sum: action 3 with 42 seconds
// and the scores 80 and 90 gives "3_42_2_170".
std::string CurrentEntry() {
  const auto& u = UsageLog;
  int32_t seconds = u.ActiveTime > 0 ? rtl::SecondsOfTimePart(u.ActiveTime) : 0;
  return rtl::IntToStr(u.CurAction) + "_" + rtl::IntToStr(seconds) + "_" + rtl::IntToStr(u.ScoreCount) + "_" +
         rtl::IntToStr(u.ScoreSum);
}

std::string Joined(const std::string& list, const std::string& entry) { return list.empty() ? entry : list + "," + entry; }

}  // namespace

void ResetUsageLog() {
  // LastSent must be set after this, or the send interval would count from the default value.
  UsageLog = TUsageLogState{};
  UsageLog.LastSent = rtl::Now();
}

void LogUsageAction(int32_t UserID, int32_t BookID, int32_t LessonID, int32_t Action, int32_t Score) {
  auto& u = UsageLog;
  if (BookID != u.LogBookID || LessonID != u.LogLessonID || UserID != u.LogUserID) {
    // What was gathered belongs to the old user, book and lesson, so it goes out before the ids
    // change. If it cannot be sent, it is dropped below rather than filed under the new ids.
    SendUsageLog();
    if (UserID <= 0) return;
    u.LogUserID = UserID;
    u.LogBookID = BookID;
    u.LogLessonID = LessonID;
    u.ActionList.clear();
    u.CurAction = 0;
  }
  if (Action != u.CurAction) {
    if (u.SendInterval < SecondsSinceLastSent()) SendUsageLog();
    // A send just above has set CurAction to 0, so an action already sent is not listed a second
    // time.
    if (u.CurAction > 0) u.ActionList = Joined(u.ActionList, CurrentEntry());
    u.CurAction = Action;
    u.ScoreSum = u.ScoreCount = 0;
    u.ActiveTime = 0;
    u.LastCall = rtl::Now();
  }
  // A negative score means the call brings none; a score of 0 counts.
  if (Score >= 0) {
    u.ScoreSum += Score;
    u.ScoreCount += 1;
  }
  // The time between two calls counts as active: gaps of 10 seconds, 20 seconds and 5 minutes add
  // up to 10 + 20 + 50 = 80 seconds. A clock set back gives a negative gap, which adds nothing.
  rtl::TDateTime gap = rtl::Now() - u.LastCall;
  if (gap > 0) {
    int32_t seconds = rtl::SecondsOfTimePart(gap);
    if (seconds > 50)
      u.ActiveTime += 50 * kOneSecond;  // a long pause counts as 50 seconds
    else if (seconds > 0)
      u.ActiveTime += gap;
  }
  u.LastCall = rtl::Now();
}

void SendUsageLog() {
  auto& u = UsageLog;
  // The running action goes into what is sent; while nothing can be sent it stays
  // running, so that it is listed once, when it closes.
  std::string list = u.CurAction > 0 ? Joined(u.ActionList, CurrentEntry()) : u.ActionList;
  if (list.empty() || u.LogUserID <= 0 || u.SendInterval <= 0) return;
  HttpGetAsync(ProgramState().LogServiceUrl + "/set/?UserID=" + rtl::IntToStr(u.LogUserID) + "&BookID=" +
                   rtl::IntToStr(u.LogBookID) + "&LessonID=" + rtl::IntToStr(u.LogLessonID) + "&Action=" + list,
               "");
  u.ActionList.clear();
  // With the ids at 0, the next call for a real user takes the branch in LogUsageAction that fills
  // them again.
  u.LogUserID = u.LogBookID = u.LogLessonID = 0;
  u.CurAction = 0;
  u.LastSent = rtl::Now();
}

// ---- TCheckSystemMsg_Class ----

TCheckSystemMsg_Class::TCheckSystemMsg_Class()
    : LastPoll(rtl::Now() - 1), Items(kInitialItems), self_(std::make_shared<TCheckSystemMsg_Class*>(this)) {}

// A poll still under way holds its own copy of self_ and finds null there, so its reply is
// ignored.
TCheckSystemMsg_Class::~TCheckSystemMsg_Class() { *self_ = nullptr; }

void TCheckSystemMsg_Class::CheckSystemMessage(int32_t UserID, int32_t RoomID, std::string& Link) {
  Link.clear();
  auto& u = UsageLog;
  // Only intervals such as 61, with remainder 1 by 4, are also sent from here; 60 waits for a
  // change of action. A running action alone, with an empty list, does not start a send.
  if (u.SendInterval < SecondsSinceLastSent() && u.SendInterval % 4 == 1 && !u.ActionList.empty()) SendUsageLog();

  if (rtl::Now() - LastPoll > kPollInterval) {
    // Set before the request, so a poll that fails is not repeated until the next hour. The
    // constructor puts LastPoll a day back, which makes the first call poll.
    LastPoll = rtl::Now();
    auto self = self_;
    auto* poll = new TDownloadHttpThread(
        ProgramState().ClientServiceUrl + "SystemMsg/?UserID=" + rtl::IntToStr(UserID),
        std::make_unique<rtl::TMemoryStream>(),
        [self](THttpThread* sender) {
          if (*self) {
            (*self)->ReadReply(sender);
          }
        },
        true, false, "", "", true);
    poll->UseLimits(TTransferKind::Reply);
    poll->Start();
    return;
  }

  rtl::TDateTime now = rtl::Now();
  // Messages start at 1; slot 0 takes the fields that come before the first "MsgID".
  for (int32_t i = 1; i <= Count && i < static_cast<int32_t>(Items.size()); ++i) {
    TSystemMsgItem& item = Items[static_cast<size_t>(i)];
    if (item.MsgTime < now || item.MsgType == 0) continue;
    int32_t type = item.MsgType;
    item.MsgType = 0;  // shown at most once
    std::string text = rtl::ReplaceAll(item.MsgString1, "/n", "\r\n");
    text = rtl::ReplaceAll(text, "/_", " ");
    // This must come last: "/]n" becomes a plain "/n", which would otherwise be read as a line
    // break.
    text = rtl::ReplaceAll(text, "/]", "/");
    int buttons = 0, accept = 0;
    switch (type) {
      case 1: buttons = rtl::mbOK | rtl::mbCancel; accept = rtl::mrOk; break;
      case 2: buttons = rtl::mbYes | rtl::mbNo; accept = rtl::mrYes; break;
      case 3: buttons = rtl::mbAbort | rtl::mbIgnore; accept = rtl::mrAbort; break;
      case 4: Link = item.MsgLink; break;
      default: break;
    }
    // A message for the room the user is in already is not shown again there.
    if (buttons != 0 && RoomID != item.RoomID && rtl::Services().MessageBox(text, "", buttons) == accept)
      Link = item.MsgLink;
    // One message per call; the next one waits for the next call.
    return;
  }
}

void TCheckSystemMsg_Class::ReadReply(THttpThread* Sender) {
  // A failed poll leaves the earlier messages in place.
  if (Sender->Status != hsOK || !Sender->Stream) return;
  ApplyReply(Sender->Stream->ReadAll(), UsageLog);
}

void TCheckSystemMsg_Class::ApplyReply(std::string_view Reply, TUsageLogState& Usage) {
  rtl::TStringList lines;
  lines.SetText(Reply);
  ApplyReply(lines.Lines(), Usage);
}

void TCheckSystemMsg_Class::ApplyReply(const std::vector<std::string>& Lines) { ApplyReply(Lines, UsageLog); }

void TCheckSystemMsg_Class::ApplyReply(const std::vector<std::string>& Lines, TUsageLogState& Usage) {
  for (auto& item : Items) item = TSystemMsgItem{};
  Count = 0;
  // Server time minus local time, used to turn expiry times into local ones. With the server at
  // 12:05 and this machine at 12:00, an expiry of 13:05 becomes 13:00. "SystemTime" must therefore
  // come before the "MsgTime" lines.
  rtl::TDateTime offset = 0;
  for (const std::string& line : Lines) {
    size_t open = line.find('<');
    if (open == std::string::npos) continue;
    size_t close = line.find('>', open + 1);
    if (close == std::string::npos) continue;
    std::string key = line.substr(open + 1, close - open - 1);
    std::string value = line.substr(close + 1);
    // The "MsgID" branch may resize Items, which ends this reference, so that branch indexes
    // afresh.
    TSystemMsgItem& item = Items[static_cast<size_t>(Count)];
    rtl::TDateTime when;
    if (key == "SystemTime") {
      offset = rtl::TryStrToDateTime(value, when) ? when - rtl::Now() : 0;
    } else if (key == "MsgID") {
      ++Count;
      if (Items.size() < static_cast<size_t>(Count) + 3) Items.resize(static_cast<size_t>(Count) + 30);
      // Without a "MsgTime" of its own, an item expires as one whose time does not read.
      Items[static_cast<size_t>(Count)] = TSystemMsgItem{};
      Items[static_cast<size_t>(Count)].MsgTime = rtl::Now() + 10 - offset;
    } else if (key == "MsgType") {
      item.MsgType = rtl::StrToIntDef(value, 0);
    } else if (key == "MsgTime") {
      item.MsgTime = (rtl::TryStrToDateTime(value, when) ? when : rtl::Now() + 10) - offset;
    } else if (key == "RoomID") {
      item.RoomID = rtl::StrToIntDef(value, -1);
    } else if (key == "MsgString1") {
      item.MsgString1 = value;
    } else if (key == "MsgString2") {
      item.MsgString2 = value;
    } else if (key == "MsgLink") {
      item.MsgLink = value;
    } else if (key == "UserInfo_Send") {
      // An unreadable value gives -1, which stops SendUsageLog from sending.
      Usage.SendInterval = rtl::StrToIntDef(value, -1);
    }
  }
}

void CheckSystemMessage(int32_t UserID, int32_t RoomID, std::string& Link) {
  if (!CheckSystemMsg) CheckSystemMsg = std::make_unique<TCheckSystemMsg_Class>();
  CheckSystemMsg->CheckSystemMessage(UserID, RoomID, Link);
}

}  // namespace vizu
