/*
 * Keeps a drawing board as a tree of shapes, draws and hit-tests it, and turns pointer input,
 * typing and received commands into changes of that tree. A root at 0,0 owns the shapes, a shape
 * owns its points or text runs, and child lists run from newest to oldest, an order that drawing,
 * picking and curve fitting rely on. MouseDown creates or picks a shape, MouseMove reshapes it,
 * and MouseUp or Finish lets it go. These steps also pass commands to Append, while
 * ProcessIncoming hands decoded commands to Apply, which replays them through the same methods.
 * Current, Selected and HandleNode are borrowed pointers into the tree and must be dropped before
 * their nodes are deleted.
 */
#include "classui/BlackBoardTool.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "vcl/QtText.h"

namespace vizu {

namespace {

constexpr float kHitSlack = 2;
// Applied per axis, so a handle answers within a square of 7 by 7 pixels around its point.
constexpr int kHandleSlack = 3;
// Upper bound on the chords one curve segment yields, which also bounds the work of a hit test.
constexpr int kMaxCurvePieces = 49;

struct TPointF {
  float X, Y;
};

// Towards zero; a peer's coordinates far off the board stay within an int.
int Trunc(float v) { return static_cast<int>(std::clamp(v, -1e9f, 1e9f)); }

TPointF Mix(TPointF a, TPointF b, float t) { return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t}; }

float Distance(TPointF a, TPointF b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

// Near a segment: inside its box widened by the slack, then near an end or close
// enough to the line that the two distances to the ends barely exceed its length.
bool NearSegment(TPointF a, TPointF b, TPointF p) {
  if (p.X < std::min(a.X, b.X) - kHitSlack || p.X > std::max(a.X, b.X) + kHitSlack) return false;
  if (p.Y < std::min(a.Y, b.Y) - kHitSlack || p.Y > std::max(a.Y, b.Y) + kHitSlack) return false;
  const float d1 = Distance(p, a), d2 = Distance(p, b);
  // Past this line both distances exceed the slack, which keeps the two square roots below
  // positive.
  if (d1 <= kHitSlack || d2 <= kHitSlack) return true;
  const float s = kHitSlack * kHitSlack;
  // A point exactly the slack away from the line makes the two roots add up to the segment's
  // length; a nearer one gives less. For a segment from 0,0 to 6,8 (length 10), a point 1 off its
  // middle gives 2 * sqrt(26 - 4), about 9.4, and hits; one 3 off gives 2 * sqrt(34 - 4), about
  // 11, and misses.
  return std::sqrt(d1 * d1 - s) + std::sqrt(d2 * d2 - s) <= Distance(a, b);
}

// Distance from p to the line through a and b (to a when they coincide).
float LineDistance(TPointF a, TPointF b, TPointF p) {
  const float len = Distance(a, b);
  // A curve piece may start and end at the same place; without this the division below would be by
  // zero.
  if (len == 0) return Distance(a, p);
  return std::fabs((b.X - a.X) * (a.Y - p.Y) - (a.X - p.X) * (b.Y - a.Y)) / len;
}

// The cubic from P0 to P3 split in halves until each piece is flat within the slack
// or the pieces would pass the limit; the pieces' chords, in order.
void FlattenCurve(const std::array<TPointF, 4>& c, std::vector<std::array<TPointF, 4>>& pieces) {
  std::vector<std::array<TPointF, 4>> work{c};
  bool split = true;
  while (split) {
    split = false;
    std::vector<std::array<TPointF, 4>> next;
    for (const auto& q : work) {
      const bool flat = LineDistance(q[0], q[3], q[1]) <= kHitSlack && LineDistance(q[0], q[3], q[2]) <= kHitSlack;
      // work.size() still counts pieces already replaced, so the test errs on the high side and
      // the total can't pass the limit. If nothing gets flat the passes double up to 32 pieces,
      // then only nine of those split, giving 41, and later passes creep up to 49. There the test
      // holds for every piece, split stays false and the loop ends.
      if (flat || work.size() + next.size() + 1 > static_cast<size_t>(kMaxCurvePieces)) {
        next.push_back(q);
        continue;
      }
      // Midpoints of midpoints cut the cubic at its halfway parameter. Both halves share mid and
      // keep the outer ends, so the chords stay joined and in order.
      const TPointF p01 = Mix(q[0], q[1], 0.5f), p12 = Mix(q[1], q[2], 0.5f), p23 = Mix(q[2], q[3], 0.5f);
      const TPointF p012 = Mix(p01, p12, 0.5f), p123 = Mix(p12, p23, 0.5f), mid = Mix(p012, p123, 0.5f);
      next.push_back({q[0], p01, p012, mid});
      next.push_back({mid, p123, p23, q[3]});
      split = true;
    }
    work.swap(next);
  }
  pieces.insert(pieces.end(), work.begin(), work.end());
}

// The segment from a newer point to its older neighbour, in absolute pixels.
std::array<TPointF, 4> CurveSegment(const TBlackBoard_Object& newer, const TBlackBoard_Object& older, float Dx, float Dy) {
  return {TPointF{Dx + newer.X, Dy + newer.Y}, TPointF{Dx + newer.Cp2X, Dy + newer.Cp2Y},
          TPointF{Dx + older.Cp1X, Dy + older.Cp1Y}, TPointF{Dx + older.X, Dy + older.Y}};
}

QPen PenOf(vcl::TColor Colour) { return QPen(vcl::ToQColor(Colour)); }

}  // namespace

// ---- TBlackBoard_Object ----

TBlackBoard_Object::TBlackBoard_Object(uint32_t Type, float X, float Y, vcl::TColor FillColor, vcl::TColor LineColor,
                                       uint8_t BrushStyle, uint8_t FontSize, uint8_t FontStyle, vcl::TColor TextColor)
    : Type(Type), BrushColor(FillColor), PenColor(LineColor), BrushStyle(BrushStyle), FontSize(FontSize),
      FontStyle(FontStyle), TextColor(TextColor), X(X), Y(Y) {}

// Deleting a child runs this destructor for it in turn, so a whole subtree goes with its top node.
TBlackBoard_Object::~TBlackBoard_Object() {
  while (FirstChild) RemoveFirstChild();
}

// Takes ownership: the child must come from new and must not sit in another list, as its links are
// overwritten. Inserting at the front is what makes FirstChild the newest and LastChild the
// oldest.
void TBlackBoard_Object::AddChild(TBlackBoard_Object* Child) {
  Child->Parent = this;
  Child->Prev = nullptr;
  Child->Next = FirstChild;
  if (FirstChild) FirstChild->Prev = Child;
  FirstChild = Child;
}

// PX and PY are relative to this object, not to the board. The new node copies this object's
// styles; its control points are left for MovePoint to set.
TBlackBoard_Object* TBlackBoard_Object::AddPoint(uint32_t PointType, float PX, float PY) {
  auto* p = new TBlackBoard_Object(PointType, PX, PY, BrushColor, PenColor, BrushStyle, FontSize, FontStyle, TextColor);
  AddChild(p);
  return p;
}

void TBlackBoard_Object::RemoveFirstChild() {
  TBlackBoard_Object* first = FirstChild;
  if (!first) return;
  // The list is relinked before the delete, so FirstChild never points at a freed node. On an
  // empty list the call does nothing.
  FirstChild = first->Next;
  if (FirstChild) FirstChild->Prev = nullptr;
  delete first;
}

int TBlackBoard_Object::ChildCount() const {
  int n = 0;
  for (const TBlackBoard_Object* c = FirstChild; c; c = c->Next) ++n;
  return n;
}

TBlackBoard_Object* TBlackBoard_Object::LastChild() const {
  // Walks the whole list, so the cost grows with the number of children; the result is null when
  // there are none.
  TBlackBoard_Object* c = FirstChild;
  while (c && c->Next) c = c->Next;
  return c;
}

void TBlackBoard_Object::UseStyles(vcl::TCanvas& Canvas) const {
  Canvas.Brush.Color = BrushColor;
  Canvas.Brush.Style = BrushStyle == 0 ? vcl::bsSolid : vcl::bsClear;
  Canvas.Pen.Color = PenColor;
  // A stored size of 0 is raised to 1, and the style mask below keeps the low four bits.
  Canvas.Font.SetSize(std::max<int>(FontSize, 1));
  Canvas.Font.Style = FontStyle & 0x0F;
  Canvas.Font.Color = TextColor;
}

// Uses just the oldest and the newest child, the two opposite corners of a shape. Sorting the
// coordinates allows a drag in any direction: origin 100,100 with points 0,0 and -30,20 gives
// 70,100 to 100,120.
vcl::TRect TBlackBoard_Object::Box(float Dx, float Dy) const {
  const TBlackBoard_Object* newer = FirstChild;
  const TBlackBoard_Object* older = LastChild();
  if (!newer) return {};
  const int x1 = Trunc(Dx + older->X), y1 = Trunc(Dy + older->Y), x2 = Trunc(Dx + newer->X), y2 = Trunc(Dy + newer->Y);
  return vcl::Rect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

void TBlackBoard_Object::Draw(vcl::TCanvas& Canvas, float Dx, float Dy) {
  UseStyles(Canvas);
  QPainter& p = Canvas.Painter();
  p.setPen(PenOf(PenColor));
  p.setBrush(BrushStyle == 0 ? QBrush(vcl::ToQColor(BrushColor)) : QBrush(Qt::NoBrush));
  // Dx and Dy are the parent's position and X and Y are relative to it, so children receive the
  // sum as their own offset.
  const float ox = Dx + X, oy = Dy + Y;
  switch (Type) {
    case kBbRoot:
      // Oldest first: newer objects cover older ones.
      for (TBlackBoard_Object* c = LastChild(); c; c = c->Prev) c->Draw(Canvas, ox, oy);
      break;
    case kBbLine: {
      QPolygon line;
      for (const TBlackBoard_Object* c = FirstChild; c; c = c->Next) line << QPoint(Trunc(ox + c->X), Trunc(oy + c->Y));
      // A line that has been pressed but not yet moved holds one point and draws nothing.
      if (line.size() > 1) p.drawPolyline(line);
      break;
    }
    case kBbRect:
    case kBbEllipse:
    case kBbRoundRect: {
      // A shape has a single point between the press and the first move; Box needs two corners to
      // span an area.
      if (ChildCount() < 2) break;
      const vcl::TRect r = Box(ox, oy);
      const QRect q(r.Left, r.Top, r.Width(), r.Height());
      if (Type == kBbRect) p.drawRect(q);
      else if (Type == kBbEllipse) p.drawEllipse(q);
      else p.drawRoundedRect(q, 10, 10);
      break;
    }
    case kBbCurve:
      for (const TBlackBoard_Object* c = FirstChild; c && c->Next; c = c->Next) {
        const auto s = CurveSegment(*c, *c->Next, ox, oy);
        float spread = 0;
        for (int k = 0; k < 3; ++k)
          spread = std::max({spread, std::fabs(s[k + 1].X - s[k].X), std::fabs(s[k + 1].Y - s[k].Y)});
        // The step count follows the widest gap between neighbouring control points along one
        // axis: a gap of 60 gives 30 steps, a gap of 5 is raised to 4 and a gap of 1000 is held at
        // 100.
        const int n = std::clamp(Trunc(spread) / 2, 4, 100);
        // Rewrites the Bezier form as a*t^3 + b*t^2 + c*t + start, so the loop below needs just
        // three multiplications per axis and step.
        const float cx = 3 * (s[1].X - s[0].X), cy = 3 * (s[1].Y - s[0].Y);
        const float bx = 3 * (s[2].X - s[1].X) - cx, by = 3 * (s[2].Y - s[1].Y) - cy;
        const float ax = s[3].X - s[0].X - cx - bx, ay = s[3].Y - s[0].Y - cy - by;
        QPolygon piece;
        piece << QPoint(Trunc(s[0].X), Trunc(s[0].Y));
        for (int i = 1; i <= n; ++i) {
          const float t = static_cast<float>(i) / n;
          piece << QPoint(Trunc(((ax * t + bx) * t + cx) * t + s[0].X), Trunc(((ay * t + by) * t + cy) * t + s[0].Y));
        }
        p.drawPolyline(piece);
      }
      break;
    case kBbText:
      // Text nodes come in two levels: the outer one, whose parent is the root, is a container,
      // and its children of the same type are the runs that hold the characters.
      if (!Parent || Parent->Type != kBbText) {
        for (TBlackBoard_Object* c = LastChild(); c; c = c->Prev) c->Draw(Canvas, ox, oy);
      } else {
        // UseStyles may have set a solid brush from the run's copied style; runs are written with
        // a clear one whatever that style says.
        Canvas.Brush.Style = vcl::bsClear;
        Canvas.TextOut(Trunc(ox), Trunc(oy), Text);
      }
      break;
    default:
      break;
  }
}

bool TBlackBoard_Object::HitTest(vcl::TCanvas& Canvas, TBlackBoard_Object*& Found, int HX, int HY) {
  Found = nullptr;
  const TPointF at{static_cast<float>(HX), static_cast<float>(HY)};
  switch (Type) {
    case kBbRoot:
      // Newest first, the reverse of the drawing order, so the shape seen on top wins where
      // several overlap.
      for (TBlackBoard_Object* c = FirstChild; c; c = c->Next) {
        TBlackBoard_Object* hit = nullptr;
        if (c->HitTest(Canvas, hit, HX - Trunc(X), HY - Trunc(Y))) {
          Found = c;
          return true;
        }
      }
      return false;
    case kBbLine:
      for (const TBlackBoard_Object* c = FirstChild; c && c->Next; c = c->Next)
        if (NearSegment({X + c->X, Y + c->Y}, {X + c->Next->X, Y + c->Next->Y}, at)) {
          Found = this;
          return true;
        }
      return false;
    case kBbRect:
    case kBbRoundRect: {
      if (ChildCount() < 2) return false;
      const vcl::TRect r = Box(X, Y);
      const bool inside = HX >= r.Left - kHitSlack && HX <= r.Right + kHitSlack && HY >= r.Top - kHitSlack &&
                          HY <= r.Bottom + kHitSlack;
      bool hit = inside;
      // A filled shape is hit anywhere inside, an unfilled one just near an edge. With Left at 10
      // and Right at 50, x = 12 counts as on the left edge and x = 13 doesn't. The inside test
      // already rules out points that are level with an edge but beyond its ends.
      if (inside && BrushStyle != 0)
        hit = std::abs(HX - r.Left) <= kHitSlack || std::abs(HX - r.Right) <= kHitSlack ||
              std::abs(HY - r.Top) <= kHitSlack || std::abs(HY - r.Bottom) <= kHitSlack;
      if (hit) Found = this;
      return hit;
    }
    case kBbEllipse: {
      if (ChildCount() < 2) return false;
      const vcl::TRect r = Box(X, Y);
      const float cx = (r.Left + r.Right) / 2.0f, cy = (r.Top + r.Bottom) / 2.0f;
      const float a = r.Width() / 2.0f, b = r.Height() / 2.0f;
      // Gives the squared distance from the centre in units of the half axes: below 1 is inside, 1
      // is on the rim. With half axes 20 and 10, a point 15 to the right of the centre gives
      // (15/22)^2, about 0.46, for the widened ellipse and (15/18)^2, about 0.69, for the narrowed
      // one. It therefore hits a filled ellipse and misses an unfilled one.
      auto inEllipse = [&](float ha, float hb) {
        const float dx = (HX - cx) / ha, dy = (HY - cy) / hb;
        return dx * dx + dy * dy;
      };
      bool hit = inEllipse(a + kHitSlack, b + kHitSlack) <= 1;
      const float ia = a - kHitSlack, ib = b - kHitSlack;
      if (hit && BrushStyle != 0 && ia * ia > 1 && ib * ib > 1 && inEllipse(ia, ib) < 1) hit = false;
      if (hit) Found = this;
      return hit;
    }
    case kBbCurve:
      for (const TBlackBoard_Object* c = FirstChild; c && c->Next; c = c->Next) {
        std::vector<std::array<TPointF, 4>> pieces;
        // Testing the chords reuses the straight-segment test. The flatness slack and the hit
        // slack add up, so a hit may lie a little further from the curve than from a straight
        // line.
        FlattenCurve(CurveSegment(*c, *c->Next, X, Y), pieces);
        for (const auto& q : pieces)
          if (NearSegment(q[0], q[3], at)) {
            Found = this;
            return true;
          }
      }
      return false;
    case kBbText:
      for (const TBlackBoard_Object* c = FirstChild; c; c = c->Next) {
        // Each run is measured in its own font. The canvas keeps the last font set here, so code
        // that measures text afterwards must set its own first, as UseFont does.
        Canvas.Font.SetSize(std::max<int>(c->FontSize, 1));
        Canvas.Font.Style = c->FontStyle & 0x0F;
        const vcl::TSize size = Canvas.TextExtent(c->Text);
        const float left = X + c->X, top = Y + c->Y;
        if (HX >= left - kHitSlack && HX <= left + size.cx + kHitSlack && HY >= top - kHitSlack &&
            HY <= top + size.cy + kHitSlack) {
          // Reports the container rather than the run, so a text is selected and moved as a whole.
          Found = this;
          return true;
        }
      }
      return false;
    default:
      return false;
  }
}

void TBlackBoard_Object::DrawHandles(vcl::TCanvas& Canvas, float Dx, float Dy) {
  QPainter& p = Canvas.Painter();
  auto handle = [&p](int x, int y) {
    p.setPen(PenOf(vcl::clBlack));
    p.setBrush(Qt::white);
    p.drawEllipse(QRect(x - 2, y - 2, 4, 4));
  };
  const float ox = Dx + X, oy = Dy + Y;
  switch (Type) {
    case kBbRoot:
      for (TBlackBoard_Object* c = LastChild(); c; c = c->Prev) c->DrawHandles(Canvas, ox, oy);
      break;
    case kBbLine:
    case kBbCurve:
      for (const TBlackBoard_Object* c = FirstChild; c; c = c->Next) handle(Trunc(ox + c->X), Trunc(oy + c->Y));
      break;
    case kBbRect:
    case kBbEllipse:
    case kBbRoundRect: {
      if (ChildCount() < 2) break;
      const TBlackBoard_Object *newer = FirstChild, *older = LastChild();
      // The corners are taken from the two points unsorted, matching the corners HandleHit tests.
      const int x1 = Trunc(ox + older->X), y1 = Trunc(oy + older->Y), x2 = Trunc(ox + newer->X), y2 = Trunc(oy + newer->Y);
      handle(x1, y1);
      handle(x1, y2);
      handle(x2, y1);
      handle(x2, y2);
      break;
    }
    case kBbText:
      // Draw adds X and Y itself, so it gets Dx and Dy and not the sums computed above.
      Draw(Canvas, Dx, Dy);
      break;
    default:
      break;
  }
}

// Kind 1 means Node is the point to drag. Kinds 2 and 3 are the corners where no point lies, so
// Node stays null and MouseMove changes one coordinate of each of the two points.
bool TBlackBoard_Object::HandleHit(vcl::TCanvas&, TBlackBoard_Object*& Node, int& Kind, int HX, int HY) {
  Node = nullptr;
  Kind = 0;
  auto near = [&](float px, float py) { return std::abs(HX - Trunc(px)) <= kHandleSlack && std::abs(HY - Trunc(py)) <= kHandleSlack; };
  switch (Type) {
    case kBbLine:
    case kBbCurve:
      for (TBlackBoard_Object* c = FirstChild; c; c = c->Next)
        if (near(X + c->X, Y + c->Y)) {
          Node = c;
          Kind = 1;
          return true;
        }
      return false;
    case kBbRect:
    case kBbEllipse:
    case kBbRoundRect: {
      if (ChildCount() < 2) return false;
      TBlackBoard_Object *newer = FirstChild, *older = LastChild();
      const struct {
        float PX, PY;
        TBlackBoard_Object* Point;
        int Kind;
      } corners[] = {{older->X, older->Y, older, 1},
                     {older->X, newer->Y, nullptr, 2},
                     {newer->X, older->Y, nullptr, 3},
                     {newer->X, newer->Y, newer, 1}};
      for (const auto& c : corners)
        if (near(X + c.PX, Y + c.PY)) {
          Node = c.Point;
          Kind = c.Kind;
          return true;
        }
      return false;
    }
    default:
      return false;
  }
}

// Meant for the newest point: Next and the node after it are its older neighbours, and their
// control points are refitted to the new position. Points further back are not touched.
void TBlackBoard_Object::MovePoint(float PX, float PY) {
  X = PX;
  Y = PY;
  TBlackBoard_Object* n1 = Next;
  TBlackBoard_Object* n2 = n1 ? n1->Next : nullptr;
  if (n1 && n2) {
    // The quadratic's control point through N1, then the cubic's on either side of it.
    const float tx = 1.5f * n1->X - 0.25f * (X + n2->X), ty = 1.5f * n1->Y - 0.25f * (Y + n2->Y);
    n1->Cp1X = 0.33f * X + 0.67f * tx;
    n1->Cp1Y = 0.33f * Y + 0.67f * ty;
    n1->Cp2X = 0.33f * n2->X + 0.67f * tx;
    n1->Cp2Y = 0.33f * n2->Y + 0.67f * ty;
    // The oldest point is never a middle one, so its Cp1 is set here, halfway towards the control
    // point next to it. When n2 has an older neighbour, its Cp1 was set while n2 itself was in the
    // middle.
    if (!n2->Next) {
      n2->Cp1X = 0.5f * n2->X + 0.5f * n1->Cp2X;
      n2->Cp1Y = 0.5f * n2->Y + 0.5f * n1->Cp2Y;
    }
    Cp2X = 0.5f * n1->Cp1X + 0.5f * X;
    Cp2Y = 0.5f * n1->Cp1Y + 0.5f * Y;
  } else if (n1) {
    // With two points the control points lie about a third and two thirds along the chord, which
    // makes the segment straight.
    n1->Cp1X = 0.33f * X + 0.67f * n1->X;
    n1->Cp1Y = 0.33f * Y + 0.67f * n1->Y;
    Cp2X = 0.67f * X + 0.33f * n1->X;
    Cp2Y = 0.67f * Y + 0.33f * n1->Y;
  }
}

// ---- TBlackBoard_Tool ----

namespace {
// The root sits at 0,0, so the positions of its children are board pixels.
std::unique_ptr<TBlackBoard_Object> NewRoot() {
  return std::make_unique<TBlackBoard_Object>(kBbRoot, 0, 0, vcl::clWhite, vcl::clBlack, 1, 12, 0, vcl::clBlack);
}
}  // namespace

TBlackBoard_Tool::TBlackBoard_Tool(int32_t Type) : Root(NewRoot()), ToolType(Type) {}

// The connected lambda holds this, so an edit field that outlives the tool would otherwise call
// into a destroyed object.
TBlackBoard_Tool::~TBlackBoard_Tool() { QObject::disconnect(typing_); }

// Without a paint box, text is still measured and hit-tested on a one-pixel bitmap, created on
// first use and kept, so the result is never null.
vcl::TCanvas* TBlackBoard_Tool::Surface() {
  if (PaintBox) return &PaintBox->Canvas();
  if (!spare_) spare_ = std::make_unique<vcl::TBitmap>(1, 1);
  return &spare_->Canvas();
}

void TBlackBoard_Tool::UseFont() {
  vcl::TCanvas& c = *Surface();
  c.Font.SetSize(std::clamp(FontSize, 1, 255));
  c.Font.Style = FontStyle & 0x0F;
  if (PaintBox) {
    PaintBox->Font.SetSize(std::clamp(FontSize, 1, 255));
    PaintBox->Font.Style = FontStyle & 0x0F;
  }
}

void TBlackBoard_Tool::FitEditHeight() {
  UseFont();
  if (!Edit) return;
  Edit->setFont(Surface()->Font.ToQFont());
  Edit->resize(Edit->width(), Surface()->TextHeight("fg"));
}

void TBlackBoard_Tool::Draw(vcl::TCanvas& Canvas) {
  Root->Draw(Canvas, 0, 0);
  // Handles go on last so that no shape covers them.
  if (Selected) Selected->DrawHandles(Canvas, 0, 0);
}

// The root owns the new object; the caller gets a borrowed pointer. Colours and font are copied,
// so later changes of the tool's settings leave it as it is.
TBlackBoard_Object* TBlackBoard_Tool::StartObject(uint32_t Type, int X, int Y) {
  auto* o = new TBlackBoard_Object(Type, X, Y, FillColor, LineColor, Transparent ? 1 : 0,
                                   static_cast<uint8_t>(std::clamp(FontSize, 0, 255)), static_cast<uint8_t>(FontStyle),
                                   TextColor);
  // The first point marks the press position and is the fixed corner or start. Text gets none,
  // because its children are runs.
  if (Type != kBbText) o->AddPoint(kBbPoint, 0, 0);
  Root->AddChild(o);
  return o;
}

void TBlackBoard_Tool::MouseDown(int X, int Y) {
  Append(kWbDown, X, Y);
  ButtonDown = true;
  LastX = X;
  LastY = Y;
  vcl::TCanvas& canvas = *Surface();
  switch (ToolType) {
    case kToolSelect: {
      TBlackBoard_Object* node = nullptr;
      int kind = 0;
      // Handles of the current selection are tried before any shape, so a handle can be grabbed
      // even where another shape lies over it.
      if (Selected && Selected->HandleHit(canvas, node, kind, X, Y)) {
        HandleNode = node;
        HandleKind = kind;
      } else {
        HandleNode = nullptr;
        HandleKind = 0;
        TBlackBoard_Object* hit = nullptr;
        Root->HitTest(canvas, hit, X, Y);
        // A press on empty board leaves hit null and so clears the selection.
        Selected = hit;
      }
      break;
    }
    case kToolLine:
    case kToolFreehand:
      Current = StartObject(kBbLine, X, Y);
      break;
    case kToolRect:
    case kToolEllipse:
    case kToolRoundRect:
      // The tool number is used directly as the object type, so these three tool constants must
      // equal the matching kBb values.
      Current = StartObject(static_cast<uint32_t>(ToolType), X, Y);
      break;
    case kToolCurve:
      // A curve spans several presses. The first starts it and moving adds a second point that
      // follows the pointer; the next press leaves that point where it is and adds a new one to
      // follow. MouseUp therefore keeps Current for this tool.
      if (Current && Current->Type == kBbCurve)
        Current->AddPoint(kBbPoint, X - Current->X, Y - Current->Y)->MovePoint(X - Current->X, Y - Current->Y);
      else
        Current = StartObject(kBbCurve, X, Y);
      break;
    case kToolText:
      if (Edit) {
        Edit->move(X, Y);
        Edit->clear();
        Edit->resize(2, Edit->height());
        Edit->setStyleSheet(QStringLiteral("background: white; border: none"));
        Edit->show();
        // A second press without Finish would otherwise leave the earlier connection active beside
        // the new one.
        QObject::disconnect(typing_);
        typing_ = QObject::connect(Edit, &QLineEdit::textChanged, [this] { TextChanged(); });
      }
      Current = StartObject(kBbText, X, Y);
      FitEditHeight();
      break;
    default:
      break;
  }
}

void TBlackBoard_Tool::MouseMove(int X, int Y) {
  if (PaintBox) {
    TBlackBoard_Object* hit = nullptr;
    const bool over = ToolType == kToolSelect && Root->HitTest(*Surface(), hit, X, Y);
    PaintBox->setCursor(over ? Qt::SizeAllCursor : Qt::ArrowCursor);
  }
  // Moves with nothing in progress or selected change only the cursor and are not passed to
  // Append.
  if (!Current && !Selected) return;
  Append(kWbMove, X, Y);
  const float dx = static_cast<float>(X - LastX), dy = static_cast<float>(Y - LastY);
  switch (ToolType) {
    case kToolSelect:
      if (!ButtonDown || !Selected) break;
      if (HandleKind == 1 && HandleNode) {
        HandleNode->X += dx;
        HandleNode->Y += dy;
      } else if (HandleKind == 2 && Selected->FirstChild) {
        Selected->LastChild()->X += dx;
        Selected->FirstChild->Y += dy;
      } else if (HandleKind == 3 && Selected->FirstChild) {
        Selected->FirstChild->X += dx;
        Selected->LastChild()->Y += dy;
      } else {
        Selected->X += dx;
        Selected->Y += dy;
      }
      // The deltas are added to positions, so the reference must advance with each move or earlier
      // travel would be counted again.
      LastX = X;
      LastY = Y;
      break;
    case kToolLine:
    case kToolRect:
    case kToolEllipse:
    case kToolRoundRect:
    case kToolCurve:
      if (!Current) break;
      // Ensures a fixed point and a moving one, then drags the newest. A press at 10,10 and a move
      // to 50,30 put the moving point at 40,20, relative to the object.
      if (!Current->FirstChild) Current->AddPoint(kBbPoint, 0, 0);
      if (!Current->FirstChild->Next) Current->AddPoint(kBbPoint, 0, 0);
      Current->FirstChild->MovePoint(X - Current->X, Y - Current->Y);
      break;
    case kToolFreehand:
      if (!Current) break;
      if (!Current->FirstChild) Current->AddPoint(kBbPoint, 0, 0);
      // Freehand keeps each position as a further point instead of moving the last one.
      Current->AddPoint(kBbPoint, X - Current->X, Y - Current->Y);
      break;
    default:
      break;
  }
}

void TBlackBoard_Tool::MouseUp(int X, int Y) {
  Append(kWbUp, X, Y);
  ButtonDown = false;
  if (ToolType != kToolSelect && ToolType != kToolCurve && ToolType != kToolText) Current = nullptr;
}

void TBlackBoard_Tool::SetTool(int32_t Type) {
  if (Type == ToolType) return;
  // These tools keep Current or Selected beyond MouseUp, so leaving them has to end that work.
  // ToolType is assigned afterwards because Finish may set it to kToolNone.
  if (ToolType == kToolSelect || ToolType == kToolCurve || ToolType == kToolText) Finish();
  ToolType = Type;
}

void TBlackBoard_Tool::Finish() {
  if (Edit) {
    QObject::disconnect(typing_);
    Edit->hide();
  }
  Selected = nullptr;
  HandleNode = nullptr;
  HandleKind = 0;
  if (!Current) return;
  if (Current->Type == kBbCurve) Current->RemoveFirstChild();  // the point that followed the pointer
  Current = nullptr;
  ToolType = kToolNone;
  Append(kWbFinish);
}

void TBlackBoard_Tool::ClearAll() {
  // Must come before the root is replaced: that deletes the old tree, and Current, Selected and
  // HandleNode may point into it.
  Finish();
  Root = NewRoot();
  Append(kWbClear);
}

void TBlackBoard_Tool::NewLine() {
  if (!Current) return;
  // Returns to the text's left edge, below the field: at y 40 with height 16 the next line starts
  // at 61. TypeText places later runs from this position.
  if (Edit) Edit->move(Trunc(Current->X), Edit->y() + Edit->height() + 5);
  Append(kWbNewLine);
}

void TBlackBoard_Tool::SetFillColor(vcl::TColor Colour) {
  // Picking the same colour again still counts while transparent, since it turns the fill back on.
  if (Colour == FillColor && !Transparent) return;
  Append(kWbFillColor, Colour);
  FillColor = Colour;
  Transparent = false;
}

void TBlackBoard_Tool::SetLineColor(vcl::TColor Colour) {
  if (Colour == LineColor) return;
  Append(kWbLineColor, Colour);
  LineColor = Colour;
}

void TBlackBoard_Tool::SetTransparent(bool Flag) {
  if (Flag == Transparent) return;
  Transparent = Flag;
  // The argument is inverted, 0 for transparent and 1 for filled; Apply reads it the same way.
  Append(kWbTransparent, Flag ? 0 : 1);
}

void TBlackBoard_Tool::SetFontSize(int Size) {
  if (Size == FontSize) return;
  FontSize = Size;
  Append(kWbFontSize, Size);
  FitEditHeight();
}

void TBlackBoard_Tool::SetFontStyle(int Style) {
  if (Style == FontStyle) return;
  FontStyle = Style;
  Append(kWbFontStyle, Style);
  FitEditHeight();
}

void TBlackBoard_Tool::SetTextColor(vcl::TColor Colour) {
  if (Colour == TextColor) return;
  TextColor = Colour;
  Append(kWbTextColor, Colour);
}

void TBlackBoard_Tool::TypeText(const std::string& Text) {
  if (!Current || Text.empty()) return;
  UseFont();
  const int left = Edit ? Edit->x() : 0, top = Edit ? Edit->y() : 0;
  // The run's place is the edit field's position made relative to the text object.
  TBlackBoard_Object* run = Current->AddPoint(kBbText, Trunc(left - Current->X), Trunc(top - Current->Y));
  run->Text = Text;
  // AddPoint copied the styles the text started with; the run takes the current ones, so one text
  // can mix sizes and colours.
  run->FontSize = static_cast<uint8_t>(std::clamp(FontSize, 0, 255));
  run->FontStyle = static_cast<uint8_t>(FontStyle);
  run->TextColor = TextColor;
  // Each piece travels whole; the receiver lays the pieces one after the other.
  for (int32_t a : WhiteboardTextArgs(Text)) Append(kWbText, a);
  // Moves the field past the run just added, so the next piece starts where this one ends.
  if (Edit) Edit->move(left + Surface()->TextWidth(Text), top);
}

void TBlackBoard_Tool::TextChanged() {
  if (!Edit || Edit->text().isEmpty()) return;
  const std::string text = vcl::FromQString(Edit->text());
  // Clearing emits textChanged again, and the empty check above stops that nested call. The text
  // must be copied out first.
  Edit->clear();
  TypeText(text);
}

bool TBlackBoard_Tool::ProcessIncoming(std::string_view Text) {
  return stream_.Receive(Text, [this](const TWhiteboardCommand& c) { Apply(c); });
}

void TBlackBoard_Tool::Apply(const TWhiteboardCommand& c) {
  // The command's tool is set before its operation runs, because the mouse methods branch on
  // ToolType. Switching may itself finish a curve, text or selection.
  SetTool(c.Tool);
  switch (c.Op) {
    case kWbDown: MouseDown(c.A, c.B); break;
    case kWbMove: MouseMove(c.A, c.B); break;
    case kWbUp: MouseUp(c.A, c.B); break;
    case kWbFinish: Finish(); break;
    case kWbFillColor:
      FillColor = c.A;
      Transparent = false;
      break;
    case kWbLineColor: LineColor = c.A; break;
    case kWbText: TypeText(WhiteboardTextOf(c.A)); break;
    case kWbClear: ClearAll(); break;
    case kWbNewLine: NewLine(); break;
    case kWbTransparent: Transparent = c.A == 0; break;
    // A peer's size beyond what an object keeps is not taken.
    case kWbFontSize:
      // The setter, unlike the plain assignments above, also refits the edit field's height.
      if (c.A >= 1 && c.A <= 255) SetFontSize(c.A);
      break;
    case kWbFontStyle: SetFontStyle(c.A & 0x0F); break;
    case kWbTextColor: TextColor = c.A; break;
    default: break;
  }
}

}  // namespace vizu
