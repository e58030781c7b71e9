// Publishing a saved lesson: two uploads and the publish request on a stand-in file
// service; a failed upload registers nothing.
#include <gtest/gtest.h>

#include "BookFixtures.h"
#include "TransferTestSupport.h"
#include "authoring_tools/MakerPublish.h"
#include "book/BookListFile.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Random.h"

using namespace vizu;

namespace {

// Each test has its own folder, saved book and server. The service URL is process-wide, so it is
// set before each test and reset after it.
class MakerPublish : public ::testing::Test {
 protected:
  void SetUp() override {
    BookListState().FileServiceRootUrl = server.Url("");
    ASSERT_TRUE(rtl::WriteFileBytes(book, "RIFF book in its MP3 form"));
  }
  void TearDown() override {
    server.Stop();
    BookListState().Reset();
  }
  // What the run left in temp/ besides nothing.
  std::vector<std::string> TempFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path("temp"))) names.push_back(e.path().string());
    return names;
  }
  vizu_test::TStepServices services;
  fixtures::TFixtureFolder folder;
  standin::TStandInServer server;
  // Needs folder already built. Members are initialised in the order of their declaration, so this
  // one must stay below it.
  const std::string book = folder.Path("saved.mivo");
};

TEST_F(MakerPublish, CoverAndBookGoUpThenTheCoursewareIsRegisteredUnderItsTitle) {
  // The replies are served in turn, the cover's first and the book's second. The address runs from
  // "http" to the end of its line: "saved: " and the second line are dropped, while the space in
  // "c 1.jpg" stays and is sent as %20.
  server.On("/Tool/Client/Upload/", std::vector<standin::TReply>{standin::TextReply("saved: http://files.test/c 1.jpg\r\nx"),
                                                                 standin::TextReply("http://files.test/b.mivo\r\n")});
  server.On("/Tool/Client/Courseware/publish/", standin::TextReply("ok"));
  ASSERT_TRUE(PublishCourseware(book, rtl::Gbk("第一 课"), "JPEG bytes"));
  std::vector<standin::TRequest> sent = server.Requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NE(sent[0].Body.find("JPEG bytes"), std::string::npos);
  EXPECT_NE(sent[0].Body.find(".jpg\""), std::string::npos);
  EXPECT_NE(sent[1].Body.find("RIFF book in its MP3 form"), std::string::npos);
  EXPECT_NE(sent[1].Body.find(".mivo\""), std::string::npos);
  EXPECT_EQ(sent[2].Method, "GET");
  EXPECT_EQ(sent[2].Path, "/Tool/Client/Courseware/publish/");
  // The title is encoded from its GBK bytes, so its first character gives %b5%da rather than three
  // UTF-8 bytes.
  EXPECT_EQ(sent[2].Query,
            "name=%b5%da%d2%bb%20%bf%ce&imgUrl=http%3a%2f%2ffiles.test%2fc%201.jpg"
            "&fileUrl=http%3a%2f%2ffiles.test%2fb.mivo");
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_TRUE(services.Boxes.empty());
}

TEST_F(MakerPublish, AFailedUploadRegistersNothing) {
  struct {
    std::vector<standin::TReply> uploads;
    size_t bookUploads;
  } cases[] = {
      {{standin::TextReply("", 500)}, 0},
      {{standin::TextReply("http://files.test/c.jpg"), standin::TextReply("", 500)}, 1},
  };
  for (auto& c : cases) {
    // A server for each case keeps the requests of one case out of the other's count.
    standin::TStandInServer service;
    BookListState().FileServiceRootUrl = service.Url("");
    service.On("/Tool/Client/Upload/", c.uploads);
    service.On("/Tool/Client/Courseware/publish/", standin::TextReply("ok"));
    services.Boxes.clear();
    EXPECT_FALSE(PublishCourseware(book, "title", "JPEG bytes"));
    size_t books = 0;
    for (const standin::TRequest& r : service.Requests()) {
      // A publish request would have a different path and fail here, so this also shows that
      // nothing was registered.
      EXPECT_EQ(r.Path, "/Tool/Client/Upload/");
      if (r.Body.find(".mivo\"") != std::string::npos) ++books;
    }
    // Compares only whether the book was sent, not how often, so repeated tries do not fail the
    // test.
    EXPECT_EQ(books > 0, c.bookUploads > 0);
    ASSERT_EQ(services.Boxes.size(), 1u);
    EXPECT_EQ(services.Boxes[0].Text, rtl::Gbk("发布失败"));
    EXPECT_TRUE(TempFiles().empty());
    service.Stop();
  }
}

// Random names are drawn a bounded number of times.
TEST_F(MakerPublish, RandomNamesGiveUpWhenEveryDrawIsTaken) {
  // With the same number for every draw, the drawn names are equal too, and a single existing file
  // blocks them all.
  class TSameNumber : public rtl::IRandomSource {
   public:
    uint32_t Next32() override { return 7; }
  } same;
  // Stays installed until the test ends, so the publish call below draws from this source as well.
  rtl::TInstallScope<rtl::IRandomSource> scope(same);
  const std::string temp = folder.Path("temp/");
  const std::string name = FreeRandomName(temp, ".mivo");
  ASSERT_FALSE(name.empty());
  ASSERT_TRUE(rtl::WriteFileBytes(name, "taken"));
  EXPECT_EQ(FreeRandomName(temp, ".mivo"), "");
  EXPECT_FALSE(PublishCourseware(book, "title", "JPEG bytes"));
  // Without a free name the publishing stops before its first upload.
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
