/*
 * Tests the rules behind the classroom frame: row order in the user lists, layout by width,
 * refusal texts, limits on transcripts and conversations, automatic replies, the voice meter and
 * the orders sent for raised hands. Inputs are mostly tables of cases, with values on both sides
 * of each bound. Orders to the room are compared as whole lists, so their sequence counts as much
 * as their content.
 */
#include "classlogic/FrameRules.h"

#include <gtest/gtest.h>

#include <random>

#include "rtl/Gbk.h"

using namespace vizu;

namespace {

// The city depends on the caption's first letter: a lowercase 'a' gives Beijing, anything else
// Anshan. An uppercase "Ann" is therefore in Anshan.
TUserListRow Row(int32_t id, double login, const char* caption, int32_t image) {
  TUserListRow r;
  r.UserId = id;
  r.LoginTime = login;
  r.Caption = caption;
  r.ImageIndex = image;
  r.SubItems = {caption[0] == 'a' ? "Beijing" : "Anshan"};
  return r;
}

std::vector<int32_t> Ids(const std::vector<TUserListRow>& rows) {
  std::vector<int32_t> ids;
  for (const auto& r : rows) ids.push_back(r.UserId);
  return ids;
}

TEST(FrameRules, TheUsersListOrderIsOneOrderWhateverTheRowsCameIn) {
  // Two rows without avatar compared both ways used to put each before the other.
  const std::vector<TUserListRow> rows = {
      Row(5, 3.0, "eve", 2),  Row(3, 1.0, "ann", -1), Row(-2, 0.5, "guest2", 1),
      Row(9, 2.0, "bob", -1), Row(-7, 0.1, "guest7", -1), Row(4, 1.5, "cat", 0),
  };
  // Off-line rows first; members by log-in time, then guests by decreasing id.
  const std::vector<int32_t> want = {3, 9, -7, 4, 5, -2};
  // A fixed seed repeats the same shuffles on each run, so a failing round can be reproduced.
  std::mt19937 shuffle(34);
  for (int round = 0; round < 20; ++round) {
    std::vector<TUserListRow> r = rows;
    std::shuffle(r.begin(), r.end(), shuffle);
    // Column -1 asks for the list's own order instead of sorting by a column's text.
    SortUserRows(TUserRowList::Users, -1, r);
    ASSERT_EQ(Ids(r), want) << "round " << round;
  }
  // A row must not come before itself. The standard sorts require a strict ordering, and one that
  // breaks this rule gives undefined behaviour.
  for (const auto& a : rows) EXPECT_FALSE(UserRowBefore(TUserRowList::Users, -1, a, a)) << a.UserId;
}

TEST(FrameRules, ColumnsSortByTextAndTiesKeepTheirPlaces) {
  std::vector<TUserListRow> rows = {Row(1, 0, "Bob", 1), Row(2, 0, "ann", 1), Row(3, 0, "bob", 1),
                                    Row(4, 0, "Ann", -1)};
  SortUserRows(TUserRowList::Users, 0, rows);
  // Letter case does not separate "Bob" from "bob", so rows 1 and 3 tie and keep their order. Row
  // 4, without avatar, leads although it came in last.
  EXPECT_EQ(Ids(rows), (std::vector<int32_t>{4, 2, 1, 3}));
  SortUserRows(TUserRowList::Users, 1, rows);  // the city: Anshan before Beijing
  // This sort starts from the result of the previous one. Rows 4, 1 and 3 share Anshan and stay in
  // that order, while row 2, from Beijing, moves from second place to last.
  EXPECT_EQ(Ids(rows), (std::vector<int32_t>{4, 1, 3, 2}));
}

TEST(FrameRules, EachListHasItsOwnOrder) {
  struct Case {
    TUserRowList kind;
    std::vector<TUserListRow> rows;
    std::vector<int32_t> want;
  } cases[] = {
      // recent conversations: decreasing id, rows without avatar last
      {TUserRowList::Current, {Row(2, 0, "a", 1), Row(8, 0, "b", -1), Row(5, 0, "c", 1)}, {5, 2, 8}},
      // teachers: ids modulo 10000, off-line teachers last
      {TUserRowList::Teachers, {Row(10003, 0, "a", 1), Row(2, 0, "b", 1), Row(1, 0, "c", -1)}, {2, 10003, 1}},
      // friends: higher avatar indexes first, every avatar alike
      {TUserRowList::Friends, {Row(1, 0, "a", -1), Row(2, 0, "b", 4), Row(3, 0, "c", 0), Row(4, 0, "d", 9)},
       {2, 4, 3, 1}},
  };
  // Not const, because the rows are sorted in place. For the teachers, 10003 counts as 3 and so
  // follows 2, and row 1 goes last for want of an avatar.
  for (Case& c : cases) {
    SortUserRows(c.kind, -1, c.rows);
    EXPECT_EQ(Ids(c.rows), c.want) << static_cast<int>(c.kind);
  }
}

// The two bounds differ at 250: that width is no longer a lobby when the flag is true, but it
// still counts as narrow. With the flag false, even 900 is a lobby.
TEST(FrameRules, TheFramesWidthChoosesItsLayout) {
  EXPECT_TRUE(IsLobbyLayout(true, 249));
  EXPECT_FALSE(IsLobbyLayout(true, 250));
  EXPECT_TRUE(IsLobbyLayout(false, 900));
  EXPECT_TRUE(IsNarrowFrame(250));
  EXPECT_FALSE(IsNarrowFrame(251));
}

// A tile with video is 288 by 216, or 144 by 108 when shared, and one without is a strip 20 high.
// Tops add up: two full videos put the third tile at 216 + 216 = 432.
TEST(FrameRules, StudentTilesShareARowOnlyWhenBothShowVideo) {
  using R = TTileRect;
  struct Case {
    std::array<bool, 3> video;
    std::array<R, 3> want;
  } cases[] = {
      {{true, true, true}, {R{0, 0, 288, 216}, R{0, 216, 144, 108}, R{144, 216, 144, 108}}},
      {{false, true, true}, {R{0, 0, 288, 20}, R{0, 20, 144, 108}, R{144, 20, 144, 108}}},
      {{true, true, false}, {R{0, 0, 288, 216}, R{0, 216, 288, 216}, R{0, 432, 288, 20}}},
      {{false, false, false}, {R{0, 0, 288, 20}, R{0, 20, 288, 20}, R{0, 40, 288, 20}}},
  };
  for (const Case& c : cases) {
    const auto t = LayoutTiles(c.video);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(t[i], c.want[i]) << "tile " << i + 1 << " of " << c.video[0] << c.video[1] << c.video[2];
    }
  }
}

TEST(FrameRules, ARefusedEntrySaysWhy) {
  struct Case {
    const char* reason;
    bool ask;
    // Optional, since a reason may have no message at all: "5" yields none, while "msg_see you"
    // yields the text after its prefix.
    std::optional<std::string> message;
  } cases[] = {
      {"needpass", true, std::nullopt},
      {"passerr", false, rtl::Gbk("密码错误。")},
      {"1", false, rtl::Gbk("人数已满。")},
      {"2", false, rtl::Gbk("没有权限。")},
      {"3", false, rtl::Gbk("教室关闭。")},
      {"4", false, rtl::Gbk("没有权限。")},
      {"msg_", false, ""},
      {"msg_see you", false, "see you"},
      {"5", false, std::nullopt},
      {"", false, std::nullopt},
  };
  for (const Case& c : cases) {
    const TJoinRefusal r = JoinRefusal(c.reason);
    EXPECT_EQ(r.AskPassword, c.ask) << c.reason;
    EXPECT_EQ(r.Message, c.message) << c.reason;
  }
  // The password is a query value: what would end it or start another is escaped.
  EXPECT_EQ(PasswordEntryLink("http://r/?GroupID=4", "a&b c"), "http://r/?GroupID=4&pwd=a%26b%20c");
}

TEST(FrameRules, ATranscriptPastAThousandLinesKeepsItsLastFiveHundred) {
  // The bound itself is allowed: 1000 lines lose nothing, 1001 lose 1001 - 500 = 501.
  const int32_t cases[][2] = {{1001, 501}, {1000, 0}, {999, 0}, {5000, 4500}, {0, 0}};
  for (auto [lines, cut] : cases) EXPECT_EQ(TranscriptLinesToCut(lines), cut) << lines;
}

// A new sender past the bound closes the oldest conversation, never the one shown.
TEST(FrameRules, ConversationsPastTheirBoundCloseTheOldestNotShown) {
  // Columns are count, shown index and index to close, with -1 for none. Higher indexes are older:
  // of n + 1 conversations the last, n, is closed, or n - 1 when n is the one shown.
  const int32_t n = kMaxConversations;
  const int32_t cases[][3] = {
      {n, -1, -1},     {n, n - 1, -1},      {n + 1, -1, n},     {n + 1, 0, n},
      {n + 1, n, n - 1}, {n + 1, n - 1, n}, {1, 0, -1},         {0, -1, -1},
  };
  for (auto [count, shown, closed] : cases) EXPECT_EQ(ConversationToClose(count, shown), closed) << count << " " << shown;
}

TEST(FrameRules, APrivateMessageIsAnsweredOnceWhenChatIsRefused) {
  const std::string refusal = rtl::Gbk("暂时不接受私聊。");
  TPrivateMessage m{true, 9, 20, 0};
  EXPECT_EQ(AutoReplyFor(m, false, "", false), refusal);
  // With the flag set, the given text replaces the standard refusal.
  EXPECT_EQ(AutoReplyFor(m, true, "away", false), "away");
  EXPECT_EQ(AutoReplyFor(m, false, "", true), std::nullopt);
  // The answer comes back marked as one: it is not answered again.
  TPrivateMessage answer{true, 9, 20, 1};
  EXPECT_EQ(AutoReplyFor(answer, false, "", false), std::nullopt);
  // Four messages that get no answer: one from the user himself, one with sender 0, one without a
  // body, and one to a guest, whose id is negative.
  TPrivateMessage own{true, 20, 20, 0}, room{true, 0, 20, 0}, noBody{false, 9, 20, 0}, guest{true, 9, -3, 0};
  for (const auto& n : {own, room, noBody, guest}) EXPECT_EQ(AutoReplyFor(n, false, "", false), std::nullopt);
}

TEST(FrameRules, AVoiceMeterGrowsWithTheRootOfTheLevel) {
  // The figures fit the root divided by 7, rounded down and held to the width: 2500 gives 50 / 7 =
  // 7, 48 stays just below 1, and 1000000 would give 142 but stops at 50. Negative levels give 0.
  const int32_t cases[][3] = {{2500, 100, 7}, {48, 100, 0}, {49, 100, 1}, {0, 100, 0}, {-5, 100, 0}, {1000000, 50, 50}};
  for (auto [level, width, columns] : cases) EXPECT_EQ(VoiceMeterColumns(level, width), columns) << level;
}

TEST(FrameRules, TheHandUpPopupCallsToPodiumTwoAndTheUsersPanelToThree) {
  // Half of a 200 pixel parent holds 4 rows of 25: the clear row and 3 hands.
  EXPECT_EQ(HandupPopupRows(200, 25, 9), 3);
  EXPECT_EQ(HandupPopupRows(200, 25, 2), 2);
  // With rows of 25, y 30 is row 1, the first hand, and y 74 is row 2, the second. Row 0 clears
  // all hands. A y of -1 needs its own check, as integer division would turn it into row 0.
  const std::vector<int32_t> hands = {31, 32};
  using O = TRoomOrder;
  struct Case {
    int32_t y, level;
    std::vector<O> want;
  } cases[] = {
      {5, 8, {O{true, "HandClear", 20, 0}}},
      {30, 8, {O{true, "HandDown", 31, 0}, O{false, "Admin_UserUp", 31, 2}}},
      {74, 8, {O{true, "HandDown", 32, 0}, O{false, "Admin_UserUp", 32, 2}}},
      {75, 8, {}},  // below the last hand
      {-1, 8, {}},
      {30, 7, {}},  // students give no orders
  };
  for (const Case& c : cases) EXPECT_EQ(HandupPopupClick(c.y, 25, hands, 20, c.level), c.want) << c.y << "/" << c.level;

  // All three codes give the same pair of orders: the hand goes down first, then the user goes up,
  // here to 3 instead of the popup's 2.
  for (int32_t code : {1, 3, 15}) {
    EXPECT_EQ(UserListAction(code, 31, 20), (std::vector<O>{{true, "HandDown", 31, 0}, {false, "Admin_UserUp", 31, 3}}))
        << code;
  }
  EXPECT_EQ(UserListAction(4, 31, 20), (std::vector<O>{{true, "HandClear", 20, 0}}));
  EXPECT_TRUE(UserListAction(99, 31, 20).empty());
}

TEST(FrameRules, TheOwnTileStepsDownFromAnyPodium) {
  const int32_t cases[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}};
  // Only slot 0 steps up; any other slot steps down. The second argument comes back as Vid in both
  // cases.
  for (auto [slot, down] : cases) {
    const TRoomOrder o = OwnTileStep(slot, 3);
    EXPECT_EQ(o.Mac, down ? "UserSelf_Down" : "UserSelf_Up") << slot;
    EXPECT_EQ(o.Vid, 3);
    EXPECT_EQ(o.Uid, 0);
  }
}

}  // namespace
