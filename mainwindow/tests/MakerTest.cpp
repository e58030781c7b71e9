// The courseware maker in the main window: reached after the "quib" word, and end to
// end: spoken sentences imported and timed, the book saved and shown as a lesson,
// whose second sentence plays its own speech on the virtual card.
#include <QCoreApplication>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QMouseEvent>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "CompositionRoot.h"
#include "LessonWindow.h"
#include "TransferTestSupport.h"
#include "audio/WavFile.h"
#include "authoring/SolidJpeg.h"
#include "authoring/StyleTags.h"
#include "authoring_ui/MakerFrame.h"
#include "authoring_ui/MakerPictures.h"
#include "book/BookListFile.h"
#include "book/LessonData.h"
#include "book/PagePanes.h"
#include "book/WavChartBox.h"
#include "foundation/BookWavList.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/AccountPanel.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/HintPanel.h"
#include "mainwindow/LessonPanels.h"
#include "mainwindow/MakerPanel.h"
#include "mainwindow/StaffTools.h"
#include "mainwindow/Shell.h"
#include "mainwindow/WebPanels.h"
#include "mainwindow/WindowChrome.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "testing/TempFolder.h"
#include "testing/FileSizeLimit.h"
#include "testing/RealInput.h"
#include "testing/SpokenVoice.h"
#include "vcl/Dialogs.h"
#include "vcl/Graphics.h"

namespace vizu::lessontest {

namespace {

class MakerTest : public LessonWindowTest {
 protected:
  void SetUp() override {
    virtualAudio.SetKeepPlayed(true);
    LessonWindowTest::SetUp();
  }
  TFrame_MivoMaker& Frame() { return *form->Maker().Frame_MivoMaker1; }
  TMivoMaker& Maker() { return Frame().Maker(); }
  // A press at from, a drag to to and a release on the maker's page, as the mouse gives them.
  void DragOnPage(QPoint from, QPoint to) {
    vcl::TPaintBox& page = *Frame().PaintBox_Maker;
    QMouseEvent press(QEvent::MouseButtonPress, from, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, to, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    for (QMouseEvent* event : {&press, &move, &release}) QCoreApplication::sendEvent(&page, event);
  }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : services().Boxes) texts.push_back(box.Text);
    return texts;
  }
  // The program's picture reader, as its start installs it.
  TQtMakerPictures pictures;
  rtl::TInstallScope<IMakerPictures> picturesScope{pictures};
  void OpenMaker() {
    services().InputAnswers.push_back({true, "quib"});
    form->Staff().PBCheatMouseDown(true, Qt::ShiftModifier, Qt::RightButton);
    ASSERT_FALSE(form->Chrome().VekButton_Panel_Maker->isHidden());
    form->Chrome().VekButton_Panel_Maker->Click();
  }
  // The window on the screen, its panels laid out.
  void ShowWindow() {
    form->show();
    QCoreApplication::sendPostedEvents();
  }
  // The next file dialog chooses path.
  static void ChooseInNextDialog(const std::string& path) {
    vcl::AnswerNextDialog([path](QDialog& dialog) {
      auto& files = static_cast<QFileDialog&>(dialog);
      files.selectFile(QString::fromStdString(path));
      static_cast<QDialog&>(files).accept();
    });
  }
  // A sentence spoken by espeak-ng at 22050 Hz; empty when the tools are missing.
  std::string Speak(const std::string& stem, const std::string& text) {
    const std::string raw = folder.Path(stem + "-raw.wav"), wav = folder.Path(stem + ".wav");
    const std::string cmd = "espeak-ng -w '" + raw + "' '" + text + "' >/dev/null 2>&1 && sox '" + raw +
                            "' -r 22050 -c 1 -b 16 '" + wav + "' >/dev/null 2>&1";
    audio::TWaveFormatEx format{};
    std::string samples;
    if (std::system(cmd.c_str()) != 0 || !audio::ReadWavFile(wav, format, samples)) return std::string();
    return samples;
  }
  // What the card receives for a range of the open lesson's audio.
  std::string PlayRange(int32_t from, int32_t to) {
    auto dev = virtualAudio.LastOutput();
    dev->ClearPlayed();
    Form3->Player->SetStartPos(from);
    Form3->Player->SetEndPos(to);
    Form3->Player->Play();
    while (dev->Step(1) == 1) services().Drain();
    services().Drain();
    return dev->Played();
  }
};

using standin::spoken::Likeness;

TEST_F(MakerTest, TheQuibWordShowsTheMakerButtonWhichOpensANewCourseware) {
  OpenMaker();
  EXPECT_FALSE(form->Panel_Maker->isHidden());
  EXPECT_EQ(form->Chrome().NavigationState, 5);
  EXPECT_FALSE(Frame().PaintBox_Maker->isHidden());
  ASSERT_EQ(Maker().Items.size(), 1u);
  EXPECT_EQ(Maker().Items[0].Payload, kNewTextBoxPayload);
  EXPECT_EQ(StudyState().HintKind, 13);  // the first tutorial hint
}

// Each maker step's hint points at the control it is about: the pointer's tip touches
// the control's top-left corner, and the window shows through the pointer's white.
TEST_F(MakerTest, TheHintPointerTouchesTheControlOfTheMakersStep) {
  WithSkinPictures();
  OpenMaker();
  QWidget& icon = *form->Hint().Panel_HintIcon;
  auto tipAt = [&](QWidget* control) { return control->mapTo(form.get(), QPoint(0, 0)); };
  ASSERT_EQ(StudyState().HintKind, 13);
  ASSERT_TRUE(icon.isVisibleTo(form.get()));
  EXPECT_EQ(icon.pos() + QPoint(5, 50), tipAt(Frame().PaintBox_Maker));

  icon.hide();
  const QImage window = form->grab().toImage();  // what the pointer lies over
  icon.show();
  const QImage shown = form->Hint().PaintBox_HintIcon->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(44, 54));
  const QColor body = shown.pixelColor(20, 30), corner = shown.pixelColor(42, 52);
  EXPECT_EQ(body, QColor(255, 102, 0));  // inside the arrow
  EXPECT_EQ(corner, window.pixelColor(icon.pos() + QPoint(42, 52)));
  // It only shows the way: a press on it reaches what lies beneath.
  QWidget* pressed = form->childAt(icon.pos() + QPoint(20, 30));
  EXPECT_TRUE(pressed && pressed != &icon && !icon.isAncestorOf(pressed));

  // The text typed passes fifty letters: the next step is the sentence splitter.
  Frame().Memo_Temp->insertPlainText(QString(60, QLatin1Char('a')));
  ASSERT_EQ(StudyState().HintKind, 14);
  EXPECT_EQ(icon.pos() + QPoint(5, 50), tipAt(Frame().ToolButton_Sep_Text));
}

// The hints about the audio speak of the wave below them: once the audio tools show,
// the hint comes to rest above them, also when it was up before they came.
TEST_F(MakerTest, TheHintRestsAboveTheAudioTools) {
  ShowWindow();
  form->resize(TForm1::kDesignWidth, TForm1::kDesignHeight);
  OpenMaker();
  services().Advance(3000);  // the first hint has come to rest at the bottom
  QWidget& hint = *form->Hint().Panel_Hint;
  ASSERT_TRUE(hint.isVisible());
  EXPECT_EQ(hint.geometry().bottom(), TForm1::kDesignHeight - 33 - 1);
  Maker().TutorialStage = 4;
  form->resize(TForm1::kDesignWidth, TForm1::kDesignHeight);
  Frame().ToolButton_Open_WavChatClick();
  ASSERT_EQ(StudyState().HintKind, 16);
  const int tools = Frame().Panel_Wav->mapTo(form.get(), QPoint(0, 0)).y();
  EXPECT_LE(hint.geometry().bottom(), tools);
  EXPECT_GT(hint.geometry().bottom(), tools - 10);
}

// The classroom frame's side of the maker button, one line per call.
class TDockedFrame : public TAbsentClassroomFrame {
 public:
  void SetFrameWidth(int width) override { Calls.push_back("FrameWidth " + std::to_string(width)); }
  void SetRightStripWidth(int width) override { Calls.push_back("RightStrip " + std::to_string(width)); }
  void SetNavigationState(int state) override { Calls.push_back("State " + std::to_string(state)); }
  void ArrangeUserPanels() override { Calls.push_back("ArrangeUserPanels"); }
  std::vector<std::string> Calls;
};

// The maker button leaves the open lesson, docks the classroom frame at its side
// width, fits the skinned scroll bar to the panel and keeps a courseware already
// begun; only a hidden page starts a new one.
TEST_F(MakerTest, TheMakerButtonLeavesTheLessonFitsItsBarAndDocksTheClassroom) {
  TDockedFrame frame;
  rtl::TInstallScope<IClassroomFrame> frameScope{frame};
  frame.SetDockWidth(135);
  // The program's own bar pictures and track template, as the window loads them.
  TVekScrollbar& bar = *Frame().ScrollBar_Maker;
  GiveProgramBarPictures(bar);
  ASSERT_GT(bar.PictureArrowUp().Height(), 0);
  StudyState().CurLessonIndex = AddBook(defaultBook);
  form->EnterMode(0);
  ASSERT_TRUE(LessonIsOpen());

  OpenMaker();
  EXPECT_FALSE(LessonIsOpen());
  EXPECT_TRUE(form->Panel_Lessons->isHidden());
  QWidget* inFront = form->Work_Panel->childAt(form->Panel_Maker->geometry().center());
  EXPECT_TRUE(inFront == form->Panel_Maker || form->Panel_Maker->isAncestorOf(inFront));
  EXPECT_EQ(frame.Calls, (std::vector<std::string>{"State 5", "FrameWidth 135", "RightStrip 3", "ArrangeUserPanels"}));
  EXPECT_EQ(form->Chrome().PnlTool->geometry(),
            QRect(form->Chrome().Left_Panel->geometry().right() + 1, form->Chrome().Left_Panel->y(), 135,
                  form->Chrome().Left_Panel->height()));
  EXPECT_TRUE(form->Chrome().PnlTool->isHidden());

  const int panelHeight = form->Panel_Maker->height();
  EXPECT_EQ(bar.height(), panelHeight);
  EXPECT_EQ(bar.PictureScroll().Height(),
            panelHeight - bar.PictureArrowUp().Height() - bar.PictureArrowDn().Height());

  // Entered again with the page showing: the work and the track stay as they were.
  Maker().Text() = "<0,0,0,16,0,0>Begun";
  const qint64 track = bar.PictureScroll().Image().cacheKey();
  form->Chrome().VekButton_Panel_Maker->Click();
  EXPECT_EQ(Maker().Text(), "<0,0,0,16,0,0>Begun");
  EXPECT_EQ(bar.PictureScroll().Image().cacheKey(), track);

  Frame().PaintBox_Maker->hide();
  form->Chrome().VekButton_Panel_Maker->Click();
  EXPECT_EQ(Maker().Text(), kNewTextBoxPayload);

  // A wide screen's work area: the bar follows the taller panel, the frame docks wider.
  TWideScreen wide;
  rtl::TInstallScope<IScreenInfo> screenScope{wide};
  form->Chrome().Maximised = true;
  form->ScreenResize();
  ASSERT_EQ(form->Panel_Maker->height(), 1050 - TForm1::kTitleBarHeight);
  EXPECT_EQ(bar.height(), form->Panel_Maker->height());
  frame.Calls.clear();
  form->Chrome().VekButton_Panel_Maker->Click();
  EXPECT_EQ(frame.Calls[1], "FrameWidth 210");
}

// Timing against the real player: the first click plays from the selection, the
// second pauses it and gives the tag the range played so far.
TEST_F(MakerTest, TimingClicksFollowThePlayerOnTheVirtualCard) {
  OpenMaker();
  const std::string tone = folder.Path("tone.wav");
  ASSERT_TRUE(audio::WriteWavFile(tone, audio::MakePcmFormat(22050), fixtures::MakeTone(22050, 3000)));
  ASSERT_TRUE(Maker().InsertAudio(tone, 0));
  Maker().Text() = "<0,0,0,16,0,0>One<0,0,0,16,0,0>Two";
  Frame().ToolButton_Wav_SepClick();
  for (int k = 0; k < 20; ++k) Slice();  // a second of the program
  ASSERT_TRUE(Form3->Player->Playing());
  Frame().ToolButton_Wav_SepClick();
  EXPECT_TRUE(Form3->Player->Paused());
  std::string text = Maker().Text();
  const TTextStyle first = ReadLeadingTag(text);
  EXPECT_EQ(first.AudioStart, 0);
  EXPECT_GT(first.AudioEnd, 22050);
  EXPECT_LT(first.AudioEnd, 2 * 44100);
  EXPECT_EQ(Maker().TimingMark, first.AudioEnd + 4);
  Frame().ToolButton_StopClick();
  EXPECT_FALSE(Form3->Player->Playing());
}

// A long recording is converted off the window's thread: the click comes back at
// once, the window goes on taking typed text, the bar follows the conversion, and the
// document takes the audio only when it is done.
TEST_F(MakerTest, ALongImportLeavesTheWindowFreeShowsItsProgressAndLandsAtTheEnd) {
  OpenMaker();
  const std::string tone = fixtures::MakeTone(44100, 20000), path = folder.Path("long.wav");
  std::string stereo;
  for (size_t k = 0; k + 1 < tone.size(); k += 2) stereo.append(tone, k, 2).append(tone, k, 2);
  ASSERT_TRUE(audio::WriteWavFile(path, audio::MakePcmFormat(44100, 2), stereo));
  Frame().ToolButton_Open_WavChat->click();
  QProgressBar& bar = *Frame().ProgressBar_Import;
  EXPECT_TRUE(bar.isHidden());
  std::vector<int> shown;
  QObject::connect(&bar, &QProgressBar::valueChanged, [&shown](int v) { shown.push_back(v); });

  const size_t boxes = services().Boxes.size();
  ChooseInNextDialog(path);
  Frame().ToolButton_Openwave->click();
  ASSERT_TRUE(Maker().Importing());
  EXPECT_FALSE(bar.isHidden());
  EXPECT_FALSE(Frame().SaveButton->isEnabled());
  EXPECT_FALSE(Frame().ToolButton_Play->isEnabled());
  EXPECT_EQ(Maker().AudioSize(), 512);
  Frame().Memo_Temp->insertPlainText("Hi");
  EXPECT_NE(Maker().Items[0].Payload.find("Hi"), std::string::npos);

  ASSERT_TRUE(services().RunUntil([&] { return !Maker().Importing(); }));
  ASSERT_FALSE(shown.empty());
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](int v) { return v > 0 && v < 100; }));
  EXPECT_TRUE(bar.isHidden());
  EXPECT_TRUE(Frame().SaveButton->isEnabled());
  EXPECT_TRUE(Frame().ToolButton_Play->isEnabled());
  EXPECT_EQ(Maker().AudioSize(), 20 * 44100 + 512);
  EXPECT_EQ(Maker().PairCount(), (Maker().AudioSize() / 2 + 20) / 21);
  audio::TWaveFormatEx format{};
  std::string audio;
  ASSERT_TRUE(audio::ReadWavFile(Maker().WorkFile, format, audio));
  EXPECT_EQ(audio.size(), static_cast<size_t>(Maker().AudioSize()));
  EXPECT_EQ(audio.substr(audio.size() - 512), std::string(512, '\0'));
  EXPECT_EQ(services().Boxes.size(), boxes);  // no refusal
}

// Starting a new courseware while an import runs drops the import; the new page's
// silence stays as it is.
TEST_F(MakerTest, ANewCoursewareDropsARunningImport) {
  OpenMaker();
  const std::string path = folder.Path("long.wav");
  ASSERT_TRUE(audio::WriteWavFile(path, audio::MakePcmFormat(44100), fixtures::MakeTone(44100, 10000)));
  Frame().ToolButton_Open_WavChat->click();
  ChooseInNextDialog(path);
  Frame().ToolButton_Openwave->click();
  ASSERT_TRUE(Maker().Importing());
  Frame().ToolButton1->click();
  EXPECT_FALSE(Maker().Importing());
  EXPECT_TRUE(Frame().ProgressBar_Import->isHidden());
  EXPECT_TRUE(Frame().ToolButton_Openwave->isEnabled());
  services().Drain();
  EXPECT_EQ(Maker().AudioSize(), 512);
  EXPECT_FALSE(rtl::FileExists(Maker().WorkFile + ".new"));
}

// Through the maker's buttons the author's work survives mistakes: a book the maker
// refuses leaves the page and the recording, and a save on a full disk says so and
// keeps the book saved before; the same save goes through once there is room.
TEST_F(MakerTest, ARefusedOpenAndASaveOnAFullDiskKeepTheAuthorsWork) {
  OpenMaker();
  const std::string tone = folder.Path("tone.wav");
  ASSERT_TRUE(audio::WriteWavFile(tone, audio::MakePcmFormat(22050), fixtures::MakeTone(22050, 1000)));
  ChooseInNextDialog(tone);
  Frame().ToolButton_OpenwaveClick();
  ASSERT_TRUE(services().RunUntil([&] { return !Maker().Importing(); }));
  ASSERT_EQ(Maker().AudioSize(), 44100 + 512);
  Frame().Memo_Temp->insertPlainText("First");
  const std::string page = Maker().Items[0].Payload;
  const std::string book = folder.Path("kept.mivo");
  ChooseInNextDialog(book);
  Frame().SaveButtonClick();
  ASSERT_TRUE(Maker().Saved);
  std::string saved;
  ASSERT_TRUE(rtl::ReadFileBytes(book, saved));

  TBookContent slow = fixtures::SampleBook();
  slow.SampleRate = 11025;
  slow.Samples = fixtures::MakeTone(11025, 3000);
  ASSERT_TRUE(WriteBookFile(folder.Path("slow.mivo"), slow));
  services().Boxes.clear();
  ChooseInNextDialog(folder.Path("slow.mivo"));
  Frame().OpenButtonClick();
  ASSERT_EQ(services().Boxes.size(), 1u);
  EXPECT_EQ(services().Boxes[0].Text, rtl::Gbk("文件格式不正确") + "\r\n" + folder.Path("slow.mivo"));
  EXPECT_EQ(Maker().Items[0].Payload, page);
  EXPECT_EQ(Maker().AudioSize(), 44100 + 512);

  Frame().Memo_Temp->insertPlainText(" and more");
  services().Boxes.clear();
  {
    // The recording fits; the book data behind it does not.
    standin::TFileSizeLimit full(kWaveHeaderSize + static_cast<uint64_t>(Maker().AudioSize()) + 100);
    ChooseInNextDialog(book);
    Frame().SaveButtonClick();
  }
  EXPECT_FALSE(Maker().Saved);
  ASSERT_EQ(services().Boxes.size(), 1u);
  EXPECT_EQ(services().Boxes[0].Text.substr(0, 8), rtl::Gbk("保存失败"));
  std::string now;
  ASSERT_TRUE(rtl::ReadFileBytes(book, now));
  EXPECT_TRUE(now == saved) << "the book saved before changed";

  ChooseInNextDialog(book);
  Frame().SaveButtonClick();
  ASSERT_TRUE(Maker().Saved);
  ASSERT_TRUE(Frame().OpenBookFile(book, false));
  EXPECT_NE(Maker().Items[0].Payload.find("First%20and%20more"), std::string::npos) << Maker().Items[0].Payload;
  EXPECT_EQ(Maker().AudioSize(), 44100 + 512);  // the recording, not the refused book's
}

// A press and release of a button at (x, y) of a widget, dragged through `through`
// first when given.
void Press(QWidget& widget, int x, int y, Qt::MouseButton button = Qt::LeftButton,
           std::vector<QPoint> through = {}) {
  const QPointF at(x, y);
  QMouseEvent down(QEvent::MouseButtonPress, at, at, button, button, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &down);
  QPointF last = at;
  for (const QPoint& point : through) {
    last = QPointF(point);
    QMouseEvent move(QEvent::MouseMove, last, last, Qt::NoButton, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
  }
  QMouseEvent up(QEvent::MouseButtonRelease, last, last, button, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &up);
}

// The author's two sentences over two seconds of tone, the second one timed by a
// selection dragged on the audio view; the audio panel is shown. Returns the second
// sentence's range in envelope pairs.
std::pair<int32_t, int32_t> TwoSentencesTheSecondTimed(TFrame_MivoMaker& frame, const std::string& tone) {
  TMivoMaker& maker = frame.Maker();
  EXPECT_TRUE(audio::WriteWavFile(tone, audio::MakePcmFormat(22050), fixtures::MakeTone(22050, 2000)));
  EXPECT_TRUE(maker.InsertAudio(tone, 0));
  vcl::TPaintBox& page = *frame.PaintBox_Maker;
  Press(page, 300, 10);  // into the empty box, after its tag
  frame.Memo_Temp->insertPlainText(QStringLiteral("One"));
  frame.ToolButton_Sep_Text->click();
  Press(page, 400, 10);  // split mode: a tag after "One"
  frame.ToolButton_Sep_Text->click();
  frame.Memo_Temp->insertPlainText(QStringLiteral("Two"));
  frame.ToolButton_Open_WavChat->click();
  EXPECT_TRUE(frame.Panel_Wav->isVisibleTo(&frame));
  TWavChartBox& chart = *frame.PaintBox_WavChart;
  const TWavChartView& v = chart.View;
  const int left = v.Plot.Left + (v.Plot.Right - v.Plot.Left) / 4, right = v.Plot.Left + (v.Plot.Right - v.Plot.Left) / 2;
  Press(chart, left, 30, Qt::LeftButton, {QPoint((left + right) / 2, 30), QPoint(right, 30)});
  const std::pair<int32_t, int32_t> range{maker.SelStart, maker.SelEnd};
  EXPECT_GT(range.second, range.first);
  frame.ToolButton_Wav_Sep->click();
  return range;
}

// The audio view's time labels are each their own time: a new courseware's few
// milliseconds of silence read "0.00s 0.00s ... 0.01s"; so does the imported audio's axis.
TEST_F(MakerTest, TheAudioViewsTimeLabelsAreEachTheirOwnTime) {
  OpenMaker();
  ShowWindow();
  auto expectDistinct = [this] {
    const std::vector<TWavChartBox::TTimeLabel> labels = Frame().PaintBox_WavChart->TimeLabels();
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels.front().Text.chopped(1).toDouble(), 0) << labels.front().Text.toStdString();
    for (size_t k = 1; k < labels.size(); ++k) EXPECT_NE(labels[k].Text, labels[k - 1].Text) << k;
  };
  Frame().ToolButton_Open_WavChat->click();
  ASSERT_TRUE(Frame().Panel_Wav->isVisibleTo(&Frame()));
  expectDistinct();
  Frame().ToolButton_Open_WavChat->click();
  TwoSentencesTheSecondTimed(Frame(), folder.Path("tone.wav"));
  expectDistinct();
}

// The audio view draws each timed sentence of the box in its sentence's colour: the
// second sentence's stretch green, as its text on the page; the first, not timed,
// colours nothing.
TEST_F(MakerTest, TheAudioViewColoursTheTimedSentencesOfTheBox) {
  OpenMaker();
  ShowWindow();
  const auto [first, last] = TwoSentencesTheSecondTimed(Frame(), folder.Path("tone.wav"));
  std::string text = Maker().Text();
  ASSERT_EQ(ReadLeadingTag(text).AudioEnd, 0);
  SplitTextRun(text);
  const TTextStyle timed = ReadLeadingTag(text);
  EXPECT_EQ(timed.AudioStart, first * TMivoMaker::kPairBytes);
  EXPECT_EQ(timed.AudioEnd, last * TMivoMaker::kPairBytes);

  TWavChartBox& chart = *Frame().PaintBox_WavChart;
  const QImage shown = chart.grab().toImage();
  const TWavChartView& v = chart.View;
  const int from = v.XToPixel(first * TMivoMaker::kPairBytes / 44100.0),
            to = v.XToPixel(last * TMivoMaker::kPairBytes / 44100.0);
  const QColor green(0, 150, 0), red(220, 0, 0);
  int greenColumns = 0, outside = 0, reds = 0;
  for (int x = v.Plot.Left; x < v.Plot.Right; ++x) {
    bool any = false;
    for (int y = v.Plot.Top; y < v.Plot.Bottom; ++y) {
      const QColor c = shown.pixelColor(x, y);
      any = any || c == green;
      outside += c == green && (x < from - 1 || x > to + 1);
      reds += c == red;
    }
    greenColumns += any && x >= from && x <= to;
  }
  EXPECT_GE(greenColumns, (to - from) * 9 / 10);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(reds, 0);
}

// A press on a timed sentence's text plays that sentence; a press on one without
// audio plays nothing.
TEST_F(MakerTest, APressOnATimedSentencePlaysIt) {
  OpenMaker();
  ShowWindow();
  const auto [first, last] = TwoSentencesTheSecondTimed(Frame(), folder.Path("tone.wav"));
  Frame().ToolButton_StopClick();
  Maker().SelStart = Maker().SelEnd = 0;
  // Where each word lies on the page, as the frame lays it out.
  std::map<std::string, QPoint> words;
  TQtPageCanvas canvas([this]() -> vcl::TCanvas& { return Frame().PaintBox_Maker->Canvas(); });
  const TPageItem& box = Maker().Items[0];
  LayoutTextBox(canvas, box.Payload, box.Left, box.Top, box.Width, box.Spacing, [&](const TTextPiece& piece) {
    words[piece.Text] = QPoint(piece.X + piece.Width / 2 + 4, piece.Y + piece.Height / 2);
    return true;
  });
  ASSERT_EQ(words.size(), 2u);

  Press(*Frame().PaintBox_Maker, words["One"].x(), words["One"].y());
  for (int k = 0; k < 4; ++k) Slice();
  EXPECT_FALSE(Form3->Player->Playing());
  EXPECT_EQ(Maker().SelEnd, 0);

  Press(*Frame().PaintBox_Maker, words["Two"].x(), words["Two"].y());
  EXPECT_EQ(Maker().SelStart, first);
  EXPECT_EQ(Maker().SelEnd, last);
  for (int k = 0; k < 4; ++k) Slice();
  EXPECT_TRUE(Form3->Player->Playing());
  EXPECT_EQ(Form3->Player->StartPos(), first * TMivoMaker::kPairBytes);
  EXPECT_EQ(Form3->Player->EndPos(), last * TMivoMaker::kPairBytes);
  Frame().ToolButton_StopClick();

  // Hidden audio: a press only places the caret.
  Frame().ToolButton_Open_WavChat->click();
  Maker().SelStart = Maker().SelEnd = 0;
  Press(*Frame().PaintBox_Maker, words["Two"].x(), words["Two"].y());
  EXPECT_EQ(Maker().SelEnd, 0);
}

// The overview bar above the audio view: a press centres the view on the pair under
// it, a drag carries the view along, and the view stays inside the audio.
TEST_F(MakerTest, TheOverviewBarCentresTheViewWherePressedAndDragged) {
  OpenMaker();
  ShowWindow();
  const std::string tone = folder.Path("tone.wav");
  ASSERT_TRUE(audio::WriteWavFile(tone, audio::MakePcmFormat(22050), fixtures::MakeTone(22050, 10000)));
  ASSERT_TRUE(Maker().InsertAudio(tone, 0));
  Frame().ToolButton_Open_WavChat->click();
  Frame().ToolButton_ZoomIn->click();
  Frame().ToolButton_ZoomIn->click();
  const int32_t n = Maker().PairCount(), width = Maker().ViewLast - Maker().ViewFirst;
  ASSERT_LT(width, n / 2);
  vcl::TPaintBox& bar = *Frame().PaintBox_WavChart_Top;
  const int w = bar.width();
  auto centre = [&] { return (Maker().ViewFirst + Maker().ViewLast) / 2; };

  Press(bar, w / 3, 3);
  EXPECT_EQ(centre(), w / 3 * n / w);
  EXPECT_EQ(Maker().ViewLast - Maker().ViewFirst, width);
  Press(bar, w / 2, 3, Qt::LeftButton, {QPoint(w * 3 / 5, 3), QPoint(w * 4 / 5, 3)});
  EXPECT_EQ(centre(), w * 4 / 5 * n / w);
  Press(bar, w - 1, 3, Qt::LeftButton, {QPoint(w + 50, 3)});
  EXPECT_EQ(Maker().ViewLast, n);
  EXPECT_EQ(Maker().ViewLast - Maker().ViewFirst, width);
  Press(bar, 0, 3);
  EXPECT_EQ(Maker().ViewFirst, 0);
  // A move with no press before it leaves the view.
  QMouseEvent hover(QEvent::MouseMove, QPointF(w / 2, 3), QPointF(w / 2, 3), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&bar, &hover);
  EXPECT_EQ(Maker().ViewFirst, 0);

  // The bar paints the view where it now lies.
  Press(bar, w / 2, 3);
  const QImage shown = bar.grab().toImage();
  const QColor mark = vcl::ToQColor(11268125);
  EXPECT_EQ(shown.pixelColor(w / 2, 3), mark);
  EXPECT_NE(shown.pixelColor(2, 3), mark);
}

TEST(MakerCover, ThePagesTopFourThirdsOfItsWidthBecome180By240) {
  QImage page(550, 1000, QImage::Format_RGB32);
  page.fill(Qt::white);
  for (int y = 734; y < 1000; ++y)
    for (int x = 0; x < 550; ++x) page.setPixel(x, y, qRgb(255, 0, 0));
  const QImage cover = MakeCoverPicture(page);
  ASSERT_EQ(cover.size(), QSize(180, 240));
  EXPECT_EQ(cover.pixel(90, 239), qRgb(255, 255, 255));  // nothing of the page below 733
  QImage shortPage(550, 300, QImage::Format_RGB32);
  shortPage.fill(Qt::blue);
  EXPECT_EQ(MakeCoverPicture(shortPage).size(), QSize(180, 240));
}

// Over the page the pointer shows what a press would grab, in split mode the split
// picture our picture tool draws (see-through around its mark, on the page as well),
// and the wheel scrolls the page by one position.
TEST_F(MakerTest, ThePagePointerShowsWhatItGrabsAndTheWheelScrolls) {
  const std::filesystem::path split = ImagesFolder() + "maker/split.png";
  std::filesystem::create_directories(split.parent_path());
  std::filesystem::copy_file(rtl::ExecutableFolder() + "lib/Images/maker/split.png", split);
  OpenMaker();
  ASSERT_TRUE(rtl::WriteFileBytes(folder.Path("p.JPG"), MakeSolidJpeg(80, 60, 128)));
  ASSERT_TRUE(Maker().AddPicture(folder.Path("p.JPG"), 600));  // item 2 at (5, 600), 80 x 60
  vcl::TPaintBox& page = *Frame().PaintBox_Maker;
  auto pointerAt = [&](int x, int y) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), QPointF(x, y), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&page, &move);
    return page.cursor().shape();
  };
  EXPECT_EQ(pointerAt(100, 10), Qt::IBeamCursor);
  EXPECT_EQ(pointerAt(548, 10), Qt::ArrowCursor);
  Frame().ToolButton_Sep_TextMouseUp();
  EXPECT_EQ(pointerAt(100, 10), Qt::BitmapCursor);
  const QImage cursor = page.cursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(qAlpha(cursor.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(cursor.pixel(16, 16)), 255);
  Maker().Text() = "<0,0,0,16,0,0>One<0,0,0,16,0,0>Two";
  const QImage shown = Frame().Snapshot();
  int key = 0, ink = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      key += shown.pixel(x, y) == qRgb(255, 0, 255);
      ink += shown.pixel(x, y) == qRgb(230, 120, 0);
    }
  EXPECT_GT(ink, 0);
  EXPECT_EQ(key, 0);

  auto wheel = [&](int delta) {
    QWheelEvent turn(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&page, &turn);
    return Frame().ScrollBar_Maker->Position();
  };
  EXPECT_EQ(wheel(-120), 1);
  EXPECT_EQ(wheel(-120), 2);
  EXPECT_EQ(wheel(120), 1);
  ASSERT_TRUE(pointerAt(10, 610 - 12) == Qt::SizeAllCursor);  // scrolled by 12: over the picture
  EXPECT_EQ(pointerAt(5 + 78, 630 - 12), Qt::SizeHorCursor);
}

// Pictures of every kind the author picks are placed at their own size; one widened
// on the page goes into the book at the size it shows there; a file that is no
// picture is refused with a message and leaves the page as it was.
TEST_F(MakerTest, PicturesArePlacedFromTheirFilesAndSavedAtTheSizeOnThePage) {
  OpenMaker();
  services().Boxes.clear();  // the box the maker's word was typed in
  QImage red(80, 60, QImage::Format_RGB32);
  red.fill(qRgb(200, 30, 30));
  QImage clear(40, 30, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  const std::string bmp = folder.Path("red.bmp"), png = folder.Path("clear.png"), broken = folder.Path("broken.png");
  ASSERT_TRUE(red.save(QString::fromStdString(bmp), "BMP"));
  ASSERT_TRUE(clear.save(QString::fromStdString(png), "PNG"));
  ASSERT_TRUE(rtl::WriteFileBytes(broken, "not a picture"));
  struct TCase {
    std::string path;
    QSize size;
  } cases[] = {{bmp, {80, 60}}, {png, {40, 30}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.path);
    const size_t before = Maker().Items.size();
    ChooseInNextDialog(c.path);
    Frame().ToolButton13Click();
    ASSERT_EQ(Maker().Items.size(), before + 1);
    EXPECT_EQ(QSize(Maker().Items.back().Width, Maker().Items.back().Height), c.size);
  }
  EXPECT_TRUE(BoxTexts().empty());
  ChooseInNextDialog(broken);
  Frame().ToolButton13Click();
  EXPECT_EQ(Maker().Items.size(), 3u);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{rtl::Gbk("图片格式不正确")});

  // The red picture (item 2 at (5, 5)) is widened by its right edge to 160.
  DragOnPage({5 + 78, 30}, {5 + 158, 30});
  ASSERT_EQ(Maker().Items[1].Width, 160);
  ChooseInNextDialog(folder.Path("pictures.mivo"));
  Frame().ToolButton_DisplayClick();
  ASSERT_TRUE(LessonIsOpen());
  EXPECT_TRUE(LessonState().LessonPictures[3].Empty());  // the page, then the two placed
  auto decoded = [](const TJpegPicture& picture) {
    const std::string_view bytes = picture.Data();
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
  };
  const QImage widened = decoded(LessonState().LessonPictures[1]), shown = decoded(LessonState().LessonPictures[2]);
  ASSERT_EQ(widened.size(), QSize(160, 60));
  EXPECT_LT(std::abs(qRed(widened.pixel(150, 30)) - 200) + std::abs(qGreen(widened.pixel(150, 30)) - 30), 20);
  ASSERT_EQ(shown.size(), QSize(40, 30));
  EXPECT_GT(qGray(shown.pixel(20, 15)), 240);  // what showed through is the white page
}

// The program's start installs the picture reader the maker places pictures with.
TEST(MakerStart, TheProgramsMakerReadsBmpPictures) {
  standin::TTempFolder programFolder;
  const std::string bmp = programFolder.Path() + "/p.bmp";
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(QString::fromStdString(bmp), "BMP"));
  static int argc = 1;
  static char name[] = "vizu";
  static char* argv[] = {name, nullptr};
  std::string jpeg;
  int32_t width = 0, height = 0;
  {
    TCompositionRoot root(vcl::Application(), argc, argv, programFolder.Path() + "/");
    EXPECT_TRUE(rtl::TInstalled<IMakerPictures>::Get().Load(bmp, jpeg, width, height));
  }
  vcl::Application().Initialize();  // the start's end took the application down
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 6);
  EXPECT_FALSE(rtl::TInstalled<IMakerPictures>::Get().Load(bmp, jpeg, width, height));  // put back at the end
}

// A book the author saves under the working file's own name and shows as a lesson
// is the learner's copy, apart from the maker's audio: a new courseware afterwards
// leaves it whole.
TEST_F(MakerTest, ABookNamedLikeTheWorkingFileIsShownFromACopyOfItsOwn) {
  OpenMaker();
  const std::string name = rtl::ExtractFileName(Maker().WorkFile);
  ASSERT_EQ(name, "Maker_Temp.mivo");
  std::filesystem::create_directories(folder.Path("books"));
  ChooseInNextDialog(folder.Path("books/") + name);
  Frame().ToolButton_DisplayClick();
  ASSERT_TRUE(LessonIsOpen());
  const std::string shown = BookWavState().WavFileNames.Names()[BookWavState().WavFileNames.LastIndex()];
  std::string book;
  ASSERT_TRUE(rtl::ReadFileBytes(shown, book));
  EXPECT_FALSE(rtl::SamePath(shown, Maker().WorkFile));

  form->Chrome().VekButton_Panel_Maker->Click();
  Frame().ToolButton1Click();  // a new courseware makes its working file anew
  std::string after;
  ASSERT_TRUE(rtl::ReadFileBytes(shown, after));
  EXPECT_TRUE(after == book) << "the shown book became " << after.size() << " bytes";
}

// A made book shown while the open list has its word book is a plain lesson of that
// list: once it is open, the column offers the word drill and no test, and the click
// at the word tab's place reaches the word tab.
TEST_F(MakerTest, AMadeBookShownFromTheMakerOffersTheWordsOfTheOpenList) {
  ImportDefaultWordBook();
  BuildLessonList(2, rtl::ExecutableFolder() + "lib/DefaultList.mivo");
  ASSERT_TRUE(StudyState().BookHasWords);
  // Offline past the log-in, the window at its design size on a wide screen.
  TWideScreen wide;
  rtl::TInstallScope<IScreenInfo> screenScope{wide};
  ShowWindow();
  form->FormActivate();  // the first activation puts up the log-in panel
  form->Account().Vek_Offline->Click();
  OpenMaker();
  ChooseInNextDialog(folder.Path("shown.mivo"));
  ASSERT_TRUE(standin::ClickReaches(Frame().ToolButton_Display));
  ASSERT_TRUE(LessonIsOpen());
  ASSERT_EQ(StudyState().StudyMode, 1);
  TLessonPanels& lesson = form->Lesson();
  EXPECT_FALSE(lesson.VekImageButton_T[9]->isVisible());
  EXPECT_FALSE(lesson.VekImageButton_T[10]->isVisible());
  ASSERT_TRUE(lesson.VekImageButton_T[11]->isVisible());
  // Closed up under the role tab, where the test tab would stand in a test lesson.
  const TVekImageButton& role = *lesson.VekImageButton_T[6];
  EXPECT_EQ(lesson.VekImageButton_T[11]->y(), role.y() + role.height() + 6);
  EXPECT_TRUE(standin::ClickReaches(lesson.VekImageButton_T[11]));
  EXPECT_EQ(StudyState().StudyMode, 11);
}

// The publish button goes through the window: a registered courseware shows the
// account's courseware page in the book browser; a failed one leaves the browser be.
TEST_F(MakerTest, PublishingThroughTheWindowShowsTheAccountsCoursewarePage) {
  OpenMaker();
  standin::TStandInServer server;
  BookListState().FileServiceRootUrl = server.Url("");
  const std::string savedUser = BookListState().UserServiceRootUrl;
  BookListState().UserServiceRootUrl = "http://user.test";
  server.On("/Tool/Client/Courseware/publish/", standin::TextReply("ok"));
  struct TCase {
    bool uploads;
    bool shown;
  } cases[] = {{false, false}, {true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.uploads);
    form->Web().BrowserQueue.Forget(form->Web().WebBrowser_Book_UI);
    form->Panel_Maker->raise();
    if (c.uploads)
      server.On("/Tool/Client/Upload/", std::vector<standin::TReply>{standin::TextReply("http://files.test/c.jpg"),
                                                                     standin::TextReply("http://files.test/b.mivo")});
    else
      server.On("/Tool/Client/Upload/", standin::TextReply("", 500));
    vizu_test::TStepServices waiting;
    ChooseInNextDialog(folder.Path("published.mivo"));
    waiting.InputAnswers.push_back({true, "Blank"});
    Frame().UpHandButton->click();
    EXPECT_EQ(Frame().UpHandTag, 0);
    std::vector<std::string> urls;
    for (const auto& r : form->Web().BrowserQueue.Waiting())
      if (r.Browser == form->Web().WebBrowser_Book_UI) urls.push_back(r.Url);
    if (c.shown) {
      EXPECT_EQ(urls, std::vector<std::string>{"http://user.test/Account/Courseware/Courseware/"});
      EXPECT_EQ(form->Chrome().NavigationState, 1);
    } else {
      EXPECT_TRUE(urls.empty());
    }
  }
  server.Stop();
  BookListState().FileServiceRootUrl = TBookListState{}.FileServiceRootUrl;
  BookListState().UserServiceRootUrl = savedUser;
}

TEST_F(MakerTest, SpokenSentencesTimedAndSavedPlayAsALesson) {
  const std::string texts[3] = {"Good morning.", "The cat sat on the mat.", "Thank you very much."};
  std::string spoken[3];
  for (int k = 0; k < 3; ++k) {
    spoken[k] = Speak("s" + std::to_string(k), texts[k]);
    ASSERT_FALSE(spoken[k].empty()) << "espeak-ng and sox speak the sentences (scripts/install-deps)";
    spoken[k].resize(spoken[k].size() / 42 * 42);  // whole envelope pairs
  }
  const std::string gap(42 * 250, '\0');
  std::string all;
  int32_t starts[3];
  for (int k = 0; k < 3; ++k) {
    starts[k] = static_cast<int32_t>(all.size());
    all += spoken[k] + gap;
  }
  const std::string speech = folder.Path("speech.wav");
  ASSERT_TRUE(audio::WriteWavFile(speech, audio::MakePcmFormat(22050), all));

  OpenMaker();
  ChooseInNextDialog(speech);
  Frame().ToolButton_OpenwaveClick();
  ASSERT_TRUE(services().RunUntil([&] { return !Maker().Importing(); }));
  ASSERT_EQ(Maker().AudioSize(), static_cast<int32_t>(all.size()) + 512);
  std::string text;
  size_t tags[3];
  for (int k = 0; k < 3; ++k) {
    tags[k] = text.size();
    text += FormatStyleTag(DefaultTextStyle()) + rtl::PercentEncode(texts[k]) + "%0d";
  }
  Maker().Text() = text;
  // Timing by selection, from the last sentence back so earlier tags keep their place.
  for (int k = 2; k >= 0; --k) {
    Maker().LastTagPos = tags[k];
    Maker().SelStart = starts[k] / TMivoMaker::kPairBytes;
    Maker().SelEnd = (starts[k] + static_cast<int32_t>(spoken[k].size())) / TMivoMaker::kPairBytes;
    Frame().ToolButton_Wav_SepClick();
  }

  const std::string book = folder.Path("made.mivo");
  ChooseInNextDialog(book);
  Frame().ToolButton_DisplayClick();  // saves, then the window opens the book as a lesson
  ASSERT_TRUE(Maker().Saved);
  ASSERT_TRUE(LessonIsOpen());
  // The lesson's page in front, not the maker showing through its bare parts.
  EXPECT_FALSE(form->Panel_Lessons->isHidden());
  const QWidget* inFront = form->Work_Panel->childAt(form->Panel_Main->geometry().center());
  EXPECT_FALSE(inFront == form->Panel_Maker || form->Panel_Maker->isAncestorOf(inFront));
  const TSentenceRecord* second = LessonSentence(2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Start, starts[1]);
  EXPECT_EQ(second->Length, static_cast<int32_t>(spoken[1].size()));
  EXPECT_EQ(LessonString(second->EnglishTextIndex), texts[1]);

  const std::string played = PlayRange(second->Start, second->Start + second->Length);
  ASSERT_GE(played.size(), spoken[1].size() / 2);
  EXPECT_GT(Likeness(played, spoken[1]), 0.8);
  EXPECT_LT(Likeness(played, spoken[0]), 0.5);

  // Published: the cover and the book go up, then the courseware is registered.
  standin::TStandInServer server;
  BookListState().FileServiceRootUrl = server.Url("");
  server.On("/Tool/Client/Upload/", std::vector<standin::TReply>{standin::TextReply("http://files.test/c.jpg"),
                                                                 standin::TextReply("http://files.test/b.mivo")});
  server.On("/Tool/Client/Courseware/publish/", standin::TextReply("ok"));
  {
    vizu_test::TStepServices waiting;
    ChooseInNextDialog(book);
    waiting.InputAnswers.push_back({true, "Three sentences"});
    Frame().UpHandButtonClick();
    EXPECT_EQ(Frame().UpHandTag, 1);
    ASSERT_EQ(waiting.Boxes.size(), 1u);
    EXPECT_EQ(waiting.Boxes[0].Caption, rtl::Gbk("发布题目"));
  }
  ASSERT_EQ(server.Requests().size(), 3u);
  EXPECT_EQ(server.Requests()[2].Query,
            "name=Three%20sentences&imgUrl=http%3a%2f%2ffiles.test%2fc.jpg&fileUrl=http%3a%2f%2ffiles.test%2fb.mivo");
  server.Stop();
  BookListState().FileServiceRootUrl = TBookListState{}.FileServiceRootUrl;

  // The maker opens its own book again with the page as it was.
  ASSERT_TRUE(Frame().OpenBookFile(book, false));
  ASSERT_EQ(Maker().Items.size(), 1u);
  const TTextStyle timed{starts[1], starts[1] + static_cast<int32_t>(spoken[1].size()), 0, 16, 0, 0, 1};
  EXPECT_NE(Maker().Items[0].Payload.find(FormatStyleTag(timed) + rtl::PercentEncode(texts[1])), std::string::npos);
}

}  // namespace

}  // namespace vizu::lessontest
