#pragma once
// The vector whiteboard: a tree of drawn objects that can be selected, moved and
// reshaped, and the tool that turns the own pointer and styles into commands and
// replays a peer's commands with the pace they were made at. The frame that hosts
// it feeds it pointer events and carries its command text.
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "classlogic/WhiteboardCommands.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace vizu {

enum TBlackBoardType : uint32_t {
  kBbRoot = 0, kBbPoint = 1, kBbLine = 2, kBbRect = 3, kBbEllipse = 4, kBbRoundRect = 5, kBbCurve = 7, kBbText = 8,
};
enum TBlackBoardToolType : int32_t {
  kToolNone = 0, kToolSelect = 1, kToolLine = 2, kToolRect = 3, kToolEllipse = 4, kToolRoundRect = 5,
  kToolFreehand = 6, kToolCurve = 7, kToolText = 8,
};

// One drawn object, or one point or text run of an object. Children are kept newest
// first: FirstChild is the newest, Next leads to older siblings, Prev to newer ones.
class TBlackBoard_Object {
 public:
  TBlackBoard_Object(uint32_t Type, float X, float Y, vcl::TColor FillColor, vcl::TColor LineColor, uint8_t BrushStyle,
                     uint8_t FontSize, uint8_t FontStyle, vcl::TColor TextColor);
  ~TBlackBoard_Object();
  TBlackBoard_Object(const TBlackBoard_Object&) = delete;
  TBlackBoard_Object& operator=(const TBlackBoard_Object&) = delete;

  uint32_t Type;
  vcl::TColor BrushColor, PenColor;
  uint8_t BrushStyle;  // 0 solid, 1 no fill
  uint8_t FontSize, FontStyle;
  vcl::TColor TextColor;
  float X, Y;
  float Cp1X = 0, Cp1Y = 0;  // towards the newer neighbour
  float Cp2X = 0, Cp2Y = 0;  // towards the older neighbour
  std::string Text;          // GBK
  TBlackBoard_Object* Parent = nullptr;
  TBlackBoard_Object* FirstChild = nullptr;
  TBlackBoard_Object* Prev = nullptr;
  TBlackBoard_Object* Next = nullptr;

  void AddChild(TBlackBoard_Object* Child);  // takes it
  TBlackBoard_Object* AddPoint(uint32_t Type, float X, float Y);
  void RemoveFirstChild();
  int ChildCount() const;
  TBlackBoard_Object* LastChild() const;  // the oldest

  void Draw(vcl::TCanvas& Canvas, float Dx, float Dy);
  bool HitTest(vcl::TCanvas& Canvas, TBlackBoard_Object*& Found, int X, int Y);
  void DrawHandles(vcl::TCanvas& Canvas, float Dx, float Dy);
  bool HandleHit(vcl::TCanvas& Canvas, TBlackBoard_Object*& Node, int& Kind, int X, int Y);
  // On the newest point of an object: its place and the curve's control points around it.
  void MovePoint(float X, float Y);

 private:
  void UseStyles(vcl::TCanvas& Canvas) const;
  vcl::TRect Box(float Dx, float Dy) const;
};

class TBlackBoard_Tool {
 public:
  explicit TBlackBoard_Tool(int32_t ToolType);
  ~TBlackBoard_Tool();
  TBlackBoard_Tool(const TBlackBoard_Tool&) = delete;
  TBlackBoard_Tool& operator=(const TBlackBoard_Tool&) = delete;

  std::unique_ptr<TBlackBoard_Object> Root;
  TBlackBoard_Object* Current = nullptr;
  TBlackBoard_Object* Selected = nullptr;
  TBlackBoard_Object* HandleNode = nullptr;
  int HandleKind = 0;
  bool ButtonDown = false;
  int LastX = 0, LastY = 0;
  int32_t ToolType;
  vcl::TColor FillColor = 0, LineColor = 0;
  bool Transparent = false;
  int FontSize = 0, FontStyle = 0;
  vcl::TColor TextColor = 0;
  QPointer<QLineEdit> Edit;
  vcl::TPaintBox* PaintBox = nullptr;

  // The command texts and the replay clock.
  const TWhiteboardStream& Stream() const { return stream_; }
  bool Applying() const { return stream_.Applying(); }

  void Draw(vcl::TCanvas& Canvas);
  void MouseDown(int X, int Y);
  void MouseMove(int X, int Y);
  void MouseUp(int X, int Y);
  void SetTool(int32_t Type);
  void Finish();
  void ClearAll();
  void NewLine();
  void SetFillColor(vcl::TColor Colour);
  void SetLineColor(vcl::TColor Colour);
  void SetTransparent(bool Flag);
  void SetFontSize(int Size);
  void SetFontStyle(int Style);
  void SetTextColor(vcl::TColor Colour);
  std::string TakeOutText() { return stream_.TakeOut(); }
  bool ProcessIncoming(std::string_view Text);
  void TypeText(const std::string& Text);
  void TextChanged();

 private:
  void Append(int32_t Op, int32_t A = 0, int32_t B = 0) { stream_.Append(ToolType, Op, A, B); }
  void Apply(const TWhiteboardCommand& Command);
  // A new object of the tool's styles at (X, Y) with its first point, on the root.
  TBlackBoard_Object* StartObject(uint32_t Type, int X, int Y);
  vcl::TCanvas* Surface();
  void UseFont();
  void FitEditHeight();

  TWhiteboardStream stream_;
  QMetaObject::Connection typing_;
  // Measures text where no paint box is given.
  std::unique_ptr<vcl::TBitmap> spare_;
};

}  // namespace vizu
