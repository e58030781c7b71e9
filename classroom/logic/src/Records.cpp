/*
 * Builds user and notice records, picks the names to show for a user, and reads records from raw
 * bytes. The readers check lengths before they unpack: lists stop at the last whole record, and
 * most malformed single items come back as nullopt. ReadSizedProfile validates the size and leaves
 * the unpacking to ReadProfilePadded.
 */
#include "classlogic/Records.h"

#include <algorithm>

#include "rtl/Gbk.h"

namespace vizu {

// A notice reuses the record's fields: the code travels in UserId and its value in ListKind.
TRoomNoticeRecord MakeRoomNotice(int32_t Code, int32_t Value) {
  TRoomNoticeRecord r;
  r.UserId = Code;
  r.ListKind = Value;
  return r;
}

namespace {

TUserRecord PseudoUser(std::string name) {
  TUserRecord r;
  r.UserName = std::move(name);
  r.Icon = -1;
  return r;
}

}  // namespace

TUserRecord MakeEveryoneUser() { return PseudoUser(rtl::Gbk("大家")); }
TUserRecord MakeSystemUser() { return PseudoUser(rtl::Gbk("系统")); }

std::string DisplayNameOf(const TUserRecord& r) {
  if (!r.NickName.empty()) return r.NickName;
  if (!r.TrueName.empty()) return r.TrueName;
  return r.UserName;
}

// Unlike DisplayNameOf, this skips the true name and goes from nickname straight to user name.
std::string ShortNameOf(const TUserRecord& r) { return r.NickName.empty() ? r.UserName : r.NickName; }

// Copies the listed fields and leaves the others in To, such as its names and icon, as they were.
void CopyRecordHead(const TUserRecord& From, TUserRecord& To) {
  To.RowId = From.RowId;
  To.UserId = From.UserId;
  To.LocalIP = From.LocalIP;
  To.LocalPort = From.LocalPort;
  To.PublicIP = From.PublicIP;
  To.PublicPort = From.PublicPort;
  To.Level = From.Level;
  To.MachineId = From.MachineId;
  To.SessionId = From.SessionId;
  To.GroupId = From.GroupId;
  To.LoginTime = From.LoginTime;
}

std::string PackRoomRecord(const TRoomRecord& r) { return rtl::PackRecord(r); }

std::vector<TRoomRecord> ReadRoomList(std::string_view Data) {
  std::vector<TRoomRecord> rooms;
  rooms.reserve(Data.size() / kRoomRecordSize);
  // An incomplete record at the end is ignored: two and a half records of data give two rooms.
  for (size_t at = 0; at + kRoomRecordSize <= Data.size(); at += kRoomRecordSize)
    rooms.push_back(rtl::UnpackRecord<TRoomRecord>(Data.substr(at, kRoomRecordSize)));
  return rooms;
}

std::optional<std::vector<TUserRecord>> ReadTeacherList(std::string_view Data) {
  // Too little data for the count gives nullopt, while a count of zero or less gives an empty
  // list.
  if (Data.size() < 4) return std::nullopt;
  const int32_t announced = rtl::GetI32(Data.data());
  // The count is the sender's word; the bytes bound it.
  const size_t there = (Data.size() - 4) / kUserRecordSize;
  // If 10 records are announced but 3 fit in the data, 3 are read. This also keeps a huge count
  // from driving the reserve below.
  const size_t n = announced <= 0 ? 0 : std::min(static_cast<size_t>(announced), there);
  std::vector<TUserRecord> records;
  records.reserve(n);
  for (size_t i = 0; i < n; ++i)
    records.push_back(rtl::UnpackRecord<TUserRecord>(Data.substr(4 + i * kUserRecordSize, kUserRecordSize)));
  return records;
}

TUserProfile ReadProfilePadded(std::string_view Data) {
  std::string bytes(Data.substr(0, std::min(Data.size(), kUserProfileSize)));
  // Short input is filled with zero bytes, so fields beyond its end read as zero; longer input was
  // cut above.
  bytes.resize(kUserProfileSize, '\0');
  return rtl::UnpackRecord<TUserProfile>(bytes);
}

std::optional<TUserProfile> ReadSizedProfile(std::string_view Data) {
  if (Data.size() <= 4) return std::nullopt;
  const int32_t size = rtl::GetI32(Data.data());
  if (size < 0 || static_cast<size_t>(size) > Data.size()) return std::nullopt;
  // The size is counted from the start of Data, so the four bytes holding it are part of the
  // profile.
  return ReadProfilePadded(Data.substr(0, std::min(static_cast<size_t>(size), kUserProfileSize)));
}

std::optional<std::string> ReadChatHost(std::string_view Data) {
  // The field covers bytes 25 to 45, so 46 bytes are the least that will do.
  constexpr size_t kHostAt = 25, kHostField = 21;
  if (Data.size() < kHostAt + kHostField) return std::nullopt;
  return rtl::GetShortString(Data.data() + kHostAt, kHostField);
}

std::string CutToField(std::string_view Text, size_t n) { return std::string(Text.substr(0, n)); }

}  // namespace vizu
