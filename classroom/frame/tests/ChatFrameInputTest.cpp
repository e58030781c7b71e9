// The frame's hints, and the input that leads elsewhere: the program losing the
// focus, keys typed into a transcript, a speaker's account clicked, a double click on
// a lobby list; on frames in a class on the stand-in servers.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTreeWidget>
#include <string>
#include <vector>

#include "FrameClass.h"
#include "classframe/ChatFrame.h"
#include "classui/FormUserList.h"
#include "classui/Teachplan.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "book/ClientSettings.h"
#include "foundation/AppGlobals.h"

namespace {

using namespace vizu;
using classtest::TFrameUser;

class ChatFrameInput : public classtest::TFrameClass<TFrameUser> {};

std::string Gbk(const QString& Text) { return rtl::Utf8ToGbk(Text.toStdString()); }

// Each button's hint and each share item's caption is its interface text, or the
// built-in one where the language file has none.
TEST_F(ChatFrameInput, TheHintsAndCaptionsComeFromTheInterfaceTexts) {
  struct TCase {
    int index;
    const char* builtIn;
    std::function<QString(TFrame_Chat_Client&)> shown;
  };
  auto hint = [](auto member) {
    return [member](TFrame_Chat_Client& f) { return (f.*member)->toolTip(); };
  };
  const std::vector<TCase> cases = {
      {108, "桌面分享", hint(&TFrame_Chat_Client::VekImageButton_ShareScreen)},
      {113, "教案分享", hint(&TFrame_Chat_Client::VekImageButton_Plans)},
      {114, "上一页", hint(&TFrame_Chat_Client::VekImageButton_Back)},
      {115, "下一页", hint(&TFrame_Chat_Client::VekImageButton_Forward)},
      {116, "全部擦除", hint(&TFrame_Chat_Client::VekImageButton_Clear)},
      {40, "退出教室", hint(&TFrame_Chat_Client::VekImageButton_Exit)},
      {53, "共享文件", [](TFrame_Chat_Client& f) { return f.Pop_btn_ShareFIle->text(); }},
      {54, "共享记录", [](TFrame_Chat_Client& f) { return f.Pop_ShareHistory->title(); }},
      {55, "清空记录", [](TFrame_Chat_Client& f) { return f.Pop_btn_ShareHistory_Clear->text(); }},
  };
  const rtl::TStringList kept = ProgramState().UiTextList;
  rtl::TStringList texts;
  for (int i = 0; i < 130; ++i) texts.Add("text " + std::to_string(i));
  for (const bool fromFile : {false, true}) {
    ProgramState().UiTextList = fromFile ? texts : rtl::TStringList{};
    TFrame_Chat_Client frame;
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.index) + (fromFile ? " from the file" : " built in"));
      EXPECT_EQ(Gbk(c.shown(frame)), fromFile ? "text " + std::to_string(c.index) : rtl::Gbk(c.builtIn));
    }
  }
  ProgramState().UiTextList = kept;
}

// The send button beside the send box sends its text to the room.
TEST_F(ChatFrameInput, TheSendButtonSendsTheLineToTheRoom) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& f = bob.frame;
  ASSERT_NE(f.VekImageButton_Send, nullptr);
  EXPECT_EQ(Gbk(f.VekImageButton_Send->toolTip()), rtl::Gbk("发送"));
  f.SendBoxEdit()->insertPlainText(QStringLiteral("by the button"));
  f.VekImageButton_Send->Click();
  EXPECT_TRUE(f.SendBoxEdit()->toPlainText().isEmpty());
  ASSERT_TRUE(services.RunUntil([&] { return ann.all().toPlainText().contains("by the button"); }));
}

// The English interface names the first book tool in English once the client is made.
TEST_F(ChatFrameInput, TheEnglishInterfaceCallsTheFirstBookToolRecord) {
  const bool kept = ClientSettings().EnglishInterface;
  for (const bool english : {false, true}) {
    ClientSettings().EnglishInterface = english;
    TFrame_Chat_Client frame;
    frame.Endpoints = ann.frame.Endpoints;
    ASSERT_TRUE(frame.InitClient());
    EXPECT_EQ(frame.VekButton_Book_Tool_1->Caption(), english ? "Record" : rtl::Gbk("打开系统声音"));
    frame.DestroyClient();
  }
  ClientSettings().EnglishInterface = kept;
}

// When the program loses the focus, the users and teaching-plan panels step back.
TEST_F(ChatFrameInput, TheSidePanelsStepBackWhenTheProgramLosesTheFocus) {
  ASSERT_NO_FATAL_FAILURE(LogIn(ann));
  TFrame_Chat_Client& f = ann.frame;
  ASSERT_TRUE(f.UserListPanel && f.TeachPlanPanel);
  f.UserListPanel->SetWanted(true);
  f.TeachPlanPanel->SetWanted(true);
  QEvent active(QEvent::ApplicationActivate);
  QApplication::sendEvent(qApp, &active);
  EXPECT_TRUE(f.UserListPanel->Wanted && f.TeachPlanPanel->Wanted);
  QEvent away(QEvent::ApplicationDeactivate);
  QApplication::sendEvent(qApp, &away);
  EXPECT_FALSE(f.UserListPanel->Wanted);
  EXPECT_FALSE(f.TeachPlanPanel->Wanted);
}

// A key typed into a transcript moves the typing to the send box; the keys that move
// through the transcript stay with it.
TEST_F(ChatFrameInput, AKeyTypedIntoATranscriptMovesTheTypingToTheSendBox) {
  ASSERT_NO_FATAL_FAILURE(LogIn(ann));
  TFrame_Chat_Client& f = ann.frame;
  TRichEdit_Links& all = *f.TranscriptAllEdit();
  const struct {
    Qt::Key key;
    QString text;
    bool toBox;
  } cases[] = {{Qt::Key_A, "a", true}, {Qt::Key_Space, " ", true}, {Qt::Key_End, "", false},
               {Qt::Key_Up, "", false}, {Qt::Key_Home, "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    all.setFocus();
    ASSERT_EQ(f.window()->focusWidget(), &all);
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.text);
    QApplication::sendEvent(&all, &press);
    EXPECT_EQ(f.window()->focusWidget() == f.SendBoxEdit(), c.toBox);
  }
}

// A click on a speaker's account in the room transcript opens that user's menu; the
// own account and an unknown guest's open none.
TEST_F(ChatFrameInput, ASpeakersAccountOpensThatUsersMenu) {
  ASSERT_NO_FATAL_FAILURE(InClass());
  TFrame_Chat_Client& f = ann.frame;
  f.UsersChanged();
  bob.Say(QStringLiteral("hello teacher"));
  TRichEdit_Links& all = ann.all();
  ASSERT_TRUE(services.RunUntil([&] { return all.toPlainText().contains("hello teacher"); }));
  std::vector<std::string> events;
  f.OnFrameEvent = [&](int32_t code, const std::string& text) { events.push_back(std::to_string(code) + ":" + text); };
  // Clicks the account word as the transcript hands it on.
  auto click = [&](const std::string& Account) {
    const QString word = QString::fromStdString(rtl::GbkToUtf8(Account));
    const QTextCursor at = all.document()->find("(" + word + ")");
    if (at.isNull()) return false;
    const int32_t start = all.ChatPos(at.selectionStart() + 1);
    all.LinkClicked(start, all.ChatPos(at.selectionEnd() - 1) - start);
    return true;
  };
  // The own account, and a guest not in the room, open nothing.
  f.ShowUserMenuByName(ann.client().OwnUser.UserName);
  f.ShowUserMenuByName("G-7");
  EXPECT_TRUE(events.empty());
  ASSERT_TRUE(click(ann.client().FindUser(bob.user.Id)->UserName));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].starts_with("11:")) << events[0];
  EXPECT_TRUE(events[0].ends_with("," + std::to_string(bob.user.Id))) << events[0];
  EXPECT_EQ(f.ActiveList, 0);
  EXPECT_GT(f.GetOtherUsersItemCount(), 0);
}

// A double click on a friend in the lobby opens the conversation with him; a single
// click only selects him.
TEST_F(ChatFrameInput, ADoubleClickOnAFriendOpensTheConversation) {
  room.Servers.Login.MakeFriends(ann.user.Id, bob.user.Id);
  ASSERT_NO_FATAL_FAILURE(LogIn(bob));
  TFrame_Chat_Client& f = bob.frame;
  QTreeWidget& friends = *f.ListView_Friend;
  ASSERT_TRUE(services.RunUntil([&] { return friends.topLevelItemCount() > 0; }));
  const TUserRecord ann_ = *bob.client().FindUser(ann.user.Id);
  QTreeWidgetItem* row = friends.topLevelItem(0);
  const QPoint at = friends.visualItemRect(row).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, friends.viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(friends.viewport(), &press);
  EXPECT_EQ(friends.currentItem(), row);
  EXPECT_EQ(f.ActiveList, 1);
  EXPECT_LT(f.ChatUsers->FindConversation(ann_), 0);
  QMouseEvent twice(QEvent::MouseButtonDblClick, at, friends.viewport()->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(friends.viewport(), &twice);
  EXPECT_GE(f.ChatUsers->FindConversation(ann_), 0);
}

}  // namespace
