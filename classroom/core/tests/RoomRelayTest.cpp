#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "RelayRoomParams.h"
#include "classcore/RoomTrsClient.h"
#include "classlogic/Records.h"
#include "rtl/Installed.h"
#include "testing/ManualServices.h"
#include "transport/TcpClientBase.h"
#include "transporttesting/ManualWaits.h"
#include "transporttesting/RoomStandIn.h"

using namespace vizu;

namespace {

// One user's session on the stand-in room server, with what it tells its core.
struct TUserSession {
  TUserSession(int port, int32_t id, int32_t level) {
    Session = std::make_shared<TIM_Mivo_Room_TRS_Client>(&Owner, RelayRoomParams(port, id, level));
    Session->OnUserLogIn = [this](const TUserRecord& r) {
      LoggedIn.push_back(r.UserId);
      LogIns.push_back(r);
    };
    Session->OnUserLogOut = [this](const TUserRecord& r) { LoggedOut.push_back(r.UserId); };
    Session->OnRoomCommand = [this](IM_Mivo_Message_Class& m) { Commands.push_back(m); };
    Session->OnRoomNotice = [this](const TUserRecord& r) { Notices.push_back(NoticeCode(r)); };
    Session->OnTime = [this](int32_t, int64_t v) { Times.push_back(v); };
    Session->OnClosed = [this](IRoomSession*) { Closed = true; };
  }
  ~TUserSession() {
    if (Closes)
      Session->Close();
    else
      Session->Detach();
  }
  bool Saw(int32_t id) { return std::find(LoggedIn.begin(), LoggedIn.end(), id) != LoggedIn.end(); }

  TSocketComponent Owner;
  // False: the session is freed as its client's going frees it, detached, not closed.
  bool Closes = true;
  std::shared_ptr<TIM_Mivo_Room_TRS_Client> Session;
  std::vector<int32_t> LoggedIn, LoggedOut, Notices;
  std::vector<TUserRecord> LogIns;
  std::vector<IM_Mivo_Message_Class> Commands;
  std::vector<int64_t> Times;
  bool Closed = false;
};

class RoomRelay : public ::testing::Test {
 protected:
  RoomRelay() {
    teacher = std::make_unique<TUserSession>(room.Port(), 7, 9);
    student = std::make_unique<TUserSession>(room.Port(), 12, 1);
    EXPECT_TRUE(services.RunUntil([this] { return teacher->Saw(12) && student->Saw(7); }));
  }
  ~RoomRelay() override {
    teacher.reset();
    student.reset();
    // The relay connections free themselves on the main thread.
    EXPECT_TRUE(services.RunUntil([] { return GetTCPClientCount() == 0; }));
  }

  rtl::TManualServices services;
  standin::TManualWaits pauses;
  rtl::TInstallScope<ITcpClientWaits> pausesScope{pauses};
  standin::TRoomStandIn room;
  std::unique_ptr<TUserSession> teacher, student;
};

}  // namespace

TEST_F(RoomRelay, UsersMeetAndTheTeachersBookReachesTheStudentOnce) {
  teacher->Session->SendCommand("UserSelf_Up", 0, 1);
  ASSERT_TRUE(services.RunUntil([this] { return teacher->Session->IsOwnSlot(1) && student->Session->GetSlotUser(1) == 7; }));
  teacher->Session->SendBookState(5, "b5.vbk", 0, 2, "l1.lst", 11, 0);
  teacher->Session->SendBookState(5, "b5.vbk", 0, 2, "l2.lst", 12, 0);
  teacher->Session->SendBookPage(1, 3, "http://l/", "http://p/");
  ASSERT_TRUE(services.RunUntil([this] { return student->Commands.size() >= 2; }));
  EXPECT_EQ(student->Commands[0].GetValue("MAC"), "ConBook");
  EXPECT_EQ(student->Commands[0].GetValue("ListFileID"), "11");
  EXPECT_EQ(student->Commands[1].GetValue("LanguageID"), "0");
  // A student's book state never leaves.
  student->Session->SendBookState(6, "b6.vbk", 0, 2, "l1.lst", 11, 0);
  student->Session->SendGetTime();
  ASSERT_TRUE(services.RunUntil([this] { return !student->Times.empty(); }));
  EXPECT_EQ(room.From(12), (std::vector<std::string>{"GetTime"}));
  EXPECT_EQ(room.From(7), (std::vector<std::string>{"UserSelf_Up", "ConBook", "ConBook"}));
}

// The student leaves by closing the session, or by his client going, which frees the
// session without closing it: either way the room takes him and his hand out.
TEST_F(RoomRelay, HandsAndLeavingReachTheOthers) {
  for (const bool closes : {true, false}) {
    SCOPED_TRACE(closes ? "closed" : "freed with its client");
    if (!student) {
      student = std::make_unique<TUserSession>(room.Port(), 12, 1);
      teacher->LoggedOut.clear();
      ASSERT_TRUE(services.RunUntil([this] { return student->Saw(7); }));
    }
    student->Session->SendValue("HandUp", "UID", "12");
    // The notice reaches each user on its own connection, in no set order.
    ASSERT_TRUE(services.RunUntil(
        [this] { return teacher->Session->GetHandUpCount() == 1 && student->Session->IsOwnHandUp(); }));
    EXPECT_EQ(teacher->Session->GetHandUpUser(0), 12);
    student->Closes = closes;
    student.reset();
    ASSERT_TRUE(services.RunUntil([this] { return !teacher->LoggedOut.empty(); }));
    EXPECT_EQ(teacher->LoggedOut, (std::vector<int32_t>{12}));
    EXPECT_EQ(teacher->Session->GetHandUpCount(), 0);
  }
}

// The login server gave the student a new message handle: the student's relay logs
// in again with it, and the room tells the others so.
TEST_F(RoomRelay, UpdateLoginLogsInAgainWithTheNewHandle) {
  const TUserRecord first = teacher->LogIns.back();
  ASSERT_EQ(first.UserId, 12);
  EXPECT_EQ(first.MachineId, 120);
  const size_t before = teacher->LogIns.size();
  student->Session->UpdateLogin(5, 4321);
  ASSERT_TRUE(services.RunUntil([&] { return teacher->LogIns.size() > before; }));
  const TUserRecord again = teacher->LogIns.back();
  EXPECT_EQ(again.UserId, 12);
  EXPECT_EQ(again.MachineId, 4321);
  EXPECT_EQ(again.SessionId, 5);
}

// What the teacher sets for the room comes back to every session, the teacher's too:
// the teacher's own menus and icons show the room as it now is.
TEST_F(RoomRelay, TheRoomsAdmissionAndChatPermissionReachEveryoneTheTeacherToo) {
  teacher->Session->SendCommand("RoomState", 0, 2);
  teacher->Session->SendCommand("AllowSpeak", 0, 1);
  for (TUserSession* u : {teacher.get(), student.get()})
    EXPECT_TRUE(services.RunUntil([u] { return u->Session->RoomState() == 2 && u->Session->AllowSpeak() == 1; }));
}

// The teacher sends the student out: the student's session ends saying so, and the
// teacher's goes on.
TEST_F(RoomRelay, AUserSentOutEndsItsSessionAsSentOut) {
  teacher->Session->SendCommand("Admin_UserLeave", 12, 1);
  ASSERT_TRUE(services.RunUntil([this] { return student->Closed; }));
  EXPECT_TRUE(student->Session->SentOut);
  EXPECT_FALSE(teacher->Closed);
  EXPECT_FALSE(teacher->Session->SentOut);
}
