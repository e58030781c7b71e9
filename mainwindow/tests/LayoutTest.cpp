#include <gtest/gtest.h>

#include "ReaderWindow.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "vcl/Controls.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

using LayoutTest = ReaderWindowTest;

// The size buttons step the text size one quarter at a time between 2 and 40, and the
// panes are laid out again for each size; reset gives 4.
TEST_F(LayoutTest, SizeButtonsStayWithin2And40AndResetGives4) {
  EnterDefaultBook();
  auto& s = StudyState();
  for (int k = 0; k < 10; ++k) form->VekButton_Scale_Out->Click();
  EXPECT_EQ(s.PageZoom, 2);
  EXPECT_EQ(s.TextFontHeight, 2 * 19 / 4);
  for (int k = 0; k < 50; ++k) form->VekButton_Scale_In->Click();
  EXPECT_EQ(s.PageZoom, 40);
  EXPECT_EQ(form->PbEnglish_1->width(), 40 * 300 / 4);
  form->VekButton_Scale_Reset->Click();
  EXPECT_EQ(s.PageZoom, 4);
  EXPECT_EQ(form->PbEnglish_1->width(), 4 * 300 / 4);
  EXPECT_EQ(form->ImgScbSep_1->x(), 4 * 315 / 4);
  EXPECT_TRUE(form->VekButton_Scale_In->isVisibleTo(form.get()));
}

// Content narrower than its pane is centred without a sideways bar; wider content gets
// the bar, whose place survives a layout with the same range and starts over with a
// new one. The sentence pages are 700 wide and never show a scroll bar.
TEST_F(LayoutTest, PanesAreCentredOrScrolledSideways) {
  EnterDefaultBook();
  auto& s = StudyState();
  const int outer = form->Panel_1_->width();
  const int page = LessonState().PageWidth.Size;
  form->SetTextSize(4);
  int w = page * 4 / 4;
  ASSERT_LT(w, outer);
  EXPECT_FALSE(form->Panel_Operation_Scroll_->isVisibleTo(form.get()));
  EXPECT_EQ(form->Panel_1__->width(), (outer + w) / 2);
  EXPECT_EQ(form->Panel_1__->x(), outer - (outer + w) / 2);

  form->SetTextSize(8);
  w = page * 8 / 4;
  ASSERT_GT(w, outer);
  EXPECT_TRUE(form->Panel_Operation_Scroll_->isVisibleTo(form.get()));
  EXPECT_EQ(form->VekScrollbar_Operation_->Max(), w - outer);
  EXPECT_EQ(form->Panel_1__->x(), 0);
  form->VekScrollbar_Operation_->SetPosition(100);
  EXPECT_EQ(form->Panel_1__->x(), -100);
  form->LayoutStudyPanes();  // a window resize keeps the range
  EXPECT_EQ(form->VekScrollbar_Operation_->Position(), 100);
  form->SetTextSize(9);
  EXPECT_EQ(form->VekScrollbar_Operation_->Position(), 0);
  EXPECT_EQ(form->Panel_1__->x(), 0);

  s.StudyMode = 2;
  form->VekScrollbar_Operation->show();
  form->LayoutStudyPanes();
  EXPECT_FALSE(form->VekScrollbar_Operation->isVisibleTo(form.get()));
  EXPECT_FALSE(form->Panel_Operation_Scroll_->isVisibleTo(form.get()));
}

// A taller window (full screen) gives the reader panes the height gained; the mode's
// buttons stay at the bottom.
TEST_F(LayoutTest, ReaderPanesTakeTheWindowsHeight) {
  EnterDefaultBook();
  const int before = form->PbEnglish_1->height();
  form->Work_Panel->resize(form->Work_Panel->width(), TForm1::kDesignHeight + 200);
  form->SetTextSize(StudyState().PageZoom);
  const int pageHeight = TForm1::kDesignHeight + 200 - TForm1::kTitleBarHeight;
  EXPECT_EQ(form->Vek_Play_1->y(), pageHeight - 76);
  EXPECT_EQ(form->Panel_1_->height(), pageHeight - 80);
  EXPECT_EQ(form->PbEnglish_1->height(), before + 200);
  EXPECT_EQ(form->PbChinese_1->height(), before + 200);
}

}  // namespace
