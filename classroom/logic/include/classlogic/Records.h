#pragma once
// The classroom's records beside the user record and profile of the wire: rooms,
// room descriptions, room notices and the shared book state; and the readers of the
// binary messages that carry them. Every reader is given the message's bytes and
// never trusts a count inside them further than those bytes reach.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/ByteRecord.h"
#include "rtl/DateTime.h"
#include "transport/UserRecords.h"

namespace vizu {

constexpr size_t kRoomRecordSize = 114;
constexpr size_t kRoomDescriptionSize = 255;

struct TRoomRecord {
  int32_t RoomId = 0;  // the create-classroom dialog puts 1 here to mark a filled record
  int32_t OwnerId = 0;
  uint8_t Podium1Locked = 0;
  uint8_t Podium2Locked = 0;
  uint8_t Flag10 = 1;  // set again when the own camera opens or closes
  uint8_t Flag11 = 1;
  // Bytes the client never writes: kept as the server sent them.
  std::array<uint8_t, 8> Reserved12{};
  int32_t ReplayRecordId = 0;     // the record the room replays
  int32_t RequestedRecordId = 0;  // the last record the own teacher asked for
  std::array<uint8_t, 4> Reserved28{};
  uint8_t NoticeValue = 0;  // set by room notice -2
  uint8_t Kind = 0;         // odd kinds have live voice on the podiums; 7 has a class list
  std::array<uint8_t, 3> Reserved34{};
  std::string Name;  // at most 60
  int32_t UserCount = 0;
  int16_t SubRoomCount = 0;
  int16_t PasswordCode = 0;  // 0: no password
  rtl::TDateTime CreateTime = 0;

  template <class Self, class P>
  static void Fields(Self& r, P& p) {
    p.process(r.RoomId, r.OwnerId, r.Podium1Locked, r.Podium2Locked, r.Flag10, r.Flag11, r.Reserved12,
              r.ReplayRecordId, r.RequestedRecordId, r.Reserved28, r.NoticeValue, r.Kind, r.Reserved34,
              rtl::Short(r.Name, 61), r.UserCount, r.SubRoomCount, r.PasswordCode, r.CreateTime);
  }
  // Rooms of odd kinds carry live voice on their podiums.
  bool HasLiveVoice() const { return Kind % 2 == 1; }
  bool HasPassword() const { return PasswordCode != 0; }
};

struct TRoomDescription {
  int32_t RoomId = 0;
  std::string Text;  // at most 250

  template <class Self, class P>
  static void Fields(Self& r, P& p) {
    p.process(r.RoomId, rtl::Short(r.Text, 251));
  }
};

// A room notice travels as a user record: the user id holds the negative notice
// code, the list-kind field its value.
using TRoomNoticeRecord = TUserRecord;
enum TRoomNoticeCode : int32_t {
  rnRoomState = -1,
  rnRoomField = -2,
  rnReplayPosition = -3,
  rnReplayPause = -4,
  rnHandUps = -5,
  rnLesson = -6,
  rnLessonStar = -7,
};
TRoomNoticeRecord MakeRoomNotice(int32_t Code, int32_t Value);
inline int32_t NoticeCode(const TRoomNoticeRecord& r) { return r.UserId; }
inline int32_t NoticeValue(const TRoomNoticeRecord& r) { return r.ListKind; }

// The lesson the teacher shows the class: what every ConBook sends and applies.
struct TBookState {
  int32_t BookID = 0;
  std::string BookFileName;
  int32_t BookWavStart = 0;
  int32_t LanguageID = 0;
  int32_t ListFileID = 0;
  std::string ListFileName;
  int32_t PanelID = 0;
  int32_t HomeworkID = 0;

  bool operator==(const TBookState&) const = default;
};

// The pseudo-users every client has: the whole room as a chat target (id 0) and
// the sender of server texts and local errors.
TUserRecord MakeEveryoneUser();
TUserRecord MakeSystemUser();

// A display name: the nickname, else the true name, else the user name.
std::string DisplayNameOf(const TUserRecord& r);
// The short form of notices and chat headers: the nickname, else the user name.
std::string ShortNameOf(const TUserRecord& r);

// The head of a user record that a probe or a presence change brings: row id, user
// id, addresses, ports, level, message handle, server id, room id and time.
constexpr size_t kUserRecordHeadSize = 52;
void CopyRecordHead(const TUserRecord& From, TUserRecord& To);

std::string PackRoomRecord(const TRoomRecord& r);
// False, the record left as it was, when fewer bytes than the record's size came;
// longer data is read up to the record's size.
inline bool UnpackRoomRecord(std::string_view Data, TRoomRecord& r) {
  return UnpackWireRecord<TRoomRecord, kRoomRecordSize>(Data, r);
}
inline bool UnpackRoomDescription(std::string_view Data, TRoomDescription& r) {
  return UnpackWireRecord<TRoomDescription, kRoomDescriptionSize>(Data, r);
}

// Every complete room of a room list (message 34), in order; the extra bytes of a
// room cut short are dropped.
std::vector<TRoomRecord> ReadRoomList(std::string_view Data);
// A teacher list (message 66): an int32 count and that many user records. The
// records that are there, at most the count; nothing without the count's 4 bytes.
std::optional<std::vector<TUserRecord>> ReadTeacherList(std::string_view Data);
// The profile of a profile message (4106): its first 525 bytes, zeros after a short
// payload.
TUserProfile ReadProfilePadded(std::string_view Data);
// The own profile after a log-in result's records (message 2): it leads with its
// size; nothing unless the data holds that many bytes. At most 525 bytes are read.
std::optional<TUserProfile> ReadSizedProfile(std::string_view Data);
// The chat host's name in a server address block (message 22).
std::optional<std::string> ReadChatHost(std::string_view Data);

// Texts go into a short-string field of at most n characters as the writers cut
// them: whole bytes, so the stored record reads back the same.
std::string CutToField(std::string_view Text, size_t n);

}  // namespace vizu
