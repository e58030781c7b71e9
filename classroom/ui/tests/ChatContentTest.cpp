// One conversation pane driven through its keyboard, toolbar and transcript.
#include "classui/ChatContent.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTextBlock>
#include <QtTest/QTest>
#include <memory>
#include <string>
#include <vector>

#include "rtl/Gbk.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

using namespace vizu;
using rtl::Gbk;

namespace {

// What one OnSend call handed over. The text is copied during the call, because the pane empties
// its compose box once the message is sent.
struct TSent {
  int32_t Peer;
  // False when the text came through an edit other than the compose box, as SendText does it.
  bool FromCompose;
  std::string Text;  // plain GBK text of the edit handed over
};

class ChatPane : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    pane = std::make_unique<TFrameChatContent>();
    pane->InitConversation(42, "lily");
    // Cleared after the setup, so that a test which finds Used true knows its own action set it.
    pane->Used = false;
    pane->show();
    pane->OnSend = [this](int32_t Peer, TRichEdit_Links* Edit, int Flag) {
      EXPECT_EQ(Flag, 0);
      sent.push_back({Peer, Edit == pane->ComposeEdit(), Edit->PlainText()});
    };
    pane->OnInvitationAction = [this](int Kind, const std::string&, void*) { answers.push_back(Kind); };
  }
  TRichEdit_Links& Compose() { return *pane->ComposeEdit(); }
  TRichEdit_Links& Transcript() { return *pane->Transcript(); }

  std::unique_ptr<TFrameChatContent> pane;
  std::vector<TSent> sent;
  std::vector<int> answers;
};

TEST_F(ChatPane, EnterSendsTheComposeBoxWithoutALineBreak) {
  Compose().setFocus();
  QTest::keyClicks(&Compose(), "hello");
  // Typing alone marks the pane used; nothing has been sent yet.
  EXPECT_TRUE(pane->Used);
  QTest::keyClick(&Compose(), Qt::Key_Return);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Peer, 42);
  EXPECT_TRUE(sent[0].FromCompose);
  EXPECT_EQ(sent[0].Text, "hello");
  EXPECT_EQ(Compose().toPlainText(), "");
}

TEST_F(ChatPane, TheComposeBoxTakesNoMoreThan400Characters) {
  Compose().setFocus();
  QTest::keyClicks(&Compose(), QString(400, QLatin1Char('x')));
  // The box is full at 400, so this key is dropped and the text before it stays as it was.
  QTest::keyClicks(&Compose(), "y");
  EXPECT_EQ(Compose().toPlainText(), QString(400, QLatin1Char('x')));
}

TEST_F(ChatPane, FontSizeIsANumberFrom5To30OrElse10) {
  // Zero counts as no number and gives 10, like "abc"; it is not raised to 5. Other numbers are
  // clamped, 3 to 5 and 99 to 30.
  const std::vector<std::pair<const char*, int>> cases = {{"0", 10}, {"abc", 10}, {"3", 5}, {"99", 30}, {"12", 12}};
  for (const auto& [typed, size] : cases) {
    SCOPED_TRACE(typed);
    pane->FontSize->setFocus();
    // The field still holds the size from the round before; selecting it lets the typed text
    // replace it instead of adding to it.
    pane->FontSize->selectAll();
    QTest::keyClicks(pane->FontSize, typed);
    QTest::keyClick(pane->FontSize, Qt::Key_Return);
    EXPECT_EQ(pane->FontSize->text(), QString::number(size));
    EXPECT_EQ(Compose().currentCharFormat().fontPointSize(), size);
  }
  // What is typed then has that size, and goes out in the RTF.
  QTest::keyClicks(&Compose(), "big");
  // 12 comes from the last case of the table, so that case must stay last or this number must
  // change with it.
  EXPECT_EQ(Compose().Runs().front().Size, 12);
}

TEST_F(ChatPane, NoticesMarkThePaneUnreadExceptThoseThatOnlyTidyLinks) {
  // Kinds 11 and 22 write no text and leave Unread alone; kind 1 writes a notice with two links.
  pane->HandleEvent(11, "tom", &answers);
  EXPECT_FALSE(pane->Unread);
  pane->HandleEvent(22, "tom", &answers);
  EXPECT_FALSE(pane->Unread);
  EXPECT_EQ(Transcript().PlainText(), "");
  pane->HandleEvent(1, "tom", &answers);
  EXPECT_TRUE(pane->Unread);
  EXPECT_EQ(Transcript().LinkCount(), 2);
}

TEST_F(ChatPane, AcceptingAnInvitationWithTheMouseGoesToTheOwnerAndMarksUnread) {
  pane->resize(584, 483);
  pane->HandleEvent(1, "tom", &answers);
  // The notice itself marked the pane unread. Clearing the flag shows that the click sets it
  // again.
  pane->Unread = false;
  const TLinkEntry accept = Transcript().Links()[0];
  QTextCursor c(Transcript().document());
  // A link's Start counts in the edit's own positions, which QtPos turns into a document position.
  // One further puts the cursor inside the link, not on its edge, so the click lands on it.
  c.setPosition(Transcript().QtPos(accept.Start) + 1);
  QTest::mouseClick(Transcript().viewport(), Qt::LeftButton, {}, Transcript().cursorRect(c).center());
  EXPECT_EQ(answers, std::vector<int>{257});
  EXPECT_TRUE(pane->Unread);
  // Answering one link takes away both links of the invitation.
  EXPECT_EQ(Transcript().LinkCount(), 0);
}

TEST_F(ChatPane, AMessageIsItsHeaderLineThenItsBody) {
  pane->AppendMessage(0, Gbk("lily 说："), "");
  EXPECT_EQ(Transcript().PlainText(), Gbk("lily 说：\r\n"));
  EXPECT_TRUE(pane->Unread);
  EXPECT_TRUE(pane->Used);
  TRtfRun body;
  body.Text = Gbk("你好");
  body.Bold = true;
  // Forty messages overflow the view. Without a scroll range, value and maximum would both be 0
  // and the check for the bottom would prove nothing.
  for (int i = 0; i < 40; ++i) pane->AppendMessage(0, "header", RtfCodec::Write({body}));
  // The first message left its header in block 0, so the next header is block 1 and its body block
  // 2.
  EXPECT_EQ(Transcript().document()->findBlockByNumber(2).text(), QString::fromUtf8("你好"));
  QScrollBar* bar = Transcript().verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_GT(bar->maximum(), 0);
}

TEST_F(ChatPane, SendTextGoesThroughAnotherEditAndLeavesTheComposeBox) {
  QTest::keyClicks(&Compose(), "draft");
  pane->SendText(Gbk("自动回复"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].FromCompose);
  // Unlike text sent with Enter, this text ends in a line break.
  EXPECT_EQ(sent[0].Text, Gbk("自动回复\r\n"));
  EXPECT_EQ(Compose().toPlainText(), "draft");
}

}  // namespace
