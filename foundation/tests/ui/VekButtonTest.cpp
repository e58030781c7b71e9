#include "foundation/VekButton.h"

#include <QFontMetrics>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "UiTestSupport.h"
#include "rtl/Gbk.h"
#include "rtl/Services.h"
#include "vcl/Forms.h"

namespace {

using vizu::TVekButton;

class VekButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::Application().Initialize();
    parent_ = std::make_unique<QWidget>();
  }
  std::unique_ptr<QWidget> parent_;
};

// Faces 0..4 = up, dn, on, off, off2, told apart by their sizes.
QSize FaceSize(int face) { return QSize(10 + face, 20 + face); }

TEST_F(VekButtonTest, EachStateShowsTheFirstFaceOfItsListThatExists) {
  struct Case {
    int state;
    int order[5];
  };
  const Case cases[] = {{0, {3, 4, 1, 0, 2}}, {1, {0, 2, 1, 3, 4}}, {2, {3, 4, 1, 0, 2}}, {3, {1, 0, 2, 3, 4}},
                        {4, {4, 3, 1, 2, 0}}, {5, {2, 0, 1, 4, 3}}, {6, {4, 3, 1, 2, 0}}, {7, {1, 2, 0, 4, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    TVekButton b(parent_.get());
    const std::function<void(const vcl::TPicture&)> set[5] = {
        [&](const vcl::TPicture& p) { b.SetPictureUp(p); }, [&](const vcl::TPicture& p) { b.SetPictureDn(p); },
        [&](const vcl::TPicture& p) { b.SetPictureOn(p); }, [&](const vcl::TPicture& p) { b.SetPictureOff(p); },
        [&](const vcl::TPicture& p) { b.SetPictureOff2(p); }};
    for (int face = 0; face < 5; ++face) set[face](vcl::TPicture(FaceSize(face).width(), FaceSize(face).height()));
    if (c.state & 4) b.SetActiveLight(true);
    if (c.state & 2) {
      uitest::Move(&b, {2, 2});
      uitest::Press(&b, {2, 2});
    }
    if (!(c.state & 1)) b.SetEnabled(false);
    ASSERT_EQ(b.StateIndex(), c.state);
    // The button takes the size of the face it shows; taking that face away shows the next.
    for (int face : c.order) {
      EXPECT_EQ(b.size(), FaceSize(face));
      set[face](vcl::TPicture());
    }
  }
}

TEST_F(VekButtonTest, RightPressIsIgnoredAndAHeldButtonRepeatsOnlyWhileThePointerIsOnIt) {
  rtl::TManualServices clock;
  TVekButton b(parent_.get());
  b.SetPictureUp(vcl::TPicture(40, 20));
  b.SetPictureDn(vcl::TPicture(40, 21));
  b.SetInterval(100);
  int events = 0, downs = 0;
  b.OnMouseEvent = [&](QObject*) { ++events; };
  b.OnMouseDown = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++downs; };

  uitest::Move(&b, {5, 5});
  uitest::Press(&b, {5, 5}, Qt::RightButton);
  EXPECT_EQ(events + downs, 0);

  uitest::Press(&b, {5, 5});
  EXPECT_EQ(events, 1);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(b.height(), 21);  // the down face
  clock.Advance(250);
  EXPECT_EQ(events, 3);
  uitest::Move(&b, {100, 5});  // off the button: the up face, no ticks
  EXPECT_EQ(b.height(), 20);
  clock.Advance(500);
  EXPECT_EQ(events, 3);
  uitest::Move(&b, {5, 5});
  clock.Advance(100);
  EXPECT_EQ(events, 4);
  uitest::Release(&b, {5, 5});
  clock.Advance(500);
  EXPECT_EQ(events, 4);
}

TEST_F(VekButtonTest, VerticalCaptionTakesOneStepACharacterAndHalfASpace) {
  TVekButton b(parent_.get());
  b.SetCaptionShowKind(vizu::tbVertical);
  int step = QFontMetrics(b.Font().ToQFont()).height() * 6 / 5;
  b.SetCaption("A B");
  EXPECT_EQ(b.GetCaptionSize().cy, 2 * step + step / 2);
  b.SetCaption(rtl::Gbk("你好"));
  EXPECT_EQ(b.GetCaptionSize().cy, 2 * step);
  // A lead byte without its second byte is no character.
  b.SetCaption(rtl::Gbk("你") + "\xC4");
  EXPECT_EQ(b.GetCaptionSize().cy, step);
}

TEST_F(VekButtonTest, AutoSizedFaceFollowsTheCaptionAndMaxSizeCountsOnlyAboveTen) {
  TVekButton b(parent_.get());
  b.SetPictureUp(vcl::TPicture(30, 24));
  b.SetCaption("Hello, world");
  b.SetCaptionPositionx(6);
  b.SetShowCaption(true);
  b.SetCaptionAutoSize(true);
  int length = b.GetCaptionSize().cx + 12;
  ASSERT_GT(length, 30);
  EXPECT_EQ(b.size(), QSize(length, 24));
  b.SetMaxSize(8);
  EXPECT_EQ(b.width(), length);
  b.SetMaxSize(20);
  EXPECT_EQ(b.width(), 20);
}

}  // namespace
