// The rank among today's users and the advertisement ticker.
#include "mainwindow/PageNotices.h"

#include "mainwindow/MakeControl.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace vizu {

namespace {

constexpr int kTickerStep = 5;
constexpr int kTickerRestartX = 500;
// TColor keeps red in the lowest byte (0xBBGGRR), so 0x0000FF is red.
constexpr vcl::TColor kRed = 0x0000FF;

}  // namespace

TPageNotices::TPageNotices(QWidget& home) {
  // DailyUserNumber still has its initial 0 here, so the box starts hidden and must be shown once
  // a rank is set.
  PaintBox_UserCount = Make<vcl::TPaintBox>(&home, "PaintBox_UserCount", 10, 10, 200, 24);
  // Only a count is worth its place: without one the box is a grey patch on the home page.
  PaintBox_UserCount->setVisible(DailyUserNumber != 0);
  PaintBox_UserCount->OnPaint = [this](QObject*) { PaintBox_UserCountPaint(); };
}

void TPageNotices::MakeAdTicker(QWidget& foot) {
  PaintBox_ADMessage = new vcl::TPaintBox(&foot);
  PaintBox_ADMessage->setObjectName(QStringLiteral("PaintBox_ADMessage"));
  PaintBox_ADMessage->setGeometry(10, 2, 500, 16);
  PaintBox_ADMessage->OnPaint = [this](QObject*) { PaintBox_ADMessagePaint(); };
}

void TPageNotices::TickAdTicker() {
  // MakeAdTicker has to run before the first tick with a text, as PaintBox_ADMessage is null until
  // then.
  if (AdTickerText.empty()) return;
  AdTickerX -= kTickerStep;
  PaintBox_ADMessage->update();
}

void TPageNotices::PaintBox_ADMessagePaint() {
  if (AdTickerText.empty()) return;
  vcl::TCanvas& c = PaintBox_ADMessage->Canvas();
  c.Font.Name = "SimSun";
  c.Font.SetSize(10);
  c.Font.Color = kRed;
  c.Brush.Style = vcl::bsClear;
  c.TextOut(AdTickerX, 0, AdTickerText);
  // Restarting is decided while painting, because the width depends on the canvas font. A text 300
  // wide restarts at x = -355 (300 - 355 = -55); at -350 the sum is exactly -50 and it goes on.
  // The new place shows at the next paint.
  if (c.TextWidth(AdTickerText) + AdTickerX < -50) AdTickerX = kTickerRestartX;
}

void TPageNotices::PaintBox_UserCountPaint() {
  if (DailyUserNumber == 0) return;
  vcl::TCanvas& c = PaintBox_UserCount->Canvas();
  c.Font.Name = "SimSun";
  c.Font.SetSize(8);
  c.Font.Color = vcl::clBlack;
  c.Brush.Style = vcl::bsClear;
  c.TextOut(0, 0, DailyUserNumber < 0 ? rtl::Gbk("您未联接网络")
                                      : rtl::Gbk("您是今天米沃的第 ") + std::to_string(DailyUserNumber) + rtl::Gbk(" 位使用者"));
}

}  // namespace vizu
