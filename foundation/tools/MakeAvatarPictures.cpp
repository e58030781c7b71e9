// Draws the 161 stock avatars into <folder> (the program folder's lib/UserIcons):
// 01.bmp, the default, and for each series "m" and "w", group "l", "q", "s", "z"
// and number 01..20 a picture named by its code (ml01.bmp .. wz20.bmp). Each is a
// 40 x 40 24-bit bitmap: a head and shoulders on a round badge, over the light grey
// RGB 242, 242, 242 that the avatar list treats as see-through (and that fills the
// bottom-left pixel, which the podium tile takes as its key). The series sets the
// hair, the group the badge's hue, the number the shade, the shirt and the hair's
// colour, so no two pictures are alike.
//
//   MakeAvatarPictures <folder>
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

const QColor kKey(242, 242, 242);
const int kSize = 40;

QImage Avatar(int series, int group, int number) {
  QImage image(kSize, kSize, QImage::Format_RGB32);
  image.fill(kKey);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  // The badge: groups by hue, numbers by lightness.
  static const int kHues[] = {168, 205, 28, 330};
  const int hue = group < 0 ? 0 : kHues[group];
  const int shade = number < 0 ? 0 : number;
  const QColor badge = group < 0 ? QColor(190, 198, 206) : QColor::fromHsl(hue, 120, 150 + (shade % 5) * 12);
  p.setPen(Qt::NoPen);
  p.setBrush(badge);
  p.drawEllipse(QRectF(2, 2, 36, 36));

  // Shoulders in a shirt colour of their own.
  const QColor shirt = group < 0 ? QColor(120, 128, 138) : QColor::fromHsv((hue + 40 * (shade / 5) + 180) % 360, 150, 170);
  QPainterPath body;
  body.moveTo(8, 38);
  body.cubicTo(8, 27, 32, 27, 32, 38);
  body.closeSubpath();
  p.setClipPath([] {
    QPainterPath round;
    round.addEllipse(QRectF(2, 2, 36, 36));
    return round;
  }());
  p.setBrush(shirt);
  p.drawPath(body);

  // Hair behind the head for the long styles.
  static const QColor kHair[] = {QColor(40, 32, 28), QColor(92, 60, 36), QColor(150, 110, 60), QColor(70, 70, 78)};
  const QColor hair = kHair[(shade + (group < 0 ? 0 : group)) % 4];
  if (series == 1) {
    p.setBrush(hair);
    p.drawRoundedRect(QRectF(11, 10, 18, 20 + (shade % 3) * 2), 8, 8);
  }
  // The face.
  p.setBrush(QColor(246, 214, 184));
  p.drawEllipse(QRectF(13, 10, 14, 16));
  // Hair on top: short for "m", a fringe for "w"; the number varies the parting.
  p.setBrush(hair);
  QPainterPath top;
  top.moveTo(12.5, 18);
  top.cubicTo(12, 8 - (shade % 4), 28, 8 - (shade % 4), 27.5, 18);
  top.cubicTo(24 + (shade % 3), 13, 16 - (shade % 2), 13, 12.5, 18);
  p.drawPath(top);
  // Eyes.
  p.setBrush(QColor(50, 50, 60));
  p.drawEllipse(QPointF(17.5, 19), 1.1, 1.1);
  p.drawEllipse(QPointF(22.5, 19), 1.1, 1.1);
  p.end();
  return image.convertToFormat(QImage::Format_RGB888);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeAvatarPictures <folder>\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  int written = 0;
  auto save = [&](const QImage& image, const QString& name) {
    if (!image.save(folder + QLatin1Char('/') + name, "BMP")) {
      std::fprintf(stderr, "MakeAvatarPictures: cannot write %s\n", qPrintable(name));
      return false;
    }
    ++written;
    return true;
  };
  if (!save(Avatar(0, -1, -1), QStringLiteral("01.bmp"))) return 1;
  const char kGroups[] = {'l', 'q', 's', 'z'};
  for (int series = 0; series < 2; ++series)
    for (int group = 0; group < 4; ++group)
      for (int number = 0; number < 20; ++number) {
        const QString name = QString::asprintf("%c%c%02d.bmp", series == 0 ? 'm' : 'w', kGroups[group], number + 1);
        if (!save(Avatar(series, group, number), name)) return 1;
      }
  std::printf("MakeAvatarPictures: %d pictures in %s\n", written, argv[1]);
  return 0;
}
