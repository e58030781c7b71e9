// The conversation window driven as the classroom and the user drive it: friend
// lists arriving, entries clicked, the splitter dragged, messages left unread.
#include "classui/ChatUsers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSplitterHandle>
#include <QtTest/QTest>
#include <memory>
#include <string>
#include <vector>

#include "classlogic/FrameRules.h"
#include "rtl/Gbk.h"
#include "testing/ManualServices.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

using namespace vizu;
using rtl::Gbk;

namespace {

TUserRecord User(int32_t Id, const std::string& Name, bool Online = true) {
  TUserRecord u;
  u.UserId = Id;
  u.UserName = Name;
  u.MachineId = Online ? 1000 + Id : 0;
  return u;
}

class ChatWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    services = std::make_unique<rtl::TManualServices>();
    form = std::make_unique<TFormChatUsers>();
  }
  void TearDown() override {
    form.reset();
    services.reset();
  }
  // The list as the client keeps it: element 0 unused.
  void Friends(std::vector<TUserRecord> list) {
    list.insert(list.begin(), TUserRecord());
    form->SetFriendList(list, static_cast<int>(list.size()) - 1);
  }
  std::vector<std::string> FriendNames() const {
    std::vector<std::string> names;
    for (const auto& u : form->FriendUsers) names.push_back(u.UserName);
    return names;
  }
  std::string Hint(TVekImageButton* b) const { return vcl::FromQString(b->toolTip()); }
  void Click(TVekImageButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10)); }

  std::unique_ptr<rtl::TManualServices> services;
  std::unique_ptr<TFormChatUsers> form;
};

TEST_F(ChatWindow, TheSplitterStopsPastItsMinimumAndAt300) {
  form->show();
  QSplitterHandle* handle = form->Splitter1->handle(1);
  for (const auto& [to, kept] : std::vector<std::pair<int, int>>{{50, 101}, {400, 300}, {200, 200}}) {
    SCOPED_TRACE(to);
    const QPoint grab(2, 100);
    QTest::mousePress(handle, Qt::LeftButton, {}, grab);
    QTest::mouseMove(handle, grab + QPoint(to - form->PanelLeft->width(), 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grab + QPoint(to - form->PanelLeft->width(), 0));
    EXPECT_EQ(form->PanelLeft->width(), kept);
  }
}

// The title buttons stay in the header's top right corner, and the header's paint
// box spans it, whatever share of the window the splitter gives it.
TEST_F(ChatWindow, TheHeaderKeepsItsButtonsAtItsRightEdge) {
  form->show();
  QSplitterHandle* handle = form->Splitter1->handle(1);
  for (int move : {0, 100, -50}) {
    SCOPED_TRACE(move);
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 100));
    QTest::mouseMove(handle, QPoint(2 + move, 100));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(2 + move, 100));
    QApplication::processEvents();
    EXPECT_EQ(form->VekImageButtonClose->geometry().right() + 1, form->PanelTop->width());
    EXPECT_EQ(form->VekImageButtonMin->x(), form->PanelTop->width() - 96);
    EXPECT_EQ(form->PaintBoxTop->width(), form->PanelTop->width());
  }
}

TEST_F(ChatWindow, FriendsMoveWithTheirPresenceAndTheSelectionGoesWithThem) {
  Friends({User(1, "ann"), User(2, "bob", false), User(3, "cat"), User(4, "dan", false)});
  EXPECT_EQ(FriendNames(), (std::vector<std::string>{"cat", "ann", "bob", "dan"}));
  EXPECT_EQ(form->OnlineFriends, 2);
  form->ShowFriendChats();
  Click(form->FriendButtons[2]);  // bob
  ASSERT_EQ(form->FriendUsers[form->CurFriend].UserName, "bob");

  // bob comes on line: to the top, still selected.
  Friends({User(1, "ann"), User(2, "bob"), User(3, "cat"), User(4, "dan", false)});
  EXPECT_EQ(FriendNames(), (std::vector<std::string>{"bob", "cat", "ann", "dan"}));
  EXPECT_EQ(form->FriendUsers[form->CurFriend].UserName, "bob");
  EXPECT_EQ(Hint(form->FriendButtons[0]), "bob");

  // bob goes off line: to the first off-line place, with the off-line mark.
  Friends({User(1, "ann"), User(2, "bob", false), User(3, "cat"), User(4, "dan", false)});
  EXPECT_EQ(FriendNames(), (std::vector<std::string>{"cat", "ann", "bob", "dan"}));
  EXPECT_EQ(form->FriendUsers[form->CurFriend].UserName, "bob");
  EXPECT_EQ(Hint(form->FriendButtons[2]), Gbk("bob (离线)"));
  EXPECT_EQ(form->OnlineFriends, 2);
}

TEST_F(ChatWindow, AFriendListCallMadeWhileOneRunsIsTakenUpByIt) {
  int nested = 0;
  // A list arriving while the window is still busy with the one before.
  form->AvatarIndex = [&](int32_t) {
    if (nested++ == 0) Friends({User(7, "gus"), User(8, "hal")});
    return 0;
  };
  Friends({User(5, "eve"), User(6, "fay")});
  EXPECT_FALSE(form->Busy);
  EXPECT_EQ(FriendNames(), (std::vector<std::string>{"hal", "gus"}));
}

TEST_F(ChatWindow, AFriendDroppedFromTheListGoesAndTheHeaderEmpties) {
  Friends({User(1, "ann"), User(2, "bob")});
  form->ShowFriendChats();
  Click(form->FriendButtons[1]);
  ASSERT_GE(form->CurConv, 0);
  const size_t conversations = form->ConvUsers.size();
  Friends({User(2, "bob")});
  EXPECT_EQ(FriendNames(), std::vector<std::string>{"bob"});
  EXPECT_EQ(form->CurConv, -1);
  EXPECT_EQ(form->ConvUsers.size(), conversations);
}

TEST_F(ChatWindow, BrowsingFriendsKeepsOnlyConversationsThatHoldMessages) {
  Friends({User(1, "ann"), User(2, "bob"), User(3, "cat")});
  form->GetUserChatPane(User(2, "bob"))->AppendMessage(0, "bob", "");
  form->ShowFriendChats();
  for (int i = 0; i < 3; ++i) Click(form->FriendButtons[i]);
  std::vector<std::string> kept;
  for (const auto& u : form->ConvUsers) kept.push_back(u.UserName);
  // bob's conversation holds a message; the last browsed friend's pane stays shown.
  EXPECT_EQ(kept.size(), 2u);
  EXPECT_EQ(form->ConvUsers[form->CurConv].UserId, form->FriendUsers[2].UserId);
  form->close();
  form->FormClose();
  ASSERT_EQ(form->ConvUsers.size(), 1u);
  EXPECT_EQ(form->ConvUsers[0].UserName, "bob");
}

// A peer can make up senders without end: the window keeps its bound of
// conversations, the one shown among them, and each pane its last lines.
TEST_F(ChatWindow, ConversationsAndTheirPanesAreBounded) {
  TFrameChatContent* shown = form->GetUserChatPane(User(1, "first"));
  for (int line = 0; line < 1200; ++line) shown->AppendMessage(0, "line " + std::to_string(line), "");
  ASSERT_NE(shown->Transcript(), nullptr);
  EXPECT_LE(shown->Transcript()->document()->blockCount(), kTranscriptMaxLines);
  EXPECT_NE(shown->Transcript()->toPlainText().indexOf("line 1199"), -1);
  EXPECT_EQ(shown->Transcript()->toPlainText().indexOf("line 1\n"), -1);
  for (int id = 2; id <= kMaxConversations + 20; ++id) form->GetUserChatPane(User(id, "u" + std::to_string(id)));
  ASSERT_EQ(form->ConvUsers.size(), static_cast<size_t>(kMaxConversations));
  EXPECT_EQ(form->ConvPanes.size(), form->ConvUsers.size());
  EXPECT_EQ(form->ConvUsers[form->CurConv].UserId, 1);
  EXPECT_EQ(form->ConvPanes[form->CurConv], shown);
  // The newest are kept, the oldest after the one shown went.
  EXPECT_EQ(form->ConvUsers.front().UserId, kMaxConversations + 20);
  EXPECT_EQ(form->FindConversation(User(2, "u2")), -1);
}

TEST_F(ChatWindow, UnreadConversationsAreNamedForTheBlinkingIcon) {
  form->GetUserChatPane(User(1, "ann"))->AppendMessage(0, "ann", "");
  form->GetUserChatPane(User(2, "bob"))->AppendMessage(0, "bob", "");
  services->Advance(500);
  EXPECT_EQ(form->FlashChatUserNames, "bob, ann");
  EXPECT_EQ(form->FlashChatUser.UserId, 2);
  EXPECT_EQ(form->FlashChatUserState, 0);
  // Opening bob's conversation stops its blinking at the next tick.
  form->OpenUserChat(User(2, "bob"));
  services->Advance(500);
  EXPECT_EQ(form->FlashChatUserNames, "ann");
  EXPECT_EQ(form->FlashChatUser.UserId, 1);
  form->OpenUserChat(User(1, "ann"));
  services->Advance(500);
  EXPECT_EQ(form->FlashChatUser.UserId, 0);
  EXPECT_EQ(form->FlashChatUserNames, "");
}

// A blinking entry is marked behind its picture on every other tick of the window's
// timer; the conversation shown does not blink.
TEST_F(ChatWindow, AnUnreadConversationsEntryBlinks) {
  form->OpenUserChat(User(1, "ann"));
  form->GetUserChatPane(User(2, "bob"))->AppendMessage(0, "bob", "");
  ASSERT_EQ(form->ConvUsers[0].UserName, "bob");
  auto marked = [&](int Index) {
    const QImage list = form->VekPaintBoxLeft->grab().toImage();
    const QRect entry = form->ConvButtons[Index]->geometry();
    return list.pixelColor(entry.left() + 3, entry.center().y()) == QColor(128, 128, 255);
  };
  std::vector<std::pair<bool, bool>> seen;  // bob's mark, ann's mark, tick by tick
  for (int tick = 0; tick < 4; ++tick) {
    services->Advance(500);
    seen.push_back({marked(0), marked(1)});
  }
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}, {true, false}, {false, false}}));
  form->OpenUserChat(User(2, "bob"));
  services->Advance(500);
  services->Advance(500);
  EXPECT_FALSE(marked(0));
  EXPECT_EQ(form->FlashChatUser.UserId, 0);
}

// More entries than the list holds: the track and thumb show at the right edge; a
// click on the track pages by its height less one entry, towards the click; the
// thumb dragged carries the entries with it, wherever it has moved to meanwhile.
TEST_F(ChatWindow, AnOverflowingListScrollsByItsTrackAndThumb) {
  form->show();
  for (int id = 1; id <= 30; ++id) form->GetUserChatPane(User(id, "u" + std::to_string(id)));
  QApplication::processEvents();
  const int h = form->PanelCurrent->height();
  const int content = 30 * 42 + 5;
  ASSERT_LT(h, content);
  EXPECT_TRUE(form->ImageScrollBack->isVisible());
  EXPECT_TRUE(form->ImageScrollBar->isVisible());
  EXPECT_EQ(form->ImageScrollBar->height(), h * h / content);
  EXPECT_EQ(form->ImageScrollBack->x(), form->PanelCurrent->width() - 8);
  const int thumb = form->ImageScrollBar->height();

  QTest::mouseClick(form->ImageScrollBack, Qt::LeftButton, {}, QPoint(4, h - 3));
  EXPECT_EQ(form->ConvOffset, h - 42);
  EXPECT_EQ(form->ConvButtons[0]->y(), 5 - (h - 42));
  EXPECT_EQ(form->ImageScrollBar->y(), (h - thumb) * (h - 42) / (content - h));
  QTest::mouseClick(form->ImageScrollBack, Qt::LeftButton, {}, QPoint(4, 1));
  EXPECT_EQ(form->ConvOffset, 0);

  QTest::mousePress(form->ImageScrollBar, Qt::LeftButton, {}, QPoint(4, 10));
  QTest::mouseMove(form->ImageScrollBar, QPoint(4, 110));
  const int first = 100 * (content - h) / (h - thumb);
  EXPECT_EQ(form->ConvOffset, first);
  const int top = form->ImageScrollBar->y();
  EXPECT_EQ(top, (h - thumb) * first / (content - h));
  QTest::mouseMove(form->ImageScrollBar, QPoint(4, 60));
  EXPECT_EQ(form->ConvOffset, (60 + top - 10) * (content - h) / (h - thumb));
  EXPECT_EQ(form->ConvButtons[0]->y(), 5 - form->ConvOffset);
  QTest::mouseRelease(form->ImageScrollBar, Qt::LeftButton, {}, QPoint(4, 60));
  EXPECT_EQ(form->ConvDragY, -1);
  // Without a button held the thumb no longer drags.
  const int kept = form->ConvOffset;
  QTest::mouseMove(form->ImageScrollBar, QPoint(4, 5));
  EXPECT_EQ(form->ConvOffset, kept);
}

TEST_F(ChatWindow, EntriesAreNamedByIdAndShowNamesCutOnACharacter) {
  form->OpenUserChat(User(-12, "guest"));
  EXPECT_EQ(form->ConvButtons[0]->objectName(), "VekImageButton__12");
  EXPECT_EQ(form->ConvPanes[0]->objectName(), "FrameChatContent__12");
  // 1 + 40 double-byte characters: a cut at 60 bytes would split the 30th.
  auto repeat = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Gbk("名");
    return s;
  };
  TUserRecord u = User(9, "x");
  u.NickName = "a" + repeat(40);
  EXPECT_EQ(TFormChatUsers::EntryName(u), "a" + repeat(29));
  form->OpenUserChat(u);
  EXPECT_EQ(Hint(form->ConvButtons[0]), TFormChatUsers::EntryName(u));
}

TEST_F(ChatWindow, WithNothingToShowTheWindowSaysSoAndStaysHidden) {
  form->ShowFriendChats();
  form->ShowRecentChats();
  ASSERT_EQ(services->Boxes.size(), 2u);
  EXPECT_EQ(services->Boxes[0].Text, Gbk("没有好友。"));
  EXPECT_EQ(services->Boxes[1].Text, Gbk("没有最近会话。"));
  EXPECT_FALSE(form->isVisible());
}

}  // namespace
