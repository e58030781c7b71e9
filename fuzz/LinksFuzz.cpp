// Product links as pages, second starts and the classroom hand them over: the rules
// the dispatcher reads from a link, and a homework link's reply. Whatever the text,
// the names it yields stay bare and the helper commands stay the helper's own.
#include <cstdlib>

#include "FuzzTarget.h"
#include "mainwindow/LinkActions.h"
#include "rtl/StringList.h"

namespace {

bool Bare(const std::string& name) {
  return name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vizu;
  const std::string text(fuzz::Bytes(data, size));
  const std::string link = WebFormOfLink(text);
  ClassifyLink(link);
  const TLinkPath path = SplitLinkPath(link);
  ParsePanelLink(link);
  const int32_t code = FirewallCommandCode(link);
  if (code != 0 && (code < 1024 || code > 1026)) std::abort();
  if (!Bare(LocalCourseFileName(path.Last)) || !Bare(BookPageName(path.Last))) std::abort();

  rtl::TStringList lines;
  lines.SetText(text);
  ReadHomeworkLinkReply(lines).Opens();
  return 0;
}

void VizuFuzzWriteSeeds(const std::filesystem::path& dir) {
  using vizu::fuzz::WriteSeed;
  WriteSeed(dir, "dictionary.txt", "mivo://client.mivo.example/home/?PanelID=5&w=400&h=300&url=http://d/p.aspx?a=1&b=2");
  WriteSeed(dir, "book-list.txt", "mivo://client.mivo.example/lists/List57.mivo?PanelID=3&CONTENTID=102&ItemID=4");
  WriteSeed(dir, "class.txt", "http://client.mivo.example/room/GroupInfo.aspx?id=7");
  WriteSeed(dir, "firewall.txt", "http://client.mivo.example/FireWallCode.aspx?CodeID=1025");
  WriteSeed(dir, "course-page.txt", "mivo://<UrlWorkDir>/unit_task_aspx.htm");
  WriteSeed(dir, "record.txt", "mivo:///?Record=lesson.rec");
  WriteSeed(dir, "homework-reply.txt",
            "<Homeworkact>1\r\n<Filehost>http://f\r\n<Homeworkacturl>http://a\r\n<HomeworkTitle>T\r\n"
            "<FatherItemNumber>3\r\n<error>no%20set\r\n<BookUrl>http://client.mivo.example/homework/x.aspx\r\n");
}
