/*
 * Tests saving course pages for use off line, against a local HTTP server, and turning browser
 * archives into plain text. The saver fetches a page through an archive callback, stores its
 * pictures, follows its links and rewrites both to the saved copies. Pages with mp3 go through the
 * user instead: the page is opened in a browser and a prompt waits for the saved file. The fixture
 * supplies the server, the prompt answers and a list of opened addresses.
 */
#include "classlogic/OfflinePages.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TransferTestSupport.h"
#include "foundation/BlockingTransfers.h"
#include "rtl/StringList.h"
#include "rtl/Streams.h"
#include "testing/TempFolder.h"

using namespace vizu;
using vizu_test::Reply;

namespace {

class OfflinePages : public vizu_test::TTransferTest {
 protected:
  std::string folder_ = Dir + "/disk/";
  // Serves as the image host, so pictures on the test server count as ones to save.
  std::string host_ = "127.0.0.1:" + std::to_string(Server.Port());
  std::vector<std::string> opened_;

  TOfflinePageSaver Saver() {
    TOfflineSites sites;
    sites.ImageHost = host_;
    sites.UserService = Server.Url("/");
    // The browser's archive of a page, as far as these pages go: its text.
    auto archive = [](const std::string& Url, const std::string& File) {
      HttpGetToFile(Url, File);
      return true;
    };
    // Opened addresses are only recorded. The callback holds the fixture's this pointer, so a
    // saver must not outlive its test.
    return TOfflinePageSaver(sites, archive, [this](const std::string& Url) { opened_.push_back(Url); });
  }
  size_t RequestsTo(const std::string& Path) {
    size_t n = 0;
    // Adds the comparison as 0 or 1, which counts the requests for that path.
    for (auto& r : Server.Requests()) n += r.Path == Path;
    return n;
  }
  std::vector<std::string> Lines(const std::string& Name) {
    rtl::TStringList list;
    list.LoadFromFile(folder_ + Name);
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
    return out;
  }
};

}  // namespace

TEST_F(OfflinePages, PagesAndPicturesAreSavedOnceAndLinksPointAtTheSavedFolder) {
  const std::string img = "http://" + host_ + "/img/a.jpg";
  // The picture and page2 each appear twice, to show that repeats are not fetched again. The last
  // link leads to another host and must stay as it is.
  Server.On("/course/index.asp", Reply(200, "Content-Location: " + Server.Url("/course/index.asp") +
                                                "\r\n<img src=\"" + img + "\"><img src=\"" + img +
                                                "\">\r\n<a href=\"page2.asp?id=3\">one</a>\r\n"
                                                "<a href=\"page2.asp?id=3\">two</a>\r\n"
                                                "<a href=\"task.aspx?id=1\">task</a>\r\n"
                                                "<a href=\"http://other.example/x/y.htm\">away</a>\r\n"));
  Server.On("/course/page2.asp", Reply(200, "<img src=\"" + img + "\">\r\n"));
  Server.On("/course/task.aspx", Reply(200, "task\r\n"));
  // No page links here. The saver itself asks for the video page that belongs to a task link, with
  // the same id.
  Server.On("/course/taskvideo.aspx", Reply(200, "video\r\n"));
  Server.On("/img/a.jpg", Reply(200, "JPEG"));

  TOfflinePageSaver saver = Saver();
  ASSERT_TRUE(saver.SavePagesOffline(Server.Url("/course/index.asp"), folder_));

  // File names come from the address: page2.asp?id=3 becomes page2_asp_id3.mht, with the dot and
  // question mark turned into underscores and the equals sign dropped. The Content-Location line
  // ends up blank.
  EXPECT_EQ(Lines("index.mht"),
            (std::vector<std::string>{"", "<img src=\"Files/1.jpg\"><img src=\"Files/1.jpg\">",
                                      "<a href=\"mivo://<UrlWorkDir>/page2_asp_id3.mht\">one</a>",
                                      "<a href=\"mivo://<UrlWorkDir>/page2_asp_id3.mht\">two</a>",
                                      "<a href=\"mivo://<UrlWorkDir>/task_aspx_id1.mht\">task</a>",
                                      "<a href=\"http://other.example/x/y.htm\">away</a>"}));
  EXPECT_EQ(Lines("page2_asp_id3.mht"), std::vector<std::string>{"<img src=\"Files/1.jpg\">"});
  EXPECT_EQ(Lines("taskvideo_aspx_id1.mht"), std::vector<std::string>{"video"});
  // Two links to page2 and three uses of the picture, over two pages, lead to one request each.
  EXPECT_EQ(RequestsTo("/course/page2.asp"), 1u);
  EXPECT_EQ(RequestsTo("/img/a.jpg"), 1u);
  EXPECT_TRUE(std::filesystem::exists(folder_ + "Files/1.jpg"));
  ASSERT_FALSE(Services.Boxes.empty());
  EXPECT_EQ(Services.Boxes.back().Text, "ok");
  EXPECT_FALSE(saver.Busy());
}

TEST_F(OfflinePages, APageWithMp3IsSavedByTheUserAndACancelEndsThePrompt) {
  Server.On("/course/listen.asp", Reply(200, "<embed src=\"http://audio.example/a.mp3\">\r\n"));
  {
    // The user saves the page from the browser at the second prompt.
    Services.InputAnswers = {{true, ""}, {true, ""}};
    TOfflinePageSaver saver(TOfflineSites{}, [](const std::string& Url, const std::string& File) {
      HttpGetToFile(Url, File);
      return true;
    }, [this](const std::string& Url) {
      opened_.push_back(Url);
      // Writing index.htm at the second opening stands for the user's save. The prompt stops once
      // that file is there, so exactly two openings are expected.
      if (opened_.size() == 2) rtl::TStringList().SaveToFile(folder_ + "index.htm");
    });
    ASSERT_TRUE(saver.SavePagesOffline(Server.Url("/course/listen.asp"), folder_));
    EXPECT_EQ(opened_.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(folder_ + "index.htm"));
  }
  // A user who cancels ends the prompt; the archive is kept as it came.
  std::filesystem::remove_all(folder_);
  opened_.clear();
  Services.InputAnswers = {{false, ""}};
  TOfflinePageSaver saver = Saver();
  ASSERT_TRUE(saver.SavePagesOffline(Server.Url("/course/listen.asp"), folder_));
  // The browser opens before the prompt is answered, so even a cancel leaves one opening.
  EXPECT_EQ(opened_.size(), 1u);
  EXPECT_EQ(Lines("index.mht"), std::vector<std::string>{"<embed src=\"http://audio.example/a.mp3\">"});
}

// The browser's archive as it writes it: the page quoted-printable, a picture in
// base64. The page's lines come back whole; the picture's part is left alone.
TEST(ArchiveText, QuotedPrintablePagesBecomePlainLinesAndOtherPartsStay) {
  standin::TTempFolder temp;
  const std::string file = temp.Path() + "/a.mht";
  // The headers before the first part must come back byte for byte. They declare the boundary
  // --B--, and since MIME puts two more dashes before it, the parts begin with ----B--.
  const std::string head =
      "From: <Saved by Blink>\r\nSnapshot-Content-Location: http://h/a.htm\r\nContent-Type: multipart/related;\r\n"
      "\ttype=\"text/html\";\r\n\tboundary=\"--B--\"\r\n\r\n\r\n";
  // Covers the decoding cases: =3D and lowercase =3d become an equals sign, and an equals sign at
  // a line's end joins it to the next, even inside an address. The picture part is marked
  // quoted-printable too, so its encoding alone must not get it decoded.
  rtl::WriteFileBytes(file, head +
                                "----B--\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                                "<a href=3D\"http://h/page2.asp?id=3D3\">next</a><img src=3D\"http:/=\r\n/h/p.jpg\">\r\n"
                                "caf=C3=A9 =3d=\r\n\r\n"
                                "----B--\r\nContent-Type: image/jpeg\r\nContent-Transfer-Encoding: quoted-printable\r\n"
                                "Content-Location: http://h/p.jpg\r\n\r\n=FF=D8\r\n"
                                "----B----\r\n");
  ASSERT_TRUE(MakeArchiveTextPlain(file));
  std::string out;
  ASSERT_TRUE(rtl::ReadFileBytes(file, out));
  // The page part is now labelled 8bit, because its body is no longer encoded and a reader that
  // trusted the old label would decode it twice. The bytes of é appear raw, and =FF=D8 in the
  // picture is untouched.
  EXPECT_EQ(out, head +
                     "----B--\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
                     "<a href=\"http://h/page2.asp?id=3\">next</a><img src=\"http://h/p.jpg\">\r\n"
                     "caf\xC3\xA9 =\r\n"
                     "----B--\r\nContent-Type: image/jpeg\r\nContent-Transfer-Encoding: quoted-printable\r\n"
                     "Content-Location: http://h/p.jpg\r\n\r\n=FF=D8\r\n"
                     "----B----\r\n");
}
