// The hint panel of a frame on the stand-in servers: a connection the server ends is
// told in the panel with the picture that reconnects; a log-in under way offers none.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QApplication>
#include <algorithm>

#include "FrameClass.h"
#include "classframe/ChatFrame.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"

namespace {

using namespace vizu;
using classtest::TFrameUser;

class ChatFrameHint : public classtest::TFrameClass<TFrameUser> {
 protected:
  // The rows of the hint box with ink on its white, as (first, last); (-1, -1) when blank.
  std::pair<int, int> InkRows() {
    vcl::TPaintBox& box = *bob.frame.PaintBox_hint;
    const QImage image = box.grab().toImage();
    int first = -1, last = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) {
          if (first < 0) first = y;
          last = y;
          break;
        }
    return {first, last};
  }
  void Click(QWidget& W) {
    const QPointF at(W.width() / 2.0, W.height() / 2.0);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(t, at, W.mapToGlobal(at), Qt::LeftButton, t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                    Qt::NoModifier);
      QApplication::sendEvent(&W, &e);
    }
  }
};

TEST_F(ChatFrameHint, ALostConnectionShowsItsReasonAndThePictureThatReconnects) {
  bob.frame.resize(600, 400);
  bob.frame.show();
  // The login server's address cannot be had: the log-in's connection fails.
  room.Web.FailServerInfo();
  bob.frame.LogIn(bob.user.Id, bob.user.Name, bob.user.Name + "-pw", "", "");
  vcl::TImage& reconnect = *bob.frame.Image_Reconnect;
  EXPECT_FALSE(reconnect.isVisibleTo(&bob.frame));
  ASSERT_TRUE(services.RunUntil([&] { return std::count(bob.events.begin(), bob.events.end(), 9) == 1; }));
  EXPECT_TRUE(bob.frame.Panel_Hint->isVisibleTo(&bob.frame));
  EXPECT_EQ(bob.frame.Panel_Hint->geometry(), bob.frame.rect());
  const auto [top, bottom] = InkRows();
  ASSERT_GE(top, 0) << "no hint text drawn";
  // The text sits in the middle; the picture 40 rows above the text's box.
  EXPECT_LE(std::abs((top + bottom) / 2 - bob.frame.PaintBox_hint->height() / 2), 8);
  ASSERT_TRUE(reconnect.isVisibleTo(&bob.frame));
  EXPECT_LE(reconnect.y() + reconnect.height(), top);
  EXPECT_NEAR(reconnect.y() + 40, top, 6);
  const int logIns = room.Servers.Login.LogIns();
  room.Web.FailServerInfo(false);

  // A click logs in again: while that goes on there is nothing to click.
  Click(reconnect);
  EXPECT_FALSE(reconnect.isVisibleTo(&bob.frame));
  EXPECT_GE(InkRows().first, 0);
  ASSERT_TRUE(services.RunUntil([&] { return bob.client().LoginState == 2 && room.Servers.Login.LogIns() > logIns; }));
  EXPECT_FALSE(reconnect.isVisibleTo(&bob.frame));
}

}  // namespace
