#pragma once
// Two pictures mixed channel by channel, as a dimmed backdrop is made from a black
// picture and a picture of the window.
#include <QImage>

namespace vizu {

// Each channel of each 24-bit pixel: (A * Second + (255 - A) * First) div 255, over
// the part both pictures cover; the rest of First stays.
QImage BlendBitmaps(const QImage& First, const QImage& Second, int A);

}  // namespace vizu
