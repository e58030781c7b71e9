/*
 * Drives the usage log and the system message poll against a local test server under a manual
 * clock. Calls to LogUsageAction build up time and results in the global UsageLog, which goes out
 * as a request on a transfer thread. CheckSystemMessage first fetches a list of messages, and
 * later calls work through it one at a time. Message boxes are recorded and answered by Services,
 * so no test needs a user.
 */
#include "foundation/SystemMsg.h"

#include "TransferTestSupport.h"
#include "foundation/AppGlobals.h"
#include "foundation/HttpThreads.h"

using namespace vizu;

namespace {

class SystemMsg : public vizu_test::TTransferTest {
 protected:
  // UsageLog is global, so it is reset here or one test would start with another's actions.
  SystemMsg() {
    ProgramState().LogServiceUrl = Server.Url("");
    ProgramState().ClientServiceUrl = Server.Url("/");
    ResetUsageLog();
  }
  // This body runs before the base class stops the server, so transfers still in flight can finish
  // while it answers.
  ~SystemMsg() override { EXPECT_TRUE(Services.RunUntil([] { return THttpThread::LiveThreads() == 0; })); }
  void Advance(int seconds) { Services.Advance(seconds * 1000); }
};

TEST_F(SystemMsg, UsageLogCountsActiveTimeAndSendsWhenTheLessonChanges) {
  // The test lasts 250 seconds on the manual clock, so with an interval of 600 only the change of
  // lesson can cause the send.
  UsageLog.SendInterval = 600;
  LogUsageAction(7, 3, 4, 5, 80);
  Advance(200);  // a long pause counts as 50 seconds
  LogUsageAction(7, 3, 4, 5, 90);
  Advance(20);
  LogUsageAction(7, 3, 4, 5, -1);
  EXPECT_EQ(rtl::SecondsOfTimePart(UsageLog.ActiveTime), 70);
  LogUsageAction(7, 3, 4, 6, -1);
  // Fields are action, seconds, number of results and their sum: 80 + 90 = 170 from 2 results. The
  // call with -1 adds time but no result.
  EXPECT_EQ(UsageLog.ActionList, "5_70_2_170");
  Advance(30);
  LogUsageAction(7, 3, 9, 2, -1);  // another lesson: what was collected goes out

  ASSERT_TRUE(Server.WaitForRequests(1));
  // Action 6 goes out with 0 seconds: the 30 seconds before the switch are not credited, because
  // no second call named action 6.
  EXPECT_EQ(Server.Requests()[0].Target, "/set/?UserID=7&BookID=3&LessonID=4&Action=5_70_2_170,6_0_0_0");
  EXPECT_EQ(UsageLog.LogLessonID, 9);
  EXPECT_EQ(UsageLog.CurAction, 2);
  EXPECT_EQ(UsageLog.ActionList, "");
}

TEST_F(SystemMsg, WithoutASendIntervalNothingIsSentAndEachActionIsListedOnce) {
  LogUsageAction(7, 3, 4, 5, -1);
  Advance(10);
  LogUsageAction(7, 3, 4, 5, -1);
  SendUsageLog();
  // The current action is not in the list yet; it is added when a different action is logged.
  // Repeated sends must not add it again.
  EXPECT_EQ(UsageLog.ActionList, "");
  LogUsageAction(7, 3, 4, 6, -1);
  SendUsageLog();
  SendUsageLog();
  EXPECT_EQ(UsageLog.ActionList, "5_10_0_0");
  EXPECT_EQ(UsageLog.CurAction, 6);
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(SystemMsg, PollShowsEachDueMessageOnceByItsKind) {
  // The server clock reads 10:00, so message 4, due at 9:30, is already over. "soon" is no number
  // and leaves SendInterval at -1, and the line without brackets is skipped.
  Server.On("/SystemMsg/", vizu_test::Reply(200,
                                            "<SystemTime>2026/1/5 10:00:00\r\n"
                                            "<UserInfo_Send>soon\r\n"
                                            "no brackets here\r\n"
                                            "<MsgID>1\r\n<MsgType>1\r\n<MsgTime>2026/1/5 12:00:00\r\n<RoomID>5\r\n"
                                            "<MsgString1>Hello/nWorld/_x/]y\r\n<MsgLink>http://l/1\r\n"
                                            "<MsgID>2\r\n<MsgType>1\r\n<MsgTime>2026/1/5 12:00:00\r\n<RoomID>5\r\n"
                                            "<MsgLink>http://l/2\r\n"
                                            "<MsgID>3\r\n<MsgType>2\r\n<MsgTime>not a time\r\n<MsgString1>Q\r\n"
                                            "<MsgLink>http://l/3\r\n"
                                            "<MsgID>4\r\n<MsgType>4\r\n<MsgTime>2026/1/5 9:30:00\r\n<MsgLink>http://l/4\r\n"
                                            "<MsgID>5\r\n<MsgType>4\r\n<MsgTime>2026/1/6 9:30:00\r\n<RoomID>5\r\n"
                                            "<MsgLink>http://l/5\r\n"));
  TCheckSystemMsg_Class check;
  std::string link = "x";
  check.CheckSystemMessage(7, 0, link);  // the first check polls and shows nothing
  EXPECT_EQ(link, "");
  ASSERT_TRUE(Services.RunUntil([&] { return check.Count == 5; }));
  EXPECT_EQ(Server.Requests()[0].Target, "/SystemMsg/?UserID=7");
  EXPECT_EQ(UsageLog.SendInterval, -1);
  // Server time is an hour ahead: an unreadable time expires ten days after the poll.
  EXPECT_NEAR(check.Items[3].MsgTime, rtl::Now() + 10 - 1.0 / 24, 1.0 / 86400);

  // Answers are used in order, one per box. Message 2 opens no box, so Yes is still there for
  // message 3.
  Services.BoxAnswers = {rtl::mrCancel, rtl::mrYes};
  check.CheckSystemMessage(7, 0, link);  // 1: OK/Cancel, cancelled
  EXPECT_EQ(link, "");
  ASSERT_EQ(Services.Boxes.size(), 1u);
  // In message text /n becomes a line break, /_ a space and /] a slash.
  EXPECT_EQ(Services.Boxes[0].Text, "Hello\r\nWorld x/y");
  EXPECT_EQ(Services.Boxes[0].Buttons, rtl::mbOK | rtl::mbCancel);
  check.CheckSystemMessage(7, 5, link);  // 2: for the room the user is in: no box
  EXPECT_EQ(link, "");
  EXPECT_EQ(Services.Boxes.size(), 1u);
  check.CheckSystemMessage(7, 5, link);  // 3: Yes/No, yes
  EXPECT_EQ(link, "http://l/3");
  EXPECT_EQ(Services.Boxes.back().Buttons, rtl::mbYes | rtl::mbNo);
  check.CheckSystemMessage(7, 5, link);  // 4 has expired; 5 gives its link without a box
  EXPECT_EQ(link, "http://l/5");
  check.CheckSystemMessage(7, 5, link);  // all shown
  EXPECT_EQ(link, "");
  EXPECT_EQ(Services.Boxes.size(), 2u);
}

}  // namespace
