/*
 * Drives the message box through its real input paths and checks the number it returns, its layout
 * and its shadow. An Action is handed to vcl::AnswerNextDialog before ShowDialogBox is called; it
 * runs on the open dialog and ends it with a key, a click or a close. ShowDialogBox and
 * FormDialogBox share one box for the whole program, so buttons left by one case are still there
 * in the next, and the layout test builds a separate box.
 */
#include "foundation/DialogBox.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "foundation/FormShadow.h"
#include "foundation/VekButton.h"
#include "rtl/Gbk.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

namespace {

using vizu::FormDialogBox;
using vizu::MakeDialogButton;
using vizu::ShowDialogBox;
using vizu::TDialogButtonInfo;

class DialogBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { vcl::Application().Initialize(); }
};

std::vector<TDialogButtonInfo> CancelAndConfirm() {
  return {MakeDialogButton(rtl::Gbk("取消"), 15066597, 0, 3), MakeDialogButton(rtl::Gbk("确认"), 8628743, 16777215, 2)};
}

using Action = std::function<void(QDialog&)>;

// The key is captured by value, because the action runs long after this function has returned.
Action PressKey(int key) {
  return [key](QDialog& d) { uitest::Key(&d, key); };
}
// The button is looked up when the action runs, not when the case table is built, since showing
// the box can replace the buttons.
Action ClickButton(int index) {
  return [index](QDialog&) { uitest::Click(FormDialogBox().Buttons()[static_cast<size_t>(index)], {10, 10}); };
}
Action ClickClose() {
  return [](QDialog&) { uitest::Click(FormDialogBox().VekImageButtonClose, {2, 2}); };
}
Action CloseWindow() {
  return [](QDialog& d) { d.close(); };
}

TEST_F(DialogBoxTest, EnterChoosesTheDefaultButtonAndEveryOtherWayOfClosingTheCancelButton) {
  struct Case {
    const char* name;
    std::vector<TDialogButtonInfo> buttons;
    Action action;
    int expect;
  };
  // The last argument is the button's kind: 2 is chosen by Enter, 3 by Escape or closing, and 1 by
  // neither. With only a kind 1 button, a click still gives its index 0, but the keys and the
  // close button give -1.
  const std::vector<TDialogButtonInfo> kindOne = {MakeDialogButton("OK", 8628743, 16777215, 1)};
  const Case cases[] = {
      {"click second", CancelAndConfirm(), ClickButton(1), 1},
      {"enter", CancelAndConfirm(), PressKey(Qt::Key_Return), 1},
      {"space", CancelAndConfirm(), PressKey(Qt::Key_Space), 1},
      {"escape", CancelAndConfirm(), PressKey(Qt::Key_Escape), 0},
      {"close button", CancelAndConfirm(), ClickClose(), 0},
      {"window closed", CancelAndConfirm(), CloseWindow(), 0},
      {"kind 1, enter", kindOne, PressKey(Qt::Key_Return), -1},
      {"kind 1, escape", kindOne, PressKey(Qt::Key_Escape), -1},
      {"kind 1, close button", kindOne, ClickClose(), -1},
      {"kind 1, click", kindOne, ClickButton(0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answer has to be queued first: the next call returns its result only once the dialog has
    // been closed.
    vcl::AnswerNextDialog(c.action);
    EXPECT_EQ(ShowDialogBox(rtl::Gbk("提示"), rtl::Gbk("确定要开始分享吗？"), c.buttons), c.expect);
    EXPECT_FALSE(FormDialogBox().isVisible());
  }
}

TEST_F(DialogBoxTest, LinesEndAtTheFirstEmptyFieldAndButtonsAreMadeOnlyWhenTooFew) {
  // A box of its own: the program's one box keeps the buttons an earlier test made.
  vizu::TFormDialogBox box;
  // Semicolons separate the lines and the last argument is the number of buttons the width must
  // hold, here two. The second text stops at its empty field, so one line is left and the box is
  // lower.
  box.SetTextAndSize("", "Line one;Line two", 2);
  int twoLines = box.height();
  box.SetTextAndSize("", "Line one;;Line two", 2);
  EXPECT_LT(box.height(), twoLines);
  // Short lines: the button row sets the width.
  EXPECT_EQ(box.width(), 2 * 98 + 40);

  auto three = CancelAndConfirm();
  three.push_back(MakeDialogButton("?", 0, 0, 1));
  box.ShowButtons(CancelAndConfirm());
  // A QPointer turns null when its object is destroyed, so it can tell replaced buttons from
  // reused ones without touching freed memory.
  QPointer<vizu::TVekImageButton> old = box.Buttons()[0];
  box.ShowButtons(three);
  ASSERT_EQ(box.Buttons().size(), 3u);
  EXPECT_FALSE(old);  // too few: all made anew
  vizu::TVekImageButton* first = box.Buttons()[0];
  // Centred on the bottom panel, 90 wide with 8 between them.
  int middle = box.Panel_Bottom->width() / 2;
  // Three buttons of 90 and two gaps of 8 take 286 pixels. Half of that is 143, or 135 + 8, left
  // of the middle; each next button starts 98 further on.
  EXPECT_EQ(box.Buttons()[0]->x(), middle - 135 - 8);
  EXPECT_EQ(box.Buttons()[1]->x(), middle - 135 - 8 + 98);
  EXPECT_EQ(box.Buttons()[0]->y(), 8);
  // One button is asked for where three exist: the first is reused and the other two are hidden,
  // not deleted. The indexes are set anew, so no cancel button is left over from the earlier set.
  box.ShowButtons({MakeDialogButton("OK", 0, 0, 2)});
  ASSERT_EQ(box.Buttons().size(), 3u);
  EXPECT_EQ(box.Buttons()[0], first);
  EXPECT_FALSE(box.Buttons()[1]->Visible());
  EXPECT_FALSE(box.Buttons()[2]->Visible());
  EXPECT_EQ(box.DefaultIndex, 0);
  EXPECT_EQ(box.CancelIndex, -1);
  // A long line widens the box past the button row.
  std::string longLine(80, 'W');
  box.SetTextAndSize("", longLine, 1);
  EXPECT_GT(box.width(), 98 + 40);
}

TEST_F(DialogBoxTest, ShadowSurroundsTheBoxWhileItIsShown) {
  QImage layer;
  bool shadowShown = false;
  vcl::AnswerNextDialog([&](QDialog& d) {
    vizu::TFormShadow* shadow = FormDialogBox().Shadow();
    shadowShown = shadow->isVisible();
    // The layer is copied out here because the pixels are examined after the box has closed.
    layer = shadow->Layer();
    EXPECT_EQ(layer.size(), d.size() + QSize(12, 12));
    d.close();
  });
  ShowDialogBox("", "Text", CancelAndConfirm());
  EXPECT_TRUE(shadowShown);
  EXPECT_FALSE(FormDialogBox().Shadow()->isVisible());
  // If the action never ran, the layer is still null, and the pixel reads below would be out of
  // range.
  ASSERT_FALSE(layer.isNull());
  int w = layer.width(), h = layer.height();
  EXPECT_EQ(qAlpha(layer.pixel(w / 2, h / 2)), 255);           // the box itself
  // The shadow adds 6 pixels on each side, so column 3 lies halfway through the left margin.
  int edge = qAlpha(layer.pixel(3, h / 2));                      // the soft shadow
  EXPECT_GT(edge, 0);
  EXPECT_LT(edge, 255);
  EXPECT_LT(qAlpha(layer.pixel(0, 0)), qAlpha(layer.pixel(3, h / 2)));  // fading out
}

}  // namespace
