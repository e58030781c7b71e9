#include <gtest/gtest.h>

#include "LessonWindow.h"
#include "book/BookFile.h"
#include "book/SelectReviewBok.h"
#include "foundation/VekButton.h"
#include "rtl/Installed.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

class TDefaultBookChosen : public IOpenFileDialog {
 public:
  bool Execute(const std::string&, std::string& fileName) override {
    ++Asked;
    fileName = rtl::ExecutableFolder() + "lib/Default.mivo";
    return true;
  }
  int Asked = 0;
};

class ReviewTriggerTest : public LessonWindowTest {};

TEST_F(ReviewTriggerTest, OnlyACtrlDoubleClickAddsABookFromDisk) {
  TDefaultBookChosen chosen;
  rtl::TInstallScope<IOpenFileDialog> useChosen{chosen};
  TSelectReviewBok review;
  form->SelectReviewBok = &review;
  const int32_t before = LessonState().BokInfos->Count;
  form->PBCheatMouseDown(false, Qt::ControlModifier);
  form->PBCheatMouseDown(true, Qt::NoModifier);
  EXPECT_EQ(chosen.Asked, 0);
  form->PBCheatMouseDown(true, Qt::ControlModifier);
  EXPECT_EQ(chosen.Asked, 1);
  TBookFileReader chosenBook;  // every lesson of the chosen book is added
  ASSERT_TRUE(chosenBook.Open(rtl::ExecutableFolder() + "lib/Default.mivo"));
  EXPECT_EQ(LessonState().BokInfos->Count, before + static_cast<int32_t>(chosenBook.Entries.size()));
  EXPECT_EQ(review.VekAdd->Tag, 0);
  form->SelectReviewBok = nullptr;
}

}  // namespace
