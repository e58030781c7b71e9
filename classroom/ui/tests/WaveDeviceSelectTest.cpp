/*
 * Runs the shared chooser dialogue in its uses as list of recording devices, playback devices or
 * room servers, and as star reward, and checks what each choice changes. The dialogue is modal, so
 * a test first registers its answer and then makes the call that opens the form; the answer clicks
 * on the live form and the call returns its result. Virtual audio devices show which inputs and
 * outputs are open, and a manual clock steps the timer that opens the microphone again. The form
 * outlives a single call, so state left from one use can reach the next.
 */
#include "classui/WaveDeviceSelect.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/VirtualAudio.h"
#include "audio/WavFile.h"
#include "book/ClientSettings.h"
#include "foundation/AppGlobals.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "rtl/Streams.h"
#include "testing/ManualServices.h"
#include "testing/TempFolder.h"
#include "transport/AudioSettings.h"
#include "transport/WaveInClass.h"
#include "transport/WavePlayClass.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/QtText.h"
#include "voice/AdvancedwavPlayer.h"
#include "voice/AdvancedwavRec.h"
#include "voice/VizuVoiceControl.h"

using namespace vizu;

namespace {

// Turns the UTF-8 literals into the GBK bytes that the form's captions and the server labels hold.
std::string G(const char* utf8) { return rtl::Gbk(utf8); }

using Answer = std::function<void(TFormWaveDevice&)>;

// What the learner does once the chooser is on screen.
void Then(Answer answer) {
  // This has to be called before the function that opens the dialogue. The cast is unchecked, so
  // the next dialogue to open must be the chooser and no other.
  vcl::AnswerNextDialog([answer](QDialog& d) { answer(static_cast<TFormWaveDevice&>(d)); });
}

void PickAndConfirm(TFormWaveDevice& form, int index) {
  QTest::mouseClick(form.Choices[static_cast<size_t>(index)], Qt::LeftButton, {}, QPoint(6, 10));
  QTest::mouseClick(form.OkButton, Qt::LeftButton, {}, QPoint(10, 10));
}

// Escape on the choice that has the focus, as the learner presses it.
void PressEscape(TFormWaveDevice& form) {
  // Without a focused child the key goes to the form itself, so a null focus widget is never used.
  QWidget* focus = form.focusWidget() ? form.focusWidget() : &form;
  QTest::keyClick(focus, Qt::Key_Escape);
}

std::vector<std::string> ShownChoices(const TFormWaveDevice& form) {
  std::vector<std::string> shown;
  // Choices can hold buttons that are not in use, so the hidden ones are left out. Visibility is
  // asked relative to the form, whose own state does not matter then.
  for (QRadioButton* r : form.Choices)
    if (r->isVisibleTo(&form)) shown.push_back(r->text().toStdString());
  return shown;
}

// The latency shown later is roundTrips divided by answers, 90 / 3 = 30 ms. The second text is the
// host, which is how a test recognises the English label.
TRoomServerRecord Server(const std::string& host, const std::string& label, int64_t roundTrips, int32_t answers) {
  TRoomServerRecord r;
  r.Host = host;
  r.Text1 = label;
  r.Text2 = host;
  r.RoundTripSum = roundTrips;
  r.AnswerCount = answers;
  return r;
}

class DeviceChooser : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    // The main loop's timers on a clock of the test's, once the application is up.
    services = std::make_unique<rtl::TManualServices>();
    program.AppRootPath = folder.Path() + "/";
    card.SetStepped(true);
    card.SetDeviceCount(3);
    const std::string book = folder.Path() + "/book.wav";
    // The book file has to be on disk before InitVoiceEngine gets its path; the assertion below
    // confirms that the player could open it.
    rtl::WriteFileBytes(book, audio::MakeWavBytes(audio::MakePcmFormat(22050), std::string(44100, '\0')));
    form3 = std::make_unique<TForm3>();
    InitVoiceEngine(folder.Path() + "/user.rec", book, "");
    ASSERT_TRUE(form3->Player->Opened());
  }
  // The order counts: the form's timer may still be running from the test and is stopped while the
  // clock exists, then the players and the voice form go, then the shared input if there is one.
  // The clock goes last, as the others may still hold timers on it.
  void TearDown() override {
    FormWaveDevice().ReopenInputTimer.SetEnabled(false);
    CloseWavePlayer();
    form3.reset();
    if (SharedWaveIn) SharedWaveIn->Close();
    services.reset();
  }
  void AddServers(const std::vector<TRoomServerRecord>& servers) {
    // The list is reached only between LockList and UnlockList, so the reference must not be used
    // after the unlock.
    auto& list = program.RoomServerList.LockList();
    list.insert(list.end(), servers.begin(), servers.end());
    program.RoomServerList.UnlockList();
  }
  // The number of the newest wave-in device when it is open, else -1.
  int OpenInput() {
    // Before the first recording there is no device at all, hence the null check; a device that
    // was closed counts as not open.
    auto d = card.LastInput();
    return d && !d->Closed() ? d->Number() : -1;
  }

  // Declared first and so destroyed last: the folder is removed only after everything that may use
  // its files.
  standin::TTempFolder folder;
  rtl::TInstalledCopy<TProgramState> program;
  rtl::TInstalledCopy<TClientSettings> client;
  rtl::TInstalledCopy<TAudioSettings> audioSettings;
  rtl::TInstalledCopy<audio::TVirtualAudio> card;
  std::unique_ptr<rtl::TManualServices> services;
  std::unique_ptr<TForm3> form3;
};

}  // namespace

TEST_F(DeviceChooser, ThreeVirtualDevicesAreListedWithTheStoredOneCheckedAndTheChoiceOpensTheMicrophone) {
  // The stored number is set before recording starts, so that the microphone opens on device 1 and
  // the later change to 2 can be seen.
  AudioSettings().WaveInDeviceID = 1;
  ASSERT_TRUE(form3->Recorder->StartChatInput());
  ASSERT_EQ(OpenInput(), 1);

  std::vector<std::string> shown;
  bool secondChecked = false, secondFocused = false;
  // This runs inside SelectRecordingDevice below. It fills the locals by reference, which works
  // because the call returns before they go out of scope.
  Then([&](TFormWaveDevice& form) {
    shown = ShownChoices(form);
    secondChecked = form.Choices[1]->isChecked() && !form.Choices[0]->isChecked();
    secondFocused = form.focusWidget() == form.Choices[1];
    EXPECT_EQ(OpenInput(), -1);  // released while the learner chooses
    // Each choice adds 20 pixels to the fixed part, so three make 60 + 41 + 40 = 141.
    EXPECT_EQ(form.height(), 20 * 3 + 41 + 40);
    PickAndConfirm(form, 2);
  });
  EXPECT_EQ(SelectRecordingDevice(), 2);
  EXPECT_EQ(shown, (std::vector<std::string>{"Virtual input 1", "Virtual input 2", "Virtual input 3"}));
  EXPECT_TRUE(secondChecked);
  EXPECT_TRUE(secondFocused);
  EXPECT_EQ(FormWaveDevice().Caption(), G("录音设备"));
  EXPECT_EQ(AudioSettings().WaveInDeviceID, 2);
  EXPECT_EQ(OpenInput(), 2);

  // The playback list: the player, the recorder's playback and the room's voices
  // open again on the chosen output.
  AudioSettings().WaveOutDeviceID = 0;
  OpenWavePlayer();
  Then([&](TFormWaveDevice& form) {
    EXPECT_EQ(ShownChoices(form), (std::vector<std::string>{"Virtual output 1", "Virtual output 2", "Virtual output 3"}));
    EXPECT_TRUE(form.Choices[0]->isChecked());
    PickAndConfirm(form, 1);
  });
  EXPECT_EQ(SelectPlaybackDevice(), 1);
  EXPECT_EQ(AudioSettings().WaveOutDeviceID, 1);
  int openOnOne = 0;
  // The card also lists devices that were closed earlier, so only open outputs are counted. Each
  // must be number 1, and there must be three of them, one for each user of the output.
  for (const audio::TVirtualDevice& d : card.Devices())
    if (!d.IsInput() && !d.Closed()) {
      EXPECT_EQ(d.Number(), 1);
      ++openOnOne;
    }
  EXPECT_EQ(openOnOne, 3);
}

TEST_F(DeviceChooser, EscapeKeepsTheDeviceOrTheServer) {
  AudioSettings().WaveInDeviceID = 1;
  AudioSettings().WaveOutDeviceID = 2;
  ASSERT_TRUE(form3->Recorder->StartChatInput());
  Then(PressEscape);
  // -1 means that nothing was chosen. It must not be stored, as the unchanged setting on the next
  // line shows.
  EXPECT_EQ(SelectRecordingDevice(), -1);
  EXPECT_EQ(AudioSettings().WaveInDeviceID, 1);
  EXPECT_EQ(OpenInput(), 1);  // open again, on the same device

  Then(PressEscape);
  EXPECT_EQ(SelectPlaybackDevice(), -1);
  EXPECT_EQ(AudioSettings().WaveOutDeviceID, 2);

  AddServers({Server("a.example", "A", 90, 3), Server("b.example", "B", 90, 3), Server("c.example", "C", 90, 3)});
  // The middle server is made current, so falling back to the first or last entry would be
  // noticed.
  SetCurrentRoomServer("b.example");
  Then(PressEscape);
  SelectRoomServer();
  EXPECT_EQ(program.CurrentRoomServer.Host, "b.example");
  EXPECT_EQ(GetCurrentRoomServerHost(), "b.example");
}

TEST_F(DeviceChooser, TheMicrophoneOpensAgainInTimerStepsOnceTheDeviceHasClosed) {
  AudioSettings().WaveInDeviceID = 1;
  ASSERT_TRUE(form3->Recorder->StartChatInput());
  // A newer recorder holds the microphone now: the voice form's release leaves it open.
  auto holder = std::make_unique<TAdvancedwavRec>();
  ASSERT_TRUE(holder->StartChatInput());

  Then([](TFormWaveDevice& form) { PickAndConfirm(form, 2); });
  // The manual clock moves only when it is advanced, so an unchanged tick shows that the call
  // returned without waiting for the device to close.
  const uint64_t before = services->TickMs();
  EXPECT_EQ(SelectRecordingDevice(), 2);
  EXPECT_EQ(services->TickMs(), before);  // the call waited for nothing
  // The new number is already the chosen one, but the input still runs on device 1 because the
  // second recorder holds it.
  EXPECT_EQ(OpenInput(), 1);
  services->Advance(30);
  EXPECT_EQ(OpenInput(), 1);  // still held

  holder->StopChatInput();
  EXPECT_EQ(OpenInput(), -1);
  // Ten milliseconds are enough for the next timer step, which finds the device closed, opens
  // number 2 and turns the timer off.
  services->Advance(10);
  EXPECT_EQ(OpenInput(), 2);
  EXPECT_FALSE(FormWaveDevice().ReopenInputTimer.Enabled());
}

TEST_F(DeviceChooser, AChosenServerBecomesTheCurrentOneAndAnEmptyListSaysSo) {
  // No server: nothing to pick, nothing stored.
  Then([](TFormWaveDevice& form) {
    EXPECT_TRUE(form.LabelHint->isVisibleTo(&form));
    EXPECT_EQ(form.LabelHint->text(), vcl::ToQString(G("未找到服务器切换")));
    EXPECT_EQ(form.height(), 41 + 60);
    QTest::mouseClick(form.OkButton, Qt::LeftButton, {}, QPoint(10, 10));
  });
  // 0 is also the index of a first entry, so the result alone does not show that nothing was
  // picked; the empty host does.
  EXPECT_EQ(SelectRoomServer(), 0);
  EXPECT_EQ(program.CurrentRoomServer.Host, "");

  AddServers({Server("a.example", G("电信"), 90, 3), Server("b.example", G("网通"), 0, 0),  // b never answered
              Server("c.example", G("教育网"), 100, 4)});
  SetCurrentRoomServer("a.example");
  std::vector<QString> hints;
  Then([&](TFormWaveDevice& form) {
    EXPECT_EQ(ShownChoices(form).size(), 3u);
    EXPECT_TRUE(form.Choices[0]->isChecked());
    for (QRadioButton* r : form.Choices) hints.push_back(r->toolTip());
    PickAndConfirm(form, 1);
  });
  EXPECT_EQ(SelectRoomServer(), 1);
  // The latencies are 90 / 3 = 30 and 100 / 4 = 25. The server without answers has no average, so
  // its hint is empty instead of a division by zero, yet it can still be chosen.
  EXPECT_EQ(hints, (std::vector<QString>{"IP a.example   Latency 30ms", "", "IP c.example   Latency 25ms"}));
  EXPECT_EQ(program.CurrentRoomServer.Host, "b.example");
  EXPECT_EQ(GetCurrentRoomServerHost(), "b.example");

  // In this language the choices show the second text, which Server fills with the host.
  client.ClientLanguage = 1;  // English labels
  Then([](TFormWaveDevice& form) {
    EXPECT_EQ(form.Choices[2]->text(), "c.example");
    EXPECT_TRUE(form.Choices[1]->isChecked());
    PickAndConfirm(form, 1);  // the same server: nothing to switch
  });
  EXPECT_EQ(SelectRoomServer(), 1);
}

TEST_F(DeviceChooser, StarsAddOnlyWhatTheStudentLacks) {
  struct Case {
    const char* name;
    int given;
    Answer act;
    int expect;
  };
  // Stars stand 50 pixels apart from x = 30 and are clicked 18 further in, so star 5 is at 30 +
  // 200 + 18 = 248. The star is copied into the returned function, which runs after clickStar has
  // returned.
  auto clickStar = [](int star) {
    return [star](TFormWaveDevice& form) {
      QTest::mouseClick(form.PaintBoxStar, Qt::LeftButton, {}, QPoint(30 + 50 * (star - 1) + 18, 50));
      QTest::mouseClick(form.RewardButton, Qt::LeftButton, {}, QPoint(10, 10));
    };
  };
  // The result is the chosen star less those already given, never below zero: 5 - 3 = 2, while 1 -
  // 3 gives 0. Closing or escaping gives 0 even after star 4 was clicked with one given, which
  // would otherwise be 3.
  const Case cases[] = {
      {"given 3, star 5", 3, clickStar(5), 2},
      {"given 3, star 1", 3, clickStar(1), 0},
      {"given 0, star 4", 0, clickStar(4), 4},
      {"given 5, star 5", 5, clickStar(5), 0},
      {"star 4, then closed", 1,
       [](TFormWaveDevice& form) {
         QTest::mouseClick(form.PaintBoxStar, Qt::LeftButton, {}, QPoint(30 + 150 + 18, 50));
         QTest::mouseClick(form.CloseButton, Qt::LeftButton, {}, QPoint(10, 10));
       },
       0},
      {"star 4, then escape", 1,
       [](TFormWaveDevice& form) {
         QTest::mouseClick(form.PaintBoxStar, Qt::LeftButton, {}, QPoint(30 + 150 + 18, 50));
         QTest::keyClick(&form, Qt::Key_Escape);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Then(c.act);
    EXPECT_EQ(ChooseRewardStars(G("小明"), c.given), c.expect);
  }

  // Hovering the fourth star shows four, a student with three sees one more to give.
  Then([](TFormWaveDevice& form) {
    // The move is sent by hand, with no button held, to the fourth star at x = 198; the global
    // point is mapped from the same local one so that the two agree.
    QMouseEvent move(QEvent::MouseMove, QPointF(30 + 150 + 18, 50), form.PaintBoxStar->mapToGlobal(QPointF(198, 50)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(form.PaintBoxStar, &move);
    EXPECT_EQ(form.HoverStars, 4);
    const QImage shown = form.PaintBoxStar->grab().toImage();
    // The samples are taken at the middles of stars four and five, at x = 198 and 248 and y = 54,
    // so the lit star and the one after it are compared.
    const QColor fourth = shown.pixelColor(30 + 150 + 18, 36 + 18), fifth = shown.pixelColor(30 + 200 + 18, 36 + 18);
    EXPECT_GT(fourth.red(), 200);
    EXPECT_LT(fourth.blue(), 100);  // gold
    EXPECT_EQ(fifth, QColor(Qt::white));
    form.ButtonCancelClick();
  });
  // Four stars were shown for a student with three, but the dialogue was cancelled, so the one
  // star is not given.
  EXPECT_EQ(ChooseRewardStars(G("小明"), 3), 0);
  // A list after the stars is a list again.
  Then([](TFormWaveDevice& form) {
    // It is the same form as for the stars, so the mode and the reward button have to be set back
    // when a list opens.
    EXPECT_EQ(form.Mode, 0);
    EXPECT_FALSE(form.RewardButton->isVisibleTo(&form));
    PickAndConfirm(form, 0);
  });
  EXPECT_EQ(SelectPlaybackDevice(), 0);
}

TEST_F(DeviceChooser, ButtonFacesAreRoundedAndAsSeeThroughAsTheirGrey) {
  struct Case {
    const char* name;
    const vcl::TPicture& face;
    int body;
  };
  TFormWaveDevice& form = FormWaveDevice();
  const Case cases[] = {{"ok", form.OkButton->PictureDefault(), 225},
                        {"ok, pointer over", form.OkButton->PictureOver(), 250},
                        {"reward", form.RewardButton->PictureDefault(), 195}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage& image = c.face.Image();
    ASSERT_EQ(image.width(), 80);
    // Clear corners show the rounding, and the point 8 pixels in at half height lies within the
    // body, where the alpha has to be the one listed for that face.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(79, image.height() - 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(8, image.height() / 2)), c.body);
  }
}
