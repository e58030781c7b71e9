#pragma once
// Colours, fonts, pens, brushes, the canvas and pictures, shaped as the system's
// drawing code expects them: colour numbers 0x00BBGGRR, font sizes in points at 96
// pixels per inch, rectangles whose right and bottom edges are excluded, GBK text.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QPainter;
class QPaintDevice;

namespace vcl {

// ---- Colours ----

using TColor = int32_t;

constexpr TColor RGB(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// System colours: the flag plus the system's colour index.
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clScrollBar = clSystemColor | 0;
constexpr TColor clBackground = clSystemColor | 1;
constexpr TColor clActiveCaption = clSystemColor | 2;
constexpr TColor clInactiveCaption = clSystemColor | 3;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clCaptionText = clSystemColor | 9;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;
constexpr TColor clInfoText = clSystemColor | 23;
constexpr TColor clInfoBk = clSystemColor | 24;

// A system colour becomes the fixed value of the classic desktop scheme; any other
// colour keeps its low 24 bits.
TColor ColorToRGB(TColor color);
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// ---- Fonts, pens, brushes ----

// The face the system names (GBK) to the installed family that stands in for it:
// the Chinese faces to the CJK font, the Windows Latin faces to Liberation; other
// names pass unchanged.
QString SubstituteFaceName(std::string_view faceName);

enum TFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

constexpr int DEFAULT_CHARSET = 1;
constexpr int GB2312_CHARSET = 134;
constexpr int kPixelsPerInch = 96;

struct TFont {
  std::string Name = "Tahoma";  // GBK
  int Height = -11;             // pixels; below 0 the character height, as the system stores it
  TColor Color = clWindowText;
  int Charset = DEFAULT_CHARSET;  // kept for the callers; glyphs come from the substituted face
  int Style = 0;                  // TFontStyle bits

  int Size() const;  // points
  void SetSize(int points);
  QFont ToQFont() const;
};

enum TPenStyle : int { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = psSolid;
};

enum TBrushStyle : int { bsSolid, bsClear };
struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

struct TPoint {
  int X = 0, Y = 0;
};
struct TSize {
  int cx = 0, cy = 0;
  bool operator==(const TSize&) const = default;
};
// Right and Bottom lie just outside the rectangle.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};
inline TRect Rect(int l, int t, int r, int b) { return TRect{l, t, r, b}; }

// ---- Pictures ----

class TCanvas;

// A picture in memory: loads BMP, PNG and JPEG (the format is read from the data),
// saves by the file's extension (.png, .jpg/.jpeg, anything else BMP). A new or
// enlarged bitmap is white. Paths are GBK and found without regard to letter case.
class TBitmap {
 public:
  TBitmap();
  TBitmap(int width, int height);
  ~TBitmap();
  TBitmap(const TBitmap& other);
  TBitmap& operator=(const TBitmap& other);

  // A picture of the given size whose pixels make() draws when they are first wanted.
  static TBitmap Deferred(QSize size, std::function<QImage()> make);

  bool LoadFromFile(const std::string& path);
  bool LoadFromBytes(std::string_view data);
  bool SaveToFile(const std::string& path) const;

  int Width() const;
  int Height() const;
  bool Empty() const;
  // What the new size adds is filled with `fill`; the pixels kept stay where they were.
  void SetSize(int width, int height, TColor fill = clWhite);
  void Assign(const QImage& image);

  // The pixels as they are after what the canvas has drawn.
  const QImage& Image() const;
  TCanvas& Canvas();

 private:
  void EndPainting() const;
  // A file's picture is decoded when its pixels are first wanted: most of a window's
  // pictures wait behind hidden panels, and their size is in the file's header. The
  // copies of a bitmap share the one decode.
  struct TEncoded;
  void Decode() const;
  mutable std::shared_ptr<TEncoded> encoded_;
  mutable QImage image_;
  mutable std::unique_ptr<TCanvas> canvas_;
};
using TPicture = TBitmap;

// ---- Canvas ----

// Drawing on a device (a bitmap, a widget in its paint event) with the platform's
// rules: TextOut puts the text's top-left corner at (x, y) and fills its box with
// the brush unless the brush is clear; Rectangle outlines with the pen and fills
// with the brush; FillRect and FrameRect use the brush only.
class TCanvas {
 public:
  // The painter is begun on the first drawing and ended by Release.
  explicit TCanvas(QPaintDevice* device);
  // Draws through a painter someone else holds, such as a paint event's.
  explicit TCanvas(QPainter* painter);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TFont Font;
  TPen Pen;
  TBrush Brush;
  TPoint PenPos;
  // Told of each text TextOut draws, where it lands on the device: what a paint box
  // drew is read back by its words.
  std::function<void(const QRect&, const QString&)> OnTextOut;

  void TextOut(int x, int y, std::string_view text);
  TSize TextExtent(std::string_view text);
  int TextWidth(std::string_view text) { return TextExtent(text).cx; }
  int TextHeight(std::string_view text) { return TextExtent(text).cy; }

  void Rectangle(int left, int top, int right, int bottom);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void FillRect(const TRect& r);
  void FrameRect(const TRect& r);
  void MoveTo(int x, int y) { PenPos = {x, y}; }
  void LineTo(int x, int y);

  void Draw(int x, int y, const TBitmap& picture);
  void StretchDraw(const TRect& r, const TBitmap& picture);

  void Release();
  // The painter itself, begun, for what the canvas does not cover.
  QPainter& Painter();

 private:
  QPaintDevice* device_ = nullptr;
  QPainter* painter_ = nullptr;
  std::unique_ptr<QPainter> own_;
};

}  // namespace vcl
