// The chat edit driven as a reader drives it: lines and notices written by the
// owner, links clicked with the mouse, text typed with the keyboard.
#include "classui/RichEditLinks.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTextBlock>
#include <QtTest/QTest>
#include <memory>
#include <string>
#include <vector>

#include "foundation/UrlOpener.h"
#include "rtl/Gbk.h"
#include "rtl/Installed.h"
#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "vcl/QtText.h"

using namespace vizu;
using rtl::Gbk;

namespace {

// Runs the chat edit inside its panel and checks the text it writes, the links it keeps and the
// callbacks it fires. Tests write through calls such as AddNotice and AppendText, take link
// positions from Links() and click there with the mouse; OnLinkAction calls land in actions. Two
// position counts run side by side: chat positions, where a double-byte character or a paragraph
// end counts two, and Qt's own, so the helpers convert with QtPos before using a QTextCursor. A
// link belongs to an invitation by its kind and its Data pointer.
struct TAction {
  int Kind;
  std::string Name;
  void* Data;
};

// Takes the browser's place: it records the address and reports success, so no test opens a real
// page.
struct TOpener : IUrlOpener {
  std::vector<std::string> Opened;
  bool OpenUrl(const std::string& url) override {
    Opened.push_back(url);
    return true;
  }
};

class ChatEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    panel = std::make_unique<TEditPanel>();
    panel->resize(420, 300);
    // The mouse helpers need a laid-out, visible edit, because they take pixel positions from
    // cursorRect.
    panel->show();
    edit = panel->LinksEdit;
    edit->setReadOnly(true);
    edit->OnLinkAction = [this](int Kind, const std::string& Name, void* Data) {
      actions.push_back({Kind, Name, Data});
    };
  }

  // The GBK text of paragraph n.
  std::string Line(int n) const { return vcl::FromQString(edit->document()->findBlockByNumber(n).text()); }
  // Reads the word by selecting it, so the edit's selection is changed afterwards.
  std::string Word(const TLinkEntry& e) const {
    edit->SetSelection(e.Start, e.Length);
    return edit->SelText();
  }
  // A left click in the middle of the character at chat position Pos.
  void ClickAt(int32_t Pos) {
    QTextCursor c(edit->document());
    c.setPosition(edit->QtPos(Pos));
    // The caret rectangles before and after the character give its left and right edges, and the
    // click goes halfway between. Both must lie on the same visual line.
    const QRect left = edit->cursorRect(c);
    c.setPosition(edit->QtPos(Pos) + 1);
    const QRect right = edit->cursorRect(c);
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, QPoint((left.x() + right.x()) / 2, left.center().y()));
  }
  void ClickLink(int i) { ClickAt(edit->Links()[i].Start + 1); }
  bool AnchorAt(int32_t Pos) const {
    QTextCursor c(edit->document());
    // A cursor's charFormat describes the character before it, hence the step past the one asked
    // about.
    c.setPosition(edit->QtPos(Pos) + 1);
    return c.charFormat().isAnchor();
  }

  std::unique_ptr<TEditPanel> panel;
  // Belongs to panel and is valid only as long as panel lives.
  TRichEdit_Links* edit = nullptr;
  std::vector<TAction> actions;
  // Only the addresses matter: they stand for two different invitations.
  int data = 0, other = 0;
};

TEST_F(ChatEdit, PositionsCountDoubleByteCharactersAndParagraphEndsTwice) {
  edit->AppendText(Gbk("ab中文"));
  edit->AppendText("x");
  // "ab中文" is 6, its paragraph end 2, so "x" starts at 8.
  EXPECT_EQ(edit->EndPos(), 6 + 2 + 1 + 2);
  // Qt counts a, b, two Chinese characters and the paragraph end as one each, so chat position 8
  // is Qt position 5.
  EXPECT_EQ(edit->QtPos(8), 5);
  EXPECT_EQ(edit->ChatPos(5), 8);
  edit->SetSelection(2, 2);
  EXPECT_EQ(edit->SelText(), Gbk("中"));
  EXPECT_EQ(edit->PlainText(), Gbk("ab中文\r\nx\r\n"));
}

struct TNoticeCase {
  int Code;
  const char* Line;  // UTF-8, "" when nothing is written
  std::vector<std::pair<int, const char*>> Links;
};

TEST_F(ChatEdit, EachNoticeWritesItsLineWithItsAnswerWords) {
  const std::vector<TNoticeCase> cases = {
      {1, "张三 邀请您查看视频...... 同意 - 拒绝", {{257, "同意"}, {258, "拒绝"}}},
      {2, "您邀请 张三 查看视频，正等待回应...... 取消", {{259, "取消"}}},
      {6, "张三 邀请您收听音频...... 同意 - 拒绝", {{260, "同意"}, {261, "拒绝"}}},
      {7, "您邀请 张三 收听音频，正等待回应...... 取消", {{262, "取消"}}},
      {17, "张三 邀请您视频对话...... 同意 - 拒绝", {{273, "同意"}, {274, "拒绝"}}},
      {18, "您邀请 张三 视频对话，正等待回应...... 取消", {{275, "取消"}}},
      {22, "张三 邀请您音频对话...... 同意 - 拒绝", {{276, "同意"}, {277, "拒绝"}}},
      {23, "您邀请 张三 音频对话，正等待回应...... 取消", {{278, "取消"}}},
      {33, "张三 请求加您为好友...... 同意 - 拒绝", {{289, "同意"}, {290, "拒绝"}}},
      {34, "张三 成为了您的好友。", {}},
      {35, "张三 拒绝您加他为好友。", {}},
      {4, "张三 同意了与您 的视频邀请。", {}},
      {20, "张三 与您的视频对话已经开始。", {}},
      {15, "", {}},
      {24, "", {}},
      {36, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    edit->clear();
    edit->AppendText(Gbk("前一行"));
    // AppendText ends its paragraph, which leaves an empty last block. The notice fills that
    // block, so its line is number before - 1.
    const int before = edit->document()->blockCount();
    edit->AddNotice(c.Code, Gbk("张三"), &data);
    if (*c.Line) {
      EXPECT_EQ(Line(before - 1), Gbk(c.Line));
    } else {
      EXPECT_EQ(edit->document()->blockCount(), before);
    }
    // Checked ahead of the loop, because Word makes a selection of its own.
    EXPECT_EQ(edit->SelLength(), 0);
    const auto links = edit->Links();
    // Must stop here on a mismatch, since the loop indexes the expected links by the actual count.
    ASSERT_EQ(links.size(), c.Links.size());
    for (size_t i = 0; i < links.size(); ++i) {
      EXPECT_EQ(links[i].Kind, c.Links[i].first);
      EXPECT_EQ(Word(links[i]), Gbk(c.Links[i].second));
      EXPECT_TRUE(AnchorAt(links[i].Start));
      EXPECT_EQ(links[i].Data, &data);
      EXPECT_EQ(links[i].Name, Gbk("张三"));
    }
    while (edit->LinkCount()) edit->RemoveLink(edit->Links()[0].Kind, edit->Links()[0].Data);
  }
}

TEST_F(ChatEdit, AnsweredNoticesWriteOnlyWhileTheirInvitationStands) {
  // The other withdraws an invitation still open: the line and both links go.
  edit->AddNotice(1, Gbk("李四"), &data);
  // The withdrawal finds its invitation through the same &data, not through the name.
  edit->AddNotice(3, Gbk("李四"), &data);
  EXPECT_EQ(Line(1), Gbk("李四 取消了对您 的视频邀请。"));
  EXPECT_EQ(edit->LinkCount(), 0);

  // Withdrawn after it was answered: no 257 is left, nothing is written, yet a
  // leftover 258 still goes.
  edit->clear();
  edit->AddNotice(1, Gbk("李四"), &data);
  // Plays the part of an answer that took away only the first of the two links.
  edit->RemoveLink(257, &data);
  const int blocks = edit->document()->blockCount();
  edit->AddNotice(3, Gbk("李四"), &data);
  EXPECT_EQ(edit->document()->blockCount(), blocks);
  EXPECT_EQ(edit->LinkCount(), 0);

  // A refusal of my invitation is told only while my "取消" stands.
  edit->clear();
  edit->AddNotice(5, Gbk("李四"), &data);
  // No invitation of code 2 is open yet, so the refusal leaves no text at all.
  EXPECT_EQ(edit->PlainText(), "");
  edit->AddNotice(2, Gbk("李四"), &data);
  edit->AddNotice(5, Gbk("李四"), &data);
  EXPECT_EQ(Line(1), Gbk("李四 拒绝了与您 的视频邀请。"));
}

TEST_F(ChatEdit, OneRemovalTakesEveryLinkOfThatKindAndInvitation) {
  edit->AddNotice(2, Gbk("王五"), &data);
  edit->AddNotice(2, Gbk("王五"), &data);
  // Same kind and same name, but another invitation: only the pointer keeps this link apart from
  // the two above.
  edit->AddNotice(2, Gbk("王五"), &other);
  // A copy, because the removed entries are gone from Links() when their words are checked below.
  const auto before = edit->Links();
  EXPECT_TRUE(edit->RemoveLink(259, &data));
  ASSERT_EQ(edit->LinkCount(), 1);
  EXPECT_EQ(edit->Links()[0].Data, &other);
  EXPECT_FALSE(edit->RemoveLink(259, &data));
  // The words stay, as plain text.
  EXPECT_EQ(Line(0), Gbk("您邀请 王五 查看视频，正等待回应...... 取消"));
  EXPECT_FALSE(AnchorAt(before[0].Start));
  EXPECT_FALSE(AnchorAt(before[1].Start));
  EXPECT_TRUE(AnchorAt(before[2].Start));
}

TEST_F(ChatEdit, AcceptingAFriendRequestWithTheMouseAnswersItAndUnlinksBothWords) {
  edit->AddSystemLine(Gbk("欢迎"));
  edit->AddNotice(33, Gbk("赵六"), &data);
  ASSERT_EQ(edit->LinkCount(), 2);
  // Kept from before the click, which removes both entries; the positions stay valid because the
  // text does not change.
  const auto links = edit->Links();
  ClickLink(0);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].Kind, 289);
  EXPECT_EQ(actions[0].Name, Gbk("赵六"));
  EXPECT_EQ(actions[0].Data, &data);
  EXPECT_EQ(edit->LinkCount(), 0);
  EXPECT_FALSE(AnchorAt(links[0].Start));
  EXPECT_FALSE(AnchorAt(links[1].Start));
  EXPECT_EQ(Word(links[1]), Gbk("拒绝"));
  // A second click on the plain word answers nothing.
  ClickAt(links[0].Start + 1);
  EXPECT_EQ(actions.size(), 1u);
}

TEST_F(ChatEdit, CancellingMyInvitationRemovesOnlyThatLink) {
  edit->AddNotice(1, Gbk("甲"), &other);
  edit->AddNotice(2, Gbk("乙"), &data);
  // Links 0 and 1 are the two answers to the first notice, so 2 is the cancel word of the second.
  ClickLink(2);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].Kind, 259);
  ASSERT_EQ(edit->LinkCount(), 2);
  EXPECT_EQ(edit->Links()[0].Kind, 257);
}

TEST_F(ChatEdit, LinksStayOnTheirWordsWhenTheOwnerCutsOldLines) {
  for (int i = 0; i < 5; ++i) edit->AppendText(Gbk("旧的一行 ") + std::to_string(i));
  edit->AddNotice(17, Gbk("丙"), &data);
  // The owner keeps its transcript short: the three oldest lines go.
  QTextCursor cut(edit->document());
  // The cut runs from the document's start to the start of the fourth paragraph. It goes through a
  // plain QTextCursor, without any call to the edit, so the links have to follow the document's
  // own changes.
  cut.setPosition(edit->document()->findBlockByNumber(3).position(), QTextCursor::KeepAnchor);
  cut.removeSelectedText();
  const auto links = edit->Links();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(Word(links[0]), Gbk("同意"));
  EXPECT_EQ(Word(links[1]), Gbk("拒绝"));
  ClickLink(1);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0].Kind, 274);
}

TEST_F(ChatEdit, ANoticeAfterABodyWithoutParagraphEndStillLinksItsWords) {
  TRtfRun body;
  body.Text = Gbk("正文没有结尾");
  edit->AppendText(Gbk("某人 说："));
  edit->InsertRtf(RtfCodec::Write({body}));
  edit->AddNotice(6, Gbk("丁"), &data);
  const auto links = edit->Links();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(Word(links[0]), Gbk("同意"));
  EXPECT_EQ(Word(links[1]), Gbk("拒绝"));
  EXPECT_EQ(Line(1), Gbk("正文没有结尾"));
}

TEST_F(ChatEdit, SaysLineLinksOnlyTheAccountAndAClickOnItIsAWordClick) {
  std::vector<std::string> words;
  edit->OnWordClick = [&](int Kind, const std::string& Text, void* Data) {
    EXPECT_EQ(Kind, 0);
    EXPECT_EQ(Data, nullptr);
    words.push_back(Text);
  };
  edit->AddSaysLine("", Gbk("小明"));
  edit->AddSaysLine("tom", "");
  // With either the account or the name empty, no line is written.
  EXPECT_EQ(edit->PlainText(), "");
  edit->AddSaysLine("tom", Gbk("小明"));
  EXPECT_EQ(Line(0), Gbk("小明(tom) 说："));
  // The name takes positions 0 to 3, the bracket 4, "tom" 5 to 7 and the closing bracket 8, so the
  // link covers exactly the account.
  EXPECT_FALSE(AnchorAt(3));
  EXPECT_TRUE(AnchorAt(5));
  EXPECT_FALSE(AnchorAt(8));
  ClickAt(6);
  EXPECT_EQ(words, std::vector<std::string>{"tom"});
  EXPECT_TRUE(actions.empty());
}

TEST_F(ChatEdit, AClickedAddressGoesToTheOwnerOrOnlyAsAWebAddressToTheBrowser) {
  TOpener opener;
  // Declared after opener, so the opener is uninstalled before it is destroyed.
  rtl::TInstallScope<IUrlOpener> scope(opener);
  edit->AppendText("see www.example.com/a now");
  edit->AppendText("or file:///etc/passwd");
  ClickAt(6);
  // The first line is 25 characters plus 2 for its end, so the second starts at 27 and position 33
  // is the "e" of "file".
  ClickAt(28 + 5);
  EXPECT_EQ(opener.Opened, std::vector<std::string>{"http://www.example.com/a"});

  std::vector<std::string> urls;
  edit->OnUrlClick = [&](const std::string& Text) { urls.push_back(Text); };
  ClickAt(6);
  // With an owner's handler set, the text arrives as written, without the added scheme.
  EXPECT_EQ(urls, std::vector<std::string>{"www.example.com/a"});
  EXPECT_EQ(edit->SelLength(), 0);
}

TEST_F(ChatEdit, AtTheBottomUnlessScrolledUpInALongTranscript) {
  edit->AppendText("one short line");
  edit->verticalScrollBar()->setValue(0);
  // A transcript too short to scroll counts as being at the bottom, even with the bar at 0.
  EXPECT_TRUE(edit->IsAtBottom());
  for (int i = 0; i < 200; ++i) edit->AppendText("line " + std::to_string(i));
  QScrollBar* bar = edit->verticalScrollBar();
  ASSERT_GT(bar->maximum() + bar->pageStep(), 100);
  bar->setValue(bar->maximum());
  EXPECT_TRUE(edit->IsAtBottom());
  bar->setValue(0);
  EXPECT_FALSE(edit->IsAtBottom());
  EXPECT_EQ(edit->ScrollPos, 0);
  // Being 30 short of the end still counts as the bottom, so a small scroll does not stop the
  // following.
  bar->setValue(bar->maximum() - 30);
  EXPECT_TRUE(edit->IsAtBottom());
}

TEST_F(ChatEdit, AnsweringAnOldInvitationLeavesTheReadersViewWhereItIs) {
  edit->AddNotice(2, Gbk("戊"), &data);
  for (int i = 0; i < 200; ++i) edit->AppendText("line " + std::to_string(i));
  QScrollBar* bar = edit->verticalScrollBar();
  bar->setValue(bar->maximum());
  // The other answers the invitation at the top of the transcript.
  edit->AddNotice(11, Gbk("戊"), &data);
  EXPECT_EQ(edit->LinkCount(), 0);
  // Compared with the maximum as it is now, since the transcript may have grown. Unlinking a word
  // at the top must not pull the view up there.
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(ChatEdit, RichTextGoesInAndComesOutAsTheSameRuns) {
  TRtfRuns runs(3);
  runs[0].Text = Gbk("你好，");
  runs[0].Bold = true;
  runs[0].Color = vcl::clRed;
  runs[1].Text = Gbk("see www.example.com ok\r\n");
  runs[1].Font = "Arial";
  runs[1].Size = 14;
  runs[2].Text = Gbk("第二段");
  runs[2].Italic = true;
  runs[2].Underline = true;
  edit->InsertRtf(RtfCodec::Write(runs));
  // The detected address is a link on screen, but the text keeps its own look.
  EXPECT_TRUE(AnchorAt(6 + 4 + 1));
  // Checked both as runs and through the written RTF, so a loss on either way out would show.
  EXPECT_EQ(edit->Runs(), runs);
  EXPECT_EQ(RtfCodec::Read(edit->Rtf()), runs);
}

TEST_F(ChatEdit, ComposeBoxTakesAtMost400Characters) {
  // SetUp made the edit read-only, which would swallow the typed keys.
  edit->setReadOnly(false);
  edit->MaxLength = 400;
  edit->setFocus();
  QTest::keyClicks(edit, QString(399, QLatin1Char('a')));
  QTest::keyClicks(edit, QStringLiteral("bc"));
  // Of "bc" only the "b" fits as the 400th character; the "c" is dropped and the text already
  // there stays.
  EXPECT_EQ(edit->toPlainText(), QString(399, QLatin1Char('a')) + QLatin1Char('b'));
}

}  // namespace
