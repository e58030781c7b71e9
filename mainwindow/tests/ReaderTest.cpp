#include <QMenu>
#include <gtest/gtest.h>

#include "ReaderWindow.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "vcl/Controls.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

using ReaderTest = ReaderWindowTest;

// Entering the default book lays its text out in both panes, English on the left and
// the translation beside it, both painted; a click on a sentence plays exactly its
// audio on the voice engine and the follower marks it in the highlight colour, while
// a sentence not being heard stays unmarked.
TEST_F(ReaderTest, TheDefaultBookShowsInBothPanesAndAClickedSentencePlaysHighlighted) {
  EnterDefaultBook();
  auto& s = StudyState();
  EXPECT_TRUE(s.ShowLayers[0]);
  EXPECT_TRUE(s.ShowLayers[1]);
  ASSERT_FALSE(PageViewState().TextItems[0].empty());
  ASSERT_FALSE(PageViewState().TextItems[1].empty());
  for (vcl::TPaintBox* box : {form->PbEnglish_1, form->PbChinese_1}) {
    EXPECT_TRUE(box->isVisibleTo(form.get())) << box->objectName().toStdString();
    EXPECT_GT(InkPixels(box), 500) << box->objectName().toStdString();
  }
  EXPECT_EQ(form->PbEnglish_1->width(), s.PageZoom * 300 / 4);
  EXPECT_EQ(form->PbChinese_1->x(), s.PageZoom * 330 / 4);
  EXPECT_EQ(form->PbChinese_1->width(), s.PageZoom * 220 / 4);

  const TTextItem* first = SpokenItem(0);
  const TTextItem* target = SpokenItem(1);
  ASSERT_TRUE(first && target);
  const QRect place = ItemRect(*target, s.LayerScrollY[0]);
  Press(form->PbEnglish_1, place.center());

  EXPECT_EQ(s.PlayRangeStart, target->Start);
  EXPECT_EQ(s.PlayRangeEnd, target->Start + target->Length);
  EXPECT_EQ(Form3->Player->StartPos(), target->Start);
  EXPECT_EQ(Form3->Player->EndPos(), target->Start + target->Length);
  EXPECT_FALSE(s.PausedByUser);
  EXPECT_TRUE(form->Vek_Stop_1->isEnabled());
  ASSERT_TRUE(form->Timer1.Enabled());

  services().Advance(50);
  EXPECT_EQ(s.CurSentencePos, target->Start);
  EXPECT_EQ(s.NextBoundaryPos, target->Start + target->Length);
  const QRect now = ItemRect(*target, s.LayerScrollY[0]);
  EXPECT_GT(HighlightPixels(form->PbEnglish_1, now), 20);
  EXPECT_EQ(HighlightPixels(form->PbEnglish_1, ItemRect(*first, s.LayerScrollY[0])), 0);
  // The translation of the sentence heard is marked too.
  bool translated = false;
  for (const TTextItem& it : PageViewState().TextItems[1])
    if (it.Start == target->Start && !it.Text.empty())
      translated = translated || HighlightPixels(form->PbChinese_1, ItemRect(it, s.LayerScrollY[1])) > 0;
  EXPECT_TRUE(translated);
}

// A click on an empty place plays nothing; a right click over a sentence opens its
// menu without playing; a click on the Chinese pane with Chinese hidden does nothing.
TEST_F(ReaderTest, ClicksBesideTheSentencesPlayNothing) {
  EnterDefaultBook();
  auto& s = StudyState();
  const int32_t before = s.PlayRangeStart;
  Press(form->PbEnglish_1, QPoint(form->PbEnglish_1->width() - 2, form->PbEnglish_1->height() - 2));
  EXPECT_EQ(s.PlayRangeStart, before);
  EXPECT_FALSE(form->Timer1.Enabled());

  const TTextItem* item = SpokenItem(0);
  ASSERT_TRUE(item);
  Press(form->PbEnglish_1, ItemRect(*item, s.LayerScrollY[0]).center(), Qt::RightButton);
  EXPECT_FALSE(form->Timer1.Enabled());
  EXPECT_TRUE(form->Pop_Follow->isVisible());
  form->PopupMenu_Study->hide();

  s.ShowLayers[1] = 0;
  for (const TTextItem& it : PageViewState().TextItems[1])
    if (!it.Text.empty()) {
      Press(form->PbChinese_1, ItemRect(it, s.LayerScrollY[1]).center());
      break;
    }
  EXPECT_FALSE(form->Timer1.Enabled());
}

}  // namespace
