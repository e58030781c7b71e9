#pragma once
// A pane made in a host folder of its own, on the manual clock; the lesson it opened
// is freed when the test ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Book.h"
#include "PaneFixtures.h"
#include "book/BokInfos.h"
#include "book/LessonData.h"
#include "book/StudyRecord.h"
#include "rtl/Paths.h"
#include "study/StudyState.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"

namespace bookpane_test {

class TPaneBookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vcl::Application().Initialize(); }
  void SetUp() override {
    MakePaneHostFolder(folder());
    if (HasFatalFailure()) return;
    book_ = std::make_unique<bookpane::TBook>(folder(), folder());
  }
  void TearDown() override {
    if (!book_) return;
    book_->Enter([] {
      vizu::FreeLessonData(vizu::StudyState().CurLessonIndex);
      vizu::StudyState().CurLessonIndex = 0;
    });
    book_.reset();
  }
  std::string folder() const { return host_folder_.Path() + "/"; }
  // Lesson 1 of the default book opened in the pane, its study record new.
  void OpenDefaultLesson() {
    book_->Enter([&] {
      vizu::InitLessonDirectory();
      vizu::CreateStudyRecord(book_->State().UserBase + ".EHR");
      ASSERT_TRUE(vizu::RegisterBookFile(rtl::ExecutableFolder() + "lib/Default.mivo"));
      vizu::StudyState().CurLessonIndex = 1;
      ASSERT_TRUE(book_->EnterCurBok_LoadFile(0));
    });
  }

  standin::TTempFolder host_folder_;
  rtl::TManualServices services_;
  std::unique_ptr<bookpane::TBook> book_;
};

}  // namespace bookpane_test
