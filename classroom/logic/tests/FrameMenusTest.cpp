/*
 * Tests the frame's decisions on notices, menus, the record strip, the short chat bar and
 * recording links by passing plain values to functions and comparing what comes back. Menu inputs
 * are built once per test and then changed a field or two at a time, so each group of checks
 * depends on the state left by the ones before it. Whole results are often compared with ==, which
 * also catches a field that was set when it should have kept its default.
 */
#include "classlogic/FrameMenus.h"

#include <gtest/gtest.h>

#include "rtl/Gbk.h"

using namespace vizu;

namespace {

// Expected route for a notice shown in the pane. Fields not set here keep their defaults, so the
// comparison also fails if a call or code slips in.
TNoticeRoute Pane(bool EndAtOnce = false) {
  TNoticeRoute r;
  r.ToPane = true;
  r.EndAtOnce = EndAtOnce;
  return r;
}

TNoticeRoute Calls(TNoticeCall Call, int32_t Code) {
  TNoticeRoute r;
  r.Call = Call;
  r.Code = Code;
  return r;
}

}  // namespace

TEST(FrameMenus, ANoticeGoesWhereItsTypeSays) {
  struct Case {
    int32_t type;
    bool teacher, accept;
    TNoticeRoute want;
  };
  // Type 7 is the one case here that goes to the pane and opens the chat as well, even with chat
  // not accepted.
  TNoticeRoute open = Pane();
  open.OpenChat = true;
  const Case cases[] = {
      // Invitations of others: a teacher always, others only while accepting chat.
      {3, false, false, TNoticeRoute{}},
      {3, false, true, Pane()},
      {3, true, false, Pane(true)},
      {21, true, true, Pane(true)},
      {7, false, false, open},
      {33, false, false, Pane()},
      {257, false, false, Calls(TNoticeCall::StartVideoReceive, 3)},
      {262, true, true, Calls(TNoticeCall::StopAudioSend, 49)},
      {273, false, true, Calls(TNoticeCall::AnswerVideoChat, 20)},
      {275, false, true, Calls(TNoticeCall::EndVideoChat, 50)},
      {289, false, false, Calls(TNoticeCall::AcceptFriend, 0)},
      {290, false, false, Calls(TNoticeCall::RefuseFriend, 0)},
      // Audio conversations make no call.
      {276, true, true, TNoticeRoute{}},
      {278, false, true, TNoticeRoute{}},
      {15, true, true, TNoticeRoute{}},
  };
  // The type is streamed so that a failure names its row in the table.
  for (const Case& c : cases) EXPECT_EQ(RouteOfNotice(c.type, c.teacher, c.accept), c.want) << c.type;
}

TEST(FrameMenus, TheRoomMenuOffersWhatTheUserMayDo) {
  TRoomMenuInput teacher;
  teacher.InRoom = true;
  teacher.OwnLevel = 8;
  teacher.RoomKind = 3;
  teacher.RoomValue12 = 4;
  teacher.RoomState = 2;
  teacher.AllowSpeak = 1;
  teacher.Recording = 1;
  const TRoomMenu t = RoomAdminMenu(teacher);
  EXPECT_TRUE(t.ClearUsers && t.RoomState && t.RoomStateSelect && t.AllowTalk && t.AllowRec && t.HandClear);
  EXPECT_EQ(t.ClearUsersCaption, rtl::Gbk("清理非本班级的学生"));
  EXPECT_EQ(t.CheckedState, 2);
  EXPECT_EQ(t.CheckedTalk, 1);
  EXPECT_TRUE(t.RecOpenChecked);
  EXPECT_FALSE(t.RecCloseChecked);
  EXPECT_TRUE(t.HandUp);
  EXPECT_FALSE(t.HandDown);

  // Copies the teacher and changes two things: kind 7 swaps the caption and removes recording, and
  // a raised hand swaps HandUp for HandDown.
  TRoomMenuInput group = teacher;
  group.RoomKind = 7;
  group.OwnHandUp = true;
  const TRoomMenu g = RoomAdminMenu(group);
  EXPECT_EQ(g.ClearUsersCaption, rtl::Gbk("清理非本群成员的用户"));
  EXPECT_FALSE(g.AllowRec);  // recording is a class's
  EXPECT_FALSE(g.HandUp);
  EXPECT_TRUE(g.HandDown);

  // Level 3 loses the administration items but can still raise a hand.
  TRoomMenuInput student = teacher;
  student.OwnLevel = 3;
  const TRoomMenu s = RoomAdminMenu(student);
  EXPECT_FALSE(s.ClearUsers || s.RoomState || s.AllowTalk || s.AllowRec || s.HandClear);
  EXPECT_TRUE(s.HandUp);

  // A teacher of level 8 alone in a replay of his own room has no administration.
  TRoomMenuInput replay = teacher;
  replay.ReplaysOwnRecord = true;
  const TRoomMenu r = RoomAdminMenu(replay);
  EXPECT_FALSE(r.ClearUsers || r.RoomState || r.AllowTalk || r.HandUp || r.HandDown || r.HandClear);
  // Level 9 keeps administration even in a replay of the own record, where level 8 has none.
  replay.OwnLevel = 9;
  EXPECT_TRUE(RoomAdminMenu(replay).RoomState);

  TRoomMenuInput lobby = teacher;
  // Being outside a room outweighs level 8: the whole menu equals a default one.
  lobby.InRoom = false;
  EXPECT_EQ(RoomAdminMenu(lobby), TRoomMenu{});
}

TEST(FrameMenus, TheOwnMenuFollowsCameraRoomAndLevel) {
  TOwnMenuInput in;
  EXPECT_EQ(OwnMenu(in).LockCaption, rtl::Gbk("家长加锁"));
  EXPECT_FALSE(OwnMenu(in).OpenVideoCap);
  in.HasClient = true;
  in.OwnId = 5;
  in.InRoom = true;
  in.OwnLevel = 8;
  in.ChatLocked = true;
  TOwnMenu m = OwnMenu(in);
  EXPECT_EQ(m.LockCaption, rtl::Gbk("家长解锁"));
  EXPECT_TRUE(m.OpenVideoCap && m.AddFriend && m.OpenLessonSync && m.PlayVideoRecord);
  EXPECT_FALSE(m.CloseVideoCap || m.CloseLessonSync);
  // Each open and close pair follows its flag, so only one of the two is offered at a time.
  in.LessonSyncOn = true;
  in.CameraOpen = true;
  m = OwnMenu(in);
  EXPECT_TRUE(m.CloseVideoCap && m.CloseLessonSync);
  EXPECT_FALSE(m.OpenVideoCap || m.OpenLessonSync);
  in.ReplaysOwnRecord = true;
  m = OwnMenu(in);
  EXPECT_FALSE(m.OpenLessonSync || m.CloseLessonSync || m.PlayVideoRecord);
  in.OwnLevel = 3;
  // The replay flag is cleared again so that it cannot be what hides the items. Lesson sync is
  // still on, so level 3 has to hide CloseLessonSync.
  in.ReplaysOwnRecord = false;
  in.OwnId = -4;  // a guest
  m = OwnMenu(in);
  EXPECT_FALSE(m.CloseLessonSync || m.PlayVideoRecord || m.AddFriend);
}

TEST(FrameMenus, TheRecordStripIsTheTeachersOwnReplay) {
  EXPECT_TRUE(ShowsRecordStrip(12, 12, 8));
  EXPECT_FALSE(ShowsRecordStrip(12, 11, 8));
  EXPECT_FALSE(ShowsRecordStrip(12, 12, 7));
  // Equal ids are not enough: two zeros match and the level is 9, yet there is no strip.
  EXPECT_FALSE(ShowsRecordStrip(0, 0, 9));
}

// One line grows to three quarters of the bar and stays; a second follows it until
// it is up there too, when the first goes.
TEST(FrameMenus, TheShortChatBarScrollsTwoLinesAndNeverDropsTheLast) {
  // Three quarters of 44 is 33. At 32 a single line still moves, at 33 it rests, and with two
  // lines the first is dropped once the second has reached 33.
  const int32_t h = 44;  // limit 33
  EXPECT_EQ(ShortChatStep(0, 0, 0, h), TShortChatStep{});
  EXPECT_EQ(ShortChatStep(1, 32, 0, h), (TShortChatStep{true, false, false}));
  EXPECT_EQ(ShortChatStep(1, 33, 0, h), TShortChatStep{});
  EXPECT_EQ(ShortChatStep(2, 33, 10, h), (TShortChatStep{true, true, false}));
  EXPECT_EQ(ShortChatStep(2, 60, 33, h), (TShortChatStep{false, false, true}));
}

TEST(FrameMenus, TheDaysRecordingIsUploadedThroughTheProductPage) {
  const rtl::TDateTime day = rtl::EncodeDate(2026, 1, 5);
  // Month and day are written without leading zeros: 5 January gives 1/5, and the last argument
  // follows the underscore.
  EXPECT_EQ(DayRecordingFile("/opt/vizu/", day, 12), "/opt/vizu/Temp/Data2026/1/5_12.dat");
  // Spaces in the file name and times become %20, while slashes and colons stay as they are.
  EXPECT_EQ(RecordingUploadLink("http://mivo.example/", "http://video.mivo.example/", "a b.dat", 12,
                                "2026/1/5 9:05:03", "2026/1/5 10:00:00"),
            "http://mivo.example/?PanelID=5&w=750&h=400&url=http://video.mivo.example/FileUpLoad.aspx?path=a%20b.dat"
            "&roomid=12&stime=2026/1/5%209:05:03&etime=2026/1/5%2010:00:00");
}
