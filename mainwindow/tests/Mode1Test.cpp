#include <gtest/gtest.h>

#include <QImage>

#include "ReaderWindow.h"
#include "foundation/VekButton.h"
#include "mainwindow/OperationBar.h"
#include "mainwindow/ReadingModes.h"
#include "study/StudyRules.h"
#include "vcl/Controls.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

using Mode1Test = ReaderWindowTest;

TEST(PausedPlayBase, ResumesOnAWholeSampleFrame) {
  struct TCase {
    int32_t base, played, resumed;
  };
  for (const TCase& c : {TCase{0, 1003, 1000}, {5000, 1003, 6000}, {5000, 0, 5000}, {5000, 4, 5004}, {5000, 3, 5000}})
    EXPECT_EQ(PausedPlayBase(c.base, c.played), c.resumed) << c.base << " + " << c.played;
}

// Play runs the whole lesson from where it stands with the follower on; Pause keeps
// the place and Play goes on from it; Stop goes back to the lesson's start.
TEST_F(Mode1Test, PlayPauseAndStopKeepTheirPlaces) {
  EnterDefaultBook();
  auto& s = StudyState();
  const TLessonRecord& lesson = LessonState().BokInfos->GetLesson(s.CurLessonIndex);
  const int32_t start = lesson.AudioStart, end = lesson.AudioStart + lesson.AudioLength;
  EXPECT_FALSE(form->Reading().Vek_Stop_1->isEnabled());

  form->Reading().Vek_Play_1->Click();
  EXPECT_TRUE(s.PlayingFlag);
  EXPECT_FALSE(s.PausedByUser);
  EXPECT_EQ(Form3->Player->StartPos(), start);
  EXPECT_EQ(s.PlayRangeEnd, end);
  EXPECT_LE(Form3->Player->EndPos(), end);  // the player stops at the file's end
  EXPECT_TRUE(form->Reading().Timer1.Enabled());
  EXPECT_TRUE(form->Reading().Vek_Stop_1->isEnabled());
  EXPECT_TRUE(form->OpBar().VekImageButton_Pause->isVisibleTo(form.get()));

  // Paused somewhere: the base moves by the part played, cut to whole frames.
  s.PlayBasePos = start + 40000;
  form->Reading().Vek_Play_1->Click();
  EXPECT_FALSE(s.PlayingFlag);
  EXPECT_TRUE(s.PausedByUser);
  EXPECT_FALSE(form->Reading().Timer1.Enabled());
  EXPECT_EQ(s.PlayBasePos, PausedPlayBase(start + 40000, VoiceState().PlayPosition));
  const int32_t resumeAt = s.PlayBasePos;
  form->Reading().Vek_Play_1->Click();
  EXPECT_EQ(Form3->Player->StartPos(), resumeAt);

  form->Reading().Vek_Stop_1->Click();
  EXPECT_EQ(s.PlayBasePos, start);
  EXPECT_FALSE(s.PlayingFlag);
  EXPECT_TRUE(s.PausedByUser);
  EXPECT_FALSE(form->Reading().Timer1.Enabled());
  EXPECT_FALSE(form->Reading().Vek_Stop_1->isEnabled());
  EXPECT_EQ(s.CurItemIndex, 1);
}

TEST_F(Mode1Test, PlayWithoutALessonDoesNothing) {
  form->Reading().ImgPlay_1Click();
  EXPECT_FALSE(StudyState().PlayingFlag);
  EXPECT_FALSE(form->Reading().Timer1.Enabled());
}

// Sentence by sentence: the follower ends the play at the end of the sentence heard
// and chooses it for the repeats the hub plays.
TEST_F(Mode1Test, SentenceBySentenceStopsAtTheSentenceHeard) {
  EnterDefaultBook();
  auto& s = StudyState();
  form->Reading().Vek_Reading_Mode_1->Click();
  EXPECT_EQ(UserSettings().ReadingMode1, 1);
  EXPECT_TRUE(form->Reading().Vek_Reading_Mode_1->ActiveLight());
  const TTextItem* item = SpokenItem(2);
  ASSERT_TRUE(item);
  Press(form->Reading().PbEnglish_1, ItemRect(*item, s.LayerScrollY[0]).center());
  services().Advance(50);
  EXPECT_EQ(s.RepeatStart, item->Start);
  EXPECT_EQ(s.RepeatEnd, item->Start + item->Length);
  EXPECT_EQ(Form3->Player->EndPos(), item->Start + item->Length);

  form->Reading().Vek_Reading_Ring_1->Click();
  EXPECT_EQ(UserSettings().ReadingRing1, 1);
  form->Reading().Vek_Reading_Mode_1->Click();
  EXPECT_EQ(UserSettings().ReadingMode1, 0);
  EXPECT_FALSE(s.PlayingFlag);  // the switch stops the run
}

// The language switches show one pane or both, laid out again.
TEST_F(Mode1Test, LanguageSwitchesShowOnePaneOrBoth) {
  EnterDefaultBook();
  auto& s = StudyState();
  form->Reading().ImgChinese_1->Click();
  EXPECT_EQ(s.ShowLayers[1], 0);
  EXPECT_FALSE(form->Reading().PbChinese_1->isVisibleTo(form.get()));
  EXPECT_EQ(form->Reading().PbEnglish_1->width(), LessonState().PageWidth.Size * s.PageZoom / 4);
  form->Reading().ImgChinese_1->Click();
  EXPECT_EQ(s.ShowLayers[1], 1);
  EXPECT_TRUE(form->Reading().PbChinese_1->isVisibleTo(form.get()));
  EXPECT_EQ(form->Reading().PbEnglish_1->width(), s.PageZoom * 300 / 4);
  form->Reading().ImgEnglish_1->Click();
  EXPECT_EQ(s.ShowLayers[0], 0);
  EXPECT_FALSE(form->Reading().PbEnglish_1->isVisibleTo(form.get()));
  EXPECT_TRUE(form->Reading().PbChinese_1->isVisibleTo(form.get()));
}

// The repeat count beside the ring is a skinned box: its picture with the arrows at the
// ends a press lowers or raises the count by, and the count in its middle.
TEST_F(Mode1Test, TheRepeatCountBoxShowsItsPictureAndTheCountItsArrowsSet) {
  WithSkinPictures();
  EnterDefaultBook();
  form->Reading().Vek_Reading_Mode_1->Click();
  vcl::TPaintBox* box = form->Reading().PaintBox_Reading_Count_1;
  ASSERT_TRUE(box->isVisibleTo(form.get()));
  QImage face(QString::fromStdString(folder.Path("lib/Images/skin/reading_count.png")));
  ASSERT_FALSE(face.isNull());
  ASSERT_EQ(box->size(), face.size());
  face = face.convertToFormat(QImage::Format_ARGB32);
  // Where the picture is opaque and the count is not written, the box is the picture.
  auto faceShown = [&](const QImage& shot) {
    int wrong = 0;
    for (int y = 0; y < face.height(); ++y)
      for (int x = 0; x < face.width(); ++x)
        if ((x < 9 || x > 18) && qAlpha(face.pixel(x, y)) == 255 && shot.pixel(x, y) != face.pixel(x, y)) ++wrong;
    return wrong;
  };
  auto countArea = [](const QImage& shot) { return shot.copy(9, 0, 10, shot.height()); };
  const QImage one = box->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(faceShown(one), 0);

  Press(box, QPoint(20, 7));
  EXPECT_EQ(UserSettings().RepeatTimes, 2);
  const QImage two = box->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(faceShown(two), 0);
  EXPECT_NE(countArea(two), countArea(one));
  Press(box, QPoint(3, 7));
  EXPECT_EQ(UserSettings().RepeatTimes, 1);
  EXPECT_EQ(countArea(box->grab().toImage().convertToFormat(QImage::Format_ARGB32)), countArea(one));
}

}  // namespace
