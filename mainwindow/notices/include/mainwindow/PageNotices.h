#pragma once
// What the home and book list pages tell the learner in passing: the learner's rank
// among today's users on the home page, and the advertisement ticker that scrolls along
// the book list's foot.
//
// Owns: the two boxes, what they paint, the ticker's text and place, the rank.
// Needs: the home page and the book list's foot to lie on; the window's seconds timer
// moves the ticker on.
#include <cstdint>
#include <string>

class QWidget;

namespace vcl {
class TPaintBox;
}  // namespace vcl

namespace vizu {

class TPageNotices {
 public:
  // The rank's box is made on the home page, in the window's order of its children.
  explicit TPageNotices(QWidget& home);
  TPageNotices(const TPageNotices&) = delete;
  TPageNotices& operator=(const TPageNotices&) = delete;

  vcl::TPaintBox* PaintBox_UserCount = nullptr;
  vcl::TPaintBox* PaintBox_ADMessage = nullptr;
  std::string AdTickerText;     // the scrolling advertisement line; empty: none
  int32_t AdTickerX = 0;
  int32_t DailyUserNumber = 0;  // the learner's rank among today's users; below 0 no network

  // The ticker's box on the book list's foot, made once the foot's own controls are there.
  void MakeAdTicker(QWidget& foot);
  // One step of the ticker, at each of the window's seconds.
  void TickAdTicker();
  void PaintBox_UserCountPaint();
  void PaintBox_ADMessagePaint();
};

}  // namespace vizu
