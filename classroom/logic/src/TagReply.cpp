/*
 * Turns the tagged lines of a server reply into records: one user's card, a room reply with its
 * list of users, or a server address. ParseTagLine splits a line into a tag code and a value; user
 * fields go through one shared reader, and other tags are handled by the parser that was called.
 * The order of lines matters in a room reply: a User_ID line opens the entry that the following
 * user fields fill, and some lines use the current room id read before them.
 */
#include "classlogic/TagReply.h"

#include <algorithm>

#include "rtl/DateTime.h"
#include "rtl/Strings.h"
#include "transport/TagLines.h"

namespace vizu {

namespace {

// The codes ParseTagLine gives the tags read here.
enum : uint8_t {
  tUserErr = 1, tEnterGroupErr = 2, tEnterGroupOK = 3, tSelfUserID = 4, tCurGroupID = 5, tGroupID = 7,
  tGroupOwnerID = 8, tGroupType = 10, tGroupName = 11, tGroupUserCount = 12, tGroupPassword = 14,
  tGroupCreateTime = 15, tUsersCount = 16, tUser_ID = 17, tUserID = 18, tUserName = 19, tUserNickName = 20,
  tUserTrueName = 21, tUserIconID = 22, tUserIconNo = 23, tUserCityName = 24, tUserInIP = 25, tUserInPort = 26,
  tUserOutIP = 27, tUserOutPort = 28, tUserOutPortHole = 29, tUserGroupID = 30, tUserLogInTime = 31,
  tFriendCount = 32, tTeacherCount = 33, tGroupDescription = 34, tUserServerID = 35, tUserMsgListHandle = 36,
  tGroupPort_V = 37, tGroupIP_V = 38, tGroupPort_A = 39, tGroupIP_A = 40, tGroupPort = 41, tGroupIP = 42,
  tRightLevel = 44, tIsStudent = 45, tUserState = 46, tGroupUserAllCount = 47, tIsVIP = 48,
  tGroupUserListName = 49, tIsRecord = 50, tRecordRightLevel = 51, tRecordID = 52, tGroupHost = 53,
  tGroupFLV1 = 54, tGroupFLV2 = 55, tGroupFLV3 = 56, tServerTime = 57, tCustomHost = 59, tUserAgent = 60,
  tLessonId = 61, tUserStar = 62,
};

// Text that is no number reads as 0, so a malformed line does not stop the rest of the reply from
// being read.
int32_t Int(const std::string& v) { return rtl::StrToIntDef(v, 0); }

// Addresses come as the 32-bit number, which may be written unsigned.
int32_t Address(const std::string& v) {
  const int64_t n = rtl::StrToInt64Def(v, 0);
  // The range covers both spellings of the same 32 bits: 4294967295 and -1 both give -1. A number
  // outside it gives 0.
  return n >= INT32_MIN && n <= UINT32_MAX ? static_cast<int32_t>(static_cast<uint32_t>(n)) : 0;
}

rtl::TDateTime Time(const std::string& v) {
  rtl::TDateTime t = 0;
  return rtl::TryStrToDateTime(v, t) ? t : 0;
}

// The fields of the entry a User_ID line started.
bool ReadUserField(uint8_t tag, const std::string& v, TUserRecord& u) {
  // False means that the tag is no user field. ParseTagReply then tries its own switch, while
  // ParseUserCard passes over the line.
  switch (tag) {
    case tUserID: u.UserId = Int(v); break;
    case tUserName: u.UserName = CutToField(v, 100); break;
    case tUserNickName: u.NickName = CutToField(v, 60); break;
    case tUserTrueName: u.TrueName = CutToField(v, 60); break;
    case tUserAgent: u.Agent = CutToField(v, 30); break;
    case tUserCityName: u.City = CutToField(v, 20); break;
    case tUserStar: u.Stars = static_cast<int16_t>(Int(v)); break;
    case tUserIconID: u.IconId = Int(v); break;
    case tUserIconNo: u.Icon = static_cast<int16_t>(Int(v)); break;
    case tUserInIP: u.LocalIP = Address(v); break;
    case tUserInPort: u.LocalPort = Int(v); break;
    // One line fills two fields, the address as a number and the text as received.
    case tUserOutIP:
      u.PublicIP = Address(v);
      u.IP = CutToField(v, 20);
      break;
    case tUserOutPort: u.PublicPort = Int(v); break;
    // Two tags share this field, and the later line wins. TUserInfoList shows a user as on line
    // when the value is not 0.
    case tUserOutPortHole:
    case tUserMsgListHandle: u.MachineId = Int(v); break;
    case tUserGroupID: u.GroupId = Int(v); break;
    case tUserLogInTime: u.LoginTime = Time(v); break;
    case tUserServerID: u.SessionId = Int(v); break;
    // The state line becomes the level, from which TUserInfoList takes the role suffix and the
    // sort order.
    case tUserState: u.Level = Int(v); break;
    case tIsVIP: u.VIP = static_cast<uint8_t>(Int(v)); break;
    default: return false;
  }
  return true;
}

}  // namespace

// Reads the lines of a single user. A User_ID line opens no new entry here, it only sets the row
// id, and an error line at any place means there is no card.
std::optional<TUserRecord> ParseUserCard(const std::vector<std::string>& Lines) {
  TUserRecord card;
  for (const std::string& line : Lines) {
    std::string v;
    const uint8_t tag = ParseTagLine(line, v);
    if (tag == tUserErr) return std::nullopt;
    if (tag == tUser_ID)
      card.RowId = rtl::StrToInt64Def(v, 0);
    else
      ReadUserField(tag, v, card);
  }
  // A card of nobody would open a conversation with user 0.
  if (card.UserId == 0) return std::nullopt;
  return card;
}

// Reads until a status or error line, or until the lines run out. Lines behind a status line are
// not looked at, and what was read before it stays in the result.
TTagReply ParseTagReply(const std::vector<std::string>& Lines) {
  TTagReply r;
  std::string v;
  // Lines of entries past the bound go here.
  TUserRecord beyond;
  bool past = false;
  for (size_t i = 0; i < Lines.size(); ++i) {
    const uint8_t tag = ParseTagLine(Lines[i], v);
    // User fields go to the newest entry. back() needs an element even before the first User_ID
    // line; fields that come that early land in this leading element, which TUserInfoList::Assign
    // steps over.
    if (ReadUserField(tag, v, past ? beyond : r.Entries.back())) continue;
    switch (tag) {
      case tUserErr:
      case tEnterGroupOK:
      case tEnterGroupErr:
        r.End = tag == tEnterGroupErr ? TReplyEnd::EnterError : TReplyEnd::Status;
        r.EndText = v;
        return r;
      case tSelfUserID: r.SelfId = Int(v); break;
      case tCurGroupID:
        r.CurRoom = Int(v);
        // The current room is also the room described, until a GroupID line gives the latter an id
        // of its own.
        r.Room.RoomId = r.CurRoom;
        break;
      case tGroupID: r.Room.RoomId = Int(v); break;
      case tGroupOwnerID: r.Room.OwnerId = Int(v); break;
      case tGroupType: r.Room.Kind = static_cast<uint8_t>(Int(v)); break;
      case tGroupName: r.Room.Name = CutToField(v, 60); break;
      case tGroupPassword: r.Room.PasswordCode = static_cast<int16_t>(Int(v)); break;
      case tGroupUserCount:
        r.Room.UserCount = Int(v);
        // Uses the current room as read so far, so its line has to come before the count.
        if (r.Room.UserCount == 1) r.Room.RequestedRecordId = r.CurRoom;
        break;
      case tGroupCreateTime: r.Room.CreateTime = Time(v); break;
      case tUsersCount:
      case tFriendCount:
      case tTeacherCount:
      case tGroupUserAllCount: {
        // Which count tag comes tells what kind of list follows.
        r.Mode = tag == tUsersCount ? rmRoomUsers
                 : tag == tFriendCount ? rmFriends
                 : tag == tTeacherCount ? rmTeachers
                                        : rmClassMembers;
        // The count is only announced: each entry needs a line of its own, so the
        // lines left bound what is worth reserving.
        const int64_t announced = rtl::StrToIntDef(v, 10);
        const int64_t room = static_cast<int64_t>(Lines.size() - i);
        // With 50 announced, 8 lines left and a bound above 8, this reserves 9: eight entries and
        // the leading element. A negative count reserves 1, and a count that is no number is taken
        // as 10.
        r.Entries.reserve(static_cast<size_t>(std::clamp<int64_t>(announced, 0, std::min<int64_t>(room, kMaxReplyEntries)) + 1));
        break;
      }
      case tUser_ID: {
        // From here on the fields go to the spare record; otherwise they would overwrite the last
        // entry that was kept.
        if (r.EntryCount() >= kMaxReplyEntries) {
          past = true;
          break;
        }
        TUserRecord& u = r.Entries.emplace_back();
        u.RowId = rtl::StrToInt64Def(v, 0);
        break;
      }
      case tGroupUserListName: r.ClassTitle = v; break;
      // Carries the current room as read so far, under the same order rule as the user count.
      case tGroupDescription: r.Description = TRoomDescription{r.CurRoom, CutToField(v, 250)}; break;
      case tGroupIP: r.GroupIP = v; break;
      case tGroupPort: r.GroupPort = Int(v); break;
      case tGroupIP_V: r.GroupIP_V = v; break;
      case tGroupPort_V: r.GroupPort_V = Int(v); break;
      case tGroupIP_A: r.GroupIP_A = v; break;
      case tGroupPort_A: r.GroupPort_A = Int(v); break;
      case tGroupHost: r.GroupHost = v; break;
      case tGroupFLV1: r.GroupFLV1 = v; break;
      case tGroupFLV2: r.GroupFLV2 = v; break;
      case tGroupFLV3: r.GroupFLV3 = v; break;
      case tRightLevel: r.RightLevel = Int(v); break;
      case tIsStudent: r.IsStudent = Int(v); break;
      case tLessonId: r.LessonId = Int(v); break;
      case tCustomHost: r.CustomHost = true; break;
      case tServerTime: r.ServerTime = v; break;
      case tIsRecord: r.IsRecord = Int(v); break;
      case tRecordRightLevel: r.RecordRightLevel = Int(v); break;
      case tRecordID: r.RecordID = Int(v); break;
      default: break;
    }
  }
  return r;
}

// The given host and port 80 hold unless a line replaces them; of several such lines the last one
// counts. A port that is no number gives 0.
TServerAddress ParseServerInfo(const std::vector<std::string>& Lines, const std::string& DefaultHost) {
  TServerAddress a{DefaultHost, 80};
  std::string v;
  for (const std::string& line : Lines) {
    const uint8_t tag = ParseTagLine(line, v);
    if (tag == tGroupPort) a.Port = Int(v);
    else if (tag == tGroupIP) a.Host = v;
  }
  return a;
}

}  // namespace vizu
