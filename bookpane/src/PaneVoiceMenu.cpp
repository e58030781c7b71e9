/*
 * Builds the drop-down voice menu with its two slide-out bars and turns hovering and clicks into
 * settings. The paint box's Tag carries the state: a mouse move stores the line under the pointer
 * there, painting highlights that line, and releasing the button acts on it. Speed and noise level
 * answer to hovering, while the other three lines close the pop-ups and pass the work to the pane.
 */
#include "PaneVoiceMenu.h"

#include <QWidget>
#include <algorithm>
#include <string>

#include "Book.h"
#include "PaneControls.h"
#include "foundation/VekScrollbar.h"
#include "rtl/Gbk.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "voice/AdvancedwavPlayer.h"
#include "voice/VizuVoiceControl.h"

namespace bookpane {

namespace {

constexpr int kMenuWidth = 120;
constexpr int kSlideWidth = 160;
constexpr const char* kLineTexts[TPaneVoiceMenu::kLines] = {"播放速度", "播放噪声", "选择噪声", "录音上传", "录音设置"};
constexpr vcl::TColor kHighlight = 0xFDE3D7;

// A slide-out panel holding one horizontal bar from min to max.
vizu::TVekScrollbar* SlideBar(QWidget* panel, const char* name, int min, int max) {
  auto* bar = MakeControl<vizu::TVekScrollbar>(panel, name, 10, 6, kSlideWidth - 20, 12);
  bar->SetKind(vizu::sbHorizontal);
  vizu::LoadVekScrollbarParts(*bar, "hscroll");
  bar->SetMin(min);
  bar->SetMax(max);
  bar->SetLargeChange(1);
  bar->SetPosition(0);
  return bar;
}

QWidget* Panel(QWidget* parent, const char* name, int width, int height) {
  auto* panel = MakeControl<QWidget>(parent, name, 0, 0, width, height);
  panel->setAutoFillBackground(true);
  panel->hide();
  return panel;
}

}  // namespace

TPaneVoiceMenu::TPaneVoiceMenu(TBook& book, QWidget* parent) : book_(book) {
  panelVoice_ = Panel(parent, "Panel_Voice", kMenuWidth, kLineHeight * kLines + 6);
  paintBox_ = MakeControl<vcl::TPaintBox>(panelVoice_, "PaintBox_Voice", 0, 0, kMenuWidth, kLineHeight * kLines + 6);
  paintBox_->Color = vcl::clWhite;
  // Qt reports moves with no button pressed only when tracking is on; hovering depends on it.
  paintBox_->setMouseTracking(true);
  paintBox_->OnPaint = [this](QObject*) { book_.Enter([&] { PaintBox_VoicePaint(); }); };
  paintBox_->OnMouseMove = [this](QObject*, Qt::KeyboardModifiers, int, int y) {
    book_.Enter([&] { PaintBox_VoiceMouseMove(y); });
  };
  paintBox_->OnMouseUp = [this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    book_.Enter([&] { PaintBox_VoiceMouseUp(); });
  };

  panelSpeed_ = Panel(parent, "Panel_Speed_Control", kSlideWidth, 24);
  speed_ = SlideBar(panelSpeed_, "VekScrollbar_Speed", -6, 6);
  panelNoise_ = Panel(parent, "Panel_Noice_Control", kSlideWidth, 24);
  noise_ = SlideBar(panelNoise_, "VekScrollbar_Noise", 0, 9);
  // Attached after SlideBar has set the range and position, so building the menu never touches the
  // player. The player is looked up anew on each change because it may not exist.
  noise_->OnChange = [this](QObject*) {
    if (vizu::Form3 && vizu::Form3->Player)
      vizu::Form3->Player->SetNoiseMixVol(static_cast<vizu::TAWNoiseVolType>(std::clamp(noise_->Position(), 0, 9)));
  };
}

QWidget* TPaneVoiceMenu::Panel_Voice() const { return panelVoice_; }
QWidget* TPaneVoiceMenu::Panel_Speed_Control() const { return panelSpeed_; }
QWidget* TPaneVoiceMenu::Panel_Noice_Control() const { return panelNoise_; }

void TPaneVoiceMenu::Hide() {
  // The parent window owns the panels, so a QPointer here may already be null.
  for (QWidget* panel : {panelVoice_.data(), panelSpeed_.data(), panelNoise_.data()})
    if (panel) panel->hide();
}

void TPaneVoiceMenu::VekButton_VoiceSetClick(const QWidget& button) {
  panelSpeed_->hide();
  panelNoise_->hide();
  const QWidget* parent = panelVoice_->parentWidget();
  // mapTo needs the button to be a descendant of the menu's parent. With the button's lower right
  // corner at x 700, the 120 wide menu goes to x 580.
  const QPoint corner = button.mapTo(parent, QPoint(button.width(), button.height()));
  panelVoice_->move(corner.x() - panelVoice_->width(), corner.y());
  panelVoice_->show();
  panelVoice_->raise();
}

void TPaneVoiceMenu::PaintBox_VoicePaint() {
  vcl::TCanvas& c = paintBox_->Canvas();
  c.Brush = vcl::TBrush{kHighlight, vcl::bsSolid};
  c.FillRect(vcl::Rect(0, kLineHeight * static_cast<int>(paintBox_->Tag) + 3, paintBox_->width(),
                       kLineHeight * static_cast<int>(paintBox_->Tag + 1) + 3));
  // A clear brush lets the text go over the highlight without painting its own background.
  c.Brush.Style = vcl::bsClear;
  c.Font.Name = "SimSun";
  c.Font.Charset = 134;
  c.Font.Height = 12;
  c.Font.Color = vcl::clBlack;
  for (int k = 0; k < kLines; ++k) c.TextOut(35, 8 + k * kLineHeight, rtl::Gbk(kLineTexts[k]));
}

void TPaneVoiceMenu::PaintBox_VoiceMouseMove(int Y) {
  // Lines start 3 px down: Y 30 gives (30 - 3) / 22 = 1, the noise level. The lowest pixels, from
  // Y 113, give 5, which is no line and does nothing on a click.
  const intptr_t line = (Y - 3) / kLineHeight;
  if (line != paintBox_->Tag) {
    paintBox_->Tag = line;
    paintBox_->update();
  }
  QWidget* shown = line == kSpeed ? panelSpeed_.data() : line == kNoiseLevel ? panelNoise_.data() : nullptr;
  QWidget* other = line == kSpeed ? panelNoise_.data() : panelSpeed_.data();
  other->hide();
  if (!shown) {
    panelSpeed_->hide();
    panelNoise_->hide();
    return;
  }
  // The panel touches the menu's left edge, level with its line: 3 for the first, 3 + 22 = 25 for
  // the second. It stays while the pointer is on its bar, since only moves over the menu hide it.
  shown->move(panelVoice_->x() - kSlideWidth, panelVoice_->y() + (line == kSpeed ? 3 : 25));
  shown->show();
  shown->raise();
}

void TPaneVoiceMenu::PaintBox_VoiceMouseUp() {
  switch (paintBox_->Tag) {
    case kChooseNoise: {
      book_.HidePopupPanels();
      book_.StopForSettings();
      // ChooseNoise needs a string to fill; its content is not used here.
      std::string noise;
      book_.ChooseNoise(noise);
      break;
    }
    case kUpload:
      book_.HidePopupPanels();
      book_.StopForSettings();
      book_.ShowUploadPanel();
      break;
    case kThresholds:
      book_.HidePopupPanels();
      book_.Vek_Set_TClick();
      break;
    default:
      break;  // speed and noise act on hover
  }
}

}  // namespace bookpane
