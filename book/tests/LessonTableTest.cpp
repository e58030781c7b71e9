#include "book/LessonTable.h"

#include <gtest/gtest.h>

#include <cstdint>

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
  t.Fill(1, 8, 7);  // only the written slot needs it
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

}  // namespace
}  // namespace vizu
