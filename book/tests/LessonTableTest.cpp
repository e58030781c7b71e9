#include "book/LessonTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vizu {
namespace {

using TTable = TLessonTable<int32_t, 8>;

// The slots a table reads, with where its never-written slots begin and what they hold.
void ExpectSlots(const TTable& t, std::array<int32_t, 8> want) {
  const std::array<int32_t, 8>& got = t;
  EXPECT_EQ(got, want);
  for (size_t k = t.WrittenEnd(); k < 8; ++k) EXPECT_EQ(got[k], t.Tail()) << "slot " << k;
}

TEST(LessonTableTest, ReadsAsWrittenWhateverItSkips) {
  TTable t;
  ExpectSlots(t, {});
  t.fill(7);  // the whole table takes a new tail
  EXPECT_EQ(t.WrittenEnd(), 0u);
  ExpectSlots(t, {7, 7, 7, 7, 7, 7, 7, 7});
  t[2] = 1;
  ExpectSlots(t, {7, 7, 1, 7, 7, 7, 7, 7});
  t.Fill(1, 8, 7);  // the slots from 1 on hold the tail again: none of them counts as written
  EXPECT_EQ(t.WrittenEnd(), 1u);
  ExpectSlots(t, {7, 7, 7, 7, 7, 7, 7, 7});
  t[5] = 4;
  t.Fill(3, 8, 9);  // a new tail behind slot 3; the slots before keep theirs
  EXPECT_EQ(t.WrittenEnd(), 3u);
  ExpectSlots(t, {7, 7, 7, 9, 9, 9, 9, 9});
  const int32_t three[] = {1, 2, 3};
  t.CopyIn(4, std::begin(three), std::end(three));
  ExpectSlots(t, {7, 7, 7, 9, 1, 2, 3, 9});
  t.Fill(0, 2, 0);
  ExpectSlots(t, {0, 0, 7, 9, 1, 2, 3, 9});

  TTable moved = std::move(t);
  ExpectSlots(moved, {0, 0, 7, 9, 1, 2, 3, 9});
  ExpectSlots(t, {});  // NOLINT(bugprone-use-after-move): a moved-from table is a fresh one
  t.Fill(0, 8, 0);
  ExpectSlots(t, {});
}

// Slots of records that own memory read as their empty value (which is no zero bytes)
// until written, wherever the writes fall; a copy or a cleared table reads as the
// slots it holds.
struct TOwning {
  int32_t Mark = 7;
  std::string Text;
  bool operator==(const TOwning&) const = default;
};

TEST(LessonTableTest, OwningSlotsReadEmptyUntilWritten) {
  using TSlots = std::array<TOwning, 8>;
  const TOwning four{4, "four, longer than a short string keeps in place"};
  TLessonTable<TOwning, 8> t;
  const auto& read = t;
  EXPECT_EQ(read[6], TOwning{});
  t[4] = four;
  EXPECT_EQ(read[4], four);
  for (size_t k : {0u, 3u, 5u, 7u}) EXPECT_EQ(read[k], TOwning{}) << "slot " << k;

  TLessonTable<TOwning, 8> copy = t;
  t[4].Text = "changed";
  TSlots copied{};
  copied[4] = four;
  EXPECT_EQ(static_cast<const TSlots&>(copy), copied);
  copy.Clear();
  EXPECT_EQ(static_cast<const TSlots&>(copy), TSlots{});
  EXPECT_EQ(read[4].Text, "changed");
}

// Memory a table gives back is taken again by the next table of its size, which
// reads empty however its slots were written before, plain or owning.
TEST(LessonTableTest, ATableOnMemoryGivenBackReadsEmpty) {
  for (int round = 0; round < 2; ++round) {
    {
      TTable t;
      t.fill(5);
      t[7] = 9;
      TLessonTable<std::unique_ptr<int>, 8> owning;
      owning[3] = std::make_unique<int>(3);
    }
    TTable t;
    ExpectSlots(t, {});
    t[0] = 1;  // stores the slots as the memory holds them
    ExpectSlots(t, {1, 0, 0, 0, 0, 0, 0, 0});
    TLessonTable<std::unique_ptr<int>, 8> owning;
    owning[0] = std::make_unique<int>(1);
    for (size_t k = 1; k < 8; ++k) EXPECT_EQ(owning[k], nullptr) << "slot " << k;
  }
}

// Records given to copy in later read as copied in at once through every way to the
// slots, a copy or a move of the table takes them along, and a shorter later batch
// leaves the earlier one's slots behind it as CopyIn would.
TEST(LessonTableTest, RecordsCopiedInLaterReadAsCopiedInAtOnce) {
  auto records = [](std::vector<int32_t> v) { return std::make_shared<const std::vector<int32_t>>(std::move(v)); };
  const auto five = records({1, 2, 3, 4, 5}), two = records({8, 9});
  struct TCase {
    const char* Way;
    std::function<std::array<int32_t, 8>(TTable&)> Read;
  };
  const TCase cases[] = {
      {"const view", [](TTable& t) { return static_cast<const std::array<int32_t, 8>&>(t); }},
      {"slot by slot", [](TTable& t) {
         std::array<int32_t, 8> a{};
         const TTable& read = t;
         for (size_t k = 0; k < 8; ++k) a[k] = read[k];
         return a;
       }},
      {"written slot", [](TTable& t) {
         t[6] = 6;
         std::array<int32_t, 8> a = t;
         return a;
       }},
      {"copy", [](TTable& t) { return static_cast<std::array<int32_t, 8>>(TTable(t)); }},
      {"move", [](TTable& t) { return static_cast<std::array<int32_t, 8>>(TTable(std::move(t))); }},
  };
  for (const TCase& c : cases) {
    TTable t;
    t.fill(7);
    t.CopyInLater(five, five->data(), five->size());
    t.CopyInLater(two, two->data(), two->size());
    std::array<int32_t, 8> want{8, 9, 3, 4, 5, 7, 7, 7};
    if (std::string(c.Way) == "written slot") want[6] = 6;
    EXPECT_EQ(c.Read(t), want) << c.Way;
  }
  TTable t;
  t.CopyInLater(five, five->data(), five->size());
  EXPECT_EQ(t.WrittenEnd(), 5u);
  t.Fill(0, 8, 0);
  ExpectSlots(t, {});
}

// Records given to copy in later are read where they lie until a slot among them is
// written: a tail or a slot written behind them leaves them there; a write among them
// copies them in and gives them to the table's taking function once; a fill over
// every slot drops them untaken.
TEST(LessonTableTest, RecordsCopiedInLaterAreReadWhereTheyLieUntilOneIsWritten) {
  const auto three = std::make_shared<const std::vector<int32_t>>(std::vector<int32_t>{1, 2, 3});
  static int taken;
  taken = 0;
  const auto take = [](std::span<int32_t> slots) {
    ++taken;
    for (int32_t& v : slots) v += 10;
  };
  TTable t;
  const TTable& read = t;
  t.CopyInLater(three, three->data(), three->size(), take);
  t.Fill(3, 8, 5);
  t[6] = 6;
  EXPECT_EQ(&read[0], three->data());
  EXPECT_EQ(read.Leading(3), three->data());
  EXPECT_EQ(read[6], 6);
  EXPECT_EQ(read.WrittenEnd(), 7u);
  EXPECT_EQ(taken, 0);
  t[1] = 0;
  EXPECT_EQ(taken, 1);
  ExpectSlots(t, {11, 0, 13, 5, 5, 5, 6, 5});
  t.CopyInLater(three, three->data(), three->size(), take);
  t.fill(4);
  EXPECT_EQ(taken, 1);
  ExpectSlots(t, {4, 4, 4, 4, 4, 4, 4, 4});
  // A table that never had slots of its own reads them whole too.
  TTable fresh;
  fresh.CopyInLater(three, three->data(), three->size());
  ExpectSlots(fresh, {1, 2, 3});
}

// A table waiting on records, told its lesson's count and given a tail behind them,
// reads the same through every way to its slots whether or not it has taken memory
// since: the records, the tail, and a whole fill that drops the records unwritten.
TEST(LessonTableTest, ATableWaitingOnRecordsReadsTheSameBeforeItTakesMemory) {
  const auto three = std::make_shared<const std::vector<int32_t>>(std::vector<int32_t>{1, 2, 3});
  struct TCase {
    const char* Way;
    std::function<void(TTable&)> Do;
    std::array<int32_t, 8> Want;
  };
  const TCase cases[] = {
      {"nothing written", [](TTable&) {}, {1, 2, 3, 5, 5, 5, 5, 5}},
      {"a slot among the records", [](TTable& t) { t[1] = 0; }, {1, 0, 3, 5, 5, 5, 5, 5}},
      {"a slot behind the lesson's count", [](TTable& t) { t[6] = 6; }, {1, 2, 3, 5, 5, 5, 6, 5}},
      {"a whole fill with the tail", [](TTable& t) { t.fill(5); }, {5, 5, 5, 5, 5, 5, 5, 5}},
      {"a copy", [](TTable& t) { t = TTable(t); }, {1, 2, 3, 5, 5, 5, 5, 5}},
      {"a move", [](TTable& t) { t = TTable(std::move(t)); }, {1, 2, 3, 5, 5, 5, 5, 5}},
  };
  for (const TCase& c : cases) {
    TTable t;
    t.Expect(4);
    t.CopyInLater(three, three->data(), three->size());
    t.Fill(3, 8, 5);
    c.Do(t);
    const TTable& read = t;
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(read[k], c.Want[k]) << c.Way << ", slot " << k;
    ExpectSlots(t, c.Want);
  }
}

// A table told how many slots a lesson uses keeps them in a small block: the slots it
// held before, their tails and the records they own read the same once a slot behind
// the block moves them into the table's own memory, and through a copy and a move.
TEST(LessonTableTest, ASmallBlockReadsAsTheWholeTableBeforeAndAfterItMoves) {
  {
    TTable t;
    const TTable& read = t;
    t.Expect(3);
    t[1] = 4;
    t.Fill(2, 8, 9);  // a tail behind the block
    EXPECT_EQ(read[0], 0);
    EXPECT_EQ(read[1], 4);
    t.Expect(4);  // a larger block takes the slots along
    t[3] = 5;
    for (size_t k : {0u, 1u, 2u, 3u, 6u}) EXPECT_EQ(read[k], (std::array<int32_t, 8>{0, 4, 9, 5, 9, 9, 9, 9}[k])) << k;
    TTable copy = t;
    t[6] = 6;  // behind the block
    ExpectSlots(t, {0, 4, 9, 5, 9, 9, 6, 9});
    ExpectSlots(copy, {0, 4, 9, 5, 9, 9, 9, 9});
    TTable moved = std::move(copy);
    moved.Fill(0, 8, 0);
    ExpectSlots(moved, {});

    TTable filled;
    filled.Expect(2);
    filled[0] = 1;
    filled.Fill(1, 6, 3);  // past the block, short of the end
    ExpectSlots(filled, {1, 3, 3, 3, 3, 3, 0, 0});

    TLessonTable<std::unique_ptr<int>, 8> owning;
    owning.Expect(2);
    owning[0] = std::make_unique<int>(10);
    const int* ten = owning[0].get();
    owning[1] = std::make_unique<int>(11);
    owning[5] = std::make_unique<int>(15);  // the records move, not what they own
    EXPECT_EQ(owning[0].get(), ten);
    const auto& owned = owning;
    for (size_t k = 0; k < 8; ++k)
      EXPECT_EQ(owned[k] ? *owned[k] : 0, k == 0 ? 10 : k == 1 ? 11 : k == 5 ? 15 : 0) << "slot " << k;
  }
}

}  // namespace
}  // namespace vizu
