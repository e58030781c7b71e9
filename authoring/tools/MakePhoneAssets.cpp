// Makes the phone-app generator's material in the program folder: the eleven
// pictures the designer starts from (icons, loading screens and their background
// pieces) and the two template projects (standard and mobile-operator variant).
//
// MakePhoneAssets <program folder>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <map>
#include <string>

#include "authoring_tools/PhoneProject.h"

namespace {

const QColor kBlue(38, 110, 196), kLight(236, 243, 252), kGreen(92, 170, 72);

// Every measure is a fraction of side, so one drawing serves all icon sizes. At side 48 the corner
// radius is 8 and the pages span x from 8.64 to 39.36.
QImage Icon(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(kBlue);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(0, 0, side, side), side / 6.0, side / 6.0);
  // An open book: two pages meeting in the middle.
  p.setBrush(Qt::white);
  const double m = side * 0.18, w = side - 2 * m, h = side * 0.5, top = side * 0.28;
  QPainterPath left, right;
  left.moveTo(side / 2.0, top + h * 0.1);
  left.quadTo(side / 2.0 - w * 0.25, top - h * 0.05, m, top + h * 0.05);
  left.lineTo(m, top + h);
  left.quadTo(side / 2.0 - w * 0.25, top + h * 0.85, side / 2.0, top + h * 1.05);
  left.closeSubpath();
  // Mirrors the left page by x' = side - x. The spine at side / 2 maps to itself, so the pages
  // share that edge at any size.
  right = QTransform(-1, 0, 0, 1, side, 0).map(left);
  p.drawPath(left);
  p.drawPath(right);
  return image;
}

// A new QImage has undefined pixels. There is no clearing fill here because the gradient's opaque
// colours overwrite them all; a translucent colour would need one first.
QImage Band(int width, int height, QColor top, QColor bottom) {
  QImage image(width, height, QImage::Format_ARGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, height);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(image.rect(), g);
  return image;
}

QImage Label(int width, int height, const QString& text, QColor color) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font("WenQuanYi Micro Hei");
  // Integer division rounds down: height 40 gives 24 pixel type, height 64 gives 38.
  font.setPixelSize(height * 6 / 10);
  p.setFont(font);
  p.setPen(color);
  p.drawText(image.rect(), Qt::AlignCenter, text);
  return image;
}

// left chooses which side edge the hill stands against. At side 120 that edge runs from y 120 up
// to 36, and the curve then bends towards (60, 24) and falls to the opposite bottom corner.
QImage Corner(int side, bool left) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  // A hill rising from the outer bottom corner.
  QPainterPath hill;
  hill.moveTo(left ? 0 : side, side);
  hill.lineTo(left ? 0 : side, side * 0.3);
  hill.quadTo(side * 0.5, side * 0.2, left ? side : 0, side);
  hill.closeSubpath();
  p.drawPath(hill);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakePhoneAssets <program folder>\n");
    return 2;
  }
  // Must exist before the map below is built, since Label draws text and Qt's fonts need the
  // application object.
  QGuiApplication app(argc, argv);
  const std::string root = std::string(argv[1]) + "/";
  const std::map<std::string, QImage> pictures = {
      {"icon_36.png", Icon(36)},
      {"icon_48.png", Icon(48)},
      {"icon_72.png", Icon(72)},
      {"loading_back.png", Band(480, 800, kLight, kBlue)},
      {"loading_parten.png", Icon(96)},
      {"loading_book_icon.png", Label(200, 40, QStringLiteral("Mivo Press"), kBlue)},
      {"loading_book_title.png", Label(320, 64, QString::fromUtf8("米沃读书"), Qt::white)},
      {"loading_book_back.png", Band(480, 800, kBlue, kLight)},
      {"loading_book_parten1.png", Corner(120, true)},
      {"loading_book_parten2.png", Band(240, 60, kGreen.lighter(130), kGreen)},
      {"loading_book_parten3.png", Corner(120, false)},
  };
  for (const vizu::TPhonePicture& picture : vizu::PhonePictures()) {
    // at() throws if PhonePictures names a file the map lacks, so a picture added there needs an
    // entry above. save() creates no folders: the program folder must already exist.
    if (!pictures.at(picture.File).save(QString::fromStdString(root + picture.File), "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", picture.File);
      return 1;
    }
  }
  // false writes PhoneTemplate/KelBook, true PhoneTemplate/KelBook_M. A failure leaves the
  // pictures already saved in place.
  for (bool mobile : {false, true}) {
    if (!vizu::WritePhoneTemplateProject(root + "PhoneTemplate/KelBook" + (mobile ? "_M" : ""), mobile)) {
      std::fprintf(stderr, "cannot write the template project\n");
      return 1;
    }
  }
  return 0;
}
