// A class held through the room server's relay by three client cores in one process,
// each with its board (the classroom frame's, fed with the room data it receives).
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "testing/SpokenVoice.h"
#include "StandInClass.h"
#include "classlogic/BoardRecords.h"
#include "classui/BlackBoard.h"
#include "testing/TempFolder.h"
#include "transporttesting/ManualWaits.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

using namespace vizu;
using vizu::classtest::TClassUser;

namespace {

// A user's board as the classroom frame holds it: what the room sends as data 128.
struct TBoard {
  TBoard(TClassUser& User, const std::string& Log, int Pen) : board(&box, Log) {
    box.resize(800, 600);
    board.SetOwnPen(Pen);
    User.Client->OnRoomData = [this](TClientClass*, TIMPacket& p) {
      if (static_cast<int32_t>(p.Header.Type) % 65536 != 128) return;
      ++packets;
      board.ReadPacket(p.Data);
    };
  }
  vcl::TPaintBox box;
  TBlackBoard_Class board;
  int packets = 0;
};

class RelayClass : public ::testing::Test {
 protected:
  RelayClass() {
    card.SetStepped(true);
    card.SetKeepPlayed(true);
  }

  // The application first: the boards paint with it.
  bool up = (vcl::Application().Initialize(), true);
  rtl::TManualServices services;
  audio::TVirtualAudio card;
  rtl::TInstallScope<audio::TVirtualAudio> useCard{card};
  standin::TManualWaits pauses;
  rtl::TInstallScope<ITcpClientWaits> pausesScope{pauses};
  standin::TTempFolder dir;
  classtest::TStandInClass room{services};
  TClassUser &ann = room.Ann, &bob = room.Bob, &eve = room.Eve;
};

}  // namespace

// The teacher's pen draws on its board; the packets the board builds go out as room
// data 128 and the students' boards, reading them, show the same strokes.
TEST_F(RelayClass, TheTeachersStrokesReachBothStudentsBoards) {
  ASSERT_TRUE(room.Enter());
  ASSERT_TRUE(room.TeacherOnPodium());
  TBoard teacher(ann, dir.Path() + "/ann.mivo", 1), bobs(bob, dir.Path() + "/bob.mivo", 2),
      eves(eve, dir.Path() + "/eve.mivo", 3);
  QImage page(800, 600, QImage::Format_RGB32);
  page.fill(Qt::white);
  for (TBoard* b : {&teacher, &bobs, &eves}) {
    b->board.SetPage(page, "p1.jpg");
    b->board.Paint();
  }
  services.Advance(600);
  TBlackBoard_Class& board = teacher.board;
  const vcl::TRect r = board.PageRect();
  const int y = (r.Top + r.Bottom) / 2;
  board.AddCommand(r.Left + 100, y, 0, kBoardPenDown);
  for (int x = r.Left + 110; x <= r.Left + 300; x += 10) board.AddCommand(x, y, 0, kBoardLine);
  board.AddCommand(r.Left + 300, y, 0, kBoardPenUp);
  board.AddCommand(r.Left + 200, y - 100, 0, kBoardPenDown);
  board.AddCommand(r.Left + 200, y + 100, 0, kBoardLine);
  board.AddCommand(r.Left + 200, y + 100, 0, kBoardPenUp);
  services.Advance(5);
  board.ApplyQueues();
  const std::vector<std::string> packets = board.BuildPacket();
  ASSERT_FALSE(packets.empty());
  for (const std::string& p : packets) ann.Client->SendRoomData(128, p.data(), static_cast<int32_t>(p.size()));

  const int count = static_cast<int>(packets.size());
  ASSERT_TRUE(services.RunUntil([&] { return bobs.packets == count && eves.packets == count; }));
  EXPECT_EQ(teacher.packets, 0);
  services.Advance(600);
  const QImage& ink = board.InkLayer();
  const int pageX = 200 * board.Page().width() / r.Width(), pageY = board.Page().width() * (y - r.Top) / r.Width();
  ASSERT_EQ(ink.pixelColor(pageX, pageY), QColor(Qt::red));
  for (TBoard* s : {&bobs, &eves}) {
    s->board.ApplyQueues();
    EXPECT_EQ(s->board.InkLayer(), ink);
  }
}
