// The region chooser on a real X server: the window list comes from the server's tree
// and the click is a synthetic one (XTest), as a person's would reach the chooser.
#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QApplication>
#include <QPalette>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "classui/ScreenRange.h"
#include "testing/HangBound.h"
#include "testing/XServer.h"
#include "vcl/Forms.h"

namespace {

using standin::XServer;

// Shows two windows, opens the region chooser over them and picks one by synthetic clicks. The
// steps are queued before SelectScreenRange is called, so they run inside its event loop. One
// click selects the window, a second on the tool ends the call, and the returned rectangle is then
// compared.
[[maybe_unused]] ::testing::Environment* const kServer =
    standin::UseXServer([] { vcl::Application().Initialize(); }, [] { vcl::Application().Finalize(); });

void Click(xcb_connection_t* c, QPoint at) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // Detail 0 makes the motion absolute, in root coordinates; the button events that follow act
  // wherever it leaves the pointer.
  xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<int16_t>(at.x()),
                      static_cast<int16_t>(at.y()), 0);
  xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  // Waiting for a reply flushes the queued requests and returns only after the server has handled
  // them.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// Without a frame, the geometry set here is the whole window, so a pick can be compared with it
// exactly.
std::unique_ptr<QWidget> Window(QRect at, QColor colour) {
  auto w = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
  w->setAutoFillBackground(true);
  QPalette palette;
  palette.setColor(QPalette::Window, colour);
  w->setPalette(palette);
  w->setGeometry(at);
  w->show();
  return w;
}

TEST(PickWindowOnX, AClickPicksOneOfTwoWindows) {
  ASSERT_TRUE(XServer::Failure.empty()) << "no X server for the window test: " << XServer::Failure;
  auto left = Window(QRect(40, 40, 200, 150), Qt::green);
  auto right = Window(QRect(300, 200, 180, 120), Qt::red);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(left.get(), standin::kHangBoundMs));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(right.get(), standin::kHangBoundMs));

  vizu::TFormSelectScreenRange form(nullptr, vizu::MakeDesktopWindows());
  xcb_connection_t* input = xcb_connect(nullptr, nullptr);
  ASSERT_FALSE(xcb_connection_has_error(input));
  QTimer::singleShot(0, &form, [&] {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, standin::kHangBoundMs));
    // (350, 250) lies only in the right window, which spans x 300 to 479 and y 200 to 319.
    Click(input, QPoint(350, 250));
    ASSERT_TRUE(standin::Eventually([&] {
      QApplication::processEvents();
      return form.DragState == vizu::TFormSelectScreenRange::kSelected;
    }));
    EXPECT_EQ(form.Selection, QRect(300, 200, 180, 120));
    Click(input, form.ToolPosition() + QPoint(220, 12));
  });
  QRect rect, tool;
  EXPECT_TRUE(form.SelectScreenRange(rect, tool, false));
  // The returned size is larger than the selection: 180 becomes 192 (12 x 16) and 120 becomes 128
  // (8 x 16), with the corner unmoved.
  EXPECT_EQ(rect, QRect(300, 200, 192, 128));
  xcb_disconnect(input);
}

}  // namespace
