/*
 * Builds the data part of server messages as packed bytes, in the fixed field order their receiver
 * reads, for tests to send.
 */
#include "transporttesting/ServerMessages.h"

#include "rtl/ByteRecord.h"

namespace standin {

std::string LoginResultData(const vizu::TUserRecord& User, const std::string& Room, const vizu::TUserProfile* Profile) {
  std::string data = rtl::PackRecord(User) + Room;
  if (Profile) data += rtl::PackRecord(*Profile);
  return data;
}

std::string ChatHostData(const std::string& Host, int32_t Port1, int32_t Port2) {
  rtl::TByteWriter w;
  w.Zeros(25);
  // The fields fill 25 + 21 + 4 + 4 = 54 bytes, and the last 25 zeros bring the record to 79.
  w.ShortString(Host, 21).I32(Port1).I32(Port2).Zeros(79 - 54);
  return w.Data();
}

std::string TeacherListData(const std::vector<vizu::TUserRecord>& Teachers) {
  rtl::TByteWriter w;
  // The count goes first, so an empty list is four zero bytes.
  w.I32(static_cast<int32_t>(Teachers.size()));
  for (const auto& t : Teachers) w.Bytes(rtl::PackRecord(t));
  return w.Data();
}

std::string RoomDescriptionData(int32_t RoomId, const std::string& Text) {
  rtl::TByteWriter w;
  w.I32(RoomId).ShortString(Text, 251);
  return w.Data();
}

}  // namespace standin
