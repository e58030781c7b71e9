/*
 * Checks a captioned picture button and an image button by setting their faces, sending events
 * straight to them and reading back size, state, pixels and callback counts. Several tests give
 * each face its own size, so the size on show tells which face was picked. Repeats are driven by a
 * clock the test advances, and drawing is checked on the image grab() returns. Where hovering
 * matters the real cursor is moved as well, because a leave event does not say where the pointer
 * went.
 */
#include "foundation/VekButton.h"

#include <QCursor>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "UiTestSupport.h"
#include "rtl/Gbk.h"
#include "rtl/Services.h"
#include "testing/ManualServices.h"
#include "vcl/Forms.h"

namespace {

using vizu::TVekButton;
using vizu::TVekImageButton;

// SetUp runs again for each test, so Initialize is called repeatedly and has to bear that. The
// parent is destroyed after the test body, when buttons on the stack are already gone; a parent
// that died first would delete a stack button as its child.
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

// The state number is a sum of bits: 4 for the active light, 2 for pressed, 1 for enabled. Each
// list ranks the five faces for one state. State 5, lit and enabled, tries on, up, dn, off2 and
// then off.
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
    // All five faces are present at the start, so the first one in the list has to win. Face 3,
    // for instance, is 13 by 23.
    for (int face = 0; face < 5; ++face) set[face](vcl::TPicture(FaceSize(face).width(), FaceSize(face).height()));
    if (c.state & 4) b.SetActiveLight(true);
    // The press comes before the disabling below, because QWidget drops mouse events while it is
    // disabled. The pressed bit has to outlast SetEnabled(false) for states 2 and 6.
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

TEST_F(VekButtonTest, AnUpPictureAloneShowsInEveryStateOfBothGenerations) {
  for (vizu::TVekGeneration generation : {vizu::TVekGeneration::Program, vizu::TVekGeneration::Pane}) {
    for (int state = 0; state < 8; ++state) {
      // The last digit of the trace is the state, which stays below 8; the rest is the generation.
      SCOPED_TRACE(state + 10 * int(generation));
      TVekButton b(parent_.get(), generation);
      vcl::TPicture up(33, 17);
      b.SetPictureUp(up);
      if (state & 4) b.SetActiveLight(true);
      if (state & 2) {
        uitest::Move(&b, {2, 2});
        uitest::Press(&b, {2, 2});
      }
      if (!(state & 1)) b.SetEnabled(false);
      ASSERT_EQ(b.StateIndex(), state);
      EXPECT_EQ(b.ShownPicture().Width(), 33);
      EXPECT_EQ(b.size(), QSize(33, 17));
    }
  }
}

TEST_F(VekButtonTest, ThePanesButtonIgnoresThePointerLeavingAndCapsAutoSizedCaptionsAt200) {
  struct Case {
    vizu::TVekGeneration generation;
    int leaves;
    int maxSize;
  };
  for (const Case& c : {Case{vizu::TVekGeneration::Program, 1, 0}, Case{vizu::TVekGeneration::Pane, 0, 200}}) {
    SCOPED_TRACE(int(c.generation));
    TVekButton b(parent_.get(), c.generation);
    b.SetPictureUp(vcl::TPicture(40, 20));
    int leaves = 0;
    b.OnMouseLeave = [&](QObject*) { ++leaves; };
    // No enter is sent first, so the program's button reports a leave even when no hover had
    // begun.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&b, &leave);
    EXPECT_EQ(leaves, c.leaves);
    EXPECT_EQ(b.MaxSize(), c.maxSize);
  }
}

TEST_F(VekButtonTest, RightPressIsIgnoredAndAHeldButtonRepeatsOnlyWhileThePointerIsOnIt) {
  // Declared before the button, so it is destroyed after it and still exists while the button's
  // destructor runs.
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
  // Both counters only grow, so a sum of zero shows that neither handler ran.
  EXPECT_EQ(events + downs, 0);

  uitest::Press(&b, {5, 5});
  EXPECT_EQ(events, 1);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(b.height(), 21);  // the down face
  // The press itself raised one event. An advance of 250 takes in the ticks at 100 and 200, so the
  // count is 1 + 2 = 3.
  clock.Advance(250);
  EXPECT_EQ(events, 3);
  uitest::Move(&b, {100, 5});  // off the button: the up face, no ticks
  EXPECT_EQ(b.height(), 20);
  clock.Advance(500);
  EXPECT_EQ(events, 3);
  uitest::Move(&b, {5, 5});
  // The clock stands at 750 after the press. One tick falls in the next 100 whether the period has
  // run on, giving 800, or starts afresh here, giving 850.
  clock.Advance(100);
  EXPECT_EQ(events, 4);
  uitest::Release(&b, {5, 5});
  clock.Advance(500);
  EXPECT_EQ(events, 4);
}

TEST_F(VekButtonTest, VerticalCaptionTakesOneStepACharacterAndHalfASpace) {
  TVekButton b(parent_.get());
  b.SetCaptionShowKind(vizu::tbVertical);
  // The division drops the remainder: a font height of 16 gives a step of 96 / 5 = 19, and "A B"
  // then measures 19 + 9 + 19 = 47.
  int step = QFontMetrics(b.Font().ToQFont()).height() * 6 / 5;
  b.SetCaption("A B");
  EXPECT_EQ(b.GetCaptionSize().cy, 2 * step + step / 2);
  // Two characters of two bytes each: the steps are counted by character, not by byte.
  b.SetCaption(rtl::Gbk("你好"));
  EXPECT_EQ(b.GetCaptionSize().cy, 2 * step);
  // A lead byte without its second byte is no character.
  b.SetCaption(rtl::Gbk("你") + "\xC4");
  EXPECT_EQ(b.GetCaptionSize().cy, step);
}

// The size is kept between measurements: each thing it is measured from must let it go.
TEST_F(VekButtonTest, CaptionSizeFollowsEveryChangeOfWhatItIsMeasuredFrom) {
  TVekButton b(parent_.get());
  b.SetCaption("Hi");
  const vcl::TSize first = b.GetCaptionSize();
  // The changes pile up on one button, so each new size is compared with the one just before it
  // and not with the first.
  const std::function<void()> changes[] = {
      [&] { b.SetCaption("Hello, world"); },
      [&] { b.SetFont(vcl::TFont{"SimSun", -30, vcl::clBlack, vcl::GB2312_CHARSET}); },
      [&] { b.SetCaptionShowKind(vizu::tbVertical); },
      [&] { b.SetCaptionCircle(1); },
  };
  vcl::TSize before = first;
  for (size_t k = 0; k < std::size(changes); ++k) {
    changes[k]();
    const vcl::TSize after = b.GetCaptionSize();
    EXPECT_NE(after, before) << "change " << k;
    // A second reading with nothing changed in between has to give the same size.
    EXPECT_EQ(b.GetCaptionSize(), after) << "change " << k;
    before = after;
  }
  // The face is built to the same size the centring reads.
  b.SetPictureUp(vcl::TPicture(30, 24));
  // The width below is the caption alone because no caption position was set. The outline of 1
  // from the last change is still on and is part of GetCaptionSize. The height stays that of the
  // picture.
  b.SetShowCaption(true);
  b.SetCaptionAutoSize(true);
  b.SetCaptionShowKind(vizu::tbHorizontal);
  EXPECT_EQ(b.height(), 24);
  EXPECT_EQ(b.width(), b.GetCaptionSize().cx);
}

TEST_F(VekButtonTest, AutoSizedFaceFollowsTheCaptionAndMaxSizeCountsOnlyAboveTen) {
  TVekButton b(parent_.get());
  b.SetPictureUp(vcl::TPicture(30, 24));
  b.SetCaption("Hello, world");
  b.SetCaptionPositionx(6);
  b.SetShowCaption(true);
  b.SetCaptionAutoSize(true);
  // The caption position is kept free on both sides of the text: 2 * 6 = 12.
  int length = b.GetCaptionSize().cx + 12;
  // With a caption no wider than the picture, the width could not show whether the face had grown.
  ASSERT_GT(length, 30);
  EXPECT_EQ(b.size(), QSize(length, 24));
  // 8 is not above ten, so it sets no limit. 20 does, and it wins even over the picture's own
  // width of 30.
  b.SetMaxSize(8);
  EXPECT_EQ(b.width(), length);
  b.SetMaxSize(20);
  EXPECT_EQ(b.width(), 20);
}

TEST_F(VekButtonTest, AButtonMadeBehindAHiddenPanelShowsTheFaceItWouldHaveHadOnAShownOne) {
  // Its face is composed only when it is first drawn; its size is known at once.
  vcl::TFont font;
  font.Height = -14;
  font.Color = vcl::clRed;
  QImage skin(30, 24, QImage::Format_ARGB32);
  // Each pixel gets a colour of its own, up to 29 * 8 = 232 in red and 23 * 10 = 230 in green, so
  // a face that is shifted or stretched differently shows up in the image comparison.
  for (int y = 0; y < skin.height(); ++y)
    for (int x = 0; x < skin.width(); ++x) skin.setPixel(x, y, qRgb(x * 8, y * 10, 90));
  vcl::TPicture up;
  up.Assign(skin);
  auto make = [&](QWidget* panel) {
    auto b = std::make_unique<TVekButton>(panel);
    b->SetPictureUp(up);
    b->SetFont(font);
    b->SetCaption("Hello, world");
    b->SetCaptionPositionx(6);
    b->SetCaptionPositiony(3);
    b->SetShowCaption(true);
    b->SetCaptionAutoSize(true);
    return b;
  };
  // The panels are declared before the buttons and so die after them. Each button is deleted by
  // its unique_ptr and leaves its parent's child list first; the other way round it would be
  // deleted twice.
  QWidget shownPanel, hiddenPanel;
  shownPanel.resize(300, 100);
  hiddenPanel.resize(300, 100);
  shownPanel.show();
  const std::unique_ptr<TVekButton> seen = make(&shownPanel);
  const std::unique_ptr<TVekButton> behind = make(&hiddenPanel);
  EXPECT_EQ(behind->size(), seen->size());
  hiddenPanel.show();
  EXPECT_EQ(behind->grab().toImage(), seen->grab().toImage());
  // A caption changed while hidden again shows as changed.
  hiddenPanel.hide();
  behind->SetCaption("Go");
  seen->SetCaption("Go");
  EXPECT_EQ(behind->size(), seen->size());
  hiddenPanel.show();
  EXPECT_EQ(behind->grab().toImage(), seen->grab().toImage());

  // A caption kept centred is centred once its hidden panel shows, as on a shown one.
  auto centred = [&](QWidget* panel) {
    auto b = std::make_unique<TVekButton>(panel);
    b->SetPictureUp(up);
    b->SetFont(font);
    b->SetCaption("Go");
    b->SetShowCaption(true);
    // The caption does not size this button. It is made 120 wide by hand, which leaves room to
    // centre the text in.
    b->resize(120, 24);
    vizu::KeepCaptionCentred(b.get());
    b->show();
    return b;
  };
  hiddenPanel.hide();
  const std::unique_ptr<TVekButton> seenCentred = centred(&shownPanel);
  const std::unique_ptr<TVekButton> behindCentred = centred(&hiddenPanel);
  hiddenPanel.show();
  // With a width of 120 and a caption 30 wide this is (120 - 30) / 2 = 45.
  EXPECT_EQ(behindCentred->CaptionPositionx(), (behindCentred->width() - behindCentred->GetCaptionSize().cx) / 2);
  EXPECT_EQ(behindCentred->CaptionPositionx(), seenCentred->CaptionPositionx());
  EXPECT_EQ(behindCentred->CaptionPositiony(), seenCentred->CaptionPositiony());
  EXPECT_EQ(behindCentred->grab().toImage(), seenCentred->grab().toImage());
}

TEST_F(VekButtonTest, StretchedFaceKeepsItsEndsAndStretchesItsMiddleTenRows) {
  // A 30-pixel picture whose red value is the index along the axis.
  for (bool vertical : {true, false}) {
    SCOPED_TRACE(vertical);
    // The picture is 30 long on the tested axis and 8 across it, so the cross position 3 sampled
    // below lies inside it either way.
    QImage g(vertical ? 8 : 30, vertical ? 30 : 8, QImage::Format_ARGB32);
    for (int y = 0; y < g.height(); ++y)
      for (int x = 0; x < g.width(); ++x) g.setPixel(x, y, qRgb(vertical ? y : x, 0, 0));
    vcl::TPicture graphic;
    graphic.Assign(g);
    struct Case {
      int length;
      std::vector<int> from;  // what each pixel along the result shows: its index in the picture, -1 any middle row
    };
    std::vector<int> longer(80, -1), shorter;
    // Of the 80 pixels, 0..9 show rows 0..9 and 70..79 show rows 20..29. The 60 between them stay
    // -1.
    for (int i = 0; i < 10; ++i) longer[static_cast<size_t>(i)] = i, longer[static_cast<size_t>(70 + i)] = 20 + i;
    for (int i = 0; i < 10; ++i) shorter.push_back(i);
    for (int i = 20; i < 30; ++i) shorter.push_back(i);  // shorter than the picture: its middle is cut out
    for (const Case& c : {Case{80, longer}, Case{20, shorter}}) {
      vcl::TPicture out;
      vizu::StretchSkinPicture(out, graphic, vertical, c.length);
      ASSERT_EQ(out.Width(), vertical ? 8 : c.length);
      ASSERT_EQ(out.Height(), vertical ? c.length : 8);
      for (int i = 0; i < c.length; ++i) {
        int red = qRed(out.Image().pixel(vertical ? 3 : i, vertical ? i : 3));
        int expect = c.from[static_cast<size_t>(i)];
        // How the middle is spread is left open: any index from 10 to 19 will do there, while the
        // two ends must match pixel for pixel.
        if (expect >= 0)
          EXPECT_EQ(red, expect) << "at " << i;
        else
          EXPECT_TRUE(red >= 10 && red < 20) << "at " << i << ": " << red;
      }
    }
  }
}

// The bounding box of the pixels close to colour c; empty when there are none.
QRect PixelsOf(const QImage& image, QColor c) {
  // A null rectangle united with another gives the other, so the first match sets the box instead
  // of stretching it from the origin.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      QColor p = image.pixelColor(x, y);
      // The three channel differences are added up, which lets in slightly blended glyph edges.
      // Against pure red, (230, 20, 10) differs by 55 and counts; (220, 20, 10) differs by 65 and
      // does not.
      if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 60)
        box |= QRect(x, y, 1, 1);
    }
  return box;
}

TEST_F(VekButtonTest, CaptionIsDrawnOntoTheFaceAtItsPositionOrAsPlainTextWithoutAPicture) {
  vcl::TFont font;
  font.Height = -14;
  font.Color = vcl::clRed;
  {
    // ShowCaption is not set here and the text is drawn all the same: without a picture the
    // caption does not wait for that switch.
    TVekButton bare(parent_.get());
    bare.SetFont(font);
    bare.SetCaption("Go");
    QRect text = PixelsOf(bare.grab().toImage(), Qt::red);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_LT(text.left(), 4);
    EXPECT_LT(text.top(), 8);
  }
  TVekButton b(parent_.get());
  b.SetPictureUp(vcl::TPicture(60, 24));  // white
  b.SetFont(font);
  b.SetCaption("Go");
  b.SetCaptionPositionx(20);
  b.SetCaptionPositiony(4);
  EXPECT_TRUE(PixelsOf(b.grab().toImage(), Qt::red).isEmpty());  // ShowCaption off: the picture only
  b.SetShowCaption(true);
  QImage face = b.grab().toImage();
  QRect text = PixelsOf(face, Qt::red);
  ASSERT_FALSE(text.isEmpty());
  EXPECT_GE(text.left(), 20);
  EXPECT_GE(text.top(), 4);
  EXPECT_EQ(b.size(), QSize(60, 24));
  // The outline: the caption in the outline colour one pixel round, the caption at (1, 1).
  b.SetCaptionCircle(1);
  b.SetCaptionCircleColor(vcl::clBlue);
  face = b.grab().toImage();
  QRect ring = PixelsOf(face, Qt::blue);
  ASSERT_FALSE(ring.isEmpty());
  EXPECT_EQ(ring.left(), PixelsOf(face, Qt::red).left() - 1);
  EXPECT_GE(ring.left(), 20);
}

// The set picks one of two groups of three faces. Within a group, disabled comes before hover, and
// hover before the default face.
TEST_F(VekButtonTest, ImageButtonShowsTheFaceOfItsSetHoverAndEnabledState) {
  TVekImageButton b(parent_.get());
  // Told apart by their widths.
  b.SetPictureDefault(vcl::TPicture(10, 8));
  b.SetPictureOver(vcl::TPicture(11, 8));
  b.SetPictureOff(vcl::TPicture(12, 8));
  b.SetPictureDefault1(vcl::TPicture(13, 8));
  b.SetPictureOver1(vcl::TPicture(14, 8));
  b.SetPictureOff1(vcl::TPicture(15, 8));
  auto shown = [&] { return b.Picture().Width(); };
  EXPECT_EQ(shown(), 10);
  EXPECT_EQ(b.width(), 10);  // AutoSize
  b.SetIsOver(true);
  EXPECT_EQ(shown(), 11);
  // The hover is still on, but the off face wins. The hover is not forgotten either: enabling the
  // button again below brings back the hover face, 14.
  b.SetEnabled(false);
  EXPECT_EQ(shown(), 12);
  b.SetState(true);
  EXPECT_EQ(shown(), 15);
  b.SetEnabled(true);
  EXPECT_EQ(shown(), 14);
  b.SetIsOver(false);
  EXPECT_EQ(shown(), 13);
  // A face that is not on show changes nothing; the one on show is taken at once.
  b.SetPictureOver1(vcl::TPicture(20, 8));
  EXPECT_EQ(shown(), 13);
  // Nothing stands in for an empty face here, unlike TVekButton, which moves on to the next face
  // in its list.
  b.SetPictureDefault1(vcl::TPicture());
  EXPECT_TRUE(b.Picture().Empty());
  EXPECT_EQ(b.cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(VekButtonTest, PointerMovingOntoTheIconButtonKeepsTheHover) {
  parent_->setGeometry(100, 100, 200, 100);
  // isVisible() is true only when the parents are shown too, so without this the icon could never
  // count as visible.
  parent_->show();
  TVekImageButton b(parent_.get());
  b.SetPictureDefault(vcl::TPicture(60, 20));
  b.move(10, 10);
  b.show();
  b.IconLeft = 44;
  b.IconTop = 2;
  TVekImageButton* icon = b.IconButton();
  icon->SetPictureDefault(vcl::TPicture(14, 14));
  EXPECT_FALSE(icon->isVisible());
  int enters = 0, leaves = 0;
  QObject* iconSender = nullptr;
  b.OnMouseEnter = [&](QObject*) { ++enters; };
  b.OnMouseLeave = [&](QObject*) { ++leaves; };
  b.OnIconClick = [&](QObject* sender) { iconSender = sender; };
  auto enter = [](QWidget* w) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(w, &e);
  };
  auto leave = [](QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
  };

  // The cursor is really moved before each enter or leave, since a leave event carries no position
  // from which to tell where the pointer went.
  QCursor::setPos(b.mapToGlobal(QPoint(5, 5)));
  enter(&b);
  EXPECT_TRUE(b.IsOver());
  EXPECT_TRUE(icon->isVisible());
  // The icon's position is in the coordinates of the parent, not of the button: 10 + 44 = 54 and
  // 10 + 2 = 12.
  EXPECT_EQ(icon->pos(), QPoint(54, 12));
  // Onto the icon, which lies over the button: no leave.
  QCursor::setPos(icon->mapToGlobal(QPoint(5, 5)));
  leave(&b);
  enter(icon);
  EXPECT_TRUE(b.IsOver());
  EXPECT_EQ(leaves, 0);
  // Entering the icon raises the button's own OnMouseEnter a second time, though its hover never
  // ended. A handler must cope with two enters and a single leave.
  EXPECT_EQ(enters, 2);
  uitest::Click(icon, {5, 5});
  EXPECT_EQ(iconSender, &b);
  // Off both: the icon goes and the hover ends.
  QCursor::setPos(parent_->mapToGlobal(QPoint(150, 80)));
  leave(icon);
  EXPECT_FALSE(b.IsOver());
  EXPECT_FALSE(icon->isVisible());
  EXPECT_EQ(leaves, 1);
}

TEST_F(VekButtonTest, ReleasedImageButtonIsFreedOnTheNextRelease) {
  // Made with new because a release ends in deletion. QPointer turns null when its object is
  // destroyed, which lets the checks below tell held from freed.
  QPointer<TVekImageButton> first = new TVekImageButton(parent_.get());
  QPointer<TVekImageButton> firstIcon = first->IconButton();
  QPointer<TVekImageButton> second = new TVekImageButton(parent_.get());
  vizu::ReleaseVekImageButton(first);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->Visible());
  EXPECT_FALSE(firstIcon->Visible());
  EXPECT_FALSE(firstIcon->OnMouseEnter);
  EXPECT_EQ(first->objectName(), QStringLiteral("TempDeleteVekImageButton1"));
  vizu::ReleaseVekImageButton(second);
  // Releasing the second button frees the first, and its icon goes with it. One released button is
  // held at a time, so a handler still running on it does not lose its object at once.
  EXPECT_FALSE(first);
  EXPECT_FALSE(firstIcon);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->Visible());
  // The held button released once more stays held instead of being freed under its
  // holder.
  vizu::ReleaseVekImageButton(second);
  EXPECT_TRUE(second);
}

}  // namespace
