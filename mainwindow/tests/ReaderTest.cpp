#include <QMenu>
#include <gtest/gtest.h>

#include <set>

#include "ReaderWindow.h"
#include "mainwindow/LessonPanels.h"
#include "foundation/VekButton.h"
#include "mainwindow/ReadingModes.h"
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
  for (vcl::TPaintBox* box : {form->Reading().PbEnglish_1, form->Reading().PbChinese_1}) {
    EXPECT_TRUE(box->isVisibleTo(form.get())) << box->objectName().toStdString();
    EXPECT_GT(InkPixels(box), 500) << box->objectName().toStdString();
  }
  EXPECT_EQ(form->Reading().PbEnglish_1->width(), s.PageZoom * 300 / 4);
  EXPECT_EQ(form->Reading().PbChinese_1->x(), s.PageZoom * 330 / 4);
  EXPECT_EQ(form->Reading().PbChinese_1->width(), s.PageZoom * 220 / 4);

  const TTextItem* first = SpokenItem(0);
  const TTextItem* target = SpokenItem(1);
  ASSERT_TRUE(first && target);
  const QRect place = ItemRect(*target, s.LayerScrollY[0]);
  Press(form->Reading().PbEnglish_1, place.center());

  EXPECT_EQ(s.PlayRangeStart, target->Start);
  EXPECT_EQ(s.PlayRangeEnd, target->Start + target->Length);
  EXPECT_EQ(Form3->Player->StartPos(), target->Start);
  EXPECT_EQ(Form3->Player->EndPos(), target->Start + target->Length);
  EXPECT_FALSE(s.PausedByUser);
  EXPECT_TRUE(form->Reading().Vek_Stop_1->isEnabled());
  ASSERT_TRUE(form->Reading().Timer1.Enabled());

  services().Advance(50);
  EXPECT_EQ(s.CurSentencePos, target->Start);
  EXPECT_EQ(s.NextBoundaryPos, target->Start + target->Length);
  const QRect now = ItemRect(*target, s.LayerScrollY[0]);
  EXPECT_GT(HighlightPixels(form->Reading().PbEnglish_1, now), 20);
  EXPECT_EQ(HighlightPixels(form->Reading().PbEnglish_1, ItemRect(*first, s.LayerScrollY[0])), 0);
  // The translation of the sentence heard is marked too.
  bool translated = false;
  for (const TTextItem& it : PageViewState().TextItems[1])
    if (it.Start == target->Start && !it.Text.empty())
      translated = translated || HighlightPixels(form->Reading().PbChinese_1, ItemRect(it, s.LayerScrollY[1])) > 0;
  EXPECT_TRUE(translated);
}

// A click on an empty place plays nothing; a right click over a sentence opens its
// menu without playing; a click on the Chinese pane with Chinese hidden does nothing.
TEST_F(ReaderTest, ClicksBesideTheSentencesPlayNothing) {
  EnterDefaultBook();
  auto& s = StudyState();
  const int32_t before = s.PlayRangeStart;
  Press(form->Reading().PbEnglish_1, QPoint(form->Reading().PbEnglish_1->width() - 2, form->Reading().PbEnglish_1->height() - 2));
  EXPECT_EQ(s.PlayRangeStart, before);
  EXPECT_FALSE(form->Reading().Timer1.Enabled());

  const TTextItem* item = SpokenItem(0);
  ASSERT_TRUE(item);
  Press(form->Reading().PbEnglish_1, ItemRect(*item, s.LayerScrollY[0]).center(), Qt::RightButton);
  EXPECT_FALSE(form->Reading().Timer1.Enabled());
  EXPECT_TRUE(form->Reading().Pop_Follow->isVisible());
  form->Reading().PopupMenu_Study->hide();

  s.ShowLayers[1] = 0;
  for (const TTextItem& it : PageViewState().TextItems[1])
    if (!it.Text.empty()) {
      Press(form->Reading().PbChinese_1, ItemRect(it, s.LayerScrollY[1]).center());
      break;
    }
  EXPECT_FALSE(form->Reading().Timer1.Enabled());
}

// A right click on a sentence and "播放" from its menu play that sentence as continuous
// play: the follower marks it, and the run stops at its end.
TEST_F(ReaderTest, TheMenusPlayPlaysTheSentenceRightClickedToItsEnd) {
  EnterDefaultBook();
  auto& s = StudyState();
  const TTextItem* target = SpokenItem(2);
  ASSERT_TRUE(target);
  BindVoiceHub();
  ChooseFromMenuOf(*target, form->Reading().Pop_Play);
  EXPECT_EQ(s.PlayRangeStart, target->Start);
  EXPECT_EQ(s.PlayRangeEnd, target->Start + target->Length);
  Slice();
  EXPECT_EQ(s.CurSentencePos, target->Start);
  for (int i = 0; i < 2000 && form->Reading().Timer1.Enabled(); ++i) Slice();
  EXPECT_FALSE(form->Reading().Timer1.Enabled()) << "the end of the sentence was not heard";
  UnbindVoiceHub();
}

// "跟读" from the menu of a sentence follows that sentence in mode 2.
TEST_F(ReaderTest, TheMenusFollowReadsTheSentenceRightClicked) {
  EnterDefaultBook();
  const TTextItem* target = SpokenItem(2);
  ASSERT_TRUE(target);
  ChooseFromMenuOf(*target, form->Reading().Pop_Follow);
  auto& s = StudyState();
  EXPECT_EQ(s.StudyMode, 2);
  EXPECT_EQ(s.CurSentencePos, target->Start);
  EXPECT_EQ(LessonSentence(s.StudyCursor)->Start, target->Start);
}

// A Shift-click takes the sentence under the point to follow-reading from either pane,
// as a plain click plays it from either.
TEST_F(ReaderTest, AShiftClickOnEitherPaneTakesTheSentenceToFollowReading) {
  EnterDefaultBook();
  auto& s = StudyState();
  for (int layer : {2, 1}) {
    if (s.StudyMode != 1) form->Lesson().VekButton_1_T->Click();
    ASSERT_EQ(s.StudyMode, 1);
    const TTextItem* spoken = SpokenItem(1);
    ASSERT_TRUE(spoken);
    const TTextItem* item = nullptr;
    for (const TTextItem& it : PageViewState().TextItems[static_cast<size_t>(layer - 1)])
      if (it.Start == spoken->Start && !it.Text.empty()) {
        item = &it;
        break;
      }
    ASSERT_TRUE(item) << layer;
    Press(layer == 1 ? form->Reading().PbEnglish_1 : form->Reading().PbChinese_1,
          ItemRect(*item, s.LayerScrollY[static_cast<size_t>(layer - 1)]).center(), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(s.StudyMode, 2) << layer;
    EXPECT_EQ(s.CurSentencePos, spoken->Start) << layer;
    form->Reading().Vek_Stop_2->Click();
  }
}

// Played through on the virtual sound card at the slowest, normal and fastest speed
// with noise mixed in, the mark is always on the sentence whose audio is heard.
TEST_F(ReaderTest, TheMarkStaysOnTheSentenceHeardAtEverySpeed) {
  EnterDefaultBook();
  auto& s = StudyState();
  for (TAWPlaySpeedType speed : {psVerySlow, psNormal, psVeryFast}) {
    SCOPED_TRACE(static_cast<int>(speed));
    Form3->Player->SetPlaySpeed(speed);
    Form3->Player->SetNoiseMixVol(nv5);
    form->Reading().Vek_Stop_1->Click();
    form->Reading().Vek_Play_1->Click();
    services().Advance(200);  // the voice form starts the player
    std::set<int32_t> heard;
    for (int tick = 0; tick < 200 && s.PlayingFlag; ++tick) {
      if (auto out = virtualAudio.LastOutput()) out->Step(1);
      services().Advance(50);
      const int32_t pos = s.PlayBasePos + VoiceState().PlayPosition;
      if (s.CurSentencePos <= 0) continue;
      ASSERT_LE(s.CurSentencePos, pos) << tick;
      ASSERT_LT(pos, s.NextBoundaryPos) << tick;
      heard.insert(s.CurSentencePos);
    }
    EXPECT_GE(heard.size(), 2u);
  }
}

}  // namespace
