// The history viewer on files the history writer made, with the program's own style
// sheet.
#include "classui/ChatHistoryView.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"

using namespace vizu;
using rtl::Gbk;

namespace {

// Each test gets its own temporary folder and viewer. The services are created before the viewer
// and, by the order of the members, outlive it; they record the message boxes the viewer raises.
class HistoryViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    services = std::make_unique<rtl::TManualServices>();
    viewer = std::make_unique<TForm_User_Chat_History>();
  }
  TChatHistory History(const std::string& sheet) { return TChatHistory(dir.Path() + "/User", sheet, 31); }
  // The page as GBK, so it can be searched for the same Gbk() strings that were written to the
  // history.
  std::string Page() const { return vcl::FromQString(viewer->WebBrowser1->toPlainText()); }

  std::unique_ptr<rtl::TManualServices> services;
  standin::TTempFolder dir;
  std::unique_ptr<TForm_User_Chat_History> viewer;
};

TEST_F(HistoryViewer, ShowsTheConversationThroughTheProgramsStyleSheet) {
  TChatHistory h = History(rtl::ExecutableFolder() + "lib/MessageLog.xsl");
  ASSERT_TRUE(h.Append(7, Gbk("墨舟"), 9, Gbk("小李"), Gbk("墨舟"), Gbk("小李"), Gbk("你好")));
  ASSERT_TRUE(h.Append(7, Gbk("墨舟"), 9, Gbk("小李"), Gbk("小李"), Gbk("墨舟"), "a<b & c"));
  // A line an older writer left unescaped is repaired before the browser reads it.
  const std::string file = h.FileOf(7, Gbk("墨舟"), 9, Gbk("小李"));
  // Binary both here and on writing back, so the GBK bytes and the CR LF line ends pass through
  // unchanged.
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::string bytes = all.str();
  // Inserted before the last closing tag, the message stays inside the log. It holds a bare & in
  // an attribute and another in the text, since either one makes the XML invalid.
  bytes.insert(bytes.rfind("</Log>"),
               "<Message Date=\"d\" Time=\"t\" DateTime=\"dt\" SessionID=\"1\"><From><User FriendlyName=\"R&D\"/>"
               "</From><To><User FriendlyName=\"x\"/></To><Text>raw & text</Text></Message>\r\n");
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // Load reads it.
  std::ofstream(file, std::ios::binary) << bytes;

  ASSERT_TRUE(viewer->Load(h, 7, Gbk("墨舟"), 9, Gbk("小李")));
  const std::string page = Page();
  EXPECT_NE(page.find(Gbk("你好")), std::string::npos) << page;
  EXPECT_NE(page.find("a<b & c"), std::string::npos) << page;
  EXPECT_NE(page.find("raw & text"), std::string::npos) << page;
  EXPECT_NE(page.find(Gbk("会话 1")), std::string::npos) << page;
  // The sheet shaped the page: no XML text is shown.
  EXPECT_EQ(page.find("<Message"), std::string::npos) << page;
  EXPECT_EQ(viewer->CaptionText, Gbk("小李的消息历史记录"));
  // The conversation's folder is the user's name followed by the id, 墨舟 and 7, and the style sheet
  // is put there too.
  EXPECT_TRUE(rtl::FileExists(dir.Path() + "/User/墨舟7/MessageLog.xsl"));
  EXPECT_TRUE(services->Boxes.empty());
}

// A private line with a control character in it leaves the history valid: the viewer
// still shapes the whole conversation, that line with the character's picture.
TEST_F(HistoryViewer, AControlCharacterLeavesTheHistoryReadable) {
  TChatHistory h = History(rtl::ExecutableFolder() + "lib/MessageLog.xsl");
  // The control character sits in the middle line, so the lines around it show whether the rest of
  // the conversation survives.
  for (const char* said : {"before", "x\x01y", "after"})
    ASSERT_TRUE(h.Append(7, Gbk("墨舟"), 9, Gbk("小李"), Gbk("墨舟"), Gbk("小李"), said));
  ASSERT_TRUE(viewer->Load(h, 7, Gbk("墨舟"), 9, Gbk("小李")));
  // Read as a QString and not through Page(), because the picture U+2401, which stands for
  // character 1, has no GBK code.
  const QString page = viewer->WebBrowser1->toPlainText();
  EXPECT_FALSE(page.contains("<Message")) << page.toStdString();
  for (const char* shown : {"before", "x\u2401y", "after"})
    EXPECT_TRUE(page.contains(QString::fromUtf8(shown))) << page.toStdString();
}

TEST_F(HistoryViewer, WithoutAStyleSheetTheLogIsShownAsItIs) {
  TChatHistory h = History(dir.Path() + "/missing.xsl");
  ASSERT_TRUE(h.Append(7, Gbk("墨舟"), 9, Gbk("小李"), Gbk("墨舟"), Gbk("小李"), "hello"));
  ASSERT_TRUE(viewer->Load(h, 7, Gbk("墨舟"), 9, Gbk("小李")));
  // Visible tags are the sign that no style sheet was applied.
  EXPECT_NE(Page().find("<Text>hello</Text>"), std::string::npos) << Page();
}

TEST_F(HistoryViewer, AMissingHistoryIsToldAndNothingIsShown) {
  TChatHistory h = History(rtl::ExecutableFolder() + "lib/MessageLog.xsl");
  EXPECT_FALSE(viewer->Load(h, 7, Gbk("墨舟"), 9, Gbk("小李")));
  // A peer name that holds a path fails in the same way and raises a second box.
  EXPECT_FALSE(viewer->Load(h, 7, Gbk("墨舟"), 9, "../x"));
  ASSERT_EQ(services->Boxes.size(), 2u);
  EXPECT_EQ(services->Boxes[0].Text, Gbk("小李的消息历史记录不存在"));
  // Looking for a history must not create the user's folder as a side effect.
  EXPECT_FALSE(rtl::DirectoryExists(dir.Path() + "/User/墨舟7"));
}

}  // namespace
