/*
 * Pins the byte layout of the packed user record and user profile. Fields are set, packed and read
 * back at fixed offsets, so a moved or resized field fails here before it garbles data exchanged
 * with a peer. Unpacking is checked by a round trip and with records cut at every length.
 */
#include "transport/UserRecords.h"

#include <gtest/gtest.h>

#include "rtl/ByteRecord.h"

using namespace vizu;

namespace {

TEST(UserRecords, FieldsSitAtTheirWireOffsets) {
  TUserRecord u;
  u.UserId = -8;
  u.Level = 28;
  u.MachineId = 32;
  u.SessionId = 36;
  u.GroupId = 40;
  // The field takes 101 bytes, a length byte and 100 characters, so 20 of the 120 are lost.
  u.UserName = std::string(120, 'n');  // cut to its field
  u.NickName = "nick";
  u.TrueName = "true";
  u.City = "city";
  u.Agent = "agent";
  u.IP = "10.0.0.1";
  u.VIP = 1;
  u.Icon = 350;
  u.IconId = 352;
  u.ListKind = ulkTeacher;
  u.Stars = 362;
  const std::string b = rtl::PackRecord(u);
  ASSERT_EQ(b.size(), kUserRecordSize);
  struct TInt {
    size_t Offset;
    int32_t Value;
  };
  for (TInt f : {TInt{8, -8}, TInt{28, 28}, TInt{32, 32}, TInt{36, 36}, TInt{40, 40}, TInt{352, 352}, TInt{356, 2}})
    EXPECT_EQ(rtl::GetI32(b.data() + f.Offset), f.Value) << f.Offset;
  struct TText {
    size_t Offset, Field;
    std::string Value;
  };
  for (const TText& f : {TText{52, 101, std::string(100, 'n')}, TText{153, 61, "nick"}, TText{214, 61, "true"},
                         TText{275, 21, "city"}, TText{296, 31, "agent"}, TText{327, 21, "10.0.0.1"}})
    EXPECT_EQ(rtl::GetShortString(b.data() + f.Offset, f.Field), f.Value) << f.Offset;
  EXPECT_EQ(b[348], 1);
  // Two bytes, low one first: 350 is 0x5E, 0x01. The casts keep a byte of 0x80 or more from
  // turning negative where char is signed.
  EXPECT_EQ(static_cast<uint8_t>(b[350]) | static_cast<uint8_t>(b[351]) << 8, 350);
  EXPECT_EQ(static_cast<uint8_t>(b[362]) | static_cast<uint8_t>(b[363]) << 8, 362);

  TUserRecord back;
  ASSERT_TRUE(UnpackUserRecord(b, back));
  // Comparing the packed bytes also covers the fields not read one by one above.
  EXPECT_EQ(rtl::PackRecord(back), b);
}

TEST(UserRecords, TheProfileKeepsItsRoomAt420) {
  TUserProfile p;
  p.UserId = 5;
  p.UInfo = "about me";
  p.RoomId = 77;
  p.RoomName = "room";
  const std::string b = rtl::PackRecord(p);
  ASSERT_EQ(b.size(), kUserProfileSize);
  // The test never sets this leading number; packing supplies it, and UserId follows at 4.
  EXPECT_EQ(rtl::GetI32(b.data()), 525);
  EXPECT_EQ(rtl::GetI32(b.data() + 4), 5);
  EXPECT_EQ(rtl::GetShortString(b.data() + 13, 201), "about me");
  EXPECT_EQ(rtl::GetI32(b.data() + 420), 77);
  EXPECT_EQ(rtl::GetShortString(b.data() + 424, 101), "room");
}

TEST(UserRecords, AShortRecordIsRefused) {
  TUserRecord u;
  u.UserId = 1;
  TUserProfile p;
  p.UserId = 1;
  const std::string record = rtl::PackRecord(TUserRecord{});
  const std::string profile = rtl::PackRecord(TUserProfile{});
  for (size_t n = 0; n < record.size(); ++n) EXPECT_FALSE(UnpackUserRecord(record.substr(0, n), u)) << n;
  for (size_t n = 0; n < profile.size(); ++n) EXPECT_FALSE(UnpackUserProfile(profile.substr(0, n), p)) << n;
  // A refused record leaves the target as it was.
  EXPECT_EQ(u.UserId, 1);
  EXPECT_EQ(p.UserId, 1);
  // Bytes after the record are ignored, and the default record's UserId 0 replaces the 1.
  EXPECT_TRUE(UnpackUserRecord(record + "more", u));
  EXPECT_EQ(u.UserId, 0);
}

}  // namespace
