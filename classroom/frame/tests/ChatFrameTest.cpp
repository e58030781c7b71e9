// Two classroom frames, each with its own client core, meet in a class on the
// stand-in servers: the teacher ann leads from podium 1, the student bob follows.
#include "classframe/ChatFrame.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "FrameClass.h"
#include "classcore/RoomTrsClient.h"
#include "classui/BlackBoard.h"
#include "classui/ChatContent.h"
#include "classui/FrameUserList.h"
#include "classui/FrameVideoTool.h"
#include "classui/ChatHistoryView.h"
#include "classui/ChatUsers.h"
#include "classui/FormUserList.h"
#include "classui/RichEditLinks.h"
#include "classlogic/Avatars.h"
#include "classlogic/ChatHistory.h"
#include "classlogic/FrameMenus.h"
#include "classlogic/RtfCodec.h"
#include "foundation/AppGlobals.h"
#include <QMenu>
#include "foundation/MachineIdentity.h"
#include "foundation/UrlOpener.h"
#include "testing/RealInput.h"
#include "testing/StandInServer.h"
#include "rtl/Gbk.h"
#include "transport/WavePlayClass.h"

using namespace vizu;
using vizu::classtest::TClassUser;
using standin::TextReply;
using standin::TReply;
using standin::TRequest;

namespace {

// A session whose latency the test sets.
class TLatencySession : public TRecordingRoomSession {
 public:
  using TRecordingRoomSession::TRecordingRoomSession;
  int32_t GetLatency() override { return Latency; }
  int32_t Latency = 0;
};

// A session whose podium 2 the test fills.
class TPodiumSession : public TRecordingRoomSession {
 public:
  using TRecordingRoomSession::TRecordingRoomSession;
  int32_t GetSlotUser(int32_t Slot) override { return Slot == 2 ? SlotTwo : 0; }
  int32_t SlotTwo = 0;
};

using classtest::TFrameUser;

class ChatFrame : public classtest::TFrameClass<TFrameUser> {
 protected:
  // The last room order of Mac that the room server had from U, or none.
  IM_Mivo_Message_Class* SentTo(TFrameUser& U, const std::string& Mac) {
    sent_ = room.Room.Sent(U.user.Id);
    for (auto it = sent_.rbegin(); it != sent_.rend(); ++it)
      if (it->GetValue("MAC") == Mac) return &*it;
    return nullptr;
  }
  std::vector<IM_Mivo_Message_Class> sent_;
};

}  // namespace

// The program's frame has no voice output of its own: the room plays through the
// shared voice player, which the program no longer opens at its start. Entering the
// room opens it; before that, logging in to the classroom does not.
TEST_F(ChatFrame, EnteringARoomOpensTheSharedVoicePlayerForAFrameWithoutItsOwn) {
  CloseWavePlayer();
  bob.frame.VoiceOutput = nullptr;
  ASSERT_NO_FATAL_FAILURE(LogIn(bob));
  EXPECT_TRUE(SharedWavePlayer == nullptr || !SharedWavePlayer->IsOpen());
  ASSERT_NO_FATAL_FAILURE(Enter(bob));
  ASSERT_NE(SharedWavePlayer, nullptr);
  EXPECT_TRUE(SharedWavePlayer->IsOpen());
  // Its device is the test's virtual card, which goes with the fixture.
  bob.frame.DestroyClient();
  CloseWavePlayer();
}

// The teacher's lesson, sent as the main window reports it, reaches the student's
// frame as the same book state and opens its book area; the teacher hears nothing of
// its own echo.
TEST_F(ChatFrame, TheTeachersLessonReachesTheStudentsBookArea) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  ann.books.clear();
  bob.books.clear();
  TBookState lesson;
  lesson.BookID = 41;
  lesson.BookFileName = "Lessons/unit4.bok";
  lesson.BookWavStart = 1200;
  lesson.ListFileID = 3;
  lesson.ListFileName = "lists/default.lst";
  lesson.PanelID = 2;
  lesson.HomeworkID = 5;
  ann.frame.SendBookState(lesson);
  ASSERT_TRUE(services.RunUntil([&] { return !bob.books.empty() && bob.books.back().BookID == 41; }));

  IM_Mivo_Message_Class sent = static_cast<TIM_Mivo_Room_TRS_Client*>(ann.session())->ConBook();
  TBookState want = lesson;
  want.BookFileName = "unit4.bok";
  want.ListFileName = sent.GetValue("ListFileName");
  want.LanguageID = 1;
  EXPECT_EQ(bob.books.back(), want);
  EXPECT_EQ(bob.frame.SyncedTeacherId, ann.user.Id);
  EXPECT_FALSE(bob.frame.Panel_Client_Book->isHidden());
  EXPECT_FALSE(bob.frame.Panel_Book_Client->isHidden());
  for (const TBookState& s : ann.books) EXPECT_EQ(s, TBookState{}) << "the teacher's own echo was applied";
}

// The latency probe reads the room session every 500 ms; out of the room it is 0.
TEST_F(ChatFrame, TheLatencyProbeReadsTheRoomSession) {
  ASSERT_TRUE(ann.frame.InitClient());
  std::shared_ptr<TLatencySession> made;
  ann.client().RoomSessionFactory = [&](TClientClass&, const TRoomSessionParams& p) {
    made = std::make_shared<TLatencySession>(p);
    return made;
  };
  ASSERT_NO_FATAL_FAILURE(LogIn(ann));
  ASSERT_NO_FATAL_FAILURE(Enter(ann));
  ASSERT_EQ(ann.session(), made.get());
  for (int32_t latency : {37, -1500, 640}) {
    made->Latency = latency;
    services.Advance(500);
    EXPECT_EQ(ann.frame.RoomLatency, latency);
  }

  ann.frame.VekButton_ExitClick();
  EXPECT_EQ(ann.session(), nullptr);
  EXPECT_EQ(ann.events.back(), 8);
  services.Advance(500);
  EXPECT_EQ(ann.frame.RoomLatency, 0);
}

// A teacher's reward for podium 2 goes to the room as "AddUserStar" with the key
// "Star" and the count chosen as its value.
TEST_F(ChatFrame, ARewardGoesToTheRoomUnderTheKeyStar) {
  ASSERT_TRUE(ann.frame.InitClient());
  std::shared_ptr<TPodiumSession> made;
  ann.client().RoomSessionFactory = [&](TClientClass&, const TRoomSessionParams& p) {
    made = std::make_shared<TPodiumSession>(p);
    return made;
  };
  ASSERT_NO_FATAL_FAILURE(LogIn(ann));
  ASSERT_NO_FATAL_FAILURE(Enter(ann));
  ASSERT_EQ(ann.session(), made.get());
  TUserRecord pupil;
  pupil.UserId = 88;
  pupil.UserName = pupil.NickName = "pupil";
  pupil.Stars = 2;
  ann.client().TeacherList.push_back(pupil);
  made->SlotTwo = pupil.UserId;
  int32_t offered = -1;
  ann.frame.ChooseStars = [&](const std::string&, int32_t given) {
    offered = given;
    return 3;
  };
  ann.frame.VekButton_Book_Tool_6Click();
  EXPECT_EQ(offered, 2);
  ASSERT_FALSE(made->Requests().empty());
  EXPECT_EQ(made->Requests().back(), "SendCommandExHttp AddUserStar 88 Star=3");
}

// The teacher's share button, once confirmed, shares the chosen region and switches
// the class to the shared screen; a second press stops it. A student's press shares
// nothing.
TEST_F(ChatFrame, TheShareButtonSharesTheTeachersScreenWithTheClass) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  bob.frame.VekImageButton_ShareScreenClick();
  EXPECT_FALSE(bob.client().Video.IsScreenSharing());
  EXPECT_TRUE(services.Boxes.empty());

  // Cancelled, nothing is shared; confirmed, the region is.
  PressShare(ann.frame, false);
  EXPECT_EQ(ShareAsked, 1);
  EXPECT_FALSE(ann.client().Video.IsScreenSharing());
  PressShare(ann.frame);
  ASSERT_EQ(ShareAsked, 2);
  EXPECT_TRUE(services.Boxes.empty());
  ASSERT_TRUE(ann.client().Video.IsScreenSharing());
  EXPECT_EQ(shareFrame.Placed, shareFrame.Chosen);
  EXPECT_EQ(ann.frame.WebVisible, 3);
  EXPECT_TRUE(ann.frame.ShareButtonDown);
  ASSERT_TRUE(services.RunUntil([&] { return bob.frame.WebVisible == 3; }));
  EXPECT_FALSE(bob.frame.Panel_Book_ShareScreen->isHidden());
  EXPECT_TRUE(bob.frame.Panel_Book_Client->isHidden());

  ann.frame.VekImageButton_ShareScreenClick();
  EXPECT_FALSE(ann.client().Video.IsScreenSharing());
  EXPECT_EQ(ann.frame.WebVisible, 0);
  ASSERT_TRUE(services.RunUntil([&] { return bob.frame.WebVisible == 0; }));
}

// The teacher ends the share from the capture bar, by closing it or by its stop text:
// the share ends, the button comes up and the class goes back to the textbook.
TEST_F(ChatFrame, TheCaptureBarEndsTheShareForTheClass) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  for (const auto& [how, hook] : {std::pair{"closed", &classtest::TFakeShareFrame::OnClose},
                                  std::pair{"stop text", &classtest::TFakeShareFrame::OnStop}}) {
    SCOPED_TRACE(how);
    PressShare(ann.frame);
    ASSERT_TRUE(ann.frame.ShareButtonDown);
    ASSERT_TRUE(services.RunUntil([&] { return bob.frame.WebVisible == 3; }));
    ASSERT_TRUE(shareFrame.*hook);

    (shareFrame.*hook)();
    EXPECT_FALSE(ann.client().Video.IsScreenSharing());
    EXPECT_FALSE(ann.frame.ShareButtonDown);
    EXPECT_EQ(ann.frame.WebVisible, 0);
    EXPECT_TRUE(ann.frame.Panel_Book_ShareScreen->isHidden());
    ASSERT_TRUE(services.RunUntil([&] { return bob.frame.WebVisible == 0; }));
    EXPECT_TRUE(bob.frame.Panel_Book_ShareScreen->isHidden());
  }
}

// A refused entry tells why; a password prompt enters again with the password.
TEST_F(ChatFrame, ARefusedEntryAsksForThePassword) {
  ann.frame.EnterRoom("http://r/?GroupID=30");
  services.InputAnswers.push_back({true, "a&b"});
  ann.frame.ShowJoinRefusal("needpass");
  EXPECT_EQ(ann.links, std::vector<std::string>{"http://r/?GroupID=30&pwd=a%26b"});
  ann.frame.ShowJoinRefusal("4");
  ann.frame.ShowJoinRefusal("5");
  std::vector<std::string> shown;
  for (const auto& b : services.Boxes) shown.push_back(b.Text);
  EXPECT_EQ(shown, (std::vector<std::string>{rtl::Gbk("请输入密码: "), rtl::Gbk("没有权限。")}));
}

namespace {

QString Utf(const char* Gbk) { return QString::fromUtf8(Gbk); }
int Count(const QString& Text, const QString& Part) { return static_cast<int>(Text.count(Part)); }

}  // namespace

// A line typed in the send box and sent with Enter reaches the other's room
// transcript under its speaker, both ways, and comes back once to the sender's own
// transcript under the sender's name; the send box is empty again. The room sends
// each user its lines in order, so a sender has his own line back by the time the
// answer to it arrives.
TEST_F(ChatFrame, RoomChatGoesBothWays) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  auto saysLine = [](const TUserRecord& u) {
    return QString::fromStdString(
        rtl::GbkToUtf8((u.NickName.empty() ? u.UserName : u.NickName) + "(" + u.UserName + ")" + rtl::Gbk(" 说：")));
  };
  auto holds = [](TFrameUser& u, const char* line) { return u.all().toPlainText().contains(line); };
  ann.Say("hello class");
  EXPECT_TRUE(ann.frame.SendBoxEdit()->toPlainText().isEmpty());
  ASSERT_TRUE(services.RunUntil([&] { return holds(bob, "hello class"); }));
  EXPECT_TRUE(bob.all().toPlainText().contains(saysLine(*bob.client().FindUser(ann.user.Id))));
  EXPECT_TRUE(bob.frame.TranscriptTeacherEdit()->toPlainText().contains("hello class"));

  bob.Say("hello teacher");
  ASSERT_TRUE(services.RunUntil([&] { return holds(ann, "hello teacher"); }));
  EXPECT_EQ(Count(ann.all().toPlainText(), "hello class"), 1) << "the teacher's own line did not come back to her once";
  EXPECT_TRUE(ann.all().toPlainText().contains(saysLine(ann.client().OwnUser)));
  TBackUpMessageRec last;
  ASSERT_TRUE(ann.frame.GetShortChatLine(ann.frame.ShortChatCount() - 1, last));
  const TUserRecord& bobAtAnn = *ann.client().FindUser(bob.user.Id);
  EXPECT_EQ(last.Name, (bobAtAnn.NickName.empty() ? bobAtAnn.UserName : bobAtAnn.NickName) + "(" +
                           bobAtAnn.UserName + ")" + rtl::Gbk(" 说："));
  EXPECT_NE(last.Text.find("hello teacher"), std::string::npos);

  ann.Say("good, bob");
  ASSERT_TRUE(services.RunUntil([&] { return holds(bob, "good, bob"); }));
  EXPECT_EQ(Count(bob.all().toPlainText(), "hello teacher"), 1) << "the student's own line did not come back to him once";
}

// The student opens the users panel by its count; its tabs stay over the book area
// however the book area is laid out again.
TEST_F(ChatFrame, TheUsersPanelsTabsStayOverTheBookArea) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& f = bob.frame;
  f.resize(900, 700);
  f.show();
  AnnOpensALesson();
  ASSERT_TRUE(services.RunUntil([&] { return !bob.books.empty() && bob.books.back().BookID == 41; }));
  ASSERT_FALSE(f.Panel_Client_Book->isHidden());
  f.UsersChanged();
  f.PaintBox_ExitButtomPaint();
  ASSERT_TRUE(standin::ClickReaches(f.PaintBoxUsers));
  ASSERT_TRUE(f.UserListPanel->Wanted);
  // The book area laid out again, as every change of what the teacher shows does.
  f.UpdateBookPanel();
  f.TimerShowTimer();
  QWidget* tab = f.UserListPanel->TabOnline;
  ASSERT_TRUE(tab->isVisible());
  QWidget* at = f.childAt(tab->mapTo(&f, tab->rect().center()));
  EXPECT_TRUE(at == tab || tab->isAncestorOf(at)) << (at ? at->objectName().toStdString() : "nothing");
}

// The teacher leading from podium 1 opens the users panel by its count: the panel and
// its tabs lie between the book area's bars, and a press on any tool of either bar
// still reaches that tool.
TEST_F(ChatFrame, TheUsersPanelLeavesTheBookAreasBarsFree) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& f = ann.frame;
  f.resize(1000, 700);
  f.show();
  AnnOpensALesson();
  ASSERT_TRUE(services.RunUntil([&] { return !bob.books.empty() && bob.books.back().BookID == 41; }));
  f.UpdateBookPanel();
  ASSERT_TRUE(f.Panel_Client_Book->isVisible());
  ASSERT_TRUE(standin::ClickReaches(f.PaintBoxUsers));
  ASSERT_TRUE(f.UserListPanel->isVisible());
  const QRect panel = f.UserListPanel->geometry();
  std::vector<std::string> tools, covered;
  for (QWidget* bar : {f.Panel_Book_Top, f.Panel_Book_Bottom})
    for (QWidget* tool : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!tool->isVisible() || tool == f.PaintBox_Room_Center_Top || tool == f.PaintBox_Book_Bottom) continue;
      const std::string name = tool->objectName().toStdString();
      tools.push_back(name);
      QWidget* at = f.childAt(tool->mapTo(&f, tool->rect().center()));
      if (QRect(tool->mapToGlobal(QPoint()), tool->size()).intersects(panel))
        covered.push_back(name + " under the panel");
      else if (at != tool && !tool->isAncestorOf(at))
        covered.push_back(name + " under " + (at ? at->objectName().toStdString() : "nothing"));
    }
  // Both bars hold tools at their right ends, where the panel opens.
  ASSERT_TRUE(std::count(tools.begin(), tools.end(), "VekButton_lang"));
  ASSERT_GE(tools.size(), 5u);
  EXPECT_EQ(covered, std::vector<std::string>{});
  QWidget* tab = f.UserListPanel->TabOnline;
  QWidget* at = f.childAt(tab->mapTo(&f, tab->rect().center()));
  EXPECT_TRUE(at == tab || tab->isAncestorOf(at)) << (at ? at->objectName().toStdString() : "nothing");
}

// The room's lines as the learner sees them: every speaker's "说：" header starts at the
// transcript's edge, each body a little further in, and nothing of the newest line is
// left highlighted.
TEST_F(ChatFrame, TheTranscriptShowsHeadersAtTheEdgeAndNothingHighlighted) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  bob.frame.resize(900, 700);
  bob.frame.show();
  for (const char* line : {"first line", "second line", "third line"}) ann.Say(line);
  ASSERT_TRUE(services.RunUntil([&] { return bob.all().toPlainText().contains("third line"); }));
  TRichEdit_Links& all = bob.all();
  std::vector<int> headers, bodies;
  for (QTextBlock b = all.document()->begin(); b.isValid(); b = b.next()) {
    if (b.text().isEmpty()) continue;
    QTextCursor at(b);
    const int left = all.cursorRect(at).left();
    (b.text().endsWith(QString::fromUtf8("说：")) ? headers : bodies).push_back(left);
  }
  ASSERT_EQ(headers.size(), 3u);
  ASSERT_EQ(bodies.size(), 3u);
  for (int left : headers) EXPECT_EQ(left, headers[0]);
  for (int left : bodies) EXPECT_GT(left, headers[0]);
  const QImage shown = all.viewport()->grab().toImage();
  const QRgb highlight = all.palette().color(QPalette::Active, QPalette::Highlight).rgb();
  const QRgb highlightInactive = all.palette().color(QPalette::Inactive, QPalette::Highlight).rgb();
  int lit = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) lit += shown.pixel(x, y) == highlight || shown.pixel(x, y) == highlightInactive;
  EXPECT_EQ(lit, 0) << "highlighted pixels";
}

// A private line is kept in the history, and both ways to open the history of the
// conversation show it: the users panel's row menu and the menu of a user's name.
TEST_F(ChatFrame, BothMenusOpenTheHistoryOfAPrivateConversation) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  QTemporaryDir folder;
  TChatHistory history(folder.path().toStdString(), "", 1);
  ann.frame.ChatHistory = &history;
  struct TUnset {
    TFrame_Chat_Client& f;
    ~TUnset() { f.ChatHistory = nullptr; }
  } unset{ann.frame};
  TRtfRun line;
  line.Text = "read page two";
  const std::string rtf = RtfCodec::Write({line});
  bob.client().SendChatText(ann.user.Id, rtf.data(), static_cast<int32_t>(rtf.size()), 0);
  ASSERT_TRUE(services.RunUntil([&] {
    return ann.frame.ChatUsers->ConvPanes.size() == 1 && ann.PaneWith(bob).toPlainText().contains("read page two");
  }));
  TFrame_Chat_Client& f = ann.frame;
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"the users panel's row menu",
       [&] {
         f.UserListPanel->ActionCode = uaHistory;
         f.UserListPanel->HoverUserId = bob.user.Id;
         f.UserListPanel->OnAction(f.UserListPanel);
       }},
      {"the user's menu",
       [&] {
         f.OtherUsersTargetId = bob.user.Id;
         f.PM_ShowChatHistoryClick();
       }},
  };
  for (const auto& [way, open] : ways) {
    const size_t boxes = services.Boxes.size();
    QString shown;
    vcl::AnswerNextDialog([&](QDialog& d) {
      shown = static_cast<TForm_User_Chat_History&>(d).WebBrowser1->toPlainText();
      d.reject();
    });
    open();
    EXPECT_EQ(vcl::PendingDialogAnswers(), 0u) << way;
    EXPECT_EQ(services.Boxes.size(), boxes) << way << ": " << (boxes < services.Boxes.size() ? services.Boxes.back().Text : "");
    EXPECT_TRUE(shown.contains("read page two")) << way << ": " << shown.toStdString();
    if (vcl::PendingDialogAnswers() != 0) break;  // the answer left would meet the next way's viewer
  }
}

// A room line is bounded only by the transport's frame: what arrives is cut to the
// longest line the program keeps, more than any send box writes, so a transcript
// stays within its length and the lines after it still show.
TEST_F(ChatFrame, AHugeLineFromAPeerStaysWithinTheTranscript) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TRtfRun huge, after;
  huge.Text = std::string(1500000, 'x');
  after.Text = "after";
  for (const TRtfRun& line : {huge, huge, after}) {
    const std::string rtf = RtfCodec::Write({line});
    for (int32_t target : {0, bob.user.Id})
      ann.client().SendChatText(target, rtf.data(), static_cast<int32_t>(rtf.size()), 0);
  }
  ASSERT_TRUE(services.RunUntil([&] {
    return bob.all().toPlainText().endsWith("after") && ann.frame.ChatUsers->ConvPanes.size() == 1 &&
           ann.PaneWith(bob).toPlainText().endsWith("after");
  }));
  for (TRichEdit_Links* edit : {&bob.all(), bob.frame.TranscriptTeacherEdit()}) {
    const QString text = edit->toPlainText();
    EXPECT_TRUE(text.contains(QString(kMaxChatLineBytes / 2, 'x')));
    EXPECT_FALSE(text.contains(QString(kMaxChatLineBytes + 1, 'x')));
  }
  // The sender's own pane shows the lines as written, held to half its length.
  const QString own = ann.PaneWith(bob).toPlainText();
  EXPECT_LE(ann.PaneWith(bob).document()->characterCount() - 1, kTranscriptMaxLength);
  EXPECT_TRUE(own.contains(QString(kTranscriptMaxLength / 2, 'x')));
  EXPECT_FALSE(own.contains(QString(kTranscriptMaxLength / 2 + 1, 'x')));
}

// A room line arriving at a transcript of more than 1000 lines first cuts it to its
// last 500; at 1000 nothing is cut.
TEST_F(ChatFrame, ALongTranscriptKeepsItsLast500Lines) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  struct TCase {
    int Lines;
    QString FirstAfter;
  };
  int said = 0;
  for (const TCase& c : {TCase{1000, "line 0"}, TCase{1001, "line 501"}}) {
    QStringList lines;
    for (int i = 0; i < c.Lines; ++i) lines << QString("line %1").arg(i);
    bob.all().setPlainText(lines.join('\n'));
    ASSERT_EQ(bob.all().document()->blockCount(), c.Lines);
    const QString line = QString("news %1").arg(++said);
    ann.Say(line);
    ASSERT_TRUE(services.RunUntil([&] { return bob.all().toPlainText().contains(line); })) << c.Lines;
    EXPECT_EQ(bob.all().document()->firstBlock().text(), c.FirstAfter) << c.Lines;
  }
}

// A private message to a user who takes no private chat is still shown to him, and
// its sender is answered once with the refusal, which is not answered again. Each
// refusal is waited for wherever it reaches ann, her conversation with bob or the
// room, then looked for where it belongs.
TEST_F(ChatFrame, APrivateMessageWhileRefusingIsAnsweredOnce) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  for (TFrameUser* u : {&ann, &bob}) u->frame.Popmenu_AcceptChatClick();
  EXPECT_EQ(bob.client().AcceptChat, 0);

  TFrameChatContent& pane = *ann.frame.ChatUsers->GetUserChatPane(*ann.client().FindUser(bob.user.Id));
  const QString refusal = Utf("暂时不接受私聊。");
  int round = 0;
  for (const char* message : {"are you there", "still there"}) {
    SCOPED_TRACE(message);
    ++round;
    pane.ComposeEdit()->insertPlainText(message);
    pane.VekImageButton_SendClick();
    ASSERT_TRUE(services.RunUntil([&] { return bob.PaneWith(ann).toPlainText().contains(message); }));
    ASSERT_TRUE(services.RunUntil([&] {
      return Count(ann.PaneWith(bob).toPlainText(), refusal) + Count(ann.all().toPlainText(), refusal) >= round;
    }));
    EXPECT_EQ(Count(ann.PaneWith(bob).toPlainText(), refusal), round) << "the refusal did not come to its sender alone";
    EXPECT_EQ(Count(ann.all().toPlainText(), refusal), 0) << "the refusal went to the room";
  }
  EXPECT_EQ(Count(bob.PaneWith(ann).toPlainText(), refusal), 2) << "a refusal was answered";
  EXPECT_EQ(Count(bob.PaneWith(ann).toPlainText(), "are you there"), 1);
}

// Narrower than 250 the frame shows the lobby's lists even in a room; at 250 and
// less it is one column without the book and chat; wider it shows the room's panels
// beside the podium tiles.
TEST_F(ChatFrame, TheFramesWidthSwitchesItsLayouts) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& f = bob.frame;
  f.show();
  struct TCase {
    int Width;
    bool Lobby, Narrow;
  };
  for (const TCase& c : {TCase{249, true, true}, TCase{250, false, true}, TCase{251, false, false}}) {
    f.resize(c.Width, 600);
    f.UsersChanged();
    EXPECT_EQ(f.InLobbyLayout(), c.Lobby) << c.Width;
    EXPECT_EQ(f.Panel_Teachers->isHidden(), !c.Lobby) << c.Width;
    EXPECT_EQ(f.Panel_Client->isHidden(), c.Narrow) << c.Width;
    EXPECT_EQ(f.Panel_Left->isHidden(), !c.Lobby) << c.Width;
  }
}

// The users list offers no menu on the own user; on another it collects the items
// that fit, and the host's choice acts: the teacher sends the student out.
TEST_F(ChatFrame, TheUsersMenuActsOnAnotherUserOnly) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& f = ann.frame;
  f.UsersChanged();
  QTreeWidget& list = *f.ListView_Users;
  ASSERT_EQ(list.topLevelItemCount(), 2);
  std::vector<std::string> events;
  f.OnFrameEvent = [&](int32_t code, const std::string& text) { events.push_back(std::to_string(code) + ":" + text); };
  auto rowOf = [&](int32_t id) {
    for (int i = 0; i < list.topLevelItemCount(); ++i)
      if (list.topLevelItem(i)->data(0, Qt::UserRole + 1).toInt() == id) return list.topLevelItem(i);
    return static_cast<QTreeWidgetItem*>(nullptr);
  };
  list.setCurrentItem(rowOf(ann.user.Id));
  EXPECT_FALSE(f.ListView_UsersContextPopup(&list, list.visualItemRect(rowOf(ann.user.Id)).center()));

  list.setCurrentItem(rowOf(bob.user.Id));
  ASSERT_TRUE(f.ListView_UsersContextPopup(&list, list.visualItemRect(rowOf(bob.user.Id)).center()));
  f.PopupMenu_OtherUsersPopup(QPoint(5, 6));
  EXPECT_EQ(events, std::vector<std::string>{"11:5,6," + std::to_string(bob.user.Id)});
  std::vector<std::string> captions;
  for (int32_t i = 0; i < f.GetOtherUsersItemCount(); ++i) captions.push_back(f.GetOtherUsersItemCaption(i));
  EXPECT_EQ(f.GetOtherUsersItemCaption(f.GetOtherUsersItemCount()), "");
  const std::string kick = rtl::Gbk("踢出教室");
  EXPECT_EQ(captions.front(), rtl::Gbk("开始聊天"));
  EXPECT_NE(std::find(captions.begin(), captions.end(), rtl::Gbk("添加好友")), captions.end());
  // A name goes into the space page's query escaped.
  ann.client().FindUser(bob.user.Id)->UserName = "bo&b";
  const auto space = std::find_if(captions.begin(), captions.end(), [](const std::string& c) {
    return c.ends_with(rtl::Gbk("的空间"));
  });
  ASSERT_NE(space, captions.end());
  events.clear();
  f.ClickOtherUsersItem(static_cast<int32_t>(space - captions.begin()));
  EXPECT_EQ(events, std::vector<std::string>{"1:" + f.ProductSiteUrl + "MyAccount/UserInfo.asp?membername=bo%26b&Selfmembername=" +
                                             ann.client().OwnUser.UserName});
  const auto at = std::find(captions.begin(), captions.end(), kick);
  ASSERT_NE(at, captions.end());
  f.ClickOtherUsersItem(static_cast<int32_t>(at - captions.begin()));
  ASSERT_TRUE(services.RunUntil([&] { return SentTo(ann, "Admin_UserLeave") != nullptr; }));
  EXPECT_EQ(SentTo(ann, "Admin_UserLeave")->GetIntValue("UID", 0), bob.user.Id);
  EXPECT_EQ(SentTo(ann, "Admin_UserLeave")->GetIntValue("VID", 0), 1);

  // Off line, a user of the other lists is offered no friendship, friend or not.
  TUserRecord away;
  away.UserId = 77;
  away.UserName = away.NickName = "away";
  ann.client().TeacherList.push_back(away);
  f.TeachersChanged();
  QTreeWidget& teachers = *f.ListView_Teachers;
  QTreeWidgetItem* row = nullptr;
  for (int i = 0; i < teachers.topLevelItemCount(); ++i)
    if (teachers.topLevelItem(i)->data(0, Qt::UserRole + 1).toInt() == away.UserId) row = teachers.topLevelItem(i);
  ASSERT_NE(row, nullptr);
  teachers.setCurrentItem(row);
  ASSERT_TRUE(f.ListView_UsersContextPopup(&teachers, teachers.visualItemRect(row).center()));
  f.PopupMenu_OtherUsersPopup(QPoint(5, 6));
  for (int32_t i = 0; i < f.GetOtherUsersItemCount(); ++i) EXPECT_NE(f.GetOtherUsersItemCaption(i), rtl::Gbk("添加好友"));
}

// A room entered by an address without a query is left through the client's room
// list, not by asking the room's own address for "?GroupID=0".
TEST_F(ChatFrame, ARoomEnteredByAnAddressWithoutAQueryIsLeftThroughTheRoomList) {
  ASSERT_NO_FATAL_FAILURE(LogIn(ann));
  ann.frame.EnterRoom(room.Web.BaseUrl() + "/Room/5");
  ASSERT_TRUE(services.RunUntil([&] { return !ann.client().RoomListBusy; }));
  auto leaves = [&] {
    size_t n = 0;
    for (const standin::TRequest& r : room.Web.Requests())
      n += r.Path == standin::TRoomWebStandIn::kRoomPath && r.Query.starts_with("GroupID=0&");
    return n;
  };
  const size_t before = leaves();
  ann.frame.VekButton_ExitClick();
  ASSERT_TRUE(services.RunUntil([&] { return leaves() > before; }));
  for (const standin::TRequest& r : room.Web.Requests())
    EXPECT_FALSE(r.Path == "/Room/5" && r.Query.starts_with("GroupID=0")) << r.Query;
}

// A raised hand chosen in the teacher's hand-up popup is asked onto podium 2, one
// chosen with the users panel's button onto podium 3.
TEST_F(ChatFrame, ATeacherCallsARaisedHandToAPodium) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  bob.frame.VekImageButton_HandUpClick();
  ASSERT_TRUE(services.RunUntil([&] { return ann.client().GetHandUpCount() == 1; }));
  // Row 0 clears the hands; row 1 is the first raised hand.
  ann.frame.PaintBoxHandupUserPopMouseDown(ann.frame.HandupRowHeight() + 2);
  ASSERT_TRUE(services.RunUntil([&] { return SentTo(ann, "Admin_UserUp") != nullptr; }));
  EXPECT_EQ(SentTo(ann, "Admin_UserUp")->GetIntValue("UID", 0), bob.user.Id);
  EXPECT_EQ(SentTo(ann, "Admin_UserUp")->GetIntValue("VID", 0), 2);
  ASSERT_NE(SentTo(ann, "HandDown"), nullptr);
  EXPECT_EQ(SentTo(ann, "HandDown")->GetIntValue("UID", 0), bob.user.Id);
  ASSERT_TRUE(services.RunUntil([&] { return bob.session()->GetSlotUser(2) == bob.user.Id; }));

  TFormUserList& panel = *ann.frame.UserListPanel;
  panel.SelectTab(1);
  int row = -1;
  for (size_t i = 0; i < panel.Entries.size(); ++i)
    if (panel.Entries[i].UserId == bob.user.Id) row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  panel.PaintBoxClientMouseMove(40, 20 + row * 30 + 5);
  ASSERT_EQ(panel.HoverUserId, bob.user.Id);
  panel.ButtonPodium->OnClick(panel.ButtonPodium);
  ASSERT_TRUE(services.RunUntil([&] {
    const IM_Mivo_Message_Class* m = SentTo(ann, "Admin_UserUp");
    return m && const_cast<IM_Mivo_Message_Class*>(m)->GetIntValue("VID", 0) == 3;
  }));
  EXPECT_EQ(SentTo(ann, "Admin_UserUp")->GetIntValue("UID", 0), bob.user.Id);
}

// The room password goes to the service escaped; the room hears of it only when the
// service took it.
TEST_F(ChatFrame, ARoomPasswordIsEscapedAndAnnouncedOnlyWhenTaken) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  auto& web = room.Web.Server();
  web.On("/Mivo_ForIMClient/GetCurRoomPass.asp", TextReply("null\r\n"));
  web.On("/Mivo_ForIMClient/SetCurRoomPass.asp", std::vector<TReply>{TextReply("fail\r\n"), TextReply("OK\r\n")});
  auto passQueries = [&] {
    std::vector<std::string> q;
    for (const TRequest& r : room.Web.Requests())
      if (r.Path == "/Mivo_ForIMClient/SetCurRoomPass.asp") q.push_back(r.Query);
    return q;
  };
  const std::string roomId = std::to_string(classtest::TStandInClass::kRoom);

  services.InputAnswers.push_back({true, "a&b?c"});
  ann.frame.Pop_Set_RoomState_PassClick();
  EXPECT_EQ(passQueries(), std::vector<std::string>{"Roomid=" + roomId + "&Pass=a%26b%3Fc"});
  EXPECT_EQ(Shown(rtl::Gbk("设置成功。")), 0);

  services.InputAnswers.push_back({true, "x_1"});
  ann.frame.Pop_Set_RoomState_PassClick();
  ASSERT_EQ(passQueries().size(), 2u);
  ASSERT_TRUE(services.RunUntil([&] { return SentTo(ann, "RoomState") != nullptr; }));
  EXPECT_EQ(SentTo(ann, "RoomState")->GetIntValue("VID", 0), 1);
  EXPECT_EQ(Shown(rtl::Gbk("设置成功。")), 1);
  std::vector<IM_Mivo_Message_Class> sent = room.Room.Sent(ann.user.Id);
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](IM_Mivo_Message_Class& m) { return m.GetValue("MAC") == "RoomState"; }),
            1);

  // Refused before anything is asked of the service.
  for (const char* typed : {"abc def", "123456789012345678901"}) {
    services.InputAnswers.push_back({true, typed});
    ann.frame.Pop_Set_RoomState_PassClick();
  }
  EXPECT_EQ(passQueries().size(), 2u);
  EXPECT_EQ(Shown(rtl::Gbk("请输入英文字母或数字。")), 1);
  EXPECT_EQ(Shown(rtl::Gbk("至多输入20个字符。")), 1);
}

// The parental lock set in one run is still on in the next, and opens with its
// code only.
TEST_F(ChatFrame, TheParentalLockOutlastsARestart) {
  ASSERT_TRUE(WriteRegSetting("CodeKey", ""));
  {
    TFrame_Chat_Client first;
    EXPECT_FALSE(first.ChatLocked);
    services.InputAnswers.push_back({true, "4711"});
    first.PopM_Lock_UserClick();
    EXPECT_TRUE(first.ChatLocked);
  }
  EXPECT_NE(ReadRegSetting("CodeKey"), "4711");
  TFrame_Chat_Client next;
  EXPECT_TRUE(next.ChatLocked);
  // The own menu's item offers what the lock's state allows.
  next.PopupMenu_ChatInfoPopup();
  EXPECT_EQ(next.PopM_Lock_User->text(), QString::fromUtf8("家长解锁"));
  services.InputAnswers.push_back({true, "4712"});
  next.PopM_Lock_UserClick();
  EXPECT_TRUE(next.ChatLocked);
  EXPECT_EQ(Shown(rtl::Gbk("加锁密码不正确。  ")), 1);
  services.InputAnswers.push_back({true, "4711"});
  next.PopM_Lock_UserClick();
  EXPECT_FALSE(next.ChatLocked);
  EXPECT_EQ(ReadRegSetting("CodeKey"), "");
  next.PopupMenu_ChatInfoPopup();
  EXPECT_EQ(next.PopM_Lock_User->text(), QString::fromUtf8("家长加锁"));
}

// The board keeps its page 4:3 between two margins of at least one pixel.
TEST_F(ChatFrame, TheBoardsMarginsFollowItsPanel) {
  struct TCase {
    int Width, Height, Margin, PageWidth;
  };
  for (const TCase& c : {TCase{802, 600, 1, 800}, TCase{1100, 600, 100, 900}, TCase{700, 600, 1, 698}}) {
    ann.frame.Panel_Book_Board->resize(c.Width, c.Height);
    ann.frame.PaintBox_Book_Board_LeftPaint();
    EXPECT_EQ(ann.frame.BoardMargin, c.Margin) << c.Width;
    EXPECT_EQ(ann.frame.BoardPageWidth, c.PageWidth) << c.Width;
    // The board stands between the two margins.
    EXPECT_EQ(ann.frame.PaintBox_Book_Board->geometry(), QRect(c.Margin, 0, c.PageWidth, c.Height)) << c.Width;
    EXPECT_EQ(ann.frame.PaintBox_Book_Board_Right->geometry(), QRect(c.Width - c.Margin, 0, c.Margin, c.Height)) << c.Width;
  }
}

// A teaching plan's page file opens on the page it names; the teacher's arrows
// stop at either end.
TEST_F(ChatFrame, ATeachingPlanOpensOnItsStartPage) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  room.Web.Server().On("/plans/p1.txt", TextReply("2\r\nhttp://pages/a.jpg\r\n\r\nhttp://pages/b.jpg\r\nhttp://pages/c.jpg\r\n"));
  ann.frame.OpenTeachplanItem(room.Web.Server().Url("/plans/p1.txt"));
  ASSERT_TRUE(services.RunUntil([&] { return ann.frame.CoursePages.PageCount == 3; }));
  EXPECT_EQ(ann.frame.CoursePages.CurrentPage, 3);
  EXPECT_EQ(ann.frame.PageUrl, "http://pages/c.jpg");
  EXPECT_EQ(ann.frame.WebVisible, 2);
  ASSERT_TRUE(services.RunUntil([&] { return bob.frame.WebVisible == 2 && bob.frame.PageUrl == "http://pages/c.jpg"; }));
  ann.frame.VekImageButton_ForwardClick();
  EXPECT_EQ(ann.frame.CoursePages.CurrentPage, 3);
  ann.frame.VekImageButton_BackClick();
  EXPECT_EQ(ann.frame.PageUrl, "http://pages/b.jpg");
  ASSERT_TRUE(services.RunUntil([&] { return bob.frame.PageUrl == "http://pages/b.jpg"; }));
}

namespace {

// The desktop's URL opener, as the frame reaches it.
class TUrlsOpened : public IUrlOpener {
 public:
  bool OpenUrl(const std::string& Url) override {
    Opened.push_back(Url);
    return true;
  }
  std::vector<std::string> Opened;
};

}  // namespace

// A user card from a page opens a conversation with its user; a card of nobody
// opens none.
TEST_F(ChatFrame, ACardOpensAConversationWithItsUserOnly) {
  ASSERT_NO_FATAL_FAILURE(LogIn(bob));
  auto& web = room.Web.Server();
  web.On("/card/ann", TextReply("<UserID>" + std::to_string(ann.user.Id) + "\r\n<UserName>ann\r\n<UserNickName>Ann\r\n"));
  web.On("/card/nobody", TextReply("<UserName>ghost\r\n<UserNickName>Ghost\r\n"));
  bob.frame.OpenUserChatUrl(web.Url("/card/nobody"));
  bob.frame.OpenUserChatUrl(web.Url("/card/ann"));
  ASSERT_TRUE(services.RunUntil([&] { return bob.frame.DownloadsPending == 0; }));
  for (const TUserRecord& u : bob.frame.ChatUsers->ConvUsers) EXPECT_NE(u.UserId, 0) << "a conversation with nobody";
  ASSERT_EQ(bob.frame.ChatUsers->ConvUsers.size(), 1u);
  EXPECT_EQ(bob.frame.ChatUsers->ConvUsers[0].UserId, ann.user.Id);
}

#include "BookBrowserStandIn.h"

namespace {

// A left click of the mouse on the last Text of the transcript where the user sees it.
// False when it does not show there.
bool ClickShownText(TRichEdit_Links& Edit, const QString& Text) {
  QTextCursor end(Edit.document());
  end.movePosition(QTextCursor::End);
  const QTextCursor found =
      Edit.document()->find(Text, end, QTextDocument::FindBackward | QTextDocument::FindCaseSensitively);
  if (found.isNull()) return false;
  QTextCursor inside(Edit.document());
  inside.setPosition(found.selectionStart() + 2);
  const QPoint at = Edit.cursorRect(inside).center();
  return Edit.viewport()->rect().contains(at) && standin::ClickReaches(Edit.viewport(), at);
}

}  // namespace

// A link a classmate writes in the room's chat, clicked by the learner: an invitation
// of the class's own site loads out of sight in the frame's hidden browser; any other
// web address opens in the system's browser, other schemes nowhere; none, however it
// is dressed, reaches the program's link actions.
TEST_F(ChatFrame, AClassmatesChatLinkOpensOnlyInABrowser) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  auto* hidden = new classtest::TBookBrowserStandIn;
  bob.frame.AttachTempBrowser(hidden);
  TUrlsOpened opener;
  rtl::TInstallScope<IUrlOpener> openerScope{opener};
  bob.frame.resize(900, 700);
  bob.frame.show();
  // The class's site is the stand-in's, where a classmate may put pages too.
  bob.frame.ClientWebRoot = room.Web.BaseUrl() + "/";
  const std::string site = bob.frame.BookWebRoot();
  std::string upper = site;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  enum TWhere { Hidden, System, Nowhere };
  const struct {
    std::string url;
    TWhere where;
  } cases[] = {
      {site + "invite/?id=5", Hidden},
      {upper + "invite/?id=6", Hidden},
      {site + "logout/invite/?id=5", Hidden},
      {site + "evil.html?x=/invite/?id=5&PanelID=1&url=" + site + "evil.html", System},
      {"http://elsewhere.example/invite/?id=5", System},
      {site + "%69nvite/?id=5", System},
      {site + "invite/%3Fid=5", System},
      {upper + "LOGOUT/INVITE/?ID=5", System},
      {"https://site.example/page", System},
      {"file:///etc/passwd", Nowhere},
  };
  std::vector<std::string> loaded, opened;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const QString text = QString::fromStdString(c.url);
    ann.Say(text);
    ASSERT_TRUE(services.RunUntil([&] { return bob.all().toPlainText().contains(text); }));
    ASSERT_TRUE(ClickShownText(bob.all(), text));
    if (c.where == Hidden) loaded.push_back(c.url);
    if (c.where == System) opened.push_back(c.url);
    EXPECT_EQ(hidden->Loaded, loaded);
    EXPECT_EQ(opener.Opened, opened);
  }
  EXPECT_EQ(bob.links, std::vector<std::string>{}) << "a chat link drove the program";
  // The page the hidden browser loaded may only enter a room through the host.
  EXPECT_FALSE(hidden->Ask("mivo://?GroupID=5", false));
  EXPECT_TRUE(hidden->isHidden());
}


// A student's book pane loads the teacher's link only when it is a web address.
TEST_F(ChatFrame, TheBookPaneLoadsOnlyWebLinksFromTheTeacher) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  auto* browser = new classtest::TBookBrowserStandIn;
  bob.frame.AttachBookBrowser(browser);
  const std::vector<std::string>& loaded = browser->Loaded;
  ann.frame.WebVisible = 1;
  for (const char* link : {"file:///etc/passwd", "http://site/lesson.htm"}) {
    ann.frame.SentLinkUrl = link;
    ann.frame.SendBookView();
    ASSERT_TRUE(services.RunUntil([&] { return bob.frame.LinkUrl == link; })) << link;
  }
  EXPECT_EQ(loaded, std::vector<std::string>{"http://site/lesson.htm"});

  // The pane's own navigations: a program link goes to the host only when the
  // product's page asked (outside the engine no document is named: it goes nowhere),
  // a file nowhere.
  std::vector<std::string> followed;
  bob.frame.OnFrameEvent = [&](int32_t code, const std::string& text) {
    if (code == 7) followed.push_back(text);
  };
  bool cancel = false;
  bob.frame.BookWebBeforeNavigate("MIVO://open?BookID=3", cancel);
  EXPECT_TRUE(cancel);
  bob.frame.BookWebBeforeNavigate("file:///etc/passwd", cancel);
  EXPECT_TRUE(cancel);
  bob.frame.BookWebBeforeNavigate("https://site/next.htm", cancel);
  EXPECT_FALSE(cancel);
  EXPECT_TRUE(followed.empty());
}

// An invitation reaches a student's conversation pane only while he accepts private
// chat; an answer link becomes the client core's call to the other user.
TEST_F(ChatFrame, NoticesReachThePaneOrTheClientCore) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& f = bob.frame;
  const TUserRecord annRecord = *bob.client().FindUser(ann.user.Id);
  f.Popmenu_AcceptChatClick();  // now refusing
  ASSERT_FALSE(f.AcceptChatChecked);
  // As the client core reports a user's notice.
  bob.client().OnUserEvent(1, "ann", ann.user.Id);
  EXPECT_EQ(f.ChatUsers->FindConversation(annRecord), -1) << "a refused invitation was shown";
  EXPECT_TRUE(f.ChatUsers->ConvPanes.empty());
  f.Popmenu_AcceptChatClick();
  bob.client().OnUserEvent(1, "ann", ann.user.Id);
  ASSERT_EQ(f.ChatUsers->ConvPanes.size(), 1u);
  TFrameChatContent& pane = *f.ChatUsers->ConvPanes[0];
  EXPECT_NE(pane.Transcript()->PlainText().find(rtl::Gbk("邀请您查看视频")), std::string::npos);

  // The pane's answer links, as a click hands them on: accepting to watch the video
  // makes ann the watched peer; an audio conversation's link makes no call.
  void* annId = reinterpret_cast<void*>(intptr_t{ann.user.Id});
  pane.HandleEvent(257, "ann", annId);
  EXPECT_EQ(bob.client().VideoChat.VideoPeer, ann.user.Id);
  pane.HandleEvent(276, "ann", annId);
  EXPECT_EQ(bob.client().VideoChat.VideoPeer, ann.user.Id);
  pane.HandleEvent(258, "ann", annId);
  EXPECT_EQ(bob.client().VideoChat.VideoPeer, 0);
}

// The conversation window's room link enters the partner's room through the invitation
// page unless it is the own room; its events count only from the window itself.
TEST_F(ChatFrame, TheConversationWindowsRoomLinkEntersAnotherRoomOnly) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& f = bob.frame;
  f.ClientWebRoot = "http://site/";
  f.ChatUsers->show();
  f.ChatUsers->RoomLinkId = bob.client().OwnUser.GroupId;
  f.ChatUsers->OnEvent(f.ChatUsers.get(), 11);
  EXPECT_TRUE(f.ChatUsers->isHidden());
  EXPECT_TRUE(bob.links.empty());
  f.ChatUsers->RoomLinkId = 77;
  f.HandleInvitationAction(&f, 11);  // not from the window
  EXPECT_TRUE(bob.links.empty());
  f.ChatUsers->OnEvent(f.ChatUsers.get(), 11);
  EXPECT_EQ(bob.links, std::vector<std::string>{"http://site/NormalInvite/?id=77"});

  TUserProfile profile;
  ASSERT_NE(f.ChatUsers->OnGetUser(ann.user.Id, profile), nullptr);
  EXPECT_EQ(f.ChatUsers->OnGetUser(ann.user.Id, profile)->UserId, ann.user.Id);
  EXPECT_EQ(f.ChatUsers->OnGetUser(4242, profile), nullptr);
}

// The teacher's room menu offers the room's administration and sends its orders; a
// student's offers only his hand.
TEST_F(ChatFrame, TheRoomMenuSendsTheTeachersOrders) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  // The menu opens from its button.
  ann.frame.SpeedButton_Group_Admin->click();
  EXPECT_TRUE(ann.frame.PopupMenu_Group->isVisible());
  ann.frame.PopupMenu_Group->hide();
  EXPECT_TRUE(ann.frame.Pop_Set_Room_State->menuAction()->isVisible());
  EXPECT_TRUE(ann.frame.Pop_Set_Room_HandClear->isVisible());
  bob.frame.PopupMenu_GroupPopup();
  EXPECT_FALSE(bob.frame.Pop_Set_Room_State->menuAction()->isVisible());
  EXPECT_FALSE(bob.frame.Pop_Set_Room_HandClear->isVisible());
  ASSERT_TRUE(bob.frame.Pop_Set_Room_HandUp->isVisible());

  bob.frame.Pop_Set_Room_HandUp->trigger();
  ASSERT_TRUE(services.RunUntil([&] { return bob.client().IsOwnHandUp(); }));
  bob.frame.PopupMenu_GroupPopup();
  EXPECT_FALSE(bob.frame.Pop_Set_Room_HandUp->isVisible());
  EXPECT_TRUE(bob.frame.Pop_Set_Room_HandDown->isVisible());

  ann.frame.Pop_Set_Room_State_Close->trigger();
  ann.frame.Pop_Set_Room_AllowTalk_Items[1]->trigger();
  ASSERT_TRUE(services.RunUntil([&] { return SentTo(ann, "RoomState") && SentTo(ann, "AllowSpeak"); }));
  EXPECT_EQ(SentTo(ann, "RoomState")->GetIntValue("VID", -1), 2);
  EXPECT_EQ(SentTo(ann, "AllowSpeak")->GetIntValue("VID", -1), 1);
  // The teacher's click on the header's "(清空)" clears the hands; a student's opens the
  // list in place of the users list, whose line under it goes with it.
  auto clickHeader = [](TFrame_Chat_Client& f, int X) {
    f.PaintBox_HandUp->resize(288, 30);
    f.PaintBox_HandUp->OnMouseDown(f.PaintBox_HandUp, Qt::LeftButton, Qt::NoModifier, X, 10);
  };
  for (TFrameUser* u : {&ann, &bob}) {
    u->frame.PaintBox_UsersMouseDown(Qt::LeftButton);
    ASSERT_TRUE(u->frame.Frame_UserList_HandUp->isHidden());
    ASSERT_FALSE(u->frame.PaintBox_Users_B->isHidden());
  }
  clickHeader(bob.frame, 280);
  EXPECT_FALSE(bob.frame.Frame_UserList_HandUp->isHidden());
  EXPECT_TRUE(bob.frame.ListView_Users->isHidden());
  EXPECT_TRUE(bob.frame.PaintBox_Users_B->isHidden());
  EXPECT_TRUE(bob.client().IsOwnHandUp());
  clickHeader(ann.frame, 280);
  ASSERT_TRUE(services.RunUntil([&] { return !bob.client().IsOwnHandUp(); }));
  EXPECT_TRUE(ann.frame.Frame_UserList_HandUp->isHidden());
  // The header is the panel's colour with a line of 216, 225, 230 along its bottom.
  vcl::TPaintBox& box = *bob.frame.PaintBox_HandUp;
  box.OnPaint(&box);
  const QImage header = box.Image();
  ASSERT_EQ(header.size(), QSize(288, 30));
  EXPECT_EQ(QColor(header.pixel(100, 29)), QColor(216, 225, 230));
  EXPECT_NE(QColor(header.pixel(100, 28)), QColor(216, 225, 230));
}

// The class members list's menu opens on a right press; only a teacher gets its
// invitation and message items.
TEST_F(ChatFrame, TheMembersListMenuOffersATeacherMore) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  for (TFrameUser* u : {&ann, &bob}) {
    TFrame_Chat_Client& f = u->frame;
    f.Frame_UserList_GroupUsers->resize(200, 100);
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(10, 10), f.Frame_UserList_GroupUsers->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(f.Frame_UserList_GroupUsers, &press);
    ASSERT_TRUE(f.PopupMenu_Group_Admin->isVisible()) << u->user.Name;
    f.PopupMenu_Group_Admin->hide();
    const bool teacher = u == &ann;
    EXPECT_TRUE(f.Pop_Group_Refresh->isVisible());
    EXPECT_EQ(f.Pop_Group_Invite->isVisible(), teacher) << u->user.Name;
    EXPECT_EQ(f.Pop_Group_Msg->menuAction()->isVisible(), teacher) << u->user.Name;
  }
}

// Closing the recording permission sends the order; the day's recording, when there is
// one, is offered for upload.
TEST_F(ChatFrame, ClosingTheRecordingOffersTheDaysRecordingOnly) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  const std::string root = ProgramState().AppRootPath;
  ProgramState().AppRootPath = dir.Path() + "/";
  ann.frame.ProductSiteUrl = "http://mivo.example/";
  ann.frame.VideoServiceUrl = "http://video.mivo.example/";
  ann.frame.Pop_Set_Room_AllowRec_CloseClick();
  ASSERT_TRUE(services.RunUntil([&] { return SentTo(ann, "Room_Record") != nullptr; }));
  EXPECT_EQ(SentTo(ann, "Room_Record")->GetIntValue("VID", -1), 0);
  EXPECT_TRUE(ann.links.empty());

  const std::string file =
      DayRecordingFile(ProgramState().AppRootPath, std::floor(rtl::Now()), ann.client().OwnUser.GroupId);
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file) << "class";
  ann.frame.Pop_Set_Room_AllowRec_CloseClick();
  ProgramState().AppRootPath = root;
  ASSERT_EQ(ann.links.size(), 1u);
  EXPECT_TRUE(ann.links[0].starts_with("http://mivo.example/?PanelID=5&w=750&h=400&url=http://video.mivo.example/"
                                       "FileUpLoad.aspx?path="))
      << ann.links[0];
  EXPECT_NE(ann.links[0].find("&roomid=" + std::to_string(ann.client().OwnUser.GroupId)), std::string::npos);
}

// The own menu offers lesson sync and recordings to the teacher, not to the student.
TEST_F(ChatFrame, TheOwnMenuFollowsTheUsersRights) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  ann.frame.SpeedButton_ChatInfo->click();
  EXPECT_TRUE(ann.frame.PopupMenu_ChatInfo->isVisible());
  ann.frame.PopupMenu_ChatInfo->hide();
  EXPECT_TRUE(ann.frame.PopM_PlayVideoRecord->isVisible());
  EXPECT_NE(ann.frame.PopM_OpenLesson_Sync->isVisible(), ann.frame.PopM_CloseLesson_Sync->isVisible());
  bob.frame.PopupMenu_ChatInfoPopup();
  EXPECT_FALSE(bob.frame.PopM_PlayVideoRecord->isVisible());
  EXPECT_FALSE(bob.frame.PopM_OpenLesson_Sync->isVisible());
  EXPECT_FALSE(bob.frame.PopM_StopVideoSend->isVisible());
}

// The replay buttons step ten at a time and never past either end; pause and play
// tell the room.
TEST_F(ChatFrame, TheReplayControlsStepWithinTheRecording) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  auto positions = [&] {
    std::vector<std::string> p;
    for (IM_Mivo_Message_Class& m : room.Room.Sent(ann.user.Id))
      if (m.GetValue("MAC") == "Scroll_Pos") p.push_back(m.GetValue("Scroll_Step"));
    return p;
  };
  ann.client().ReplayPosition = 5;
  ann.frame.VekImageButton2Click();
  ann.client().ReplayPosition = 1000;
  ann.frame.VekImageButton3Click();
  ann.frame.VekScrollbarPlayProgressMouseDown();
  EXPECT_EQ(ann.frame.PlayProgressTag, 1);
  ann.frame.VekScrollbarPlayProgressMouseUp(420);
  EXPECT_EQ(ann.frame.PlayProgressTag, 0);
  ASSERT_TRUE(services.RunUntil([&] { return positions().size() == 2; }));
  EXPECT_EQ(positions(), (std::vector<std::string>{"0", "420"}));

  // The strip shows while the room replays the recording the teacher asked for, with
  // the button that undoes the present state.
  TRoomRecord& r = ann.client().CurrentRoom();
  EXPECT_TRUE(ann.frame.PanelRecordControl->isHidden());
  r.ReplayRecordId = r.RequestedRecordId = 12;
  ann.client().ReplayPaused = 1;
  ann.frame.LayoutVideoTiles();
  EXPECT_FALSE(ann.frame.PanelRecordControl->isHidden());
  EXPECT_FALSE(ann.frame.PanelRecordControl->findChild<QWidget*>("VekImageButtonPlay")->isHidden());
  EXPECT_TRUE(ann.frame.PanelRecordControl->findChild<QWidget*>("VekImageButtonPause")->isHidden());
  bob.client().CurrentRoom().ReplayRecordId = bob.client().CurrentRoom().RequestedRecordId = 12;
  bob.frame.LayoutVideoTiles();
  EXPECT_TRUE(bob.frame.PanelRecordControl->isHidden());

  ann.client().ReplayPaused = 0;
  ann.frame.VekButton_PauseClick();
  ASSERT_TRUE(services.RunUntil([&] { return SentTo(ann, "Scroll_Pause") != nullptr; }));
  EXPECT_EQ(SentTo(ann, "Scroll_Pause")->GetValue("Scroll_Step"), "1");
  ann.client().ReplayPaused = 1;
  ann.frame.VekButton_PauseClick();
  ASSERT_TRUE(services.RunUntil([&] { return SentTo(ann, "Scroll_Pause")->GetValue("Scroll_Step") == "0"; }));
}

// The teacher's stroke on the board reaches the student's board; a student off the
// podiums draws nothing, and only the operating teacher clears.
TEST_F(ChatFrame, TheTeachersStrokesReachTheClassBoard) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  QImage white(800, 600, QImage::Format_RGB32);
  white.fill(Qt::white);
  for (TFrameUser* u : {&ann, &bob}) {
    u->frame.UsersChanged();
    u->frame.BlackBoard->SetPage(white, "page");
  }
  EXPECT_EQ(ann.frame.OwnPen, 1);
  EXPECT_TRUE(ann.frame.BoardOperator);
  EXPECT_EQ(bob.frame.OwnPen, 0);
  services.Advance(600);
  auto boardData = [&](TFrameUser& u) {
    const std::vector<std::string> from = room.Room.From(u.user.Id);
    return std::count(from.begin(), from.end(), "binary");
  };
  const auto bobBefore = boardData(bob);
  bob.frame.PaintBox_Book_BoardMouseDown(10, 10);
  bob.frame.PaintBox_Book_BoardMouseMove(60, 60);
  bob.frame.PaintBox_Book_BoardMouseUp(60, 60);
  bob.frame.VekButton_Blackborad_ClearClick();
  services.Advance(600);
  EXPECT_EQ(boardData(bob), bobBefore);

  ann.frame.PaintBox_Book_BoardMouseDown(10, -5);
  ann.frame.PaintBox_Book_BoardMouseMove(300, 200);
  ann.frame.PaintBox_Book_BoardMouseUp(300, 200);
  auto redInk = [](const QImage& ink) {
    for (int y = 0; y < ink.height(); y += 2)
      for (int x = 0; x < ink.width(); x += 2)
        if (QColor(ink.pixel(x, y)).red() > 200 && QColor(ink.pixel(x, y)).green() < 80) return true;
    return false;
  };
  // The send timer and the student's drawer run on the clock.
  ASSERT_TRUE(services.RunUntil([&] {
    services.Advance(50);
    return redInk(bob.frame.BlackBoard->InkLayer());
  }));
}

// The main window's log-in icon is the own avatar; while a partner's message waits it
// blinks with the partner's, drawn only in the "on" phase.
TEST_F(ChatFrame, TheOwnIconBlinksWithAWaitingPartner) {
  QImage canvas(40, 40, QImage::Format_RGB32);
  auto drawn = [&](bool& Result) {
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    Result = ann.frame.DrawOwnUserIcon(p, 0, 0);
    p.end();
    for (int y = 0; y < canvas.height(); ++y)
      for (int x = 0; x < canvas.width(); ++x)
        if (canvas.pixel(x, y) != qRgb(255, 255, 255)) return true;
    return false;
  };
  bool result = true;
  EXPECT_FALSE(drawn(result));
  EXPECT_FALSE(result) << "no client";
  ASSERT_NO_FATAL_FAILURE(LogIn(ann));
  ann.client().OwnUser.IconId = 0;
  drawn(result);
  EXPECT_FALSE(result) << "no avatar";
  ann.client().OwnUser.IconId = AvatarCode("ml03");
  EXPECT_TRUE(drawn(result));
  EXPECT_TRUE(result);
  TFormChatUsers& chats = *ann.frame.ChatUsers;
  chats.FlashChatUser.IconId = AvatarCode("wq07");
  chats.FlashChatUserState = 2;
  EXPECT_FALSE(drawn(result));
  EXPECT_TRUE(result);
  chats.FlashChatUserState = 1;
  EXPECT_TRUE(drawn(result));
  EXPECT_TRUE(result);
}

// In a room the class clock asks the room for its time every second.
TEST_F(ChatFrame, TheClassClockAsksTheRoomEverySecond) {
  auto asked = [&] {
    const std::vector<std::string> from = room.Room.From(ann.user.Id);
    return std::count(from.begin(), from.end(), "GetTime");
  };
  ASSERT_NO_FATAL_FAILURE(InClass());
  const auto before = asked();
  services.Advance(1000);
  ASSERT_TRUE(services.RunUntil([&] { return asked() == before + 1; }));
  services.Advance(2000);
  ASSERT_TRUE(services.RunUntil([&] { return asked() == before + 3; }));
}

// The exit bar's hand button raises and lowers the own hand; the teacher's bar counts
// the hands and opens the users panel on their page.
TEST_F(ChatFrame, TheExitBarRaisesTheHandAndCountsTheRoom) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  for (TFrameUser* u : {&ann, &bob}) u->frame.UsersChanged();
  TFrame_Chat_Client& b = bob.frame;
  EXPECT_FALSE(b.Panel_ExitButton->isHidden());
  EXPECT_TRUE(ann.frame.PaintBoxHandup->isHidden());
  b.VekImageButtonHandup->Click();
  ASSERT_TRUE(services.RunUntil([&] { return b.VekImageButtonHandup->State() && !ann.frame.PaintBoxHandup->isHidden(); }));
  // The count of hands wears a hand in the users' grey, its fingers apart: no bar.
  const QImage hand = ann.frame.ImageHandup->grab().toImage();
  const QImage user = ann.frame.ImageUsers->grab().toImage();
  auto inkOf = [](const QImage& icon) {  // its most frequent colour on its ground
    std::map<QRgb, int> count;
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < icon.width(); ++x)
        if (icon.pixel(x, y) != icon.pixel(0, 0)) ++count[icon.pixel(x, y)];
    return std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  };
  EXPECT_EQ(inkOf(hand), inkOf(user));
  int fingers = 0;
  for (int x = 1, y = 6; x < hand.width(); ++x)
    fingers += hand.pixel(x, y) != hand.pixel(0, 0) && hand.pixel(x - 1, y) == hand.pixel(0, 0);
  EXPECT_EQ(fingers, 4);
  ann.frame.ImageHandupClick();
  EXPECT_EQ(ann.frame.UserListPanel->CurrentTab, 2);
  EXPECT_TRUE(ann.frame.UserListPanel->Wanted);
  b.VekImageButtonHandup->Click();
  ASSERT_TRUE(services.RunUntil([&] { return !b.VekImageButtonHandup->State() && ann.frame.PaintBoxHandup->isHidden(); }));
  b.VekImageButton_Exit->Click();
  EXPECT_EQ(bob.events.back(), 8);
}

// The room's count shows the count of now alone: the box keeps what it last showed,
// so a count drawn over it would leave the count of before under it.
TEST_F(ChatFrame, TheRoomsCountShowsOnlyTheCountOfNow) {
  for (TFrameUser* u : {&ann, &bob}) ASSERT_NO_FATAL_FAILURE(LogIn(*u));
  ASSERT_NO_FATAL_FAILURE(Enter(ann));
  auto shown = [&](int32_t users) {
    EXPECT_TRUE(services.RunUntil([&] { return ann.client().RoomUsers.Count() == users; }));
    ann.frame.UsersChanged();
    return ann.frame.PaintBoxUsers->grab().toImage();
  };
  const QImage alone = shown(1);
  ASSERT_NO_FATAL_FAILURE(Enter(bob));
  EXPECT_NE(shown(2), alone);
  bob.frame.VekImageButton_Exit->Click();
  EXPECT_EQ(shown(1), alone) << "the count of before shows under the count of now";
}

// The short chat bar scrolls its oldest line up to three quarters of its height, then
// the next after it, and drops the oldest only once the next is up there too.
TEST_F(ChatFrame, TheShortChatBarDropsALineOnlyForTheNext) {
  TFrame_Chat_Client& f = ann.frame;
  f.QueueShortChatLine("ann", "one");
  for (int tick = 0; tick < 30; ++tick) services.Advance(100);
  TBackUpMessageRec line;
  ASSERT_TRUE(f.GetShortChatLine(0, line));
  EXPECT_EQ(line.Offset, 34);  // 44 high: it stops at 33 or just past it
  f.QueueShortChatLine("bob", "two");
  for (int tick = 0; tick < 17; ++tick) services.Advance(100);
  EXPECT_EQ(f.ShortChatCount(), 2u);
  services.Advance(100);
  ASSERT_EQ(f.ShortChatCount(), 1u);
  ASSERT_TRUE(f.GetShortChatLine(0, line));
  EXPECT_EQ(line.Text, "two");
  for (int tick = 0; tick < 30; ++tick) services.Advance(100);
  EXPECT_EQ(f.ShortChatCount(), 1u);
}

// The podium tiles' buttons show only with users in the room; a big video button
// enlarges its own tile alone, the close button none.
TEST_F(ChatFrame, ThePodiumButtonsAndTheBigVideoFollowTheRoom) {
  bob.frame.UpdatePodiumButtons();
  EXPECT_TRUE(bob.frame.VideoTiles[0]->VekImageButtonStep->isHidden());
  ASSERT_NO_FATAL_FAILURE(InClass());
  bob.frame.UsersChanged();
  EXPECT_FALSE(bob.frame.VideoTiles[0]->VekImageButtonStep->isHidden());
  bob.frame.SpeedButton_BigVideoClick(2);
  EXPECT_EQ(bob.frame.BigVideoSlot, 2);
  EXPECT_FALSE(bob.frame.VideoTiles[0]->IsFull());
  EXPECT_TRUE(bob.frame.VideoTiles[1]->IsFull());
  bob.frame.VekImageButtonCloseBigClick();
  for (TFrameVideoTool* t : bob.frame.VideoTiles) EXPECT_FALSE(t->IsFull());
}

// The strip over the transcripts shows who may enter and chat, as the room has it;
// the teacher's icons are the menus' ways in. Its switches choose the transcript, its
// hand button raises and lowers the own hand.
TEST_F(ChatFrame, TheStatusStripShowsTheRoomsPermissionsAndSwitchesTheTranscript) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& a = ann.frame;
  TFrame_Chat_Client& b = bob.frame;
  auto shown = [](const std::array<vcl::TImage*, 6>& Images) {
    std::vector<int> on;
    for (int k = 0; k < 6; ++k)
      if (!Images[static_cast<size_t>(k)]->isHidden()) on.push_back(k);
    return on;
  };
  a.PaintBox_SerderPaint();
  b.PaintBox_SerderPaint();
  EXPECT_EQ(shown(a.RoomStateImages), std::vector<int>{3}) << "the teacher's entry icon";
  EXPECT_EQ(shown(b.RoomStateImages), std::vector<int>{0});
  EXPECT_EQ(shown(a.MsgAllowImages), std::vector<int>{3});
  EXPECT_EQ(shown(b.MsgAllowImages), std::vector<int>{0});
  a.RoomStateImages[3]->Click();
  EXPECT_TRUE(a.PopupMenu_Room_State->isVisible());
  a.PopupMenu_Room_State->hide();

  a.SetRoomState(1);
  a.Pop_Set_Room_AllowTalkClick(1);
  ASSERT_TRUE(services.RunUntil([&] {
    b.PaintBox_SerderPaint();
    return shown(b.RoomStateImages) == std::vector<int>{1} && shown(b.MsgAllowImages) == std::vector<int>{1};
  }));

  EXPECT_TRUE(b.TranscriptTeacher->isHidden());
  b.VekButton_TeacherRce->Click();
  EXPECT_FALSE(b.TranscriptTeacher->isHidden());
  EXPECT_TRUE(b.TranscriptAll->isHidden());
  EXPECT_FALSE(b.Image_ShowMessage_Teacher->isHidden());
  b.Image_ShowMessage_TeacherClick();
  EXPECT_TRUE(b.TranscriptTeacher->isHidden());
  EXPECT_FALSE(b.Image_ShowMessage_All->isHidden());

  b.VekButton_Handup->Click();
  ASSERT_TRUE(services.RunUntil([&] { return bob.client().IsOwnHandUp(); }));
  b.PaintBox_SerderPaint();
  EXPECT_TRUE(b.VekButton_Handup->ActiveLight());
  b.VekButton_Handup->Click();
  ASSERT_TRUE(services.RunUntil([&] { return !bob.client().IsOwnHandUp(); }));
}

// "退出教室" of the own menu stands only in a room; it empties the transcripts, ends the
// teacher's lesson sync and takes the user back to the room list.
TEST_F(ChatFrame, LeavingForTheRoomListEmptiesTheTranscriptsAndTheRoom) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& b = bob.frame;
  ann.Say("hello class");
  ASSERT_TRUE(services.RunUntil([&] { return bob.all().toPlainText().contains("hello class"); }));
  b.SpeedButton_UserInfo->click();
  EXPECT_TRUE(b.PopupMenu_UserInfo->isVisible());
  b.PopupMenu_UserInfo->hide();
  ASSERT_TRUE(b.UptoParentRoom1->isVisible());
  EXPECT_TRUE(b.Edit_SelfContent_Info->isVisible());
  b.LessonSyncOn = true;
  b.UptoParentRoom1->trigger();
  EXPECT_TRUE(bob.all().toPlainText().isEmpty());
  EXPECT_FALSE(b.LessonSyncOn);
  ASSERT_TRUE(services.RunUntil([&] {
    for (const TRequest& r : room.Web.Server().Requests())
      if (r.Path == "/Mivo_ForIMClient/GetGroupInfo.asp" && r.Query.rfind("GroupID=0&", 0) == 0)
        return true;
    return false;
  }));
  bob.frame.DestroyClient();
  b.PopupMenu_UserInfoPopup();
  EXPECT_FALSE(b.UptoParentRoom1->isVisible());
}
// Every menu of the frame shows its captions whole: no caption's ink reaches its
// item's right edge, where a cut one would run on.
TEST_F(ChatFrame, TheMenusShowTheirCaptionsWhole) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  int items = 0;
  for (TFrameUser* u : {&ann, &bob})
    for (QMenu* m : u->frame.findChildren<QMenu*>()) {
      m->popup(QPoint(100, 100));  // a menu fills its items as it opens
      const QImage shown = m->grab().toImage();
      for (QAction* a : m->actions()) {
        if (!a->isVisible() || a->isSeparator() || a->text().isEmpty()) continue;
        ++items;
        const QRect r = m->actionGeometry(a);
        const QRgb ground = shown.pixel(r.right(), r.top());
        bool clear = true;
        for (int x = r.right() - 3; x <= r.right(); ++x)
          for (int y = r.top(); y <= r.bottom(); ++y) clear = clear && shown.pixel(x, y) == ground;
        EXPECT_TRUE(clear) << a->text().toStdString();
      }
      m->hide();
    }
  EXPECT_GT(items, 20);
}
