// Sharing a desktop region on a real X server: the program's own window leaves the
// screen while the chooser takes its picture, comes back with the capture bar or after a
// cancel, and the bar copies the region and answers its stop text. Input is synthetic
// (XTest), as a person's would reach the windows.
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <utility>

#include "classui/ScreenRange.h"
#include "testing/HangBound.h"
#include "testing/XServer.h"
#include "vcl/Forms.h"

namespace {

using standin::XServer;

[[maybe_unused]] ::testing::Environment* const kServer =
    standin::UseXServer([] { vcl::Application().Initialize(); }, [] { vcl::Application().Finalize(); });
using vizu::TFormCaptureScreenRange;
using vizu::TFormSelectScreenRange;

const QColor kMainColour(250, 246, 232);
const QRect kMainRect(40, 40, 400, 240);
// A spot of the main window that its text and the bar leave plain.
const QPoint kMainPlain(kMainRect.right() - 10, kMainRect.bottom() - 10);

// A synthetic pointer of its own connection.
struct TPointer {
  TPointer() : c(xcb_connect(nullptr, nullptr)) {}
  ~TPointer() { xcb_disconnect(c); }
  void Move(QPoint at) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<int16_t>(at.x()),
                        static_cast<int16_t>(at.y()), 0);
    Sync();
  }
  void Button(uint8_t type, uint8_t button) {
    xcb_test_fake_input(c, type, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    Sync();
  }
  void Click(QPoint at, uint8_t button = 1) {
    Move(at);
    Button(XCB_BUTTON_PRESS, button);
    Button(XCB_BUTTON_RELEASE, button);
  }
  void Sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
  xcb_connection_t* c;
};

// Runs Steps from the event loop once Window has been shown: the chooser's own loop,
// after the program has left the screen.
class TWhenShown : public QObject {
 public:
  TWhenShown(QWidget& Window, std::function<void()> Steps) : Steps_(std::move(Steps)) { Window.installEventFilter(this); }
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Show && Steps_) {
      Watched->removeEventFilter(this);
      QTimer::singleShot(0, this, std::exchange(Steps_, nullptr));
    }
    return false;
  }

 private:
  std::function<void()> Steps_;
};

QColor OnScreen(QPoint at) {
  return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

// Waits, with the loop running, until the screen shows (or stops showing) a colour.
bool ScreenShows(QPoint at, const QColor& colour, bool shows = true) {
  return standin::Eventually([&] {
    QApplication::processEvents();
    return (OnScreen(at) == colour) == shows;
  });
}

// The program's main window: a lesson page as the learner left it.
struct ShareRegionOnX : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(XServer::Failure.empty()) << "no X server for the window test: " << XServer::Failure;
    main.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, kMainColour);
    main.setPalette(palette);
    main.setGeometry(kMainRect);
    main.OnPaint = [this](vcl::TCanvas&) { PaintLesson(); };
    vcl::Application().SetMainForm(&main);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, standin::kHangBoundMs));
    ASSERT_TRUE(ScreenShows(kMainPlain, kMainColour));
  }
  void TearDown() override { vcl::Application().SetMainForm(nullptr); }

  void PaintLesson() {
    QPainter p(&main);
    p.fillRect(main.rect(), kMainColour);
    p.fillRect(QRect(0, 0, main.width(), 30), QColor(40, 80, 140));
    QFont font = p.font();
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(12, 0, 300, 30), Qt::AlignVCenter, QStringLiteral("Lesson 3  At the station"));
    p.setPen(QColor(30, 30, 30));
    const char* lines[] = {"Excuse me, where is platform two?", "It is over there, next to the cafe.",
                           "When does the train to London leave?", "At ten past nine. You have five minutes."};
    int y = 60;
    for (const char* line : lines) {
      p.drawText(QPoint(50, y), QString::fromLatin1(line));
      y += 30;
    }
  }

  vcl::TForm main;
  TPointer pointer;
};

TEST_F(ShareRegionOnX, TheChooserSeesTheDesktopWithoutTheProgramAndACancelBringsItBack) {
  QWidget side(nullptr, Qt::Window | Qt::FramelessWindowHint);
  side.setGeometry(420, 300, 160, 120);
  side.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&side, standin::kHangBoundMs));

  TFormSelectScreenRange chooser(nullptr, vizu::MakeDesktopWindows());
  TWhenShown steps(chooser, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser, standin::kHangBoundMs));
    // Neither window is in the frozen picture nor among the windows to pick.
    EXPECT_NE(chooser.ScreenBitmap.pixelColor(kMainPlain), kMainColour);
    for (const QRect& r : chooser.WindowRects) {
      EXPECT_NE(r, kMainRect);
      EXPECT_NE(r, side.geometry());
    }
    // Its pointer: a black cross with a red dot, taking the point at the dot.
    const QCursor cross = chooser.cursor();
    EXPECT_EQ(cross.hotSpot(), QPoint(20, 20));
    const QImage picture = cross.pixmap().toImage();
    EXPECT_EQ(picture.size(), QSize(40, 40));
    EXPECT_EQ(picture.pixelColor(20, 20), QColor(255, 0, 0));
    for (const QPoint arm : {QPoint(4, 20), QPoint(36, 20), QPoint(20, 4), QPoint(20, 36)})
      EXPECT_EQ(picture.pixelColor(arm), Qt::black) << arm.x() << "," << arm.y();
    for (const QPoint clear : {QPoint(1, 20), QPoint(16, 20), QPoint(5, 5), QPoint(20, 39)})
      EXPECT_EQ(picture.pixelColor(clear).alpha(), 0) << clear.x() << "," << clear.y();
    pointer.Click(QPoint(200, 200), 3);  // a right click while hovering cancels
  });
  QRect rect, tool;
  EXPECT_FALSE(chooser.SelectScreenRange(rect, tool, true));
  EXPECT_TRUE(main.isVisible());
  EXPECT_FALSE(main.windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(side.isVisible());
  EXPECT_TRUE(ScreenShows(kMainPlain, kMainColour));
}

TEST_F(ShareRegionOnX, TheBarBringsTheProgramBackCopiesTheRegionAndAnswersItsStopText) {
  TFormSelectScreenRange chooser(nullptr, vizu::MakeDesktopWindows());
  TWhenShown steps(chooser, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser, standin::kHangBoundMs));
    pointer.Move(QPoint(100, 90));
    pointer.Button(XCB_BUTTON_PRESS, 1);
    pointer.Move(QPoint(150, 130));
    pointer.Move(QPoint(300, 230));
    pointer.Button(XCB_BUTTON_RELEASE, 1);
    ASSERT_TRUE(standin::Eventually([&] {
      QApplication::processEvents();
      return chooser.DragState == TFormSelectScreenRange::kSelected;
    }));
    pointer.Click(chooser.ToolPosition() + QPoint(220, 12));
  });
  QRect rect, tool;
  ASSERT_TRUE(chooser.SelectScreenRange(rect, tool, true));
  EXPECT_EQ(rect, QRect(100, 90, 208, 144));
  // Chosen: the program stays off the screen until the bar is placed.
  EXPECT_TRUE(vcl::Application().Minimized());
  EXPECT_TRUE(ScreenShows(kMainPlain, kMainColour, false));

  // The bar as the program installs it for the classroom.
  vizu::TScreenShareWindows windows(nullptr, vizu::MakeDesktopGrabber());
  TFormCaptureScreenRange& bar = windows.Bar();
  int captured = 0, stops = 0;
  windows.SetHooks([&] { ++captured; }, nullptr);
  windows.SetStopHook([&] { ++stops; });
  windows.PlaceCaptureFrame(rect, tool);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar, standin::kHangBoundMs));
  EXPECT_FALSE(vcl::Application().Minimized());
  EXPECT_TRUE(ScreenShows(kMainPlain, kMainColour));
  EXPECT_TRUE(standin::Eventually([&] {
    QApplication::processEvents();
    return captured > 0;
  }));
  EXPECT_EQ(bar.PictureWidth, 208);
  EXPECT_EQ(bar.PictureHeight, 144);
  // The bar's corners are cut: the desktop shows there, the bar's black next to them.
  const QPoint corner = bar.geometry().topLeft();
  EXPECT_TRUE(ScreenShows(corner + QPoint(1, 1), Qt::black));
  EXPECT_NE(OnScreen(corner), Qt::black);
  EXPECT_NE(OnScreen(bar.geometry().bottomRight()), Qt::black);

  if (const char* dir = std::getenv("VIZU_SHOTS_DIR"))
    QGuiApplication::primaryScreen()->grabWindow(0, 20, 20, 440, 280).save(QString::fromUtf8(dir) + "/screen-share.png");

  pointer.Click(bar.geometry().topLeft() + QPoint(215, 12));
  EXPECT_TRUE(standin::Eventually([&] {
    QApplication::processEvents();
    return stops == 1;
  }));
  EXPECT_EQ(bar.pos(), tool.topLeft());
}

}  // namespace
