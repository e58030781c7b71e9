/*
 * Draws and keeps pictures on top of Qt: colours and fonts are translated to Qt's kinds, bitmaps
 * hold the pixels, and a canvas paints on a bitmap or through a painter it is lent. A bitmap
 * loaded from a file usually keeps only its bytes and size until its pixels are wanted; copies
 * made before then share one decoding. A canvas begins its painter at the first drawing call and
 * keeps it open, so a bitmap ends that painter before its pixels are read, replaced or copied.
 */
#include "vcl/Graphics.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "rtl/Gbk.h"
#include "rtl/Paths.h"
#include "rtl/Strings.h"
#include "vcl/QtText.h"

namespace vcl {

// ---- Colours ----

TColor ColorToRGB(TColor color) {
  // A colour carrying the system bits is looked up by its low byte; another keeps its low 24 bits.
  if ((color & clSystemColor) != clSystemColor) return color & 0xFFFFFF;
  // The classic desktop scheme, indexed by the system's colour number.
  static constexpr TColor kSystem[] = {
      RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219),
      RGB(240, 240, 240), RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),
      RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(180, 180, 180), RGB(244, 247, 252),
      RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255), RGB(240, 240, 240),
      RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
      RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),
      RGB(255, 255, 225)};
  // The table has 25 entries, so low bytes 0 to 24 find a colour and a higher one gives black.
  size_t index = static_cast<size_t>(color & 0xFF);
  return index < std::size(kSystem) ? kSystem[index] : clBlack;
}

// Red sits in the lowest byte: 0x123456 gives red 0x56, green 0x34 and blue 0x12.
QColor ToQColor(TColor color) {
  TColor c = ColorToRGB(color);
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TColor FromQColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

// ---- Fonts ----

QString SubstituteFaceName(std::string_view faceName) {
  static const QString kCjk = QStringLiteral("WenQuanYi Micro Hei");
  // Built once, at the first call. The Chinese names are stored as GBK because the names compared
  // with them are GBK too.
  static const std::vector<std::pair<std::string, QString>> kTable = [] {
    std::vector<std::pair<std::string, QString>> t;
    for (const char* face :
         {"SimSun", "NSimSun", "SimHei", "KaiTi", "KaiTi_GB2312", "FangSong", "FangSong_GB2312", "LiSu",
          "YouYuan", "Microsoft YaHei", "Microsoft YaHei UI", "宋体", "新宋体", "黑体", "楷体", "楷体_GB2312", "仿宋",
          "仿宋_GB2312", "隶书", "幼圆", "微软雅黑"})
      t.emplace_back(rtl::Gbk(face), kCjk);
    t.emplace_back("Times New Roman", QStringLiteral("Liberation Serif"));
    t.emplace_back("Arial", QStringLiteral("Liberation Sans"));
    t.emplace_back("Tahoma", QStringLiteral("Liberation Sans"));
    t.emplace_back("MS Sans Serif", QStringLiteral("Liberation Sans"));
    t.emplace_back("Courier New", QStringLiteral("Liberation Mono"));
    return t;
  }();
  for (const auto& [name, family] : kTable)
    if (rtl::SameText(name, faceName)) return family;
  // A face without an entry goes to Qt under its own name.
  return ToQString(faceName);
}

// A negative height counts the em in pixels and is converted to points: at 96 pixels per inch, -16
// would give 16 * 72 / 96 = 12. Zero or a positive height is returned unchanged.
int TFont::Size() const {
  if (Height >= 0) return Height;
  return static_cast<int>(std::lround(-Height * 72.0 / kPixelsPerInch));
}

void TFont::SetSize(int points) { Height = -static_cast<int>(std::lround(points * double(kPixelsPerInch) / 72.0)); }

QFont TFont::ToQFont() const {
  QFont f;
  f.setFamily(SubstituteFaceName(Name));
  // Qt accepts only pixel sizes above zero, so a height of 0 becomes 1.
  f.setPixelSize(std::max(1, std::abs(Height)));
  if (Height > 0) {
    // A positive height is the whole cell (ascent and descent), not the em.
    QFontMetrics m(f);
    // Scales the em by the ratio of wanted to measured cell: if Height 20 measures 25, the size
    // becomes 20 * 20 / 25 = 16.
    if (m.height() > 0) f.setPixelSize(std::max(1, static_cast<int>(std::lround(double(Height) * Height / m.height()))));
  }
  f.setBold(Style & fsBold);
  f.setItalic(Style & fsItalic);
  f.setUnderline(Style & fsUnderline);
  f.setStrikeOut(Style & fsStrikeOut);
  return f;
}

// ---- Pictures ----

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int width, int height) { SetSize(width, height); }

TBitmap::~TBitmap() = default;

namespace {

// Painting needs a true-colour layout; pictures with an alpha channel keep it.
QImage TrueColour(const QImage& image) {
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

}  // namespace

// Shared by the copies of a bitmap that is not yet decoded. The flag lets one of them run make,
// and the others take the resulting image.
struct TBitmap::TEncoded {
  std::function<QImage()> make;
  QSize size;
  std::once_flag decoded;
  QImage image;
};

// A copy of an undecoded bitmap shares the pending decoding; otherwise it takes the image, after
// the other's painter has ended. The canvas and its settings are not copied.
TBitmap::TBitmap(const TBitmap& other) : encoded_(other.encoded_) {
  if (!encoded_) image_ = other.Image();
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this != &other) {
    // The painter works on image_, so it has to end before image_ is replaced.
    EndPainting();
    encoded_ = other.encoded_;
    image_ = encoded_ ? QImage() : other.Image();
  }
  return *this;
}

// The size is given up front, so Width and Height can answer without running make.
TBitmap TBitmap::Deferred(QSize size, std::function<QImage()> make) {
  TBitmap bitmap;
  bitmap.encoded_ = std::make_shared<TEncoded>();
  bitmap.encoded_->size = size;
  bitmap.encoded_->make = std::move(make);
  return bitmap;
}

int TBitmap::Width() const { return encoded_ ? encoded_->size.width() : image_.width(); }
int TBitmap::Height() const { return encoded_ ? encoded_->size.height() : image_.height(); }
bool TBitmap::Empty() const { return !encoded_ && image_.isNull(); }

// Const because it changes only how the picture is held. Afterwards image_ shares its pixels with
// the other copies until one is drawn on, when Qt gives that one its own. If decoding fails,
// image_ is null and the bitmap counts as Empty from then on.
void TBitmap::Decode() const {
  if (!encoded_) return;
  // Another copy, on another thread, may be decoding the same bytes.
  TEncoded& e = *encoded_;
  std::call_once(e.decoded, [&e] {
    e.image = e.make();
    // Frees what the function captured, such as the bytes of the file.
    e.make = nullptr;
  });
  image_ = e.image;
  encoded_.reset();
}

// The canvas object stays, and its font, pen and brush with it; its next drawing call begins a new
// painter.
void TBitmap::EndPainting() const {
  if (canvas_) canvas_->Release();
}

namespace {

// The width and height a PNG's header chunk gives; invalid for anything else.
QSize PngHeaderSize(const QByteArray& bytes) {
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  // The size ends at byte 24: the signature takes 8 bytes, the chunk's length and name 8 more,
  // then width and height 4 each.
  if (bytes.size() < 24 || std::memcmp(bytes.constData(), kSignature, 8) != 0 ||
      std::memcmp(bytes.constData() + 12, "IHDR", 4) != 0)
    return {};
  // Reads four bytes, highest first: 00 00 01 2C gives 300. Unsigned bytes keep values above 127
  // from turning negative.
  auto word = [&](int at) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | uint32_t{b[3]};
  };
  const uint32_t width = word(16), height = word(20);
  constexpr uint32_t kMost = 1u << 30;
  // The upper limit also keeps both casts to int in range.
  if (width == 0 || height == 0 || width > kMost || height > kMost) return {};
  return QSize(static_cast<int>(width), static_cast<int>(height));
}

}  // namespace

bool TBitmap::LoadFromFile(const std::string& path) {
  // Opened here, so a missing file (the skins leave many faces out) is not looked for
  // again under every image suffix the reader knows.
  QFile file(QString::fromUtf8(rtl::OsPath(path)));
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray bytes = file.readAll();
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer);
  // Only a picture the reader can decode, of a size its header says, waits to be decoded.
  // A PNG (every skin face) says its size in its first chunk, read here without the
  // reader's probe of every format it knows, which a pane's hundreds of faces add up.
  QSize size = PngHeaderSize(bytes);
  QByteArray format = "png";
  if (!size.isValid()) {
    if (!reader.canRead()) return false;
    size = reader.size();
    format = reader.format();
  }
  // Without a size there is nothing to defer with, so the picture is decoded now.
  if (!size.isValid() || size.isEmpty()) {
    QImage loaded = reader.read();
    if (loaded.isNull()) return false;
    Assign(loaded);
    return true;
  }
  // Decoded by the format found here, and by no other: a reader that may look further
  // asks every image plug-in (and so loads each) before its own PNG decoder.
  *this = Deferred(size, [bytes = std::move(bytes), format = std::move(format)]() mutable {
    // The buffer reads from the function's own bytes, since the locals of LoadFromFile are gone by
    // the time this runs.
    QBuffer source(&bytes);
    QImageReader decoder(&source, format);
    decoder.setAutoDetectImageFormat(false);
    return TrueColour(decoder.read());
  });
  return true;
}

bool TBitmap::LoadFromBytes(std::string_view data) {
  QImage loaded;
  if (!loaded.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()))) return false;
  Assign(loaded);
  return true;
}

bool TBitmap::SaveToFile(const std::string& path) const {
  std::string ext = rtl::LowerCase(rtl::ExtractFileExt(path));
  // The extension alone chooses the format, in upper or lower case; an unknown or absent one gives
  // BMP.
  const char* format = ext == ".png" ? "PNG" : (ext == ".jpg" || ext == ".jpeg") ? "JPG" : "BMP";
  return Image().save(QString::fromUtf8(rtl::OsPath(path)), format);
}

// The old picture stays at the top left, cut off or surrounded by the fill: going from 10 x 10 to
// 20 x 5 keeps the top five rows and fills the ten new columns. The result has no alpha channel,
// so transparent parts show the fill.
void TBitmap::SetSize(int width, int height, TColor fill) {
  Decode();
  EndPainting();
  // A negative side counts as 0, and a zero side makes the image null, so the bitmap becomes
  // Empty.
  QImage sized(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
  sized.fill(ToQColor(fill));
  if (!image_.isNull()) {
    QPainter p(&sized);
    p.drawImage(0, 0, image_);
  }
  image_ = std::move(sized);
}

void TBitmap::Assign(const QImage& image) {
  encoded_.reset();
  EndPainting();
  image_ = TrueColour(image);
}

// Ending the painter first completes what the canvas has drawn before the caller reads the pixels.
const QImage& TBitmap::Image() const {
  Decode();
  EndPainting();
  return image_;
}

// The canvas keeps the address of image_, not of its pixels, so it stays usable after SetSize or
// Assign. Decoding comes first because the painter needs the real image.
TCanvas& TBitmap::Canvas() {
  Decode();
  if (!canvas_) canvas_ = std::make_unique<TCanvas>(&image_);
  return *canvas_;
}

// ---- Canvas ----

TCanvas::TCanvas(QPaintDevice* device) : device_(device) {}

TCanvas::TCanvas(QPainter* painter) : device_(painter->device()), painter_(painter) {}

TCanvas::~TCanvas() { Release(); }

// Ends only a painter this canvas began. One passed to the constructor belongs to the caller and
// stays open.
void TCanvas::Release() {
  if (own_) {
    own_->end();
    own_.reset();
    painter_ = nullptr;
  }
}

QPainter& TCanvas::Painter() {
  if (!painter_) {
    own_ = std::make_unique<QPainter>(device_);
    painter_ = own_.get();
  }
  return *painter_;
}

namespace {

QPen ToQPen(const TPen& pen) {
  if (pen.Style == psClear) return QPen(Qt::NoPen);
  static constexpr Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                             Qt::DashDotDotLine};
  QPen p(ToQColor(pen.Color));
  p.setWidth(std::max(pen.Width, 1));
  // The pen styles must keep the order of this table; psClear has no entry and has already
  // returned.
  p.setStyle(kStyles[pen.Style]);
  return p;
}

QBrush ToQBrush(const TBrush& brush) {
  return brush.Style == bsClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush.Color));
}

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

}  // namespace

TSize TCanvas::TextExtent(std::string_view text) {
  // Measuring never begins a painter: a widget may be measured outside its paint event.
  QFont f = Font.ToQFont();
  QFontMetrics m = device_ ? QFontMetrics(f, device_) : QFontMetrics(f);
  return TSize{m.horizontalAdvance(ToQString(text)), m.height()};
}

void TCanvas::TextOut(int x, int y, std::string_view text) {
  QPainter& p = Painter();
  QString s = ToQString(text);
  p.setFont(Font.ToQFont());
  QFontMetrics m = p.fontMetrics();
  int width = m.horizontalAdvance(s);
  // The background is filled before the text is drawn, or it would cover the glyphs.
  if (Brush.Style != bsClear) p.fillRect(QRect(x, y, width, m.height()), ToQColor(Brush.Color));
  p.setPen(ToQColor(Font.Color));
  // Qt places text by its baseline while y is the top of the cell: y 5 with an ascent of 14 draws
  // at 19.
  p.drawText(x, y + m.ascent(), s);
  PenPos = {x + width, y};
  // The listener gets the rectangle in the device's coordinates, after the painter's transform.
  if (OnTextOut) OnTextOut(p.transform().mapRect(QRect(x, y, width, m.height())), s);
}

// With a one-pixel pen, Rectangle(2, 2, 6, 6) outlines columns 2 and 5 and fills 3 and 4.
void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  QPainter& p = Painter();
  p.setPen(ToQPen(Pen));
  p.setBrush(ToQBrush(Brush));
  // A one-pixel outline of QRect(x, y, w, h) covers w + 1 columns; the platform's covers
  // right - left.
  p.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

void TCanvas::FillRect(const TRect& r) {
  if (Brush.Style == bsClear) return;
  Painter().fillRect(ToQRect(r), ToQColor(Brush.Color));
}

// Draws a one-pixel frame inside the rectangle, in the brush's colour rather than the pen's. Right
// and Bottom are exclusive, hence the - 1 on those sides.
void TCanvas::FrameRect(const TRect& r) {
  if (r.Width() <= 0 || r.Height() <= 0) return;
  QPainter& p = Painter();
  QColor c = ToQColor(Brush.Color);
  p.fillRect(QRect(r.Left, r.Top, r.Width(), 1), c);
  p.fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), c);
  p.fillRect(QRect(r.Left, r.Top, 1, r.Height()), c);
  p.fillRect(QRect(r.Right - 1, r.Top, 1, r.Height()), c);
}

// Starts at PenPos and leaves it at the end point, so calls in a row draw a connected line.
void TCanvas::LineTo(int x, int y) {
  QPainter& p = Painter();
  p.setPen(ToQPen(Pen));
  p.drawLine(PenPos.X, PenPos.Y, x, y);
  PenPos = {x, y};
}

// Empty is asked first because it needs no decoding; Image then decodes the picture and ends any
// painter of its own.
void TCanvas::Draw(int x, int y, const TBitmap& picture) {
  if (picture.Empty()) return;
  Painter().drawImage(x, y, picture.Image());
}

void TCanvas::StretchDraw(const TRect& r, const TBitmap& picture) {
  if (picture.Empty()) return;
  Painter().drawImage(ToQRect(r), picture.Image());
}

}  // namespace vcl
