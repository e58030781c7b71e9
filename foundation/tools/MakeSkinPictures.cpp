// Draws the program's pictures into <folder> (the program folder's lib/Images): the
// score and hint pictures, the score animation frames, the covering bar of hidden
// sentences, the faces of the skinned controls and the main window's borders, logos,
// log-in panel, splash and hint icon, all in one style: a teal accent on
// light neutral greys, rounded anti-aliased shapes with soft gradients and shadows.
//
//   MakeSkinPictures <folder>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// ---- Palette ----

const QColor kAccent(7, 170, 131);
const QColor kAccentLight(34, 196, 156);
const QColor kAccentDark(4, 138, 106);
const QColor kAccentTint(228, 246, 240);
const QColor kInk(51, 51, 51);
const QColor kGlyph(92, 102, 112);
const QColor kGlyphDark(58, 66, 76);
const QColor kGlyphOff(196, 201, 206);
const QColor kPressed(226, 232, 236);
const QColor kBorder(214, 220, 225);
const QColor kRail(223, 228, 232);
const QColor kDanger(236, 88, 76);

// The score bands of the page's word colours.
QColor BandColor(int score) {
  if (score >= 96) return QColor(15, 198, 92);
  if (score >= 81) return QColor(3, 170, 251);
  if (score >= 61) return QColor(254, 126, 1);
  return QColor(232, 64, 56);
}

QString gFolder;
int gWritten = 0;
bool gFailed = false;

QImage Canvas(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

void Save(const QImage& image, const QString& name) {
  QString path = gFolder + QLatin1Char('/') + name;
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
    std::fprintf(stderr, "MakeSkinPictures: cannot write %s\n", path.toUtf8().constData());
    gFailed = true;
    return;
  }
  ++gWritten;
}

void Smooth(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
}

QFont CjkFont(double pixels, bool bold = false) {
  QFont f(QStringLiteral("WenQuanYi Micro Hei"));
  f.setPixelSize(static_cast<int>(std::lround(pixels)));
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QFont DigitFont(double pixels) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(static_cast<int>(std::lround(pixels)));
  f.setBold(true);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QColor Mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QColor Lighter(const QColor& c, double t) { return Mix(c, Qt::white, t); }
QColor Darker(const QColor& c, double t) { return Mix(c, Qt::black, t); }

QColor Alpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

// A soft shadow of whatever is drawn into the returned image's alpha: three box blurs.
QImage BlurAlpha(const QImage& shape, int radius) {
  QImage a = shape.convertToFormat(QImage::Format_Alpha8);
  int w = a.width(), h = a.height();
  std::vector<int> line;
  // Blurs the values of one row or column in line; pixels past its ends count as 0.
  auto blurLine = [&](auto at) {
    int count = static_cast<int>(line.size());
    for (int i = 0; i < count; ++i) {
      int sum = 0;
      for (int k = -radius; k <= radius; ++k)
        if (i + k >= 0 && i + k < count) sum += line[static_cast<size_t>(i + k)];
      at(i) = static_cast<uchar>(sum / (2 * radius + 1));
    }
  };
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < h; ++y) {
      uchar* row = a.scanLine(y);
      line.assign(row, row + w);
      blurLine([&](int x) -> uchar& { return row[x]; });
    }
    for (int x = 0; x < w; ++x) {
      line.resize(static_cast<size_t>(h));
      for (int y = 0; y < h; ++y) line[static_cast<size_t>(y)] = a.scanLine(y)[x];
      blurLine([&](int y) -> uchar& { return a.scanLine(y)[x]; });
    }
  }
  return a;
}

// Draws path's soft shadow (colour, offset, blur) under what comes next.
void DropShadow(QPainter& p, const QPainterPath& path, QSize size, QPointF offset, int blur, const QColor& color) {
  QImage shape = Canvas(size.width(), size.height());
  {
    QPainter s(&shape);
    Smooth(s);
    s.translate(offset);
    s.fillPath(path, Qt::black);
  }
  QImage alpha = BlurAlpha(shape, blur);
  QImage tinted = Canvas(size.width(), size.height());
  tinted.fill(color);
  {
    QPainter t(&tinted);
    t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    t.drawImage(0, 0, alpha);
  }
  p.drawImage(0, 0, tinted);
}

QPainterPath RoundedPath(const QRectF& r, double radius) {
  QPainterPath path;
  path.addRoundedRect(r, radius, radius);
  return path;
}

QLinearGradient Vertical(const QRectF& r, const QColor& top, const QColor& bottom) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  return g;
}

// ---- Glyphs: drawn in a 24 x 24 design box ----

using Glyph = std::function<void(QPainter&, const QColor&)>;

QPen Stroke(const QColor& c, double width = 2.0) {
  QPen pen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  return pen;
}

void FillPolygon(QPainter& p, const QColor& c, std::initializer_list<QPointF> points) {
  QPainterPath path;
  bool first = true;
  for (QPointF pt : points) {
    if (first)
      path.moveTo(pt);
    else
      path.lineTo(pt);
    first = false;
  }
  path.closeSubpath();
  p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(c);
  p.drawPath(path);
}

void Magnifier(QPainter& p, const QColor& c) {
  p.setPen(Stroke(c));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
  p.setPen(Stroke(c, 2.6));
  p.drawLine(QPointF(15, 15), QPointF(19.5, 19.5));
}

void Person(QPainter& p, const QColor& c, QPointF at, double scale) {
  p.setPen(Stroke(c, 1.8));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(at + QPointF(0, -4.5 * scale), 3.0 * scale, 3.0 * scale);
  QPainterPath body;
  body.moveTo(at + QPointF(-5.5 * scale, 6.5 * scale));
  body.cubicTo(at + QPointF(-5.5 * scale, 0.5 * scale), at + QPointF(5.5 * scale, 0.5 * scale),
               at + QPointF(5.5 * scale, 6.5 * scale));
  p.drawPath(body);
}

const std::vector<std::pair<QString, Glyph>>& Glyphs() {
  static const std::vector<std::pair<QString, Glyph>> glyphs = {
      {"play", [](QPainter& p, const QColor& c) { FillPolygon(p, c, {{8.5, 5.5}, {18.5, 12}, {8.5, 18.5}}); }},
      {"pause",
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawRoundedRect(QRectF(6.5, 5.5, 4, 13), 1.2, 1.2);
         p.drawRoundedRect(QRectF(13.5, 5.5, 4, 13), 1.2, 1.2);
       }},
      {"stop",
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 2, 2);
       }},
      {"record",
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawRoundedRect(QRectF(9, 3.5, 6, 11), 3, 3);
         p.setPen(Stroke(c, 1.8));
         p.setBrush(Qt::NoBrush);
         QPainterPath cup;
         cup.moveTo(6, 11);
         cup.cubicTo(6, 19, 18, 19, 18, 11);
         p.drawPath(cup);
         p.drawLine(QPointF(12, 17.5), QPointF(12, 20.5));
       }},
      {"prev",
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawRoundedRect(QRectF(5.5, 6, 2.6, 12), 1, 1);
         FillPolygon(p, c, {{18, 6.5}, {10, 12}, {18, 17.5}});
       }},
      {"next",
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawRoundedRect(QRectF(15.9, 6, 2.6, 12), 1, 1);
         FillPolygon(p, c, {{6, 6.5}, {14, 12}, {6, 17.5}});
       }},
      {"replay",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c));
         p.setBrush(Qt::NoBrush);
         p.drawArc(QRectF(5, 5, 14, 14), 100 * 16, 290 * 16);
         FillPolygon(p, c, {{9.2, 2.8}, {12.8, 5.2}, {9.4, 7.8}});
       }},
      {"volume",
       [](QPainter& p, const QColor& c) {
         FillPolygon(p, c, {{4.5, 9.5}, {8, 9.5}, {12, 6}, {12, 18}, {8, 14.5}, {4.5, 14.5}});
         p.setPen(Stroke(c, 1.8));
         p.setBrush(Qt::NoBrush);
         p.drawArc(QRectF(10, 8, 6, 8), -60 * 16, 120 * 16);
         p.drawArc(QRectF(9.5, 5, 10, 14), -60 * 16, 120 * 16);
       }},
      {"bell",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 1.8));
         p.setBrush(Qt::NoBrush);
         QPainterPath cup;
         cup.moveTo(5.5, 16.5);
         cup.cubicTo(7.5, 14.5, 7, 12, 7, 10);
         cup.cubicTo(7, 6.6, 9.2, 4.8, 12, 4.8);
         cup.cubicTo(14.8, 4.8, 17, 6.6, 17, 10);
         cup.cubicTo(17, 12, 16.5, 14.5, 18.5, 16.5);
         cup.closeSubpath();
         p.drawPath(cup);
         p.drawArc(QRectF(9.8, 16.5, 4.4, 3.6), 180 * 16, 180 * 16);
         p.drawLine(QPointF(12, 3), QPointF(12, 4.8));
       }},
      {"speed",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c));
         p.setBrush(Qt::NoBrush);
         p.drawArc(QRectF(4, 5, 16, 16), -20 * 16, 220 * 16);
         p.setPen(Stroke(c, 2.2));
         p.drawLine(QPointF(12, 13), QPointF(16, 8.5));
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawEllipse(QPointF(12, 13), 1.8, 1.8);
       }},
      {"noise",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 2.2));
         const double heights[] = {4, 10, 14, 8, 12, 5};
         for (int i = 0; i < 6; ++i) {
           double x = 4.5 + i * 3;
           p.drawLine(QPointF(x, 12 - heights[i] / 2), QPointF(x, 12 + heights[i] / 2));
         }
       }},
      {"settings",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 2.6));
         for (int i = 0; i < 8; ++i) {
           double a = i * M_PI / 4;
           p.drawLine(QPointF(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a)),
                      QPointF(12 + 8.6 * std::cos(a), 12 + 8.6 * std::sin(a)));
         }
         p.setPen(Stroke(c, 2));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(12, 12), 6, 6);
         p.drawEllipse(QPointF(12, 12), 2.3, 2.3);
       }},
      {"zoomin",
       [](QPainter& p, const QColor& c) {
         Magnifier(p, c);
         p.setPen(Stroke(c, 1.8));
         p.drawLine(QPointF(7.8, 10.5), QPointF(13.2, 10.5));
         p.drawLine(QPointF(10.5, 7.8), QPointF(10.5, 13.2));
       }},
      {"zoomout",
       [](QPainter& p, const QColor& c) {
         Magnifier(p, c);
         p.setPen(Stroke(c, 1.8));
         p.drawLine(QPointF(7.8, 10.5), QPointF(13.2, 10.5));
       }},
      {"zoomreset",
       [](QPainter& p, const QColor& c) {
         Magnifier(p, c);
         p.setPen(Stroke(c, 1.4));
         p.setBrush(Qt::NoBrush);
         p.drawRect(QRectF(8.2, 8.2, 4.6, 4.6));
       }},
      {"zoomplay",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 1.8));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(12, 12), 8, 8);
         FillPolygon(p, c, {{10, 8.5}, {15.5, 12}, {10, 15.5}});
       }},
      {"check",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 2.6));
         p.setBrush(Qt::NoBrush);
         p.drawPolyline(QPolygonF({{5.5, 12.5}, {10, 17}, {18.5, 7.5}}));
       }},
      {"cross",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 2.6));
         p.drawLine(QPointF(7, 7), QPointF(17, 17));
         p.drawLine(QPointF(17, 7), QPointF(7, 17));
       }},
      {"close",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 1.8));
         p.drawLine(QPointF(7, 7), QPointF(17, 17));
         p.drawLine(QPointF(17, 7), QPointF(7, 17));
       }},
      {"min",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 1.8));
         p.drawLine(QPointF(6.5, 12.5), QPointF(17.5, 12.5));
       }},
      {"max",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 1.8));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 1.5, 1.5);
       }},
      {"restore",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 1.6));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(5.5, 8.5, 9.5, 9.5), 1.4, 1.4);
         p.drawPolyline(QPolygonF({{9, 8.5}, {9, 5.5}, {18.5, 5.5}, {18.5, 15}, {15, 15}}));
       }},
      {"home",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c));
         p.setBrush(Qt::NoBrush);
         p.drawPolyline(QPolygonF({{3.5, 11.5}, {12, 4}, {20.5, 11.5}}));
         p.drawPolyline(QPolygonF({{6, 9.5}, {6, 19.5}, {18, 19.5}, {18, 9.5}}));
         p.drawPolyline(QPolygonF({{10, 19.5}, {10, 14}, {14, 14}, {14, 19.5}}));
       }},
      {"book",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 1.8));
         p.setBrush(Qt::NoBrush);
         QPainterPath left, right;
         left.moveTo(12, 7);
         left.cubicTo(9.5, 5, 6, 5, 3.5, 6);
         left.lineTo(3.5, 18.5);
         left.cubicTo(6, 17.5, 9.5, 17.5, 12, 19.5);
         right.moveTo(12, 7);
         right.cubicTo(14.5, 5, 18, 5, 20.5, 6);
         right.lineTo(20.5, 18.5);
         right.cubicTo(18, 17.5, 14.5, 17.5, 12, 19.5);
         p.drawPath(left);
         p.drawPath(right);
         p.drawLine(QPointF(12, 7), QPointF(12, 19.5));
       }},
      {"class",
       [](QPainter& p, const QColor& c) {
         FillPolygon(p, c, {{12, 4.5}, {21.5, 9}, {12, 13.5}, {2.5, 9}});
         p.setPen(Stroke(c, 1.8));
         p.setBrush(Qt::NoBrush);
         QPainterPath base;
         base.moveTo(6.5, 11.5);
         base.lineTo(6.5, 16);
         base.cubicTo(9, 19.5, 15, 19.5, 17.5, 16);
         base.lineTo(17.5, 11.5);
         p.drawPath(base);
         p.drawLine(QPointF(21.5, 9), QPointF(21.5, 14.5));
       }},
      {"help",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 1.8));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
         QPainterPath q;
         q.moveTo(9.3, 9.6);
         q.cubicTo(9.3, 6.3, 14.8, 6.3, 14.8, 9.6);
         q.cubicTo(14.8, 11.8, 12, 11.8, 12, 14);
         p.drawPath(q);
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         p.drawEllipse(QPointF(12, 17), 1.2, 1.2);
       }},
      {"lesson",
       [](QPainter& p, const QColor& c) {
         p.setPen(Qt::NoPen);
         p.setBrush(c);
         for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(5.5, 7 + i * 5), 1.5, 1.5);
         p.setPen(Stroke(c));
         for (int i = 0; i < 3; ++i) p.drawLine(QPointF(9.5, 7 + i * 5), QPointF(19.5, 7 + i * 5));
       }},
      {"room",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 1.8));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(3.5, 4.5, 17, 11), 1.5, 1.5);
         p.drawLine(QPointF(12, 15.5), QPointF(12, 18));
         p.drawLine(QPointF(8, 20), QPointF(16, 20));
         p.drawPolyline(QPolygonF({{7, 12.5}, {10, 9.5}, {12.5, 11.5}, {17, 7.5}}));
       }},
      {"maker",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 1.8));
         p.setBrush(Qt::NoBrush);
         p.drawPolygon(QPolygonF({{15.5, 4.5}, {19.5, 8.5}, {9, 19}, {4.5, 19.5}, {5, 15}}));
         p.drawLine(QPointF(13, 7), QPointF(17, 11));
       }},
      {"partner",
       [](QPainter& p, const QColor& c) {
         Person(p, Alpha(c, 150), QPointF(15.5, 11), 0.85);
         Person(p, c, QPointF(9.5, 12.5), 1.0);
       }},
      {"user", [](QPainter& p, const QColor& c) { Person(p, c, QPointF(12, 11.5), 1.25); }},
      {"dict",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 1.8));
         p.setBrush(Qt::NoBrush);
         p.drawRoundedRect(QRectF(4, 3.5, 16, 17), 2.5, 2.5);
         p.drawPolyline(QPolygonF({{8, 16.5}, {12, 7}, {16, 16.5}}));
         p.drawLine(QPointF(9.6, 13), QPointF(14.4, 13));
       }},
      {"menu",
       [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c));
         for (int i = 0; i < 3; ++i) p.drawLine(QPointF(5, 7 + i * 5), QPointF(19, 7 + i * 5));
       }},
      {"up", [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 2.2));
         p.drawPolyline(QPolygonF({{6.5, 14.5}, {12, 9}, {17.5, 14.5}}));
       }},
      {"down", [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 2.2));
         p.drawPolyline(QPolygonF({{6.5, 9.5}, {12, 15}, {17.5, 9.5}}));
       }},
      {"left", [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 2.2));
         p.drawPolyline(QPolygonF({{14.5, 6.5}, {9, 12}, {14.5, 17.5}}));
       }},
      {"right", [](QPainter& p, const QColor& c) {
         p.setPen(Stroke(c, 2.2));
         p.drawPolyline(QPolygonF({{9.5, 6.5}, {15, 12}, {9.5, 17.5}}));
       }},
  };
  return glyphs;
}

const Glyph& FindGlyph(const QString& name) {
  for (const auto& [n, g] : Glyphs())
    if (n == name) return g;
  static const Glyph none = [](QPainter&, const QColor&) {};
  return none;
}

void DrawGlyph(QPainter& p, const Glyph& glyph, const QRectF& box, const QColor& color) {
  p.save();
  p.translate(box.topLeft());
  p.scale(box.width() / 24.0, box.height() / 24.0);
  glyph(p, color);
  p.restore();
}

// ---- Icon buttons: a glyph on a round face ----

enum class Face { Plain, Hover, Pressed, Lit, Off };

QImage IconFace(const Glyph& glyph, int size, Face face) {
  QImage image = Canvas(size, size);
  QPainter p(&image);
  Smooth(p);
  QRectF disc(1, 1, size - 2, size - 2);
  QColor ink = kGlyph;
  switch (face) {
    case Face::Plain: break;
    case Face::Hover:
      p.setPen(Qt::NoPen);
      p.setBrush(kAccentTint);
      p.drawEllipse(disc);
      ink = kAccent;
      break;
    case Face::Pressed:
      p.setPen(Qt::NoPen);
      p.setBrush(kPressed);
      p.drawEllipse(disc);
      ink = kGlyphDark;
      break;
    case Face::Lit:
      p.setPen(Qt::NoPen);
      p.setBrush(Vertical(disc, kAccentLight, kAccentDark));
      p.drawEllipse(disc);
      ink = Qt::white;
      break;
    case Face::Off: ink = kGlyphOff; break;
  }
  double inset = size * 0.2;
  DrawGlyph(p, glyph, QRectF(inset, inset, size - 2 * inset, size - 2 * inset), ink);
  return image;
}

void IconButtons() {
  for (const auto& [name, glyph] : Glyphs()) {
    // The picture button's rest face and the image button's default face are one.
    QImage plain = IconFace(glyph, 32, Face::Plain);
    Save(plain, "skin/" + name + "_up.png");
    Save(IconFace(glyph, 32, Face::Pressed), "skin/" + name + "_dn.png");
    Save(IconFace(glyph, 32, Face::Lit), "skin/" + name + "_on.png");
    Save(IconFace(glyph, 32, Face::Off), "skin/" + name + "_off.png");
    Save(plain, "skin/" + name + "_default.png");
    Save(IconFace(glyph, 32, Face::Hover), "skin/" + name + "_over.png");
    // The image button's second set is its switched-on look.
    if (name == QLatin1String("play")) continue;
    Save(IconFace(glyph, 32, Face::Lit), "skin/" + name + "_default1.png");
    Save(IconFace(glyph, 32, Face::Lit), "skin/" + name + "_over1.png");
    Save(IconFace(glyph, 32, Face::Off), "skin/" + name + "_off1.png");
  }
  // The play button's second set shows what a press does while playing.
  const Glyph& pause = FindGlyph("pause");
  Save(IconFace(pause, 32, Face::Plain), "skin/play_default1.png");
  Save(IconFace(pause, 32, Face::Hover), "skin/play_over1.png");
  Save(IconFace(pause, 32, Face::Off), "skin/play_off1.png");

  // The close cross of the dialog box and of the panels: an image button on the one, a
  // skinned button on the others, so it is drawn as both sets of faces.
  const Glyph& close = FindGlyph("close");
  for (bool over : {false, true}) {
    QImage image = Canvas(22, 22);
    QPainter p(&image);
    Smooth(p);
    if (over) {
      p.setPen(Qt::NoPen);
      p.setBrush(kDanger);
      p.drawEllipse(QRectF(1, 1, 20, 20));
    }
    DrawGlyph(p, close, QRectF(3, 3, 16, 16), over ? QColor(Qt::white) : QColor(138, 147, 155));
    p.end();
    if (over) {
      Save(image, "skin/dialog_close_over.png");
      Save(image, "skin/dialog_close_on.png");
      Save(image, "skin/dialog_close_dn.png");
    } else {
      Save(image, "skin/dialog_close_default.png");
      Save(image, "skin/dialog_close_up.png");
    }
  }

  // The big round play and record buttons of the study panels.
  for (const char* glyphName : {"play", "record", "stop"}) {
    const Glyph& g = FindGlyph(QString::fromLatin1(glyphName));
    QColor base = QLatin1String(glyphName) == QLatin1String("record") ? kDanger : kAccent;
    auto draw = [&](double lift, const QColor& top, const QColor& bottom, const QColor& ink) {
      QImage image = Canvas(56, 56);
      QPainter p(&image);
      Smooth(p);
      QRectF disc(5, 4 + lift, 46, 46);
      DropShadow(p, [&] { QPainterPath path; path.addEllipse(disc); return path; }(), image.size(), {0, 2}, 3,
                 QColor(0, 0, 0, 60));
      p.setPen(Qt::NoPen);
      p.setBrush(Vertical(disc, top, bottom));
      p.drawEllipse(disc);
      p.setPen(QPen(QColor(255, 255, 255, 70), 1.2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(disc.adjusted(1.5, 1.5, -1.5, -1.5));
      DrawGlyph(p, g, disc.adjusted(12, 12, -12, -12), ink);
      return image;
    };
    QString n = QStringLiteral("big") + QLatin1String(glyphName);
    QImage rest = draw(0, Lighter(base, 0.18), Darker(base, 0.08), Qt::white);
    Save(rest, "skin/" + n + "_up.png");
    Save(draw(1, Darker(base, 0.06), Darker(base, 0.2), Qt::white), "skin/" + n + "_dn.png");
    Save(draw(0, Lighter(base, 0.3), base, Qt::white), "skin/" + n + "_on.png");
    Save(draw(0, QColor(226, 230, 233), QColor(206, 211, 215), QColor(250, 250, 250)), "skin/" + n + "_off.png");
    Save(rest, "skin/" + n + "_default.png");
    Save(draw(0, Lighter(base, 0.32), base, Qt::white), "skin/" + n + "_over.png");
  }
}

// ---- Captioned button faces: rounded, stretched by the button to fit its caption ----

void CaptionFaces() {
  struct Style {
    QString name;
    QColor top, bottom, border;
  };
  struct Set {
    QString name;
    Style up, dn, on, off;
  };
  const QColor none(0, 0, 0, 0);
  const std::vector<Set> sets = {
      {"button_green",
       {"up", kAccentLight, kAccent, none},
       {"dn", kAccentDark, Darker(kAccentDark, 0.08), none},
       {"on", Lighter(kAccent, 0.1), kAccentDark, Darker(kAccentDark, 0.15)},
       {"off", QColor(205, 212, 209), QColor(192, 199, 196), none}},
      {"button_white",
       {"up", Qt::white, QColor(243, 245, 247), kBorder},
       {"dn", QColor(232, 236, 239), QColor(224, 229, 233), QColor(196, 203, 209)},
       {"on", kAccentTint, QColor(214, 241, 232), kAccent},
       {"off", QColor(246, 247, 248), QColor(242, 243, 244), QColor(230, 232, 234)}},
      {"button_orange",
       {"up", QColor(255, 161, 61), QColor(246, 128, 16), none},
       {"dn", QColor(226, 112, 10), QColor(214, 102, 6), none},
       {"on", QColor(255, 172, 82), QColor(236, 118, 10), QColor(200, 96, 0)},
       {"off", QColor(214, 208, 202), QColor(202, 196, 190), none}},
  };
  for (const Set& set : sets) {
    for (const Style& s : {set.up, set.dn, set.on, set.off}) {
      QImage image = Canvas(100, 34);
      QPainter p(&image);
      Smooth(p);
      QRectF r(0.5, 0.5, 99, 33);
      QPainterPath path = RoundedPath(r, 6);
      p.fillPath(path, Vertical(r, s.top, s.bottom));
      if (s.border.alpha()) {
        p.setPen(QPen(s.border, 1));
        p.drawPath(RoundedPath(r.adjusted(0.5, 0.5, -0.5, -0.5), 5.5));
      }
      // A faint top highlight gives the face its depth.
      p.setPen(QPen(QColor(255, 255, 255, s.name == "dn" ? 0 : 60), 1));
      p.drawLine(QPointF(6, 1.5), QPointF(94, 1.5));
      p.end();
      Save(image, "skin/" + set.name + "_" + s.name + ".png");
    }
  }
}

// ---- The title bar's log-in icon: nobody's picture, and the ring over an avatar ----

void LogInIconFaces() {
  constexpr double kSide = 35;
  {
    // Shown while no avatar can be: a figure in the bar's grey.
    QImage image = Canvas(35, 35);
    QPainter p(&image);
    Smooth(p);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(155, 160, 164));
    p.drawEllipse(QPointF(kSide / 2, kSide * 0.36), kSide * 0.18, kSide * 0.18);
    QPainterPath shoulders;
    shoulders.moveTo(kSide * 0.18, kSide * 0.92);
    shoulders.cubicTo(kSide * 0.2, kSide * 0.56, kSide * 0.8, kSide * 0.56, kSide * 0.82, kSide * 0.92);
    shoulders.closeSubpath();
    p.drawPath(shoulders);
    p.end();
    Save(image, "skin/login_off.png");
  }
  {
    // Laid over the avatar under the pointer: a ring that leaves the face seen.
    QImage image = Canvas(35, 35);
    QPainter p(&image);
    Smooth(p);
    p.setPen(QPen(QColor(255, 102, 0), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(1, 1, 33, 33), 5, 5);
    p.end();
    Save(image, "skin/login_on.png");
  }
}

// ---- Navigation bar buttons: glyph over caption, 61 wide ----

void NavigationButtons() {
  // The English program's faces of the buttons it shows in English: name_en.
  const std::vector<std::pair<QString, QString>> items = {
      {"home", QStringLiteral("首页")},   {"partner", QStringLiteral("伙伴")}, {"book", QStringLiteral("书城")},
      {"class", QStringLiteral("课堂")},  {"help", QStringLiteral("帮助")},    {"lesson", QStringLiteral("课文")},
      {"room", QStringLiteral("教室")},   {"maker", QStringLiteral("制作")},  {"home_en", QStringLiteral("Home")},
      {"book_en", QStringLiteral("Books")}, {"class_en", QStringLiteral("Class")}, {"room_en", QStringLiteral("Room")},
  };
  for (const auto& [name, caption] : items) {
    const Glyph& g = FindGlyph(QString(name).remove(QStringLiteral("_en")));
    auto draw = [&](Face face) {
      QImage image = Canvas(61, 64);
      QPainter p(&image);
      Smooth(p);
      QColor ink = kGlyph, text = QColor(102, 110, 118);
      QRectF tile(6, 4, 49, 56);
      if (face == Face::Pressed) {
        p.fillPath(RoundedPath(tile, 8), kPressed);
        ink = text = kGlyphDark;
      } else if (face == Face::Lit || face == Face::Off) {
        // Lit, and the disabled face the bar gives the panel on show: selected.
        p.fillPath(RoundedPath(tile, 8), Vertical(tile, kAccentLight, kAccent));
        ink = text = Qt::white;
      }
      DrawGlyph(p, g, QRectF(18.5, 10, 24, 24), ink);
      p.setFont(CjkFont(12));
      p.setPen(text);
      p.drawText(QRectF(0, 37, 61, 18), Qt::AlignCenter, caption);
      return image;
    };
    Save(draw(Face::Plain), "skin/nav_" + name + "_up.png");
    Save(draw(Face::Pressed), "skin/nav_" + name + "_dn.png");
    Save(draw(Face::Lit), "skin/nav_" + name + "_on.png");
    Save(draw(Face::Off), "skin/nav_" + name + "_off.png");
  }
  for (const char* dir : {"up", "down"}) {
    const Glyph& g = FindGlyph(QString::fromLatin1(dir));
    for (Face face : {Face::Plain, Face::Pressed, Face::Off}) {
      QImage image = Canvas(61, 20);
      QPainter p(&image);
      Smooth(p);
      if (face == Face::Pressed) p.fillPath(RoundedPath(QRectF(6, 1, 49, 18), 5), kPressed);
      DrawGlyph(p, g, QRectF(20.5, -0, 20, 20), face == Face::Off ? kGlyphOff : kGlyph);
      p.end();
      const char* suffix = face == Face::Plain ? "_up" : face == Face::Pressed ? "_dn" : "_off";
      Save(image, QStringLiteral("skin/nav_%1%2.png").arg(QLatin1String(dir), QLatin1String(suffix)));
    }
  }
}

// ---- Mode tabs of the study page's right column: glyph over a short caption ----

void ModeTabs() {
  const std::vector<std::tuple<QString, QString, QString>> tabs = {
      {"tab_1", "play", QStringLiteral("连播")},     {"tab_2", "record", QStringLiteral("跟读")},
      {"tab_3", "volume", QStringLiteral("听辨")},   {"tab_4", "maker", QStringLiteral("听写")},
      {"tab_5", "menu", QStringLiteral("拼句")},     {"tab_6", "partner", QStringLiteral("角色")},
      {"tab_7", "book", QStringLiteral("通读")},     {"tab_8", "lesson", QStringLiteral("背诵")},
      {"tab_9", "check", QStringLiteral("测试")},    {"tab_10", "help", QStringLiteral("逐题")},
      {"tab_11", "dict", QStringLiteral("单词")},    {"tab_read", "record", QStringLiteral("朗读")},
      {"tab_drill", "maker", QStringLiteral("练习")},
  };
  for (const auto& [name, glyphName, caption] : tabs) {
    const Glyph& g = FindGlyph(glyphName);
    auto draw = [&](Face face) {
      QImage image = Canvas(56, 56);
      QPainter p(&image);
      Smooth(p);
      QColor ink = kGlyph, text = QColor(102, 110, 118);
      QRectF tile(2, 2, 52, 52);
      if (face == Face::Hover) {
        p.fillPath(RoundedPath(tile, 8), kAccentTint);
        ink = text = kAccent;
      } else if (face == Face::Off) {
        // The disabled tab is the mode shown: lit.
        p.fillPath(RoundedPath(tile, 8), Vertical(tile, kAccentLight, kAccent));
        ink = text = Qt::white;
      }
      DrawGlyph(p, g, QRectF(17, 7, 22, 22), ink);
      p.setFont(CjkFont(12));
      p.setPen(text);
      p.drawText(QRectF(0, 32, 56, 16), Qt::AlignCenter, caption);
      return image;
    };
    Save(draw(Face::Plain), "skin/" + name + "_default.png");
    Save(draw(Face::Hover), "skin/" + name + "_over.png");
    Save(draw(Face::Off), "skin/" + name + "_off.png");
  }
}

// ---- The e-book pane's study panels: the mode buttons' faces and the background ----

// Each mode button of the pane's strip reads its mode's name. The strip lights every
// button at rest and puts the light out under the pointer, so the lit face is the
// quiet one and the plain face the hovered one; the disabled face is the mode open.
void PaneModeButtons() {
  const std::vector<std::pair<const char*, QString>> modes = {
      {"1", QStringLiteral("连续播放")},  {"1A", QStringLiteral("连续播放")}, {"2", QStringLiteral("句子跟读")},
      {"2A", QStringLiteral("句子跟唱")}, {"3", QStringLiteral("听辨句子")},  {"4", QStringLiteral("听写填空")},
      {"5", QStringLiteral("拼句练习")},  {"6", QStringLiteral("角色扮演")},  {"7", QStringLiteral("全文跟读")},
      {"7A", QStringLiteral("全曲跟唱")}, {"8", QStringLiteral("全文背诵")},  {"8A", QStringLiteral("卡拉OK")},
      {"9", QStringLiteral("模拟测试")},  {"9A", QStringLiteral("模拟测试")}, {"10", QStringLiteral("逐题练习")},
      {"10A", QStringLiteral("逐题练习")}, {"11", QStringLiteral("单词练习")},
  };
  struct Style {
    const char* suffix;
    QColor top, bottom, border, text;
  };
  const Style styles[] = {
      {"_on", Qt::white, QColor(243, 245, 247), kBorder, kGlyphDark},
      {"_up", kAccentTint, QColor(214, 241, 232), kAccent, kAccentDark},
      {"_dn", QColor(214, 241, 232), QColor(196, 232, 220), kAccentDark, kAccentDark},
      {"_off", kAccentLight, kAccent, kAccentDark, Qt::white},
  };
  for (const auto& [id, caption] : modes)
    for (const Style& s : styles) {
      QImage image = Canvas(64, 34);
      QPainter p(&image);
      Smooth(p);
      const QRectF r(0.5, 0.5, 63, 33);
      p.fillPath(RoundedPath(r, 6), Vertical(r, s.top, s.bottom));
      p.setPen(QPen(s.border, 1));
      p.drawPath(RoundedPath(r.adjusted(0.5, 0.5, -0.5, -0.5), 5.5));
      p.setFont(CjkFont(12));
      p.setPen(s.text);
      p.drawText(r, Qt::AlignCenter, caption);
      p.end();
      Save(image, QStringLiteral("skin/mode_%1%2.png").arg(QLatin1String(id), QLatin1String(s.suffix)));
    }
  // The panels' background, stretched over the whole panel: a pale wash that deepens
  // toward the row of buttons at the bottom.
  QImage back = Canvas(64, 240);
  QPainter p(&back);
  p.fillRect(back.rect(), Vertical(QRectF(back.rect()), QColor(252, 253, 253), QColor(236, 243, 241)));
  p.end();
  Save(back, "frame/panel_back.png");
}

// ---- Scroll bars ----

// A rail of the given thickness along a length, as a stretchable track.
QImage Rail(int length, int thickness, int rail, bool vertical, const QColor& top, const QColor& bottom) {
  QImage image = vertical ? Canvas(thickness, length) : Canvas(length, thickness);
  QPainter p(&image);
  Smooth(p);
  double off = (thickness - rail) / 2.0;
  QRectF r = vertical ? QRectF(off, 1, rail, length - 2) : QRectF(1, off, length - 2, rail);
  QLinearGradient g(r.topLeft(), vertical ? r.topRight() : r.bottomLeft());
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillPath(RoundedPath(r, rail / 2.0), g);
  return image;
}

// A horizontal piece of a rail whose ends are round or cut square at the picture's
// edge, so pieces laid side by side join without a seam.
QImage RailPiece(int length, int thickness, int rail, bool roundStart, bool roundEnd, const QColor& top,
                 const QColor& bottom) {
  QImage image = Canvas(length, thickness);
  QPainter p(&image);
  Smooth(p);
  double off = (thickness - rail) / 2.0;
  double left = roundStart ? 1 : -rail, right = roundEnd ? length - 1 : length + rail;
  QRectF r(left, off, right - left, rail);
  p.fillPath(RoundedPath(r, rail / 2.0), Vertical(r, top, bottom));
  return image;
}

QImage Arrow(int along, int across, bool vertical, bool first, const QColor& ink) {
  QImage image = vertical ? Canvas(across, along) : Canvas(along, across);
  QPainter p(&image);
  Smooth(p);
  const char* name = vertical ? (first ? "up" : "down") : (first ? "left" : "right");
  double s = std::min(along, across) * 0.95;
  QRectF box((image.width() - s) / 2, (image.height() - s) / 2, s, s);
  DrawGlyph(p, FindGlyph(QString::fromLatin1(name)), box, ink);
  return image;
}

void ScrollBars() {
  // The text and list scroll bars: a thin rail with a rounded thumb.
  for (bool vertical : {true, false}) {
    QString n = vertical ? QStringLiteral("vscroll") : QStringLiteral("hscroll");
    Save(Arrow(16, 12, vertical, true, kGlyph), "skin/" + n + "_arrowup.png");
    Save(Arrow(16, 12, vertical, false, kGlyph), "skin/" + n + "_arrowdn.png");
    Save(Arrow(16, 12, vertical, true, kGlyphOff), "skin/" + n + "_arrowupn.png");
    Save(Arrow(16, 12, vertical, false, kGlyphOff), "skin/" + n + "_arrowdnn.png");
    Save(Rail(200, 12, 6, vertical, QColor(236, 239, 242), QColor(228, 232, 236)), "skin/" + n + "_scroll.png");
    QImage bar = vertical ? Canvas(12, 44) : Canvas(44, 12);
    {
      QPainter p(&bar);
      Smooth(p);
      QRectF r = vertical ? QRectF(2.5, 0.5, 7, 43) : QRectF(0.5, 2.5, 43, 7);
      QLinearGradient g(r.topLeft(), vertical ? r.topRight() : r.bottomLeft());
      g.setColorAt(0, QColor(188, 197, 205));
      g.setColorAt(1, QColor(168, 178, 187));
      p.fillPath(RoundedPath(r, 3.5), g);
    }
    Save(bar, "skin/" + n + "_bar.png");
  }

  // The round knob of the sliders.
  QImage knob = Canvas(16, 16);
  {
    QPainter p(&knob);
    Smooth(p);
    QPainterPath disc;
    disc.addEllipse(QRectF(2, 2, 12, 12));
    DropShadow(p, disc, knob.size(), {0, 0.8}, 1, QColor(0, 0, 0, 70));
    p.setPen(QPen(kAccent, 2));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(3, 3, 10, 10));
  }

  // The seek sliders (play progress, volume, speed) have no thumb picture: a click
  // seeks, and the fill is drawn ending at the position. So the fill carries the knob
  // at its end, and it is as long as the track with its first arrow, so that it always
  // reaches back to the slider's left edge, where rail and fill start flush. The first
  // arrow is the knob's room at the start of the rail (the same when disabled, since
  // the track stays); the second is a sliver, so at the end the rail ends with the knob.
  const int knobRoom = 16, track = 200;
  const QColor railTop = kRail, railBottom(212, 218, 223);
  QImage railStart = RailPiece(knobRoom, 16, 4, false, false, railTop, railBottom);
  Save(railStart, "skin/slider_arrowup.png");
  Save(railStart, "skin/slider_arrowupn.png");
  Save(RailPiece(track, 16, 4, false, true, railTop, railBottom), "skin/slider_scroll.png");
  Save(Canvas(2, 16), "skin/slider_arrowdn.png");
  Save(Canvas(2, 16), "skin/slider_arrowdnn.png");
  QImage fill = Canvas(knobRoom + track, 16);
  {
    QPainter p(&fill);
    p.drawImage(0, 0, RailPiece(knobRoom + track - knobRoom / 2, 16, 4, false, true, kAccentLight, kAccent));
    p.drawImage(track, 0, knob);
  }
  Save(fill, "skin/slider_scrollc.png");

  // The picture slider (speed): track, fill and thumb.
  Save(Rail(160, 16, 4, false, kRail, QColor(212, 218, 223)), "skin/speedbar_track.png");
  Save(Rail(160, 16, 4, false, kAccentLight, kAccent), "skin/speedbar_fill.png");
  Save(knob, "skin/speedbar_thumb.png");
}

// ---- The repeat count box of continuous play ----

// 24 x 14: a press at x 5 or less lowers the count, beyond 17 raises it, and the count
// is written at (10, 0); so the arrows sit in those ends and the middle stays clear.
void ReadingCount() {
  QImage image = Canvas(24, 14);
  QPainter p(&image);
  Smooth(p);
  QRectF pill(0.5, 0.5, 23, 13);
  p.setPen(QPen(kBorder, 1));
  p.setBrush(Vertical(pill, Qt::white, QColor(246, 248, 249)));
  p.drawRoundedRect(pill, 6.5, 6.5);
  FillPolygon(p, kAccent, {{2.2, 7}, {5.2, 4.2}, {5.2, 9.8}});
  FillPolygon(p, kAccent, {{21.8, 7}, {18.8, 4.2}, {18.8, 9.8}});
  p.end();
  Save(image, "skin/reading_count.png");
}

// ---- The covering bar of sentences not yet recited ----

void CoverBar() {
  const int h = 24;
  auto piece = [&](int w, int leftRadius, int rightRadius) {
    QImage image = Canvas(w, h);
    QPainter p(&image);
    Smooth(p);
    // Drawn as part of one long pill so the pieces meet without a seam.
    double left = leftRadius ? 0.5 : -40, right = rightRadius ? w - 0.5 : w + 40;
    QRectF r(left, 0.5, right - left, h - 1);
    QPainterPath path = RoundedPath(r, (h - 1) / 2.0);
    p.fillPath(path, Vertical(r, QColor(214, 240, 231), QColor(186, 228, 214)));
    p.setPen(QPen(QColor(140, 208, 186), 1));
    p.drawPath(path);
    p.setPen(QPen(QColor(255, 255, 255, 120), 1));
    p.drawLine(QPointF(leftRadius ? 8 : 0, 2), QPointF(rightRadius ? w - 8 : w, 2));
    return image;
  };
  Save(piece(12, 12, 0), "ll.png");
  Save(piece(8, 0, 0), "mm.png");
  Save(piece(12, 0, 12), "rr.png");
}

// ---- Scores ----

void BigScore(int score) {
  QImage image = Canvas(180, 84);
  QPainter p(&image);
  Smooth(p);
  QColor band = BandColor(score);
  QString digits = QString::number(score);
  QFont digitFont = DigitFont(62);
  QFont unitFont = CjkFont(24, true);
  QFontMetricsF dm(digitFont), um(unitFont);
  double digitsWidth = dm.horizontalAdvance(digits), unitWidth = um.horizontalAdvance(QStringLiteral("分"));
  double total = digitsWidth + 4 + unitWidth;
  double x = (image.width() - total) / 2, baseline = 64;
  QPainterPath text;
  text.addText(QPointF(x, baseline), digitFont, digits);
  text.addText(QPointF(x + digitsWidth + 4, baseline), unitFont, QStringLiteral("分"));
  DropShadow(p, text, image.size(), {0, 3}, 3, Alpha(Darker(band, 0.45), 110));
  // A white rim keeps the number readable over the animation.
  p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(text);
  QRectF box = text.boundingRect();
  p.setPen(Qt::NoPen);
  p.setBrush(Vertical(box, Lighter(band, 0.25), Darker(band, 0.12)));
  p.drawPath(text);
  p.end();
  Save(image, QStringLiteral("score/big/%1.png").arg(score));
}

void SmallScore(int score) {
  QImage image = Canvas(40, 40);
  QPainter p(&image);
  Smooth(p);
  QColor band = BandColor(score);
  QRectF disc(2, 2, 36, 36);
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(Vertical(disc, Lighter(band, 0.2), Darker(band, 0.1)));
  p.drawEllipse(disc);
  p.setFont(DigitFont(score == 100 ? 14 : 17));
  p.setPen(Qt::white);
  p.drawText(disc, Qt::AlignCenter, QString::number(score));
  p.end();
  Save(image, QStringLiteral("score/small/%1.png").arg(score));
}

// The five frames of the score animation: light rays turning a fifth of their period
// a frame (so the loop is seamless) and twinkling sparkles.
void FlashFrames() {
  const int size = 240, rays = 12;
  const QPointF centre(size / 2.0, size / 2.0);
  struct Sparkle {
    double x, y, size, phase;
  };
  const Sparkle sparkles[] = {{42, 58, 9, 0.0}, {196, 48, 7, 0.4}, {210, 170, 10, 0.8}, {36, 182, 7, 0.2},
                              {120, 22, 6, 0.6}, {168, 214, 6, 0.1}, {70, 214, 5, 0.5}, {222, 110, 5, 0.9}};
  for (int frame = 0; frame < 5; ++frame) {
    QImage image = Canvas(size, size);
    QPainter p(&image);
    Smooth(p);
    QRadialGradient glow(centre, size / 2.0);
    glow.setColorAt(0, QColor(255, 236, 170, 150));
    glow.setColorAt(0.45, QColor(255, 226, 140, 60));
    glow.setColorAt(1, QColor(255, 226, 140, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, size / 2.0, size / 2.0);
    double turn = frame * (360.0 / rays) / 5.0;
    for (int i = 0; i < rays; ++i) {
      double a = (i * 360.0 / rays + turn) * M_PI / 180.0, spread = 7.5 * M_PI / 180.0;
      QPainterPath ray;
      ray.moveTo(centre);
      double r = size / 2.0 - 4;
      ray.lineTo(centre + QPointF(r * std::cos(a - spread), r * std::sin(a - spread)));
      ray.lineTo(centre + QPointF(r * std::cos(a + spread), r * std::sin(a + spread)));
      ray.closeSubpath();
      QRadialGradient fade(centre, r);
      QColor tone = i % 2 ? QColor(255, 214, 102) : QColor(120, 214, 186);
      fade.setColorAt(0, Alpha(tone, 0));
      fade.setColorAt(0.25, Alpha(tone, 120));
      fade.setColorAt(1, Alpha(tone, 0));
      p.fillPath(ray, fade);
    }
    for (const Sparkle& s : sparkles) {
      double level = 0.5 + 0.5 * std::sin(2 * M_PI * (frame / 5.0 + s.phase));
      double k = s.size * (0.55 + 0.45 * level);
      QPainterPath star;
      QPointF c(s.x, s.y);
      star.moveTo(c + QPointF(0, -k));
      star.quadTo(c, c + QPointF(k, 0));
      star.quadTo(c, c + QPointF(0, k));
      star.quadTo(c, c + QPointF(-k, 0));
      star.quadTo(c, c + QPointF(0, -k));
      p.fillPath(star, QColor(255, 200, 60, static_cast<int>(110 + 145 * level)));
    }
    p.end();
    Save(image, QStringLiteral("flash%1.png").arg(frame));
  }
}

// The hint pictures: 0 and 1 for 90 and above, 2 to 4 for 60 to 89, 5 to 7 below 60.
void Hints() {
  const std::vector<QString> texts = {
      QStringLiteral("太棒了！"),       QStringLiteral("发音很标准！"), QStringLiteral("读得不错！"),
      QStringLiteral("很好，继续加油！"), QStringLiteral("有进步哦！"),   QStringLiteral("再试一次吧"),
      QStringLiteral("多听几遍再读"),   QStringLiteral("别灰心，加油！")};
  for (int n = 0; n < 8; ++n) {
    QColor band = n < 2 ? QColor(15, 190, 100) : n < 5 ? QColor(3, 160, 240) : QColor(250, 128, 20);
    QImage image = Canvas(220, 52);
    QPainter p(&image);
    Smooth(p);
    QFont font = CjkFont(19, true);
    double textWidth = QFontMetricsF(font).horizontalAdvance(texts[static_cast<size_t>(n)]);
    double w = std::min(214.0, textWidth + 58), x = (220 - w) / 2;
    QRectF pill(x, 6, w, 38);
    QPainterPath path = RoundedPath(pill, 19);
    DropShadow(p, path, image.size(), {0, 2}, 2, Alpha(Darker(band, 0.4), 90));
    p.fillPath(path, Vertical(pill, Lighter(band, 0.22), Darker(band, 0.06)));
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(RoundedPath(pill.adjusted(1, 1, -1, -1), 18));
    // The badge: a star for the best, a thumb's smile for good, a spark of hope below.
    QRectF badge(pill.left() + 6, pill.top() + 6, 26, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(badge);
    QPointF c = badge.center();
    if (n < 2) {
      QPainterPath star;
      for (int i = 0; i < 10; ++i) {
        double r = i % 2 ? 4.4 : 9.5, a = -M_PI / 2 + i * M_PI / 5;
        QPointF pt = c + QPointF(r * std::cos(a), r * std::sin(a));
        if (i == 0)
          star.moveTo(pt);
        else
          star.lineTo(pt);
      }
      star.closeSubpath();
      p.fillPath(star, QColor(255, 184, 28));
    } else if (n < 5) {
      p.setPen(QPen(band, 2, Qt::SolidLine, Qt::RoundCap));
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(c.x() - 6.5, c.y() - 6.5, 13, 13), -20 * 16, -140 * 16);
      p.setPen(Qt::NoPen);
      p.setBrush(band);
      p.drawEllipse(c + QPointF(-3.5, -2.5), 1.6, 1.6);
      p.drawEllipse(c + QPointF(3.5, -2.5), 1.6, 1.6);
    } else {
      QPainterPath heart;
      heart.moveTo(c + QPointF(0, 7));
      heart.cubicTo(c + QPointF(-11, -1), c + QPointF(-5, -10), c + QPointF(0, -4));
      heart.cubicTo(c + QPointF(5, -10), c + QPointF(11, -1), c + QPointF(0, 7));
      p.fillPath(heart, band);
    }
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(badge.right() + 6, pill.top(), pill.right() - badge.right() - 14, pill.height()),
               Qt::AlignCenter, texts[static_cast<size_t>(n)]);
    p.end();
    Save(image, QStringLiteral("hint%1.png").arg(n));
  }
}

// ---- The main window: borders, scroll tracks, logos, log-in, splash, hint icon ----

// The grey the window shows around its panels.
const QColor kEdge(237, 237, 237);

// A border strip `thickness` across and `length` along the axis, on the edge grey: the
// panel's outline at the start of the thickness (the panel lies on that side), then
// its soft shadow. fadeIn and fadeOut rows (columns) at the ends let the shadow
// begin and end as at a rounded corner; stretched between them it stays the same.
QImage ShadowStrip(int thickness, int length, bool vertical, int fadeIn, int fadeOut) {
  QImage image = vertical ? Canvas(thickness, length) : Canvas(length, thickness);
  image.fill(kEdge);
  for (int along = 0; along < length; ++along) {
    double end = 1.0;
    if (along < fadeIn) end = std::min(end, (along + 0.5) / fadeIn);
    if (along >= length - fadeOut) end = std::min(end, (length - along - 0.5) / fadeOut);
    for (int across = 0; across < thickness; ++across) {
      QColor c;
      if (across == 0) {
        c = Mix(kEdge, kBorder, end);
      } else {
        double t = 1.0 - static_cast<double>(across) / thickness;
        c = Mix(kEdge, QColor(150, 158, 166), 0.28 * t * t * end);
      }
      image.setPixelColor(vertical ? across : along, vertical ? along : across, c);
    }
  }
  return image;
}

// The mark of the product: a speech bubble with a sound wave on a rounded tile.
void LogoMark(QPainter& p, const QRectF& tile) {
  p.fillPath(RoundedPath(tile, tile.width() * 0.24), Vertical(tile, kAccentLight, kAccentDark));
  double u = tile.width() / 40.0;
  QPointF o = tile.topLeft();
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(o + QPointF(8 * u, 9 * u), QSizeF(24 * u, 18 * u)), 6 * u, 6 * u);
  bubble.moveTo(o + QPointF(13 * u, 26 * u));
  bubble.lineTo(o + QPointF(11 * u, 32 * u));
  bubble.lineTo(o + QPointF(19 * u, 26 * u));
  p.fillPath(bubble.simplified(), Qt::white);
  p.setPen(QPen(kAccent, 2 * u, Qt::SolidLine, Qt::RoundCap));
  const double heights[] = {4, 9, 12, 7, 4};
  for (int i = 0; i < 5; ++i) {
    double x = 13 * u + i * 3.5 * u;
    p.drawLine(o + QPointF(x, 18 * u - heights[i] * u / 2), o + QPointF(x, 18 * u + heights[i] * u / 2));
  }
}

// The mark on a raised white tile, for coloured grounds.
void RaisedMark(QPainter& p, QSize canvas, const QRectF& tile) {
  const double w = tile.width(), radius = w * 0.235, inset = w / 13;
  DropShadow(p, RoundedPath(tile, radius), canvas, {0, w / 19}, static_cast<int>(std::lround(w / 15)),
             QColor(0, 0, 0, 64));
  p.fillPath(RoundedPath(tile, radius), Qt::white);
  LogoMark(p, tile.adjusted(inset, inset, -inset, -inset));
}

// The second edition's mark: tiles laid edge to edge.
void TesselMark(QPainter& p, const QRectF& tile) {
  p.fillPath(RoundedPath(tile, tile.width() * 0.24), Vertical(tile, QColor(60, 142, 222), QColor(34, 102, 186)));
  double u = tile.width() / 40.0;
  QPointF o = tile.topLeft();
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      QRectF cell(o + QPointF((9 + col * 8) * u, (9 + row * 8) * u), QSizeF(6.6 * u, 6.6 * u));
      p.fillPath(RoundedPath(cell, 1.4 * u), (row + col) % 2 ? QColor(255, 255, 255, 150) : QColor(Qt::white));
    }
}

QImage Logo(void (*mark)(QPainter&, const QRectF&), const QString& name, const QString& latin, const QColor& tone) {
  QImage image = Canvas(150, 44);
  QPainter p(&image);
  Smooth(p);
  mark(p, QRectF(2, 2, 40, 40));
  p.setFont(CjkFont(20, true));
  p.setPen(kInk);
  p.drawText(QRectF(50, 1, 100, 26), Qt::AlignLeft | Qt::AlignVCenter, name);
  QFont small = DigitFont(10);
  small.setLetterSpacing(QFont::AbsoluteSpacing, 2.4);
  p.setFont(small);
  p.setPen(tone);
  p.drawText(QRectF(51, 26, 100, 16), Qt::AlignLeft | Qt::AlignVCenter, latin);
  return image;
}

// A line glyph in a 24 x 24 box: a padlock for the password field.
void Padlock(QPainter& p, const QColor& c) {
  p.setPen(Stroke(c, 1.8));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(5.5, 10.5, 13, 10), 2, 2);
  QPainterPath shackle;
  shackle.moveTo(8.5, 10.5);
  shackle.lineTo(8.5, 8);
  shackle.cubicTo(8.5, 3.5, 15.5, 3.5, 15.5, 8);
  shackle.lineTo(15.5, 10.5);
  p.drawPath(shackle);
}

// The homework panel's question strip: its ground, the frame of the question shown,
// and the two mark states a marked question carries (its own and, for the question
// shown, a light face that stands out on the frame).
void HomeworkPictures() {
  {
    QImage image = Canvas(300, 70);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 70);
    g.setColorAt(0, QColor(250, 251, 252));
    g.setColorAt(1, QColor(236, 240, 243));
    p.fillRect(image.rect(), g);
    p.fillRect(QRectF(0, 69, 300, 1), kBorder);
    p.end();
    Save(image, "homework/top.png");
  }
  {
    QImage image = Canvas(70, 58);
    QPainter p(&image);
    Smooth(p);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(3.5, 1.5, 63, 55), 8, 8);
    p.fillPath(frame, kAccentTint);
    p.setPen(QPen(kAccent, 2));
    p.drawPath(frame);
    p.end();
    Save(image, "homework/select.png");
  }
  // State 1 a tick, state 2 a ring: scored and still open.
  for (int state : {1, 2}) {
    const QColor colour = state == 1 ? kAccent : QColor(254, 126, 1);
    for (bool shown : {false, true}) {
      QImage image = Canvas(28, 28);
      QPainter p(&image);
      Smooth(p);
      p.setPen(shown ? QPen(Qt::white, 2) : Qt::NoPen);
      p.setBrush(shown ? Lighter(colour, 0.1) : colour);
      p.drawEllipse(QRectF(2, 2, 24, 24));
      p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.setBrush(Qt::NoBrush);
      if (state == 1)
        p.drawPolyline(QPolygonF({QPointF(8.5, 14.5), QPointF(12.5, 18.5), QPointF(19.5, 10)}));
      else
        p.drawEllipse(QRectF(9.5, 9.5, 9, 9));
      p.end();
      Save(image, QStringLiteral("homework/mark%1%2.png").arg(state == 1 ? 1 : 3).arg(shown ? "a" : ""));
    }
  }
}

// The book list of the e-book pane: its header band and the band of the selected
// row (both stretched over a cell), the tick box ticked and empty, the icons of a
// lesson not here (or on its way) and of one here, and the sheet's top and bottom
// strips.
void BookListPictures() {
  {
    QImage image = Canvas(8, 24);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, 24);
    g.setColorAt(0, kAccentLight);
    g.setColorAt(1, kAccentDark);
    p.fillRect(image.rect(), g);
    p.end();
    Save(image, "list/title.png");
  }
  {
    QImage image = Canvas(8, 24);
    QPainter p(&image);
    p.fillRect(image.rect(), kAccentTint);
    p.fillRect(QRectF(0, 23, 8, 1), kBorder);
    p.end();
    Save(image, "list/select.png");
  }
  for (bool ticked : {false, true}) {
    QImage image = Canvas(16, 16);
    QPainter p(&image);
    Smooth(p);
    p.setPen(QPen(ticked ? kAccentDark : kGlyph, 1));
    p.setBrush(ticked ? kAccent : QColor(Qt::white));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    if (ticked) {
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5.5)}));
    }
    p.end();
    Save(image, ticked ? "list/ticked.png" : "list/unticked.png");
  }
  // A cloud with an arrow down: still to fetch; a book: here.
  {
    QImage image = Canvas(16, 16);
    QPainter p(&image);
    Smooth(p);
    p.setPen(QPen(kGlyph, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(8, 2.5), QPointF(8, 11));
    p.drawPolyline(QPolygonF({QPointF(4.5, 7.5), QPointF(8, 11), QPointF(11.5, 7.5)}));
    p.drawLine(QPointF(3, 13.5), QPointF(13, 13.5));
    p.end();
    Save(image, "list/absent.png");
  }
  {
    QImage image = Canvas(16, 16);
    QPainter p(&image);
    Smooth(p);
    p.setPen(QPen(kAccentDark, 1.2));
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(3.5, 2.5, 9, 11), 1.5, 1.5);
    p.setPen(QPen(Qt::white, 1.2));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 5.5));
    p.drawLine(QPointF(5.5, 8), QPointF(10.5, 8));
    p.end();
    Save(image, "list/present.png");
  }
  for (bool top : {true, false}) {
    const int height = top ? 30 : 50;
    QImage image = Canvas(8, height);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, QColor(250, 251, 252));
    g.setColorAt(1, QColor(236, 240, 243));
    p.fillRect(image.rect(), g);
    p.fillRect(QRectF(0, top ? height - 1 : 0, 8, 1), kBorder);
    p.end();
    Save(image, top ? "list/top.png" : "list/bottom.png");
  }
}

// The courseware maker's split marker: a caret with a notch, drawn on an opaque
// background whose colour (the top-left pixel's) the maker takes as see-through, so
// the same picture serves as the marker on the page and as the split cursor.
void MakerPictures() {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(QColor(255, 0, 255));
  QPainter p(&image);
  const QColor ink(230, 120, 0);
  p.fillRect(7, 1, 2, 14, ink);
  FillPolygon(p, ink, {{3, 1}, {13, 1}, {8, 5}});
  FillPolygon(p, ink, {{3, 15}, {13, 15}, {8, 11}});
  p.end();
  Save(image, "maker/split.png");
}

void WindowPictures() {
  // Borders of the web panels, the book list and the operation areas. The vertical
  // ones keep 400 rows at the top and 40 at the bottom (the operation areas 250 at
  // the top), so they are taller than both ends together.
  Save(ShadowStrip(10, 480, true, 12, 24), "frame/right.png");
  Save(ShadowStrip(10, 480, true, 12, 24), "frame/book_right.png");
  Save(ShadowStrip(10, 64, false, 0, 0), "frame/book_bottom.png");
  // The e-book pane's sheets are framed on every side: the strips of the left and top
  // edges are those of the right and bottom turned over, the sheet lying on the other
  // side. Its book-list sheet has a pair of its own, a shade deeper at the top.
  Save(ShadowStrip(10, 480, true, 12, 24).mirrored(true, false), "frame/book_left.png");
  Save(ShadowStrip(10, 64, false, 0, 0).mirrored(false, true), "frame/book_top.png");
  Save(ShadowStrip(12, 480, true, 40, 24).mirrored(true, false), "frame/main_left.png");
  Save(ShadowStrip(12, 480, true, 40, 24), "frame/main_right.png");
  Save(ShadowStrip(10, 320, true, 12, 0), "frame/operation_r.png");
  // The operation area's corner, drawn at the bottom of its right border.
  Save(ShadowStrip(10, 16, true, 0, 16), "frame/operation_b.png");
  // The e-book pane's lesson sheet: the strip of mode buttons above its panels and the
  // score strip below them (light bars with a rule on the side facing the page), and
  // the sheet's bottom border; each keeps 100 columns at both ends.
  for (const auto& [name, ruleAtBottom] : {std::pair{"frame/pane_top.png", true}, {"frame/pane_score.png", false}}) {
    QImage bar = Canvas(260, 40);
    QPainter p(&bar);
    p.fillRect(bar.rect(), Vertical(QRectF(bar.rect()), Lighter(kAccentLight, 0.85), Lighter(kAccentLight, 0.6)));
    p.fillRect(QRect(0, ruleAtBottom ? 39 : 0, 260, 1), kBorder);
    p.end();
    Save(bar, name);
  }
  // The drill panels' bottom bars draw it too, its ends pushed out beyond each box and
  // its middle stretched between them: it is wider than any bar, so no box is left
  // with a bare end where the picture stops.
  Save(ShadowStrip(10, 4096, false, 12, 12), "frame/pane_bottom.png");

  // The e-book pane's operation page: a thin bar over the page (a rule facing it, 100
  // columns kept at both ends) and the recording panel's card (white in a blue line,
  // 50 columns kept at both ends, as high as the panel).
  {
    QImage bar = Canvas(260, 24);
    QPainter p(&bar);
    p.fillRect(bar.rect(), Vertical(QRectF(bar.rect()), Lighter(kAccentLight, 0.85), Lighter(kAccentLight, 0.6)));
    p.fillRect(QRect(0, 23, 260, 1), kBorder);
    p.end();
    Save(bar, "frame/op_top.png");
    QImage card = Canvas(160, 110);
    QPainter c(&card);
    c.fillRect(card.rect(), QColor(0, 172, 238));
    c.fillRect(card.rect().adjusted(3, 3, -3, -3), Qt::white);
    c.end();
    Save(card, "frame/record_back.png");
  }

  // The floating dictionary: a caption bar (white text at (10, 5)) and a thin frame
  // in the same accent, whose sides follow the caption's gradient for its first rows.
  const int caption = 26;
  QImage top = Canvas(64, caption);
  {
    QPainter p(&top);
    p.fillRect(top.rect(), Vertical(QRectF(top.rect()), kAccentLight, kAccent));
    p.fillRect(QRect(0, 0, 64, 1), Lighter(kAccentLight, 0.35));
  }
  Save(top, "frame/dict_t.png");
  for (bool left : {true, false}) {
    QImage side = Canvas(4, 80);
    QPainter p(&side);
    p.fillRect(QRect(0, 0, 4, caption), Vertical(QRectF(0, 0, 4, caption), kAccentLight, kAccent));
    p.fillRect(QRect(0, caption, 4, 80 - caption), kAccent);
    p.fillRect(QRect(left ? 0 : 3, 0, 1, 80), kAccentDark);
    p.end();
    Save(side, left ? "frame/dict_l.png" : "frame/dict_r.png");
  }
  QImage bottom = Canvas(64, 4);
  bottom.fill(kAccent);
  {
    QPainter p(&bottom);
    p.fillRect(QRect(0, 3, 64, 1), kAccentDark);
  }
  Save(bottom, "frame/dict_b.png");

  // The track templates of the scroll bars whose length follows their table: the
  // rail's round ends lie inside the 20 pixels kept at each end.
  const QColor trackTop(236, 239, 242), trackBottom(228, 232, 236);
  Save(Rail(120, 12, 6, true, trackTop, trackBottom), "frame/scroll_v.png");
  Save(Rail(120, 12, 6, false, trackTop, trackBottom), "frame/scroll_h.png");

  // The title bar's logos (60 pixels high bar, drawn centred).
  Save(Logo(LogoMark, QStringLiteral("米沃"), QStringLiteral("MIVO"), kAccent), "title/logo.png");
  Save(Logo(TesselMark, QStringLiteral("镶格教室"), QStringLiteral("TESSEL"), QColor(34, 102, 186)),
       "title/logo_tessel.png");

  // The log-in panel: the panel takes this size; the user-name and password edits
  // lie at tops 246 and 301 inside the two fields (20 high, from x 104, 266 wide).
  {
    QImage image = Canvas(440, 420);
    QPainter p(&image);
    Smooth(p);
    image.fill(Qt::white);
    QRectF header(0, 0, 440, 170);
    p.fillRect(header, Vertical(header, kAccentLight, kAccentDark));
    // Soft rings behind the header's mark.
    p.setPen(QPen(QColor(255, 255, 255, 40), 18));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(390, 20), 80, 80);
    p.drawEllipse(QPointF(40, 170), 60, 60);
    RaisedMark(p, image.size(), QRectF(190, 34, 60, 60));
    p.setFont(CjkFont(20, true));
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 104, 440, 34), Qt::AlignCenter, QStringLiteral("米沃英语学习平台"));
    p.setFont(CjkFont(16));
    p.setPen(kInk);
    p.drawText(QRectF(60, 188, 320, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("登录"));
    const Glyph user = FindGlyph(QStringLiteral("user"));
    for (int i = 0; i < 2; ++i) {
      QRectF field(60, 238 + i * 55, 320, 38);
      p.setPen(QPen(kBorder, 1));
      p.setBrush(QColor(250, 251, 252));
      p.drawRoundedRect(field.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
      QRectF icon(field.left() + 8, field.top() + 8, 22, 22);
      if (i == 0)
        DrawGlyph(p, user, icon, kGlyph);
      else
        DrawGlyph(p, Padlock, icon, kGlyph);
      p.setPen(QPen(kBorder, 1));
      p.drawLine(QPointF(field.left() + 38.5, field.top() + 9), QPointF(field.left() + 38.5, field.bottom() - 9));
    }
    p.fillRect(QRectF(0, 419, 440, 1), kBorder);
    p.end();
    Save(image, "login.png");
  }

  // The splash shown on the first start, centred on the screen.
  {
    QImage image = Canvas(520, 300);
    QPainter p(&image);
    Smooth(p);
    QRectF all(0, 0, 520, 300);
    QLinearGradient g(all.topLeft(), all.bottomRight());
    g.setColorAt(0, kAccentLight);
    g.setColorAt(1, Darker(kAccentDark, 0.1));
    p.fillRect(all, g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 26));
    p.drawEllipse(QPointF(470, 40), 130, 130);
    p.drawEllipse(QPointF(30, 300), 110, 110);
    p.setBrush(QColor(255, 255, 255, 16));
    p.drawEllipse(QPointF(420, 290), 70, 70);
    RaisedMark(p, image.size(), QRectF(222, 58, 76, 76));
    p.setFont(CjkFont(30, true));
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 150, 520, 46), Qt::AlignCenter, QStringLiteral("米沃英语学习平台"));
    QFont latin = DigitFont(13);
    latin.setBold(false);
    latin.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    p.setFont(latin);
    p.setPen(QColor(255, 255, 255, 210));
    p.drawText(QRectF(0, 198, 520, 24), Qt::AlignCenter, QStringLiteral("Mivo Language Learning Platform"));
    p.end();
    Save(image, "splash.png");
  }

  // The hint panel's pointing icon. It is laid over a picture of the window with
  // white as the see-through colour, so it is drawn hard-edged on white; the tip
  // at (5, 50) lands on the top-left corner of the control a step is about.
  {
    QImage image = Canvas(44, 54);
    image.fill(Qt::white);
    QPainter p(&image);
    QPainterPath arrow;
    arrow.moveTo(5, 50);
    arrow.lineTo(7, 30);
    arrow.lineTo(13, 36);
    arrow.lineTo(33, 8);
    arrow.lineTo(41, 14);
    arrow.lineTo(20, 42);
    arrow.lineTo(26, 47);
    arrow.closeSubpath();
    // The hint text's orange.
    p.setPen(QPen(QColor(196, 78, 0), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(QColor(255, 102, 0));
    p.drawPath(arrow);
    p.end();
    Save(image, "hint_icon.png");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeSkinPictures <folder>\n");
    return 2;
  }
  // Drawing text needs the font database of a GUI application, not a screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  gFolder = QString::fromLocal8Bit(argv[1]);
  for (int score = 0; score <= 100; ++score) {
    BigScore(score);
    SmallScore(score);
  }
  Hints();
  FlashFrames();
  CoverBar();
  IconButtons();
  CaptionFaces();
  LogInIconFaces();
  NavigationButtons();
  ModeTabs();
  PaneModeButtons();
  ScrollBars();
  ReadingCount();
  WindowPictures();
  MakerPictures();
  HomeworkPictures();
  BookListPictures();
  if (gFailed) return 1;
  std::printf("MakeSkinPictures: %d pictures in %s\n", gWritten, argv[1]);
  return 0;
}
