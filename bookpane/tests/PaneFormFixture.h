#pragma once
// A pane's form made in this process, shown in a host widget, with the default book
// in its lesson directory; the services' clock moves only when the test says, and
// blocking transfers wait for the stand-in server's real replies.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Book.h"
#include "PanePress.h"
#include "TransferTestSupport.h"
#include "book/BokInfos.h"
#include "book/ClientSettings.h"
#include "book/LessonData.h"
#include "book/StudyRecord.h"
#include "foundation/UrlOpener.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "study/StudyState.h"
#include "testing/StandInServer.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"

namespace bookpane_test {

// The learner's browser: every address the pane asked it to open.
class TOpenedPages : public vizu::IUrlOpener {
 public:
  bool OpenUrl(const std::string& url) override {
    Opened.push_back(url);
    return true;
  }
  std::vector<std::string> Opened;
};

class TPaneForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vcl::Application().Initialize(); }
  void SetUp() override {
    ASSERT_TRUE(rtl::ForceDirectories(Host() + "LIB"));
    ASSERT_TRUE(rtl::ForceDirectories(Host() + "User"));
    std::ofstream(Host() + "LIB/DefaultTitle.mivo") << "t";
    // The program's pictures are beside the test, as beside the pane's library.
    Book = std::make_unique<bookpane::TBook>(Host(), rtl::ExecutableFolder());
    HostWidget.resize(1000, 640);
    Book->SetParent(&HostWidget);
    Book->SetBounds(0, 0, 1000, 640);
    Book->Create();
    Book->FormCreate();
    HostWidget.show();
    Book->Enter([&] {
      vizu::InitLessonDirectory();
      vizu::CreateStudyRecord(Book->State().UserBase + ".EHR");
      ASSERT_TRUE(vizu::RegisterBookFile(rtl::ExecutableFolder() + "lib/Default.mivo"));
    });
  }
  void TearDown() override {
    Book->Enter([] {
      vizu::FreeLessonData(vizu::StudyState().CurLessonIndex);
      vizu::StudyState().CurLessonIndex = 0;
    });
    Book.reset();
    Server.Stop();
  }
  std::string Host() const { return HostFolder.Path() + "/"; }
  template <class Fn>
  void In(Fn&& fn) {
    bookpane::TPaneScope scope(Book->State());
    fn();
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (auto& b : Services.Boxes) texts.push_back(rtl::GbkToUtf8(b.Text));
    return texts;
  }
  std::vector<standin::TRequest> Posts() {
    std::vector<standin::TRequest> posts;
    for (const auto& r : Server.Requests())
      if (r.Method == "POST") posts.push_back(r);
    return posts;
  }

  standin::TTempFolder HostFolder;
  vizu_test::TStepServices Services;
  standin::TStandInServer Server;
  TOpenedPages Opener;
  rtl::TInstallScope<vizu::IUrlOpener> OpenerScope{Opener};
  QWidget HostWidget;
  std::unique_ptr<bookpane::TBook> Book;
};

}  // namespace bookpane_test
