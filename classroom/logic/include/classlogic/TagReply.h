#pragma once
// The room services' replies read into one result: user entries, the room, the
// room server's addresses and the few values the client keeps. Lines are tag lines
// (ParseTagLine); the client applies the result to its tables.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "classlogic/Records.h"
#include "transport/UserRecords.h"

namespace vizu {

enum TReplyMode : int32_t { rmRoomUsers = 0, rmFriends = 1, rmTeachers = 2, rmClassMembers = 3 };

// A reply may end early with a text for the status line; a refused room entry
// also goes to the entry-error event.
enum class TReplyEnd { None, Status, EnterError };

struct TTagReply {
  TReplyEnd End = TReplyEnd::None;
  std::string EndText;

  int32_t Mode = rmRoomUsers;
  // Element 0 is not used: entries start with a User_ID line.
  std::vector<TUserRecord> Entries = std::vector<TUserRecord>(1);
  int32_t SelfId = 0;
  int32_t CurRoom = 0;
  TRoomRecord Room;

  std::optional<std::string> ClassTitle;         // GroupUserListName
  std::optional<TRoomDescription> Description;   // GroupDescription, with the reply's room id then
  std::optional<std::string> ServerTime;         // the messaging server's clock
  std::optional<int32_t> IsRecord;
  bool CustomHost = false;  // the room server the user chose is to be used

  // For the room session.
  std::string GroupIP, GroupIP_V, GroupIP_A, GroupHost, GroupFLV1, GroupFLV2, GroupFLV3;
  int32_t GroupPort = 0, GroupPort_V = 0, GroupPort_A = 0, RightLevel = 0, IsStudent = 0, LessonId = 0;

  // A class record's reply.
  int32_t RecordRightLevel = 0, RecordID = 0;

  int EntryCount() const { return static_cast<int>(Entries.size()) - 1; }
};

// No room, class or contact list comes near this many users; a reply naming more is
// read no further than this many entries, and their lines go nowhere.
constexpr int kMaxReplyEntries = 10000;

// Reads every line in order, up to a line that ends the reply. A count line
// announces entries but reserves no more than the lines that follow can hold.
TTagReply ParseTagReply(const std::vector<std::string>& Lines);

// A user card that a web page links to: one field a tag line, a later line of the
// same tag winning. Nothing for a card that says UserErr or names no user (id 0).
std::optional<TUserRecord> ParseUserCard(const std::vector<std::string>& Lines);

// The login server's address in the server-info page: LSserverIP and LSserverPort
// (or GroupIP and GroupPort), later lines winning; else Host on port 80.
struct TServerAddress {
  std::string Host;
  int32_t Port = 80;
};
TServerAddress ParseServerInfo(const std::vector<std::string>& Lines, const std::string& DefaultHost);

}  // namespace vizu
