/*
 * Checks that BlendBitmaps mixes two plain grey pictures by an alpha from 0 (all dest) to 255 (all
 * source).
 */
#include "foundation/BlendBitmaps.h"

#include <gtest/gtest.h>

#include <QColor>

namespace vizu {
namespace {

TEST(BlendBitmaps, MixesEachChannelByAlpha) {
  struct TCase {
    int alpha, dest, source, blended;
  };
  // The last case shows the fraction being cut: 200 * 155 / 255 = 121.57 gives 121.
  for (const TCase& c : {TCase{150, 0, 255, 150}, {0, 40, 255, 40}, {255, 40, 200, 200}, {100, 200, 0, 121}}) {
    QImage dest(3, 2, QImage::Format_RGB888), source(3, 2, QImage::Format_RGB888);
    dest.fill(QColor(c.dest, c.dest, c.dest));
    source.fill(QColor(c.source, c.source, c.source));
    const QImage out = BlendBitmaps(dest, source, c.alpha);
    EXPECT_EQ(out.pixelColor(2, 1), QColor(c.blended, c.blended, c.blended)) << c.alpha << " " << c.dest;
  }
}

}  // namespace
}  // namespace vizu
