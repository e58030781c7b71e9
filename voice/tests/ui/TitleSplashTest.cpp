/*
 * Checks how a book's title splash begins and ends, with a real Qt panel and image, the virtual
 * sound card and a manual clock. ShowTitle copies the sound out of the title file into A$.mivo and
 * shows the image; the splash then ends by its timer, by a click, or about three seconds after the
 * sound has finished. In each case the tests expect OnTitleDone once for that splash and the
 * copied sound file to be gone.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include "../VoiceTestSupport.h"
#include "BookFixtures.h"
#include "PackageFixtures.h"
#include "foundation/BookWavList.h"
#include "rtl/ByteRecord.h"
#include "vcl/Forms.h"
#include "voice/TitleSplash.h"

using namespace vizu;

namespace {

class TitleSplash : public vizu::testing::VoiceTest {
 protected:
  void SetUp() override {
    VoiceTest::SetUp();
    vcl::Application().Initialize();
    rtl::TInstalled<rtl::IAppServices>::Install(&services);  // the manual clock, not Qt's
    panel = std::make_unique<QWidget>();
    panel->resize(800, 600);
    // The panel owns the image as its child, so a plain pointer is enough and resetting the panel
    // deletes both.
    image = new QWidget(panel.get());
    image->resize(200, 100);
    image->hide();
    panel->show();
    conv = std::make_unique<TXaudioPlayerThread>();
    splash = std::make_unique<TTitleSplash>(*conv);
    splash->OnTitleDone = [this](TXaudioPlayerThread* sender) {
      EXPECT_EQ(sender, conv.get());
      ++done;
    };
  }
  void TearDown() override {
    // The splash was built on a reference to conv and has to go first. Drain then handles whatever
    // the three left in the message queue.
    splash.reset();
    conv.reset();
    panel.reset();
    services.Drain();
    VoiceTest::TearDown();
  }

  // A title file whose header places `sound` behind a 2000-byte picture area.
  std::string TitleFile(const std::string& sound) {
    // The header takes 888 bytes. Offsets 72 and 76 give the picture's place and size, 80 and 84
    // those of the sound, which follows at 888 + 2000 = 2888.
    std::string bytes(888, '\0');
    rtl::PutI32(bytes.data() + 72, 888);
    rtl::PutI32(bytes.data() + 76, 2000);
    rtl::PutI32(bytes.data() + 80, 2888);
    rtl::PutI32(bytes.data() + 84, static_cast<int32_t>(sound.size()));
    bytes += std::string(2000, 'p') + sound;
    EXPECT_TRUE(rtl::WriteFileBytes(dir + "title.mivo", bytes));
    return dir + "title.mivo";
  }
  void Press(QWidget* w) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }

  std::unique_ptr<QWidget> panel;
  QWidget* image = nullptr;
  std::unique_ptr<TXaudioPlayerThread> conv;
  std::unique_ptr<TTitleSplash> splash;
  int done = 0;
};

TEST_F(TitleSplash, AShortSoundLeavesTheSplashToItsTimer) {
  const std::string sound(1000, 's');
  splash->ShowTitle(TitleFile(sound), dir + "A$.mivo", image, panel.get());
  std::string copied;
  ASSERT_TRUE(rtl::ReadFileBytes(dir + "A$.mivo", copied));
  EXPECT_EQ(copied, sound);
  EXPECT_TRUE(image->isVisible());
  EXPECT_EQ(image->cursor().shape(), Qt::PointingHandCursor);
  // Tag is 1 when the splash is left to its timer; with the playable sound in the next test it is
  // 0.
  EXPECT_EQ(splash->Timer1.Tag, 1);
  services.Advance(999);
  EXPECT_EQ(done, 0);
  services.Advance(1);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(rtl::FileExists(dir + "A$.mivo"));
  EXPECT_TRUE(panel->isVisible());  // the event's handler takes it away

  // A title file that is not there: no sound, the same timer.
  splash->ShowTitle(dir + "missing.mivo", dir + "A$.mivo", image, panel.get());
  EXPECT_FALSE(rtl::FileExists(dir + "A$.mivo"));
  services.Advance(1000);
  EXPECT_EQ(done, 2);
}

TEST_F(TitleSplash, AClickEndsTheSoundAndTheSplash) {
  const std::string mp3 = fixtures::MakeContentPackage(fixtures::SampleBook()).Mp3;
  splash->ShowTitle(TitleFile(mp3), dir + "A$.mivo", image, panel.get());
  EXPECT_EQ(splash->Timer1.Tag, 0);
  // The click has to land while the sound is playing, so the test waits until the device has
  // blocks queued.
  ASSERT_TRUE(services.RunUntil([] {
    auto out = audio::VirtualAudio().LastOutput();
    return out && out->Queued() > 0;
  }));
  Press(image);
  // A click makes the splash hide the panel itself, whereas the timer leaves it to the event's
  // handler.
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(rtl::FileExists(dir + "A$.mivo"));
  services.Drain();
  EXPECT_TRUE(audio::VirtualAudio().LastOutput()->Closed());
  // No timer still running may report the end a second time.
  services.Advance(5000);
  EXPECT_EQ(done, 1);
}

TEST_F(TitleSplash, TheSplashStaysAboutThreeSecondsAfterItsSound) {
  const std::string mp3 = fixtures::MakeContentPackage(fixtures::SampleBook()).Mp3;
  splash->ShowTitle(TitleFile(mp3), dir + "A$.mivo", image, panel.get());
  ASSERT_TRUE(services.RunUntil([&] {
    // Each check of the condition plays one more block, which carries the sound to its end; only
    // then is TimerSoundEnd enabled.
    if (auto out = audio::VirtualAudio().LastOutput()) out->Step(1);
    return splash->TimerSoundEnd.Enabled();
  }));
  // The wait is a timer: the message loop runs on while the picture stays.
  services.Advance(2999);
  EXPECT_EQ(done, 0);
  EXPECT_TRUE(panel->isVisible());
  services.Advance(1);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(rtl::FileExists(dir + "A$.mivo"));
  // The two seconds of sound were played whole.
  EXPECT_EQ(audio::VirtualAudio().LastOutput()->Played().size(), 2u * 22050 * 2);
}

}  // namespace
