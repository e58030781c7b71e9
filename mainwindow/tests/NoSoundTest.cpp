// A machine without a sound device: the lesson plays on the virtual sound card, in
// time, and the learner is told once that nothing will be heard.
#include <gtest/gtest.h>

#include <algorithm>

#include "ReaderWindow.h"
#include "foundation/VekButton.h"
#include "mainwindow/SoundNotice.h"
#include "mainwindow/ReadingModes.h"
#include "testing/RefusingSoundHardware.h"
#include "vcl/Controls.h"

using namespace vizu;
using namespace vizu::lessontest;

namespace {

class NoSoundTest : public ReaderWindowTest {
 protected:
  int NoticesShown() {
    return static_cast<int>(std::count_if(services().Boxes.begin(), services().Boxes.end(),
                                          [](const auto& box) { return box.Text == TNoSoundNotice::Text(); }));
  }

  standin::TRefusingSoundHardware hardware;
  TNoSoundNotice notice;
  rtl::TInstallScope<audio::INoSoundHardwareListener> useNotice{notice};
};

TEST_F(NoSoundTest, AClickedSentencePlaysToItsEndOnTheVirtualCardAndTheLearnerIsToldOnce) {
  EnterDefaultBook();
  BindVoiceHub();
  auto& s = StudyState();
  const TTextItem* target = SpokenItem(1);
  ASSERT_TRUE(target);
  for (int click = 1; click <= 2; ++click) {
    SCOPED_TRACE(click);
    Press(form->Reading().PbEnglish_1, ItemRect(*target, s.LayerScrollY[0]).center());
    ASSERT_TRUE(s.PlayingFlag);
    // Far more slices than the sentence has blocks: only a play that never ends runs out.
    for (int slice = 0; slice < 5000 && s.PlayingFlag; ++slice) Slice();
    // The sentence is no longer marked as playing: the follower has stopped.
    EXPECT_FALSE(s.PlayingFlag);
    EXPECT_FALSE(form->Reading().Timer1.Enabled());
    EXPECT_FALSE(Form3->Player->Playing());
    EXPECT_GE(Form3->Player->PlayedPos(), target->Start + target->Length);
  }
  EXPECT_TRUE(virtualAudio.LastOutput());
  EXPECT_EQ(hardware.Opens, 1);
  EXPECT_EQ(NoticesShown(), 1);
  UnbindVoiceHub();
}

}  // namespace
