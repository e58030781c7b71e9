/*
 * Checks the whiteboard command format and the replay of received commands. The first tests turn
 * single commands and typed text into their wire form and back. The fixture tests pass a sender's
 * output to a receiver on one manual clock, so every wait is exact and each expectation can be
 * worked out in milliseconds.
 */
#include "classlogic/WhiteboardCommands.h"

#include <gtest/gtest.h>

#include <limits>

#include "rtl/Gbk.h"
#include "testing/ManualServices.h"

using namespace vizu;

namespace {

TEST(WhiteboardCommands, ACommandIsFortyEightUpperCaseDigitsInMemoryOrder) {
  // Each field is written low byte first: the double 45000.5 is 0x40E5F91000000000 and gives
  // 0000000010F9E540, -3 gives FDFFFFFF, and 300 (0x12C) gives 2C010000.
  const TWhiteboardCommand c{45000.5, 2, 1, -3, 300};
  const std::string hex = c.Hex();
  EXPECT_EQ(hex, "0000000010F9E540" "02000000" "01000000" "FDFFFFFF" "2C010000");
  TWhiteboardCommand back;
  ASSERT_TRUE(TWhiteboardCommand::FromHex(hex, back));
  EXPECT_EQ(back, c);
  std::string bad = hex;
  bad[20] = 'G';
  EXPECT_FALSE(TWhiteboardCommand::FromHex(bad, back));
  EXPECT_FALSE(TWhiteboardCommand::FromHex(hex.substr(0, 47), back));
}

TEST(WhiteboardCommands, TypedTextTravelsInPiecesOfWholeCharacters) {
  const struct {
    const char* Utf8;
    std::vector<const char*> Pieces;
  } cases[] = {
      {"", {}},
      {"abc", {"abc"}},
      {"hello", {"hel", "lo"}},
      {"你好吗", {"你", "好", "吗"}},
      {"a你b", {"a你", "b"}},
      {"ab你c", {"ab", "你c"}},
  };
  // An argument holds at most three text bytes, and a Chinese character takes two in GBK. So
  // "ab你c" splits after "ab", because 你 would need bytes three and four, while "a你" fills one
  // argument exactly.
  for (const auto& k : cases) {
    const auto args = WhiteboardTextArgs(rtl::Gbk(k.Utf8));
    ASSERT_EQ(args.size(), k.Pieces.size()) << k.Utf8;
    for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(WhiteboardTextOf(args[i]), rtl::Gbk(k.Pieces[i])) << k.Utf8;
  }
  // The length byte first, then the bytes.
  EXPECT_EQ(WhiteboardTextArgs("hel")[0], 3 | 'h' << 8 | 'e' << 16 | 'l' << 24);
}

// A sender and a receiver on one manual clock; the receiver polls every millisecond
// and notes when each command is applied.
class WhiteboardReplay : public ::testing::Test {
 protected:
  rtl::TManualServices clock;
  TWhiteboardStream sender, receiver;
  std::vector<std::pair<int32_t, uint64_t>> applied;  // (A, tick)

  bool Deliver(std::string_view Text) {
    return receiver.Receive(Text, [this](const TWhiteboardCommand& c) { applied.push_back({c.A, clock.TickMs()}); });
  }
  void Poll(int Ms) {
    for (int k = 0; k < Ms; ++k) {
      clock.Advance(1);
      // Empty text brings no new command but lets the receiver apply those that have come due.
      Deliver("");
    }
  }
  // Two commands made 50 ms apart, delivered together 550 ms after the first: that
  // age becomes the offset and the second waits.
  void TwoDeliveredLate() {
    sender.Append(2, kWbDown, 1, 0);
    clock.Advance(50);
    sender.Append(2, kWbMove, 2, 0);
    clock.Advance(500);
    Deliver(sender.TakeOut());
  }
  static double Ms(rtl::TDateTime Days) { return Days * rtl::kMsPerDay; }
};

TEST_F(WhiteboardReplay, CommandsKeepTheSpacingTheyWereMadeWith) {
  const uint64_t start = clock.TickMs();
  TwoDeliveredLate();
  // The second command was made 50 ms after the first, so with an offset of 550 ms it is due at
  // 600, 50 ms after the delivery.
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_NEAR(Ms(receiver.ClockOffset()), 550, 0.01);
  EXPECT_TRUE(receiver.Applying());
  Poll(100);
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[0].second, start + 550);
  EXPECT_EQ(applied[1].second - applied[0].second, 50u);
  EXPECT_FALSE(receiver.Applying());
}

TEST_F(WhiteboardReplay, AJumpOfMoreThanATenthOfASecondResynchronisesAtOnce) {
  sender.Append(2, kWbDown, 1, 0);
  clock.Advance(50);
  sender.Append(2, kWbMove, 2, 0);
  clock.Advance(300);
  sender.Append(2, kWbMove, 3, 0);  // 300 ms after the previous one
  clock.Advance(200);
  Deliver(sender.TakeOut());
  ASSERT_EQ(applied.size(), 1u);
  // Delivery was at 550, so this reaches 600, when the second command is due. With the offset left
  // at 550 the third, made at 350, would wait until 900.
  Poll(50);
  // The second comes 50 ms later and the third with it: its age (250 ms) lies 300 ms
  // below the offset and becomes the offset.
  ASSERT_EQ(applied.size(), 3u);
  EXPECT_EQ(applied[1].second, applied[2].second);
  EXPECT_NEAR(Ms(receiver.ClockOffset()), 250, 0.01);
}

TEST_F(WhiteboardReplay, NothingIsWrittenWhileReceivedCommandsWait) {
  TwoDeliveredLate();
  receiver.Append(3, kWbDown, 9, 9);
  // The refused command is dropped, not queued: after the wait the output holds just the one
  // appended later.
  EXPECT_EQ(receiver.OutText(), "");
  Poll(60);
  ASSERT_FALSE(receiver.Applying());
  receiver.Append(3, kWbDown, 9, 9);
  EXPECT_EQ(receiver.OutText().size(), kWhiteboardCommandChars);
}

TEST_F(WhiteboardReplay, ABrokenTailAndBadDigitsAreDropped) {
  sender.Append(2, kWbDown, 1, 0);
  std::string text = sender.TakeOut();
  std::string bad = text;
  bad[0] = 'x';
  // The broken command is skipped as a whole block of 48 characters, so the good one behind it is
  // still read. The 20 characters left over are not kept for the next delivery.
  EXPECT_TRUE(Deliver(bad + text + text.substr(0, 20)));
  EXPECT_EQ(applied.size(), 1u);
  EXPECT_EQ(receiver.InText(), "");
  EXPECT_FALSE(receiver.Applying());
}

TEST_F(WhiteboardReplay, ACommandWithoutATimeIsAppliedAtOnceAndTeachesNothing) {
  TwoDeliveredLate();
  Poll(50);
  ASSERT_EQ(applied.size(), 2u);
  const rtl::TDateTime offset = receiver.ClockOffset();

  for (double time : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(time);
    applied.clear();
    TWhiteboardCommand odd{time, 2, kWbMove, 7, 0};
    sender.Append(2, kWbMove, 8, 0);
    // An age of 560 ms is past the offset of 550, so the ordinary command is due on delivery, and
    // a difference of 10 ms is too small to move the offset.
    clock.Advance(560);
    EXPECT_TRUE(Deliver(odd.Hex() + sender.TakeOut()));
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0].first, 7);
    EXPECT_DOUBLE_EQ(receiver.ClockOffset(), offset);
  }
}

}  // namespace
