// The window shadow on a real window of a plain X server: no compositor blends a
// translucent window with what lies behind it, so what the server shows is what the
// test reads back from the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <cstdlib>
#include <string>

#include "foundation/FormShadow.h"
#include "testing/HangBound.h"
#include "testing/XServer.h"
#include "vcl/Forms.h"

namespace {

using standin::XServer;

[[maybe_unused]] ::testing::Environment* const kServer =
    standin::UseXServer([] { vcl::Application().Initialize(); }, [] { vcl::Application().Finalize(); });

QRgb ScreenPixel(int x, int y) { return QGuiApplication::primaryScreen()->grabWindow(0, x, y, 1, 1).toImage().pixel(0, 0); }

// Without a compositor the shadow must not darken the desktop around the form: its
// translucent pixels would reach the screen as an opaque dark frame.
TEST(ShadowOnX, NoDarkFrameWithoutACompositor) {
  ASSERT_TRUE(XServer::Failure.empty()) << "no X server for the window test: " << XServer::Failure;
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  QWidget form(nullptr, Qt::FramelessWindowHint);
  form.setAutoFillBackground(true);
  QPalette palette;
  palette.setColor(QPalette::Window, Qt::green);
  form.setPalette(palette);
  form.setGeometry(200, 150, 200, 100);
  auto shadow = vizu::MakeWindowShadow(&form);
  shadow->SetShadowVisible(true);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, standin::kHangBoundMs));
  if (shadow->isVisible()) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shadow.get(), standin::kHangBoundMs));
  }
  QApplication::processEvents();

  ASSERT_EQ(ScreenPixel(20, 20), qRgb(255, 255, 255));  // the desktop
  EXPECT_EQ(ScreenPixel(300, 200), qRgb(0, 255, 0));     // the form
  // Where the shadow lies (1 to 6 pixels out from the form): the white desktop, or
  // at most a soft grey made from it.
  for (int out : {1, 3, 5}) {
    for (QPoint at : {QPoint(300, 150 - out), QPoint(200 - out, 200), QPoint(300, 249 + out), QPoint(399 + out, 200)}) {
      QRgb seen = ScreenPixel(at.x(), at.y());
      EXPECT_GE(qGray(seen), 150) << at.x() << "," << at.y() << " is " << std::hex << seen;
    }
  }
}

// Once a compositing manager claims the screen, the shadow is shown again.
TEST(ShadowOnX, ShownWhenACompositorRuns) {
  ASSERT_TRUE(XServer::Failure.empty()) << "no X server for the window test: " << XServer::Failure;
  QWidget form(nullptr, Qt::FramelessWindowHint);
  form.setGeometry(200, 150, 200, 100);
  auto shadow = vizu::MakeWindowShadow(&form);
  shadow->SetShadowVisible(true);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, standin::kHangBoundMs));
  EXPECT_FALSE(shadow->isVisible());

  xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
  const xcb_window_t manager = xcb_generate_id(c);
  const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, manager, root->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "_NET_WM_CM_S0"), nullptr);
  ASSERT_NE(atom, nullptr);
  xcb_set_selection_owner(c, manager, atom->atom, XCB_CURRENT_TIME);
  std::free(atom);
  xcb_flush(c);
  shadow->RefreshFrame();
  EXPECT_TRUE(shadow->isVisible());
  xcb_destroy_window(c, manager);
  xcb_flush(c);
}

}  // namespace
