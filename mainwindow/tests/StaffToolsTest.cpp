#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "LessonWindow.h"
#include "foundation/VekButton.h"
#include "mainwindow/BookRequests.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"
#include "rtl/StringList.h"
#include "testing/StandInServer.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

// Manual services whose sleeps also wait for real work: the disk maker's blocking
// request runs on a real thread while the clock only moves when it sleeps.
class TWaitingServices : public rtl::TManualServices {
 public:
  void Sleep(int ms) override {
    rtl::TManualServices::Sleep(ms);
    WaitForWork(ms);
  }
};

class StaffToolsTest : public LessonWindowTest {
 protected:
  void TearDown() override {
    server.Stop();
    BookRequestState().Reset();
    LessonWindowTest::TearDown();
  }
  standin::TStandInServer server;
};

TEST_F(StaffToolsTest, CommandWordsComeOnlyFromAShiftDoubleClickOfTheRightButton) {
  struct Gesture {
    bool doubleClick;
    Qt::KeyboardModifiers shift;
    Qt::MouseButton button;
  };
  for (const Gesture& g : {Gesture{false, Qt::ShiftModifier, Qt::RightButton},
                           Gesture{true, Qt::ShiftModifier, Qt::LeftButton},
                           Gesture{true, Qt::NoModifier, Qt::RightButton}}) {
    services().InputAnswers.push_back({true, "quorbix"});
    form->PBCheatMouseDown(g.doubleClick, g.shift, g.button);
    services().InputAnswers.clear();
  }
  EXPECT_FALSE(BookRequestState().DiskMakingMode);

  // Words are compared exactly; a cancelled box does nothing.
  for (const auto& [confirmed, word] : std::vector<std::pair<bool, std::string>>{
           {false, "quorbix"}, {true, "Quorbix"}, {true, "quorbix"}, {true, "tromp"}, {true, "quib"}}) {
    services().InputAnswers.push_back({confirmed, word});
    form->PBCheatMouseDown(true, Qt::ShiftModifier, Qt::RightButton);
    if (word == "Quorbix") {
      EXPECT_FALSE(BookRequestState().DiskMakingMode);
    }
  }
  EXPECT_TRUE(BookRequestState().DiskMakingMode);
  EXPECT_TRUE(BookRequestState().BatchMode);
  EXPECT_TRUE(StudyState().DebugMode);
  EXPECT_FALSE(form->Memo1->isHidden());
  EXPECT_FALSE(form->Image_Flash1->isHidden());
}

TEST_F(StaffToolsTest, ClassDiskIsBuiltForTheWholeCourseIdOfTheAddress) {
  const std::string download = folder.Root() + "Download/";
  for (const char* name : {"MivoDisk7_V.nsi", "MivoDisk7_X.nsi"})
    ASSERT_TRUE(rtl::CopyFile(std::string(VIZU_DISK_TEMPLATES) + "/" + name, download + name, false));
  ASSERT_TRUE(rtl::ForceDirectories(download + "Mivo_/BookList"));
  ASSERT_TRUE(rtl::WriteFileBytes(download + "Mivo_/BookList/start.htm", "<html></html>"));
  BookListState().DiskServiceRootUrl = server.Url("");
  server.On("/disk/cname.aspx", standin::TextReply(rtl::Gbk("英语课\r\n")));
  TWaitingServices waiting;

  waiting.InputAnswers.push_back({true, "http://disk.example/class/start.aspx?CourseID=12345"});
  form->MakeClassDisk();
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Query, "courseid=12345");
  const std::string disk = download + "Mivo_Class_12345/";
  rtl::TStringList info;
  ASSERT_TRUE(info.LoadFromFile(disk + "info.ini"));
  EXPECT_EQ(info[0], rtl::Gbk("\"mivo://<cddir>/BookList/index.mht\" \"米沃 - 英语课\" \": [Mivo_Class_12345]\" "
                              "\"米沃网络英语学习平台 7.0\""));
  for (const char* made : {"MivoDisk7_Class_12345_V.nsi", "MivoDisk7_Class_12345_X.nsi", "BookList/start.htm"})
    EXPECT_TRUE(rtl::FileExists(disk + made)) << made;
  for (const char* sub : {"data", "lib"}) EXPECT_TRUE(rtl::DirectoryExists(disk + sub)) << sub;

  waiting.InputAnswers.push_back({true, "http://disk.example/class/start.aspx?courseid=x12"});
  form->MakeClassDisk();
  ASSERT_EQ(waiting.Boxes.size(), 3u);  // two address boxes, then the message
  EXPECT_EQ(waiting.Boxes[0].Caption, rtl::Gbk("起始页面地址"));
  EXPECT_EQ(waiting.Boxes.back().Text, rtl::Gbk("链接内没有courseid标示"));
  EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
