/*
 * Drives the drawing board's tool by mouse calls alone and checks the object tree it builds under
 * Root. A press, move and release with a drawing tool leaves a shape as Root's first child, and
 * hit tests or the select tool then work on that same tree. A shape's points are its children,
 * newest first, held relative to the shape's own X and Y. The expected numbers therefore depend on
 * both the order of the mouse calls and where the shape stands.
 */
#include "classui/BlackBoardTool.h"

#include <gtest/gtest.h>

#include "testing/ManualServices.h"
#include "vcl/Forms.h"

using namespace vizu;

namespace {

class BlackBoardTool : public ::testing::Test {
 protected:
  // Members are initialised in the order declared, so the application is up before the clock, the
  // tool and the bitmap are built. Keep this one first.
  bool up = (vcl::Application().Initialize(), true);
  rtl::TManualServices clock;
  TBlackBoard_Tool tool{kToolNone};
  vcl::TBitmap surface{400, 400};

  // A shape dragged from one corner to the other, filled or not.
  const TBlackBoard_Object* Shape(int32_t Tool, bool Filled, int X1, int Y1, int X2, int Y2) {
    tool.SetTransparent(!Filled);
    tool.SetTool(Tool);
    tool.MouseDown(X1, Y1);
    tool.MouseMove(X2, Y2);
    tool.MouseUp(X2, Y2);
    return tool.Root->FirstChild;
  }
  // Only the yes or no matters here; the object found is dropped.
  bool Hits(int X, int Y) {
    TBlackBoard_Object* found = nullptr;
    return tool.Root->HitTest(surface.Canvas(), found, X, Y);
  }
};

TEST_F(BlackBoardTool, ShapesAreHitOnTheirLinesAndInsideOnlyWhenFilled) {
  // The points bracket the reach of a line: on the 100 by 50 filled rectangle (102, 52) still hits
  // and (103, 25) misses. For the ellipse, (2, 2) lies in its bounding box but outside the curve.
  const struct {
    int32_t Tool;
    bool Filled;
    std::vector<std::pair<QPoint, bool>> Points;
  } cases[] = {
      {kToolLine, false, {{{50, 1}, true}, {{50, 4}, false}, {{-1, 0}, true}, {{103, 0}, false}, {{100, 2}, true}}},
      {kToolRect, false, {{{50, 25}, false}, {{1, 25}, true}, {{50, 51}, true}, {{103, 25}, false}}},
      {kToolRect, true, {{{50, 25}, true}, {{102, 52}, true}, {{103, 25}, false}}},
      {kToolRoundRect, false, {{{50, 25}, false}, {{99, 10}, true}}},
      {kToolEllipse, false, {{{50, 25}, false}, {{0, 25}, true}, {{50, 1}, true}, {{2, 2}, false}}},
      {kToolEllipse, true, {{{50, 25}, true}, {{0, 25}, true}, {{2, 2}, false}}},
  };
  for (const auto& k : cases) {
    // Shape returns Root's first child, so the board is emptied to make that the shape of this
    // round.
    tool.ClearAll();
    const int32_t y2 = k.Tool == kToolLine ? 0 : 50;
    ASSERT_TRUE(Shape(k.Tool, k.Filled, 0, 0, 100, y2));
    for (const auto& [at, hit] : k.Points)
      EXPECT_EQ(Hits(at.x(), at.y()), hit) << "tool " << k.Tool << " filled " << k.Filled << " at " << at.x() << "," << at.y();
  }
}

TEST_F(BlackBoardTool, ACurveIsHitAlongItsBendNotOnItsChord) {
  tool.SetTool(kToolCurve);
  for (QPoint at : {QPoint(0, 100), QPoint(100, 0), QPoint(200, 100)}) {
    tool.MouseMove(at.x(), at.y());
    tool.MouseDown(at.x(), at.y());
    tool.MouseUp(at.x(), at.y());
  }
  // This move and Finish must leave no extra point behind: three clicks, three children.
  tool.MouseMove(200, 100);
  tool.Finish();
  ASSERT_EQ(tool.Root->FirstChild->ChildCount(), 3);
  EXPECT_TRUE(Hits(100, 1));
  // (100, 100) is the middle of the straight line between the two ends; the curve passes near
  // (100, 0) there.
  EXPECT_FALSE(Hits(100, 100));
  EXPECT_FALSE(Hits(100, 20));
}

TEST_F(BlackBoardTool, TheSelectToolMovesAnObjectAndDragsItsCorners) {
  const TBlackBoard_Object* box = Shape(kToolRect, true, 100, 100, 200, 160);
  tool.SetTool(kToolSelect);
  tool.MouseDown(150, 130);
  ASSERT_EQ(tool.Selected, box);
  // Dragging by (10, 10) shifts the object's own position from 100 to 110 and leaves its points'
  // offsets alone.
  tool.MouseMove(160, 140);
  tool.MouseUp(160, 140);
  EXPECT_EQ(box->X, 110);
  EXPECT_EQ(box->Y, 110);
  // The corner of the older point's x and the newer point's y: (110, 170).
  tool.MouseDown(111, 169);
  EXPECT_EQ(tool.HandleKind, 2);
  // The drag is (-10, +20) on a corner shared by two points: the older one's x goes from 0 to -10
  // and the newer one's y from 60 to 80, while the other two values stay.
  tool.MouseMove(101, 189);
  tool.MouseUp(101, 189);
  const TBlackBoard_Object *newer = box->FirstChild, *older = box->LastChild();
  EXPECT_EQ(older->X, -10);
  EXPECT_EQ(older->Y, 0);
  EXPECT_EQ(newer->X, 100);
  EXPECT_EQ(newer->Y, 80);
  // Away from every object the selection goes.
  tool.MouseDown(350, 350);
  EXPECT_EQ(tool.Selected, nullptr);
}

TEST_F(BlackBoardTool, ACurvesControlPointsSmoothThroughTheMiddlePoint) {
  tool.SetTool(kToolCurve);
  tool.MouseDown(0, 0);
  tool.MouseMove(100, 100);
  tool.MouseDown(100, 100);
  // No press follows, so the newest point, n0, is the one still following the mouse at (200, 0).
  tool.MouseMove(200, 0);
  const TBlackBoard_Object* curve = tool.Root->FirstChild;
  const TBlackBoard_Object *n0 = curve->FirstChild, *n1 = n0->Next, *n2 = n1->Next;
  // T = 1.5 N1 - 0.25 (N0 + N2) = (100, 150).
  EXPECT_NEAR(n1->Cp1X, 0.33 * 200 + 0.67 * 100, 1e-3);
  // Both control points of n1 lie 0.67 of the way from a neighbour to T. Both neighbours have y 0,
  // so each y is 0.67 * 150 = 100.5; the x values are 133 and 67.
  EXPECT_NEAR(n1->Cp1Y, 0.67 * 150, 1e-3);
  EXPECT_NEAR(n1->Cp2X, 0.67 * 100, 1e-3);
  EXPECT_NEAR(n1->Cp2Y, 0.67 * 150, 1e-3);
  EXPECT_NEAR(n2->Cp1X, 0.5 * n1->Cp2X, 1e-3);  // the oldest point leans on its neighbour
  EXPECT_NEAR(n0->Cp2X, 0.5 * n1->Cp1X + 100, 1e-3);
  EXPECT_NEAR(n0->Cp2Y, 0.5 * n1->Cp1Y, 1e-3);
}

}  // namespace
