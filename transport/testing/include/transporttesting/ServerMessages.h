#pragma once
// The data of the chat server's binary messages, as a client reads them.
#include <cstdint>
#include <string>
#include <vector>

#include "transport/UserRecords.h"

namespace standin {

// Types of the server's messages.
enum : uint32_t {
  kLoginResult = 2,
  kServerText = 18,
  kForcedLogOut = 20,
  kChatHost = 22,
  kRoomList = 34,
  kTeacherList = 66,
  kRoomDescription = 99,
};

// The own record, the room record (114 bytes, as the caller packed it) and, when
// given, the profile with its size field.
std::string LoginResultData(const vizu::TUserRecord& User, const std::string& Room,
                            const vizu::TUserProfile* Profile = nullptr);
// The 79-byte address block: the host name (20 characters at most) at 25, the two
// port numbers at 46 and 50.
std::string ChatHostData(const std::string& Host, int32_t Port1, int32_t Port2);
// The count, then the records.
std::string TeacherListData(const std::vector<vizu::TUserRecord>& Teachers);
// 255 bytes: the room id, then the text (250 characters at most) as a short string.
std::string RoomDescriptionData(int32_t RoomId, const std::string& Text);

}  // namespace standin
