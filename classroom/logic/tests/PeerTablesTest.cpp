#include <gtest/gtest.h>

#include "classlogic/HoleList.h"
#include "classlogic/UserList.h"

using namespace vizu;

namespace {

std::vector<bool> Row(const TUserList& list, int32_t id) {
  std::vector<bool> flags;
  for (int f = 1; f <= TUserList::kFlags; ++f) flags.push_back(list.GetFlag(id, f));
  return flags;
}

TEST(UserList, HoldsTenUsersOnceEachWithTheirFlags) {
  TUserList list;
  for (int32_t id = 1; id <= 10; ++id) EXPECT_TRUE(list.Add(id * 10)) << id;
  EXPECT_FALSE(list.Add(110));
  EXPECT_EQ(list.Count, 10);
  EXPECT_FALSE(list.Add(30));

  TUserList small;
  EXPECT_TRUE(small.Add(7));
  EXPECT_FALSE(small.Add(7));
  EXPECT_EQ(Row(small, 7), (std::vector<bool>{true, false, true, true, true, true, false}));
  EXPECT_EQ(Row(small, 8), std::vector<bool>(7, false));
  small.SetFlag(7, 2, true);
  small.SetFlag(8, 2, true);   // not there: nothing
  small.SetFlag(7, 0, true);   // no such flag
  small.SetFlag(7, 8, true);
  EXPECT_TRUE(small.GetFlag(7, 2));
  EXPECT_FALSE(small.GetFlag(7, 8));
}

TEST(UserList, TheLastUserTakesARemovedPlace) {
  TUserList list;
  for (int32_t id : {1, 2, 3}) list.Add(id);
  list.SetFlag(3, 1, false);
  list.SetFlag(3, 7, true);
  list.SetFlag(2, 7, false);
  EXPECT_TRUE(list.Remove(2));
  EXPECT_FALSE(list.Remove(2));
  EXPECT_EQ(list.Count, 2);
  EXPECT_EQ(list.IndexOf(3), 2);
  EXPECT_EQ(list.IdAt(2), 3);
  EXPECT_FALSE(list.GetFlag(3, 1));  // its flags came along
  EXPECT_FALSE(list.GetFlag(3, 7));  // but the place keeps its seventh
  EXPECT_EQ(list.IndexOf(2), 0);
}

TEST(HoleList, ProbeAnswersOpenHolesAtTheirSourcePort) {
  THoleList holes;
  // A stranger's answer: an entry is made, open at the port it came from; we
  // acknowledge it.
  EXPECT_EQ(holes.ProbeReceived(kProbeAnswer, 42, 6100), kProbeAck);
  ASSERT_NE(holes.Find(42), nullptr);
  EXPECT_EQ(holes.Find(42)->State, 0);
  EXPECT_EQ(holes.Find(42)->Port, 6100);

  // A probe with a record is always answered and opens nothing by itself.
  EXPECT_EQ(holes.ProbeReceived(kProbeWithRecord, 43, 6200), kProbeAnswer);
  EXPECT_EQ(holes.Find(43), nullptr);

  // Our probe went to 44; its acknowledgement opens the hole and is not answered.
  EXPECT_EQ(holes.ProbePort(44, 5000), 5000);
  EXPECT_EQ(holes.Find(44)->State, 1);
  EXPECT_EQ(holes.ProbeReceived(kProbeAck, 44, 6300), 0);
  EXPECT_EQ(holes.Find(44)->State, 0);
  EXPECT_EQ(holes.ProbePort(44, 5000), 6300);
  EXPECT_EQ(holes.ProbeReceived(999, 44, 1), 0);
  EXPECT_EQ(holes.Count(), 2);
}

// Answers from made-up ids fill the table to its bound and no further; those past it
// are not answered. Users the client probes itself still get their entries, and each
// is found again by its id.
TEST(HoleList, AFloodOfStrangersAnswersStopsAtTheBound) {
  THoleList holes;
  int answered = 0;
  for (int32_t id = 1; id <= THoleList::kMaxEntries + 5000; ++id)
    answered += holes.ProbeReceived(kProbeAnswer, id, 7000) == kProbeAck;
  EXPECT_EQ(answered, THoleList::kMaxEntries);
  EXPECT_EQ(holes.Count(), THoleList::kMaxEntries);
  EXPECT_EQ(holes.ProbeReceived(kProbeAck, 1, 7001), 0);
  EXPECT_EQ(holes.Find(1)->Port, 7001);
  EXPECT_EQ(holes.ProbePort(999999, 5000), 5000);
  EXPECT_EQ(holes.Count(), THoleList::kMaxEntries + 1);
  holes.Remove(1);
  EXPECT_EQ(holes.Find(1), nullptr);
  ASSERT_NE(holes.Find(999999), nullptr);
  EXPECT_EQ(holes.Find(999999)->UserId, 999999);
}

TEST(HoleList, TheLastEntryTakesARemovedPlace) {
  THoleList holes;
  EXPECT_EQ(holes.Add(1), 0);
  EXPECT_EQ(holes.Add(2), 1);
  EXPECT_EQ(holes.Add(3), 2);
  EXPECT_EQ(holes.Add(2), 1);
  holes.Remove(1);
  holes.Remove(9);
  EXPECT_EQ(holes.Count(), 2);
  EXPECT_EQ(holes[0].UserId, 3);
  EXPECT_EQ(holes[1].UserId, 2);
}

}  // namespace
