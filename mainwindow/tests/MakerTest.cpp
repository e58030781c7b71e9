// The courseware maker in the main window: reached after the "quib" word, and end to
// end: spoken sentences imported and timed, the book saved and shown as a lesson,
// whose second sentence plays its own speech on the virtual card.
#include <QCoreApplication>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "LessonWindow.h"
#include "TransferTestSupport.h"
#include "audio/WavFile.h"
#include "authoring/SolidJpeg.h"
#include "authoring/StyleTags.h"
#include "authoring_ui/MakerFrame.h"
#include "book/BookListFile.h"
#include "book/LessonData.h"
#include "book/PagePanes.h"
#include "book/WavChartBox.h"
#include "foundation/SkinPictures.h"
#include "foundation/VekButton.h"
#include "foundation/VekScrollbar.h"
#include "mainwindow/Classroom.h"
#include "mainwindow/Shell.h"
#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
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
  TFrame_MivoMaker& Frame() { return *form->Frame_MivoMaker1; }
  TMivoMaker& Maker() { return Frame().Maker(); }
  void OpenMaker() {
    services().InputAnswers.push_back({true, "quib"});
    form->PBCheatMouseDown(true, Qt::ShiftModifier, Qt::RightButton);
    ASSERT_FALSE(form->VekButton_Panel_Maker->isHidden());
    form->VekButton_Panel_Maker->Click();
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

// How alike two signals are over the shorter one's length, from -1 to 1.
double Likeness(const std::string& a, const std::string& b) {
  std::vector<int16_t> x = audio::BytesToSamples(a), y = audio::BytesToSamples(b);
  const size_t n = std::min(x.size(), y.size());
  double xy = 0, xx = 0, yy = 0;
  for (size_t k = 0; k < n; ++k) {
    const double u = x[k], v = y[k];
    xy += u * v;
    xx += u * u;
    yy += v * v;
  }
  return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

TEST_F(MakerTest, TheQuibWordShowsTheMakerButtonWhichOpensANewCourseware) {
  OpenMaker();
  EXPECT_FALSE(form->Panel_Maker->isHidden());
  EXPECT_EQ(form->NavigationState, 5);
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
  QWidget& icon = *form->Panel_HintIcon;
  auto tipAt = [&](QWidget* control) { return control->mapTo(form.get(), QPoint(0, 0)); };
  ASSERT_EQ(StudyState().HintKind, 13);
  ASSERT_TRUE(icon.isVisibleTo(form.get()));
  EXPECT_EQ(icon.pos() + QPoint(5, 50), tipAt(Frame().PaintBox_Maker));

  icon.hide();
  const QImage window = form->grab().toImage();  // what the pointer lies over
  icon.show();
  const QImage shown = form->PaintBox_HintIcon->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(44, 54));
  const QColor body = shown.pixelColor(20, 30), corner = shown.pixelColor(42, 52);
  EXPECT_EQ(body, QColor(255, 102, 0));  // inside the arrow
  EXPECT_EQ(corner, window.pixelColor(icon.pos() + QPoint(42, 52)));

  // The text typed passes fifty letters: the next step is the sentence splitter.
  Frame().Memo_Temp->insertPlainText(QString(60, QLatin1Char('a')));
  ASSERT_EQ(StudyState().HintKind, 14);
  EXPECT_EQ(icon.pos() + QPoint(5, 50), tipAt(Frame().ToolButton_Sep_Text));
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
  const std::string root = ProgramState().AppRootPath;
  ProgramState().AppRootPath = rtl::ExecutableFolder();
  LoadVekScrollbarParts(bar, "vscroll");
  vcl::TPicture trackShape;
  ASSERT_TRUE(LoadSkinPicture(trackShape, "frame/scroll_v.png"));
  ProgramState().AppRootPath = root;
  form->Image_Scroll459->SetPicture(trackShape);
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
  EXPECT_EQ(form->PnlTool->geometry(),
            QRect(form->Left_Panel->geometry().right() + 1, form->Left_Panel->y(), 135, form->Left_Panel->height()));
  EXPECT_TRUE(form->PnlTool->isHidden());

  const int panelHeight = form->Panel_Maker->height();
  EXPECT_EQ(bar.height(), panelHeight);
  EXPECT_EQ(bar.PictureScroll().Height(),
            panelHeight - bar.PictureArrowUp().Height() - bar.PictureArrowDn().Height());

  // Entered again with the page showing: the work and the track stay as they were.
  Maker().Text() = "<0,0,0,16,0,0>Begun";
  const qint64 track = bar.PictureScroll().Image().cacheKey();
  form->VekButton_Panel_Maker->Click();
  EXPECT_EQ(Maker().Text(), "<0,0,0,16,0,0>Begun");
  EXPECT_EQ(bar.PictureScroll().Image().cacheKey(), track);

  Frame().PaintBox_Maker->hide();
  form->VekButton_Panel_Maker->Click();
  EXPECT_EQ(Maker().Text(), kNewTextBoxPayload);

  // A wide screen's work area: the bar follows the taller panel, the frame docks wider.
  TWideScreen wide;
  rtl::TInstallScope<IScreenInfo> screenScope{wide};
  form->Maximised = true;
  form->ScreenResize();
  ASSERT_EQ(form->Panel_Maker->height(), 1050 - TForm1::kTitleBarHeight);
  EXPECT_EQ(bar.height(), form->Panel_Maker->height());
  frame.Calls.clear();
  form->VekButton_Panel_Maker->Click();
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
    form->BrowserQueue.Forget(form->WebBrowser_Book_UI);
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
    for (const auto& r : form->BrowserQueue.Waiting())
      if (r.Browser == form->WebBrowser_Book_UI) urls.push_back(r.Url);
    if (c.shown) {
      EXPECT_EQ(urls, std::vector<std::string>{"http://user.test/Account/Courseware/Courseware/"});
      EXPECT_EQ(form->NavigationState, 1);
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
    if (spoken[k].empty()) GTEST_SKIP() << "espeak-ng and sox speak the sentences (scripts/install-deps)";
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
