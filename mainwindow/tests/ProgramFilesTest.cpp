// The files the build writes for the main window, read as the window reads them.
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QRawFont>
#include <gtest/gtest.h>

#include <string>

#include "foundation/BookWavList.h"
#include "vcl/Forms.h"

namespace {

// Both tests open files found beside the running executable, so they check what the build put
// there and not copies in the source tree. One slices the title file by its own header fields and
// compares the parts with the file's size and a separate picture; the other compares glyph indexes
// inside the font file.
class ProgramFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { vcl::Application().Initialize(); }
  static QString ProgramFolder() { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }
};

TEST_F(ProgramFilesTest, TheTitleFileHoldsTheSplashPictureAndNoSoundToPlay) {
  const QString path = ProgramFolder() + QStringLiteral("lib/DefaultTitle.mivo");
  ASSERT_TRUE(vizu::ReadTitleHeader(path.toStdString()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // Fields 72 and 76 give the picture's start and size, 80 and 84 the sound's. The calls name no
  // file, so ReadTitleHeader has to succeed first.
  const int pictureAt = vizu::TitleHeaderField(72), pictureSize = vizu::TitleHeaderField(76);
  EXPECT_EQ(pictureAt, 888);
  ASSERT_GT(pictureSize, 0);
  // QByteArray::mid quietly shortens a slice that runs past the end, so the range is checked
  // before the cut.
  ASSERT_LE(pictureAt + pictureSize, bytes.size());
  QImage picture;
  ASSERT_TRUE(picture.loadFromData(bytes.mid(pictureAt, pictureSize)));
  EXPECT_EQ(picture, QImage(ProgramFolder() + QStringLiteral("lib/Images/splash.png")));
  // Under 3000 bytes of sound the splash closes on its one-second timer.
  EXPECT_EQ(vizu::TitleHeaderField(80), pictureAt + pictureSize);
  EXPECT_LT(vizu::TitleHeaderField(84), 3000);
  // The sound must end exactly at the end of the file: a 1000-byte picture puts it at 1888, and
  // 2000 bytes of sound then need a file of 3888.
  EXPECT_EQ(vizu::TitleHeaderField(80) + vizu::TitleHeaderField(84), bytes.size());
}

TEST_F(ProgramFilesTest, ThePhoneticFontShowsTheKeyCharactersAsPhoneticSymbols) {
  const QString path = ProgramFolder() + QStringLiteral("ViDezara.TTF");
  const int id = QFontDatabase::addApplicationFont(path);
  ASSERT_GE(id, 0);
  EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("STE01_01 Phonetic")));
  QFontDatabase::removeApplicationFont(id);

  QRawFont font(path, 16);
  ASSERT_TRUE(font.isValid());
  // Index 0 is the font's missing-glyph entry, so an empty result counts as missing too.
  auto glyph = [&](char32_t c) {
    const QList<quint32> g = font.glyphIndexesForString(QString::fromUcs4(&c, 1));
    return g.isEmpty() ? 0u : g.first();
  };
  const struct {
    char typed;
    char32_t shown;
  } symbols[] = {{':', U'\u02D0'}, {'5', U'\u02C8'}, {'7', U'\u02CC'}, {'A', U'\u00E6'}, {'a', U'\u0251'},
                 {'C', U'\u0254'}, {'E', U'\u0259'}, {'Q', U'\u028C'}, {'Z', U'\u025B'}, {'W', U'\u03B8'},
                 {'T', U'\u00F0'}, {'F', U'\u0283'}, {'V', U'\u0292'}, {'N', U'\u014B'}};
  for (const auto& s : symbols) {
    // Without this check, two missing characters would both give 0 and pass the comparison below.
    EXPECT_NE(glyph(s.shown), 0u) << s.typed;
    EXPECT_EQ(glyph(static_cast<char32_t>(s.typed)), glyph(s.shown)) << s.typed;
  }
  // The other characters of the key texts, and the brackets around them, keep their own.
  for (char plain : std::string("iepbtdkgfvszmnhlrwju[]")) {
    EXPECT_NE(glyph(static_cast<char32_t>(plain)), 0u) << plain;
    for (const auto& s : symbols) EXPECT_NE(glyph(static_cast<char32_t>(plain)), glyph(s.shown)) << plain;
  }
}

}  // namespace
