/*
 * Checks the popup menu's size and placement, its item texts and visibility, and how it reports
 * clicks. Items are set as a list and then hidden by index; hidden ones take no room but keep
 * their place in the numbering. A fixed text width replaces font measuring, so the expected
 * rectangles do not depend on the fonts installed.
 */
#include "foundation/FormPopup.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "vcl/Forms.h"

namespace {

// Ten pixels a character, so the layout can be checked to the pixel.
class MeasuredPopup : public vizu::TFormPopup {
 protected:
  int ItemTextWidth(const std::string& text) override { return static_cast<int>(text.size()) * 10; }
};

class FormPopupTest : public ::testing::Test {
 protected:
  void SetUp() override { vcl::Application().Initialize(); }
};

TEST_F(FormPopupTest, SizeCountsVisibleItemsAndSeparatorsAndTheListStaysInTheWorkArea) {
  MeasuredPopup popup;
  // The widest visible text has 12 characters, so 120 pixels, and the popup is 150 wide. The
  // hidden text would need 270, so a popup that counted it would fail the width check.
  popup.SetItems({"12345678", "-", "123456789012", "hidden, and very much wider"});
  popup.SetItemVisible(3, false);
  QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  ASSERT_GT(area.width(), 300);
  ASSERT_GT(area.height(), 200);
  struct Case {
    QPoint at, expect;
  };
  // In the second case a popup 150 wide, starting 100 before the right edge, would stick out by 50
  // and is moved left by that much. In the third it goes up by its height of 72 and one pixel
  // more.
  const Case cases[] = {
      {{10, 10}, {10, 10}},
      {{area.width() - 100, 10}, {area.width() - 150, 10}},     // ends at the work area's right edge
      {{10, area.height() - 50}, {10, area.height() - 50 - 73}},  // opens above the point
  };
  for (const Case& c : cases) {
    popup.LayoutAt(c.at);
    EXPECT_EQ(popup.geometry(), QRect(c.expect, QSize(150, 72)));
  }
}

TEST_F(FormPopupTest, HiddenItemsKeepTheirTextsAndBackslashes) {
  MeasuredPopup popup;
  popup.SetItems({"\\share", "open"});
  EXPECT_TRUE(popup.GetItemVisible(0));
  EXPECT_EQ(popup.GetItemText(0), "\\share");
  popup.SetItemVisible(0, false);
  // Hiding an item twice must not alter its text, and index 7, past the end, must be ignored.
  popup.SetItemVisible(0, false);
  popup.SetItemVisible(7, false);
  EXPECT_FALSE(popup.GetItemVisible(0));
  EXPECT_EQ(popup.GetItemText(0), "\\share");
  // A new text given to a hidden item leaves it hidden, and both leading backslashes belong to the
  // text.
  popup.SetItemText(0, "\\\\x");
  EXPECT_FALSE(popup.GetItemVisible(0));
  EXPECT_EQ(popup.GetItemText(0), "\\\\x");
  popup.SetItemVisible(0, true);
  EXPECT_EQ(popup.GetItemText(0), "\\\\x");
  EXPECT_EQ(popup.GetItemText(5), "");
  EXPECT_FALSE(popup.GetItemVisible(5));
}

TEST_F(FormPopupTest, ClickReportsTheIndexCountingHiddenItems) {
  MeasuredPopup popup;
  popup.SetItems({"first", "second", "third"});
  popup.SetItemVisible(0, false);
  // No item has index -2, so this value shows that the handler has not run.
  int clicked = -2;
  popup.OnItemClick = [&](QObject*) { clicked = popup.ItemIndex(); };
  popup.PopupAt(QPoint(100, 100));
  ASSERT_TRUE(popup.isVisible());
  uitest::Press(popup.PaintBoxClient, {30, 70});  // below the last item
  EXPECT_EQ(clicked, -2);
  EXPECT_TRUE(popup.isVisible());
  uitest::Press(popup.PaintBoxClient, {30, 10});
  EXPECT_EQ(clicked, 1);
  EXPECT_FALSE(popup.isVisible());
}

}  // namespace
