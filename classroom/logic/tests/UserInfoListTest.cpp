/*
 * Checks the list of users in a room and the display items built from it. Records are stored by
 * ascending id, while items have an order of their own: the own user, then higher levels, then
 * names. Building goes into a vector the caller keeps, so a later build with the same vector
 * refreshes, adds and removes items instead of starting over. Widths come from a function passed
 * in, which lets the tests count pixels exactly.
 */
#include "classlogic/UserInfoList.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "rtl/Gbk.h"

using namespace vizu;

namespace {

// The name is not empty by default because a stored record without a name is replaced whole, while
// a named one keeps its first values.
TUserRecord User(int32_t id, int32_t level = 1, std::string name = "u") {
  TUserRecord r;
  r.UserId = id;
  r.Level = level;
  r.UserName = std::move(name);
  return r;
}

std::vector<int32_t> Ids(const TUserInfoList& list) {
  std::vector<int32_t> ids;
  for (int i = 0; i < list.Count(); ++i) ids.push_back(list[i].UserId);
  return ids;
}

std::vector<int32_t> Ids(const std::vector<TUserInfoItem>& items) {
  std::vector<int32_t> ids;
  for (const TUserInfoItem& item : items) ids.push_back(item.UserId);
  return ids;
}

// Six pixels a byte: a GBK character is twelve.
int ByteWidth(std::string_view text) { return static_cast<int>(text.size()) * 6; }

// The handler is set before each test, so changes counts the notifications from the first user on.
struct RoomUsers : ::testing::Test {
  TUserInfoList list;
  int changes = 0;
  void SetUp() override {
    list.OnChange = [this](TUserInfoList&) { ++changes; };
  }
};

TEST_F(RoomUsers, UsersAreKeptByIdAndAKnownNameKeepsItsFirstRecord) {
  for (int32_t id : {30, 10, 20}) list.AddOrUpdate(User(id, 3, "first"));
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(changes, 3);

  TUserRecord again = User(20, 9, "second");
  again.SessionId = 4;
  again.MachineId = 77;
  list.AddOrUpdate(again);
  const TUserRecord* stored = list.Find(20);
  ASSERT_NE(stored, nullptr);
  // Level and name remain from the first record; session and machine id are taken from the new
  // one.
  EXPECT_EQ(stored->Level, 3);
  EXPECT_EQ(stored->UserName, "first");
  EXPECT_EQ(stored->SessionId, 4);
  EXPECT_EQ(stored->MachineId, 77);
  EXPECT_EQ(list.Count(), 3);

  list.AddOrUpdate(User(0));  // nobody
  EXPECT_EQ(list.Count(), 3);
  // An id not found gives minus the insert position minus one: position 2 gives -3. The extra one
  // keeps position 0 apart from a hit at index 0.
  EXPECT_EQ(list.IndexOf(25), -3);  // would go at position 2
}

TEST_F(RoomUsers, ARecordWithoutUserNameIsReplacedWhole) {
  list.AddOrUpdate(User(5, 2, ""));
  TUserRecord named = User(5, 8, "named");
  named.IconId = 3;
  EXPECT_TRUE(list.Update(named));
  EXPECT_EQ(list.Find(5)->UserName, "named");
  EXPECT_EQ(list.Find(5)->Level, 8);
  // Update does not add: an unknown id returns false and the count stays.
  EXPECT_FALSE(list.Update(User(6)));
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(RoomUsers, IconIndicesComeFromTheAvatarTable) {
  list.AvatarIndex = [](int32_t iconId) { return iconId == 3 ? 12 : -1; };
  TUserRecord r = User(5);
  r.IconId = 3;
  // The index that comes with the record is overwritten by the lookup, so 99 becomes 12.
  r.Icon = 99;
  list.AddOrUpdate(r);
  EXPECT_EQ(list.Find(5)->Icon, 12);
  r.IconId = 4;  // the stored icon id stays, its index is looked up again
  list.AddOrUpdate(r);
  // Looking up 4 would have given -1; the 12 shows that the stored icon id 3 was used.
  EXPECT_EQ(list.Find(5)->Icon, 12);
}

TEST_F(RoomUsers, AFrozenListKeepsItsUsersUntilThawed) {
  list.AddOrUpdate(User(1));
  list.Frozen = 1;
  // The removal is ignored while the list is frozen, so it is asked for again after the thaw.
  list.Remove(User(1));
  EXPECT_EQ(list.Count(), 1);
  list.Frozen = 0;
  list.Remove(User(1));
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(RoomUsers, AssignTakesTheOwnUserAndFindMarksTheList) {
  // The first record is a placeholder that Assign skips, in keeping with entries numbered from 1,
  // so user 99 does not appear.
  std::vector<TUserRecord> records = {User(99, 1, "unused"), User(8, 3, "b"), User(4, 5, "own")};
  list.Assign(records, 4);
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{4, 8}));
  EXPECT_EQ(list.OwnUser.UserName, "own");
  // The whole assignment is announced once, not once for each user.
  EXPECT_EQ(changes, 1);
  // Finding with a kind writes it into the stored record, which is why the plain search on the
  // next line sees it too.
  EXPECT_EQ(list.Find(8, ulkMember)->ListKind, ulkMember);
  EXPECT_EQ(list.Find(8)->ListKind, ulkMember);
  EXPECT_EQ(list.Find(9), nullptr);

  // A reply that names no own id makes nobody the own user, not an entry without id.
  list.Assign({TUserRecord{}, User(0, 1, "no id"), User(8, 3, "b")}, 0);
  EXPECT_EQ(list.OwnUser.UserName, "own");
  // Assign replaces the former users, so 4 is gone although it remains the own user.
  EXPECT_EQ(Ids(list), (std::vector<int32_t>{8}));
}

TEST_F(RoomUsers, DisplayItemsPutTheOwnUserFirstThenLevelThenName) {
  list.OwnUser = User(5, 3, "me");
  list.AddOrUpdate(User(5, 3, "me"));
  list.AddOrUpdate(User(7, 9, "B"));
  list.AddOrUpdate(User(8, 9, "A"));
  list.AddOrUpdate(User(9, 2, "C"));
  std::vector<TUserInfoItem> items;
  list.BuildItems(ByteWidth, 1000, items);
  // User 5 leads in spite of level 3; 8 and 7 share level 9 and go by name, A before B; level 2
  // comes last.
  EXPECT_EQ(Ids(items), (std::vector<int32_t>{5, 8, 7, 9}));
  EXPECT_EQ(items[0].Caption, "me" + rtl::Gbk("(我)"));
  EXPECT_EQ(items[1].Caption, "A" + rtl::Gbk("(管理员)"));
  EXPECT_EQ(items[3].Caption, "C" + rtl::Gbk("(学生)"));

  // A user gone leaves the items; one changed is refreshed where it stands.
  list.Remove(User(8));
  TUserRecord renamed = User(9, 2, "C");
  renamed.MachineId = 1;
  list.Update(renamed);
  list.BuildItems(ByteWidth, 1000, items);
  EXPECT_EQ(Ids(items), (std::vector<int32_t>{5, 7, 9}));
  // The new machine id reached the existing item, where it shows as being online.
  EXPECT_EQ(items[2].OnLine, 1);
}

TEST_F(RoomUsers, ItemsOfManyUsersComeOutSorted) {
  list.OwnUser = User(500);
  for (int32_t id = 1; id <= 200; ++id) {
    // As 7 and 10 have no common factor, the levels run through all of 0 to 9. User ids are
    // multiples of 5, so the own user 500 arrives halfway, at step 100.
    const int32_t level = (id * 7) % 10;
    list.AddOrUpdate(User(id * 5, level, std::string(1, static_cast<char>('A' + id % 26)) + std::to_string(id)));
    std::vector<TUserInfoItem> items;
    list.BuildItems(ByteWidth, 1000, items);
    ASSERT_EQ(static_cast<int>(items.size()), id);
    // CompareItems is not negative when its first item may stand ahead of the second.
    for (size_t i = 1; i < items.size(); ++i)
      ASSERT_GE(list.CompareItems(items[i - 1], items[i]), 0) << id << " at " << i;
  }
}

// Items that sort alike, or a user whose level changed since the last build, are
// found where they stand and never shown twice.
TEST_F(RoomUsers, AUserIsShownOnceHoweverItsItemSorts) {
  list.OwnUser = User(1, 3, "me");
  // Eight users alike in level and name compare as equal, so an item has to be recognised by its
  // id; otherwise the second build could add them again.
  for (int32_t id = 2; id <= 9; ++id) list.AddOrUpdate(User(id, 3, "Anna"));
  std::vector<TUserInfoItem> items;
  list.BuildItems(ByteWidth, 1000, items);
  list.BuildItems(ByteWidth, 1000, items);
  EXPECT_EQ(items.size(), 8u);

  TUserRecord promoted = User(10, 1, "Zed");
  list.AddOrUpdate(promoted);
  list.BuildItems(ByteWidth, 1000, items);
  // The level is changed through the pointer, past Update, so the item still stands where level 1
  // had put it.
  list.Find(10)->Level = 9;
  list.BuildItems(ByteWidth, 1000, items);
  std::vector<int32_t> ids = Ids(items);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(items.back().UserId, 10);  // refreshed where it stood
  EXPECT_EQ(items.back().Level, 9);
}

TEST_F(RoomUsers, RaisedHandsOfUsersGoneAreDropped) {
  list.AddOrUpdate(User(3, 1, "c"));
  list.AddOrUpdate(User(4, 1, "d"));
  int handChanges = 0;
  list.OnHandsChange = [&](TUserInfoList&) { ++handChanges; };
  // User 6 is not in the list. Setting the hands reports one change, and building the items
  // afterwards drops 6 from the stored hands as well.
  list.SetHandUps({4, 6, 3});
  EXPECT_EQ(handChanges, 1);
  std::vector<TUserInfoItem> items(2);
  list.BuildHandItems(ByteWidth, 1000, items);
  // Hands keep the order in which they were given, 4 before 3, not that of the ids.
  EXPECT_EQ(Ids(items), (std::vector<int32_t>{4, 3}));
  EXPECT_EQ(list.HandUps, (std::vector<int32_t>{4, 3}));
  EXPECT_EQ(list.HandsCount(), 2);
}

TEST_F(RoomUsers, StarsAreClearedForEveryUser) {
  TUserRecord r = User(3);
  r.Stars = 4;
  list.AddOrUpdate(r);
  list.ClearStars();
  EXPECT_EQ(list.Find(3)->Stars, 0);
}

TEST(UserCaptions, ACutCaptionEndsInDotsAndTheSuffixAndKeepsCharactersWhole) {
  const std::string name = rtl::Gbk("张三李四");  // 8 bytes, 48 pixels
  const std::string suffix = rtl::Gbk("(学生)");  // 6 bytes, 36 pixels
  const std::string dots = "..." + suffix;       // 54 pixels
  struct TCase {
    int Width;
    std::string Caption;
  };
  // A caption must be narrower than the width, not equal to it. At 73, three bytes and the dots
  // would take 18 + 54 = 72 and fit, but the third byte is half a character. At 10 the dots and
  // suffix are returned although they are wider.
  for (const TCase& c : {TCase{85, name + suffix},              // 84 pixels fit
                         TCase{84, rtl::Gbk("张三") + dots},    // three characters would be 90
                         TCase{78, rtl::Gbk("张") + dots},      // two make 78, not narrower
                         TCase{73, rtl::Gbk("张") + dots},      // half of the next would fit: never
                         TCase{60, dots},                       // not even one character
                         TCase{10, dots}}) {
    EXPECT_EQ(CutCaption(name, suffix, c.Width, ByteWidth), c.Caption) << c.Width;
  }
  // The whole is 9 bytes or 54 pixels, too wide for 50; two letters, dots and suffix take 8 bytes
  // or 48.
  EXPECT_EQ(CutCaption("abcdef", "(x)", 50, ByteWidth), "ab...(x)");
}

TEST(UserCaptions, AnItemKeepsItsFieldsWithinTheirWidths) {
  TUserInfoList list;
  TUserRecord r = User(6, 5, std::string(100, 'n'));
  // With a measured width of 0 nothing is cut for space, so the limit of 100 bytes is what
  // shortens name and suffix from 106.
  const TUserInfoItem item = list.MakeItem(r, [](std::string_view) { return 0; }, 10);
  EXPECT_EQ(item.DisplayName.size(), 100u);
  EXPECT_EQ(item.Caption.size(), 100u);
  EXPECT_EQ(item.RoleSuffix, rtl::Gbk("(老师)"));
  EXPECT_EQ(item.Level, 5);
}

}  // namespace
