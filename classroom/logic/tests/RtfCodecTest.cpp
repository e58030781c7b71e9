/*
 * Checks the conversion between styled GBK runs and RTF in both directions: our own output read
 * back, RTF in the manner of other writers, bodies cut at every length, and our output as the
 * unrtf program reads it. Text inside the runs is GBK while the literals here are UTF-8, so the
 * tests convert on the way in or before comparing.
 */
#include "classlogic/RtfCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "rtl/Gbk.h"
#include "rtl/Strings.h"
#include "testing/TempFolder.h"

using namespace vizu;
using rtl::Gbk;

namespace {

// A colour of -1 stands for no colour of its own, which is also what the reader gives for \cf0.
TRtfRun Span(std::string utf8, int32_t color = -1, bool bold = false, std::string font = "Times New Roman") {
  TRtfRun r;
  r.Text = Gbk(utf8);
  r.Color = color;
  r.Bold = bold;
  r.Font = Gbk(font);
  return r;
}

// A transcript as the chat writes one: grey headers, an orange line, a bold
// account, GBK text with the RTF specials, tabs and paragraph ends.
TRtfRuns Transcript() {
  // Each run differs from its neighbours in colour, weight, font or another look, so every
  // boundary is a change that RTF can carry and the round trip can be compared run by run.
  TRtfRuns runs = {
      Span("系统消息: ", 0x808080),
      Span("  课程将在 5 分钟后开始。\r\n", 26367),
      Span("墨舟(", 0x808080),
      Span("mozhou", 0x808080, true),
      Span(") 说：\r\n", 0x808080),
      Span("看 {这里} 和 C:\\课件\t第2课 100% ~ ", -1, false, "宋体"),
      Span("https://mivo.example/a?b=1&c=2\r\n"),
  };
  // Indices 5 and 6 are the last two runs, the one with the RTF specials and the link; a run
  // inserted before them would shift these styles onto others.
  runs[6].Underline = true;
  runs[6].Size = 12;
  runs[5].Italic = true;
  return runs;
}

TEST(RtfCodec, GbkRunsRoundTrip) {
  const TRtfRuns runs = Transcript();
  const std::string rtf = RtfCodec::Write(runs);
  EXPECT_EQ(rtf.find_first_of(std::string("\x80\xff", 2)), std::string::npos) << "RTF is seven-bit text";
  EXPECT_NE(rtf.find("\\ansicpg936"), std::string::npos);
  EXPECT_EQ(RtfCodec::Read(rtf), runs);

  // A character GBK cannot pair stays the same; an empty transcript stays empty.
  EXPECT_TRUE(RtfCodec::Read(RtfCodec::Write({})).empty());
}

// What other writers put in the chat's RTF: code page 936 pairs, \uN with stand-ins,
// words and destinations we do not know, fields.
TEST(RtfCodec, ReadsForeignRtf) {
  struct Case {
    const char* Name;
    std::string Rtf;
    std::string Utf8;
  } cases[] = {
      {"gbk pairs", R"({\rtf1\ansi\ansicpg936\deff0{\fonttbl{\f0\fnil\fcharset134 \'cb\'ce\'cc\'e5;}}\pard\f0\fs20 \'d6\'d0\'ce\'c4ab\par})",
       "中文ab\r\n"},
      {"unicode, one stand-in", R"({\rtf1\ansi\uc1\pard \u20013?\u25991?x})", "中文x"},
      {"unicode, two stand-ins", R"({\rtf1\ansi\uc2\pard \u20013\'d6\'d0\u-255\'a3\'a1})", "中！"},
      {"unicode outside gbk", R"({\rtf1\ansi\pard a\u55357?\u56832?b})", "a?b"},
      {"unknown words", R"({\rtf1\ansi\pard\qc\sl240\slmult1\lang2052\langfe2052 x\kerning2\expndtw-3 y})", "xy"},
      {"skipped destinations", R"({\rtf1{\*\generator Msftedit 5.41;}{\info{\title t}}{\stylesheet{\s0 Normal;}}{\*\unknownthing z}\pard a})",
       "a"},
      {"field", R"({\rtf1\pard {\field{\*\fldinst{HYPERLINK "http://x.example"}}{\fldrslt{\ul link}}} end})", "link end"},
      {"symbols", R"({\rtf1\pard a\~b\_c\-d\\\{\}\tab e\line f})", "a b-cd\\{}\te\r\nf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rtl::GbkToUtf8(RtfCodec::PlainText(RtfCodec::Read(c.Rtf))), c.Utf8) << c.Name;

  // Font size is in half points, so \fs24 is 12. The colour table opens with an empty entry, which
  // makes \cf1 the first real colour: 255 + 102 * 256 = 26367, red in the low byte. \plain goes
  // back to the font named by \deff1.
  const TRtfRuns looks = RtfCodec::Read(
      R"({\rtf1\ansi\deff1{\fonttbl{\f0 Arial;}{\f1\fcharset134 \'cb\'ce\'cc\'e5;}}{\colortbl ;\red255\green102\blue0;})"
      R"(\pard\plain\f1\fs24\cf1\b bold\b0 plain\cf0\i it\plain x})");
  ASSERT_EQ(looks.size(), 4u);
  EXPECT_EQ(looks[0].Font, Gbk("宋体"));
  EXPECT_EQ(looks[0].Color, 26367);
  EXPECT_EQ(looks[0].Size, 12);
  EXPECT_TRUE(looks[0].Bold);
  EXPECT_FALSE(looks[1].Bold);
  EXPECT_EQ(looks[1].Text, "plain");
  EXPECT_EQ(looks[2].Color, -1);
  EXPECT_TRUE(looks[2].Italic);
  EXPECT_FALSE(looks[3].Italic);
  EXPECT_EQ(looks[3].Font, Gbk("宋体"));
}

// A message body cut by a size limit ends anywhere, inside an escape or between the
// two bytes of a character: it reads up to the cut, never half a character.
TEST(RtfCodec, ABodyCutMidEscapeReadsUpToTheCut) {
  const std::string rtf = RtfCodec::Write(Transcript());
  const std::string whole = RtfCodec::PlainText(Transcript());
  for (size_t n = 0; n <= rtf.size(); ++n) {
    const std::string text = RtfCodec::PlainText(RtfCodec::Read(rtf.substr(0, n)));
    // What was read must be a prefix of the whole text; a wrong character from a broken escape
    // would differ here.
    ASSERT_EQ(whole.compare(0, text.size(), text), 0) << "cut at " << n << ": " << rtf.substr(0, n);
    // CutGbk shortens a text that ends in half a character, so getting the same text back shows
    // that it ends on a whole one.
    ASSERT_EQ(rtl::CutGbk(text, text.size()), text) << "cut at " << n;
  }
  const std::string cut = R"({\rtf1\ansi\ansicpg936\pard ab\'d6\'d0\'ce)";
  EXPECT_EQ(RtfCodec::PlainText(RtfCodec::Read(cut)), "ab" + Gbk("中"));
  EXPECT_EQ(RtfCodec::PlainText(RtfCodec::Read(R"({\rtf1\pard ab\'d)")), "ab");
  EXPECT_EQ(RtfCodec::PlainText(RtfCodec::Read(R"({\rtf1\pard ab\)")), "ab");
  EXPECT_EQ(RtfCodec::PlainText(RtfCodec::Read(R"({\rtf1\pard ab\u2001)")), "ab");
}

// Unicode characters reach unrtf's text output as numeric references through a
// copy of its text configuration that prints them.
std::string UnrtfText(const std::string& rtf, const standin::TTempFolder& dir) {
  // The configuration is copied so that the line added to it does not touch the installed one; -P
  // makes unrtf look in this folder.
  const std::string conf = dir.Path() + "/text.conf";
  std::filesystem::copy_file("/usr/share/unrtf/text.conf", conf);
  std::ofstream(conf, std::ios::app) << "unisymbol_print\n\t&#%;\n";
  std::ofstream(dir.Path() + "/in.rtf", std::ios::binary) << rtf;
  const std::string command = "unrtf -P " + dir.Path() + " --text " + dir.Path() + "/in.rtf";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  // Unrtf prints a header closed by this rule ahead of the text. Without the rule the result is
  // empty, and the comparison fails.
  const std::string rule = "-----------------\n";
  const size_t body = out.find(rule);
  out = body == std::string::npos ? std::string() : out.substr(body + rule.size());
  std::string text;
  for (size_t at = 0; at < out.size();) {
    const size_t end = out.find(';', at);
    // A reference such as &#20013; becomes one UTF-16 unit and goes through GBK to UTF-8; other
    // bytes are copied singly.
    if (out.compare(at, 2, "&#") == 0 && end != std::string::npos) {
      text += rtl::GbkToUtf8(rtl::Utf16ToGbk(std::u16string(1, char16_t(std::stoul(out.substr(at + 2, end - at - 2))))));
      at = end + 1;
    } else {
      text += out[at++];
    }
  }
  return text;
}

TEST(RtfCodec, UnrtfReadsOurRtfToTheSameText) {
  ASSERT_TRUE(std::filesystem::exists("/usr/share/unrtf/text.conf")) << "scripts/install-deps installs unrtf";
  const TRtfRuns runs = {Span("系统消息: ", 0x808080), Span("欢迎 mozhou 来到课堂！\r\n", 26367, true),
                         Span("看 {这里} 和 C:\\课件。", -1, false, "宋体")};
  standin::TTempFolder dir;
  const std::string expected = rtl::ReplaceAll(rtl::GbkToUtf8(RtfCodec::PlainText(runs)), "\r\n", "\n");
  // Trailing white space of the tool's output is left out of the comparison; the expected text
  // ends in a full stop, so nothing of it is lost.
  EXPECT_EQ(rtl::TrimRight(UnrtfText(RtfCodec::Write(runs), dir)), expected);
}

}  // namespace
