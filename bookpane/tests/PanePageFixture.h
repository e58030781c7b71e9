#pragma once
// The pane in a host window with the first page lesson of the default book opened
// on its operation page, as a command of the page opens it; and a press of the
// learner's mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <fstream>
#include <memory>
#include <string>

#include "Book.h"
#include "PanePress.h"
#include "PaneBookFixture.h"
#include "book/BokInfos.h"
#include "book/ClientSettings.h"
#include "book/LessonData.h"
#include "book/LessonExtras.h"
#include "book/LessonState.h"
#include "book/StudyRecord.h"
#include "rtl/Paths.h"
#include "study/StudyState.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "vcl/Forms.h"

namespace bookpane_test {

// The first lesson of the directory laid out as a page; 0 when there is none.
inline int32_t FirstPageLesson() {
  for (int32_t i = 1; i <= vizu::LessonState().BokInfos->Count; ++i)
    if (vizu::IsFlagSet(vizu::LessonState().BokInfos->GetLesson(i).PageFlags, 1)) return i;
  return 0;
}

class PanePage : public TPaneBookTest {
 protected:
  void SetUp() override {
    TPaneBookTest::SetUp();
    if (HasFatalFailure()) return;
    host_.resize(800, 600);
    book_->SetParent(&host_);
    book_->SetBounds(0, 0, 800, 600);
    book_->Create();
    book_->FormCreate();
  }
  // The default book in the pane's lesson directory; its first page lesson opened by
  // a command the page wrote, which the pane's timer takes and dispatches.
  void OpenPageLesson() {
    bool opened = false;
    book_->OnDispatchLink = [&](const std::string&) {
      vizu::InitLessonDirectory();
      vizu::CreateStudyRecord(book_->State().UserBase + ".EHR");
      ASSERT_TRUE(vizu::RegisterBookFile(rtl::ExecutableFolder() + "lib/Default.mivo"));
      vizu::StudyState().CurLessonIndex = FirstPageLesson();
      ASSERT_GT(vizu::StudyState().CurLessonIndex, 0);
      opened = book_->EnterCurBok_LoadFile(0);
    };
    book_->SetPendingCommand("kmb://lesson");
    services_.Advance(500);
    ASSERT_TRUE(opened);
    ASSERT_FALSE(book_->Panel1Visible());
  }

  QWidget host_;
};

}  // namespace bookpane_test
