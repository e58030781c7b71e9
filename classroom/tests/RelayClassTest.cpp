// A class held through the room server's relay by three client cores in one process,
// each with its board (the classroom frame's, fed with the room data it receives).
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StandInClass.h"
#include "classlogic/BoardRecords.h"
#include "classui/BlackBoard.h"
#include "classui/FormUserList.h"
#include "classui/FrameVideoTool.h"
#include "foundation/VekButton.h"
#include "testing/QtLoop.h"
#include "testing/SpokenVoice.h"
#include "testing/TempFolder.h"
#include "testing/VirtualCard.h"
#include "transporttesting/ManualWaits.h"
#include "transportui/VideoDraw.h"
#include "vcl/Controls.h"
#include "vcl/Forms.h"

using namespace vizu;
using vizu::classtest::TClassUser;
namespace spoken = standin::spoken;

namespace {

// A user's board as the classroom frame holds it: what the room sends as data 128.
struct TBoard {
  TBoard(TClassUser& User, const std::string& Log, int Pen) : user(User), board(&box, Log) {
    box.resize(800, 600);
    board.SetOwnPen(Pen);
    user.Client->OnRoomData = [this](TClientClass*, TIMPacket& p) {
      if (static_cast<int32_t>(p.Header.Type) % 65536 != 128) return;
      ++packets;
      board.ReadPacket(p.Data);
    };
  }
  ~TBoard() { user.Client->OnRoomData = nullptr; }
  TClassUser& user;
  vcl::TPaintBox box;
  TBlackBoard_Class board;
  int packets = 0;
};

class RelayClass : public ::testing::Test, protected classtest::TClassSetting {
 protected:
  void InClass() {
    ASSERT_TRUE(room.Enter());
    ASSERT_TRUE(room.TeacherOnPodium());
    // The teacher's markers, as the students' sessions hand them to their cores.
    for (TClassUser* u : {&bob, &eve}) {
      IRoomSession& session = *u->Session();
      session.OnRoomCommand = [this, u, inner = session.OnRoomCommand](IM_Mivo_Message_Class& m) {
        if (m.GetValue("MAC") == "Marker") markers[u] = std::stoi(m.GetValue("N"));
        inner(m);
      };
    }
  }

  // The sentence goes into the teacher's microphone block by block. A marker follows
  // each block on the same road; once both students have it, the listeners' outputs
  // play what came, whole blocks only, so the voice never breaks up while it comes.
  // Then the rest plays out, and every listener's output as long as the longest.
  // What each listener's output played.
  std::map<TClassUser*, std::vector<int16_t>> Speak(const std::vector<int16_t>& Sentence,
                                                    const std::vector<TClassUser*>& Listeners) {
    std::map<TClassUser*, std::vector<int16_t>> heard;
    card.virtualAudio.SetInputSource(classtest::TStandInClass::kMicrophone, audio::MakeSampleSource(Sentence, spoken::kRate));
    const auto mic = room.MicrophoneDevice();
    std::map<TClassUser*, int> steps;
    auto play = [&](TClassUser* u, int32_t Least) {
      while (u->Voice->SlotState(1).Queued >= Least && room.Output(*u)->Step(1) == 1) ++steps[u];
    };
    for (TClassUser* u : Listeners) room.Output(*u)->ClearPlayed();
    // And silence after it that pushes the codec's delay out.
    const size_t blocks = Sentence.size() / TWaveInClass::kBlockSamples + 8;
    for (size_t b = 0; b < blocks; ++b) {
      EXPECT_EQ(mic->Step(1), 1);
      ann.Client->SendRoomValue("Marker", "N", std::to_string(++marker));
      EXPECT_TRUE(services.RunUntil([&] { return markers[&bob] == marker && markers[&eve] == marker; }));
      for (TClassUser* u : Listeners) play(u, TWavePlayClass::kBlockSamples);
    }
    int most = 0;
    for (TClassUser* u : Listeners) {
      play(u, 1);
      most = std::max(most, steps[u]);
    }
    for (TClassUser* u : Listeners) {
      // The device's two blocks in flight come out after the last one mixed.
      room.Output(*u)->Step(most - steps[u] + 2);
      heard[u] = spoken::Samples(room.Output(*u)->Played());
    }
    return heard;
  }

  // The teacher's users panel docked on the book area of a shown window, as the frame
  // docks it.
  struct TUsersPanelWindow {
    explicit TUsersPanelWindow(TClientClass& Teacher) {
      window.setGeometry(100, 50, 700, 500);
      book->setGeometry(0, 0, 700, 500);
      window.show();
      panel = std::make_unique<TFormUserList>(book, &Teacher.RoomUsers, &Teacher.ClassMembers);
      panel->SetDock(4, 255);
      panel->SetWanted(true);
    }
    QWidget window;
    QWidget* book = new QWidget(&window);
    std::unique_ptr<TFormUserList> panel;
  };

  TClassUser &ann = room.Ann, &bob = room.Bob, &eve = room.Eve;
  int marker = 0;
  std::map<TClassUser*, int> markers;
};

}  // namespace

// The teacher's pen draws on its board; the packets the board builds go out as room
// data 128 and the students' boards, reading them, show the same strokes.
TEST_F(RelayClass, TheTeachersStrokesReachBothStudentsBoards) {
  ASSERT_NO_FATAL_FAILURE(InClass());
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
  const QImage& ink = board.InkLayer();
  const int pageX = 200 * board.Page().width() / r.Width(), pageY = board.Page().width() * (y - r.Top) / r.Width();
  ASSERT_EQ(ink.pixelColor(pageX, pageY), QColor(Qt::red));
  // The students' boards draw at the pens' pace, on the frame's 5 ms tick.
  EXPECT_TRUE(services.RunUntil([&] {
    services.Advance(5);
    for (TBoard* s : {&bobs, &eves}) s->board.ApplyQueues();
    return bobs.board.InkLayer() == ink && eves.board.InkLayer() == ink;
  }));
}

// The teacher on podium 1 speaks: the sentence plays on both students' outputs, until
// a student switches podium 1's voice off (RecAudio 1); then it plays for the other
// alone. The camera's pictures reach both students' podium tiles.
TEST_F(RelayClass, TheTeachersVoiceAndCameraReachTheStudents) {
  const std::vector<int16_t> sentence = spoken::Sentence("Open your books at page twelve, please.", dir.Path());
  ASSERT_FALSE(sentence.empty()) << "espeak-ng and sox make the test speech (scripts/install-deps)";
  ASSERT_NO_FATAL_FAILURE(InClass());
  auto heard = Speak(sentence, {&bob, &eve});
  for (TClassUser* s : {&bob, &eve})
    EXPECT_GE(spoken::EnvelopeCorrelation(sentence, heard[s]), 0.8) << s->Name;

  eve.Client->Video.ToggleSlotAudio(1);
  EXPECT_FALSE(eve.Client->Video.IsSlotAudioOn(1));
  heard = Speak(sentence, {&bob, &eve});
  EXPECT_GE(spoken::EnvelopeCorrelation(sentence, heard[&bob]), 0.8);
  EXPECT_GT(heard[&eve].size(), sentence.size());
  EXPECT_LT(spoken::Peak(heard[&eve]), 100);

  // Pictures: the students' sessions draw podium 1 on their own tiles.
  std::map<TClassUser*, int> drawn;
  for (TClassUser* s : {&bob, &eve}) {
    TVideoDraw* tile = s->Session()->GetSlotTile(1);
    ASSERT_NE(tile, nullptr);
    tile->OnDraw = [&drawn, s](TVideoDraw&) { ++drawn[s]; };
  }
  room.Cameras.Step(5);
  EXPECT_TRUE(services.RunUntil([&] {
    services.Advance(10);
    return drawn[&bob] > 0 && drawn[&eve] > 0;
  }));
}

// The teacher's users panel follows the room as the teacher's core reports it: the
// three in the class, then a student's raised hand on its own tab.
TEST_F(RelayClass, TheTeachersUsersPanelListsTheClassAndARaisedHand) {
  ASSERT_TRUE(room.Enter());
  TUsersPanelWindow shown(*ann.Client);
  TFormUserList& panel = *shown.panel;
  ASSERT_TRUE(panel.isVisible());
  ASSERT_TRUE(services.RunUntil([&] { return panel.Entries.size() == 3; }));
  EXPECT_EQ(panel.Entries[0].UserId, ann.Id);  // the own user first
  EXPECT_EQ(panel.HeaderText.substr(panel.HeaderText.size() - 1), "3");

  bob.Client->SendRoomValue("HandUp", "UID", std::to_string(bob.Id));
  ASSERT_TRUE(services.RunUntil([&] { return panel.TabHandUp->isVisibleTo(panel.TabStrip); }));
  panel.TabHandUp->Click();
  ASSERT_EQ(panel.CurrentTab, 2);
  ASSERT_EQ(panel.Entries.size(), 1u);
  EXPECT_EQ(panel.Entries[0].UserId, bob.Id);
  // Named as the teacher's core knows the student: the room server's name or, once the
  // messaging server has told it, the nickname; which comes first is the servers' race.
  TUserRecord* known = ann.Client->RoomUsers.Find(bob.Id);
  ASSERT_NE(known, nullptr);
  EXPECT_EQ(panel.Entries[0].Caption.rfind(DisplayNameOf(*known), 0), 0u) << panel.Entries[0].Caption;

  // The hand goes down: the panel is back on the class.
  bob.Client->SendRoomValue("HandDown", "UID", std::to_string(bob.Id));
  ASSERT_TRUE(services.RunUntil([&] { return panel.CurrentTab == 1; }));
  EXPECT_EQ(panel.Entries.size(), 3u);
  EXPECT_FALSE(panel.TabHandUp->isVisibleTo(panel.TabStrip));
}

// The class end to end, three cores each with the widget it shows: the teacher's
// users panel lists the three and then bob's raised hand on its own tab, while eve's
// podium tile, bound to her session as the classroom frame binds it, shows the
// teacher's camera.
TEST_F(RelayClass, ThePanelListsTheClassAndAHandWhileAStudentsTileShowsTheTeachersCamera) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TUsersPanelWindow shown(*ann.Client);
  TFormUserList& panel = *shown.panel;
  QWidget* book = shown.book;
  TFrameVideoTool tile(book);
  tile.SetSlot(1);
  eve.Client->Video.AttachSlotTile(1, tile);
  tile.SetUser(eve.Client->RoomUsers.Find(ann.Id));
  tile.show();
  // Grey until a picture comes: the share of the tile's middle row that is not grey.
  auto pictured = [&] {
    const QImage shown = tile.PaintBox1->Image();
    int coloured = 0;
    for (int x = 0; x < shown.width(); ++x)
      if ((shown.pixel(x, shown.height() / 2) & 0xFFFFFF) != 0xF2F2F2) ++coloured;
    return shown.width() > 0 ? static_cast<double>(coloured) / shown.width() : 0.0;
  };
  // The panel and the tile paint in the window's loop; the cores' calls come in the
  // services' queue.
  auto until = [&](const std::function<bool()>& pred) {
    return standin::LoopUntil([&] {
      services.Drain();
      services.Advance(10);
      return pred();
    });
  };
  ASSERT_TRUE(until([&] { return panel.Entries.size() == 3 && pictured() > 0; }));
  EXPECT_LT(pictured(), 0.5);

  bob.Client->SendRoomValue("HandUp", "UID", std::to_string(bob.Id));
  ASSERT_TRUE(until([&] { return panel.TabHandUp->isVisibleTo(panel.TabStrip); }));
  panel.TabHandUp->Click();
  ASSERT_EQ(panel.Entries.size(), 1u);
  EXPECT_EQ(panel.Entries[0].UserId, bob.Id);

  room.Cameras.Step(5);
  EXPECT_TRUE(until([&] { return pictured() > 0.9; }));
}

namespace {

// A student's program with his raised hand ends and he comes back on a new one: the
// room tells of the end first (the program was closed), or only after the new one is
// in (the old link hung on, through a proxy, or he came back on another computer).
enum class TComeBack { AfterTheEnd, BeforeTheEnd };

class RelayClassHands : public RelayClass, public ::testing::WithParamInterface<TComeBack> {};

}  // namespace

// The hand his old program raised goes with it, from the teacher's count and hands
// tab, while he himself stays listed on his new one.
TEST_P(RelayClassHands, AHandGoesWithTheProgramThatRaisedIt) {
  ASSERT_TRUE(room.Enter());
  TUsersPanelWindow shown(*ann.Client);
  TFormUserList& panel = *shown.panel;
  TClientClass& teacher = *ann.Client;
  auto handShown = [&] { return panel.TabHandUp->isVisibleTo(panel.TabStrip); };
  bob.Client->SendRoomValue("HandUp", "UID", std::to_string(bob.Id));
  ASSERT_TRUE(services.RunUntil([&] { return handShown() && teacher.GetHandUpCount() == 1; }));
  const int32_t oldHandle = teacher.RoomUsers.Find(bob.Id)->MachineId;
  // The program ends: its links close as the system closes them.
  auto endOld = [&] {
    bob.Client->CloseRoomSession();
    bob.Client.reset();
    bob.Voice.reset();
  };

  if (GetParam() == TComeBack::AfterTheEnd) {
    endOld();
    // Gone from the room as its server tells it (the login server's word may come first).
    ASSERT_TRUE(services.RunUntil(
        [&] { return !teacher.RoomUsers.Find(bob.Id) && teacher.RoomSession->CopyHandUpList().empty(); }));
    EXPECT_EQ(teacher.GetHandUpCount(), 0);
    EXPECT_FALSE(handShown());
  }
  TClassUser again;
  again.Id = bob.Id;
  again.Name = bob.Name;
  ASSERT_TRUE(room.EnterAgain(again, 4));
  ASSERT_TRUE(services.RunUntil([&] {
    const TUserRecord* known = teacher.RoomUsers.Find(bob.Id);
    return known && known->MachineId != oldHandle;
  }));
  EXPECT_EQ(teacher.GetHandUpCount(), 0);
  EXPECT_FALSE(handShown());

  if (GetParam() == TComeBack::BeforeTheEnd) {
    // The old program's end reaches the teacher before a line eve sends after it.
    std::string heard;
    ann.Session()->OnRoomCommand = [&heard, inner = ann.Session()->OnRoomCommand](IM_Mivo_Message_Class& m) {
      if (m.GetValue("MAC") == "Marker") heard = m.GetValue("N");
      inner(m);
    };
    endOld();
    ASSERT_TRUE(services.RunUntil([&] { return room.Room.Users() == 3; }, 20000)) << room.Room.Users();
    eve.Client->SendRoomValue("Marker", "N", "after");
    ASSERT_TRUE(services.RunUntil([&] { return heard == "after"; }));
    EXPECT_EQ(teacher.GetHandUpCount(), 0);
  }
  EXPECT_EQ(panel.Entries.size(), 3u);
  EXPECT_TRUE(std::any_of(panel.Entries.begin(), panel.Entries.end(),
                          [&](const TUserInfoItem& e) { return e.UserId == bob.Id; }));
  again.Client.reset();
}

INSTANTIATE_TEST_SUITE_P(ComeBack, RelayClassHands, ::testing::Values(TComeBack::AfterTheEnd, TComeBack::BeforeTheEnd),
                         [](const ::testing::TestParamInfo<TComeBack>& i) {
                           return i.param == TComeBack::AfterTheEnd ? std::string("AfterTheEnd")
                                                                    : std::string("BeforeTheEnd");
                         });
