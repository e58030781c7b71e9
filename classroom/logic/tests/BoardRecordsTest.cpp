/*
 * Tests whiteboard records on their way from the wire to the page: packing, splitting into
 * packets, pacing by pen, routing strokes, the shared view, the page size and the log. The pacing
 * tests pass the current time in as a fixed value, so nothing has to wait and ages are exact to a
 * fraction of a second.
 */
#include "classlogic/BoardRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rtl/ByteRecord.h"
#include "testing/TempFolder.h"

using namespace vizu;

namespace {

constexpr double kDay = 86400.0;
// Stamps count in days, so ages in seconds have to be divided: 0.6 s is about 0.0000069.
double Seconds(double s) { return s / kDay; }

std::string Bytes(std::initializer_list<uint8_t> b) { return std::string(b.begin(), b.end()); }

TBoardOp Stroke(uint16_t Pen, uint16_t Op, int16_t X, int16_t Y = 0, rtl::TDateTime Time = 45000) {
  return TBoardOp{Pen, Op, Time, X, Y, 0};
}

// Count is written as given, whatever the number of records, so a test can announce more or fewer
// than follow.
std::string Packet(int32_t Count, const std::vector<TBoardOp>& Records) {
  std::string p(kBoardHeadSize, '\0');
  rtl::PutI32(&p[12], Count);
  for (const TBoardOp& r : Records) p += r.Pack();
  return p;
}

TEST(BoardRecords, RecordAndPacketHeadAreByteExact) {
  // Numbers go low byte first: pen and op take two bytes each, the time eight, then X as fd ff for
  // -3, Y as 2c 01 for 300, and the payload. That makes 20 bytes a record.
  const TBoardOp r{2, 9, 45000.5, -3, 300, 0xA1B2C3D4};
  const std::string wire = Bytes({0x02, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xf9,
                                  0xe5, 0x40, 0xfd, 0xff, 0x2c, 0x01, 0xd4, 0xc3, 0xb2, 0xa1});
  EXPECT_EQ(r.Pack(), wire);
  EXPECT_EQ(TBoardOp::Unpack(wire.data()), r);

  const auto packets = BuildBoardPackets(800, {r, r});
  ASSERT_EQ(packets.size(), 1u);
  // 800 is 0x0320, hence 20 03 at the start; the record count stands at offset 12.
  EXPECT_EQ(packets[0].substr(0, 16), Bytes({0x20, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(packets[0].substr(16), wire + wire);
  EXPECT_TRUE(BuildBoardPackets(800, {}).empty());
}

TEST(BoardRecords, AResendTooLargeForOneMessageIsSplitInOrder) {
  std::vector<TBoardOp> records;
  // X holds the index, so comparing the lists at the end also proves the order.
  for (int i = 0; i < 3000; ++i) records.push_back(Stroke(1, kBoardLine, static_cast<int16_t>(i), 0, 0));
  const auto packets = BuildBoardPackets(800, records);
  ASSERT_EQ(packets.size(), 2u);
  std::vector<TBoardOp> back;
  for (const std::string& p : packets) {
    EXPECT_LE(p.size(), kBoardPacketLimit);
    for (const TBoardOp& r : ReadBoardPacket(p)) back.push_back(r);
  }
  // 1997 records of 20 bytes and the head of 16 make 39956 bytes; the other 1003 records go into
  // the second packet.
  EXPECT_EQ(ReadBoardPacket(packets[0]).size(), 1997u);
  EXPECT_EQ(back, records);
}

TEST(BoardRecords, APacketIsReadNoFurtherThanItsBytes) {
  const TBoardOp a = Stroke(2, kBoardLine, 10), b = Stroke(2, kBoardLine, 20);
  // In the half-record case, 39 bytes follow the head: one whole record of 20 and 19 bytes of the
  // next.
  struct Case {
    std::string Data;
    size_t Expected;
  } cases[] = {
      {Packet(2, {a, b}), 2},
      {Packet(1000000, {a, b}), 2},                // count beyond the data: cut
      {Packet(2, {a, b}).substr(0, 16 + 39), 1},   // half a record: not read
      {Packet(-1, {a, b}), 0},
      {Packet(2, {a, b}).substr(0, 15), 0},        // shorter than the head
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBoardPacket(c.Data).size(), c.Expected) << c.Data.size();
}

TEST(BoardPacing, ARecordIsTakenOnceItsAgePassesThePensDelay) {
  TBoardPenQueue q;
  const rtl::TDateTime now = 45000.5;
  TBoardOp out;
  // An age of 0.6 s passes at once but leaves a delay of only 0.1 s.
  q.Push(Stroke(1, kBoardLine, 1, 1, now - Seconds(0.6)));
  ASSERT_TRUE(q.PopReady(now, out));
  EXPECT_NEAR(q.Delay() * kDay, 0.1, 1e-6);

  // The delay moves halfway from 0.1 s towards the age of 0.05 s, to 0.075 s. The age is still
  // below that, so the record waits; 0.1 s later it is 0.15 s old and is taken.
  q.Push(Stroke(1, kBoardLine, 2, 2, now - Seconds(0.05)));
  EXPECT_FALSE(q.PopReady(now, out));
  EXPECT_NEAR(q.Delay() * kDay, 0.075, 1e-6);
  EXPECT_EQ(q.Size(), 1u);
  EXPECT_TRUE(q.PopReady(now + Seconds(0.1), out));
  EXPECT_EQ(out.X, 2);
}

TEST(BoardPacing, LoggedAndUnreadableStampsAreTakenAtOnceAndNeverLearned) {
  const rtl::TDateTime now = 45000.5;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Beyond a sender's clock however wrong: the far future would hold the pen for ever.
  for (double stamp : {0.0, nan, inf, -inf, 1e300, -1e300, now + 3, now - 3}) {
    TBoardPenQueue q;
    TBoardOp out;
    // An ordinary record first brings the delay to 0.1 s, so anything learned from the odd stamp
    // would show as a change.
    q.Push(Stroke(2, kBoardLine, 1, 1, now - Seconds(0.6)));
    ASSERT_TRUE(q.PopReady(now, out));
    q.Push(Stroke(2, kBoardLine, 2, 2, stamp));
    EXPECT_TRUE(q.PopReady(now, out)) << stamp;
    EXPECT_NEAR(q.Delay() * kDay, 0.1, 1e-6) << stamp;
    // The pen goes on at its pace afterwards.
    q.Push(Stroke(2, kBoardLine, 3, 3, now - Seconds(0.6)));
    EXPECT_TRUE(q.PopReady(now, out)) << stamp;
    EXPECT_TRUE(std::isfinite(q.Delay()));
  }
}

// A stamp a day ahead (a time zone away) makes the pen wait, but the strokes behind it
// wait no more than the queue's bound: the surplus is drawn at once, in order.
TEST(BoardPacing, APensQueueNeverHoldsMoreThanItsBound) {
  const rtl::TDateTime now = 45000.5;
  TBoardPenQueue q;
  TBoardOp out;
  // This first record is not due for a day and stands in front of all the others.
  q.Push(Stroke(1, kBoardLine, 0, 0, now + 1));
  // The modulo keeps X inside int16_t; up to 20000 it changes nothing, so X rises steadily and can
  // prove the order.
  for (int i = 1; i <= 20000; ++i) q.Push(Stroke(1, kBoardLine, static_cast<int16_t>(i % 30000), 0, now));
  int taken = 0, last = -1;
  bool inOrder = true;
  while (q.PopReady(now, out)) {
    inOrder = inOrder && out.X > last;
    last = out.X;
    ++taken;
  }
  // Taking stops once the queue is down to its bound. Of the 20001 records pushed, only the
  // surplus above the bound comes out.
  EXPECT_EQ(q.Size(), TBoardPenQueue::kMaxWaiting);
  EXPECT_EQ(taken, 20001 - static_cast<int>(TBoardPenQueue::kMaxWaiting));
  EXPECT_TRUE(inOrder);
}

TEST(BoardFlow, OwnStrokesAreQueuedOnceAndPeersOnlyByTheirPens) {
  TBoardFlow f;
  f.Add(Stroke(0, kBoardLine, 1));  // no pen of one's own: nothing is made
  EXPECT_TRUE(f.TakeOutgoing().empty());

  f.OwnPen = 2;
  f.Add(Stroke(2, kBoardLine, 1));
  f.Add(Stroke(7, kBoardLine, 2));  // a pen outside 1..3 draws as the teacher's
  EXPECT_EQ(f.TakeOutgoing().size(), 2u);
  // The first call emptied the queue, so a stroke is not sent twice.
  EXPECT_TRUE(f.TakeOutgoing().empty());
  EXPECT_EQ(f.Pen(2).Size(), 1u);
  EXPECT_EQ(f.Pen(1).Size(), 1u);

  f.Receive(Packet(4, {Stroke(2, kBoardLine, 3), Stroke(3, kBoardLine, 4), Stroke(1, kBoardLine, 5),
                       Stroke(4, kBoardLine, 6)}));
  // Only the stroke of pen 1 joins here. A received pen 4 is dropped, unlike the own pen 7 above,
  // which was drawn as pen 1.
  EXPECT_EQ(f.Pen(1).Size(), 2u);
  EXPECT_EQ(f.Pen(2).Size(), 1u);  // the own pen's came back: dropped
  EXPECT_EQ(f.Pen(3).Size(), 1u);
}

TEST(BoardFlow, OnlyTheTeachersViewIsTakenWithItsZoomBounded) {
  TBoardFlow f;
  // The cases share one flow, so their order counts: pens 2 and 3 are refused and leave the 2000
  // of the case before. The largest unsigned zoom comes out as the lower bound of 20, not the
  // upper one.
  struct Case {
    uint16_t Pen;
    uint32_t Zoom;
    uint32_t Expected;
  } cases[] = {{1, 150, 150}, {1, 5, 20}, {1, 5000, 2000}, {2, 300, 2000}, {3, 50, 2000}, {1, 0xFFFFFFFF, 20}};
  for (const Case& c : cases) {
    f.ApplyView(TBoardOp{c.Pen, kBoardView, 0, 10, 20, c.Zoom});
    EXPECT_EQ(f.View().Payload, c.Expected) << c.Pen << " " << c.Zoom;
  }
  f.ApplyView(TBoardOp{1, kBoardLine, 0, 1, 1, 500});  // not a view record
  EXPECT_EQ(f.View().Payload, 20u);
}

TEST(BoardPage, ASmallPictureIsWidenedToTheLeastPage) {
  // The least page is 400 by 300; larger sizes pass unchanged.
  EXPECT_EQ(BoardPageWidth(200), 400);
  EXPECT_EQ(BoardPageHeight(100), 300);
  EXPECT_EQ(BoardPageWidth(1024), 1024);
  EXPECT_EQ(BoardPageHeight(768), 768);
}

TEST(BoardLog, APageReturnedToGetsItsWholeHistoryWithoutStampsOrMoves) {
  standin::TTempFolder dir;
  TBoardLog log(dir.Path() + "/Board_Temp.mivo");
  log.Write("a.jpg", {Stroke(1, kBoardPenDown, 1), Stroke(1, kBoardMove, 99), Stroke(1, kBoardLine, 2)});
  log.Write("b.jpg", {Stroke(1, kBoardLine, 50)});
  log.Write("a.jpg", {Stroke(1, kBoardPenUp, 3)});
  // A clear is logged as one more record and does not erase the earlier ones. Five records go to
  // this page, and without the move four come back.
  log.Write("a.jpg", {Stroke(1, kBoardClear, 0)});

  const auto a = log.Read("a.jpg");
  ASSERT_EQ(a.size(), 4u);
  const int16_t xs[] = {1, 2, 3, 0};
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].X, xs[i]);
    // The strokes were made with stamp 45000. Read back with 0, they are taken without delay, as
    // the pacing test shows for that stamp.
    EXPECT_EQ(a[i].Time, 0);
  }
  ASSERT_EQ(log.Read("b.jpg").size(), 1u);
  EXPECT_EQ(log.Read("b.jpg")[0].X, 50);
  EXPECT_TRUE(log.Read("c.jpg").empty());
}

TEST(BoardLog, AnUnwritableLogSkipsLoggingQuietly) {
  standin::TTempFolder dir;
  // The folder in between does not exist, so the log file cannot be created; Write and Read have
  // to get by without it.
  TBoardLog log(dir.Path() + "/missing/Board_Temp.mivo");
  log.Write("a.jpg", {Stroke(1, kBoardLine, 1)});
  EXPECT_TRUE(log.Read("a.jpg").empty());
}

}  // namespace
