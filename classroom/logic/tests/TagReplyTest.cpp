/*
 * Checks the parsers of replies made of lines in the form <Tag>value. Lines are taken in order: a
 * count tag tells which kind of list follows, <User_ID> opens an entry, and the user tags after it
 * fill that entry until the next one opens. Entries are numbered from 1, so index 0 holds no user
 * of the reply. Announced counts are only a hint, and an ending line stops the parse while what
 * was read before it stays.
 */
#include "classlogic/TagReply.h"

#include <gtest/gtest.h>

#include "rtl/DateTime.h"

using namespace vizu;

namespace {

TEST(TagReply, AFriendListReplyHoldsItsEntriesInOrder) {
  const TTagReply r = ParseTagReply({
      "<FriendCount>3",
      "<User_ID>100", "<UserID>11", "<UserName>ann", "<UserNickName>Annie", "<UserState>3",
      "<UserOutIP>16777343", "<UserOutPort>5000", "<UserInIP>3232235777", "<UserInPort>5001",
      "<UserMsgListHandle>40", "<UserServerID>2", "<UserGroupID>9", "<UserIconID>4", "<IsVIP>1",
      "<UserLogInTime>2026/1/5 9:05:03",
      "<User_ID>101", "<UserID>12", "<UserName>bob", "<UserOutPortHole>41", "<UserMsgListHandle>42",
      "<User_ID>102", "<UserID>13", "<UserName>" + std::string(120, 'c'),
  });
  EXPECT_EQ(r.End, TReplyEnd::None);
  EXPECT_EQ(r.Mode, rmFriends);
  ASSERT_EQ(r.EntryCount(), 3);
  const TUserRecord& ann = r.Entries[1];
  EXPECT_EQ(ann.RowId, 100);
  EXPECT_EQ(ann.UserId, 11);
  EXPECT_EQ(ann.NickName, "Annie");
  // Level is filled from <UserState>, and the machine id below from <UserMsgListHandle>; the tags
  // do not share the names of their fields.
  EXPECT_EQ(ann.Level, 3);
  EXPECT_EQ(ann.PublicIP, 16777343);
  // The same line fills both the number and its text.
  EXPECT_EQ(ann.IP, "16777343");
  EXPECT_EQ(ann.PublicPort, 5000);
  // 3232235777 is above the largest signed 32-bit value, so it is held as -1062731519, and the
  // cast brings the written number back.
  EXPECT_EQ(static_cast<uint32_t>(ann.LocalIP), 3232235777u);  // written unsigned
  EXPECT_EQ(ann.LocalPort, 5001);
  EXPECT_EQ(ann.MachineId, 40);
  EXPECT_EQ(ann.SessionId, 2);
  EXPECT_EQ(ann.GroupId, 9);
  EXPECT_EQ(ann.IconId, 4);
  EXPECT_EQ(ann.VIP, 1);
  EXPECT_DOUBLE_EQ(ann.LoginTime, rtl::EncodeDate(2026, 1, 5) + rtl::EncodeTime(9, 5, 3, 0));
  EXPECT_EQ(r.Entries[2].MachineId, 42);  // the later of the two lines
  // A field without a line keeps its default; nothing carries over from the entry before.
  EXPECT_EQ(r.Entries[2].PublicIP, 0);
  // The name of 120 characters is cut to the 100 its field holds.
  EXPECT_EQ(r.Entries[3].UserName, std::string(100, 'c'));
}

TEST(TagReply, ARoomAnswerNamesTheRoomAndItsServers) {
  const TTagReply r = ParseTagReply({
      "<SelfUserID>5", "<CurGroupID>41", "<GroupType>7", "<GroupName>Class", "<GroupPassword>4660",
      "<GroupUserCount>1", "<GroupCreateTime>2026/1/5", "<GroupOwnerID>3",
      "<GroupIP>10.1.1.1", "<GroupPort>8000", "<GroupIP_V>v", "<GroupPort_V>8001", "<GroupIP_A>a",
      "<GroupPort_A>8002", "<GroupHost>h", "<GroupFLV1>f1", "<GroupFLV2>f2", "<GroupFLV3>f3",
      "<RightLevel>8", "<IsStudent>0", "<LessonId>17", "<CustomHost>ignored", "<ServerTime>2026/1/5 9:00:00",
      "<IsRecord>1", "<GroupDescription>" + std::string(300, 'd'), "<GroupUserListName>Members",
      "<UsersCount>1", "<User_ID>1", "<UserID>5", "<UserName>me",
  });
  EXPECT_EQ(r.Mode, rmRoomUsers);
  EXPECT_EQ(r.SelfId, 5);
  EXPECT_EQ(r.CurRoom, 41);
  // One <CurGroupID> line sets both the current room and the id of the room record.
  EXPECT_EQ(r.Room.RoomId, 41);
  EXPECT_EQ(r.Room.Kind, 7);
  EXPECT_EQ(r.Room.Name, "Class");
  EXPECT_EQ(r.Room.PasswordCode, 4660);
  EXPECT_EQ(r.Room.UserCount, 1);
  EXPECT_EQ(r.Room.RequestedRecordId, 41);  // a room of one asks for its own record
  EXPECT_DOUBLE_EQ(r.Room.CreateTime, rtl::EncodeDate(2026, 1, 5));
  EXPECT_EQ(r.Room.OwnerId, 3);
  EXPECT_EQ(r.Room.Flag10, 1);
  EXPECT_EQ(r.GroupIP, "10.1.1.1");
  EXPECT_EQ(r.GroupPort, 8000);
  EXPECT_EQ(r.GroupPort_V, 8001);
  EXPECT_EQ(r.GroupPort_A, 8002);
  EXPECT_EQ(r.GroupFLV3, "f3");
  EXPECT_EQ(r.RightLevel, 8);
  EXPECT_EQ(r.LessonId, 17);
  // The tag's presence is enough: its value here is no number and still turns the flag on.
  EXPECT_TRUE(r.CustomHost);
  EXPECT_EQ(r.ServerTime, "2026/1/5 9:00:00");
  EXPECT_EQ(r.IsRecord, 1);
  ASSERT_TRUE(r.Description.has_value());
  // The description has no id of its own in the reply and takes that of the current room; its 300
  // characters are cut to 250.
  EXPECT_EQ(r.Description->RoomId, 41);
  EXPECT_EQ(r.Description->Text.size(), 250u);
  EXPECT_EQ(r.ClassTitle, "Members");
  ASSERT_EQ(r.EntryCount(), 1);
  EXPECT_EQ(r.Entries[1].UserName, "me");
}

TEST(TagReply, AnEndingLineStopsTheReply) {
  struct TCase {
    std::string Line;
    TReplyEnd End;
  };
  for (const TCase& c : {TCase{"<UserErr>no user", TReplyEnd::Status}, TCase{"<EnterGroupOK>no user", TReplyEnd::Status},
                         TCase{"<EnterGroupErr>no user", TReplyEnd::EnterError}}) {
    // The lines after the ending one would change the room to 5 and open an entry, so a room of 4
    // and no entries show that they were not read.
    const TTagReply r = ParseTagReply({"<CurGroupID>4", c.Line, "<CurGroupID>5", "<User_ID>1"});
    EXPECT_EQ(r.End, c.End) << c.Line;
    EXPECT_EQ(r.EndText, "no user");
    EXPECT_EQ(r.CurRoom, 4);
    EXPECT_EQ(r.EntryCount(), 0);
  }
  // Room 0 is an ordinary value and does not end the reply.
  const TTagReply left = ParseTagReply({"<CurGroupID>0"});
  EXPECT_EQ(left.CurRoom, 0);
  EXPECT_EQ(left.End, TReplyEnd::None);
}

TEST(TagReply, AnnouncedCountsReserveNoMoreThanTheLinesCanHold) {
  for (const std::string count : {"2000000000", "-5", "many", "1"}) {
    for (const std::string tag : {"UsersCount", "FriendCount", "TeacherCount", "GroupUserAllCount"}) {
      // Two lines open entries, so two are expected whatever the count says, even when it says 1.
      const std::vector<std::string> lines = {"<" + tag + ">" + count, "<User_ID>1", "<UserID>7", "<User_ID>2"};
      const TTagReply r = ParseTagReply(lines);
      EXPECT_EQ(r.EntryCount(), 2) << tag << count;
      // At most one entry can come from a line, and one more place is needed for the unused index
      // 0: four lines allow a capacity of 5.
      EXPECT_LE(r.Entries.capacity(), lines.size() + 1) << tag << count;
      EXPECT_EQ(r.Entries[1].UserId, 7);
    }
  }
  EXPECT_EQ(ParseTagReply({"<TeacherCount>1"}).Mode, rmTeachers);
  EXPECT_EQ(ParseTagReply({"<GroupUserAllCount>1"}).Mode, rmClassMembers);
}

// A reply naming more users than any list holds keeps the first ones whole; the
// fields of those past the bound change none of them.
TEST(TagReply, AReplyOfEndlessEntriesKeepsNoMoreThanTheBound) {
  std::vector<std::string> lines = {"<UsersCount>2000000000"};
  // The loop opens 3000 entries beyond the bound, each with a <UserID> line that must not land in
  // the last entry kept.
  for (int i = 1; i <= kMaxReplyEntries + 3000; ++i) {
    lines.push_back("<User_ID>" + std::to_string(i));
    lines.push_back("<UserID>" + std::to_string(i));
  }
  lines.push_back("<SelfUserID>5");
  const TTagReply r = ParseTagReply(lines);
  ASSERT_EQ(r.EntryCount(), kMaxReplyEntries);
  // Still the id at the bound: had the later <UserID> lines been applied to the last entry, it
  // would hold a larger one.
  EXPECT_EQ(r.Entries.back().UserId, kMaxReplyEntries);
  // Passing the bound drops entries only; a line for the reply itself is still read after them.
  EXPECT_EQ(r.SelfId, 5);
  EXPECT_LE(r.Entries.capacity(), static_cast<size_t>(kMaxReplyEntries) + 1);
}

TEST(TagReply, ARecordReplyCarriesItsIdAndRight) {
  const TTagReply r = ParseTagReply({"<RecordRightLevel>3", "<RecordID>812"});
  EXPECT_EQ(r.RecordRightLevel, 3);
  EXPECT_EQ(r.RecordID, 812);
}

TEST(ServerInfo, TheLoginServerIsTheLastNamedElseTheDefaultOnPort80) {
  struct TCase {
    std::vector<std::string> Lines;
    std::string Host;
    int32_t Port;
  };
  // Group and login server tags feed the same host and port, and their letter case does not
  // matter. In the second case host b replaces a, and the port x, being no number, replaces 1 with
  // 0. The default port 80 is used where no port line came, not where one was unreadable.
  for (const TCase& c : {
           TCase{{"<LSserverIP>127.0.0.1", "<LSserverPort>9100"}, "127.0.0.1", 9100},
           TCase{{"<GroupIP>a", "<lsserverip>b", "<GroupPort>1", "<LSserverPort>x"}, "b", 0},
           TCase{{"nothing here", "<Other>1"}, "ls.mivo.example", 80},
           TCase{{}, "ls.mivo.example", 80},
       }) {
    const TServerAddress a = ParseServerInfo(c.Lines, "ls.mivo.example");
    EXPECT_EQ(a.Host, c.Host);
    EXPECT_EQ(a.Port, c.Port);
  }
}

}  // namespace

// A user card names one user; a card that refuses, or names nobody, opens nothing.
TEST(UserCard, ACardNamesOneUserOrNothing) {
  // The second user name replaces the first, and a line without a tag is passed over. A negative
  // row id is accepted, since the user id alone decides whether the card names somebody.
  const auto card = ParseUserCard({"<User_ID>-5", "<UserID>17", "<UserName>ann", "<UserNickName>Ann",
                                   "<UserCityName>Xi'an", "<UserGroupID>30", "<UserName>anna", "stray line"});
  ASSERT_TRUE(card);
  EXPECT_EQ(card->RowId, -5);
  EXPECT_EQ(card->UserId, 17);
  EXPECT_EQ(card->UserName, "anna");
  EXPECT_EQ(card->NickName, "Ann");
  EXPECT_EQ(card->GroupId, 30);
  // The refusal wins over the id and name before it. A name without an id is not enough, and an id
  // of 0 or one that is no number counts as nobody.
  for (const std::vector<std::string>& lines :
       {std::vector<std::string>{"<UserID>17", "<UserName>ann", "<UserErr>gone"}, std::vector<std::string>{},
        std::vector<std::string>{"<UserName>ann"}, std::vector<std::string>{"<UserID>0", "<UserName>ann"},
        std::vector<std::string>{"<UserID>x"}})
    EXPECT_FALSE(ParseUserCard(lines)) << lines.size();
}
