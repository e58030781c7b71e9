/*
 * Checks how packets are cut into datagrams and joined again. TMsg_Compressor turns a packet into
 * pieces, each a 30-byte header with at most 986 data bytes, and TMsg_DeCompressor gathers pieces
 * by sender and number until a packet is whole, then passes it to OnMsgReady. Most tests feed the
 * output of the first into the second, reordered, repeated, cut short or delayed on a manual
 * clock. The last one builds headers by hand to flood the joiner and measure what it keeps
 * waiting.
 */
#include "transport/MsgCompressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "testing/ManualServices.h"

using namespace vizu;

namespace {

// Returns the datagrams in the order they are produced, so index i starts at data offset i * 986.
// It relies on OnDatagram having been called for the pieces by the time SplitPacket returns.
std::vector<std::string> Split(const TIMPacket& packet) {
  std::vector<std::string> out;
  TMsg_Compressor c;
  c.OnDatagram = [&](const char* data, size_t count) { out.emplace_back(data, count); };
  c.SplitPacket(packet);
  return out;
}

// The length fields are left unset because splitting fills them in. As a char, i * 7 alone would
// repeat every 256 bytes; adding i / 251 shifts the pattern, so data joined at a wrong offset
// shows up in a comparison.
TIMPacket Packet(size_t size, uint32_t number = 7, int32_t sender = 12345) {
  TIMPacket p;
  p.Header.Type = 65664;
  p.Header.Number = number;
  p.Header.Sender = sender;
  p.Header.Room = 77;
  for (size_t i = 0; i < size; ++i) p.Data.push_back(static_cast<char>(i * 7 + i / 251));
  return p;
}

class Joiner : public ::testing::Test {
 protected:
  Joiner() {
    // The packet comes by reference and is copied, so the tests do not depend on how long the
    // joiner keeps it.
    joiner_.OnMsgReady = [this](TIMPacket& p) { got_.push_back(p); };
  }
  void Add(const std::string& d, uint32_t ip = 0x0100007F, int32_t port = 4000) {
    joiner_.AddDatagram(d.data(), d.size(), ip, port);
  }
  rtl::TManualServices services_;  // its clock is the one the joiner reads
  TMsg_DeCompressor joiner_;
  std::vector<TIMPacket> got_;
};

TEST(Fragments, AnEmptyPacketIsOneHeaderOnlyDatagram) {
  TIMPacket p = Packet(0, 701504045);
  // Written out as bytes and not built with PackHeader: if packing and unpacking changed together,
  // a round trip would still pass, but this would not.
  const unsigned char expected[30] = {0x80, 0,    0x01, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0, 0x2d,
                                      0x1a, 0xd0, 0x29, 0x39, 0x30, 0, 0, 0, 0, 0, 0, 0x4d, 0, 0, 0};
  auto datagrams = Split(p);
  ASSERT_EQ(datagrams.size(), 1u);
  EXPECT_EQ(datagrams[0], std::string(reinterpret_cast<const char*>(expected), 30));
}

TEST(Fragments, PacketsAreCutIntoPiecesOfAtMost986Bytes) {
  struct TCase {
    size_t Size;
    std::vector<size_t> Datagrams;
  };
  // Each size is the data plus 30 for the header. 2000 bytes split into 986, 986 and 28, giving
  // datagrams of 1016, 1016 and 58; 987 is the first size that needs a second piece.
  const TCase cases[] = {{1, {31}}, {986, {1016}}, {987, {1016, 31}}, {2000, {1016, 1016, 58}}};
  for (const TCase& c : cases) {
    TIMPacket p = Packet(c.Size);
    auto datagrams = Split(p);
    ASSERT_EQ(datagrams.size(), c.Datagrams.size()) << c.Size;
    std::string data;
    for (size_t i = 0; i < datagrams.size(); ++i) {
      EXPECT_EQ(datagrams[i].size(), c.Datagrams[i]) << c.Size;
      TIMPacketHeader h;
      ASSERT_TRUE(UnpackHeader(datagrams[i], h));
      EXPECT_EQ(h.FragmentOffset, static_cast<int32_t>(i * 986));
      EXPECT_EQ(h.FragmentLength + 30, static_cast<int>(datagrams[i].size()));
      EXPECT_EQ(h.TotalLength, static_cast<int32_t>(c.Size));
      EXPECT_EQ(h.Number, p.Header.Number);
      data += datagrams[i].substr(30);
    }
    EXPECT_EQ(data, p.Data);
  }
}

TEST_F(Joiner, FragmentsJoinInAnyOrderOnceEach) {
  struct TCase {
    const char* Name;
    uint32_t Number;
    std::vector<int> Order;  // datagrams by 1-based position
  };
  const TCase cases[] = {
      {"out of order", 5, {3, 1, 2}},
      {"a repeated fragment", 5, {1, 1, 3, 2}},
      {"a repeated last fragment", 5, {3, 3, 2, 3, 1}},
      {"a number of 2^31 and above", 0x80000001u, {2, 3, 1}},
      {"the largest number", 0xFFFFFFFFu, {1, 2, 3}},
  };
  // One joiner serves these cases and three of them reuse number 5, so a delivered packet must not
  // block a later one with its number. Each order ends with the piece that completes the packet,
  // because a piece arriving after that would start a new group and PendingGroups would not be 0.
  for (const TCase& c : cases) {
    got_.clear();
    TIMPacket sent = Packet(2000, c.Number);
    auto datagrams = Split(sent);
    // Each piece comes from its own port, which shows that the port does not separate groups. For
    // the order 3, 1, 2 the delivered packet carries port 4002.
    for (int i : c.Order) Add(datagrams[i - 1], 0x0100007F, 4000 + i);
    ASSERT_EQ(got_.size(), 1u) << c.Name;
    EXPECT_EQ(got_[0].Data, sent.Data) << c.Name;
    EXPECT_EQ(got_[0].Header.Number, c.Number) << c.Name;
    EXPECT_EQ(got_[0].Header.TotalLength, 2000) << c.Name;
    EXPECT_EQ(got_[0].Header.FragmentOffset, 0) << c.Name;
    EXPECT_EQ(got_[0].Header.Room, 77) << c.Name;
    EXPECT_EQ(got_[0].Port, 4000 + c.Order.back()) << c.Name;  // who completed it
    EXPECT_EQ(joiner_.PendingGroups(), 0u) << c.Name;
  }
}

TEST_F(Joiner, EqualNumbersFromTwoSendersStayApart) {
  auto a = Split(Packet(1500, 9, 1));
  auto b = Split(Packet(1500, 9, 2));
  Add(a[0]);
  Add(b[1]);
  Add(b[0]);
  Add(a[1]);
  ASSERT_EQ(got_.size(), 2u);
  // Sender 2 was completed by the third datagram and sender 1 by the fourth, hence this order.
  EXPECT_EQ(got_[0].Header.Sender, 2);
  EXPECT_EQ(got_[1].Header.Sender, 1);
}

TEST_F(Joiner, AGroupWaitsThirtySecondsForItsRest) {
  struct TCase {
    int WaitMs;
    size_t Delivered;
  };
  for (TCase c : {TCase{30000, 1}, TCase{31000, 0}}) {
    got_.clear();
    // The wait doubles as the packet number, so the two cases cannot share a group.
    auto datagrams = Split(Packet(2000, static_cast<uint32_t>(c.WaitMs)));
    Add(datagrams[0]);
    Add(datagrams[1]);
    services_.Advance(c.WaitMs);
    Add(datagrams[2]);
    EXPECT_EQ(got_.size(), c.Delivered) << c.WaitMs;
    // The expired group is gone; the late fragment waits alone.
    EXPECT_EQ(joiner_.PendingGroups(), 1u - c.Delivered) << c.WaitMs;
  }
}

TEST_F(Joiner, OnlyWholeDatagramsCount) {
  TIMPacket p = Packet(100);
  std::string whole = Split(p)[0];
  // Every cut of the datagram is refused; only the whole one is delivered.
  for (size_t n = 0; n <= whole.size(); ++n) Add(whole.substr(0, n));
  ASSERT_EQ(got_.size(), 1u);
  EXPECT_EQ(got_[0].Data, p.Data);

  got_.clear();
  Add(whole + "x");                       // longer than its fragment length says
  // One byte more than the largest piece, 30 + 986 = 1016.
  Add(std::string(1017, '\0'));           // too long for a datagram
  TIMPacket big = Packet(2000);
  std::string cut = Split(big)[0];
  // The header announces 986 data bytes but only 470 follow it.
  Add(cut.substr(0, 500));                // a fragment cut short
  EXPECT_TRUE(got_.empty());
  EXPECT_EQ(joiner_.PendingGroups(), 0u);

  // A datagram that says it is the whole packet is delivered whatever its offset.
  TIMPacketHeader h = p.Header;
  h.TotalLength = h.FragmentLength = 100;
  h.FragmentOffset = 5000;
  Add(PackHeader(h) + p.Data);
  ASSERT_EQ(got_.size(), 1u);
  EXPECT_EQ(got_[0].Data, p.Data);
}

// Anyone who reaches the port can begin packets and never finish them. What waits
// stays bounded however many are begun (64 groups a sender, 1024 in all, 4 MB), and
// the newest still join.
TEST_F(Joiner, WaitingPacketsAreBoundedPerSenderInAllAndInBytes) {
  // The first piece of a packet of total bytes, at offset, from sender.
  auto piece = [](uint32_t number, int32_t sender, int32_t total, int32_t offset, int16_t length) {
    TIMPacketHeader h;
    h.Type = 65664;
    h.Number = number;
    h.Sender = sender;
    h.TotalLength = total;
    h.FragmentOffset = offset;
    h.FragmentLength = length;
    return PackHeader(h) + std::string(static_cast<size_t>(length), 'p');
  };
  struct TCase {
    const char* Name;
    int Count;
    std::function<std::string(int i)> Datagram;
    size_t MostGroups;  // waiting at the end
    size_t MostOfSenderOne;
  };
  // The limits are upper bounds on what waits at the end. With 5,000 senders the limit for sender
  // 1 is 0, since it came early and the oldest must give way. The megabyte packets hold 700 * 986
  // = 690,200 bytes each, about 5.5 million for eight, which is over the 4 MB limit.
  const TCase cases[] = {
      {"5,000 packets begun by one sender", 5000, [&](int i) { return piece(i, 1, 2000, 0, 986); },
       64, 64},
      {"5,000 packets begun by as many senders", 5000, [&](int i) { return piece(7, i, 2000, 0, 986); },
       1024, 0},
      {"eight packets of a megabyte filled to two thirds", 8 * 700,
       [&](int i) { return piece(1, i % 8, 1 << 20, (i / 8) * 986, 986); }, 8, 1},
      {"a packet of a megabyte in one-byte pieces", 40000, [&](int i) { return piece(1, 1, 1 << 20, i, 1); }, 1, 1},
      {"pieces outside their packet or of one too large to take", 3,
       [&](int i) {
         // A negative offset; an end at 1500 + 986 = 2486, past a total of 2000; and a packet one
         // byte over a megabyte. None may open a group.
         const int32_t offsets[] = {-986, 1500, 0};
         return piece(i, 1, i == 2 ? (1 << 20) + 1 : 2000, offsets[i], 986);
       },
       0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMsg_DeCompressor joiner;
    size_t mostBytes = 0;
    for (int i = 0; i < c.Count; ++i) {
      const std::string d = c.Datagram(i);
      joiner.AddDatagram(d.data(), d.size(), 0x0100007F, 4000);
      // The peak is taken after each datagram, as a passing excess would be hidden once groups are
      // dropped.
      mostBytes = std::max(mostBytes, joiner.PendingBytes());
    }
    EXPECT_LE(joiner.PendingGroups(), c.MostGroups);
    EXPECT_LE(joiner.PendingGroupsOf(1), c.MostOfSenderOne);
    EXPECT_LE(mostBytes, 4u << 20);
  }

  // The newest packets of a flooding sender still join; the oldest gave way.
  for (uint32_t n = 1; n <= 1000; ++n) Add(Split(Packet(2000, n, 5))[0]);
  // With 64 groups kept, the first pieces of 937 to 1000 still wait. The other two pieces complete
  // 1000, while packet 1 has lost its first piece and stays unfinished.
  for (uint32_t n : {1000u, 1u}) {
    const auto rest = Split(Packet(2000, n, 5));
    Add(rest[1]);
    Add(rest[2]);
  }
  ASSERT_EQ(got_.size(), 1u);
  EXPECT_EQ(got_[0].Header.Number, 1000u);
}

}  // namespace
