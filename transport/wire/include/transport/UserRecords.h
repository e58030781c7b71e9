#pragma once
// The user record and the user profile of the messaging servers: wire records, so
// every field keeps its offset; bytes no field names travel as zeros.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/ByteRecord.h"
#include "rtl/DateTime.h"

namespace vizu {

constexpr size_t kUserRecordSize = 364;
constexpr size_t kUserProfileSize = 525;

// Which of the client's lists a user record came from.
enum TUserListKind : int32_t {
  ulkRoom = 0,
  ulkFriend = 1,
  ulkTeacher = 2,
  ulkRecent = 3,
  ulkOther = 4,
  ulkMember = 5,
};

struct TUserRecord {
  int64_t RowId = 0;   // a web reply's row; 0 from the login server
  int32_t UserId = 0;  // negative for a guest
  int32_t LocalIP = 0, LocalPort = 0;    // behind the user's router
  int32_t PublicIP = 0, PublicPort = 0;  // as the servers see it; 0: no probe goes
  int32_t Level = 0;      // rights
  int32_t MachineId = 0;  // the message handle (UMH); 0: off line
  int32_t SessionId = 0;  // the server id (USID)
  int32_t GroupId = 0;    // the room the user is in
  rtl::TDateTime LoginTime = 0;  // log-in time; of a recent contact, the last contact
  std::string UserName;   // at most 100
  std::string NickName;   // at most 60
  std::string TrueName;   // at most 60
  std::string City;       // at most 20
  std::string Agent;      // at most 30
  std::string IP;         // at most 20, as text
  uint8_t VIP = 0;
  uint8_t Reserved349 = 0;
  int16_t Icon = 0;
  int32_t IconId = 0;
  int32_t ListKind = 0;  // TUserListKind, 0 when read from the wire
  std::array<uint8_t, 2> Reserved360{};
  int16_t Stars = 0;

  template <class Self, class P>
  static void Fields(Self& r, P& p) {
    p.process(r.RowId, r.UserId, r.LocalIP, r.LocalPort, r.PublicIP, r.PublicPort, r.Level, r.MachineId, r.SessionId,
              r.GroupId, r.LoginTime,
              rtl::Short(r.UserName, 101), rtl::Short(r.NickName, 61), rtl::Short(r.TrueName, 61),
              rtl::Short(r.City, 21), rtl::Short(r.Agent, 31), rtl::Short(r.IP, 21), r.VIP, r.Reserved349, r.Icon,
              r.IconId, r.ListKind, r.Reserved360, r.Stars);
  }
};

struct TUserProfile {
  int32_t Size = static_cast<int32_t>(kUserProfileSize);
  int32_t UserId = 0;
  int32_t Age = 0;
  uint8_t Sex = 0;
  std::string UInfo;     // self description, at most 200
  std::string EMail;     // at most 100
  std::string HomePage;  // at most 100
  std::array<uint8_t, 4> Reserved416{};
  int32_t RoomId = 0;    // the classroom the user is in; 0 none
  std::string RoomName;  // at most 100

  template <class Self, class P>
  static void Fields(Self& r, P& p) {
    p.process(r.Size, r.UserId, r.Age, r.Sex, rtl::Short(r.UInfo, 201), rtl::Short(r.EMail, 101),
              rtl::Short(r.HomePage, 101), r.Reserved416, r.RoomId, rtl::Short(r.RoomName, 101));
  }
};

// False, the record left as it was, when fewer bytes than the record's size came.
template <class R, size_t Size>
bool UnpackWireRecord(std::string_view bytes, R& record) {
  if (bytes.size() < Size) return false;
  record = rtl::UnpackRecord<R>(bytes.substr(0, Size));
  return true;
}
inline bool UnpackUserRecord(std::string_view bytes, TUserRecord& r) {
  return UnpackWireRecord<TUserRecord, kUserRecordSize>(bytes, r);
}
inline bool UnpackUserProfile(std::string_view bytes, TUserProfile& p) {
  return UnpackWireRecord<TUserProfile, kUserProfileSize>(bytes, p);
}

}  // namespace vizu
