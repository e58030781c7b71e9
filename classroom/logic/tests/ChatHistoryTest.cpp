/*
 * Checks the chat log kept for each pair of users as an XML file, one message a line, and the self
 * description kept beside it. The tests write through the history object into a temporary folder
 * and compare the file byte for byte, so a change in spacing, line ends or attribute order shows
 * up. Names and texts go in as GBK, while the expected log text is written as plain literals. A
 * new history object stands for a new run of the program. Messages handed on for later must be
 * drained before the file is read.
 */
#include "classlogic/ChatHistory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "classlogic/RtfCodec.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "testing/TempFolder.h"

using namespace vizu;
using rtl::Gbk;

namespace {

std::string Slurp(const std::string& path) {
  // Opened as binary so that \r\n reaches the comparison unchanged on every platform. A file that
  // cannot be opened gives an empty string, which then fails against the expected text.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

class ChatHistory : public ::testing::Test {
 protected:
  TChatHistory Run(int64_t handle) {
    TChatHistory h(dir_.Path() + "/User", dir_.Path() + "/MessageLog.xsl", handle);
    // The clock is fixed so that the date and time in each line are known. The handle passed in
    // ends up as ApplicationHandle in the log's head and tells one run from the next.
    h.Now = [] { return rtl::EncodeDate(2026, 1, 5) + rtl::EncodeTime(9, 5, 3, 0); };
    return h;
  }
  bool Say(TChatHistory& h, const std::string& text) {
    // The first name of each pair, with its id, makes the folder and file name; the later two are
    // the names shown inside the message. They are equal here, but the log treats them separately.
    return h.Append(7, Gbk("墨舟"), 9, Gbk("小李"), Gbk("墨舟"), Gbk("小李"), Gbk(text));
  }
  std::string File() const { return dir_.Path() + "/User/墨舟7/小李9.xml"; }
  // The text is put in as given, so callers pass it already escaped, the way it should stand in
  // the file.
  static std::string Line(const char* session, const std::string& text) {
    return "<Message Date=\"2026/1/5\" Time=\"9:05:03\" DateTime=\"2026/1/5 9:05:03\" SessionID=\"" +
           std::string(session) +
           "\"><From><User FriendlyName=\"墨舟\"/></From><To><User FriendlyName=\"小李\"/></To><Text>" + text +
           "</Text></Message>\r\n";
  }
  // FirstSessionID stays 1, while the other two attributes are rewritten in place by a later run.
  // They therefore describe the newest session, not the one that created the file.
  static std::string Head(const char* last, const char* handle) {
    return "<?xml version=\"1.0\"?>\r\n<?xml-stylesheet type='text/xsl' href='MessageLog.xsl'?>\r\n"
           "<Log FirstSessionID=\"1\" LastSessionID=\"" +
           std::string(last) + "\" ApplicationHandle=\"" + handle + "\">\r\n";
  }
  standin::TTempFolder dir_;
};

TEST_F(ChatHistory, EachRunIsOneSessionAndTheFileIsByteExact) {
  // The temporary stream closes at the end of this statement, so the style sheet is complete on
  // disk before the first message, which copies it next to the log.
  std::ofstream(dir_.Path() + "/MessageLog.xsl") << "<xsl/>";
  auto first = Run(4242);
  ASSERT_TRUE(Say(first, "你好"));
  EXPECT_EQ(Slurp(File()), Head("1", "4242") + Line("1", "你好") + "</Log>\r\n");
  EXPECT_EQ(Slurp(dir_.Path() + "/User/墨舟7/MessageLog.xsl"), "<xsl/>");

  ASSERT_TRUE(Say(first, "a<b & c"));
  auto second = Run(777);
  // A different handle makes this session 2, and the line is added to the same file. "&lt;" is
  // already an entity and stays as it is, whereas the raw < and & in the message before it were
  // escaped.
  ASSERT_TRUE(Say(second, "&lt;"));
  EXPECT_EQ(Slurp(File()), Head("2", "777") + Line("1", "你好") + Line("1", "a&lt;b &amp; c") + Line("2", "&lt;") +
                               "</Log>\r\n");
}

TEST_F(ChatHistory, RichTextIsKeptAsItsPlainTextLinesJoined) {
  auto h = Run(1);
  TRtfRun a, b;
  a.Text = Gbk("第一行\r\n");
  b.Text = "two";
  b.Bold = true;
  // When rich text is given it replaces the plain argument, so "ignored" must not appear. The line
  // break between the two runs is dropped and the bold is lost, which leaves one line.
  ASSERT_TRUE(h.Append(7, Gbk("墨舟"), 9, Gbk("小李"), Gbk("墨舟"), Gbk("小李"), "ignored", RtfCodec::Write({a, b})));
  EXPECT_EQ(Slurp(File()), Head("1", "1") + Line("1", "第一行two") + "</Log>\r\n");
}

// A control character no XML may hold, a line break too, is kept as its picture: the
// file stays one valid message a line. A tab stays as it is.
TEST_F(ChatHistory, ControlCharactersAreKeptAsTheirPictures) {
  auto h = Run(1);
  // The picture of a control character is U+2400 plus its code, so 0x0A becomes U+240A; DEL, 0x7F,
  // has U+2421 of its own. The text with the zero byte needs its length given, or it would end at
  // that byte.
  const struct {
    std::string said, kept;
  } cases[] = {
      {"x\x01y", "x\u2401y"},
      {"a\nb\rc", "a\u240Ab\u240Dc"},
      {std::string("nul\0!", 5), "nul\u2400!"},
      {"del\x7F tab\t", "del\u2421 tab\t"},
  };
  std::string lines;
  for (const auto& c : cases) {
    ASSERT_TRUE(Say(h, c.said));
    lines += Line("1", c.kept);
  }
  ASSERT_TRUE(h.Append(7, Gbk("墨舟"), 9, Gbk("小李"), "\x1B[31m", Gbk("小李"), "ok"));
  EXPECT_EQ(Slurp(File()), Head("1", "1") + lines +
                               "<Message Date=\"2026/1/5\" Time=\"9:05:03\" DateTime=\"2026/1/5 9:05:03\" "
                               "SessionID=\"1\"><From><User FriendlyName=\"\u241B[31m\"/></From><To><User "
                               "FriendlyName=\"小李\"/></To><Text>ok</Text></Message>\r\n</Log>\r\n");
  // One an older writer left raw is shown as its picture once the file is shown.
  std::string file = Slurp(File());
  // "</Log>\r\n" is 8 bytes long, so the line goes in just before the closing tag and the file
  // still ends as a finished log.
  file.insert(file.size() - 8, Line("1", "raw\x02"));
  std::ofstream(File(), std::ios::binary) << file;
  ASSERT_TRUE(TChatHistory::RepairForShow(File()));
  EXPECT_NE(Slurp(File()).find(Line("1", "raw\u2402")), std::string::npos);
}

TEST_F(ChatHistory, AFileThatDoesNotEndTheLogIsKeptAsBak) {
  // Opening a stream does not create folders, so the user's folder has to be there before the
  // broken file can be planted.
  rtl::ForceDirectories(dir_.Path() + "/User/墨舟7");
  const std::string broken = Head("5", "3") + Line("5", "cut") + "<Message Date=";
  std::ofstream(File(), std::ios::binary) << broken;
  auto h = Run(8);
  ASSERT_TRUE(Say(h, "new"));
  EXPECT_EQ(Slurp(File() + ".bak"), broken);
  // The new log starts over at session 1: the number 5 from the broken head is not carried on,
  // because that file has been moved away whole.
  EXPECT_EQ(Slurp(File()), Head("1", "8") + Line("1", "new") + "</Log>\r\n");
}

// The window hands its messages on and goes on: they reach the file in the order
// asked, each with the time it was asked at, the same bytes as written at once; a
// reader waits for them. A file of this run cut short at its end (a stop halfway
// through a line) is kept as .bak, as any unfinished log.
TEST_F(ChatHistory, MessagesHandedOnAreWrittenInOrderAndACutEndIsKept) {
  auto h = Run(4242);
  int tick = 0;
  // Each call of the clock returns one second more. The times 03, 04 and 05 in the file thus show
  // that it was read once for each message and in the order of the calls.
  h.Now = [&] { return rtl::EncodeDate(2026, 1, 5) + rtl::EncodeTime(9, 5, static_cast<uint16_t>(3 + tick++), 0); };
  for (const char* text : {"one", "two", "three"})
    h.AppendLater(7, Gbk("墨舟"), 9, Gbk("小李"), Gbk("墨舟"), Gbk("小李"), text);
  // Writing happens after AppendLater has returned, so reading the file without this wait could
  // find it missing or half filled.
  h.Drain();
  std::string expected = Head("1", "4242");
  for (const auto& [text, second] : {std::pair{"one", "03"}, {"two", "04"}, {"three", "05"}})
    expected += rtl::ReplaceAll(Line("1", text), "9:05:03", std::string("9:05:") + second);
  EXPECT_EQ(Slurp(File()), expected + "</Log>\r\n");

  const std::string cut = expected + "</Lo";
  std::ofstream(File(), std::ios::binary | std::ios::trunc) << cut;
  h.AppendLater(7, Gbk("墨舟"), 9, Gbk("小李"), Gbk("墨舟"), Gbk("小李"), "four");
  h.Drain();
  EXPECT_EQ(Slurp(File() + ".bak"), cut);
  EXPECT_NE(Slurp(File()).find(">four</Text>"), std::string::npos);
}

// A partner's name comes from the wire: one that is no bare file name writes
// nothing anywhere.
TEST_F(ChatHistory, OnlyABareNameBecomesAFile) {
  struct Case {
    std::string Name;
    bool Bare;
  } cases[] = {{"bob", true},     {Gbk("小李"), true}, {"a.b", true},  {"", false},        {"..", false},
               {"../up", false},  {"a/b", false},      {"a\\b", false}, {"a\nb", false},   {"a..b", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsBareName(c.Name), c.Bare) << c.Name;
    auto h = Run(1);
    // Append must agree with IsBareName in each case. "a..b" is refused although it holds no
    // separator, while the single dot in "a.b" is allowed.
    EXPECT_EQ(h.Append(7, "me", 9, c.Name, "me", c.Name, "x"), c.Bare) << c.Name;
  }
  // From the folder User/me7 the name "../up" with id 9 would resolve to User/up9.xml, so that is
  // the place to look for a stray file.
  EXPECT_FALSE(rtl::FileExists(dir_.Path() + "/User/up9.xml"));
  auto h = Run(1);
  EXPECT_FALSE(h.Append(7, "../me", 9, "bob", "me", "bob", "x"));
}

TEST_F(ChatHistory, ARawAmpersandIsRepairedWhenShown) {
  auto h = Run(1);
  ASSERT_TRUE(Say(h, "ok"));
  const std::string raw = "<Message Date=\"2026/1/5\" Time=\"9:05:03\" DateTime=\"2026/1/5 9:05:03\" SessionID=\"1\">"
                          "<From><User FriendlyName=\"A&B\"/></From><To><User FriendlyName=\"x<y\"/></To>"
                          "<Text>1 & 2</Text></Message>\r\n";
  std::string file = Slurp(File());
  file.insert(file.size() - 8, raw);  // before "</Log>"
  std::ofstream(File(), std::ios::binary) << file;
  // The repair escapes the two names as well as the text, and the intact line before them must
  // come out unchanged.
  ASSERT_TRUE(TChatHistory::RepairForShow(File()));
  EXPECT_EQ(Slurp(File()), Head("1", "1") + Line("1", "ok") +
                               "<Message Date=\"2026/1/5\" Time=\"9:05:03\" DateTime=\"2026/1/5 9:05:03\" SessionID=\"1\">"
                               "<From><User FriendlyName=\"A&amp;B\"/></From><To><User FriendlyName=\"x&lt;y\"/></To>"
                               "<Text>1 &amp; 2</Text></Message>\r\n</Log>\r\n");
  EXPECT_FALSE(TChatHistory::RepairForShow(File() + "-missing"));
}

TEST(XmlLines, AttributesAndRepair) {
  const std::string head = "<Log FirstSessionID=\"1\" LastSessionID=\"12\" ApplicationHandle=\"0\">";
  EXPECT_EQ(GetXmlAttribute(head, "LastSessionID"), "12");
  EXPECT_EQ(GetXmlAttribute(head, "Nothing"), "");
  EXPECT_EQ(SetXmlAttribute(head, "LastSessionID", "13"),
            "<Log FirstSessionID=\"1\" LastSessionID=\"13\" ApplicationHandle=\"0\">");
  // Setting an attribute that is absent changes nothing; it is not added.
  EXPECT_EQ(SetXmlAttribute(head, "Nothing", "13"), head);
  EXPECT_EQ(EscapeBetween("<Text>a & b</Text>", "<Text>", "</Text>"), "<Text>a &amp; b</Text>");
  // An & that already begins an entity is left alone, so repairing a file twice does no harm.
  // Without the closing tag the range has no end, and the line comes back untouched.
  EXPECT_EQ(EscapeBetween("<Text>a &amp; b</Text>", "<Text>", "</Text>"), "<Text>a &amp; b</Text>");
  EXPECT_EQ(EscapeBetween("<Text>a & b", "<Text>", "</Text>"), "<Text>a & b");
}

TEST_F(ChatHistory, SelfDescriptionIsKeptAsLinesInTheUsersFolder) {
  TChatHistory h = Run(1);
  // Never saved: empty, and the folder is there for the next save.
  EXPECT_EQ(h.LoadSelfContent(7, Gbk("墨舟")), "");
  EXPECT_TRUE(rtl::DirectoryExists(dir_.Path() + "/User/墨舟7"));
  ASSERT_TRUE(h.SaveSelfContent(7, Gbk("墨舟"), Gbk("今天\r\n很好")));
  // The file gets a line end after the last line, and loading takes it off again, so the text
  // survives the round trip. Unlike the log, this file keeps the GBK bytes.
  EXPECT_EQ(Slurp(dir_.Path() + "/User/墨舟7/SelfContent.mivo"), Gbk("今天\r\n很好\r\n"));
  EXPECT_EQ(h.LoadSelfContent(7, Gbk("墨舟")), Gbk("今天\r\n很好"));
  // A name from the wire never reaches outside the users' folder.
  EXPECT_FALSE(h.SaveSelfContent(7, "../x", "text"));
  EXPECT_EQ(h.LoadSelfContent(7, "../x"), "");
  // User/../x7 would be this folder beside User, since the id is put after the name.
  EXPECT_FALSE(rtl::FileExists(dir_.Path() + "/x7/SelfContent.mivo"));
}

}  // namespace
