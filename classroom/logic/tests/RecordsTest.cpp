/*
 * Pins down the byte layout of the class records by packing them, checking single offsets, and
 * reading them back from whole, cut, overlong and miscounted input. Records are fixed in size and
 * text sits in them as a length byte followed by a fixed field, so a wrong width moves what comes
 * after it. Readers must accept trailing bytes, and a count or size found in the data must not be
 * believed beyond the bytes at hand.
 */
#include "classlogic/Records.h"

#include <gtest/gtest.h>

#include "rtl/ByteRecord.h"
#include "rtl/Gbk.h"

using namespace vizu;

namespace {

std::string Packed(const TUserRecord& u) { return rtl::PackRecord(u); }

// The length byte of the user name is at 52 and its 100 characters fill 53 to 152, so the
// nickname's length byte falls at 153 and its text at 154.
TEST(ClassRecords, ALongNameFillsItsFieldAndTheNicknameFollows) {
  TUserRecord u;
  u.UserName = std::string(100, 'n');
  u.NickName = std::string(60, 'k');
  std::string b = Packed(u);
  ASSERT_EQ(b.size(), 364u);
  EXPECT_EQ(static_cast<uint8_t>(b[52]), 100);
  EXPECT_EQ(b.substr(53, 100), std::string(100, 'n'));
  EXPECT_EQ(static_cast<uint8_t>(b[153]), 60);
  EXPECT_EQ(b.substr(154, 60), std::string(60, 'k'));

  // The length byte must say 100 as well: a byte of 130 would make a reader run 30 characters into
  // the nickname.
  u.UserName = std::string(130, 'n');  // cut to its 100 characters
  b = Packed(u);
  EXPECT_EQ(static_cast<uint8_t>(b[52]), 100);
  EXPECT_EQ(static_cast<uint8_t>(b[153]), 60);
}

TEST(ClassRecords, TheRoomRecordKeepsItsWireOffsetsAndItsUnnamedBytes) {
  TRoomRecord room;
  room.RoomId = 41;
  room.Kind = 7;
  room.Name = "Room";
  room.UserCount = 12;
  room.SubRoomCount = 3;
  room.PasswordCode = 0x1234;
  room.CreateTime = 46000.5;
  std::string b = PackRoomRecord(room);
  ASSERT_EQ(b.size(), kRoomRecordSize);
  EXPECT_EQ(rtl::GetI32(b.data()), 41);
  EXPECT_EQ(b[10], 1);  // flags set by default
  EXPECT_EQ(b[11], 1);
  EXPECT_EQ(b[33], 7);
  EXPECT_EQ(rtl::GetShortString(b.data() + 37, 61), "Room");
  EXPECT_EQ(rtl::GetI32(b.data() + 98), 12);
  EXPECT_EQ(static_cast<uint8_t>(b[102]), 3);
  // The code is kept low byte first, so 0x1234 lies as 34 12 at 104 and 105.
  EXPECT_EQ(static_cast<uint8_t>(b[104]), 0x34);
  EXPECT_EQ(static_cast<uint8_t>(b[105]), 0x12);
  EXPECT_TRUE(room.HasPassword());
  EXPECT_TRUE(room.HasLiveVoice());

  // What the server put in the bytes no field of ours names comes back unchanged.
  for (size_t at : {12, 13, 16, 19, 28, 31, 34, 36}) b[at] = static_cast<char>(0xA0 + at);
  TRoomRecord back;
  ASSERT_TRUE(UnpackRoomRecord(b + "tail", back));
  EXPECT_EQ(PackRoomRecord(back), b);
  back.RoomId = 5;
  // A refused record leaves its target alone: the id stays 5 and does not become 41.
  EXPECT_FALSE(UnpackRoomRecord(b.substr(0, 113), back));
  EXPECT_EQ(back.RoomId, 5);

  TRoomRecord open;
  EXPECT_FALSE(open.HasPassword());
}

TEST(ClassRecords, AShortProfileIsZeroFilledToItsFullSize) {
  TUserProfile full;
  full.UserId = 9;
  full.Age = 30;
  full.UInfo = "mood";
  full.RoomId = 77;
  full.RoomName = "room";
  const std::string b = rtl::PackRecord(full);

  // The payload ends two characters into the self description.
  const TUserProfile head = ReadProfilePadded(b.substr(0, 16));
  EXPECT_EQ(head.UserId, 9);
  EXPECT_EQ(head.Age, 30);
  // The length byte of 4 was inside the payload but only two of its characters were, so the
  // padding supplies the other two as zero characters. The explicit length 4 keeps them in the
  // expected string.
  EXPECT_EQ(head.UInfo, std::string("mo\0\0", 4));
  EXPECT_EQ(head.RoomId, 0);
  EXPECT_EQ(head.RoomName, "");
  // 16 bytes read and 509 zeros make the full 525.
  EXPECT_EQ(rtl::PackRecord(head), b.substr(0, 16) + std::string(509, '\0'));
  EXPECT_EQ(rtl::PackRecord(ReadProfilePadded(b + "more")), b);
}

TEST(ClassRecords, TheOwnProfileAfterALogInResultNeedsTheBytesItAnnounces) {
  TUserProfile p;
  p.UserId = 5;
  p.UInfo = "me";
  const std::string b = rtl::PackRecord(p);  // leads with its size, 525
  ASSERT_TRUE(ReadSizedProfile(b).has_value());
  EXPECT_EQ(ReadSizedProfile(b)->UserId, 5);
  EXPECT_FALSE(ReadSizedProfile(b.substr(0, 524)).has_value());
  EXPECT_FALSE(ReadSizedProfile(b.substr(0, 4)).has_value());

  // The announced size is checked against the bytes present before anything is read, so neither
  // two billion nor a negative size gets through.
  std::string huge = b;
  rtl::PutI32(huge.data(), 2000000000);
  EXPECT_FALSE(ReadSizedProfile(huge).has_value());
  rtl::PutI32(huge.data(), -1);
  EXPECT_FALSE(ReadSizedProfile(huge).has_value());

  // A smaller announced size reads that many bytes and zeros after them.
  std::string small = b;
  // The size counts its own four bytes. Twelve bytes still cover the user id but end before the
  // length byte of the description, which therefore reads as zero.
  rtl::PutI32(small.data(), 12);
  const std::optional<TUserProfile> cut = ReadSizedProfile(small);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->UserId, 5);
  EXPECT_EQ(cut->UInfo, "");
}

TEST(ClassRecords, ARoomListStoresItsCompleteRoomsOnly) {
  std::string data;
  for (int id : {1, 2, 3}) {
    TRoomRecord r;
    r.RoomId = id;
    data += PackRoomRecord(r);
  }
  // A room list has no count in front; the 50 bytes left after three records are too few for a
  // fourth and are dropped.
  const std::vector<TRoomRecord> rooms = ReadRoomList(data + std::string(50, 'x'));
  ASSERT_EQ(rooms.size(), 3u);
  EXPECT_EQ(rooms[2].RoomId, 3);
  EXPECT_TRUE(ReadRoomList("").empty());
}

TEST(ClassRecords, ATeacherListReadsNoMoreRecordsThanItsBytesHold) {
  TUserRecord a, b;
  a.UserId = 11;
  b.UserId = 12;
  const std::string records = Packed(a) + Packed(b);
  struct TCase {
    int32_t Announced;
    size_t Read;
  };
  // The number read is the smaller of the announced count and the whole records present, and zero
  // for a negative count: 3 announced over two records gives 2.
  for (const TCase c : {TCase{2, 2}, TCase{1, 1}, TCase{0, 0}, TCase{-3, 0}, TCase{3, 2}, TCase{2000000000, 2}}) {
    std::string data(4, '\0');
    rtl::PutI32(data.data(), c.Announced);
    const auto list = ReadTeacherList(data + records + "abc");
    ASSERT_TRUE(list.has_value()) << c.Announced;
    EXPECT_EQ(list->size(), c.Read) << c.Announced;
    // Capacity is checked too, since reserving room for two billion records would exhaust memory
    // before the first was read.
    EXPECT_LE(list->capacity(), 2u) << c.Announced;
    if (c.Read == 2) {
      EXPECT_EQ((*list)[1].UserId, 12);
    }
  }
  // Three bytes cannot hold the four-byte count, which is a failure and not an empty list.
  EXPECT_FALSE(ReadTeacherList("abc").has_value());
}

TEST(ClassRecords, ProbeHeadsAndPseudoUsers) {
  TUserRecord from;
  from.RowId = 3;
  from.UserId = 7;
  from.PublicIP = 0x0100007F;
  from.PublicPort = 5000;
  from.MachineId = 44;
  from.LoginTime = 46000;
  from.UserName = "intruder";
  from.ListKind = 4;
  TUserRecord to;
  to.UserName = "kept";
  to.ListKind = 1;
  // Only the leading part of the record is copied; name and list kind lie outside it and keep the
  // target's values.
  CopyRecordHead(from, to);
  EXPECT_EQ(Packed(to).substr(0, kUserRecordHeadSize), Packed(from).substr(0, kUserRecordHeadSize));
  EXPECT_EQ(to.UserName, "kept");
  EXPECT_EQ(to.ListKind, 1);

  EXPECT_EQ(MakeEveryoneUser().UserId, 0);
  EXPECT_EQ(MakeEveryoneUser().UserName, rtl::Gbk("大家"));
  EXPECT_EQ(MakeSystemUser().Icon, -1);
  const TRoomNoticeRecord n = MakeRoomNotice(rnLesson, 12);
  EXPECT_EQ(NoticeCode(n), -6);
  EXPECT_EQ(NoticeValue(n), 12);
}

TEST(ClassRecords, NamesShownAreTheNicknameTrueNameOrUserName) {
  TUserRecord u;
  u.UserName = "user";
  EXPECT_EQ(DisplayNameOf(u), "user");
  EXPECT_EQ(ShortNameOf(u), "user");
  // The true name counts for the display name only; the short name goes straight from nickname to
  // user name.
  u.TrueName = "true";
  EXPECT_EQ(DisplayNameOf(u), "true");
  EXPECT_EQ(ShortNameOf(u), "user");
  u.NickName = "nick";
  EXPECT_EQ(DisplayNameOf(u), "nick");
  EXPECT_EQ(ShortNameOf(u), "nick");
}

TEST(ClassRecords, ARoomDescriptionHoldsItsRoomAndText) {
  const std::string b = rtl::PackRecord(TRoomDescription{41, std::string(250, 'd')});
  ASSERT_EQ(b.size(), kRoomDescriptionSize);
  TRoomDescription d;
  ASSERT_TRUE(UnpackRoomDescription(b, d));
  EXPECT_EQ(d.RoomId, 41);
  EXPECT_EQ(d.Text.size(), 250u);
  EXPECT_FALSE(UnpackRoomDescription(b.substr(0, 254), d));
}

TEST(ClassRecords, TheChatHostComesFromItsAddressBlockField) {
  std::string block(79, '\0');
  rtl::PutShortString(block.data() + 25, 21, "chat.mivo.example");
  EXPECT_EQ(ReadChatHost(block), "chat.mivo.example");
  // The field takes 21 bytes from 25, so it ends at 46. A block of 45 is refused although the 17
  // characters of the host end at 43: the whole field has to be there.
  EXPECT_FALSE(ReadChatHost(block.substr(0, 45)).has_value());
}

}  // namespace
